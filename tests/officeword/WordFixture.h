#pragma once
// Tests of the word processor's object model: each test opens its own copy of a small form
// (data/form.fodt: a header, three pages, a bookmark, placeholders, a plain table "Items",
// a table "Groups" of two title rows and row groups of two rows, a text frame), works on it
// through the layer, saves it, and checks the result in the saved file, reopened by a second
// connection and read through the office's own API.
#include <gtest/gtest.h>
#include <unistd.h>

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextFrame.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/officeserver/WordApplication.h"
#include "platform/officeserver/WordUnits.h"
#include "platform/officeserver/detail/Document.h"
#include "tests/officeserver/OfficeFixture.h"

namespace wordtest {

namespace fs = std::filesystem;
using namespace officeserver::detail;
namespace text = css::text;

inline String Data(const char* name) { return Utf8ToString(std::string(HARBOR_TEST_DATA) + "/" + name); }

// Cells of a table as rows of texts, read through the office.
using Grid = std::vector<std::vector<std::string>>;

class WordTest : public officetest::OfficeTest {
 protected:
  void SetUp() override {
    OfficeTest::SetUp();
    // Unique names: print jobs are named after the document, and tests run side by side.
    FStem = "form-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path copy = Dir() / (FStem + ".fodt");
    fs::copy_file(StringToUtf8(Data("form.fodt")), copy);
    App.SetConnectKind(ckNewInstance);
    App.Connect();
    Doc = App.Documents().Open(Utf8ToString(copy.string()));
  }
  void TearDown() override {
    try {
      App.Quit();
      Checker.Quit();
    } catch (const Exception&) {
    }
    OfficeTest::TearDown();
  }

  // Saves the document under a new name (.odt keeps every property exactly; .doc is the
  // host's format) and opens that file in the second connection.
  std::shared_ptr<TWordDocument> SavedCopy(const char* ext = ".odt") {
    const String path = File(FStem + "-" + std::to_string(++FSaves) + ext);
    if (std::string(ext) == ".odt")
      Doc->SaveAsFilter(path, u"writer8");
    else
      Doc->SaveAs(path);
    ConnectChecker();
    return Checker.Documents().Open(path);
  }

  // A .doc holding one paragraph, made by the second connection.
  String MakeDocFile(const std::string& name, const String& text) {
    ConnectChecker();
    auto d = Checker.Documents().Add();
    d->Content()->SetText(text);
    const String path = File(name);
    d->SaveAs(path);
    d->Close();
    return path;
  }
  void ConnectChecker() {
    if (!Checker.Connection().Connected()) {
      Checker.SetConnectKind(ckNewInstance);
      Checker.Connect();
    }
  }

  static Reference<text::XTextDocument> TextDoc(TOfficeDocument& d) {
    return Reference<text::XTextDocument>(d.Core().Doc(), UNO_QUERY_THROW);
  }
  template <class F>
  static auto Read(TOfficeDocument& d, F&& f) {
    return d.Core().Call(u"test", std::forward<F>(f));
  }

  static Reference<text::XTextTable> TableOf(TOfficeDocument& d, int index) {
    return Read(d, [&] {
      Reference<text::XTextTablesSupplier> s(d.Core().Doc(), UNO_QUERY_THROW);
      Reference<css::container::XIndexAccess> all(s->getTextTables(), UNO_QUERY_THROW);
      return Reference<text::XTextTable>(all->getByIndex(index - 1), UNO_QUERY_THROW);
    });
  }
  static Grid GridOf(TOfficeDocument& d, int index) {
    auto t = TableOf(d, index);
    return Read(d, [&] {
      Grid g;
      const int rows = t->getRows()->getCount(), cols = t->getColumns()->getCount();
      for (int r = 1; r <= rows; ++r) {
        std::vector<std::string> row;
        for (int c = 1; c <= cols; ++c) {
          Reference<text::XText> ct(t->getCellByName(ToOU(Word::units::CellName(r, c))), UNO_QUERY_THROW);
          row.push_back(StringToUtf8(FromOU(ct->getString())));
        }
        g.push_back(row);
      }
      return g;
    });
  }
  static std::string BodyText(TOfficeDocument& d) {
    return Read(d, [&] { return StringToUtf8(FromOU(TextDoc(d)->getText()->getString())); });
  }
  static std::string BookmarkText(TOfficeDocument& d, const char* name) {
    return Read(d, [&] {
      Reference<text::XBookmarksSupplier> s(d.Core().Doc(), UNO_QUERY_THROW);
      auto names = s->getBookmarks();
      if (!names->hasByName(OUString::createFromAscii(name))) return std::string("<none>");
      Reference<text::XTextContent> bm(names->getByName(OUString::createFromAscii(name)), UNO_QUERY_THROW);
      return StringToUtf8(FromOU(bm->getAnchor()->getString()));
    });
  }
  static std::string HeaderText(TOfficeDocument& d) {
    return Read(d, [&] {
      Reference<css::style::XStyleFamiliesSupplier> s(d.Core().Doc(), UNO_QUERY_THROW);
      Reference<css::container::XNameAccess> pages(s->getStyleFamilies()->getByName("PageStyles"), UNO_QUERY_THROW);
      Reference<css::beans::XPropertySet> ps(pages->getByName("Standard"), UNO_QUERY_THROW);
      Reference<text::XText> t(ps->getPropertyValue("HeaderText"), UNO_QUERY_THROW);
      return StringToUtf8(FromOU(t->getString()));
    });
  }
  // The draw page's objects of the reopened document.
  static std::vector<Reference<css::drawing::XShape>> ShapesOf(TOfficeDocument& d) {
    return Read(d, [&] {
      Reference<css::drawing::XDrawPageSupplier> s(d.Core().Doc(), UNO_QUERY_THROW);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      auto page = s->getDrawPage();
#pragma GCC diagnostic pop
      std::vector<Reference<css::drawing::XShape>> v;
      for (sal_Int32 i = 0; i < page->getCount(); ++i) v.emplace_back(page->getByIndex(i), UNO_QUERY);
      return v;
    });
  }
  template <class T>
  static T PropOf(TOfficeDocument& d, const Reference<css::uno::XInterface>& x, const char* name) {
    return Read(d, [&] {
      Reference<css::beans::XPropertySet> ps(x, UNO_QUERY_THROW);
      return ps->getPropertyValue(OUString::createFromAscii(name)).get<T>();
    });
  }

  TWordApplication App;
  TWordApplication Checker;
  std::shared_ptr<TWordDocument> Doc;
  std::string FStem;
  int FSaves = 0;
};

}  // namespace wordtest

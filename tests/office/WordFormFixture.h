#pragma once
// The word-processor host form against a real, windowed office on a real X server (the script
// of tests/windows starts Xvfb and openbox): a form per test on its own copy of the sample
// document beside the launcher, and reading files back through a separate connection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "office/zxWordEx.h"
#include "platform/officeserver/WordObjects.h"
#include "tests/office/OfficeFormSupport.h"
#include "tests/officeserver/OfficeFixture.h"
#include "tests/windows/XServer.h"

namespace wordformtest {

namespace fs = std::filesystem;

inline constexpr unsigned kPanelGrey = 0xD9D9D9;

using namespace officeformtest;

using Grid = std::vector<std::vector<std::string>>;

class WordFormOfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOfficeOptions o;
    o.Headless = false;
    FProfile = officetest::MakeTempDir("harbor-wordform-profile");
    o.ProfileRoot = Utf8ToString(FProfile.string());
    SetOfficeOptions(o);
    FDir = officetest::MakeTempDir("harbor-wordform");
    FCopy = CopyOf("AWordTest.doc");
    Owner = std::make_unique<TComponent>(nullptr);
    Form = Create<TzxWordFormEx>(Owner.get());
    Form->SetBounds(30, 30, 900, 640);
  }
  void TearDown() override {
    SetDialogAnswer({});
    Owner.reset();
    std::error_code ec;
    fs::remove_all(FDir, ec);
    fs::remove_all(FProfile, ec);
  }
  // A private copy of a sample file, named after the process and the test.
  fs::path CopyOf(const std::string& sample) {
    const fs::path s(sample);
    const fs::path p = FDir / (s.stem().string() + "-" + std::to_string(::getpid()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               s.extension().string());
    fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / sample, p);
    return p;
  }
  // Shows the form with the copy open.
  void ShowWithCopy() {
    Form->SetwdfFileFullPath(Utf8ToString(FCopy.string()));
    Form->Show();
    ASSERT_TRUE(WaitFor([&] { return Form->wdfFileOpened(); })) << "the copy was not opened";
  }
  // Answers every message box with `answer`, noting what was asked.
  void Answer(int answer) {
    SetDialogAnswer([this, answer](TComponent& d) {
      if (auto* box = dynamic_cast<TMessageBoxDialog*>(&d)) {
        Questions.push_back({box->Text(), box->Caption(), box->Flags()});
        box->SetAnswer(answer);
        return answer == IDOK_ANSWER;
      }
      return false;
    });
  }
  // Notes every message box in `boxes` and answers it OK; answers each file dialog with the
  // file `pick` names when it comes, counting the dialogs.
  void AnswerBoxesAndOpen(std::vector<TMessageBoxRequest>& boxes, int& dialogs, const fs::path& pick) {
    SetDialogAnswer([&boxes, &dialogs, &pick](TComponent& d) {
      if (auto* box = dynamic_cast<TMessageBoxDialog*>(&d)) {
        boxes.push_back({box->Text(), box->Caption(), box->Flags()});
        box->SetAnswer(IDOK_ANSWER);
        return true;
      }
      auto* open = dynamic_cast<TOpenDialog*>(&d);
      if (!open) return false;
      ++dialogs;
      open->SetFileName(Utf8ToString(pick.string()));
      return true;
    });
  }
  // Closes the form and lets the toolkit finish with the window that held the office's (it is
  // freed later, from the event loop), waiting a while for the office to end.
  void CloseForm() {
    const long pid = Form->wdfWordApp() ? Form->wdfWordApp()->Connection().OfficeProcessId() : 0;
    Form->Close();
    ASSERT_FALSE(Form->Visible());
    EXPECT_EQ(Form->wdfWordApp(), nullptr);
    ProcessMessagesUntil([&] { return pid <= 0 || !ProcessAlive(pid); }, 10000);
    ProcessMessagesUntil([] { return false; }, 300);
  }
  XWindowId FormX() const { return static_cast<XWindowId>(Form->Widget()->winId()); }
  QRect PanelInForm() const {
    const TPoint p = Form->PanelLeft->ClientToScreen(TPoint{0, 0});
    const TPoint f = Form->ClientToScreen(TPoint{0, 0});
    return QRect(p.X - f.X + 4, p.Y - f.Y + 4, Form->PanelLeft->ClientWidth() - 8, Form->PanelLeft->ClientHeight() - 8);
  }
  // Runs `read` on the file opened by a separate connection (its own office).
  template <class F>
  auto InFile(const fs::path& file, F read) {
    TWordApplication checker;
    checker.SetConnectKind(ckNewInstance);
    checker.Connect();
    auto doc = checker.Documents().Open(Utf8ToString(file.string()));
    struct Quit {
      TWordApplication& a;
      ~Quit() {
        try {
          a.Quit();
        } catch (const Exception&) {
        }
      }
    } quit{checker};
    return read(*doc);
  }
  // The document's text as a separate connection reads it from the file.
  std::string TextInFile() {
    return InFile(FCopy, [](TWordDocument& d) { return StringToUtf8(officetest::TextOf(d)); });
  }
  // Every cell text of each table of a document (a merged-away cell reads "<none>").
  static std::vector<Grid> TablesOf(TWordDocument& d) {
    std::vector<Grid> all;
    auto tables = d.Tables();
    for (int t = 1; t <= tables->Count(); ++t) {
      auto table = tables->Item(t);
      Grid g;
      const int rows = table->Rows()->Count(), cols = table->ColumnCount();
      for (int r = 1; r <= rows; ++r) {
        std::vector<std::string> row;
        for (int c = 1; c <= cols; ++c) {
          std::string text;
          try {
            text = StringToUtf8(table->Cell(r, c)->Range()->Text());
            if (!text.empty()) text.pop_back();  // the end-of-cell mark
          } catch (const Exception&) {
            text = "<none>";
          }
          row.push_back(text);
        }
        g.push_back(row);
      }
      all.push_back(g);
    }
    return all;
  }
  // Every cell text of each table, as a separate connection reads them from the file.
  std::vector<Grid> TablesInFile(const fs::path& file) {
    return InFile(file, [](TWordDocument& d) { return TablesOf(d); });
  }
  // The tables of several files, read one after the other by one separate connection.
  std::vector<std::vector<Grid>> TablesInFiles(const std::vector<fs::path>& files) {
    TWordApplication checker;
    checker.SetConnectKind(ckNewInstance);
    checker.Connect();
    std::vector<std::vector<Grid>> all;
    for (const fs::path& f : files) {
      auto doc = checker.Documents().Open(Utf8ToString(f.string()));
      all.push_back(TablesOf(*doc));
    }
    checker.Quit();
    return all;
  }

  fs::path FProfile, FDir, FCopy;
  std::unique_ptr<TComponent> Owner;
  TzxWordFormEx* Form = nullptr;
  std::vector<Asked> Questions;
  XServer X;
};

}  // namespace wordformtest

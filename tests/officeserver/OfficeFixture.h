#pragma once
// One headless office per test process (the first test that connects starts it; a profile
// under XDG_CACHE_HOME, which scripts/test points into its temporary folder). Every test
// works on files in a folder of its own. Checks go through a second path: the saved file is
// reopened by another connection and its text read there.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XText.hpp>
#include <cstring>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/style/BreakType.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/officeserver/WordApplication.h"
#include "platform/officeserver/detail/Document.h"

namespace officetest {

namespace fs = std::filesystem;
using namespace officeserver::detail;

inline fs::path MakeTempDir(const char* stem) {
  std::string t = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
  return t;
}

inline void UseHeadlessOffice(int callTimeoutMs = 30000) {
  TOfficeOptions o;
  o.Headless = true;
  o.CallTimeoutMs = callTimeoutMs;
  // Outside scripts/test: a profile root of this process's own.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (!cache || !*cache) {
    static const fs::path root = MakeTempDir("harbor-office-test");
    o.ProfileRoot = Utf8ToString(root.string());
  }
  SetOfficeOptions(o);
}

class OfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessOffice();
    FDir = MakeTempDir("harbor-office-docs");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  String File(const std::string& name) const { return Utf8ToString((FDir / name).string()); }
  fs::path Dir() const { return FDir; }

  fs::path FDir;
};

// Text of a word-processor document, through the office's text API.
inline String TextOf(TOfficeDocument& doc) {
  Reference<css::text::XTextDocument> t(doc.Core().Doc(), UNO_QUERY_THROW);
  return doc.Core().Call(u"test", [&] { return FromOU(t->getText()->getString()); });
}

// Appends paragraphs; with pageBreaks each starts a new page (but the first of a blank document).
inline void AppendParagraphs(TOfficeDocument& doc, const std::vector<String>& paras, bool pageBreaks) {
  Reference<css::text::XTextDocument> t(doc.Core().Doc(), UNO_QUERY_THROW);
  doc.Core().Call(u"test", [&] {
    auto text = t->getText();
    auto textCursor = text->createTextCursorByRange(text->getEnd());
    Reference<css::text::XTextRange> cursor(textCursor, UNO_QUERY_THROW);
    for (std::size_t i = 0; i < paras.size(); ++i) {
      const bool newParagraph = i > 0 || !text->getString().isEmpty();
      if (newParagraph) text->insertControlCharacter(cursor, css::text::ControlCharacter::PARAGRAPH_BREAK, false);
      if (pageBreaks && newParagraph) {
        Reference<css::beans::XPropertySet> p(textCursor, UNO_QUERY_THROW);
        p->setPropertyValue("BreakType", Any(css::style::BreakType_PAGE_BEFORE));
      }
      text->insertString(cursor, ToOU(paras[i]), false);
    }
  });
}

// The text of the file as another application (a connection of its own) reads it.
inline String TextOfFile(const String& path) {
  TWordApplication reader;
  reader.SetConnectKind(ckNewInstance);
  reader.Connect();
  auto doc = reader.Documents().Open(path, true);
  String text = TextOf(*doc);
  reader.Quit();
  return text;
}

inline std::string FirstBytes(const String& path, std::size_t n) {
  std::ifstream in(StringToUtf8(path), std::ios::binary);
  std::string b(n, '\0');
  in.read(b.data(), static_cast<std::streamsize>(n));
  b.resize(static_cast<std::size_t>(in.gcount()));
  return b;
}

// Processes whose command line holds needle (the process table, read through /proc).
inline std::vector<pid_t> ProcessesWith(const std::string& needle) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmd.find(needle) != std::string::npos) out.push_back(std::stoi(name));
  }
  return out;
}

// Waits (bounded) until pid is gone from the process table.
inline bool GoneFromProcessTable(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (!fs::exists("/proc/" + std::to_string(pid))) return true;
    ::usleep(10000);
  }
  return false;
}

}  // namespace officetest

#pragma once
// One headless office for the whole test program (a private profile in a temporary folder),
// a fresh copy of the sample workbook for every test, and a second connection that reopens
// what a test saved: the second path every check goes through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/String.h"
#include "platform/officeserver/ExcelServer.h"
#include "platform/vcl/Application.h"

namespace excel_test {

namespace fs = std::filesystem;

inline const fs::path kSamples = HARBOR_SAMPLES_DIR;

inline fs::path MakeTempDir(const std::string& stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  return fs::path(buf.data());
}

// The office of this test program; its profile goes with the folder at the end.
class OfficeEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    Root() = MakeTempDir("harbor-excel-test");
    TOfficeOptions o;
    o.Headless = true;
    o.ProfileRoot = Utf8ToString((Root() / "profiles").string());
    o.CallTimeoutMs = 60000;
    SetOfficeOptions(o);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Root(), ec);
  }
  static fs::path& Root() {
    static fs::path root;
    return root;
  }
};

inline String U(const fs::path& p) { return Utf8ToString(p.string()); }
inline OleVariant S(const char16_t* s) { return OleVariant(String(s)); }

class ExcelTest : public testing::Test {
 protected:
  void SetUp() override {
    Dir = OfficeEnvironment::Root() / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(Dir);
    Sample = Dir / "AExcelTest.xls";
    fs::copy_file(kSamples / "AExcelTest.xls", Sample, fs::copy_options::overwrite_existing);
    App = std::make_unique<TExcelApplication>(nullptr);
    App->SetConnectKind(ckNewInstance);
    App->Connect();
  }
  void TearDown() override {
    if (Reader) Reader->Disconnect();
    Reader.reset();
    if (App) App->Disconnect();
    App.reset();
    Application()->RunPostedCalls();
  }

  Excel::WorkbookPtr OpenSample() { return (*App)->Workbooks()->Open(U(Sample)); }

  // Reopens a copy of the saved file in a connection of its own.
  Excel::WorkbookPtr Reopen(const fs::path& saved) {
    const fs::path copy = Dir / ("reopened-" + std::to_string(++FReopens) + saved.extension().string());
    fs::copy_file(saved, copy, fs::copy_options::overwrite_existing);
    if (!Reader) {
      Reader = std::make_unique<TExcelApplication>(nullptr);
      Reader->SetConnectKind(ckNewInstance);
      Reader->Connect();
    }
    return (*Reader)->Workbooks()->Open(U(copy));
  }

  // Runs what the office's threads posted to the GUI thread until pred holds (or a long
  // while passed: a missing event then fails the test instead of hanging it).
  template <class P>
  bool PumpUntil(P pred) {
    for (int i = 0; i < 2000 && !pred(); ++i) {
      Application()->RunPostedCalls();
      if (!pred()) ::usleep(5000);
    }
    return pred();
  }

  fs::path Dir, Sample;
  std::unique_ptr<TExcelApplication> App, Reader;

 private:
  int FReopens = 0;
};

}  // namespace excel_test

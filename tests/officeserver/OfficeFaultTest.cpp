// Faults: a killed office, a hung one, damaged, missing and locked documents. Each gives a
// clear error, nothing hangs, and no office process is left behind.
#include <future>

#include "tests/officeserver/OfficeFixture.h"

using namespace officetest;

namespace {

HRESULT CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EOleSysError& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST_F(OfficeTest, KilledOfficeFailsPendingAndLaterCallsAndConnectStartsANewOne) {
  TWordApplication app;
  app.Connect();
  auto doc = app.Documents().Add();
  const pid_t pid = app.Connection().OfficeProcessId();
  // A call pending in the office: stop it so that the call cannot be answered, then kill it.
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  auto pending = std::async(std::launch::async, [&] { return CodeOf([&] { doc->Saved(); }); });
  ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_EQ(pending.get(), RPC_E_DISCONNECTED);
  EXPECT_TRUE(GoneFromProcessTable(pid));
  // Every later call raises at once.
  EXPECT_EQ(CodeOf([&] { doc->Saved(); }), RPC_E_DISCONNECTED);
  EXPECT_EQ(CodeOf([&] { app.Documents().Item(1); }), RPC_E_DISCONNECTED);
  EXPECT_FALSE(app.Connection().Connected());
  // The next Connect starts a new office.
  app.Connect();
  EXPECT_NE(app.Connection().OfficeProcessId(), pid);
  auto fresh = app.Documents().Add();
  fresh->SaveAs(File("after.doc"));
  EXPECT_TRUE(fs::exists(StringToUtf8(File("after.doc"))));
  app.Quit();
}

TEST_F(OfficeTest, HungOfficeIsKilledAfterTheDeadlineAndLeavesNoProcess) {
  UseHeadlessOffice(1500);
  // The deadline is read when an office starts: make sure this test starts its own.
  if (auto running = RunningInstance()) running->Shutdown();
  TWordApplication app;
  app.Connect();
  auto doc = app.Documents().Add();
  const pid_t pid = app.Connection().OfficeProcessId();
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  try {
    doc->Saved();
    FAIL() << "a stopped office answered";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), RPC_E_TIMEOUT) << e.what();
  }
  EXPECT_TRUE(GoneFromProcessTable(pid));
  EXPECT_EQ(CodeOf([&] { doc->Saved(); }), RPC_E_DISCONNECTED);
  UseHeadlessOffice();
}

TEST_F(OfficeTest, MissingAndDamagedDocumentsRaiseAndTheOfficeGoesOn) {
  TWordApplication app;
  app.Connect();
  try {
    app.Documents().Open(File("missing.doc"));
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.ErrorCode(), STG_E_FILENOTFOUND);
  }
  // A .docx cut short: its zip container is broken.
  auto doc = app.Documents().Add();
  AppendParagraphs(*doc, {u"whole"}, false);
  doc->SaveAs(File("whole.docx"));
  doc->Close();
  const auto size = fs::file_size(StringToUtf8(File("whole.docx")));
  fs::copy_file(StringToUtf8(File("whole.docx")), StringToUtf8(File("cut.docx")));
  fs::resize_file(StringToUtf8(File("cut.docx")), size / 3);
  EXPECT_THROW(app.Documents().Open(File("cut.docx")), EOleException);
  EXPECT_EQ(app.Documents().Count(), 0);
  // The office still serves.
  auto ok = app.Documents().Open(File("whole.docx"));
  EXPECT_NE(TextOf(*ok).find(u"whole"), String::npos);
  app.Quit();
}

TEST_F(OfficeTest, LockFilesOfOtherOfficesMakeTheFileInUseOursAreCleared) {
  TWordApplication app;
  app.Connect();
  auto doc = app.Documents().Add();
  AppendParagraphs(*doc, {u"locked text"}, false);
  doc->SaveAs(File("shared.doc"));
  doc->Close();
  const fs::path lock = Dir() / ".~lock.shared.doc#";
  EXPECT_FALSE(fs::exists(lock));  // closing removed the office's own

  std::ofstream(lock) << "Jiro,jiro,otherhost,21.12.2026 09:00,file:///home/jiro/.config/libreoffice/4;";
  try {
    app.Documents().Open(File("shared.doc"));
    FAIL() << "opened a file another office holds";
  } catch (const EOleFileInUse& e) {
    EXPECT_EQ(e.LockedBy(), u"jiro@otherhost");
  }
  EXPECT_TRUE(fs::exists(lock));

  // A lock left by a killed office of ours names our profile: it goes, and the file opens.
  const std::string ourProfile = app.Connection().Core().Instance()->ProfileUrl();
  std::ofstream(lock, std::ios::trunc) << ",me,here,21.12.2026 09:00," << ourProfile << ";";
  auto reopened = app.Documents().Open(File("shared.doc"));
  EXPECT_NE(TextOf(*reopened).find(u"locked text"), String::npos);
  // Opened again while open here: in use by us.
  EXPECT_THROW(app.Documents().Open(File("shared.doc")), EOleFileInUse);
  app.Quit();
}

}  // namespace

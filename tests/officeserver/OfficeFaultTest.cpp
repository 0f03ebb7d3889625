// Faults: a killed office, a hung one, damaged, missing and locked documents. Each gives a
// clear error, nothing hangs, and no office process is left behind.
#include <sys/wait.h>

#include <future>

#include "tests/officeserver/OfficeFixture.h"

using namespace officetest;

namespace {


// SIGSTOP takes effect asynchronously: wait (bounded) until the process table says stopped.
bool Stop(pid_t pid) {
  if (::kill(pid, SIGSTOP) != 0) return false;
  for (int i = 0; i < 500; ++i) {
    std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(st)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T') return true;
    ::usleep(2000);
  }
  return false;
}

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
  ASSERT_TRUE(Stop(pid));
  const auto inst = app.Connection().Core().Instance();
  ASSERT_EQ(inst->PendingCalls(), 0u);
  auto pending = std::async(std::launch::async, [&] { return CodeOf([&] { doc->Saved(); }); });
  // Kill only once the call is under way (not by a guess at how long that takes).
  for (int i = 0; i < 5000 && inst->PendingCalls() == 0; ++i) ::usleep(1000);
  ASSERT_EQ(inst->PendingCalls(), 1u);
  ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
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

TEST_F(OfficeTest, FileOpenInAKilledOfficeOpensInTheNextWhileItsObjectsAreStillHeld) {
  TWordApplication app;
  app.Connect();
  auto doc = app.Documents().Add();
  AppendParagraphs(*doc, {u"kept through a kill"}, false);
  doc->SaveAs(File("held.doc"));
  // Open in the office: it keeps its lock file beside the document.
  ASSERT_TRUE(fs::exists(Dir() / ".~lock.held.doc#"));
  // Open in our own office: in use as for any other holder, and its live lock stays.
  EXPECT_TRUE(DocumentInUse(File("held.doc")));
  ASSERT_TRUE(fs::exists(Dir() / ".~lock.held.doc#"));
  const pid_t pid = app.Connection().OfficeProcessId();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(GoneFromProcessTable(pid));
  EXPECT_EQ(CodeOf([&] { doc->Saved(); }), RPC_E_DISCONNECTED);
  // doc still holds the dead office's objects; the killed office could not remove its lock.
  EXPECT_TRUE(fs::exists(Dir() / ".~lock.held.doc#"));
  // Nobody holds the file, also before the next office runs (the hosts ask that first).
  EXPECT_FALSE(DocumentInUse(File("held.doc")));
  app.Connect();
  ASSERT_NE(app.Connection().OfficeProcessId(), pid);
  auto again = app.Documents().Open(File("held.doc"));
  EXPECT_NE(TextOf(*again).find(u"kept through a kill"), String::npos);
  // Opened for writing, not as a copy: a change saved there is in the file.
  AppendParagraphs(*again, {u"and saved again"}, false);
  again->Save();
  again->Close();
  EXPECT_NE(TextOfFile(File("held.doc")).find(u"and saved again"), String::npos);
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
  ASSERT_TRUE(Stop(pid));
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

// The helper half of the next test (the test binary run again with the variable set):
// connect, write the office's pid, then wait to be killed.
[[noreturn]] void RunOrphanHelper(const char* pidFile, const fs::path& ownDir) {
  std::error_code ec;
  fs::remove_all(ownDir, ec);  // this process is killed: nothing may be left to clean
  TWordApplication app;
  app.Connect();
  app.Documents().Add();
  std::ofstream(std::string(pidFile) + ".tmp") << app.Connection().OfficeProcessId() << std::flush;
  fs::rename(std::string(pidFile) + ".tmp", pidFile);
  for (;;) ::pause();
}

TEST_F(OfficeTest, OfficeDiesWithAProgramThatIsKilled) {
  if (const char* helperPidFile = std::getenv("HARBOR_OFFICE_ORPHAN_PIDFILE")) RunOrphanHelper(helperPidFile, Dir());
  const std::string pidFile = (Dir() / "office.pid").string();
  const pid_t helper = ::fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    ::setenv("HARBOR_OFFICE_ORPHAN_PIDFILE", pidFile.c_str(), 1);
    ::execl("/proc/self/exe", "office-helper", "--gtest_filter=OfficeTest.OfficeDiesWithAProgramThatIsKilled",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_t office = 0;
  for (int i = 0; i < 3000 && !office; ++i) {
    std::ifstream in(pidFile);
    if (!(in >> office)) office = 0;
    if (!office) ::usleep(10000);
  }
  ASSERT_GT(office, 0) << "the helper did not connect";
  ASSERT_TRUE(fs::exists("/proc/" + std::to_string(office)));
  ::kill(helper, SIGKILL);
  int status = 0;
  ::waitpid(helper, &status, 0);
  // The parent-death signal ends the office; init reaps it.
  EXPECT_TRUE(GoneFromProcessTable(office));
  // The helper could not remove its office's pipe.
  const std::string prefix = "OSL_PIPE_" + std::to_string(::getuid()) + "_harbor-office-" + std::to_string(helper) + "-";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/tmp", ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) fs::remove(e.path(), ec);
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

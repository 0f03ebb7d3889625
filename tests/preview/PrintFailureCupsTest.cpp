// Printing through a scheduler of the test's own (scripts/lib/cups-test-env.sh in a folder of
// its own), so that it can refuse jobs and be stopped without touching the other tests' one.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/Exceptions.h"
#include "tests/preview/PreviewFixtures.h"

namespace {

namespace fs = std::filesystem;

class CupsPrintFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_FAIL() << "a private scheduler needs root, as scripts/test has";
    std::string pattern = (fs::path(::testing::TempDir()) / "harbor-cups-failures-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    // The print filters run as another user.
    fs::permissions(FDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // Whatever ends this process (a crash, a timeout's kill), the scheduler goes with it: a
    // watchdog waits for the end of a pipe only this process holds, then stops it and
    // removes the folder.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    FWatchdog = ::fork();
    ASSERT_GE(FWatchdog, 0);
    if (FWatchdog == 0) {
      ::close(fds[1]);
      char byte;
      while (::read(fds[0], &byte, 1) < 0 && errno == EINTR) {
      }
      const std::string script = HARBOR_SOURCE_DIR "/scripts/lib/cups-test-env.sh";
      ::execl("/bin/sh", "sh", "-c", "\"$0\" stop \"$1/cups\" >/dev/null 2>&1; rm -rf \"$1\"", script.c_str(),
              FDir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    FWatchdogPipe = fds[1];
    ASSERT_EQ(Script("start"), 0) << "the private scheduler did not start";
    ::setenv("CUPS_SERVER", (FDir / "cups" / "cups.sock").c_str(), 1);
    ::setenv("HARBOR_PRINTER_BACKEND", "cups", 1);
    ::setenv("XDG_CONFIG_HOME", FDir.c_str(), 1);
    ::unsetenv("HARBOR_VIRTUAL_PRINTERS");
    ResetPrinterForTests();
  }
  void TearDown() override {
    ResetPrinterForTests();
    if (FWatchdogPipe >= 0) ::close(FWatchdogPipe);
    if (FWatchdog > 0) ::waitpid(FWatchdog, nullptr, 0);
  }

  int Script(const std::string& verb) const {
    const std::string command = "'" HARBOR_SOURCE_DIR "/scripts/lib/cups-test-env.sh' " + verb + " '" +
                                (FDir / "cups").string() + "' >'" + (FDir / (verb + ".out")).string() + "' 2>&1";
    return std::system(command.c_str());
  }
  int Command(const std::string& command) const { return std::system((command + " >/dev/null 2>&1").c_str()); }

  // Every job the scheduler knows of on the PDF printer, finished ones too.
  int JobsOnThePdfPrinter() const {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000,
                                nullptr);
    if (http == nullptr) return -1;
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(http, &jobs, "PDF", 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    httpClose(http);
    return n;
  }
  // Job files in the scheduler's spool folder (it keeps one per job it took).
  int SpooledJobFiles() const {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FDir / "cups" / "spool", ec))
      if (e.path().filename().string().starts_with("c")) ++n;
    return n;
  }

  std::unique_ptr<TzxPrev> SixPages() {
    auto prev = preview_test::MakePreview();
    prev->BeginDoc();
    for (int page = 1; page <= 6; ++page) {
      if (page > 1) prev->NewPage();
      prev->TextOut(300, 300, u"Page" + IntToStr(page));
    }
    prev->EndDoc();
    prev->SetTitle(u"failures");
    return prev;
  }

  fs::path FDir;
  pid_t FWatchdog = -1;
  int FWatchdogPipe = -1;
};

TEST_F(CupsPrintFailures, AQueueThatRejectsJobsIsAnError) {
  ASSERT_EQ(Command("cupsreject PDF"), 0);
  auto prev = SixPages();
  EXPECT_THROW(prev->Print(), EPrinter);
  EXPECT_FALSE(prev->Printing());
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_EQ(JobsOnThePdfPrinter(), 0);
  // Accepting again, the same document becomes a job.
  ASSERT_EQ(Command("cupsaccept PDF"), 0);
  prev->Print();
  EXPECT_EQ(JobsOnThePdfPrinter(), 1);
}

TEST_F(CupsPrintFailures, ASchedulerGoneInTheMiddleOfAJobIsAnError) {
  auto prev = SixPages();
  std::vector<int> pages;
  prev->OnPrint = [&](TObject*, int page) {
    pages.push_back(page);
    if (page == 3) {
      EXPECT_EQ(Script("stop"), 0);
    }
  };
  EXPECT_THROW(prev->Print(), EPrinter);
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(prev->Printing());
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_EQ(Screen()->Cursor(), crDefault);
  EXPECT_EQ(SpooledJobFiles(), 0);
}

}  // namespace

// The rules of the office process that need no office: profiles and their locks, the lock
// files beside documents, the command line, the posted-call queue.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/officeserver/detail/Connection.h"
#include "platform/officeserver/detail/OfficeProcess.h"
#include "platform/vcl/Application.h"

namespace fs = std::filesystem;
using namespace officeserver::detail;

namespace {

fs::path TempDir() {
  std::string t = (fs::temp_directory_path() / "harbor-rules-XXXXXX").string();
  if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
  return t;
}

struct TempFolder {
  fs::path Path = TempDir();
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

TEST(OfficeProfile, KeptProfilesAreNumberedWhileInUseAndReusedAfterwards) {
  TempFolder root;
  auto a = OfficeProfile::Acquire(root.Path.string());
  auto b = OfficeProfile::Acquire(root.Path.string());
  EXPECT_EQ(a->Path(), (root.Path / "office-profile").string());
  EXPECT_EQ(b->Path(), (root.Path / "office-profile-2").string());
  EXPECT_FALSE(a->Temporary());
  EXPECT_EQ(a->Url(), "file://" + a->Path());
  b.reset();
  // Released: the next program run gets it again (a warm start).
  auto c = OfficeProfile::Acquire(root.Path.string());
  EXPECT_EQ(c->Path(), (root.Path / "office-profile-2").string());
}

TEST(OfficeProfile, AllKeptProfilesBusyGivesATemporaryOneThatGoes) {
  TempFolder root;
  std::vector<std::unique_ptr<OfficeProfile>> held;
  for (int i = 0; i < 8; ++i) held.push_back(OfficeProfile::Acquire(root.Path.string()));
  auto t = OfficeProfile::Acquire(root.Path.string());
  ASSERT_TRUE(t->Temporary());
  const std::string path = t->Path();
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_NE(path.find("harbor-office-"), std::string::npos);
  t.reset();
  EXPECT_FALSE(fs::exists(path));
}

TEST(OfficeProfile, UrlEscapesWhatAUrlCannotHold) {
  TempFolder root;
  auto p = OfficeProfile::Acquire((root.Path / "a b#c").string());
  EXPECT_EQ(p->Url(), "file://" + (root.Path / "a%20b%23c").string() + "/office-profile");
}

TEST(OfficeProfile, DefaultRootFollowsTheCacheFolder) {
  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CACHE_HOME", "/some/cache", 1);
  EXPECT_EQ(OfficeProfile::DefaultRoot(), "/some/cache/harbor");
  // A relative value is not a cache folder (the base directory rules): the home's is used.
  ::setenv("XDG_CACHE_HOME", "relative", 1);
  EXPECT_NE(OfficeProfile::DefaultRoot(), "relative/harbor");
  if (old)
    ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CACHE_HOME");
}

TEST(OfficeProcess, CommandLineIsAVectorWithThePrivateProfileAndPipe) {
  TempFolder root;
  auto p = OfficeProfile::Acquire(root.Path.string());
  const auto args = OfficeArguments(*p, "pipe-x", true);
  EXPECT_EQ(args[0], "--accept=pipe,name=pipe-x;urp;");
  EXPECT_EQ(args[1], "-env:UserInstallation=" + p->Url());
  EXPECT_NE(std::find(args.begin(), args.end(), "--headless"), args.end());
  const auto windowed = OfficeArguments(*p, "pipe-x", false);
  EXPECT_EQ(std::find(windowed.begin(), windowed.end(), "--headless"), windowed.end());
  EXPECT_NE(UniquePipeName(), UniquePipeName());
}

TEST(OfficeProcess, ReportsTheExitStatusAndKillsOnRequest) {
  OfficeProcess quick("/bin/sh", {"-c", "exit 81"}, nullptr);
  quick.Start();
  ASSERT_TRUE(quick.WaitExit(std::chrono::seconds(10)));
  ASSERT_TRUE(quick.Status());
  EXPECT_TRUE(WIFEXITED(*quick.Status()));
  EXPECT_EQ(WEXITSTATUS(*quick.Status()), 81);

  std::atomic<bool> exited{false};
  OfficeProcess slow("/bin/sleep", {"60"}, [&](int) { exited = true; });
  slow.Start();
  EXPECT_TRUE(slow.Running());
  const pid_t pid = slow.Pid();
  slow.Kill();
  ASSERT_TRUE(slow.WaitExit(std::chrono::seconds(10)));
  EXPECT_TRUE(WIFSIGNALED(*slow.Status()));
  EXPECT_TRUE(exited);
  // Reaped: no zombie child of ours is left (the pid itself may already be someone else's).
  errno = 0;
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // A program that cannot run ends at once with 127.
  OfficeProcess bad("/nonexistent/program", {}, nullptr);
  bad.Start();
  ASSERT_TRUE(bad.WaitExit(std::chrono::seconds(10)));
  EXPECT_EQ(WEXITSTATUS(*bad.Status()), 127);
}

void WriteLock(const fs::path& doc, const std::string& content) {
  std::ofstream(doc.parent_path() / (".~lock." + doc.filename().string() + "#")) << content;
}

TEST(DocumentLock, OursIsRemovedOthersMakeTheFileInUse) {
  TempFolder dir;
  const fs::path doc = dir.Path / "報告.doc";
  std::ofstream(doc) << "x";
  const fs::path lock = dir.Path / ".~lock.報告.doc#";
  const std::string ours = "file:///home/u/.cache/harbor/office-profile";

  // No lock file: nothing to say.
  EXPECT_NO_THROW(CheckDocumentLock(Utf8ToString(doc.string()), ours, false));

  // Left by a killed office of ours: removed.
  WriteLock(doc, ",taro,host1,21.12.2026 10:00," + ours + ";");
  EXPECT_NO_THROW(CheckDocumentLock(Utf8ToString(doc.string()), ours, false));
  EXPECT_FALSE(fs::exists(lock));

  // Ours but the document is open in our office right now: in use.
  WriteLock(doc, ",taro,host1,21.12.2026 10:00," + ours + "/;");
  EXPECT_THROW(CheckDocumentLock(Utf8ToString(doc.string()), ours, true), EOleFileInUse);
  EXPECT_TRUE(fs::exists(lock));

  // Another profile (another program, another user): in use, and the lock stays.
  WriteLock(doc, "Hanako Yamada,hanako,host2,21.12.2026 10:00,file:///home/hanako/.config/libreoffice/4;");
  try {
    CheckDocumentLock(Utf8ToString(doc.string()), ours, false);
    FAIL() << "no error";
  } catch (const EOleFileInUse& e) {
    EXPECT_EQ(e.LockedBy(), u"hanako@host2");
    EXPECT_EQ(e.ErrorCode(), STG_E_SHAREVIOLATION);
    EXPECT_EQ(e.FileName(), Utf8ToString(doc.string()));
  }
  EXPECT_TRUE(fs::exists(lock));

  // A lock file without a profile is someone else's too.
  WriteLock(doc, "garbage");
  EXPECT_THROW(CheckDocumentLock(Utf8ToString(doc.string()), ours, false), EOleFileInUse);
}

TEST(DocumentLock, AProfileOfOursWithNoOfficeIsStaleOnlyWhileNobodyHoldsIt) {
  TempFolder root, dir;
  const fs::path doc = dir.Path / "帳票.doc";
  std::ofstream(doc) << "x";
  const fs::path lock = dir.Path / ".~lock.帳票.doc#";
  const std::string current = "file:///somewhere/else/office-profile";
  const auto stale = [&](const std::string& url) { return StaleProfile(url, root.Path.string()); };

  auto first = OfficeProfile::Acquire(root.Path.string());
  auto second = OfficeProfile::Acquire(root.Path.string());
  ASSERT_NE(first->Url(), second->Url());
  // Held (by this process, on another descriptor): its office may be running.
  EXPECT_FALSE(stale(first->Url()));
  WriteLock(doc, ",taro,host1,21.12.2026 10:00," + first->Url() + ";");
  EXPECT_THROW(CheckDocumentLock(Utf8ToString(doc.string()), current, false, stale), EOleFileInUse);
  EXPECT_TRUE(fs::exists(lock));
  // Its office ended: the lock is free at once, though the profile object lives on.
  first->Release();
  EXPECT_TRUE(stale(first->Url()));
  EXPECT_TRUE(stale(first->Url() + "/"));
  EXPECT_NO_THROW(CheckDocumentLock(Utf8ToString(doc.string()), current, false, stale));
  EXPECT_FALSE(fs::exists(lock));
  // Taken again by a new office: no longer stale.
  auto retaken = OfficeProfile::Acquire(root.Path.string());
  EXPECT_EQ(retaken->Url(), first->Url());
  EXPECT_FALSE(stale(first->Url()));
  EXPECT_FALSE(stale(second->Url()));
  // ... except for a lock written before this process's office on it ended: the new office
  // did not write that one.
  const auto written = [&](fs::file_time_type t) { return StaleProfile(first->Url(), root.Path.string(), t); };
  EXPECT_TRUE(written(fs::file_time_type::clock::now() - std::chrono::seconds(60)));
  EXPECT_FALSE(written(fs::file_time_type::clock::now() + std::chrono::seconds(60)));
  EXPECT_FALSE(StaleProfile(second->Url(), root.Path.string(), fs::file_time_type::clock::now() - std::chrono::seconds(60)));

  // Only the kept profiles' own names count: another folder of the root, or a folder elsewhere
  // whose lock file is free, is not judged ours.
  std::ofstream(root.Path / "other.lock") << "";
  EXPECT_FALSE(stale("file://" + (root.Path / "other").string()));
  EXPECT_FALSE(stale("file:///home/hanako/.config/libreoffice/4"));
  EXPECT_FALSE(stale(""));
}

TEST(OfficeProfile, ATemporaryProfileGoesWhenReleasedAndIsStaleAfterwards) {
  TempFolder root;
  // Every kept profile busy: the next is a temporary one.
  std::vector<std::unique_ptr<OfficeProfile>> kept;
  for (int i = 0; i < 8; ++i) kept.push_back(OfficeProfile::Acquire(root.Path.string()));
  auto temp = OfficeProfile::Acquire(root.Path.string());
  ASSERT_TRUE(temp->Temporary());
  ASSERT_TRUE(fs::is_directory(temp->Path()));
  EXPECT_FALSE(StaleProfile(temp->Url(), root.Path.string()));
  temp->Release();
  EXPECT_FALSE(fs::exists(temp->Path()));
  EXPECT_TRUE(StaleProfile(temp->Url(), root.Path.string()));
}

TEST(OfficeProcess, ServesPipeFindsTheProcessListeningOnIt) {
  const std::string pipe = UniquePipeName();
  const std::string path = "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipe;
  EXPECT_FALSE(ServesPipe(::getpid(), pipe));  // nobody listens yet
  // Started before the socket is made (its child holds none of ours once it runs anyway).
  OfficeProcess other("/bin/sleep", {"60"}, nullptr);
  other.Start();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_FALSE(ServesPipe(::getpid(), pipe));  // bound, not listening
  ASSERT_EQ(::listen(fd, 1), 0);
  EXPECT_TRUE(ServesPipe(::getpid(), pipe));
  // A process whose descendant listens serves it too (an office started through a wrapper).
  EXPECT_TRUE(ServesPipe(::getppid(), pipe));
  // Another process does not serve it, nor does this one another pipe.
  EXPECT_FALSE(ServesPipe(other.Pid(), pipe));
  // A parent serves through its child (an office started through a wrapper).
  EXPECT_TRUE(ServesPipe(::getppid(), pipe));
  EXPECT_FALSE(ServesPipe(::getpid(), UniquePipeName()));
  ::close(fd);
  ::unlink(path.c_str());
}

TEST(PostedCalls, RunInOrderOnThePumpingThreadOnly) {
  TApplication& app = *Application();
  app.RunPostedCalls();
  std::vector<int> seen;
  std::thread::id ranOn;
  std::atomic<int> wakes{0};
  app.SetPostedCallWaker([&] { ++wakes; });
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i)
      app.PostCall([&, i] {
        seen.push_back(i);
        ranOn = std::this_thread::get_id();
      });
  });
  producer.join();
  // Nothing ran on the producer: posting never runs the call.
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(wakes.load(), 100);
  EXPECT_EQ(app.PostedCallCount(), 100u);
  // A call posted by a call runs in the next round, not this one.
  app.PostCall([&] { app.PostCall([&] { seen.push_back(1000); }); });
  EXPECT_EQ(app.RunPostedCalls(), 101);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // An exception of one call reaches the seam and the others still run.
  int errors = 0;
  app.OnPostedCallException = [&](std::exception_ptr) { ++errors; };
  app.PostCall([] { throw Exception("boom"); });
  app.ProcessMessages();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(seen.back(), 1000);
  app.OnPostedCallException = nullptr;
  app.SetPostedCallWaker(nullptr);
}

}  // namespace

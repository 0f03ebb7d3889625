// Replacing a file as a whole: concurrent writers of one process, writers killed half-way,
// read-only files, links, permissions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Streams.h"

namespace {

namespace fs = std::filesystem;

class FileReplacement : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "harbor-replace-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static void Replace(const fs::path& p, const std::string& bytes) {
    TFileReplacement r(Utf8ToString(p.string()));
    r.Stream().WriteBuffer(bytes.data(), bytes.size());
    r.Commit();
  }
  // Every name in the folder, sorted.
  std::vector<std::string> Names(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path FDir;
};

// Two threads replacing one file at once never share a temporary file: every replacement
// succeeds, the file ends as one writer's whole contents, and nothing is left beside it.
TEST_F(FileReplacement, ThreadsOfOneProcessReplacingOneFileDoNotMix) {
  const fs::path file = FDir / "settings.prn";
  Write(file, "old");
  const std::size_t size = 256 * 1024;
  int failures[2] = {0, 0};
  auto writer = [&](int id) {
    const std::string bytes(size, static_cast<char>('a' + id));
    for (int i = 0; i < 40; ++i) {
      try {
        Replace(file, bytes);
      } catch (const Exception&) {
        ++failures[id];
      }
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  EXPECT_EQ(failures[0] + failures[1], 0);
  const std::string now = Read(file);
  ASSERT_EQ(now.size(), size);
  EXPECT_TRUE(now == std::string(size, 'a') || now == std::string(size, 'b'));
  EXPECT_EQ(Names(FDir), std::vector<std::string>{"settings.prn"});
}

// Writers killed before they finish leave their temporary files; the next replacement of the
// same file removes them (they do not pile up), but not the one of a writer still at work.
TEST_F(FileReplacement, TemporaryFilesOfKilledWritersAreRemovedByTheNext) {
  const fs::path file = FDir / "settings.prn";
  Write(file, "old");
  for (int i = 0; i < 5; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TFileReplacement r(Utf8ToString(file.string()));
      r.Stream().WriteBuffer("half", 4);
      ::kill(::getpid(), SIGKILL);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  // Each writer removed the files of those killed before it: only the last one's is there.
  EXPECT_EQ(Names(FDir).size(), 2u);
  EXPECT_EQ(Read(file), "old");

  TFileReplacement living(Utf8ToString(file.string()));
  living.Stream().WriteBuffer("living", 6);
  ASSERT_FALSE(living.TemporaryPath().empty());
  Replace(file, "new");
  EXPECT_EQ(Read(file), "new");
  EXPECT_EQ(Names(FDir), (std::vector<std::string>{fs::path(living.TemporaryPath()).filename().string(), "settings.prn"}));
  living.Commit();
  EXPECT_EQ(Read(file), "living");
  EXPECT_EQ(Names(FDir), std::vector<std::string>{"settings.prn"});
}

// A file without write permission is refused, also for a superuser, and stays as it was; a
// link is followed, its target replaced in its own folder, and the link kept.
TEST_F(FileReplacement, ReadOnlyFilesAreRefusedAndLinksAreFollowed) {
  const fs::path file = FDir / "locked.prn";
  Write(file, "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  try {
    Replace(file, "new");
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find("locked.prn"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Names(FDir), std::vector<std::string>{"locked.prn"});

  // Permissions other than the default stay with the file.
  const fs::path shared = FDir / "shared" / "settings.prn";
  fs::create_directories(shared.parent_path());
  Write(shared, "old");
  fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
  // Run as root (as the CI runs), a file of another user stays that user's.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  }
  // A chain of two links, one relative and one absolute, from another folder.
  const fs::path links = FDir / "links";
  fs::create_directories(links);
  fs::create_symlink("../shared/settings.prn", links / "first.prn");
  fs::create_symlink(links / "first.prn", links / "second.prn");
  Replace(links / "second.prn", "new");
  EXPECT_EQ(Read(shared), "new");
  EXPECT_TRUE(fs::is_symlink(links / "first.prn"));
  EXPECT_TRUE(fs::is_symlink(links / "second.prn"));
  EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
  struct stat st {};
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, root ? 65534u : ::geteuid());
  EXPECT_EQ(Names(links), (std::vector<std::string>{"first.prn", "second.prn"}));
  EXPECT_EQ(Names(shared.parent_path()), std::vector<std::string>{"settings.prn"});
}

// What is not a regular file is not replaced by one: a folder, or a pipe behind a link.
TEST_F(FileReplacement, FoldersAndPipesAreNotReplaced) {
  fs::create_directories(FDir / "folder");
  ASSERT_EQ(::mkfifo((FDir / "pipe").c_str(), 0666), 0);
  fs::create_symlink("pipe", FDir / "pipe.prn");
  for (const char* name : {"folder", "pipe.prn"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(Replace(FDir / name, "new"), EFCreateError);
  }
  EXPECT_TRUE(fs::is_directory(FDir / "folder"));
  EXPECT_TRUE(fs::is_fifo(FDir / "pipe"));
  EXPECT_EQ(Names(FDir), (std::vector<std::string>{"folder", "pipe", "pipe.prn"}));
}

// A replacement given up before Commit leaves the old file and no temporary one.
TEST_F(FileReplacement, AnUncommittedReplacementLeavesNothing) {
  const fs::path file = FDir / "settings.prn";
  Write(file, "old");
  {
    TFileReplacement r(Utf8ToString(file.string()));
    r.Stream().WriteBuffer("new", 3);
  }
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(Names(FDir), std::vector<std::string>{"settings.prn"});
}

}  // namespace

#pragma once
// A full disk for the files a test writes, without a file system of that size.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace preview_test {

// Writes of this process past `bytes` fail while it lives (EFBIG, SIGXFSZ ignored): a full disk
// for the job files, without needing a file system of that size.
class FullDiskAfter {
 public:
  explicit FullDiskAfter(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, FOld.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FullDiskAfter() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    signal(SIGXFSZ, FOldHandler);
  }
  FullDiskAfter(const FullDiskAfter&) = delete;
  FullDiskAfter& operator=(const FullDiskAfter&) = delete;

 private:
  rlimit FOld{};
  sighandler_t FOldHandler = SIG_DFL;
};

}  // namespace preview_test

#pragma once
// The office's process and its private profile. No UNO here: this is plain POSIX.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace officeserver::detail {

// A profile folder held for this program run. Two offices on one profile merge into one (the
// second hands its work to the first and exits), so a profile is locked with flock() while in
// use; the lock goes with our process, also when it is killed. The first free one of
// ROOT/office-profile, ROOT/office-profile-2 .. -8 is taken and kept for the next run (a warm
// start); when all are busy a temporary one is made and removed at the end.
class OfficeProfile {
 public:
  // root: the folder holding the profiles; empty means $XDG_CACHE_HOME/harbor (or ~/.cache/harbor).
  static std::unique_ptr<OfficeProfile> Acquire(const std::string& root);
  ~OfficeProfile();
  OfficeProfile(const OfficeProfile&) = delete;
  OfficeProfile& operator=(const OfficeProfile&) = delete;

  const std::string& Path() const { return FPath; }
  // file:// URL of the folder, as the office writes it into lock files.
  std::string Url() const;
  bool Temporary() const { return FTemporary; }
  // True when the profile has been used by an office before (a warm start).
  bool Warm() const;

  static std::string DefaultRoot();

  // Called once the office on this profile has ended (reaped): the lock goes at once, not when
  // the last object of the dead office goes, so that the next office can take this profile
  // again. A temporary profile is removed and its URL remembered (see StaleProfile).
  void Release();

 private:
  OfficeProfile(std::string path, int lockFd, bool temporary);
  std::string FPath;
  std::mutex FLockFdLock;
  int FLockFd;
  bool FTemporary;
  bool FReleased = false;
};

// True when no office can be running on the profile a lock file names: a temporary profile of
// an office of this process that has ended, a kept profile under root (ROOT/office-profile*)
// whose lock nobody holds (nor this process: the lock is taken on a new descriptor), or a kept
// profile whose office of this process ended after the lock file was written (lockWritten).
bool StaleProfile(const std::string& profileUrl, const std::string& root,
                  std::optional<std::filesystem::file_time_type> lockWritten = std::nullopt);

// One soffice.bin child. It is forked by a keeper thread of its own that then waits for it:
// the parent-death signal (SIGKILL) of the child is tied to the thread that forked it, and
// this thread lives exactly as long as the child.
class OfficeProcess {
 public:
  // Called on the keeper thread when the child has ended (status as from waitpid).
  using ExitHandler = std::function<void(int status)>;

  OfficeProcess(std::string program, std::vector<std::string> args, ExitHandler onExit);
  ~OfficeProcess();  // kills the child if it still runs, and reaps it
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;

  // Forks and executes; raises EOleSysError when the program cannot be started.
  void Start();
  pid_t Pid() const;
  bool Running() const;
  // The exit status (waitpid form) once ended.
  std::optional<int> Status() const;
  // Waits until the child ended and its exit handler ran, or the time passed; true when it ended.
  bool WaitExit(std::chrono::milliseconds timeout);
  // SIGKILL (works on a stopped process too).
  void Kill();

 private:
  void Keeper();
  std::string FProgram;
  std::vector<std::string> FArgs;
  ExitHandler FOnExit;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  pid_t FPid = -1;
  bool FStarted = false;
  std::string FStartError;
  std::optional<int> FStatus;
  bool FExitHandled = false;
  std::thread FThread;
};

// The command line of an office serving a pipe with the given profile.
std::vector<std::string> OfficeArguments(const OfficeProfile& profile, const std::string& pipeName, bool headless);
// The office's program (soffice.bin started directly: the shell script's launcher hides the pid).
std::string OfficeProgram();
// True when process pid or one of its descendants listens on the pipe: a second office on a
// profile in use hands its --accept over to the first and exits, and the pipe is then served by
// a process that is not ours.
bool ServesPipe(pid_t pid, const std::string& pipeName);
// Removes the socket of an office's pipe once that office has ended.
void RemoveStalePipe(const std::string& pipeName);
// A pipe name no other program run uses.
std::string UniquePipeName();

}  // namespace officeserver::detail

#include "platform/officeserver/detail/OfficeProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <set>

#include "platform/officeserver/OleErrors.h"

namespace fs = std::filesystem;

namespace officeserver::detail {

namespace {

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

// Non-blocking exclusive flock on PATH.lock; -1 when another program holds it.
int TryLock(const std::string& path) {
  const std::string lockPath = path + ".lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string UrlEncodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c))
      out.push_back(static_cast<char>(c));
    else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Profiles whose office has ended in this process (their URLs), and when each kept profile's
// office ended: a lock file it wrote before then is stale even if another office has taken
// the profile since.
std::mutex gDeadProfilesLock;
std::set<std::string> gDeadProfiles;
std::map<std::string, fs::file_time_type> gKeptProfileEnds;

}  // namespace

std::string OfficeProfile::DefaultRoot() {
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return std::string(x) + "/harbor";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.cache/harbor";
  return "/tmp/harbor-" + std::to_string(::getuid());
}

OfficeProfile::OfficeProfile(std::string path, int lockFd, bool temporary)
    : FPath(std::move(path)), FLockFd(lockFd), FTemporary(temporary) {}

std::unique_ptr<OfficeProfile> OfficeProfile::Acquire(const std::string& rootArg) {
  const std::string root = rootArg.empty() ? DefaultRoot() : rootArg;
  if (MakeDirs(root)) {
    ::chmod(root.c_str(), 0700);
    for (int i = 1; i <= 8; ++i) {
      const std::string path = root + (i == 1 ? "/office-profile" : "/office-profile-" + std::to_string(i));
      const int fd = TryLock(path);
      if (fd < 0) continue;
      if (!MakeDirs(path)) {
        ::close(fd);
        continue;
      }
      return std::unique_ptr<OfficeProfile>(new OfficeProfile(path, fd, false));
    }
  }
  // Every kept profile is in use (or the cache folder is not writable): a temporary one.
  std::string tmpl = (fs::temp_directory_path() / "harbor-office-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw EOleSysError(u"No folder for the office's profile", CO_E_SERVER_EXEC_FAILURE);
  return std::unique_ptr<OfficeProfile>(new OfficeProfile(tmpl, -1, true));
}

OfficeProfile::~OfficeProfile() { Release(); }

void OfficeProfile::Release() {
  std::lock_guard g(FLockFdLock);
  if (FReleased) return;
  FReleased = true;
  if (FTemporary) {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  if (FLockFd >= 0) ::close(FLockFd);
  FLockFd = -1;
  // A kept profile is judged by its lock (another office may take it next); a temporary one
  // is never used again.
  std::lock_guard d(gDeadProfilesLock);
  if (FTemporary)
    gDeadProfiles.insert(Url());
  else
    gKeptProfileEnds[Url()] = fs::file_time_type::clock::now();
}

bool StaleProfile(const std::string& profileUrl, const std::string& rootArg,
                  std::optional<fs::file_time_type> lockWritten) {
  const auto trim = [](std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  const std::string url = trim(profileUrl);
  {
    std::lock_guard d(gDeadProfilesLock);
    if (gDeadProfiles.count(url)) return true;
    if (const auto end = gKeptProfileEnds.find(url); lockWritten && end != gKeptProfileEnds.end() && *lockWritten <= end->second)
      return true;
  }
  if (url.empty()) return false;
  // A kept profile of ours, named exactly as Acquire names them (no other folder is touched).
  const std::string root = rootArg.empty() ? OfficeProfile::DefaultRoot() : rootArg;
  for (int i = 1; i <= 8; ++i) {
    const std::string path = root + (i == 1 ? "/office-profile" : "/office-profile-" + std::to_string(i));
    if (UrlEncodePath(path) != url) continue;
    std::error_code ec;
    if (!fs::exists(path + ".lock", ec)) return false;
    const int fd = TryLock(path);
    if (fd < 0) return false;  // an office runs on it (in this process or another)
    ::close(fd);
    return true;
  }
  return false;
}

std::string OfficeProfile::Url() const { return UrlEncodePath(FPath); }

bool OfficeProfile::Warm() const {
  std::error_code ec;
  return fs::exists(fs::path(FPath) / "user" / "registrymodifications.xcu", ec);
}

std::string OfficeProgram() {
  if (const char* p = std::getenv("HARBOR_OFFICE_PROGRAM"); p && *p) return p;
  return "/usr/lib/libreoffice/program/soffice.bin";
}

std::string UniquePipeName() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  char buf[96];
  std::snprintf(buf, sizeof buf, "harbor-office-%d-%u-%08x%08x", static_cast<int>(::getpid()), ++counter, rd(), rd());
  return buf;
}

bool ServesPipe(pid_t pid, const std::string& pipeName) {
  // The listening socket bound to the pipe's path (its inode, from the socket table) ...
  const std::string path = "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipeName;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::set<std::string> inodes;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // Num RefCount Protocol Flags Type St Inode Path
    std::istringstream fields(line);
    std::string num, ref, proto, flags, type, st, inode, name;
    if (!(fields >> num >> ref >> proto >> flags >> type >> st >> inode >> name)) continue;
    // __SO_ACCEPTCON (0x10000) in the flags: listening, not just bound.
    if (name == path && (std::strtoul(flags.c_str(), nullptr, 16) & 0x10000u)) inodes.insert("socket:[" + inode + "]");
  }
  if (inodes.empty()) return false;
  // ... is among the descriptors of the process or of one of its descendants (an office
  // program given as a wrapper starts the office as its child).
  std::map<pid_t, std::vector<pid_t>> children;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Read with read(2): a process ending between open and read makes the stream library throw.
    std::string stat;
    if (const int fd = ::open((e.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
      char buf[512];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) stat.assign(buf, static_cast<std::size_t>(n));
      ::close(fd);
    }
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(paren + 1));
    std::string state;
    long ppid = 0;
    if (rest >> state >> ppid) children[static_cast<pid_t>(ppid)].push_back(static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> todo = {pid};
  std::set<pid_t> seen;
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    if (!seen.insert(p).second) continue;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(p) + "/fd", ec)) {
      const auto target = fs::read_symlink(e.path(), ec);
      if (!ec && inodes.count(target.string())) return true;
    }
    for (pid_t c : children[p]) todo.push_back(c);
  }
  return false;
}

void RemoveStalePipe(const std::string& pipeName) {
  // The office's pipe is a Unix socket /tmp/OSL_PIPE_<uid>_<name> (mode 0755: only our user can
  // connect to it). A killed office cannot remove it.
  const std::string path = "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipeName;
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) ::unlink(path.c_str());
}

std::vector<std::string> OfficeArguments(const OfficeProfile& profile, const std::string& pipeName, bool headless) {
  std::vector<std::string> a = {
      "--accept=pipe,name=" + pipeName + ";urp;",
      "-env:UserInstallation=" + profile.Url(),
      "--norestore",
      "--nologo",
      "--nodefault",
      "--nolockcheck",
      "--nofirststartwizard",
  };
  if (headless) a.push_back("--headless");
  return a;
}

// ---- the process ----

OfficeProcess::OfficeProcess(std::string program, std::vector<std::string> args, ExitHandler onExit)
    : FProgram(std::move(program)), FArgs(std::move(args)), FOnExit(std::move(onExit)) {}

OfficeProcess::~OfficeProcess() {
  Kill();
  if (FThread.joinable()) FThread.join();
}

void OfficeProcess::Start() {
  FThread = std::thread([this] { Keeper(); });
  std::unique_lock lock(FLock);
  FChanged.wait(lock, [&] { return FStarted; });
  if (FPid < 0) {
    lock.unlock();
    if (FThread.joinable()) FThread.join();
    throw EOleSysError(Utf8ToString("The office could not be started: " + FStartError), CO_E_SERVER_EXEC_FAILURE);
  }
}

void OfficeProcess::Keeper() {
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(FProgram.data());
  for (auto& a : FArgs) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const bool quiet = std::getenv("HARBOR_OFFICE_VERBOSE") == nullptr;

  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child dies with this thread (and so with our process, however it ends).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      if (quiet) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
    }
    // No descriptor of ours (sockets, locks, pipes) leaks into the office.
    ::close_range(3, ~0U, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const int forkErrno = errno;
  if (devnull >= 0) ::close(devnull);
  {
    std::lock_guard lock(FLock);
    FStarted = true;
    FPid = pid;
    if (pid < 0) FStartError = std::strerror(forkErrno);
  }
  FChanged.notify_all();
  if (pid < 0) return;

  // Wait without reaping first: until FStatus is set, Kill may still signal the pid safely.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  int status = 0;
  {
    std::lock_guard lock(FLock);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    FStatus = status;
  }
  // Waiters return once the exit has been handled (the office counts as dead by then).
  if (FOnExit) FOnExit(status);
  {
    std::lock_guard lock(FLock);
    FExitHandled = true;
  }
  FChanged.notify_all();
}

pid_t OfficeProcess::Pid() const {
  std::lock_guard lock(FLock);
  return FPid;
}

bool OfficeProcess::Running() const {
  std::lock_guard lock(FLock);
  return FPid > 0 && !FStatus;
}

std::optional<int> OfficeProcess::Status() const {
  std::lock_guard lock(FLock);
  return FStatus;
}

bool OfficeProcess::WaitExit(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FLock);
  return FChanged.wait_for(lock, timeout, [&] { return FPid < 0 || FExitHandled; });
}

void OfficeProcess::Kill() {
  std::lock_guard lock(FLock);
  // Only while not reaped: afterwards the pid may belong to someone else.
  if (FPid > 0 && !FStatus) ::kill(FPid, SIGKILL);
}

}  // namespace officeserver::detail

#include "platform/vcl/Streams.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/Exceptions.h"

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::uint8_t chunk[64 * 1024];
  std::int64_t left = count;
  while (left > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof chunk));
    source.ReadBuffer(chunk, n);
    WriteBuffer(chunk, n);
    left -= static_cast<std::int64_t>(n);
  }
  return count;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  const std::size_t n = FPos >= FData.size() ? 0 : std::min(count, FData.size() - FPos);
  if (n != 0) std::memcpy(buffer, FData.data() + FPos, n);
  FPos += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  if (FPos + count > FData.size()) FData.resize(FPos + count);
  std::memcpy(FData.data() + FPos, buffer, count);
  FPos += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == soCurrent) base = static_cast<std::int64_t>(FPos);
  if (origin == soEnd) base = static_cast<std::int64_t>(FData.size());
  const std::int64_t p = base + offset;
  if (p < 0) throw EStreamError("Stream seek before the beginning");
  FPos = static_cast<std::size_t>(p);
  return p;
}

namespace {
String ErrnoText() { return Utf8ToString(std::strerror(errno)); }
}  // namespace

TFileStream::TFileStream(const String& fileName, std::uint16_t mode) : FFileName(fileName) {
  const std::string path = StringToUtf8(fileName);
  if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
    FFile = std::fopen(path.c_str(), "w+b");
    if (!FFile) throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + ErrnoText());
    return;
  }
  const char* how = "rb";
  if ((mode & 3) == fmOpenWrite || (mode & 3) == fmOpenReadWrite) how = "r+b";
  FFile = std::fopen(path.c_str(), how);
  if (!FFile) throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + ErrnoText());
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) { return std::fread(buffer, 1, count, FFile); }

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  const std::size_t n = std::fwrite(buffer, 1, count, FFile);
  // Report a full disk now rather than at close, where nobody would hear of it.
  if (n == count && std::fflush(FFile) != 0) return 0;
  return n;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  if (fseeko(FFile, static_cast<off_t>(offset), whence) != 0) throw EStreamError(u"Seek failed: " + ErrnoText());
  return static_cast<std::int64_t>(ftello(FFile));
}

std::int64_t TFileStream::Size() const {
  struct stat st {};
  if (fstat(fileno(FFile), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

bool FileExists(const String& fileName) {
  struct stat st {};
  return stat(StringToUtf8(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---------------------------------------------------------------------------------------------
// TFileReplacement

namespace {

// Temporary files are "<folder>/.<name>.~<pid>.<n>.tmp": hidden, tied to the file they replace
// and to their writer, whose lock on the file tells a living writer from a dead one.
constexpr const char* kTempTag = ".~";
constexpr const char* kTempEnd = ".tmp";
constexpr int kMaxLinks = 40;  // as the kernel's own limit on following links

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the bytes of path live: symbolic links followed, relative ones from their own folder.
// A dangling link gives the file it names (which the replacement then creates).
bool FinalTarget(std::string& path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<std::size_t>(n) >= to.size()) return false;
    to.resize(static_cast<std::size_t>(n));
    path = !to.empty() && to[0] == '/' ? to : FolderOf(path) + "/" + to;
  }
  errno = ELOOP;
  return false;
}

// Removes temporary files of `name` whose writers are gone: their process does not exist and
// nobody holds the file's lock. Anything in doubt is left alone.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "." + name + kTempTag;
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 || !entry.ends_with(kTempEnd))
      continue;
    char* end = nullptr;
    const long pid = std::strtol(entry.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || end == nullptr || *end != '.' || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + entry;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

std::atomic<unsigned> gTemporaryNumber{0};

// A stream over a file descriptor it does not own.
class TDescriptorStream final : public TStream {
 public:
  explicit TDescriptorStream(int fd) : FFd(fd) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(FFd, static_cast<char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }
  std::size_t Write(const void* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(FFd, static_cast<const char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t p = ::lseek(FFd, static_cast<off_t>(offset), whence);
    if (p < 0) throw EStreamError(u"Seek failed: " + ErrnoText());
    return static_cast<std::int64_t>(p);
  }
  std::int64_t Size() const override {
    struct stat st {};
    return ::fstat(FFd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
  }

 private:
  int FFd;
};

}  // namespace

struct TFileReplacement::Impl {
  String Name;
  std::string Target, Folder, Temp;
  int Fd = -1;
  bool HaveOld = false;
  struct stat Old {};
  std::unique_ptr<TDescriptorStream> Stream;

  [[noreturn]] void Fail(int err) const {
    throw EFCreateError(u"Cannot create file \"" + Name + u"\". " + Utf8ToString(std::strerror(err)));
  }
  void Drop() noexcept {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
    if (!Temp.empty()) ::unlink(Temp.c_str());
    Temp.clear();
  }
};

TFileReplacement::TFileReplacement(const String& fileName) : FImpl(std::make_unique<Impl>()) {
  Impl& r = *FImpl;
  r.Name = fileName;
  r.Target = StringToUtf8(fileName);
  if (r.Target.empty()) r.Fail(ENOENT);
  if (!FinalTarget(r.Target)) r.Fail(errno);
  r.Folder = FolderOf(r.Target);
  if (::stat(r.Target.c_str(), &r.Old) == 0) {
    if (S_ISDIR(r.Old.st_mode)) r.Fail(EISDIR);
    // A device or a pipe is not replaced by a file.
    if (!S_ISREG(r.Old.st_mode)) r.Fail(EINVAL);
    r.HaveOld = true;
    // Renaming over a file needs only the folder: its own protection is checked here, by its
    // bits (a superuser passes every access check) and for us.
    if ((r.Old.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, r.Target.c_str(), W_OK, AT_EACCESS) != 0) r.Fail(EACCES);
  } else if (errno != ENOENT) {
    r.Fail(errno);
  }
  const std::string name = NameOf(r.Target);
  RemoveStaleTemporaries(r.Folder, name);
  for (;;) {
    r.Temp = r.Folder + "/." + name + kTempTag + std::to_string(::getpid()) + "." +
             std::to_string(gTemporaryNumber.fetch_add(1)) + kTempEnd;
    r.Fd = ::open(r.Temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (r.Fd >= 0) break;
    const int err = errno;
    r.Temp.clear();
    if (err != EEXIST) r.Fail(err);
  }
  // Held until the file is in place or gone: a living writer's file is never taken for stale.
  ::flock(r.Fd, LOCK_EX);
  r.Stream = std::make_unique<TDescriptorStream>(r.Fd);
}

TFileReplacement::~TFileReplacement() { FImpl->Drop(); }

TStream& TFileReplacement::Stream() {
  if (!FImpl->Stream || FImpl->Fd < 0) throw EStreamError("the file has been replaced already");
  return *FImpl->Stream;
}

const std::string& TFileReplacement::TemporaryPath() const { return FImpl->Temp; }

void TFileReplacement::Commit() {
  Impl& r = *FImpl;
  if (r.Fd < 0) throw EStreamError("the file has been replaced already");
  if (r.HaveOld) {
    // The file keeps its protection and, where we may give it, its owner.
    if (::fchmod(r.Fd, r.Old.st_mode & 07777) != 0) {
      const int err = errno;
      r.Drop();
      r.Fail(err);
    }
    if (::fchown(r.Fd, r.Old.st_uid, r.Old.st_gid) != 0 && ::geteuid() == 0) {
      const int err = errno;
      r.Drop();
      r.Fail(err);
    }
  }
  if (::fsync(r.Fd) != 0 || ::rename(r.Temp.c_str(), r.Target.c_str()) != 0) {
    const int err = errno;
    r.Drop();
    r.Fail(err);
  }
  r.Temp.clear();
  ::close(r.Fd);
  r.Fd = -1;
  // The new name is on the disk too, not only the bytes.
  const int folder = ::open(r.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

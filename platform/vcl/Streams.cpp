#include "platform/vcl/Streams.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

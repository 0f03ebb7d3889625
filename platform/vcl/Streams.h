#pragma once
// Byte streams: memory and files. Reading past the end raises EReadError, a failed write
// EWriteError; a file that cannot be opened or created raises EFOpenError / EFCreateError.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/base/String.h"
#include "platform/vcl/Object.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Returns the number of bytes transferred (may be short at the end of the stream).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size() const = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t p) { Seek(p, soBeginning); }
  std::int64_t Remaining() { return Size() - Position(); }
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);
  // Copies count bytes from source (0: all of it from its start), returns the bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : FData(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::size_t size) { FData.resize(size); if (FPos > size) FPos = size; }
  void Clear() { FData.clear(); FPos = 0; }
  const std::vector<std::uint8_t>& Bytes() const { return FData; }
  const std::uint8_t* Memory() const { return FData.data(); }

 private:
  std::vector<std::uint8_t> FData;
  std::size_t FPos = 0;
};

// File modes. Sharing flags are accepted and have no effect: the system opens its files for
// short, whole reads and writes.
enum : std::uint16_t {
  fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000, fmShareExclusive = 0x0010, fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030, fmShareDenyNone = 0x0040, fmCreate = 0xFF00
};

class TFileStream final : public TStream {
 public:
  TFileStream(const String& fileName, std::uint16_t mode);
  ~TFileStream() override;
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override;
  const String& FileName() const { return FFileName; }

 private:
  String FFileName;
  std::FILE* FFile = nullptr;
};

bool FileExists(const String& fileName);

// A file replaced as a whole. The new contents are written to a temporary file in the folder
// of the file's final target (a symbolic link is followed, and stays a link), which on Commit
// is flushed to the disk, given the old file's permissions and owner, renamed over it, and the
// folder flushed after: readers see the old file or the new one, never a mix, and a failure
// keeps the old file. Temporary names are unique per writer; those left by writers that died
// are removed by the next replacement of the same file.
class TFileReplacement {
 public:
  // Raises EFCreateError naming fileName when the file cannot be replaced: a read-only file
  // (judged by its permission bits, so also for a superuser), a folder we cannot write in.
  explicit TFileReplacement(const String& fileName);
  // Without Commit the temporary file goes and the old file stays.
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  TStream& Stream();
  // Raises EFCreateError naming the file when it could not be put in place (the old one stays).
  void Commit();

  // The temporary file while it exists (tests look for leftovers with it).
  const std::string& TemporaryPath() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

/*
 * Reads whole files into memory, turns their bytes into UTF-16 strings, and writes strings back as
 * UTF-8. On the way in, the raw bytes are loaded under a size cap, a byte-order mark picks the
 * decoder, and unmarked bytes go to UTF-8 or, failing that, to an iconv converter kept per thread.
 * Line splitting works on text already decoded, so it compares UTF-16 units and not bytes. File
 * failures leave as exceptions that carry the path and the system's reason, and the descriptor is
 * closed by its owner's destructor on those paths.
 */
#include "platform/base/TextFile.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/base/Exceptions.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Takes the code by value, so errno is read before building the message can change it.
String ErrnoText(int err) { return Utf8ToString(std::error_code(err, std::generic_category()).message()); }

[[noreturn]] void RaiseOpen(const String& path, const String& reason) {
  throw EFOpenError(u"Cannot open file \"" + path + u"\". " + reason);
}

[[noreturn]] void RaiseCreate(const String& path, const String& reason) {
  throw EFCreateError(u"Cannot create file \"" + path + u"\". " + reason);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : FFd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  // Closing can report a late write error (NFS, full disk), so writers close explicitly.
  int Close() {
    const int rc = ::close(FFd);
    // Keeps the destructor from closing the number again, when another thread may already have
    // been given it.
    FFd = -1;
    return rc;
  }

 private:
  int FFd;
};

// The system call would stop at an embedded NUL and open a different, shorter name. raise must not
// return, or the conversion would go ahead with that name; passing it in lets readers and writers
// each throw their own exception type.
std::string NativePath(const String& path, void (*raise)(const String&, const String&)) {
  if (path.find(u'\0') != String::npos) raise(path, u"The name contains a NUL character.");
  return StringToUtf8(path);
}

// One converter per thread: iconv descriptors carry state and must not be shared, and opening
// one for every string is slow.
class Cp932Decoder {
 public:
  Cp932Decoder() {
    // glibc's CP932 has the NEC and IBM extensions and maps 0x5C to the backslash, as the
    // desktop does; the plain Shift-JIS tables are only a fallback for other C libraries.
    for (const char* name : {"CP932", "SHIFT_JIS", "SJIS"}) {
      FCd = iconv_open("UTF-16LE", name);
      if (FCd != Invalid()) break;
    }
  }
  Cp932Decoder(const Cp932Decoder&) = delete;
  Cp932Decoder& operator=(const Cp932Decoder&) = delete;
  ~Cp932Decoder() {
    if (FCd != Invalid()) iconv_close(FCd);
  }

  String Decode(std::string_view bytes) {
    if (FCd == Invalid()) throw EConvertError("No Shift-JIS converter is available (iconv has neither CP932 nor SHIFT_JIS).");
    // Returns the reused converter to its initial state, whatever the previous string left behind.
    iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    String out;
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* o = buffer;
      std::size_t oLeft = sizeof buffer;
      const char* before = in;
      const std::size_t rc = iconv(FCd, &in, &inLeft, &o, &oLeft);
      // Saved at once, because push_back may allocate and change errno.
      const int err = errno;
      const auto* produced = reinterpret_cast<const unsigned char*>(buffer);
      // Runs before the error checks, since iconv may have converted good characters ahead of the
      // byte it stopped at.
      for (std::size_t k = 0; k + 1 < static_cast<std::size_t>(o - buffer); k += 2)
        out.push_back(static_cast<char16_t>(produced[k] | (produced[k + 1] << 8)));
      if (rc != static_cast<std::size_t>(-1) && inLeft == 0) break;
      // A full buffer is no error: 5000 ASCII bytes come out as 2048, 2048 and 904 units.
      // Requiring progress rules out an endless loop.
      if (rc == static_cast<std::size_t>(-1) && err == E2BIG && (in != before || o != buffer)) continue;
      // EILSEQ (a byte no table has), EINVAL (a lead byte cut off by the end) or anything else:
      // one byte becomes U+FFFD and the rest is tried again, so a stray byte spoils one character.
      out.push_back(kReplacement);
      // For bytes 41 82 the first call yields "A" and stops at the lone lead byte 82, which is
      // replaced here and ends the loop.
      ++in;
      --inLeft;
      iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }
  iconv_t FCd = Invalid();
};

String DecodeUtf16(std::string_view bytes, bool bigEndian) {
  String out;
  out.reserve(bytes.size() / 2 + 1);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  // Surrogates are copied unit by unit, without checking that they pair up. Little-endian 41 00 42
  // gives "A", and the leftover 42 becomes U+FFFD below.
  for (; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(bigEndian ? (b[i] << 8) | b[i + 1] : b[i] | (b[i + 1] << 8)));
  if (i < bytes.size()) out.push_back(kReplacement);
  return out;
}

}  // namespace

std::vector<std::uint8_t> ReadFileBytes(const String& path) {
  const std::string native = NativePath(path, RaiseOpen);
  FileDescriptor fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) RaiseOpen(path, ErrnoText(errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) RaiseOpen(path, ErrnoText(errno));
  // A folder can be opened read-only, so it has to be turned away explicitly.
  if (S_ISDIR(st.st_mode)) RaiseOpen(path, ErrnoText(EISDIR));
  const String tooLarge = u"The file is larger than " + IntToStr(static_cast<std::int64_t>(kMaxTextFileBytes >> 20)) + u" MiB.";
  std::vector<std::uint8_t> bytes;
  if (S_ISREG(st.st_mode)) {
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxTextFileBytes) RaiseOpen(path, tooLarge);
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  // Read to the end rather than trusting st_size: the file may grow, or be a pipe.
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseOpen(path, ErrnoText(errno));
    }
    if (n == 0) break;
    // Checked before appending, because pipes and growing files get past the size test above.
    // Exactly 64 MiB is still accepted.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxTextFileBytes) RaiseOpen(path, tooLarge);
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

String DecodeText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToString(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  return DecodeUnmarkedText(bytes);
}

String DecodeUnmarkedText(std::string_view bytes) {
  // UTF-8 is tried first because its multi-byte sequences often also decode as CP932, only to the
  // wrong characters.
  if (IsValidUtf8(bytes)) return Utf8ToString(bytes);
  // Built when a thread first meets text that is not UTF-8, then kept for that thread's later
  // strings.
  thread_local Cp932Decoder decoder;
  return decoder.Decode(bytes);
}

String ReadTextFile(const String& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return DecodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<String> SplitLines(std::u16string_view text) {
  std::vector<String> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    // CR LF is consumed as one break, while LF CR counts as two. In "a\r\nb" the break at 1 moves
    // start to 3.
    i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

void WriteTextFile(const String& path, std::u16string_view text) {
  const std::string native = NativePath(path, RaiseCreate);
  // Converted before the open, whose O_TRUNC empties an existing file, so an exception here leaves
  // the old contents alone.
  const std::string utf8 = StringToUtf8(text);
  FileDescriptor fd(::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.Get() < 0) RaiseCreate(path, ErrnoText(errno));
  std::size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t n = ::write(fd.Get(), utf8.data() + done, utf8.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseCreate(path, ErrnoText(errno));
    }
    // write may accept only part of the data; the next pass continues from this offset.
    done += static_cast<std::size_t>(n);
  }
  if (fd.Close() != 0) RaiseCreate(path, ErrnoText(errno));
}

// Which picture is this: the bytes decide, the file extension only helps.
#include <cstring>
#include <fstream>

#include "platform/gdi/pictures/DibFormat.h"
#include "platform/gdi/pictures/Pictures.h"

namespace gdi {

using namespace detail;

namespace {

// 1 GiB. LoadPictureFile compares the file's size with it before allocating the buffer.
constexpr std::uint64_t MaxPictureFileSize = std::uint64_t{1} << 30;

// The length comes from strlen, so a signature containing a zero byte cannot be tested with this.
bool StartsWith(std::span<const std::uint8_t> b, const char* s) {
  const std::size_t n = std::strlen(s);
  return b.size() >= n && std::memcmp(b.data(), s, n) == 0;
}

// Lower-case ASCII, without the leading dot.
String NormalizeExtension(std::u16string_view ext) {
  if (!ext.empty() && ext.front() == u'.') ext.remove_prefix(1);
  return LowerCase(ext);
}

// Compares exactly, so ext must have gone through NormalizeExtension. The answer only chooses
// between two error messages in LoadPicture.
bool IsPictureExtension(const String& ext) {
  for (const char16_t* known : {u"bmp", u"dib", u"rle", u"ico", u"cur", u"png", u"jpg", u"jpeg", u"jpe", u"jfif",
                                u"gif", u"emf", u"wmf"})
    if (ext == known) return true;
  return false;
}

// Weak evidence, used only once no signature has matched: the first four bytes must equal one of
// the accepted header sizes. FromPackedDib does the real validation.
bool LooksLikePackedDib(std::span<const std::uint8_t> b) {
  if (b.size() < 16) return false;
  const std::uint32_t size = ReadU32(b.data());
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

}  // namespace

// Each test checks the length before it reads. The distinctive signatures come first and the
// loosest, the icon's, last.
std::optional<PictureKind> DetectPictureKind(std::span<const std::uint8_t> b) {
  if (StartsWith(b, "\x89PNG\r\n\x1A\n")) return PictureKind::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return PictureKind::Jpeg;
  if (StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a")) return PictureKind::Gif;
  if (StartsWith(b, "BM")) return PictureKind::Bitmap;
  // EMF: an EMR_HEADER record (type 1) whose signature sits at offset 40.
  if (b.size() >= 44 && ReadU32(b.data()) == 1 && ReadU32(b.data() + 40) == 0x464D4520) return PictureKind::Emf;
  // WMF: the placeable header's key, or the standard header (memory/disk type, 9 words, version).
  if (b.size() >= 4 && ReadU32(b.data()) == 0x9AC6CDD7) return PictureKind::Wmf;
  if (b.size() >= 18) {
    const std::uint16_t type = ReadU16(b.data()), words = ReadU16(b.data() + 2), version = ReadU16(b.data() + 4);
    if ((type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300)) return PictureKind::Wmf;
  }
  // An icon or cursor file starts with a zero word, then type 1 or 2, then a non-zero count: 00 00
  // 01 00 02 00 passes as an icon, while a count of 0 is not recognised.
  if (b.size() >= 6 && ReadU16(b.data()) == 0) {
    const std::uint16_t type = ReadU16(b.data() + 2);
    if ((type == 1 || type == 2) && ReadU16(b.data() + 4) != 0) return PictureKind::Icon;
  }
  return std::nullopt;
}

// A recognised signature overrides the hint, so PNG bytes named ".jpg" are decoded as PNG. Only
// when detection finds nothing does the extension matter.
Picture LoadPicture(std::span<const std::uint8_t> bytes, std::u16string_view extensionHint, const PictureFit& fit) {
  const String ext = NormalizeExtension(extensionHint);
  Picture pic;
  const std::optional<PictureKind> kind = DetectPictureKind(bytes);
  if (!kind) {
    // A packed DIB has no signature; its header size is the best evidence there is.
    if (ext == u"dib" || LooksLikePackedDib(bytes)) {
      pic.Kind = PictureKind::Bitmap;
      // Unlike the readers below, which take fit themselves, this builds the DIB at full size and
      // reduces it afterwards.
      pic.Image = FitDib(Dib::FromPackedDib(bytes), fit);
      return pic;
    }
    if (ext.empty()) throw EInvalidGraphic("Unknown picture format");
    if (IsPictureExtension(ext))
      throw EInvalidGraphic(u"The picture data is damaged or not of its kind (." + ext + u")");
    throw EInvalidGraphic(u"Unknown picture file extension (." + ext + u")");
  }
  pic.Kind = *kind;
  switch (*kind) {
    case PictureKind::Bitmap: pic.Image = ReadBmp(bytes, fit); break;
    case PictureKind::Icon: pic.Image = ReadIco(bytes, fit); break;
    case PictureKind::Png: pic.Image = DecodePng(bytes, fit); break;
    case PictureKind::Jpeg: pic.Image = DecodeJpeg(bytes, fit); break;
    case PictureKind::Gif: pic.Image = DecodeGif(bytes, fit); break;
    // Metafile bytes are copied unparsed; fit has no effect on them and Image stays empty.
    case PictureKind::Emf:
    case PictureKind::Wmf: pic.Metafile.assign(bytes.begin(), bytes.end()); break;
  }
  return pic;
}

// Reads the whole file into memory, then leaves the choice of format to LoadPicture. An empty file
// passes the read checks and is rejected there as a picture, not as a file error.
Picture LoadPictureFile(const String& fileName, const PictureFit& fit) {
  std::ifstream in(StringToUtf8(fileName), std::ios::binary);
  if (!in) throw EFOpenError(u"Cannot open file \"" + fileName + u"\"");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg gives -1 on failure. This must be tested before the cast to unsigned below, which would
  // turn it into an enormous size and report the wrong error.
  if (size < 0) throw EFOpenError(u"Cannot read file \"" + fileName + u"\"");
  if (static_cast<std::uint64_t>(size) > MaxPictureFileSize) throw EInvalidGraphic(u"Picture file is too large: " + fileName);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  // Fewer bytes than measured means a failed read, or a file that shrank in between; the buffer's
  // tail would hold zeros instead of data.
  if (in.gcount() != size) throw EFOpenError(u"Cannot read file \"" + fileName + u"\"");
  // A dot counts only after the last separator: "/a.b/pic" has no extension, "/a.b/pic.PNG" gives
  // ".PNG". Both kinds of slash are accepted. The view points into fileName, which outlives the
  // call to LoadPicture.
  const std::size_t slash = fileName.find_last_of(u"/\\");
  const std::size_t dot = fileName.find_last_of(u'.');
  const std::u16string_view ext =
      dot != String::npos && (slash == String::npos || dot > slash) ? std::u16string_view(fileName).substr(dot) : std::u16string_view();
  return LoadPicture(bytes, ext, fit);
}

}  // namespace gdi

// BMP files and icons: formats small enough to read ourselves.
#include <algorithm>
#include <cstring>

#include "platform/gdi/pictures/DibFormat.h"
#include "platform/gdi/pictures/Pictures.h"

namespace gdi {

using namespace detail;

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(std::span<const std::uint8_t> b) {
  return b.size() >= 8 && std::memcmp(b.data(), PngSignature, 8) == 0;
}

std::uint32_t ReadU32Be(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct IconEntry {
  std::size_t Offset = 0, Size = 0;
  std::uint64_t Area = 0;
  unsigned Bits = 0;
};

// The directory's sizes are often wrong (0 means 256, colour counts are left 0), so what the
// image itself says wins when it can be read.
IconEntry ReadIconEntry(std::span<const std::uint8_t> file, const std::uint8_t* e) {
  IconEntry r;
  const std::uint32_t size = ReadU32(e + 8), offset = ReadU32(e + 12);
  if (offset > file.size() || size > file.size() - offset) FailPicture("Icon image data is cut short");
  if (size < 16) FailPicture("Icon image is too small to be one");
  r.Offset = offset;
  r.Size = size;
  std::uint64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
  r.Bits = ReadU16(e + 6);
  if (r.Bits == 0 && e[2] != 0) r.Bits = e[2] <= 2 ? 1 : e[2] <= 16 ? 4 : 8;
  const std::uint8_t* img = file.data() + offset;
  if (IsPng(file.subspan(offset, size)) && size >= 26) {
    w = ReadU32Be(img + 16);
    h = ReadU32Be(img + 20);
    r.Bits = 32;
  } else if (ReadU32(img) >= 40) {
    w = static_cast<std::uint32_t>(std::max(0, ReadI32(img + 4)));
    h = static_cast<std::uint32_t>(std::max(0, ReadI32(img + 8))) / 2;
    r.Bits = ReadU16(img + 14);
  }
  r.Area = w * h;
  return r;
}

// A BMP inside an icon: the colour image (XOR) with doubled height, then a 1-bit AND mask
// whose set bits are transparent. 32-bit images carry alpha themselves; their mask is then
// optional and only used when every alpha byte is zero.
Dib ReadIconBitmap(std::span<const std::uint8_t> img) {
  DibLayout l = ParseDibHeader(img);
  if (l.Compression != BI_RGB) FailPicture("Icon image has an unsupported compression");
  if (l.Height < 2) FailPicture("Icon image has no mask rows");
  l.Height /= 2;
  const std::uint64_t tableEnd = l.TableEnd();
  if (img.size() < tableEnd) FailPicture("Icon colour table is cut short");
  const std::size_t tableStart = l.HeaderSize + l.MasksSize;
  const auto table = img.subspan(tableStart, static_cast<std::size_t>(tableEnd) - tableStart);
  const auto bits = img.subspan(static_cast<std::size_t>(tableEnd));
  const Dib color = BuildDib(l, table, bits);

  const int w = color.Width(), h = color.Height();
  const std::uint64_t colorBytes = CheckedMul(DibStride(static_cast<std::uint64_t>(w), l.BitCount), static_cast<std::uint64_t>(h));
  const std::uint64_t maskStride = DibStride(static_cast<std::uint64_t>(w), 1);
  const std::uint64_t maskNeed = CheckedAdd(maskStride * static_cast<std::uint64_t>(h - 1), (static_cast<std::uint64_t>(w) + 7) / 8);
  const bool haveMask = bits.size() >= colorBytes && bits.size() - colorBytes >= maskNeed;
  const bool ownAlpha = color.UsesAlpha();
  if (!haveMask && !ownAlpha) FailPicture("Icon mask is cut short");

  Dib out(w, h, 32, true);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    DibRowToArgb(color, y, row.data());
    const std::uint8_t* mask = nullptr;
    if (haveMask) {
      const std::uint64_t maskRow = l.TopDown ? static_cast<std::uint64_t>(y) : static_cast<std::uint64_t>(h - 1 - y);
      mask = bits.data() + colorBytes + maskRow * maskStride;
    }
    std::uint8_t* dst = out.Row(y);
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = row[static_cast<std::size_t>(x)];
      if (!ownAlpha) v = ((mask[x / 8] >> (7 - x % 8)) & 1) ? 0 : (v | 0xFF000000u);
      std::memcpy(dst + 4 * x, &v, 4);  // little-endian B G R A
    }
  }
  out.SetAlphaDefined(true);
  return out;
}

}  // namespace

Dib ReadBmp(std::span<const std::uint8_t> bytes, const PictureFit& fit) {
  if (bytes.size() < FileHeaderSize) FailPicture("BMP file is cut short");
  if (bytes[0] != 'B' || bytes[1] != 'M') FailPicture("Not a BMP file");
  const std::uint64_t offBits = ReadU32(bytes.data() + 10);
  const DibLayout l = ParseDibHeader(bytes.subspan(FileHeaderSize));
  const std::uint64_t tableStart = FileHeaderSize + l.HeaderSize + l.MasksSize;
  const std::uint64_t tableEnd = FileHeaderSize + l.TableEnd();
  // The offset names where the bits are; writers that leave it 0 (or point it into the
  // header) get the offset the header implies. A table overlapping the bits is cut there.
  std::uint64_t bitsAt = offBits >= tableStart ? offBits : tableEnd;
  if (bitsAt > bytes.size()) FailPicture("BMP pixel data is cut short");
  const std::uint64_t tableStop = std::min(tableEnd, bitsAt);
  if (tableStop > bytes.size()) FailPicture("BMP colour table is cut short");
  return FitDib(BuildDib(l, bytes.subspan(static_cast<std::size_t>(tableStart), static_cast<std::size_t>(tableStop - tableStart)),
                         bytes.subspan(static_cast<std::size_t>(bitsAt))),
                fit);
}

Dib ReadIco(std::span<const std::uint8_t> bytes, const PictureFit& fit) {
  if (bytes.size() < 6) FailPicture("Icon file is cut short");
  const std::uint16_t type = ReadU16(bytes.data() + 2), count = ReadU16(bytes.data() + 4);
  if (ReadU16(bytes.data()) != 0 || (type != 1 && type != 2)) FailPicture("Not an icon file");
  if (count == 0) FailPicture("Icon file holds no images");
  if ((bytes.size() - 6) / 16 < count) FailPicture("Icon directory is cut short");
  IconEntry best;
  for (unsigned i = 0; i < count; ++i) {
    const IconEntry e = ReadIconEntry(bytes, bytes.data() + 6 + 16 * i);
    if (i == 0 || e.Area > best.Area || (e.Area == best.Area && e.Bits > best.Bits)) best = e;
  }
  const auto img = bytes.subspan(best.Offset, best.Size);
  if (IsPng(img)) return DecodePng(img, fit);
  return FitDib(ReadIconBitmap(img), fit);
}

namespace {

bool HasTranslucency(const Dib& dib) {
  if (!dib.UsesAlpha()) return false;
  for (int y = 0; y < dib.Height(); ++y) {
    const std::uint8_t* row = dib.Row(y);
    for (int x = 0; x < dib.Width(); ++x)
      if (row[4 * x + 3] != 255) return true;
  }
  return false;
}

// Pictures with real transparency get a BITMAPV5HEADER naming the alpha mask, which other
// programs honour and which keeps even a fully transparent picture transparent when read back.
std::vector<std::uint8_t> V5InfoBytes(const Dib& dib) {
  std::vector<std::uint8_t> v = dib.BitmapInfoBytes();  // 40 bytes, BI_RGB, no table
  auto set32 = [&v](std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x >> (8 * i));
  };
  v.resize(124, 0);
  set32(0, 124);
  set32(16, BI_BITFIELDS);
  set32(40, 0x00FF0000);
  set32(44, 0x0000FF00);
  set32(48, 0x000000FF);
  set32(52, 0xFF000000);
  set32(56, 0x73524742);  // LCS_sRGB
  set32(108, 4);          // LCS_GM_IMAGES
  return v;
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const Dib& dib) {
  if (dib.Empty()) FailPicture("Cannot save an empty bitmap");
  const std::vector<std::uint8_t> info = HasTranslucency(dib) ? V5InfoBytes(dib) : dib.BitmapInfoBytes();
  const std::uint64_t total = CheckedAdd(FileHeaderSize + info.size(), dib.Bits().size());
  if (total > 0xFFFFFFFFu) FailPicture("Bitmap is too large for a BMP file");
  std::vector<std::uint8_t> v;
  v.reserve(static_cast<std::size_t>(total));
  auto put32 = [&v](std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  };
  v.push_back('B');
  v.push_back('M');
  put32(static_cast<std::uint32_t>(total));
  put32(0);
  put32(static_cast<std::uint32_t>(FileHeaderSize + info.size()));
  v.insert(v.end(), info.begin(), info.end());
  v.insert(v.end(), dib.Bits().begin(), dib.Bits().end());
  return v;
}

}  // namespace gdi

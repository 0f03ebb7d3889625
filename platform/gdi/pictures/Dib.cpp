/*
 * Turns Windows bitmap data into Dib objects, and Dib objects back into 32-bit pixels or header
 * bytes. Reading runs in two steps: ParseDibHeader checks the header and fills a DibLayout, then
 * BuildDib uses that layout to copy, unpack or convert the pixels, so the slices for colour table
 * and bits can only be cut after parsing. On the way out, DibRowToArgb expands one row of any
 * supported depth, and ToArgb32 premultiplies the result. Bad input is reported by throwing
 * through FailPicture, until DecodeDibToArgb32 turns that into a plain false. The pixel limit is
 * shared by the whole process and applies to each size check.
 */
#include "platform/gdi/pictures/Dib.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>

#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/DibFormat.h"
#include "platform/gdi/pictures/Pictures.h"

namespace gdi {

namespace detail {

void FailPicture(const char* message) { throw EInvalidGraphic(message); }

// Throws instead of wrapping, so a size worked out from header fields cannot come out small and
// lead to a buffer shorter than the loops that fill it.
std::uint64_t CheckedMul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) FailPicture("Picture sizes overflow");
  return r;
}

std::uint64_t CheckedAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) FailPicture("Picture sizes overflow");
  return r;
}

// Bytes per row, rounded up to a multiple of four. Three pixels at 24 bits are 72 bits: (72 + 31)
// / 32 = 3 units, so 12 bytes.
std::uint64_t DibStride(std::uint64_t width, unsigned bitCount) {
  return (CheckedAdd(CheckedMul(width, bitCount), 31) / 32) * 4;
}

namespace {
std::atomic<std::uint64_t> SizeLimit{MaxDibPixels};
}  // namespace

// Takes 64-bit signed values so that a negated 32-bit height still fits. The sign test must come
// before the unsigned casts, which would turn -1 into a huge number. A picture of exactly the
// limit passes.
void CheckDimensions(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) FailPicture("Picture has no pixels (zero or negative size)");
  if (CheckedMul(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)) > PictureSizeLimit())
    FailPicture("Picture is too large");
}

namespace {

bool IsRgbBitCount(unsigned bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// One colour component under a mask, scaled to 0..255. Works for any mask, contiguous or not.
struct Channel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint32_t Max = 0;
  explicit Channel(std::uint32_t mask) : Mask(mask) {
    // A zero mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined. Leaving
    // Max at 0 makes Get return 0 for a component that is absent.
    if (mask != 0) {
      Shift = std::countr_zero(mask);
      Max = mask >> Shift;
    }
  }
  // Rounds to nearest. Mask 0x7C00 gives Shift 10 and Max 31, so 0x4000 holds 16 and becomes (4080
  // + 15) / 31 = 132.
  std::uint32_t Get(std::uint32_t v) const {
    if (Max == 0) return 0;
    // Held in 64 bits because a wide mask can yield a component that overflows 32 bits once
    // multiplied by 255.
    const std::uint64_t c = (v & Mask) >> Shift;
    return static_cast<std::uint32_t>((c * 255 + Max / 2) / Max);
  }
};

// Scales each colour by alpha with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
// Alpha 0 drops the colour entirely, so it cannot be recovered later.
std::uint32_t Premultiply(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (mul((argb >> 16) & 0xFF) << 16) | (mul((argb >> 8) & 0xFF) << 8) | mul(argb & 0xFF);
}

// Reverses Premultiply only approximately: 100 at alpha 128 gives (12800 + 12700 + 64) / 128 =
// 199, not the 200 it may have started as. The early return for alpha 0 also avoids a division by
// zero.
std::uint32_t Unpremultiply(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  // A colour above its alpha is not valid premultiplied data but can arrive anyway: 200 at alpha
  // 100 works out to 510, which must be capped to stay inside its byte.
  auto div = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (div((argb >> 16) & 0xFF) << 16) | (div((argb >> 8) & 0xFF) << 8) | div(argb & 0xFF);
}

// Writes byte by byte, lowest first, so the output does not depend on the host's byte order.
void PutLe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void PutLe16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

// Any depth other than 8 is handled as 4 bits. Even x lives in the high half of the byte and odd x
// in the low half, so x = 5 changes the low half of byte 2 and keeps its neighbour.
void SetIndex(std::uint8_t* row, unsigned bitCount, std::int64_t x, std::uint8_t index) {
  if (bitCount == 8) {
    row[x] = index;
  } else {
    std::uint8_t& b = row[x / 2];
    b = (x % 2 == 0) ? static_cast<std::uint8_t>((b & 0x0F) | (index << 4))
                     : static_cast<std::uint8_t>((b & 0xF0) | (index & 0x0F));
  }
}

// RLE8/RLE4 into a zero-filled bottom-up DIB of the same bit count. Skipped pixels keep
// index 0. Data that stops before the last row (and without an end-of-bitmap code) is damage.
void DecodeRle(std::span<const std::uint8_t> bits, unsigned bitCount, Dib& dib) {
  const std::int64_t w = dib.Width(), h = dib.Height();
  std::int64_t x = 0, y = 0;  // y counts rows from the bottom
  std::size_t pos = 0;
  const std::size_t n = bits.size();
  // Pixels outside the bitmap are dropped, but x still advances. An overlong run is therefore
  // clipped at the right edge and does not spill into the next row; only an end-of-line code
  // resets x.
  auto put = [&](std::uint8_t index) {
    if (x < w && y < h) SetIndex(dib.Row(static_cast<int>(h - 1 - y)), bitCount, x, index);
    ++x;
  };
  for (;;) {
    // Tested before reading, so data whose last row closes with an end-of-line code is complete
    // even without an end-of-bitmap code. Whatever follows is ignored.
    if (y >= h) return;
    // pos never passes n, which keeps this unsigned subtraction from wrapping; the later steps
    // preserve that.
    if (n - pos < 2) FailPicture("RLE bitmap data is cut short");
    const std::uint8_t count = bits[pos], code = bits[pos + 1];
    pos += 2;
    if (count > 0) {
      // In RLE4 the two halves of the code byte alternate: count 5 with code 0x12 writes 1, 2, 1,
      // 2, 1.
      for (unsigned i = 0; i < count; ++i)
        put(bitCount == 8 ? code : static_cast<std::uint8_t>(i % 2 == 0 ? code >> 4 : code & 0x0F));
      continue;
    }
    switch (code) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2:  // delta
        if (n - pos < 2) FailPicture("RLE bitmap data is cut short");
        // Deltas only move right and up. Landing beyond the right edge is harmless because put
        // clips, and landing beyond the top row ends the loop.
        x += bits[pos];
        y += bits[pos + 1];
        pos += 2;
        break;
      default: {  // absolute run of `code` pixels, padded to a 16-bit boundary
        // Five 4-bit pixels take three bytes here, and the step below moves on by four.
        const std::size_t bytes = bitCount == 8 ? code : (code + 1u) / 2;
        if (n - pos < bytes) FailPicture("RLE bitmap data is cut short");
        for (unsigned i = 0; i < code; ++i) {
          const std::uint8_t b = bits[pos + (bitCount == 8 ? i : i / 2)];
          put(bitCount == 8 ? b : static_cast<std::uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0F));
        }
        // The padding byte may be missing at the very end of the data, so the step is capped to
        // leave pos at n at most.
        pos += std::min(n - pos, (bytes + 1) & ~std::size_t{1});
        break;
      }
    }
  }
}

// Bitfields with an alpha mask: turned into 32-bit BI_RGB with straight alpha.
void ConvertAlphaBitfields(const DibLayout& l, std::span<const std::uint8_t> bits, std::uint64_t stride,
                           Dib& dib) {
  // The caller must already have checked that bits covers all rows, as nothing is checked here.
  // stride belongs to the source; a 16-bit source has narrower rows than the 32-bit dib.
  const Channel r(l.Masks[0]), g(l.Masks[1]), b(l.Masks[2]), a(l.Masks[3]);
  const int h = static_cast<int>(l.Height), w = static_cast<int>(l.Width);
  for (int y = 0; y < h; ++y) {
    // y counts from the top on both sides: the source row is mirrored here for bottom-up data,
    // while Dib::Row does the same for the target.
    const std::uint64_t srcRow = l.TopDown ? static_cast<std::uint64_t>(y) : static_cast<std::uint64_t>(h - 1 - y);
    const std::uint8_t* src = bits.data() + srcRow * stride;
    std::uint8_t* dst = dib.Row(y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = l.BitCount == 16 ? ReadU16(src + 2 * x) : ReadU32(src + 4 * x);
      dst[4 * x + 0] = static_cast<std::uint8_t>(b.Get(v));
      dst[4 * x + 1] = static_cast<std::uint8_t>(g.Get(v));
      dst[4 * x + 2] = static_cast<std::uint8_t>(r.Get(v));
      dst[4 * x + 3] = static_cast<std::uint8_t>(a.Get(v));
    }
  }
}

}  // namespace

// Returns a layout whose Height is positive, with the direction kept in TopDown, and whose
// dimensions have passed CheckDimensions. Reads just the header and any masks behind it; whether
// the colour table and pixels are really there is left to the callers.
DibLayout ParseDibHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) FailPicture("Bitmap header is cut short");
  const std::uint8_t* p = bytes.data();
  DibLayout l;
  l.HeaderSize = ReadU32(p);
  // The 12-byte header has unsigned 16-bit sizes, so it cannot be top-down, and its colour table
  // has three-byte entries and always the full count, such as 16 for 4 bits.
  if (l.HeaderSize == 12) {
    if (bytes.size() < 12) FailPicture("Bitmap header is cut short");
    l.Width = ReadU16(p + 4);
    l.Height = ReadU16(p + 6);
    l.BitCount = ReadU16(p + 10);
    l.ColorEntrySize = 3;
    if (l.BitCount != 1 && l.BitCount != 4 && l.BitCount != 8 && l.BitCount != 24)
      FailPicture("Unsupported bitmap colour depth");
    l.ColorCount = l.BitCount <= 8 ? (1u << l.BitCount) : 0;
    CheckDimensions(l.Width, l.Height);
    return l;
  }
  if (l.HeaderSize < 16 || l.HeaderSize > 124) FailPicture("Unknown bitmap header size");
  if (bytes.size() < l.HeaderSize) FailPicture("Bitmap header is cut short");
  // Fields beyond the end of a short header read as 0, which means no compression and a default
  // colour count. The direct reads up to offset 16 rely on the minimum size tested above.
  auto field = [&](std::uint32_t offset) { return offset + 4 <= l.HeaderSize ? ReadU32(p + offset) : 0u; };
  l.Width = ReadI32(p + 4);
  // Widened before the sign is removed, because negating -2147483648 would overflow in 32 bits.
  const std::int64_t height = ReadI32(p + 8);
  l.TopDown = height < 0;
  l.Height = height < 0 ? -height : height;
  l.BitCount = ReadU16(p + 14);
  l.Compression = field(16);
  l.SizeImage = field(20);
  const std::uint32_t clrUsed = field(32);
  // With a 64-byte header, codes 3 and 4 mean other compressions than in Windows headers, so they
  // have to be refused before the switch takes 3 for bitfields.
  if (l.HeaderSize == 64 && (l.Compression == 3 || l.Compression == 4))
    FailPicture("OS/2 Huffman and RLE24 bitmaps are not supported");
  if (l.HeaderSize < 40 && l.Compression != BI_RGB) FailPicture("Unsupported bitmap compression");

  switch (l.Compression) {
    case BI_RGB:
      if (!IsRgbBitCount(l.BitCount)) FailPicture("Unsupported bitmap colour depth");
      break;
    case BI_RLE8:
    case BI_RLE4:
      if (l.BitCount != (l.Compression == BI_RLE8 ? 8u : 4u)) FailPicture("RLE bitmap has the wrong colour depth");
      if (l.TopDown) FailPicture("RLE bitmaps cannot be top-down");
      break;
    case BI_BITFIELDS:
    case BiAlphaBitfields:
      if (l.BitCount != 16 && l.BitCount != 32) FailPicture("Bitfields bitmap must have 16 or 32 bits");
      // Headers below 52 bytes keep the masks after the header, and MasksSize moves the start of
      // the colour table past them. Larger headers hold the masks inside, at offset 40, so
      // MasksSize is left alone.
      if (l.HeaderSize < 52) {
        l.MasksSize = l.Compression == BiAlphaBitfields ? 16 : 12;
        if (bytes.size() - l.HeaderSize < l.MasksSize) FailPicture("Bitmap colour masks are cut short");
        for (std::uint32_t i = 0; i < l.MasksSize / 4; ++i) l.Masks[i] = ReadU32(p + l.HeaderSize + 4 * i);
      } else {
        // A 52-byte header has room for three masks; field then yields 0 for the fourth, which
        // BuildDib takes as no alpha.
        for (std::uint32_t i = 0; i < 4; ++i) l.Masks[i] = field(40 + 4 * i);
      }
      break;
    // The bit count is not checked, since BuildDib passes the embedded stream to its own decoder.
    case BiJpeg:
    case BiPng:
      break;
    default:
      FailPicture("Unsupported bitmap compression");
  }
  // Above 8 bits a table is not used for decoding, but its count is kept because the entries still
  // take up space ahead of the pixels in a packed bitmap.
  if (l.BitCount >= 1 && l.BitCount <= 8)
    l.ColorCount = clrUsed != 0 ? clrUsed : (1u << l.BitCount);
  else
    l.ColorCount = clrUsed;
  if (l.ColorCount > 65536) FailPicture("Bitmap colour count is absurd");
  CheckDimensions(l.Width, l.Height);
  return l;
}

// Expects a layout from ParseDibHeader. colorTable may be short or empty, in which case the
// remaining palette entries keep the constructor's defaults.
Dib BuildDib(const DibLayout& l, std::span<const std::uint8_t> colorTable, std::span<const std::uint8_t> bits) {
  if (l.Compression == BiJpeg || l.Compression == BiPng)
    return l.Compression == BiJpeg ? DecodeJpeg(bits) : DecodePng(bits);

  const int w = static_cast<int>(l.Width), h = static_cast<int>(l.Height);
  const bool rle = l.Compression == BI_RLE8 || l.Compression == BI_RLE4;
  const bool alphaMask = (l.Compression == BI_BITFIELDS || l.Compression == BiAlphaBitfields) && l.Masks[3] != 0;
  const std::uint64_t stride = DibStride(static_cast<std::uint64_t>(w), l.BitCount);
  // Five pixels at 24 bits have a stride of 16 but 15 used bytes, so two rows need 31. RLE data
  // has no fixed size and is checked by DecodeRle as it reads.
  if (!rle) {
    // The last row's padding may be missing; anything shorter is damage.
    const std::uint64_t need = CheckedAdd(CheckedMul(stride, static_cast<std::uint64_t>(h - 1)),
                                          (CheckedMul(static_cast<std::uint64_t>(w), l.BitCount) + 7) / 8);
    if (bits.size() < need) FailPicture("Bitmap pixel data is cut short");
  }

  // Keeping the source's row direction lets uncompressed pixels be copied in one block. Data with
  // an alpha mask always becomes 32-bit, even from 16.
  Dib dib(w, h, alphaMask ? 32 : static_cast<int>(l.BitCount), rle ? false : l.TopDown);
  if (l.BitCount <= 8) {
    auto& colors = dib.Colors();
    // Limited by the declared count, the palette size and the bytes present, so surplus entries
    // are ignored and none is read past the table.
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({l.ColorCount, colors.size(), colorTable.size() / l.ColorEntrySize}));
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* e = colorTable.data() + i * l.ColorEntrySize;
      colors[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
  }
  if (rle) {
    DecodeRle(bits, l.BitCount, dib);
  } else if (alphaMask) {
    // A header that names an alpha mask means it, even when every pixel is transparent.
    ConvertAlphaBitfields(l, bits, stride, dib);
    dib.SetAlphaDefined(true);
  } else {
    auto out = dib.Bits();
    // Takes the smaller size because the last row's padding may be absent, when those bytes stay
    // zero, or extra data may follow.
    std::memcpy(out.data(), bits.data(), std::min<std::size_t>(out.size(), bits.size()));
    // Without this the pixels would be read with the constructor's default masks.
    if (l.Compression == BI_BITFIELDS || l.Compression == BiAlphaBitfields)
      dib.SetBitfields(l.Masks[0], l.Masks[1], l.Masks[2]);
  }
  return dib;
}

// out needs room for Width values, and alpha is straight. For 32-bit BI_RGB the fourth byte is
// passed through as stored, possibly 0 throughout, so callers consult UsesAlpha before believing
// it; the other formats come out opaque.
void DibRowToArgb(const Dib& dib, int y, std::uint32_t* out) {
  const std::uint8_t* row = dib.Row(y);
  const int w = dib.Width();
  const auto& colors = dib.Colors();
  auto fromQuad = [](const RGBQUAD& q) {
    return 0xFF000000u | (std::uint32_t{q.rgbRed} << 16) | (std::uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
  };
  switch (dib.BitCount()) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
      for (int x = 0; x < w; ++x) out[x] = fromQuad(colors[(row[x / 8] >> (7 - x % 8)) & 1]);
      break;
    case 4:
      for (int x = 0; x < w; ++x) out[x] = fromQuad(colors[x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F]);
      break;
    case 8:
      for (int x = 0; x < w; ++x) out[x] = fromQuad(colors[row[x]]);
      break;
    case 24:
      for (int x = 0; x < w; ++x)
        out[x] = 0xFF000000u | (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
      break;
    case 16:
    case 32: {
      if (dib.BitCount() == 32 && dib.Header().biCompression == BI_RGB) {
        for (int x = 0; x < w; ++x) out[x] = ReadU32(row + 4 * x);  // B G R A in memory
        break;
      }
      // Plain 16-bit bitmaps also come this way, using the 5-5-5 masks set by the constructor.
      const auto m = dib.Masks();
      const Channel r(m[0]), g(m[1]), b(m[2]);
      for (int x = 0; x < w; ++x) {
        const std::uint32_t v = dib.BitCount() == 16 ? ReadU16(row + 2 * x) : ReadU32(row + 4 * x);
        out[x] = 0xFF000000u | (r.Get(v) << 16) | (g.Get(v) << 8) | b.Get(v);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace detail

using namespace detail;

std::uint64_t PictureSizeLimit() { return SizeLimit.load(std::memory_order_relaxed); }

// Can lower the limit or raise it again, but not beyond MaxDibPixels. A limit of 0 makes every
// picture too large. Relaxed ordering is enough, as no other data is published with the value.
void SetPictureSizeLimit(std::uint64_t maxPixels) {
  SizeLimit.store(std::min(maxPixels, MaxDibPixels), std::memory_order_relaxed);
}

// Pixels start as zero, so a new 32-bit bitmap does not count as having alpha until some alpha
// byte is set or SetAlphaDefined is called.
Dib::Dib(int width, int height, int bitCount, bool topDown) {
  if (bitCount < 0 || !IsRgbBitCount(static_cast<unsigned>(bitCount))) FailPicture("Unsupported bitmap colour depth");
  CheckDimensions(width, height);
  const std::uint64_t size = CheckedMul(DibStride(static_cast<std::uint64_t>(width), static_cast<unsigned>(bitCount)),
                                        static_cast<std::uint64_t>(height));
  FHeader.biWidth = width;
  // The sign of the height is how the header records row order: negative means the top row is
  // stored first.
  FHeader.biHeight = topDown ? -height : height;
  FHeader.biBitCount = static_cast<WORD>(bitCount);
  FHeader.biSizeImage = static_cast<DWORD>(size);
  FBits.assign(static_cast<std::size_t>(size), 0);
  if (bitCount <= 8) {
    // Sized for each index the depth can express, because DibRowToArgb looks colours up without a
    // bounds check.
    FColors.assign(std::size_t{1} << bitCount, RGBQUAD{});
    if (bitCount == 1) FColors[1] = RGBQUAD{255, 255, 255, 0};
  } else if (bitCount == 16) {
    FMasks = {0x7C00, 0x03E0, 0x001F};
  } else if (bitCount == 32) {
    FMasks = {0x00FF0000, 0x0000FF00, 0x000000FF};
  }
}

// Adopts a finished buffer by moving it, avoiding the zero-filled allocation of the sized
// constructor. Rows must be top first and padded to the DIB stride.
Dib Dib::FromRows(int width, int height, int bitCount, std::vector<std::uint8_t> bits) {
  if (bitCount != 24 && bitCount != 32) FailPicture("Unsupported bitmap colour depth");
  CheckDimensions(width, height);
  const std::uint64_t size = CheckedMul(DibStride(static_cast<std::uint64_t>(width), static_cast<unsigned>(bitCount)),
                                        static_cast<std::uint64_t>(height));
  // Must match exactly, as Row computes pointers into this buffer without checking them.
  if (bits.size() != size) FailPicture("Bitmap rows do not match its size");
  Dib d;
  d.FHeader.biWidth = width;
  d.FHeader.biHeight = -height;
  d.FHeader.biBitCount = static_cast<WORD>(bitCount);
  d.FHeader.biSizeImage = static_cast<DWORD>(size);
  if (bitCount == 32) d.FMasks = {0x00FF0000, 0x0000FF00, 0x000000FF};
  d.FBits = std::move(bits);
  return d;
}

std::size_t Dib::Stride() const {
  return static_cast<std::size_t>(DibStride(static_cast<std::uint64_t>(FHeader.biWidth), FHeader.biBitCount));
}

// Changes how existing pixels are interpreted, not the pixels. It also makes UsesAlpha return
// false and BitmapInfoBytes write out the masks.
void Dib::SetBitfields(DWORD red, DWORD green, DWORD blue) {
  if (BitCount() != 16 && BitCount() != 32) FailPicture("Bitfields need a 16- or 32-bit bitmap");
  FMasks = {red, green, blue};
  FHeader.biCompression = BI_BITFIELDS;
}

// y counts from the top whatever the storage order: in a bottom-up bitmap of height 10, row 0 is
// stored row 9. The range is not checked.
std::uint8_t* Dib::Row(int y) {
  const int stored = TopDown() ? y : Height() - 1 - y;
  return FBits.data() + static_cast<std::size_t>(stored) * Stride();
}

// The cast is sound because the other overload only computes a pointer and modifies nothing.
const std::uint8_t* Dib::Row(int y) const { return const_cast<Dib*>(this)->Row(y); }

// Many 32-bit bitmaps leave the fourth byte at zero as padding, so all zeros is taken as opaque
// unless alpha was declared. Without that declaration the call may scan the entire image.
bool Dib::UsesAlpha() const {
  if (Empty() || BitCount() != 32 || FHeader.biCompression != BI_RGB) return false;
  if (FAlphaDefined) return true;
  const std::size_t stride = Stride();
  for (int y = 0; y < Height(); ++y) {
    const std::uint8_t* row = FBits.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < Width(); ++x)
      if (row[4 * x + 3] != 0) return true;
  }
  return false;
}

// Gives tightly packed rows, top first, with premultiplied alpha; an empty bitmap gives an empty
// vector.
std::vector<std::uint32_t> Dib::ToArgb32() const {
  if (Empty()) return {};
  const std::size_t w = static_cast<std::size_t>(Width());
  std::vector<std::uint32_t> out(w * static_cast<std::size_t>(Height()));
  // Asked once for the image, both to avoid repeating a possible full scan and because the answer
  // must be the same for each row.
  const bool alpha = UsesAlpha();
  for (int y = 0; y < Height(); ++y) {
    std::uint32_t* row = out.data() + static_cast<std::size_t>(y) * w;
    DibRowToArgb(*this, y, row);
    for (std::size_t x = 0; x < w; ++x) row[x] = alpha ? Premultiply(row[x]) : (row[x] | 0xFF000000u);
  }
  return out;
}

Argb32Image Dib::ToArgb32Image() const {
  Argb32Image img;
  img.Width = Width();
  img.Height = Height();
  img.TopDown = TopDown();
  img.Pixels = ToArgb32();
  return img;
}

// Takes premultiplied pixels, top row first, and stores them with straight alpha. A stride of 0
// means tightly packed rows; otherwise it is in bytes and must be a multiple of 4, since rows are
// stepped in whole pixels.
Dib Dib::FromArgb32(const std::uint32_t* pixels, int width, int height, std::size_t strideBytes) {
  // Constructed first so that the width is known to be positive before it is cast for the stride
  // checks.
  Dib dib(width, height, 32, false);
  if (strideBytes == 0) strideBytes = static_cast<std::size_t>(width) * 4;
  if (pixels == nullptr || strideBytes < static_cast<std::size_t>(width) * 4 || strideBytes % 4 != 0)
    FailPicture("Bad ARGB32 buffer");
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * (strideBytes / 4);
    std::uint8_t* dst = dib.Row(y);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = Unpremultiply(src[x]);
      dst[4 * x + 0] = static_cast<std::uint8_t>(v);
      dst[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      dst[4 * x + 2] = static_cast<std::uint8_t>(v >> 16);
      dst[4 * x + 3] = static_cast<std::uint8_t>(v >> 24);
    }
  }
  // Needed for a fully transparent image, whose zero alpha bytes would otherwise be read as unused
  // padding.
  dib.SetAlphaDefined(true);
  return dib;
}

// Writes a 40-byte header, then masks for bitfields, then the palette. EncodeBmp's V5 path extends
// this output and counts on it being exactly 40 bytes for 32-bit BI_RGB.
std::vector<std::uint8_t> Dib::BitmapInfoBytes() const {
  std::vector<std::uint8_t> v;
  v.reserve(40 + 12 + FColors.size() * 4);
  PutLe32(v, 40);
  PutLe32(v, static_cast<std::uint32_t>(FHeader.biWidth));
  PutLe32(v, static_cast<std::uint32_t>(FHeader.biHeight));
  PutLe16(v, 1);
  PutLe16(v, FHeader.biBitCount);
  PutLe32(v, FHeader.biCompression);
  PutLe32(v, FHeader.biSizeImage);
  PutLe32(v, static_cast<std::uint32_t>(FHeader.biXPelsPerMeter));
  PutLe32(v, static_cast<std::uint32_t>(FHeader.biYPelsPerMeter));
  // A used-colour count of 0 stands for the full palette of the depth, which is what the
  // constructor allocates.
  PutLe32(v, 0);
  PutLe32(v, 0);
  if (FHeader.biCompression == BI_BITFIELDS)
    for (DWORD m : FMasks) PutLe32(v, m);
  for (const RGBQUAD& q : FColors) {
    v.push_back(q.rgbBlue);
    v.push_back(q.rgbGreen);
    v.push_back(q.rgbRed);
    v.push_back(0);
  }
  return v;
}

std::vector<std::uint8_t> Dib::PackedDib() const {
  std::vector<std::uint8_t> v = BitmapInfoBytes();
  v.insert(v.end(), FBits.begin(), FBits.end());
  return v;
}

// An infoSize of 0 means the length is unknown. With a known size, a short colour table is
// accepted and cut to what is there.
Dib Dib::FromBitmapInfo(const void* info, std::size_t infoSize, const void* bits, std::size_t bitsSize) {
  if (info == nullptr) FailPicture("No bitmap header");
  if (bits == nullptr && bitsSize != 0) FailPicture("No bitmap pixel data");
  const auto* p = static_cast<const std::uint8_t*>(info);
  // Without a size the header's own lengths are trusted; the parser reads no further than
  // the header (at most 124 bytes) and the masks its compression names.
  const DibLayout l = ParseDibHeader(std::span(p, infoSize != 0 ? infoSize : 140));
  const std::uint64_t tableStart = l.HeaderSize + l.MasksSize;
  const std::uint64_t tableBytes = l.ColorCount * l.ColorEntrySize;
  std::span<const std::uint8_t> table;
  if (infoSize != 0) {
    if (infoSize < tableStart) FailPicture("Bitmap header is cut short");
    table = std::span(p + tableStart, static_cast<std::size_t>(std::min<std::uint64_t>(tableBytes, infoSize - tableStart)));
  } else {
    table = std::span(p + tableStart, static_cast<std::size_t>(tableBytes));
  }
  // Null bits become an empty span, which BuildDib rejects for uncompressed and RLE bitmaps.
  return BuildDib(l, table, std::span(static_cast<const std::uint8_t*>(bits), bits ? bitsSize : 0));
}

// Unlike FromBitmapInfo, this needs the complete colour table, because the pixels are located by
// where the table ends.
Dib Dib::FromPackedDib(std::span<const std::uint8_t> bytes) {
  const DibLayout l = ParseDibHeader(bytes);
  const std::uint64_t end = l.TableEnd();
  if (bytes.size() < end) FailPicture("Bitmap colour table is cut short");
  const std::size_t tableStart = l.HeaderSize + l.MasksSize;
  return BuildDib(l, bytes.subspan(tableStart, static_cast<std::size_t>(end) - tableStart),
                  bytes.subspan(static_cast<std::size_t>(end)));
}

// The boundary for callers that cannot take exceptions: out is left empty whenever the result is
// false. Only Exception and bad_alloc are converted; any other type would hit noexcept and
// terminate the program.
bool DecodeDibToArgb32(const BITMAPINFO* info, const void* bits, std::size_t bitsSize, Argb32Image& out,
                       std::size_t infoSize) noexcept {
  out = Argb32Image{};
  try {
    out = Dib::FromBitmapInfo(info, infoSize, bits, bitsSize).ToArgb32Image();
    return true;
  } catch (const Exception&) {
  } catch (const std::bad_alloc&) {
  }
  out = Argb32Image{};
  return false;
}

}  // namespace gdi

#pragma once
// Device-independent bitmaps: a BITMAPINFOHEADER, its colour table (or BI_BITFIELDS masks) and
// the pixel bytes in the DIB layout (rows padded to 4 bytes, bottom-up when biHeight > 0).
//
// 32-bit pixels carry straight (not premultiplied) alpha, as BMP, ICO and PNG files do.
// Whether that alpha means anything follows the platform: a 32-bit BI_RGB DIB whose alpha
// bytes are all zero is opaque. Decoders whose source has a real alpha channel mark the DIB
// with SetAlphaDefined(true), so a fully transparent picture stays transparent.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace gdi {

// Larger pictures are refused as damaged rather than allocated.
constexpr std::uint64_t MaxDibPixels = std::uint64_t{1} << 28;
// The limit in force: MaxDibPixels unless lowered for the whole process, e.g. by a fuzz
// harness or a service reading untrusted pictures with little memory. Clamped to MaxDibPixels.
std::uint64_t PictureSizeLimit();
void SetPictureSizeLimit(std::uint64_t maxPixels);

// A decoded raster, ready for a Cairo ARGB32 image surface (stride = Width * 4).
struct Argb32Image {
  int Width = 0;
  int Height = 0;
  bool TopDown = false;               // the source's row order (StretchDIBits' ySrc counts
                                      // from the bottom when this is false)
  std::vector<std::uint32_t> Pixels;  // Width * Height, top row first, premultiplied 0xAARRGGBB
};

class Dib {
 public:
  Dib() = default;
  // A zero-filled DIB; 1-bit gets a black/white table, other palettes start black.
  // bitCount is 1, 4, 8, 16 (5-5-5), 24 or 32. Throws EInvalidGraphic on bad sizes.
  Dib(int width, int height, int bitCount, bool topDown = false);

  // From a header + colour table (info, infoSize bytes readable; 0 = trust the header's own
  // sizes) and the pixel bytes, as StretchDIBits receives them. Header forms: BITMAPCOREHEADER,
  // BITMAPINFOHEADER and its longer versions. RLE8/RLE4 are decoded; BI_JPEG/BI_PNG bits are
  // decoded too. Throws EInvalidGraphic.
  static Dib FromBitmapInfo(const void* info, std::size_t infoSize, const void* bits, std::size_t bitsSize);
  // A packed DIB (the clipboard's CF_DIB layout): header, colour table, bits.
  static Dib FromPackedDib(std::span<const std::uint8_t> bytes);
  // From premultiplied 0xAARRGGBB rows, top row first; strideBytes 0 = width * 4.
  // Gives a bottom-up 32-bit DIB with straight alpha, marked alpha-defined.
  static Dib FromArgb32(const std::uint32_t* pixels, int width, int height, std::size_t strideBytes = 0);

  // Takes rows already in the DIB layout (top-down, padded to 4 bytes), bitCount 24 or 32.
  static Dib FromRows(int width, int height, int bitCount, std::vector<std::uint8_t> bits);

  bool Empty() const { return FBits.empty(); }
  // biSize is 40, biClrUsed 0 (the table is always full-length), biSizeImage = Stride() * Height().
  const BITMAPINFOHEADER& Header() const { return FHeader; }
  int Width() const { return FHeader.biWidth; }
  int Height() const { return FHeader.biHeight < 0 ? -FHeader.biHeight : FHeader.biHeight; }
  bool TopDown() const { return FHeader.biHeight < 0; }
  int BitCount() const { return FHeader.biBitCount; }
  std::size_t Stride() const;

  // 2^bitCount entries for 1/4/8 bits, empty otherwise.
  std::vector<RGBQUAD>& Colors() { return FColors; }
  const std::vector<RGBQUAD>& Colors() const { return FColors; }
  // Red, green, blue masks; meaningful for 16 and 32 bits (BI_BITFIELDS, or the BI_RGB defaults).
  std::array<DWORD, 3> Masks() const { return FMasks; }
  void SetBitfields(DWORD red, DWORD green, DWORD blue);  // 16/32 bits only; switches to BI_BITFIELDS

  std::span<std::uint8_t> Bits() { return FBits; }
  std::span<const std::uint8_t> Bits() const { return FBits; }
  // Row y counted from the top of the picture, whatever the storage order.
  std::uint8_t* Row(int y);
  const std::uint8_t* Row(int y) const;

  bool AlphaDefined() const { return FAlphaDefined; }
  void SetAlphaDefined(bool value) { FAlphaDefined = value; }
  // Whether ToArgb32 will keep the 32-bit alpha (alpha-defined, or some alpha byte non-zero).
  bool UsesAlpha() const;

  // Top-down premultiplied 0xAARRGGBB, Width() * Height() values.
  std::vector<std::uint32_t> ToArgb32() const;
  Argb32Image ToArgb32Image() const;

  // Header + colour table or masks, usable as a BITMAPINFO with Bits().
  std::vector<std::uint8_t> BitmapInfoBytes() const;
  // BitmapInfoBytes() followed by the bits.
  std::vector<std::uint8_t> PackedDib() const;

 private:
  BITMAPINFOHEADER FHeader{};
  std::vector<RGBQUAD> FColors;
  std::array<DWORD, 3> FMasks{};
  std::vector<std::uint8_t> FBits;
  bool FAlphaDefined = false;
};

// For StretchDIBits: decodes info (+ colour table) and bits into out. Returns false, leaving
// out empty, when the header is unsupported or the sizes do not fit the buffers; never throws
// for bad input. infoSize as in Dib::FromBitmapInfo. DIB_PAL_COLORS tables are the caller's
// business (they index the context's palette, not colours).
bool DecodeDibToArgb32(const BITMAPINFO* info, const void* bits, std::size_t bitsSize, Argb32Image& out,
                       std::size_t infoSize = 0) noexcept;

}  // namespace gdi

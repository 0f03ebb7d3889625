#pragma once
// Internal to platform/gdi/pictures: reading DIB headers out of untrusted bytes. Every size is
// computed in 64 bits with overflow checks and compared with what the buffer really holds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/Dib.h"
#include "platform/gdi/pictures/Pictures.h"

namespace gdi {

namespace detail {

[[noreturn]] void FailPicture(const char* message);

inline std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t ReadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }

std::uint64_t CheckedMul(std::uint64_t a, std::uint64_t b);
std::uint64_t CheckedAdd(std::uint64_t a, std::uint64_t b);

// Bytes of one DIB row: bits rounded up to a multiple of 32.
std::uint64_t DibStride(std::uint64_t width, unsigned bitCount);
// Refuses sizes no picture of ours has (width/height <= 0, more than MaxDibPixels).
void CheckDimensions(std::int64_t width, std::int64_t height);

// BI_ALPHABITFIELDS: a BITMAPINFOHEADER followed by four masks.
constexpr DWORD BiAlphaBitfields = 6;
constexpr DWORD BiJpeg = 4;
constexpr DWORD BiPng = 5;

// What a DIB header says, in one form whatever its version.
struct DibLayout {
  std::uint32_t HeaderSize = 0;      // biSize as found (12 = BITMAPCOREHEADER)
  std::int64_t Width = 0;
  std::int64_t Height = 0;           // positive
  bool TopDown = false;
  unsigned BitCount = 0;
  DWORD Compression = BI_RGB;
  DWORD SizeImage = 0;
  std::uint32_t MasksSize = 0;       // mask bytes after a short header (BI_BITFIELDS with 40 bytes)
  DWORD Masks[4] = {0, 0, 0, 0};     // red, green, blue, alpha; zero when not given
  std::uint32_t ColorEntrySize = 4;  // 3 for BITMAPCOREHEADER
  std::uint64_t ColorCount = 0;      // entries stored after header and masks
  std::uint64_t TableEnd() const { return HeaderSize + MasksSize + ColorCount * ColorEntrySize; }
};

// Parses and validates the header at the start of bytes (its masks, if they follow it, must be
// there too; the colour table need not be). Throws EInvalidGraphic.
DibLayout ParseDibHeader(std::span<const std::uint8_t> bytes);

// Builds the DIB from a parsed header, the bytes of its colour table (possibly fewer entries
// than ColorCount; missing ones are black) and the pixel bytes. Throws EInvalidGraphic.
Dib BuildDib(const DibLayout& layout, std::span<const std::uint8_t> colorTable,
             std::span<const std::uint8_t> bits);

// Straight 0xAARRGGBB of row y (from the top), alpha 255 where the format has none; for 32-bit
// BI_RGB the alpha byte as stored.
void DibRowToArgb(const Dib& dib, int y, std::uint32_t* out);

// The size a picture is decoded at: what fit asks for, within 1 .. the full size on each side.
void FitSize(const PictureFit& fit, int width, int height, int& outWidth, int& outHeight);

// Collects a picture's rows as its decoder delivers them, top row first, and makes the DIB: at
// full size, or reduced by an area filter (every output pixel the mean of the source area it
// covers, colours weighted by their alpha). The storage grows with the rows that arrive, so a
// file that claims a large size and then ends costs what it held, not what it claimed.
// Channels: 3 (B G R, a 24-bit DIB) or 4 (B G R A straight, a 32-bit DIB).
class RowSink {
 public:
  RowSink(int width, int height, int channels, int outWidth, int outHeight, bool alpha);
  void Add(const std::uint8_t* row);
  int RowsAdded() const { return FAdded; }
  // Every row must have been added.
  Dib Finish();

 private:
  void Emit(const float* acc);
  void Append(const std::uint8_t* row);

  int FWidth, FHeight, FChannels, FOutWidth, FOutHeight;
  bool FAlpha, FReduce;
  int FAdded = 0, FEmitted = 0;
  std::size_t FStride;
  std::vector<std::uint8_t> FBits, FOutRow;
  std::vector<int> FIndex;          // per source column: the output column it starts in
  std::vector<float> FSplit;        // ... and its weight there (the rest goes to the next one)
  std::vector<float> FLine, FAccA, FAccB;
  float FUnitX = 1, FUnitY = 1;     // one source pixel in output pixels
};

// A decoded DIB reduced to the fitted size (24 bits, or 32 with alpha when it uses alpha);
// the DIB itself when fit asks for no reduction.
Dib FitDib(Dib dib, const PictureFit& fit);

}  // namespace detail

}  // namespace gdi

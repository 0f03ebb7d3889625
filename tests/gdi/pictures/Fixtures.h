#pragma once
// Small picture files built in memory: DIB pieces byte by byte, PNG/JPEG/GIF with the
// libraries' own encoders, so every fixture states exactly what it holds.
#include <cstdint>
#include <initializer_list>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint32_t v);
void Put32(Bytes& b, std::uint32_t v);
void Patch32(Bytes& b, std::size_t at, std::uint32_t v);
Bytes Cat(std::initializer_list<Bytes> parts);

// A 40-byte BITMAPINFOHEADER.
Bytes InfoHeader(std::int32_t width, std::int32_t height, int bitCount, std::uint32_t compression = 0,
                 std::uint32_t clrUsed = 0);
// A 124-byte BITMAPV5HEADER with BI_BITFIELDS and the four masks.
Bytes V5Header(std::int32_t width, std::int32_t height, int bitCount, std::uint32_t r, std::uint32_t g,
               std::uint32_t b, std::uint32_t a);
// Colour table entries from 0xRRGGBB values (4 bytes each, or 3 for core headers).
Bytes Table(std::initializer_list<std::uint32_t> rgb, bool core = false);
// Rows given as their used bytes, each padded to 4 bytes, in the order given.
Bytes Rows(std::initializer_list<Bytes> rows);
// BITMAPFILEHEADER + info (header and table) + bits.
Bytes BmpFile(const Bytes& info, const Bytes& bits);

struct IconImage {
  int Width, Height, BitCount;  // directory values
  Bytes Data;
};
Bytes IcoFile(const std::vector<IconImage>& images);

// libpng: rows are raw PNG rows (packed, big-endian samples), top first.
struct PngFixture {
  int Width = 0, Height = 0, Depth = 8, ColorType = 2;
  bool Interlace = false;
  std::vector<std::uint32_t> Palette;  // 0xRRGGBB
  Bytes Trns;                          // palette alpha, or a grey/RGB key as PNG stores it
  std::vector<Bytes> Rows;
};
Bytes WritePng(const PngFixture& fixture);

// libjpeg: pixels interleaved, `components` bytes each (1 grey, 3 RGB, 4 CMYK as stored).
Bytes WriteJpeg(int width, int height, int components, const Bytes& pixels, bool adobeMarker = true,
                bool progressive = false);

// giflib: one frame of palette indexes on a logical screen.
struct GifFixture {
  int ScreenWidth = 0, ScreenHeight = 0, Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlace = false;
  int Transparent = -1;
  std::vector<std::uint32_t> Palette;  // 0xRRGGBB, a power of two entries
  Bytes Indexes;                       // Width * Height, top row first
};
Bytes WriteGif(const GifFixture& fixture);

#pragma once
// Internal to platform/gdi: checking device-independent bitmaps before anything reads them.
// The metafile recorder uses the layout to know how many bytes of header and bits to copy; the
// player calls StretchDIBitsChecked with the sizes a record gives.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace detail {

constexpr std::size_t kUnknownSize = SIZE_MAX;

struct DibLayout {
  int Width = 0, Height = 0;  // Height > 0
  bool TopDown = false;
  int BitCount = 0;
  std::size_t Stride = 0;     // bytes per row, 4-byte aligned
  std::size_t InfoBytes = 0;  // header, masks and colour table
  std::size_t BitsBytes = 0;  // Stride * Height
  std::size_t ColorTableOffset = 0, ColorCount = 0;
  DWORD Masks[3] = {0, 0, 0};  // red, green, blue (16 and 32 bits)
};

// False when the header is damaged, the format is not one we draw (1/4/8/16/24/32 bits, BI_RGB
// or BI_BITFIELDS for 16/32, DIB_RGB_COLORS) or does not fit infoSize/bitsSize. With an unknown
// bitsSize, a non-zero biSizeImage must cover the rows. Reads at most infoSize bytes of info.
bool GetDibLayout(const BITMAPINFO* info, std::size_t infoSize, std::size_t bitsSize, UINT usage,
                  DibLayout& out);

// StretchDIBits for a header block and bits of known sizes (records read from files).
int StretchDIBitsChecked(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, const void* bits, std::size_t bitsSize,
                         const BITMAPINFO* info, std::size_t infoSize, UINT usage, DWORD rop);

// GdiAlphaBlend for a header block and bits of known sizes.
BOOL GdiAlphaBlendChecked(HDC dc, int xDest, int yDest, int destWidth, int destHeight, const void* bits,
                          std::size_t bitsSize, const BITMAPINFO* info, std::size_t infoSize, int xSrc,
                          int ySrc, int srcWidth, int srcHeight);

// The palette a context starts with: the platform's twenty static colours.
const std::vector<COLORREF>& DefaultPalette();
// A header block whose colour table holds palette indexes (DIB_PAL_COLORS: 16 bits each) as one
// with the colours they index in palette (DIB_RGB_COLORS); an index past the palette's end
// takes its first entry. Bitmaps of more than 8 bits keep their header as it is (their table,
// if any, is not used). False when the block is too short for its table.
bool PaletteIndexesToColors(const BYTE* info, std::size_t infoSize, const std::vector<COLORREF>& palette,
                            std::vector<BYTE>& out);

// A pattern brush from a header block and bits of known sizes. mono: a monochrome brush, whose
// light pixels take the background colour and dark ones the text colour where it is drawn; a
// one-bit bitmap whose colour table is no RGB table (usage other than DIB_RGB_COLORS) gives
// its bits as they are. Null for a bitmap we do not read.
HBRUSH CreatePatternBrushChecked(const BITMAPINFO* info, std::size_t infoSize, const void* bits, std::size_t bitsSize,
                                 UINT usage, bool mono);

}  // namespace detail

#include <vector>

#include "platform/gdi/DeviceContext.h"

namespace detail {

// The pixels of a DIB call's source rectangle and where they land, for targets that place
// images themselves (our PDF writer).
struct DibOnSurface {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;  // top-down 0xAARRGGBB; alpha: premultiplied, else opaque
  gdi::Affine ToSurface;              // the part's pixel grid [0, Width] x [0, Height] -> surface
};
// False when nothing is drawn. alpha: GdiAlphaBlend's 32-bit source (y counted from the top).
bool LayOutDibOnSurface(const gdi::DeviceContext& dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                        int ySrc, int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                        bool alpha, DibOnSurface& out);

// The palette a context starts with: the platform's twenty static colours.
const std::vector<COLORREF>& DefaultPalette();
// A header block whose colour table holds palette indexes (DIB_PAL_COLORS: 16 bits each) as one
// with the colours they index in palette (DIB_RGB_COLORS); an index past the palette's end
// takes its first entry. Bitmaps of more than 8 bits keep their header as it is (their table,
// if any, is not used). False when the block is too short for its table.
bool PaletteIndexesToColors(const BYTE* info, std::size_t infoSize, const std::vector<COLORREF>& palette,
                            std::vector<BYTE>& out);

// A pattern brush from a header block and bits of known sizes. mono: a monochrome brush, whose
// light pixels take the background colour and dark ones the text colour where it is drawn; a
// one-bit bitmap whose colour table is no RGB table (usage other than DIB_RGB_COLORS) gives
// its bits as they are. Null for a bitmap we do not read.
HBRUSH CreatePatternBrushChecked(const BITMAPINFO* info, std::size_t infoSize, const void* bits, std::size_t bitsSize,
                                 UINT usage, bool mono);

}  // namespace detail

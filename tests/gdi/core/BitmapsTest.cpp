/*
 * Tests bitmap drawing by building device-independent bitmaps in memory, drawing them on an
 * ImageTarget and reading pixels back. MakeDib encodes one list of colours into any format of
 * kFormats, so the same expected picture serves them all, and ExpectBlocks compares the enlarged
 * result block by block. Further tests cover mirroring, source offsets, stretch modes, clipping
 * and very large bitmaps. Damaged headers and short buffers must be refused with nothing drawn and
 * nothing passed to a recorder. The last part does the same for GdiAlphaBlend, with premultiplied
 * 32-bit pixels from AlphaDib.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Pixels.h"
#include "platform/gdi/Gdi.h"
#include "tests/gdi/RecorderAdapter.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/detail/Dib.h"

using namespace coretest;

namespace {

// A DIB written the way files hold them: header, masks or colour table, then rows padded to
// 4 bytes, bottom row first unless top-down. Buffers are exactly as long as the format says, so
// that the address sanitizer catches any read past them.
struct Dib {
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> bits;
  // A view into info, not a copy: tests change fields through it to damage a finished bitmap. It
  // needs info to hold at least the 40 header bytes.
  BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(info.data()); }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

struct Format {
  const char* name;
  int bits;
  DWORD compression;
  // In the order red, green, blue, which ByMasks and MakeDib rely on; empty for the other formats.
  std::vector<DWORD> masks;  // BI_BITFIELDS
  int firstIndex;            // palette formats: where the colours start in the table
};

// Writes the low byte first, as the format wants on any host. 0x00FFFFFF becomes FF FF FF 00,
// which as a colour table entry is blue, green, red and a reserved zero. The caller makes sure
// that four bytes exist at that position.
void Put32(std::vector<std::uint8_t>& v, std::size_t at, DWORD x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

// Encodes a colour with only 0 / 255 channels through masks (exact in every format).
DWORD ByMasks(COLORREF c, const std::vector<DWORD>& m) {
  // A channel is either the whole mask or nothing, so no scaling is needed: yellow in 5-6-5 is
  // 0xF800 | 0x07E0 = 0xFFE0.
  return (GetRValue(c) ? m[0] : 0) | (GetGValue(c) ? m[1] : 0) | (GetBValue(c) ? m[2] : 0);
}

// colours: top-down, row-major.
Dib MakeDib(const Format& f, int w, int h, bool topDown, const std::vector<COLORREF>& colours) {
  Dib d;
  const bool indexed = f.bits <= 8;
  std::vector<COLORREF> palette;
  std::vector<int> index(colours.size());
  if (indexed) {
    // The colours take table entries from firstIndex on, in order of first appearance.
    palette.assign(std::size_t{1} << f.bits, RGB(0, 0, 0));
    std::vector<COLORREF> seen;
    // A colour met before keeps its entry. With firstIndex 9, the six colours of kSix take entries
    // 9 to 14 of a 16-entry table and the rest stay black, so a reader that starts at the wrong
    // entry draws the wrong colours. firstIndex plus the number of distinct colours must not
    // exceed the table size.
    for (std::size_t i = 0; i < colours.size(); ++i) {
      std::size_t k = 0;
      while (k < seen.size() && seen[k] != colours[i]) ++k;
      if (k == seen.size()) seen.push_back(colours[i]);
      index[i] = f.firstIndex + static_cast<int>(k);
      palette[static_cast<std::size_t>(index[i])] = colours[i];
    }
  }
  // Three 4-byte masks, or 4 bytes for each table entry. Formats above 8 bits without masks have
  // an empty palette, so nothing follows their header.
  const std::size_t extra = f.compression == BI_BITFIELDS ? 12 : palette.size() * 4;
  d.info.assign(40 + extra, 0);
  BITMAPINFOHEADER hd;
  hd.biWidth = w;
  // The sign of the height carries the row order: negative means the top row comes first.
  hd.biHeight = topDown ? -h : h;
  hd.biBitCount = static_cast<WORD>(f.bits);
  hd.biCompression = f.compression;
  std::memcpy(d.info.data(), &hd, 40);
  if (f.compression == BI_BITFIELDS)
    for (int i = 0; i < 3; ++i) Put32(d.info, 40 + 4 * static_cast<std::size_t>(i), f.masks[static_cast<std::size_t>(i)]);
  for (std::size_t k = 0; k < palette.size(); ++k) {
    d.info[40 + 4 * k] = GetBValue(palette[k]);
    d.info[40 + 4 * k + 1] = GetGValue(palette[k]);
    d.info[40 + 4 * k + 2] = GetRValue(palette[k]);
  }
  // Rounds the row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes of which 9 hold pixels.
  const std::size_t stride = (static_cast<std::size_t>(w) * f.bits + 31) / 32 * 4;
  d.bits.assign(stride * static_cast<std::size_t>(h), 0);
  std::vector<DWORD> masks = f.masks;
  // Without explicit masks, 16-bit pixels are 5-5-5 and 32-bit pixels have blue in the lowest
  // byte. Filling these in lets the pixel loop treat both kinds alike.
  if (masks.empty() && f.bits == 16) masks = {0x7C00, 0x03E0, 0x001F};
  if (masks.empty() && f.bits == 32) masks = {0xFF0000, 0x00FF00, 0x0000FF};
  for (int y = 0; y < h; ++y) {
    // For a bottom-up bitmap, picture row 0 goes to the last stored row.
    std::uint8_t* row = d.bits.data() + stride * static_cast<std::size_t>(topDown ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * w + x);
      const COLORREF c = colours[i];
      switch (f.bits) {
        // The leftmost pixel sits in the highest bit, so x = 0 shifts by 7. The bits are ORed in,
        // which relies on the buffer having been zeroed.
        case 1: row[x / 8] |= static_cast<std::uint8_t>(index[i] << (7 - x % 8)); break;
        // The even pixel of a pair takes the high half of the byte, the odd one the low half.
        case 4: row[x / 2] |= static_cast<std::uint8_t>(index[i] << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = static_cast<std::uint8_t>(index[i]); break;
        case 16: {
          const DWORD v = ByMasks(c, masks);
          row[2 * x] = static_cast<std::uint8_t>(v), row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        case 24: row[3 * x] = GetBValue(c), row[3 * x + 1] = GetGValue(c), row[3 * x + 2] = GetRValue(c); break;
        default: {
          std::vector<std::uint8_t> tmp(4);
          // Plain 32-bit pixels get a non-zero fourth byte on purpose: a reader that took it for
          // alpha or colour would draw something other than the expected value.
          Put32(tmp, 0, ByMasks(c, masks) | (f.compression == BI_RGB ? 0x5A000000u : 0));  // reserved byte ignored
          std::memcpy(row + 4 * x, tmp.data(), 4);
        }
      }
    }
  }
  return d;
}

// Channels are 0 or 255 throughout, as ByMasks requires, so colours come back exactly even from
// 5-bit channels.
const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kYellow = RGB(255, 255, 0),
               kCyan = RGB(0, 255, 255), kMagenta = RGB(255, 0, 255);
// 3 x 2, top-down.
const std::vector<COLORREF> kSix = {kRed, kGreen, kBlue, kYellow, kCyan, kMagenta};
// Two colours are all a 1-bit table can hold. Three to a row, they form a checkerboard, so swapped
// rows or a wrong bit order within the byte still show.
const std::vector<COLORREF> kTwo = {kRed, kCyan, kRed, kCyan, kRed, kCyan};

// Tests below pick entries by position: 2 is 8 bit, 5 is 24 bit, 6 is 32 bit and 7 is 32 bit with
// masks. New formats belong at the end, or those indexes must change too.
const Format kFormats[] = {
    {"1 bit", 1, BI_RGB, {}, 0},
    {"4 bit", 4, BI_RGB, {}, 9},
    {"8 bit", 8, BI_RGB, {}, 200},
    {"16 bit 555", 16, BI_RGB, {}, 0},
    {"16 bit 565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0},
    {"24 bit", 24, BI_RGB, {}, 0},
    {"32 bit", 32, BI_RGB, {}, 0},
    {"32 bit fields BGR", 32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0},
};

// Expected 4x enlargement of a 3 x 2 bitmap at (0, 0).
void ExpectBlocks(const gdi::ImageTarget& t, const std::vector<COLORREF>& colours, bool flipX, bool flipY,
                  const std::string& what) {
  // Each source pixel covers 4 x 4 target pixels: x = 5 comes from source column 1, and x = 0 from
  // column 0, or from column 2 when mirrored. The two checks after the loop look just past the
  // right and bottom edges, so the target must be larger than 12 x 8 and still white there.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      const int sx = flipX ? 2 - x / 4 : x / 4, sy = flipY ? 1 - y / 4 : y / 4;
      ASSERT_EQ(t.Pixel(x, y), Rgb(colours[static_cast<std::size_t>(sy * 3 + sx)])) << what << " at " << x << "," << y;
    }
  EXPECT_EQ(t.Pixel(12, 3), kWhite) << what;
  EXPECT_EQ(t.Pixel(3, 8), kWhite) << what;
}

}  // namespace

TEST(StretchDIBits, EveryFormatBothRowOrdersGivesItsPixels) {
  for (const Format& f : kFormats) {
    for (bool topDown : {false, true}) {
      const std::vector<COLORREF>& colours = f.bits == 1 ? kTwo : kSix;
      const Dib d = MakeDib(f, 3, 2, topDown, colours);
      gdi::ImageTarget target(16, 12);
      // Picking the nearest pixel keeps block edges sharp, so that ExpectBlocks can ask for exact
      // colours.
      SetStretchBltMode(target.DC(), COLORONCOLOR);
      const int lines = StretchDIBits(target.DC(), 0, 0, 12, 8, 0, 0, 3, 2, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY);
      const std::string what = std::string(f.name) + (topDown ? " top-down" : " bottom-up");
      // The result counts source rows, 2, and not the 8 target rows.
      EXPECT_EQ(lines, 2) << what;
      ExpectBlocks(target, colours, false, false, what);
    }
  }
}

// A negative extent runs back from its origin: xDest 12 with width -12 covers columns 0 to 11, the
// same area as the plain call, but mirrored. Mirroring both source and destination on one axis
// cancels out, as the last case shows. The returned row count stays positive.
TEST(StretchDIBits, NegativeExtentsMirror) {
  struct Case {
    int xDest, yDest, destW, destH, xSrc, ySrc, srcW, srcH;
    bool flipX, flipY;
  } cases[] = {
      {12, 0, -12, 8, 0, 0, 3, 2, true, false},   {0, 8, 12, -8, 0, 0, 3, 2, false, true},
      {12, 8, -12, -8, 0, 0, 3, 2, true, true},   {0, 0, 12, 8, 3, 0, -3, 2, true, false},
      {0, 0, 12, 8, 0, 2, 3, -2, false, true},    {12, 0, -12, 8, 3, 0, -3, 2, false, false},
  };
  // Row order in memory must not affect mirroring, so the whole table runs for both.
  for (bool topDown : {false, true}) {
    const Dib d = MakeDib(kFormats[5], 3, 2, topDown, kSix);
    for (const Case& c : cases) {
      gdi::ImageTarget target(16, 12);
      SetStretchBltMode(target.DC(), COLORONCOLOR);
      EXPECT_EQ(StretchDIBits(target.DC(), c.xDest, c.yDest, c.destW, c.destH, c.xSrc, c.ySrc, c.srcW, c.srcH,
                              d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY),
                2);
      ExpectBlocks(target, kSix, c.flipX, c.flipY,
                   "dest " + std::to_string(c.destW) + "x" + std::to_string(c.destH) + " src " + std::to_string(c.srcW) +
                       "x" + std::to_string(c.srcH) + (topDown ? " top-down" : " bottom-up"));
    }
  }
}

TEST(StretchDIBits, SourceRowsOfABottomUpBitmapCountFromItsBottom) {
  const std::vector<COLORREF> column = {kRed, kGreen, kBlue, kYellow};  // top to bottom
  struct Case {
    bool topDown;
    int ySrc;
    COLORREF expected;
  } cases[] = {{false, 0, kYellow}, {false, 1, kBlue}, {false, 3, kRed}, {true, 0, kRed}, {true, 1, kGreen}};
  // One row is taken from a four-row column. Stored bottom-up, ySrc 0 is the lowest row, yellow,
  // and ySrc 3 is the top one, red; stored top-down, ySrc 1 is the second from the top, green.
  for (const Case& c : cases) {
    const Dib d = MakeDib(kFormats[5], 1, 4, c.topDown, column);
    gdi::ImageTarget target(8, 8);
    EXPECT_EQ(StretchDIBits(target.DC(), 0, 0, 4, 4, 0, c.ySrc, 1, 1, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(target.Pixel(2, 2), Rgb(c.expected)) << (c.topDown ? "top-down " : "bottom-up ") << c.ySrc;
    // Column 4 is the first one right of the 4 x 4 destination.
    EXPECT_EQ(target.Pixel(4, 2), kWhite);
  }
}

TEST(StretchDIBits, HalftoneSmoothsAndTheOtherModesPickNearest) {
  // One black and one white pixel stretched over 40 columns: nearest-pixel modes jump from one to
  // the other, while HALFTONE has to pass through greys.
  const Dib d = MakeDib(kFormats[5], 2, 1, false, {RGB(0, 0, 0), RGB(255, 255, 255)});
  for (int mode : {COLORONCOLOR, BLACKONWHITE, HALFTONE}) {
    gdi::ImageTarget target(40, 4);
    SetStretchBltMode(target.DC(), mode);
    StretchDIBits(target.DC(), 0, 0, 40, 4, 0, 0, 2, 1, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY);
    int between = 0;
    for (int x = 0; x < 40; ++x) {
      const double ink = Ink(target.Pixel(x, 2));
      // Counts clearly grey columns; the margins of 0.05 let nearly pure black or white pass as
      // pure.
      between += ink > 0.05 && ink < 0.95;
    }
    if (mode == HALFTONE) EXPECT_GT(between, 2);
    else EXPECT_EQ(between, 0) << mode;
    EXPECT_EQ(target.Pixel(0, 2), kBlack);
    EXPECT_EQ(target.Pixel(39, 2), kWhite);
  }
}

TEST(StretchDIBits, DrawsOnlyInsideTheClip) {
  std::vector<COLORREF> dark(16 * 16, RGB(0, 0, 0));
  const Dib d = MakeDib(kFormats[6], 16, 16, false, dark);
  gdi::ImageTarget target(32, 32);
  // The right and bottom edges are exclusive, so columns 4 to 19 and rows 6 to 9 may turn black
  // although the bitmap covers the whole target.
  IntersectClipRect(target.DC(), 4, 6, 20, 10);
  StretchDIBits(target.DC(), 0, 0, 32, 32, 0, 0, 16, 16, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(target.Pixel(x, y), (x >= 4 && x < 20 && y >= 6 && y < 10) ? kBlack : kWhite) << x << "," << y;
}

// Bitmaps larger than one image can hold are drawn by what the clip shows, and in blocks when
// even that is too much, instead of not at all. 1-bit, black left of the middle column.
TEST(StretchDIBits, BitmapsBeyondOneImageAreDrawnByTheirVisiblePart) {
  struct Case {
    const char* What;
    int W, H;                      // the bitmap
    int X, Y, DestW, DestH;        // where it goes on a 200 x 100 target
  } cases[] = {
      {"20000 x 8000 at one pixel a pixel: 160 million pixels, 200 x 100 of them seen", 20000, 8000, -9900, -100, 20000,
       8000},
      {"40000 x 4 shrunk to 200 x 100: wider than an image", 40000, 4, 0, 0, 200, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 8, 0);
    BITMAPINFOHEADER h{};
    h.biWidth = c.W;
    // Stored top-down, though the order makes no difference here, as all rows are the same.
    h.biHeight = -c.H;
    h.biBitCount = 1;
    std::memcpy(info.data(), &h, sizeof h);
    // The first table entry keeps its zero bytes and so is black.
    Put32(info, sizeof h + 4, 0x00FFFFFF);  // index 1 white, index 0 black
    const std::size_t stride = (static_cast<std::size_t>(c.W) + 31) / 32 * 4;
    std::vector<std::uint8_t> row(stride, 0);
    // Sets the bits of the right half, which selects white. x % 8 counts from the highest bit of
    // the byte.
    for (int x = c.W / 2; x < c.W; ++x) row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    std::vector<std::uint8_t> bits;
    for (int y = 0; y < c.H; ++y) bits.insert(bits.end(), row.begin(), row.end());
    gdi::ImageTarget target(200, 100);
    // Both cases put the middle column at target x = 100: 10000 - 9900 in the first, 20000 * 200 /
    // 40000 in the second. That is why one expectation below serves both.
    StretchDIBits(target.DC(), c.X, c.Y, c.DestW, c.DestH, 0, 0, c.W, c.H, bits.data(),
                  reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY);
    // The samples at 98 and 102 sit close to the black and white border without touching it, and
    // the others are spread out so that a block left out or misplaced would be noticed.
    for (int y : {1, 50, 98})
      for (int x : {1, 60, 98, 102, 140, 198}) EXPECT_EQ(target.Pixel(x, y), x < 100 ? kBlack : kWhite) << x << "," << y;
  }
}

TEST(StretchDIBits, DamagedHeadersAndShortBuffersAreRefusedWithoutReading) {
  const Format eight = kFormats[2];
  using Damage = std::function<void(Dib&)>;
  struct Case {
    const char* what;
    Damage damage;
  } cases[] = {
      {"bit count 7", [](Dib& d) { d.Header().biBitCount = 7; }},
      {"two planes", [](Dib& d) { d.Header().biPlanes = 2; }},
      {"header size 12", [](Dib& d) { d.Header().biSize = 12; }},
      {"header size past the block", [](Dib& d) { d.Header().biSize = 4000; }},
      {"zero width", [](Dib& d) { d.Header().biWidth = 0; }},
      {"negative width", [](Dib& d) { d.Header().biWidth = -3; }},
      {"zero height", [](Dib& d) { d.Header().biHeight = 0; }},
      {"most negative height", [](Dib& d) { d.Header().biHeight = INT32_MIN; }},
      {"run-length compressed", [](Dib& d) { d.Header().biCompression = BI_RLE8; }},
      {"unknown compression", [](Dib& d) { d.Header().biCompression = 77; }},
      {"bit fields on 8 bits", [](Dib& d) { d.Header().biCompression = BI_BITFIELDS; }},
      {"more colours than 8 bits index", [](Dib& d) { d.Header().biClrUsed = 300; }},
      {"image size short of the rows", [](Dib& d) { d.Header().biSizeImage = 7; }},
      {"absurd size", [](Dib& d) { d.Header().biWidth = 0x7FFFFFFF, d.Header().biHeight = 0x7FFFFFFF; }},
      {"huge width", [](Dib& d) { d.Header().biWidth = 0x40000000, d.Header().biHeight = 1; }},
  };
  // Each case starts from a good 8-bit bitmap and spoils its header, so the refusal can be put
  // down to that change. Refusal means a result of 0 and an untouched target. The true row data is
  // 8 bytes, two rows of 4, which makes a biSizeImage of 7 one byte short.
  for (const Case& c : cases) {
    Dib d = MakeDib(eight, 3, 2, false, kSix);
    c.damage(d);
    gdi::ImageTarget target(16, 12);
    EXPECT_EQ(StretchDIBits(target.DC(), 0, 0, 12, 8, 0, 0, 3, 2, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY), 0)
        << c.what;
    EXPECT_EQ(InkAcross(target, 2, 0, 16), 0.0) << c.what << ": nothing drawn";
  }

  // Zero masks, and sizes a record gives that the bitmap does not fit.
  Dib fields = MakeDib(kFormats[7], 3, 2, false, kSix);
  // The three masks follow the 40-byte header directly. With all of them zero no channel can be
  // extracted.
  std::memset(fields.info.data() + 40, 0, 12);
  gdi::ImageTarget target(16, 12);
  HDC dc = target.DC();
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 12, 8, 0, 0, 3, 2, fields.bits.data(), fields.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
  const Dib good = MakeDib(eight, 3, 2, false, kSix);
  // The checked variant is told how long the two buffers are. Here the rows need 8 bytes and get
  // 7; in the next call the 256-entry table is 4 bytes short.
  EXPECT_EQ(detail::StretchDIBitsChecked(dc, 0, 0, 12, 8, 0, 0, 3, 2, good.bits.data(), good.bits.size() - 1, good.Info(),
                                         good.info.size(), DIB_RGB_COLORS, SRCCOPY),
            0)
      << "bits one byte short";
  EXPECT_EQ(detail::StretchDIBitsChecked(dc, 0, 0, 12, 8, 0, 0, 3, 2, good.bits.data(), good.bits.size(), good.Info(),
                                         good.info.size() - 4, DIB_RGB_COLORS, SRCCOPY),
            0)
      << "colour table one entry short";
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 12, 8, 0, 0, 3, 2, good.bits.data(), good.Info(), DIB_PAL_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 12, 8, 0, 0, 3, 2, nullptr, good.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(InkAcross(target, 2, 0, 16), 0.0);
  // The counterpart to the refusals: the same bitmap with its exact sizes is drawn on the same
  // target, which shows that the limits are not one byte too strict and that the earlier refusals
  // left the context usable.
  EXPECT_EQ(detail::StretchDIBitsChecked(dc, 0, 0, 12, 8, 0, 0, 3, 2, good.bits.data(), good.bits.size(), good.Info(),
                                         good.info.size(), DIB_RGB_COLORS, SRCCOPY),
            2)
      << "exact sizes are enough";
  ExpectBlocks(target, kSix, false, false, "checked");
}

TEST(StretchDIBits, RecordingContextGetsOnlyBitmapsThatPassTheChecks) {
  // Overrides the one call of interest; the adapter gives the other recorded calls empty bodies.
  struct Count : gditest::RecorderAdapter {
    int calls = 0;
    void StretchDIBits(int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD) override { ++calls; }
  } rec;
  gdi::DeviceContext dc(gdi::ScreenCaps(), nullptr, &rec);
  Dib d = MakeDib(kFormats[5], 3, 2, false, kSix);
  EXPECT_EQ(StretchDIBits(&dc, 0, 0, 3, 2, 0, 0, 3, 2, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY), 2);
  // The header is spoiled after a good call, so the count of 1 below shows both that the good
  // bitmap reached the recorder and that the bad one was stopped before it.
  d.Header().biBitCount = 9;
  EXPECT_EQ(StretchDIBits(&dc, 0, 0, 3, 2, 0, 0, 3, 2, d.bits.data(), d.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(rec.calls, 1);
}

// --- GdiAlphaBlend ---

// A w x h top-down 32-bit DIB, every pixel the premultiplied colour pre (0xAARRGGBB) except
// the last column, which is fully transparent.
namespace {
struct AlphaDib {
  BITMAPINFO info{};
  std::vector<std::uint32_t> px;
  // 32-bit rows need no padding, so pixel (x, y) is simply px[y * w + x]. The negative height
  // makes row 0 the top one. The width must be at least 1, because the last column is cleared.
  AlphaDib(int w, int h, std::uint32_t pre) : px(static_cast<std::size_t>(w) * h, pre) {
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    for (int y = 0; y < h; ++y) px[static_cast<std::size_t>(y) * w + w - 1] = 0;
  }
};
}  // namespace

TEST(GdiAlphaBlend, HalfTransparentRedOverBlueBlendsAndTransparentPixelsLeaveTheFill) {
  gdi::ImageTarget target(20, 20);
  HDC dc = target.DC();
  HBRUSH blue = CreateSolidBrush(kBlue);
  const RECT all{0, 0, 20, 20};
  FillRect(dc, &all, blue);
  DeleteObject(blue);
  // The red byte is already multiplied by alpha: full red at alpha 128 is stored as 0x80, not
  // 0xFF.
  const AlphaDib red(4, 4, 0x80800000);  // red at alpha 128, premultiplied
  // Set after the fill, so that the blue covers the whole target and the clip limits the blend
  // alone.
  IntersectClipRect(dc, 0, 0, 20, 13);
  // 4 x 4 pixels go to 12 x 12, three target pixels for each. The transparent source column
  // therefore lands on columns 13 to 15, and the clip cuts the picture off below row 12.
  ASSERT_TRUE(GdiAlphaBlend(dc, 4, 4, 12, 12, red.px.data(), &red.info, 0, 0, 4, 4));
  // 128 + 0 red, 0 + 255 * 127 / 255 blue.
  EXPECT_TRUE(Near(target.Pixel(6, 6), 0x80007F)) << std::hex << target.Pixel(6, 6);
  // Column 12 and row 12 are the last ones that still get red, next to both the transparent column
  // and the clip edge.
  EXPECT_TRUE(Near(target.Pixel(12, 12), 0x80007F));
  EXPECT_EQ(target.Pixel(14, 8), Rgb(kBlue)) << "transparent column";
  EXPECT_EQ(target.Pixel(6, 13), Rgb(kBlue)) << "clipped";
  EXPECT_EQ(target.Pixel(3, 6), Rgb(kBlue)) << "outside";
  EXPECT_EQ(target.Pixel(6, 16), Rgb(kBlue));
}

TEST(GdiAlphaBlend, RefusesWhatItCannotBlendAndDrawsNothing) {
  struct Case {
    const char* what;
    std::function<void(AlphaDib&)> damage;
    int xSrc, ySrc, wSrc, hSrc, wDest;
  } cases[] = {
      {"24 bits", [](AlphaDib& d) { d.info.bmiHeader.biBitCount = 24; }, 0, 0, 4, 4, 8},
      {"bit fields", [](AlphaDib& d) { d.info.bmiHeader.biCompression = BI_BITFIELDS; }, 0, 0, 4, 4, 8},
      {"absurd size", [](AlphaDib& d) { d.info.bmiHeader.biWidth = 0x7FFFFFFF; }, 0, 0, 4, 4, 8},
      {"source past the right edge", [](AlphaDib&) {}, 1, 0, 4, 4, 8},
      {"source above the top", [](AlphaDib&) {}, 0, -1, 4, 4, 8},
      {"mirrored source", [](AlphaDib&) {}, 4, 0, -4, 4, 8},
      {"zero destination", [](AlphaDib&) {}, 0, 0, 4, 4, 0},
  };
  // Sizes are spoiled in the header for some cases and in the call for others. With xSrc 1 the
  // source would reach column 5 of a bitmap 4 wide. Unlike StretchDIBits, a mirrored source is
  // refused here and not drawn reversed.
  for (const Case& c : cases) {
    AlphaDib d(4, 4, 0xFF000000);
    c.damage(d);
    gdi::ImageTarget target(16, 16);
    EXPECT_FALSE(GdiAlphaBlend(target.DC(), 0, 0, c.wDest, 8, d.px.data(), &d.info, c.xSrc, c.ySrc, c.wSrc, c.hSrc))
        << c.what;
    EXPECT_EQ(InkAcross(target, 2, 0, 16), 0.0) << c.what << ": nothing drawn";
  }
  AlphaDib d(4, 4, 0xFF000000);
  gdi::ImageTarget target(16, 16);
  // 16 pixels of 4 bytes need 64 bytes, and 63 are offered.
  EXPECT_FALSE(detail::GdiAlphaBlendChecked(target.DC(), 0, 0, 8, 8, d.px.data(), d.px.size() * 4 - 1, &d.info,
                                            sizeof d.info.bmiHeader, 0, 0, 4, 4))
      << "bits one byte short";
  // The same bitmap is accepted when undamaged, so the refusals above do not come from the fixture
  // itself. Opaque black replaces the white target completely.
  EXPECT_TRUE(GdiAlphaBlend(target.DC(), 0, 0, 8, 8, d.px.data(), &d.info, 0, 0, 4, 4));
  EXPECT_EQ(target.Pixel(1, 1), kBlack);
}

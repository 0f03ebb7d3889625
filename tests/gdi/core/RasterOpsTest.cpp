// Raster operations that combine with what is already drawn: binary ones for pens and brushes
// (SetROP2), ternary ones for blits (PatBlt, StretchDIBits). On raster targets they work on
// the bits of each pixel; every expectation below is the operation written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Pixels.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"

using namespace coretest;

namespace {

// Colours with every bit pattern interesting: no channel all-zero or all-one.
constexpr COLORREF kDest = RGB(0x3C, 0xA5, 0x0F);
constexpr COLORREF kPen = RGB(0x96, 0x5A, 0xF0);
constexpr COLORREF kSource = RGB(0xC3, 0x18, 0x7E);

void Background(HDC dc, COLORREF c, int w, int h) {
  HBRUSH b = CreateSolidBrush(c);
  const RECT r{0, 0, w, h};
  FillRect(dc, &r, b);
  DeleteObject(b);
}

struct Rop2Case {
  const char* name;
  int rop2;
  std::function<std::uint32_t(std::uint32_t p, std::uint32_t d)> expect;
};

const std::vector<Rop2Case>& Rop2Cases() {
  static const std::vector<Rop2Case> cases = {
      {"XORPEN", R2_XORPEN, [](auto p, auto d) { return p ^ d; }},
      {"NOTXORPEN", R2_NOTXORPEN, [](auto p, auto d) { return ~(p ^ d); }},
      {"MASKPEN", R2_MASKPEN, [](auto p, auto d) { return p & d; }},
      {"MERGEPEN", R2_MERGEPEN, [](auto p, auto d) { return p | d; }},
      {"NOT", R2_NOT, [](auto, auto d) { return ~d; }},
      {"NOTCOPYPEN", R2_NOTCOPYPEN, [](auto p, auto) { return ~p; }},
      {"MASKPENNOT", R2_MASKPENNOT, [](auto p, auto d) { return p & ~d; }},
      {"MERGENOTPEN", R2_MERGENOTPEN, [](auto p, auto d) { return ~p | d; }},
      {"NOTMASKPEN", R2_NOTMASKPEN, [](auto p, auto d) { return ~(p & d); }},
  };
  return cases;
}

TEST(RasterOps, BinaryOperationsCombineBrushAndPenWithThePixelsBitByBit) {
  for (const Rop2Case& c : Rop2Cases()) {
    SCOPED_TRACE(c.name);
    gdi::ImageTarget t(60, 40);
    HDC dc = t.DC();
    Background(dc, kDest, 60, 40);
    SetROP2(dc, c.rop2);
    HBRUSH brush = CreateSolidBrush(kPen);
    HPEN pen = CreatePen(PS_SOLID, 0, kPen);
    SelectObject(dc, brush);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 5, 5, 25, 25);  // filled with the brush
    SelectObject(dc, pen);
    MoveToEx(dc, 30, 30, nullptr);
    LineTo(dc, 55, 30);  // a one-pixel line in the pen's colour
    const std::uint32_t want = c.expect(Rgb(kPen), Rgb(kDest)) & 0xFFFFFF;
    EXPECT_EQ(t.Pixel(10, 10), want);
    EXPECT_EQ(t.Pixel(40, 30), want);
    EXPECT_EQ(t.Pixel(40, 31), Rgb(kDest));  // the line is one pixel thick
    EXPECT_EQ(t.Pixel(30, 10), Rgb(kDest));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    DeleteObject(pen);
  }
}

// What the office suite does to mask a gradient by a shape: the strips in XOR, the shape in
// black, the strips in XOR again. Outside the shape nothing may be left; inside it the strips'
// colours show.
TEST(RasterOps, DrawingTwiceInXorLeavesNothingEvenOnSlantedEdges) {
  gdi::ImageTarget t(120, 100);
  HDC dc = t.DC();
  // A background of many colours.
  for (int i = 0; i < 12; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(static_cast<BYTE>(20 * i), static_cast<BYTE>(255 - 17 * i), static_cast<BYTE>(70 * i)));
    const RECT r{10 * i, 0, 10 * i + 10, 100};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  std::vector<std::uint32_t> before;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) before.push_back(t.Pixel(x, y));

  const POINT strip[] = {{3, 7}, {110, 20}, {95, 93}, {17, 81}};  // slanted edges
  const POINT shape[] = {{40, 30}, {80, 35}, {60, 70}};
  HBRUSH stripBrush = CreateSolidBrush(RGB(200, 40, 90));
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, stripBrush);
  SetROP2(dc, R2_XORPEN);
  Polygon(dc, strip, 4);
  SetROP2(dc, R2_COPYPEN);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Polygon(dc, shape, 3);
  SetROP2(dc, R2_XORPEN);
  SelectObject(dc, stripBrush);
  Polygon(dc, strip, 4);

  long changedOutside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool nearShape = x >= 38 && x <= 82 && y >= 28 && y <= 72;
      if (!nearShape && t.Pixel(x, y) != before[static_cast<std::size_t>(y) * 120 + x]) ++changedOutside;
    }
  EXPECT_EQ(changedOutside, 0);
  EXPECT_EQ(t.Pixel(60, 40), 0xC8285Au);  // black xor the strip's colour
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(stripBrush);
}

struct Rop3Case {
  const char* name;
  DWORD rop;
  std::function<std::uint32_t(std::uint32_t p, std::uint32_t s, std::uint32_t d)> expect;
};

const std::vector<Rop3Case>& Rop3Cases() {
  static const std::vector<Rop3Case> cases = {
      {"SRCAND", SRCAND, [](auto, auto s, auto d) { return s & d; }},
      {"SRCPAINT", SRCPAINT, [](auto, auto s, auto d) { return s | d; }},
      {"SRCINVERT", SRCINVERT, [](auto, auto s, auto d) { return s ^ d; }},
      {"SRCERASE", SRCERASE, [](auto, auto s, auto d) { return s & ~d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](auto, auto s, auto) { return ~s; }},
      {"NOTSRCERASE", NOTSRCERASE, [](auto, auto s, auto d) { return ~(s | d); }},
      {"MERGECOPY", MERGECOPY, [](auto p, auto s, auto) { return p & s; }},
      {"MERGEPAINT", MERGEPAINT, [](auto, auto s, auto d) { return ~s | d; }},
      {"PATCOPY", PATCOPY, [](auto p, auto, auto) { return p; }},
      {"PATINVERT", PATINVERT, [](auto p, auto, auto d) { return p ^ d; }},
      {"PATPAINT", PATPAINT, [](auto p, auto s, auto d) { return p | ~s | d; }},
      {"DSTINVERT", DSTINVERT, [](auto, auto, auto d) { return ~d; }},
      {"SRCCOPY", SRCCOPY, [](auto, auto s, auto) { return s; }},
      {"BLACKNESS", BLACKNESS, [](auto, auto, auto) { return 0u; }},
      {"WHITENESS", WHITENESS, [](auto, auto, auto) { return 0xFFFFFFu; }},
  };
  return cases;
}

// A 2 x 2 bitmap of the source colour, 24 bits, bottom-up.
struct SourceBitmap {
  BITMAPINFO Info{};
  BYTE Bits[2][8] = {};
  SourceBitmap() {
    Info.bmiHeader.biWidth = 2;
    Info.bmiHeader.biHeight = 2;
    Info.bmiHeader.biBitCount = 24;
    for (auto& row : Bits)
      for (int x = 0; x < 2; ++x) {
        row[3 * x] = GetBValue(kSource), row[3 * x + 1] = GetGValue(kSource), row[3 * x + 2] = GetRValue(kSource);
      }
  }
};

TEST(RasterOps, StretchedBitmapsCombineSourcePatternAndPixels) {
  const SourceBitmap src;
  for (const Rop3Case& c : Rop3Cases()) {
    SCOPED_TRACE(c.name);
    gdi::ImageTarget t(60, 40);
    HDC dc = t.DC();
    Background(dc, kDest, 60, 40);
    HBRUSH brush = CreateSolidBrush(kPen);
    SelectObject(dc, brush);
    EXPECT_EQ(StretchDIBits(dc, 10, 10, 20, 15, 0, 0, 2, 2, src.Bits, &src.Info, DIB_RGB_COLORS, c.rop), 2);
    const std::uint32_t want = c.expect(Rgb(kPen), Rgb(kSource), Rgb(kDest)) & 0xFFFFFF;
    EXPECT_EQ(t.Pixel(10, 10), want);
    EXPECT_EQ(t.Pixel(29, 24), want);
    EXPECT_EQ(t.Pixel(30, 24), Rgb(kDest));  // the destination ends where it says
    EXPECT_EQ(t.Pixel(29, 25), Rgb(kDest));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
  }
}

TEST(RasterOps, PatternBlitsNeedNoSourceAndRefuseOnesThatDo) {
  for (const Rop3Case& c : Rop3Cases()) {
    SCOPED_TRACE(c.name);
    const bool readsSource = c.expect(0, 0, 0x123456) != c.expect(0, 0xFFFFFF, 0x123456) ||
                             c.expect(0xFFFFFF, 0, 0x123456) != c.expect(0xFFFFFF, 0xFFFFFF, 0x123456);
    gdi::ImageTarget t(40, 40);
    HDC dc = t.DC();
    Background(dc, kDest, 40, 40);
    HBRUSH brush = CreateSolidBrush(kPen);
    SelectObject(dc, brush);
    SetMapMode(dc, MM_ANISOTROPIC);  // logical units twice the pixels
    SetWindowExtEx(dc, 2, 2, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    const BOOL done = PatBlt(dc, 10, 10, 40, 20, c.rop);
    EXPECT_EQ(done, readsSource ? FALSE : TRUE);
    const std::uint32_t want = readsSource ? Rgb(kDest) : c.expect(Rgb(kPen), 0, Rgb(kDest)) & 0xFFFFFF;
    EXPECT_EQ(t.Pixel(5, 5), want);
    EXPECT_EQ(t.Pixel(24, 14), want);
    EXPECT_EQ(t.Pixel(25, 14), Rgb(kDest));
    EXPECT_EQ(t.Pixel(24, 15), Rgb(kDest));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
  }
}

// Clip rectangles hold for pixel operations as for any drawing.
TEST(RasterOps, PixelOperationsKeepToTheClip) {
  gdi::ImageTarget t(40, 40);
  HDC dc = t.DC();
  Background(dc, kDest, 40, 40);
  IntersectClipRect(dc, 0, 0, 20, 40);
  PatBlt(dc, 10, 10, 20, 20, DSTINVERT);
  EXPECT_EQ(t.Pixel(15, 15), ~Rgb(kDest) & 0xFFFFFF);
  EXPECT_EQ(t.Pixel(25, 15), Rgb(kDest));
}

}  // namespace

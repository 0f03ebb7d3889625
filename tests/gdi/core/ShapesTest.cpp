#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Pixels.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"

using namespace coretest;

namespace {

HBRUSH Stock(int index) { return static_cast<HBRUSH>(GetStockObject(index)); }

// Selects an object for the scope of a test and deletes it after.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : FDC(dc), FObject(object), FOld(SelectObject(dc, object)) {}
  ~Selected() {
    SelectObject(FDC, FOld);
    DeleteObject(FObject);
  }

 private:
  HDC FDC;
  HGDIOBJ FObject, FOld;
};

// Lengths of the alternating dark / light runs along row y from x0, dark first.
std::vector<int> Runs(const gdi::ImageTarget& t, int y, int x0, int x1) {
  std::vector<int> runs;
  bool dark = true;
  int n = 0;
  for (int x = x0; x < x1; ++x) {
    const bool d = Ink(t.Pixel(x, y)) > 0.9;  // the pen is black; gaps may be coloured
    if (d == dark) {
      ++n;
    } else {
      runs.push_back(n);
      dark = d;
      n = 1;
    }
  }
  runs.push_back(n);
  return runs;
}

}  // namespace

TEST(Pens, WidthZeroAndSubPixelWidthsAreOneDevicePixelAtAnyResolution) {
  struct Case {
    int dpi, viewportW, viewportH;  // A4 at dpi
    int penWidth;                   // page units (0.1 mm)
    double ink;                     // dark pixels across the line
  } cases[] = {
      {96, 793, 1122, 0, 1.0},   {300, 2480, 3507, 0, 1.0},  {720, 5952, 8418, 0, 1.0},
      {96, 793, 1122, 1, 1.0},   {300, 2480, 3507, 2, 2.36},  // 0.2 mm at 300 dpi
      {720, 5952, 8418, 1, 2.83},
  };
  for (const Case& c : cases) {
    gdi::ImageTarget target(120, 120, c.dpi, c.dpi);
    HDC dc = target.DC();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2099, 2969, nullptr);
    SetViewportExtEx(dc, c.viewportW, c.viewportH, nullptr);
    Selected pen(dc, CreatePen(PS_SOLID, c.penWidth, RGB(0, 0, 0)));
    // 10 page units from the origin, whatever that is in pixels.
    MoveToEx(dc, 3, 10, nullptr);
    LineTo(dc, 100, 10);
    MoveToEx(dc, 10, 3, nullptr);
    LineTo(dc, 10, 100);
    POINT mid{20, 20};
    LPtoDP(dc, &mid, 1);
    const double across = InkDown(target, mid.X, 0, 60);   // through the horizontal line
    const double down = InkAcross(target, mid.Y, 0, 60);   // through the vertical one
    const std::string what = std::to_string(c.dpi) + " dpi, width " + std::to_string(c.penWidth);
    EXPECT_NEAR(across, c.ink, 0.15) << what;
    EXPECT_NEAR(down, c.ink, 0.15) << what;
  }
}

TEST(Pens, LinesLeaveOutTheirLastPixel) {
  struct Case {
    POINT from, to;
    std::vector<POINT> dark, light;
  } cases[] = {
      {{2, 5}, {10, 5}, {{2, 5}, {9, 5}}, {{1, 5}, {10, 5}}},
      {{10, 5}, {2, 5}, {{10, 5}, {3, 5}}, {{11, 5}, {2, 5}}},
      {{4, 1}, {4, 9}, {{4, 1}, {4, 8}}, {{4, 0}, {4, 9}}},
      {{4, 9}, {4, 1}, {{4, 9}, {4, 2}}, {{4, 10}, {4, 1}}},
  };
  for (const Case& c : cases) {
    gdi::ImageTarget target(16, 16);
    MoveToEx(target.DC(), c.from.X, c.from.Y, nullptr);
    LineTo(target.DC(), c.to.X, c.to.Y);
    for (const POINT& p : c.dark) EXPECT_EQ(target.Pixel(p.X, p.Y), kBlack) << p.X << "," << p.Y;
    for (const POINT& p : c.light) EXPECT_EQ(target.Pixel(p.X, p.Y), kWhite) << p.X << "," << p.Y;
  }
}

TEST(Shapes, RectangleAndFillRectExcludeTheRightAndBottomEdges) {
  const std::uint32_t red = Rgb(RGB(255, 0, 0));
  struct Case {
    const char* what;
    bool nullPen;
    bool fillRect;
    int graphicsMode;
    // Expected colour at x = 1..11 along row 5 and at y = 2..9 down column 5.
    std::uint32_t row[11], column[8];
  } cases[] = {
      // Rectangle(2, 3, 10, 8): outline on 2 and 9, 3 and 7; fill between.
      {"pen", false, false, GM_COMPATIBLE,
       {kWhite, kBlack, red, red, red, red, red, red, kBlack, kWhite, kWhite},
       {kWhite, kBlack, red, red, red, kBlack, kWhite, kWhite}},
      // Without a pen the fill is one pixel smaller than the box.
      {"null pen", true, false, GM_COMPATIBLE,
       {kWhite, red, red, red, red, red, red, red, kWhite, kWhite, kWhite},
       {kWhite, red, red, red, red, kWhite, kWhite, kWhite}},
      // FillRect covers the box exactly.
      {"FillRect", false, true, GM_COMPATIBLE,
       {kWhite, red, red, red, red, red, red, red, red, kWhite, kWhite},
       {kWhite, red, red, red, red, red, kWhite, kWhite}},
      // The advanced graphics mode draws right and bottom edges too.
      {"advanced", false, false, GM_ADVANCED,
       {kWhite, kBlack, red, red, red, red, red, red, red, kBlack, kWhite},
       {kWhite, kBlack, red, red, red, red, kBlack, kWhite}},
  };
  for (const Case& c : cases) {
    gdi::ImageTarget target(16, 16);
    HDC dc = target.DC();
    SetGraphicsMode(dc, c.graphicsMode);
    Selected brush(dc, CreateSolidBrush(RGB(255, 0, 0)));
    if (c.nullPen) SelectObject(dc, GetStockObject(NULL_PEN));
    if (c.fillRect) {
      RECT r{2, 3, 10, 8};
      FillRect(dc, &r, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
    } else {
      Rectangle(dc, 2, 3, 10, 8);
    }
    SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int i = 0; i < 11; ++i) EXPECT_EQ(target.Pixel(1 + i, 5), c.row[i]) << c.what << ": x " << 1 + i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(target.Pixel(5, 2 + i), c.column[i]) << c.what << ": y " << 2 + i;
  }
}

TEST(Shapes, EllipseIsInscribedInItsBoxAndRoundRectLeavesTheCorners) {
  gdi::ImageTarget target(64, 48);
  HDC dc = target.DC();
  Selected brush(dc, CreateSolidBrush(RGB(0, 0, 255)));
  Ellipse(dc, 10, 10, 50, 30);
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (Ink(target.Pixel(x, y)) > 0.4 && target.Pixel(x, y) != Rgb(RGB(0, 0, 255))) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  EXPECT_EQ(minX, 10);
  EXPECT_EQ(maxX, 49);
  EXPECT_EQ(minY, 10);
  EXPECT_EQ(maxY, 29);
  EXPECT_EQ(target.Pixel(30, 20), Rgb(RGB(0, 0, 255))) << "filled inside";
  EXPECT_EQ(target.Pixel(11, 11), kWhite) << "corner of the box left alone";

  gdi::ImageTarget rr(64, 48);
  RoundRect(rr.DC(), 10, 10, 50, 30, 12, 8);
  EXPECT_EQ(rr.Pixel(10, 10), kWhite) << "rounded corner";
  EXPECT_EQ(rr.Pixel(10, 20), kBlack) << "straight left edge";
  EXPECT_EQ(rr.Pixel(30, 29), kBlack) << "straight bottom edge";
  EXPECT_EQ(rr.Pixel(49, 20), kBlack);
}

TEST(Shapes, PolygonFillsAlternateAndOutlinesEveryEdge) {
  gdi::ImageTarget target(64, 64);
  HDC dc = target.DC();
  Selected brush(dc, CreateSolidBrush(RGB(0, 255, 0)));
  SelectObject(dc, GetStockObject(NULL_PEN));
  // A pentagram: with the alternate rule its middle is outside.
  const double pi = std::acos(-1.0);
  POINT star[5];
  for (int i = 0; i < 5; ++i) {
    const double a = -pi / 2 + i * 4 * pi / 5;
    star[i] = {static_cast<int>(std::lround(32 + 28 * std::cos(a))), static_cast<int>(std::lround(32 + 28 * std::sin(a)))};
  }
  Polygon(dc, star, 5);
  EXPECT_EQ(target.Pixel(32, 33), kWhite) << "the middle of a pentagram is not filled";
  EXPECT_EQ(target.Pixel(32, 10), Rgb(RGB(0, 255, 0))) << "a tip is";
  SelectObject(dc, GetStockObject(BLACK_PEN));
  const POINT tri[] = {{5, 5}, {20, 5}, {5, 20}};
  Polygon(dc, tri, 3);
  // Diagonals are anti-aliased; a vertex left out would be half covered at most, a mitred
  // spike would darken the pixel beyond the corner.
  EXPECT_GT(Ink(target.Pixel(20, 5)), 0.8) << "closed outline includes every vertex";
  EXPECT_GT(Ink(target.Pixel(5, 20)), 0.8);
  EXPECT_EQ(target.Pixel(5, 5), kBlack);
  EXPECT_EQ(target.Pixel(5, 12), kBlack);
  EXPECT_LT(Ink(target.Pixel(21, 5)), 0.1) << "no spike at the sharp corner";
}

TEST(Clip, EveryPrimitiveStaysInsideTheClip) {
  using Draw = void (*)(HDC);
  struct Case {
    const char* what;
    Draw draw;
  } cases[] = {
      {"FillRect", [](HDC dc) { RECT r{0, 0, 40, 40}; FillRect(dc, &r, Stock(BLACK_BRUSH)); }},
      {"Rectangle", [](HDC dc) { SelectObject(dc, GetStockObject(BLACK_BRUSH)); Rectangle(dc, 0, 0, 40, 40); }},
      {"Ellipse", [](HDC dc) { SelectObject(dc, GetStockObject(BLACK_BRUSH)); Ellipse(dc, -20, -20, 60, 60); }},
      {"LineTo", [](HDC dc) { for (int y = 0; y < 40; ++y) { MoveToEx(dc, 0, y, nullptr); LineTo(dc, 40, y); } }},
      {"wide pen", [](HDC dc) {
         HPEN p = CreatePen(PS_SOLID, 60, 0);
         SelectObject(dc, p);
         MoveToEx(dc, 0, 20, nullptr);
         LineTo(dc, 40, 20);
         SelectObject(dc, GetStockObject(BLACK_PEN));
         DeleteObject(p);
       }},
  };
  for (const Case& c : cases) {
    gdi::ImageTarget target(40, 40);
    IntersectClipRect(target.DC(), 10, 12, 30, 25);
    c.draw(target.DC());
    SelectObject(target.DC(), GetStockObject(WHITE_BRUSH));
    int inside = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool in = x >= 10 && x < 30 && y >= 12 && y < 25;
        if (in) inside += target.Pixel(x, y) == kBlack;
        else ASSERT_EQ(target.Pixel(x, y), kWhite) << c.what << " at " << x << "," << y;
      }
    EXPECT_GT(inside, 100) << c.what << " drew inside";
  }
}

TEST(Clip, PlaybackTransformMovesDrawingAndClipAlike) {
  gdi::ImageTarget target(80, 80);
  HDC dc = target.DC();
  dc->State().Playback = gdi::Affine::Translate(20, 10) * gdi::Affine::Scale(2, 2);
  RECT r{0, 0, 5, 5};
  FillRect(dc, &r, Stock(BLACK_BRUSH));
  EXPECT_EQ(target.Pixel(20, 10), kBlack);
  EXPECT_EQ(target.Pixel(29, 19), kBlack);
  EXPECT_EQ(target.Pixel(30, 19), kWhite);
  EXPECT_EQ(target.Pixel(19, 10), kWhite);
  // A hairline stays one surface pixel wide under the playback scale.
  MoveToEx(dc, 0, 20, nullptr);
  LineTo(dc, 30, 20);
  EXPECT_NEAR(InkDown(target, 40, 40, 60), 1.0, 0.01);
  // The clip is in device pixels, so it moves and scales with the playback.
  IntersectClipRect(dc, 0, 0, 3, 3);
  RECT big{0, 0, 30, 30};
  FillRect(dc, &big, Stock(GRAY_BRUSH));
  EXPECT_EQ(target.Pixel(25, 15), 0x808080u);
  EXPECT_EQ(target.Pixel(26, 15), kBlack);
  EXPECT_EQ(target.Pixel(40, 40), kWhite);
  // A page image's outer clip, in surface pixels.
  SelectClipRgn(dc, nullptr);
  dc->State().SurfaceClip = RECT{0, 0, 22, 80};
  FillRect(dc, &big, Stock(LTGRAY_BRUSH));
  EXPECT_EQ(target.Pixel(21, 50), 0xC0C0C0u);
  EXPECT_EQ(target.Pixel(22, 50), kWhite);
}

TEST(Pens, StyledPensDrawTheirPatternWithGapsInTheBackgroundMode) {
  struct Case {
    UINT style;
    std::vector<int> pattern;  // dark, light, ...
  } cases[] = {
      {PS_DASH, {18, 6}}, {PS_DOT, {3, 3}}, {PS_DASHDOT, {9, 6, 3, 6}}, {PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    for (int mode : {TRANSPARENT, OPAQUE}) {
      gdi::ImageTarget target(120, 8);
      HDC dc = target.DC();
      SetBkMode(dc, mode);
      SetBkColor(dc, RGB(255, 0, 0));
      Selected pen(dc, CreatePen(static_cast<int>(c.style), 0, RGB(0, 0, 0)));
      MoveToEx(dc, 0, 4, nullptr);
      LineTo(dc, 110, 4);
      const std::vector<int> runs = Runs(target, 4, 0, 96);
      std::vector<int> expected;
      int total = 0;
      while (total < 96)
        for (int len : c.pattern) {
          if (total >= 96) break;
          const int n = std::min(len, 96 - total);
          expected.push_back(n);
          total += n;
        }
      EXPECT_EQ(runs, expected) << "style " << c.style;
      const std::uint32_t gap = target.Pixel(c.pattern[0], 4);
      EXPECT_EQ(gap, mode == OPAQUE ? Rgb(RGB(255, 0, 0)) : kWhite) << "style " << c.style << " mode " << mode;
    }
  }
}

TEST(Pens, StyledPensOfOnePixelKeepThePixelPatternCrispAndWiderOnesDrawSolid) {
  // Width in logical units under a mapping of k device pixels per unit; what the platform
  // draws: up to one device pixel the fixed pattern in whole pixels, wider solid.
  struct Case {
    const char* Name;
    UINT Style;
    int Width;
    double PixelsPerUnit;
    std::vector<int> Pattern;  // dark, light, ...; one entry: solid
    int Thickness;
  } cases[] = {
      {"dot, width 1", PS_DOT, 1, 1, {3, 3}, 1},
      {"dash, width 1", PS_DASH, 1, 1, {18, 6}, 1},
      {"dash-dot, width 1", PS_DASHDOT, 1, 1, {9, 6, 3, 6}, 1},
      {"dot, width 2 at 0.4 px a unit", PS_DOT, 2, 0.4, {3, 3}, 1},
      {"dot, width 2", PS_DOT, 2, 1, {96}, 2},
      {"dash, width 3", PS_DASH, 3, 1, {96}, 3},
      {"dash-dot-dot, 2 units of 2 px", PS_DASHDOTDOT, 2, 2, {96}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    gdi::ImageTarget target(120, 16);
    HDC dc = target.DC();
    SetBkMode(dc, TRANSPARENT);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, static_cast<int>(1000 * c.PixelsPerUnit), static_cast<int>(1000 * c.PixelsPerUnit), nullptr);
    Selected pen(dc, CreatePen(static_cast<int>(c.Style), c.Width, RGB(0, 0, 0)));
    // From device (0, 8) to (110, 8).
    MoveToEx(dc, 0, static_cast<int>(8 / c.PixelsPerUnit), nullptr);
    LineTo(dc, static_cast<int>(110 / c.PixelsPerUnit), static_cast<int>(8 / c.PixelsPerUnit));
    std::vector<int> expected;
    for (int total = 0; total < 96;)
      for (int len : c.Pattern) {
        if (total >= 96) break;
        expected.push_back(std::min(len, 96 - total));
        total += expected.back();
      }
    EXPECT_EQ(Runs(target, 8, 0, 96), expected);
    EXPECT_NEAR(InkDown(target, 1, 0, 16), c.Thickness, 0.05);
    if (c.Thickness == 1) {
      // Crisp: every pixel black or white, nothing smoothed.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 120; ++x) {
          const std::uint32_t p = target.Pixel(x, y);
          ASSERT_TRUE(p == kBlack || p == kWhite) << x << "," << y << ": " << std::hex << p;
        }
    }
  }
}

TEST(Pens, GeometricPensScaleTheirStylesWithTheirWidth) {
  gdi::ImageTarget target(120, 16);
  HDC dc = target.DC();
  SetBkMode(dc, TRANSPARENT);
  const LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
  Selected pen(dc, ExtCreatePen(PS_GEOMETRIC | PS_DASH, 4, &black, 0, nullptr));
  MoveToEx(dc, 0, 8, nullptr);
  LineTo(dc, 110, 8);
  // Dashes three widths long, gaps one width, from the first pixel's centre: 12 pixels of
  // ink in every 16, the gaps around x = 14.5 and 30.5 empty.
  EXPECT_NEAR(InkAcross(target, 8, 0, 16), 12.0, 0.1);
  EXPECT_NEAR(InkAcross(target, 8, 16, 32), 12.0, 0.1);
  EXPECT_EQ(target.Pixel(14, 8), kWhite);
  EXPECT_EQ(target.Pixel(30, 8), kWhite);
  EXPECT_NEAR(InkDown(target, 5, 0, 16), 4.0, 0.1);
  // A cosmetic extended pen is one pixel; what ExtCreatePen does not keep is refused.
  HPEN cosmetic = ExtCreatePen(PS_COSMETIC | PS_DOT, 1, &black, 0, nullptr);
  ASSERT_NE(cosmetic, nullptr);
  LOGPEN log{};
  GetObjectW(cosmetic, sizeof log, &log);
  EXPECT_EQ(log.lopnWidth.X, 0);
  DeleteObject(cosmetic);
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_DOT, 3, &black, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_DASH, 4, nullptr, 0, nullptr), nullptr);
}

TEST(Pens, WidePensScaleAndInsideFrameStaysInTheBox) {
  gdi::ImageTarget target(64, 64);
  HDC dc = target.DC();
  {
    Selected pen(dc, CreatePen(PS_SOLID, 5, 0));
    MoveToEx(dc, 5, 10, nullptr);
    LineTo(dc, 55, 10);
  }
  EXPECT_NEAR(InkDown(target, 30, 0, 20), 5.0, 0.1);
  {
    Selected pen(dc, CreatePen(PS_INSIDEFRAME, 6, 0));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 20, 30, 50, 60);
  }
  EXPECT_EQ(target.Pixel(19, 45), kWhite);
  EXPECT_EQ(target.Pixel(20, 45), kBlack);
  EXPECT_EQ(target.Pixel(25, 45), kBlack);
  EXPECT_EQ(target.Pixel(26, 45), kWhite);
  EXPECT_EQ(target.Pixel(49, 45), kBlack);
  EXPECT_EQ(target.Pixel(50, 45), kWhite);
  EXPECT_EQ(target.Pixel(35, 59), kBlack);
  EXPECT_EQ(target.Pixel(35, 60), kWhite);
  // PS_NULL draws nothing.
  gdi::ImageTarget none(16, 16);
  SelectObject(none.DC(), GetStockObject(NULL_PEN));
  MoveToEx(none.DC(), 0, 5, nullptr);
  LineTo(none.DC(), 16, 5);
  EXPECT_EQ(InkAcross(none, 5, 0, 16), 0.0);
}

TEST(Brushes, HatchLinesAreEightPixelsApartWithBackgroundGaps) {
  struct Case {
    int hatch;
    bool (*ink)(int x, int y);
  } cases[] = {
      {HS_HORIZONTAL, [](int, int y) { return y % 8 == 0; }},
      {HS_VERTICAL, [](int x, int) { return x % 8 == 0; }},
      {HS_FDIAGONAL, [](int x, int y) { return (x - y) % 8 == 0; }},
      {HS_BDIAGONAL, [](int x, int y) { return (x + y) % 8 == 7; }},
      {HS_CROSS, [](int x, int y) { return x % 8 == 0 || y % 8 == 0; }},
      {HS_DIAGCROSS, [](int x, int y) { return (x - y) % 8 == 0 || (x + y) % 8 == 7; }},
  };
  const std::uint32_t blue = Rgb(RGB(0, 0, 255)), yellow = Rgb(RGB(255, 255, 0));
  for (const Case& c : cases) {
    for (int mode : {TRANSPARENT, OPAQUE}) {
      gdi::ImageTarget target(40, 40);
      HDC dc = target.DC();
      SetBkMode(dc, mode);
      SetBkColor(dc, RGB(255, 255, 0));
      HBRUSH hatch = CreateHatchBrush(c.hatch, RGB(0, 0, 255));
      RECT r{4, 4, 36, 36};
      FillRect(dc, &r, hatch);
      DeleteObject(hatch);
      for (int y = 4; y < 36; ++y)
        for (int x = 4; x < 36; ++x) {
          const std::uint32_t want = c.ink(x, y) ? blue : (mode == OPAQUE ? yellow : kWhite);
          ASSERT_EQ(target.Pixel(x, y), want) << "hatch " << c.hatch << " mode " << mode << " at " << x << "," << y;
        }
      EXPECT_EQ(target.Pixel(3, 8), kWhite) << "nothing outside the rectangle";
    }
  }
}

// Hatch lines lie on the surface's own 8-pixel grid whatever puts the fill there: every shape,
// a mapping that scales and moves the drawing, and a page played into the image at an offset
// and at half size. Every pixel the shape covers whole (where a solid fill of the same shape is
// solid) is ink exactly where the pattern has a line at that surface pixel, background elsewhere.
constexpr int kHatchW = 120, kHatchH = 100;

// A page of the image's size with a hatched fill over most of it, played into `at`. The page
// carries the background mode and colour dc has: a page plays with its own.
void PlayHatchedPage(HDC dc, HBRUSH brush, const RECT& at) {
  gdi::ImageTarget reference(kHatchW, kHatchH);
  const RECT frame{0, 0, GetDeviceCaps(reference.DC(), HORZSIZE) * 100, GetDeviceCaps(reference.DC(), VERTSIZE) * 100};
  HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  SetBkMode(rec, GetBkMode(dc));
  SetBkColor(rec, GetBkColor(dc));
  const RECT r{4, 6, 110, 93};
  FillRect(rec, &r, brush);
  const HENHMETAFILE page = CloseEnhMetaFile(rec);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(PlayEnhMetaFile(dc, page, &at));
  DeleteEnhMetaFile(page);
}

TEST(Brushes, HatchesLandOnTheSurfaceGridWhateverDrawsThem) {
  constexpr int W = kHatchW, H = kHatchH;
  using Draw = void (*)(HDC dc, HBRUSH brush);
  const struct {
    const char* name;
    Draw draw;
  } cases[] = {
      {"shapes in device pixels", [](HDC dc, HBRUSH brush) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         const HGDIOBJ old = SelectObject(dc, brush);
         Rectangle(dc, 3, 5, 40, 33);
         Ellipse(dc, 45, 4, 110, 44);
         const POINT tri[] = {{10, 50}, {60, 95}, {5, 95}};
         Polygon(dc, tri, 3);
         SelectObject(dc, old);
         RECT r{70, 55, 113, 97};
         FillRect(dc, &r, brush);
       }},
      {"a mapping of 2.5 units a pixel from a moved origin", [](HDC dc, HBRUSH brush) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 5, 5, nullptr);
         SetViewportExtEx(dc, 2, 2, nullptr);
         SetViewportOrgEx(dc, 3, 5, nullptr);
         RECT r{10, 10, 250, 200};
         FillRect(dc, &r, brush);
         SelectObject(dc, GetStockObject(NULL_PEN));
         const HGDIOBJ old = SelectObject(dc, brush);
         Ellipse(dc, 20, 20, 200, 190);
         SelectObject(dc, old);
       }},
      {"a page played at an offset", [](HDC dc, HBRUSH brush) { PlayHatchedPage(dc, brush, RECT{13, 7, 13 + W, 7 + H}); }},
      {"a page played at half size", [](HDC dc, HBRUSH brush) { PlayHatchedPage(dc, brush, RECT{5, 11, 5 + W / 2, 11 + H / 2}); }},
  };
  struct Pattern {
    int hatch;
    bool (*ink)(int x, int y);
  } patterns[] = {
      {HS_HORIZONTAL, [](int, int y) { return y % 8 == 0; }},
      {HS_VERTICAL, [](int x, int) { return x % 8 == 0; }},
      {HS_FDIAGONAL, [](int x, int y) { return (x - y) % 8 == 0; }},
      {HS_BDIAGONAL, [](int x, int y) { return (x + y) % 8 == 7; }},
      {HS_DIAGCROSS, [](int x, int y) { return (x - y) % 8 == 0 || (x + y) % 8 == 7; }},
  };
  const std::uint32_t blue = Rgb(RGB(0, 0, 255)), yellow = Rgb(RGB(255, 255, 0)), red = Rgb(RGB(255, 0, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gdi::ImageTarget solid(W, H);
    HBRUSH fill = CreateSolidBrush(RGB(255, 0, 0));
    SaveDC(solid.DC());
    c.draw(solid.DC(), fill);
    RestoreDC(solid.DC(), -1);
    DeleteObject(fill);
    for (const Pattern& p : patterns) {
      for (int mode : {TRANSPARENT, OPAQUE}) {
        gdi::ImageTarget hatched(W, H);
        HDC dc = hatched.DC();
        SaveDC(dc);
        SetBkMode(dc, mode);
        SetBkColor(dc, RGB(255, 255, 0));
        HBRUSH hatch = CreateHatchBrush(p.hatch, RGB(0, 0, 255));
        c.draw(dc, hatch);
        RestoreDC(dc, -1);
        DeleteObject(hatch);
        int covered = 0;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            if (solid.Pixel(x, y) != red) continue;
            ++covered;
            const std::uint32_t want = p.ink(x, y) ? blue : (mode == OPAQUE ? yellow : kWhite);
            ASSERT_EQ(hatched.Pixel(x, y), want) << "hatch " << p.hatch << " mode " << mode << " at " << x << "," << y;
          }
        ASSERT_GT(covered, 1500) << "the case fills";
      }
    }
  }
}

// FrameRect's border is one logical unit wide and high: one pixel in MM_TEXT, about 2.8 pixels
// on a page canvas of 0.1 mm units at 720 dpi, never less than a pixel when a unit is smaller.
// Where a unit covers whole pixels, the recorded call (four one-unit fills) plays back onto the
// same pixels as the direct call.
TEST(Brushes, FrameRectBorderIsOneLogicalUnitAndMatchesItsRecording) {
  struct Case {
    const char* name;
    SIZE window, viewport;
    POINT viewportOrg;
    RECT r;                  // logical
    float world;             // a world scale (GM_ADVANCED) when not 1
    int minSide, maxSide;    // border width in pixels on each side
    bool comparesRecording;  // a unit of at least a pixel: the recorded fills cover every side
  } cases[] = {
      {"one unit is one pixel", {1, 1}, {1, 1}, {0, 0}, {3, 4, 12, 10}, 1, 1, 1, true},
      {"0.1 mm at 720 dpi", {254, 254}, {720, 720}, {0, 0}, {10, 10, 100, 60}, 1, 2, 3, true},
      {"0.1 mm at 720 dpi, y up", {254, 254}, {720, -720}, {0, 190}, {10, 10, 100, 60}, 1, 2, 3, true},
      {"0.1 mm at 96 dpi", {254, 254}, {96, 96}, {0, 0}, {10, 10, 300, 200}, 1, 1, 1, false},
      {"a world scale of 3", {1, 1}, {1, 1}, {0, 0}, {2, 2, 20, 12}, 3, 3, 3, true},
  };
  constexpr int W = 300, H = 200;
  const COLORREF red = RGB(255, 0, 0);
  const auto draw = [&](HDC dc, const Case& c) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, c.window.cx, c.window.cy, nullptr);
    SetViewportExtEx(dc, c.viewport.cx, c.viewport.cy, nullptr);
    SetViewportOrgEx(dc, c.viewportOrg.X, c.viewportOrg.Y, nullptr);
    if (c.world != 1) {
      SetGraphicsMode(dc, GM_ADVANCED);
      const XFORM scale{c.world, 0, 0, c.world, 0, 0};
      SetWorldTransform(dc, &scale);
    }
    HBRUSH brush = CreateSolidBrush(red);
    EXPECT_EQ(FrameRect(dc, &c.r, brush), 1);
    DeleteObject(brush);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gdi::ImageTarget direct(W, H);
    draw(direct.DC(), c);
    POINT corners[2] = {{c.r.Left, c.r.Top}, {c.r.Right, c.r.Bottom}};
    LPtoDP(direct.DC(), corners, 2);
    const int L = std::min(corners[0].X, corners[1].X), R = std::max(corners[0].X, corners[1].X);
    const int T = std::min(corners[0].Y, corners[1].Y), B = std::max(corners[0].Y, corners[1].Y);
    const std::uint32_t R_ = Rgb(red);
    // Each side's width, counted inwards through the middle of the box; the hole and the
    // outside stay white.
    const int midX = (L + R) / 2, midY = (T + B) / 2;
    const auto run = [&](int x, int y, int dx, int dy) {
      int n = 0;
      while (direct.Pixel(x + n * dx, y + n * dy) == R_) ++n;
      return n;
    };
    const int sides[4] = {run(L, midY, 1, 0), run(R - 1, midY, -1, 0), run(midX, T, 0, 1), run(midX, B - 1, 0, -1)};
    for (int side : sides) {
      EXPECT_GE(side, c.minSide);
      EXPECT_LE(side, c.maxSide);
    }
    EXPECT_EQ(direct.Pixel(midX, midY), kWhite);
    EXPECT_EQ(direct.Pixel(L - 1, midY), kWhite);
    EXPECT_EQ(direct.Pixel(midX, B), kWhite);
    EXPECT_EQ(direct.Pixel(L, T), R_);
    EXPECT_EQ(direct.Pixel(R - 1, B - 1), R_);
    if (c.r.Left == 3) {  // one unit, one pixel: the exact ring
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
          const bool inBox = x >= 3 && x < 12 && y >= 4 && y < 10;
          const bool ring = inBox && (x == 3 || x == 11 || y == 4 || y == 9);
          ASSERT_EQ(direct.Pixel(x, y), ring ? R_ : kWhite) << x << "," << y;
        }
    }
    if (!c.comparesRecording) continue;
    gdi::ImageTarget reference(W, H);
    const RECT frame{0, 0, GetDeviceCaps(reference.DC(), HORZSIZE) * 100, GetDeviceCaps(reference.DC(), VERTSIZE) * 100};
    HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
    ASSERT_NE(rec, nullptr);
    draw(rec, c);
    HENHMETAFILE mf = CloseEnhMetaFile(rec);
    ASSERT_NE(mf, nullptr);
    gdi::ImageTarget played(W, H);
    const RECT whole{0, 0, W, H};
    EXPECT_TRUE(PlayEnhMetaFile(played.DC(), mf, &whole));
    DeleteEnhMetaFile(mf);
    int differ = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) differ += direct.Pixel(x, y) != played.Pixel(x, y);
    EXPECT_EQ(differ, 0);
  }
}

TEST(Shapes, AbsurdCoordinatesAndAFlatPlaybackLeaveTheContextWorking) {
  gdi::ImageTarget target(16, 16);
  HDC dc = target.DC();
  MoveToEx(dc, INT32_MIN, INT32_MIN, nullptr);
  EXPECT_TRUE(LineTo(dc, INT32_MAX, INT32_MAX));
  EXPECT_TRUE(Rectangle(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
  EXPECT_TRUE(Ellipse(dc, INT32_MIN, 0, INT32_MAX, 5));
  RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  FillRect(dc, &huge, Stock(WHITE_BRUSH));
  // A page image played into an empty rectangle: nothing to show, and the surface must survive.
  IntersectClipRect(dc, 0, 0, 8, 8);
  dc->State().Playback = gdi::Affine::Scale(0, 0);
  RECT r{0, 0, 16, 16};
  FillRect(dc, &r, Stock(BLACK_BRUSH));
  EXPECT_EQ(target.Pixel(0, 0), kWhite);
  dc->State().Playback = gdi::Affine{};
  FillRect(dc, &r, Stock(BLACK_BRUSH));
  EXPECT_EQ(target.Pixel(3, 3), kBlack) << "drawing still works";
  EXPECT_EQ(target.Pixel(9, 9), kWhite);
}

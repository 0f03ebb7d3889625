// Clips that are more than a rectangle (SelectClipPolygons) and the polygon fill mode.
#include <gtest/gtest.h>

#include <vector>

#include "Pixels.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"

using namespace coretest;

namespace {

// A five-pointed star drawn in one stroke: its centre is covered twice, inside by the winding
// rule and outside by the alternate one.
const std::vector<POINT> kStar = {{50, 5}, {78, 90}, {5, 37}, {95, 37}, {22, 90}};
// On row 50 the star's edges cross at about x = 23, 35, 65 and 77. The alternate rule fills 23 to
// 35 and 65 to 77 and leaves the centre open, while the winding rule fills the whole span.
constexpr int kCentreX = 50, kCentreY = 50;
constexpr int kPointX = 50, kPointY = 15;  // in one of the star's points

// Covers the whole 100 by 100 image under the default mapping, so the pixels that turn black are
// the ones the clip lets through.
void FillAll(HDC dc) {
  const RECT all{0, 0, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

TEST(ClipShapes, PolygonClipsToItsOwnShapeByItsFillRule) {
  struct Case {
    int FillMode;
    bool CentreInside;
  };
  for (const Case c : {Case{ALTERNATE, false}, Case{WINDING, true}}) {
    SCOPED_TRACE(c.FillMode);
    gdi::ImageTarget t(100, 100);
    HDC dc = t.DC();
    EXPECT_EQ(SelectClipPolygons(dc, {kStar}, c.FillMode, RGN_COPY), COMPLEXREGION);
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box, (RECT{5, 5, 95, 90}));
    FillAll(dc);
    EXPECT_EQ(t.Pixel(kPointX, kPointY), kBlack);
    EXPECT_EQ(t.Pixel(kCentreX, kCentreY), c.CentreInside ? kBlack : kWhite);
    EXPECT_EQ(t.Pixel(10, 80), kWhite) << "inside the box, outside the star";
    EXPECT_EQ(t.Pixel(97, 50), kWhite);
  }
}

TEST(ClipShapes, AndNarrowsDiffCutsOutAndBothFollowTheMapping) {
  gdi::ImageTarget t(100, 100);
  HDC dc = t.DC();
  // Logical units twice the pixels.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2, 2, nullptr);
  SetViewportExtEx(dc, 1, 1, nullptr);
  // Saved after the mapping but before the first clip call, so the restore below drops the clip
  // and keeps the doubled units.
  SaveDC(dc);
  IntersectClipRect(dc, 0, 0, 120, 200);  // pixels 0..59 across
  const std::vector<POINT> square = {{20, 20}, {180, 20}, {180, 180}, {20, 180}};  // pixels 10..89
  const std::vector<POINT> hole = {{80, 80}, {120, 80}, {120, 120}, {80, 120}};   // pixels 40..59
  // COMPLEXREGION is expected although the clip is still a plain rectangle, pixels 10..59 across
  // and 10..89 down, because a polygon took part in building it.
  EXPECT_EQ(SelectClipPolygons(dc, {square}, ALTERNATE, RGN_AND), COMPLEXREGION);
  EXPECT_EQ(SelectClipPolygons(dc, {hole}, ALTERNATE, RGN_DIFF), COMPLEXREGION);
  EXPECT_EQ(SelectClipPolygons(dc, {hole}, ALTERNATE, 6), ERROR);
  const RECT all{0, 0, 200, 200};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(t.Pixel(5, 50), kWhite);
  EXPECT_EQ(t.Pixel(10, 50), kBlack);
  EXPECT_EQ(t.Pixel(39, 50), kBlack);
  EXPECT_EQ(t.Pixel(40, 50), kWhite) << "the hole";
  EXPECT_EQ(t.Pixel(59, 59), kWhite);
  EXPECT_EQ(t.Pixel(50, 60), kBlack);
  EXPECT_EQ(t.Pixel(65, 50), kWhite) << "beyond the rectangle";
  // Restored: no clip at all.
  RestoreDC(dc, -1);
  SelectObject(dc, GetStockObject(GRAY_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 0, 0, 200, 200);
  EXPECT_EQ(t.Pixel(50, 50), 0x808080u);
  EXPECT_EQ(t.Pixel(95, 95), 0x808080u);
}

TEST(ClipShapes, UnionAndExclusiveOrCombineWithTheClipPixelByPixel) {
  // In logical units twice the pixels: the square a covers pixels 10..59, b 40..89.
  const std::vector<POINT> a = {{20, 20}, {120, 20}, {120, 120}, {20, 120}};
  const std::vector<POINT> b = {{80, 80}, {180, 80}, {180, 180}, {80, 180}};
  struct Case {
    const char* Name;
    bool ClipFirst;  // a as the clip before b is combined; else no clip at all
    int Mode;
    bool InA, InB, InBoth, InNeither;
  };
  // With no clip to start from, the existing region counts as everything: OR leaves it all
  // paintable and XOR punches b out. That is why InA is true in the last two rows, where a is not
  // selected at all.
  const Case cases[] = {
      {"a or b", true, RGN_OR, true, true, true, false},
      {"a xor b", true, RGN_XOR, true, true, false, false},
      {"everything or b", false, RGN_OR, true, true, true, true},
      {"everything xor b", false, RGN_XOR, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    gdi::ImageTarget t(100, 100);
    HDC dc = t.DC();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 2, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    if (c.ClipFirst) SelectClipPolygons(dc, {a}, ALTERNATE, RGN_COPY);
    EXPECT_EQ(SelectClipPolygons(dc, {b}, ALTERNATE, c.Mode), COMPLEXREGION);
    const RECT all{0, 0, 200, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const auto at = [&](int x, int y) { return t.Pixel(x, y) == kBlack; };
    // The sample points split the image by region: (20, 20) lies only in a, (80, 80) only in b,
    // (50, 50) in the overlap 40..59, and the two opposite corners in neither.
    EXPECT_EQ(at(20, 20), c.InA);
    EXPECT_EQ(at(10, 59), c.InA) << "a's last row";
    EXPECT_EQ(at(80, 80), c.InB);
    EXPECT_EQ(at(89, 89), c.InB) << "b's last pixel";
    EXPECT_EQ(at(50, 50), c.InBoth);
    EXPECT_EQ(at(20, 80), c.InNeither);
    EXPECT_EQ(at(80, 20), c.InNeither);
    // These checks suit only the rows with a bounded clip; without one, (90, 90) would be painted.
    // XOR has the same box as OR, since the overlap it removes touches no outer edge of the pair.
    if (c.ClipFirst) {
      RECT box;
      GetClipBox(dc, &box);
      EXPECT_EQ(box, (RECT{20, 20, 180, 180})) << "both squares, in logical units";
      EXPECT_EQ(at(90, 90), false) << "past b";
    }
  }
}

TEST(ClipShapes, RemovingTheClipRemovesItsShapes) {
  gdi::ImageTarget t(100, 100);
  HDC dc = t.DC();
  SelectClipPolygons(dc, {kStar}, WINDING, RGN_COPY);
  SelectClipRgn(dc, nullptr);
  FillAll(dc);
  // This pixel is inside the star's box but outside the star, so it turns black only if the shape
  // is gone too.
  EXPECT_EQ(t.Pixel(10, 80), kBlack);
}

TEST(ClipShapes, PolygonsFillByThePolyFillMode) {
  gdi::ImageTarget t(100, 100);
  HDC dc = t.DC();
  EXPECT_EQ(GetPolyFillMode(dc), ALTERNATE);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, kStar.data(), 5);
  EXPECT_EQ(t.Pixel(kCentreX, kCentreY), kWhite);
  EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
  // An invalid mode returns 0 and leaves WINDING in force, as the black centre after the second
  // drawing shows. Both drawings go to the same image, so the centre has to be read as white
  // before this point.
  EXPECT_EQ(SetPolyFillMode(dc, 7), 0);
  Polygon(dc, kStar.data(), 5);
  EXPECT_EQ(t.Pixel(kCentreX, kCentreY), kBlack);
  EXPECT_EQ(t.Pixel(kPointX, kPointY), kBlack);
}

}  // namespace

/*
 * Checks how device contexts turn logical coordinates into device pixels and back, across mapping
 * modes, extents, origins and world transforms. The tests mostly walk tables of cases: they set up
 * a mapping on an in-memory image or a reference context, convert a point or read the extents
 * back, and compare with worked values. The page test also draws through the mapping and reads the
 * pixels, so conversion and drawing have to agree. The mapping mode is set before the extents,
 * because a fixed mode keeps its own extents whatever is asked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "Pixels.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"

using namespace coretest;

namespace {

// A4 at the resolutions the page canvases meet, in whole device pixels.
struct PageDevice {
  int dpi, width, height;
};
// A4 is 210 by 297 mm, and each size is cut down to whole pixels, not rounded: 210 mm at 96 dpi is
// 793.7 and gives 793, 297 mm at 300 dpi is 3507.9 and gives 3507.
constexpr PageDevice kA4[] = {{96, 793, 1122}, {300, 2480, 3507}, {720, 5952, 8418}};
constexpr int kPageW = 2099, kPageH = 2969;  // 0.1 mm

// Round to nearest, halves up, for non-negative values only: the expectation, computed apart
// from the code under test.
std::int64_t Expected(std::int64_t logical, std::int64_t viewport, std::int64_t window) {
  // Adding half the divisor before dividing rounds to nearest, and doubling both sides keeps that
  // half whole when window is odd. For 150 with 793 over 2099 this is (237900 + 2099) / 4198 = 57,
  // from 56.67. Integer division cuts towards zero, which is why negative values are excluded.
  return (2 * logical * viewport + window) / (2 * window);
}

void MapLikePageCanvas(HDC dc, const PageDevice& d) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, kPageW, kPageH, nullptr);
  SetViewportExtEx(dc, d.width, d.height, nullptr);
}

}  // namespace

TEST(Mapping, PageUnitLandsOnTheDevicePixelTheFormulaGives) {
  const POINT pagePoints[] = {{0, 0}, {1, 1}, {3, 7}, {150, 700}, {1049, 1484}, {1950, 2900}, {2098, 2968}, {2099, 2969}};
  for (const PageDevice& d : kA4) {
    for (const POINT& p : pagePoints) {
      // A new image for each point, because the previous cross would leave black pixels behind and
      // its moved origin would shift the conversion checked first.
      gdi::ImageTarget target(64, 64, d.dpi, d.dpi);
      HDC dc = target.DC();
      MapLikePageCanvas(dc, d);
      const std::int64_t ex = Expected(p.X, d.width, kPageW), ey = Expected(p.Y, d.height, kPageH);
      POINT q = p;
      ASSERT_TRUE(LPtoDP(dc, &q, 1));
      EXPECT_EQ(q.X, ex) << d.dpi << " dpi, x " << p.X;
      EXPECT_EQ(q.Y, ey) << d.dpi << " dpi, y " << p.Y;

      // Drawn: a hairline cross at the page point, with the device origin moved so that the
      // expected pixel is (32, 32) of the image.
      SetViewportOrgEx(dc, 32 - static_cast<int>(ex), 32 - static_cast<int>(ey), nullptr);
      // Twenty logical units are about 7.6 pixels at 96 dpi, the coarsest device here, so each arm
      // reaches past the three pixels checked below even though LineTo leaves out its end point.
      MoveToEx(dc, p.X - 20, p.Y, nullptr);
      LineTo(dc, p.X + 20, p.Y);
      MoveToEx(dc, p.X, p.Y - 20, nullptr);
      LineTo(dc, p.X, p.Y + 20);
      const std::string where = std::to_string(d.dpi) + " dpi at " + std::to_string(p.X) + "," + std::to_string(p.Y);
      for (int k = -3; k <= 3; ++k) {
        EXPECT_EQ(target.Pixel(32 + k, 32), kBlack) << where;
        EXPECT_EQ(target.Pixel(32, 32 + k), kBlack) << where;
      }
      for (const POINT off : {POINT{-1, -1}, POINT{1, 1}, POINT{-1, 1}, POINT{1, -1}})
        EXPECT_EQ(target.Pixel(32 + off.X, 32 + off.Y), kWhite) << where << ": one pixel wide";
    }
  }
}

TEST(Mapping, RoundsHalvesAwayFromZeroBothWaysAndWithNegativeExtents) {
  // Two cases guard the arithmetic itself: 1000000 * 7013 exceeds 32 bits before it is divided,
  // and -2147483647 at unit scale has to come through the rounding step without overflow.
  struct Case {
    POINT windowOrg;
    SIZE windowExt;
    POINT viewportOrg;
    SIZE viewportExt;
    int logical, device;  // LPtoDP(logical) == device on both axes
  } cases[] = {
      {{0, 0}, {2, 2}, {0, 0}, {1, 1}, 1, 1},        // 0.5
      {{0, 0}, {2, 2}, {0, 0}, {1, 1}, -1, -1},      // -0.5
      {{0, 0}, {2, 2}, {0, 0}, {1, 1}, 3, 2},        // 1.5
      {{0, 0}, {2, 2}, {0, 0}, {1, 1}, -3, -2},      // -1.5
      {{0, 0}, {2, 2}, {0, 0}, {-1, -1}, 1, -1},     // negative extent: -0.5
      {{0, 0}, {-2, -2}, {0, 0}, {1, 1}, 3, -2},     // -1.5
      {{1, 1}, {2, 2}, {10, 10}, {1, 1}, 0, 9},      // (0 - 1) / 2 = -0.5 -> -1, + 10
      {{0, 0}, {3, 3}, {0, 0}, {1, 1}, 4, 1},        // 1.333
      {{0, 0}, {3, 3}, {0, 0}, {1, 1}, 5, 2},        // 1.667
      {{0, 0}, {2969, 2969}, {0, 0}, {7013, 7013}, 1000000, 2362075},  // needs 64 bits
      {{0, 0}, {1, 1}, {0, 0}, {1, 1}, -2147483647, -2147483647},
  };
  gdi::ImageTarget target(8, 8);
  HDC dc = target.DC();
  SetMapMode(dc, MM_ANISOTROPIC);
  for (const Case& c : cases) {
    SetWindowOrgEx(dc, c.windowOrg.X, c.windowOrg.Y, nullptr);
    SetWindowExtEx(dc, c.windowExt.cx, c.windowExt.cy, nullptr);
    SetViewportOrgEx(dc, c.viewportOrg.X, c.viewportOrg.Y, nullptr);
    SetViewportExtEx(dc, c.viewportExt.cx, c.viewportExt.cy, nullptr);
    POINT p{c.logical, c.logical};
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(p.X, c.device) << c.logical << " over " << c.windowExt.cx << "/" << c.viewportExt.cx;
    EXPECT_EQ(p.Y, c.device);
  }

  struct Back {
    SIZE windowExt, viewportExt;
    int device, logical;  // DPtoLP(device) == logical
  } back[] = {
      {{1, 1}, {2, 2}, 1, 1},   {{1, 1}, {2, 2}, -1, -1},  {{1, 1}, {2, 2}, 3, 2},
      {{1, 1}, {-2, -2}, 3, -2}, {{-1, -1}, {2, 2}, -1, 1}, {{2099, 2969}, {793, 1122}, 793, 2099},
  };
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  for (const Back& c : back) {
    SetWindowExtEx(dc, c.windowExt.cx, c.windowExt.cy, nullptr);
    SetViewportExtEx(dc, c.viewportExt.cx, c.viewportExt.cy, nullptr);
    POINT p{c.device, c.device};
    ASSERT_TRUE(DPtoLP(dc, &p, 1));
    // Only x is compared, because one expected value cannot serve both axes in the last case: 793
    // * 2099 / 793 is 2099, while 793 * 2969 / 1122 rounds to 2098.
    EXPECT_EQ(p.X, c.logical) << c.device;
  }
}

TEST(Mapping, FixedModesTakeTheirExtentsFromTheDeviceSize) {
  gdi::DeviceCaps caps;
  caps.HorzRes = 2480, caps.VertRes = 3508, caps.HorzSizeMM = 210, caps.VertSizeMM = 297;
  caps.LogPixelsX = caps.LogPixelsY = 300;
  auto dc = CreateReferenceContext(caps);
  // Each window extent is the device's millimetre size expressed in the mode's unit and rounded:
  // 210 mm is 2100 tenths of a millimetre, 827 hundredths of an inch, and about 11905.5 twips,
  // giving 11906.
  struct Case {
    int mode;
    SIZE window;
  } cases[] = {
      {MM_LOMETRIC, {2100, 2970}},  {MM_HIMETRIC, {21000, 29700}}, {MM_LOENGLISH, {827, 1169}},
      {MM_HIENGLISH, {8268, 11693}}, {MM_TWIPS, {11906, 16838}},
  };
  for (const Case& c : cases) {
    SetMapMode(dc.get(), c.mode);
    SIZE w, v;
    GetWindowExtEx(dc.get(), &w);
    GetViewportExtEx(dc.get(), &v);
    EXPECT_EQ(w, c.window) << c.mode;
    EXPECT_EQ(v, (SIZE{2480, -3508})) << "y grows upwards in mode " << c.mode;
    // The extents cannot be changed in a fixed mode.
    EXPECT_TRUE(SetWindowExtEx(dc.get(), 5, 5, nullptr));
    GetWindowExtEx(dc.get(), &w);
    EXPECT_EQ(w, c.window);
  }
  SetMapMode(dc.get(), MM_LOMETRIC);
  POINT p{1000, -1000};  // 100 mm right, 100 mm down
  LPtoDP(dc.get(), &p, 1);
  // 1000 * 2480 / 2100 is 1180.95 and -1000 * -3508 / 2970 is 1181.14, so both round to 1181. The
  // negative viewport extent turns the negative logical y into a positive device y.
  EXPECT_EQ(p, (POINT{1181, 1181}));

  SetMapMode(dc.get(), MM_TEXT);
  SIZE w;
  SetWindowExtEx(dc.get(), 7, 7, nullptr);
  GetWindowExtEx(dc.get(), &w);
  EXPECT_EQ(w, (SIZE{1, 1})) << "MM_TEXT keeps unit extents";
}

TEST(Mapping, IsotropicShrinksTheViewportOnTheLongerAxis) {
  auto dc = CreateReferenceContext(gdi::ScreenCaps());
  SetMapMode(dc.get(), MM_ISOTROPIC);
  SIZE v;
  SetWindowExtEx(dc.get(), 1000, 1000, nullptr);
  // A unit must be equally long on both axes, so the axis with the larger scale gives way and each
  // keeps its sign: of 0.5 and 0.2 pixels per unit the smaller wins, giving 200 and -200. The
  // window extent has to be set first, because the shrinking is worked out against it.
  SetViewportExtEx(dc.get(), 500, -200, nullptr);
  GetViewportExtEx(dc.get(), &v);
  EXPECT_EQ(v, (SIZE{200, -200}));
  SetViewportExtEx(dc.get(), -300, 900, nullptr);
  GetViewportExtEx(dc.get(), &v);
  EXPECT_EQ(v, (SIZE{-300, 300}));
  // Anisotropic leaves the extents as given.
  SetMapMode(dc.get(), MM_ANISOTROPIC);
  SetViewportExtEx(dc.get(), 500, -200, nullptr);
  GetViewportExtEx(dc.get(), &v);
  EXPECT_EQ(v, (SIZE{500, -200}));
  EXPECT_FALSE(SetViewportExtEx(dc.get(), 0, 5, nullptr)) << "a zero extent cannot be inverted";
}

TEST(Mapping, IsotropicSquaresUnitsByTheDevicesMillimetresPerPixel) {
  // Devices whose pixels are not square, or whose size answers do not follow their logical
  // resolution: one unit is as many millimetres in x as in y by HORZSIZE / HORZRES and
  // VERTSIZE / VERTRES.
  struct Case {
    const char* Name;
    int HorzRes, VertRes, HorzMM, VertMM, DpiX, DpiY;
    SIZE Asked, Expected;
  } cases[] = {
      // 0.2 mm wide, 0.1 mm high pixels, logical resolution square: 1000 units across 500 px
      // are 0.1 mm each, so 1000 units down are 1000 px.
      {"tall pixels", 1000, 2000, 200, 200, 96, 96, {500, 2000}, {500, 1000}},
      {"tall pixels, other axis", 1000, 2000, 200, 200, 96, 96, {900, 1000}, {500, 1000}},
      // Square by resolution and by size alike: as before.
      {"square", 1920, 1080, 508, 286, 96, 96, {500, -200}, {200, -200}},
      // A printer whose sizes say 600 x 300 dpi while it claims 600 x 600.
      {"sizes disagree with the resolution", 4800, 2400, 203, 203, 600, 600, {1000, 1000}, {1000, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    gdi::DeviceCaps caps = gdi::ScreenCaps();
    caps.HorzRes = caps.PhysicalWidth = c.HorzRes;
    caps.VertRes = caps.PhysicalHeight = c.VertRes;
    caps.HorzSizeMM = c.HorzMM;
    caps.VertSizeMM = c.VertMM;
    // The logical resolution must not steer the result. In the printer row it is 600 both ways,
    // yet y is halved, because the pixels measure 203 / 2400 = 0.085 mm down against 203 / 4800 =
    // 0.042 mm across.
    caps.LogPixelsX = c.DpiX;
    caps.LogPixelsY = c.DpiY;
    auto dc = CreateReferenceContext(caps);
    SetMapMode(dc.get(), MM_ISOTROPIC);
    SetWindowExtEx(dc.get(), 1000, 1000, nullptr);
    SetViewportExtEx(dc.get(), c.Asked.cx, c.Asked.cy, nullptr);
    SIZE v;
    GetViewportExtEx(dc.get(), &v);
    EXPECT_EQ(v, c.Expected);
  }
}

TEST(Mapping, WorldTransformOnlyInAdvancedModeAndComposedInOrder) {
  auto dc = CreateReferenceContext(gdi::ScreenCaps());
  HDC h = dc.get();
  const XFORM scale2{2, 0, 0, 2, 0, 0};
  const XFORM shift10{1, 0, 0, 1, 10, 0};
  EXPECT_FALSE(SetWorldTransform(h, &scale2)) << "GM_COMPATIBLE has no world transform";
  ASSERT_EQ(SetGraphicsMode(h, GM_ADVANCED), GM_COMPATIBLE);

  struct Case {
    DWORD mode;
    int expectedX;  // of logical (1, 0)
  } cases[] = {{MWT_LEFTMULTIPLY, 22}, {MWT_RIGHTMULTIPLY, 12}, {MWT_IDENTITY, 1}};
  for (const Case& c : cases) {
    // Setting the scale again for each case keeps the products from piling up. With the shift
    // first, x = 1 gives (1 + 10) * 2 = 22; with the scale first, 1 * 2 + 10 = 12; MWT_IDENTITY
    // ignores the given transform and resets the world, giving 1.
    ASSERT_TRUE(SetWorldTransform(h, &scale2));
    ASSERT_TRUE(ModifyWorldTransform(h, &shift10, c.mode));
    POINT p{1, 0};
    LPtoDP(h, &p, 1);
    EXPECT_EQ(p.X, c.expectedX) << c.mode;
    ASSERT_TRUE(DPtoLP(h, &p, 1));
    EXPECT_EQ(p, (POINT{1, 0})) << "DPtoLP inverts the world transform too";
  }
  // A quarter turn.
  const XFORM turn{0, 1, -1, 0, 0, 0};
  ASSERT_TRUE(SetWorldTransform(h, &turn));
  POINT p{10, 0};
  LPtoDP(h, &p, 1);
  EXPECT_EQ(p, (POINT{0, 10}));
  EXPECT_EQ(SetGraphicsMode(h, GM_COMPATIBLE), 0) << "refused while the world is not identity";
  // Its determinant is 1 * 1 - 1 * 1 = 0, so it has no inverse and device points could not be
  // mapped back.
  const XFORM singular{1, 1, 1, 1, 0, 0};
  EXPECT_FALSE(SetWorldTransform(h, &singular));
  XFORM now;
  GetWorldTransform(h, &now);
  EXPECT_EQ(now.eM12, 1.0f);
}

// CombineTransform applies its first transform first; the result may go over either input, and
// it composes as ModifyWorldTransform does.
TEST(Mapping, CombineTransformAppliesTheFirstThenTheSecond) {
  const XFORM scale{2, 0, 0, 3, 0, 0};
  const XFORM shift{1, 0, 0, 1, 10, 20};
  const XFORM turn{0, 1, -1, 0, 0, 0};  // a quarter turn: (x, y) -> (-y, x)
  // Points are row vectors: eM11 and eM21 feed x, eM12 and eM22 feed y. The matrices hold small
  // whole numbers, which floats represent exactly, so the results can be compared for equality.
  const auto apply = [](const XFORM& x, double px, double py) {
    return std::pair<double, double>{px * x.eM11 + py * x.eM21 + x.eDx, px * x.eM12 + py * x.eM22 + x.eDy};
  };
  struct Case {
    XFORM a, b;
    std::pair<double, double> of12;  // where (1, 2) goes
  } cases[] = {
      {scale, shift, {12, 26}},  // scaled, then shifted
      {shift, scale, {22, 66}},  // shifted, then scaled
      {turn, shift, {8, 21}},    // (1, 2) -> (-2, 1) -> (8, 21)
      {shift, turn, {-22, 11}},  // (1, 2) -> (11, 22) -> (-22, 11)
  };
  for (const Case& c : cases) {
    XFORM out;
    ASSERT_TRUE(CombineTransform(&out, &c.a, &c.b));
    EXPECT_EQ(apply(out, 1, 2), c.of12);
    EXPECT_EQ(apply(out, 1, 2), apply(c.b, apply(c.a, 1, 2).first, apply(c.a, 1, 2).second));
    // Writing over an input works only if its fields are read before they are overwritten.
    // Separate copies leave c.a and c.b intact for the other call.
    XFORM inA = c.a, inB = c.b;
    ASSERT_TRUE(CombineTransform(&inA, &inA, &c.b));
    ASSERT_TRUE(CombineTransform(&inB, &c.a, &inB));
    EXPECT_EQ(apply(inA, 1, 2), c.of12) << "into its first input";
    EXPECT_EQ(apply(inB, 1, 2), c.of12) << "into its second input";
  }
  XFORM out;
  EXPECT_FALSE(CombineTransform(nullptr, &scale, &shift));
  EXPECT_FALSE(CombineTransform(&out, nullptr, &shift));
  EXPECT_FALSE(CombineTransform(&out, &scale, nullptr));

  // MWT_LEFTMULTIPLY puts the given transform first.
  auto ref = CreateReferenceContext(gdi::ScreenCaps());
  SetGraphicsMode(ref.get(), GM_ADVANCED);
  SetWorldTransform(ref.get(), &turn);
  ModifyWorldTransform(ref.get(), &shift, MWT_LEFTMULTIPLY);
  XFORM world, combined;
  GetWorldTransform(ref.get(), &world);
  CombineTransform(&combined, &shift, &turn);
  // Both send (1, 2) through the shift to (11, 22) and then through the turn to (-22, 11).
  EXPECT_EQ(apply(world, 1, 2), apply(combined, 1, 2));
}

TEST(Mapping, DeviceCapsAnswerFromTheDevice) {
  gdi::ImageTarget image(800, 600, 96, 96);
  // The millimetre sizes follow from pixels and resolution: 800 / 96 * 25.4 is 211.7 and gives
  // 212, while 600 pixels are 158.75 mm and give 159. NUMCOLORS is -1 for devices with more than 8
  // bits per pixel.
  struct Case {
    int index, expected;
  } cases[] = {{HORZRES, 800}, {VERTRES, 600}, {LOGPIXELSX, 96}, {HORZSIZE, 212}, {VERTSIZE, 159},
               {TECHNOLOGY, DT_RASDISPLAY}, {BITSPIXEL, 32}, {NUMCOLORS, -1}};
  for (const Case& c : cases) EXPECT_EQ(GetDeviceCaps(image.DC(), c.index), c.expected) << c.index;
  EXPECT_NE(GetDeviceCaps(image.DC(), RASTERCAPS) & RC_STRETCHDIB, 0);
  EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 0);
  EXPECT_EQ(GetDeviceCaps(GetScreenDC(), LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(GetScreenDC(), HORZRES), 1920);
}

// TCanvas: what it selects into its context and when, and what its drawing calls leave on a
// real raster target.
#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/vcl/Graphics.h"
#include "tests/vcl/graphics/Fixtures.h"

namespace {

// Untouched pixels of a target read as this, so a test can tell painted from unpainted.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// 0x00BBGGRR -> gdi::ImageTarget::Pixel's 0x00RRGGBB.
std::uint32_t Px(TColor c) {
  // Resolves system colours such as clBtnFace before the bytes are swapped. clRed is 0x0000FF
  // here; its red byte moves up 16 bits and gives 0xFF0000.
  const COLORREF v = ColorToRGB(c);
  return (static_cast<std::uint32_t>(GetRValue(v)) << 16) | (static_cast<std::uint32_t>(GetGValue(v)) << 8) |
         GetBValue(v);
}

// Follows one canvas through operations that each need one more object. After each step the object
// just needed must be the canvas's own, while those not needed yet are still stock, so the order
// of the calls matters.
TEST(TCanvasTest, NothingIsSelectedBeforeAnOperationNeedsIt) {
  gdi::ImageTarget t(40, 20);
  TCanvas c;
  c.SetHandle(t.DC());
  // Changing the font with a context attached must not select it; the colour shows up only at the
  // TextOut below.
  c.Font()->SetColor(clRed);
  c.MoveTo(1, 1);  // needs the context only
  EXPECT_TRUE(GetCurrentObject(t.DC(), OBJ_FONT)->IsStock());
  EXPECT_TRUE(GetCurrentObject(t.DC(), OBJ_PEN)->IsStock());
  EXPECT_TRUE(GetCurrentObject(t.DC(), OBJ_BRUSH)->IsStock());

  c.FillRect(Rect(0, 0, 2, 2));  // a fill: the brush alone
  EXPECT_EQ(GetCurrentObject(t.DC(), OBJ_BRUSH), c.Brush()->Handle());
  EXPECT_TRUE(GetCurrentObject(t.DC(), OBJ_FONT)->IsStock());
  EXPECT_TRUE(GetCurrentObject(t.DC(), OBJ_PEN)->IsStock());

  c.LineTo(5, 5);  // a line: the pen
  EXPECT_EQ(GetCurrentObject(t.DC(), OBJ_PEN), c.Pen()->Handle());
  EXPECT_TRUE(GetCurrentObject(t.DC(), OBJ_FONT)->IsStock());

  c.TextOut(0, 0, u"x");  // text: the font, and its colour as the text colour
  EXPECT_EQ(GetCurrentObject(t.DC(), OBJ_FONT), c.Font()->Handle());
  EXPECT_EQ(GetTextColor(t.DC()), ColorToRGB(clRed));
}

TEST(TCanvasTest, BrushDecidesBackgroundModeAndColour) {
  struct Case {
    const char* What;
    TBrushStyle Style;
    TColor Color;
    int Mode;
  } cases[] = {{"clear", bsClear, clWhite, TRANSPARENT},
               {"solid", bsSolid, clYellow, OPAQUE},
               {"system colour", bsSolid, clBtnFace, OPAQUE},
               {"hatched", bsCross, clBlue, OPAQUE}};
  for (const Case& k : cases) {
    // A new target and canvas for each case, so no mode or colour carries over from the one
    // before.
    gdi::ImageTarget t(40, 20);
    TCanvas c;
    c.SetHandle(t.DC());
    c.Brush()->SetColor(k.Color);
    // The style goes after the colour because colouring a clear brush makes it solid. The other
    // way round, the "clear" case would come out OPAQUE.
    c.Brush()->SetStyle(k.Style);
    // A background colour that no case expects, so a match below has to come from the canvas.
    SetBkColor(t.DC(), RGB(1, 2, 3));
    c.TextOut(0, 0, u"A");
    EXPECT_EQ(GetBkMode(t.DC()), k.Mode) << k.What;
    // With a clear brush only the mode is checked, not the background colour.
    if (k.Mode == OPAQUE) {
      EXPECT_EQ(GetBkColor(t.DC()), ColorToRGB(k.Color)) << k.What;
    }
  }
}

// Alters brush and font between drawing calls on one context. Each change must replace what the
// canvas selected earlier, both in the context's state and in the pixels.
TEST(TCanvasTest, ChangesAfterAnOperationReachTheNextOne) {
  gdi::ImageTarget t(60, 20);
  TCanvas c;
  c.SetHandle(t.DC());
  c.Brush()->SetColor(clRed);
  c.FillRect(Rect(0, 0, 10, 10));
  c.Brush()->SetColor(clBlue);
  c.FillRect(Rect(10, 0, 20, 10));
  c.Brush()->SetStyle(bsClear);
  c.TextOut(30, 0, u"A");
  EXPECT_EQ(GetBkMode(t.DC()), TRANSPARENT);
  c.Brush()->SetColor(clLime);  // colouring a clear brush makes it solid again
  c.TextOut(30, 0, u"A");
  EXPECT_EQ(GetBkMode(t.DC()), OPAQUE);
  EXPECT_EQ(GetBkColor(t.DC()), ColorToRGB(clLime));
  EXPECT_EQ(t.Pixel(5, 5), Px(clRed));
  EXPECT_EQ(t.Pixel(15, 5), Px(clBlue));

  // Width at the starting font height, the base for the comparison after the change. If it were
  // 40, the larger font would have to measure more than 60.
  const int small = c.TextWidth(u"ABCABC");
  c.Font()->SetHeight(-24);
  EXPECT_GT(c.TextWidth(u"ABCABC"), small * 3 / 2) << "the larger font was not selected before measuring";
  c.Font()->SetColor(clGreen);
  c.TextOut(0, 0, u"A");
  EXPECT_EQ(GetTextColor(t.DC()), ColorToRGB(clGreen));

  // Someone else selected into the context: Refresh makes the canvas select its own again.
  SelectObject(t.DC(), GetStockObject(WHITE_BRUSH));
  c.Refresh();
  c.FillRect(Rect(20, 0, 30, 10));
  // Lime is the canvas's own brush. Had the stock brush stayed selected, this pixel would be
  // white.
  EXPECT_EQ(t.Pixel(25, 5), Px(clLime));
}

TEST(TCanvasTest, PenModeBecomesTheRasterOperation) {
  struct Case {
    TPenMode Mode;
    int Rop2;
  } cases[] = {{pmCopy, R2_COPYPEN}, {pmXor, R2_XORPEN}, {pmNot, R2_NOT}, {pmNop, R2_NOP}, {pmBlack, R2_BLACK},
               {pmWhite, R2_WHITE},  {pmNotCopy, 4},     {pmMask, 9},     {pmNotXor, 10}};
  for (const Case& k : cases) {
    gdi::ImageTarget t(10, 10);
    TCanvas c;
    c.SetHandle(t.DC());
    c.Pen()->SetMode(k.Mode);
    // The line makes the canvas put its pen in place; the raster operation is read from the
    // context afterwards.
    c.LineTo(3, 3);
    EXPECT_EQ(t.DC()->State().Rop2, k.Rop2) << k.Mode;
  }
}

// Moves one canvas between two contexts. The first must hold no canvas objects once the handle
// changes, and the second gets the same brush without it being set again.
TEST(TCanvasTest, AnotherContextGetsTheObjectsAndTheOldOneGetsStockBack) {
  gdi::ImageTarget a(20, 20), b(20, 20);
  TCanvas c;
  c.SetHandle(a.DC());
  c.Brush()->SetColor(clRed);
  // A rectangle needs both pen and brush, so both are in the first context before the switch.
  c.Rectangle(0, 0, 5, 5);
  EXPECT_EQ(GetCurrentObject(a.DC(), OBJ_BRUSH), c.Brush()->Handle());
  c.SetHandle(b.DC());
  // Checked before anything is drawn on the second context: the change of handle itself gives the
  // stock objects back.
  EXPECT_TRUE(GetCurrentObject(a.DC(), OBJ_BRUSH)->IsStock());
  EXPECT_TRUE(GetCurrentObject(a.DC(), OBJ_PEN)->IsStock());
  c.Rectangle(0, 0, 5, 5);
  EXPECT_EQ(GetCurrentObject(b.DC(), OBJ_BRUSH), c.Brush()->Handle());
  // The rectangle covers pixels 0 to 4 and the pen draws its border, so (2, 2) shows the brush.
  EXPECT_EQ(b.Pixel(2, 2), Px(clRed));
  // Handle() is for direct calls: everything is in place when it returns.
  c.SetHandle(a.DC());
  // No drawing call comes between SetHandle and the checks, so asking for the handle has to select
  // font, pen and brush by itself.
  HDC dc = c.Handle();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), c.Font()->Handle());
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), c.Pen()->Handle());
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), c.Brush()->Handle());

  // A canvas that was never given a context reports no handle, and drawing on it throws.
  TCanvas none;
  EXPECT_FALSE(none.HandleAllocated());
  EXPECT_THROW(none.Rectangle(0, 0, 1, 1), EInvalidOperation);
}

TEST(TCanvasTest, TextOutMovesThePenByTheTextWidth) {
  gdi::ImageTarget t(200, 40);
  TCanvas c;
  c.SetHandle(t.DC());
  const String text = u"日本語abc";
  const int w = c.TextWidth(text);
  EXPECT_GT(w, 0);
  c.TextOut(10, 7, text);
  // Only X advances, by the measured width; Y stays at the 7 that was passed in.
  EXPECT_EQ(c.PenPos(), Point(10 + w, 7));
  // With TA_UPDATECP the text starts at the pen and the call itself moves it.
  SetTextAlign(t.DC(), TA_UPDATECP);
  c.SetPenPos(Point(20, 3));
  // The 0, 0 given here is ignored in this mode; the text starts at (20, 3).
  c.TextOut(0, 0, text);
  EXPECT_EQ(c.PenPos().Y, 3);
  // One pixel of difference is allowed between the measured width and the context's own advance.
  // With w = 60, any X from 79 to 81 passes.
  EXPECT_NEAR(c.PenPos().X, 20 + w, 1);
}

TEST(TCanvasTest, ShapesAndFillsLeaveTheirColours) {
  gdi::ImageTarget t(100, 60);
  TCanvas c;
  c.SetHandle(t.DC());
  c.Pen()->SetColor(clBlue);
  c.Brush()->SetColor(clYellow);
  c.Rectangle(10, 10, 40, 40);
  // The rectangle covers columns 10 to 39. Column 10 is the pen's border, 25 the brush's inside,
  // and 40 is already outside.
  EXPECT_EQ(t.Pixel(10, 25), Px(clBlue));
  EXPECT_EQ(t.Pixel(25, 25), Px(clYellow));
  EXPECT_EQ(t.Pixel(40, 25), kWhite) << "right edge is exclusive";

  c.Brush()->SetColor(clRed);
  c.FrameRect(Rect(50, 10, 70, 30));  // with the brush, one pixel wide
  EXPECT_EQ(t.Pixel(50, 20), Px(clRed));
  // The middle stays white because FrameRect draws just the border and does not fill.
  EXPECT_EQ(t.Pixel(60, 20), kWhite);

  // Without a pen the ellipse is painted by the brush alone; the pixel checked is the centre of
  // its box.
  c.Pen()->SetStyle(psClear);
  c.Ellipse(70, 30, 100, 60);
  EXPECT_EQ(t.Pixel(85, 45), Px(clRed));

  c.Brush()->SetStyle(bsClear);
  c.Pen()->SetStyle(psSolid);
  c.Pen()->SetColor(clGreen);
  c.Polygon({Point(10, 50), Point(30, 50), Point(20, 58)});
  // The triangle narrows from y = 50 down to its tip at (20, 58), so (20, 53) lies inside it and
  // clear of the outline.
  EXPECT_EQ(t.Pixel(20, 53), kWhite) << "a clear brush leaves the inside alone";
}

TEST(TCanvasTest, TextRectClipsToItsRectangle) {
  gdi::ImageTarget t(120, 60);
  TCanvas c;
  c.SetHandle(t.DC());
  // Glyphs of this height do not fit in a rectangle 20 pixels high, and four of them are wider
  // than its 30 pixels. Without clipping the text would spill over.
  c.Font()->SetHeight(-40);
  c.Font()->SetColor(clBlack);
  c.Brush()->SetStyle(bsClear);
  const TRect r = Rect(10, 10, 40, 30);
  c.TextRect(r, 12, 0, u"WWWW");
  int inside = 0, outside = 0;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) {
      // Right and Bottom are exclusive, so the rectangle holds columns 10 to 39 and rows 10 to 29.
      const bool in = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
      // The brush is clear, so whatever is not white here was left by the text.
      if (t.Pixel(x, y) != kWhite) ++(in ? inside : outside);
    }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);

  // An opaque brush fills the rectangle behind the text.
  c.Brush()->SetColor(clAqua);
  // Setting the colour above also made the clear brush solid, so this call fills. The pixel
  // checked is near the lower right corner, far from the text's origin.
  c.TextRect(Rect(60, 10, 110, 50), 60, 10, u"");
  EXPECT_EQ(t.Pixel(100, 45), Px(clAqua));
}

}  // namespace

// TFont, TPen and TBrush: attributes against the logical objects they make, adopted handles,
// and that replaced handles really go away.
#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/vcl/Graphics.h"

namespace {

// GetObjectW returns the number of bytes it copied, so the comparison proves that the whole
// structure was filled. It is an EXPECT because gtest's ASSERT macros work only in functions
// returning void.
LOGFONTW ObjectOf(HFONT h) {
  LOGFONTW lf;
  EXPECT_EQ(GetObjectW(h, static_cast<int>(sizeof lf), &lf), static_cast<int>(sizeof lf));
  return lf;
}

String FaceOf(const LOGFONTW& lf) { return String(lf.lfFaceName); }

// The size is derived from the height: 9 points at 96 pixels to the inch is 9 * 96 / 72 = 12
// pixels, and the minus sign asks for character height rather than cell height.
TEST(TFontTest, DefaultFontIsNinePointProportionalGothic) {
  TFont f;
  const LOGFONTW lf = ObjectOf(f.Handle());
  EXPECT_EQ(FaceOf(lf), u"ＭＳ Ｐゴシック");
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(f.Size(), 9);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(f.Color(), clWindowText);
  EXPECT_TRUE(f.Style().Empty());
}

// Size and height are two views of one value, tied by height = -points * ppi / 72. At 96 ppi, 10
// points is 13.33 and becomes -13, while 11 points is 14.67 and becomes -15. At 720 ppi a point is
// exactly ten pixels.
TEST(TFontTest, SizeAndHeightConvertAtTheFontsResolution) {
  struct Case {
    int Ppi;
    int Points;  // SetSize
    int Height;  // expected
  } cases[] = {{96, 9, -12},  {96, 10, -13},   {96, 11, -15},   {96, 72, -96},
               {720, 9, -90}, {720, 10, -100}, {720, 11, -110}, {600, 9, -75}};
  for (const Case& c : cases) {
    TFont f;
    // The resolution goes in before the size, because SetSize converts with the resolution the
    // font has at that moment.
    f.SetPixelsPerInch(c.Ppi);
    f.SetSize(c.Points);
    EXPECT_EQ(f.Height(), c.Height) << c.Points << " pt at " << c.Ppi;
    EXPECT_EQ(ObjectOf(f.Handle()).lfHeight, c.Height);
    // Reading back has to undo the rounding: -13 at 96 ppi is 9.75 points and must still read as
    // 10.
    EXPECT_EQ(f.Size(), c.Points);
  }
  // Heights that are no whole number of points round to the nearest one (halves away from 0);
  // a positive (cell) height gives a negative size.
  struct HeightCase {
    // Worked from the rows: 14 * 72 / 96 = 10.5 gives 11 and 2 * 72 / 96 = 1.5 gives 2. At 720
    // ppi, 95 is 9.5 and gives 10, but 94 is 9.4 and gives 9.
    int Ppi, Height, Points;
  } heights[] = {{96, -13, 10}, {96, -14, 11}, {96, -2, 2}, {720, -95, 10}, {720, -94, 9}, {96, 16, -12}};
  for (const HeightCase& c : heights) {
    TFont f;
    f.SetPixelsPerInch(c.Ppi);
    f.SetHeight(c.Height);
    EXPECT_EQ(f.Size(), c.Points) << c.Height << " at " << c.Ppi;
  }
}

TEST(TFontTest, AttributesMapOntoTheLogicalFont) {
  struct Case {
    const char* What;
    // The lambdas capture nothing, which is what lets them convert to these plain function
    // pointers. A new row that captures a variable will not compile.
    void (*Apply)(TFont&);
    // The pitch rows mask with 3 because the low two bits of lfPitchAndFamily hold the pitch and
    // the high bits the family. Angles are in tenths of a degree, so 900 is a quarter turn, and it
    // must reach both escapement and orientation.
    bool (*Check)(const LOGFONTW&);
  } cases[] = {
      {"bold", [](TFont& f) { f.SetStyle({fsBold}); },
       [](const LOGFONTW& l) { return l.lfWeight == FW_BOLD && !l.lfItalic; }},
      {"italic", [](TFont& f) { f.SetStyle({fsItalic}); },
       [](const LOGFONTW& l) { return l.lfItalic == 1 && l.lfWeight == FW_NORMAL && !l.lfUnderline; }},
      {"underline+strike",
       [](TFont& f) {
         f.SetStyle({fsUnderline, fsStrikeOut});
       },
       [](const LOGFONTW& l) { return l.lfUnderline == 1 && l.lfStrikeOut == 1 && !l.lfItalic; }},
      {"bold cleared",
       [](TFont& f) {
         f.SetStyle({fsBold, fsItalic});
         // SetStyle replaces the whole set instead of adding to it, so leaving out fsBold must
         // bring the weight back to normal.
         f.SetStyle({fsItalic});
       },
       [](const LOGFONTW& l) { return l.lfWeight == FW_NORMAL && l.lfItalic == 1; }},
      {"fixed pitch", [](TFont& f) { f.SetPitch(fpFixed); },
       [](const LOGFONTW& l) { return (l.lfPitchAndFamily & 3) == FIXED_PITCH; }},
      {"variable pitch", [](TFont& f) { f.SetPitch(fpVariable); },
       [](const LOGFONTW& l) { return (l.lfPitchAndFamily & 3) == VARIABLE_PITCH; }},
      {"orientation", [](TFont& f) { f.SetOrientation(900); },
       [](const LOGFONTW& l) { return l.lfEscapement == 900 && l.lfOrientation == 900; }},
      {"quality", [](TFont& f) { f.SetQuality(fqNonAntialiased); },
       [](const LOGFONTW& l) { return l.lfQuality == NONANTIALIASED_QUALITY; }},
      {"charset", [](TFont& f) { f.SetCharset(SHIFTJIS_CHARSET); },
       [](const LOGFONTW& l) { return l.lfCharSet == SHIFTJIS_CHARSET; }},
      {"name", [](TFont& f) { f.SetName(u"ＭＳ 明朝"); }, [](const LOGFONTW& l) { return FaceOf(l) == u"ＭＳ 明朝"; }},
  };
  for (const Case& c : cases) {
    TFont f;
    f.Handle();  // a handle made before the change must not survive it
    c.Apply(f);
    // Handle() has to notice the change and make a new object; returning the one made above would
    // fail each row.
    EXPECT_TRUE(c.Check(ObjectOf(f.Handle()))) << c.What;
    // The description the font gives of itself must agree with the object that GDI holds.
    EXPECT_TRUE(c.Check(f.LogFont())) << c.What;
  }
}

// A weight is a number but fsBold is a yes or no, so there is a cut between them: 600 (semibold)
// still reads as not bold, 700 and above as bold.
TEST(TFontTest, StyleReadsBackFromAnAdoptedWeight) {
  struct Case {
    LONG Weight;
    bool Bold;
  } cases[] = {{FW_NORMAL, false}, {FW_SEMIBOLD, false}, {FW_BOLD, true}, {FW_HEAVY, true}};
  for (const Case& c : cases) {
    LOGFONTW lf;
    lf.lfWeight = c.Weight;
    lf.lfItalic = 1;
    TFont f;
    // SetHandle hands the new font object over to f, so the test does not delete it.
    f.SetHandle(CreateFontIndirectW(&lf));
    EXPECT_EQ(f.Style().Contains(fsBold), c.Bold) << c.Weight;
    EXPECT_TRUE(f.Style().Contains(fsItalic));
  }
}

TEST(TFontTest, FaceIsCutTo31CodeUnits) {
  // lfFaceName has room for 32 code units including the terminating zero, which leaves 31 for the
  // name; 40 is safely past that.
  const String longName(40, u'字');
  TFont f;
  f.SetName(longName);
  EXPECT_EQ(f.Name(), longName.substr(0, 31));
  EXPECT_EQ(FaceOf(ObjectOf(f.Handle())), longName.substr(0, 31));
  // The 32nd unit is X here and 字 in longName. Both are cut away, so the comparison with the
  // current name must be made on the cut text, or the handle would be rebuilt for nothing.
  f.SetName(longName.substr(0, 31) + u"X");  // the same face once cut: no change, same handle
  HFONT before = f.Handle();
  f.SetName(longName);
  EXPECT_EQ(f.Handle(), before);
}

TEST(TFontTest, AdoptedHandleIsKeptWithItsWholeLogicalFont) {
  // What the system does: read the canvas font's logical font, ask for a width, and give the
  // new font back as the handle.
  TFont f;
  LOGFONTW lf = ObjectOf(f.Handle());
  // A non-zero width has no setter among those used here; it can only come in through an adopted
  // handle, which makes it a good sign of whether the whole structure was kept.
  lf.lfWidth = 5;
  lf.lfEscapement = 2700;
  lf.lfOrientation = 2700;
  HFONT condensed = CreateFontIndirectW(&lf);
  f.SetHandle(condensed);
  // The very same handle must come back, not an equal font rebuilt from its attributes.
  EXPECT_EQ(f.Handle(), condensed);
  EXPECT_EQ(f.LogFont().lfWidth, 5);
  EXPECT_EQ(f.Orientation(), 2700);
  EXPECT_EQ(f.Name(), u"ＭＳ Ｐゴシック");
  f.SetColor(clRed);  // not part of the font object: the handle stays
  EXPECT_EQ(f.Handle(), condensed);
  TFont copy;
  // Assign has to carry the full logical font across, since copying only name, size and style
  // would lose the width.
  copy.Assign(f);
  EXPECT_EQ(ObjectOf(copy.Handle()).lfWidth, 5) << "a copy is the same font";

  // A new height makes a new font; the width asked for the old one does not squeeze it.
  f.SetHeight(-20);
  // This is checked before Handle() is called again, because the replacement font might be given
  // the address just freed and make the old handle look alive.
  EXPECT_FALSE(IsValidGdiObject(condensed)) << "the adopted handle is the font's to delete";
  const LOGFONTW rebuilt = ObjectOf(f.Handle());
  EXPECT_EQ(rebuilt.lfHeight, -20);
  // Zero lets the font mapper pick the natural width for the new height. The angles below are
  // kept, as they do not depend on the height.
  EXPECT_EQ(rebuilt.lfWidth, 0);
  EXPECT_EQ(rebuilt.lfEscapement, 2700);
  EXPECT_EQ(rebuilt.lfOrientation, 2700);

  // The address of a local structure is no GDI object, so adoption must be refused with an
  // exception.
  EXPECT_THROW(f.SetHandle(reinterpret_cast<HFONT>(&lf)), EInvalidGraphic);
}

TEST(TFontTest, AssignCopiesEverythingButTheHandle) {
  TFont a;
  LOGFONTW lf = a.LogFont();
  lf.lfWidth = 7;
  lf.lfQuality = ANTIALIASED_QUALITY;
  lf.lfUnderline = 1;
  a.SetHandle(CreateFontIndirectW(&lf));
  // The resolution is not part of a LOGFONTW, so the handle cannot carry it and Assign must copy
  // it separately, as it must the colour.
  a.SetPixelsPerInch(600);
  a.SetColor(clRed);
  TFont b;
  int changes = 0;
  b.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &b);
    ++changes;
  };
  b.Assign(a);
  // Width, quality, underline, resolution and colour all differ, yet the listener hears of them as
  // a single change.
  EXPECT_EQ(changes, 1);
  // Each font deletes its own handle, so sharing one would leave the other font with a dead
  // object.
  EXPECT_NE(b.Handle(), a.Handle());
  const LOGFONTW got = ObjectOf(b.Handle());
  EXPECT_EQ(got.lfWidth, 7);
  EXPECT_EQ(got.lfQuality, ANTIALIASED_QUALITY);
  EXPECT_EQ(got.lfUnderline, 1);
  EXPECT_EQ(b.PixelsPerInch(), 600);
  EXPECT_EQ(b.Color(), clRed);
  EXPECT_EQ(b.Size(), a.Size());
}

TEST(TFontTest, OnChangeFiresForEveryChangeAndOnlyThen) {
  TFont f;
  int changes = 0;
  f.OnChange = [&](TObject*) { ++changes; };
  // Setting a value that is already in place must stay silent; these three calls repeat the
  // defaults.
  f.SetHeight(-12);  // the default already
  f.SetColor(clWindowText);
  f.SetStyle({});
  EXPECT_EQ(changes, 0);
  f.SetHeight(-16);
  f.SetColor(clBlue);
  f.SetStyle({fsBold});
  f.SetName(u"Arial");
  f.SetOrientation(450);
  const LOGFONTW lf = f.LogFont();
  // Adopting a handle counts as a change even though it describes the same font, which makes it
  // the sixth after height, colour, style, name and orientation.
  f.SetHandle(CreateFontIndirectW(&lf));
  EXPECT_EQ(changes, 6);
}

TEST(TPenBrushTest, HandlesCarryStyleWidthAndColour) {
  struct PenCase {
    TPenStyle Style;
    UINT Expected;
  } pens[] = {{psSolid, PS_SOLID},
              {psDash, PS_DASH},
              {psDot, PS_DOT},
              {psDashDot, PS_DASHDOT},
              {psDashDotDot, PS_DASHDOTDOT},
              {psClear, PS_NULL},
              {psInsideFrame, PS_INSIDEFRAME}};
  for (const PenCase& c : pens) {
    TPen p;
    p.SetStyle(c.Style);
    p.SetWidth(3);
    p.SetColor(clBtnShadow);
    LOGPEN lp;
    ASSERT_EQ(GetObjectW(p.Handle(), static_cast<int>(sizeof lp), &lp), static_cast<int>(sizeof lp));
    // The mask keeps the line style and drops the end cap and join bits, which share the same
    // field.
    EXPECT_EQ(lp.lopnStyle & PS_STYLE_MASK, c.Expected);
    // The width of a LOGPEN is a POINT of which only X is used.
    EXPECT_EQ(lp.lopnWidth.X, 3);
    // clBtnShadow is a system colour, so the pen must hold the RGB value it resolves to and not
    // the symbolic constant.
    EXPECT_EQ(lp.lopnColor, ColorToRGB(clBtnShadow));
  }
  struct BrushCase {
    TBrushStyle Style;
    UINT Expected;
    std::uintptr_t Hatch;
  } brushes[] = {{bsSolid, BS_SOLID, 0},
                 {bsClear, BS_NULL, 0},
                 {bsHorizontal, BS_HATCHED, HS_HORIZONTAL},
                 {bsVertical, BS_HATCHED, HS_VERTICAL},
                 {bsFDiagonal, BS_HATCHED, HS_FDIAGONAL},
                 {bsBDiagonal, BS_HATCHED, HS_BDIAGONAL},
                 {bsCross, BS_HATCHED, HS_CROSS},
                 {bsDiagCross, BS_HATCHED, HS_DIAGCROSS}};
  for (const BrushCase& c : brushes) {
    TBrush b;
    // The colour has to come before the style: colouring a clear brush turns it solid, so the
    // other order would break the bsClear row.
    b.SetColor(clNavy);
    b.SetStyle(c.Style);
    LOGBRUSH lb;
    ASSERT_EQ(GetObjectW(b.Handle(), static_cast<int>(sizeof lb), &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbStyle, c.Expected) << c.Style;
    // lbHatch names a pattern only for hatched brushes, and a null brush has no colour worth
    // comparing.
    if (c.Expected == BS_HATCHED) {
      EXPECT_EQ(lb.lbHatch, c.Hatch);
    }
    if (c.Expected != BS_NULL) {
      EXPECT_EQ(lb.lbColor, ColorToRGB(clNavy));
    }
  }
}

TEST(TPenBrushTest, ColouringAClearBrushMakesItSolid) {
  TBrush b;
  b.SetStyle(bsClear);
  // Choosing a colour implies that something should be painted, so it ends the clear style. Code
  // that wants a clear brush must set the style last.
  b.SetColor(clYellow);
  EXPECT_EQ(b.Style(), bsSolid);
  b.SetStyle(bsClear);
  EXPECT_EQ(b.Style(), bsClear);
  TPen p;
  p.SetWidth(-1);
  EXPECT_EQ(p.Width(), 1) << "a negative width is refused";
}

// Many changes on objects in use by a canvas: every handle a change replaced is gone once the
// context has let go of it, and the canvas gives its objects back when it is freed.
TEST(GdiObjectLifetimeTest, ReplacedHandlesAreFreedOnceTheContextLetsGo) {
  // The target is declared outside the block so that its context outlives the canvas and can be
  // inspected afterwards.
  gdi::ImageTarget target(64, 32);
  // With the type: a freed pen's address may come back as a brush.
  std::vector<std::pair<HGDIOBJ, DWORD>> last;
  {
    TCanvas canvas;
    canvas.SetHandle(target.DC());
    for (int i = 0; i < 300; ++i) {
      // The height runs through -10 to -16 and starts again, so two neighbouring rounds never
      // share a font and each round forces a new one.
      canvas.Font()->SetHeight(-10 - i % 7);
      canvas.Pen()->SetColor(static_cast<TColor>(i));
      // The factor puts the counter in the blue byte of the colour. The remainder keeps it below
      // 200, since 300 would not fit in one byte.
      canvas.Brush()->SetColor(static_cast<TColor>(0x10000 * (i % 200)));
      // Text needs the font and the rectangle needs pen and brush, so after both calls the context
      // must hold the new objects and have released the previous ones.
      canvas.TextOut(0, 0, u"a");
      canvas.Rectangle(0, 0, 10, 10);
      HGDIOBJ font = GetCurrentObject(target.DC(), OBJ_FONT);
      HGDIOBJ pen = GetCurrentObject(target.DC(), OBJ_PEN);
      HGDIOBJ brush = GetCurrentObject(target.DC(), OBJ_BRUSH);
      ASSERT_EQ(font, canvas.Font()->Handle());
      ASSERT_EQ(pen, canvas.Pen()->Handle());
      ASSERT_EQ(brush, canvas.Brush()->Handle());
      // The handles of the round before are tested here; in the first round the list is still
      // empty.
      for (const auto& [old, type] : last) ASSERT_FALSE(IsValidGdiObject(old, type)) << "leaked after change " << i;
      last = {{font, OBJ_FONT}, {pen, OBJ_PEN}, {brush, OBJ_BRUSH}};
    }
    // A font that is not in any context goes at once.
    TFont loose;
    HFONT h = loose.Handle();
    loose.SetSize(20);
    EXPECT_FALSE(IsValidGdiObject(h));
  }
  // The canvas is gone by now, and so must be the objects from its last round, which no later
  // change replaced.
  for (const auto& [h, type] : last)
    EXPECT_FALSE(IsValidGdiObject(h, type)) << "a freed canvas left its objects in the context";
  // A stock font in the context shows that the canvas put a default back before its own font was
  // deleted.
  EXPECT_TRUE(GetCurrentObject(target.DC(), OBJ_FONT)->IsStock());
}

}  // namespace

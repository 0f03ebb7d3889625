// The translations between the described interface's units and codes and the office's.
#include "platform/officeserver/WordUnits.h"

#include <gtest/gtest.h>

#include "platform/officeserver/WordConstants.h"

using namespace Word;
using namespace Word::units;

// The way back multiplies by 2540/72, so 7 tenths become about 1.984 points and then 70
// hundredths. Rounding to the nearest unit absorbs the floating-point error; cutting off the
// fraction could lose a unit.
TEST(WordUnits, TenthsOfAMillimetreThroughPointsComeBackExact) {
  // The host turns 0.1 mm into points with 72/254; the office wants 1/100 mm.
  for (int tenths : {0, 1, 7, 100, 254, 1999, 2970, -35}) {
    const double points = tenths * 72.0 / 254.0;
    EXPECT_EQ(PointsToHmm(points), tenths * 10) << tenths;
  }
  EXPECT_EQ(PointsToHmm(72.0), 2540);
  EXPECT_NEAR(HmmToPoints(2540), 72.0, 1e-12);
  EXPECT_EQ(PointsToHmm(0.5 * 72.0 / 2540.0), 1);  // half a unit rounds away from zero
  EXPECT_EQ(PointsToHmm(-0.5 * 72.0 / 2540.0), -1);
}

// Valid indices run from 1 to the count, both included, so an empty collection has none.
TEST(WordUnits, OneBasedIndices) {
  EXPECT_FALSE(ValidIndex(0, 3));
  EXPECT_TRUE(ValidIndex(1, 3));
  EXPECT_TRUE(ValidIndex(3, 3));
  EXPECT_FALSE(ValidIndex(4, 3));
  EXPECT_FALSE(ValidIndex(1, 0));
  EXPECT_FALSE(ValidIndex(-1, 3));
}

// The outer bytes change places and the middle one stays: 0x123456 becomes 0x563412. Swapping
// twice restores the value, so both directions are the same operation.
TEST(WordUnits, ColoursSwapRedAndBlue) {
  EXPECT_EQ(RgbToOfficeColor(0x0000FF), 0xFF0000);  // red
  EXPECT_EQ(RgbToOfficeColor(0xFF0000), 0x0000FF);  // blue
  EXPECT_EQ(RgbToOfficeColor(0x00FF00), 0x00FF00);
  EXPECT_EQ(RgbToOfficeColor(0x123456), 0x563412);
  EXPECT_EQ(OfficeColorToRgb(RgbToOfficeColor(0x123456)), 0x123456);
}

// Justify and Distribute share Adjust 2 and differ only in LastLine, 0 against 2. The way back
// therefore needs both values.
TEST(WordUnits, Alignments) {
  struct Case { int wd; int adjust; int last; };
  const Case cases[] = {{wdAlignParagraphLeft, 0, 0}, {wdAlignParagraphCenter, 3, 0}, {wdAlignParagraphRight, 1, 0},
                        {wdAlignParagraphJustify, 2, 0}, {wdAlignParagraphDistribute, 2, 2}};
  for (const auto& c : cases) {
    auto a = AlignmentToParaAdjust(c.wd);
    ASSERT_TRUE(a) << c.wd;
    EXPECT_EQ(a->Adjust, c.adjust) << c.wd;
    EXPECT_EQ(a->LastLine, c.last) << c.wd;
    EXPECT_EQ(ParaAdjustToAlignment(a->Adjust, a->LastLine), c.wd);
  }
  EXPECT_FALSE(AlignmentToParaAdjust(5));
  EXPECT_FALSE(AlignmentToParaAdjust(-1));
}

TEST(WordUnits, LineSpacing) {
  auto exact = ToLineSpacing(wdLineSpaceExactly, 18.0);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->Mode, 3);
  // For an exact height the unit is 1/100 mm: 18 * 2540 / 72 = 635.
  EXPECT_EQ(exact->Height, 635);
  EXPECT_EQ(LineSpacingRule(*exact), wdLineSpaceExactly);
  EXPECT_NEAR(LineSpacingPoints(*exact), 18.0, 0.01);
  auto least = ToLineSpacing(wdLineSpaceAtLeast, 12.0);
  ASSERT_TRUE(least);
  EXPECT_EQ(least->Mode, 1);
  EXPECT_EQ(LineSpacingRule(*least), wdLineSpaceAtLeast);
  auto dbl = ToLineSpacing(wdLineSpaceDouble, 0);
  ASSERT_TRUE(dbl);
  EXPECT_EQ(dbl->Mode, 0);
  // In mode 0 the height is a percentage of a single line, which counts as 12 points: 200 reads
  // back as 24 points. The points argument plays no part for this rule, so 0 is accepted.
  EXPECT_EQ(dbl->Height, 200);
  EXPECT_EQ(LineSpacingRule(*dbl), wdLineSpaceDouble);
  EXPECT_NEAR(LineSpacingPoints(*dbl), 24.0, 1e-9);
  auto mult = ToLineSpacing(wdLineSpaceMultiple, 30.0);
  ASSERT_TRUE(mult);
  // The points are turned into a percentage of 12: 30 / 12 = 2.5, hence 250. Zero points give no
  // usable multiple and are refused below.
  EXPECT_EQ(mult->Height, 250);
  EXPECT_EQ(LineSpacingRule(*mult), wdLineSpaceMultiple);
  EXPECT_FALSE(ToLineSpacing(wdLineSpaceMultiple, 0));
  EXPECT_FALSE(ToLineSpacing(9, 12));
}

TEST(WordUnits, PageFitAndViews) {
  EXPECT_EQ(PageFitToZoomType(wdPageFitFullPage), 2);
  EXPECT_EQ(PageFitToZoomType(wdPageFitBestFit), 1);
  EXPECT_EQ(PageFitToZoomType(wdPageFitNone), 3);
  EXPECT_EQ(PageFitToZoomType(wdPageFitTextFit), 0);
  EXPECT_FALSE(PageFitToZoomType(4));
  for (int fit : {0, 1, 2, 3}) EXPECT_EQ(ZoomTypeToPageFit(*PageFitToZoomType(fit)), fit);
  // The way back accepts more than the way there produces: zoom type 4 comes from no page fit, yet
  // it reads as best fit.
  EXPECT_EQ(ZoomTypeToPageFit(4), wdPageFitBestFit);
  EXPECT_EQ(ViewTypeIsWebLayout(wdPrintView), false);
  EXPECT_EQ(ViewTypeIsWebLayout(wdWebView), true);
  EXPECT_FALSE(ViewTypeIsWebLayout(42));
}

// Several Word breaks may share one kind, as the page break and the next-page section break do, so
// a kind does not tell which break was asked for.
TEST(WordUnits, BreakTypes) {
  EXPECT_EQ(ToBreakKind(wdPageBreak), BreakKind::PageBefore);
  EXPECT_EQ(ToBreakKind(wdSectionBreakNextPage), BreakKind::PageBefore);
  EXPECT_EQ(ToBreakKind(wdSectionBreakContinuous), BreakKind::ParagraphOnly);
  EXPECT_EQ(ToBreakKind(wdLineBreak), BreakKind::LineBreak);
  EXPECT_EQ(ToBreakKind(wdColumnBreak), BreakKind::ColumnBefore);
  EXPECT_FALSE(ToBreakKind(0));
  EXPECT_FALSE(ToBreakKind(1));
}

TEST(WordUnits, DashesAndWrapping) {
  auto solid = ToDash(wdLineSolid);
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->LineStyle, 1);
  auto dot = ToDash(wdLineRoundDot);
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->LineStyle, 2);
  EXPECT_TRUE(dot->RoundDots);
  for (int s : {wdLineSolid, wdLineSquareDot, wdLineRoundDot, wdLineDash}) {
    auto d = ToDash(s);
    // The line style alone is not enough to name the dash; the dot flags go back in with it.
    EXPECT_EQ(DashToDashStyle(d->LineStyle, d->RoundDots, d->Dotted), s);
  }
  EXPECT_FALSE(ToDash(0));

  auto none = ToWrap(wdWrapNone, wdWrapBoth);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Surround, 1);  // through: in front of the text
  for (int t : {wdWrapSquare, wdWrapTight, wdWrapNone, wdWrapTopBottom, wdWrapBehind, wdWrapInline}) {
    auto w = ToWrap(t, wdWrapBoth);
    ASSERT_TRUE(w) << t;
    // All four fields are needed to recover the type, since some wrappings differ in a flag and
    // not in the surround value.
    EXPECT_EQ(WrapType(w->Surround, w->Contour, w->Background, w->Inline), t);
  }
  EXPECT_EQ(ToWrap(wdWrapSquare, wdWrapLeft)->Surround, 4);
  EXPECT_EQ(ToWrap(wdWrapSquare, wdWrapRight)->Surround, 5);
  EXPECT_FALSE(ToWrap(6, 0));
  // The type and the side are checked separately: type 0 is valid here, but side 9 is not.
  EXPECT_FALSE(ToWrap(0, 9));
}

TEST(WordUnits, RelativePositions) {
  EXPECT_EQ(HorizontalRelation(wdRelativeHorizontalPositionPage), 7);
  EXPECT_EQ(VerticalRelation(wdRelativeVerticalPositionPage), 7);
  EXPECT_EQ(VerticalRelation(wdRelativeVerticalPositionMargin), 8);
  // Each direction has its own pair of functions, and every code from 0 to 2 must survive the trip
  // through the office's value.
  for (int r : {0, 1, 2}) {
    EXPECT_EQ(HorizontalPosition(*HorizontalRelation(r)), r);
    EXPECT_EQ(VerticalPosition(*VerticalRelation(r)), r);
  }
  EXPECT_FALSE(HorizontalRelation(5));
}

// Column letters are case-sensitive digits of base 52: A to Z are 1 to 26, a to z are 27 to 52,
// and AA is 1 * 52 + 1 = 53.
TEST(WordUnits, CellNames) {
  struct Case { const char16_t* name; int row; int col; };
  const Case cases[] = {{u"A1", 1, 1}, {u"B3", 3, 2}, {u"Z10", 10, 26}, {u"a2", 2, 27},
                        {u"z1", 1, 52}, {u"AA7", 7, 53}, {u"C4.1.2", 4, 3}};
  for (const auto& c : cases) {
    int r = 0, col = 0;
    ASSERT_TRUE(ParseCellName(c.name, r, col)) << StringToUtf8(c.name);
    EXPECT_EQ(r, c.row);
    EXPECT_EQ(col, c.col);
    // For "C4.1.2" only the outer cell, row 4 and column 3, is returned. The part after the dot is
    // lost, so the name cannot be rebuilt and the way back is skipped.
    if (String(c.name).find(u'.') == String::npos) {
      EXPECT_EQ(CellName(c.row, c.col), c.name);
    }
  }
  int r = 0, c = 0;
  for (const char16_t* bad : {u"", u"A", u"1", u"A0", u"A1x", u"$A$1", u"A-1"}) EXPECT_FALSE(ParseCellName(bad, r, c)) << StringToUtf8(bad);
}

TEST(WordUnits, Texts) {
  EXPECT_EQ(FromOfficeText(u"one\ntwo"), u"one\rtwo");
  // The pair \r\n must become one paragraph mark, not two. The \v turns into \n only as a result:
  // if that \n were converted again, the line break would become a paragraph.
  EXPECT_EQ(ToOfficeText(u"one\r\ntwo\rthree\nfour\vfive"), u"one\rtwo\rthree\rfour\nfive");
  EXPECT_EQ(ToOfficeText(u"日本語"), u"日本語");
}

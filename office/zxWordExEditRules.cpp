/*
 * Translates the arguments of the editing methods into the numbers the office takes. The functions
 * keep no state and touch no document, so they can be called in any order. FirstPhysicalRow and
 * ExtentOf belong together: one gives where a logical row starts, the other how far to extend from
 * there, and LogicalRowOf goes the opposite way. The rest turn coordinates, alignments, pens,
 * colours and break kinds into the office's values.
 */
#include "office/zxWordExEditRules.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/Exceptions.h"
#include "platform/officeserver/WordConstants.h"

namespace zxwordex {

int FirstPhysicalRow(int k, int InnerRowCnt, int TitleRowCnt) {
  if (k <= TitleRowCnt) return k;
  // With 2 title rows and groups of 3, logical row 4 is the second group: 2 + 1 * 3 + 1 = 6.
  return TitleRowCnt + (k - TitleRowCnt - 1) * InnerRowCnt + 1;
}

int LogicalRowOf(int p, int InnerRowCnt, int TitleRowCnt) {
  if (p <= TitleRowCnt) return p;
  // Without this test a group size of 0 would divide by zero below.
  if (InnerRowCnt < 1) throw Exception(u"A logical row needs at least one physical row");
  // Integer division gives the rows of one group the same result: rows 6, 7 and 8 all yield 1 + 2
  // + 1 = 4.
  return (p - TitleRowCnt - 1) / InnerRowCnt + TitleRowCnt + 1;
}

RowExtent ExtentOf(int k, int InnerRowCnt, int TitleRowCnt) {
  if (k <= TitleRowCnt) return {Word::wdCell, 1};
  return {Word::wdRow, InnerRowCnt};
}

PointBox NormalisedBox(int Xb, int Xe, int Yb, int Ye) {
  // The smaller coordinate becomes the left or top edge, so width and height cannot be negative.
  // Xb 254 and Xe 0 give Left 0 and Width 72.
  return {std::min(Xb, Xe) * kPointsPerTenthMm, std::min(Yb, Ye) * kPointsPerTenthMm,
          std::abs(Xe - Xb) * kPointsPerTenthMm, std::abs(Ye - Yb) * kPointsPerTenthMm};
}

int TextBoxAlignment(int Alignment) {
  switch (Alignment) {
    case 1: return Word::wdAlignParagraphLeft;
    case 2: return Word::wdAlignParagraphCenter;
    case 3: return Word::wdAlignParagraphRight;
    case 5: return Word::wdAlignParagraphDistribute;
    // 4 lands here together with values outside the list.
    default: return Word::wdAlignParagraphJustify;
  }
}

int DashStyleOf(TPenStyle style) { return style == psDot ? Word::wdLineRoundDot : Word::wdLineSolid; }

int RgbOf(TColor color) {
  const COLORREF c = ColorToRGB(color);
  // Red is in the lowest byte: pure red gives 255, pure blue 16711680.
  return GetRValue(c) + GetGValue(c) * 256 + GetBValue(c) * 65536;
}

bool BreakTypeOf(int InsertType, int& breakType) {
  switch (InsertType) {
    case 0: breakType = Word::wdSectionBreakContinuous; return true;
    case 1: breakType = Word::wdPageBreak; return true;
    case 2: breakType = Word::wdSectionBreakNextPage; return true;
    default: return false;
  }
}

}  // namespace zxwordex

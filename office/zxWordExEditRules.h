#pragma once
// The arithmetic of the word-processor host's editing operations, free of the office: logical
// table rows (title rows, then groups of InnerRowCnt physical rows), the host's 0.1 mm
// coordinates in points, and the codes its arguments map to.
#include "platform/base/Colors.h"
#include "platform/vcl/Graphics.h"

namespace zxwordex {

// 72 points per inch, 254 tenths of a millimetre per inch.
inline constexpr double kPointsPerTenthMm = 72.0 / 254.0;

// The first physical row of logical row k: k itself for a title row, else the first row of
// its group.
int FirstPhysicalRow(int k, int InnerRowCnt, int TitleRowCnt);
// The logical row holding physical row p (title rows map to themselves). Raises Exception
// when InnerRowCnt is below 1 and p is past the title rows.
int LogicalRowOf(int p, int InnerRowCnt, int TitleRowCnt);

// What a logical row's first cell range is extended by: a whole group (row unit, InnerRowCnt
// rows) or, for a title row, one cell.
struct RowExtent {
  int Unit;
  int Count;
};
RowExtent ExtentOf(int k, int InnerRowCnt, int TitleRowCnt);

// A box or ellipse in points from two corners in 0.1 mm, either corner order.
struct PointBox {
  double Left, Top, Width, Height;
};
PointBox NormalisedBox(int Xb, int Xe, int Yb, int Ye);

// The text box's alignment argument (1 left, 2 centre, 3 right, 5 distribute, else justify)
// as the office's paragraph alignment.
int TextBoxAlignment(int Alignment);
// The dash style of a pen style: round dot for psDot, solid for every other.
int DashStyleOf(TPenStyle style);
// A colour (system colours resolved) as red + green * 256 + blue * 65536.
int RgbOf(TColor color);
// The break before an inserted file: 0 continuous section break, 1 page break, 2 next-page
// section break; false for any other value (the break type stays unassigned).
bool BreakTypeOf(int InsertType, int& breakType);

}  // namespace zxwordex

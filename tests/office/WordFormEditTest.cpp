// The arithmetic of the word-processor host's editing operations, and the operations on a form
// with no document open, without an office.
#include <gtest/gtest.h>

#include "office/zxWordEx.h"
#include "office/zxWordExEditRules.h"
#include "platform/base/Exceptions.h"
#include "platform/officeserver/WordConstants.h"

namespace {

using namespace zxwordex;

// Rows count from 1 and both physical bounds are inclusive. A logical row past the titles starts
// at Title + (Logical - Title - 1) * Inner + 1: title 2, inner 3, logical 4 gives 2 + 1 * 3 + 1 =
// 6 and ends at 6 + 3 - 1 = 8.
struct LogicalCase {
  int Title, Inner, Logical, FirstPhysical, LastPhysical;
};

// Title rows map to themselves; groups follow them, InnerRowCnt rows each.
const LogicalCase kLogical[] = {
    {2, 3, 1, 1, 1},  {2, 3, 2, 2, 2},   {2, 3, 3, 3, 5},  {2, 3, 4, 6, 8},   {2, 3, 5, 9, 11},
    {0, 1, 1, 1, 1},  {0, 1, 7, 7, 7},   {0, 2, 1, 1, 2},  {0, 2, 3, 5, 6},   {1, 1, 1, 1, 1},
    {1, 1, 2, 2, 2},  {1, 4, 2, 2, 5},   {1, 4, 3, 6, 9},  {3, 2, 3, 3, 3},   {3, 2, 4, 4, 5},
};

TEST(WordEditRules, LogicalRowsToPhysicalRowsAndBack) {
  for (const auto& c : kLogical) {
    SCOPED_TRACE(testing::Message() << "title " << c.Title << " inner " << c.Inner << " logical " << c.Logical);
    EXPECT_EQ(FirstPhysicalRow(c.Logical, c.Inner, c.Title), c.FirstPhysical);
    const RowExtent e = ExtentOf(c.Logical, c.Inner, c.Title);
    // A title row is extended by a single cell, a group by whole rows, so the unit has to change
    // exactly where Logical passes Title.
    if (c.Logical <= c.Title) {
      EXPECT_EQ(e.Unit, Word::wdCell);
      EXPECT_EQ(e.Count, 1);
    } else {
      EXPECT_EQ(e.Unit, Word::wdRow);
      EXPECT_EQ(e.Count, c.Inner);
      EXPECT_EQ(c.FirstPhysical + e.Count - 1, c.LastPhysical);
    }
    // Every physical row of the logical row maps back to it.
    for (int p = c.FirstPhysical; p <= c.LastPhysical; ++p) EXPECT_EQ(LogicalRowOf(p, c.Inner, c.Title), c.Logical) << p;
  }
}

// With groups of one and no titles both mappings must be the identity; the Ex row operations rely
// on this to hit the same rows as their plain counterparts.
TEST(WordEditRules, OneRowGroupsWithoutTitlesAreThePhysicalRows) {
  for (int p = 1; p <= 30; ++p) {
    EXPECT_EQ(FirstPhysicalRow(p, 1, 0), p);
    EXPECT_EQ(LogicalRowOf(p, 1, 0), p);
  }
}

// Row 3 lies past the two titles, where a group size of 0 gives no answer and must throw; row 2 is
// still a title and returns unchanged.
TEST(WordEditRules, AGroupOfNoRowsIsRefusedPastTheTitles) {
  EXPECT_THROW(LogicalRowOf(3, 0, 2), Exception);
  EXPECT_EQ(LogicalRowOf(2, 0, 2), 2) << "a title row needs no group size";
}

// Arguments are two x values, then two y values, in tenths of a millimetre; one unit is 72 / 254
// points, so 100 becomes 28.35 and 50 becomes 14.17. Both corner orders must give the same box.
TEST(WordEditRules, BoxesAreNormalisedInPoints) {
  const PointBox a = NormalisedBox(100, 0, 50, 0), b = NormalisedBox(0, 100, 0, 50);
  for (const PointBox& x : {a, b}) {
    EXPECT_DOUBLE_EQ(x.Left, 0);
    EXPECT_DOUBLE_EQ(x.Top, 0);
    EXPECT_NEAR(x.Width, 28.35, 0.005);
    EXPECT_NEAR(x.Height, 14.17, 0.005);
  }
  // Both axes run backwards and away from the origin: the smaller values 200 and 400 become left
  // and top, the differences 100 and 600 the size.
  const PointBox c = NormalisedBox(300, 200, 1000, 400);
  EXPECT_DOUBLE_EQ(c.Left, 200 * 72.0 / 254);
  EXPECT_DOUBLE_EQ(c.Top, 400 * 72.0 / 254);
  EXPECT_DOUBLE_EQ(c.Width, 100 * 72.0 / 254);
  EXPECT_DOUBLE_EQ(c.Height, 600 * 72.0 / 254);
}

TEST(WordEditRules, AlignmentsDashesColoursAndBreaks) {
  // Pairs are input and expected result: 1 to 5 map to one less, and values outside that range
  // fall back to 3.
  const std::pair<int, int> align[] = {{1, 0}, {2, 1}, {3, 2}, {5, 4}, {4, 3}, {0, 3}, {6, 3}, {-1, 3}};
  for (auto [in, out] : align) EXPECT_EQ(TextBoxAlignment(in), out) << in;
  EXPECT_EQ(DashStyleOf(psDot), Word::wdLineRoundDot);
  // Only psDot keeps a pattern; even psClear comes out solid.
  for (TPenStyle s : {psSolid, psDash, psDashDot, psDashDotDot, psClear, psInsideFrame})
    EXPECT_EQ(DashStyleOf(s), Word::wdLineSolid) << s;
  EXPECT_EQ(RgbOf(clRed), 255);
  // Red sits in the low byte: 1 + 512 + 196608 = 197121.
  EXPECT_EQ(RgbOf(static_cast<TColor>(RGB(1, 2, 3))), 1 + 2 * 256 + 3 * 65536);
  // A system colour resolves to a plain RGB value (no system-colour flag left).
  EXPECT_GE(RgbOf(clWindowText), 0);
  EXPECT_LT(RgbOf(clWindowText), 1 << 24);
  const std::pair<int, int> breaks[] = {{0, 3}, {1, 7}, {2, 2}};
  for (auto [in, out] : breaks) {
    // The -99 marks the output as unwritten, so the refused inputs below also prove that a false
    // return leaves it alone.
    int t = -99;
    EXPECT_TRUE(BreakTypeOf(in, t));
    EXPECT_EQ(t, out);
  }
  for (int in : {-1, 3, 9}) {
    int t = -99;
    EXPECT_FALSE(BreakTypeOf(in, t));
    EXPECT_EQ(t, -99);
  }
}

// With no document open nothing reaches an office (there is none): texts come back empty,
// Booleans false, and wdfRange / wdfShape stay as they were.
TEST(WordEditRules, WithoutADocumentEveryOperationDoesNothing) {
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* f = Create<TzxWordFormEx>(owner.get());
  ASSERT_FALSE(f->wdfFileOpened());
  // Operations without a result are checked only by not throwing.
  f->wdfReplaceString(u"a", u"b");
  f->wdfReplaceBookMark(u"b", u"x");
  EXPECT_EQ(f->wdfGetBookMarkText(u"b"), u"");
  f->wdfAddRow(1);
  f->wdfAddRowCopy(1);
  f->wdfAddTitleRowCopy(1);
  f->wdfClearRow(1, 1);
  f->wdfDeleteRow(1, 1);
  f->wdfInsertRow(1, 1, 0);
  // Two different start values show that neither output is written nor the two swapped.
  int r = -5, c = -6;
  EXPECT_FALSE(f->wdfGetSelectRowCol(r, c));
  // LogicalRowOf throws for a group of 0 rows past the titles, so this call also checks that no
  // such exception escapes.
  EXPECT_FALSE(f->wdfGetSelectRowColEx(r, c, 0, 0));
  EXPECT_EQ(r, -5);
  EXPECT_EQ(c, -6);
  f->wdfPutCellText(1, 1, 1, u"x");
  EXPECT_EQ(f->wdfGetCellText(1, 1, 1), u"");
  f->wdfAddRowEx(1, 2);
  f->wdfClearRowEx(1, 3, 2, 1);
  f->wdfDeleteRowEx(1, 3, 2, 1);
  f->wdfInsertRowEx(1, 3, 2, 1, 1);
  EXPECT_FALSE(f->wdfPutTextBox(1, u"x"));
  EXPECT_FALSE(f->wdfPutTextBoxSP(u"Text 1", u"x"));
  EXPECT_FALSE(f->wdfPutTextBoxEx(1, 12, 10, u"IPAexGothic", 1, u"x"));
  EXPECT_FALSE(f->wdfPutTextBoxExSP(u"Text 1", 12, 10, u"IPAexGothic", 1, u"x"));
  EXPECT_EQ(f->wdfGetTextBoxText(1), u"");
  EXPECT_EQ(f->wdfGetTextBoxTextSP(u"Text 1"), u"");
  EXPECT_FALSE(f->wdfPutShape(0, 0, 100, 100, u"/nonexistent.png"));
  f->wdfPutLine(0, 10, 0, 10, 1, psSolid, clBlack);
  f->wdfPutBox(0, 10, 0, 10, 1, psSolid, clBlack);
  f->wdfPutCircle(0, 10, 0, 10, 1, psSolid, clBlack);
  f->wdfPutArrow(0, 10, 0, 10, 1, psSolid, clBlack, true, true);
  f->wdfJumpPage(2);
  f->wdfInsertFile(u"/nonexistent.doc", 1);
  EXPECT_EQ(f->wdfRange(), nullptr);
  EXPECT_EQ(f->wdfShape(), nullptr);
}

}  // namespace

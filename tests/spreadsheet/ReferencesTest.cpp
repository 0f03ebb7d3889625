// A1 and R1C1 references as the host's conversions use them.
#include <gtest/gtest.h>

#include "platform/officeserver/ExcelObjects.h"

namespace {

using Excel::CellBlock;

// Block fields run top row, left column, bottom row, right column, and the corners come out
// sorted: F12:B6 gives {6, 2, 12, 6}, the same as B6:F12. Dollar signs and letter case leave no
// trace in the result. A whole-column reference such as A:C is stored as rows 1 to kMaxRows.
TEST(References, ParseA1) {
  struct Case {
    const char16_t* Text;
    CellBlock Block;
  };
  const Case cases[] = {
      {u"B6", {6, 2, 6, 2}},
      {u"$B$6", {6, 2, 6, 2}},
      {u"b6", {6, 2, 6, 2}},
      {u"B6:F12", {6, 2, 12, 6}},
      {u"F12:B6", {6, 2, 12, 6}},
      {u"$A$1:$C$3", {1, 1, 3, 3}},
      {u"A:C", {1, 1, Excel::kMaxRows, 3}},
      {u"3:5", {3, 1, 5, Excel::kMaxColumns}},
      {u"XFD1048576", {Excel::kMaxRows, Excel::kMaxColumns, Excel::kMaxRows, Excel::kMaxColumns}},
      {u"AA10", {10, 27, 10, 27}},
  };
  for (const Case& c : cases) EXPECT_EQ(Excel::ParseA1(c.Text), c.Block) << StringToUtf8(c.Text);
  // XFE is column 16385 and B1048577 is one row too far, so each just misses the sheet. R6C2 is
  // refused because the parser reads A1 style only.
  for (const char16_t* bad : {u"", u"B", u"6", u"B0", u"XFE1", u"B1048577", u"B6:", u"B6:C", u"A:3", u"R6C2", u"B6 ", u"名前"})
    EXPECT_THROW(Excel::ParseA1(bad), EOleSysError) << StringToUtf8(bad);
}

// A block that spans the full height or width prints without the part that covers the sheet, the
// reverse of what ParseA1 does with A:C and 3:5.
TEST(References, FormatA1) {
  EXPECT_EQ(Excel::FormatA1({6, 2, 6, 2}, true), u"$B$6");
  EXPECT_EQ(Excel::FormatA1({6, 2, 12, 6}, false), u"B6:F12");
  EXPECT_EQ(Excel::FormatA1({1, 1, Excel::kMaxRows, 3}, false), u"A:C");
  EXPECT_EQ(Excel::FormatA1({3, 1, 5, Excel::kMaxColumns}, true), u"$3:$5");
  EXPECT_EQ(Excel::ColumnLetters(1), u"A");
  EXPECT_EQ(Excel::ColumnLetters(26), u"Z");
  EXPECT_EQ(Excel::ColumnLetters(27), u"AA");
  EXPECT_EQ(Excel::ColumnLetters(702), u"ZZ");
  // Column letters have no zero digit: ZZ is 26*26 + 26 = 702, so 703 needs a third letter, 676 +
  // 26 + 1.
  EXPECT_EQ(Excel::ColumnLetters(703), u"AAA");
  EXPECT_EQ(Excel::ColumnLetters(16384), u"XFD");
}

TEST(References, ConvertFormula) {
  struct Case {
    const char16_t* In;
    int From, To, Abs;
    const char16_t* Out;
  };
  // Text inside quotes and function names that look like cells, such as LOG10, must come through
  // unchanged. The bracketed form counts from A1: row 1 + 5 and column 1 + 1 give B6.
  const Case cases[] = {
      {u"R6C2", xlR1C1, xlA1, xlAbsolute, u"$B$6"},
      {u"B6", xlA1, xlR1C1, xlAbsolute, u"R6C2"},
      {u"$B$6", xlA1, xlR1C1, xlAbsolute, u"R6C2"},
      {u"B6", xlA1, xlA1, xlRelative, u"B6"},
      {u"B6", xlA1, xlA1, xlAbsRowRelColumn, u"B$6"},
      {u"B6", xlA1, xlA1, xlRelRowAbsColumn, u"$B6"},
      {u"B6:C7", xlA1, xlR1C1, xlAbsolute, u"R6C2:R7C3"},
      {u"=SUM(B6:F6)*2", xlA1, xlR1C1, xlAbsolute, u"=SUM(R6C2:R6C6)*2"},
      {u"=\"B6\"&B6", xlA1, xlR1C1, xlAbsolute, u"=\"B6\"&R6C2"},
      {u"=LOG10(A1)", xlA1, xlR1C1, xlAbsolute, u"=LOG10(R1C1)"},
      {u"R1048576C16384", xlR1C1, xlA1, xlAbsolute, u"$XFD$1048576"},
      {u"R[5]C[1]", xlR1C1, xlA1, xlAbsolute, u"$B$6"},  // relative to A1
      {u"B6", xlA1, xlR1C1, xlRelative, u"R[5]C[1]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Excel::ConvertReferences(c.In, c.From, c.To, c.Abs), c.Out) << StringToUtf8(c.In);
  // Beyond the sheet, or nothing to convert: the conversion fails (the host then shows nothing).
  for (const char16_t* bad : {u"R1048577C1", u"R1C16385", u"R0C1", u"", u"名前", u"=1+2"})
    EXPECT_THROW(Excel::ConvertReferences(bad, xlR1C1, xlA1, xlAbsolute), EOleSysError) << StringToUtf8(bad);
  EXPECT_THROW(Excel::ConvertReferences(u"B6", 7, xlA1, xlAbsolute), EOleSysError);
}

}  // namespace

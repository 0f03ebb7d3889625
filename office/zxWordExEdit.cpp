// Filling and editing the open document: replacing text, bookmarks, table cells and rows
// (physical rows, and logical rows of title rows and row groups). The table operations copy
// the rows they leave in wdfRange, so that the host can paste them again.
#include "office/zxWordEx.h"
#include "office/zxWordExEditRules.h"

using namespace zxwordex;

namespace {

// Find is driven by member name through Invoke with named arguments, so its pointer is wrapped in
// a variant first.
OleVariant AsDispatch(const std::shared_ptr<TOleDispatch>& object) { return OleVariant(object); }

}  // namespace

// Nothing is caught here, so an office exception reaches the caller, where the bookmark and cell
// methods below swallow it.
void TzxWordFormEx::wdfReplaceString(const String& StrText, const String& UserStr) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  // The search belongs to the selection and runs from there, so the selection goes to the start of
  // the document first. The user's own selection is lost by this.
  FwdfWordDoc->Bookmarks()->Item(u"\\StartOfDoc")->Select();
  const OleVariant find = AsDispatch(FwdfWordApp->Selection()->Find());
  // Formatting conditions left from an earlier search stay in force in Word and would narrow the
  // matches.
  find.Invoke(u"ClearFormatting");
  // Without the Replace argument, Execute would only find the text and change nothing.
  find.Invoke(u"Execute", {},
              {{u"FindText", StrText}, {u"ReplaceWith", UserStr}, {u"Replace", static_cast<int>(Word::wdReplaceAll)}});
}

// A failing lookup ends silently with the document unchanged. On success wdfRange is left on the
// new text.
void TzxWordFormEx::wdfReplaceBookMark(const String& BookName, const String& UserStr) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    FwdfRange = FwdfWordDoc->Bookmarks()->Item(BookName)->Range();
    FwdfRange->Delete(Word::wdCharacter);
    FwdfRange->InsertAfter(UserStr);
    // Deleting the marked text can take the bookmark with it. InsertAfter has widened the range
    // over the new text, so adding the name again makes the bookmark span that text, and a later
    // replace or read by the same name still works.
    FwdfRange->Bookmarks()->Add(BookName);
  } catch (const Exception&) {
  }
}

// An empty result stands for no open document, a failed lookup and an empty bookmark alike.
String TzxWordFormEx::wdfGetBookMarkText(const String& BookName) {
  String result;
  if (!FwdfFileOpened || !FwdfWordDoc) return result;
  try {
    FwdfRange = FwdfWordDoc->Bookmarks()->Item(BookName)->Range();
    result = FwdfRange->Text();
  } catch (const Exception&) {
  }
  return result;
}

// TblNo, Row and Col count from 1, and Row is a physical row. For a logical row the caller has to
// translate first, as FirstPhysicalRow does.
void TzxWordFormEx::wdfPutCellText(int TblNo, int Row, int Col, const String& StrText) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    FwdfRange = FwdfWordDoc->Tables()->Item(TblNo)->Cell(Row, Col)->Range();
    FwdfRange->SetText(StrText);
  } catch (const Exception&) {
  }
}

String TzxWordFormEx::wdfGetCellText(int TblNo, int Row, int Col) {
  String result;
  if (!FwdfFileOpened || !FwdfWordDoc) return result;
  try {
    FwdfRange = FwdfWordDoc->Tables()->Item(TblNo)->Cell(Row, Col)->Range();
    result = FwdfRange->Text();
    // pop_back on an empty string is undefined, hence the test.
    if (!result.empty()) result.pop_back();  // the end-of-cell mark
  } catch (const Exception&) {
  }
  return result;
}

// ARow and ACol are written only when the selection lies in a table; on false they keep the
// caller's values. On success wdfRange becomes the selection's range.
bool TzxWordFormEx::wdfGetSelectRowCol(int& ARow, int& ACol) {
  if (!FwdfFileOpened || !FwdfWordApp) return false;
  const Word::SelectionPtr sel = FwdfWordApp->Selection();
  if (!sel->Information(Word::wdWithInTable).AsBool()) return false;
  ARow = sel->Information(Word::wdStartOfRangeRowNumber).AsInteger();
  ACol = sel->Information(Word::wdStartOfRangeColumnNumber).AsInteger();
  FwdfRange = sel->Range();
  return true;
}

bool TzxWordFormEx::wdfGetSelectRowColEx(int& ARow, int& ACol, int InnerRowCnt, int TitleRowCnt) {
  if (!FwdfFileOpened || !FwdfWordApp) return false;
  const Word::SelectionPtr sel = FwdfWordApp->Selection();
  if (!sel->Information(Word::wdWithInTable).AsBool()) return false;
  const int row = sel->Information(Word::wdStartOfRangeRowNumber).AsInteger();
  const int col = sel->Information(Word::wdStartOfRangeColumnNumber).AsInteger();
  // With 2 title rows and groups of 3, physical row 7 gives (7 - 2 - 1) / 3 + 2 + 1 = 4. The
  // exception for a group size below 1 is not caught here and leaves both arguments unassigned.
  // The column needs no translation.
  ARow = LogicalRowOf(row, InnerRowCnt, TitleRowCnt);
  ACol = col;
  FwdfRange = sel->Range();
  return true;
}

// Physical rows.

void TzxWordFormEx::wdfAddRow(int TblNo) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  // As in the other table operations, an office error ends the method silently, and the steps done
  // before it stay done.
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    t->Rows()->Add();
    // The count is read after Add, so n is the new last row.
    const int n = t->Rows()->Count();
    FwdfRange = t->Rows()->Item(n)->Range();
    // Copying goes through the clipboard and replaces what the user had there.
    FwdfRange->Copy();
  } catch (const Exception&) {
  }
}

void TzxWordFormEx::wdfAddRowCopy(int TblNo) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    const int n = t->Rows()->Count();
    FwdfRange = t->Rows()->Item(n)->Range();
    FwdfRange->Copy();
    // Move collapses the range and carries it past the last row. Pasting without it would replace
    // the row just copied.
    FwdfRange->Move(Word::wdRow, 1);
    FwdfRange->Paste();
  } catch (const Exception&) {
  }
}

void TzxWordFormEx::wdfAddTitleRowCopy(int TblNo) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    const int n = t->Rows()->Count();
    // The title is the first physical row alone, even in a table with several title rows. It has
    // its own range, so that moving wdfRange to the end leaves it alone.
    const Word::RangePtr title = t->Rows()->Item(1)->Range();
    FwdfRange = t->Rows()->Item(n)->Range();
    title->Copy();
    FwdfRange->Move(Word::wdRow, 1);
    FwdfRange->Paste();
  } catch (const Exception&) {
  }
}

void TzxWordFormEx::wdfClearRow(int TblNo, int ARow) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    FwdfRange = t->Rows()->Item(ARow)->Range();
    // Deleting the range takes the text and leaves the cells; wdfDeleteRow goes through Rows() to
    // remove the row itself.
    FwdfRange->Delete();
    // The row is looked up again after its text is gone, so that the range copied covers the
    // emptied row.
    FwdfRange = t->Rows()->Item(ARow)->Range();
    FwdfRange->Copy();
  } catch (const Exception&) {
  }
}

void TzxWordFormEx::wdfDeleteRow(int TblNo, int ARow) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    FwdfRange = t->Rows()->Item(ARow)->Range();
    // The copy has to come before the deletion: afterwards there is no row left to put on the
    // clipboard.
    FwdfRange->Copy();
    FwdfRange->Rows()->Delete();
  } catch (const Exception&) {
  }
}

// The new row is made as a copy of row ARow whose text is then deleted, so it keeps that row's
// layout. A negative Direction means above; zero counts as below, unlike in wdfInsertRowEx.
void TzxWordFormEx::wdfInsertRow(int TblNo, int ARow, int Direction) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    const Word::RangePtr s = t->Rows()->Item(ARow)->Range();
    s->Copy();
    s->Move(Word::wdRow, Direction < 0 ? -1 : 1);
    s->Paste();
    s->Delete();
    // For ARow 4, a Direction of 0 or 1 leaves wdfRange on row 5. With -1 it is row 4, because the
    // new row takes over that number and the old one becomes 5.
    FwdfRange = t->Rows()->Item(Direction >= 0 ? ARow + 1 : ARow)->Range();
    FwdfRange->Copy();
  } catch (const Exception&) {
  }
}

// Logical rows.

// The first cell of physical row p extended by count units (a row group, or one cell).
Word::RangePtr TzxWordFormEx::LogicalRowRange(const Word::TablePtr& table, int p, int unit, int count) {
  // The range grows from a cell because Word refuses to hand out single rows of a table with
  // vertically merged cells, while Cell still works there.
  Word::RangePtr r = table->Cell(p, 1)->Range();
  r->MoveEnd(unit, count);
  return r;
}

// Row is the number of physical rows in a group, not a position in the table.
void TzxWordFormEx::wdfAddRowEx(int TblNo, int Row) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    // With 11 physical rows and groups of 3, s is 9, the first row of the last group. After the
    // paste it moves on by 3 to 12, where the added group starts.
    int s = t->Rows()->Count() - Row + 1;
    Word::RangePtr last = LogicalRowRange(t, s, Word::wdRow, Row);
    last->Copy();
    last->Paste();
    s += Row;
    LogicalRowRange(t, s, Word::wdRow, Row)->Delete();
    // The range is built afresh after the text is deleted, so the group is copied empty.
    FwdfRange = LogicalRowRange(t, s, Word::wdRow, Row);
    FwdfRange->Copy();
  } catch (const Exception&) {
  }
}

void TzxWordFormEx::wdfClearRowEx(int TblNo, int ARow, int InnerRowCnt, int TitleRowCnt) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    const RowExtent e = ExtentOf(ARow, InnerRowCnt, TitleRowCnt);
    // With 2 title rows and groups of 3, logical row 4 starts at physical row 6 and its extent is
    // 3 rows, 6 to 8. A title row maps to itself with an extent of one cell.
    const int p = FirstPhysicalRow(ARow, InnerRowCnt, TitleRowCnt);
    const Word::RangePtr s = t->Cell(p, 1)->Range();
    // This moves the user's selection to the cleared row.
    s->Select();
    s->MoveEnd(e.Unit, e.Count);
    s->Delete();
    FwdfRange = LogicalRowRange(t, p, e.Unit, e.Count);
    FwdfRange->Copy();
  } catch (const Exception&) {
  }
}

void TzxWordFormEx::wdfDeleteRowEx(int TblNo, int ARow, int InnerRowCnt, int TitleRowCnt) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    const RowExtent e = ExtentOf(ARow, InnerRowCnt, TitleRowCnt);
    const int p = FirstPhysicalRow(ARow, InnerRowCnt, TitleRowCnt);
    FwdfRange = LogicalRowRange(t, p, e.Unit, e.Count);
    FwdfRange->Copy();
    // Rows() widens the range to whole physical rows, so for a title row the entire row goes
    // although the range was measured in cells.
    FwdfRange->Rows()->Delete();
  } catch (const Exception&) {
  }
}

void TzxWordFormEx::wdfInsertRowEx(int TblNo, int ARow, int InnerRowCnt, int TitleRowCnt, int Direction) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  if (ARow <= TitleRowCnt) return;  // title rows are not inserted
  try {
    const Word::TablePtr t = FwdfWordDoc->Tables()->Item(TblNo);
    int p = FirstPhysicalRow(ARow, InnerRowCnt, TitleRowCnt);
    // A Direction of 0 inserts nothing: the existing group is just put in wdfRange and copied.
    if (Direction != 0) {
      const Word::RangePtr s = LogicalRowRange(t, p, Word::wdRow, InnerRowCnt);
      s->Copy();
      s->Move(Word::wdRow, Direction < 0 ? -1 : 1);
      s->Paste();
      s->Delete();
      // A group inserted below begins one group further on, at 9 for a group that began at 6. One
      // inserted above takes over the old position, so p stays.
      if (Direction > 0) p += InnerRowCnt;
    }
    FwdfRange = LogicalRowRange(t, p, Word::wdRow, InnerRowCnt);
    FwdfRange->Copy();
  } catch (const Exception&) {
  }
}

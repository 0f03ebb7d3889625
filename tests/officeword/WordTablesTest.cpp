// Tables, rows and cells as the host's table operations use them (physical rows and the
// logical rows of title rows and row groups); checked in the saved file.
#include <csignal>

#include "platform/vcl/Application.h"
#include "tests/officeword/WordFixture.h"

using namespace wordtest;

namespace {

// The host's logical row mapping: the first physical row of logical row k.
int FirstRow(int k, int inner, int titles) { return k <= titles ? k : titles + (k - titles - 1) * inner + 1; }

std::vector<std::string> Column(const Grid& g, std::size_t c) {
  std::vector<std::string> v;
  for (const auto& r : g) v.push_back(r[c]);
  return v;
}

using V = std::vector<std::string>;

}  // namespace

TEST_F(WordTest, CellTextIsWrittenAndReadWithTheEndOfCellMark) {
  auto cell = Doc->Tables()->Item(1)->Cell(2, 3)->Range();
  const String old = cell->Text();
  EXPECT_EQ(old, u"100\a");
  EXPECT_EQ(old.substr(0, old.size() - 1), u"100");  // what the host's read returns
  cell->SetText(u"１２３，４５６");
  EXPECT_EQ(Doc->Tables()->Item(1)->Cell(2, 3)->Range()->Text(), u"１２３，４５６\a");
  EXPECT_THROW(Doc->Tables()->Item(1)->Cell(9, 1), EOleError);
  EXPECT_THROW(Doc->Tables()->Item(3), EOleError);
  EXPECT_EQ(Doc->Tables()->Count(), 2);

  auto saved = SavedCopy(".doc");
  EXPECT_EQ(GridOf(*saved, 1)[1][2], "１２３，４５６");
  EXPECT_EQ(GridOf(*saved, 1)[0][0], "品名");
}

TEST_F(WordTest, PhysicalRowOperations) {
  auto t = Doc->Tables()->Item(1);
  // wdfAddRow: a new last row, then its range is copied.
  t->Rows()->Add();
  const int n = t->Rows()->Count();
  EXPECT_EQ(n, 4);
  t->Rows()->Item(n)->Range()->Copy();
  // wdfAddRowCopy: copy the last row and paste it below itself.
  t->Cell(4, 1)->Range()->SetText(u"C");
  auto last = t->Rows()->Item(4)->Range();
  last->Copy();
  last->Move(Word::wdRow, 1);
  last->Paste();
  EXPECT_EQ(last->Text(), u"C\a\a\a");  // the range is the pasted row
  // wdfAddTitleRowCopy: row 1 pasted after the last row.
  auto first = t->Rows()->Item(1)->Range();
  auto end = t->Rows()->Item(t->Rows()->Count())->Range();
  first->Copy();
  end->Move(Word::wdRow, 1);
  end->Paste();
  // wdfClearRow on row 2.
  auto r2 = t->Rows()->Item(2)->Range();
  r2->Delete();
  // wdfDeleteRow on row 3: copy, then delete through the range's rows.
  auto r3 = t->Rows()->Item(3)->Range();
  r3->Copy();
  r3->Rows()->Delete();

  auto saved = SavedCopy();
  const Grid g = GridOf(*saved, 1);
  EXPECT_EQ(Column(g, 0), (V{"品名", "", "C", "C", "品名"}));
  EXPECT_EQ(Column(g, 2), (V{"金額", "", "", "", "金額"}));
}

TEST_F(WordTest, InsertRowAboveAndBelowKeepsTheRowEmpty) {
  auto t = Doc->Tables()->Item(1);
  // wdfInsertRow(ARow, Direction): copy, move a row up (< 0) or down (>= 0), paste, clear.
  auto insert = [&](int row, int direction) {
    auto s = t->Rows()->Item(row)->Range();
    s->Copy();
    s->Move(Word::wdRow, direction < 0 ? -1 : 1);
    s->Paste();
    s->Delete();
    auto r = t->Rows()->Item(direction >= 0 ? row + 1 : row)->Range();
    r->Copy();
    return r;
  };
  auto below = insert(2, 0);    // below row 2 ("A")
  EXPECT_EQ(below->Text(), u"\a\a\a");
  insert(2, -1);                // above row 2 ("A")
  auto saved = SavedCopy();
  EXPECT_EQ(Column(GridOf(*saved, 1), 0), (V{"品名", "", "A", "", "B"}));
}

TEST_F(WordTest, LogicalRowGroupsWithTitleRows) {
  const int titles = 2, inner = 2;
  auto t = Doc->Tables()->Item(2);
  auto group = [&](int k) {
    auto r = t->Cell(FirstRow(k, inner, titles), 1)->Range();
    if (k <= titles)
      r->MoveEnd(Word::wdCell, 1);
    else
      r->MoveEnd(Word::wdRow, inner);
    return r;
  };
  // The range of logical row 4 covers its two rows.
  EXPECT_EQ(group(4)->Text(), u"G2a\ag2a\aG2b\ag2b\a");
  EXPECT_EQ(group(1)->Text(), u"T1\at1\a");

  // wdfInsertRowEx(4, inner, titles, +1): a new empty group below group 4.
  {
    const int p = FirstRow(4, inner, titles);
    auto s = t->Cell(p, 1)->Range();
    s->MoveEnd(Word::wdRow, inner);
    s->Copy();
    s->Move(Word::wdRow, 1);
    s->Paste();
    s->Delete();
    auto r = t->Cell(p + inner, 1)->Range();
    r->MoveEnd(Word::wdRow, inner);
    r->Copy();
  }
  // wdfClearRowEx(3): the first group's text goes.
  group(3)->Delete();
  // wdfDeleteRowEx(1): a title row, its first cell extended by one cell, deleted by its rows.
  {
    auto r = group(1);
    r->Copy();
    r->Rows()->Delete();
  }
  // wdfAddRowEx(Row = 2): the last group copied above itself, then the last group cleared.
  {
    const int n = t->Rows()->Count();
    int s = n - inner + 1;
    auto a = t->Cell(s, 1)->Range();
    a->MoveEnd(Word::wdRow, inner);
    a->Copy();
    a->Paste();
    s += inner;
    auto b = t->Cell(s, 1)->Range();
    b->MoveEnd(Word::wdRow, inner);
    b->Delete();
  }

  auto saved = SavedCopy();
  const Grid g = GridOf(*saved, 2);
  EXPECT_EQ(Column(g, 0), (V{"T2", "", "", "G2a", "G2b", "", "", "G3a", "G3b", "", ""}));
  EXPECT_EQ(Column(g, 1), (V{"t2", "", "", "g2a", "g2b", "", "", "g3a", "g3b", "", ""}));
}

TEST_F(WordTest, SelectedRowAndColumnMapToLogicalRows) {
  const int titles = 2, inner = 2;
  struct Case { int row; int logical; };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 3}, Case{5, 4}, Case{8, 5}}) {
    Doc->Tables()->Item(2)->Cell(c.row, 2)->Range()->Select();
    auto sel = App.Selection();
    ASSERT_TRUE(sel->Information(Word::wdWithInTable).AsBool());
    int row = sel->Information(Word::wdStartOfRangeRowNumber).AsInteger();
    const int col = sel->Information(Word::wdStartOfRangeColumnNumber).AsInteger();
    if (row > titles) row = (row - titles - 1) / inner + titles + 1;
    EXPECT_EQ(row, c.logical) << c.row;
    EXPECT_EQ(col, 2);
  }
}

TEST_F(WordTest, TablesByNameWithNamedArguments) {
  OleVariant doc(std::static_pointer_cast<TOleDispatch>(Doc));
  OleVariant cell = doc.Get(u"Tables").Invoke(u"Item", {1}).Invoke(u"Cell", {}, {{u"Column", 1}, {u"Row", 3}});
  EXPECT_EQ(cell.Get(u"Range").Get(u"Text").AsString(), u"B\a");
  cell.Get(u"Range").Put(u"Text", OleVariant(u"by name"));
  OleVariant rows = doc.Get(u"Tables").Invoke(u"Item", {1}).Get(u"Rows");
  EXPECT_EQ(rows.Get(u"Count").AsInteger(), 3);
  rows.Invoke(u"Add");
  EXPECT_EQ(rows.Get(u"Count").AsInteger(), 4);
  auto saved = SavedCopy();
  const Grid g = GridOf(*saved, 1);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[2][0], "by name");
}

// Texts written cell by cell are held and written as blocks when the burst ends: every read,
// every other call and the GUI thread's loop see them in place, in the order they were made.
TEST_F(WordTest, TextsFilledCellByCellLandInOrder) {
  auto put = [&](int r, int c, const char16_t* s) { Doc->Tables()->Item(1)->Cell(r, c)->Range()->SetText(s); };
  put(1, 1, u"一");
  put(1, 2, u"x");
  put(1, 2, u"二");  // the same cell again: the last text counts
  put(2, 1, u"三");
  put(3, 3, u"四");  // a second block: not next to the others
  // A read sees what was written before it.
  EXPECT_EQ(Doc->Tables()->Item(1)->Cell(1, 2)->Range()->Text(), u"二\a");
  put(2, 2, u"五");
  // Another call (a row added above row 1) comes after the texts held before it.
  Doc->Tables()->Item(1)->Rows()->Add(OleVariant(Doc->Tables()->Item(1)->Rows()->Item(1)));
  put(1, 1, u"新");
  put(4, 3, u"末");
  // A range kept from an earlier burst still names its cell, wherever the cell is now.
  auto kept = Doc->Tables()->Item(1)->Cell(4, 1)->Range();
  Doc->Tables()->Item(1)->Rows()->Add(OleVariant(Doc->Tables()->Item(1)->Rows()->Item(1)));
  kept->SetText(u"残");
  EXPECT_EQ(kept->Text(), u"残\a");
  auto saved = SavedCopy(".doc");
  const Grid expect{{"", "", ""}, {"新", "", ""}, {"一", "二", "金額"}, {"三", "五", "100"}, {"残", "2", "末"}};
  EXPECT_EQ(GridOf(*saved, 1), expect);
}

TEST_F(WordTest, HeldTextsReachTheDocumentWhenTheLoopComesRound) {
  auto t = TableOf(*Doc, 2);
  Doc->Tables()->Item(2)->Cell(3, 1)->Range()->SetText(u"held");
  // Read past the layer, without ending the burst: not written yet.
  auto raw = [&] {
    return Doc->Core().App().Lookup(u"test", [&] {
      return FromOU(Reference<text::XText>(t->getCellByName("A3"), UNO_QUERY_THROW)->getString());
    });
  };
  EXPECT_EQ(raw(), u"G1a");
  Application()->RunPostedCalls();
  EXPECT_EQ(raw(), u"held");
}

// Rows added in the office's own window while texts are held: the texts go to the cells that
// were named, not to the positions.
TEST_F(WordTest, HeldTextsFollowTheirCellsWhenTheTableChangesInTheOffice) {
  Doc->Tables()->Item(1)->Cell(2, 1)->Range()->SetText(u"甲");
  Doc->Tables()->Item(1)->Cell(2, 2)->Range()->SetText(u"乙");
  auto t = TableOf(*Doc, 1);
  Doc->Core().App().Lookup(u"test", [&] { t->getRows()->insertByIndex(0, 1); });
  auto saved = SavedCopy(".doc");
  const Grid expect{{"", "", ""}, {"品名", "数量", "金額"}, {"甲", "乙", "100"}, {"B", "2", "200"}};
  EXPECT_EQ(GridOf(*saved, 1), expect);
}

// Errors stay with the call that makes them: a cell that is not there raises from Cell, and
// the texts held before are written all the same; a dead office raises from the write.
TEST_F(WordTest, ErrorsOfAFillComeFromTheirOwnCalls) {
  Doc->Tables()->Item(1)->Cell(3, 1)->Range()->SetText(u"ok");
  EXPECT_THROW(Doc->Tables()->Item(1)->Cell(4, 1), EOleError);
  EXPECT_THROW(Doc->Tables()->Item(7), EOleSysError);
  Doc->Tables()->Item(1)->Cell(3, 2)->Range()->SetText(u"ok2");
  auto saved = SavedCopy(".doc");
  EXPECT_EQ(GridOf(*saved, 1)[2], (std::vector<std::string>{"ok", "ok2", "200"}));

  Doc->Tables()->Item(1)->Cell(1, 1)->Range()->SetText(u"before");
  auto cell = Doc->Tables()->Item(1)->Cell(1, 2)->Range();
  const pid_t pid = App.Connection().OfficeProcessId();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_TRUE(officetest::GoneFromProcessTable(pid));
  try {
    cell->SetText(u"lost");
    FAIL() << "a write into a killed office returned";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), RPC_E_DISCONNECTED) << e.what();
  }
}

// What the document keeps for filling tables holds neither the document's objects nor the
// connection: after Quit the office ends.
TEST_F(WordTest, TablesFoundForAFillLetTheOfficeEnd) {
  Doc->Tables()->Item(1)->Cell(1, 1)->Range()->SetText(u"x");
  Doc->Tables()->Item(2)->Cell(1, 1)->Range()->SetText(u"y");
  EXPECT_EQ(Doc->Tables()->Item(1)->Cell(1, 1)->Range()->Text(), u"x\a");
  const pid_t pid = App.Connection().OfficeProcessId();
  ASSERT_GT(pid, 0);
  Doc.reset();
  App.Quit();
  EXPECT_TRUE(officetest::GoneFromProcessTable(pid)) << "the office is left";
}

// Ranges and cells, rows and columns, protection, pictures, page set-up and the view's
// settings; each change saved and read back through a second connection.
#include <thread>

#include "platform/officeserver/detail/ExcelImpl.h"
#include "tests/spreadsheet/ExcelFixture.h"

namespace excel_test {
namespace {

using Excel::RangePtr;
using Excel::WorksheetPtr;

OleVariant Obj(const std::shared_ptr<TOleDispatch>& p) { return OleVariant(p); }

class RangeTest : public ExcelTest {
 protected:
  void SetUp() override {
    ExcelTest::SetUp();
    Book = OpenSample();
    Q1 = Book->Worksheets()->Item(S(u"第１四半期"));
  }
  // Saves under a new name and opens that file again in the second connection.
  WorksheetPtr SavedAndReopened(const char16_t* sheet = u"第１四半期") {
    const fs::path out = Dir / "saved.xls";
    Book->SaveAs(U(out), OleVariant(xlWorkbookNormal));
    return Reopen(out)->Worksheets()->Item(S(sheet));
  }
  double N(const WorksheetPtr& s, const char16_t* a1) { return s->Range(S(a1))->Value2().AsDouble(); }

  Excel::WorkbookPtr Book;
  WorksheetPtr Q1;
};

TEST_F(RangeTest, ValuesFormulasAndText) {
  Q1->Range(S(u"H1"))->SetValue(OleVariant(12.5));
  Q1->Range(S(u"H2"))->SetValue(S(u"見出し"));
  Q1->Range(S(u"H3"))->SetFormula(u"=SUM(B6:B12)*2");
  Q1->Range(S(u"H4"))->SetValue(S(u"123"));  // typed text that is a number
  Q1->Range(S(u"H5"), S(u"I6"))->SetValue(OleVariant::ArrayOf({OleVariant::ArrayOf({OleVariant(1), OleVariant(2)}),
                                                              OleVariant::ArrayOf({S(u"a"), OleVariant(true)})}));
  Q1->Range(S(u"H7"))->SetValue(OleVariant::Date(46023));  // 2026-01-01
  EXPECT_EQ(Q1->Range(S(u"I6"))->Value().VarType(), varBoolean);
  auto back = SavedAndReopened();
  EXPECT_EQ(N(back, u"H1"), 12.5);
  EXPECT_EQ(back->Range(S(u"H2"))->Value().AsString(), u"見出し");
  EXPECT_EQ(back->Range(S(u"H3"))->Formula(), u"=SUM(B6:B12)*2");
  EXPECT_EQ(N(back, u"H3"), 2 * N(back, u"B13"));
  EXPECT_EQ(back->Range(S(u"H4"))->Value().VarType(), varDouble);
  EXPECT_EQ(N(back, u"H4"), 123);
  EXPECT_EQ(N(back, u"H5"), 1);
  EXPECT_EQ(N(back, u"I5"), 2);
  EXPECT_EQ(back->Range(S(u"H6"))->Value().AsString(), u"a");
  EXPECT_EQ(N(back, u"I6"), 1);
  EXPECT_EQ(back->Range(S(u"H7"))->Value().VarType(), varDate);
  EXPECT_EQ(back->Range(S(u"H7"))->Value2().VarType(), varDouble);
  EXPECT_EQ(N(back, u"H7"), 46023);
  EXPECT_EQ(back->Range(S(u"G13"))->Text(), u"14,550");  // as shown: with the grouping
  EXPECT_EQ(back->Range(S(u"Z99"))->Value().VarType(), varEmpty);
  // A block reads as rows of cells.
  const OleVariant block = back->Range(S(u"B6"), S(u"C7"))->Value2();
  ASSERT_TRUE(block.IsArray());
  ASSERT_EQ(block.AsArray().size(), 2u);
  EXPECT_EQ(block.AsArray()[0].AsArray()[0].AsDouble(), 500);
  EXPECT_EQ(block.AsArray()[1].AsArray()[1].AsDouble(), N(back, u"C7"));
}

TEST_F(RangeTest, GeometryInPoints) {
  // Column A is 24 mm wide, B to G 22 mm; rows 5 mm: the sample's own sizes.
  auto b6 = Q1->Range(S(u"B6"));
  EXPECT_NEAR(b6->Left(), 24 * 72 / 25.4, 0.5);
  EXPECT_NEAR(b6->Top(), 5 * 5 * 72 / 25.4, 0.5);
  EXPECT_NEAR(b6->Width(), 22 * 72 / 25.4, 0.5);
  EXPECT_NEAR(b6->Height(), 5 * 72 / 25.4, 0.5);
  auto box = Q1->Range(S(u"B6"), S(u"F12"));
  EXPECT_NEAR(box->Width(), 5 * 22 * 72 / 25.4, 1);
  EXPECT_NEAR(box->Height(), 7 * 5 * 72 / 25.4, 1);
}

TEST_F(RangeTest, ClearContentsKeepsFormats) {
  Q1->Range(S(u"B6"), S(u"C7"))->ClearContents();
  auto back = SavedAndReopened();
  EXPECT_EQ(back->Range(S(u"B6"))->Value().VarType(), varEmpty);
  EXPECT_EQ(back->Range(S(u"C7"))->Value().VarType(), varEmpty);
  EXPECT_GT(N(back, u"D6"), 0);
  // The grouped number format of the block stays: a new figure shows with it.
  back->Range(S(u"B6"))->SetValue(OleVariant(12345));
  EXPECT_EQ(back->Range(S(u"B6"))->Text(), u"12,345");
}

TEST_F(RangeTest, CopyRepeatsTheSourceOverTheDestination) {
  const double b6 = N(Q1, u"B6");
  Q1->Range(S(u"B6"))->Copy(Obj(Q1->Range(S(u"H6"), S(u"I8"))));
  // A block into a place of its own size, on another sheet.
  auto q2 = Book->Worksheets()->Item(S(u"第２四半期"));
  Q1->Range(S(u"B6"), S(u"C7"))->Copy(Obj(q2->Range(S(u"K1"))));
  auto back = SavedAndReopened();
  for (const char16_t* a1 : {u"H6", u"I6", u"H8", u"I8"}) EXPECT_EQ(N(back, a1), b6) << StringToUtf8(a1);
  EXPECT_EQ(back->Range(S(u"J6"))->Value().VarType(), varEmpty);
  auto q2back = Reopen(Dir / "saved.xls")->Worksheets()->Item(S(u"第２四半期"));
  EXPECT_EQ(N(q2back, u"K1"), 500);
  EXPECT_EQ(N(q2back, u"L2"), N(Q1, u"C7"));
  EXPECT_EQ(q2back->Range(S(u"M1"))->Value().VarType(), varEmpty);
}

TEST_F(RangeTest, AutoFillContinuesASeries) {
  // The host's fill: the first cell's value continued over the range.
  Q1->Range(S(u"B15"))->SetValue(OleVariant(1));
  Q1->Range(S(u"B15"), S(u"F15"))->Select();
  Q1->Range(S(u"B15"))->AutoFill(Q1->Range(S(u"B15"), S(u"F15")), xlFillSeries);
  Q1->Range(S(u"H1"))->SetValue(OleVariant(10));
  Q1->Range(S(u"H1"))->AutoFill(Q1->Range(S(u"H1"), S(u"H4")), xlFillSeries);
  Q1->Range(S(u"J1"))->SetValue(S(u"同じ"));
  Q1->Range(S(u"J1"))->AutoFill(Q1->Range(S(u"J1"), S(u"J3")), xlFillCopy);
  EXPECT_THROW(Q1->Range(S(u"B15"))->AutoFill(Q1->Range(S(u"C16"), S(u"D17")), xlFillSeries), EOleSysError);
  auto back = SavedAndReopened();
  const char16_t* row[] = {u"B15", u"C15", u"D15", u"E15", u"F15"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(N(back, row[i]), i + 1) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(N(back, (u"H" + OleVariant(i + 1).AsString()).c_str()), 10 + i);
  EXPECT_EQ(back->Range(S(u"J3"))->Text(), u"同じ");
}

TEST_F(RangeTest, RowsAndColumnsInsertAndDelete) {
  struct Case {
    const char* What;
    std::function<void(const WorksheetPtr&)> Do;
    const char16_t* Cell;   // where the old B6 (500) is afterwards
    const char16_t* Total;  // where the column total of B is afterwards
  };
  const Case cases[] = {
      {"insert row", [](const WorksheetPtr& s) { s->Range(S(u"A6"))->EntireRow()->Insert(OleVariant(xlShiftDown)); }, u"B7", u"B14"},
      {"insert column", [](const WorksheetPtr& s) { s->Range(S(u"B1"))->EntireColumn()->Insert(OleVariant(xlShiftToRight)); }, u"C6", u"C13"},
      {"delete row", [](const WorksheetPtr& s) { s->Range(S(u"A5"))->EntireRow()->Delete(OleVariant(xlShiftUp)); }, u"B5", u"B12"},
      {"delete column", [](const WorksheetPtr& s) { s->Range(S(u"A1"))->EntireColumn()->Delete(OleVariant(xlShiftToLeft)); }, u"A6", u"A13"},
      {"delete cell up", [](const WorksheetPtr& s) { s->Range(S(u"B5"))->Delete(OleVariant(xlShiftUp)); }, u"B5", u"B12"},
      {"delete cell left", [](const WorksheetPtr& s) { s->Range(S(u"A6"))->Delete(OleVariant(xlShiftToLeft)); }, u"A6", u"B13"},
  };
  auto sheets = Book->Worksheets();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // One sheet per case: copies of the first quarter.
    auto s = sheets->Add(OleVariant(), Obj(sheets->Item(OleVariant(sheets->Count()))));
    s->SetName(u"case" + OleVariant(static_cast<int>(i)).AsString());
    Q1->Cells()->Copy(Obj(s->Cells()));
    cases[i].Do(s);
  }
  EXPECT_THROW(Q1->Range(S(u"B6"))->Delete(OleVariant(xlShiftDown)), EOleSysError);
  const fs::path out = Dir / "rows.xls";
  Book->SaveAs(U(out));
  auto back = Reopen(out);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].What);
    auto s = back->Worksheets()->Item(OleVariant(u"case" + OleVariant(static_cast<int>(i)).AsString()));
    EXPECT_EQ(N(s, cases[i].Cell), 500);
    EXPECT_NE(s->Range(S(cases[i].Total))->Formula().find(u"SUM"), String::npos) << StringToUtf8(s->Range(S(cases[i].Total))->Formula());
  }
}

TEST_F(RangeTest, ProtectionAndLockedCells) {
  Q1->Range(S(u"B6"), S(u"F12"))->SetLocked(false);
  Q1->Protect(S(u""), OleVariant(true), OleVariant(true), OleVariant(true), OleVariant(true));
  EXPECT_TRUE(Q1->ProtectContents());
  // An unlocked cell still takes a value; a locked one is refused by the office.
  Q1->Range(S(u"B6"))->SetValue(OleVariant(1));
  EXPECT_THROW(Q1->Range(S(u"A6"))->SetValue(S(u"x")), EOleException);
  auto q2 = Book->Worksheets()->Item(S(u"第２四半期"));
  q2->Protect(S(u""), OleVariant(true), OleVariant(true));
  q2->Protect(S(u""), OleVariant(false), OleVariant(false), OleVariant(false), OleVariant(false));
  EXPECT_FALSE(q2->ProtectContents());
  auto back = SavedAndReopened();
  EXPECT_TRUE(back->ProtectContents());
  EXPECT_FALSE(back->Range(S(u"C7"))->Locked());
  EXPECT_TRUE(back->Range(S(u"A6"))->Locked());
  EXPECT_FALSE(Reopen(Dir / "saved.xls")->Worksheets()->Item(S(u"第２四半期"))->ProtectContents());
}

TEST_F(RangeTest, PicturesPlacedInAndFittedToCells) {
  const fs::path png = HARBOR_TEST_DATA "/picture-96x64.png";
  ASSERT_TRUE(fs::exists(png));
  auto shapes = Q1->Shapes();
  // The host's picture in a cell: the given size, moved by the spaces from the cell's corner.
  auto cell = Q1->Range(S(u"C15"));
  auto pic = shapes->AddPicture(U(png), msoFalse, msoTrue, 0, 0, 72, 48);
  pic->SetPlacement(xlMove);
  pic->SetTop(cell->Top() + 3);
  pic->SetLeft(cell->Left() + 4);
  // The host's fit into B18:F22 less 5 points each side, in the proportions the picture has
  // after its insertion at 10 x 10 points: square.
  auto box = Q1->Range(S(u"B18"), S(u"F22"));
  auto fit = shapes->AddPicture(U(png), msoFalse, msoTrue, 0, 0, 10, 10);
  fit->SetPlacement(xlMove);
  const double h0 = fit->Height(), w0 = fit->Width();
  const double H = box->Height() - 10, W = box->Width() - 10;
  fit->SetHeight(h0 * W / w0);
  fit->SetWidth(W);
  if (fit->Height() > H) {
    fit->SetHeight(H);
    fit->SetWidth(w0 * H / h0);
  }
  fit->SetLeft(box->Left() + 5);
  fit->SetTop(box->Top() + 5);
  EXPECT_THROW(shapes->AddPicture(U(Dir / "none.png"), msoFalse, msoTrue, 0, 0, 10, 10), EOleException);
  EXPECT_THROW(shapes->AddPicture(U(png), msoTrue, msoFalse, 0, 0, 10, 10), EOleSysError);

  auto back = SavedAndReopened();
  auto bshapes = back->Shapes();
  ASSERT_EQ(bshapes->Count(), 2);
  auto p1 = bshapes->Item(OleVariant(1)), p2 = bshapes->Item(OleVariant(2));
  EXPECT_NEAR(p1->Width(), 72, 1);
  EXPECT_NEAR(p1->Height(), 48, 1);
  EXPECT_NEAR(p1->Left(), back->Range(S(u"C15"))->Left() + 4, 1);
  EXPECT_NEAR(p1->Top(), back->Range(S(u"C15"))->Top() + 3, 1);
  EXPECT_EQ(p1->Placement(), xlMove);
  // Fitted: as large as the box allows, square, the box's height being the smaller side.
  EXPECT_NEAR(p2->Left(), back->Range(S(u"B18"))->Left() + 5, 1);
  EXPECT_NEAR(p2->Top(), back->Range(S(u"B18"))->Top() + 5, 1);
  ASSERT_LT(H, W);
  EXPECT_NEAR(p2->Height(), H, 1);
  EXPECT_NEAR(p2->Width(), H, 1);
}

TEST_F(RangeTest, PageSetupIsSavedWithTheSheet) {
  auto ps = Q1->PageSetup();
  EXPECT_EQ(ps->Orientation(), xlPortrait);
  EXPECT_EQ(ps->PaperSize(), xlPaperA4);
  ps->SetOrientation(xlLandscape);
  ps->SetLeftMargin(36);
  ps->SetZoom(80);
  ps->SetCenterHorizontally(true);
  ps->SetPrintArea(u"A5:G13");
  EXPECT_THROW(ps->SetOrientation(7), EOleSysError);
  auto back = SavedAndReopened();
  auto bps = back->PageSetup();
  EXPECT_EQ(bps->Orientation(), xlLandscape);
  EXPECT_EQ(bps->PaperSize(), xlPaperA4);
  EXPECT_NEAR(bps->LeftMargin(), 36, 0.5);
  EXPECT_EQ(bps->Zoom(), 80);
  EXPECT_TRUE(bps->CenterHorizontally());
  EXPECT_EQ(bps->PrintArea(), u"$A$5:$G$13");
}

TEST_F(RangeTest, ViewSettings) {
  auto win = Book->Window();
  struct Flag {
    const char* Name;
    bool (Excel::Window::*Get)();
    void (Excel::Window::*Set)(bool);
  };
  const Flag flags[] = {{"tabs", &Excel::Window::DisplayWorkbookTabs, &Excel::Window::SetDisplayWorkbookTabs},
                        {"grid", &Excel::Window::DisplayGridlines, &Excel::Window::SetDisplayGridlines},
                        {"headings", &Excel::Window::DisplayHeadings, &Excel::Window::SetDisplayHeadings}};
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.Name);
    ((*win).*f.Set)(false);
    EXPECT_FALSE(((*win).*f.Get)());
    ((*win).*f.Set)(true);
    EXPECT_TRUE(((*win).*f.Get)());
  }
  Q1->SetDisplayPageBreaks(true);
  EXPECT_TRUE(Q1->DisplayPageBreaks());
  Q1->SetDisplayPageBreaks(false);
  EXPECT_FALSE(Q1->DisplayPageBreaks());
  for (int z : {90, 32, 193, 100}) {
    win->SetZoom(z);
    EXPECT_EQ(win->Zoom(), z);
  }
  EXPECT_THROW(win->SetZoom(5), EOleSysError);
  // Settings of the view are no edits.
  EXPECT_TRUE(Book->Saved());
  // The zoom is the sheet's in the saved file.
  win->SetZoom(150);
  SavedAndReopened();
  EXPECT_EQ(Reopen(Dir / "saved.xls")->Window()->Zoom(), 150);
}

TEST_F(RangeTest, ScrollAreaIsKeptPerSheet) {
  EXPECT_EQ(Q1->ScrollArea(), u"");
  Q1->SetScrollArea(u"A1:G13");
  EXPECT_EQ(Q1->ScrollArea(), u"$A$1:$G$13");
  EXPECT_EQ(Book->Worksheets()->Item(OleVariant(2))->ScrollArea(), u"");
  EXPECT_EQ(Book->Worksheets()->Item(OleVariant(1))->ScrollArea(), u"$A$1:$G$13");
  EXPECT_THROW(Q1->SetScrollArea(u"どこか"), EOleSysError);
  Q1->SetScrollArea(u"");
  EXPECT_EQ(Q1->ScrollArea(), u"");
}

TEST_F(RangeTest, ActiveCellAndSelection) {
  Q1->Activate();
  Q1->Range(S(u"D8"))->Select();
  auto cell = (*App)->ActiveCell();
  EXPECT_EQ(cell->Row(), 8);
  EXPECT_EQ(cell->Column(), 4);
  EXPECT_EQ((*App)->ConvertFormula(u"R" + OleVariant(cell->Row()).AsString() + u"C" + OleVariant(cell->Column()).AsString(),
                                   xlR1C1, OleVariant(xlA1), OleVariant(xlAbsolute))
                .AsString(),
            u"$D$8");
  // Select works on the active sheet.
  EXPECT_THROW(Book->Worksheets()->Item(OleVariant(2))->Range(S(u"A1"))->Select(), EOleSysError);
}

TEST_F(RangeTest, ChangeAndSelectionEventsOfTheConnectedSheet) {
  TExcelWorksheet ws(nullptr);
  ws.ConnectTo(Q1);
  std::vector<std::pair<int, int>> changed, selected;
  std::vector<OleVariant> values;
  ws.OnChange = [&](TObject* sender, const RangePtr& t) {
    EXPECT_EQ(sender, &ws);
    changed.emplace_back(t->Row(), t->Column());
    values.push_back(ws->CellsItem(t->Row(), t->Column())->Value());
  };
  ws.OnSelectionChange = [&](TObject*, const RangePtr& t) { selected.emplace_back(t->Row(), t->Column()); };
  Q1->Activate();
  Application()->RunPostedCalls();
  selected.clear();
  Q1->Range(S(u"C7"))->SetValue(OleVariant(321));
  Q1->Range(S(u"D9"), S(u"E10"))->ClearContents();
  Q1->Range(S(u"E8"))->Select();
  Q1->Range(S(u"E8"))->Select();  // the same selection again: no event
  Q1->Range(S(u"B6"), S(u"C7"))->Select();
  // Changes on another sheet are not this sheet's.
  Book->Worksheets()->Item(OleVariant(2))->Range(S(u"B6"))->SetValue(OleVariant(1));
  Application()->RunPostedCalls();
  const std::vector<std::pair<int, int>> expectChanged{{7, 3}, {9, 4}};
  EXPECT_EQ(changed, expectChanged);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].AsDouble(), 321);
  EXPECT_TRUE(values[1].IsEmpty());
  const std::vector<std::pair<int, int>> expectSelected{{8, 5}, {6, 2}};
  EXPECT_EQ(selected, expectSelected);
  // After the wrapper moved to another sheet, it reports that sheet's changes.
  auto q2 = Book->Worksheets()->Item(OleVariant(2));
  ws.ConnectTo(q2);
  changed.clear();
  values.clear();
  Q1->Range(S(u"C8"))->SetValue(OleVariant(5));
  q2->Range(S(u"C8"))->SetValue(OleVariant(6));
  Application()->RunPostedCalls();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(values[0].AsDouble(), 6);
  // Disconnected, the wrapper hears nothing more.
  ws.Disconnect();
  q2->Range(S(u"C9"))->SetValue(OleVariant(7));
  Application()->RunPostedCalls();
  EXPECT_EQ(changed.size(), 1u);
}

// Numbers written cell by cell are held and written as blocks when the burst ends; reads,
// other writes, events and the saved file see them in the order they were made.
TEST_F(RangeTest, NumbersFilledCellByCellLandInOrder) {
  TExcelWorksheet ws(nullptr);
  ws.ConnectTo(Q1);
  std::vector<OleVariant> seen;  // what the change handler reads of the changed cell
  ws.OnChange = [&](TObject*, const RangePtr& t) { seen.push_back(ws->CellsItem(t->Row(), t->Column())->Value()); };
  for (int row = 30; row <= 33; ++row)
    for (int col = 2; col <= 4; ++col) Q1->CellsItem(row, col)->SetValue(OleVariant(row * 10 + col));
  Q1->CellsItem(31, 3)->SetValue(OleVariant(2.5));  // the same cell again: the last number counts
  Q1->CellsItem(40, 8)->SetValue(OleVariant(7));     // apart from the others
  EXPECT_EQ(Q1->CellsItem(31, 3)->Value().AsDouble(), 2.5);
  // Text between the numbers, then a number over it and a number under a formula.
  Q1->CellsItem(32, 2)->SetValue(S(u"文字"));
  Q1->CellsItem(33, 2)->SetValue(OleVariant(1));
  Q1->CellsItem(33, 2)->SetValue(S(u"=C30+1"));
  Q1->CellsItem(32, 2)->SetValue(OleVariant(5));
  Q1->CellsItem(30, 3)->SetValue(OleVariant(99));  // the formula's input, after the formula
  Application()->RunPostedCalls();
  ASSERT_EQ(seen.size(), 19u);
  EXPECT_EQ(seen[4].AsDouble(), 313);  // (31, 3) as the handler saw it at its first write
  EXPECT_EQ(seen[12].AsDouble(), 2.5);
  EXPECT_EQ(seen[14].AsString(), u"文字");
  EXPECT_EQ(seen[18].AsDouble(), 99);
  auto back = SavedAndReopened();
  const std::vector<std::vector<double>> expect{{302, 99, 304}, {312, 2.5, 314}, {5, 323, 324}, {100, 333, 334}};
  for (int row = 30; row <= 33; ++row)
    for (int col = 2; col <= 4; ++col)
      EXPECT_EQ(back->CellsItem(row, col)->Value2().AsDouble(), expect[static_cast<std::size_t>(row - 30)][static_cast<std::size_t>(col - 2)])
          << row << "," << col;
  EXPECT_EQ(back->CellsItem(40, 8)->Value2().AsDouble(), 7);
}

TEST_F(RangeTest, HeldNumbersReachTheSheetWhenTheLoopComesRound) {
  Q1->CellsItem(50, 2)->SetValue(OleVariant(42));
  auto raw = [&] {
    return Book->BookRef()->A()->Lookup(u"test", [&] {
      officeserver::detail::Reference<css::table::XCellRange> cells(Q1->Sheet()->Sheet, officeserver::detail::UNO_QUERY_THROW);
      return cells->getCellByPosition(1, 49)->getValue();
    });
  };
  EXPECT_EQ(raw(), 0);  // held: not written yet
  Application()->RunPostedCalls();
  EXPECT_EQ(raw(), 42);
}

// A number for a locked cell of a protected sheet is refused by its own call, also in the
// middle of a fill of another sheet.
TEST_F(RangeTest, ANumberForALockedCellIsRefusedByItsOwnCall) {
  auto q2 = Book->Worksheets()->Item(S(u"第２四半期"));
  Q1->Protect(S(u""), OleVariant(true), OleVariant(true), OleVariant(true), OleVariant(true));
  q2->CellsItem(30, 2)->SetValue(OleVariant(1));
  EXPECT_THROW(Q1->CellsItem(30, 2)->SetValue(OleVariant(2)), EOleException);
  q2->CellsItem(30, 3)->SetValue(OleVariant(3));
  EXPECT_THROW(Q1->CellsItem(30, 3)->SetValue(OleVariant(4)), EOleException);
  auto back = SavedAndReopened(u"第２四半期");
  EXPECT_EQ(back->CellsItem(30, 2)->Value2().AsDouble(), 1);
  EXPECT_EQ(back->CellsItem(30, 3)->Value2().AsDouble(), 3);
  EXPECT_TRUE(Reopen(Dir / "saved.xls")->Worksheets()->Item(S(u"第１四半期"))->CellsItem(30, 2)->Value().IsEmpty());
}

}  // namespace
}  // namespace excel_test

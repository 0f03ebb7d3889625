// Workbooks and sheets against a real office: every change is saved and read back through a
// second connection that reopens the file.
#include <fstream>
#include <thread>

#include "tests/spreadsheet/ExcelFixture.h"

namespace excel_test {
namespace {

using Excel::WorkbookPtr;

// Item counts from 1 and the names come back in sheet order, so comparing the vectors checks the
// order as well as the names.
std::vector<String> SheetNames(const WorkbookPtr& b) {
  std::vector<String> out;
  auto sheets = b->Worksheets();
  for (int i = 1; i <= sheets->Count(); ++i) out.push_back(sheets->Item(OleVariant(i))->Name());
  return out;
}

// The digits are full-width characters, and the tests look sheets up by these exact strings.
const std::vector<String> kSheets{u"第１四半期", u"第２四半期", u"第３四半期", u"第４四半期", u"年度計"};

TEST_F(ExcelTest, OpensTheSampleWorkbook) {
  auto book = OpenSample();
  EXPECT_EQ(SheetNames(book), kSheets);
  EXPECT_EQ(book->Name(), u"AExcelTest.xls");
  EXPECT_EQ(book->FullName(), U(Sample));
  EXPECT_TRUE(book->Saved());
  auto q1 = book->Worksheets()->Item(S(u"第１四半期"));
  EXPECT_EQ(q1->Index(), 1);
  EXPECT_EQ(q1->Type(), xlWorksheet);
  EXPECT_EQ(q1->Range(S(u"B6"))->Value2().AsDouble(), 500);
  EXPECT_EQ((*App)->Workbooks()->Count(), 1);
  EXPECT_EQ((*App)->Version(), u"16.0");
}

TEST_F(ExcelTest, SheetNamesCompareExactly) {
  auto sheets = OpenSample()->Worksheets();
  // This is the start of the existing name 年度計, so a lookup by prefix would wrongly succeed. The
  // numbers 6 and 0 below lie just outside the valid range of 1 to 5.
  EXPECT_THROW(sheets->Item(S(u"年度")), EOleSysError);
  EXPECT_THROW(sheets->Item(OleVariant(6)), EOleSysError);
  EXPECT_THROW(sheets->Item(OleVariant(0)), EOleSysError);
  EXPECT_EQ(sheets->Item(S(u"年度計"))->Index(), 5);
}

TEST_F(ExcelTest, SavedFlagFollowsEditsAndWrites) {
  auto book = OpenSample();
  book->Worksheets()->Item(OleVariant(2))->Activate();
  EXPECT_TRUE(book->Saved()) << "a sheet switch is no edit";
  book->Worksheets()->Item(OleVariant(1))->Range(S(u"B6"))->SetValue(OleVariant(1));
  EXPECT_FALSE(book->Saved());
  // The flag can be set by hand in both directions without a write, so a true value here does not
  // mean that the file holds the edit.
  book->SetSaved(true);
  EXPECT_TRUE(book->Saved());
  book->SetSaved(false);
  EXPECT_FALSE(book->Saved());
}

TEST_F(ExcelTest, SaveWritesInPlace) {
  auto book = OpenSample();
  book->Worksheets()->Item(OleVariant(1))->Range(S(u"B6"))->SetValue(OleVariant(777));
  book->Save();
  EXPECT_TRUE(book->Saved());
  auto back = Reopen(Sample);
  EXPECT_EQ(back->Worksheets()->Item(OleVariant(1))->Range(S(u"B6"))->Value2().AsDouble(), 777);
  // The year total follows by formula.
  EXPECT_EQ(back->Worksheets()->Item(S(u"年度計"))->Range(S(u"B6"))->Formula().find(u"第１四半期") != String::npos, true);
}

// The string starts as n zero bytes, so a missing or shorter file leaves zeros in the tail and the
// comparison with the magic fails instead of reading out of bounds.
std::string Head(const fs::path& p, size_t n) {
  std::ifstream in(p, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  return s;
}

// One workbook goes through the cases in turn. After each SaveAs it carries the new path, so the
// next case starts from the file just written and not from the sample.
TEST_F(ExcelTest, SaveAsWritesTheChosenFormat) {
  struct Case {
    OleVariant Format;
    const char* Name;
    std::string Magic;  // the file's first bytes: a compound file, or a zip package
  };
  const std::string ole("\xD0\xCF\x11\xE0", 4), zip("PK\x03\x04", 4);
  // An explicit format wins over the extension: classic-named.xlsx must still begin as a compound
  // file. With an empty variant the extension decides, which is why by-extension.xlsx must be a
  // zip package.
  const Case cases[] = {{OleVariant(xlWorkbookNormal), "classic.xls", ole},
                        {OleVariant(xlOpenXMLWorkbook), "xml.xlsx", zip},
                        {OleVariant(), "by-extension.xlsx", zip},
                        {OleVariant(xlWorkbookNormal), "classic-named.xlsx", ole}};
  auto book = OpenSample();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    book->Worksheets()->Item(OleVariant(1))->Range(S(u"C7"))->SetValue(S(u"保存"));
    const fs::path out = Dir / c.Name;
    book->SaveAs(U(out), c.Format, S(u""), S(u""), OleVariant(false), OleVariant(false), OleVariant(xlNoChange));
    EXPECT_EQ(book->FullName(), U(out));
    EXPECT_EQ(Head(out, 4), c.Magic);
    auto back = Reopen(out);
    EXPECT_EQ(SheetNames(back), kSheets);
    EXPECT_EQ(back->Worksheets()->Item(OleVariant(1))->Range(S(u"C7"))->Value().AsString(), u"保存");
    back->Close(OleVariant(false));
  }
  // An unknown format number is refused, and so is a non-empty third argument on the next line,
  // where the loop above passes an empty string.
  EXPECT_THROW(book->SaveAs(U(Dir / "x.xls"), OleVariant(12345)), EOleSysError);
  EXPECT_THROW(book->SaveAs(U(Dir / "x.xls"), {}, S(u"secret")), EOleSysError);
}

TEST_F(ExcelTest, CloseWithoutSavingDropsChanges) {
  auto book = OpenSample();
  book->Worksheets()->Item(OleVariant(1))->Range(S(u"B6"))->SetValue(OleVariant(1));
  book->Close(OleVariant(false));
  // The pointer outlives the workbook it stood for. IsOpen may still be asked after Close, while a
  // call such as Name throws.
  EXPECT_FALSE(book->IsOpen());
  EXPECT_EQ((*App)->Workbooks()->Count(), 0);
  EXPECT_THROW(book->Name(), EOleSysError);
  // The edit set B6 to 1, so reading 500 from the file shows that Close(false) wrote nothing.
  EXPECT_EQ(Reopen(Sample)->Worksheets()->Item(OleVariant(1))->Range(S(u"B6"))->Value2().AsDouble(), 500);
}

TEST_F(ExcelTest, OpenFailsClearly) {
  EXPECT_THROW((*App)->Workbooks()->Open(U(Dir / "missing.xls")), EOleException);
  // A document of another kind is no workbook.
  const fs::path text = Dir / "note.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the office opens it.
  std::ofstream(text) << "plain text\n";
  EXPECT_THROW((*App)->Workbooks()->Open(U(text)), EOleException);
  // Neither failed Open may leave a workbook behind in the collection.
  EXPECT_EQ((*App)->Workbooks()->Count(), 0);

}

TEST_F(ExcelTest, SheetsAddDeleteRenameAndCount) {
  auto book = OpenSample();
  auto sheets = book->Worksheets();
  // Add goes in front of the active sheet and activates the new one.
  sheets->Item(S(u"第３四半期"))->Activate();
  // The active sheet stood at index 3, so the new one takes index 3 and pushes it to 4.
  auto added = sheets->Add(OleVariant(), OleVariant(), OleVariant(1), OleVariant(xlWorksheet));
  added->SetName(u"追加");
  EXPECT_EQ(added->Index(), 3);
  EXPECT_EQ(book->ActiveSheet()->Name(), u"追加");
  // After the last one, by name.
  auto last = sheets->Add(OleVariant(), OleVariant(std::static_pointer_cast<TOleDispatch>(sheets->Item(OleVariant(sheets->Count())))));
  last->SetName(u"最後");
  sheets->Item(S(u"第２四半期"))->SetName(u"夏");
  sheets->Item(S(u"第４四半期"))->Delete();
  // A chart sheet is refused, and the refusal must not leave an extra sheet; the count of 6 after
  // the reopen would show it.
  EXPECT_THROW(sheets->Add(OleVariant(), OleVariant(), OleVariant(1), OleVariant(xlChart)), EOleSysError);
  EXPECT_THROW(sheets->Item(OleVariant(1))->SetName(u"年度計"), EOleSysError) << "a name that exists";
  book->Save();

  auto back = Reopen(Sample);
  // Five sheets plus two added minus one deleted give six. The first sheet keeps its old name
  // because the rename to 年度計 was refused.
  const std::vector<String> expected{u"第１四半期", u"夏", u"追加", u"第３四半期", u"年度計", u"最後"};
  EXPECT_EQ(SheetNames(back), expected);
  EXPECT_EQ(back->Worksheets()->Count(), 6);
}

// A workbook must keep at least one sheet. The refused Delete has to leave the count at 1.
TEST_F(ExcelTest, TheLastSheetCannotBeDeleted) {
  auto book = (*App)->Workbooks()->Add();
  ASSERT_EQ(book->Worksheets()->Count(), 1);
  EXPECT_THROW(book->Worksheets()->Item(OleVariant(1))->Delete(), EOleSysError);
  EXPECT_EQ(book->Worksheets()->Count(), 1);
}

TEST_F(ExcelTest, CopyingASheetCopiesItsCells) {
  // The host's sheet copy: a new last sheet, then all cells of the source into it.
  auto book = OpenSample();
  auto sheets = book->Worksheets();
  // The empty first argument skips the "before" position, and the second names the sheet to
  // follow. The cast to TOleDispatch lets the variant carry the sheet as an object.
  auto copy = sheets->Add(OleVariant(), OleVariant(std::static_pointer_cast<TOleDispatch>(sheets->Item(OleVariant(sheets->Count())))),
                          OleVariant(1), OleVariant(xlWorksheet));
  copy->SetName(u"写し");
  sheets->Item(S(u"第２四半期"))->Cells()->Copy(OleVariant(std::static_pointer_cast<TOleDispatch>(copy->Cells())));
  book->SaveAs(U(Dir / "copied.xls"));
  auto back = Reopen(Dir / "copied.xls");
  auto src = back->Worksheets()->Item(S(u"第２四半期"));
  auto dst = back->Worksheets()->Item(S(u"写し"));
  EXPECT_EQ(dst->Index(), 6);
  // Text compares the cells as displayed, so number formats count as well as values.
  for (const char16_t* a1 : {u"A6", u"B6", u"F12", u"G13", u"B2"}) {
    SCOPED_TRACE(StringToUtf8(a1));
    EXPECT_EQ(dst->Range(S(a1))->Text(), src->Range(S(a1))->Text());
  }
  // Copying all cells onto all cells keeps each address, so the relative references in the sum do
  // not shift.
  EXPECT_EQ(dst->Range(S(u"G13"))->Formula(), u"=SUM(G6:G12)");
}

TEST_F(ExcelTest, ActivationIsReportedOnTheGuiThreadInOrder) {
  std::vector<String> seen;
  std::vector<std::thread::id> threads;
  // The handler captures the two vectors by reference and runs inside the calls below, so they
  // must be declared before it and outlive those calls.
  App->OnSheetActivate = [&](TObject* sender, const Excel::WorksheetPtr& sh) {
    EXPECT_EQ(sender, App.get());
    seen.push_back(sh->Name());
    threads.push_back(std::this_thread::get_id());
  };
  auto book = OpenSample();
  // Opening a workbook may report activations of its own. Running the posted calls and then
  // clearing the vectors keeps them out of the counts below.
  Application()->RunPostedCalls();
  seen.clear();
  threads.clear();
  auto sheets = book->Worksheets();
  sheets->Item(S(u"年度計"))->Activate();
  // Reported before Activate returns, as the host relies on.
  ASSERT_EQ(seen.size(), 1u);
  sheets->Item(S(u"年度計"))->Activate();  // already active: no event
  sheets->Item(OleVariant(2))->Activate();
  sheets->Item(OleVariant(1))->Activate();
  Application()->RunPostedCalls();
  const std::vector<String> expected{u"年度計", u"第２四半期", u"第１四半期"};
  // Three names for four Activate calls: the repeated call on 年度計 adds none, and the order is that
  // of the calls.
  EXPECT_EQ(seen, expected);
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  // Adding a sheet activates it: the event has run when Add returns.
  sheets->Add();
  // The three earlier entries plus one for the added sheet. Again nothing is pumped in between.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.back(), book->ActiveSheet()->Name());
}

TEST_F(ExcelTest, PrintPreviewGivesANewViewAndEventsFollowIt) {
  std::vector<String> seen;
  App->OnSheetActivate = [&](TObject*, const Excel::WorksheetPtr& sh) { seen.push_back(sh->Name()); };
  auto book = OpenSample();
  // The window object is fetched once, before the preview, and must stay usable while the preview
  // opens and after it closes.
  auto win = book->Window();
  (*App)->Dialogs()->Item(xlDialogPrintPreview)->Show();
  // The preview does not have to be there when Show returns, so the test keeps the message loop
  // running until the state changes. ASSERT stops the test here, as the steps below need an open
  // preview.
  ASSERT_TRUE(PumpUntil([&] { return win->InPrintPreview(); }));
  EXPECT_THROW(win->Zoom(), EOleSysError);
  win->ClosePrintPreview();
  ASSERT_TRUE(PumpUntil([&] { return !win->InPrintPreview(); }));
  // Drops whatever the preview itself reported, so that the single entry below can come only from
  // the Activate that follows. It proves that the handler still receives events after the view was
  // replaced.
  seen.clear();
  book->Worksheets()->Item(S(u"第３四半期"))->Activate();
  Application()->RunPostedCalls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], u"第３四半期");
}

// Goes through member names at run time instead of the typed wrappers. Invoke takes positional
// arguments first and named ones second, so a call with named arguments alone passes an empty list
// in front.
TEST_F(ExcelTest, LateBoundCallsReachTheSameObjects) {
  OleVariant app = App->AsVariant();
  OleVariant book = app.Get(u"Workbooks").Invoke(u"Open", {}, {{u"Filename", OleVariant(U(Sample))}});
  EXPECT_EQ(book.Get(u"Name").AsString(), u"AExcelTest.xls");
  OleVariant sheet = book.Get(u"Worksheets").Invoke(u"Item", {S(u"年度計")});
  EXPECT_EQ(sheet.Get(u"Type").AsInteger(), xlWorksheet);
  sheet.Invoke(u"Activate");
  // Reads the active sheet from the application down, by another path than the sheet variable, so
  // it shows that the late-bound Activate took effect in the office.
  EXPECT_EQ(app.Get(u"ActiveWindow").Get(u"ActiveSheet").Get(u"Name").AsString(), u"年度計");
  OleVariant cell = sheet.Invoke(u"Range", {S(u"B24")});
  cell.Put(u"Value", OleVariant(42));
  EXPECT_EQ(cell.Get(u"Value2").AsDouble(), 42);
  // B6 to F12 is 7 rows by 5 columns, 35 cells. The two corners are passed as separate arguments.
  EXPECT_EQ(sheet.Invoke(u"Range", {S(u"B6"), S(u"F12")}).Get(u"Count").AsInteger(), 35);
  EXPECT_EQ(app.Invoke(u"ConvertFormula", {}, {{u"Formula", S(u"R6C2")}, {u"FromReferenceStyle", OleVariant(xlR1C1)},
                                                {u"ToReferenceStyle", OleVariant(xlA1)}, {u"ToAbsolute", OleVariant(xlAbsolute)}})
                .AsString(),
            u"$B$6");
  EXPECT_EQ(app.Invoke(u"ExecuteExcel4Macro", {S(u"GET.DOCUMENT(50)")}).AsInteger(), 2);
  book.Invoke(u"SaveAs", {}, {{u"Filename", OleVariant(U(Dir / "late.xlsx"))}, {u"FileFormat", OleVariant(xlOpenXMLWorkbook)}});
  // An unknown member and an unknown argument name must both raise an error; a misspelt argument
  // that was silently dropped would save with defaults.
  EXPECT_THROW(app.Get(u"NoSuchMember"), EOleSysError);
  EXPECT_THROW(book.Invoke(u"SaveAs", {}, {{u"NoSuchArgument", OleVariant(1)}}), EOleSysError);
  auto back = Reopen(Dir / "late.xlsx");
  EXPECT_EQ(back->Worksheets()->Item(S(u"年度計"))->Range(S(u"B24"))->Value2().AsDouble(), 42);
}

}  // namespace
}  // namespace excel_test

// The environment has to be registered before RUN_ALL_TESTS, which sets it up ahead of the first
// test. GoogleTest takes ownership of the pointer, so nothing deletes it here.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new excel_test::OfficeEnvironment);
  return RUN_ALL_TESTS();
}

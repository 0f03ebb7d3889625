// The application's members, dialogs and events caused in the view the way the user causes
// them (the view's own commands: the next sheet, a cursor move, typing into a cell).
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/officeserver/detail/ExcelImpl.h"
#include "tests/spreadsheet/ExcelFixture.h"

namespace excel_test {
namespace {

using namespace officeserver::detail;

// A command of the view, as the keyboard gives it.
void UserCommand(const Excel::WorkbookPtr& book, const char* command, const char* arg = nullptr,
                 const char16_t* value = nullptr) {
  Sequence<css::beans::PropertyValue> args(arg ? 1 : 0);
  if (arg) args.getArray()[0] = Prop(arg, Any(ToOU(value)));
  DispatchCommand(book->BookRef(), command, args);
}

TEST_F(ExcelTest, FormulaBarFollowsTheSetting) {
  auto book = OpenSample();
  for (bool on : {false, true, false}) {
    (*App)->SetDisplayFormulaBar(on);
    EXPECT_EQ((*App)->DisplayFormulaBar(), on);  // read from the view's own state
  }
}

TEST_F(ExcelTest, ApplicationSettingsReadBack) {
  auto book = OpenSample();
  (*App)->SetDisplayAlerts(false);
  EXPECT_FALSE((*App)->DisplayAlerts());
  (*App)->SetScreenUpdating(false);
  EXPECT_FALSE((*App)->ScreenUpdating());
  (*App)->SetScreenUpdating(true);
  EXPECT_TRUE((*App)->ScreenUpdating());
  (*App)->SetWindowState(xlMaximized);
  EXPECT_EQ((*App)->WindowState(), xlMaximized);
  EXPECT_THROW((*App)->SetWindowState(3), EOleSysError);
  // The frame window's size, in points at 96 pixels per inch, as the office reports it. (A
  // headless office keeps its windows at the origin, so the position is not looked at here.)
  (*App)->SetWidth(600);
  (*App)->SetHeight(450);
  EXPECT_NEAR((*App)->Width(), 600, 0.75);
  EXPECT_NEAR((*App)->Height(), 450, 0.75);
  (*App)->SetCutCopyMode(0);
  EXPECT_EQ((*App)->CutCopyMode(), 0);
  EXPECT_FALSE((*App)->ActivePrinter().empty());
  EXPECT_EQ((*App)->ActiveWorkbook()->Name(), u"AExcelTest.xls");
  EXPECT_EQ((*App)->ActiveSheet()->Name(), u"第１四半期");
}

TEST_F(ExcelTest, DialogsByNumber) {
  auto book = OpenSample();
  auto dialogs = (*App)->Dialogs();
  EXPECT_THROW(dialogs->Item(9999), EOleSysError);
  // The print preview replaces the view until it is left.
  EXPECT_FALSE(dialogs->Item(xlDialogPrintPreview)->Show());
  ASSERT_TRUE(PumpUntil([&] { return book->Window()->InPrintPreview(); }));
  book->Window()->ClosePrintPreview();
  EXPECT_FALSE(book->Window()->InPrintPreview());
  // PrintOut with Preview shows the same preview instead of printing.
  book->Worksheets()->Item(OleVariant(2))->PrintOut(OleVariant(), OleVariant(), OleVariant(), OleVariant(true));
  ASSERT_TRUE(PumpUntil([&] { return book->Window()->InPrintPreview(); }));
  book->Window()->ClosePrintPreview();
  EXPECT_EQ(book->ActiveSheet()->Name(), u"第２四半期");
  EXPECT_THROW((*App)->SendKeys(u"%{F4}"), EOleSysError);
}

TEST_F(ExcelTest, QuitClosesTheWorkbooks) {
  auto book = OpenSample();
  book->Worksheets()->Item(OleVariant(1))->Range(S(u"B6"))->SetValue(OleVariant(1));
  (*App)->Quit();
  EXPECT_FALSE(book->IsOpen());
  EXPECT_EQ((*App)->Workbooks()->Count(), 0);
  // Dropped unsaved: the file still has the sample's figure.
  EXPECT_EQ(Reopen(Sample)->Worksheets()->Item(OleVariant(1))->Range(S(u"B6"))->Value2().AsDouble(), 500);
}

TEST_F(ExcelTest, UserSheetSwitchReportsActivation) {
  std::vector<String> seen;
  App->OnSheetActivate = [&](TObject*, const Excel::WorksheetPtr& sh) { seen.push_back(sh->Name()); };
  auto book = OpenSample();
  Application()->RunPostedCalls();
  seen.clear();
  UserCommand(book, ".uno:JumpToNextTable");  // Ctrl+PageDown
  UserCommand(book, ".uno:JumpToNextTable");
  UserCommand(book, ".uno:JumpToPrevTable");  // Ctrl+PageUp
  ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 3; }));
  const std::vector<String> expected{u"第２四半期", u"第３四半期", u"第２四半期"};
  EXPECT_EQ(seen, expected);
}

TEST_F(ExcelTest, UserEditsReportChangeAndSelection) {
  auto book = OpenSample();
  auto q1 = book->Worksheets()->Item(OleVariant(1));
  TExcelWorksheet ws(nullptr);
  ws.ConnectTo(q1);
  std::vector<std::pair<int, int>> changed, selected;
  std::vector<OleVariant> values;
  std::vector<std::thread::id> threads;
  ws.OnChange = [&](TObject*, const Excel::RangePtr& t) {
    changed.emplace_back(t->Row(), t->Column());
    values.push_back(ws->CellsItem(t->Row(), t->Column())->Value());
    threads.push_back(std::this_thread::get_id());
  };
  ws.OnSelectionChange = [&](TObject*, const Excel::RangePtr& t) {
    selected.emplace_back(t->Row(), t->Column());
    threads.push_back(std::this_thread::get_id());
  };
  q1->Range(S(u"C7"))->Select();
  Application()->RunPostedCalls();
  selected.clear();
  UserCommand(book, ".uno:GoDown");  // the cursor key
  ASSERT_TRUE(PumpUntil([&] { return !selected.empty(); }));
  EXPECT_EQ(selected.back(), std::make_pair(8, 3));
  // Typing into the cell (as the input line does).
  UserCommand(book, ".uno:EnterString", "StringName", u"4321");
  ASSERT_TRUE(PumpUntil([&] { return !changed.empty(); }));
  EXPECT_EQ(changed[0], std::make_pair(8, 3));
  EXPECT_EQ(values[0].AsDouble(), 4321);
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  // The edit counts: saved, it is in the file.
  book->Save();
  EXPECT_EQ(Reopen(Sample)->Worksheets()->Item(OleVariant(1))->Range(S(u"C8"))->Value2().AsDouble(), 4321);
}

TEST_F(ExcelTest, CopyWithoutDestinationPutsTheBlockOnTheClipboard) {
  // The host's table copy: B6:F12 of the connected sheet, then the copy mode ended.
  auto book = OpenSample();
  auto q2 = book->Worksheets()->Item(S(u"第２四半期"));
  q2->Range(S(u"B6"), S(u"F12"))->Copy();
  (*App)->SetCutCopyMode(0);
  // Pasted elsewhere by the view's own command, the block arrives whole.
  auto year = book->Worksheets()->Item(S(u"年度計"));
  year->Activate();
  year->Range(S(u"B30"))->Select();
  UserCommand(book, ".uno:Paste");
  book->SaveAs(U(Dir / "pasted.xls"));
  auto back = Reopen(Dir / "pasted.xls");
  auto src = back->Worksheets()->Item(S(u"第２四半期"));
  auto dst = back->Worksheets()->Item(S(u"年度計"));
  EXPECT_EQ(dst->Range(S(u"B30"))->Value2().AsDouble(), src->Range(S(u"B6"))->Value2().AsDouble());
  EXPECT_EQ(dst->Range(S(u"F36"))->Value2().AsDouble(), src->Range(S(u"F12"))->Value2().AsDouble());
  EXPECT_TRUE(dst->Range(S(u"G36"))->Value().IsEmpty());
  EXPECT_TRUE(dst->Range(S(u"B37"))->Value().IsEmpty());
}

TEST_F(ExcelTest, AKilledOfficeMakesCallsRaiseAndTheNextConnectWorks) {
  auto book = OpenSample();
  const pid_t pid = App->Connection().OfficeProcessId();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Every call raises (at once, or as soon as the bridge sees the office gone); none hangs.
  const auto t0 = std::chrono::steady_clock::now();
  bool raised = false;
  for (int i = 0; i < 100 && !raised; ++i) {
    try {
      book->Worksheets()->Item(OleVariant(1))->Range(S(u"B6"))->Value2();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } catch (const EOleSysError&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_THROW(book->Saved(), EOleSysError);
  // A new connection starts a new office and opens the workbook again.
  App->Disconnect();
  App->Connect();
  EXPECT_NE(App->Connection().OfficeProcessId(), pid);
  EXPECT_EQ(OpenSample()->Worksheets()->Item(OleVariant(1))->Range(S(u"B6"))->Value2().AsDouble(), 500);
}

TEST_F(ExcelTest, DialogsDoNothingBehindTheUsersBack) {
  // The delete-cells dialog acts on the selection only when the user answers it: headless,
  // where it cannot be shown, nothing is deleted and the workbook stays unchanged.
  auto book = OpenSample();
  auto q1 = book->Worksheets()->Item(OleVariant(1));
  q1->Range(S(u"B6"))->Select();
  EXPECT_FALSE((*App)->Dialogs()->Item(xlDialogEditDelete)->Show());
  Application()->RunPostedCalls();
  EXPECT_EQ(q1->Range(S(u"B6"))->Value2().AsDouble(), 500);
  EXPECT_EQ(q1->Range(S(u"B7"))->Value2().AsDouble(), 385);
  EXPECT_FALSE((*App)->Dialogs()->Item(xlDialogPrint)->Show());
  EXPECT_TRUE(book->Saved());
}
}  // namespace
}  // namespace excel_test

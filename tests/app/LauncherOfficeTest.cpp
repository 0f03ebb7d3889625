// The launcher's office commands against a real, windowed office on a real X server under a
// window manager (tests/windows/xvfb-windows-test.sh), started as the program starts: the
// test program runs from a folder of its own holding copies of the sample documents (see
// run-beside-samples.sh), so the paths the commands build lead to those copies. What the
// forms say is checked by a second path: the X server's window tree, the office's process,
// the office's own view of the active sheet, and the Word document stored and reopened by a
// separate connection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/officeserver/OfficeConnection.h"
#include "platform/vcl/forms/Dialogs.h"
#include "tests/app/LauncherFixture.h"
#include "tests/office/WordFormFixture.h"
#include "tests/windows/XServer.h"

namespace {

namespace fs = std::filesystem;

using wordformtest::ProcessAlive;
using wordformtest::WaitFor;

// A cell's text without the marks the word processor ends it with.
std::u16string Trimmed(std::u16string s) {
  while (!s.empty() && (s.back() == u'\r' || s.back() == u'\a' || s.back() == u'\n' || s.back() == u' ')) s.pop_back();
  return s;
}

class LauncherOfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("HARBOR_PRINTER_BACKEND", "none", 1);
    ResetPrinterForTests();
    const String dir = SampleFilePath(Application()->ExeName(), u"");
    ASSERT_TRUE(fs::exists(StringToUtf8(dir + u"AExcelTest.xls")))
        << "run this program through run-beside-samples.sh: no sample workbook beside it";
    StartLauncher();
    Form1->Show();
    ASSERT_TRUE(WaitFor([] { return Form1->Showing(); }, 10000));
    // Any question a form asks is noted and answered with Cancel, so that a test never hangs.
    SetDialogAnswer([this](TComponent& d) {
      if (auto* box = dynamic_cast<TMessageBoxDialog*>(&d)) {
        Questions.push_back(StringToUtf8(box->Text()));
        box->SetAnswer(IDCANCEL_ANSWER);
        return false;
      }
      return false;
    });
  }
  void TearDown() override {
    SetDialogAnswer({});
    app_test::EndLauncher();
    ResetPrinterForTests();
    std::error_code ec;
    if (!FDir.empty()) fs::remove_all(FDir, ec);
  }

  static void PressExcel() {
    Form1->SpeedButton03->Click();
    ASSERT_TRUE(WaitFor([] { return zxExcelFormEx3->Visible() && zxExcelFormEx3->ExcelBookHandle() != nullptr; }))
        << "the sample workbook did not show";
  }
  static void PressWord() {
    Form1->SpeedButton02->Click();
    ASSERT_TRUE(WaitFor([] { return zxWordFormEx1->Visible() && zxWordFormEx1->wdfFileOpened(); }))
        << "the sample document did not show";
  }
  static TControl* TopOfPanel() { return Form1->PanelRight->Controls(Form1->PanelRight->ControlCount() - 1); }
  static int Docked(TControl* c) {
    int n = 0;
    for (int i = 0; i < Form1->PanelRight->ControlCount(); ++i) n += Form1->PanelRight->Controls(i) == c ? 1 : 0;
    return n;
  }
  static bool WordHooks() { return ::MouseHookHandle != nullptr && ::KeyHookHandle != nullptr; }
  static bool ExcelHooks() { return zxExcelEx::MouseHookHandle != nullptr && zxExcelEx::KeyHookHandle != nullptr; }
  static OleVariant ExcelApp() {
    return OleVariant(std::static_pointer_cast<TOleDispatch>(zxExcelFormEx3->xlfExcelApp()->DefaultInterface()));
  }
  // The sheet the office shows, asked of the office.
  static String ShownSheet() { return ExcelApp().Get(u"ActiveSheet").Get(u"Name").AsString(); }
  static XWindowId XOf(TWinControl* c) { return static_cast<XWindowId>(c->Widget()->winId()); }
  fs::path Dir() {
    if (FDir.empty()) {
      std::string t = (fs::temp_directory_path() / "harbor-launcher-office-XXXXXX").string();
      if (::mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp");
      FDir = t;
    }
    return FDir;
  }

  std::vector<std::string> Questions;
  XServer X;
  fs::path FDir;
};

TEST_F(LauncherOfficeTest, EachCommandDocksItsFormOnceAndMovesTheHooksToIt) {
  ASSERT_TRUE(X.Ok());
  const String dir = SampleFilePath(Application()->ExeName(), u"");

  PressExcel();
  TzxExcelFormEx3* xl = zxExcelFormEx3;
  EXPECT_EQ(xl->Parent(), Form1->PanelRight);
  EXPECT_EQ(xl->BorderStyle(), bsNone);
  EXPECT_EQ(xl->Align(), alClient);
  EXPECT_FALSE(xl->btnClose->Visible());
  EXPECT_TRUE(xl->PanelRight->Showing()) << "the sample buttons must stay";
  EXPECT_EQ(xl->xlfBookFullPath(), dir + u"AExcelTest.xls");
  EXPECT_TRUE(xl->xlfDlgExcelFocused());
  EXPECT_TRUE(Form1->ExcelShown());
  EXPECT_EQ(TopOfPanel(), xl);
  EXPECT_TRUE(ExcelHooks());
  EXPECT_FALSE(WordHooks());
  // The office's frame lives inside the main window.
  // (Asked afresh each time: the form may still be making its frame again.)
  EXPECT_TRUE(WaitFor([&] {
    const auto frame = static_cast<XWindowId>(xl->xlfExcelApp()->Connection().Frame().WindowId());
    return frame != 0 && X.IsInside(frame, XOf(Form1));
  }, 10000));

  PressWord();
  TzxWordFormEx1* wd = zxWordFormEx1;
  EXPECT_EQ(wd->Parent(), Form1->PanelRight);
  EXPECT_EQ(wd->BorderStyle(), bsNone);
  EXPECT_EQ(wd->Align(), alClient);
  EXPECT_FALSE(wd->btnClose->Visible());
  EXPECT_FALSE(wd->PanelRight->Visible());
  EXPECT_EQ(wd->wdfFileFullPath(), dir + u"AWordTest.doc");
  EXPECT_TRUE(wd->wdfDlgWordFocused());
  EXPECT_EQ(TopOfPanel(), wd);
  EXPECT_TRUE(WordHooks());
  EXPECT_FALSE(ExcelHooks()) << "the spreadsheet's hooks stayed in under the Word form";
  EXPECT_TRUE(WaitFor([&] {
    const auto frame = static_cast<XWindowId>(wd->wdfWordApp()->Connection().Frame().WindowId());
    return frame != 0 && X.IsInside(frame, XOf(Form1));
  }, 10000));
  // One office process serves both forms.
  EXPECT_EQ(wd->wdfWordApp()->Connection().OfficeProcessId(), xl->xlfExcelApp()->Connection().OfficeProcessId());

  // Later presses show the form again on top and move the hooks, but dock and set the path
  // no more: a path changed in between stays.
  xl->SetxlfBookFullPath(u"kept");
  wd->SetwdfFileFullPath(u"kept too");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Form1->SpeedButton03->Click();
    Application()->ProcessMessages();
    EXPECT_EQ(TopOfPanel(), xl);
    EXPECT_TRUE(xl->Visible());
    EXPECT_TRUE(ExcelHooks());
    EXPECT_FALSE(WordHooks());
    EXPECT_EQ(xl->xlfBookFullPath(), u"kept");
    Form1->SpeedButton02->Click();
    Application()->ProcessMessages();
    EXPECT_EQ(TopOfPanel(), wd);
    EXPECT_TRUE(wd->Visible());
    EXPECT_TRUE(WordHooks());
    EXPECT_FALSE(ExcelHooks());
    EXPECT_EQ(wd->wdfFileFullPath(), u"kept too");
  }
  EXPECT_EQ(Docked(xl), 1);
  EXPECT_EQ(Docked(wd), 1);
  EXPECT_TRUE(Questions.empty());
}

TEST_F(LauncherOfficeTest, WordCommandLeavesTheSpreadsheetHooksAloneWhileItHasNoOffice) {
  // Hooks of the spreadsheet form that has never connected (as a program using the form
  // might install them): the Word command must not take them away.
  zxExcelFormEx3->xlfStartHook();
  ASSERT_TRUE(ExcelHooks());
  PressWord();
  EXPECT_TRUE(ExcelHooks());
  EXPECT_TRUE(WordHooks()) << "the word hooks start in every case";
  EXPECT_EQ(zxExcelFormEx3->xlfExcelApp(), nullptr);
  zxExcelFormEx3->xlfStopHook(false);
}

TEST_F(LauncherOfficeTest, SheetButtonsSwitchOnceByNameAndGiveTheKeyboardBack) {
  TzxExcelFormEx3* xl = zxExcelFormEx3;
  // Pressed before the workbook is open, a button only stores the name: the workbook then
  // opens on that sheet.
  xl->Button3->Click();
  PressExcel();
  EXPECT_EQ(ShownSheet(), u"第３四半期");
  std::vector<std::string> before, after;
  xl->OnBeforeSheetChange = [&](const String& n) { before.push_back(StringToUtf8(n)); };
  xl->OnAfterSheetChange = [&](const String& n) { after.push_back(StringToUtf8(n)); };

  const struct {
    TButton* Button;
    String Sheet;
  } buttons[] = {{xl->Button1, u"第１四半期"}, {xl->Button2, u"第２四半期"}, {xl->Button3, u"第３四半期"},
                 {xl->Button4, u"第４四半期"}, {xl->Button5, u"年度計"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(StringToUtf8(b.Sheet));
    b.Button->Click();
    EXPECT_TRUE(WaitFor([&] { return ShownSheet() == b.Sheet; }, 10000));
    EXPECT_EQ(xl->xlfActiveSheetName(), b.Sheet);
    EXPECT_EQ((*xl->xlfExcelSheet())->Name(), b.Sheet);
  }

  // "第2四半期" twice in a row switches once.
  before.clear();
  after.clear();
  xl->Button2->Click();
  xl->Button2->Click();
  WaitFor([&] { return ShownSheet() == u"第２四半期" && !after.empty(); }, 10000);
  Application()->ProcessMessages();
  // Before the change the form names the sheet it leaves, after it the one it shows.
  EXPECT_EQ(before, std::vector<std::string>{"年度計"});
  EXPECT_EQ(after, std::vector<std::string>{"第２四半期"});

  // Switched by the office itself in between, the same button does not switch back: the
  // name written last is unchanged.
  (*xl->xlfExcelBook())->Worksheets()->Item(OleVariant(u"第４四半期"))->Activate();
  ASSERT_TRUE(WaitFor([&] { return ShownSheet() == u"第４四半期"; }, 10000));
  before.clear();
  xl->Button2->Click();
  Application()->ProcessMessages();
  EXPECT_EQ(ShownSheet(), u"第４四半期");
  EXPECT_TRUE(before.empty());

  // A real click on a button, then keys: they go to the office's sheet, not to the button.
  const QWidget* w = xl->Button5->Widget();
  const QPoint at = w->mapToGlobal(w->rect().center());
  const std::string click =
      "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return ShownSheet() == u"年度計"; }, 10000));
  WaitFor([] { return false; }, 500);
  const String cell = (*xl->xlfExcelApp())->ActiveCell()->Address();
  ASSERT_EQ(std::system("xdotool type --delay 50 4711 && xdotool key Return"), 0);
  EXPECT_TRUE(WaitFor(
      [&] { return (*xl->xlfExcelSheet())->Range(OleVariant(cell))->Text() == u"4711"; }, 10000))
      << "the keys typed after the button click did not reach the sheet (cell " << StringToUtf8(cell) << ")";
}

TEST_F(LauncherOfficeTest, TableCopyAppendsTheBlockToTheWordDocumentOrOnlyCopiesWithoutOne) {
  PressExcel();
  TzxExcelFormEx3* xl = zxExcelFormEx3;
  // Without a Word document: the copy happens (the block is on the clipboard), nothing else.
  xl->Button2->Click();
  ASSERT_TRUE(WaitFor([&] { return ShownSheet() == u"第２四半期"; }, 10000));
  std::vector<std::vector<String>> block;
  for (int r = 6; r <= 12; ++r) {
    block.emplace_back();
    for (char16_t c = u'B'; c <= u'F'; ++c)
      block.back().push_back((*xl->xlfExcelSheet())->Range(OleVariant(String(1, c) + Utf8ToString(std::to_string(r))))->Text());
  }
  ASSERT_FALSE(block[1][1].empty()) << "the sample sheet has no values in B6:F12";
  QApplication::clipboard()->clear();
  xl->Button6->Click();
  EXPECT_TRUE(WaitFor([&] {
    return QApplication::clipboard()->text().contains(QString::fromStdU16String(block[1][1]));
  }, 10000)) << "the block is not on the clipboard";
  EXPECT_EQ(zxWordFormEx1->wdfWordApp(), nullptr);
  EXPECT_EQ((*xl->xlfExcelApp())->CutCopyMode(), 0);

  // With the Word form's document open: the block ends up as a table at its end.
  PressWord();
  TzxWordFormEx1* wd = zxWordFormEx1;
  const int tablesBefore = wd->wdfWordDoc()->Tables()->Count();
  const String lastTextBefore = Trimmed(wd->wdfWordDoc()->Content()->Text());
  PressExcel();
  xl->Button6->Click();
  ASSERT_TRUE(WaitFor([&] { return wd->wdfWordDoc()->Tables()->Count() == tablesBefore + 1; }, 10000));
  EXPECT_FALSE(wd->wdfWordDoc()->Saved());

  // Stored under a name of the test's own and reopened by a separate connection.
  const fs::path stored = Dir() / "pasted.doc";
  wd->wdfWordDoc()->SaveAs(Utf8ToString(stored.string()), wdFormatDocument);
  TWordApplication checker;
  checker.SetConnectKind(ckNewInstance);
  checker.Connect();
  auto doc = checker.Documents().Open(Utf8ToString(stored.string()));
  ASSERT_EQ(doc->Tables()->Count(), tablesBefore + 1);
  Word::TablePtr t = doc->Tables()->Item(tablesBefore + 1);
  EXPECT_EQ(t->Rows()->Count(), 7);
  EXPECT_EQ(t->ColumnCount(), 5);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 5; ++c)
      EXPECT_EQ(Trimmed(t->Cell(r + 1, c + 1)->Range()->Text()), block[r][c]) << "row " << r + 6 << " column " << c;
  // At the end: the document's text is the earlier text followed by the block's cells.
  String cells;
  for (const auto& row : block)
    for (const String& v : row) cells += u"\r" + v;
  const String all = Trimmed(doc->Content()->Text());
  EXPECT_EQ(all, lastTextBefore + cells);
  doc->Close(false);
  checker.Quit();
  checker.Disconnect();
}

class LauncherOfficeExit : public LauncherOfficeTest, public ::testing::WithParamInterface<bool> {};

// Through the exit command or the main window's frame: with both office forms connected and
// their documents changed, everything closes without a question and no office is left.
TEST_P(LauncherOfficeExit, ClosesBothOfficeFormsWithoutAQuestionAndEndsTheOffice) {
  const bool byFrame = GetParam();
  PressExcel();
  PressWord();
  const long pid = zxWordFormEx1->wdfWordApp()->Connection().OfficeProcessId();
  ASSERT_GT(pid, 0);
  zxWordFormEx1->wdfWordApp()->Selection()->TypeText(u"変更あり");
  (*zxExcelFormEx3->xlfExcelSheet())->Range(OleVariant(u"B6"))->SetValue(OleVariant(4321));
  ASSERT_FALSE(zxWordFormEx1->wdfWordDoc()->Saved());
  ASSERT_FALSE(zxExcelFormEx3->xlfBookSaved());

  if (byFrame)
    Form1->Widget()->close();  // what the window manager's close button sends
  else
    Form1->SpeedButton10->Click();
  Application()->ProcessMessages();
  EXPECT_TRUE(Questions.empty()) << Questions.front();
  EXPECT_TRUE(ApplicationTerminated());
  EXPECT_FALSE(zxWordFormEx1->Visible());
  EXPECT_FALSE(zxExcelFormEx3->Visible());
  EXPECT_EQ(zxWordFormEx1->wdfWordApp(), nullptr);
  EXPECT_FALSE(zxExcelFormEx3->xlfExcelApp()->Connected());
  EXPECT_FALSE(WordHooks());
  EXPECT_FALSE(ExcelHooks());
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }, 20000)) << "the office process is left";
}

INSTANTIATE_TEST_SUITE_P(ByCommandOrFrame, LauncherOfficeExit, ::testing::Bool());

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// The spreadsheet host form against a real, windowed office on a real X server (the script of
// tests/windows starts Xvfb and openbox). Each test works on its own copy of the sample
// workbook beside the launcher. What the form says is checked by a second path: the X
// server's window tree, the office's process, and the workbook file reopened by a separate
// connection after the form has let its office go.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <cmath>
#include <vector>

#include "office/zxExcelEx.h"
#include "platform/officeserver/OfficeConnection.h"
#include "tests/office/OfficeFormSupport.h"
#include "tests/officeserver/OfficeFixture.h"
#include "tests/windows/XServer.h"

namespace {

namespace fs = std::filesystem;
using namespace zxExcelEx;

using namespace officeformtest;

const char16_t* const kUnsaved = u"現在のブックは変更されています．変更を破棄してよろしいですか．　　";
const char16_t* const kNotFound = u"指定したブックが見つかりません．名前を確認して下さい．　　";
const char16_t* const kSameName = u"現在と同名のブックです．置換えてよろしいですか．　　";
const char16_t* const kInUse = u"このブックは他の方が使用中です．使用できません．　　";

class ExcelFormOfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOfficeOptions o;
    o.Headless = false;
    FProfile = officetest::MakeTempDir("harbor-excelform-profile");
    o.ProfileRoot = Utf8ToString(FProfile.string());
    SetOfficeOptions(o);
    FDir = officetest::MakeTempDir("harbor-excelform");
    FCopy = Copy("AExcelTest");
    Owner = std::make_unique<TComponent>(nullptr);
    Form = Create<TzxExcelFormEx>(Owner.get());
    Form->SetBounds(30, 30, 900, 640);
    Form->OnBeforeExcelFileOpen = [this](TObject* s) { Events.push_back(s == Form ? "before" : "before?"); };
    Form->OnAfterExcelBookOpen = [this](TObject* s) {
      Events.push_back(s == Form ? (Form->Visible() ? "after" : "after-hidden") : "after?");
    };
  }
  void TearDown() override {
    SetDialogAnswer({});
    Owner.reset();
    std::error_code ec;
    fs::remove_all(FDir, ec);
    fs::remove_all(FProfile, ec);
  }
  fs::path Copy(const std::string& stem) {
    const fs::path p = FDir / (stem + "-" + std::to_string(::getpid()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xls");
    fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AExcelTest.xls", p);
    return p;
  }
  static String S(const fs::path& p) { return Utf8ToString(p.string()); }
  // Answers every message box with `answer`, noting what was asked.
  void Answer(int answer) {
    SetDialogAnswer([this, answer](TComponent& d) {
      if (auto* box = dynamic_cast<TMessageBoxDialog*>(&d)) {
        Questions.push_back({box->Text(), box->Caption(), box->Flags()});
        box->SetAnswer(answer);
        return answer == IDOK_ANSWER;
      }
      return false;
    });
  }
  void ShowWith(const fs::path& p) {
    Form->SetxlfBookFullPath(p.empty() ? String() : S(p));
    Form->Show();
    ASSERT_TRUE(WaitFor([&] { return Form->Visible() && Form->xlfExcelApp() && Form->ExcelHandle(); }));
  }
  long OfficePid() const { return Form->xlfExcelApp()->Connection().OfficeProcessId(); }
  XWindowId FormX() const { return static_cast<XWindowId>(Form->Widget()->winId()); }
  XWindowId FrameX() const { return static_cast<XWindowId>(Form->xlfExcelApp()->Connection().Frame().WindowId()); }
  // The office's frame (or a window inside it) has the keyboard, as the X server says.
  bool OfficeHasKeyboard() const {
    const XWindowId f = X.Focus(), frame = FrameX();
    return f != 0 && (f == frame || X.IsInside(f, frame));
  }
  // The keyboard handed to the office by the form.
  bool FocusOffice() {
    Form->xlfSetFocusExcel();
    return WaitFor([&] { return OfficeHasKeyboard(); }, 10000);
  }
  // A cell of a sheet as a separate connection reads it from the file.
  OleVariant CellInFile(const fs::path& file, const String& sheet, const String& cell) {
    TExcelApplication checker(nullptr);
    checker.SetConnectKind(ckNewInstance);
    checker.Connect();
    auto book = checker->Workbooks()->Open(S(file));
    const OleVariant v = book->Worksheets()->Item(OleVariant(sheet))->Range(OleVariant(cell))->Value();
    book->Close(OleVariant(false));
    checker->Quit();
    checker.Disconnect();
    return v;
  }

  fs::path FProfile, FDir, FCopy;
  std::unique_ptr<TComponent> Owner;
  TzxExcelFormEx* Form = nullptr;
  std::vector<Asked> Questions;
  std::vector<std::string> Events;
  XServer X;
};

TEST_F(ExcelFormOfficeTest, ShowingEmbedsTheWorkbookWithTheFormsViewAndAnUnsavedCloseAsksFirst) {
  ASSERT_TRUE(X.Ok());
  Form->SetxlfActiveSheetName(u"第２四半期");
  Form->SetxlfActiveCell(u"C7");
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr) << "the sample was not opened when the form showed";
  EXPECT_EQ(Form->xlfBookFullPath(), S(FCopy));
  EXPECT_EQ(Form->Caption(), Utf8ToString(FCopy.stem().string()));
  EXPECT_EQ(Form->xlfExcelVersionNo(), 16);
  // The open events: before at once, after from the showing-changed notification.
  ASSERT_TRUE(WaitFor([&] { return Events.size() >= 2; }));
  EXPECT_EQ(Events, (std::vector<std::string>{"before", "after"}));

  // The office's windows found by their classes, the frame inside PanelLeft; the X server has
  // the office's own frame window inside the form's.
  const HWND main = Form->ExcelHandle();
  EXPECT_EQ(GetClassName(main), u"XLMAIN");
  EXPECT_EQ(GetClassName(Form->ExcelDeskHandle()), u"XLDESK");
  EXPECT_EQ(GetClassName(Form->ExcelBookHandle()), u"EXCEL7");
  EXPECT_TRUE(IsChild(WindowHandle(Form->PanelLeft), main));
  const auto frameX = static_cast<XWindowId>(Form->xlfExcelApp()->Connection().Frame().WindowId());
  ASSERT_NE(frameX, 0u);
  EXPECT_TRUE(WaitFor([&] { return X.IsInside(frameX, FormX()); }));

  // The requested sheet and cell; the form's display wishes on the office's view, read back
  // late-bound from the office's window; the workbook counts as saved.
  const OleVariant app(std::static_pointer_cast<TOleDispatch>(Form->xlfExcelApp()->DefaultInterface()));
  EXPECT_EQ((*Form->xlfExcelSheet())->Name(), u"第２四半期");
  EXPECT_EQ(app.Get(u"ActiveSheet").Get(u"Name").AsString(), u"第２四半期");
  EXPECT_EQ(app.Get(u"ActiveCell").Get(u"Address").AsString(), u"$C$7");
  const OleVariant win = app.Get(u"ActiveWindow");
  EXPECT_FALSE(win.Get(u"DisplayGridlines").AsBool());
  EXPECT_FALSE(win.Get(u"DisplayHeadings").AsBool());
  EXPECT_FALSE(win.Get(u"DisplayWorkbookTabs").AsBool());
  EXPECT_EQ(win.Get(u"WindowState").AsInteger(), xlMaximized);
  EXPECT_FALSE(app.Get(u"DisplayFormulaBar").AsBool());
  EXPECT_TRUE(Form->xlfBookSaved());

  // The buttons of an open workbook; the hooks are in.
  for (TSpeedButton* b : {Form->btnPrint, Form->btnFileOpen, Form->btnNewDoc, Form->btnOverWrite, Form->btnFileSave,
                          Form->btnZoomDown, Form->btnZoomUp, Form->btnZoomNormal})
    EXPECT_TRUE(b->Enabled()) << StringToUtf8(b->Name());
  EXPECT_NE(MouseHookHandle, nullptr);
  EXPECT_NE(KeyHookHandle, nullptr);
  EXPECT_NE(MouseHookMsgID, 0u);

  const long pid = OfficePid();
  ASSERT_GT(pid, 0);
  (*Form->xlfExcelSheet())->Range(OleVariant(u"B6"))->SetValue(OleVariant(4321));
  ASSERT_FALSE(Form->xlfBookSaved());

  // Cancel keeps everything: the form, the office, the workbook and both hooks.
  Answer(IDCANCEL_ANSWER);
  Form->Close();
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Questions[0].Text, kUnsaved);
  EXPECT_EQ(Questions[0].Flags & 0xF, static_cast<unsigned>(MB_OKCANCEL));
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(IsWindow(main));
  EXPECT_TRUE(IsChild(WindowHandle(Form->PanelLeft), main));
  EXPECT_NE(Form->ExcelBookHandle(), nullptr);
  EXPECT_TRUE(Form->xlfExcelBook()->Connected());
  EXPECT_NE(MouseHookHandle, nullptr);
  EXPECT_NE(KeyHookHandle, nullptr);
  EXPECT_TRUE(ProcessAlive(pid));
  EXPECT_EQ((*Form->xlfExcelSheet())->Range(OleVariant(u"B6"))->Value().AsInteger(), 4321);

  // OK closes: hidden, handles and hooks gone, the office ended, the path cleared.
  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_EQ(Questions.size(), 2u);
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->ExcelHandle(), nullptr);
  EXPECT_EQ(Form->ExcelBookHandle(), nullptr);
  EXPECT_FALSE(Form->xlfExcelApp()->Connected());
  EXPECT_FALSE(Form->xlfExcelBook()->Connected());
  EXPECT_EQ(Form->xlfBookFullPath(), u"");
  EXPECT_EQ(Form->xlfActiveSheetName(), u"");
  EXPECT_EQ(MouseHookHandle, nullptr);
  EXPECT_EQ(KeyHookHandle, nullptr);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); })) << "the office process is left";
  EXPECT_TRUE(Form->xlfBookSaved()) << "no office, nothing unsaved";

  // The change was dropped: the file holds the sample's value.
  EXPECT_EQ(CellInFile(FCopy, u"第１四半期", u"B6").AsInteger(), 500);
}

TEST_F(ExcelFormOfficeTest, BookSavedTrueClosesWithoutAQuestionAndAFormShownAgainStartsAnotherOffice) {
  ASSERT_TRUE(X.Ok());
  Answer(IDCANCEL_ANSWER);
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  (*Form->xlfExcelSheet())->Range(OleVariant(u"B6"))->SetValue(OleVariant(1));
  ASSERT_FALSE(Form->xlfBookSaved());
  Form->SetxlfBookSaved(true);
  const long pid = OfficePid();
  Form->Close();
  EXPECT_TRUE(Questions.empty()) << "xlfBookSaved True: nothing asked";
  EXPECT_FALSE(Form->Visible());
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }));

  // Shown again with no path: a new office, embedded without a workbook; open and new only.
  Events.clear();
  ShowWith({});
  EXPECT_NE(OfficePid(), pid);
  EXPECT_EQ(Form->ExcelBookHandle(), nullptr);
  EXPECT_TRUE(IsChild(WindowHandle(Form->PanelLeft), Form->ExcelHandle()));
  EXPECT_TRUE(Form->btnFileOpen->Enabled());
  EXPECT_TRUE(Form->btnNewDoc->Enabled());
  for (TSpeedButton* b :
       {Form->btnPrint, Form->btnOverWrite, Form->btnFileSave, Form->btnZoomDown, Form->btnZoomUp, Form->btnZoomNormal})
    EXPECT_FALSE(b->Enabled()) << StringToUtf8(b->Name());
  EXPECT_TRUE(Form->xlfBookSaved());
  ProcessMessagesUntil([] { return false; }, 200);
  EXPECT_EQ(Events, (std::vector<std::string>{"before"})) << "no workbook, no after-open event";
  const long pid2 = OfficePid();
  Form->Close();
  EXPECT_TRUE(Questions.empty());
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid2); }));
}

TEST_F(ExcelFormOfficeTest, OpeningChecksTheFileFirstAndARefusalLeavesTheOpenWorkbook) {
  ASSERT_TRUE(X.Ok());
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  const HWND book = Form->ExcelBookHandle();
  (*Form->xlfExcelSheet())->Range(OleVariant(u"B6"))->SetValue(OleVariant(777));
  const auto unchanged = [&] {
    return Form->ExcelBookHandle() == book && Form->xlfBookFullPath() == S(FCopy) &&
           (*Form->xlfExcelSheet())->Range(OleVariant(u"B6"))->Value().AsInteger() == 777;
  };

  // A missing file.
  Answer(IDOK_ANSWER);
  Events.clear();
  EXPECT_EQ(Form->xlfExcelFileOpen(S(FDir / "none.xls")), u"");
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Questions[0].Text, kNotFound);
  EXPECT_EQ(Questions[0].Flags & 0xF, static_cast<unsigned>(MB_OK));
  EXPECT_TRUE(unchanged());
  EXPECT_EQ(Events, (std::vector<std::string>{"before"}));

  // The open workbook's own path: Cancel keeps it.
  Answer(IDCANCEL_ANSWER);
  EXPECT_EQ(Form->xlfExcelFileOpen(S(FCopy)), u"");
  ASSERT_EQ(Questions.size(), 2u);
  EXPECT_EQ(Questions[1].Text, kSameName);
  EXPECT_EQ(Questions[1].Flags & 0xF, static_cast<unsigned>(MB_OKCANCEL));
  EXPECT_TRUE(unchanged());

  // A file another office holds (its lock file beside it names someone else).
  const fs::path held = Copy("Held");
  {
    std::ofstream lock(held.parent_path() / (".~lock." + held.filename().string() + "#"));
    lock << "Someone,someone,otherhost,21.12.2026 10:00,file:///home/someone/.config/office;";
  }
  Answer(IDOK_ANSWER);
  EXPECT_EQ(Form->xlfExcelFileOpen(S(held)), u"");
  ASSERT_EQ(Questions.size(), 3u);
  EXPECT_EQ(Questions[2].Text, kInUse);
  EXPECT_TRUE(unchanged());

  // A read-only file passes without the in-use test and
  // replaces the workbook, the change dropped; the after-open event comes from the open.
  const fs::path ro = Copy("ReadOnly");
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Events.clear();
  Form->SetxlfActiveSheetName(u"存在しない");
  EXPECT_EQ(Form->xlfExcelFileOpen(S(ro)), S(ro));
  EXPECT_EQ(Questions.size(), 3u);
  EXPECT_EQ(Events, (std::vector<std::string>{"before", "after"}));
  EXPECT_NE(Form->ExcelBookHandle(), nullptr);
  EXPECT_EQ(Form->xlfBookFullPath(), S(ro));
  EXPECT_TRUE(Form->xlfBookSaved());
  EXPECT_TRUE(IsChild(WindowHandle(Form->PanelLeft), Form->ExcelHandle()));
  EXPECT_EQ((*Form->xlfExcelSheet())->Range(OleVariant(u"B6"))->Value().AsInteger(), 500);
  EXPECT_NE(MouseHookHandle, nullptr);

  // A bare name is looked for beside the executable.
  const fs::path exeDir = fs::path(StringToUtf8(Application()->ExeName())).parent_path();
  const fs::path beside = exeDir / ("Beside-" + std::to_string(::getpid()) + ".xls");
  fs::copy_file(FCopy, beside, fs::copy_options::overwrite_existing);
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } remove{beside};
  EXPECT_EQ(Form->xlfExcelFileOpen(Utf8ToString(beside.filename().string())), S(beside));
  EXPECT_EQ(Form->xlfBookFullPath(), S(beside));
  EXPECT_EQ(Form->Caption(), Utf8ToString(beside.stem().string()));

  const long pid = OfficePid();
  Form->Close();
  EXPECT_EQ(Questions.size(), 3u);
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }));
  // The first copy kept the sample's value: the dropped change never reached the file.
  EXPECT_EQ(CellInFile(FCopy, u"第１四半期", u"B6").AsInteger(), 500);
}

std::string FileStart(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  char b[4] = {};
  f.read(b, 4);
  return std::string(b, 4);
}

TEST_F(ExcelFormOfficeTest, SavingInBothFormatsWithItsEventsAFailedSaveSaysSoAndZoom) {
  ASSERT_TRUE(X.Ok());
  Form->SetxlfActiveSheetName(u"年度計");
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return Events.size() >= 2; }));
  Form->OnBeforeExcelBookSave = [this](TObject*) { Events.push_back("save-before"); };
  Form->OnAfterExcelBookSave = [this](TObject*) { Events.push_back("save-after"); };
  const OleVariant app(std::static_pointer_cast<TOleDispatch>(Form->xlfExcelApp()->DefaultInterface()));

  // Under a new name as an XML workbook (the extension's case does not matter).
  Events.clear();
  (*Form->xlfExcelSheet())->Range(OleVariant(u"B3"))->SetValue(OleVariant(u"XML版"));
  const fs::path xlsx = FDir / "Saved-As.XLSX";
  EXPECT_TRUE(Form->xlfExcelFileSave(S(xlsx)));
  EXPECT_EQ(Events, (std::vector<std::string>{"save-before", "save-after"}));
  EXPECT_EQ(Form->xlfBookFullPath(), S(xlsx));
  EXPECT_EQ(Form->Caption(), u"Saved-As");
  EXPECT_TRUE(Form->xlfBookSaved());
  EXPECT_TRUE(Form->btnOverWrite->Enabled());
  EXPECT_EQ(FileStart(xlsx), std::string("PK\x03\x04", 4)) << "an XML workbook is a zip package";
  // The form's view is on the office again after the save.
  EXPECT_FALSE(app.Get(u"ActiveWindow").Get(u"DisplayGridlines").AsBool());

  // To the path it knows: the overwrite sequence, after-save twice.
  Events.clear();
  (*Form->xlfExcelSheet())->Range(OleVariant(u"B3"))->SetValue(OleVariant(u"上書き版"));
  EXPECT_TRUE(Form->xlfExcelFileSave(S(xlsx)));
  EXPECT_EQ(Events, (std::vector<std::string>{"save-before", "save-after", "save-after"}));
  EXPECT_TRUE(Form->xlfBookSaved());

  // Under a new name through the button as a classic workbook.
  Events.clear();
  const fs::path xls = FDir / ("SavedAsClassic" + std::to_string(::getpid()) + ".xls");
  SetDialogAnswer([&](TComponent& d) {
    if (auto* sd = dynamic_cast<TSaveDialog*>(&d)) {
      Questions.push_back({sd->Filter(), sd->FileName(), static_cast<unsigned>(sd->FilterIndex())});
      sd->SetFileName(S(xls));
      return true;
    }
    return false;
  });
  Form->btnFileSaveClick(Form->btnFileSave);
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Questions[0].Text, u"エクセルブック (*.xls)|*.xls|エクセルブック (*.xlsx)|*.xlsx");
  EXPECT_EQ(Questions[0].Caption, u"Saved-As.XLSX") << "the dialog offers the workbook's own name";
  EXPECT_EQ(Questions[0].Flags, 2u) << "the XML workbook's filter";
  EXPECT_EQ(Events, (std::vector<std::string>{"save-before", "save-after"}));
  EXPECT_EQ(Form->xlfBookFullPath(), S(xls));
  EXPECT_EQ(FileStart(xls), std::string("\xD0\xCF\x11\xE0", 4)) << "a classic workbook is a compound file";
  EXPECT_NE(MouseHookHandle, nullptr) << "the hooks are back after the dialog";

  // A save that fails says so, and the overwrite button goes.
  Questions.clear();
  // Below a plain file: no folder can be made there.
  const fs::path blocker = FDir / "plain-file";
  std::ofstream(blocker) << "x";
  const fs::path nowhere = blocker / "x.xls";
  SetDialogAnswer([&](TComponent& d) {
    if (auto* sd = dynamic_cast<TSaveDialog*>(&d)) {
      sd->SetFileName(S(nowhere));
      return true;
    }
    if (auto* box = dynamic_cast<TMessageBoxDialog*>(&d)) {
      Questions.push_back({box->Text(), box->Caption(), box->Flags()});
      box->SetAnswer(IDOK_ANSWER);
      return true;
    }
    return false;
  });
  Form->btnFileSaveClick(nullptr);
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Questions[0].Text, u"保存に失敗しました．　　");
  EXPECT_EQ(Questions[0].Flags & 0xF, static_cast<unsigned>(MB_OK));
  EXPECT_FALSE(Form->btnOverWrite->Enabled());
  EXPECT_FALSE(fs::exists(nowhere));
  EXPECT_EQ(Form->xlfBookFullPath(), S(xls)) << "the form stays on the file it had";
  EXPECT_TRUE(Form->xlfBookSaved()) << "a failed save changes nothing, so nothing is unsaved";

  // Zoom: down in tenths to 32 %, then the button goes; standard size brings both back; up in
  // tenths to 193 %, then the up button goes.
  const auto zoom = [&] { return app.Get(u"ActiveWindow").Get(u"Zoom").AsInteger(); };
  ASSERT_EQ(zoom(), 100);
  std::vector<int> down;
  for (int i = 0; i < 11; ++i) {
    Form->btnZoomDownClick(nullptr);
    down.push_back(zoom());
  }
  EXPECT_EQ(down, (std::vector<int>{90, 81, 72, 64, 57, 51, 45, 40, 36, 32, 32}));
  EXPECT_FALSE(Form->btnZoomDown->Enabled());
  EXPECT_TRUE(Form->btnZoomUp->Enabled());
  Form->btnZoomNormalClick(nullptr);
  EXPECT_EQ(zoom(), 100);
  EXPECT_TRUE(Form->btnZoomDown->Enabled());
  std::vector<int> up;
  for (int i = 0; i < 8; ++i) {
    Form->btnZoomUpClick(nullptr);
    up.push_back(zoom());
  }
  EXPECT_EQ(up, (std::vector<int>{110, 121, 133, 146, 160, 176, 193, 193}));
  EXPECT_FALSE(Form->btnZoomUp->Enabled());
  EXPECT_TRUE(Form->xlfBookSaved()) << "zooming is no edit";

  Questions.clear();
  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_TRUE(Questions.empty()) << "nothing unsaved to ask about";
  EXPECT_FALSE(Form->Visible());
  // Read back by a separate connection: each file holds what was written when it was saved.
  EXPECT_EQ(CellInFile(xlsx, u"年度計", u"B3").AsString(), u"上書き版");
  EXPECT_EQ(CellInFile(xls, u"年度計", u"B3").AsString(), u"上書き版");
  const OleVariant original = CellInFile(FCopy, u"年度計", u"B3");
  EXPECT_TRUE(original.IsEmpty() || (original.AsString() != u"上書き版" && original.AsString() != u"XML版"))
      << "the first copy was never saved";
}

TEST_F(ExcelFormOfficeTest, WritingTheSheetNameSwitchesOnceWithBothEventsAndFocusAndCopyReachTheOffice) {
  ASSERT_TRUE(X.Ok());
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return Events.size() >= 2; }));
  const OleVariant app(std::static_pointer_cast<TOleDispatch>(Form->xlfExcelApp()->DefaultInterface()));
  const auto shown = [&] { return app.Get(u"ActiveSheet").Get(u"Name").AsString(); };
  const String first = shown();
  ASSERT_EQ(Form->xlfActiveSheetName(), first);
  std::vector<String> sheetEvents;
  Form->OnBeforeSheetChange = [&](const String& n) { sheetEvents.push_back(u"before:" + n); };
  Form->OnAfterSheetChange = [&](const String& n) { sheetEvents.push_back(u"after:" + n); };

  // A new name switches: the sheet being left, then the one shown; the form's view stays on
  // and a switch is no edit.
  Form->SetxlfActiveSheetName(u"第２四半期");
  EXPECT_EQ(sheetEvents, (std::vector<String>{u"before:" + first, u"after:第２四半期"}));
  EXPECT_EQ(shown(), u"第２四半期");
  EXPECT_EQ((*Form->xlfExcelSheet())->Name(), u"第２四半期");
  EXPECT_EQ(Form->xlfActiveSheetName(), u"第２四半期");
  EXPECT_FALSE(app.Get(u"ActiveWindow").Get(u"DisplayGridlines").AsBool());
  EXPECT_TRUE(Form->xlfBookSaved());

  // The same name again: nothing.
  sheetEvents.clear();
  Form->SetxlfActiveSheetName(u"第２四半期");
  EXPECT_TRUE(sheetEvents.empty());

  // Switched by other means (the office's own call): the after event follows it, and writing
  // the last name again does not switch back.
  (*Form->xlfExcelBook())->Worksheets()->Item(OleVariant(u"年度計"))->Activate();
  EXPECT_EQ(sheetEvents, (std::vector<String>{u"after:年度計"}));
  EXPECT_EQ(Form->xlfActiveSheetName(), u"年度計");
  sheetEvents.clear();
  Form->SetxlfActiveSheetName(u"第２四半期");
  EXPECT_TRUE(sheetEvents.empty());
  EXPECT_EQ(shown(), u"年度計");

  // A name no worksheet has is kept without a switch, an empty one is ignored: the next write
  // of the earlier name switches again.
  Form->SetxlfActiveSheetName(u"存在しない");
  Form->SetxlfActiveSheetName(u"");
  EXPECT_TRUE(sheetEvents.empty());
  EXPECT_EQ(shown(), u"年度計");
  Form->SetxlfActiveSheetName(u"第２四半期");
  EXPECT_EQ(sheetEvents, (std::vector<String>{u"before:年度計", u"after:第２四半期"}));
  EXPECT_EQ(shown(), u"第２四半期");
  // Letter case counts: the sample has no "第２四半期" spelled otherwise, and a near name misses.
  EXPECT_TRUE(Form->xlfCheckSheetName(u"年度計"));
  EXPECT_FALSE(Form->xlfCheckSheetName(u"年度計 "));

  // The keyboard goes to the office: first to the form, then handed over.
  const auto inOffice = [&] { return OfficeHasKeyboard(); };
  X.SetFocus(FormX());
  ASSERT_TRUE(WaitFor([&] { return !inOffice(); }, 10000)) << "the form did not take the keyboard";
  Form->xlfSetFocusExcel();
  EXPECT_TRUE(WaitFor(inOffice, 10000)) << "the keyboard stayed with the form";

  // A block copied through the connected worksheet reaches the clipboard: 7 rows of 5 cells,
  // as the sheet holds them.
  (*Form->xlfExcelSheet())->Range(OleVariant(u"B6"), OleVariant(u"F12"))->Copy();
  QString text;
  WaitFor([&] {
    text = QGuiApplication::clipboard()->text();
    return !text.isEmpty();
  }, 10000);
  const QStringList rows = text.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(rows.size(), 7) << text.toStdString();
  for (int r = 0; r < 7; ++r) {
    const QStringList cells = rows[r].trimmed().split(QLatin1Char('\t'));
    ASSERT_EQ(cells.size(), 5) << rows[r].toStdString();
    for (int c = 0; c < 5; ++c)
      EXPECT_EQ(cells[c].toStdString(),
                StringToUtf8((*Form->xlfExcelSheet())->CellsItem(6 + r, 2 + c)->Text()))
          << "row " << r << " column " << c;
  }
  EXPECT_EQ(shown(), u"第２四半期") << "copying does not move the view";

  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_FALSE(Form->Visible());
}

// A picture file of the given size in pixels (96 per inch: 3/4 point each).
fs::path Picture(const fs::path& dir, const std::string& name, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(0x3366cc);
  const fs::path p = dir / (name + ".png");
  img.save(QString::fromStdString(p.string()), "PNG");
  return p;
}

struct CellCase {
  const char* What;
  const char16_t* Sheet;
  const char16_t* Cell;
  const char16_t* Text;  // as the reopened workbook shows it; u"" for an empty cell
};

TEST_F(ExcelFormOfficeTest, CellAndSheetOperationsReachTheSavedWorkbook) {
  ASSERT_TRUE(X.Ok());
  const fs::path wide = Picture(FDir, "wide", 200, 100), tall = Picture(FDir, "tall", 60, 120);
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  ASSERT_EQ(Form->xlfActiveSheetName(), u"第１四半期");
  const OleVariant app(std::static_pointer_cast<TOleDispatch>(Form->xlfExcelApp()->DefaultInterface()));
  const auto sheet = [&]() -> Excel::Worksheet& { return *Form->xlfExcelSheet()->operator->(); };

  // References, as the office converts them.
  EXPECT_EQ(Form->xlfToA1(6, 2), u"$B$6");
  EXPECT_EQ(Form->xlfToA1(1, 27), u"$AA$1");
  EXPECT_EQ(Form->xlfToA1(0, 1), u"");
  EXPECT_EQ(Form->xlfToA1(1, Excel::kMaxColumns + 1), u"");
  for (const auto& [ref, x, y] : std::vector<std::tuple<String, int, int>>{
           {u"$B$6", 2, 6}, {u"B6", 2, 6}, {u"AA100", 27, 100}, {u"B6:C7", 0, 0}, {u"", 0, 0}, {u"売上", 0, 0}}) {
    const TPoint p = Form->xlfToR1C1(ref);
    EXPECT_EQ(p.X, x) << StringToUtf8(ref);
    EXPECT_EQ(p.Y, y) << StringToUtf8(ref);
  }
  // The active cell, written and read; the scroll area goes to the sheet at once.
  Form->SetxlfActiveCell(u"D9");
  EXPECT_EQ(app.Get(u"ActiveCell").Get(u"Address").AsString(), u"$D$9");
  EXPECT_EQ(Form->xlfActiveCell(), u"$D$9");
  Form->SetxlfScrollArea(u"A1:G13");
  EXPECT_EQ(sheet().ScrollArea(), u"$A$1:$G$13");
  Form->SetxlfScrollArea(u"");
  EXPECT_EQ(sheet().ScrollArea(), u"");

  // First quarter: clearing, copying one cell over a block, a series, references refused.
  Form->xlfClearRange(u"B6", u"C7");
  Form->xlfCopyCells(u"B8", u"B15", u"C16");
  sheet().Range(OleVariant(u"A18"))->SetValue(OleVariant(1));
  Form->xlfCopyCells(u"A18", u"A18", u"A22");
  Form->xlfClearRange(u"B8", u"no such cell");
  Form->xlfCopyCells(u"B9", u"nowhere", u"C9");
  Form->xlfLockRange(u"B9", u"C9", false);
  Form->xlfLockRange(u"B10", u"??", false);
  // Pictures: one at its given size off a cell's corner, two fitted into blocks of 100 x 50
  // points less 5-point margins (a wide one and a tall one), a missing file refused.
  sheet().Range(OleVariant(u"H1"), OleVariant(u"I1"))->SetColumnWidth(50);
  sheet().Range(OleVariant(u"K1"))->SetColumnWidth(100);
  sheet().Range(OleVariant(u"A20"), OleVariant(u"A21"))->SetRowHeight(25);
  ASSERT_NE(Form->xlfInsertPicture(S(wide), u"B15", 40, 30, 3, 2), nullptr);
  const Excel::ShapePtr fitWide = Form->xlfInsertPictureFitCell(S(wide), u"H20", u"I21", 5, 5);
  const Excel::ShapePtr fitTall = Form->xlfInsertPictureFitCell(S(tall), u"K20", u"K21", 5, 5);
  ASSERT_NE(fitWide, nullptr);
  ASSERT_NE(fitTall, nullptr);
  EXPECT_EQ(Form->xlfInsertPicture(S(FDir / "none.png"), u"B15", 40, 30, 0, 0), nullptr);
  EXPECT_EQ(Form->xlfInsertPictureFitCell(S(FDir / "none.png"), u"H20", u"I21", 0, 0), nullptr);
  EXPECT_EQ(sheet().Shapes()->Count(), 3);

  // Second quarter: a row and a column inserted.
  Form->SetxlfActiveSheetName(u"第２四半期");
  Form->xlfInsertRow(u"A7");
  Form->xlfInsertCol(u"C1");
  Form->xlfInsertRow(u"not a cell");

  // Third quarter: a whole row, a whole column, a cell shifted left, a cell shifted up.
  Form->SetxlfActiveSheetName(u"第３四半期");
  Form->xlfDeleteRowCol(u"A6", 3);
  Form->xlfDeleteRowCol(u"B1", 4);
  Form->xlfDeleteRowCol(u"A7", 1);
  Form->xlfDeleteRowCol(u"A8", 2);
  Form->xlfDeleteRowCol(u"A5", 9);
  Form->xlfDeleteRowCol(u"A5", -1);

  // Fourth quarter: one cell left open, then the sheet protected.
  Form->SetxlfActiveSheetName(u"第４四半期");
  Form->xlfLockRange(u"B6", u"B6", false);
  Form->xlfSheetProtect(true);

  // Sheets: added before the active one and shown; a taken name refused; renamed, not onto a
  // taken name; a copy as the new last sheet; the added one deleted again.
  std::vector<String> after;
  Form->OnAfterSheetChange = [&](const String& n) { after.push_back(n); };
  EXPECT_TRUE(Form->xlfAddSheet(u"追加"));
  EXPECT_EQ(Form->xlfActiveSheetName(), u"追加");
  // The office reports the activation while adding, before the sheet has its name.
  EXPECT_EQ(after.size(), 1u);
  EXPECT_EQ(sheet().Index(), 4) << "before the fourth quarter";
  EXPECT_FALSE(Form->xlfAddSheet(u"年度計"));
  Form->xlfChangeSheetName(u"追加", u"改名");
  Form->xlfChangeSheetName(u"改名", u"年度計");
  EXPECT_TRUE(Form->xlfCheckSheetName(u"改名"));
  EXPECT_FALSE(Form->xlfCheckSheetName(u"追加"));
  Form->xlfCopySheet(u"第１四半期", u"写し");
  EXPECT_EQ(Form->xlfActiveSheetName(), u"写し");
  Form->xlfCopySheet(u"第１四半期", u"");
  Form->xlfCopySheet(u"無い", u"写し２");
  Form->xlfCopySheet(u"第１四半期", u"年度計");
  EXPECT_EQ(Form->xlfDeleteSheet(u"無い"), u"写し");
  const String afterDelete = Form->xlfDeleteSheet(u"改名");
  EXPECT_EQ(afterDelete, app.Get(u"ActiveSheet").Get(u"Name").AsString());
  EXPECT_FALSE(Form->xlfCheckSheetName(u"改名"));
  EXPECT_EQ(Form->xlfActiveSheetName(), afterDelete) << "the wrapper follows the office";
  EXPECT_FALSE(app.Get(u"ActiveWindow").Get(u"DisplayGridlines").AsBool()) << "the form's view stays";

  const fs::path saved = FDir / ("Operations" + std::to_string(::getpid()) + ".xls");
  ASSERT_TRUE(Form->xlfExcelFileSave(S(saved)));
  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_TRUE(Questions.empty());

  // Read back by a separate connection.
  TExcelApplication checker(nullptr);
  checker.SetConnectKind(ckNewInstance);
  checker.Connect();
  auto book = checker->Workbooks()->Open(S(saved));
  std::vector<String> names;
  for (int i = 1; i <= book->Worksheets()->Count(); ++i) names.push_back(book->Worksheets()->Item(OleVariant(i))->Name());
  EXPECT_EQ(names, (std::vector<String>{u"第１四半期", u"第２四半期", u"第３四半期", u"第４四半期", u"年度計", u"写し"}));
  const CellCase cases[] = {
      {"cleared block", u"第１四半期", u"B6", u""},
      {"cleared block", u"第１四半期", u"C7", u""},
      {"next to the cleared block", u"第１四半期", u"D6", u"285"},
      {"sum over the cleared block", u"第１四半期", u"G6", u"1,205"},
      {"one cell copied over a block", u"第１四半期", u"B15", u"570"},
      {"one cell copied over a block", u"第１四半期", u"C16", u"570"},
      {"outside the copy", u"第１四半期", u"D15", u""},
      {"series start", u"第１四半期", u"A18", u"1"},
      {"series", u"第１四半期", u"A20", u"3"},
      {"series end", u"第１四半期", u"A22", u"5"},
      {"after the series", u"第１四半期", u"A23", u""},
      {"clearing with a bad reference", u"第１四半期", u"B8", u"570"},
      {"copying into a bad reference", u"第１四半期", u"C9", u"295"},
      {"inserted row", u"第２四半期", u"A7", u""},
      {"row moved down", u"第２四半期", u"A8", u"仙台支店"},
      {"total moved down", u"第２四半期", u"A14", u"合計"},
      {"inserted column", u"第２四半期", u"C5", u""},
      {"column moved right", u"第２四半期", u"D5", u"連続伝票"},
      {"sum follows both", u"第２四半期", u"H6", u"2,310"},
      {"deleted row", u"第３四半期", u"A6", u"仙台支店"},
      {"deleted column", u"第３四半期", u"B5", u"連続伝票"},
      {"deleted column", u"第３四半期", u"B6", u"525"},
      {"cell shifted left", u"第３四半期", u"A7", u"320"},
      {"cell shifted left", u"第３四半期", u"B7", u"250"},
      {"cell shifted up", u"第３四半期", u"A8", u"大阪支店"},
      {"cell shifted up", u"第３四半期", u"A9", u"広島支店"},
      {"beside the shifted cell", u"第３四半期", u"B8", u"560"},
      {"unknown delete type", u"第３四半期", u"A5", u"支店"},
      {"copied sheet", u"写し", u"B15", u"570"},
      {"copied sheet", u"写し", u"G6", u"1,205"},
      {"copied sheet", u"写し", u"A5", u"支店"},
      {"copied sheet", u"写し", u"A6", u"札幌支店"},
  };
  for (const CellCase& c : cases)
    EXPECT_EQ(StringToUtf8(book->Worksheets()->Item(OleVariant(String(c.Sheet)))->Range(OleVariant(String(c.Cell)))->Text()),
              StringToUtf8(c.Text))
        << c.What << ": " << StringToUtf8(c.Sheet) << "!" << StringToUtf8(c.Cell);
  EXPECT_EQ(book->Worksheets()->Item(OleVariant(u"第２四半期"))->Range(OleVariant(u"B14"))->Formula(), u"=SUM(B6:B13)");

  // Locking and protection.
  const auto q1 = book->Worksheets()->Item(OleVariant(u"第１四半期"));
  EXPECT_FALSE(q1->Range(OleVariant(u"B9"))->Locked());
  EXPECT_FALSE(q1->Range(OleVariant(u"C9"))->Locked());
  EXPECT_TRUE(q1->Range(OleVariant(u"B10"))->Locked());
  EXPECT_FALSE(q1->ProtectContents());
  const auto q4 = book->Worksheets()->Item(OleVariant(u"第４四半期"));
  EXPECT_TRUE(q4->ProtectContents());
  EXPECT_FALSE(q4->Range(OleVariant(u"B6"))->Locked());
  EXPECT_TRUE(q4->Range(OleVariant(u"C6"))->Locked());

  // Pictures, stored in the workbook where they were put (points, within rounding).
  ASSERT_EQ(q1->Shapes()->Count(), 3);
  const auto near = [](double a, double b) { return std::abs(a - b) < 0.75; };
  struct Want {
    double Left, Top, Width, Height;
  };
  const auto at = [&](const char16_t* a1) { return q1->Range(OleVariant(String(a1))); };
  const Want want[] = {
      {at(u"B15")->Left() + 3, at(u"B15")->Top() + 2, 40, 30},
      // 200 x 100 pixels into 90 x 40: the height decides.
      {at(u"H20")->Left() + 5, at(u"H20")->Top() + 5, 80, 40},
      // 60 x 120 pixels into 90 x 40: the height decides, the width follows.
      {at(u"K20")->Left() + 5, at(u"K20")->Top() + 5, 20, 40},
  };
  for (int i = 0; i < 3; ++i) {
    const auto p = q1->Shapes()->Item(OleVariant(i + 1));
    EXPECT_TRUE(near(p->Left(), want[i].Left)) << i << ": " << p->Left() << " " << want[i].Left;
    EXPECT_TRUE(near(p->Top(), want[i].Top)) << i << ": " << p->Top() << " " << want[i].Top;
    EXPECT_TRUE(near(p->Width(), want[i].Width)) << i << ": " << p->Width();
    EXPECT_TRUE(near(p->Height(), want[i].Height)) << i << ": " << p->Height();
  }
  book->Close(OleVariant(false));
  checker->Quit();
  checker.Disconnect();

  // With no workbook the converters answer empty.
  EXPECT_EQ(Form->xlfToA1(6, 2), u"");
  EXPECT_EQ(Form->xlfToR1C1(u"B6"), TPoint{});
  EXPECT_EQ(Form->xlfActiveCell(), u"");
}

// Keys typed by xdotool into whatever window has the keyboard, within a deadline.
bool Type(const std::string& args) { return std::system(("timeout 20 xdotool " + args).c_str()) == 0; }

TEST_F(ExcelFormOfficeTest, TypingIntoACellAndMovingTheSelectionRaiseTheCellEvents) {
  ASSERT_TRUE(X.Ok());
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return Events.size() >= 2; }));
  struct Seen {
    int Row, Col;
    String Value;
  };
  std::vector<Seen> values, moves;
  const auto text = [](const OleVariant& v) { return v.IsEmpty() ? String(u"<empty>") : v.AsString(); };
  Form->OnCellValueChange = [&](int r, int c, const OleVariant& v) { values.push_back({r, c, text(v)}); };
  Form->OnCellPosChange = [&](int r, int c, const OleVariant& v) { moves.push_back({r, c, text(v)}); };

  // The selection moved by the program.
  Form->SetxlfActiveCell(u"B8");
  ASSERT_TRUE(WaitFor([&] { return !moves.empty(); }, 10000));
  EXPECT_EQ(moves.back().Row, 8);
  EXPECT_EQ(moves.back().Col, 2);
  EXPECT_EQ(moves.back().Value, u"570");
  EXPECT_TRUE(values.empty()) << "selecting changes no value";

  // The user types into the cell and leaves it with the cursor key: the value event with what
  // the office now holds, and the selection moving down.
  ASSERT_TRUE(FocusOffice());
  moves.clear();
  ASSERT_TRUE(Type("type --delay 40 4321"));
  ASSERT_TRUE(Type("key Down"));
  ASSERT_TRUE(WaitFor([&] { return !values.empty(); }, 15000)) << "no value event for the typed cell";
  EXPECT_EQ(values.front().Row, 8);
  EXPECT_EQ(values.front().Col, 2);
  EXPECT_EQ(values.front().Value, u"4321");
  EXPECT_EQ((*Form->xlfExcelSheet())->Range(OleVariant(u"B8"))->Value().AsInteger(), 4321);
  ASSERT_TRUE(WaitFor([&] { return !moves.empty() && moves.back().Row == 9; }, 10000));
  EXPECT_EQ(moves.back().Col, 2);
  EXPECT_EQ(moves.back().Value, u"310");
  EXPECT_FALSE(Form->xlfBookSaved());

  // A cursor key moves it on.
  ASSERT_TRUE(Type("key Right"));
  ASSERT_TRUE(WaitFor([&] { return moves.back().Row == 9 && moves.back().Col == 3; }, 10000));
  EXPECT_EQ(moves.back().Value, u"295");
  EXPECT_EQ(Form->xlfActiveCell(), u"$C$9");

  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_FALSE(Form->Visible());
}

TEST_F(ExcelFormOfficeTest, ZoomingIsNoEditAndADamagedWorkbookOrADeadOfficeLeaveTheFormUsable) {
  ASSERT_TRUE(X.Ok());
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  ASSERT_TRUE(Form->xlfBookSaved());
  // Each zoom button, and a sheet switch between them: the workbook stays saved, and closing
  // asks nothing.
  Form->btnZoomDownClick(nullptr);
  EXPECT_TRUE(Form->xlfBookSaved()) << "zooming out";
  Form->btnZoomUpClick(nullptr);
  Form->btnZoomUpClick(nullptr);
  EXPECT_TRUE(Form->xlfBookSaved()) << "zooming in";
  Form->SetxlfActiveSheetName(u"年度計");
  Form->btnZoomNormalClick(nullptr);
  EXPECT_TRUE(Form->xlfBookSaved()) << "back to 100 %";

  // A damaged workbook: the open fails without taking the form down; the form is left with
  // the office and no workbook, and a good workbook opens after it.
  const fs::path damaged = FDir / "damaged.xls";
  {
    std::ofstream f(damaged, std::ios::binary);
    f << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(3000, '\x5A');
  }
  Answer(IDOK_ANSWER);
  Questions.clear();
  String opened = u"?";
  EXPECT_NO_THROW(opened = Form->xlfExcelFileOpen(S(damaged)));
  EXPECT_EQ(opened, u"");
  EXPECT_EQ(Form->ExcelBookHandle(), nullptr);
  EXPECT_TRUE(IsChild(WindowHandle(Form->PanelLeft), Form->ExcelHandle())) << "the office stays embedded";
  EXPECT_FALSE(Form->btnPrint->Enabled());
  EXPECT_FALSE(Form->btnFileSave->Enabled());
  EXPECT_TRUE(Form->btnFileOpen->Enabled());
  EXPECT_EQ(Form->xlfActiveSheetName(), u"");
  EXPECT_EQ(Form->xlfExcelFileOpen(S(FCopy)), S(FCopy));
  EXPECT_NE(Form->ExcelBookHandle(), nullptr);

  // The office dies with the workbook open: reads answer empty, writes do nothing, and the
  // form closes without asking.
  const long pid = OfficePid();
  (*Form->xlfExcelSheet())->Range(OleVariant(u"B6"))->SetValue(OleVariant(1));
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }, 10000));
  // The window layer hears of the death from the connection.
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(Form->ExcelBookHandle()); }, 10000));
  EXPECT_TRUE(Form->xlfBookSaved());
  EXPECT_EQ(Form->xlfActiveSheetName(), u"");
  EXPECT_NO_THROW(Form->SetxlfActiveSheetName(u"第３四半期"));
  EXPECT_NO_THROW(Form->xlfClearRange(u"B6", u"B6"));
  EXPECT_NO_THROW(Form->btnZoomDownClick(nullptr));
  Questions.clear();
  EXPECT_NO_THROW(Form->Close());
  EXPECT_FALSE(Form->Visible());
  EXPECT_TRUE(Questions.empty()) << "no office left to lose changes in";
}

TEST_F(ExcelFormOfficeTest, ThePrintPreviewRunsInsideTheFormAndTheFormIsBackOnTheSheetAfterIt) {
  ASSERT_TRUE(X.Ok());
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  const OleVariant app(std::static_pointer_cast<TOleDispatch>(Form->xlfExcelApp()->DefaultInterface()));
  const auto frameX = static_cast<XWindowId>(Form->xlfExcelApp()->Connection().Frame().WindowId());
  const Excel::WindowPtr win = (*Form->xlfExcelApp())->ActiveWindow();

  // The user: waits for the form to find the preview by its window, looks at it, then closes
  // it (also when the form never finds it, so that the form's wait ends).
  bool sawPreview = false, inside = false, shownFlag = false, formShown = false, previewOfFrame = false;
  String previewClass;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::function<void()> user = [&] {
    if (!win->InPrintPreview()) return;
    sawPreview = true;
    if (PreviewShown || std::chrono::steady_clock::now() >= deadline) {
      shownFlag = PreviewShown;
      previewClass = GetClassName(PreviewWnd);
      previewOfFrame = GetParent(PreviewWnd) == Form->ExcelHandle();
      formShown = Form->Visible();
      inside = X.IsInside(frameX, FormX());
      win->ClosePrintPreview();
    }
    if (win->InPrintPreview()) Application()->PostCall(user);
  };
  Application()->PostCall(user);
  TzxExcelPrintPrevBtnEnabled buttons;
  buttons.BtnPrint = buttons.BtnPageSetup = buttons.BtnMargin = buttons.BtnPreview = buttons.BtnHelp = true;
  EXPECT_TRUE(Form->xlfExcelShowPrintPreview(buttons));
  EXPECT_TRUE(sawPreview) << "the preview never showed";
  EXPECT_TRUE(shownFlag) << "the form's window procedure did not find the preview";
  // An office of version 14 or later: the preview window's class; 12 or later: its controls
  // are left as the office makes them.
  ASSERT_GE(Form->xlfExcelVersionNo(), 14);
  EXPECT_EQ(previewClass, u"EXCELB");
  EXPECT_TRUE(previewOfFrame) << "the preview window is not the office's main window's";
  EXPECT_TRUE(formShown) << "the preview runs inside the form, which stays shown";
  EXPECT_TRUE(inside) << "the preview left the form";
  EXPECT_EQ(PreviewWnd, nullptr);
  EXPECT_TRUE(PreviewButtonStates.BtnPrint && PreviewButtonStates.BtnHelp);
  EXPECT_FALSE(PreviewShown);
  EXPECT_FALSE(win->InPrintPreview());

  // Back on the sheet: the form's view, the hooks, and the office's events on the new view.
  EXPECT_TRUE(Form->Visible());
  EXPECT_FALSE(app.Get(u"ActiveWindow").Get(u"DisplayGridlines").AsBool());
  EXPECT_NE(MouseHookHandle, nullptr);
  EXPECT_NE(KeyHookHandle, nullptr);
  std::vector<String> sheets;
  std::vector<int> rows;
  Form->OnAfterSheetChange = [&](const String& n) { sheets.push_back(n); };
  Form->OnCellPosChange = [&](int r, int, const OleVariant&) { rows.push_back(r); };
  Form->SetxlfActiveSheetName(u"第３四半期");
  EXPECT_EQ(sheets, std::vector<String>{u"第３四半期"});
  Form->SetxlfActiveCell(u"C11");
  EXPECT_TRUE(WaitFor([&] { return !rows.empty() && rows.back() == 11; }, 10000)) << "no selection event after the preview";
  EXPECT_TRUE(Form->xlfBookSaved()) << "previewing is no edit";

  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_FALSE(Form->Visible());
}

// Off until the office hang it meets in about one run of three is found (the office stops answering
// while keys are typed into it; the watchdog ends it).
TEST_F(ExcelFormOfficeTest, DISABLED_KeysTypedInTheOfficeRunTheFormsCommands) {
  ASSERT_TRUE(X.Ok());
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return Events.size() >= 2; }));
  const OleVariant app(std::static_pointer_cast<TOleDispatch>(Form->xlfExcelApp()->DefaultInterface()));
  const auto shown = [&] { return app.Get(u"ActiveSheet").Get(u"Name").AsString(); };
  std::vector<String> sheetEvents;
  Form->OnBeforeSheetChange = [&](const String& n) { sheetEvents.push_back(u"before:" + n); };
  Form->OnAfterSheetChange = [&](const String& n) { sheetEvents.push_back(u"after:" + n); };
  ASSERT_TRUE(FocusOffice());

  // Ctrl+PageDown and Ctrl+PageUp switch through the form, one sheet each (the office's own
  // switch is kept from it). Each waits for what it should bring, however loaded the machine.
  const auto switched = [&](const std::vector<String>& want, const String& sheet) {
    return WaitFor([&] { return sheetEvents == want && shown() == sheet; }, 60000);
  };
  ASSERT_EQ(shown(), u"第１四半期");
  ASSERT_TRUE(Type("key ctrl+Next"));
  EXPECT_TRUE(switched({u"before:第１四半期", u"after:第２四半期"}, u"第２四半期"))
      << sheetEvents.size() << " sheet events, " << StringToUtf8(shown()) << " shown";
  sheetEvents.clear();
  ASSERT_TRUE(Type("key ctrl+Prior"));
  EXPECT_TRUE(switched({u"before:第２四半期", u"after:第１四半期"}, u"第１四半期"))
      << sheetEvents.size() << " sheet events, " << StringToUtf8(shown()) << " shown";
  // On the first sheet Ctrl+PageUp does nothing: the Ctrl+S typed after it saves (below), and
  // the form handles the keys in the order typed, so by then the Ctrl+PageUp was handled.
  sheetEvents.clear();
  ASSERT_TRUE(Type("key ctrl+Prior"));

  // Ctrl+S saves in place.
  (*Form->xlfExcelSheet())->Range(OleVariant(u"B6"))->SetValue(OleVariant(9876));
  ASSERT_FALSE(Form->xlfBookSaved());
  ASSERT_TRUE(Type("key ctrl+s"));
  EXPECT_TRUE(WaitFor([&] { return Form->xlfBookSaved(); }, 60000)) << "Ctrl+S did not save";
  EXPECT_TRUE(sheetEvents.empty()) << "Ctrl+PageUp on the first sheet switched";
  EXPECT_EQ(shown(), u"第１四半期");

  // Alt+X closes the form, without a question for a saved workbook.
  Answer(IDCANCEL_ANSWER);
  ASSERT_TRUE(Type("key alt+x"));
  EXPECT_TRUE(WaitFor([&] { return !Form->Visible(); }, 60000)) << "Alt+X did not close the form";
  EXPECT_TRUE(Questions.empty());
  EXPECT_EQ(CellInFile(FCopy, u"第１四半期", u"B6").AsInteger(), 9876);
}

// A workbook made with a chart sheet between two worksheets, the chart sheet active
// (tests/office/data/make-chart-sheet.py). The office reads a chart sheet as a worksheet that
// holds the chart, so the form's sheet operations treat it as any worksheet: it opens on it
// with its view applied, steps onto it and past it by keys, renames it, and the chart stays.
TEST_F(ExcelFormOfficeTest, AChartSheetIsAWorksheetHoldingItsChartForEveryOperationOfTheForm) {
  ASSERT_TRUE(X.Ok());
  const fs::path book = FDir / ("ChartSheet-" + std::to_string(::getpid()) + ".xlsx");
  fs::copy_file(fs::path(HARBOR_EXCEL_DATA_DIR) / "ChartSheet.xlsx", book);
  ShowWith(book);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  const OleVariant app(std::static_pointer_cast<TOleDispatch>(Form->xlfExcelApp()->DefaultInterface()));
  const auto shown = [&] { return app.Get(u"ActiveSheet").Get(u"Name").AsString(); };
  EXPECT_EQ(shown(), u"グラフ1");
  EXPECT_EQ(app.Get(u"ActiveSheet").Get(u"Type").AsInteger(), xlWorksheet);
  EXPECT_EQ(Form->xlfActiveSheetName(), u"グラフ1") << "connected to the active sheet, not to the first";
  EXPECT_EQ((*Form->xlfExcelBook())->Worksheets()->Count(), 3);
  for (const char16_t* name : {u"表1", u"グラフ1", u"表2"}) EXPECT_TRUE(Form->xlfCheckSheetName(name)) << StringToUtf8(name);
  EXPECT_EQ((*Form->xlfExcelSheet())->Shapes()->Count(), 1) << "the chart";
  EXPECT_FALSE(app.Get(u"ActiveWindow").Get(u"DisplayGridlines").AsBool()) << "the form's view on the chart's sheet";
  EXPECT_TRUE(Form->xlfBookSaved());

  // Keys step through all three sheets, the chart's among them, with both sheet events.
  std::vector<String> sheetEvents;
  Form->OnBeforeSheetChange = [&](const String& n) { sheetEvents.push_back(u"before:" + n); };
  Form->OnAfterSheetChange = [&](const String& n) { sheetEvents.push_back(u"after:" + n); };
  ASSERT_TRUE(FocusOffice());
  const auto step = [&](const char* key, const String& from, const String& to) {
    sheetEvents.clear();
    if (!Type(std::string("key ") + key)) return false;
    return WaitFor([&] { return sheetEvents == std::vector<String>{u"before:" + from, u"after:" + to} && shown() == to; });
  };
  EXPECT_TRUE(step("ctrl+Next", u"グラフ1", u"表2"));
  EXPECT_TRUE(step("ctrl+Prior", u"表2", u"グラフ1"));
  EXPECT_TRUE(step("ctrl+Prior", u"グラフ1", u"表1"));
  EXPECT_TRUE(step("ctrl+Next", u"表1", u"グラフ1"));
  EXPECT_EQ(Form->xlfActiveSheetName(), u"グラフ1");

  // Renamed and saved in place: the chart is on the renamed sheet when the file is reopened.
  Form->xlfChangeSheetName(u"グラフ1", u"売上グラフ");
  EXPECT_TRUE(Form->xlfExcelFileSave(S(book)));
  const long pid = OfficePid();
  Form->Close();
  EXPECT_FALSE(Form->Visible());
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }));
  TExcelApplication checker(nullptr);
  checker.SetConnectKind(ckNewInstance);
  checker.Connect();
  auto reopened = checker->Workbooks()->Open(S(book));
  std::vector<String> names;
  for (int i = 1; i <= reopened->Worksheets()->Count(); ++i)
    names.push_back(reopened->Worksheets()->Item(OleVariant(i))->Name());
  EXPECT_EQ(names, (std::vector<String>{u"表1", u"売上グラフ", u"表2"}));
  EXPECT_EQ(reopened->Worksheets()->Item(OleVariant(u"売上グラフ"))->Shapes()->Count(), 1);
  EXPECT_EQ(reopened->Worksheets()->Item(OleVariant(u"表1"))->Range(OleVariant(u"A2"))->Value().AsInteger(), 5);
  reopened->Close(OleVariant(false));
  checker->Quit();
  checker.Disconnect();
}

TEST_F(ExcelFormOfficeTest, WhileTheOfficesDeleteDialogIsUpTheFormTakesNoInput) {
  ASSERT_TRUE(X.Ok());
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  ASSERT_TRUE(FocusOffice());
  Form->SetxlfActiveCell(u"C8");
  // The dialog acts on the office's selection, whatever the reference says.
  Form->xlfDeleteRowCol(u"not a cell", 0);
  // The form looks at each message it gets; these make it look.
  const auto seen = [&](bool up) {
    return WaitFor([&] {
      PostMessage(Form->Handle(), WM_NULL, 0, 0);
      return ExcelDialogShown == up && Form->Enabled() != up;
    }, 15000);
  };
  ASSERT_TRUE(seen(true)) << "the dialog was not seen";
  EXPECT_EQ(GetClassName(ExcelDialogWnd), ExcelDialogClass);
  EXPECT_EQ(MouseHookHandle, nullptr) << "no clicks watched while the dialog is up";
  EXPECT_NE(KeyHookHandle, nullptr);

  // Escape cancels it: the form takes input again, the hooks are back, nothing was deleted.
  ASSERT_TRUE(Type("key Escape"));
  ASSERT_TRUE(seen(false)) << "the dialog did not go";
  EXPECT_NE(MouseHookHandle, nullptr);
  EXPECT_EQ((*Form->xlfExcelSheet())->Range(OleVariant(u"C8"))->Value().AsInteger(), 500);
  EXPECT_TRUE(Form->xlfBookSaved());

  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_FALSE(Form->Visible());
}

// Jobs the private scheduler has seen, finished or not (-1 when it does not answer).
int SchedulerJobs() {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  cupsFreeJobs(n, jobs);
  return n;
}

TEST_F(ExcelFormOfficeTest, TheOfficesPrintDialogKeepsTheFormWaitingAndDisabledWithThePanelInItUntilCancelled) {
  ASSERT_TRUE(X.Ok());
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  const int jobs = SchedulerJobs();
  ASSERT_GE(jobs, 0) << "the private scheduler does not answer";
  // The user, while the form waits: sees the dialog up, the form taking no input and the
  // form's panel over the dialog's bottom-left corner, then cancels the dialog with Escape.
  struct WhileUp {
    bool Seen = false, Enabled = true, MouseHook = true, KeyHook = false;
    String Class;
    bool Panel = false, PanelInDialog = false, PanelPlaced = false;
    int PanelWidth = 0, PanelHeight = 0;
    QRect PanelRect, DialogRect;
  } up;
  const long pid = OfficePid();
  bool escaped = false, stop = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::function<void()> user = [&] {
    if (stop) return;
    if (ExcelDialogShown && !up.Seen) {
      up.Seen = true;
      up.Enabled = Form->Enabled();
      up.MouseHook = MouseHookHandle != nullptr;
      up.KeyHook = KeyHookHandle != nullptr;
      up.Class = GetClassName(ExcelDialogWnd);
      if (TPanel* panel = PrintDialogPanel) {
        up.Panel = true;
        up.PanelWidth = panel->Width();
        up.PanelHeight = panel->Height();
        const auto px = static_cast<XWindowId>(panel->Widget()->winId());
        // The X server has the panel's window inside the office's dialog window, over its
        // bottom-left corner.
        up.PanelInDialog = WaitFor([&] {
          const XWindowId parent = X.Parent(px);
          return parent != 0 && parent != X.Root() && X.WmPid(parent) == pid;
        }, 20000);
        up.PanelPlaced = WaitFor([&] {
          up.PanelRect = X.Rect(px);
          up.DialogRect = X.Rect(X.Parent(px));
          return up.PanelRect.size() == QSize(150, 30) && up.PanelRect.left() == up.DialogRect.left() &&
                 up.PanelRect.bottom() == up.DialogRect.bottom();
        }, 20000);
      }
      escaped = Type("key Escape");
    }
    if (std::chrono::steady_clock::now() < deadline) Application()->PostCall(user);
  };
  Application()->PostCall(user);
  EXPECT_FALSE(Form->xlfExcelShowPrintDialog()) << "the office does not say whether it printed";
  stop = true;
  ASSERT_TRUE(up.Seen) << "the print dialog was not seen while the form waited";
  EXPECT_TRUE(escaped);
  EXPECT_EQ(up.Class, ExcelDialogClass);
  EXPECT_FALSE(up.Enabled) << "the form took input while the dialog was up";
  EXPECT_FALSE(up.MouseHook) << "clicks were watched while the dialog was up";
  EXPECT_TRUE(up.KeyHook);
  ASSERT_TRUE(up.Panel) << "no panel in the print dialog";
  EXPECT_EQ(up.PanelWidth, 150);
  EXPECT_EQ(up.PanelHeight, 30);
  EXPECT_TRUE(up.PanelInDialog) << "the panel's window is not in the office's dialog";
  EXPECT_TRUE(up.PanelPlaced) << "panel at " << up.PanelRect.x() << "," << up.PanelRect.y() << " "
                              << up.PanelRect.width() << "x" << up.PanelRect.height() << ", dialog at "
                              << up.DialogRect.x() << "," << up.DialogRect.y() << " " << up.DialogRect.width() << "x"
                              << up.DialogRect.height();
  EXPECT_EQ(PrintDialogPanel, nullptr) << "the panel outlived the dialog";

  // Returned once the dialog went: the form takes input again with both hooks, and the
  // cancelled dialog printed nothing.
  EXPECT_FALSE(ExcelDialogShown);
  EXPECT_TRUE(Form->Enabled());
  EXPECT_NE(MouseHookHandle, nullptr);
  EXPECT_NE(KeyHookHandle, nullptr);
  EXPECT_EQ(SchedulerJobs(), jobs) << "a cancelled print dialog printed";
  EXPECT_TRUE(Form->xlfBookSaved());

  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_FALSE(Form->Visible());
}

// A form that gives the office back while the office still runs, so that its window can be
// looked at after the release.
class ReleasingExcelForm : public TzxExcelFormEx {
 public:
  using TzxExcelFormEx::TzxExcelFormEx;
  void GiveBack() { ReleaseExcel(true); }
};

struct OfficeWindow {
  int State;
  double Left, Top, Width, Height;  // points, as the office's application says
  QRect OnScreen;                   // pixels, as the X server has it
};

TEST_F(ExcelFormOfficeTest, TheOfficesWindowGetsItsStateAndBoundsBackWhenTheFormLetsItGo) {
  ASSERT_TRUE(X.Ok());
  TComponent owner(nullptr);  // the fixture's owner already holds a form of that name
  auto* form = Create<ReleasingExcelForm>(&owner);
  form->SetBounds(40, 40, 900, 640);
  const auto frameX = [&] { return static_cast<XWindowId>(form->xlfExcelApp()->Connection().Frame().WindowId()); };
  const auto read = [&] {
    Excel::Application& app = *form->xlfExcelApp()->operator->();
    return OfficeWindow{app.WindowState(), app.Left(), app.Top(), app.Width(), app.Height(), X.Rect(frameX())};
  };
  // The office is started, and looked at, just before the form takes its window in.
  std::optional<OfficeWindow> first, before;
  XWindowId frameBefore = 0;
  form->OnBeforeExcelFileOpen = [&](TObject*) {
    form->xlfExcelApp()->Connect();
    ASSERT_TRUE(WaitFor([&] { return FindWindow(u"XLMAIN", nullptr) != nullptr; }));
    read();  // the office makes its window when it is first asked about it
    frameBefore = frameX();
    ASSERT_TRUE(WaitFor([&] { return !X.Rect(frameBefore).isEmpty(); })) << "the office made no window";
    first = read();
    // The workbook's load shows the office's window where the office and the window manager
    // put it. The sheet asked for is activated right after the load, before the form takes
    // the window in: that is where the form looks too.
    form->xlfExcelApp()->OnSheetActivate = [&](TObject*, const Excel::WorksheetPtr&) {
      if (!before) before = read();
    };
  };
  form->SetxlfActiveSheetName(u"第２四半期");
  form->SetxlfBookFullPath(S(FCopy));
  form->Show();
  ASSERT_TRUE(WaitFor([&] { return form->Visible() && form->ExcelBookHandle(); }));
  ASSERT_TRUE(first.has_value() && before.has_value());
  // What the office's application says is where the X server has the window (96 pixels to
  // 72 points), also before the office placed it (the office itself answers 0, 0, 0, 0 then).
  for (const OfficeWindow& w : {*first, *before}) {
    EXPECT_EQ(w.State, xlNormal);
    ASSERT_GT(w.OnScreen.width(), 0);
    EXPECT_NEAR(w.Width, w.OnScreen.width() * 0.75, 0.75);
    EXPECT_NEAR(w.Height, w.OnScreen.height() * 0.75, 0.75);
    EXPECT_NEAR(w.Left, w.OnScreen.x() * 0.75, 1.5);
    EXPECT_NEAR(w.Top, w.OnScreen.y() * 0.75, 1.5);
  }
  const XWindowId frame = frameX();
  ASSERT_EQ(frame, frameBefore) << "the same office window throughout";
  const XWindowId formX = static_cast<XWindowId>(form->Widget()->winId());
  ASSERT_TRUE(WaitFor([&] { return X.IsInside(frame, formX); })) << "not embedded";
  ASSERT_TRUE(WaitFor([&] { return X.Size(frame) != before->OnScreen.size(); }))
      << "the embedding did not size the office's window to the panel";

  // Given back: off the form, at the place and size it had, and the application says so.
  form->GiveBack();
  EXPECT_EQ(form->ExcelHandle(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return !X.IsInside(frame, formX); })) << "still in the form";
  // Within what the window manager takes for its frame: a window as wide as the screen comes
  // back a border's width narrower.
  QRect now;
  const auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
  EXPECT_TRUE(WaitFor([&] {
    now = X.Rect(frame);
    const QRect& was = before->OnScreen;
    return near(now.x(), was.x()) && near(now.y(), was.y()) && near(now.width(), was.width()) &&
           near(now.height(), was.height());
  })) << "X has it at " << now.x() << "," << now.y() << " " << now.width() << "x" << now.height() << ", it was at "
      << before->OnScreen.x() << "," << before->OnScreen.y() << " " << before->OnScreen.width() << "x"
      << before->OnScreen.height();
  const OfficeWindow after = read();
  EXPECT_EQ(after.State, before->State);
  EXPECT_NEAR(after.Left, before->Left, 3.0);
  EXPECT_NEAR(after.Top, before->Top, 3.0);
  EXPECT_NEAR(after.Width, before->Width, 3.0);
  EXPECT_NEAR(after.Height, before->Height, 3.0);

  Answer(IDOK_ANSWER);
  const long pid = form->xlfExcelApp()->Connection().OfficeProcessId();
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }));
}

TEST_F(ExcelFormOfficeTest, AnInputLeftOpenInACellIsCancelledBeforeTheFormSwitchesSheets) {
  ASSERT_TRUE(X.Ok());
  ShowWith(FCopy);
  ASSERT_NE(Form->ExcelBookHandle(), nullptr);
  ASSERT_TRUE(FocusOffice());
  const auto text = [&](const char16_t* sheet, const char16_t* cell) {
    return (*Form->xlfExcelBook())->Worksheets()->Item(OleVariant(String(sheet)))->Range(OleVariant(String(cell)))->Text();
  };
  // Typed and entered: the keys reach the cell.
  Form->SetxlfActiveCell(u"B7");
  ASSERT_TRUE(Type("type --delay 40 12"));
  ASSERT_TRUE(Type("key Down"));
  ASSERT_TRUE(WaitFor([&] { return text(u"第１四半期", u"B7") == u"12"; }, 10000)) << "the keys did not reach the office";

  // Typed, not entered, then the form switches sheets: the input is cancelled, as Escape
  // does, and lands in neither sheet (the office would enter it into the sheet switched to).
  Form->SetxlfBookSaved(true);
  Form->SetxlfActiveCell(u"B8");
  ASSERT_TRUE(Type("type --delay 40 34"));
  ProcessMessagesUntil([] { return false; }, 300);
  Form->SetxlfActiveSheetName(u"年度計");
  ProcessMessagesUntil([] { return false; }, 300);
  EXPECT_EQ(Form->xlfActiveSheetName(), u"年度計");
  EXPECT_EQ(text(u"第１四半期", u"B8"), u"570");
  EXPECT_TRUE(Form->xlfBookSaved()) << "the open input was entered somewhere";
  // What is typed next is a fresh input of its own, in the cell the sheet shows.
  const String at = Form->xlfActiveCell();
  ASSERT_TRUE(Type("type --delay 40 7"));
  ASSERT_TRUE(Type("key Down"));
  EXPECT_TRUE(WaitFor([&] { return text(u"年度計", at.c_str()) == u"7"; }, 10000))
      << StringToUtf8(at) << ": " << StringToUtf8(text(u"年度計", at.c_str()));
  EXPECT_EQ(text(u"年度計", u"B6"), u"1,895");
  EXPECT_EQ(text(u"第１四半期", u"B8"), u"570");

  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_FALSE(Form->Visible());
}

}  // namespace

// The word-processor host form against a real, windowed office on a real X server (the script
// of tests/windows starts Xvfb and openbox). Each test works on its own copy of the sample
// document beside the launcher. What the form says is checked by a second path: the X
// server's window tree and pixels, the office's process, and the document file reopened by a
// separate connection after the form has let its office go.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/officeserver/detail/Document.h"
#include "tests/office/WordFormFixture.h"

namespace {

using namespace wordformtest;

TEST_F(WordFormOfficeTest, ShowingEmbedsTheOfficeWhichDrawsInThePanelAndAnUnsavedCloseAsksFirst) {
  ASSERT_TRUE(X.Ok());
  Form->SetwdfFileFullPath(Utf8ToString(FCopy.string()));
  Form->Show();
  ASSERT_TRUE(WaitFor([&] { return Form->wdfFileOpened(); })) << "the sample was not opened when the form showed";
  ASSERT_NE(Form->wdfWordApp(), nullptr);
  ASSERT_NE(Form->wdfWordDoc(), nullptr);
  EXPECT_EQ(Form->wdfFileFullPath(), Utf8ToString(FCopy.string()));
  EXPECT_EQ(Form->Caption(), Utf8ToString(FCopy.stem().string()));
  EXPECT_EQ(Form->wdfWordVersionNo(), 16);

  // The office's main window is found by its class, inside PanelLeft.
  const HWND word = Form->wdfWordHandle();
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(GetClassName(word), u"OpusApp");
  EXPECT_TRUE(IsChild(WindowHandle(Form->PanelLeft), word));
  // The X server's tree: the office's own frame window is inside the form's window, and the
  // office drew its view there (the panel's grey is gone, the page is white).
  const auto frameX = static_cast<XWindowId>(Form->wdfWordApp()->Connection().Frame().WindowId());
  ASSERT_NE(frameX, 0u);
  EXPECT_TRUE(WaitFor([&] { return X.IsInside(frameX, FormX()); }));
  EXPECT_TRUE(WaitFor([&] {
    return X.Share(FormX(), PanelInForm(), kPanelGrey, 2) < 0.5 && X.Share(FormX(), PanelInForm(), 0xFFFFFF, 6) > 0.1;
  })) << "grey " << X.Share(FormX(), PanelInForm(), kPanelGrey, 2);

  // The buttons of an open document.
  for (TSpeedButton* b : {Form->btnPrint, Form->btnFileOpen, Form->btnOverWrite, Form->btnFileSave, Form->btnZoomDown,
                          Form->btnZoomUp, Form->btnZoomPageWhole, Form->btnZoomPageWidth})
    EXPECT_TRUE(b->Enabled()) << StringToUtf8(b->Name());
  EXPECT_NE(MouseHookHandle, nullptr);
  EXPECT_NE(KeyHookHandle, nullptr);

  const long pid = Form->wdfWordApp()->Connection().OfficeProcessId();
  ASSERT_GT(pid, 0);
  Form->wdfWordDoc()->Content()->InsertAfter(u"追記テキスト");
  ASSERT_FALSE(Form->wdfWordDoc()->Saved());

  // Cancel keeps everything: the form, the office, the document and both hooks.
  Answer(IDCANCEL_ANSWER);
  Form->Close();
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Questions[0].Text, u"現在の文書は変更されています．変更を破棄してよろしいですか．　　");
  EXPECT_EQ(Questions[0].Caption, u"確認");
  EXPECT_EQ(Questions[0].Flags & 0xF, static_cast<unsigned>(MB_OKCANCEL));
  EXPECT_TRUE(Form->Visible());
  ASSERT_NE(Form->wdfWordApp(), nullptr);
  EXPECT_FALSE(Form->wdfWordDoc()->Closed());
  EXPECT_TRUE(Form->wdfFileOpened());
  EXPECT_TRUE(IsWindow(word));
  EXPECT_TRUE(X.Exists(frameX));
  EXPECT_NE(MouseHookHandle, nullptr);
  EXPECT_NE(KeyHookHandle, nullptr);
  EXPECT_TRUE(ProcessAlive(pid));

  // OK closes: the form is hidden, its connection and hooks are gone, and so is the office.
  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_EQ(Questions.size(), 2u);
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->wdfWordApp(), nullptr);
  EXPECT_EQ(Form->wdfWordDoc(), nullptr);
  EXPECT_FALSE(Form->wdfFileOpened());
  EXPECT_EQ(Form->wdfWordHandle(), nullptr);
  EXPECT_EQ(Form->wdfFileFullPath(), u"");
  EXPECT_EQ(MouseHookHandle, nullptr);
  EXPECT_EQ(KeyHookHandle, nullptr);
  EXPECT_FALSE(IsWindow(word));
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); })) << "the office process is left";

  // The change was dropped: the file holds the sample's text without it.
  const std::string text = TextInFile();
  EXPECT_NE(text.find("御見積書"), std::string::npos);
  EXPECT_EQ(text.find("追記テキスト"), std::string::npos);
}

TEST_F(WordFormOfficeTest, ASavedDocumentClosesWithoutAQuestionAndAnEmptyPathOpensNothing) {
  ASSERT_TRUE(X.Ok());
  Answer(IDCANCEL_ANSWER);
  Form->Show();
  // Shown with no path: connected and embedded, no document; open and new are offered only.
  ASSERT_TRUE(WaitFor([&] { return Form->wdfWordApp() != nullptr && Form->Visible(); }));
  ProcessMessagesUntil([] { return false; }, 200);
  EXPECT_FALSE(Form->wdfFileOpened());
  ASSERT_NE(Form->wdfWordHandle(), nullptr);
  EXPECT_TRUE(IsChild(WindowHandle(Form->PanelLeft), Form->wdfWordHandle()));
  EXPECT_TRUE(Form->btnFileOpen->Enabled());
  EXPECT_TRUE(Form->btnNewDoc->Enabled());
  for (TSpeedButton* b : {Form->btnPrint, Form->btnOverWrite, Form->btnFileSave, Form->btnZoomDown, Form->btnZoomUp,
                          Form->btnZoomPageWhole, Form->btnZoomPageWidth})
    EXPECT_FALSE(b->Enabled()) << StringToUtf8(b->Name());
  const long pid = Form->wdfWordApp()->Connection().OfficeProcessId();
  Form->Close();
  EXPECT_TRUE(Questions.empty()) << "nothing unsaved, nothing asked";
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Form->wdfWordApp(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); })) << "the office process is left";
}

// Save-as follows the extension rules (a name without ".doc" gets it, ".docx" stays and is
// written in the XML format), overwrite saves in place; the file events come in order. Every
// file is reopened by a separate connection once the form has let its office go.
TEST_F(WordFormOfficeTest, SaveAsKeepsTheExtensionRulesAndOverwriteSavesInPlace) {
  std::vector<std::string> events;
  Form->OnBeforeWordFileOpen = [&](TObject* s) { events.push_back(s == Form ? "before open" : "?"); };
  Form->OnAfterWordFileOpen = [&](TObject* s) { events.push_back(s == Form ? "after open" : "?"); };
  Form->OnBeforeWordFileSave = [&](TObject* s) { events.push_back(s == Form ? "before save" : "?"); };
  Form->OnAfterWordFileSave = [&](TObject* s) { events.push_back(s == Form ? "after save" : "?"); };
  Form->SetwdfFileFullPath(Utf8ToString(FCopy.string()));
  Form->Show();
  ASSERT_TRUE(WaitFor([&] { return Form->wdfFileOpened(); }));

  Form->wdfWordDoc()->Content()->InsertAfter(u"保存テスト");
  const fs::path plain = FDir / "saved", docx = FDir / "saved2.docx";
  EXPECT_TRUE(Form->wdfWordFileSave(Utf8ToString(plain.string())));
  const fs::path doc = FDir / "saved.doc";
  EXPECT_TRUE(fs::exists(doc));
  EXPECT_FALSE(fs::exists(plain));
  EXPECT_EQ(Form->wdfFileFullPath(), Utf8ToString(doc.string()));
  EXPECT_EQ(Form->Caption(), u"saved");
  EXPECT_TRUE(Form->btnOverWrite->Enabled());
  EXPECT_TRUE(Form->wdfWordDoc()->Saved());

  EXPECT_TRUE(Form->wdfWordFileSave(Utf8ToString(docx.string())));
  EXPECT_EQ(Form->wdfFileFullPath(), Utf8ToString(docx.string()));
  EXPECT_FALSE(fs::exists(FDir / "saved2.docx.doc"));
  {
    std::ifstream f(docx, std::ios::binary);
    char magic[2] = {};
    f.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "PK") << "the XML format is a zip package";
  }

  // A failed save-as (its folder is a file) says so and leaves overwrite off.
  std::ofstream(FDir / "blocker") << "a file, not a folder";
  EXPECT_FALSE(Form->wdfWordFileSave(Utf8ToString((FDir / "blocker" / "x.doc").string())));
  EXPECT_FALSE(Form->btnOverWrite->Enabled());

  Form->wdfWordDoc()->Content()->InsertAfter(u"上書き");
  Form->btnOverWriteClick(Form->btnOverWrite);
  EXPECT_FALSE(fs::exists(fs::path(StringToUtf8(Application()->ExeName())).parent_path() / "_zxWordEx_Temp.doc"));
  EXPECT_EQ(Form->wdfFileFullPath(), Utf8ToString(docx.string()));
  EXPECT_TRUE(Form->wdfWordDoc()->Saved()) << "saved in place";

  Answer(IDOK_ANSWER);
  Form->Close();
  EXPECT_TRUE(Questions.empty()) << "the document was saved";
  const std::vector<std::string> want = {"before open", "after open", "before save", "after save", "before save",
                                         "after save", "before save", "after save"};
  EXPECT_EQ(events, want);

  FCopy = doc;
  const std::string first = TextInFile();
  EXPECT_NE(first.find("保存テスト"), std::string::npos);
  EXPECT_EQ(first.find("上書き"), std::string::npos);
  FCopy = docx;
  const std::string second = TextInFile();
  EXPECT_NE(second.find("御見積書"), std::string::npos);
  EXPECT_NE(second.find("保存テスト"), std::string::npos);
  EXPECT_NE(second.find("上書き"), std::string::npos);
}

// The zoom steps: down from 30 to 20, then refused with the button off; up from 490 to 500,
// then refused; whole page and page width turn both steps on again.
TEST_F(WordFormOfficeTest, ZoomStepsStopAtTheirLimits) {
  Form->SetwdfFileFullPath(Utf8ToString(FCopy.string()));
  Form->Show();
  ASSERT_TRUE(WaitFor([&] { return Form->wdfFileOpened(); }));
  TWordApplication& app = *Form->wdfWordApp();
  const auto percent = [&] { return app.ActiveWindow()->View()->Zoom()->Percentage(); };
  const auto setPercent = [&](int p) {
    auto d = app.Dialogs()->Item(577);
    d->SetZoomPercent(p);
    d->Execute();
  };
  setPercent(30);
  Form->btnZoomDown->Click();
  EXPECT_EQ(percent(), 20);
  EXPECT_TRUE(Form->btnZoomDown->Enabled());
  Form->btnZoomDown->Click();
  EXPECT_EQ(percent(), 20);
  EXPECT_FALSE(Form->btnZoomDown->Enabled());
  EXPECT_TRUE(Form->btnZoomUp->Enabled());

  setPercent(490);
  Form->btnZoomUp->Click();
  EXPECT_EQ(percent(), 500);
  EXPECT_TRUE(Form->btnZoomUp->Enabled());
  EXPECT_TRUE(Form->btnZoomDown->Enabled());
  Form->btnZoomUp->Click();
  EXPECT_EQ(percent(), 500);
  EXPECT_FALSE(Form->btnZoomUp->Enabled());

  Form->btnZoomPageWhole->Click();
  EXPECT_EQ(app.ActiveWindow()->View()->Zoom()->PageFit(), 1);
  EXPECT_TRUE(Form->btnZoomUp->Enabled());
  EXPECT_TRUE(Form->btnZoomDown->Enabled());
  Form->btnZoomDown->SetEnabled(false);
  Form->btnZoomPageWidth->Click();
  EXPECT_EQ(app.ActiveWindow()->View()->Zoom()->PageFit(), 2);
  EXPECT_TRUE(Form->btnZoomDown->Enabled());
  const int width = percent();
  EXPECT_GT(width, 20);
  EXPECT_LT(width, 500);
  Form->Close();
}

// The checks before opening, each leaving the open document and its office as they were:
// a missing file, a file another office holds (its lock file beside it), the same document
// again answered with Cancel; then a read-only file opens without the in-use test.
TEST_F(WordFormOfficeTest, OpeningChecksKeepTheOpenDocumentWhenTheyRefuse) {
  Form->SetwdfFileFullPath(Utf8ToString(FCopy.string()));
  Form->Show();
  ASSERT_TRUE(WaitFor([&] { return Form->wdfFileOpened(); }));
  TWordDocument* const doc = Form->wdfWordDoc();
  const long pid = Form->wdfWordApp()->Connection().OfficeProcessId();
  const String open = Form->wdfFileFullPath();
  Answer(IDCANCEL_ANSWER);

  EXPECT_EQ(Form->wdfWordFileOpen(Utf8ToString((FDir / "missing.doc").string()), false), u"");
  const fs::path held = FDir / "held.doc";
  fs::copy_file(FCopy, held);
  std::ofstream(FDir / ".~lock.held.doc#") << "someone,someone,elsewhere,01.01.2026 10:00,file:///home/someone/profile;";
  EXPECT_EQ(Form->wdfWordFileOpen(Utf8ToString(held.string()), false), u"");
  EXPECT_EQ(Form->wdfWordFileOpen(open, false), u"");
  const std::vector<String> asked = {u"指定した文書が見つかりません．文書名を確認して下さい．　　",
                                     u"この文書は他の方が使用中です．使用できません．　　",
                                     u"現在と同名の文書です．置換えてよろしいですか．　　"};
  ASSERT_EQ(Questions.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(Questions[i].Text, asked[i]) << i;
  EXPECT_EQ(Questions[0].Caption, u"情報");
  EXPECT_EQ(Questions[2].Caption, u"確認");
  EXPECT_EQ(Form->wdfWordDoc(), doc) << "the open document stays";
  EXPECT_FALSE(doc->Closed());
  EXPECT_EQ(Form->wdfWordApp()->Connection().OfficeProcessId(), pid);
  EXPECT_EQ(Form->wdfFileFullPath(), open);

  // A read-only file passes and replaces the document.
  const fs::path readOnly = FDir / "readonly.doc";
  fs::copy_file(FCopy, readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Questions.clear();
  EXPECT_EQ(Form->wdfWordFileOpen(Utf8ToString(readOnly.string()), false), Utf8ToString(readOnly.string()));
  EXPECT_TRUE(Questions.empty());
  EXPECT_TRUE(Form->wdfFileOpened());
  EXPECT_NE(Form->wdfWordDoc(), doc);
  EXPECT_EQ(Form->Caption(), u"readonly");
  Form->Close();
}

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Keys typed into the embedded office reach the form through its keyboard hook: Ctrl+S runs the
// overwrite save (the office never sees it), Ctrl+W is swallowed without a command, Alt+X
// closes the form.
TEST_F(WordFormOfficeTest, KeyCommandsTypedInTheOfficeRunTheFormsButtons) {
  Form->SetwdfFileFullPath(Utf8ToString(FCopy.string()));
  Form->Show();
  ASSERT_TRUE(WaitFor([&] { return Form->wdfFileOpened(); }));
  ProcessMessagesUntil([] { return false; }, 500);
  Form->wdfWordDoc()->Content()->InsertAfter(u"キー保存");
  ASSERT_FALSE(Form->wdfWordDoc()->Saved());
  const TPoint p = Form->PanelLeft->ClientToScreen(TPoint{Form->PanelLeft->Width() / 2, Form->PanelLeft->Height() / 2});
  Shell("xdotool mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y) + " click 1");
  ProcessMessagesUntil([] { return false; }, 300);
  Shell("xdotool key ctrl+s");
  EXPECT_TRUE(WaitFor([&] { return Form->wdfWordDoc()->Saved(); })) << "Ctrl+S ran no overwrite save";
  Shell("xdotool key ctrl+w");
  ProcessMessagesUntil([] { return false; }, 500);
  ASSERT_NE(Form->wdfWordDoc(), nullptr);
  EXPECT_FALSE(Form->wdfWordDoc()->Closed()) << "Ctrl+W reached the office";
  EXPECT_TRUE(Form->Visible());
  Answer(IDOK_ANSWER);
  Shell("xdotool key alt+x");
  EXPECT_TRUE(WaitFor([&] { return !Form->Visible(); })) << "Alt+X did not close the form";
  EXPECT_EQ(Form->wdfWordApp(), nullptr);
  EXPECT_NE(TextInFile().find("キー保存"), std::string::npos);
}

}  // namespace

namespace {

using namespace wordformtest;

// The files of a folder, without the office's lock files (they come and go with the open
// document).
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".~lock.", 0) != 0) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The overwrite save passes through a copy beside the document under a name of its own and
// leaves nothing behind: the folder holds what it held, the document its new text, a .docx
// stays in the XML format, and the program's folder gets no file.
TEST_F(WordFormOfficeTest, OverwriteSavePassesBesideTheDocumentAndLeavesNothingBehind) {
  const fs::path program = fs::path(StringToUtf8(Application()->ExeName())).parent_path();
  // Another program's passing copy under the fixed name the program folder used to get.
  const fs::path others = program / "_zxWordEx_Temp.doc";
  const std::string mark = "another program's " + std::to_string(::getpid());
  std::ofstream(others) << mark;
  struct Drop {
    fs::path p;
    ~Drop() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } drop{others};
  const auto programBefore = NamesIn(program);
  ShowWithCopy();
  const fs::path docx = FDir / "kept.docx";
  ASSERT_TRUE(Form->wdfWordFileSave(Utf8ToString(docx.string())));
  const auto before = NamesIn(FDir);
  Form->wdfWordDoc()->Content()->InsertAfter(u"上書き保存");
  Form->btnOverWriteClick(Form->btnOverWrite);
  EXPECT_TRUE(Form->wdfWordDoc()->Saved());
  EXPECT_EQ(Form->wdfFileFullPath(), Utf8ToString(docx.string()));
  CloseForm();
  EXPECT_EQ(NamesIn(FDir), before);
  EXPECT_EQ(NamesIn(program), programBefore);
  {
    std::ifstream f(others);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), mark);
  }
  std::ifstream f(docx, std::ios::binary);
  char magic[2] = {};
  f.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "PK");
  FCopy = docx;
  EXPECT_NE(TextInFile().find("上書き保存"), std::string::npos);
}

}  // namespace

namespace {

using namespace wordformtest;

// Records every dialog the form would show, answering message boxes with OK and every other
// dialog with Cancel.
struct DialogLog {
  std::vector<std::string> Seen;
  DialogLog() {
    SetDialogAnswer([this](TComponent& d) {
      Seen.push_back(StringToUtf8(d.ClassName()));
      if (auto* box = dynamic_cast<TMessageBoxDialog*>(&d)) {
        box->SetAnswer(IDOK_ANSWER);
        return true;
      }
      return false;
    });
  }
};

void Keys(const std::string& chord) {
  ASSERT_EQ(std::system(("xdotool key " + chord).c_str()), 0) << chord;
  ProcessMessagesUntil([] { return false; }, 700);
}

// A click into the embedded office gives it the keyboard.
void ClickIntoTheOffice(TzxWordFormEx& f) {
  const TPoint p = f.PanelLeft->ClientToScreen(TPoint{f.PanelLeft->Width() / 2, f.PanelLeft->Height() / 2});
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y) + " click 1").c_str()),
            0);
  ProcessMessagesUntil([] { return false; }, 300);
}

// Chords the form keeps from the office without a command of its own do nothing at all (the
// office's macro dialog and document close never come); with Shift held no command runs
// (Shift+Alt+X does not close); Alt+F4 closes the form.
TEST_F(WordFormOfficeTest, SwallowedChordsDoNothingShiftRunsNoCommandAndAltF4Closes) {
  ShowWithCopy();
  ProcessMessagesUntil([] { return false; }, 500);
  Form->wdfWordDoc()->Content()->InsertAfter(u"キー操作");
  DialogLog log;
  ClickIntoTheOffice(*Form);
  Keys("alt+F11");
  Keys("ctrl+F4");
  Keys("shift+alt+x");
  EXPECT_TRUE(Form->Visible());
  ASSERT_NE(Form->wdfWordDoc(), nullptr);
  EXPECT_FALSE(Form->wdfWordDoc()->Closed()) << "Ctrl+F4 reached the office";
  EXPECT_FALSE(Form->wdfWordDoc()->Saved());
  EXPECT_FALSE(WordDialogShown) << "an office dialog came up";
  EXPECT_TRUE(log.Seen.empty()) << log.Seen.front();
  Keys("alt+F4");
  EXPECT_TRUE(WaitFor([&] { return !Form->Visible(); })) << "Alt+F4 did not close the form";
  ASSERT_EQ(log.Seen.size(), 1u) << "the unsaved question";
  EXPECT_EQ(Form->wdfWordApp(), nullptr);
}

// A new document from a template file (a .dot) and from the office's normal template: the
// template's text, a full name that is not the template's, no overwrite save, and Ctrl+S does
// nothing (no save-as dialog, no file written); a save-as then works and turns overwrite on.
TEST_F(WordFormOfficeTest, NewDocumentsFromTemplatesHaveNoOverwriteAndCtrlSDoesNothing) {
  ShowWithCopy();
  const fs::path dot = FDir / "Estimate.dot";
  fs::copy_file(FCopy, dot);
  const auto dotTime = fs::last_write_time(dot);
  DialogLog log;
  const String made = Form->wdfWordFileOpen(Utf8ToString(dot.string()), false);
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(Form->wdfFileFullPath(), made);
  EXPECT_NE(made, Utf8ToString(dot.string()));
  EXPECT_NE(StringToUtf8(officetest::TextOf(*Form->wdfWordDoc())).find("御見積書"), std::string::npos);
  EXPECT_FALSE(Form->btnOverWrite->Enabled());
  EXPECT_TRUE(Form->btnFileSave->Enabled());
  Form->wdfWordDoc()->Content()->InsertAfter(u"ひな形から");
  ClickIntoTheOffice(*Form);
  Keys("ctrl+s");
  EXPECT_TRUE(log.Seen.empty()) << "Ctrl+S showed " << log.Seen.front();
  EXPECT_FALSE(Form->wdfWordDoc()->Saved());
  EXPECT_EQ(fs::last_write_time(dot), dotTime) << "the template was written";

  const fs::path saved = FDir / "from-template.doc";
  EXPECT_TRUE(Form->wdfWordFileSave(Utf8ToString(saved.string())));
  EXPECT_TRUE(Form->btnOverWrite->Enabled());
  EXPECT_EQ(Form->wdfFileFullPath(), Utf8ToString(saved.string()));

  const String blank = Form->wdfWordFileOpen(u"normal.dot", false);
  EXPECT_FALSE(blank.empty());
  EXPECT_FALSE(Form->btnOverWrite->Enabled());
  EXPECT_EQ(StringToUtf8(officetest::TextOf(*Form->wdfWordDoc())).find("御見積書"), std::string::npos);
  CloseForm();
  EXPECT_NE(InFile(saved, [](TWordDocument& d) { return StringToUtf8(officetest::TextOf(d)); }).find("ひな形から"),
            std::string::npos);
}

}  // namespace

namespace {

using namespace wordformtest;

// The office's own print dialog: while it is up the form takes no input and watches no
// clicks; Escape ends it, and the form is enabled again with both hooks back.
TEST_F(WordFormOfficeTest, WhileTheOfficesPrintDialogIsUpTheFormTakesNoInput) {
  ShowWithCopy();
  ASSERT_NE(MouseHookHandle, nullptr);
  Form->wdfWordShowPrintDialog();
  // The form looks at each message it gets; these make it look.
  const auto seen = [&](bool up) {
    return WaitFor([&] {
      PostMessage(Form->Handle(), WM_NULL, 0, 0);
      return WordDialogShown == up && Form->Enabled() != up;
    }, 15000);
  };
  ASSERT_TRUE(seen(true)) << "the dialog was not seen";
  EXPECT_EQ(MouseHookHandle, nullptr) << "no clicks watched while the dialog is up";
  EXPECT_NE(KeyHookHandle, nullptr);
  ProcessMessagesUntil([] { return false; }, 500);
  // Without a window manager nobody gives the new dialog the keyboard: it is handed over as
  // the user's click would.
  HWND dialog = nullptr;
  EnumWindows([&](HWND w) {
    if (GetClassName(w).find(u"bosa_sdm") == String::npos) return TRUE;
    dialog = w;
    return FALSE;
  });
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SetForegroundWindow(dialog));
  ASSERT_EQ(std::system("timeout 20 xdotool key Escape"), 0);
  ASSERT_TRUE(seen(false)) << "the dialog did not go";
  EXPECT_TRUE(Form->Enabled());
  EXPECT_NE(MouseHookHandle, nullptr);
  EXPECT_NE(KeyHookHandle, nullptr);
  CloseForm();
}

}  // namespace

namespace {

using namespace wordformtest;

}  // namespace

namespace {

using namespace wordformtest;

// A click on a control with the real mouse, through the X server and the event loop.
void ClickOn(TControl* c) {
  const TPoint p = c->ClientToScreen(TPoint{c->Width() / 2, c->Height() / 2});
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y) + " click 1").c_str()),
            0);
}

// A document the office refuses, picked with the open button: the failure leaves the click
// handler for the event loop, which shows it in the application's error box (once); the form
// keeps its office and hooks, and the same button then opens a good document.
TEST_F(WordFormOfficeTest, ADocumentTheOfficeRefusesEndsInTheErrorBoxAndTheOpenButtonWorksAgain) {
  ShowWithCopy();
  const fs::path whole = FDir / "whole.docx", damaged = FDir / "damaged.docx", good = FDir / "good.doc";
  ASSERT_TRUE(Form->wdfWordFileSave(Utf8ToString(whole.string())));
  fs::copy_file(whole, damaged);
  fs::resize_file(damaged, fs::file_size(damaged) / 3);
  fs::copy_file(FCopy, good);
  // Message boxes (the error box among them) are noted and answered OK through the dialog seam.
  std::vector<TMessageBoxRequest> boxes;
  fs::path pick = damaged;
  int dialogs = 0;
  AnswerBoxesAndOpen(boxes, dialogs, pick);

  ClickOn(Form->btnFileOpen);
  ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }, 60000)) << "no error box";
  ProcessMessagesUntil([] { return false; }, 500);
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(boxes[0].Caption, Application()->Title());
  EXPECT_FALSE(boxes[0].Text.empty());
  EXPECT_FALSE(Form->wdfFileOpened());
  EXPECT_EQ(Form->wdfWordDoc(), nullptr);
  ASSERT_NE(Form->wdfWordApp(), nullptr) << "the office stays embedded";
  EXPECT_TRUE(IsWindowVisible(Form->wdfWordHandle()));
  EXPECT_NE(KeyHookHandle, nullptr);
  EXPECT_NE(MouseHookHandle, nullptr);
  EXPECT_TRUE(Form->btnFileOpen->Enabled());

  pick = good;
  ClickOn(Form->btnFileOpen);
  ASSERT_TRUE(WaitFor([&] { return Form->wdfFileOpened(); })) << "the button opened nothing";
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Form->wdfFileFullPath(), Utf8ToString(good.string()));
  EXPECT_EQ(Form->Caption(), u"good");
  EXPECT_EQ(Form->wdfGetCellText(1, 2, 2), u"10");
  CloseForm();
}

}  // namespace

namespace {

using namespace wordformtest;

// Watches key events on their way to the hooks. Installed after the form's hook it is called
// first; it passes the event on, so the form's notice is posted before the record is, and a
// key is recorded only once the form has handled its notice.
struct KeyWatch {
  struct Event {
    DWORD Vk;
    bool Up;
  };
  static inline std::vector<Event> Seen;
  static inline HHOOK Hook = nullptr;
  KeyWatch() {
    Seen.clear();
    Hook = SetWindowsHookEx(WH_KEYBOARD_LL, Proc, HInstance, 0);
  }
  ~KeyWatch() {
    UnhookWindowsHookEx(Hook);
    Hook = nullptr;
  }
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;
  static LRESULT Proc(int code, WPARAM wParam, LPARAM lParam) {
    const LRESULT r = CallNextHookEx(Hook, code, wParam, lParam);
    if (code == HC_ACTION) {
      const Event e{reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode,
                    wParam == WM_KEYUP || wParam == WM_SYSKEYUP};
      Application()->PostCall([e] { Seen.push_back(e); });
    }
    return r;
  }
  static int Count(DWORD vk, bool up) {
    return static_cast<int>(std::count_if(Seen.begin(), Seen.end(), [&](const Event& e) { return e.Vk == vk && e.Up == up; }));
  }
};

// The key command's guard. Ctrl+O held in the form runs the open command; the release of its O
// arrives while the command's file dialog runs the event loop (Ctrl still held) and is dropped,
// which re-arms the guard: the next Ctrl+O opens the dialog again, once. The keys go to the
// form's own window through the X server, so nothing waits on the office to pass them on, and
// each release is typed while its dialog is up (xdotool's quick press and release would come
// as one batch of posted notices, handed out only after the dialog).
TEST_F(WordFormOfficeTest, AKeyArrivingWhileItsCommandRunsDoesNotRunItAgain) {
  ShowWithCopy();
  ASSERT_TRUE(X.Ok());
  // The keyboard to the form (the pointer away from the office, which would take it back).
  // Each hand-over is given time to settle (the form's activation moves on what it has to).
  const TPoint side = Form->PanelRight->ClientToScreen(TPoint{Form->PanelRight->Width() / 2, Form->PanelRight->Height() - 20});
  Shell("xdotool mousemove " + std::to_string(side.X) + " " + std::to_string(side.Y));
  const auto toTheForm = [&] {
    return WaitFor([&] {
      if (X.Focus() != FormX()) {
        X.SetFocus(FormX());
        ProcessMessagesUntil([] { return false; }, 1500);
      }
      return X.Focus() == FormX() && GetForegroundWindow() == Form->Handle();
    }, 60000);
  };
  ASSERT_TRUE(toTheForm()) << "the form did not get the keyboard: focus " << X.Focus() << ", form " << FormX()
                           << ", office " << Form->wdfWordApp()->Connection().Frame().WindowId();
  KeyWatch watch;
  // Each dialog runs the event loop until its O has gone up, as a modal dialog would while
  // the user lets go of the keys; a dialog opened from inside another returns at once.
  int dialogs = 0, open = 0;
  std::vector<int> upsInDialog;
  SetDialogAnswer([&](TComponent& d) {
    if (!dynamic_cast<TOpenDialog*>(&d)) return false;
    const int n = ++dialogs;
    if (open > 0) return false;
    ++open;
    EXPECT_EQ(std::system("xdotool keyup o"), 0);
    WaitFor([&] { return KeyWatch::Count('O', true) >= n; });
    upsInDialog.push_back(KeyWatch::Count('O', true));
    --open;
    return false;
  });
  Shell("xdotool keydown ctrl keydown o");
  ASSERT_TRUE(WaitFor([&] { return dialogs > 0; })) << "Ctrl+O ran no open command";
  EXPECT_EQ(dialogs, 1) << "the key's release ran the open command again";
  EXPECT_EQ(upsInDialog, std::vector<int>{1}) << "the O did not go up while the dialog was open";
  // Once the dialog has gone the form's activation may hand the keyboard to the office, which
  // reports no bare modifier keys: the keyboard goes to the form again for the next chord.
  Shell("xdotool keyup ctrl");
  ASSERT_TRUE(toTheForm()) << "the form did not get the keyboard back";
  Shell("xdotool keydown ctrl keydown o");
  ASSERT_TRUE(WaitFor([&] { return dialogs > 1; })) << "the second Ctrl+O ran no open command";
  Shell("xdotool keyup ctrl");
  ProcessMessagesUntil([] { return false; }, 500);
  EXPECT_EQ(dialogs, 2) << "the next Ctrl+O did not run the command exactly once";
  EXPECT_EQ(upsInDialog, (std::vector<int>{1, 2}));
  EXPECT_TRUE(Form->wdfFileOpened()) << "the cancelled open kept the document";
  CloseForm();
}

}  // namespace

namespace {

using namespace wordformtest;

// The office dies (killed) while the form has a document open. A command that needs it, the
// zoom button, fails into the application's error box, which says the office is gone; so does
// the open button, whose unsaved question finds the document gone, and the form lets go of it
// (the document's buttons go off). The open button then works again: the same document opens
// (the dead office's lock file beside it counts as nobody's) in a new office, in the panel.
TEST_F(WordFormOfficeTest, AnOfficeThatDiesWithTheDocumentOpenIsReportedAndTheDocumentOpensAgain) {
  ShowWithCopy();
  const long pid = Form->wdfWordApp()->Connection().OfficeProcessId();
  ASSERT_GT(pid, 0);
  // Message boxes (the error box among them) are noted and answered OK through the dialog seam.
  std::vector<TMessageBoxRequest> boxes;
  int dialogs = 0;
  AnswerBoxesAndOpen(boxes, dialogs, FCopy);

  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return !ProcessAlive(pid); })) << "the office did not die";
  const auto saysGone = [&](const TMessageBoxRequest& r) {
    EXPECT_EQ(r.Flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(r.Caption, Application()->Title());
    EXPECT_NE(StringToUtf8(r.Text).find("the office is gone"), std::string::npos) << StringToUtf8(r.Text);
  };
  ClickOn(Form->btnZoomUp);
  ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); })) << "the zoom's failure was not reported";
  ProcessMessagesUntil([] { return false; }, 500);
  ASSERT_EQ(boxes.size(), 1u);
  saysGone(boxes[0]);
  EXPECT_TRUE(Form->Visible());

  ClickOn(Form->btnFileOpen);
  ASSERT_TRUE(WaitFor([&] { return boxes.size() > 1; })) << "the open button's failure was not reported";
  ProcessMessagesUntil([] { return false; }, 500);
  ASSERT_EQ(boxes.size(), 2u);
  saysGone(boxes[1]);
  EXPECT_EQ(dialogs, 0);
  EXPECT_FALSE(Form->wdfFileOpened());
  EXPECT_EQ(Form->wdfWordDoc(), nullptr);
  for (TSpeedButton* b : {Form->btnPrint, Form->btnOverWrite, Form->btnFileSave, Form->btnZoomDown, Form->btnZoomUp})
    EXPECT_FALSE(b->Enabled()) << StringToUtf8(b->Name());
  EXPECT_TRUE(Form->btnFileOpen->Enabled());

  ClickOn(Form->btnFileOpen);
  ASSERT_TRUE(WaitFor([&] { return Form->wdfFileOpened(); }))
      << "the open button opened nothing; dialogs " << dialogs << ", boxes " << boxes.size() << ": "
      << StringToUtf8(boxes.back().Text);
  ProcessMessagesUntil([] { return false; }, 500);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(boxes.size(), 2u) << StringToUtf8(boxes.back().Text);
  EXPECT_EQ(Form->wdfFileFullPath(), Utf8ToString(FCopy.string()));
  const long now = Form->wdfWordApp()->Connection().OfficeProcessId();
  EXPECT_GT(now, 0);
  EXPECT_NE(now, pid);
  EXPECT_EQ(Form->wdfGetCellText(1, 2, 2), u"10");
  EXPECT_TRUE(Form->btnZoomUp->Enabled());
  EXPECT_TRUE(IsChild(WindowHandle(Form->PanelLeft), Form->wdfWordHandle()));
  const auto frameX = static_cast<XWindowId>(Form->wdfWordApp()->Connection().Frame().WindowId());
  EXPECT_TRUE(WaitFor([&] { return X.IsInside(frameX, FormX()); })) << "the new office is not in the form";
  EXPECT_NE(KeyHookHandle, nullptr);
  EXPECT_NE(MouseHookHandle, nullptr);
  CloseForm();
}

}  // namespace

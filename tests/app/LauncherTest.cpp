// Start-up, the main window's layout and its commands, driven on the offscreen platform.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vcl/forms/ComCtrls.h"
#include "platform/vcl/forms/Dialogs.h"
#include "tests/app/LauncherFixture.h"
#include "tests/preview/FullDisk.h"

using namespace app_test;

namespace {

// Runs the launcher's forms offscreen, presses their controls and compares the resulting state
// with the expected values. The forms are reached through the globals Form1, zxPrevForm2,
// zxExcelFormEx3 and zxWordFormEx1, so a test must have a started launcher before it touches them.
// Message boxes and dialogs are answered by handlers that a test installs before the click and
// that are taken away before the handler's locals or the fixture go. Tests that print work on a
// copy of the printer list whose jobs line points into a temporary folder, and judge the print by
// the files found there. Two plain tests check the helper functions for sheet names and file paths
// from tables of cases.
TEST_F(LauncherTest, StartUpMakesTheMainWindowThenTheThreeSampleFormsAllOwnedByTheApplication) {
  EXPECT_EQ(Application()->Title(), u"Lobby");
  EXPECT_TRUE(MainFormOnTaskBar());
  TComponent* owner = ApplicationOwner();
  // The count is asserted because the lines below index components 0 to 3. Their order is the
  // order of creation, so creating a form earlier or later breaks these checks.
  ASSERT_EQ(owner->ComponentCount(), 4);
  EXPECT_EQ(owner->Components(0), Form1);
  EXPECT_EQ(owner->Components(1), zxPrevForm2);
  EXPECT_EQ(owner->Components(2), zxExcelFormEx3);
  EXPECT_EQ(owner->Components(3), zxWordFormEx1);
  EXPECT_EQ(ApplicationMainForm(), Form1);
  EXPECT_EQ(Form1->Name(), u"Form1");
  EXPECT_EQ(zxPrevForm2->Name(), u"zxPrevForm2");
  EXPECT_EQ(zxExcelFormEx3->Name(), u"zxExcelFormEx3");
  EXPECT_EQ(zxWordFormEx1->Name(), u"zxWordFormEx1");
  EXPECT_EQ(zxExcelFormEx3->ClassName(), u"TzxExcelFormEx3");
  EXPECT_EQ(zxWordFormEx1->ClassName(), u"TzxWordFormEx1");
  // Creating the sample form bound its own component to it.
  TzxPrev* prev = zxPrevForm2->zxPrev1;
  EXPECT_EQ(prev->Owner(), zxPrevForm2);
  EXPECT_EQ(zxPrevForm2->zxPrev(), prev);
  EXPECT_EQ(prev->Form(), zxPrevForm2);
  EXPECT_EQ(prev->FormName(), u"zxPrevForm2");
  // The office forms start their office only when first shown.
  EXPECT_EQ(zxExcelFormEx3->xlfExcelApp(), nullptr);
  EXPECT_EQ(zxWordFormEx1->wdfWordApp(), nullptr);
  EXPECT_FALSE(zxExcelFormEx3->Visible());
  EXPECT_FALSE(zxWordFormEx1->Visible());
}

TEST_F(LauncherTest, MainWindowIsLaidOutAsDesigned) {
  EXPECT_EQ(Form1->Caption(), u"パネルに各種フォームを表示");
  EXPECT_EQ(Form1->ClientWidth(), 917);
  EXPECT_EQ(Form1->ClientHeight(), 575);
  EXPECT_EQ(Form1->BorderIcons(), TBorderIcons{biSystemMenu});
  EXPECT_EQ(Form1->Position(), poMainFormCenter);
  EXPECT_EQ(Form1->Font()->Name(), u"ＭＳ Ｐゴシック");
  // A negative font height is the VCL way to give the size of the characters without the internal
  // leading, so -12 and 12 are different fonts.
  EXPECT_EQ(Form1->Font()->Height(), -12);

  // One row for each control to check. Name serves just the failure trace; the pointers come from
  // the live form, so the table has to be built inside the test.
  struct Placement {
    const char* Name;
    TControl* Control;
    TWinControl* Parent;
    TRect Bounds;
    String Caption;
  };
  // Bounds takes left, top, width and height. Panel0 uses the first 177 pixels, so PanelRight
  // starts at 177 and gets 917 - 177 = 740. The buttons are 28 high and 29 apart (49, 78, 107,
  // 136), which leaves one pixel between them.
  const std::vector<Placement> placements = {
      {"Panel0", Form1->Panel0, Form1, Bounds(0, 0, 177, 575), u""},
      {"SpeedButton01", Form1->SpeedButton01, Form1->Panel0, Bounds(14, 49, 150, 28), u"印刷プレビュー"},
      {"SpeedButton02", Form1->SpeedButton02, Form1->Panel0, Bounds(14, 78, 150, 28), u"ワード操作フォームEx"},
      {"SpeedButton03", Form1->SpeedButton03, Form1->Panel0, Bounds(14, 107, 150, 28), u"エクセル操作フォームEx"},
      {"SpeedButton10", Form1->SpeedButton10, Form1->Panel0, Bounds(14, 136, 150, 28), u"終　了"},
      {"PanelRight", Form1->PanelRight, Form1, Bounds(177, 0, 740, 575), u""},
      {"Panel1", Form1->Panel1, Form1->PanelRight, Bounds(96, 74, 532, 71), u"印刷プレビュー制御コンポ関係サンプル"},
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.Name);
    EXPECT_EQ(p.Control->Parent(), p.Parent);
    EXPECT_EQ(p.Control->BoundsRect(), p.Bounds);
    EXPECT_EQ(p.Control->Caption(), p.Caption);
    // Showing is stricter than Visible: it also needs the parents to be visible, so a hidden panel
    // would fail its buttons here.
    EXPECT_TRUE(p.Control->Showing());
  }
  EXPECT_EQ(Form1->Panel0->Align(), alLeft);
  EXPECT_EQ(Form1->Panel0->BevelInner(), bvRaised);
  EXPECT_EQ(Form1->Panel0->BevelOuter(), bvLowered);
  EXPECT_EQ(Form1->Panel0->Color(), TColor{13428454});
  EXPECT_EQ(Form1->PanelRight->Align(), alClient);
  EXPECT_EQ(Form1->PanelRight->BevelOuter(), bvNone);
  EXPECT_EQ(Form1->Panel1->Color(), TColor{7237230});
  EXPECT_EQ(Form1->Panel1->Font()->Color(), clWhite);
  EXPECT_EQ(Form1->Panel1->Font()->Height(), -16);
  EXPECT_EQ(Form1->Panel1->Font()->Name(), u"ＭＳ ゴシック");
  // Anchored left, top and right, the banner keeps its margins on both sides and grows with the
  // panel, while its height stays.
  EXPECT_EQ(Form1->Panel1->Anchors(), (TAnchors{akLeft, akTop, akRight}));
}

TEST_F(LauncherTest, AtStartUpTheRightPanelShowsOnlyTheBanner) {
  // A count of one shows that the preview form has not been put into the panel yet; the assertion
  // also guards the index below.
  ASSERT_EQ(Form1->PanelRight->ControlCount(), 1);
  EXPECT_EQ(Form1->PanelRight->Controls(0), Form1->Panel1);
  EXPECT_EQ(zxPrevForm2->Parent(), nullptr);
  EXPECT_FALSE(zxPrevForm2->Visible());
  EXPECT_FALSE(Form1->PrevShown());
  EXPECT_EQ(zxPrevForm2->zxPrev1->DrawType(), dtNone);  // nothing recorded before the command
}

TEST_F(LauncherTest, AllFourCommandsAreShownAndEnabled) {
  for (TSpeedButton* b : {Form1->SpeedButton01, Form1->SpeedButton02, Form1->SpeedButton03, Form1->SpeedButton10}) {
    SCOPED_TRACE(StringToUtf8(b->Caption()));
    EXPECT_TRUE(b->Visible());
    EXPECT_TRUE(b->Enabled());
    // The event converts to true when a handler is assigned, so a button that looks right but is
    // wired to nothing fails here.
    EXPECT_TRUE(b->OnClick);
  }
  EXPECT_FALSE(Form1->WordShown());
  EXPECT_FALSE(Form1->ExcelShown());
}

TEST_F(LauncherTest, SampleExcelFormIsLaidOutAsDesigned) {
  TzxExcelFormEx3* f = zxExcelFormEx3;
  EXPECT_EQ(f->Caption(), u"zxExcelFormEx3");
  EXPECT_EQ(f->ClientWidth(), 782);
  EXPECT_EQ(f->ClientHeight(), 522);
  // The two panels share the client width, 689 + 93 = 782, which is also the width of CoolBar1.
  // Their height of 468 leaves 54 of the 522 pixels to the rest of the form.
  EXPECT_EQ(f->PanelRight->Width(), 93);
  EXPECT_EQ(f->PanelRight->Height(), 468);
  EXPECT_EQ(f->PanelLeft->Width(), 689);
  EXPECT_EQ(f->PanelLeft->Height(), 468);
  EXPECT_EQ(f->CoolBar1->Width(), 782);
  // The tool buttons are found through the components the form owns and then narrowed by parent,
  // so a speed button placed elsewhere on the form is not counted.
  int toolButtons = 0;
  for (int i = 0; i < f->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(f->Components(i)); b != nullptr && b->Parent() == f->CoolBar1) {
      ++toolButtons;
      EXPECT_FALSE(b->Flat()) << StringToUtf8(b->Name());
    }
  EXPECT_EQ(toolButtons, 11);

  // Tags 1 to 5 are the numbers SheetNameOfTag turns into sheet names, and 0 marks the copy
  // button, which has no sheet. The captions use half-width digits (第1四半期) but the sheet names
  // full-width ones (第１四半期), so a caption cannot stand in for a sheet name.
  const struct {
    TButton* Button;
    const char* Name;
    TRect Bounds;
    int Tag;
    String Caption;
  } buttons[] = {
      {f->Button1, "Button1", Bounds(6, 24, 75, 25), 1, u"第1四半期"},
      {f->Button2, "Button2", Bounds(6, 51, 75, 25), 2, u"第2四半期"},
      {f->Button3, "Button3", Bounds(6, 78, 75, 25), 3, u"第3四半期"},
      {f->Button4, "Button4", Bounds(6, 105, 75, 25), 4, u"第4四半期"},
      {f->Button5, "Button5", Bounds(7, 132, 75, 25), 5, u"年度計"},
      {f->Button6, "Button6", Bounds(7, 159, 75, 25), 0, u"表のコピー"},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.Name);
    // A null button ends the test here, before the lines below would dereference it.
    ASSERT_NE(b.Button, nullptr);
    EXPECT_EQ(b.Button->Name(), Utf8ToString(b.Name));
    EXPECT_EQ(b.Button->Parent(), f->PanelRight);
    EXPECT_EQ(b.Button->BoundsRect(), b.Bounds);
    EXPECT_EQ(b.Button->Tag(), b.Tag);
    EXPECT_EQ(b.Button->Caption(), b.Caption);
  }
}

TEST(SheetNameOfTag, NamesTheQuartersWithFullWidthDigitsAndNothingForOtherTags) {
  // The cases cover the range 1 to 5 and its edges: 0, 6 and -1 lie just outside or below it and
  // must give an empty name, not an error.
  const struct {
    int Tag;
    String Name;
  } cases[] = {{1, u"第１四半期"}, {2, u"第２四半期"}, {3, u"第３四半期"}, {4, u"第４四半期"},
               {5, u"年度計"},    {0, u""},          {6, u""},          {-1, u""}};
  for (const auto& c : cases) EXPECT_EQ(SheetNameOfTag(c.Tag), c.Name) << c.Tag;
}

TEST_F(LauncherTest, SheetButtonsWithoutAWorkbookStartNoOfficeAndRaiseNothing) {
  TzxExcelFormEx3* f = zxExcelFormEx3;
  std::vector<TMessageBoxRequest> boxes;
  // The handler holds references to locals of this test, so it has to be removed before they go
  // out of scope.
  Application()->SetMessageBoxHandler([&](const TMessageBoxRequest& r) {
    boxes.push_back(r);
    return IDOK_ANSWER;
  });
  int switches = 0;
  // Counts the sheet changes the form announces. With no workbook there is nothing to change to,
  // so the count must stay 0 through all the clicks.
  f->OnBeforeSheetChange = [&](const String&) { ++switches; };
  for (TButton* b : {f->Button1, f->Button2, f->Button3, f->Button4, f->Button5}) {
    SCOPED_TRACE(StringToUtf8(b->Caption()));
    ClickWithTheMouse(b);
    EXPECT_EQ(f->xlfActiveSheetName(), u"") << "no workbook, no sheet";
  }
  // A Tag of no sheet is let through as well.
  TButton stray(nullptr);
  // This button has no parent to be clicked on, so its handler is called directly with it as the
  // sender. Tag 9 lies outside 1 to 5 and must pass without a message too.
  stray.SetTag(9);
  f->Button1Click(&stray);
  Application()->SetMessageBoxHandler(nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(switches, 0);
  EXPECT_EQ(f->xlfExcelApp(), nullptr) << "a sheet button started the office";
}

TEST_F(LauncherTest, TableCopyWithoutAWorkbookEndsInTheDefaultErrorReport) {
  std::vector<TMessageBoxRequest> boxes;
  Application()->SetMessageBoxHandler([&](const TMessageBoxRequest& r) {
    boxes.push_back(r);
    return IDOK_ANSWER;
  });
  // Unlike the sheet buttons, the copy does not pass in silence without a workbook: its error
  // reaches the application's default report, which shows one box titled with the application's
  // title.
  ClickWithTheMouse(zxExcelFormEx3->Button6);
  Application()->SetMessageBoxHandler(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, u"Lobby");
  // The mask leaves the remaining flags out of the comparison, so the test does not depend on
  // which buttons the box offers.
  EXPECT_EQ(boxes[0].Flags & MB_ICONERROR, static_cast<unsigned>(MB_ICONERROR));
  // The copy gives up before the Word form has started its office.
  EXPECT_EQ(zxWordFormEx1->wdfWordApp(), nullptr);
}

TEST_F(LauncherTest, PreviewCommandDocksTheSampleFormAndShowsItsReport) {
  PressPreview();
  TzxPrevForm2* f = zxPrevForm2;
  EXPECT_EQ(f->Parent(), Form1->PanelRight);
  EXPECT_EQ(f->WindowState(), wsMaximized);
  EXPECT_EQ(f->BorderStyle(), bsNone);
  EXPECT_TRUE(f->Showing());
  EXPECT_TRUE(Form1->PrevShown());
  // Docked and maximised, it covers the whole panel (and the banner in it).
  EXPECT_EQ(f->BoundsRect(), Form1->PanelRight->ClientRect());
  // The last control in the list is the front one in the stacking order, so this shows that the
  // form lies above the banner.
  EXPECT_EQ(Form1->PanelRight->Controls(Form1->PanelRight->ControlCount() - 1), f);

  TzxPrev* prev = f->zxPrev1;
  EXPECT_EQ(prev->DrawType(), dtCont);
  // The report has a single page, numbered from 1. With no other page to go to, the four
  // navigation buttons checked below must be disabled, while printing stays possible.
  EXPECT_EQ(prev->PageCount(), 1);
  EXPECT_NE(prev->GetMetaImage(1), nullptr);
  EXPECT_TRUE(f->Image1->Visible());
  EXPECT_FALSE(f->StatusBar->Visible());
  EXPECT_TRUE(f->PrintBtn->Enabled());
  for (TSpeedButton* b : {f->FirstPageBtn, f->PriorPageBtn, f->NextPageBtn, f->LastPageBtn}) {
    SCOPED_TRACE(StringToUtf8(b->Caption()));
    EXPECT_FALSE(b->Enabled());
  }
}

TEST_F(LauncherTest, PreviewCommandDocksOnceAndRecordsOnlyWhenTheFormWasHidden) {
  TzxPrev* prev = zxPrevForm2->zxPrev1;
  int recordings = 0;
  // The original handler is copied before it is replaced. The wrapper counts the call and then
  // passes it on, so the report is still recorded; without the copy the wrapper could not reach
  // the real drawing code.
  const TNotifyEvent draw = prev->OnFormShow;
  prev->OnFormShow = [&](TObject* Sender) {
    ++recordings;
    draw(Sender);
  };
  PressPreview();
  EXPECT_EQ(recordings, 1);

  // Something else docked over it: a further press brings it to the front without recording.
  auto* other = Create<TPanel>(Form1);
  other->SetParent(Form1->PanelRight);
  // Filling the panel and raised to the front, this one hides the preview completely although the
  // form is still visible in its own right.
  other->SetAlign(alClient);
  other->BringToFront();
  PressPreview();
  // The count stays at 1 because the form was covered, not hidden; the press just changed the
  // stacking order.
  EXPECT_EQ(recordings, 1);
  EXPECT_EQ(Form1->PanelRight->Controls(Form1->PanelRight->ControlCount() - 1), zxPrevForm2);
  EXPECT_EQ(zxPrevForm2->Parent(), Form1->PanelRight);

  // Closed with its own button it is hidden, stays docked and bound; the next press records anew.
  zxPrevForm2->CloseBtn->Click();
  Settle();
  EXPECT_FALSE(zxPrevForm2->Visible());
  EXPECT_EQ(zxPrevForm2->zxPrev(), prev);
  PressPreview();
  // Closing hid the form, so this press shows it again and raises the count from 1 to 2. The page
  // count below stays 1, which means the new recording replaces the old one and is not added to
  // it.
  EXPECT_EQ(recordings, 2);
  EXPECT_TRUE(zxPrevForm2->Showing());
  EXPECT_EQ(prev->PageCount(), 1);
}

TEST_F(LauncherTest, WheelOverThePreviewMovesItsScrollBoxByAFifthOfTheTurn) {
  PressPreview();
  // Zoomed in, the page is taller than the box and the vertical bar has room to move.
  TScrollBox* box = zxPrevForm2->ScrollBox1;
  TControlScrollBar* bar = box->VertScrollBar();
  // Zooms in at most ten times, until the range exceeds the visible height by 400. The bar can
  // then travel at least 400, so moves of up to 48 from position 200 never hit either end and get
  // clamped.
  for (int i = 0; i < 10 && bar->Range() < box->ClientHeight() + 400; ++i) {
    zxPrevForm2->ZoomUpBtnClick(zxPrevForm2->ZoomUpBtn);
    Settle();
  }
  // Stops the test if ten steps were not enough, since the positions checked below would then be
  // limited by the bar and not by the wheel.
  ASSERT_GE(bar->Range(), box->ClientHeight() + 400);
  ASSERT_TRUE(Form1->OnMouseWheel);

  // The wheel event takes screen coordinates, so the middle of the box is converted before it is
  // passed on.
  const TPoint overBox = box->ClientToScreen({box->ClientWidth() / 2, box->ClientHeight() / 2});
  const struct {
    int Delta, Moved;
  } turns[] = {{120, -24}, {-120, 24}, {7, -1}, {-7, 1}, {4, 0}, {-240, 48}};
  // The move is minus a fifth of the turn, cut towards zero: 120 gives -24, 7 gives -1 and 4 gives
  // 0. Even the turn that moves nothing counts as handled.
  for (const auto& t : turns) {
    SCOPED_TRACE(t.Delta);
    // Each case starts again from 200, so the moves do not add up.
    bar->SetPosition(200);
    bool handled = false;
    Form1->OnMouseWheel(Form1, TShiftState{}, t.Delta, overBox, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(bar->Position(), 200 + t.Moved);
  }

  // With Ctrl held the turn zooms, a step a notch, as the preview window's own wheel does.
  const int width = zxPrevForm2->Image1->Width();
  bool zoomed = false;
  Form1->OnMouseWheel(Form1, TShiftState{ssCtrl}, -120, overBox, zoomed);
  EXPECT_TRUE(zoomed);
  // One notch down takes the image to 90 percent, in whole numbers: a width of 500 would become
  // 450.
  EXPECT_EQ(zxPrevForm2->Image1->Width(), width * 90 / 100);

  // Anywhere else the main window leaves the wheel alone.
  for (TControl* elsewhere : {static_cast<TControl*>(Form1->Panel0), static_cast<TControl*>(zxPrevForm2->CoolBar1)}) {
    // One point lies outside the preview and the other on its CoolBar1, three pixels inside each.
    // The second shows that being over the preview form is not enough; the pointer has to be over
    // the scroll box.
    SCOPED_TRACE(StringToUtf8(elsewhere->Name()));
    bar->SetPosition(200);
    bool handled = false;
    Form1->OnMouseWheel(Form1, TShiftState{}, 120, elsewhere->ClientToScreen({3, 3}), handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(bar->Position(), 200);
  }
}

TEST_F(LauncherTest, WheelBeforeThePreviewWasDockedIsIgnored) {
  bool handled = false;
  // The point is inside the right panel, which the preview will cover once docked, so it is the
  // missing preview and not the place that makes the wheel go unhandled.
  Form1->OnMouseWheel(Form1, TShiftState{}, 120, Form1->PanelRight->ClientToScreen({300, 300}), handled);
  EXPECT_FALSE(handled);
}

// The parameter tells whether the preview was opened before leaving, since the way out must be the
// same for a docked form and for one that was never shown.
class LauncherExit : public LauncherTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LauncherExit, ClosesThePreviewAndTheMainWindowAndEndsTheApplication) {
  const bool previewShown = GetParam();
  if (previewShown) PressPreview();
  TzxPrev* prev = zxPrevForm2->zxPrev1;
  int previewCloses = 0;
  bool mainHiddenFirst = false;
  // The probe notes whether the main window was already hidden when the preview closed. That fixes
  // the order: main window out of sight first, then the preview.
  prev->OnFormClose = [&](TObject*, TCloseAction&) {
    ++previewCloses;
    mainHiddenFirst = !Form1->Visible();
  };
  Form1->SpeedButton10->Click();
  Settle();
  // Exactly one close is expected in both runs, so the preview gets its close event even if it was
  // never shown.
  EXPECT_EQ(previewCloses, 1);
  EXPECT_TRUE(mainHiddenFirst);
  // With no office connection the office forms are only closed: none started one.
  EXPECT_FALSE(zxWordFormEx1->Visible());
  EXPECT_FALSE(zxExcelFormEx3->Visible());
  EXPECT_EQ(zxWordFormEx1->wdfWordApp(), nullptr);
  EXPECT_EQ(zxExcelFormEx3->xlfExcelApp(), nullptr);
  EXPECT_FALSE(zxPrevForm2->Visible());
  EXPECT_FALSE(Form1->Visible());
  EXPECT_TRUE(ApplicationTerminated());
}

INSTANTIATE_TEST_SUITE_P(PreviewShownOrNot, LauncherExit, ::testing::Bool());

TEST_F(LauncherTest, ClosingTheMainWindowFromItsFrameEndsTheApplication) {
  PressPreview();
  // This is the way taken by the window's own close button, which does not pass through
  // SpeedButton10 but must end the application all the same.
  EXPECT_TRUE(Form1->SystemCommand(SC_CLOSE));
  Settle();
  EXPECT_TRUE(ApplicationTerminated());
}

TEST(SampleFilePath, IsTheProgramsFolderFollowedByTheFileName) {
  // The folder is kept up to and including its last slash. For /harbor3 that is just the slash,
  // and for a bare harbor3 it is empty, so the file name stands alone and is looked up in the
  // current folder.
  const struct {
    String Exe, File, Path;
  } cases[] = {
      {u"/opt/apps/demo/run", u"AWordTest.doc", u"/opt/apps/demo/AWordTest.doc"},
      {u"/opt/apps/demo/run", u"AExcelTest.xls", u"/opt/apps/demo/AExcelTest.xls"},
      {u"/harbor3", u"AWordTest.doc", u"/AWordTest.doc"},
      {u"/home/山田/bin/harbor3", u"AWordTest.doc", u"/home/山田/bin/AWordTest.doc"},
      {u"harbor3", u"AWordTest.doc", u"AWordTest.doc"},
  };
  for (const auto& c : cases) EXPECT_EQ(SampleFilePath(c.Exe, c.File), c.Path) << StringToUtf8(c.Exe);
}

}  // namespace

namespace {

// The launcher with the demo printer writing into a folder of the test's own.
class LauncherPrinting : public app_test::LauncherTest {
 protected:
  LauncherPrinting() : LauncherTest(app_test::TPrinters::Demo) {}
  // Copies the printer list into a new folder and returns the path of the copy, with the jobs line
  // pointing to a subfolder. mkdtemp writes the final name over the X characters in the string. If
  // it fails, the standard list is returned and FDir stays empty, which TearDown checks.
  std::string PrintersFile() override {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "harbor-launcher-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return HARBOR_DEMO_PRINTERS;
    FDir = pattern;
    std::ifstream in(HARBOR_DEMO_PRINTERS);
    std::ofstream out(FDir / "printers.conf");
    for (std::string line; std::getline(in, line);)
      out << (line.rfind("jobs =", 0) == 0 ? "jobs = " + (FDir / "jobs").string() : line) << "\n";
    // The output stream is closed as the function returns, so the caller finds the whole file on
    // disk.
    return (FDir / "printers.conf").string();
  }
  // The handlers go first because they refer to locals of a test that has ended. The folder is
  // removed last, after the base class has taken the launcher down, and the error code keeps a
  // failed removal from throwing.
  void TearDown() override {
    SetDialogAnswer(nullptr);
    Application()->SetMessageBoxHandler(nullptr);
    LauncherTest::TearDown();
    std::error_code ec;
    if (!FDir.empty()) std::filesystem::remove_all(FDir, ec);
  }
  // Before the first job the folder may not exist. The error code then turns the iterator into an
  // empty one, so the result is an empty list.
  std::vector<std::string> Jobs() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(FDir / "jobs", ec)) names.push_back(e.path().filename().string());
    return names;
  }
  std::filesystem::path FDir;
};

// A print from the docked preview that cannot be written ends in the error box, and the
// preview stays usable: the next print comes out.
TEST_F(LauncherPrinting, AFailedPrintFromThePreviewEndsInTheErrorBox) {
  PressPreview();
  TzxPrevForm2* f = zxPrevForm2;
  ASSERT_TRUE(f->PrintBtn->Enabled());
  std::vector<TMessageBoxRequest> messages;
  Application()->SetMessageBoxHandler([&](const TMessageBoxRequest& r) {
    messages.push_back(r);
    return 1;
  });
  // Confirms the print dialog and declines other dialogs, so the click runs through without
  // waiting for a user.
  SetDialogAnswer([](TComponent& d) { return dynamic_cast<TPrintDialog*>(&d) != nullptr; });
  auto click = [&] { app_test::ClickWithTheMouse(f->PrintBtn); };
  {
    // The full disk lasts for this block. The first click runs under it, and its destructor has
    // ended it before the second click further down.
    preview_test::FullDiskAfter full(0);
    click();
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(messages[0].Caption, Application()->Title());
  // A failed print leaves no half-written file behind, and the checks below show that the printer
  // is no longer busy and the button can be used again.
  EXPECT_TRUE(Jobs().empty());
  EXPECT_FALSE(f->zxPrev1->Printing());
  EXPECT_TRUE(f->PrintBtn->Enabled());

  click();
  // The handler is still installed, so a second error would raise this count to 2; staying at 1
  // means that the second print went through quietly.
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(Jobs().size(), 1u);
}

}  // namespace

namespace app_test {
namespace {

// The demo printer with its jobs in a folder of the test's own.
class DemoPrinterJobs : public ::testing::Test {
 protected:
  // Order matters here: the printer list must be written and the environment set before the
  // printer is reset and the launcher started, or they would begin with other settings.
  void SetUp() override {
    // The last argument 0 keeps a platform the caller has already chosen. The printer variables
    // below are set with 1 and replace any earlier value.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/harbor-demo-jobs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Folder = pattern;
    std::ifstream in(HARBOR_DEMO_PRINTERS);
    std::ofstream out(Folder / "printers.conf");
    for (std::string line; std::getline(in, line);) out << (line.rfind("jobs =", 0) == 0 ? "jobs = " + (Folder / "jobs").string() : line) << "\n";
    // The stream lives to the end of SetUp, so it is closed by hand to get the list onto disk
    // before the launcher reads it.
    out.close();
    setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
    setenv("HARBOR_VIRTUAL_PRINTERS", (Folder / "printers.conf").c_str(), 1);
    ResetPrinterForTests();
    StartLauncher();
    Form1->Show();
    Settle();
  }
  // The application is taken down before the two globals are cleared, so that later tests do not
  // find stale pointers in them. The folder goes last, when the printer no longer uses it.
  void TearDown() override {
    SetDialogAnswer(nullptr);
    DoneVisualApplication();
    Form1 = nullptr;
    zxPrevForm2 = nullptr;
    ResetPrinterForTests();
    std::filesystem::remove_all(Folder);
  }
  std::vector<std::filesystem::path> Jobs() const {
    std::vector<std::filesystem::path> out;
    // This form of the iterator throws when the folder is missing, so its existence is checked
    // first.
    if (std::filesystem::exists(Folder / "jobs"))
      for (const auto& e : std::filesystem::directory_iterator(Folder / "jobs")) out.push_back(e.path());
    // A directory is listed in no fixed order; sorting by name puts the latest job at the end,
    // where the test picks it up.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::filesystem::path Folder;
};

TEST_F(DemoPrinterJobs, AfterPrintingTheStatusBarNamesTheFileThePrintWentTo) {
  Form1->SpeedButton01->Click();
  Settle();
  TStatusPanels& panels = *zxPrevForm2->StatusBar->Panels();
  ASSERT_EQ(panels.Count(), 2);
  EXPECT_EQ(panels[1]->Text(), u"");  // nothing printed yet
  // The print dialog is confirmed as it opens.
  SetDialogAnswer([](TComponent& d) { return d.ClassName() == u"TPrintDialog"; });
  // The second round shows that the status bar follows the latest print: the text must then hold
  // the second file's path, not the first one's.
  for (int print = 1; print <= 2; ++print) {
    SCOPED_TRACE(print);
    ASSERT_TRUE(zxPrevForm2->PrintBtn->Visible() && zxPrevForm2->PrintBtn->Enabled());
    zxPrevForm2->PrintBtn->Click();
    Settle();
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), static_cast<std::size_t>(print));
    // The newest job, by its number; the file is a PDF.
    const std::filesystem::path newest = jobs.back();
    std::ifstream pdf(newest, std::ios::binary);
    std::string head(5, '\0');
    // Five bytes are enough for the signature at the start of a PDF, and the string was made that
    // long beforehand so that read has room to write.
    pdf.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    const std::string text = StringToUtf8(panels[1]->Text());
    // The path is searched for within the text, so the wording around it may change without
    // breaking the test.
    EXPECT_NE(text.find(newest.string()), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace app_test

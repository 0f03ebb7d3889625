// The preview window's keys, sent to the control that has the focus as the toolkit delivers
// them: each does what its button does, and nothing when that button is off or not offered.
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

#include "platform/vcl/forms/ExtCtrls.h"
#include "tests/preview/window/WindowFixtures.h"

namespace window_test {
namespace {

class KeysTest : public WindowTest {
 protected:
  TzxPrevForm* ShowPages(int pages, TzxPrevZoomType zoom = ztWholePage,
                         TzxPrevBtnOptions options = DefaultBtnOptions()) {
    TzxPrev& p = OnePass(pages);
    p.SetZoomType(zoom);
    p.SetBtnOptions(options);
    // Shown at about the size it is then given, so that a window manager has nothing to
    // answer late that would undo it.
    p.SetFormWidth(763);
    p.SetFormHeight(384);
    p.Show();
    TzxPrevForm* w = Window();
    if (w == nullptr) return nullptr;
    w->SetClientWidth(763);
    w->SetClientHeight(w->CoolBar1->Height() + 304 + w->StatusBar->Height());
    // A window manager answers the resize when it gets to it: wait for the size to stand.
    ProcessMessagesUntil([w] { return w->ScrollBox1->Width() == 763 && w->ScrollBox1->Height() == 304; }, 3000);
    Pump(100);
    EXPECT_EQ(w->ScrollBox1->Width(), 763);
    EXPECT_EQ(w->ScrollBox1->Height(), 304);
    w->ScrollBox1->SetFocus();
    Pump();
    return w;
  }
  // The key as the focused widget gets it (the window itself when nothing has the focus).
  static void Key(TzxPrevForm* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || target->window() != w->Widget()->window()) target = w->ScrollBox1->Widget();
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(target, &release);
    Pump(0);
  }
  static void Wheel(TzxPrevForm* w, int delta, Qt::KeyboardModifiers mods) {
    const QPointF local(20, 20), global = w->ScrollBox1->Widget()->mapToGlobal(local);
    QWheelEvent e(local, global, QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w->ScrollBox1->Widget(), &e);
    Pump(0);
  }
};

TEST_F(KeysTest, PageKeysTurnThePagesAsTheButtonsDo) {
  struct Case {
    int StartPage;
    int Key;
    Qt::KeyboardModifiers Mods;
    int Page;
  };
  const Case cases[] = {
      {2, Qt::Key_PageDown, Qt::NoModifier, 3},  {2, Qt::Key_PageUp, Qt::NoModifier, 1},
      {1, Qt::Key_PageUp, Qt::NoModifier, 1},    {4, Qt::Key_PageDown, Qt::NoModifier, 4},
      {3, Qt::Key_Home, Qt::ControlModifier, 1}, {2, Qt::Key_End, Qt::ControlModifier, 4},
      {1, Qt::Key_Home, Qt::ControlModifier, 1}, {4, Qt::Key_End, Qt::ControlModifier, 4},
      // Alt belongs to the buttons' own accelerators; Ctrl with Page Up/Down is not ours.
      {2, Qt::Key_PageDown, Qt::ControlModifier, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.Key << " from page " << c.StartPage);
    TzxPrevForm* w = ShowPages(4);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Prev->Display(c.StartPage));
    Key(w, c.Key, c.Mods);
    EXPECT_EQ(Prev->PageNumber(), c.Page);
    // The window shows the page the component is on: the status bar says so.
    EXPECT_EQ(StringToUtf8((*w->StatusBar->Panels())[0]->Text()).rfind(" Page  " + std::to_string(c.Page) + "/4", 0), 0u);
    Prev->Close();
    Pump();
  }
  // A button that is not offered has no key either.
  TzxPrevForm* w = ShowPages(4, ztWholePage, DefaultBtnOptions() - TzxPrevBtnOptions{boNextPageBtn, boLastPageBtn});
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->NextPageBtn->Visible());
  Key(w, Qt::Key_PageDown);
  Key(w, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Prev->PageNumber(), 1);
}

TEST_F(KeysTest, ArrowsHomeAndEndScrollTheView) {
  TzxPrevForm* w = ShowPages(1, ztPageWidth);
  ASSERT_NE(w, nullptr);
  TControlScrollBar& v = *w->ScrollBox1->VertScrollBar();
  TControlScrollBar& h = *w->ScrollBox1->HorzScrollBar();
  const int bottom = v.Range() - w->ScrollBox1->ClientHeight();
  ASSERT_GT(bottom, 100);
  const int top = w->Image1->Top();
  Key(w, Qt::Key_Down);
  EXPECT_EQ(v.Position(), 24);
  EXPECT_EQ(w->Image1->Top(), top - 24);  // the picture moved, not only the number
  Key(w, Qt::Key_Down);
  Key(w, Qt::Key_Up);
  EXPECT_EQ(v.Position(), 24);
  Key(w, Qt::Key_End);
  EXPECT_EQ(v.Position(), bottom);
  Key(w, Qt::Key_Down);
  EXPECT_EQ(v.Position(), bottom);
  Key(w, Qt::Key_Home);
  EXPECT_EQ(v.Position(), 0);
  Key(w, Qt::Key_Up);
  EXPECT_EQ(v.Position(), 0);
  // Zoomed past the width: left and right scroll sideways.
  Key(w, Qt::Key_Equal, Qt::ControlModifier);
  Key(w, Qt::Key_Equal, Qt::ControlModifier);
  ASSERT_GT(h.Range(), w->ScrollBox1->ClientWidth());
  const int x = h.Position();
  Key(w, Qt::Key_Right);
  EXPECT_EQ(h.Position(), x + 24);
  Key(w, Qt::Key_Left);
  EXPECT_EQ(h.Position(), x);
  // None of them turned the page or changed the zoom kind.
  EXPECT_EQ(Prev->PageNumber(), 1);
}

TEST_F(KeysTest, CtrlPlusMinusAndTheWheelWithCtrlTakeTheZoomSteps) {
  struct Case {
    const char* Name;
    std::function<void(TzxPrevForm*)> Do;
    bool Larger;
  };
  const Case cases[] = {
      {"Ctrl +", [](TzxPrevForm* w) { Key(w, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier); }, true},
      {"Ctrl =", [](TzxPrevForm* w) { Key(w, Qt::Key_Equal, Qt::ControlModifier); }, true},
      {"Ctrl -", [](TzxPrevForm* w) { Key(w, Qt::Key_Minus, Qt::ControlModifier); }, false},
      {"Ctrl wheel up", [](TzxPrevForm* w) { Wheel(w, 120, Qt::ControlModifier); }, true},
      {"Ctrl wheel down", [](TzxPrevForm* w) { Wheel(w, -120, Qt::ControlModifier); }, false},
      {"Ctrl fine wheel", [](TzxPrevForm* w) { for (int i = 0; i < 4; ++i) Wheel(w, 30, Qt::ControlModifier); }, true},
  };
  struct View {
    TRect Picture;
    int H, V;
    TzxPrevZoomType Zoom;
  };
  auto view = [](TzxPrevForm* w) {
    return View{w->Image1->BoundsRect(), w->ScrollBox1->HorzScrollBar()->Position(),
                w->ScrollBox1->VertScrollBar()->Position(), w->zxPrev()->ZoomType()};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Twice from the same start: once by the key, once by the button it stands for.
    View byKey{}, byButton{};
    for (int pass = 0; pass < 2; ++pass) {
      TzxPrevForm* w = ShowPages(1);
      ASSERT_NE(w, nullptr);
      const int width = w->Image1->Width();
      if (pass == 0)
        c.Do(w);
      else
        Press(c.Larger ? w->ZoomUpBtn : w->ZoomDownBtn);
      // The window's own steps: Trunc(w x 100 / 90) up, Trunc(w x 90 / 100) down.
      EXPECT_EQ(w->Image1->Width(), c.Larger ? width * 100 / 90 : width * 90 / 100);
      (pass == 0 ? byKey : byButton) = view(w);
      Prev->Close();
      Pump();
    }
    EXPECT_EQ(byKey.Picture, byButton.Picture);
    EXPECT_EQ(byKey.H, byButton.H);
    EXPECT_EQ(byKey.V, byButton.V);
    EXPECT_EQ(byKey.Zoom, ztOther);
  }
  // Plus and minus without Ctrl, and the wheel without it, do not zoom.
  TzxPrevForm* w = ShowPages(1);
  ASSERT_NE(w, nullptr);
  const int width = w->Image1->Width();
  Key(w, Qt::Key_Minus);
  Key(w, Qt::Key_Equal);
  Wheel(w, -120, Qt::NoModifier);
  EXPECT_EQ(w->Image1->Width(), width);
  // At the smallest step the key does what the button does there: nothing more.
  for (int i = 0; i < 30; ++i) Key(w, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(w->Image1->Width(), 100);
}

TEST_F(KeysTest, CtrlPPrintsLikeThePrintButtonAndEscClosesAnUndockedWindow) {
  TzxPrevForm* w = ShowPages(3);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Prev->Display(2));
  int printClicks = 0;
  Prev->OnPrintButtonClick = [&](TObject*, bool&) { ++printClicks; };
  Answer([](TComponent&) { return false; });  // the print dialog is cancelled
  Key(w, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(printClicks, 1);
  EXPECT_EQ(Asked, (std::vector<String>{u"TPrintDialog"}));
  auto* dialog = w->PrintDialog1;
  EXPECT_EQ(dialog->FromPage(), 2);  // the print button's preparation
  EXPECT_EQ(Prev->PageNumber(), 2);
  Key(w, Qt::Key_P);  // without Ctrl: nothing
  EXPECT_EQ(printClicks, 1);

  // Esc closes the window as "閉じる" does: the component's own window is released.
  bool closeAsked = false;
  Prev->OnFormCloseQuery = [&](TObject*, bool&) { closeAsked = true; };
  Key(w, Qt::Key_Escape);
  Pump();
  EXPECT_TRUE(closeAsked);
  EXPECT_EQ(Prev->Form(), nullptr);

  // Docked into another form's panel, Esc is that form's.
  TForm* host = AppForm<TForm>(u"Host");
  TPanel* panel = Create<TPanel>(host);
  panel->SetParent(host);
  panel->SetAlign(alClient);
  host->SetBounds(0, 0, 900, 600);
  host->Show();
  Prev->SetFormParent(panel);
  Prev->Show();
  Pump();
  w = Window();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->Parent(), panel);
  w->ScrollBox1->SetFocus();
  closeAsked = false;
  Key(w, Qt::Key_Escape);
  Pump();
  EXPECT_FALSE(closeAsked);
  EXPECT_EQ(Prev->Form(), w);
  EXPECT_TRUE(w->Visible());
  // The page keys work in the docked window all the same.
  Key(w, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Prev->PageNumber(), 3);
  Prev->Close();
  Pump();
}

}  // namespace
}  // namespace window_test

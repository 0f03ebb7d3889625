// Forms: bounds, docking into a panel, showing, closing, modal showing and system commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include <QCursor>
#include <QKeyEvent>

#include "platform/vcl/forms/Buttons.h"
#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/StdCtrls.h"
#include "tests/vcl/forms/FormsFixtures.h"

namespace forms_test {
namespace {

using FormTest = FormsTest;

TEST_F(FormTest, BoundsClientSizeAndResizeRules) {
  TForm* f = Make<TForm>();
  f->SetBounds(10, 20, 300, 200);
  EXPECT_EQ(f->BoundsRect(), Bounds(10, 20, 300, 200));
  // The client area is what the widget gets. The frame is known once the window is up: the
  // client keeps its size and the outer bounds take the frame in.
  f->SetClientWidth(917);
  f->SetClientHeight(575);
  EXPECT_EQ(f->ClientWidth(), 917);
  EXPECT_EQ(f->ClientHeight(), 575);
  f->Show();
  Pump();
  EXPECT_EQ(f->Widget()->size(), QSize(917, 575));
  EXPECT_EQ(f->ClientWidth(), 917);
  const QRect frame = f->Widget()->frameGeometry();
  EXPECT_EQ(f->BoundsRect(), Bounds(frame.x(), frame.y(), frame.width(), frame.height()));
  f->SetClientWidth(600);
  EXPECT_EQ(f->Widget()->width(), 600);
  EXPECT_EQ(f->Width(), 600 + frame.width() - 917);

  // OnCanResize may change the size asked for, or refuse it; OnResize follows every change.
  int resizes = 0;
  bool allow = true;
  f->OnResize = [&](TObject* s) {
    EXPECT_EQ(s, f);
    ++resizes;
  };
  f->OnCanResize = [&](TObject*, int& w, int& h, bool& resize) {
    w = std::max(w, 350);
    h = std::max(h, 350);
    resize = allow;
  };
  f->SetBounds(10, 20, 100, 500);
  EXPECT_EQ(f->Width(), 350);
  EXPECT_EQ(f->Height(), 500);
  EXPECT_EQ(resizes, 1);
  allow = false;
  f->SetBounds(40, 50, 600, 600);
  EXPECT_EQ(f->BoundsRect(), Bounds(40, 50, 350, 500));  // moved, not resized
  Pump();
  EXPECT_EQ(resizes, 1);
  // The user's resizing asks the same rules; a refused size goes back.
  f->Widget()->resize(800, 800);
  Pump();
  EXPECT_EQ(f->Width(), 350);
  EXPECT_EQ(f->Widget()->width(), f->ClientWidth());
  allow = true;
  f->Widget()->resize(200, 700);
  Pump();
  EXPECT_EQ(f->ClientWidth(), 350 - (frame.width() - 917));
  EXPECT_EQ(f->Height(), 700 + frame.height() - 575);
}

// The launcher's layout: a left column and a right panel that docks other forms.
struct Host {
  TForm* Form;
  TPanel* Left;
  TPanel* Right;
  TPanel* Banner;
};

Host MakeHost(FormsTest& t, std::function<TForm*()> make) {
  Host h{make(), nullptr, nullptr, nullptr};
  h.Form->SetClientWidth(917);
  h.Form->SetClientHeight(575);
  h.Left = Create<TPanel>(h.Form);
  h.Left->SetParent(h.Form);
  h.Left->SetWidth(177);
  h.Left->SetAlign(alLeft);
  h.Right = Create<TPanel>(h.Form);
  h.Right->SetParent(h.Form);
  h.Right->SetBevelOuter(bvNone);
  h.Right->SetAlign(alClient);
  h.Banner = Create<TPanel>(h.Form);
  h.Banner->SetParent(h.Right);
  h.Banner->SetBounds(96, 74, 532, 71);
  h.Banner->SetAnchors({akLeft, akTop, akRight});
  (void)t;
  return h;
}

TEST_F(FormTest, AlignedPanelsAndAFormDockedIntoOne) {
  const Host h = MakeHost(*this, [this] { return Make<TForm>(); });
  EXPECT_EQ(h.Left->BoundsRect(), Bounds(0, 0, 177, 575));
  EXPECT_EQ(h.Right->BoundsRect(), Bounds(177, 0, 740, 575));

  TForm* docked = Make<TForm>();
  docked->SetBounds(20, 20, 400, 300);
  std::vector<std::string> events;
  docked->OnShow = [&](TObject*) { events.push_back("show"); };
  docked->OnHide = [&](TObject*) { events.push_back("hide"); };
  docked->SetParent(h.Right);
  docked->SetWindowState(wsMaximized);
  docked->SetBorderStyle(bsNone);
  EXPECT_FALSE(docked->Widget()->isWindow());
  EXPECT_EQ(docked->BoundsRect(), Bounds(0, 0, 740, 575));

  // Shown while its host is hidden, it shows (and hears OnShow) once the host shows.
  docked->Show();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(docked->Showing());
  h.Form->Show();
  EXPECT_EQ(events, (std::vector<std::string>{"show"}));
  EXPECT_TRUE(docked->Showing());
  EXPECT_TRUE(docked->Widget()->isVisible());
  docked->Show();  // already visible: only brought to the front
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(h.Right->Controls(h.Right->ControlCount() - 1), docked);

  // The host grows: the docked form fills the panel again, the anchored banner widens.
  h.Form->SetClientWidth(1017);
  EXPECT_EQ(h.Right->Width(), 840);
  EXPECT_EQ(docked->BoundsRect(), Bounds(0, 0, 840, 575));
  EXPECT_EQ(h.Banner->BoundsRect(), Bounds(96, 74, 632, 71));

  docked->Hide();
  EXPECT_EQ(events, (std::vector<std::string>{"show", "hide"}));
  EXPECT_FALSE(docked->Widget()->isVisible());

  // Aligned to the client instead of maximised: the same fill.
  TForm* second = Make<TForm>();
  second->SetParent(h.Right);
  second->SetAlign(alClient);
  second->Show();
  EXPECT_EQ(second->BoundsRect(), Bounds(0, 0, 840, 575));
}

// A form that hooks the showing change and the system commands, as derived forms do.
class HookedForm : public TForm {
 public:
  using TForm::TForm;
  std::vector<std::string> Log;
  bool RefuseMove = false;
  void CMShowingChanged() override {
    Log.push_back(Showing() ? "before show" : "before hide");
    TForm::CMShowingChanged();
    Log.push_back(Widget()->isVisible() ? "visible" : "hidden");
  }
  void WMSysCommand(TWMSysCommand& m) override {
    if (RefuseMove && (m.CmdType & 0xFFF0) == SC_MOVE) {
      Log.push_back("move refused");
      m.Result = 0;
      return;
    }
    TForm::WMSysCommand(m);
  }
};

TEST_F(FormTest, ShowingChangedHookWrapsOnShow) {
  auto* f = Make<HookedForm>();
  f->OnShow = [f](TObject*) { f->Log.push_back(f->Widget()->isVisible() ? "OnShow late" : "OnShow"); };
  f->Show();
  f->Hide();
  EXPECT_EQ(f->Log, (std::vector<std::string>{"before show", "OnShow", "visible", "before hide", "hidden"}));
}

TEST_F(FormTest, SystemCommandsGoThroughTheHook) {
  auto* f = Make<HookedForm>();
  f->SetBounds(10, 10, 300, 200);
  f->Show();
  Pump();
  EXPECT_TRUE(f->SystemCommand(SC_MOVE, 50, 50));
  f->RefuseMove = true;
  EXPECT_FALSE(f->SystemCommand(SC_MOVE, 50, 50));

  // A move made by the window system is put back when the form refuses it.
  f->Widget()->move(120, 130);
  Pump();
  EXPECT_EQ(f->Left(), 10);
  EXPECT_EQ(f->Widget()->pos(), QPoint(10, 10));
  EXPECT_NE(std::find(f->Log.begin(), f->Log.end(), "move refused"), f->Log.end());
  f->RefuseMove = false;
  f->Widget()->move(120, 130);
  Pump();
  EXPECT_EQ(f->Left(), 120);
  EXPECT_EQ(f->Top(), 130);

  // The window's close button is SC_CLOSE, which closes through the close events.
  bool asked = false;
  f->OnCloseQuery = [&](TObject*, bool& canClose) {
    asked = true;
    canClose = false;
  };
  f->Widget()->close();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(f->Visible());
  EXPECT_TRUE(f->SystemCommand(SC_MAXIMIZE));
  EXPECT_EQ(f->WindowState(), wsMaximized);
}

TEST_F(FormTest, CloseActionsAndTheVeto) {
  TForm* f = Make<TForm>();
  bool canClose = false;
  TCloseAction action = caHide;
  std::vector<std::string> events;
  f->OnCloseQuery = [&](TObject* s, bool& c) {
    EXPECT_EQ(s, f);
    events.push_back("query");
    c = canClose;
  };
  f->OnClose = [&](TObject*, TCloseAction& a) {
    events.push_back("close");
    EXPECT_EQ(a, caHide);
    a = action;
  };
  f->OnHide = [&](TObject*) { events.push_back("hide"); };
  f->OnDestroy = [&](TObject*) { events.push_back("destroy"); };
  f->Show();

  f->Close();  // vetoed
  EXPECT_EQ(events, (std::vector<std::string>{"query"}));
  EXPECT_TRUE(f->Visible());

  canClose = true;
  action = caNone;
  events.clear();
  f->Close();
  EXPECT_EQ(events, (std::vector<std::string>{"query", "close"}));
  EXPECT_TRUE(f->Visible());

  action = caMinimize;
  f->Close();
  EXPECT_EQ(f->WindowState(), wsMinimized);
  EXPECT_TRUE(f->Visible());

  action = caHide;
  events.clear();
  f->Close();
  EXPECT_EQ(events, (std::vector<std::string>{"query", "close", "hide"}));
  EXPECT_FALSE(f->Visible());

  // caFree releases the form once the event is over: it leaves its owner and the screen.
  f->Show();
  action = caFree;
  const int forms = VisualScreen()->FormCount();
  const int owned = Owner->ComponentCount();
  events.clear();
  f->Close();
  EXPECT_EQ(VisualScreen()->FormCount(), forms);  // not yet
  EXPECT_TRUE(ProcessMessagesUntil([&] { return VisualScreen()->FormCount() == forms - 1; }, 2000));
  EXPECT_EQ(Owner->ComponentCount(), owned - 1);
  EXPECT_EQ(events, (std::vector<std::string>{"query", "close", "destroy"}));
}

TEST_F(FormTest, ShowModalReturnsTheModalResult) {
  TForm* f = Make<TForm>();
  auto* ok = Create<TButton>(f);
  ok->SetParent(f);
  ok->SetModalResult(mrOk);

  PostCall([&] {
    EXPECT_TRUE(f->Modal());
    EXPECT_TRUE(f->Visible());
    ok->Click();
  });
  EXPECT_EQ(f->ShowModal(), mrOk);
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(f->Modal());

  // Close while modal cancels; a vetoing close query keeps the form up until it agrees.
  int queries = 0;
  f->OnCloseQuery = [&](TObject*, bool& c) { c = ++queries > 1; };
  PostCall([&] {
    f->Close();
    PostCall([&] {
      EXPECT_TRUE(f->Visible());
      EXPECT_EQ(f->ModalResult(), mrNone);
      f->Close();
    });
  });
  EXPECT_EQ(f->ShowModal(), mrCancel);
  EXPECT_EQ(queries, 2);

  f->Show();
  EXPECT_THROW(f->ShowModal(), EInvalidOperation);
}

TEST_F(FormTest, KeysGoToTheFormFirstWithKeyPreviewAndAltRunsAccelerators) {
  TForm* f = Make<TForm>();
  f->SetBounds(0, 0, 300, 200);
  auto* panel = Create<TPanel>(f);
  panel->SetParent(f);
  panel->SetTabStop(true);
  auto* print = Create<TSpeedButton>(f);
  print->SetParent(f);
  print->SetBounds(0, 100, 80, 50);
  print->SetCaption(u"印刷 (&P)");
  int printed = 0;
  print->OnClick = [&](TObject*) { ++printed; };
  std::vector<std::string> heard;
  f->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) {
    heard.push_back("form " + std::to_string(key));
    if (key == VK_ESCAPE) key = 0;
  };
  panel->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) { heard.push_back("panel " + std::to_string(key)); };
  f->Show();
  Pump();
  panel->SetFocus();
  auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(panel->Widget(), &e);
  };
  press(Qt::Key_Escape);
  EXPECT_EQ(heard, (std::vector<std::string>{"panel 27"}));
  f->SetKeyPreview(true);
  heard.clear();
  press(Qt::Key_Escape);  // the form swallows it
  press(Qt::Key_F5);
  EXPECT_EQ(heard, (std::vector<std::string>{"form 27", "form 116", "panel 116"}));
  press(Qt::Key_P, Qt::AltModifier);
  EXPECT_EQ(printed, 1);
  print->SetEnabled(false);
  press(Qt::Key_P, Qt::AltModifier);
  EXPECT_EQ(printed, 1);
}

TEST_F(FormTest, TheApplicationsSeamsAreTheToolkits) {
  // Processing pending messages runs what was posted.
  bool ran = false;
  PostCall([&] { ran = true; });
  Application()->ProcessMessages();
  EXPECT_TRUE(ran);
  // The screen's cursor is the application's override cursor.
  VisualScreen()->SetCursor(crHourGlass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Screen()->SetCursor(crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_GT(VisualScreen()->Width(), 0);
  const TRect work = VisualScreen()->WorkAreaRect();
  EXPECT_FALSE(work.IsEmpty());
  EXPECT_LE(work.Width(), VisualScreen()->Width());
  // Controls need the toolkit; the forms made are on the screen's list.
  TForm* f = Make<TForm>();
  EXPECT_EQ(VisualScreen()->Forms(VisualScreen()->FormCount() - 1), f);
  f->Show();
  EXPECT_TRUE(ProcessMessagesUntil([&] { return VisualScreen()->ActiveForm() == f; }, 2000));

  // The application's activation reaches every application-events component.
  auto* events = Make<TApplicationEvents>();
  std::vector<std::string> heard;
  events->OnActivate = [&](TObject* s) {
    EXPECT_EQ(s, Application());
    heard.push_back("activate");
  };
  events->OnDeactivate = [&](TObject*) { heard.push_back("deactivate"); };
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(heard, (std::vector<std::string>{"deactivate", "activate"}));
  delete events;
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(heard.size(), 2u);

  // Locking a window's repainting: one at a time, until unlocked.
  EXPECT_TRUE(LockWindowUpdate(f->Handle()));
  EXPECT_FALSE(f->Widget()->updatesEnabled());
  EXPECT_FALSE(LockWindowUpdate(f->Handle()));
  EXPECT_TRUE(LockWindowUpdate(nullptr));
  EXPECT_TRUE(f->Widget()->updatesEnabled());
  int notAWindow = 0;
  EXPECT_FALSE(LockWindowUpdate(&notAWindow));
}

TEST_F(FormTest, TheApplicationRunsUntilTheMainFormCloses) {
  ASSERT_EQ(ApplicationMainForm(), nullptr);
  TForm* main = nullptr;
  TForm* second = nullptr;
  bool sawMain = false;
  CreateForm(main);
  main->OnClose = [&](TObject*, TCloseAction&) { sawMain = ApplicationMainForm() == main; };
  CreateForm(second);
  EXPECT_EQ(ApplicationMainForm(), main);
  EXPECT_EQ(main->Owner(), ApplicationOwner());
  EXPECT_EQ(second->Owner(), ApplicationOwner());
  PostCall([&] {
    EXPECT_TRUE(main->Visible());
    main->Close();
  });
  RunApplication();
  EXPECT_TRUE(sawMain);
  EXPECT_TRUE(ApplicationTerminated());
  delete second;
  delete main;
  EXPECT_EQ(ApplicationMainForm(), nullptr);
  InitVisualApplication();  // a new run for the tests after this one
  EXPECT_FALSE(ApplicationTerminated());
}

}  // namespace
}  // namespace forms_test

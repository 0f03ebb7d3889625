// Forms, the scroll box, the screen and the application's event loop.
#include "platform/vcl/forms/Forms.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <cmath>
#include <algorithm>
#include <string>

#include "platform/base/Exceptions.h"
#include "platform/vcl/forms/detail/QtBridge.h"
#include "platform/vcl/forms/detail/Seams.h"

namespace {

// Forms in creation order: the constructor adds each one and the destructor takes it out. The
// screen object counts and indexes this list, and deferred deletes ask it whether a form still
// exists. The pointers do not own the forms.
std::vector<TForm*>& LiveForms() {
  static std::vector<TForm*> forms;
  return forms;
}

// Compares addresses and does not look inside the form, so it may be asked about a pointer whose
// form has already been deleted.
bool IsLive(const TForm* f) {
  const auto& v = LiveForms();
  return std::find(v.begin(), v.end(), f) != v.end();
}

std::vector<TApplicationEvents*>& EventComponents() {
  static std::vector<TApplicationEvents*> all;
  return all;
}

// Any state but ApplicationActive counts as a deactivation, including hidden and suspended.
void ApplicationStateChanged(Qt::ApplicationState state) {
  const bool active = state == Qt::ApplicationActive;
  // A copy: a handler may free a component.
  const std::vector<TApplicationEvents*> all = EventComponents();
  for (TApplicationEvents* e : all) {
    // The registered list is read again for each entry, because an earlier handler may have freed
    // this component. The copied pointer is only compared until it is known to be registered.
    const auto& live = EventComponents();
    if (std::find(live.begin(), live.end(), e) == live.end()) continue;
    detail::Guarded([&] {
      if (active && e->OnActivate) e->OnActivate(Application());
      if (!active && e->OnDeactivate) e->OnDeactivate(Application());
    });
  }
}

struct AppState {
  std::unique_ptr<QApplication> Qt;
  QMetaObject::Connection StateConnection;
  // QApplication keeps a reference to the argument count and the argument array as long as it
  // lives, so both sit in this static state and not on a caller's stack. The second Argv entry
  // stays null as the customary end mark.
  int Argc = 1;
  std::string Arg0 = "harbor";
  char* Argv[2] = {nullptr, nullptr};
  std::unique_ptr<TComponent> Owner;
  // Not owned. FormCreated fills it with the first form reported, and that form's destructor
  // clears it.
  TForm* MainForm = nullptr;
  bool OnTaskBar = false;
  // Watched by RunApplication and by each running ShowModal loop, so one flag ends nested modal
  // loops as well as the main one.
  bool Terminated = false;
};

AppState& App() {
  static AppState state;
  return state;
}

// The event loops sleep in processEvents until something arrives. A changed flag alone would not
// end that sleep; the wake-up makes the loop come round and test it.
void Wake() {
  if (auto* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

TRect ToRect(const QRect& r) { return Bounds(r.x(), r.y(), r.width(), r.height()); }

// The free area of the primary screen, without task bars. The fixed 1024 x 768 fallback keeps
// centring and clamping computable when there is no screen.
QRect ScreenArea() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Raises and activates a window; the offscreen platforms have no stacking to change.
void RaiseWindow(QWidget* w) {
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) w->raise();
  w->activateWindow();
}

bool FixedSize(TFormBorderStyle s) { return s == bsSingle || s == bsDialog || s == bsToolWindow || s == bsNone; }

}  // namespace

// --- TForm ---------------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, detail::NewHost<QWidget>(this)) {
  // SetVisible ignores an unchanged value, so a form has to start hidden for the first Show to
  // take effect.
  FVisible = false;
  LiveForms().push_back(this);
  Widget()->setAttribute(Qt::WA_QuitOnClose, false);
  ApplyWindowFlags();
  SetBounds(0, 0, 320, 240);
}

// By now the derived parts of the form are gone, so an override of DoDestroy in a derived class is
// not reached from here. Release and DoneVisualApplication therefore call BeforeDestruction ahead
// of the delete; the call here covers a plain delete, and the flag inside keeps OnDestroy from
// running twice.
TForm::~TForm() {
  BeforeDestruction();
  DetachWidget();
  // Forms this one owns hear of their end while they are still whole.
  for (int i = ComponentCount() - 1; i >= 0; --i)
    if (auto* f = dynamic_cast<TForm*>(Components(i))) f->BeforeDestruction();
  if (App().MainForm == this) App().MainForm = nullptr;
  LiveForms().erase(std::remove(LiveForms().begin(), LiveForms().end(), this), LiveForms().end());
  // Set directly instead of through the showing-changed message, so hiding the widget here does
  // not run OnHide on a half-destroyed form.
  FShowing = false;
  Widget()->hide();
}

void TForm::AfterConstruction() {
  TComponent::AfterConstruction();
  if (FCreated) return;
  // Set before the handler runs, so a repeated or nested call cannot raise OnCreate a second time.
  FCreated = true;
  DoCreate();
}

void TForm::BeforeDestruction() {
  if (FDestroyCalled) return;
  FDestroyCalled = true;
  DoDestroy();
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}
void TForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

// For a top-level window Qt's width leaves out the frame while FWidth includes it. An embedded
// form has no frame, so both are the same there.
int TForm::ClientWidth() const { return Widget()->isWindow() ? Widget()->width() : FWidth; }

int TForm::ClientHeight() const { return Widget()->isWindow() ? Widget()->height() : FHeight; }

// The frame's size becomes known only once the window is up: the client area keeps the size
// it was given and the outer bounds grow by the frame.
void TForm::SyncFrame() {
  QWidget* w = Widget();
  // Only a window still at the client size ApplyBounds recorded is measured; another size means a
  // resize that PlatformGeometryChanged has yet to judge. With a 320 x 240 client and a frame
  // adding 16 and 38, the outer size becomes 336 x 278.
  if (!w->isWindow() || w->width() != FClientW || w->height() != FClientH) return;
  const QRect frame = w->frameGeometry();
  FWidth = frame.width();
  FHeight = frame.height();
}

void TForm::ApplyWindowFlags() {
  QWidget* w = Widget();
  // An embedded form is no window; its flags are set when SetParent(nullptr) makes it one again.
  if (w->parentWidget()) return;
  Qt::WindowFlags f;
  switch (FBorderStyle) {
    case bsNone: f = Qt::Window | Qt::FramelessWindowHint; break;
    case bsDialog: f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint; break;
    default: f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint; break;
  }
  if (FBorderStyle != bsNone && FBorderIcons.Contains(biSystemMenu))
    f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) {
    if (FBorderIcons.Contains(biMinimize)) f |= Qt::WindowMinimizeButtonHint;
    if (FBorderIcons.Contains(biMaximize)) f |= Qt::WindowMaximizeButtonHint;
  }
  if (FFormStyle == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
  // Setting flags hides the window and would make it flicker, so equal flags end here, and a
  // window that was visible is shown again below.
  if (w->windowFlags() == f) return;
  const bool shown = w->isVisible();
  w->setWindowFlags(f);  // hides the window
  ApplyBounds();
  if (shown) w->show();
}

void TForm::ApplyBounds() {
  QWidget* w = Widget();
  if (w->isWindow()) {
    // An earlier setFixedSize left equal minimum and maximum sizes that would clamp the new
    // bounds, so the limits are lifted before the base class applies them.
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  TWinControl::ApplyBounds();
  // The client size Qt really accepted. SyncFrame and PlatformGeometryChanged compare against it
  // to tell a resize by the user from one made here.
  FClientW = w->width();
  FClientH = w->height();
  // A fixed border cannot be dragged to another size; code still sets any size.
  if (w->isWindow() && FixedSize(FBorderStyle)) w->setFixedSize(w->size());
}

void TForm::SetBorderStyle(TFormBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  ApplyWindowFlags();
  // Needed even after ApplyWindowFlags: bsSingle and bsSizeable give the same flags, so that call
  // returns early, and only this one fixes or frees the size.
  ApplyBounds();
}

void TForm::SetBorderIcons(TBorderIcons v) {
  if (v == FBorderIcons) return;
  FBorderIcons = v;
  ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle v) {
  if (v == FFormStyle) return;
  FFormStyle = v;
  ApplyWindowFlags();
}

void TForm::SetWindowState(TWindowState v) {
  if (v == FWindowState) return;
  FWindowState = v;
  QWidget* w = Widget();
  if (w->isWindow()) {
    // Before the window is up the state is only remembered; CMShowingChanged applies it when the
    // form is shown.
    if (!FShowing) return;
    // While the counter is above zero PlatformStateChanged ignores Qt's notifications, so a change
    // made by code is not sent round again as a system command.
    ++FApplyingState;
    switch (v) {
      case wsMaximized: w->showMaximized(); break;
      case wsMinimized: w->showMinimized(); break;
      default: w->showNormal(); break;
    }
    --FApplyingState;
  } else if (FParent) {
    FParent->ChildChanged(this);
  }
}

void TForm::SetIcon(const TIcon* icon) {
  if (icon)
    FIcon.Assign(*icon);
  else
    FIcon.SetSize(0, 0);
  const QImage image = detail::BitmapToImage(FIcon);
  Widget()->setWindowIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

void TForm::SetActiveControl(TWinControl* c) {
  FActiveControl = c;
  // A form not yet showing only remembers the control; CMShowingChanged gives it the focus once
  // the window is up.
  if (c && FShowing && c->CanFocus()) c->SetFocus();
}

bool TForm::Active() const { return Widget()->isActiveWindow(); }

void TForm::CaptionChanged() { Widget()->setWindowTitle(detail::ToQString(Caption())); }

bool TForm::ComputeShowing() const { return FVisible && (FParent ? FParent->Showing() : true); }

void TForm::ApplyVisibility() { Widget()->setVisible(FShowing); }

void TForm::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  TWinControl::SetParent(AParent);
  // Taken out of its parent, the form is a window of its own again, so border flags, fixed size
  // and visibility are applied afresh.
  if (!AParent) {
    ApplyWindowFlags();
    ApplyBounds();
    ApplyVisibility();
  }
}

void TForm::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  UpdateShowing();
  if (FParent) FParent->ChildChanged(this);
}

void TForm::Show() {
  SetVisible(true);
  BringToFront();
}

// A window larger than the screen's free area, or reaching past it, loses its title bar or its
// bottom to the screen's edge (a designed size meets a small screen or a large scale): it is
// made to fit and moved inside. extraW and extraH are what the window manager's frame adds.
void TForm::KeepOnScreen(int extraW, int extraH) {
  if (FWindowState != wsNormal) return;
  // The offscreen platforms' screen is a fixed stand-in that nobody looks at: designed sizes
  // stand there as they are.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  const QRect area = ScreenArea();
  // With the frame known the window is its client and the frame; before, what was set.
  const bool framed = extraW > 0 || extraH > 0;
  const int outerW = framed ? FClientW + extraW : FWidth, outerH = framed ? FClientH + extraH : FHeight;
  // The size is cut to the area first, which keeps the upper limit of each clamp below from
  // falling under its lower one. In a 1280 wide area starting at 0, a 400 wide window at 1000
  // moves to 880; a 1400 wide one shrinks to 1280 and moves to 0.
  const int w = std::min(outerW, area.width()), h = std::min(outerH, area.height());
  const int left = std::clamp(FLeft, area.left(), area.left() + area.width() - w);
  const int top = std::clamp(FTop, area.top(), area.top() + area.height() - h);
  if (w == outerW && h == outerH && left == FLeft && top == FTop) return;
  SetBoundsUnchecked(left, top, w, h);
}

// Once the window manager has framed a window just shown, the whole window, frame included,
// fits; without a window manager there is no frame and PlaceOnShow has done it.
void TForm::FitFrameOnScreen() {
  if (!FFitFrame) return;
  QWidget* w = Widget();
  const QRect outer = w->frameGeometry(), inner = w->geometry();
  const int extraW = outer.width() - inner.width(), extraH = outer.height() - inner.height();
  // No frame yet: the flag stays set, and the next geometry change tries again.
  if (extraW <= 0 && extraH <= 0) return;
  // Cleared before the bounds change, since that can raise geometry events that lead back here. It
  // also limits the fitting to once per showing, so the user may later drag the window partly off
  // the screen.
  FFitFrame = false;
  KeepOnScreen(extraW, extraH);
  ApplyBounds();
}

void TForm::PlaceOnShow() {
  // Comes first so that the centring below works with the reduced size.
  KeepOnScreen(0, 0);
  QRect area = ScreenArea();
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter: break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      const TForm* over = FPosition == poMainFormCenter ? App().MainForm : dynamic_cast<const TForm*>(Owner());
      // Without another form that is showing, the screen's area stays in force and the form is
      // centred there.
      if (over && over != this && over->Showing()) area = QRect(over->Left(), over->Top(), over->Width(), over->Height());
      break;
    }
    default: return;
  }
  // A 320 x 240 form in a 1280 x 720 area at 0, 0 lands at 480, 240.
  SetBoundsUnchecked(area.x() + (area.width() - FWidth) / 2, area.y() + (area.height() - FHeight) / 2, FWidth, FHeight);
}

void TForm::CMShowingChanged() {
  QWidget* w = Widget();
  if (FShowing) {
    // OnShow comes before the window appears (and may hide it again).
    DoShow();
    // The handler hid the form again; that nested change has already been dealt with, and going on
    // would bring the window up after all.
    if (!FShowing) return;
    if (w->isWindow()) {
      // Placed before it is shown, so the window does not appear at its old position and then
      // jump.
      PlaceOnShow();
      ApplyBounds();
      SetIcon(&FIcon);
      ++FApplyingState;
      switch (FWindowState) {
        case wsMaximized: w->showMaximized(); break;
        case wsMinimized: w->showMinimized(); break;
        default: w->show(); break;
      }
      --FApplyingState;
      // The frame can be measured only now. If the window manager has not added it yet,
      // PlatformGeometryChanged repeats both this and the fitting.
      SyncFrame();
      FFitFrame = true;
      FitFrameOnScreen();
      RaiseWindow(w);
    } else {
      w->show();
    }
    if (FActiveControl && FActiveControl->CanFocus()) FActiveControl->SetFocus();
  } else {
    // OnHide runs while the window is still on the screen.
    DoHide();
    w->hide();
  }
}

void TForm::SetModalResult(TModalResult v) {
  FModalResult = v;
  if (FModal) Wake();
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  // A modal form is only asked to cancel here. The ShowModal loop then puts the question and
  // raises OnClose through CloseModal, so neither runs twice.
  if (FModal) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (FFormStyle == fsMDIChild) action = FBorderIcons.Contains(biMinimize) ? caMinimize : caNone;
  DoClose(action);
  if (action == caNone) return;
  // For the main form every action except caNone ends the application, including caHide and
  // caMinimize.
  if (App().MainForm == this) {
    TerminateApplication();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    // The delete is deferred because Close is often called from a handler of this very form or of
    // one of its controls.
    case caFree: Release(); break;
    default: break;
  }
}

// Decides whether a modal result stands. A refused query or caNone resets it to mrNone, which
// keeps the ShowModal loop running; caFree is only noted, because ShowModal still needs the form.
void TForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (action == caNone) FModalResult = mrNone;
  if (action == caFree) FReleaseAfterModal = true;
}

int TForm::ShowModal() {
  if (FVisible || !Enabled() || FModal) throw EInvalidOperation(u"Cannot make a visible window modal");
  QWidget* w = Widget();
  FModal = true;
  FModalResult = mrNone;
  FReleaseAfterModal = false;
  // Qt heeds a change of modality only while the window is hidden, so it is set before Show, and
  // finish hides the form before lifting it.
  if (w->isWindow()) w->setWindowModality(Qt::ApplicationModal);
  auto finish = [this, w] {
    Hide();
    FModal = false;
    if (w->isWindow()) w->setWindowModality(Qt::NonModal);
  };
  try {
    Show();
    for (;;) {
      // Termination goes first: the form ends with mrCancel without asking CloseQuery or raising
      // OnClose, so it cannot hold the application open.
      if (App().Terminated)
        FModalResult = mrCancel;
      else if (FModalResult != mrNone)
        CloseModal();
      // Tested after CloseModal, which may have put the result back to mrNone.
      if (FModalResult != mrNone) break;
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  } catch (...) {
    // The form must not stay visible and modal when a call in the loop throws.
    finish();
    throw;
  }
  // Copied before finish, because hiding the form can run handlers that set the result again.
  const int result = FModalResult;
  finish();
  if (FReleaseAfterModal) Release();
  return result;
}

void TForm::Release() {
  TForm* self = this;
  // Runs from the event loop, after the handlers now on the stack have returned. The form may have
  // been deleted by then, hence the IsLive test before the pointer is used. OnDestroy is raised
  // while the derived class is still intact.
  PostCall([self] {
    if (!IsLive(self)) return;
    self->BeforeDestruction();
    delete self;
  });
}

void TForm::WMSysCommand(TWMSysCommand& Message) {
  // The platform uses the low four bits of the command for itself, so they are masked off: 0xF012
  // becomes 0xF010, SC_MOVE.
  switch (Message.CmdType & 0xFFF0) {
    case SC_CLOSE: Close(); break;
    case SC_MINIMIZE: SetWindowState(wsMinimized); break;
    case SC_MAXIMIZE: SetWindowState(wsMaximized); break;
    case SC_RESTORE: SetWindowState(wsNormal); break;
    default: break;  // SC_MOVE, SC_SIZE: the frame does the work
  }
  // Tells SystemCommand that the command got this far. A form that handles the message without
  // passing it on leaves the flag clear and so refuses the command.
  FSysCommandDone = true;
}

bool TForm::SystemCommand(unsigned CmdType, int XPos, int YPos) {
  TMessage m;
  m.Msg = WM_SYSCOMMAND;
  m.WParam = CmdType;
  // Packs y into the high and x into the low 16 bits; Dispatch reads them back signed, so
  // positions left of or above the origin survive. For x = -5 and y = 10 the value is 0x000AFFFB.
  m.LParam = static_cast<LPARAM>((static_cast<std::uint32_t>(YPos & 0xFFFF) << 16) | static_cast<std::uint32_t>(XPos & 0xFFFF));
  FSysCommandDone = false;
  WndProc(m);
  return FSysCommandDone;
}

void TForm::ShowingChanged() {
  TMessage m;
  m.Msg = CM_SHOWINGCHANGED;
  WndProc(m);
}

void TForm::WndProc(TMessage& Message) { Dispatch(Message); }

void TForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SYSCOMMAND: {
      TWMSysCommand m;
      m.CmdType = static_cast<unsigned>(Message.WParam);
      m.XPos = static_cast<std::int16_t>(Message.LParamLo());
      m.YPos = static_cast<std::int16_t>(Message.LParamHi());
      WMSysCommand(m);
      Message.Result = m.Result;
      break;
    }
    case CM_SHOWINGCHANGED: CMShowingChanged(); break;
    case WM_NCLBUTTONDOWN: {
      TWMNCLButtonDown m;
      m.HitTest = Message.WParam;
      m.XCursor = static_cast<std::int16_t>(Message.LParamLo());
      m.YCursor = static_cast<std::int16_t>(Message.LParamHi());
      WMNCLButtonDown(m);
      Message.Result = m.Result;
      break;
    }
    case WM_NCACTIVATE:
      FCaptionActive = Message.WParam != 0;
      Message.Result = 1;
      break;
    default: break;
  }
}

void TForm::WMNCLButtonDown(TWMNCLButtonDown&) {}

void TForm::PlatformGeometryChanged() {
  QWidget* w = Widget();
  if (FApplyingBounds > 0 || !w->isVisible()) return;
  // Takes in a frame that has just appeared, so the outer size is up to date before the position
  // and size are compared.
  SyncFrame();
  const QRect frame = w->frameGeometry();
  if (frame.x() != FLeft || frame.y() != FTop) {
    // A move by the frame is a system command the form may refuse: then it goes back.
    if (SystemCommand(SC_MOVE, frame.x(), frame.y())) {
      FLeft = frame.x();
      FTop = frame.y();
    } else {
      // FLeft and FTop still hold the old place, so applying the bounds moves the window back.
      ApplyBounds();
      return;
    }
  }
  if (w->width() != FClientW || w->height() != FClientH) {
    // The user resized a window recorded as maximized or minimized that Qt no longer shows that
    // way, so it counts as normal again.
    if (FWindowState != wsNormal && !w->isMaximized() && !w->isMinimized()) FWindowState = wsNormal;
    int nw = frame.width(), nh = frame.height();
    if (CanResize(nw, nh))
      SetBoundsUnchecked(FLeft, FTop, nw, nh);
    // A refused resize leaves the recorded client size at the old value, and an adjusted one
    // leaves nw or nh different from the frame. In both cases the window is set to the form's
    // bounds again.
    if (w->width() != FClientW || w->height() != FClientH || nw != frame.width() || nh != frame.height()) ApplyBounds();
  }
  FitFrameOnScreen();
}

void TForm::PlatformStateChanged() {
  if (FApplyingState > 0) return;
  const Qt::WindowStates s = Widget()->windowState();
  // Minimized is tested first because Qt can report a minimized window as maximized too.
  const TWindowState now = (s & Qt::WindowMinimized) ? wsMinimized : (s & Qt::WindowMaximized) ? wsMaximized : wsNormal;
  if (now == FWindowState) return;
  const TWindowState before = FWindowState;
  const unsigned cmd = now == wsMinimized ? SC_MINIMIZE : now == wsMaximized ? SC_MAXIMIZE : SC_RESTORE;
  if (!SystemCommand(cmd)) {
    // SetWindowState ignores a state equal to the recorded one, so the refused state is recorded
    // first to make the way back a real change.
    FWindowState = now;  // refused: put the window back as it was
    SetWindowState(before);
  }
}

// --- TScrollBox ----------------------------------------------------------------------------

namespace {

// The scroll box's client area fills its own background, band by band (detail::FillInBands):
// a page's view is tall.
class BandFilledViewport : public detail::Host<QWidget> {
 public:
  using Host::Host;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    detail::FillInBands(p, e->rect(), palette().brush(QPalette::Window));
  }
};

}  // namespace

struct TScrollBox::Parts {
  QFrame* Frame = nullptr;
  QWidget* Viewport = nullptr;
  QScrollBar* Horz = nullptr;
  QScrollBar* Vert = nullptr;
};

// Takes any value; UpdateScrollBars clamps it to the range and moves the children by the
// difference.
void TControlScrollBar::SetPosition(int v) {
  if (v == FPosition) return;
  FPosition = v;
  FBox.UpdateScrollBars();
}

void TControlScrollBar::SetRange(int v) {
  // Lasts only with automatic scrolling off; otherwise UpdateScrollBars works the range out again
  // from the children.
  FRange = std::max(0, v);
  FBox.UpdateScrollBars();
}

void TControlScrollBar::SetMargin(int v) {
  FMargin = std::max(0, v);
  FBox.UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  FBox.Realign();
}

void TControlScrollBar::SetTracking(bool v) {
  FTracking = v;
  FBox.UpdateScrollBars();
}

TScrollBox::TScrollBox(TComponent* AOwner)
    : TWinControl(AOwner, detail::NewHost<QFrame>(this)), FParts(std::make_unique<Parts>()) {
  FParts->Frame = static_cast<QFrame*>(Widget());
  FParts->Viewport = new BandFilledViewport(this, FParts->Frame);
  // Qt no longer clears the background before painting, so paintEvent has to fill the whole
  // exposed rectangle.
  FParts->Viewport->setAttribute(Qt::WA_OpaquePaintEvent);
  FParts->Horz = new QScrollBar(Qt::Horizontal, FParts->Frame);
  FParts->Vert = new QScrollBar(Qt::Vertical, FParts->Frame);
  FParts->Horz->hide();
  FParts->Vert->hide();
  QObject::connect(FParts->Horz, &QScrollBar::valueChanged, FParts->Frame, [this](int v) {
    // FUpdating blocks the signals that UpdateScrollBars causes itself when it sets the bars'
    // range and value.
    if (!FUpdating) detail::Guarded([&] { FHorz.SetPosition(v); });
  });
  QObject::connect(FParts->Vert, &QScrollBar::valueChanged, FParts->Frame, [this](int v) {
    if (!FUpdating) detail::Guarded([&] { FVert.SetPosition(v); });
  });
  FParts->Frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  ColorChanged();
  SetBounds(0, 0, 185, 41);
}

TScrollBox::~TScrollBox() { DetachWidget(); }

QWidget* TScrollBox::ClientWidget() const { return FParts->Viewport; }

void TScrollBox::ColorChanged() {
  TWinControl::ColorChanged();
  if (!FParts) return;
  QPalette pal = FParts->Viewport->palette();
  pal.setColor(QPalette::Window, detail::ToQColor(Color()));
  FParts->Viewport->setPalette(pal);
}

void TScrollBox::SetAutoScroll(bool v) {
  if (v == FAutoScroll) return;
  FAutoScroll = v;
  Realign();
}

void TScrollBox::SetBorderStyle(TFormBorderStyle v) {
  FBorderStyle = v == bsNone ? bsNone : bsSingle;
  FParts->Frame->setFrameStyle(FBorderStyle == bsNone ? QFrame::NoFrame : (QFrame::StyledPanel | QFrame::Sunken));
  Realign();
}

void TScrollBox::AlignControls() {
  // Scroll bars coming or going change the client area, and with it the alignment.
  for (int pass = 0; pass < 3; ++pass) {
    // Stops once a pass leaves the client size unchanged. The limit of three passes ends the case
    // where a bar's appearance changes the layout so that the bar goes away again.
    const int w = FClientW, h = FClientH;
    TWinControl::AlignControls();
    UpdateScrollBars();
    if (w == FClientW && h == FClientH) break;
  }
}

void TScrollBox::ChildChanged(TControl* child) {
  // Aligning and scrolling move children themselves; without this test each move would start
  // another alignment.
  if (Aligning() || FUpdating) return;
  (void)child;
  Realign();
}

void TScrollBox::UpdateScrollBars() {
  if (FUpdating || !FParts) return;
  FUpdating = true;
  const QRect area = FParts->Frame->contentsRect();
  const int W = area.width(), H = area.height();
  const int extent = FParts->Frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (FAutoScroll) {
    // The range reaches past the farthest child by the margin.
    int hr = 0, vr = 0;
    for (int i = 0; i < ControlCount(); ++i) {
      const TControl* c = Controls(i);
      // Aligned children take their size from the client area, so counting them would make the
      // range depend on itself.
      if (!c->Visible() || c->Align() != alNone) continue;
      // Left shrinks as the box scrolls, and adding FApplied undoes that. Scrolled by 50, a child
      // at -50 with width 200 and margin 10 gives 210, the same as unscrolled.
      hr = std::max(hr, FHorz.FApplied + c->Left() + c->Width() + FHorz.FMargin);
      vr = std::max(vr, FVert.FApplied + c->Top() + c->Height() + FVert.FMargin);
    }
    FHorz.FRange = hr;
    FVert.FRange = vr;
  }
  bool hs = FHorz.FVisible && FHorz.FRange > W;
  bool vs = FVert.FVisible && FVert.FRange > H;
  // One bar takes room from the other direction. With W 200, extent 17 and a range of 190, no
  // horizontal bar is needed until the vertical one leaves only 183.
  if (vs && !hs) hs = FHorz.FVisible && FHorz.FRange > W - extent;
  if (hs && !vs) vs = FVert.FVisible && FVert.FRange > H - extent;
  FHorz.FShown = hs;
  FVert.FShown = vs;
  FClientW = std::max(0, W - (vs ? extent : 0));
  FClientH = std::max(0, H - (hs ? extent : 0));
  FParts->Viewport->setGeometry(area.x(), area.y(), FClientW, FClientH);
  FParts->Horz->setGeometry(area.x(), area.y() + FClientH, FClientW, extent);
  FParts->Vert->setGeometry(area.x() + FClientW, area.y(), extent, FClientH);
  FParts->Horz->setVisible(hs);
  FParts->Vert->setVisible(vs);
  const int hmax = std::max(0, FHorz.FRange - FClientW), vmax = std::max(0, FVert.FRange - FClientH);
  // A bar that is not shown goes back to 0, so children scrolled away return to view.
  FHorz.FPosition = hs ? std::clamp(FHorz.FPosition, 0, hmax) : 0;
  FVert.FPosition = vs ? std::clamp(FVert.FPosition, 0, vmax) : 0;
  auto setBar = [](QScrollBar* b, const TControlScrollBar& s, int max, int page) {
    // The range is set before the value, because the bar clamps the value to the range it has at
    // that moment.
    b->setRange(0, max);
    b->setPageStep(std::max(1, page));
    b->setSingleStep(std::max(1, s.Increment()));
    b->setTracking(s.Tracking());
    b->setValue(s.Position());
  };
  setBar(FParts->Horz, FHorz, hmax, FClientW);
  setBar(FParts->Vert, FVert, vmax, FClientH);
  // The distance still to be moved: from an applied 30 to a position of 50 the children go 20 to
  // the left. It runs while FUpdating is set, so their moves do not come back through
  // ChildChanged.
  const int dx = FHorz.FApplied - FHorz.FPosition, dy = FVert.FApplied - FVert.FPosition;
  FHorz.FApplied = FHorz.FPosition;
  FVert.FApplied = FVert.FPosition;
  if (dx != 0 || dy != 0) ScrollBy(dx, dy);
  FUpdating = false;
}

void TScrollBox::ScrollBy(int dx, int dy) {
  // Scrolling moves the children: their Left and Top are where they now stand.
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    c->FLeft += dx;
    c->FTop += dy;
    c->ApplyBounds();
  }
  FParts->Viewport->update();
}

void TScrollBox::ScrollInView(TControl* c) {
  if (!c || c->Parent() != this) return;
  // Only direct children are handled. A child past the right or bottom edge scrolls by its
  // overshoot, but no further than its own left or top. In a 100 wide client, a child at 80 with
  // width 60 scrolls by 40; one at 30 with width 200 scrolls by 30, keeping its start in view.
  int h = FHorz.FPosition, v = FVert.FPosition;
  if (c->Left() < 0) h += c->Left();
  else if (c->Left() + c->Width() > FClientW) h += std::min(c->Left(), c->Left() + c->Width() - FClientW);
  if (c->Top() < 0) v += c->Top();
  else if (c->Top() + c->Height() > FClientH) v += std::min(c->Top(), c->Top() + c->Height() - FClientH);
  FHorz.FPosition = h;
  FVert.FPosition = v;
  UpdateScrollBars();
}

// --- Application events ----------------------------------------------------------------------

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) { EventComponents().push_back(this); }

TApplicationEvents::~TApplicationEvents() {
  auto& all = EventComponents();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// The first component in creation order with an OnException handler takes the exception and the
// rest are not asked. Without such a handler the message is shown in an error box.
void HandleException(const std::exception& E) {
  const std::vector<TApplicationEvents*> all = EventComponents();
  for (TApplicationEvents* e : all)
    if (e->OnException) {
      e->OnException(Application(), E);
      return;
    }
  const auto* ours = dynamic_cast<const Exception*>(&E);
  const String message = ours ? ours->Message() : Utf8ToString(E.what());
  Application()->MessageBox(message, Application()->Title(), MB_OK | MB_ICONERROR);
}

void detail::ReportException(const std::exception& e) {
  // The report itself must not throw into the event loop.
  try {
    HandleException(e);
  } catch (...) {
  }
}

void detail::ReportUnknownException() { ReportException(Exception(u"Unknown exception")); }

// --- The screen ----------------------------------------------------------------------------

int TVisualScreen::Width() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}

int TVisualScreen::Height() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

int TVisualScreen::PixelRatio() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  const qreal ratio = s ? s->devicePixelRatio() : 1.0;
  // Rounds up to a whole ratio from 1 to 4: 1.25 gives 2. The small subtraction keeps a ratio a
  // hair above 2 from becoming 3.
  return std::clamp(static_cast<int>(std::ceil(ratio - 1e-6)), 1, 4);
}

TRect TVisualScreen::WorkAreaRect() const { return ToRect(ScreenArea()); }

int TVisualScreen::FormCount() const { return static_cast<int>(LiveForms().size()); }

TForm* TVisualScreen::Forms(int index) const {
  if (index < 0 || index >= FormCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return LiveForms()[static_cast<std::size_t>(index)];
}

TForm* TVisualScreen::ActiveForm() const {
  QWidget* w = QApplication::activeWindow();
  // Null also when the active window belongs to something other than a form, such as one of the
  // toolkit's own dialogs.
  return w ? dynamic_cast<TForm*>(detail::ControlOf(w)) : nullptr;
}

TVisualScreen* VisualScreen() {
  static TVisualScreen screen;
  return &screen;
}

// --- The application -----------------------------------------------------------------------

void InitVisualApplication(int& argc, char** argv) {
  AppState& a = App();
  // A QApplication that already exists is used but not owned; a.Qt then stays empty and
  // DoneVisualApplication leaves that object alone.
  if (!QApplication::instance()) a.Qt = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  a.Terminated = false;
  if (!a.Owner) a.Owner = std::make_unique<TComponent>(nullptr);
  Application()->SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  // Calls posted from other threads (the office's events) run from Qt's loop; invokeMethod
  // with a queued connection is safe from any thread.
  Application()->SetPostedCallWaker([] {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [] { Application()->RunPostedCalls(); }, Qt::QueuedConnection);
  });
  if (!a.StateConnection)
    a.StateConnection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, ApplicationStateChanged);
  // Qt stacks override cursors. The stack is emptied first so that at most one is left, and
  // crDefault leaves none.
  Screen()->OnCursorChange = [](TCursor c) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (c != crDefault) QApplication::setOverrideCursor(QCursor(detail::ToQtCursor(c)));
  };
  detail::InstallDialogSeams();
}

void InitVisualApplication() {
  AppState& a = App();
  a.Argv[0] = a.Arg0.data();
  InitVisualApplication(a.Argc, a.Argv);
}

bool VisualApplicationInitialized() { return QApplication::instance() != nullptr; }

TComponent* ApplicationOwner() {
  AppState& a = App();
  // Made on demand, so components can get their owner before InitVisualApplication has run; that
  // function keeps an owner it finds.
  if (!a.Owner) a.Owner = std::make_unique<TComponent>(nullptr);
  return a.Owner.get();
}

void detail::FormCreated(TForm* form) {
  if (!App().MainForm) App().MainForm = form;
}

TForm* ApplicationMainForm() { return App().MainForm; }
bool MainFormOnTaskBar() { return App().OnTaskBar; }
void SetMainFormOnTaskBar(bool v) { App().OnTaskBar = v; }

void RunApplication() {
  AppState& a = App();
  if (!a.MainForm) return;
  // A termination requested before this point, for instance while the forms were being created,
  // keeps the main form from appearing at all.
  if (!a.Terminated) a.MainForm->Show();
  while (!a.Terminated) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TerminateApplication() {
  App().Terminated = true;
  Wake();
}

bool ApplicationTerminated() { return App().Terminated; }

bool ProcessMessagesUntil(const std::function<bool()>& fn, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the time, so it is asked at least once even with a timeout of
  // 0. It is called on every turn of the loop and should be cheap.
  while (!fn()) {
    if (timer.elapsed() >= timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void DoneVisualApplication() {
  AppState& a = App();
  if (a.Owner) {
    // Every form hears OnDestroy before the first one is deleted, newest first, so a handler can
    // still reach the other forms.
    for (int i = a.Owner->ComponentCount() - 1; i >= 0; --i)
      if (auto* f = dynamic_cast<TForm*>(a.Owner->Components(i))) f->BeforeDestruction();
    // The forms' widgets have to go while the QApplication still exists, so the owner is destroyed
    // well before a.Qt.
    a.Owner.reset();
  }
  a.MainForm = nullptr;
  QObject::disconnect(a.StateConnection);
  a.StateConnection = {};
  Application()->SetMessagePump(nullptr);
  Application()->SetPostedCallWaker(nullptr);
  Screen()->OnCursorChange = nullptr;
  detail::RemoveDialogSeams();
  if (QApplication::instance()) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    // Runs calls that are still queued. A Release whose form has gone with the owner finds it no
    // longer live and does nothing.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  a.Qt.reset();
  a.Terminated = false;
}

// Can be called from any thread: the function is queued and runs later on the application's
// thread, even when posted from that thread itself. Whatever it captures must still be valid then;
// Release shows the pattern with its IsLive test.
void PostCall(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) throw EInvalidOperation(u"No event loop to post to");
  QMetaObject::invokeMethod(app, [fn = std::move(fn)] { detail::Guarded(fn); }, Qt::QueuedConnection);
}

bool ThemeServicesEnabled() { return false; }

// Controls: bounds, alignment, showing state, z-order and input over the toolkit's widgets.
#include "platform/vcl/forms/Controls.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/vcl/forms/Buttons.h"
#include "platform/vcl/forms/Forms.h"
#include "platform/vcl/forms/StdCtrls.h"
#include "platform/vcl/forms/detail/QtBridge.h"

namespace {

// One drag, shared by the functions below. BeginDrag fills it in, MouseMove sets Started once the
// pointer has travelled Threshold pixels, DragTo keeps Target, Accepted and LastPos current, and
// EndDrag clears it. A null Source means that no drag is running, whatever the other fields hold.
// Positions are in screen coordinates, since source and target may lie in different windows. The
// pointers are borrowed, so the TControl destructor removes a dying control from here.
struct DragState {
  TControl* Source = nullptr;
  bool Started = false;
  int Threshold = 5;
  QPoint StartPos;
  TControl* Target = nullptr;
  bool Accepted = false;
  QPoint LastPos;
};

// A single instance serves all controls, so at most one drag runs at a time. Assigning a fresh
// DragState is how a drag is cleared.
DragState& Drag() {
  static DragState d;
  return d;
}

// The last mouse position our widgets reported, in screen coordinates: what a drag started
// from code measures from (the platform's cursor position is not known on every platform).
QPoint& LastMousePos() {
  static QPoint p;
  return p;
}

// Key events pass no buttons, hence the default; their shift state then holds only Shift, Alt and
// Ctrl.
TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton) {
  TShiftState s;
  if (m & Qt::ShiftModifier) s.Include(ssShift);
  if (m & Qt::AltModifier) s.Include(ssAlt);
  if (m & Qt::ControlModifier) s.Include(ssCtrl);
  if (b & Qt::LeftButton) s.Include(ssLeft);
  if (b & Qt::RightButton) s.Include(ssRight);
  if (b & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

// For other buttons it returns false and leaves out unset, so callers must drop the event before
// using it.
bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
  switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
  }
}

// Children are placed inside ClientWidget(), so a windowed control's client coordinates have to be
// measured from that widget to agree with the Left and Top of its children.
QWidget* ClientWidgetOf(const TControl& c) {
  if (const auto* w = dynamic_cast<const TWinControl*>(&c)) return w->ClientWidget();
  return c.Widget();
}

// Goes through the screen position because the event's own coordinates belong to the widget that
// received it, which need not be the client widget.
QPoint ClientPos(const TControl& c, const QMouseEvent& e) {
  return ClientWidgetOf(c)->mapFromGlobal(e.globalPosition().toPoint());
}

// Qt's key codes as the platform's virtual keys; 0 for keys the system never looks at.
std::uint16_t VirtualKeyOf(int key) {
  // Letters, digits and function keys are consecutive in both numberings, so an offset is enough:
  // Qt::Key_C is two past Key_A and gives 'C'. Function keys above F12 fall through to 0.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint16_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint16_t>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<std::uint16_t>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // The key that carries "=" and "+", and the one that carries "-", whichever is typed.
    case Qt::Key_Plus:
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    default: return 0;
  }
}

// The accelerator of a caption ("印刷 (&P)" -> 'P'), upper case; 0 without one.
char16_t AcceleratorOf(const String& caption) {
  // The bound leaves out the last character, so a trailing "&" is no accelerator. A doubled "&&"
  // stands for the character itself and is skipped as a pair: "A && B &c" gives 'C'.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    char16_t c = caption[i + 1];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return c;
  }
  return 0;
}

// Alt+letter runs the enabled, showing button whose caption carries that accelerator.
bool RunAccelerator(TWinControl& root, char16_t key) {
  // Searches depth first in z-order from the back, and the first match wins. A hidden or disabled
  // container is skipped with everything in it. The search ends right after Click, because the
  // handler may have changed the list being walked.
  for (int i = 0; i < root.ControlCount(); ++i) {
    TControl* c = root.Controls(i);
    if (!c->Showing() || !c->Enabled()) continue;
    if ((dynamic_cast<TSpeedButton*>(c) || dynamic_cast<TButton*>(c)) && AcceleratorOf(c->Caption()) == key) {
      c->Click();
      return true;
    }
    if (auto* w = dynamic_cast<TWinControl*>(c); w && RunAccelerator(*w, key)) return true;
  }
  return false;
}

// Clears the back pointer in w and in the widgets at any depth below it, but only where it names
// c; hosts of other controls keep theirs. From then on ControlOf passes over the cleared hosts and
// goes on to the parent widget.
void DetachHosts(QWidget* w, const TControl* c) {
  if (!w) return;
  if (auto* h = dynamic_cast<detail::HostBase*>(w); h && h->Control == c) h->Control = nullptr;
  for (QWidget* child : w->findChildren<QWidget*>())
    if (auto* h = dynamic_cast<detail::HostBase*>(child); h && h->Control == c) h->Control = nullptr;
}

}  // namespace

namespace detail {

// Climbs from any widget, such as an inner part of a composite one, to the nearest host that still
// has a control. Null comes back for a null widget or when no such host is above it.
TControl* ControlOf(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (const auto* h = dynamic_cast<const HostBase*>(w); h && h->Control) return h->Control;
  return nullptr;
}

void RequireApplication() {
  if (!QApplication::instance()) throw EInvalidOperation(u"Controls need the visual application (InitVisualApplication)");
}

}  // namespace detail

// --- TControl ------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner, QWidget* widget) : TComponent(AOwner), FWidget(widget) {
  // Changes made directly on the font object reach the widget only through this hook.
  FFont.OnChange = [this](TObject*) { FontChanged(); };
  FWidget->hide();
}

TControl::~TControl() {
  DragState& d = Drag();
  // If the source dies the whole drag is dropped, without an OnEndDrag. If only the target dies,
  // the drag goes on and DragTo finds a new one.
  if (d.Source == this) d = DragState();
  if (d.Target == this) d.Target = nullptr;
  // Hosts are detached first, so that events Qt sends while the widget is taken down find no
  // control. Leaving the parent comes next, as it may realign the siblings, and the widget goes
  // last.
  DetachHosts(FWidget, this);
  if (FParent) FParent->RemoveControl(this);
  delete FWidget;
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  // Walks up from the new parent to refuse a cycle, before anything has changed: on the exception
  // the control is still where it was.
  for (TControl* p = AParent; p; p = p->FParent)
    if (p == this) throw EInvalidOperation(u"A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  FParent = AParent;
  // QWidget::setParent hides the widget and can turn a window into a child or back. Both
  // ApplyBounds and ApplyVisibility depend on isWindow(), so they have to run again after it.
  FWidget->setParent(AParent ? AParent->ClientWidget() : nullptr);
  if (AParent) AParent->InsertControl(this);
  ApplyBounds();
  ApplyVisibility();
  UpdateShowing();
  if (AParent) AParent->ChildChanged(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  if (AWidth != FWidth || AHeight != FHeight) {
    int w = AWidth, h = AHeight;
    // The handler may alter the size or refuse it. A refusal keeps the old size but not the old
    // position: a control at (0, 0, 100, 50) asked for (10, 0, 200, 50) ends at (10, 0, 100, 50).
    if (CanResize(w, h)) {
      AWidth = std::max(0, w);
      AHeight = std::max(0, h);
    } else {
      AWidth = FWidth;
      AHeight = FHeight;
    }
  }
  SetBoundsUnchecked(ALeft, ATop, AWidth, AHeight);
}

void TControl::SetBoundsUnchecked(int ALeft, int ATop, int AWidth, int AHeight) {
  // Besides saving work, this ends the chain of layouts: a control that is already in place
  // reports nothing to its parent.
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool sized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  ApplyBounds();
  if (sized) {
    // Children are laid out before Resize, so an OnResize handler sees them in their new places.
    // The parent hears last; if the change came from its own layout pass, ChildChanged ignores the
    // call.
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->Realign();
    Resize();
  }
  if (FParent) FParent->ChildChanged(this);
}

void TControl::DetachWidget() { DetachHosts(FWidget, this); }

void TControl::ApplyBounds() {
  // A counter rather than a flag, since these calls can nest. Done lowers it on every way out,
  // exceptions included.
  ++FApplyingBounds;
  struct Done {
    int& n;
    ~Done() { --n; }
  } done{FApplyingBounds};
  if (FWidget->isWindow()) {
    // A window's bounds are its frame's; the widget's size is the client area.
    const QRect frame = FWidget->frameGeometry(), inner = FWidget->geometry();
    const int dw = frame.width() - inner.width(), dh = frame.height() - inner.height();
    // move() places the frame while resize() sets the area inside it, so the frame's thickness
    // comes off the size. With a frame of 816 x 639 around 800 x 600, a width of 500 gives a
    // widget 484 wide.
    FWidget->move(FLeft, FTop);
    FWidget->resize(std::max(0, FWidth - dw), std::max(0, FHeight - dh));
  } else {
    FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
  }
}

TPoint TControl::ClientToScreen(TPoint p) const {
  const QPoint g = ClientWidgetOf(*this)->mapToGlobal(QPoint(p.X, p.Y));
  return {g.x(), g.y()};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  const QPoint l = ClientWidgetOf(*this)->mapFromGlobal(QPoint(p.X, p.Y));
  return {l.x(), l.y()};
}

void TControl::SetAlign(TAlign v) {
  if (v == FAlign) return;
  FAlign = v;
  if (FParent) FParent->ChildChanged(this);
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  ApplyVisibility();
  UpdateShowing();
  if (FParent) FParent->ChildChanged(this);
}

void TControl::Show() { SetVisible(true); }

void TControl::ApplyVisibility() {
  // A child widget only gets its own Visible flag, as Qt keeps it off the screen while a parent is
  // hidden. A window has no such parent to follow, so it uses the computed showing state.
  if (FWidget->isWindow())
    FWidget->setVisible(FShowing);
  else
    FWidget->setVisible(FVisible);
}

// Visible is what the control asks for; showing also needs a parent that is showing. By this rule
// a control without a parent does not show, even with Visible set.
bool TControl::ComputeShowing() const { return FVisible && FParent != nullptr && FParent->FShowing; }

void TControl::UpdateShowing() {
  const bool showing = ComputeShowing();
  if (showing == FShowing) return;
  // Stored before the call, so that ShowingChanged and whatever it runs already read the new
  // state. It is called only when the state really changes.
  FShowing = showing;
  ShowingChanged();
}

void TControl::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  EnabledChanged();
}

void TControl::EnabledChanged() { FWidget->setEnabled(FEnabled); }

void TControl::SetCaption(const String& v) {
  if (v == FCaption) return;
  FCaption = v;
  CaptionChanged();
}

void TControl::CaptionChanged() { FWidget->update(); }

void TControl::SetHint(const String& v) {
  FHint = v;
  FWidget->setToolTip(detail::ToQString(v));
}

void TControl::SetShowHint(bool v) { FShowHint = v; }

void TControl::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  ColorChanged();
}

void TControl::ColorChanged() { FWidget->update(); }

void TControl::FontChanged() {
  FWidget->setFont(detail::ToQFont(FFont));
  QPalette pal = FWidget->palette();
  const QColor text = detail::ToQColor(FFont.Color());
  // Widgets take their text colour from different palette roles depending on their kind, so all
  // three are set. TStatusBar::Paint reads WindowText.
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::ButtonText, text);
  pal.setColor(QPalette::Text, text);
  FWidget->setPalette(pal);
  FWidget->update();
}

void TControl::SetCursor(TCursor v) {
  FCursor = v;
  // With the cursor unset, Qt shows the one of the parent widget.
  if (v == crDefault)
    FWidget->unsetCursor();
  else
    FWidget->setCursor(detail::ToQtCursor(v));
}

void TControl::BringToFront() {
  if (FParent) {
    auto& list = FParent->FControls;
    // FControls runs from back to front, and ControlAtPos relies on that. The list and the widget
    // stacking therefore have to be changed together, here and in SendToBack.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
  }
  if (!FWidget->isWindow()) {
    FWidget->raise();
  } else if (FWidget->isVisible()) {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) FWidget->raise();
    FWidget->activateWindow();
  }
}

void TControl::SendToBack() {
  if (FParent) {
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
  }
  FWidget->lower();
}

// Only schedules a paint, and Qt merges several requests into one. Update paints before it
// returns.
void TControl::Invalidate() { FWidget->update(); }

void TControl::Update() {
  if (FWidget->isVisible()) FWidget->repaint();
}

void TControl::Paint(QPainter&) {}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

// The result tells ControlAccess::Wheel whether to stop here or offer the wheel to the parent.
// Without a handler it is false.
bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

bool TControl::CanResize(int& NewWidth, int& NewHeight) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, NewWidth, NewHeight, resize);
  return resize;
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // A control with a handler accepts unless the handler says otherwise; one without a handler
  // refuses.
  Accept = static_cast<bool>(OnDragOver);
  if (OnDragOver) OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

namespace {

void DragTo(const QPoint& global) {
  DragState& d = Drag();
  d.LastPos = global;
  TControl* target = FindControlAtPos({global.x(), global.y()});
  // The old target is told that the drag has left, in its own coordinates, and its answer is
  // ignored. Accepted is cleared so that its earlier consent cannot carry over to the next target.
  if (target != d.Target && d.Target) {
    TControl* old = d.Target;
    const TPoint p = old->ScreenToClient({global.x(), global.y()});
    bool ignored = false;
    if (old->OnDragOver) old->OnDragOver(old, d.Source, p.X, p.Y, dsDragLeave, ignored);
    d.Accepted = false;
  }
  // Has to be worked out before Target is overwritten. Going from A to B sends A a dsDragLeave and
  // B a dsDragEnter; the next move over B is a dsDragMove.
  const TDragState state = target != d.Target ? dsDragEnter : dsDragMove;
  d.Target = target;
  if (!target) return;
  const TPoint p = target->ScreenToClient({global.x(), global.y()});
  bool accept = static_cast<bool>(target->OnDragOver);
  if (target->OnDragOver) target->OnDragOver(target, d.Source, p.X, p.Y, state, accept);
  // The handler may have ended the drag.
  if (Drag().Source) Drag().Accepted = accept;
}

}  // namespace

void TControl::BeginDrag(bool Immediate, int Threshold) {
  DragState& d = Drag();
  // A second drag is ignored while one is running.
  if (d.Source) return;
  d = DragState();
  d.Source = this;
  d.Threshold = Threshold < 0 ? 5 : Threshold;
  // Measures from the last reported mouse position. In an OnMouseDown handler that is the press
  // itself, because MousePress records it before calling the handler. A drag that is not immediate
  // then waits for MouseMove to see enough travel.
  d.StartPos = LastMousePos();
  d.Started = Immediate;
  if (Immediate) DragTo(d.StartPos);
}

void TControl::EndDrag(bool Drop) {
  if (Drag().Source != this) return;
  // Works on a copy and clears the shared state before any handler runs. Handlers then see
  // Dragging() as false, may begin a new drag, and cannot end this one twice.
  const DragState d = Drag();
  Drag() = DragState();
  TControl* target = nullptr;
  TPoint p;
  // A drop needs a drag that really started and a target that accepted last. Otherwise OnEndDrag
  // gets a null target, which is how the source learns that nothing was dropped.
  if (Drop && d.Started && d.Target && d.Accepted) {
    target = d.Target;
    p = target->ScreenToClient({d.LastPos.x(), d.LastPos.y()});
    target->DragDrop(this, p.X, p.Y);
  }
  if (OnEndDrag) OnEndDrag(this, target, p.X, p.Y);
}

bool TControl::Dragging() const { return Drag().Source == this; }

// --- TWinControl ---------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner, widget) {
  widget->setAutoFillBackground(true);
  // The automatic background fill paints with the palette, so the initial colour has to be put
  // there once; later changes come through SetColor.
  ColorChanged();
}

void TWinControl::ColorChanged() {
  QPalette pal = Widget()->palette();
  pal.setColor(QPalette::Window, detail::ToQColor(Color()));
  pal.setColor(QPalette::Button, detail::ToQColor(Color()));
  Widget()->setPalette(pal);
  Widget()->update();
}

TWinControl::~TWinControl() {
  DetachHosts(Widget(), this);
  // The children stay with their owners; they only lose their place here.
  const std::vector<TControl*> children = FControls;
  for (TControl* c : children) {
    c->FParent = nullptr;
    c->FShowing = false;
    c->FWidget->hide();
    c->FWidget->setParent(nullptr);
  }
  FControls.clear();
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FControls[static_cast<std::size_t>(index)];
}

TControl* TWinControl::ControlAtPos(TPoint p, bool AllowDisabled) const {
  // Runs from the end of the list, so the topmost control wins. Right and bottom edges are
  // exclusive: Left 10 with Width 20 covers 10 to 29. Only direct children are considered.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
    if (p.X >= c->Left() && p.X < c->Left() + c->Width() && p.Y >= c->Top() && p.Y < c->Top() + c->Height()) return c;
  }
  return nullptr;
}

void TWinControl::InsertControl(TControl* c) {
  // The end of the list is the front, and raise() puts the widget in the matching place.
  FControls.push_back(c);
  c->FWidget->raise();
}

void TWinControl::RemoveControl(TControl* c) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), c), FControls.end());
  c->FParent = nullptr;
  // Only an aligned child gives back space when it leaves. The widget's parent is not touched
  // here; SetParent and the destructors see to that.
  if (c->Align() != alNone) Realign();
}

void TWinControl::ChildChanged(TControl* child) {
  // AlignControls moves children, and each move reports back here. Without this test every layout
  // step would start another layout.
  if (FAligning) return;
  const auto* form = dynamic_cast<const TForm*>(child);
  if (child->Align() != alNone || (form && form->WindowState() == wsMaximized)) Realign();
}

void TWinControl::Realign() {
  if (FAligning) return;
  FAligning = true;
  try {
    AlignControls();
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::AlignControls() {
  const int cw = ClientWidth(), ch = ClientHeight();
  // Anchored children follow the parent's edges they are anchored to.
  if (FAlignedWidth >= 0 && (cw != FAlignedWidth || ch != FAlignedHeight)) {
    const int dw = cw - FAlignedWidth, dh = ch - FAlignedHeight;
    // Walks a copy, because SetBounds runs handlers that may add or remove children.
    for (TControl* c : std::vector<TControl*>(FControls)) {
      if (c->Align() != alNone) continue;
      int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
      const TAnchors a = c->Anchors();
      // Anchored to both sides a control stretches, to the right side alone it moves. When the
      // parent goes from 400 to 450, dw is 50: the first gets 50 wider, the second has its Left
      // raised by 50. Without akRight nothing changes across.
      if (a.Contains(akRight)) (a.Contains(akLeft) ? w : l) += dw;
      if (a.Contains(akBottom)) (a.Contains(akTop) ? h : t) += dh;
      c->SetBounds(l, t, w, h);
    }
  }
  FAlignedWidth = cw;
  FAlignedHeight = ch;

  TRect r = AdjustClientRect();
  const TRect whole = r;
  // The order decides who gets the corners: top and bottom take the full width, left and right
  // share the height between them, and alClient gets the rest. In 300 x 200 with a top of 20, a
  // bottom of 19 and a left of 50, the client control covers (50, 20) to (300, 181).
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> group;
    for (TControl* c : FControls)
      if (c->Visible() && c->Align() == kind) group.push_back(c);
    // Within one edge, the controls keep the order they stand in.
    std::stable_sort(group.begin(), group.end(), [kind](TControl* a, TControl* b) {
      switch (kind) {
        case alTop: return a->Top() < b->Top();
        case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
        case alLeft: return a->Left() < b->Left();
        case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
        default: return false;
      }
    });
    for (TControl* c : group) {
      switch (kind) {
        case alTop:
          c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
          // Reads the height after SetBounds, since CanResize may have changed it. The min keeps
          // the remaining area from turning inside out when the controls need more room than there
          // is; the other edges do likewise.
          r.Top = std::min(r.Bottom, r.Top + c->Height());
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
          r.Bottom = std::max(r.Top, r.Bottom - c->Height());
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
          r.Left = std::min(r.Right, r.Left + c->Width());
          break;
        case alRight:
          c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
          r.Right = std::max(r.Left, r.Right - c->Width());
          break;
        default: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
      }
    }
  }
  // A maximised form inside a parent fills the parent's client area.
  for (TControl* c : FControls)
    if (auto* f = dynamic_cast<TForm*>(c); f && f->Align() == alNone && f->WindowState() == wsMaximized)
      f->SetBounds(whole.Left, whole.Top, whole.Width(), whole.Height());
}

void TWinControl::UpdateShowing() {
  const bool before = FShowing;
  const bool showing = ComputeShowing();
  if (showing == before) return;
  const std::vector<TControl*> children = FControls;
  if (showing) {
    // Children first, then this control, as the platform's windows appear.
    FShowing = true;
    for (TControl* c : children) c->UpdateShowing();
    // The children's ComputeShowing reads this flag, so it was raised for them in advance. It goes
    // back to false so that TControl::UpdateShowing still sees a change and calls ShowingChanged.
    FShowing = false;
    TControl::UpdateShowing();
  } else {
    // Hiding runs the other way round: this control's flag must be false before the children work
    // out theirs.
    TControl::UpdateShowing();
    for (TControl* c : children) c->UpdateShowing();
  }
}

void TWinControl::SetTabStop(bool v) {
  FTabStop = v;
  // StrongFocus takes the focus by Tab and by click; without a tab stop a click still gives it.
  Widget()->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const { return Widget()->hasFocus(); }

bool TWinControl::CanFocus() const {
  // A hidden or disabled parent blocks the focus as well, so the whole chain up to the top is
  // checked.
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

// --- TGraphicControl -----------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner, widget) {
  FGraphic = true;
  // It never takes the focus, so clicking it leaves the keyboard with the control that had it.
  widget->setFocusPolicy(Qt::NoFocus);
}

void TGraphicControl::EnabledChanged() {
  // The platform hands a disabled graphic control's mouse input to the control beneath it.
  Widget()->setAttribute(Qt::WA_TransparentForMouseEvents, !Enabled());
  Widget()->update();
}

// --- Lookups -------------------------------------------------------------------------------

TForm* GetParentForm(const TControl* control) {
  TForm* form = nullptr;
  for (const TControl* c = control; c; c = c->Parent())
    if (auto* f = dynamic_cast<TForm*>(const_cast<TControl*>(c))) form = f;
  return form;
}

TControl* FindControlAtPos(TPoint screenPos) {
  const QPoint g(screenPos.X, screenPos.Y);
  std::vector<QWidget*> windows;
  // The active window is tried first, then the forms from the end of the screen's list. The active
  // one may come up twice, which does no harm.
  if (QWidget* active = QApplication::activeWindow()) windows.push_back(active);
  for (int i = VisualScreen()->FormCount() - 1; i >= 0; --i) {
    QWidget* w = VisualScreen()->Forms(i)->Widget();
    if (w->isWindow()) windows.push_back(w);
  }
  for (QWidget* w : windows) {
    // geometry() leaves out the window frame, so a point on a title bar does not hit that window.
    // The first window containing the point settles the answer, and windows behind it are not
    // searched.
    if (!w->isVisible() || !w->geometry().contains(g)) continue;
    QWidget* hit = w->childAt(w->mapFromGlobal(g));
    return detail::ControlOf(hit ? hit : w);
  }
  return nullptr;
}

TWinControl* FindVCLWindow(TPoint screenPos) {
  // A graphic control under the point gives way to its nearest windowed parent.
  for (TControl* c = FindControlAtPos(screenPos); c; c = c->Parent())
    if (auto* w = dynamic_cast<TWinControl*>(c)) return w;
  return nullptr;
}

bool LockWindowUpdate(void* windowHandle) {
  // Only one widget can be locked at a time. The QPointer turns null if that widget is destroyed,
  // which frees the lock by itself.
  static QPointer<QWidget> locked;
  if (!windowHandle) {
    if (locked) locked->setUpdatesEnabled(true);
    locked = nullptr;
    return true;
  }
  if (locked) return false;
  // Handles are our widgets: only a live control's is taken.
  for (int i = 0; i < VisualScreen()->FormCount(); ++i) {
    QWidget* form = VisualScreen()->Forms(i)->Widget();
    QWidget* w = form == windowHandle ? form : nullptr;
    if (!w)
      for (QWidget* child : form->findChildren<QWidget*>())
        if (child == windowHandle) w = child;
    if (!w) continue;
    locked = w;
    w->setUpdatesEnabled(false);
    return true;
  }
  return false;
}

// --- What the widgets report ---------------------------------------------------------------

namespace detail {

void ControlAccess::Paint(TControl& c, QPainter& p) { c.Paint(p); }

void ControlAccess::MousePress(TControl& c, QMouseEvent& e) {
  // Recorded before the button is checked, so the position stays current even for presses that are
  // dropped below.
  LastMousePos() = e.globalPosition().toPoint();
  TMouseButton b;
  if (!ButtonOf(e.button(), b)) return;
  const QPoint p = ClientPos(c, e);
  // Arms the click that MouseRelease completes. It is set before MouseDown, so that a drag ended
  // inside the handler does not matter to the order of press and release.
  if (b == mbLeft && c.FClickEvents) c.FClicked = true;
  c.MouseDown(b, ShiftOf(e.modifiers(), e.buttons()), p.x(), p.y());
}

void ControlAccess::MouseDouble(TControl& c, QMouseEvent& e) {
  LastMousePos() = e.globalPosition().toPoint();
  TMouseButton b;
  if (!ButtonOf(e.button(), b)) return;
  const QPoint p = ClientPos(c, e);
  // Qt sends this in place of the second press, and FClicked is not armed here. A double click
  // therefore gives one Click and one DblClick, not a second Click on the last release.
  if (b == mbLeft && c.FClickEvents) c.DblClick();
  c.MouseDown(b, ShiftOf(e.modifiers(), e.buttons()) + TShiftState{ssDouble}, p.x(), p.y());
}

void ControlAccess::MouseMove(TControl& c, QMouseEvent& e) {
  const QPoint g = e.globalPosition().toPoint();
  LastMousePos() = g;
  DragState& d = Drag();
  if (d.Source == &c) {
    // The distance is the sum of both axes: 3 across and 2 down reach a threshold of 5. Until then
    // the source goes on getting ordinary MouseMove calls, afterwards none.
    if (!d.Started && (g - d.StartPos).manhattanLength() >= d.Threshold) d.Started = true;
    if (d.Started) {
      DragTo(g);
      return;
    }
  }
  const QPoint p = ClientPos(c, e);
  c.MouseMove(ShiftOf(e.modifiers(), e.buttons()), p.x(), p.y());
}

void ControlAccess::MouseRelease(TControl& c, QMouseEvent& e) {
  const QPoint g = e.globalPosition().toPoint();
  LastMousePos() = g;
  TMouseButton b;
  if (!ButtonOf(e.button(), b)) return;
  if (Drag().Source == &c && b == mbLeft) {
    const bool started = Drag().Started;
    // Brings the target and its answer up to the release point, so the drop does not go by the
    // last move. Its handler may end the drag itself, in which case EndDrag finds another source
    // and returns.
    if (started) DragTo(g);
    c.EndDrag(started);
    // A drag that never started also gives up its click, but its MouseUp still follows below.
    c.FClicked = false;
    if (started) return;
  }
  const QPoint p = ClientPos(c, e);
  const bool clicked = b == mbLeft && c.FClicked;
  c.FClicked = false;
  c.MouseUp(b, ShiftOf(e.modifiers(), e.buttons()), p.x(), p.y());
  // The release must fall within the control's size, so moving off it before letting go cancels
  // the click.
  if (clicked && p.x() >= 0 && p.y() >= 0 && p.x() < c.Width() && p.y() < c.Height()) c.Click();
}

void ControlAccess::Wheel(TControl& c, QWheelEvent& e) {
  const int delta = e.angleDelta().y();
  // A purely horizontal turn has no vertical part and is dropped.
  if (delta == 0) return;
  const QPoint g = e.globalPosition().toPoint();
  // The window's focused control hears the wheel first; what it leaves goes to its parents.
  QWidget* window = c.Widget()->window();
  TControl* start = nullptr;
  if (QWidget* f = QApplication::focusWidget(); f && f->window() == window) start = ControlOf(f);
  if (!start) start = ControlOf(window);
  const TShiftState shift = ShiftOf(e.modifiers(), e.buttons());
  for (TControl* t = start; t; t = t->Parent())
    if (t->DoMouseWheel(shift, delta, {g.x(), g.y()})) return;
}

// Who hears a key: the control with the focus, or the window when nothing in it has the focus.
// The widgets' parents only see the key pass by.
static TControl* KeyTarget(const TControl& c) {
  QWidget* window = c.Widget()->window();
  QWidget* f = QApplication::focusWidget();
  return f && f->window() == window ? ControlOf(f) : ControlOf(window);
}

bool ControlAccess::KeyPress(TControl& c, QKeyEvent& e) {
  // Qt offers an unhandled key to the parent widgets in turn. Answering only for the target keeps
  // the handlers from running again at each level.
  if (KeyTarget(c) != &c) return false;
  auto* wc = dynamic_cast<TWinControl*>(&c);
  if (!wc) return false;
  std::uint16_t key = VirtualKeyOf(e.key());
  const TShiftState shift = ShiftOf(e.modifiers());
  TForm* form = GetParentForm(wc);
  if (key != 0) {
    // The form hears a key before the control does, and the test against wc keeps a focused form
    // from hearing it twice. Handlers get key by reference: setting it to 0 uses the key up, and
    // nothing later sees it.
    if (form && form != wc && form->KeyPreview() && form->OnKeyDown) {
      form->OnKeyDown(form, key, shift);
      if (key == 0) return true;
    }
    if (wc->OnKeyDown) {
      wc->OnKeyDown(wc, key, shift);
      if (key == 0) return true;
    }
    if (shift.Contains(ssAlt) && form && key >= 'A' && key <= 'Z' && RunAccelerator(*form, static_cast<char16_t>(key)))
      return true;
  }
  const QString text = e.text();
  // Only a single UTF-16 unit typed without Ctrl or Alt counts as a character. As with key above,
  // a handler sets ch to 0 to swallow it, and what the form changes is what the control receives.
  if (text.size() == 1 && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
    char16_t ch = text.at(0).unicode();
    if (form && form != wc && form->KeyPreview() && form->OnKeyPress) {
      form->OnKeyPress(form, ch);
      if (ch == 0) return true;
    }
    if (wc->OnKeyPress) {
      wc->OnKeyPress(wc, ch);
      if (ch == 0) return true;
    }
  }
  return false;
}

bool ControlAccess::KeyRelease(TControl& c, QKeyEvent& e) {
  if (KeyTarget(c) != &c) return false;
  auto* wc = dynamic_cast<TWinControl*>(&c);
  if (!wc) return false;
  std::uint16_t key = VirtualKeyOf(e.key());
  if (key == 0) return false;
  const TShiftState shift = ShiftOf(e.modifiers());
  TForm* form = GetParentForm(wc);
  if (form && form != wc && form->KeyPreview() && form->OnKeyUp) {
    form->OnKeyUp(form, key, shift);
    if (key == 0) return true;
  }
  if (wc->OnKeyUp) wc->OnKeyUp(wc, key, shift);
  // Reports the release as used only if a handler set key to 0.
  return key == 0;
}

void ControlAccess::Enter(TControl& c) { c.MouseEnter(); }
void ControlAccess::Leave(TControl& c) { c.MouseLeave(); }

void ControlAccess::PlatformGeometry(TControl& c) {
  if (auto* f = dynamic_cast<TForm*>(&c)) f->PlatformGeometryChanged();
}

bool ControlAccess::CloseRequest(TControl& c) {
  // A close request takes the same route as the system command, and the form's answer is passed
  // back.
  if (auto* f = dynamic_cast<TForm*>(&c)) return f->SystemCommand(SC_CLOSE);
  return false;
}

void ControlAccess::WindowStateChange(TControl& c) {
  if (auto* f = dynamic_cast<TForm*>(&c)) f->PlatformStateChanged();
}

void ControlAccess::Activation(TControl& c, bool active) {
  auto* f = dynamic_cast<TForm*>(&c);
  // Only forms have activation events; other controls are passed over.
  if (!f) return;
  if (active && f->OnActivate) f->OnActivate(f);
  if (!active && f->OnDeactivate) f->OnDeactivate(f);
}

}  // namespace detail

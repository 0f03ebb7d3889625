/*
 * Answers the platform's window, focus, key, message and hook calls for two kinds of handle: the
 * forms and controls of this program, and records that stand for the office's windows. A call goes
 * through Enter, which brings the toolkit side and the records up to date, then asks Office for a
 * record or OurControl for a control and takes the matching branch. Keys and clicks come in from
 * InputFilter here and from the office in Office.cpp; both update one key table and then run the
 * newest hook. Posted messages wait in the application's call queue with a snapshot of the keys.
 * The records are guarded by gLock, the hook list and the map of top-level X windows by locks of
 * their own.
 */
#include "platform/windows/WindowCalls.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/vcl/forms/Forms.h"
#include "platform/windows/detail/State.h"
#include "platform/windows/detail/X11.h"

namespace harbor::windows {

// Guards gApps, gOfficeWindows and the fields of their records. It has to be recursive: Office
// calls IsOfficeWindow with it held, IsWindowVisible calls itself for the host window, and Die
// kills records inside its own locked block.
std::recursive_mutex gLock;
// An application whose connection went stays in the list with Dead set, so whoever walks the list
// tests Dead first. Callbacks and posted calls keep the bare pointer and rely on that.
std::vector<OfficeApp*> gApps;

namespace {

// A record's address is its handle. Were a dead record freed, a later window could get the same
// address, and a caller's old handle would then match the wrong window.
std::vector<OfficeWindow*> gOfficeWindows;  // every record ever made (live ones have !Dead)

// ---- our windows ----

TControl* FindIn(TWinControl* c, const void* h) {
  // h is only compared, not read through, so a stale or foreign handle does no more than find
  // nothing. The control itself is tried before its children, depth first, and children that are
  // not windowed controls are passed over.
  if (c->Handle() == h) return c;
  for (int i = 0; i < c->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(c->Controls(i)))
      if (TControl* found = FindIn(w, h)) return found;
  return nullptr;
}


// Top-level forms' X windows, kept by the GUI thread for the queries of other threads.
std::mutex gTopLock;
std::map<Xid, HWND> gTopWindows;
// The active form as the last activation event left it, null when the active window is no form.
// GetForegroundWindow falls back on it off the GUI thread, where the widgets may not be asked.
std::atomic<HWND> gQtActive{nullptr};
// Zero until EnsureGui has run on the GUI thread; GuiThreadId answers with the process id until
// then.
std::atomic<DWORD> gGuiTid{0};

// The kernel's thread id, not a library handle: on Linux the main thread's id equals the process
// id, which OnGuiThread and GuiThreadId count on.
DWORD ThisThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

// Builds a fresh map and swaps it in, so closed forms drop out and another thread waits for the
// swap alone, not for the walk over the forms.
void NoteTopWindows() {
  if (!QApplication::instance() || !OnGuiThread()) return;
  std::map<Xid, HWND> tops;
  for (int i = 0; i < VisualScreen()->FormCount(); ++i) {
    TForm* f = VisualScreen()->Forms(i);
    QWidget* w = f->Widget();
    // winId() makes the native window when there is none yet, so a form without one is passed over
    // here instead of getting one as a side effect.
    if (w->isWindow() && w->testAttribute(Qt::WA_WState_Created) && w->windowHandle())
      tops[static_cast<Xid>(w->winId())] = f->Handle();
  }
  std::lock_guard g(gTopLock);
  gTopWindows.swap(tops);
}

HWND TopWindowOf(Xid x) {
  std::lock_guard g(gTopLock);
  auto it = gTopWindows.find(x);
  return it == gTopWindows.end() ? nullptr : it->second;
}

// ---- the message queue ----

thread_local const KeyTable* tKeys = nullptr;
// One byte per virtual key: 0x80 while it is down, 0x01 the toggle that changes with each new
// press. Atomic because the office's keys are recorded on the thread the office calls on, while
// others read.
std::atomic<std::uint8_t> gKeys[256];

// A posted message with the keys as they stood at posting: a handler that asks for Ctrl sees it
// down even if the user let go before the message was delivered.
struct Queued {
  HWND Window;
  TMessage Message;
  KeyTable Keys;
};

// The handle is looked up again at delivery, since the form may have gone while the message
// waited; then, or when it belongs to a control that is no form, the message is dropped. The
// result goes nowhere, as nobody waits for it.
void Deliver(Queued& q) {
  KeyStateScope scope(&q.Keys);
  if (auto* f = dynamic_cast<TForm*>(OurControl(q.Window))) f->WndProc(q.Message);
}

// ---- hooks ----

// A hook's handle is a number that is never given out again, not the address of its record:
// a caller still holding a handle after unhooking cannot reach another hook, and unhooked
// records are freed at once (a form hooks and unhooks around every office dialog).
struct Hook {
  // Zero means no hook, which is how NextHook says that the chain has ended; ids given out start
  // at 1.
  std::uintptr_t Id = 0;
  int Kind = 0;
  HOOKPROC Proc = nullptr;
};

// Held while the list is searched or changed, not while a procedure runs. NextHook hands back a
// copy, so a procedure may hook, unhook or call on without blocking itself.
std::mutex gHooksLock;
std::vector<Hook> gHooks;  // newest first
std::uintptr_t gLastHookId = 0;

std::uintptr_t IdOf(HHOOK h) { return reinterpret_cast<std::uintptr_t>(h); }

// The first hook of `kind` after the one with `after` (0: from the newest); none if `after`
// is not hooked (any more).
Hook NextHook(int kind, std::uintptr_t after) {
  // With the list {3: mouse, 2: keyboard, 1: keyboard}, asking for keyboard after 0 gives hook 2,
  // after 2 gives hook 1, and after 1 gives the empty hook.
  std::lock_guard g(gHooksLock);
  auto it = gHooks.begin();
  if (after) {
    it = std::find_if(gHooks.begin(), gHooks.end(), [after](const Hook& h) { return h.Id == after; });
    if (it == gHooks.end()) return {};
    ++it;
  }
  for (; it != gHooks.end(); ++it)
    if (it->Kind == kind) return *it;
  return {};
}

// ---- the toolkit's events ----

int VkOfQtKey(int key) {
  // Virtual key codes of letters and digits are their upper-case character codes, so Key_C becomes
  // 'A' + 2 = 'C'. The function keys run on from VK_F1 in the same way: Key_F5 is VK_F1 + 4.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    // Qt reports Shift+Tab as a key of its own; here it is Tab again, and the Shift is seen in the
    // key state.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    // Zero stands for a key without a virtual key here: it refreshes the modifiers, but is neither
    // recorded nor shown to the hooks.
    default: return 0;
  }
}

// Installed on the application object, so it sees an event before its target does. A keyboard hook
// can hold a key back from the forms; mouse events are reported to the hooks and always go on.
class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* target, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: return Key(target, static_cast<QKeyEvent*>(e));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: Mouse(target, static_cast<QMouseEvent*>(e)); return false;
      case QEvent::WindowActivate:
        // Activation events can reach child widgets as well as the window; counting the window
        // alone keeps the work to one round per change.
        if (target->isWidgetType() && static_cast<QWidget*>(target)->isWindow()) {
          // Has to come first: it sets gQtActive, which the next line hands on as the form whose
          // embedded office frame may need the keyboard back.
          Activation();
          OfficeKeepFocus(gQtActive.load());
        }
        return false;
      case QEvent::WindowDeactivate:
      case QEvent::Show:
      // Showing a form or giving it a new native window changes its X id, so the map used by
      // TopWindowOf must be rebuilt even though the active form may be the same.
      case QEvent::WinIdChange:
        if (target->isWidgetType() && static_cast<QWidget*>(target)->isWindow()) Activation();
        return false;
      default: return false;
    }
  }

 private:
  // An event travels from its window to a widget and up the parents while they ignore it:
  // the hooks see it once. Two events alike in every field (made one after the other at one
  // address, with no time) are still two: the second starts over, not further up.
  static bool FurtherOn(const QObject* from, const QObject* to) {
    // Says whether `to` lies further along the event's way than `from`: a proper ancestor of a
    // widget, or a widget inside the native window the event came from. The same target twice is
    // not further on, and a target destroyed meanwhile arrives as null and gives false.
    if (!from || !to || !to->isWidgetType()) return false;
    const auto* w = static_cast<const QWidget*>(to);
    if (from->isWidgetType()) return w != from && w->isAncestorOf(static_cast<const QWidget*>(from));
    if (!from->isWindowType()) return false;
    for (; w; w = w->parentWidget())
      if (w->windowHandle() == from) return true;
    return false;
  }
  // Remembers the target on repeats too, so that the way is matched step by step: window to edit,
  // edit to panel, panel to form are three visits of one event, and the last two return true.
  bool Seen(const QObject* target, const QInputEvent* e, int key) {
    const bool same = e == FLast && e->type() == FLastType && e->timestamp() == FLastTime && key == FLastKey &&
                      FurtherOn(FLastTarget, target);
    FLastTarget = const_cast<QObject*>(target);
    FLast = e;
    FLastType = e->type();
    FLastTime = e->timestamp();
    FLastKey = key;
    return same;
  }

  // A repeat of the same event gets the answer of its first visit and touches neither the key
  // state nor the hooks. On a first visit the key state is written before the hooks run, because
  // their procedures may read it.
  bool Key(const QObject* target, QKeyEvent* e) {
    const int vk = VkOfQtKey(e->key());
    const bool released = e->type() == QEvent::KeyRelease;
    if (Seen(target, e, e->key() | (released ? 1 << 30 : 0))) return FLastSwallowed;
    const Qt::KeyboardModifiers m = e->modifiers();
    SetModifiers(m & Qt::ShiftModifier, m & Qt::ControlModifier, m & Qt::AltModifier);
    // For a modifier key the event itself decides, since the modifiers sent along need not count
    // it yet: pressing Ctrl may come with no Control flag, and `!released` still records it as
    // down.
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) SetModifiers(
        vk == VK_SHIFT ? !released : (m & Qt::ShiftModifier) != 0, vk == VK_CONTROL ? !released : (m & Qt::ControlModifier) != 0,
        vk == VK_MENU ? !released : (m & Qt::AltModifier) != 0);
    else if (vk)
      SetKey(vk, !released);
    // A key without a virtual key is never swallowed. The answer is kept for the repeats that Seen
    // recognises.
    FLastSwallowed = vk && KeyboardHook(vk, released, m & Qt::AltModifier, m & Qt::KeypadModifier);
    return FLastSwallowed;
  }

  void Mouse(const QObject* target, QMouseEvent* e) {
    // A double click is not a release, so its second press reaches the hooks as another
    // button-down message.
    const bool released = e->type() == QEvent::MouseButtonRelease;
    if (Seen(target, e, static_cast<int>(e->button()) | (released ? 1 << 30 : 0))) return;
    int vk = 0;
    UINT msg = 0;
    switch (e->button()) {
      case Qt::LeftButton: vk = VK_LBUTTON; msg = released ? WM_LBUTTONUP : WM_LBUTTONDOWN; break;
      case Qt::RightButton: vk = VK_RBUTTON; msg = released ? WM_RBUTTONUP : WM_RBUTTONDOWN; break;
      case Qt::MiddleButton: vk = VK_MBUTTON; msg = released ? WM_MBUTTONUP : WM_MBUTTONDOWN; break;
      default: return;
    }
    SetKey(vk, !released);
    const QPoint p = e->globalPosition().toPoint();
    MouseHook(msg, p.x(), p.y());
  }

  void Activation() {
    QWidget* a = QApplication::activeWindow();
    HWND h = nullptr;
    if (a)
      for (int i = 0; i < VisualScreen()->FormCount(); ++i)
        if (VisualScreen()->Forms(i)->Widget() == a) h = VisualScreen()->Forms(i)->Handle();
    // Stays null when the active window is none of the forms, for example a message box, or when
    // the program has no active window at all.
    gQtActive = h;
    NoteTopWindows();
  }

  // Clears itself when the target is destroyed, in which case FurtherOn says no and the next event
  // counts as new.
  QPointer<QObject> FLastTarget;
  // Compared by address and never read through: the event it points to is usually gone by the next
  // call.
  const QInputEvent* FLast = nullptr;
  QEvent::Type FLastType = QEvent::None;
  quint64 FLastTime = 0;
  int FLastKey = 0;
  bool FLastSwallowed = false;
};

// The filter is a child of the application object and goes with it; the pointer then empties
// itself, and EnsureGui sets things up again for a later application object.
QPointer<InputFilter> gFilter;
QMetaObject::Connection gStateConnection;

// The toolkit's side is hooked up once, on the GUI thread, when the layer is first used there.
void EnsureGui() {
  if (!QApplication::instance() || !OnGuiThread()) return;
  // Set once, by the first call that runs on the GUI thread with an application object in place.
  if (gGuiTid == 0) gGuiTid = ThisThreadId();
  if (gFilter) return;
  x11::Enable(QGuiApplication::platformName() == QLatin1String("xcb"));
  gFilter = new InputFilter;
  gFilter->setParent(QApplication::instance());
  QApplication::instance()->installEventFilter(gFilter);
  gStateConnection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState s) {
    // Tells every form that the program gained or lost the activation, with the other side's
    // thread id in lParam. For the office that id is its process id, the value
    // GetWindowThreadProcessId gives for its windows.
    const bool active = s == Qt::ApplicationActive;
    DWORD other = 0;
    if (!active) {
      // Who takes the activation over: the office's window with the focus, else nobody we know.
      const HWND fg = GetForegroundWindow();
      if (fg && IsOfficeWindow(fg)) other = GetWindowThreadProcessId(fg, nullptr);
    }
    for (int i = 0; i < VisualScreen()->FormCount(); ++i)
      PostMessage(VisualScreen()->Forms(i)->Handle(), WM_ACTIVATEAPP, active ? 1 : 0, static_cast<LPARAM>(other));
  });
  NoteTopWindows();
  // The window manager gives our top-level window the focus for a click into the office's
  // frame inside it, after that frame took the focus for the click: the frame gets it back.
  // Read before the loop waits, so that events the connection has already read count too.
  if (auto* dispatcher = QAbstractEventDispatcher::instance(QApplication::instance()->thread()))
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, gFilter, [] {
      for (Xid x : x11::TakeFocusIns())
        if (HWND top = TopWindowOf(x)) OfficeKeepFocus(top);
    });
  // Second way to the same handling, for events that arrive while the loop is already waiting.
  // Without a descriptor no notifier is made.
  if (const int fd = x11::Socket(); fd >= 0) {
    auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, gFilter);
    QObject::connect(n, &QSocketNotifier::activated, gFilter, [] {
      for (Xid x : x11::TakeFocusIns())
        if (HWND top = TopWindowOf(x)) OfficeKeepFocus(top);
    });
  }
}

// The toolkit's events are heard from the start, not only from the layer's first call: keys
// typed before a hook is installed still make the key state. Queued: the application object
// is whole only after its constructor, where Qt runs the start-up functions.
void StartWithToolkit() {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { EnsureGui(); }, Qt::QueuedConnection);
}

// Called first by every call of the GUI thread.
void Enter() {
  // Off the GUI thread both steps do nothing, so calls made there work on the records as the last
  // refresh left them.
  EnsureGui();
  if (OnGuiThread()) RefreshOffice();
}

// Null for controls of ours, for unknown handles and for windows that have died. The pointer may
// be used after the lock is let go, since records are not freed.
OfficeWindow* Office(HWND h) {
  std::lock_guard g(gLock);
  return IsOfficeWindow(h) ? static_cast<OfficeWindow*>(h) : nullptr;
}

bool ClassMatches(const String& cls, const char16_t* want) { return !want || cls == want; }

// The top-level windows in EnumWindows order.
std::vector<HWND> TopLevels() {
  // Forms without a parent come first, then the frames of all office applications, then their
  // dialogs; a search by class and title takes the first match in this order. A frame embedded in
  // a window of ours is left out here and turns up in ChildrenOf.
  std::vector<HWND> out;
  if (QApplication::instance())
    for (int i = 0; i < VisualScreen()->FormCount(); ++i) {
      TForm* f = VisualScreen()->Forms(i);
      if (!f->Parent()) out.push_back(f->Handle());
    }
  std::lock_guard g(gLock);
  for (OfficeApp* a : gApps)
    if (!a->Dead && a->Frame && !a->Parent) out.push_back(a->Frame);
  for (OfficeApp* a : gApps)
    if (!a->Dead)
      for (OfficeWindow* d : a->Dialogs) out.push_back(d);
  return out;
}

// The office's windows form a small tree that callers go down step by step: under a spreadsheet's
// frame lies XLDESK, and under that EXCEL7 while a document is open. A frame embedded in a control
// of ours is listed after that control's own children.
std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> out;
  if (OfficeWindow* w = Office(parent)) {
    std::lock_guard g(gLock);
    OfficeApp* a = w->App;
    if (w->Kind == OfficeWindowKind::Frame) {
      if (a->Desk) out.push_back(a->Desk);
      if (a->View) out.push_back(a->View);
      if (a->Preview) out.push_back(a->Preview);
    } else if (w->Kind == OfficeWindowKind::Desk && a->Book) {
      out.push_back(a->Book);
    }
    return out;
  }
  if (TWinControl* c = OurControl(parent)) {
    for (int i = 0; i < c->ControlCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(c->Controls(i))) out.push_back(w->Handle());
    std::lock_guard g(gLock);
    for (OfficeApp* a : gApps)
      if (!a->Dead && a->Frame && a->Parent == parent) out.push_back(a->Frame);
  }
  return out;
}

String ClassOf(HWND h) {
  if (OfficeWindow* w = Office(h)) return w->ClassName;
  if (TWinControl* c = OurControl(h)) return c->ClassName();
  return {};
}

String TextOf(HWND h) {
  if (OfficeWindow* w = Office(h)) {
    if (w->Kind == OfficeWindowKind::Dialog) return w->Title;
    if (w->Kind == OfficeWindowKind::Frame) return OfficeFrameTitle(w->App);
    return {};
  }
  if (TWinControl* c = OurControl(h)) return c->Caption();
  return {};
}

int CopyOut(const String& s, char16_t* buf, int max) {
  if (!buf || max <= 0) return 0;
  // Room is kept for the closing zero: ten characters into a buffer of five copy four, write the
  // zero at index 4 and return 4. A buffer of one gets just the zero and the answer is 0.
  const int n = std::min<int>(static_cast<int>(s.size()), max - 1);
  std::copy_n(s.data(), n, buf);
  buf[n] = 0;
  return n;
}

// The office window the X window x lies in (or is), by its records; null when none.
HWND OfficeWindowOfX(const std::vector<Xid>& chain, bool viewChild, bool embeddedAsTop) {
  // GetFocus asks with viewChild, because callers there expect the document window;
  // GetForegroundWindow asks with embeddedAsTop, because an embedded frame is no top-level window;
  // GetActiveWindow asks with neither and gets the frame. The first X window of the chain that
  // matches a record decides.
  std::lock_guard g(gLock);
  for (Xid x : chain)
    for (OfficeApp* a : gApps) {
      if (a->Dead) continue;
      for (OfficeWindow* d : a->Dialogs)
        if (d->Window == x) return d;
      if (a->Frame && a->FrameWindow == x) {
        if (embeddedAsTop && a->Parent) return a->ParentTop;
        if (viewChild) {
          // While the print preview is up the book does not have the keyboard; a spreadsheet has
          // no DocView, so the answer is then the frame.
          if (a->Book && !a->InPreview) return a->Book;
          if (a->View) return a->View;
        }
        return a->Frame;
      }
    }
  return nullptr;
}

HWND OurTopOfX(const std::vector<Xid>& chain) {
  for (Xid x : chain)
    if (HWND h = TopWindowOf(x)) return h;
  return nullptr;
}

}  // namespace

}  // namespace harbor::windows
static void HarborWindowsStart() { harbor::windows::StartWithToolkit(); }
Q_COREAPP_STARTUP_FUNCTION(HarborWindowsStart)
namespace harbor::windows {

// ---- state shared with Office.cpp ----

TWinControl* OurControl(HWND h) {
  // Walks the forms and their controls and so belongs on the GUI thread; PostMessage and
  // GetWindowThreadProcessId skip it elsewhere. Records are ruled out first, which saves the walk
  // for the office's windows.
  if (!h || IsOfficeWindow(h) || !QApplication::instance()) return nullptr;
  for (int i = 0; i < VisualScreen()->FormCount(); ++i)
    if (TControl* c = FindIn(VisualScreen()->Forms(i), h)) return dynamic_cast<TWinControl*>(c);
  return nullptr;
}

// The walk does not stop at the first form it meets: for a button on a form that is itself laid
// into another form, the outer form is returned. Null when no form is on the way.
TForm* TopForm(TWinControl* c) {
  TForm* top = nullptr;
  for (TControl* p = c; p; p = p->Parent())
    if (auto* f = dynamic_cast<TForm*>(p)) top = f;
  return top;
}

bool IsOfficeWindow(HWND h) {
  if (!h) return false;
  std::lock_guard g(gLock);
  auto* w = static_cast<OfficeWindow*>(h);
  // The address is looked for in the list before Dead is read: h may be a widget of ours or a
  // stale value, and neither may be read as a record.
  return std::find(gOfficeWindows.begin(), gOfficeWindows.end(), w) != gOfficeWindows.end() && !w->Dead;
}

OfficeWindow* NewOfficeWindow(OfficeApp* app, OfficeWindowKind kind, const String& className) {
  std::lock_guard g(gLock);
  auto* w = new OfficeWindow;
  w->Kind = kind;
  w->App = app;
  w->ClassName = className;
  gOfficeWindows.push_back(w);
  return w;
}

// Takes the holder's own pointer and empties it, so that a window made later gets a new record and
// with it a new handle. Null is allowed, so callers need not test first.
void KillOfficeWindow(OfficeWindow*& w) {
  std::lock_guard g(gLock);
  if (w) w->Dead = true;
  w = nullptr;
}

void SetKey(int vk, bool down) {
  auto& k = gKeys[vk & 0xFF];
  std::uint8_t v = k.load();
  // Held keys repeat their press, so the toggle changes only when the key was up. From 0x00 a
  // press gives 0x81, a repeat leaves 0x81, the release gives 0x01, and the next press gives 0x80.
  if (down && !(v & 0x80)) v ^= 0x01;  // a press toggles
  v = static_cast<std::uint8_t>(down ? (v | 0x80) : (v & ~0x80));
  k.store(v);
}

void SetModifiers(bool shift, bool ctrl, bool alt) {
  // The callers know that a modifier is held but not on which side, so the general key and the
  // left one are set together. The toggle bit is left as it is.
  const auto set = [](int vk, int left, bool down) {
    for (int k : {vk, left})
      gKeys[k].store(static_cast<std::uint8_t>(down ? (gKeys[k].load() | 0x80) : (gKeys[k].load() & ~0x80)));
  };
  set(VK_SHIFT, VK_LSHIFT, shift);
  set(VK_CONTROL, VK_LCONTROL, ctrl);
  set(VK_MENU, VK_LMENU, alt);
  // The right-hand keys are cleared here but not set, as a held modifier is recorded as the left
  // one.
  if (!shift) gKeys[VK_RSHIFT].store(gKeys[VK_RSHIFT].load() & ~0x80);
  if (!ctrl) gKeys[VK_RCONTROL].store(gKeys[VK_RCONTROL].load() & ~0x80);
  if (!alt) gKeys[VK_RMENU].store(gKeys[VK_RMENU].load() & ~0x80);
}

KeyTable CurrentKeys() {
  // While a message is being delivered its own snapshot is passed on, so a message posted from a
  // handler carries the same keys as the one being handled.
  if (tKeys) return *tKeys;
  KeyTable t{};
  for (int i = 0; i < 256; ++i) t[i] = gKeys[i].load();
  return t;
}

// Scopes nest: a message handled inside another brings its own table, and the destructor puts the
// outer one back. The table must outlive the scope, and both ends must be on one thread, as tKeys
// belongs to the thread.
KeyStateScope::KeyStateScope(const KeyTable* t) : Saved(tKeys) { tKeys = t; }
KeyStateScope::~KeyStateScope() { tKeys = Saved; }

bool HasHook(int kind) { return NextHook(kind, 0).Proc != nullptr; }

// Calls the newest hook alone; older ones run only if that procedure passes the call on through
// CallNextHookEx. Without a hook the answer is 0, which means the event is not swallowed.
LRESULT CallHooks(int kind, int code, WPARAM wParam, LPARAM lParam) {
  const Hook first = NextHook(kind, 0);
  return first.Proc ? first.Proc(code, wParam, lParam) : 0;
}

// True means that a hook swallowed the key. The structure lives on this function's stack, so a
// procedure must copy what it wants to keep.
bool KeyboardHook(int vk, bool released, bool alt, bool extended) {
  if (!HasHook(WH_KEYBOARD_LL)) return false;
  KBDLLHOOKSTRUCT k;
  k.vkCode = static_cast<DWORD>(vk);
  k.flags = (released ? DWORD{LLKHF_UP} : 0u) | (alt ? DWORD{LLKHF_ALTDOWN} : 0u) | (extended ? DWORD{LLKHF_EXTENDED} : 0u);
  // Alt and F10 make a system key message: pressing A with Alt held sends WM_SYSKEYDOWN with the
  // Alt flag, releasing F10 alone sends WM_SYSKEYUP without it.
  const bool sys = alt || vk == VK_F10;
  const WPARAM msg = released ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
  return CallHooks(WH_KEYBOARD_LL, HC_ACTION, msg, reinterpret_cast<LPARAM>(&k)) != 0;
}

// The procedure's result is dropped, so a mouse hook can watch the buttons but not hold them back.
void MouseHook(UINT buttonMessage, int x, int y) {
  if (!HasHook(WH_MOUSE_LL)) return;
  MSLLHOOKSTRUCT m;
  m.pt = TPoint{x, y};
  CallHooks(WH_MOUSE_LL, HC_ACTION, buttonMessage, reinterpret_cast<LPARAM>(&m));
}

bool OnGuiThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  // Headless: the main thread stands for it.
  return ThisThreadId() == static_cast<DWORD>(::getpid());
}

DWORD GuiThreadId() {
  const DWORD t = gGuiTid.load();
  return t ? t : static_cast<DWORD>(::getpid());
}

void WakeForms() {
  if (!QApplication::instance()) return;
  // An empty message makes the forms' message handling take a turn. On the GUI thread each post
  // also refreshes the office's records, so a caller must have finished its own change first, as
  // Die does by setting Dead before it comes here.
  for (int i = 0; i < VisualScreen()->FormCount(); ++i) PostMessage(VisualScreen()->Forms(i)->Handle(), WM_NULL, 0, 0);
}

}  // namespace harbor::windows

using namespace harbor::windows;

// ---- version ----

BOOL GetVersionEx(OSVERSIONINFOW* info) {
  // The caller must have filled in the size, and it must match exactly; a structure of another
  // size is refused untouched.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) return FALSE;
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 0;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), u'\0');
  return TRUE;
}

// ---- finding windows ----

HWND FindWindow(const char16_t* ClassName, const char16_t* WindowName) {
  return FindWindowEx(nullptr, nullptr, ClassName, WindowName);
}

HWND FindWindowEx(HWND Parent, HWND ChildAfter, const char16_t* ClassName, const char16_t* WindowName) {
  Enter();
  // The office's frame is made when it is first looked for: the host forms look for it right
  // after connecting, before any document.
  if (!Parent && ClassName) {
    // The applications are gathered under the lock and their frames made after it, so that gLock
    // is not held while the office is asked to create a window.
    std::vector<OfficeApp*> apps;
    {
      std::lock_guard g(gLock);
      for (OfficeApp* a : gApps)
        if (!a->Dead && a->Frame && a->Frame->ClassName == ClassName && !a->FrameWindow) apps.push_back(a);
    }
    for (OfficeApp* a : apps) EnsureFrameWindow(a);
  }
  const std::vector<HWND> list = Parent ? ChildrenOf(Parent) : TopLevels();
  auto it = list.begin();
  // Passing the last result back in goes through all matches one by one. If that window has left
  // the list meanwhile, the search ends with null instead of starting over.
  if (ChildAfter) {
    it = std::find(list.begin(), list.end(), ChildAfter);
    if (it == list.end()) return nullptr;
    ++it;
  }
  for (; it != list.end(); ++it)
    if (ClassMatches(ClassOf(*it), ClassName) && (!WindowName || TextOf(*it) == WindowName)) return *it;
  return nullptr;
}

BOOL EnumWindows(WNDENUMPROC fn, LPARAM lParam) {
  if (!fn) return FALSE;
  return EnumWindows([&](HWND h) { return fn(h, lParam); });
}

BOOL EnumWindows(const std::function<BOOL(HWND)>& fn) {
  Enter();
  // Runs over a list made beforehand, so the callback may open or close windows; one that closed
  // before its turn is still passed to it.
  for (HWND h : TopLevels())
    if (!fn(h)) return FALSE;
  return TRUE;
}

int GetClassName(HWND hWnd, char16_t* ClassName, int MaxCount) {
  Enter();
  return CopyOut(ClassOf(hWnd), ClassName, MaxCount);
}

String GetClassName(HWND hWnd) {
  Enter();
  return ClassOf(hWnd);
}

int GetWindowText(HWND hWnd, char16_t* Text, int MaxCount) {
  Enter();
  return CopyOut(TextOf(hWnd), Text, MaxCount);
}

String GetWindowText(HWND hWnd) {
  Enter();
  return TextOf(hWnd);
}

BOOL IsWindow(HWND hWnd) {
  Enter();
  return IsOfficeWindow(hWnd) || OurControl(hWnd) != nullptr;
}

HWND GetParent(HWND hWnd) {
  Enter();
  if (OfficeWindow* w = Office(hWnd)) {
    std::lock_guard g(gLock);
    // The way up mirrors ChildrenOf: book to desk, desk to frame, frame to the control it is
    // embedded in or null on the desktop. Dialogs have no parent.
    switch (w->Kind) {
      case OfficeWindowKind::Frame: return w->App->Parent;
      case OfficeWindowKind::Book: return w->App->Desk;
      case OfficeWindowKind::Desk:
      case OfficeWindowKind::Preview:
      case OfficeWindowKind::DocView: return w->App->Frame;
      case OfficeWindowKind::Dialog: return nullptr;
    }
  }
  if (TWinControl* c = OurControl(hWnd)) return c->Parent() ? c->Parent()->Handle() : nullptr;
  return nullptr;
}

BOOL IsChild(HWND Parent, HWND Child) {
  if (!Parent || !Child) return FALSE;
  // Starts at the parent, so a window is not its own child. The walk crosses from the office into
  // our windows: with an embedded frame it goes book, desk, frame, host control, form, and the
  // form counts as a parent of the book.
  for (HWND p = GetParent(Child); p; p = GetParent(p))
    if (p == Parent) return TRUE;
  return FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  Enter();
  if (OfficeWindow* w = Office(hWnd)) {
    std::lock_guard g(gLock);
    OfficeApp* a = w->App;
    if (w->Kind == OfficeWindowKind::Dialog) return TRUE;
    // The windows inside the frame have no visibility of their own and share the frame's; an
    // embedded frame also needs its host to be showing. A dialog has a record only while it is
    // open, hence TRUE above.
    const bool frameShown = a->Visible && (!a->Parent || IsWindowVisible(a->Parent));
    return frameShown ? TRUE : FALSE;
  }
  if (TWinControl* c = OurControl(hWnd)) return c->Showing() ? TRUE : FALSE;
  return FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  Enter();
  if (OfficeWindow* w = Office(hWnd)) return w->Enabled ? TRUE : FALSE;
  if (TWinControl* c = OurControl(hWnd)) return c->Enabled() ? TRUE : FALSE;
  return FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL Enable) {
  Enter();
  // The result says whether it was disabled before.
  if (OfficeWindow* w = Office(hWnd)) {
    // For the office's windows only the record changes, and IsWindowEnabled reads it back from
    // there.
    const bool was = !w->Enabled;
    w->Enabled = Enable != FALSE;
    return was ? TRUE : FALSE;
  }
  if (TWinControl* c = OurControl(hWnd)) {
    const bool was = !c->Enabled();
    c->SetEnabled(Enable != FALSE);
    return was ? TRUE : FALSE;
  }
  return FALSE;
}

HWND GetDlgItem(HWND, int) { return nullptr; }

DWORD GetCurrentThreadId() { return ThisThreadId(); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* ProcessId) {
  if (!hWnd) return 0;
  {
    std::lock_guard g(gLock);
    if (IsOfficeWindow(hWnd)) {
      // The process id also serves as the thread id, since on Linux a process's main thread
      // carries the same number.
      const DWORD pid = static_cast<DWORD>(static_cast<OfficeWindow*>(hWnd)->App->Pid);
      if (ProcessId) *ProcessId = pid;
      return pid;
    }
  }
  // Off the GUI thread our handles cannot be checked (the widgets are the GUI thread's): a
  // handle that is not the office's counts as ours.
  if (OnGuiThread()) {
    Enter();
    if (!OurControl(hWnd)) return 0;
  }
  if (ProcessId) *ProcessId = GetCurrentProcessId();
  return GuiThreadId();
}

// ---- parenting and placement ----

namespace {
// A windowed control of ours without a parent, laid into one of the office's dialogs: its
// window becomes a frameless child of the dialog's X window and is shown there. It goes with
// the control (or with the dialog's window, which takes its inferiors along).
HWND HostInOfficeDialog(HWND child, OfficeWindow* d) {
  Xid x = 0;
  {
    std::lock_guard g(gLock);
    if (d->Kind == OfficeWindowKind::Dialog && !d->Dead) x = d->Window;
  }
  if (!x || !child || !QApplication::instance()) return nullptr;
  // The handle is compared with all live widgets because OurControl would not find it: a control
  // without a parent lies in no form's tree. One that already has a parent is refused.
  QWidget* w = nullptr;
  for (QWidget* live : QApplication::allWidgets())
    if (live == child) w = live;
  if (!w || w->parentWidget()) return nullptr;
  QWindow* host = QWindow::fromWinId(static_cast<WId>(x));
  if (!host) return nullptr;
  // The dialog keeps the keyboard.
  w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  // Makes the native window; without it windowHandle() on the next line would be null.
  w->winId();
  w->windowHandle()->setParent(host);
  // The host window holds ours as its child object: it may go only once ours has.
  QObject::connect(w, &QObject::destroyed, host, &QObject::deleteLater);
  // Comes last, so the control is first shown inside the dialog and not for a moment as a window
  // on the desktop.
  w->show();
  return nullptr;  // it came from the desktop
}
}  // namespace

HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
  Enter();
  if (hWndNewParent && !IsWindow(hWndNewParent)) return nullptr;
  if (OfficeWindow* w = Office(hWndChild)) {
    // Of the office's windows the frame alone can be moved; desk, book, view and preview follow
    // it.
    if (w->Kind != OfficeWindowKind::Frame) return nullptr;
    if (hWndNewParent && IsOfficeWindow(hWndNewParent)) return nullptr;  // only into windows of ours
    // Read before the call, which overwrites it.
    const HWND before = w->App->Parent;
    OfficeSetParent(w->App, hWndNewParent);
    return before;
  }
  // Must come before the lookup in OurControl, which would end the call with null for the
  // parentless control that is meant here.
  if (OfficeWindow* d = Office(hWndNewParent)) return HostInOfficeDialog(hWndChild, d);
  TWinControl* c = OurControl(hWndChild);
  if (!c) return nullptr;
  const HWND before = c->Parent() ? c->Parent()->Handle() : nullptr;
  c->SetParent(hWndNewParent ? OurControl(hWndNewParent) : nullptr);
  return before;
}

LONG SetWindowLong(HWND hWnd, int Index, LONG NewLong) {
  Enter();
  if (Index != GWL_STYLE) return 0;
  if (OfficeWindow* w = Office(hWnd)) {
    if (w->Kind != OfficeWindowKind::Frame) return 0;
    const LONG before = GetWindowLong(hWnd, GWL_STYLE);
    {
      std::lock_guard g(gLock);
      // Only the bits are set, as the platform does: showing and maximising are ShowWindow's.
      w->App->Style = NewLong;
    }
    return before;
  }
  // Controls of ours keep their style: the call changes nothing and answers with the current one.
  if (TWinControl* c = OurControl(hWnd)) return GetWindowLong(c->Handle(), GWL_STYLE);
  return 0;
}

LONG GetWindowLong(HWND hWnd, int Index) {
  Enter();
  if (Index != GWL_STYLE) return 0;
  if (OfficeWindow* w = Office(hWnd)) {
    std::lock_guard g(gLock);
    if (w->Kind != OfficeWindowKind::Frame) return static_cast<LONG>(WS_CHILD | WS_VISIBLE);
    // The visible and maximised bits come from the actual state, not from what was stored: after
    // WS_CHILD | WS_MAXIMIZE was set on a visible frame that is not maximised, this reads WS_CHILD
    // | WS_VISIBLE.
    auto s = static_cast<std::uint32_t>(w->App->Style) & ~(WS_VISIBLE | WS_MAXIMIZE);
    if (w->App->Visible) s |= WS_VISIBLE;
    if (w->App->Maximized) s |= WS_MAXIMIZE;
    return static_cast<LONG>(s);
  }
  if (TWinControl* c = OurControl(hWnd)) {
    std::uint32_t s = c->Parent() ? WS_CHILD : WS_OVERLAPPEDWINDOW;
    if (c->Visible()) s |= WS_VISIBLE;
    if (!c->Enabled()) s |= WS_DISABLED;
    if (auto* f = dynamic_cast<TForm*>(c); f && f->WindowState() == wsMaximized) s |= WS_MAXIMIZE;
    return static_cast<LONG>(s);
  }
  return 0;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT Flags) {
  Enter();
  if (OfficeWindow* w = Office(hWnd)) {
    if (w->Kind != OfficeWindowKind::Frame) return FALSE;
    OfficeApp* a = w->App;
    {
      std::lock_guard g(gLock);
      if (!(Flags & SWP_NOMOVE)) {
        a->Left = X;
        a->Top = Y;
      }
      // A new size ends the maximised state, a mere move does not. Negative sizes become 0, and 0
      // by 0 makes OfficeApplyPlacement let an embedded frame fill its host.
      if (!(Flags & SWP_NOSIZE)) {
        a->Width = std::max(cx, 0);
        a->Height = std::max(cy, 0);
        a->Maximized = false;
      }
      if (Flags & SWP_HIDEWINDOW) a->Visible = false;
      // Tested after the hide flag, so showing wins when both are given.
      if (Flags & SWP_SHOWWINDOW) a->Visible = true;
    }
    // Called with the lock released, since it asks the office to place its window.
    OfficeApplyPlacement(a);
    return TRUE;
  }
  TWinControl* c = OurControl(hWnd);
  if (!c) return FALSE;
  const int l = (Flags & SWP_NOMOVE) ? c->Left() : X, t = (Flags & SWP_NOMOVE) ? c->Top() : Y;
  const int wd = (Flags & SWP_NOSIZE) ? c->Width() : cx, ht = (Flags & SWP_NOSIZE) ? c->Height() : cy;
  c->SetBounds(l, t, wd, ht);
  if (Flags & SWP_HIDEWINDOW) c->SetVisible(false);
  if (Flags & SWP_SHOWWINDOW) c->SetVisible(true);
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int Width, int Height, BOOL Repaint) {
  const BOOL ok = SetWindowPos(hWnd, nullptr, X, Y, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (ok && Repaint) InvalidateRect(hWnd, nullptr, TRUE);
  return ok;
}

BOOL ShowWindow(HWND hWnd, int CmdShow) {
  Enter();
  // Must be read before anything changes: the result tells whether the window was visible before
  // the call.
  const BOOL wasVisible = IsWindowVisible(hWnd);
  if (OfficeWindow* w = Office(hWnd)) {
    if (w->Kind != OfficeWindowKind::Frame) return wasVisible;
    OfficeApp* a = w->App;
    {
      std::lock_guard g(gLock);
      switch (CmdShow) {
        case SW_HIDE: a->Visible = false; break;
        case SW_SHOWMAXIMIZED: a->Visible = true; a->Maximized = true; break;
        case SW_SHOWNORMAL:
        case SW_RESTORE: a->Visible = true; a->Maximized = false; break;
        // There is no minimised state for the office's frame; it is hidden instead, and
        // GetWindowLong then shows it as not visible.
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE: a->Visible = false; break;
        default: a->Visible = true; break;
      }
    }
    OfficeApplyPlacement(a);
    // The remaining commands, such as those that show without activating, leave the stacking order
    // alone.
    if (CmdShow == SW_SHOWMAXIMIZED || CmdShow == SW_SHOWNORMAL || CmdShow == SW_SHOW || CmdShow == SW_RESTORE)
      OfficeRaise(a);
    return wasVisible;
  }
  TWinControl* c = OurControl(hWnd);
  if (!c) return FALSE;
  auto* f = dynamic_cast<TForm*>(c);
  switch (CmdShow) {
    case SW_HIDE: c->SetVisible(false); break;
    case SW_SHOWMAXIMIZED:
      if (f) f->SetWindowState(wsMaximized);
      c->SetVisible(true);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (f) f->SetWindowState(wsMinimized);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      if (f) f->SetWindowState(wsNormal);
      c->SetVisible(true);
      break;
    default: c->SetVisible(true); break;
  }
  return wasVisible;
}

BOOL GetWindowRect(HWND hWnd, RECT* Rect) {
  Enter();
  if (!Rect) return FALSE;
  if (OfficeWindow* w = Office(hWnd)) {
    Xid x = 0;
    {
      std::lock_guard g(gLock);
      // Desk, book, view and preview have no X window in their records, so they answer with the
      // frame's rectangle.
      x = w->Kind == OfficeWindowKind::Dialog ? w->Window : w->App->FrameWindow;
    }
    int l = 0, t = 0, wd = 0, ht = 0;
    if (!x11::Geometry(x, l, t, wd, ht)) return FALSE;
    *Rect = TRect{l, t, l + wd, t + ht};
    return TRUE;
  }
  TWinControl* c = OurControl(hWnd);
  if (!c) return FALSE;
  // A control's position counts from its parent's client area. At 10, 20 in a client area that
  // starts at 100, 200 on the screen, a control of 50 by 30 gives 110, 220, 160, 250.
  const TPoint p = c->Parent() ? c->Parent()->ClientToScreen(TPoint{c->Left(), c->Top()}) : TPoint{c->Left(), c->Top()};
  *Rect = TRect{p.X, p.Y, p.X + c->Width(), p.Y + c->Height()};
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, RECT* Rect) {
  if (!Rect) return FALSE;
  if (TWinControl* c = (Enter(), OurControl(hWnd))) {
    *Rect = TRect{0, 0, c->ClientWidth(), c->ClientHeight()};
    return TRUE;
  }
  // For the office's windows the whole rectangle counts as client area, moved to the origin: 100,
  // 50, 400, 250 becomes 0, 0, 300, 200.
  RECT r;
  if (!GetWindowRect(hWnd, &r)) return FALSE;
  *Rect = TRect{0, 0, r.Width(), r.Height()};
  return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
  Enter();
  if (IsOfficeWindow(hWnd)) return TRUE;
  TWinControl* c = OurControl(hWnd);
  if (!c) return FALSE;
  c->Update();
  return TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* Rect, BOOL) {
  Enter();
  if (IsOfficeWindow(hWnd)) return TRUE;
  TWinControl* c = OurControl(hWnd);
  if (!c) return FALSE;
  if (Rect)
    c->Widget()->update(QRect(Rect->Left, Rect->Top, Rect->Width(), Rect->Height()));
  else
    c->Invalidate();
  return TRUE;
}

// ---- focus and activation ----

namespace {
void ActivateOurs(TWinControl* c) {
  QWidget* top = c->Widget()->window();
  // A minimised window is restored first, since raising it would not bring it onto the screen.
  if (top->isMinimized()) top->showNormal();
  top->raise();
  top->activateWindow();
}
}  // namespace

BOOL SetForegroundWindow(HWND hWnd) {
  Enter();
  if (OfficeWindow* w = Office(hWnd)) {
    if (w->Kind == OfficeWindowKind::Dialog) {
      x11::Raise(w->Window);
      x11::SetInputFocus(w->Window);
      return TRUE;
    }
    // An embedded frame needs its host form in front first. The office gets the focus last,
    // because activating our form draws the keyboard to that form.
    if (HWND top = w->App->ParentTop)
      if (TWinControl* c = OurControl(top)) ActivateOurs(c);
    OfficeRaise(w->App);
    OfficeFocus(w->App);
    return TRUE;
  }
  TWinControl* c = OurControl(hWnd);
  if (!c) return FALSE;
  ActivateOurs(c);
  return TRUE;
}

HWND SetActiveWindow(HWND hWnd) {
  const HWND before = GetActiveWindow();
  if (!SetForegroundWindow(hWnd)) return nullptr;
  return before;
}

BOOL BringWindowToTop(HWND hWnd) {
  Enter();
  if (OfficeWindow* w = Office(hWnd)) {
    if (w->Kind == OfficeWindowKind::Dialog)
      x11::Raise(w->Window);
    else
      OfficeRaise(w->App);
    return TRUE;
  }
  TWinControl* c = OurControl(hWnd);
  if (!c) return FALSE;
  if (c->Parent())
    c->BringToFront();
  else
    c->Widget()->raise();
  return TRUE;
}

HWND SetFocus(HWND hWnd) {
  // Read before the focus moves. GetFocus goes through Enter, so this call does not need to.
  const HWND before = GetFocus();
  if (OfficeWindow* w = Office(hWnd)) {
    if (w->Kind == OfficeWindowKind::Dialog)
      x11::SetInputFocus(w->Window);
    else
      OfficeFocus(w->App);
    return before;
  }
  if (TWinControl* c = OurControl(hWnd); c && c->CanFocus()) {
    c->SetFocus();
    return before;
  }
  return nullptr;
}

HWND GetFocus() {
  Enter();
  const Xid focus = x11::FocusedWindow();
  if (focus)
    if (HWND h = OfficeWindowOfX(x11::Ancestors(focus), true, false)) return h;
  if (!QApplication::instance()) return nullptr;
  QWidget* f = QApplication::focusWidget();
  // The focus may sit on an inner widget that is no control's handle, so the walk goes up to the
  // first widget that is one.
  for (QWidget* w = f; w; w = w->parentWidget())
    if (OurControl(w)) return w;
  return nullptr;
}

HWND GetForegroundWindow() {
  if (OnGuiThread()) {
    Enter();
    // Brings the map up to date for OurTopOfX below; other threads have to make do with the last
    // one.
    NoteTopWindows();
  }
  const Xid focus = x11::FocusedWindow();
  if (focus) {
    const std::vector<Xid> chain = x11::Ancestors(focus);
    if (HWND h = OfficeWindowOfX(chain, false, true)) return h;
    if (HWND h = OurTopOfX(chain)) return h;
    // X told us which window has the focus and it is neither the office's nor ours, so another
    // program is in front. Qt's idea of the active window is asked only when X gave no answer.
    if (x11::Available()) return nullptr;
  }
  if (OnGuiThread() && QApplication::instance()) {
    QWidget* a = QApplication::activeWindow();
    return a && OurControl(a) ? a : nullptr;
  }
  return gQtActive.load();
}

HWND GetActiveWindow() {
  Enter();
  const Xid focus = x11::FocusedWindow();
  if (focus)
    if (HWND h = OfficeWindowOfX(x11::Ancestors(focus), false, false)) return h;
  if (!QApplication::instance()) return nullptr;
  QWidget* a = QApplication::activeWindow();
  return a && OurControl(a) ? a : nullptr;
}

HWND WindowFromPoint(POINT Point) {
  Enter();
  const std::vector<Xid> chain = x11::WindowsAt(Point.X, Point.Y);
  // The office is asked first, because an embedded frame lies within the area of a control of
  // ours.
  if (HWND h = OfficeWindowOfX(chain, true, false)) return h;
  if (!QApplication::instance()) return nullptr;
  TWinControl* c = FindVCLWindow(Point);
  return c ? c->Handle() : nullptr;
}

BOOL GetCursorPos(POINT* Point) {
  if (!Point) return FALSE;
  int x = 0, y = 0;
  if (x11::PointerPosition(x, y)) {
    *Point = TPoint{x, y};
    return TRUE;
  }
  // Qt's cursor may be asked on the GUI thread only, so elsewhere the call fails when X gives no
  // position.
  if (!QApplication::instance() || !OnGuiThread()) return FALSE;
  const QPoint p = QCursor::pos();
  *Point = TPoint{p.x(), p.y()};
  return TRUE;
}

// Nothing is joined, as the live key table is shared by all threads here; the answer only says
// that both ids are non-zero.
BOOL AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL) { return idAttach && idAttachTo ? TRUE : FALSE; }

SHORT GetKeyState(int VirtKey) {
  // While a message is being delivered its snapshot answers, otherwise the live table. 0x81, down
  // and toggled, becomes 0x8001, which is negative as a SHORT, so testing for below zero works.
  const std::uint8_t s = tKeys ? (*tKeys)[VirtKey & 0xFF] : gKeys[VirtKey & 0xFF].load();
  return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int VirtKey) {
  // Always the live table, even inside a message handler, and without the toggle bit.
  const std::uint8_t s = gKeys[VirtKey & 0xFF].load();
  return static_cast<SHORT>((s & 0x80) ? 0x8000 : 0);
}

// ---- messages ----

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return FALSE;
  if (IsOfficeWindow(hWnd)) {
    auto* w = static_cast<OfficeWindow*>(hWnd);
    // Of the messages to the office's windows, activation and Escape are carried out; the others
    // are dropped and still answered with TRUE. The low word of wParam holds the activation kind.
    if (Msg == WM_ACTIVATE && (wParam & 0xFFFF) != WA_INACTIVE && w->Kind != OfficeWindowKind::Dialog) {
      OfficeApp* a = w->App;
      // Posted, because the focus calls belong on the GUI thread and the caller may be on another.
      // The application may die before its turn comes, hence the fresh look at Dead.
      Application()->PostCall([a] {
        bool dead = false;
        {
          std::lock_guard g(gLock);
          dead = a->Dead;
        }
        if (!dead) OfficeFocus(a);
      });
    } else if ((Msg == WM_KEYDOWN || Msg == WM_KEYUP) && wParam == VK_ESCAPE && w->Kind != OfficeWindowKind::Dialog) {
      // Escape ends an input the user left open in the office's view: the key goes to the
      // office's window that has the keyboard (or its frame).
      x11::Xid frame = 0;
      {
        std::lock_guard g(gLock);
        if (!w->App->Dead) frame = w->App->FrameWindow;
      }
      if (frame) {
        // The frame is the fallback. The focused window is taken only if it is the frame or has
        // the frame among its ancestors, so the key cannot land in a window outside it.
        x11::Xid target = frame;
        const x11::Xid focused = x11::FocusedWindow();
        if (focused == frame) target = focused;
        for (x11::Xid up : x11::Ancestors(focused))
          if (up == frame) target = focused;
        x11::SendKey(target, x11::kKeyEscape, Msg == WM_KEYDOWN);
      }
    }
    return TRUE;
  }
  if (OnGuiThread()) {
    Enter();
    // Elsewhere the handle cannot be checked: the post then reports TRUE, and Deliver drops the
    // message if no form has that handle.
    if (!OurControl(hWnd)) return FALSE;
  }
  Queued q{hWnd, TMessage{Msg, wParam, lParam, 0}, CurrentKeys()};
  Application()->PostCall([q]() mutable { Deliver(q); });
  return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Off the GUI thread, or for an office window, this becomes a post: it does not wait, and the 0
  // says nothing about how the message was handled.
  if (!OnGuiThread() || IsOfficeWindow(hWnd)) {
    PostMessage(hWnd, Msg, wParam, lParam);
    return 0;
  }
  Enter();
  auto* f = dynamic_cast<TForm*>(OurControl(hWnd));
  if (!f) return 0;
  TMessage m{Msg, wParam, lParam, 0};
  f->WndProc(m);
  return m.Result;
}

UINT RegisterWindowMessage(const char16_t* Name) {
  if (!Name || !*Name) return 0;
  static std::mutex lock;
  static std::map<String, UINT> known;
  String key(Name);
  // Names differing only in the case of the letters a to z share one number.
  for (char16_t& ch : key)
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
  std::lock_guard g(lock);
  if (auto it = known.find(key); it != known.end()) return it->second;
  // Names are not removed, so the count gives a new number each time: the first gets 0xC000, the
  // third 0xC002. After 0x4000 names the range up to 0xFFFF is used up; new names then get 0,
  // while known ones are still found.
  const UINT id = 0xC000 + static_cast<UINT>(known.size());
  if (id > 0xFFFF) return 0;
  known.emplace(key, id);
  return id;
}

// ---- hooks ----

HHOOK SetWindowsHookEx(int idHook, HOOKPROC fn, HINSTANCE, DWORD dwThreadId) {
  // Just the two low-level hooks for all threads are offered; another kind, a missing procedure or
  // a single thread's id gives null.
  if ((idHook != WH_KEYBOARD_LL && idHook != WH_MOUSE_LL) || !fn || dwThreadId != 0) return nullptr;
  Enter();
  std::lock_guard g(gHooksLock);
  const std::uintptr_t id = ++gLastHookId;
  // Put in front, so the latest hook is called first and decides whether the older ones are
  // called.
  gHooks.insert(gHooks.begin(), Hook{id, idHook, fn});
  return reinterpret_cast<HHOOK>(id);
}

LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
  const std::uintptr_t id = IdOf(hhk);
  if (!id) return 0;
  int kind = 0;
  {
    std::lock_guard g(gHooksLock);
    auto it = std::find_if(gHooks.begin(), gHooks.end(), [id](const Hook& h) { return h.Id == id; });
    // A procedure that has unhooked itself and then calls on ends the chain here with 0.
    if (it == gHooks.end()) return 0;
    kind = it->Kind;
  }
  const Hook next = NextHook(kind, id);
  return next.Proc ? next.Proc(nCode, wParam, lParam) : 0;
}

BOOL UnhookWindowsHookEx(HHOOK hhk) {
  const std::uintptr_t id = IdOf(hhk);
  std::lock_guard g(gHooksLock);
  auto it = std::find_if(gHooks.begin(), gHooks.end(), [id](const Hook& h) { return h.Id == id; });
  if (!id || it == gHooks.end()) return FALSE;
  // A call that had already copied the hook from the list may still run its procedure once after
  // this.
  gHooks.erase(it);
  return TRUE;
}

/*
 * Asks the X server about windows, focus, pointer and keys, and sends it requests to map, raise,
 * focus or type into a window. Callers on different threads share one Xlib connection: a function
 * takes the mutex, gets the connection from Dpy(), and gives its empty answer when that is null.
 * Focus news takes its own path: WatchFocus selects the events, Socket gives the descriptor to
 * wait on, and TakeFocusIns drains what has arrived.
 */
#include "platform/windows/detail/X11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <mutex>

namespace harbor::windows::x11 {

namespace {

// Not recursive: code that holds it must not call the public functions here. Inside this namespace
// it hides the recursive gLock of harbor::windows.
std::mutex gLock;
Display* gDisplay = nullptr;
bool gTried = false;
bool gEnabled = false;

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Called with gLock held.
Display* Dpy() {
  // Tested before gTried, so calls made while disabled do not use up the single attempt to open
  // the display.
  if (!gEnabled) return nullptr;
  if (!gTried) {
    gTried = true;
    const char* name = std::getenv("DISPLAY");
    if (name && *name) {
      // A window that went meanwhile makes a query fail, which the query reports; Xlib's
      // default handler would end the program instead. The toolkit talks to the server
      // through xcb and does not use Xlib's handler.
      XSetErrorHandler(IgnoreErrors);
      gDisplay = XOpenDisplay(name);
    }
  }
  return gDisplay;
}

}  // namespace

void Enable(bool on) {
  std::lock_guard g(gLock);
  gEnabled = on;
}

bool Available() {
  std::lock_guard g(gLock);
  return Dpy() != nullptr;
}

Xid Root() {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  return d ? DefaultRootWindow(d) : 0;
}

Xid FocusedWindow() {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d) return 0;
  Window w = 0;
  int revert = 0;
  XGetInputFocus(d, &w, &revert);
  if (w == None || w == PointerRoot) return 0;
  return w;
}

namespace {
// Takes no lock because Ancestors already holds it. A child of the root and a failed query both
// give 0, which ends that loop, whereas Parent returns the root itself.
Xid ParentLocked(Display* d, Xid w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, static_cast<Window>(w), &root, &parent, &children, &n)) return 0;
  if (children) XFree(children);
  return parent == root ? 0 : parent;
}
}  // namespace

Xid Parent(Xid w) {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d || !w) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, static_cast<Window>(w), &root, &parent, &children, &n)) return 0;
  if (children) XFree(children);
  return parent;
}

std::vector<Xid> Ancestors(Xid w) {
  std::vector<Xid> out;
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d) return out;
  const Xid root = DefaultRootWindow(d);
  // Each step is a separate query and the tree can change in between, so the depth is capped.
  for (int depth = 0; w && w != root && depth < 64; ++depth) {
    out.push_back(w);
    w = ParentLocked(d, w);
  }
  return out;
}

std::vector<Xid> WindowsAt(int x, int y) {
  std::vector<Xid> chain;
  {
    std::lock_guard g(gLock);
    Display* d = Dpy();
    if (!d) return chain;
    Window root = DefaultRootWindow(d);
    Window from = root, child = 0;
    int tx = 0, ty = 0;
    for (int depth = 0; depth < 64; ++depth) {
      // Finds the mapped child of `from` under the point, one level per pass. With B inside
      // top-level A, the chain grows as A, B and is returned as B, A; over the bare root it stays
      // empty.
      if (!XTranslateCoordinates(d, root, from, x, y, &tx, &ty, &child) || child == None) break;
      chain.push_back(child);
      from = child;
    }
  }
  return std::vector<Xid>(chain.rbegin(), chain.rend());
}

bool PointerPosition(int& x, int& y) {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d) return false;
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned mask = 0;
  return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
}

bool Geometry(Xid w, int& x, int& y, int& width, int& height) {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d || !w) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, static_cast<Window>(w), &a)) return false;
  Window child = 0;
  // The attributes give a position relative to the parent, so the window's own origin is
  // translated to the root instead.
  if (!XTranslateCoordinates(d, static_cast<Window>(w), DefaultRootWindow(d), 0, 0, &x, &y, &child)) return false;
  width = a.width;
  height = a.height;
  return true;
}

bool Exists(Xid w) {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d || !w) return false;
  XWindowAttributes a;
  return XGetWindowAttributes(d, static_cast<Window>(w), &a) != 0;
}

bool Mapped(Xid w) {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d || !w) return false;
  XWindowAttributes a;
  // A mapped window with an unmapped ancestor counts too; SetInputFocus is stricter and wants it
  // viewable.
  return XGetWindowAttributes(d, static_cast<Window>(w), &a) != 0 && a.map_state != IsUnmapped;
}

void Map(Xid w) {
  std::lock_guard g(gLock);
  if (Display* d = Dpy(); d && w) {
    XMapWindow(d, static_cast<Window>(w));
    XSync(d, False);
  }
}

void Unmap(Xid w) {
  std::lock_guard g(gLock);
  if (Display* d = Dpy(); d && w) {
    XUnmapWindow(d, static_cast<Window>(w));
    XSync(d, False);
  }
}

void Raise(Xid w) {
  std::lock_guard g(gLock);
  if (Display* d = Dpy(); d && w) {
    XRaiseWindow(d, static_cast<Window>(w));
    XSync(d, False);
  }
}

void SetInputFocus(Xid w) {
  std::lock_guard g(gLock);
  if (Display* d = Dpy(); d && w) {
    XWindowAttributes a;
    // Focusing an unmapped window is a protocol error: only a viewable one takes it.
    if (XGetWindowAttributes(d, static_cast<Window>(w), &a) && a.map_state == IsViewable)
      XSetInputFocus(d, static_cast<Window>(w), RevertToParent, CurrentTime);
    // The window can still vanish after the check; the resulting error arrives here and
    // IgnoreErrors drops it.
    XSync(d, False);
  }
}

void SendKey(Xid w, unsigned long keysym, bool press) {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d || !w) return;
  const KeyCode code = XKeysymToKeycode(d, static_cast<KeySym>(keysym));
  if (code == 0) return;
  XKeyEvent e{};
  e.type = press ? KeyPress : KeyRelease;
  e.display = d;
  e.window = static_cast<Window>(w);
  e.root = DefaultRootWindow(d);
  e.subwindow = 0;
  e.time = CurrentTime;
  e.same_screen = True;
  e.keycode = code;
  e.state = 0;
  XEvent ev;
  ev.xkey = e;
  // True lets the event climb to an ancestor that selects it when no client does on w.
  XSendEvent(d, static_cast<Window>(w), True, press ? KeyPressMask : KeyReleaseMask, &ev);
  XSync(d, False);
}

void WatchFocus(Xid w) {
  std::lock_guard g(gLock);
  if (Display* d = Dpy(); d && w) {
    // Replaces this connection's mask on w; other clients' masks are untouched.
    XSelectInput(d, static_cast<Window>(w), FocusChangeMask);
    XFlush(d);
  }
}

int Socket() {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  return d ? ConnectionNumber(d) : -1;
}

std::vector<Xid> TakeFocusIns() {
  std::vector<Xid> out;
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d) return out;
  // XPending also counts events that earlier queries read off the socket, and keeps XNextEvent
  // from blocking with the lock held.
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    // NotifyPointer marks a window that merely has the pointer inside it, not the one given the
    // focus.
    if (e.type == FocusIn && e.xfocus.detail != NotifyPointer)
      out.push_back(e.xfocus.window);
  }
  return out;
}

Xid TransientFor(Xid w) {
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d || !w) return 0;
  Window owner = 0;
  return XGetTransientForHint(d, static_cast<Window>(w), &owner) ? owner : 0;
}

Modifiers PressedModifiers() {
  Modifiers m;
  std::lock_guard g(gLock);
  Display* d = Dpy();
  if (!d) return m;
  char keys[32] = {};
  XQueryKeymap(d, keys);
  auto down = [&](KeySym s) {
    const KeyCode c = XKeysymToKeycode(d, s);
    // One bit per keycode: 50 is byte 6, bit 2. Code 0 means no key carries the symbol.
    return c != 0 && (keys[c / 8] & (1 << (c % 8))) != 0;
  };
  m.Shift = down(XK_Shift_L) || down(XK_Shift_R);
  m.Control = down(XK_Control_L) || down(XK_Control_R);
  m.Alt = down(XK_Alt_L) || down(XK_Alt_R);
  return m;
}

}  // namespace harbor::windows::x11

/*
 * Opens a private connection to the X server and answers questions about windows by asking the
 * server directly. The constructor may fail to connect, so callers check Ok() first: the queries
 * use the display pointer without testing it. Each answer is fetched afresh and nothing is cached
 * between calls.
 */
#include "tests/windows/XServer.h"

#include <cstdlib>

// Last: Xlib's macros (Status, Bool, None) would break the toolkit's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
// The header holds the display as void* so that its users don't pull in Xlib's macros.
Display* D(void* p) { return static_cast<Display*>(p); }
}  // namespace

XServer::XServer() : FDpy(XOpenDisplay(nullptr)) {}
XServer::~XServer() {
  if (FDpy) XCloseDisplay(D(FDpy));
}
bool XServer::Ok() const { return FDpy != nullptr; }
XWindowId XServer::Root() const { return DefaultRootWindow(D(FDpy)); }

XWindowId XServer::Parent(XWindowId w) const {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(D(FDpy), w, &root, &parent, &children, &n)) return 0;
  // Xlib allocates the child list even though just the parent is wanted.
  if (children) XFree(children);
  return parent;
}

bool XServer::IsInside(XWindowId w, XWindowId ancestor) const {
  // Starts at the parent, so a window is not inside itself. Stops before testing the root, so
  // passing the root as ancestor gives false.
  for (XWindowId p = Parent(w); p && p != Root(); p = Parent(p))
    if (p == ancestor) return true;
  return false;
}

bool XServer::Exists(XWindowId w) const {
  XWindowAttributes a;
  XSync(D(FDpy), False);
  return XGetWindowAttributes(D(FDpy), w, &a) != 0;
}

QSize XServer::Size(XWindowId w) const {
  XWindowAttributes a;
  if (!XGetWindowAttributes(D(FDpy), w, &a)) return {};
  return {a.width, a.height};
}

QRect XServer::Rect(XWindowId w) const {
  XWindowAttributes a;
  if (!XGetWindowAttributes(D(FDpy), w, &a)) return {};
  // The attributes' x and y are relative to the parent, so the window's origin is translated to
  // root coordinates instead.
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(D(FDpy), w, DefaultRootWindow(D(FDpy)), 0, 0, &x, &y, &child)) return {};
  return {x, y, a.width, a.height};
}

long XServer::WmPid(XWindowId w) const {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom pid = XInternAtom(D(FDpy), "_NET_WM_PID", False);
  long out = 0;
  if (XGetWindowProperty(D(FDpy), w, pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
      data && n == 1)
    out = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return out;
}

XWindowId XServer::Focus() const {
  Window w = 0;
  int revert = 0;
  XGetInputFocus(D(FDpy), &w, &revert);
  return w == PointerRoot ? 0 : w;
}

void XServer::SetFocus(XWindowId w) const {
  XSetInputFocus(D(FDpy), w, RevertToParent, CurrentTime);
  // Waits until the server has processed the request, so a following Focus() doesn't run ahead of
  // it.
  XSync(D(FDpy), False);
}

double XServer::Share(XWindowId w, const QRect& r, unsigned rgb, int tol) const {
  XImage* img = XGetImage(D(FDpy), w, r.x(), r.y(), static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()),
                          AllPlanes, ZPixmap);
  // A negative result means no image, distinct from 0 for no matching pixel.
  if (!img) return -1;
  long hits = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      // Channels become int before subtracting, since unsigned differences would wrap. With tol 2,
      // red 0x12 against 0x10 matches and 0x13 doesn't.
      const int dr = static_cast<int>((p >> 16) & 0xFF) - static_cast<int>((rgb >> 16) & 0xFF);
      const int dg = static_cast<int>((p >> 8) & 0xFF) - static_cast<int>((rgb >> 8) & 0xFF);
      const int db = static_cast<int>(p & 0xFF) - static_cast<int>(rgb & 0xFF);
      if (std::abs(dr) <= tol && std::abs(dg) <= tol && std::abs(db) <= tol) ++hits;
    }
  XDestroyImage(img);
  return static_cast<double>(hits) / (static_cast<double>(r.width()) * r.height());
}

/*
 * Opens an X connection of its own, puts up plain panel windows on it, focuses, resizes and
 * measures them, and tells whether one window lies inside another. Open comes first, and its
 * Connection goes into the other calls until Close frees it. Calls that change a window end with
 * XSync, so the server has handled the request before they return.
 */
#include "tests/officeserver/XTestWindows.h"

#include <X11/Xlib.h>

namespace xtest {

struct Connection {
  Display* D;
};

Connection* Open(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  // Null when the display cannot be opened. Only Close accepts null; the other calls dereference
  // the connection.
  return d ? new Connection{d} : nullptr;
}

void Close(Connection* c) {
  if (!c) return;
  XCloseDisplay(c->D);
  delete c;
}

std::uint64_t CreatePanel(Connection* c, int width, int height) {
  const Window w = XCreateSimpleWindow(c->D, DefaultRootWindow(c->D), 0, 0, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
  XMapWindow(c->D, w);
  XSync(c->D, False);
  return w;
}

void Destroy(Connection* c, std::uint64_t w) {
  XDestroyWindow(c->D, static_cast<Window>(w));
  XSync(c->D, False);
}

bool IsInside(Connection* c, std::uint64_t wid, std::uint64_t ancestor) {
  Window w = static_cast<Window>(wid);
  for (int depth = 0; depth < 16 && w; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(c->D, w, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    // Tested before the root check, so that the root window itself counts as an ancestor. A window
    // is not its own ancestor, and the climb gives up after 16 levels.
    if (parent == ancestor) return true;
    if (parent == root) return false;
    w = parent;
  }
  return false;
}

bool Size(Connection* c, std::uint64_t w, int& width, int& height) {
  XWindowAttributes a{};
  XSync(c->D, False);
  if (!XGetWindowAttributes(c->D, static_cast<Window>(w), &a)) return false;
  width = a.width;
  height = a.height;
  return true;
}

void Focus(Connection* c, std::uint64_t w) {
  XSetInputFocus(c->D, static_cast<Window>(w), RevertToParent, CurrentTime);
  XSync(c->D, False);
}

void Resize(Connection* c, std::uint64_t w, int width, int height) {
  XResizeWindow(c->D, static_cast<Window>(w), static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(c->D, False);
}

}  // namespace xtest

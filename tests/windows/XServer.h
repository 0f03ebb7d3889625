#pragma once
// The X server as the tests ask it, on a connection of their own: the second path beside
// what the window layer says.
#include <QRect>
#include <QSize>

using XWindowId = unsigned long;

class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool Ok() const;
  XWindowId Root() const;
  XWindowId Parent(XWindowId w) const;
  bool IsInside(XWindowId w, XWindowId ancestor) const;
  bool Exists(XWindowId w) const;
  QSize Size(XWindowId w) const;
  // Position on the root window and size (empty when the window does not exist).
  QRect Rect(XWindowId w) const;
  // _NET_WM_PID of a window, 0 when it has none.
  long WmPid(XWindowId w) const;
  // The window that has the keyboard (0 when none, or pointer-root).
  XWindowId Focus() const;
  void SetFocus(XWindowId w) const;
  // Share of the pixels of a rectangle of window w within tol of the colour rgb (0xRRGGBB).
  // A window's own image holds its inferiors of its depth (the root's may not).
  double Share(XWindowId w, const QRect& r, unsigned rgb, int tol) const;

 private:
  void* FDpy;
};

#pragma once
// The X server as the window layer asks it: a private connection of its own (a mutex keeps
// it to one thread at a time, so the hooks may ask from the office's thread), opened on
// DISPLAY when first needed. Without a display every query answers "nothing" (0, false).
#include <cstdint>
#include <vector>

namespace harbor::windows::x11 {

using Xid = std::uint64_t;

// Our windows are X windows only on the toolkit's X11 platform; until the layer says so,
// every query answers "nothing".
void Enable(bool on);
bool Available();
// The window holding the input focus; 0 for none (or PointerRoot).
Xid FocusedWindow();
// The window and its ancestors up to (not including) the root, innermost first.
std::vector<Xid> Ancestors(Xid w);
Xid Parent(Xid w);
Xid Root();
// The innermost mapped window at a point of the root window, and its ancestors: innermost first.
std::vector<Xid> WindowsAt(int x, int y);
bool PointerPosition(int& x, int& y);
// A window's position on the root and its size; false when it does not exist.
bool Geometry(Xid w, int& x, int& y, int& width, int& height);
bool Exists(Xid w);
bool Mapped(Xid w);
void Map(Xid w);
void Unmap(Xid w);
void Raise(Xid w);
void SetInputFocus(Xid w);
// The X key symbol of Escape (X11/keysym.h, which the toolkit headers cannot sit beside).
inline constexpr unsigned long kKeyEscape = 0xff1b;
// A key event sent to w (a synthetic KeyPress or KeyRelease of the key symbol, no modifiers).
void SendKey(Xid w, unsigned long keysym, bool press);
// Hears when w gets the input focus (the private connection's own event mask on it).
void WatchFocus(Xid w);
// The connection's socket, for the event loop to wait on; -1 without a display.
int Socket();
// The windows that got the focus since the last call, from the events read so far.
std::vector<Xid> TakeFocusIns();
// The window a dialog belongs to (WM_TRANSIENT_FOR); 0 for none.
Xid TransientFor(Xid w);
// Keys of the keyboard that are down now, as X key symbols of the modifiers.
struct Modifiers {
  bool Shift = false, Control = false, Alt = false;
};
Modifiers PressedModifiers();

}  // namespace harbor::windows::x11

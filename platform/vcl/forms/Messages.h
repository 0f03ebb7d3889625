#pragma once
// Window messages as a form receives them: the record its window procedure (TForm::WndProc)
// is given, and the message numbers the forms and the window layer share. The numbers are the
// public ones, because the host forms post and compare them as numbers.
#include <cstdint>

#include "platform/gdi/GdiTypes.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
  std::uint16_t WParamLo() const { return static_cast<std::uint16_t>(WParam & 0xFFFF); }
  std::uint16_t WParamHi() const { return static_cast<std::uint16_t>((WParam >> 16) & 0xFFFF); }
  std::uint16_t LParamLo() const { return static_cast<std::uint16_t>(LParam & 0xFFFF); }
  std::uint16_t LParamHi() const { return static_cast<std::uint16_t>((LParam >> 16) & 0xFFFF); }
};

enum : UINT {
  WM_NULL = 0x0000,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_ERASEBKGND = 0x0014,
  WM_ACTIVATEAPP = 0x001C,
  WM_NCACTIVATE = 0x0086,
  WM_NCLBUTTONDOWN = 0x00A1,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_USER = 0x0400,
  WM_APP = 0x8000,
  // The class library's own notifications.
  CM_BASE = 0xB000,
  CM_SHOWINGCHANGED = CM_BASE + 25,
};

// WM_ACTIVATE's wParam.
enum : WPARAM { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// Where a non-client press landed (WM_NCLBUTTONDOWN's wParam).
enum : WPARAM { HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTMINBUTTON = 8, HTMAXBUTTON = 9,
                HTCLOSE = 20 };

struct TWMNCLButtonDown {
  UINT Msg = WM_NCLBUTTONDOWN;
  WPARAM HitTest = 0;
  int XCursor = 0, YCursor = 0;  // screen
  LRESULT Result = 0;
};

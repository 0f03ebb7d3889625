#pragma once
// The window, input and message calls the host forms are written against, over X11 and Qt
// (our forms and controls) and the office layer (the office's frames and dialogs).
//
// Window handles. A handle of ours is a windowed control's Handle() (its widget); a handle of
// the office is a record of this layer, answering the class names the host forms look for:
//   word processor  "OpusApp" (the frame), its document view "OpusDoc" (always there with the
//                   frame), dialogs "bosa_sdm" (a top-level window while the office shows it)
//   spreadsheet     "XLMAIN" (the frame), "XLDESK" (its desk, always there with the frame),
//                   "EXCEL7" (the workbook window, while a workbook is open), "EXCELB" (the
//                   print preview, while the frame shows one), dialogs "bosa_sdm_XL9"
// A handle of the office exists exactly while its object does: the frame while its
// application is connected, a child while its condition holds, a dialog while the office
// shows it. Stale handles are refused (IsWindow false, calls return 0/FALSE); a handle is
// never given to another window.
//
// Threads. Call from the GUI thread, except what the hook procedures use (GetKeyState,
// GetAsyncKeyState, GetForegroundWindow, GetWindowThreadProcessId, GetCurrentThreadId,
// PostMessage, CallNextHookEx), which is safe on any thread: a keyboard hook sees the
// office's keys on the thread the office asks on, because the office waits for the answer.
// Messages posted from any thread are delivered on the GUI thread in the order posted.
//
// Thread ids. Our windows belong to the GUI thread (GetCurrentThreadId there); the office's
// windows to a thread id of the office process (its process id). AttachThreadInput is a
// no-op that succeeds: focus, activation and key state are one state here already (the
// office's keys and clicks update the key state GetKeyState reads, and the focus calls follow
// the X input focus wherever it is).
#include <cstdint>
#include <functional>

#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Keyboard.h"
#include "platform/vcl/forms/Controls.h"
#include "platform/vcl/forms/Messages.h"

using HWND = void*;
struct HookRecord;
using HHOOK = HookRecord*;
using HINSTANCE = void*;
using ATOM = std::uint16_t;
using SHORT = std::int16_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using HOOKPROC = LRESULT (*)(int nCode, WPARAM wParam, LPARAM lParam);
using WNDENUMPROC = BOOL (*)(HWND hwnd, LPARAM lParam);

// The program's module (what SetWindowsHookEx is given); any value is accepted.
inline HINSTANCE const HInstance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(1));

// ---- window styles, show commands, placement flags ----
enum : LONG {
  GWL_STYLE = -16,
  GWL_EXSTYLE = -20,
};
enum : std::uint32_t {
  WS_OVERLAPPED = 0x00000000u,
  WS_MAXIMIZEBOX = 0x00010000u,
  WS_MINIMIZEBOX = 0x00020000u,
  WS_THICKFRAME = 0x00040000u,
  WS_SYSMENU = 0x00080000u,
  WS_DLGFRAME = 0x00400000u,
  WS_BORDER = 0x00800000u,
  WS_CAPTION = 0x00C00000u,
  WS_MAXIMIZE = 0x01000000u,
  WS_CLIPCHILDREN = 0x02000000u,
  WS_CLIPSIBLINGS = 0x04000000u,
  WS_DISABLED = 0x08000000u,
  WS_VISIBLE = 0x10000000u,
  WS_MINIMIZE = 0x20000000u,
  WS_CHILD = 0x40000000u,
  WS_POPUP = 0x80000000u,
  WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
};
enum : int {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_NORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_MAXIMIZE = 3,
  SW_SHOWNOACTIVATE = 4,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_SHOWMINNOACTIVE = 7,
  SW_SHOWNA = 8,
  SW_RESTORE = 9,
};
enum : UINT {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_FRAMECHANGED = 0x0020,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
};

// ---- hooks ----
enum : int { WH_KEYBOARD_LL = 13, WH_MOUSE_LL = 14 };
enum : int { HC_ACTION = 0 };
enum : DWORD { LLKHF_EXTENDED = 0x01, LLKHF_INJECTED = 0x10, LLKHF_ALTDOWN = 0x20, LLKHF_UP = 0x80 };
struct KBDLLHOOKSTRUCT {
  DWORD vkCode = 0;
  DWORD scanCode = 0;
  DWORD flags = 0;
  DWORD time = 0;
  ULONG_PTR dwExtraInfo = 0;
};
struct MSLLHOOKSTRUCT {
  POINT pt;  // screen
  DWORD mouseData = 0;
  DWORD flags = 0;
  DWORD time = 0;
  ULONG_PTR dwExtraInfo = 0;
};

// ---- virtual keys the key events and hooks report, beyond those of the controls ----
enum : std::uint16_t {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_CAPITAL = 0x14,
  VK_PRINT = 0x2A, VK_LWIN = 0x5B, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A,
  VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74,
  VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F24 = 0x87,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3,
  VK_RMENU = 0xA5, VK_OEM_COMMA = 0xBC, VK_OEM_PERIOD = 0xBE,
};

// ---- version ----
enum : DWORD { VER_PLATFORM_WIN32s = 0, VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2 };
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize = 0;  // 276: the caller says which record it passes
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  WCHAR szCSDVersion[128] = {};
};
// A system of the current family (10.0, platform id 2), so the host forms take their modern
// paths. FALSE when the record's size is not that of OSVERSIONINFOW.
BOOL GetVersionEx(OSVERSIONINFOW* info);

// ---- finding windows ----
// The first top-level window with this class (and caption, when given); null names match any.
HWND FindWindow(const char16_t* ClassName, const char16_t* WindowName);
// The next child of Parent after ChildAfter (null: the first) with this class and caption;
// Parent null searches the top-level windows.
HWND FindWindowEx(HWND Parent, HWND ChildAfter, const char16_t* ClassName, const char16_t* WindowName);
// Every top-level window, ours first (forms in the order made, visible or not), then the
// office's frames that are not inside a window of ours, then its dialogs; stops when fn
// returns FALSE. FALSE when stopped.
BOOL EnumWindows(WNDENUMPROC fn, LPARAM lParam);
BOOL EnumWindows(const std::function<BOOL(HWND)>& fn);
// The class name, cut to MaxCount - 1 characters and terminated; the length copied, 0 for a
// stale handle. Ours are the control's class name ("TForm1", "TPanel").
int GetClassName(HWND hWnd, char16_t* ClassName, int MaxCount);
String GetClassName(HWND hWnd);
// Dialogs: their title; the office's frames and children: empty; ours: the caption.
int GetWindowText(HWND hWnd, char16_t* Text, int MaxCount);
String GetWindowText(HWND hWnd);
BOOL IsWindow(HWND hWnd);
// True when Child is a descendant of Parent (not Parent itself).
BOOL IsChild(HWND Parent, HWND Child);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL Enable);
HWND GetParent(HWND hWnd);
// A child control by its id: the office's windows have none (0).
HWND GetDlgItem(HWND hDlg, int id);
DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* ProcessId);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// The handle of a windowed control.
inline HWND WindowHandle(const TWinControl* c) { return c ? c->Handle() : nullptr; }

// ---- parenting and placement ----
// SetParent(office frame, window of ours): the office's frame window goes inside that window
// (made there by the office when it shows no document yet, else taken in by a window
// container); its X window is in our save-set. Maximised it fills the window and follows its
// size. SetParent(office frame, null): back to the desktop, in a top-level window of ours that
// still holds it (the frame itself goes when its application quits). Returns the previous
// parent (null: the desktop), or null and does nothing for a stale handle. For windows of
// ours it re-parents the control; a windowed control of ours without a parent also goes into
// one of the office's dialogs (a frameless child window there, shown, placed by its bounds
// inside the dialog's window).
// Inside member functions of controls, call these as ::SetParent, ::ShowWindow..., since the
// controls' own members of the same names hide them.
HWND SetParent(HWND hWndChild, HWND hWndNewParent);
// The style of a window: what the last SetWindowLong(GWL_STYLE) gave, with WS_VISIBLE,
// WS_MAXIMIZE and WS_MINIMIZE following the window's state. Setting it shows or hides the
// window by WS_VISIBLE and maximises it inside its parent by WS_MAXIMIZE; a top-level frame
// of the office with a style of 0 (or one with WS_CAPTION) has its own frame and caption.
LONG SetWindowLong(HWND hWnd, int Index, LONG NewLong);
LONG GetWindowLong(HWND hWnd, int Index);
BOOL SetWindowPos(HWND hWnd, HWND InsertAfter, int X, int Y, int cx, int cy, UINT Flags);
BOOL MoveWindow(HWND hWnd, int X, int Y, int Width, int Height, BOOL Repaint);
// SW_HIDE hides; SW_SHOWMAXIMIZED fills the parent (the screen's work area for a top-level
// frame of the office); the others show it. TRUE when it was visible before.
BOOL ShowWindow(HWND hWnd, int CmdShow);
BOOL GetWindowRect(HWND hWnd, RECT* Rect);  // screen
BOOL GetClientRect(HWND hWnd, RECT* Rect);
// Paints what is invalid now (ours); the office paints by itself (TRUE).
BOOL UpdateWindow(HWND hWnd);
// Marks (a part of) a window for painting; null: the whole window.
BOOL InvalidateRect(HWND hWnd, const RECT* Rect, BOOL Erase);
// LockWindowUpdate is the visual layer's (platform/vcl/forms/Controls.h): our windows only.

// ---- focus and activation ----
// The office's windows: the office window gets the X input focus (and the office's own focus
// inside it); ours: the form is raised and activated.
BOOL SetForegroundWindow(HWND hWnd);
HWND SetActiveWindow(HWND hWnd);  // the previously active window
BOOL BringWindowToTop(HWND hWnd);
HWND SetFocus(HWND hWnd);
// The window with the keyboard: a control of ours, or the office's frame (embedded or not) or
// dialog while the X input focus is inside it; null when neither.
HWND GetFocus();
// The top-level window the user works in: the office's dialog or top-level frame, our form
// (also when the focus is in the office's frame inside it), or null.
HWND GetForegroundWindow();
// The active window: like GetForegroundWindow, but the office's frame also when it is inside
// a window of ours.
HWND GetActiveWindow();
// The innermost window at a point of the screen: the office's document view ("OpusDoc",
// "EXCEL7", else the frame) or dialog, or our control; null elsewhere.
HWND WindowFromPoint(POINT Point);
BOOL GetCursorPos(POINT* Point);
// Succeeds and does nothing: see Thread ids above. FALSE when either id is 0.
BOOL AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL Attach);
// Key state (high bit: down; low bit: toggled). On the GUI thread while a posted message is
// handled: the state when it was posted; in a hook procedure: the state of the event; else
// the state after the last key event seen.
SHORT GetKeyState(int VirtKey);
SHORT GetAsyncKeyState(int VirtKey);

// ---- messages ----
// To a window of ours: queued and handed to the form's WndProc on the GUI thread, in order;
// TRUE. To the office's frame: WM_ACTIVATE (not WA_INACTIVE) gives it the focus; WM_KEYDOWN/UP
// of VK_ESCAPE go to the office's window that has the keyboard (ending an open cell input);
// other keys are not passed on; TRUE. Stale: FALSE.
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// To a form of ours on the GUI thread: its WndProc at once, returning Result. From another
// thread: posted, 0 (never waits on the GUI thread). The office's windows: as PostMessage, 0.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A number in 0xC000..0xFFFF, the same for the same name (letter case ignored); 0 for an
// empty name or when the range is used up.
UINT RegisterWindowMessage(const char16_t* Name);

// ---- low-level hooks ----
// WH_KEYBOARD_LL: every key event going to our windows (on the GUI thread, before the control
// sees it) and to the office's document views (on the thread the office asks on); wParam
// WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/UP with Alt), lParam a KBDLLHOOKSTRUCT*. A non-zero
// result swallows the event: neither the control nor the office sees it.
// WH_MOUSE_LL: button presses and releases in our windows and in the office's views, on the
// GUI thread; lParam a MSLLHOOKSTRUCT*. Never swallowed.
// The most recently installed procedure is called first; it passes the event on with
// CallNextHookEx. Threads other than 0 are refused (low-level hooks are global); null for an
// unknown kind or procedure.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC fn, HINSTANCE hMod, DWORD dwThreadId);
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hhk);

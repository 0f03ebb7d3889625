#pragma once
// Internal to platform/windows: the records behind the office's window handles, the key
// state, the hook chains and the message queue, shared by WindowCalls.cpp (Qt, our windows) and
// Office.cpp (the office's windows). No Qt, X11 or UNO here.
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/vcl/forms/Forms.h"
#include "platform/windows/WindowCalls.h"

namespace harbor::windows {

using Xid = std::uint64_t;

// ---- the office's windows ----
enum class OfficeWindowKind { Frame, Desk, Book, Preview, DocView, Dialog };

struct OfficeApp;

// A handle of the office: the record's address. Records are never freed, so a handle is
// never given to another window; a dead record stays dead.
struct OfficeWindow {
  OfficeWindowKind Kind = OfficeWindowKind::Frame;
  String ClassName;
  OfficeApp* App = nullptr;
  Xid Window = 0;  // dialogs (frames keep theirs in the app)
  String Title;
  bool Modal = false;
  bool Dead = false;
  bool Enabled = true;
};

// One application of the office layer (a connection's frame and documents) as this layer
// sees it. Fields are guarded by gLock; the Qt parts live in Office.cpp.
struct OfficeApp {
  int Id = 0;
  bool Spreadsheet = false;
  pid_t Pid = 0;
  bool Dead = false;
  OfficeWindow* Frame = nullptr;
  OfficeWindow* Desk = nullptr;
  OfficeWindow* Book = nullptr;
  OfficeWindow* Preview = nullptr;
  OfficeWindow* View = nullptr;
  std::vector<OfficeWindow*> Dialogs;
  Xid FrameWindow = 0;
  // Our window the frame is inside (null: the desktop), and that window's top-level form.
  HWND Parent = nullptr;
  HWND ParentTop = nullptr;
  LONG Style = static_cast<LONG>(WS_OVERLAPPEDWINDOW);
  bool Visible = true;
  bool Maximized = false;
  int Left = 0, Top = 0, Width = 0, Height = 0;  // relative to Parent, or the screen
  std::atomic<bool> InPreview{false};
  const void* Document = nullptr;  // the first document, to tell one workbook from the next
};

// Guards every record and list here (not the Qt objects, which the GUI thread alone touches).
extern std::recursive_mutex gLock;
extern std::vector<OfficeApp*> gApps;
// The live records, by handle.
bool IsOfficeWindow(HWND h);
OfficeWindow* NewOfficeWindow(OfficeApp* app, OfficeWindowKind kind, const String& className);
void KillOfficeWindow(OfficeWindow*& w);

// ---- key state ----
using KeyTable = std::array<std::uint8_t, 256>;  // 0x80 down, 0x01 toggled
void SetKey(int vk, bool down);
// The modifiers as the event says they are (Shift, Ctrl, Alt), also the left and right keys.
void SetModifiers(bool shift, bool ctrl, bool alt);
KeyTable CurrentKeys();
// While set on a thread, GetKeyState there reads this table.
struct KeyStateScope {
  explicit KeyStateScope(const KeyTable* t);
  ~KeyStateScope();
  const KeyTable* Saved;
};

// ---- hooks ----
bool HasHook(int kind);
// Calls the chain of that kind; its result (0 when no procedure is installed).
LRESULT CallHooks(int kind, int code, WPARAM wParam, LPARAM lParam);
// Runs the keyboard hooks for one key event; true when a procedure swallowed it.
bool KeyboardHook(int vk, bool released, bool alt, bool extended);
void MouseHook(UINT buttonMessage, int x, int y);

// ---- our windows (GUI thread) ----
// The live windowed control behind a handle of ours; null for anything else.
TWinControl* OurControl(HWND h);
// The outermost form a control sits on.
TForm* TopForm(TWinControl* c);

// ---- the GUI thread ----
bool OnGuiThread();
DWORD GuiThreadId();
// Posts WM_NULL to every form, so that their window procedures look at the windows again
// (an office dialog or preview came or went).
void WakeForms();

// ---- the office side (Office.cpp) ----
// Looks for applications of the office layer not seen yet and drops the dead ones; refreshes
// which children exist. GUI thread.
void RefreshOffice();
// The app's frame window, making the frame (top-level) when there is none yet.
Xid EnsureFrameWindow(OfficeApp* app);
void OfficeSetParent(OfficeApp* app, HWND parent);
void OfficeApplyPlacement(OfficeApp* app);
void OfficeFocus(OfficeApp* app);
// Our top-level window took the keyboard (the window manager activated it, the toolkit
// focused it): when the pointer is over an office frame inside it, the frame gets it back.
void OfficeKeepFocus(HWND top);
void OfficeRaise(OfficeApp* app);
String OfficeFrameTitle(OfficeApp* app);

}  // namespace harbor::windows

// The input hooks of the spreadsheet host form: a mouse hook that reports clicks into the
// office's window (and elsewhere), and a keyboard hook that passes every key to the form and
// keeps the office's own file, print, help and window chords away from it.
#include <initializer_list>

#include "office/zxExcelEx.h"

namespace zxExcelEx {
HHOOK MouseHookHandle = nullptr, KeyHookHandle = nullptr;
UINT MouseHookMsgID = 0;

bool ExcelKeySwallowed(DWORD vk, bool shift, bool ctrl, bool alt) {
  const auto in = [vk](std::initializer_list<DWORD> keys) {
    for (DWORD k : keys)
      if (k == vk) return true;
    return false;
  };
  if (ctrl && shift) return in({VK_F6, VK_F12, VK_PRIOR, VK_NEXT});
  if (ctrl && alt) return in({VK_F1, VK_F2});
  if (ctrl)
    return in({VK_F2, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12, VK_PRIOR, VK_NEXT, VK_ESCAPE,
               'O', 'P', 'S', 'W'});
  if (shift && alt) return in({VK_F1, VK_F2});
  if (shift) return in({VK_F11, VK_F12});
  if (alt) return in({VK_F1, VK_F2, VK_F4, VK_F8, VK_F11, 'W'});
  return in({VK_F1, VK_F11, VK_F12});
}
}  // namespace zxExcelEx

using namespace zxExcelEx;

namespace {

bool OfOurThreads(DWORD thread) { return thread != 0 && (thread == ExcelThreadID || thread == FormThreadID); }

LRESULT ExcelMouseHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HC_ACTION && (wParam == WM_LBUTTONDOWN || wParam == WM_RBUTTONDOWN || wParam == WM_MBUTTONDOWN) &&
      ExcelFormInstance) {
    POINT p;
    GetCursorPos(&p);
    const HWND w = WindowFromPoint(p);
    const DWORD thread = GetWindowThreadProcessId(w, nullptr);
    const HWND form = ExcelFormInstance->Handle();
    if (thread != 0 && thread == ExcelThreadID)
      PostMessage(form, MouseHookMsgID, reinterpret_cast<WPARAM>(w), 0);
    else if (thread != FormThreadID)
      PostMessage(form, WM_NCACTIVATE, 0, 0);
  }
  return CallNextHookEx(MouseHookHandle, nCode, wParam, lParam);
}

LRESULT ExcelKeyHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HC_ACTION && ExcelFormInstance &&
      OfOurThreads(GetWindowThreadProcessId(GetForegroundWindow(), nullptr))) {
    const auto& k = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool alt = (k.flags & LLKHF_ALTDOWN) != 0;
    // A key is reported once, when it goes down.
    if (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)
      PostMessage(ExcelFormInstance->Handle(), WM_KEYHOOKNOTIFY, k.vkCode, alt ? 1 : 0);
    if (ExcelKeySwallowed(k.vkCode, shift, ctrl, alt)) return 1;
  }
  return CallNextHookEx(KeyHookHandle, nCode, wParam, lParam);
}

}  // namespace

void TzxExcelFormEx::xlfStartHook() {
  if (!MouseHookHandle) {
    MouseHookHandle = SetWindowsHookEx(WH_MOUSE_LL, ExcelMouseHookProc, HInstance, 0);
    MouseHookMsgID = RegisterWindowMessage(u"ExcelExMouseHookMsgID");
  }
  if (!KeyHookHandle) KeyHookHandle = SetWindowsHookEx(WH_KEYBOARD_LL, ExcelKeyHookProc, HInstance, 0);
  KeyMouseHookReciveOK = true;
}

void TzxExcelFormEx::xlfStopHook(bool MouseHookOnly) {
  if (MouseHookHandle) {
    UnhookWindowsHookEx(MouseHookHandle);
    MouseHookHandle = nullptr;
    MouseHookMsgID = 0;
  }
  if (!MouseHookOnly && KeyHookHandle) {
    UnhookWindowsHookEx(KeyHookHandle);
    KeyHookHandle = nullptr;
  }
}

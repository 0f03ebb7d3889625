// The input hooks of the word-processor host form: a mouse hook that reports clicks into the
// office's window (and elsewhere), and a keyboard hook that passes every key to the form and
// keeps a fixed set of chords away from the office.
#include "office/zxWordEx.h"
#include "office/zxWordExKeys.h"

// The hook procedures are plain callbacks without an object, so what they share with the form is
// global. A null handle means that hook is not installed.
HHOOK MouseHookHandle = nullptr, KeyHookHandle = nullptr;
// Zero while no mouse hook is set. WndProc tests for that, since 0 is also the number of WM_NULL.
UINT MouseHookMsgID = 0;
// Remembers whether a dialog was found at the last message, so that WndProc acts when one appears
// or goes and not on each message between.
bool WordDialogShown = false;

namespace {

// Zero is what a failed thread lookup gives, and it must not match a thread ID that is itself
// still zero.
bool OfOurThreads(DWORD thread) { return thread != 0 && (thread == WordThreadID || thread == FormThreadID); }

// Posts its notices instead of sending them: Windows waits for a low-level hook to return before
// the mouse goes on, so the work is left to WndProc.
LRESULT WordMouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && (wParam == WM_LBUTTONDOWN || wParam == WM_RBUTTONDOWN || wParam == WM_MBUTTONDOWN) &&
      WordFormInstance) {
    POINT p;
    GetCursorPos(&p);
    const HWND w = WindowFromPoint(p);
    const DWORD thread = GetWindowThreadProcessId(w, nullptr);
    const HWND form = WordFormInstance->Handle();
    if (thread != 0 && thread == WordThreadID) {
      // Packs the point as mouse messages do, x in the low and y in the high word. The masks keep
      // a negative coordinate, as on a screen left of the main one, from spilling into the other
      // half.
      const LPARAM xy = static_cast<LPARAM>((static_cast<std::uint32_t>(p.X) & 0xFFFF) |
                                            ((static_cast<std::uint32_t>(p.Y) & 0xFFFF) << 16));
      PostMessage(form, MouseHookMsgID, reinterpret_cast<WPARAM>(w), xy);
    } else if (thread == 0 || thread != FormThreadID) {
      // A click into some other program's window draws the form's caption as inactive. Clicks on
      // the form's own thread are left alone.
      PostMessage(form, WM_NCACTIVATE, 0, 0);
    }
  }
  return CallNextHookEx(MouseHookHandle, code, wParam, lParam);
}

LRESULT WordKeyHookProc(int code, WPARAM wParam, LPARAM lParam) {
  // Keys typed while another program is in front are passed on without a notice.
  if (code == HC_ACTION && WordFormInstance && OfOurThreads(GetWindowThreadProcessId(GetForegroundWindow(), nullptr))) {
    const auto& k = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool alt = (k.flags & LLKHF_ALTDOWN) != 0;
    // wParam is not examined, so the form is notified of both the press and the release of a key.
    PostMessage(WordFormInstance->Handle(), WM_KEYHOOKNOTIFY, k.vkCode, alt ? 1 : 0);
    // A nonzero return keeps the key from the office. The notice is already posted, so the form
    // can still run its own command for it.
    if (WordKeySwallowed(k.vkCode, shift, ctrl, alt)) return 1;
  }
  return CallNextHookEx(KeyHookHandle, code, wParam, lParam);
}

}  // namespace

// The combinations of two modifiers are tested before the single ones, and the first match decides
// alone. Ctrl+S is held back, but Ctrl+Shift+S is looked up in the first list, which lacks S, and
// passes.
bool WordKeySwallowed(DWORD vk, bool shift, bool ctrl, bool alt) {
  const auto in = [vk](std::initializer_list<DWORD> keys) {
    for (DWORD k : keys)
      if (k == vk) return true;
    return false;
  };
  if (ctrl && shift) return in({VK_F6, VK_F10, VK_F12});
  if (ctrl && alt) return in({VK_F1, VK_F2, 'I', 'N', 'O'});
  if (ctrl) return in({VK_F2, VK_F4, VK_F5, VK_F6, VK_F7, VK_F10, VK_F12, 'N', 'O', 'P', 'S', 'W'});
  if (shift && alt) return in({VK_F2});
  if (shift) return in({VK_F6, VK_F12});
  if (alt) return in({VK_F4, VK_F5, VK_F8, VK_F10, VK_F11});
  return in({VK_F1, VK_F6, VK_F12});
}

void TzxWordFormEx::wdfStartHook() {
  // Testing the handle makes repeated calls harmless: a second hook would overwrite the handle
  // needed to remove the first.
  if (!MouseHookHandle) {
    MouseHookHandle = SetWindowsHookEx(WH_MOUSE_LL, WordMouseHookProc, HInstance, 0);
    MouseHookMsgID = RegisterWindowMessage(u"WordExMouseHookMsgID");
  }
  if (!KeyHookHandle) KeyHookHandle = SetWindowsHookEx(WH_KEYBOARD_LL, WordKeyHookProc, HInstance, 0);
  KeyHookReciveOK = true;
}

// With MouseHookOnly the key hook stays, which WndProc uses while an office dialog is open.
void TzxWordFormEx::wdfStopHook(bool MouseHookOnly) {
  if (MouseHookHandle) {
    UnhookWindowsHookEx(MouseHookHandle);
    MouseHookHandle = nullptr;
    // Clicks already posted but not yet handled are ignored by WndProc from here on.
    MouseHookMsgID = 0;
  }
  if (!MouseHookOnly && KeyHookHandle) {
    UnhookWindowsHookEx(KeyHookHandle);
    KeyHookHandle = nullptr;
  }
}

// Runs a tool-bar command for a key: from the front, as a key command (no Sender), then hands
// the focus back to the office when the form was not in front.
void TzxWordFormEx::RunKeyCommand(void (TzxWordFormEx::*handler)(TObject*)) {
  if (GetForegroundWindow() == Handle()) {
    (this->*handler)(nullptr);
  } else {
    BringToFront();
    (this->*handler)(nullptr);
    if (FwdfWordApp) FwdfWordApp->Activate();
  }
}

void TzxWordFormEx::WMKeyHookNotify(TMessage& Message) {
  // A key notice that arrives while a command runs (its key release, say) is dropped and
  // re-arms the guard.
  if (!KeyHookReciveOK) {
    KeyHookReciveOK = true;
    return;
  }
  KeyHookReciveOK = false;
  // The destructor re-arms the guard on each way out, including the early returns and an exception
  // from a command.
  struct Rearm {
    bool& ok;
    ~Rearm() { ok = true; }
  } rearm{KeyHookReciveOK};
  // Shift and Ctrl are read now, when the notice is handled; Alt travelled with the notice.
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool alt = Message.LParam != 0;
  const std::uint16_t key = Message.WParamLo();
  // A key does no more than its button would: hidden or disabled buttons turn the key off too.
  const auto usable = [](TSpeedButton* b) { return b->Visible() && b->Enabled(); };
  if (shift) return;
  if (ctrl && !alt) {
    if (key == 'P' && !IsShowWordPrintDialog && usable(btnPrint))
      RunKeyCommand(&TzxWordFormEx::btnPrintClick);
    else if (key == 'O' && usable(btnFileOpen))
      RunKeyCommand(&TzxWordFormEx::btnFileOpenClick);
    else if (key == 'N' && usable(btnNewDoc))
      RunKeyCommand(&TzxWordFormEx::btnNewDocClick);
    else if (key == 'S' && FwdfFileOpened && !FwdfFileFullPath.empty() && usable(btnOverWrite))
      RunKeyCommand(&TzxWordFormEx::btnOverWriteClick);
    else if (key == 'S' && FwdfFileOpened && FwdfFileFullPath.empty() && usable(btnFileSave))
      RunKeyCommand(&TzxWordFormEx::btnFileSaveClick);
  } else if (ctrl && alt) {
  } else if (alt) {
    // The empty branch above keeps Ctrl+Alt+X from ending up here and closing the form. Closing
    // bypasses RunKeyCommand, so the focus is not handed back to the office.
    if (key == 'X' || key == VK_F4) btnCloseClick(nullptr);
  } else if (key == VK_F1 && usable(btnHelp)) {
    RunKeyCommand(&TzxWordFormEx::btnHelpClick);
  }
}

// Acts on the caption buttons at the press and does not pass these cases to the base class; other
// hits go there unchanged.
void TzxWordFormEx::WMNCLButtonDown(TWMNCLButtonDown& Message) {
  switch (Message.HitTest) {
    case HTCLOSE:
      Close();
      break;
    case HTMINBUTTON:
      SetWindowState(WindowState() == wsMinimized ? wsNormal : wsMinimized);
      break;
    case HTMAXBUTTON:
      SetWindowState(WindowState() == wsMaximized ? wsNormal : wsMaximized);
      break;
    default:
      TForm::WMNCLButtonDown(Message);
      return;
  }
  Message.Result = 0;
}

void TzxWordFormEx::WndProc(TMessage& Message) {
  TForm::WndProc(Message);
  if (Message.Msg == WM_KEYHOOKNOTIFY) WMKeyHookNotify(Message);
  // The office's dialogs: any top-level window whose class holds the prefix.
  HWND dialog = nullptr;
  // The search is repeated for each message the form gets and stops at the first match, because
  // returning FALSE ends the enumeration.
  EnumWindows([&](HWND w) {
    if (GetClassName(w).find(u"bosa_sdm") != String::npos) {
      dialog = w;
      return FALSE;
    }
    return TRUE;
  });
  if (dialog) {
    if (!WordDialogShown) {
      // Just the mouse hook goes; the key hook keeps working while the dialog is open.
      wdfStopHook(true);
      SetEnabled(false);
      PostMessage(Handle(), WM_NCACTIVATE, 0, 0);
    }
    WordDialogShown = true;
  } else if (WordDialogShown) {
    // The flag falls before SetEnabled, since messages sent by that call come back through WndProc
    // and would enter this branch again.
    WordDialogShown = false;
    SetEnabled(true);
    wdfStartHook();
    PostMessage(Handle(), WM_NCACTIVATE, 1, 0);
  }
  if (MouseHookMsgID != 0 && Message.Msg == MouseHookMsgID) {
    const HWND clicked = reinterpret_cast<HWND>(Message.WParam);
    // Clicks outside the embedded office window need no activation.
    if (!IsChild(FwdfWordHandle, clicked)) return;
    // With a document open, it acts if no window of this thread has the focus; without one, if the
    // clicked window is not the focused one.
    const bool act = FwdfFileOpened ? GetFocus() == nullptr : clicked != GetFocus();
    if (!act) return;
    BringToFront();
    if (FwdfWordApp) {
      FwdfWordApp->Activate();
      FwdfWordApp->ScreenRefresh();
    }
    SendMessage(Handle(), WM_NCACTIVATE, 1, 0);
  } else if (Message.Msg == WM_ACTIVATEAPP && !dialog) {
    // WParam 0 means the application is losing activation, and LParam names the thread gaining it.
    // When that is the office's thread, the caption is kept active, so that form and office look
    // like one window.
    if (Message.WParam == 0 && OfOurThreads(static_cast<DWORD>(Message.LParam)))
      PostMessage(Handle(), WM_NCACTIVATE, 1, 0);
  }
}

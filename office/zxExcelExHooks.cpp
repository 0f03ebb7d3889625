// The input hooks of the spreadsheet host form: a mouse hook that reports clicks into the
// office's window (and elsewhere), and a keyboard hook that passes every key to the form and
// keeps the office's own file, print, help and window chords away from it.
#include <cstdint>
#include <initializer_list>

#include "office/zxExcelEx.h"

namespace zxExcelEx {
HHOOK MouseHookHandle = nullptr, KeyHookHandle = nullptr;
UINT MouseHookMsgID = 0;
HWND ExcelDialogWnd = nullptr;
bool ExcelDialogShown = false;
TPanel* PrintDialogPanel = nullptr;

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

// A control of the office's preview window by its id, enabled or not (offices before 12).
struct PreviewButtonRule {
  int Id;
  bool Enabled;
};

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

// A tool-bar command for a key, without Sender (so no focus hand-back of its own); from
// behind, the form comes to the front first and the office gets the focus back after.
void TzxExcelFormEx::RunKeyCommand(void (TzxExcelFormEx::*Handler)(TObject*)) {
  if (GetForegroundWindow() == Handle()) {
    (this->*Handler)(nullptr);
  } else {
    BringToFront();
    (this->*Handler)(nullptr);
    if (FxlfExcelHandle) SetActiveWindow(FxlfExcelHandle);
  }
}

void TzxExcelFormEx::NextSheet() {
  if (!BookOpen()) return;
  const int i = (*FxlfExcelSheet)->Index();
  const int n = (*FxlfExcelBook)->Worksheets()->Count();
  if (n > i) SetxlfActiveSheetName((*FxlfExcelBook)->Sheets()->Item(OleVariant(i + 1))->Name());
}

void TzxExcelFormEx::PriorSheet() {
  if (!BookOpen()) return;
  const int i = (*FxlfExcelSheet)->Index();
  if (i > 1) SetxlfActiveSheetName((*FxlfExcelBook)->Worksheets()->Item(OleVariant(i - 1))->Name());
}

void TzxExcelFormEx::WMKeyHookNotify(TMessage& Message) {
  // A notice that arrives while a command runs is dropped and re-arms the handler.
  if (!KeyMouseHookReciveOK) {
    KeyMouseHookReciveOK = true;
    return;
  }
  KeyMouseHookReciveOK = false;
  struct Rearm {
    bool& ok;
    ~Rearm() { ok = true; }
  } rearm{KeyMouseHookReciveOK};
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool alt = Message.LParam != 0;
  const std::uint16_t key = Message.WParamLo();
  const auto usable = [](TSpeedButton* b) { return b->Visible() && b->Enabled(); };
  if (shift || (ctrl && alt)) return;
  try {
    if (ctrl) {
      if (key == 'P' && !IsShowExcelPrintDialog && usable(btnPrint))
        RunKeyCommand(&TzxExcelFormEx::btnPrintClick);
      else if (key == 'O' && usable(btnFileOpen))
        RunKeyCommand(&TzxExcelFormEx::btnFileOpenClick);
      else if (key == 'N' && usable(btnNewDoc))
        RunKeyCommand(&TzxExcelFormEx::btnNewDocClick);
      else if (key == 'S' && !FxlfBookFullPath.empty() && usable(btnOverWrite))
        RunKeyCommand(&TzxExcelFormEx::btnOverWriteClick);
      else if (key == 'S' && FxlfBookFullPath.empty() && usable(btnFileSave))
        RunKeyCommand(&TzxExcelFormEx::btnFileSaveClick);
      else if (key == VK_NEXT)
        NextSheet();
      else if (key == VK_PRIOR)
        PriorSheet();
    } else if (alt) {
      if (key == 'X' || key == VK_F4) btnCloseClick(nullptr);
    } else if (key == VK_F1 && usable(btnHelp)) {
      RunKeyCommand(&TzxExcelFormEx::btnHelpClick);
    }
  } catch (const Exception&) {
    // A key command against an office that has just gone does nothing.
  }
}

void TzxExcelFormEx::WndProc(TMessage& Message) {
  TForm::WndProc(Message);
  // The office's print preview, found by its window. It takes the place of the office's view
  // inside the form's panel, so the form stays shown and the office's window stays in.
  PreviewWnd = FxlfExcelHandle ? FindWindowEx(FxlfExcelHandle, nullptr, FxlfExcelVersionNo >= 14 ? u"EXCELB" : u"EXCELC",
                                              nullptr)
                               : nullptr;
  if (PreviewWnd && !PreviewShown) {
    PreviewShown = true;
    if (FxlfExcelVersionNo < 12) {
      const PreviewButtonRule rules[] = {{3, PreviewButtonStates.BtnPrint},     {4, PreviewButtonStates.BtnPageSetup},
                                         {5, PreviewButtonStates.BtnMargin},    {6, PreviewButtonStates.BtnPreview},
                                         {7, PreviewButtonStates.BtnPreview},   {8, true},
                                         {9, PreviewButtonStates.BtnHelp}};
      for (const PreviewButtonRule& r : rules)
        if (HWND b = GetDlgItem(PreviewWnd, r.Id)) EnableWindow(b, r.Enabled);
    }
  }
  // While one of the office's dialogs is up the form takes no input and no clicks are watched.
  HWND dialog = nullptr;
  if (!PreviewWnd)
    EnumWindows([&](HWND w) {
      if (GetClassName(w) == ExcelDialogClass) {
        dialog = w;
        return FALSE;
      }
      return TRUE;
    });
  if (dialog) {
    if (!ExcelDialogShown) {
      xlfStopHook(true);
      SetEnabled(false);
      PostMessage(Handle(), WM_NCACTIVATE, 0, 0);
    }
    ExcelDialogWnd = dialog;
    ExcelDialogShown = true;
    if (IsShowExcelPrintDialog) PrintDialogSeen = true;
    AddPrintDialogPanel(dialog);
  } else if (ExcelDialogShown) {
    ExcelDialogShown = false;
    if (TPanel* panel = PrintDialogPanel) {
      PrintDialogPanel = nullptr;
      delete panel;
    }
    ExcelDialogWnd = nullptr;
    SetEnabled(true);
    PostMessage(Handle(), WM_NCACTIVATE, 1, 0);
    xlfStartHook();
  }
  if (Message.Msg == WM_KEYHOOKNOTIFY) {
    WMKeyHookNotify(Message);
  } else if (MouseHookMsgID != 0 && Message.Msg == MouseHookMsgID) {
    // A click into the office's workbook hands it the activation.
    const HWND clicked = reinterpret_cast<HWND>(Message.WParam);
    if (FxlfExcelBookHandle && clicked != FxlfExcelBookHandle) return;
    if (GetActiveWindow() == FxlfExcelHandle) return;
    BringToFront();
    SetActiveWindow(FxlfExcelHandle);
    PostMessage(Handle(), WM_NCACTIVATE, 1, 0);
  } else if (Message.Msg == WM_ACTIVATEAPP && !dialog) {
    if (Message.WParam == 0 && OfOurThreads(static_cast<DWORD>(Message.LParam)))
      PostMessage(Handle(), WM_NCACTIVATE, 1, 0);
  } else if (Message.Msg == WM_ERASEBKGND && PrintDialogPanel) {
    // The office's print dialog stays in front of the form while the form repaints.
    ShowWindow(ExcelDialogWnd, SW_SHOWNORMAL);
    UpdateWindow(ExcelDialogWnd);
  }
}

// Only for the print dialog xlfExcelShowPrintDialog opened, once per dialog.
void TzxExcelFormEx::AddPrintDialogPanel(HWND Dlg) {
  if (!IsShowExcelPrintDialog || PrintDialogPanel || !Dlg) return;
  PrintDialogPanel = Create<TPanel>(nullptr);
  RECT client{};
  GetClientRect(Dlg, &client);
  ::SetParent(WindowHandle(PrintDialogPanel), Dlg);
  PrintDialogPanel->SetBevelOuter(bvNone);
  PrintDialogPanel->SetBounds(0, client.Height() - 30, 150, 30);
  ShowWindow(ExcelDialogWnd, SW_SHOWNORMAL);
  PrintDialogPanel->Repaint();
}

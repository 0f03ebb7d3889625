// The office's own print dialog and print preview, shown from the spreadsheet host form.
#include <chrono>
#include <functional>
#include <thread>

#include "office/zxExcelEx.h"
#include "office/zxExcelExLocks.h"

namespace zxExcelEx {
bool PreviewShown = false;
HWND PreviewWnd = nullptr;
TzxExcelPrintPrevBtnEnabled PreviewButtonStates;
}  // namespace zxExcelEx

using namespace zxExcelEx;

bool TzxExcelFormEx::xlfExcelShowPrintDialog() {
  if (!BookOpen()) return false;
  xlfCancelInput();
  Application()->ProcessMessages();
  IsShowExcelPrintDialog = true;
  PrintDialogSeen = false;
  ExcelDialogShown = false;
  SetActiveWindow(FxlfExcelHandle);
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{IsShowExcelPrintDialog};
  try {
    OleVariant(std::static_pointer_cast<TOleDispatch>((*FxlfExcelApp)->Dialogs()->Item(xlDialogPrint))).Invoke(u"Show");
  } catch (const Exception&) {
    return false;
  }
  // The office's dialog runs on its own while Show has returned: the form waits here, as for
  // a modal dialog, until its window procedure has seen the dialog come and go. A dialog that
  // does not come (an office that refused it) ends the wait after a generous while.
  const auto poll = [this](const std::function<bool()>& until, std::chrono::steady_clock::duration limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!until()) {
      if (limit.count() > 0 && std::chrono::steady_clock::now() >= end) return false;
      if (!BookOpen()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The window procedure looks for the office's dialogs on each message it gets.
      PostMessage(Handle(), WM_NULL, 0, 0);
      Application()->ProcessMessages();
    }
    return true;
  };
  if (poll([this] { return PrintDialogSeen; }, std::chrono::seconds(30)))
    poll([] { return !ExcelDialogShown; }, std::chrono::steady_clock::duration::zero());
  return false;
}

bool TzxExcelFormEx::xlfExcelShowPrintPreview() { return xlfExcelShowPrintPreview(TzxExcelPrintPrevBtnEnabled{}); }

bool TzxExcelFormEx::xlfExcelShowPrintPreview(const TzxExcelPrintPrevBtnEnabled& BtnEnabled) {
  if (!BookOpen()) return false;
  bool result = true;
  PreviewButtonStates = BtnEnabled;
  PreviewShown = false;
  {
    UpdateLock lock(Handle());
    try {
      OleVariant(std::static_pointer_cast<TOleDispatch>((*FxlfExcelApp)->Dialogs()->Item(xlDialogPrintPreview)))
          .Invoke(u"Show");
      // The preview replaces the view inside the same embedded window and the call returns at
      // once: the form waits here, as for a modal preview, until the user closes it (or the
      // office goes). The window procedure marks the preview shown once it finds its window.
      const Excel::WindowPtr win = (*FxlfExcelApp)->ActiveWindow();
      while (BookOpen() && win->InPrintPreview()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Application()->ProcessMessages();
      }
    } catch (const Exception&) {
      result = false;
    }
  }
  PreviewShown = false;
  PreviewWnd = nullptr;
  if (!BookOpen()) return result;
  // Back on the sheet: the office's new view has the form's view settings and the hooks again.
  try {
    ApplyFormView(true);
  } catch (const Exception&) {
  }
  SetVisible(true);
  FormResize(this);
  if (FxlfExcelHandle) UpdateWindow(FxlfExcelHandle);
  xlfStartHook();
  AttachExcelInput(FxlfExcelHandle, true);
  return result;
}

// The office's own print dialog and print preview, shown from the spreadsheet host form.
#include <chrono>
#include <thread>

#include "office/zxExcelEx.h"
#include "office/zxExcelExLocks.h"

namespace zxExcelEx {
bool PreviewShown = false;
TzxExcelPrintPrevBtnEnabled PreviewButtonStates;
}  // namespace zxExcelEx

using namespace zxExcelEx;

bool TzxExcelFormEx::xlfExcelShowPrintDialog() {
  if (!BookOpen()) return false;
  xlfCancelInput();
  Application()->ProcessMessages();
  IsShowExcelPrintDialog = true;
  SetActiveWindow(FxlfExcelHandle);
  try {
    OleVariant(std::static_pointer_cast<TOleDispatch>((*FxlfExcelApp)->Dialogs()->Item(xlDialogPrint))).Invoke(u"Show");
  } catch (const Exception&) {
  }
  IsShowExcelPrintDialog = false;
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
      // office goes).
      PreviewShown = true;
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

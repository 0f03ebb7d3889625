// The driver's document-properties dialog and the printer set-up dialog.
#include <memory>

#include "platform/vcl/Dialogs.h"
#include "printer/zxSetPrinter.h"
#include "printer/zxSetPrinterInternal.h"

bool TzxSetPrinter::ShowDialog() {
  if (FPrintersCount == 0) return false;
  const bool confirmed = ExecPropertiesDialog();
  if (OnDialogClose) OnDialogClose(this, confirmed ? IDOK : IDCANCEL);
  return confirmed;
}

bool TzxSetPrinter::ExecPropertiesDialog() {
  // The dialog opens on this component's printer and saved settings.
  LockDevMode();
  LONG answer = -1;
  {
    DEVMODEW* dm = ADevMode;
    ADevMode = nullptr;
    const detail::TBlockUnlock unlock(hPrtHandle, dm);
    const detail::TPrinterHandle printer(ADevice, 0);
    if (dm && printer.Get())
      answer = DocumentPropertiesW(nullptr, printer.Get(), ADevice, dm, dm, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  if (answer != IDOK) return false;
  Printer()->SetPrinter(ADevice, ADriver, APort, hPrtHandle);
  StoreSettings();
  return true;
}

bool TzxSetPrinter::ShowSetupDialog() {
  if (FPrintersCount == 0) return false;
  const std::unique_ptr<TPrinterSetupDialog> dialog(Create<TPrinterSetupDialog>(this));
  dialog->OnShow = [this](TObject* Sender) {
    if (OnSetupDialogShow) OnSetupDialogShow(Sender);
  };
  dialog->OnClose = [this](TObject* Sender) {
    if (OnSetupDialogClose) OnSetupDialogClose(Sender);
  };
  // Put this component's printer and settings on the printer object for the dialog to show.
  LockDevMode();
  {
    const detail::TBlockUnlock unlock(hPrtHandle, ADevMode);
    ADevMode = nullptr;
  }
  if (!dialog->Execute()) return false;
  const int index = Printer()->PrinterIndex();
  FPrinterNumber = PositionOfObjectIndex(index);
  FPrinterName = FindPrinterName(ObjectEntryName(index));
  FdsPrinterName = FPrinterName;
  StoreSettings();
  return true;
}

// Sheets of the spreadsheet host form: which worksheet is shown, and adding, deleting,
// renaming and copying worksheets.
#include "office/zxExcelEx.h"
#include "office/zxExcelExLocks.h"

using namespace zxExcelEx;

String TzxExcelFormEx::xlfActiveSheetName() {
  if (!FxlfExcelApp || !BookOpen() || !FxlfExcelSheet->Connected()) return String();
  return (*FxlfExcelSheet)->Name();
}

void TzxExcelFormEx::SetxlfActiveSheetName(const String& Value) {
  // Compared with the name last written, not the sheet shown: a user's switch in the office
  // is not undone by writing the same name again.
  if (Value.empty() || Value == FxlfActiveSheetName) return;
  FxlfActiveSheetName = Value;
  if (!FxlfExcelApp || !BookOpen() || !xlfCheckSheetName(Value)) return;
  xlfCancelInput();
  UpdateLock lock(WindowHandle(PanelLeft));
  if (OnBeforeSheetChange) OnBeforeSheetChange((*FxlfExcelSheet)->Name());
  RestoreExcelView(false);
  // The office reports the activation before Activate returns; ExcelSheetActivate connects
  // the worksheet wrapper and raises the after-change event.
  (*FxlfExcelBook)->Worksheets()->Item(OleVariant(Value))->Activate();
  ApplyFormView(false);
}

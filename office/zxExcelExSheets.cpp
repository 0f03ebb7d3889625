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

bool TzxExcelFormEx::xlfAddSheet(const String& ASheetName) {
  if (xlfCheckSheetName(ASheetName)) return false;
  xlfCancelInput();
  RestoreExcelView(false);
  try {
    // The new sheet goes before the active one and becomes active; ExcelSheetActivate follows.
    const Excel::WorksheetPtr sh =
        (*FxlfExcelBook)->Worksheets()->Add(OleVariant(), OleVariant(), OleVariant(1), OleVariant(xlWorksheet));
    sh->SetName(ASheetName);
    ApplyFormView(false);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

String TzxExcelFormEx::xlfDeleteSheet(const String& ASheetName) {
  String result = xlfActiveSheetName();
  if ((*FxlfExcelBook)->Worksheets()->Count() == 1 || !xlfCheckSheetName(ASheetName)) return result;
  xlfCancelInput();
  try {
    (*FxlfExcelBook)->Worksheets()->Item(OleVariant(ASheetName))->Delete();
    result = (*FxlfExcelApp)->ActiveWorkbook()->ActiveSheet()->Name();
    ApplyFormView(false);
  } catch (const Exception&) {
  }
  return result;
}

void TzxExcelFormEx::xlfChangeSheetName(const String& Src, const String& Dest) {
  if (Src == Dest || !xlfCheckSheetName(Src) || xlfCheckSheetName(Dest)) return;
  try {
    (*FxlfExcelBook)->Worksheets()->Item(OleVariant(Src))->SetName(Dest);
  } catch (const Exception&) {
  }
}

void TzxExcelFormEx::xlfCopySheet(const String& ASource, const String& ADest) {
  if (ADest.empty() || !xlfCheckSheetName(ASource) || xlfCheckSheetName(ADest)) return;
  xlfCancelInput();
  RestoreExcelView(false);
  const Excel::SheetsPtr sheets = (*FxlfExcelBook)->Worksheets();
  const Excel::WorksheetPtr last = sheets->Item(OleVariant(sheets->Count()));
  try {
    const Excel::WorksheetPtr sh = sheets->Add(OleVariant(), OleVariant(std::static_pointer_cast<TOleDispatch>(last)),
                                               OleVariant(1), OleVariant(xlWorksheet));
    sh->SetName(ADest);
    // Adding activated the new sheet, and the activation reconnected the worksheet wrapper.
    const Excel::RangePtr dest = (*FxlfExcelSheet)->Cells();
    sheets->Item(OleVariant(ASource))->Cells()->Copy(OleVariant(std::static_pointer_cast<TOleDispatch>(dest)));
    ApplyFormView(false);
  } catch (const Exception&) {
  }
}

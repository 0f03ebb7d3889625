// The workbook operations of the spreadsheet host form beyond opening: the open button,
// saving in place or under a new name, printing the active sheet through the form's print
// dialog, and the three zoom buttons.
#include "office/zxExcelEx.h"
#include "platform/vcl/Printers.h"

namespace {

const char16_t* const kFilterOne = u"エクセルブック (*.xls)|*.xls";
const char16_t* const kFilterTwo = u"エクセルブック (*.xls)|*.xls|エクセルブック (*.xlsx)|*.xlsx";
const char16_t* const kMsgSaveFailed = u"保存に失敗しました．　　";

// Gives the extension with its dot in capitals, so "/a/book.xlsx" gives ".XLSX" and callers
// compare without regard to case. A dot before the last slash belongs to a folder: "/a.b/book"
// gives an empty string.
String UpperExtension(const String& path) {
  const auto slash = path.find_last_of(u'/');
  const auto dot = path.find_last_of(u'.');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return {};
  return UpperCase(path.substr(dot));
}

String FileNamePart(const String& path) {
  const auto slash = path.find_last_of(u'/');
  return slash == String::npos ? path : path.substr(slash + 1);
}

String WithoutExtension(const String& name) {
  const auto dot = name.find_last_of(u'.');
  // A name that starts with its only dot, such as ".xls", stays whole, so the caption never ends
  // up empty. Only the last dot counts: "book.v2.xls" gives "book.v2".
  return dot == String::npos || dot == 0 ? name : name.substr(0, dot);
}

// Strips the full-width space U+3000 as well as blanks and tabs. For an all-blank string the first
// loop brings b up to e, the second loop does not run, and the result is empty.
String Trimmed(const String& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\u3000')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\u3000')) --e;
  return s.substr(b, e - b);
}

String DecimalText(int n) { return Utf8ToString(std::to_string(n)); }

// The panel's window updates locked for the block, released on every path.
struct PanelLock {
  bool Locked;
  // Windows lets only one window be locked at a time, so the call can fail; the destructor then
  // leaves a lock held elsewhere alone.
  explicit PanelLock(void* w) : Locked(LockWindowUpdate(w)) {}
  ~PanelLock() {
    if (Locked) LockWindowUpdate(nullptr);
  }
  PanelLock(const PanelLock&) = delete;
  PanelLock& operator=(const PanelLock&) = delete;
};

}  // namespace

// The order of the entries matters: btnFileSaveClick picks .xls as index 1 and .xlsx as index 2.
String TzxExcelFormEx::FilterForVersion() const { return FxlfExcelVersionNo >= 12 ? kFilterTwo : kFilterOne; }

void TzxExcelFormEx::btnFileOpenClick(TObject* Sender) {
  if (ConfirmDiscard()) {
    if (OpenDialog1->Filter().empty()) OpenDialog1->SetFilter(FilterForVersion());
    // With true only the mouse hook goes and the keyboard hook stays. It also clears
    // MouseHookMsgID, so WndProc ignores click notices still in the queue while the dialog is up.
    xlfStopHook(true);
    if (OpenDialog1->Execute()) {
      Repaint();
      FxlfBookFullPath = xlfExcelFileOpen(OpenDialog1->FileName());
      BringToFront();
    }
  }
  // Runs after a cancelled dialog or a refused discard too; xlfStartHook installs only the hooks
  // whose handle is null.
  xlfStartHook();
  HandBack(Sender);
}

void TzxExcelFormEx::btnOverWriteClick(TObject* Sender) {
  xlfCancelInput();
  if (!BookOpen()) return;
  {
    PanelLock lock(WindowHandle(PanelLeft));
    try {
      // The form's view settings are taken off before Save and put back by ApplyFormView
      // afterwards, so the order of these steps matters.
      RestoreExcelView(true);
      (*FxlfExcelBook)->Save();
      ApplyFormView(true);
      if (OnAfterExcelBookSave) OnAfterExcelBookSave(this);
    } catch (const Exception&) {
      // No message on this path; the view keeps whatever was reached.
    }
  }
  HandBack(Sender);
}

bool TzxExcelFormEx::xlfExcelFileSave(const String& SavePath) {
  bool result = false;
  if (OnBeforeExcelBookSave) OnBeforeExcelBookSave(this);
  // An exact string comparison: the same file spelt in another letter case goes through SaveAs
  // instead.
  if (SavePath == FxlfBookFullPath) {
    btnOverWriteClick(nullptr);
    result = true;
  } else {
    PanelLock lock(WindowHandle(PanelLeft));
    RestoreExcelView(true);
    Excel::Application& app = *FxlfExcelApp->operator->();
    const bool alerts = app.DisplayAlerts();
    // With alerts on, the office would stop to ask before replacing an existing file.
    app.SetDisplayAlerts(false);
    // The .xlsx format needs both version 12 or later and that extension; "book.xlsx" under
    // version 11, or "book.xls" under any version, is written as xlNormal.
    const int format = FxlfExcelVersionNo >= 12 && UpperExtension(SavePath) == u".XLSX" ? xlOpenXMLWorkbook : xlNormal;
    try {
      (*FxlfExcelBook)
          ->SaveAs(SavePath, OleVariant(format), OleVariant(u""), OleVariant(u""), OleVariant(false), OleVariant(false),
                   OleVariant(xlNoChange));
      (*FxlfExcelBook)->SetSaved(true);
      // Read back from the office rather than copied from SavePath, so that the next save compares
      // against the name the workbook really has.
      FxlfBookFullPath = (*FxlfExcelBook)->FullName();
      SetCaption(WithoutExtension((*FxlfExcelBook)->Name()));
      result = true;
    } catch (const Exception&) {
      result = false;
    }
    // As the original left it: the remembered value written back, then alerts off again.
    app.SetDisplayAlerts(alerts);
    app.SetDisplayAlerts(false);
    ApplyFormView(true);
  }
  xlfSetBtnEnabled(btnOverWrite, result);
  if (OnAfterExcelBookSave) OnAfterExcelBookSave(this);
  return result;
}

void TzxExcelFormEx::btnFileSaveClick(TObject*) {
  xlfCancelInput();
  if (!BookOpen()) return;
  // A filter or file name already set on the dialog is kept; the defaults fill only what is empty.
  if (SaveDialog1->Filter().empty()) SaveDialog1->SetFilter(FilterForVersion());
  const String ext = UpperExtension(FxlfBookFullPath);
  if (ext == u".XLS")
    SaveDialog1->SetFilterIndex(1);
  else if (ext == u".XLSX")
    SaveDialog1->SetFilterIndex(2);
  if (SaveDialog1->FileName().empty()) SaveDialog1->SetFileName(FileNamePart(FxlfBookFullPath));
  xlfStopHook(true);
  // The && keeps a cancelled dialog silent: the message appears only when a save was tried and
  // returned false.
  if (SaveDialog1->Execute() && !xlfExcelFileSave(SaveDialog1->FileName()))
    Application()->MessageBox(kMsgSaveFailed, u"情報", MB_OK | MB_ICONINFORMATION);
  xlfStartHook();
  if (BookOpen() && FxlfDlgExcelFocused) SetActiveWindow(FxlfExcelHandle);
}

void TzxExcelFormEx::btnPrintClick(TObject* Sender) {
  if (!BookOpen()) return;
  xlfCancelInput();
  PrintDialog1->SetOptions(TPrintDialogOptions{poPageNums});
  PrintDialog1->SetFromPage(1);
  PrintDialog1->SetMinPage(1);
  // The macro's answer serves as the page count, giving both the upper limit and the preset last
  // page.
  const int n = (*FxlfExcelApp)->ExecuteExcel4Macro(u"GET.DOCUMENT(50)").AsInteger();
  PrintDialog1->SetMaxPage(n);
  PrintDialog1->SetToPage(n);
  PrintDialog1->SetCopies(1);
  PrintDialog1->SetPrintRange(prAllPages);
  xlfStopHook(true);
  if (PrintDialog1->Execute()) {
    // The page fields count only when the user chose a page range; otherwise the job runs from 1
    // to the maximum set above.
    int first = 1, last = PrintDialog1->MaxPage();
    if (PrintDialog1->PrintRange() == prPageNums) {
      first = PrintDialog1->FromPage();
      last = PrintDialog1->ToPage();
    }
    xlfExcelPrintOut(first, last, PrintDialog1->Copies(), true, false);
  }
  Repaint();
  xlfStartHook();
  HandBack(Sender);
}

void TzxExcelFormEx::xlfExcelPrintOut(int FirstPage, int LastPage, int ACopies, bool CollateFlag,
                                      bool /*AllSheetPrintFlg: the active sheet prints whatever it says*/) {
  if (!BookOpen()) return;
  xlfCancelInput();
  try {
    Excel::Application& app = *FxlfExcelApp->operator->();
    const OleVariant sheet(std::static_pointer_cast<TOleDispatch>(app.ActiveWindow()->ActiveSheet()));
    const int n = app.ExecuteExcel4Macro(u"GET.DOCUMENT(50)").AsInteger();
    const String copies = DecimalText(ACopies);
    bool collate = true;
    // Collating matters only for several pages in several copies: pages 2 to 4 in 3 copies follow
    // CollateFlag, a single page always passes true.
    if (LastPage - FirstPage > 0 && ACopies > 1) collate = CollateFlag;
    // Pages given in reverse are put in order, so 5 and 2 print as "2" to "5".
    const String from = DecimalText(std::min(FirstPage, LastPage)), to = DecimalText(std::max(FirstPage, LastPage));
    String printer;
    TPrinter* p = Printer();
    const int index = p->PrinterIndex();
    // An index outside the list leaves the printer name empty.
    if (index >= 0 && index < p->Printers().Count()) printer = p->Printers()[index];
    const auto dot = printer.find(u'.');
    if (dot != String::npos) printer = printer.substr(0, dot);
    printer = Trimmed(printer);
    if (FirstPage <= n)
      sheet.Invoke(u"PrintOut", {OleVariant(from), OleVariant(to), OleVariant(copies), OleVariant(false),
                                 OleVariant(printer), OleVariant(false), OleVariant(collate)});
  } catch (const Exception&) {
    // Nothing printed and nothing said, also when there is no printer at all.
  }
}

void TzxExcelFormEx::btnZoomDownClick(TObject* Sender) {
  if (!BookOpen()) return;
  try {
    const Excel::WindowPtr win = (*FxlfExcelApp)->ActiveWindow();
    // Each step starts from the window's current zoom and drops the fraction: 100, 90, 81, 72.
    // From 32 the next step would be 28, under the limit of 30, so the zoom stays and the button
    // is disabled.
    const int z = static_cast<int>(win->Zoom() * 0.9);
    if (z < 30)
      btnZoomDown->SetEnabled(false);
    else
      win->SetZoom(z);
  } catch (const Exception&) {
  }
  btnZoomUp->SetEnabled(true);
  HandBack(Sender);
}

void TzxExcelFormEx::btnZoomUpClick(TObject* Sender) {
  if (!BookOpen()) return;
  const Excel::WindowPtr win = (*FxlfExcelApp)->ActiveWindow();
  // The upper limit itself is allowed: 182 steps to 200, while 185 would give 203 and only
  // disables the button.
  const int z = static_cast<int>(win->Zoom() * 1.1);
  if (z > 200)
    btnZoomUp->SetEnabled(false);
  else
    win->SetZoom(z);
  btnZoomDown->SetEnabled(true);
  HandBack(Sender);
}

void TzxExcelFormEx::btnZoomNormalClick(TObject* Sender) {
  if (!BookOpen()) return;
  (*FxlfExcelApp)->ActiveWindow()->SetZoom(100);
  // 100 lies inside both limits, so either direction is possible again.
  btnZoomDown->SetEnabled(true);
  btnZoomUp->SetEnabled(true);
  HandBack(Sender);
}

// Printing and zoom of the word-processor host form: the platform's print dialog and the
// office's own, page ranges, copies, collation, the header left out, and the four zoom steps.
#include "office/zxWordEx.h"
#include "office/zxWordExLock.h"
#include "platform/vcl/Printers.h"

namespace {

int PrinterIndexOf(const String& name) {
  TStringList& list = Printer()->Printers();
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == name) return i;
  return -1;
}

}  // namespace

// Makes wdfPrinterNo the first printer of the list whose name the office's printer text holds.
void TzxWordFormEx::SyncPrinterNo() {
  if (!FwdfWordApp) return;
  const String active = FwdfWordApp->ActivePrinter();
  TStringList& list = Printer()->Printers();
  for (int i = 0; i < list.Count(); ++i)
    if (!list[i].empty() && active.find(list[i]) != String::npos) {
      FwdfPrinterNo = i;
      return;
    }
}

void TzxWordFormEx::btnPrintClick(TObject* Sender) {
  if (!FwdfFileOpened || !FwdfWordApp) return;
  wdfCancelInput();
  PrintDialog1->SetOptions(TPrintDialogOptions{poPageNums});
  PrintDialog1->SetFromPage(FwdfWordApp->Selection()->Information(3).AsInteger());
  PrintDialog1->SetMinPage(1);
  PrintDialog1->SetToPage(PrintDialog1->FromPage());
  PrintDialog1->SetMaxPage(FwdfWordApp->Selection()->Information(4).AsInteger());
  if (FwdfPrinterNo >= 0 && FwdfPrinterNo < Printer()->Printers().Count()) Printer()->SetPrinterIndex(FwdfPrinterNo);
  wdfStopHook(true);
  if (PrintDialog1->Execute()) {
    int first = 1, last = PrintDialog1->MaxPage();
    if (PrintDialog1->PrintRange() == prPageNums) {
      first = PrintDialog1->FromPage();
      last = PrintDialog1->ToPage();
    }
    wdfStartHook();
    wdfWordPrintOut(first, last, PrintDialog1->Copies(), PrintDialog1->Collate(), FwdfHeaderFooterPrint);
  }
  UpdateWindow(FwdfWordHandle);
  HandBack(Sender);
}

// The dialog's own printer properties are not offered (the printer's settings are the
// office's here); nothing else to prepare.
void TzxWordFormEx::PrintDialog1Show(TObject*) {}

// The printer chosen in the dialog, by its name in the platform's list (-1 when absent).
void TzxWordFormEx::PrintDialog1Close(TObject*) {
  try {
    const int i = Printer()->PrinterIndex();
    TStringList& list = Printer()->Printers();
    FwdfPrinterNo = i >= 0 && i < list.Count() ? PrinterIndexOf(list[i]) : -1;
  } catch (const Exception&) {
    FwdfPrinterNo = -1;
  }
}

void TzxWordFormEx::wdfWordPrintOut(int FirstPage, int LastPage, int ACopies, bool CollateFlag, bool HeaderPrintFlg) {
  if (!FwdfFileOpened || !FwdfWordApp || !FwdfWordDoc) return;
  const int pages = FwdfWordApp->Selection()->Information(4).AsInteger();
  const String copies = IntToStr(ACopies);
  const int low = std::min(FirstPage, LastPage), high = std::max(FirstPage, LastPage);
  // Collation matters only for several copies of several pages; a range given last page
  // first (5 to 3) is several pages too, and prints as the caller asked.
  bool collate = true;
  if (high - low > 0 && ACopies > 1) collate = CollateFlag;
  if (low <= pages) {
    zxwordex::UpdateLock lock(Handle());
    // A printer the list does not know leaves the office on the one it has.
    TStringList& list = Printer()->Printers();
    if (FwdfPrinterNo >= 0 && FwdfPrinterNo < list.Count())
      FwdfWordApp->WordBasic().Invoke(u"FilePrintSetup", {},
                                      {{u"Printer", list[FwdfPrinterNo]}, {u"DoNotSetAsSysDefault", 1}});
    if (!HeaderPrintFlg) FwdfWordDoc->Sections()->Item(1)->Headers()->Item(1)->Range()->Delete();
    try {
      OleVariant(std::static_pointer_cast<TOleDispatch>(FwdfWordDoc))
          .Invoke(u"PrintOut", {},
                  {{u"Background", true}, {u"Append", false}, {u"Range", 3}, {u"From", IntToStr(low)},
                   {u"To", IntToStr(high)}, {u"Copies", copies}, {u"Collate", collate}});
    } catch (const Exception&) {
    }
    if (!HeaderPrintFlg) FwdfWordDoc->Undo(1);
  }
  SyncPrinterNo();
}

bool TzxWordFormEx::wdfWordShowPrintDialog() {
  bool result = false;
  if (!FwdfWordDoc || !FwdfWordApp) return result;
  wdfCancelInput();
  Application()->ProcessMessages();
  TStringList& list = Printer()->Printers();
  OleVariant basic = FwdfWordApp->WordBasic();
  if (FwdfPrinterNo >= 0 && FwdfPrinterNo < list.Count())
    basic.Invoke(u"FilePrintSetup", {}, {{u"Printer", list[FwdfPrinterNo]}, {u"DoNotSetAsSysDefault", 1}});
  IsShowWordPrintDialog = true;
  WordDialogShown = false;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{IsShowWordPrintDialog};
  // The office's own dialog object: it runs on by itself (the form's window procedure sees it).
  try {
    FwdfWordApp->Dialogs()->Item(88)->Show(0);
  } catch (const Exception&) {
  }
  FwdfWordApp->ScreenRefresh();
  SyncPrinterNo();
  return result;
}

void TzxWordFormEx::btnZoomDownClick(TObject* Sender) {
  if (!FwdfFileOpened || !FwdfWordApp) return;
  FwdfWordApp->ActiveWindow()->View()->SetType(3);
  const int p = FwdfWordApp->Application()
                    .Get(u"ActiveDocument")
                    .Get(u"ActiveWindow")
                    .Get(u"View")
                    .Get(u"Zoom")
                    .Get(u"Percentage")
                    .AsInteger();
  OleVariant dlg(std::static_pointer_cast<TOleDispatch>(FwdfWordApp->Dialogs()->Item(577)));
  if (p < 30) {
    btnZoomDown->SetEnabled(false);
  } else {
    dlg.Put(u"ZoomPercent", p - 10);
    dlg.Invoke(u"Execute");
  }
  btnZoomUp->SetEnabled(true);
  HandBack(Sender);
}

void TzxWordFormEx::btnZoomUpClick(TObject* Sender) {
  if (!FwdfFileOpened || !FwdfWordApp) return;
  FwdfWordApp->ActiveWindow()->View()->SetType(3);
  const int p = FwdfWordApp->Application()
                    .Get(u"ActiveDocument")
                    .Get(u"ActiveWindow")
                    .Get(u"View")
                    .Get(u"Zoom")
                    .Get(u"Percentage")
                    .AsInteger();
  OleVariant dlg(std::static_pointer_cast<TOleDispatch>(FwdfWordApp->Dialogs()->Item(577)));
  if (p > 490) {
    btnZoomUp->SetEnabled(false);
  } else {
    dlg.Put(u"ZoomPercent", p + 10);
    dlg.Invoke(u"Execute");
  }
  btnZoomDown->SetEnabled(true);
  HandBack(Sender);
}

void TzxWordFormEx::btnZoomPageWholeClick(TObject* Sender) {
  if (!FwdfFileOpened || !FwdfWordApp || !FwdfWordDoc) return;
  FwdfWordApp->ActiveWindow()->View()->SetType(3);
  FwdfWordDoc->ActiveWindow()->View()->Zoom()->SetPageFit(1);
  btnZoomDown->SetEnabled(true);
  btnZoomUp->SetEnabled(true);
  HandBack(Sender);
}

void TzxWordFormEx::btnZoomPageWidthClick(TObject* Sender) {
  if (!FwdfFileOpened || !FwdfWordApp) return;
  FwdfWordApp->ActiveWindow()->View()->SetType(3);
  FwdfWordApp->ActiveWindow()->View()->Zoom()->SetPageFit(2);
  btnZoomDown->SetEnabled(true);
  btnZoomUp->SetEnabled(true);
  HandBack(Sender);
}

// The preview window's commands: printing through the print dialog, printer set-up for
// on-demand documents, dragging the page picture, the pop-up menu (copy of the page, copy and
// hard copy of the window) and closing.
#include <cmath>
#include <exception>

#include "platform/base/Rounding.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/forms/Clipbrd.h"
#include "platform/vcl/forms/ComCtrls.h"
#include "platform/vcl/forms/Dialogs.h"
#include "platform/vcl/forms/Menus.h"
#include "preview/ZXPREVFRM.h"
#include "printer/zxSetPrinter.h"

namespace {

const char16_t* const kNoPrinterPrint = u"プリンタがインストールされていないので印刷できません．　　";
const char16_t* const kNoPrinterPrintCaption = u"　印刷";
const char16_t* const kNoPrinterSetup = u"プリンタがインストールされていないので設定できません．　　";
const char16_t* const kNoPrinterSetupCaption = u"　プリンタと用紙の設定";

// Puts the recording-time printer settings back however the command ends.
void RestoreSettings(TCustomzxPrev& prev) {
  const String& saved = prev.SavedPrinterSettings();
  if (!saved.empty()) prev.LoadPrinterSettings(saved);
}

// Runs finally after body however body ends; body's error is the one that propagates.
template <class Body, class Finally>
void TryFinally(Body&& body, Finally&& finally) {
  try {
    body();
  } catch (...) {
    try {
      finally();
    } catch (...) {
      // The first error is the one reported.
    }
    throw;
  }
  finally();
}

}  // namespace

TRect TzxPrevForm::HardCopyRect(int PageWidth, double Ratio) {
  const int m = PageWidth / 10;
  const int t = m / 2;
  const int w = PageWidth - 2 * m;
  const double h = w * Ratio;
  const int height = std::isfinite(h) && std::fabs(h) < 1e9 ? static_cast<int>(Round(h)) : 0;
  return Rect(m, t, PageWidth - m, t + height);
}

// --- Printing ------------------------------------------------------------------------------

void TzxPrevForm::PrintBtnClick(TObject* /*Sender*/) {
  if (FPrev == nullptr) return;
  TCustomzxPrev& p = *FPrev;
  bool CanPrint = !p.NoPrinter();
  if (p.OnPrintButtonClick) {
    p.OnPrintButtonClick(this, CanPrint);
    if (!CanPrint) return;
  }
  if (p.NoPrinter()) {
    Application()->MessageBox(kNoPrinterPrint, kNoPrinterPrintCaption, MB_ICONINFORMATION);
    return;
  }
  const int page = p.PageNumber();
  p.SetPrintFromPage(0);
  p.SetPrintToPage(0);
  PrintDialog1->SetOptions({poPageNums});
  PrintDialog1->SetMinPage(1);
  PrintDialog1->SetMaxPage(p.PageCount());
  PrintDialog1->SetFromPage(page);
  PrintDialog1->SetToPage(page);
  if (!PrintDialog1->Execute()) return;

  SetButtonEnabled(PrintBtn, false);
  Repaint();
  TryFinally(
      [&] {
        // The dialog may have chosen another printer or other settings: this print uses them.
        if (TzxSetPrinter* sp = p.zxSetPrinter()) sp->GetPrinterInfo(false);
        switch (PrintDialog1->PrintRange()) {
          case prAllPages:
            p.SetPrintFromPage(PrintDialog1->MinPage());
            p.SetPrintToPage(PrintDialog1->MaxPage());
            break;
          case prPageNums:
            p.SetPrintFromPage(PrintDialog1->FromPage());
            p.SetPrintToPage(PrintDialog1->ToPage());
            break;
          case prSelection: break;  // 0 and 0: all pages
        }
        // A failed print goes on to the caller (from the button: the error box of the event
        // loop); the preview is put back as it was either way.
        p.Print();
      },
      [&] {
        // The dialog's choice was for this print only.
        RestoreSettings(p);
        p.SetPageNumber(page);
        DrawMetaImage();
        Screen()->SetCursor(crDefault);
        Repaint();
      });
}

void TzxPrevForm::PrinterSetBtnClick(TObject* Sender) {
  if (FPrev == nullptr) return;
  TCustomzxPrev& p = *FPrev;
  if (p.NoPrinter()) {
    Application()->MessageBox(kNoPrinterSetup, kNoPrinterSetupCaption, MB_ICONINFORMATION);
    return;
  }
  TzxSetPrinter* sp = p.zxSetPrinter();
  if (sp == nullptr) return;
  if (Sender != nullptr && !sp->ShowSetupDialog()) return;
  TryFinally(
      [&] {
        SetButtonEnabled(PrinterSetBtn, false);
        sp->GetPrinterInfo(false);
        // The new choice stays in force for the pages drawn from now on.
        p.SetSavedPrinterSettings(p.SavePrinterSettings());
        p.CalcPaperSize();
        p.SetViewWidth(p.PaperWidth());
        p.SetViewHeight(p.PaperHeight());
        if (p.OnPrinterSetupDialog) p.OnPrinterSetupDialog(this);
        DrawMetaImage();
      },
      [&] { PageWholeBtnClick(nullptr); });
}

// --- Dragging the picture ------------------------------------------------------------------

void TzxPrevForm::Image1MouseDown(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, int X, int Y) {
  MouseDownX = X;
  MouseDownY = Y;
  if (Button == mbRight) {
    PopupMenu1->SetAutoHotkeys(maManual);
    if (FPrev != nullptr && FPrev->NoPrinter()) {
      N2->SetEnabled(false);
      N3->SetEnabled(false);
    }
    const TPoint at = Image1->ClientToScreen({X, Y});
    PopupMenu1->Popup(at.X, at.Y);
  } else if (Button == mbLeft) {
    if (FPrev != nullptr && FPrev->ImageDrag() && FPrev->ImageVisible()) {
      Image1->BeginDrag(true);
      ScrollBox1->HorzScrollBar()->SetVisible(true);
      ScrollBox1->VertScrollBar()->SetVisible(true);
      ScrollBox1->SetAutoScroll(true);
      ImageDragFlag = true;
    }
  }
}

void TzxPrevForm::MovePicture(TControl* Source, int DX, int DY) {
  if (DX == 0 && DY == 0) return;
  for (TControl* c : {Source, static_cast<TControl*>(Shape1), static_cast<TControl*>(Shape2)})
    c->SetBounds(c->Left() + DX, c->Top() + DY, c->Width(), c->Height());
}

void TzxPrevForm::Image1DragOver(TObject* /*Sender*/, TObject* Source, int X, int Y, TDragState /*State*/,
                                 bool& Accept) {
  if (!ImageDragFlag) return;
  auto* picture = dynamic_cast<TImage*>(Source);
  Accept = picture != nullptr;
  if (!Accept) return;
  // X and Y are relative to the picture, so the point grabbed stays under the mouse.
  MovePicture(picture, X - MouseDownX, Y - MouseDownY);
  ScrollBox1->Repaint();
}

void TzxPrevForm::Image1DragDrop(TObject* Sender, TObject* Source, int X, int Y) {
  if (!ImageDragFlag || Source != Sender) return;
  if (auto* picture = dynamic_cast<TControl*>(Source)) {
    MovePicture(picture, X - MouseDownX, Y - MouseDownY);
    picture->EndDrag(true);
  }
  ImageDragFlag = false;
}

// --- Pop-up menu ---------------------------------------------------------------------------

void TzxPrevForm::ActionPageCopyExecute(TObject* /*Sender*/) {
  if (FPrev == nullptr) return;
  TMetafile* image = FPrev->GetMetaImage(FPrev->PageNumber());
  if (image == nullptr || image->Empty()) return;
  Clipboard()->Clear();
  Clipboard()->SetAsEnhMetafile(*image);
  Application()->ProcessMessages();
}

void TzxPrevForm::CaptureWindow(TBitmap& Target) {
  // The active window: the outermost form when this one is docked into another.
  TForm* form = GetParentForm(this);
  CaptureControl(form != nullptr ? static_cast<TControl*>(form) : this, Target);
}

void TzxPrevForm::ActionDispCopyExecute(TObject* /*Sender*/) {
  TBitmap shot;
  CaptureWindow(shot);
  if (!shot.Empty()) Clipboard()->SetAsBitmap(shot);
  Application()->ProcessMessages();
}

void TzxPrevForm::ActionHardCopyExecute(TObject* /*Sender*/) {
  ActionDispCopyExecute(this);
  TBitmap picture;
  Clipboard()->GetAsBitmap(picture);
  TryFinally(
      [&] {
        if (!PrintDialog1->Execute()) return;
        if (FPrev == nullptr || FPrev->NoPrinter()) return;
        if (TzxSetPrinter* sp = FPrev->zxSetPrinter()) sp->GetPrinterInfo(false);
        // A PDF writer would ask where to keep a picture nobody asked to keep; without a
        // picture on the clipboard there is nothing to print.
        if (FPrev->AcrobatOut() || picture.Empty()) return;
        const double ratio = static_cast<double>(picture.Height()) / picture.Width();
        TPrinter* printer = Printer();
        const TRect r = HardCopyRect(printer->PageWidth(), ratio);
        // Named like every print of the component, not left to a default.
        printer->SetTitle(FPrev->PrintJobTitle());
        printer->BeginDoc();
        TryFinally(
            [&] {
              printer->Canvas()->StretchDraw(r, &picture);
              Application()->ProcessMessages();
            },
            [&] { printer->EndDoc(); });
      },
      [&] {
        if (FPrev != nullptr) RestoreSettings(*FPrev);
        DrawMetaImage();
        Application()->ProcessMessages();
      });
}

// --- Closing -------------------------------------------------------------------------------

void TzxPrevForm::CloseBtnClick(TObject* /*Sender*/) { Close(); }

void TzxPrevForm::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  if (FPrev == nullptr) return;
  if (FPrev->OnFormCloseQuery) FPrev->OnFormCloseQuery(this, CanClose);
  if (CanClose) {
    // The next recording takes the sheet size again.
    FPrev->SetViewWidth(0);
    FPrev->SetViewHeight(0);
  }
}

void TzxPrevForm::FormClose(TObject* /*Sender*/, TCloseAction& Action) {
  if (FPrev == nullptr) return;
  TCustomzxPrev& p = *FPrev;
  if (p.OnFormClose) p.OnFormClose(this, Action);
  if (FormStyle() == fsMDIChild) return;
  Shape1->SetVisible(false);
  Shape2->SetVisible(false);
  Image1->Picture()->SetGraphic(nullptr);
  Image1->PictureChanged();
  p.FIsPrevFormShow = false;
  if (p.FAutoCreateForm) {
    p.FForm = nullptr;
    p.FFormName.clear();
    Action = caFree;
    // The window goes once the event is over; its name is free for the next one at once.
    SetName(u"");
  }
}

void TzxPrevForm::FormDestroy(TObject* /*Sender*/) {
  if (FPrev != nullptr && FPrev->OnFormDestroy) FPrev->OnFormDestroy(this);
}

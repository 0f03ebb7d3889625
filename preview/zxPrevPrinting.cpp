// Printing: one job, one sheet per page, each page image played at its true size.
#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Keyboard.h"
#include "platform/vcl/Printers.h"
#include "preview/zxPrev.h"

namespace {

const char16_t* const kNothingDrawn = u"Canvasへの描画コードが見つかりません．　　";
const char16_t* const kNothingDrawnCaption = u"印刷プレビュー制御コンポーネント";
const char16_t* const kNoPrinter = u"プリンタがインストールされていないので印刷できません．　　";
const char16_t* const kNoPrinterCaption = u" 印刷";

}  // namespace

void TCustomzxPrev::Print() {
  // A second run started from the messages processed between pages would interleave two
  // jobs on the one printer object: it is ignored.
  if (FPrinting) return;
  if (FForm == nullptr || !FIsPrevFormShow) PrepareDocument();
  if (FDrawType == dtNone) {
    Application()->MessageBox(kNothingDrawn, kNothingDrawnCaption, MB_ICONWARNING);
    return;
  }
  if (FNoPrinter) {
    Application()->MessageBox(kNoPrinter, kNoPrinterCaption, MB_ICONINFORMATION);
    return;
  }
  CalcPaperSize();

  int first = std::min(FPrintFromPage, FPrintToPage);
  int last = std::max(FPrintFromPage, FPrintToPage);
  first = std::min(first, FPageCount);
  last = std::min(last, FPageCount);
  if (first <= 0) first = 1;
  if (last <= 0) last = FPageCount;

  // A PDF writer asks where to save unless it sees Ctrl held down. The key goes back to what
  // it was however the run ends.
  const bool pdfWriter = AcrobatOut();
  struct KeyRestore {
    TCustomzxPrev* self;
    bool active;
    ~KeyRestore() {
      if (!active) return;
      self->KeyBoardState[VK_CONTROL] = self->DefaultKeyState;
      SetKeyboardState(self->KeyBoardState.data());
    }
  } keyRestore{this, false};
  if (pdfWriter) {
    GetKeyboardState(KeyBoardState.data());
    DefaultKeyState = KeyBoardState[VK_CONTROL];
    KeyBoardState[VK_CONTROL] = 0x81;
    SetKeyboardState(KeyBoardState.data());
    keyRestore.active = true;
  }

  TPrinter* printer = Printer();
  printer->SetTitle(PrintJobTitle());
  printer->BeginDoc();
  FPrinting = true;
  Screen()->SetCursor(FCursor);
  // However the run ends, the engine is out of its printing state afterwards. A run stopped
  // by an error still ends the job with what was drawn, as it always has.
  struct JobEnd {
    TCustomzxPrev* self;
    TPrinter* printer;
    ~JobEnd() {
      try {
        if (printer->Printing()) {
          SetMapMode(printer->Canvas()->Handle(), MM_TEXT);
          printer->EndDoc();
        }
      } catch (const Exception&) {
        // Ending a job that failed may fail as well; the first error is the one reported.
      }
      try {
        Application()->ProcessMessages();
      } catch (...) {
        // Nothing may leave a destructor; the job is over either way.
      }
      self->FPrinting = false;
      Screen()->SetCursor(self->SaveCursor);
    }
  } jobEnd{this, printer};

  for (int page = first; page <= last; ++page) {
    TCanvas* canvas = printer->Canvas();
    SetPageMapping(canvas, false);
    // The stored page goes onto the sheet as it is; only what is laid over it is drawn anew.
    const std::unique_ptr<TzxPageImage> image = PageImage(page);
    if (image != nullptr) {
      // Right-to-left, bottom-to-top mirrors both axes: the page turned by 180 degrees.
      canvas->StretchDraw(FInversePrint ? Rect(FViewWidth, FViewHeight, 0, 0) : Rect(0, 0, FViewWidth, FViewHeight),
                          image.get());
    }
    Application()->ProcessMessages();
    if (OnPrint) OnPrint(this, page);
    if (page < last) printer->NewPage();
  }
  // A job the printer does not take reaches the caller: nothing may look printed that is not.
  // (A handler that aborted the job has ended it itself.)
  if (printer->Printing()) {
    SetMapMode(printer->Canvas()->Handle(), MM_TEXT);
    printer->EndDoc();
  }
}

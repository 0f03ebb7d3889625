#include "app/Unit1.h"

#include <cstring>

#include "platform/spooler/DevMode.h"
#include "platform/vcl/ComponentStreaming.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Filer.h"
#include "platform/vcl/Streams.h"

TzxPrevForm2* zxPrevForm2 = nullptr;

namespace {

// The printer the form was designed on: an ink-jet printer at 720 dpi, A4 portrait from the
// automatic sheet feeder, with 358 bytes of its driver's own after the public record.
constexpr char16_t DesignPrinter[] = u"EPSON PM-3300C";
constexpr int DesignDevModeSize = 578;
constexpr short DesignResolution = 720;

std::vector<std::uint8_t> DesignDevMode() {
  DEVMODEW dm{};
  std::char_traits<char16_t>::copy(dm.dmDeviceName, DesignPrinter, std::char_traits<char16_t>::length(DesignPrinter));
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmDriverVersion = 0;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = static_cast<WORD>(DesignDevModeSize - sizeof(DEVMODEW));
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                DM_COLOR | DM_YRESOLUTION | DM_COLLATE;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmScale = 100;
  dm.dmCopies = 1;
  dm.dmDefaultSource = DMBIN_AUTO;
  dm.dmPrintQuality = DesignResolution;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmYResolution = DesignResolution;
  dm.dmCollate = DMCOLLATE_TRUE;
  std::vector<std::uint8_t> block(DesignDevModeSize, 0);
  std::memcpy(block.data(), &dm, sizeof dm);
  return block;
}

}  // namespace

std::vector<std::uint8_t> SamplePrinterData() {
  // The private settings component's stream as its own reader expects it: printer name, the
  // saved device settings with their size, then the design values (printer, orientation,
  // paper name, paper number, bin, driver version).
  const std::vector<std::uint8_t> devMode = DesignDevMode();
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteSignature();
    w.WriteStr(u"TzxSetPrinter");
    w.WriteStr(u"Default");
    w.WriteStr(u"PrinterName");
    w.WriteString(DesignPrinter);
    w.WriteStr(u"DevDataSize");
    w.WriteInteger(DesignDevModeSize);
    w.WriteStr(u"ADevData");
    w.WriteBinary(devMode.data(), devMode.size());
    w.WriteStr(u"DesignValue");
    w.WriteListBegin();
    w.WriteString(DesignPrinter);
    w.WriteInteger(0);  // portrait
    w.WriteString(u"");
    w.WriteInteger(DMPAPER_A4);
    w.WriteInteger(DMBIN_AUTO);
    w.WriteInteger(0);
    w.WriteListEnd();
    w.WriteListEnd();  // properties
    w.WriteListEnd();  // owned components
  }
  return s.Bytes();
}

std::vector<std::uint8_t> SamplePreviewStoredData() {
  const std::vector<std::uint8_t> printerData = SamplePrinterData();
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteSignature();
    w.WriteStr(u"TzxPrev");
    w.WriteStr(u"zxPrev1");
    // An A4 sheet of 209.9 x 296.9 mm at 720 dpi, portrait, printable from 3.0 to 207.0 mm
    // across and from 3.0 to 283.0 mm down, paper number 9: what the designer's printer said.
    w.WriteStr(u"DesignPaperValue");
    w.WriteListBegin();
    w.WriteString(DesignPrinter);
    w.WriteString(u"A4 210 x 297 mm");
    w.WriteString(u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ");
    for (int v : {2099, 2969, 720, 720, 0, 30, 2070, 30, 2830, 9}) w.WriteInteger(v);
    w.WriteListEnd();
    w.WriteStr(u"PrinterData");
    w.WriteBinary(printerData.data(), printerData.size());
    w.WriteListEnd();
    w.WriteListEnd();
  }
  return s.Bytes();
}

TzxPrevForm2::TzxPrevForm2(TComponent* AOwner) : TzxPrevForm(AOwner) {
  SetName(u"zxPrevForm2");
  SetCaption(u"zxPrevForm2");
  SetClientWidth(763);
  SetClientHeight(384);
  // The designed lefts sit 5 pixels further left than the preview window's; only the first
  // counts, the window packs the others behind it.
  static constexpr int DesignedLefts[] = {0, 81, 163, 217, 271, 324, 377, 429, 482, 535, 588, 641, 694};
  for (int i = 0; i <= static_cast<int>(boCloseBtn); ++i)
    if (TSpeedButton* b = Button(static_cast<TzxPrevBtnOption>(i))) b->SetLeft(DesignedLefts[i]);

  zxPrev1 = Create<TzxPrev>(this);
  zxPrev1->SetName(u"zxPrev1");
  zxPrev1->SetLeftMargin(47);
  zxPrev1->SetTopMargin(47);
  zxPrev1->SetRightMargin(126);
  zxPrev1->SetBottomMargin(139);
  zxPrev1->SetHeaderMargin(0);
  zxPrev1->SetFooterMargin(0);
  zxPrev1->SetPageCount(1);
  zxPrev1->SetBtnOptions(TzxPrevBtnOptions{boPrintBtn, boFirstPageBtn, boPriorPageBtn, boNextPageBtn, boLastPageBtn,
                                           boZoomDownBtn, boZoomUpBtn, boPageWholeBtn, boPageWidthBtn, boCloseBtn});
  zxPrev1->SetTitle(u"印刷プレビュー[MOKUREN]");
  zxPrev1->SetCursor(crDefault);
  zxPrev1->SetFormLeft(20);
  zxPrev1->SetFormTop(20);
  zxPrev1->SetFormWidth(1920);
  zxPrev1->SetFormHeight(1536);
  zxPrev1->SetFormName(u"zxPrevForm2");
  zxPrev1->SetFormIconBar(true);
  zxPrev1->SetFormBorderIcons(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  zxPrev1->SetFormBorderStyle(bsSizeable);
  zxPrev1->SetFormPosition(poDefault);
  zxPrev1->SetFormCanMove(true);
  zxPrev1->SetFormCanResize(true);
  zxPrev1->SetFormWindowState(fwNormal);
  zxPrev1->SetFormStatusBar(false);
  zxPrev1->SetPaperColor(clWhite);
  zxPrev1->SetViewClip(true);
  zxPrev1->SetPrintOffsetX(0);
  zxPrev1->SetPrintOffsetY(0);
  zxPrev1->SetZoomType(ztWholePage);
  zxPrev1->SetInversePrint(false);
  zxPrev1->OnFormShow = [this](TObject* Sender) { zxPrev1FormShow(Sender); };
  zxPrev1->OnAfterView = [this](TObject* Sender, int Page) { zxPrev1AfterView(Sender, Page); };
  // The values the component stores itself go through its own readers, as when a form is read.
  TMemoryStream stored(SamplePreviewStoredData());
  ReadComponentFromStream(*zxPrev1, stored);
}

void TzxPrevForm2::zxPrev1FormShow(TObject*) {
  using BoxedText = void (TCustomzxPrev::*)(int, int, int, int, const String&);
  struct Anchor {
    BoxedText Draw;
    const char16_t* Name;
  };
  // Column by column from the left, and within a column row by row from the top.
  static const Anchor Anchors[3][3] = {
      {{&TCustomzxPrev::TextRectLT, u"TextRectLT"}, {&TCustomzxPrev::TextRectLC, u"TextRectLC"},
       {&TCustomzxPrev::TextRectLB, u"TextRectLB"}},
      {{&TCustomzxPrev::TextRectCT, u"TextRectCT"}, {&TCustomzxPrev::TextRectCC, u"TextRectCC"},
       {&TCustomzxPrev::TextRectCB, u"TextRectCB"}},
      {{&TCustomzxPrev::TextRectRT, u"TextRectRT"}, {&TCustomzxPrev::TextRectRC, u"TextRectRC"},
       {&TCustomzxPrev::TextRectRB, u"TextRectRB"}},
  };
  zxPrev1->BeginDoc();
  zxPrev1->FontSize(20);
  zxPrev1->FontName(u"Courier New");
  zxPrev1->PenWidth(1);
  zxPrev1->PenColor(clBlue);
  for (int column = 0; column < 3; ++column) {
    const int x1 = 150 + 600 * column, x2 = x1 + 550;
    for (int row = 0; row < 3; ++row) {
      const int y1 = 300 + 300 * row, y2 = y1 + 150;
      zxPrev1->Rectangle(x1, x2, y1, y2);
      const Anchor& a = Anchors[column][row];
      (zxPrev1->*a.Draw)(x1, x2, y1, y2, a.Name);
    }
  }
  zxPrev1->EndDoc();
}

// A printer that keeps its jobs as files (the demo printer "PDF") prints where nobody looks:
// the window's second status panel names the file. After a print the window draws the page
// again, and this runs before it takes the panel's text.
void TzxPrevForm2::zxPrev1AfterView(TObject* /*Sender*/, int /*Page*/) {
  const String& file = Printer()->LastJobFile();
  if (file.empty() || file == ReportedJobFile) return;
  ReportedJobFile = file;
  zxPrev1->SetStatusBarText(u"PDFに印刷しました: " + file);
}

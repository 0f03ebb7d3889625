// Recording pages: the page canvas, one-pass documents, on-demand pages, the page list and
// the page background that only the preview shows.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "platform/vcl/Printers.h"
#include "preview/zxPrev.h"
#include "printer/zxSetPrinter.h"

namespace {

// 10.5 points in page units: 10.5 x 254 / 72.
constexpr double kDefaultFontUnits = 37.041666666666664;

// Frees the page canvas however the scope is left.
struct CanvasReleaser {
  std::unique_ptr<TMetafileCanvas>& canvas;
  ~CanvasReleaser() { canvas.reset(); }
};

}  // namespace

HDC TCustomzxPrev::ReferenceDevice() { return FNoPrinter ? nullptr : Printer()->Handle(); }

void TCustomzxPrev::PreparePrinter() {
  if (!FNoPrinter) {
    if (FUseOriginPaperSize) {
      FzxSetPrinter->WritePaperNumber(FPaperNumber);
      FzxSetPrinter->WriteOrientation(FOrientation != 0 ? poLandscape : poPortrait);
    } else if (FzxSetPrinter != FTempSetPrinter) {
      // Another settings component may have left its own choice on the shared printer object.
      FzxSetPrinter->CallSetting();
    }
    FSavePrinterNameStr = SavePrinterSettings();
  }
  if (!FSavePrinterNameStr.empty()) LoadPrinterSettings(FSavePrinterNameStr);
  CalcPaperSize();
}

void TCustomzxPrev::CreatePageCanvas(bool New) {
  if (New || !FMetaImage) FMetaImage = std::make_unique<TMetafile>();
  OpenPageCanvas(*FMetaImage);
}

// The page canvas on Image, whose recording replaces its picture when the canvas goes.
void TCustomzxPrev::OpenPageCanvas(TMetafile& Image) {
  // Closing the window resets the view to 0 x 0; a page shown again without a new recording
  // needs the sheet as its view too, not only a new document.
  if (FViewWidth == 0) FViewWidth = FPaperWidth;
  if (FViewHeight == 0) FViewHeight = FPaperHeight;
  FViewPaperRatio = ViewPaperRatio();
  Image.SetMMWidth(FViewWidth * 10);
  Image.SetMMHeight(FViewHeight * 10);
  const HDC reference = ReferenceDevice();
  // The size in reference pixels is what the metafile header says once a recording exists.
  { TMetafileCanvas probe(&Image, reference); }
  MetaW = Image.Width();
  MetaH = Image.Height();

  FCanvas = std::make_unique<TMetafileCanvas>(&Image, reference);
  FCanvas->Font()->SetPixelsPerInch(FXResolution);
  FCanvas->Font()->SetHeight(-Roundoff(kDefaultFontUnits));
  FixFontWidth(FCanvas.get());
  Application()->ProcessMessages();
}

void TCustomzxPrev::FixFontWidth(TCanvas* ACanvas) {
  // A natural width depends on the device the text is measured on; the recorded page keeps
  // its proportions on any player only when the width is written into the font itself.
  LOGFONTW lf;
  if (GetObjectW(ACanvas->Font()->Handle(), static_cast<int>(sizeof lf), &lf) == 0) return;
  if (lf.lfWidth != 0) return;
  ACanvas->RequiredState({TCanvas::csHandleValid, TCanvas::csFontValid});
  TEXTMETRICW tm;
  if (!GetTextMetricsW(ACanvas->Handle(), &tm) || tm.tmHeight == 0) return;
  lf.lfWidth = static_cast<LONG>(static_cast<std::int64_t>(tm.tmAveCharWidth) * -lf.lfHeight / tm.tmHeight);
  if (lf.lfWidth == 0) return;
  HFONT font = CreateFontIndirectW(&lf);
  if (font != nullptr) ACanvas->Font()->SetHandle(font);
}

std::unique_ptr<TMetafile> TCustomzxPrev::CopyPageImage() const {
  auto copy = std::make_unique<TMetafile>();
  copy->Assign(*FMetaImage);
  return copy;
}

void TCustomzxPrev::StorePage() {
  // The copy is made before the list grows: a page whose copy fails is not kept, and the
  // error reaches the caller.
  std::unique_ptr<TMetafile> copy = CopyPageImage();
  const auto index = static_cast<std::size_t>(FPageNumber - 1);
  if (MetaImageList.size() < index + 1) MetaImageList.resize(index + 1);
  MetaImageList[index] = std::move(copy);
}

void TCustomzxPrev::ClearPages() {
  if (FDrawType == dtCont) MetaImageList.clear();
  FZipFields.clear();
  FMetaImage.reset();
}

void TCustomzxPrev::BeginDoc() {
  Screen()->SetCursor(FCursor);
  PreparePrinter();
  FBtnOptions.Exclude(boPrinterSetBtn);
  FCanvas.reset();
  ClearPages();
  MetaImageList.clear();
  FDrawType = dtCont;
  FPageNumber = 1;
  FPageCount = 1;
  FPrintFromPage = 1;
  CreatePageCanvas(true);
  SetPageMapping(FCanvas.get(), false);
}

void TCustomzxPrev::NewPage() {
  if (FDrawType != dtCont || !FCanvas) return;
  TFont font;
  font.Assign(*FCanvas->Font());
  font.SetHeight(FCanvas->Font()->Height());
  TPen pen;
  pen.Assign(*FCanvas->Pen());
  TBrush brush;
  brush.Assign(*FCanvas->Brush());
  const TCopyMode copyMode = FCanvas->CopyMode();
  const int textFlags = FCanvas->TextFlags();

  FCanvas.reset();
  StorePage();
  ++FPageNumber;
  CreatePageCanvas(false);

  FCanvas->Font()->Assign(font);
  FCanvas->Font()->SetHeight(font.Height());
  FCanvas->Pen()->Assign(pen);
  FCanvas->Brush()->Assign(brush);
  FCanvas->SetCopyMode(copyMode);
  FCanvas->SetTextFlags(textFlags);
  SetPageMapping(FCanvas.get(), false);
}

void TCustomzxPrev::EndDoc() {
  if (FDrawType != dtCont || !FCanvas) return;
  FCanvas.reset();
  StorePage();
  FPageCount = FPageNumber;
  FPageNumber = 1;
  FPrintToPage = FPageCount;
  Screen()->SetCursor(SaveCursor);
}

void TCustomzxPrev::SetProcName(TPrevProc Value) {
  FProcName = std::move(Value);
  if (!FProcName) return;
  PreparePrinter();
  const int fromPage = FPrintFromPage;
  FCanvas.reset();
  ClearPages();
  MetaImageList.clear();
  FDrawType = dtStat;
  FPrintFromPage = 1;
  CreatePageCanvas(true);
  SetPageMapping(FCanvas.get(), true);
  FPrintFromPage = fromPage;
}

TMetafile* TCustomzxPrev::GetMetaImage(int Page) {
  switch (FDrawType) {
    case dtNone: return nullptr;
    case dtCont: {
      Page = StoredPageFor(Page);
      CanvasReleaser release{FCanvas};
      FMakingPageImage = true;
      struct Making {
        bool& flag;
        ~Making() { flag = false; }
      } making{FMakingPageImage};
      CreatePageCanvas(false);
      SetPageMapping(FCanvas.get(), !FPrinting);
      const auto index = static_cast<std::size_t>(Page - 1);
      if (index < MetaImageList.size() && MetaImageList[index])
        FCanvas->StretchDraw(Rect(0, 0, FViewWidth, FViewHeight), MetaImageList[index].get());
      DrawZipFields(Page);
      if (OnBeforeView) OnBeforeView(this, Page);
      break;
    }
    case dtStat: {
      FPageNumber = Page < 1 ? 1 : std::min(Page, FPageCount);
      FCanvas.reset();
      struct CursorBack {
        TCursor cursor;
        ~CursorBack() { Screen()->SetCursor(cursor); }
      } cursorBack{SaveCursor};
      CanvasReleaser release{FCanvas};
      Screen()->SetCursor(FCursor);
      CalcPaperSize();
      CreatePageCanvas(false);
      SetPageMapping(FCanvas.get(), true);
      Application()->ProcessMessages();
      if (FProcName) FProcName();
      break;
    }
  }
  return FMetaImage.get();
}

int TCustomzxPrev::StoredPageFor(int Page) {
  // Making a page image reuses the page canvas: while a document is still being recorded
  // that would throw away the page in progress.
  if (FCanvas) throw EInvalidOperation(u"A page image cannot be made while a document is being recorded");
  if (Page < 1) Page = 1;
  if (Page >= FPageCount) Page = FPageCount;
  return Page;
}

std::unique_ptr<TzxPageImage> TCustomzxPrev::PageImage(int Page) {
  if (FDrawType == dtNone) return nullptr;
  auto image = std::make_unique<TzxPageImage>();
  auto share = [&image](const TMetafile& source) {
    auto layer = std::make_unique<TMetafile>();
    layer->Assign(source);  // a new handle on the same records
    image->FLayers.push_back(std::move(layer));
  };
  if (FDrawType == dtStat) {
    // The procedure records the whole page, background and all: that is the one rendering.
    if (TMetafile* page = GetMetaImage(Page)) share(*page);
    return image;
  }

  Page = StoredPageFor(Page);
  CanvasReleaser release{FCanvas};
  FMakingPageImage = true;
  struct Making {
    bool& flag;
    ~Making() { flag = false; }
  } making{FMakingPageImage};

  // What lies under the page and what lies over it are drawn on page canvases of their own,
  // the second one starting with what the first left (as GetMetaImage's one canvas would
  // have it after the stored page, whose playback leaves the canvas's state alone).
  TFont font;
  TPen pen;
  TBrush brush;
  TCopyMode copyMode = cmSrcCopy;
  int textFlags = 0;
  TPoint penPos{0, 0};
  bool carry = false;
  if (!FPrinting) {
    auto under = std::make_unique<TMetafile>();
    OpenPageCanvas(*under);
    SetPageMapping(FCanvas.get(), true);
    font.Assign(*FCanvas->Font());
    pen.Assign(*FCanvas->Pen());
    brush.Assign(*FCanvas->Brush());
    copyMode = FCanvas->CopyMode();
    textFlags = FCanvas->TextFlags();
    penPos = FCanvas->PenPos();
    carry = true;
    FCanvas.reset();
    image->FLayers.push_back(std::move(under));
  }

  const auto index = static_cast<std::size_t>(Page - 1);
  if (index < MetaImageList.size() && MetaImageList[index]) share(*MetaImageList[index]);

  const bool zip = index < FZipFields.size() && !FZipFields[index].empty();
  if (zip || OnBeforeView) {
    auto over = std::make_unique<TMetafile>();
    OpenPageCanvas(*over);
    SetPageMapping(FCanvas.get(), false);
    if (carry) {
      FCanvas->Font()->Assign(font);
      FCanvas->Pen()->Assign(pen);
      FCanvas->Brush()->Assign(brush);
      FCanvas->SetCopyMode(copyMode);
      FCanvas->SetTextFlags(textFlags);
      FCanvas->MoveTo(penPos.X, penPos.Y);
    }
    DrawZipFields(Page);
    if (OnBeforeView) OnBeforeView(this, Page);
    FCanvas.reset();
    image->FLayers.push_back(std::move(over));
  }
  return image;
}

std::size_t TCustomzxPrev::HeldPageBytes(int Page) const {
  if (FDrawType != dtCont || Page < 1 || static_cast<std::size_t>(Page) > MetaImageList.size()) return 0;
  const TMetafile* page = MetaImageList[static_cast<std::size_t>(Page - 1)].get();
  if (page == nullptr || page->Handle() == nullptr) return 0;
  return sizeof(std::unique_ptr<TMetafile>) + sizeof(TMetafile) + page->Handle()->HeldBytes();
}

// --- TzxPageImage ---

int TzxPageImage::Width() const { return FLayers.empty() ? 0 : FLayers.front()->Width(); }
int TzxPageImage::Height() const { return FLayers.empty() ? 0 : FLayers.front()->Height(); }

void TzxPageImage::LoadFromStream(TStream& /*stream*/) {
  throw EInvalidGraphic("A page as shown is made by the preview engine, not loaded");
}

void TzxPageImage::SaveToStream(TStream& /*stream*/) const {
  throw EInvalidGraphic("A page as shown is not saved; GetMetaImage gives the page image to save");
}

void TzxPageImage::Draw(TCanvas& canvas, const TRect& r) {
  for (const auto& layer : FLayers) layer->Draw(canvas, r);
}

void TCustomzxPrev::DrawPageBackground(TCanvas* ACanvas, int W, int H) {
  if (FPrinting || ACanvas == nullptr) return;
  ACanvas->Brush()->SetColor(FPaperColor);
  ACanvas->FillRect(Rect(0, 0, W, H));
  if (OnNoPrintDraw) OnNoPrintDraw(this, FPageNumber);
  if (!FNoPrinter && FzxSetPrinter != nullptr) FBinName = FzxSetPrinter->BinName();
  if (ToZenkaku(FBinName).find(u"トラクタ") == String::npos) return;

  // Continuous tractor-fed paper: 4 mm feed holes every half inch, 4 mm in from each side,
  // and the perforations 12.7 mm inside each edge.
  ACanvas->Pen()->SetWidth(0);
  ACanvas->Pen()->SetColor(clSilver);
  for (int y = 40;; y += 127) {
    ACanvas->Brush()->SetColor(clBtnFace);
    ACanvas->Ellipse(40, y, 80, y + 40);
    ACanvas->Ellipse(W - 40, y, W - 80, y + 40);
    if (y >= H || y > INT32_MAX - 127) break;
  }
  ACanvas->Pen()->SetStyle(psDot);
  ACanvas->MoveTo(127, 0);
  ACanvas->LineTo(127, H);
  ACanvas->MoveTo(W - 127, 0);
  ACanvas->LineTo(W - 127, H);
  ACanvas->Brush()->SetColor(FPaperColor);
}

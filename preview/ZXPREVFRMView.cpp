// The preview window's page display: the first display of a showing, drawing the current page
// with frame and shadow, navigation, zoom and the mouse wheel.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/base/Rounding.h"
#include "platform/vcl/forms/ComCtrls.h"
#include "preview/ZXPREVFRM.h"
#include "printer/zxSetPrinter.h"

namespace {

// Trunc(Ratio x Width) for a picture size; a page without geometry (no ratio) or an absurd one
// gives no height rather than an undefined conversion.
int HeightFor(double ratio, int width) {
  const double h = ratio * width;
  if (!(h > 0) || h > 1e7) return 0;
  return static_cast<int>(Trunc(h));
}

int WidthFor(double ratio, int height) {
  if (!(ratio > 0)) return 0;
  const double w = height / ratio;
  if (!(w > 0) || w > 1e7) return 0;
  return static_cast<int>(Trunc(w));
}

}  // namespace

void TzxPrevForm::InitView() {
  if (FPrev == nullptr) return;
  TCustomzxPrev& p = *FPrev;
  ScrollBox1->SetDoubleBuffered(true);
  fgView = true;
  Image1->SetAnchors({akLeft, akTop});
  Image1->SetStretch(true);
  SetCaption(p.Title());
  // In on-demand mode this already runs the drawing procedure once; DrawMetaImage runs it again.
  if (p.GetMetaImage(p.PageNumber()) != nullptr) {
    fgStart = true;
    ScrollBox1->SetAutoScroll(true);
    ScrollBox1->HorzScrollBar()->SetMargin(10);
    ScrollBox1->VertScrollBar()->SetMargin(10);
    Image1->SetVisible(p.ImageVisible());
    if (p.ZoomType() == ztPageWidth)
      PageWidthBtnClick(this);
    else
      PageWholeBtnClick(this);
    DrawMetaImage();
    Application()->ProcessMessages();
    fgStart = false;
  }
  Update();
}

void TzxPrevForm::DrawMetaImage() {
  if (FPrev == nullptr || !Image1->Visible()) return;
  Application()->ProcessMessages();
  if (FPrev == nullptr) return;  // the component went while messages ran
  TCustomzxPrev& p = *FPrev;
  // The stored page itself with what lies under and over it: no page image is made and copied
  // for the window. It holds its own handles on the records, so it outlives a new document.
  Image1->Picture()->SetGraphic(p.PageImage(p.PageNumber()));
  Image1->PictureChanged();
  Shape1->SetVisible(true);
  Shape2->SetVisible(p.ImageShade());
  PlaceShade();
  if (p.OnAfterView) p.OnAfterView(this, p.PageNumber());
  Application()->ProcessMessages();
  if (FPrev == nullptr) return;

  const int page = p.PageNumber(), count = p.PageCount();
  EnableButtonsForPage(page, count);

  String paper;
  if (p.NoPrinter())
    paper = p.StoredPaperName();
  else if (TzxSetPrinter* sp = p.zxSetPrinter())
    paper = sp->PaperName();
  TStatusPanels& panels = *StatusBar->Panels();
  if (panels.Count() > 0) panels[0]->SetText(u" Page  " + IntToStr(page) + u"/" + IntToStr(count) + u"  " + paper);
  if (!p.StatusBarText().empty() && panels.Count() > 1) panels[1]->SetText(p.StatusBarText());
}

void TzxPrevForm::PlaceShade() {
  if (!Image1->Visible()) return;
  // Placing a shape can change the scroll range and so scroll every child, the picture too:
  // place them again from where the picture then stands.
  for (int pass = 0; pass < 3; ++pass) {
    const int l = Image1->Left(), t = Image1->Top(), w = Image1->Width(), h = Image1->Height();
    Shape2->SetBounds(l + 2, t + 2, w + 2, h + 2);
    Shape1->Pen()->SetColor(clBlack);
    Shape1->SetBounds(l - 1, t - 1, w + 1, h + 1);
    if (Image1->Left() == l && Image1->Top() == t) break;
  }
  if (FPrev != nullptr && FPrev->OnResize) FPrev->OnResize(this, FPrev->PageNumber());
}

void TzxPrevForm::SetImageBounds() { Image1->SetBounds(ImgLeft, ImgTop, ImgWidth, ImgHeight); }

// --- Navigation: the buttons go off at once; DrawMetaImage sets what they end up as ---------

void TzxPrevForm::FirstPageBtnClick(TObject* /*Sender*/) {
  if (FPrev == nullptr || FPrev->PageNumber() == 1) return;
  SetButtonEnabled(FirstPageBtn, false);
  SetButtonEnabled(PriorPageBtn, false);
  FPrev->SetPageNumber(1);
  DrawMetaImage();
}

void TzxPrevForm::PriorPageBtnClick(TObject* /*Sender*/) {
  if (FPrev == nullptr || FPrev->PageNumber() == 1) return;
  SetButtonEnabled(PriorPageBtn, false);
  FPrev->SetPageNumber(FPrev->PageNumber() - 1);
  DrawMetaImage();
}

void TzxPrevForm::NextPageBtnClick(TObject* /*Sender*/) {
  if (FPrev == nullptr || FPrev->PageNumber() == FPrev->PageCount()) return;
  SetButtonEnabled(NextPageBtn, false);
  FPrev->SetPageNumber(FPrev->PageNumber() + 1);
  DrawMetaImage();
}

void TzxPrevForm::LastPageBtnClick(TObject* /*Sender*/) {
  if (FPrev == nullptr || FPrev->PageNumber() == FPrev->PageCount()) return;
  SetButtonEnabled(LastPageBtn, false);
  SetButtonEnabled(NextPageBtn, false);
  FPrev->SetPageNumber(FPrev->PageCount());
  DrawMetaImage();
}

// --- Zoom ----------------------------------------------------------------------------------

void TzxPrevForm::PageWholeBtnClick(TObject* /*Sender*/) {
  if (FPrev == nullptr) return;
  FPrev->SetZoomType(ztWholePage);
  ScrollBox1->HorzScrollBar()->SetVisible(false);
  ScrollBox1->VertScrollBar()->SetVisible(false);
  const double r = FPrev->ViewPaperRatio();
  const int bw = ScrollBox1->Width(), bh = ScrollBox1->Height();
  // Compared as bh < r x bw: the same as r > bh / bw without dividing by an empty box.
  if (r * bw > bh) {
    ImgTop = 15;
    ImgHeight = bh - 30;
    ImgWidth = WidthFor(r, ImgHeight);
    ImgLeft = static_cast<int>(Trunc((bw - ImgWidth) / 2.0));
  } else {
    ImgLeft = 15;
    ImgWidth = bw - 30;
    ImgHeight = HeightFor(r, ImgWidth);
    ImgTop = static_cast<int>(Trunc((bh - ImgHeight) / 2.0));
  }
  ShowFittedPicture();
}

// After the whole-page or page-width fit: place picture and shade; both zoom steps are open again.
void TzxPrevForm::ShowFittedPicture() {
  SetImageBounds();
  PlaceShade();
  Application()->ProcessMessages();
  if (FPrev != nullptr && FPrev->ImageVisible()) {
    SetButtonEnabled(ZoomUpBtn, true);
    SetButtonEnabled(ZoomDownBtn, true);
  }
}

void TzxPrevForm::PageWidthBtnClick(TObject* /*Sender*/) {
  if (FPrev == nullptr) return;
  FPrev->SetZoomType(ztPageWidth);
  TControlScrollBar& h = *ScrollBox1->HorzScrollBar();
  TControlScrollBar& v = *ScrollBox1->VertScrollBar();
  h.SetVisible(true);
  v.SetVisible(true);
  h.SetPosition(0);
  v.SetPosition(0);
  const double r = FPrev->ViewPaperRatio();
  ImgTop = 15;
  ImgLeft = 15;
  ImgWidth = ScrollBox1->ClientWidth() - 30;
  ImgHeight = HeightFor(r, ImgWidth);
  SetImageBounds();
  // The tall picture has brought the vertical scroll bar, which narrowed the client area.
  ImgWidth = ScrollBox1->ClientWidth() - 30;
  ImgHeight = HeightFor(r, ImgWidth);
  ShowFittedPicture();
}

// The point of the page under the middle of the view, as fractions of the picture's size.
TzxPrevForm::TPageFocus TzxPrevForm::FocusedPoint() const {
  const int w = Image1->Width(), h = Image1->Height();
  if (w <= 0 || h <= 0) return {0.5, 0.5};
  const double fx = (ScrollBox1->ClientWidth() / 2.0 - Image1->Left()) / w;
  const double fy = (ScrollBox1->ClientHeight() / 2.0 - Image1->Top()) / h;
  return {std::clamp(fx, 0.0, 1.0), std::clamp(fy, 0.0, 1.0)};
}

// The stored position is where the picture stood in the view when it was stored; the view
// may have scrolled since. Placed there again, the picture can start above or left of what
// the scroll bars reach, and its top rows are lost. Move it back into the scrollable range,
// scroll the focused point to the middle as far as the page allows, and store where the
// picture now stands.
void TzxPrevForm::KeepPageReachable(const TPageFocus* Focus) {
  TControlScrollBar& h = *ScrollBox1->HorzScrollBar();
  TControlScrollBar& v = *ScrollBox1->VertScrollBar();
  const int left = Image1->Left() + h.Position(), top = Image1->Top() + v.Position();
  const int dx = std::max(0, -left), dy = std::max(0, -top);
  if (dx != 0 || dy != 0) {
    Image1->SetBounds(Image1->Left() + dx, Image1->Top() + dy, Image1->Width(), Image1->Height());
    PlaceShade();
  }
  if (Focus != nullptr) {
    const int x = Image1->Left() + h.Position() + static_cast<int>(Focus->X * Image1->Width());
    const int y = Image1->Top() + v.Position() + static_cast<int>(Focus->Y * Image1->Height());
    h.SetPosition(std::max(0, x - ScrollBox1->ClientWidth() / 2));
    v.SetPosition(std::max(0, y - ScrollBox1->ClientHeight() / 2));
  }
  ImgLeft = Image1->Left();
  ImgTop = Image1->Top();
}

void TzxPrevForm::ZoomDownBtnClick(TObject* /*Sender*/) {
  if (FPrev == nullptr) return;
  FPrev->SetZoomType(ztOther);
  ScrollBox1->HorzScrollBar()->SetVisible(true);
  ScrollBox1->VertScrollBar()->SetVisible(true);
  if (Image1->Width() > 100) {
    const TPageFocus focus = FocusedPoint();
    ImgWidth = static_cast<int>(static_cast<std::int64_t>(ImgWidth) * 90 / 100);
    ImgHeight = HeightFor(FPrev->ViewPaperRatio(), ImgWidth);
    SetImageBounds();
    KeepPageReachable(&focus);
    PlaceShade();
    Application()->ProcessMessages();
    SetButtonEnabled(ZoomDownBtn, true);
  } else {
    SetButtonEnabled(ZoomDownBtn, false);
  }
  SetButtonEnabled(ZoomUpBtn, true);
}

void TzxPrevForm::ZoomUpBtnClick(TObject* /*Sender*/) {
  if (FPrev == nullptr) return;
  FPrev->SetZoomType(ztOther);
  ScrollBox1->HorzScrollBar()->SetVisible(true);
  ScrollBox1->VertScrollBar()->SetVisible(true);
  if (Image1->Width() < 2 * VisualScreen()->Width() && Image1->Height() < 3 * VisualScreen()->Height()) {
    // Where the picture is now: scrolling and dragging have moved it.
    const TPageFocus focus = FocusedPoint();
    ImgLeft = Image1->Left();
    ImgTop = Image1->Top();
    ImgWidth = static_cast<int>(static_cast<std::int64_t>(ImgWidth) * 100 / 90);
    ImgHeight = HeightFor(FPrev->ViewPaperRatio(), ImgWidth);
    SetImageBounds();
    KeepPageReachable(&focus);
    PlaceShade();
    Application()->ProcessMessages();
  } else {
    SetButtonEnabled(ZoomUpBtn, false);
  }
  SetButtonEnabled(ZoomDownBtn, true);
}

void TzxPrevForm::ScrollBox1MouseWheel(TObject* /*Sender*/, TShiftState /*Shift*/, int WheelDelta, TPoint /*MousePos*/,
                                       bool& Handled) {
  Handled = true;
  TControlScrollBar& v = *ScrollBox1->VertScrollBar();
  v.SetPosition(v.Position() - WheelDelta / 5);
}

// Drawing on the current page: font, pen and brush, lines and shapes, anchored text and
// pictures. Every position and size is in page units.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <typeinfo>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/vcl/Printers.h"
#include "preview/zxPrev.h"

namespace {

enum { kStart = 0, kCentre = 1, kEnd = 2 };

// The extension with its dot, from the last path component only.
String Extension(const String& fileName) {
  const std::size_t slash = fileName.find_last_of(u"/\\");
  const std::size_t dot = fileName.find_last_of(u'.');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return {};
  return fileName.substr(dot);
}

// The pixels of dc's device that a rectangle in its logical units covers: the size a picture
// drawn there needs. A picture decoded larger would only be thrown away by the drawing, after
// it had taken the memory and, in a recorded page, the room in the page image.
gdi::PictureSize DevicePixels(HDC dc, const TRect& r) {
  POINT p[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
  if (!LPtoDP(dc, p, 2)) return {};
  return {std::max(1, std::abs(p[1].X - p[0].X)), std::max(1, std::abs(p[1].Y - p[0].Y))};
}

// JPEG files are decoded in full as they load; everything else goes by its extension. Raster
// pictures are decoded at the size fit gives.
std::unique_ptr<TPicture> LoadPicture(const String& fileName, const gdi::PictureFit& fit) {
  auto picture = std::make_unique<TPicture>();
  if (UpperCase(Extension(fileName)) == u".JPG") {
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadFittedFromFile(fileName, fit);
    jpeg->DIBNeeded();
    picture->SetGraphic(std::move(jpeg));
  } else {
    picture->LoadFittedFromFile(fileName, fit);
  }
  return picture;
}

}  // namespace

TCanvas& TCustomzxPrev::PageCanvas() {
  if (!FCanvas) throw EInvalidOperation(u"No page is being drawn: start a document with BeginDoc, or draw from the page procedure");
  return *FCanvas;
}

// --- Font, pen, brush ---

namespace {

// A width written into the font (the page's default font has one, see FixFontWidth) belongs
// to that size and face: changing either gives the font its natural width again, as fonts
// made from a logical font do on the platform.
template <class Change>
void ChangeFont(TFont* font, Change change) {
  const LOGFONTW before = font->LogFont();
  change(font);
  LOGFONTW lf = font->LogFont();
  if (lf.lfWidth == 0 || std::memcmp(&before, &lf, sizeof lf) == 0) return;
  lf.lfWidth = 0;
  if (HFONT natural = CreateFontIndirectW(&lf)) font->SetHandle(natural);
}

}  // namespace

void TCustomzxPrev::FontSize(double S) {
  const int height = -Roundoff(S * 254 / 72);
  ChangeFont(PageCanvas().Font(), [&](TFont* f) { f->SetHeight(height); });
}
void TCustomzxPrev::FontHeight(int V) {
  ChangeFont(PageCanvas().Font(), [&](TFont* f) { f->SetHeight(V); });
}
void TCustomzxPrev::FontName(const TFontName& V) {
  ChangeFont(PageCanvas().Font(), [&](TFont* f) { f->SetName(V); });
}
void TCustomzxPrev::FontColor(TColor V) { PageCanvas().Font()->SetColor(V); }
void TCustomzxPrev::FontStyle(TFontStyles V) {
  ChangeFont(PageCanvas().Font(), [&](TFont* f) { f->SetStyle(V); });
}

void TCustomzxPrev::FontCharset(TFontCharset V) {
  if (FCanvas) ChangeFont(FCanvas->Font(), [&](TFont* f) { f->SetCharset(V); });
}

void TCustomzxPrev::FontAssign(TFont* V) {
  if (V == nullptr) return;
  TFont* font = PageCanvas().Font();
  font->Assign(*V);
  // The source's height is taken as page units as it stands, whatever its resolution.
  font->SetHeight(V->Height());
}

void TCustomzxPrev::PenColor(TColor V) { PageCanvas().Pen()->SetColor(V); }

void TCustomzxPrev::PenStyle(TPenStyle V) {
  // Dots and dashes of a one-unit pen would be drawn as a solid line on most devices; the
  // thinnest pen keeps the pattern.
  TPen* pen = PageCanvas().Pen();
  if ((V == psDot || V == psDash) && pen->Width() == 1) pen->SetWidth(0);
  pen->SetStyle(V);
}

void TCustomzxPrev::PenWidth(int V) {
  TPen* pen = PageCanvas().Pen();
  if (V == 1 && (pen->Style() == psDot || pen->Style() == psDash)) V = 0;
  pen->SetWidth(V);
}

void TCustomzxPrev::BrushColor(TColor V) {
  if (FCanvas) FCanvas->Brush()->SetColor(V);
}

void TCustomzxPrev::BrushStyle(TBrushStyle V) { PageCanvas().Brush()->SetStyle(V); }

// --- Lines and shapes ---

void TCustomzxPrev::MoveTo(int X, int Y) { PageCanvas().MoveTo(X, Y); }
void TCustomzxPrev::LineTo(int X, int Y) { PageCanvas().LineTo(X, Y); }

void TCustomzxPrev::Line(int X1, int X2, int Y1, int Y2) {
  TCanvas& c = PageCanvas();
  c.MoveTo(X1, Y1);
  c.LineTo(X2, Y2);
}

void TCustomzxPrev::Rectangle(int X1, int X2, int Y1, int Y2) { PageCanvas().Rectangle(X1, Y1, X2, Y2); }
void TCustomzxPrev::FillRect(int X1, int X2, int Y1, int Y2) { PageCanvas().FillRect(Rect(X1, Y1, X2, Y2)); }

void TCustomzxPrev::RectLine(int X1, int X2, int Y1, int Y2) {
  PageCanvas().Polyline({{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}, {X1, Y1}});
}

void TCustomzxPrev::FrameRect(int X1, int X2, int Y1, int Y2) { PageCanvas().FrameRect(Rect(X1, Y1, X2, Y2)); }

namespace {

// The canvas selects its brush (and with it a background mode) before it draws; the
// transparent mode must come after that to hold for the shape.
void SelectTransparent(TCanvas& c) {
  c.RequiredState({TCanvas::csHandleValid, TCanvas::csFontValid, TCanvas::csPenValid, TCanvas::csBrushValid});
  SetBkMode(c.Handle(), TRANSPARENT);
}

}  // namespace

void TCustomzxPrev::Circle(int X, int Y, int D) {
  TCanvas& c = PageCanvas();
  const int r = Roundoff(D / 2.0);
  SelectTransparent(c);
  c.Ellipse(X - r, Y - r, X + r, Y + r);
}

void TCustomzxPrev::Ellipse(int X, int Y, int DX, int DY) {
  TCanvas& c = PageCanvas();
  const int a = Roundoff(DX / 2.0);
  const int b = Roundoff(DY / 2.0);
  SelectTransparent(c);
  c.Ellipse(X - a, Y - b, X + a, Y + b);
}

// --- Text ---

void TCustomzxPrev::TextOutAt(int X1, int Y1, const String& Text, int HAnchor, int VAnchor) {
  TCanvas& c = PageCanvas();
  const int w = HAnchor == kStart ? 0 : c.TextWidth(Text);
  // The vertical anchor is the cell of "Hg", never the text's own characters: lines of
  // different texts anchored at one y stand on one line.
  const int h = VAnchor == kStart ? 0 : c.TextHeight(u"Hg");
  const int dx = HAnchor == kCentre ? Ceil(w / 2.0) : HAnchor == kEnd ? w : 0;
  const int dy = VAnchor == kCentre ? Ceil(h / 2.0) : VAnchor == kEnd ? h : 0;
  c.Brush()->SetStyle(bsClear);
  c.RequiredState({TCanvas::csHandleValid, TCanvas::csFontValid, TCanvas::csBrushValid});
  SetTextAlign(c.Handle(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
  c.TextOut(X1 - dx, Y1 - dy, Text);
}

void TCustomzxPrev::TextOutLT(int X1, int Y1, const String& Text) { TextOutAt(X1, Y1, Text, kStart, kStart); }
void TCustomzxPrev::TextOutCT(int X1, int Y1, const String& Text) { TextOutAt(X1, Y1, Text, kCentre, kStart); }
void TCustomzxPrev::TextOutRT(int X1, int Y1, const String& Text) { TextOutAt(X1, Y1, Text, kEnd, kStart); }
void TCustomzxPrev::TextOutLC(int X1, int Y1, const String& Text) { TextOutAt(X1, Y1, Text, kStart, kCentre); }
void TCustomzxPrev::TextOutCC(int X1, int Y1, const String& Text) { TextOutAt(X1, Y1, Text, kCentre, kCentre); }
void TCustomzxPrev::TextOutRC(int X1, int Y1, const String& Text) { TextOutAt(X1, Y1, Text, kEnd, kCentre); }
void TCustomzxPrev::TextOutLB(int X1, int Y1, const String& Text) { TextOutAt(X1, Y1, Text, kStart, kEnd); }
void TCustomzxPrev::TextOutCB(int X1, int Y1, const String& Text) { TextOutAt(X1, Y1, Text, kCentre, kEnd); }
void TCustomzxPrev::TextOutRB(int X1, int Y1, const String& Text) { TextOutAt(X1, Y1, Text, kEnd, kEnd); }

void TCustomzxPrev::TextRectAt(int X1, int X2, int Y1, int Y2, const String& Text, unsigned Format) {
  TCanvas& c = PageCanvas();
  RECT r = Rect(X1, Y1, X2, Y2);
  SelectTransparent(c);
  DrawTextW(c.Handle(), Text.c_str(), -1, &r, DT_SINGLELINE | Format);
}

void TCustomzxPrev::TextRectLT(int X1, int X2, int Y1, int Y2, const String& Text) { TextRectAt(X1, X2, Y1, Y2, Text, DT_LEFT | DT_TOP); }
void TCustomzxPrev::TextRectCT(int X1, int X2, int Y1, int Y2, const String& Text) { TextRectAt(X1, X2, Y1, Y2, Text, DT_CENTER | DT_TOP); }
void TCustomzxPrev::TextRectRT(int X1, int X2, int Y1, int Y2, const String& Text) { TextRectAt(X1, X2, Y1, Y2, Text, DT_RIGHT | DT_TOP); }
void TCustomzxPrev::TextRectLC(int X1, int X2, int Y1, int Y2, const String& Text) { TextRectAt(X1, X2, Y1, Y2, Text, DT_LEFT | DT_VCENTER); }
void TCustomzxPrev::TextRectCC(int X1, int X2, int Y1, int Y2, const String& Text) { TextRectAt(X1, X2, Y1, Y2, Text, DT_CENTER | DT_VCENTER); }
void TCustomzxPrev::TextRectRC(int X1, int X2, int Y1, int Y2, const String& Text) { TextRectAt(X1, X2, Y1, Y2, Text, DT_RIGHT | DT_VCENTER); }
void TCustomzxPrev::TextRectLB(int X1, int X2, int Y1, int Y2, const String& Text) { TextRectAt(X1, X2, Y1, Y2, Text, DT_LEFT | DT_BOTTOM); }
void TCustomzxPrev::TextRectCB(int X1, int X2, int Y1, int Y2, const String& Text) { TextRectAt(X1, X2, Y1, Y2, Text, DT_CENTER | DT_BOTTOM); }
void TCustomzxPrev::TextRectRB(int X1, int X2, int Y1, int Y2, const String& Text) { TextRectAt(X1, X2, Y1, Y2, Text, DT_RIGHT | DT_BOTTOM); }

// --- Pictures ---

void TCustomzxPrev::DrawPict(int X1, int Y1, const String& FileName) {
  TCanvas& c = PageCanvas();
  c.RequiredState({TCanvas::csHandleValid});
  // One pixel of the picture per page unit: its full size, whatever size it is decoded at.
  std::optional<TRect> target;
  const std::unique_ptr<TPicture> picture = LoadPicture(FileName, [&](int w, int h) {
    target = Rect(X1, Y1, X1 + w, Y1 + h);
    return DevicePixels(c.Handle(), *target);
  });
  TGraphic* graphic = picture->Graphic();
  if (graphic != nullptr && !graphic->Empty()) {
    if (!target) target = Rect(X1, Y1, X1 + graphic->Width(), Y1 + graphic->Height());
    SelectTransparent(c);
    c.StretchDraw(*target, graphic);
  }
  Application()->ProcessMessages();
}

void TCustomzxPrev::StretchDrawPict(int X1, int X2, int Y1, int Y2, bool IsFit, const String& FileName) {
  TCanvas& c = PageCanvas();
  c.RequiredState({TCanvas::csHandleValid});
  // Where the picture goes follows from its full size; a raster picture is then decoded at
  // the size that place has on the device.
  auto place = [&](int picW, int picH) {
    TRect target = Rect(X1, Y1, X2, Y2);
    if (!IsFit) {
      // Keep the picture's proportions and centre it in the box.
      const int boxH = Y2 - Y1;
      const int boxW = X2 - X1;
      const double ratioBox = std::fabs(static_cast<double>(boxH) / boxW);
      const double ratioPic = static_cast<double>(picH) / picW;
      if (ratioPic >= ratioBox) {
        const int w = Roundoff(std::abs(boxH) / ratioPic);
        const int left = Ceil((X1 + X2) / 2.0 - w / 2.0);
        target = Rect(left, Y1, left + w, Y2);
      } else {
        const int h = Roundoff(std::abs(boxW) * ratioPic);
        const int top = Ceil((Y1 + Y2) / 2.0 - h / 2.0);
        target = Rect(X1, top, X2, top + h);
      }
    }
    return target;
  };
  Application()->ProcessMessages();
  std::optional<TRect> target;
  const std::unique_ptr<TPicture> picture = LoadPicture(FileName, [&](int w, int h) {
    target = place(w, h);
    return DevicePixels(c.Handle(), *target);
  });
  Application()->ProcessMessages();
  TGraphic* graphic = picture->Graphic();
  if (graphic != nullptr && !graphic->Empty()) {
    if (!target) target = place(graphic->Width(), graphic->Height());
    SelectTransparent(c);
    if (auto* metafile = dynamic_cast<TMetafile*>(graphic)) {
      StretchDrawMetaFile(*target, metafile);
    } else if (typeid(*graphic) == typeid(TBitmap)) {
      StretchDrawBitmap(*target, static_cast<TBitmap*>(graphic));
    } else {
      c.StretchDraw(*target, graphic);
    }
  }
  Application()->ProcessMessages();
}

void TCustomzxPrev::StretchDrawBitmap(const TRect& ARect, TBitmap* Pict) {
  if (Pict == nullptr || Pict->Empty()) return;
  // The limit the decoders keep holds for drawing too: what is accepted is drawn.
  if (static_cast<std::uint64_t>(Pict->Width()) * static_cast<std::uint64_t>(Pict->Height()) > gdi::PictureSizeLimit())
    throw EInvalidGraphic("The picture is too large to draw (" + std::to_string(Pict->Width()) + " x " +
                          std::to_string(Pict->Height()) + ")");
  // While an on-demand page is printed the bitmap goes straight to the printer, at the
  // printer's resolution. A page printed turned by 180 degrees gets it through the page
  // image instead, which is the one that is turned.
  const bool direct = FPrinting && !FInversePrint && !FNoPrinter;
  HDC dest = direct ? Printer()->Canvas()->Handle() : PageCanvas().Handle();
  // No more pixels than the rectangle covers on that device.
  const gdi::PictureSize px = DevicePixels(dest, ARect);
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> bits;
  Pict->GetDIB(info, bits, px.Width, px.Height);
  if (info.size() < sizeof(BITMAPINFOHEADER) || bits.empty()) return;
  BITMAPINFOHEADER h;
  std::memcpy(&h, info.data(), sizeof h);
  StretchDIBits(dest, ARect.Left, ARect.Top, ARect.Right - ARect.Left, ARect.Bottom - ARect.Top, 0, 0, h.biWidth,
                std::abs(h.biHeight), bits.data(), reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                SRCCOPY);
}

void TCustomzxPrev::StretchDrawMetaFile(const TRect& ARect, TMetafile* Pict) {
  if (Pict == nullptr || Pict->Empty()) return;
  PlayEnhMetaFile(PageCanvas().Handle(), Pict->Handle(), &ARect);
}

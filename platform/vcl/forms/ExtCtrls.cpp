// Panels, pictures and shapes.
#include "platform/vcl/forms/ExtCtrls.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/vcl/forms/detail/QtBridge.h"

namespace {

// The platform's 3-D frame: top and left in one colour, bottom and right in the other; the
// rectangle shrinks by the width.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
  for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    r.adjust(1, 1, -1, -1);
  }
}

void Bevel(QPainter& p, QRect& r, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  const QColor light = detail::ToQColor(clBtnHighlight), dark = detail::ToQColor(clBtnShadow);
  if (cut == bvLowered)
    Frame3D(p, r, dark, light, width);
  else if (cut == bvRaised)
    Frame3D(p, r, light, dark, width);
  else
    r.adjust(width, width, -width, -width);
}

Qt::BrushStyle ToQtBrush(TBrushStyle s) {
  switch (s) {
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
  }
}

Qt::PenStyle ToQtPen(TPenStyle s) {
  switch (s) {
    case psClear: return Qt::NoPen;
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

// The largest rendering kept for one picture: a page fills a large monitor at twice its pixel
// density well inside this, and an absurd size cannot allocate without bound.
constexpr int kMaxRenderSide = 8192;

}  // namespace

// --- TPanel --------------------------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, detail::OwnPaintWidget(this)) { SetBounds(0, 0, 185, 41); }

void TPanel::Changed() {
  Realign();
  Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut v) {
  FBevelOuter = v;
  Changed();
}
void TPanel::SetBevelInner(TBevelCut v) {
  FBevelInner = v;
  Changed();
}
void TPanel::SetBevelWidth(int v) {
  FBevelWidth = std::max(1, v);
  Changed();
}
void TPanel::SetBorderWidth(int v) {
  FBorderWidth = std::max(0, v);
  Changed();
}
void TPanel::SetAlignment(TAlignment v) {
  FAlignment = v;
  Invalidate();
}

TRect TPanel::AdjustClientRect() const {
  TRect r = ClientRect();
  int inset = FBorderWidth;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  r.Left += inset;
  r.Top += inset;
  r.Right = std::max(r.Left, r.Right - inset);
  r.Bottom = std::max(r.Top, r.Bottom - inset);
  return r;
}

void TPanel::Paint(QPainter& p) {
  QRect r(0, 0, Width(), Height());
  const QColor face = detail::ToQColor(Color());
  p.fillRect(r, face);
  Bevel(p, r, FBevelOuter, FBevelWidth);
  r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
  Bevel(p, r, FBevelInner, FBevelWidth);
  if (Caption().empty()) return;
  int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
  flags |= FAlignment == taLeftJustify ? Qt::AlignLeft : FAlignment == taRightJustify ? Qt::AlignRight : Qt::AlignHCenter;
  p.setPen(Widget()->palette().color(QPalette::WindowText));
  p.setFont(Widget()->font());
  p.drawText(r, flags, detail::ToQString(Caption()));
}

// --- TImage --------------------------------------------------------------------------------

// What was drawn last and the pixels it was drawn into. The pixels are one buffer for every
// picture and size the control shows (pages and zoom steps of a preview): grown with room for
// the next steps, drawn into at its top-left corner, and shown from there without a copy.
struct TImage::Cache {
  bool Valid = false;
  const TGraphic* Graphic = nullptr;
  const void* Key = nullptr;  // the graphic's RenderingKey when it was drawn
  QSize Size;
  qreal Ratio = 0;
  std::unique_ptr<gdi::ImageTarget> Target;
  int Dpi = 0;
  QImage Image;  // a view of Target's pixels
};

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner, detail::OwnPaintWidget(this)), FCache(std::make_unique<Cache>()) {
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

void TImage::SetPicture(const TPicture* source) {
  if (source)
    FPicture.Assign(*source);
  else
    FPicture.SetGraphic(nullptr);
  PictureChanged();
}

void TImage::PictureChanged() {
  FCache->Valid = false;
  FCache->Image = QImage();
  Invalidate();
}

const std::uint32_t* TImage::RenderedPixels() const { return FCache->Target ? FCache->Target->Data() : nullptr; }

void TImage::SetStretch(bool v) {
  FStretch = v;
  Invalidate();
}
void TImage::SetProportional(bool v) {
  FProportional = v;
  Invalidate();
}
void TImage::SetCenter(bool v) {
  FCenter = v;
  Invalidate();
}

TRect TImage::DestRect() const {
  const TGraphic* g = FPicture.Graphic();
  if (!g || g->Empty()) return {};
  int w = g->Width(), h = g->Height();
  if (const auto* mf = dynamic_cast<const TMetafile*>(g)) {
    // A metafile's own size on the screen is its frame at the screen's resolution.
    w = static_cast<int>(std::lround(mf->MMWidth() * 96.0 / 2540.0));
    h = static_cast<int>(std::lround(mf->MMHeight() * 96.0 / 2540.0));
  }
  const int cw = Width(), ch = Height();
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      const double s = std::min(static_cast<double>(cw) / w, static_cast<double>(ch) / h);
      w = static_cast<int>(w * s);
      h = static_cast<int>(h * s);
    } else {
      w = cw;
      h = ch;
    }
  }
  int x = 0, y = 0;
  if (FCenter) {
    x = (cw - w) / 2;
    y = (ch - h) / 2;
  }
  return Bounds(x, y, w, h);
}

namespace {

// Whether every pixel of the w x h corner of a 0xAARRGGBB buffer has full alpha.
bool Opaque(const std::uint32_t* data, int stride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint32_t all = 0xFFFFFFFFu;
    for (int x = 0; x < w; ++x) all &= row[x];
    if ((all >> 24) != 0xFF) return false;
  }
  return true;
}

}  // namespace

void TImage::Paint(QPainter& p) {
  TGraphic* g = FPicture.Graphic();
  const TRect dest = DestRect();
  if (!g || dest.IsEmpty()) return;
  // The ratio of what is painted on: the screen's backing store or a grab at any ratio.
  const QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : p.device();
  const qreal ratio = device ? device->devicePixelRatioF() : Widget()->devicePixelRatioF();
  const QSize size(dest.Width(), dest.Height());
  const void* key = g->RenderingKey();
  Cache& c = *FCache;
  if (!key || !c.Valid || c.Graphic != g || c.Key != key || c.Size != size || c.Ratio != ratio) {
    const int pw = std::clamp(static_cast<int>(std::lround(size.width() * ratio)), 1, kMaxRenderSide);
    const int ph = std::clamp(static_cast<int>(std::lround(size.height() * ratio)), 1, kMaxRenderSide);
    const int dpi = static_cast<int>(std::lround(96 * ratio));
    const bool fits = c.Target && c.Dpi == dpi && c.Target->Width() >= pw && c.Target->Height() >= ph;
    // A buffer far larger than needed (after zooming out a long way) is given back.
    const bool wasteful = fits && static_cast<double>(c.Target->Width()) * c.Target->Height() > 4.0 * pw * ph;
    c.Image = QImage();
    if (!fits || wasteful) {
      c.Target.reset();
      const auto room = [](int v) { return std::min(kMaxRenderSide, v + v / 4); };
      c.Target = std::make_unique<gdi::ImageTarget>(room(pw), room(ph), dpi, dpi);
      c.Dpi = dpi;
    }
    const HDC dc = c.Target->DC();
    const RECT area{0, 0, pw, ph};
    ::SaveDC(dc);
    // What an earlier picture left there goes; nothing drawn now reaches beyond the picture.
    ::FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ::IntersectClipRect(dc, 0, 0, pw, ph);
    TCanvas canvas;
    canvas.SetHandle(dc);
    g->Draw(canvas, Rect(0, 0, pw, ph));
    canvas.SetHandle(nullptr);
    ::RestoreDC(dc, -1);
    // An opaque rendering (every page on paper is) is shown as plain RGB: the toolkit then copies
    // it to the screen instead of blending every pixel, and the pixels shown are the same.
    const QImage::Format format =
        Opaque(c.Target->Data(), c.Target->Stride(), pw, ph) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    c.Image = QImage(reinterpret_cast<const uchar*>(c.Target->Data()), pw, ph,
                     static_cast<qsizetype>(c.Target->Stride()) * 4, format);
    c.Image.setDevicePixelRatio(static_cast<qreal>(pw) / size.width());
    c.Graphic = g;
    c.Key = key;
    c.Size = size;
    c.Ratio = ratio;
    c.Valid = key != nullptr;
  }
  p.drawImage(QPoint(dest.Left, dest.Top), c.Image);
}

// --- TShape --------------------------------------------------------------------------------

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner, detail::OwnPaintWidget(this)) {
  FPen.OnChange = [this](TObject*) { Invalidate(); };
  FBrush.OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 65, 65);
}

void TShape::SetShape(TShapeType v) {
  FShape = v;
  Invalidate();
}

void TShape::Paint(QPainter& p) {
  // The figure's box as the platform computes it: the pen's middle runs half a pen inside.
  const int pw = FPen.Width();
  int x = pw / 2, y = x;
  int w = Width() - pw + 1, h = Height() - pw + 1;
  if (pw == 0) {
    --w;
    --h;
  }
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    const int s = std::min(w, h);
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  if (w <= 0 || h <= 0) return;
  const bool outline = FPen.Style() != psClear;
  // The figure covers x .. x + w - 1; without a pen the fill stops one pixel short.
  const QRect box(x, y, outline ? w - 1 : w - 2, outline ? h - 1 : h - 2);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(detail::ToQColor(FPen.Color()));
  pen.setStyle(ToQtPen(FPen.Style()));
  pen.setWidth(std::max(1, pw));
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  QBrush brush(detail::ToQColor(FBrush.Color()), ToQtBrush(FBrush.Style()));
  p.setBrush(brush);
  switch (FShape) {
    case stRoundRect:
    case stRoundSquare: {
      const int r = std::min(w, h) / 4;
      p.drawRoundedRect(box, r, r);
      break;
    }
    case stEllipse:
    case stCircle: p.drawEllipse(box); break;
    default:
      // Frames and shadows of pages are tall: filled and outlined in bands (detail::kFillBand).
      if (FBrush.Style() != bsClear)
        detail::FillInBands(p, QRect(box.x(), box.y(), box.width() + 1, box.height() + 1), brush);
      if (outline) {
        p.setBrush(Qt::NoBrush);
        const QRect all(box.x() - pw, box.y() - pw, box.width() + 2 * pw + 2, box.height() + 2 * pw + 2);
        for (int top = all.top(); top <= all.bottom(); top += detail::kFillBand) {
          p.save();
          p.setClipRect(QRect(all.left(), top, all.width(), detail::kFillBand), Qt::IntersectClip);
          p.drawRect(box);
          p.restore();
        }
      }
      break;
  }
}

// The stock glyphs, drawn on a 24-unit grid and scaled to the size asked for.
#include "platform/vcl/forms/Glyphs.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "platform/vcl/forms/detail/QtBridge.h"

namespace {

// Paints the stock pictures and turns each into a strip of button states in a TBitmap.
// LoadStockGlyph has Draw paint one glyph on a transparent image; Draw composes it from the shape
// helpers, whose coordinates are grid units, not pixels. Flatten then copies the art into the
// cells of an opaque strip, where one key colour stands for transparency. The painter's pen and
// brush are shared state: a helper leaves its own behind, so a case that draws after one must set
// what it needs.
const QColor kInk(40, 40, 40);
const QColor kBlue(30, 90, 190);
const QColor kRed(200, 40, 40);
const QColor kGrey(150, 150, 150);
const QColor kPaper(255, 255, 255);

void Page(QPainter& p, const QRectF& r) {
  QPainterPath path;
  // A third of the shorter side: a page of 12 by 19 gets a fold of 4.
  const qreal fold = std::min(r.width(), r.height()) / 3;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kPaper);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void TextLines(QPainter& p, const QRectF& r, int n) {
  p.setPen(QPen(kGrey, 1));
  for (int i = 0; i < n; ++i) {
    // n lines leave n + 1 equal gaps, so none lies on the edge: 4 lines in a height of 11 are 2.2
    // apart.
    const qreal y = r.top() + (i + 1) * r.height() / (n + 1);
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
}

void PrinterBody(QPainter& p, const QRectF& r) {
  const qreal paperW = r.width() * 0.55, x = r.center().x() - paperW / 2;
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kPaper);
  p.drawRect(QRectF(x, r.top(), paperW, r.height() * 0.45));
  // The parts overlap, so the order counts: the body covers the lower end of the back sheet (0.35
  // to 0.45 of the height), and the front sheet then covers the foot of the body (0.65 to 0.77).
  p.setBrush(QColor(170, 170, 175));
  p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.35, r.width(), r.height() * 0.42), 1.5, 1.5);
  p.setBrush(kPaper);
  p.drawRect(QRectF(x, r.top() + r.height() * 0.65, paperW, r.height() * 0.35));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 170, 60));
  p.drawEllipse(QPointF(r.right() - r.width() * 0.15, r.top() + r.height() * 0.5), 1.2, 1.2);
}

// The order of the two x values sets the direction: tip 6 with base 17 points left, tip 18 with
// base 7 points right.
void Triangle(QPainter& p, qreal tipX, qreal baseX, qreal cy, qreal half) {
  QPainterPath path;
  path.moveTo(tipX, cy);
  path.lineTo(baseX, cy - half);
  path.lineTo(baseX, cy + half);
  path.closeSubpath();
  p.setPen(QPen(kBlue.darker(130), 1));
  p.setBrush(kBlue);
  p.drawPath(path);
}

void Bar(QPainter& p, qreal x, qreal cy, qreal half) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRect(QRectF(x, cy - half, 2.5, 2 * half));
}

void Magnifier(QPainter& p, bool plus) {
  // Handle first: its inner end reaches under the lens, which then covers the round cap.
  p.setPen(QPen(QColor(120, 80, 40), 3.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(QColor(220, 235, 255));
  p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
  p.setPen(QPen(kBlue, 2));
  p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
  if (plus) p.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
}

void Circle(QPainter& p, const QColor& fill) {
  p.setPen(QPen(fill.darker(140), 1.2));
  p.setBrush(fill);
  p.drawEllipse(QPointF(12, 12), 9, 9);
}

void Monitor(QPainter& p, const QRectF& r) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(70, 70, 80));
  p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.75), 1.5, 1.5);
  p.setBrush(QColor(120, 180, 240));
  p.drawRect(QRectF(r.left() + 2, r.top() + 2, r.width() - 4, r.height() * 0.75 - 4));
  p.setBrush(QColor(70, 70, 80));
  p.drawRect(QRectF(r.center().x() - 3, r.top() + r.height() * 0.75, 6, r.height() * 0.25));
}

void Cross(QPainter& p, const QColor& c, qreal inset) {
  p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(inset, inset), QPointF(24 - inset, 24 - inset));
  p.drawLine(QPointF(24 - inset, inset), QPointF(inset, 24 - inset));
}

void Draw(QPainter& p, TStockGlyph g) {
  // Later shapes cover earlier ones. A value without a case draws nothing, and its cells come out
  // in the key colour.
  switch (g) {
    case sgPrint: PrinterBody(p, QRectF(2, 3, 20, 18)); break;
    case sgPrinterSetup:
      PrinterBody(p, QRectF(1, 2, 17, 15));
      // PrinterBody ends with no pen set; without this the disc would have no outline.
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(QColor(240, 200, 60));
      p.drawEllipse(QPointF(18, 18), 4.5, 4.5);
      p.setBrush(kPaper);
      p.drawEllipse(QPointF(18, 18), 1.6, 1.6);
      break;
    case sgFirstPage:
      Bar(p, 4, 12, 7);
      Triangle(p, 7.5, 19, 12, 7);
      break;
    case sgPriorPage: Triangle(p, 6, 17, 12, 7); break;
    case sgNextPage: Triangle(p, 18, 7, 12, 7); break;
    case sgLastPage:
      Triangle(p, 16.5, 5, 12, 7);
      Bar(p, 17.5, 12, 7);
      break;
    case sgZoomDown: Magnifier(p, false); break;
    case sgZoomUp: Magnifier(p, true); break;
    case sgPageWhole:
      Page(p, QRectF(6, 2, 12, 19));
      TextLines(p, QRectF(8, 8, 8, 11), 4);
      break;
    case sgPageWidth:
      Page(p, QRectF(5, 3, 14, 18));
      p.setPen(QPen(kBlue, 1.6));
      p.drawLine(QPointF(1, 12), QPointF(23, 12));
      Triangle(p, 0.5, 4, 12, 3);
      Triangle(p, 23.5, 20, 12, 3);
      break;
    case sgHelp: {
      Circle(p, kBlue);
      QPainterPath q;
      q.moveTo(8.5, 9.5);
      q.cubicTo(8.5, 5, 15.5, 5, 15.5, 9.5);
      q.cubicTo(15.5, 12, 12, 12, 12, 15);
      p.setPen(QPen(kPaper, 2.2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawPath(q);
      p.setPen(Qt::NoPen);
      p.setBrush(kPaper);
      p.drawEllipse(QPointF(12, 18), 1.4, 1.4);
      break;
    }
    case sgInfo:
      Circle(p, kBlue);
      p.setPen(Qt::NoPen);
      p.setBrush(kPaper);
      p.drawEllipse(QPointF(12, 7.5), 1.6, 1.6);
      p.drawRect(QRectF(10.7, 10.5, 2.6, 7.5));
      break;
    case sgClose:
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(QColor(180, 130, 80));
      p.drawRect(QRectF(4, 2, 12, 20));
      p.setBrush(kInk);
      p.drawEllipse(QPointF(13.5, 12), 1, 1);
      Triangle(p, 23, 17, 12, 4.5);
      p.setPen(QPen(kBlue, 2.4));
      // The shaft runs to 18, one unit into the arrowhead that starts at 17, so no gap shows.
      p.drawLine(QPointF(11, 12), QPointF(18, 12));
      break;
    case sgCopyPage:
      Page(p, QRectF(2, 2, 12, 15));
      Page(p, QRectF(9, 7, 12, 15));
      TextLines(p, QRectF(11, 12, 8, 8), 3);
      break;
    case sgCopyScreen:
      Monitor(p, QRectF(1, 2, 18, 16));
      Page(p, QRectF(13, 11, 9, 11));
      break;
    case sgHardCopy:
      Monitor(p, QRectF(1, 1, 16, 14));
      PrinterBody(p, QRectF(9, 11, 14, 12));
      break;
    case sgCancel: Cross(p, kRed, 6); break;
  }
}

// Alpha to the key colour: under half covered is transparent, the rest is laid on the face.
void Flatten(const QImage& art, QImage& out, int x0, const QColor& face, const QColor& key) {
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x) {
      const QRgb a = art.pixel(x, y);
      const int alpha = qAlpha(a);
      // A key colour is all or nothing, so partial cover must be settled here: alpha 127 becomes
      // key, 128 is kept and blended with the button face. Blending with the key instead would
      // leave a magenta rim.
      if (alpha < 128) {
        out.setPixel(x0 + x, y, key.rgb());
        continue;
      }
      // With alpha 191, ink 40 on a face of 240 gives (40 * 191 + 240 * 64) / 255 = 90.
      auto mix = [alpha](int c, int f) { return (c * alpha + f * (255 - alpha)) / 255; };
      // Straight colour from the premultiplied pixel.
      const int r = qRed(a) * 255 / alpha, g = qGreen(a) * 255 / alpha, b = qBlue(a) * 255 / alpha;
      out.setPixel(x0 + x, y, qRgb(mix(std::min(r, 255), face.red()), mix(std::min(g, 255), face.green()),
                                   mix(std::min(b, 255), face.blue())));
    }
}

}  // namespace

void LoadStockGlyph(TBitmap& target, TStockGlyph glyph, int size, int states) {
  // Out-of-range requests are adjusted, not refused: size 0 gives 8 and states 0 gives 1, so the
  // strip is not empty and is at most 1024 by 256.
  size = std::clamp(size, 8, 256);
  states = std::clamp(states, 1, 4);
  QImage art(size, size, QImage::Format_ARGB32_Premultiplied);
  art.fill(Qt::transparent);
  {
    // The block ends the painter before the pixels of art are read.
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Pen widths scale too: at size 48 a pen of 1.2 is 2.4 pixels wide.
    p.scale(size / 24.0, size / 24.0);
    Draw(p, glyph);
  }
  const QColor key(255, 0, 255), face = detail::ToQColor(clBtnFace);
  QImage strip(size * states, size, QImage::Format_RGB32);
  strip.fill(key);
  Flatten(art, strip, 0, face, key);
  if (states > 1) {
    // DisabledGlyph judges brightness from the raw channels, so it needs straight colour;
    // premultiplied edge pixels would count as darker than they are. Flatten divides by alpha, so
    // the result goes back to premultiplied.
    const QImage grey = detail::DisabledGlyph(art.convertToFormat(QImage::Format_ARGB32));
    Flatten(grey.convertToFormat(QImage::Format_ARGB32_Premultiplied), strip, size, face, key);
  }
  for (int i = 2; i < states; ++i) Flatten(art, strip, size * i, face, key);
  // The bottom-left pixel names the transparent colour.
  strip.setPixel(0, size - 1, key.rgb());
  // The strip is opaque, so the white that ImageToBitmap lays underneath does not alter the key
  // colour.
  detail::ImageToBitmap(strip, target);
}

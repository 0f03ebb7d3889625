// Conversions between our types and the toolkit's.
#include "platform/vcl/forms/detail/QtBridge.h"

#include <QCursor>
#include <QFont>
#include <QPainter>

#include <cstring>

#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Streams.h"

namespace detail {

// Translates colours, fonts, cursors and pictures between the library's types and Qt's. Pictures
// travel as Windows DIB data: BitmapToImage reads the header and rows that GetDIB delivers, and
// ImageToBitmap builds a BMP file in memory for the bitmap to load. Neither keeps partial
// transparency, so GlyphImage makes it anew from a key colour, and DisabledGlyph expects a picture
// that already has alpha. A COLORREF holds red in its low byte: 0x00FF8000 is red 0, green 128,
// blue 255.
QColor ToQColor(TColor c) {
  const COLORREF rgb = ColorToRGB(c);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

QFont ToQFont(TFont& font) {
  QFont f(ToQString(font.Name()));
  const int h = font.Height();
  // A negative height is the em; a positive one the cell, of which the em is about 7/8.
  if (h < 0) f.setPixelSize(-h);
  // A height of 16 gives 14; 1 would give 0, which Qt does not accept as a pixel size, hence the
  // minimum. Height 0 sets no size and leaves Qt's default.
  if (h > 0) f.setPixelSize(std::max(1, h * 7 / 8));
  const TFontStyles s = font.Style();
  f.setBold(s.Contains(fsBold));
  f.setItalic(s.Contains(fsItalic));
  f.setUnderline(s.Contains(fsUnderline));
  f.setStrikeOut(s.Contains(fsStrikeOut));
  return f;
}

Qt::CursorShape ToQtCursor(TCursor c) {
  switch (c) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

QImage BitmapToImage(const TBitmap& bitmap) {
  std::vector<std::uint8_t> info, bits;
  bitmap.GetDIB(info, bits);
  if (info.size() < sizeof(BITMAPINFOHEADER)) return {};
  BITMAPINFOHEADER h;
  std::memcpy(&h, info.data(), sizeof h);
  // A negative biHeight marks rows stored top first; the count is its absolute value.
  const int w = h.biWidth, rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const int bpp = h.biBitCount;
  if (w <= 0 || rows <= 0 || (bpp != 24 && bpp != 32)) return {};
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes but take 16.
  const std::size_t stride = ((static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
  if (bits.size() < stride * static_cast<std::size_t>(rows)) return {};
  QImage image(w, rows, QImage::Format_RGB32);
  const int step = bpp / 8;
  for (int y = 0; y < rows; ++y) {
    const int src = h.biHeight > 0 ? rows - 1 - y : y;
    const std::uint8_t* row = bits.data() + stride * static_cast<std::size_t>(src);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * step;
      // DIB pixels are stored blue, green, red; a fourth byte is ignored.
      out[x] = qRgb(p[2], p[1], p[0]);
    }
  }
  return image;
}

void ImageToBitmap(const QImage& source, TBitmap& bitmap) {
  if (source.isNull()) {
    bitmap.SetSize(0, 0);
    return;
  }
  // Over white, 24 bits, bottom-up: a plain BMP file the bitmap reads.
  QImage flat(source.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter p(&flat);
    p.drawImage(0, 0, source);
  }
  const auto w = static_cast<std::uint32_t>(flat.width()), h = static_cast<std::uint32_t>(flat.height());
  const std::uint32_t stride = ((w * 24 + 31) / 32) * 4;
  const std::uint32_t imageSize = stride * h;
  // File header of 14 bytes, info header of 40, then the rows. The zero fill supplies the row
  // padding and the fields not set below, among them compression 0 for plain pixels.
  std::vector<std::uint8_t> file(14 + 40 + imageSize, 0);
  // Bytes are written low first, as BMP wants, whatever the machine's own order.
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    file[at] = static_cast<std::uint8_t>(v);
    file[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  put16(26, 1);
  put16(28, 24);
  put32(34, imageSize);
  for (std::uint32_t y = 0; y < h; ++y) {
    // The positive height written above means bottom row first, so row 0 of the file is the last
    // line of the image.
    const auto* in = reinterpret_cast<const QRgb*>(flat.constScanLine(static_cast<int>(h - 1 - y)));
    std::uint8_t* out = file.data() + 54 + static_cast<std::size_t>(y) * stride;
    for (std::uint32_t x = 0; x < w; ++x) {
      out[3 * x] = static_cast<std::uint8_t>(qBlue(in[x]));
      out[3 * x + 1] = static_cast<std::uint8_t>(qGreen(in[x]));
      out[3 * x + 2] = static_cast<std::uint8_t>(qRed(in[x]));
    }
  }
  TMemoryStream stream(std::move(file));
  bitmap.LoadFromStream(stream);
}

QImage GlyphImage(const TBitmap& bitmap) {
  QImage image = BitmapToImage(bitmap);
  if (image.isNull()) return image;
  image = image.convertToFormat(QImage::Format_ARGB32);
  // Any pixel of this colour turns transparent, not only those joined to the corner. Forcing alpha
  // to 255 on both sides compares colour alone.
  const QRgb key = image.pixel(0, image.height() - 1) | 0xFF000000u;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((row[x] | 0xFF000000u) == key) row[x] = 0;
  }
  return image;
}

QImage DisabledGlyph(const QImage& glyph) {
  QImage out(glyph.size(), QImage::Format_ARGB32);
  out.fill(0);
  const QRgb light = qRgb(255, 255, 255), dark = qRgb(128, 128, 128);
  // The dark parts of the picture, embossed: a white copy one pixel down and right, grey above.
  auto dim = [&](int x, int y) {
    const QRgb p = glyph.pixel(x, y);
    // Light parts drop out: white paper (255) is left transparent, while a mid grey of 150 counts
    // as dark.
    return qAlpha(p) >= 128 && qGray(p) < 192;
  };
  // White goes down first so that grey wins where both fall on one pixel; a highlight past the
  // right or bottom edge is dropped.
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x)
      if (dim(x, y) && x + 1 < out.width() && y + 1 < out.height()) out.setPixel(x + 1, y + 1, light);
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x)
      if (dim(x, y)) out.setPixel(x, y, dark);
  return out;
}

}  // namespace detail

// The clipboard.
#include "platform/vcl/forms/Clipbrd.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/vcl/forms/Controls.h"
#include "platform/vcl/forms/detail/QtBridge.h"

namespace {

// Moves pictures and text between the program's own types and the system clipboard through Qt. A
// metafile goes out in several forms at once: its EMF bytes, and PNG and PDF renderings made by
// playing it into an image and a page, so that a program that cannot read EMF still gets a
// picture. Reading tries the forms in a fixed order and reports false when none can be used.
// CaptureControl stands apart and copies the look of a control into a bitmap.
const QString kEmf = QStringLiteral("image/emf");
const QString kEmfLegacy = QStringLiteral("image/x-emf");
const QString kPng = QStringLiteral("image/png");
const QString kPdf = QStringLiteral("application/pdf");

// A picture side other programs take without trouble; a page at 96 dpi is far below it.
constexpr int kMaxPictureSide = 4096;
// The largest page a PDF holds (200 inches).
constexpr double kMaxPagePoints = 14400;

// Needs an existing QGuiApplication, which owns the clipboard object.
QClipboard* Board() { return QGuiApplication::clipboard(); }

// The frame in 0.01 mm, or the reference device's pixels read as 96 dpi when the frame is empty.
void FrameMM(const TMetafile& mf, double& w, double& h) {
  w = mf.MMWidth();
  h = mf.MMHeight();
  if (w <= 0 || h <= 0) {
    w = mf.Width() * 2540.0 / 96.0;
    h = mf.Height() * 2540.0 / 96.0;
  }
  // Keeps both sides above zero, as PngOf divides by the larger one.
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
}

QByteArray PngOf(const TMetafile& mf) {
  double mw, mh;
  FrameMM(mf, mw, mh);
  double pw = mw * 96.0 / 2540.0, ph = mh * 96.0 / 2540.0;
  // One factor for both sides, which never enlarges: 8192 by 2048 pixels gives 0.5 and an image of
  // 4096 by 1024.
  const double shrink = std::min(1.0, kMaxPictureSide / std::max(pw, ph));
  const int w = std::max(1, static_cast<int>(std::lround(pw * shrink)));
  const int h = std::max(1, static_cast<int>(std::lround(ph * shrink)));
  gdi::ImageTarget target(w, h);
  const RECT r = Rect(0, 0, w, h);
  PlayEnhMetaFile(target.DC(), mf.Handle(), &r);
  // Wraps the target's pixels without copying them, so target must outlive image. Stride() counts
  // four-byte pixels, while QImage wants bytes per line.
  const QImage image(reinterpret_cast<const uchar*>(target.Data()), w, h,
                     static_cast<qsizetype>(target.Stride()) * 4, QImage::Format_ARGB32_Premultiplied);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray PdfOf(const TMetafile& mf) {
  double mw, mh;
  FrameMM(mf, mw, mh);
  gdi::PdfPageSetup setup;
  // From 0.01 mm to points, 2540 to 72: a width of 21000 becomes 595.3 points, then 2480 pixels at
  // 300 dpi in the playing rectangle.
  setup.SheetWidthPt = std::min(kMaxPagePoints, mw * 72.0 / 2540.0);
  setup.SheetHeightPt = std::min(kMaxPagePoints, mh * 72.0 / 2540.0);
  setup.DpiX = setup.DpiY = 300;
  char path[] = "/tmp/harbor-clip-XXXXXX";
  // mkstemp creates the file and fills in its name; only the name is needed afterwards, since
  // PdfTarget takes a path.
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  QByteArray bytes;
  {
    // The enclosing block ends the target's life before the file is read back.
    gdi::PdfTarget pdf(path, setup);
    const RECT r = Rect(0, 0, static_cast<int>(std::lround(setup.SheetWidthPt * 300 / 72)),
                        static_cast<int>(std::lround(setup.SheetHeightPt * 300 / 72)));
    PlayEnhMetaFile(pdf.DC(), mf.Handle(), &r);
    pdf.Finish();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes = QByteArray(data.data(), static_cast<qsizetype>(data.size()));
  std::remove(path);
  return bytes;
}

}  // namespace

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

void TClipboard::Clear() { Board()->clear(); }

bool TClipboard::HasFormat(unsigned format) const {
  const QMimeData* d = Board()->mimeData();
  if (!d) return false;
  switch (format) {
    case CF_ENHMETAFILE: return d->hasFormat(kEmf) || d->hasFormat(kEmfLegacy);
    // Either source will do, as GetAsBitmap can read both.
    case CF_BITMAP:
    case CF_DIB: return d->hasImage() || d->hasFormat(kPng);
    case CF_TEXT:
    case CF_UNICODETEXT: return d->hasText();
    default: return false;
  }
}

void TClipboard::SetAsEnhMetafile(const TMetafile& metafile) {
  if (metafile.Empty()) {
    Clear();
    return;
  }
  // The first call, without a buffer, only returns the size; the second fills the bytes.
  const UINT size = GetEnhMetaFileBits(metafile.Handle(), 0, nullptr);
  QByteArray emf(static_cast<qsizetype>(size), '\0');
  GetEnhMetaFileBits(metafile.Handle(), size, reinterpret_cast<BYTE*>(emf.data()));
  const QByteArray png = PngOf(metafile);
  auto* data = new QMimeData;
  data->setData(kEmf, emf);
  data->setData(kEmfLegacy, emf);
  // Decoded from the PNG, so the metafile is not rendered a second time.
  data->setImageData(QImage::fromData(png, "PNG"));
  data->setData(kPng, png);
  const QByteArray pdf = PdfOf(metafile);
  if (!pdf.isEmpty()) data->setData(kPdf, pdf);
  // The clipboard takes ownership of data, so it is not deleted here.
  Board()->setMimeData(data);
}

void TClipboard::SetAsBitmap(const TBitmap& bitmap) {
  const QImage image = detail::BitmapToImage(bitmap);
  if (image.isNull()) {
    Clear();
    return;
  }
  Board()->setImage(image);
}

// A graphic of another kind leaves the clipboard as it was.
void TClipboard::Assign(const TGraphic& graphic) {
  if (const auto* mf = dynamic_cast<const TMetafile*>(&graphic)) {
    SetAsEnhMetafile(*mf);
  } else if (const auto* bmp = dynamic_cast<const TBitmap*>(&graphic)) {
    SetAsBitmap(*bmp);
  }
}

bool TClipboard::GetAsMetafile(TMetafile& metafile) const {
  const QMimeData* d = Board()->mimeData();
  if (!d) return false;
  QByteArray emf = d->data(kEmf);
  if (emf.isEmpty()) emf = d->data(kEmfLegacy);
  if (emf.isEmpty()) return false;
  // Builds a new metafile from the bytes; when they are refused, metafile is left untouched.
  HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), reinterpret_cast<const BYTE*>(emf.constData()));
  if (!h) return false;
  metafile.SetHandle(h);
  return true;
}

bool TClipboard::GetAsBitmap(TBitmap& bitmap) const {
  const QMimeData* d = Board()->mimeData();
  if (!d) return false;
  QImage image = d->hasImage() ? qvariant_cast<QImage>(d->imageData()) : QImage();
  // Used when no image is offered or the one offered does not convert.
  if (image.isNull() && d->hasFormat(kPng)) image = QImage::fromData(d->data(kPng), "PNG");
  if (image.isNull()) return false;
  detail::ImageToBitmap(image, bitmap);
  return true;
}

String TClipboard::AsText() const { return detail::FromQString(Board()->text()); }

void TClipboard::SetAsText(const String& text) { Board()->setText(detail::ToQString(text)); }

std::vector<String> TClipboard::Formats() const {
  std::vector<String> out;
  if (const QMimeData* d = Board()->mimeData())
    for (const QString& f : d->formats()) out.push_back(detail::FromQString(f));
  return out;
}

// grab() renders the widget and its children rather than copying the screen, so windows lying over
// it do not appear. A null control leaves bitmap untouched.
void CaptureControl(TControl* control, TBitmap& bitmap) {
  if (!control) return;
  detail::ImageToBitmap(control->Widget()->grab().toImage(), bitmap);
}

/*
 * Gives each kind of output a device context to draw through: a pixel image, a multi-page PDF or
 * an SVG. Constructors check sizes and resolution, set up the backend, then build the context over
 * it. PDF pages take one of two paths, a painter feeding a document writer or a Cairo surface, and
 * both end in the same file descriptor, where the first write error is kept. A PDF is complete
 * only after Finish, which closes the last page, drains what is buffered and closes the file in
 * that order.
 */
#include "platform/gdi/RenderTargets.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/gdi/detail/Surface.h"
#include "platform/gdi/pdf/PdfPainter.h"

namespace {

constexpr int kMaxImageSide = 32767;  // Cairo's limit for image surfaces

// The whole surface counts as printable, so the physical size equals the resolution and there are
// no offsets to set.
gdi::DeviceCaps DisplayCaps(int width, int height, int dpiX, int dpiY) {
  gdi::DeviceCaps c;
  c.Technology = DT_RASDISPLAY;
  c.HorzRes = c.PhysicalWidth = width;
  c.VertRes = c.PhysicalHeight = height;
  c.LogPixelsX = dpiX;
  c.LogPixelsY = dpiY;
  c.HorzSizeMM = gdi::PixelsToMillimetres(width, dpiX);
  c.VertSizeMM = gdi::PixelsToMillimetres(height, dpiY);
  c.BitsPixel = 32;
  return c;
}

// Zero must be refused here because callers go on to divide 72 by these values.
void CheckDpi(int dpiX, int dpiY) {
  if (dpiX <= 0 || dpiY <= 0 || dpiX > 100000 || dpiY > 100000)
    throw EInvalidOperation("render target: resolution out of range");
}

// Cairo's create functions return an error surface instead of null, so failure shows only in the
// status. That surface still has to be destroyed, and its reason is read before that.
std::shared_ptr<detail::Surface> Adopt(cairo_surface_t* surface, detail::SurfaceKind kind, double sx, double sy,
                                       double ox, double oy, const char* what) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    throw EFCreateError(std::string(what) + ": " + reason);
  }
  return std::make_shared<detail::Surface>(surface, kind, sx, sy, ox, oy);
}

}  // namespace

// --- gdi::ImageTarget ---

gdi::ImageTarget::ImageTarget(int width, int height, int dpiX, int dpiY) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
    throw EInvalidOperation("image target: size out of range");
  CheckDpi(dpiX, dpiY);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw EOutOfResources("image target: no memory for the image");
  }
  FSurface = std::make_shared<detail::Surface>(s, detail::SurfaceKind::Image);
  cairo_t* cr = FSurface->Cr();
  // A new ARGB32 image starts fully transparent, hence the white paint. The save and restore keep
  // white from staying behind as the current source.
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_restore(cr);
  FDC = std::make_unique<gdi::DeviceContext>(DisplayCaps(width, height, dpiX, dpiY), FSurface);
}

gdi::ImageTarget::~ImageTarget() = default;

int gdi::ImageTarget::Width() const { return cairo_image_surface_get_width(FSurface->CairoSurface()); }
int gdi::ImageTarget::Height() const { return cairo_image_surface_get_height(FSurface->CairoSurface()); }

// Cairo may hold back drawing, so the surface is flushed before its memory is read. Call this
// again after further drawing instead of keeping the pointer.
const std::uint32_t* gdi::ImageTarget::Data() const {
  cairo_surface_flush(FSurface->CairoSurface());
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(FSurface->CairoSurface()));
}

// Cairo gives the stride in bytes and an ARGB32 pixel takes four, so 400 bytes is 100 pixels. Step
// between rows by this, not by Width.
int gdi::ImageTarget::Stride() const { return cairo_image_surface_get_stride(FSurface->CairoSurface()) / 4; }

// Outside the image the answer is 0, the same as for a black pixel. Inside, with a stride of 100,
// pixel (3, 2) is element 2 * 100 + 3 = 203.
std::uint32_t gdi::ImageTarget::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  return Data()[static_cast<std::size_t>(y) * static_cast<std::size_t>(Stride()) + static_cast<std::size_t>(x)] &
         0x00FFFFFFu;
}

void gdi::ImageTarget::SavePng(const std::string& utf8Path) const {
  cairo_surface_flush(FSurface->CairoSurface());
  const cairo_status_t status = cairo_surface_write_to_png(FSurface->CairoSurface(), utf8Path.c_str());
  if (status != CAIRO_STATUS_SUCCESS)
    throw EFCreateError("cannot write " + utf8Path + ": " + cairo_status_to_string(status));
}

// --- gdi::PdfTarget ---

// The document's file, written by us rather than through Cairo's own file stream, which does
// not report every failed write: the first error is kept and Finish reports it.
struct gdi::PdfTarget::Output {
  // -1 means no open file, either because open failed or because Close has run.
  int Fd = -1;
  int Error = 0;
  ~Output() {
    if (Fd >= 0) ::close(Fd);
  }
  // write may take only part of the data, so the loop advances by what was accepted and retries
  // when a signal interrupts. After the first error every call refuses at once, so nothing is
  // added after a gap.
  bool Put(const char* data, std::size_t length) {
    if (Error != 0 || Fd < 0) return false;
    while (length > 0) {
      const ssize_t n = ::write(Fd, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        Error = errno;
        return false;
      }
      data += n;
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // The same loop as Put in the shape of Cairo's stream callback; closure is the Output given when
  // the surface was created.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* o = static_cast<Output*>(closure);
    if (o->Error != 0 || o->Fd < 0) return CAIRO_STATUS_WRITE_ERROR;
    while (length > 0) {
      const ssize_t n = ::write(o->Fd, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        o->Error = errno;
        return CAIRO_STATUS_WRITE_ERROR;
      }
      data += n;
      length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
  }
  // Flushes and closes; the first error of the whole file, or 0.
  int Close() {
    if (Fd < 0) return Error;
    // A successful write may only have reached the system's cache, so fsync is what brings out
    // late disk errors. It is skipped once an error is known.
    if (Error == 0 && ::fsync(Fd) != 0) Error = errno;
    if (::close(Fd) != 0 && Error == 0) Error = errno;
    // Keeps the destructor from closing the descriptor again, and makes a second Close just return
    // the stored error.
    Fd = -1;
    return Error;
  }
};

// Painter is built on a reference to Doc and is declared after it, so it is destroyed first.
struct gdi::PdfTarget::Own {
  std::unique_ptr<detail::pdf::Document> Doc;
  std::unique_ptr<detail::pdf::Painter> Painter;
  double WidthPt = 0, HeightPt = 0;
  // Small writes gathered: the document writes many short pieces.
  std::string Buffer;
};

// An explicit choice wins over the environment. The variable must be exactly "cairo", in lower
// case; other values count as unset.
gdi::PdfEngine gdi::ResolvePdfEngine(gdi::PdfEngine asked) {
  if (asked != gdi::PdfEngine::Default) return asked;
  const char* env = std::getenv("HARBOR_PDF_ENGINE");
  if (env && std::string_view(env) == "cairo") return gdi::PdfEngine::Cairo;
  return gdi::PdfEngine::Own;
}

namespace {
gdi::PageGeometry PageOf(const gdi::PdfPageSetup& setup) {
  gdi::PageGeometry g;
  g.DpiX = setup.DpiX;
  g.DpiY = setup.DpiY;
  // Whole printer pixels on the sheet, as a driver reports them (A4 at 720 dpi: 5952 x 8418).
  g.SheetWidth = static_cast<int>(Trunc(setup.SheetWidthPt / 72.0 * setup.DpiX + 1e-6));
  g.SheetHeight = static_cast<int>(Trunc(setup.SheetHeightPt / 72.0 * setup.DpiY + 1e-6));
  g.OffsetX = setup.PhysicalOffsetX;
  g.OffsetY = setup.PhysicalOffsetY;
  // Without a given width, the printable area runs from the offset to the sheet's far edge: 2480
  // pixels with an offset of 50 leaves 2430.
  g.PrintableWidth = setup.PrintableWidth > 0 ? setup.PrintableWidth : g.SheetWidth - setup.PhysicalOffsetX;
  g.PrintableHeight = setup.PrintableHeight > 0 ? setup.PrintableHeight : g.SheetHeight - setup.PhysicalOffsetY;
  g.Color = true;
  return g;
}
}  // namespace

gdi::PdfTarget::PdfTarget(const std::string& utf8Path, const gdi::PdfPageSetup& setup) {
  Open(utf8Path, PageOf(setup), setup.SheetWidthPt, setup.SheetHeightPt, setup.Copies, setup.Collate,
       setup.Options);
}

gdi::PdfTarget::PdfTarget(const std::string& utf8Path, const gdi::PageGeometry& page, int copies, bool collate,
                          const gdi::PdfOptions& options) {
  // Open checks this too, but the divisions in the call below happen before Open runs.
  CheckDpi(page.DpiX, page.DpiY);
  Open(utf8Path, page, page.SheetWidth * 72.0 / page.DpiX, page.SheetHeight * 72.0 / page.DpiY, copies, collate,
       options);
}

void gdi::PdfTarget::Open(const std::string& utf8Path, const gdi::PageGeometry& page, double sheetWidthPt,
                     double sheetHeightPt, int copies, bool collate, const gdi::PdfOptions& options) {
  CheckDpi(page.DpiX, page.DpiY);
  // Written as a negated condition so that NaN, which fails every comparison, is refused as well.
  if (!(sheetWidthPt > 0 && sheetHeightPt > 0 && sheetWidthPt < 14400 && sheetHeightPt < 14400))
    throw EInvalidOperation("PDF target: sheet size out of range");
  const gdi::DeviceCaps c = gdi::PrinterCaps(page);
  FOutput = std::make_unique<Output>();
  // O_TRUNC empties an existing file at once, so the range checks come first.
  FOutput->Fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FOutput->Fd < 0) throw EFCreateError("cannot create PDF " + utf8Path + ": " + std::strerror(errno));
  // Zero or negative copies become one. Collation means nothing for a single copy and is switched
  // off, so FCollate implies that pages are held in groups or repeated by the document.
  FCopies = std::clamp(copies, 1, 9999);
  FCollate = collate && FCopies > 1;
  if (gdi::ResolvePdfEngine(options.Engine) == gdi::PdfEngine::Own) {
    FOwn = std::make_unique<Own>();
    FOwn->WidthPt = sheetWidthPt;
    FOwn->HeightPt = sheetHeightPt;
    // The sink keeps plain pointers; both objects live on the heap and stay at the same address
    // while the target owns them.
    Own* own = FOwn.get();
    Output* out = FOutput.get();
    detail::pdf::DocumentOptions o;
    o.Threads = options.Threads;
    // Jobs made by the spooler take the count from the environment (benchmarks, tests).
    if (const char* env = std::getenv("HARBOR_PDF_THREADS"); o.Threads <= 0 && env) o.Threads = std::atoi(env);
    FOwn->Doc = std::make_unique<detail::pdf::Document>(
        [own, out](const char* data, std::size_t n) {
          own->Buffer.append(data, n);
          // Below 65536 bytes nothing is written, and the answer only tells whether an earlier
          // write failed. The remainder is left for Finish.
          if (own->Buffer.size() < (1u << 16)) return out->Error == 0;
          const bool ok = out->Put(own->Buffer.data(), own->Buffer.size());
          own->Buffer.clear();
          return ok;
        },
        o);
    // Surface pixels -> points, y up, the printable corner where the driver puts it.
    const double kx = 72.0 / page.DpiX, ky = 72.0 / page.DpiY;
    // At 300 dpi the scale is 0.24. With offsets of 50 on a sheet 841.89 pt high, pixel (100, 200)
    // lands at x = 24 + 12 = 36 and y = 829.89 - 48 = 781.89.
    const double base[6] = {kx, 0, 0, -ky, page.OffsetX * kx, sheetHeightPt - page.OffsetY * ky};
    FOwn->Painter = std::make_unique<detail::pdf::Painter>(*FOwn->Doc, base);
    FDC = std::make_unique<gdi::DeviceContext>(c, nullptr, FOwn->Painter.get());
    // Context and painter need each other: the context takes the painter when built, so the
    // painter learns of the context only afterwards.
    FOwn->Painter->Attach(FDC.get());
    return;
  }
  FSurface = Adopt(cairo_pdf_surface_create_for_stream(&Output::Write, FOutput.get(), sheetWidthPt, sheetHeightPt),
                   detail::SurfaceKind::Pdf, 72.0 / page.DpiX, 72.0 / page.DpiY, page.OffsetX, page.OffsetY,
                   "cannot create PDF");
  FDC = std::make_unique<gdi::DeviceContext>(c, FSurface);
  // Opens the group for the first page; EndPage pops it and NewPage opens the next, so exactly one
  // is open while drawing.
  if (FCopies > 1) {
    FSurface->ResetMatrix();
    cairo_push_group(FSurface->Cr());
  }
}

gdi::PdfTarget::~PdfTarget() {
  try {
    Finish();
  } catch (...) {
    // A destructor does not throw; a failed write was reported by Finish() if it was called.
  }
  // FHeld owns a reference to each popped page, released only after Finish has had its last use of
  // them.
  for (cairo_pattern_t* p : FHeld) cairo_pattern_destroy(p);
}

// The group ends where it began, at the base matrix: painted there, the page lies where it
// was drawn. Each sheet is shown, so that a page with nothing on it stays a sheet.
void gdi::PdfTarget::PutOnSheets(cairo_pattern_t* page, int copies) {
  cairo_t* cr = FSurface->Cr();
  for (int i = 0; i < copies; ++i) {
    cairo_save(cr);
    cairo_set_source(cr, page);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
}

// Closes the current page in one of four ways. The document writer gets the page with its copy
// count and does the repeating itself. On Cairo a single copy is already on the sheet and is just
// shown; several copies come from the popped group, either held for Finish or put out at once.
void gdi::PdfTarget::EndPage() {
  if (FOwn) {
    FOwn->Doc->AddPage(FOwn->WidthPt, FOwn->HeightPt, FOwn->Painter->TakePage(), FCopies, FCollate);
    return;
  }
  cairo_t* cr = FSurface->Cr();
  if (FCopies == 1) {
    cairo_show_page(cr);
    return;
  }
  cairo_pattern_t* page = cairo_pop_group(cr);
  if (FCollate) {
    FHeld.push_back(page);
    return;
  }
  PutOnSheets(page, FCopies);
  cairo_pattern_destroy(page);
}

// EndPage has popped the group, so a new one must be pushed before any further drawing. After
// Finish this does nothing.
void gdi::PdfTarget::NewPage() {
  if (FFinished) return;
  EndPage();
  if (FCopies > 1 && !FOwn) {
    FSurface->ResetMatrix();
    cairo_push_group(FSurface->Cr());
  }
  ++FPages;
}

void gdi::PdfTarget::Finish() {
  if (FFinished) return;
  // Set before the work, so that if something below throws, the destructor's call does not run it
  // all again.
  FFinished = true;
  // Cairo drops a last page with nothing on it when the surface is finished; a report that
  // ends on a blank page keeps it when the page is shown first.
  EndPage();
  if (FOwn) {
    // The document's last bytes arrive in Buffer through the sink, so it finishes first, then the
    // buffer is written, then the file is closed. All three run even after a failure, and the
    // system's error is preferred because it names the cause.
    const bool ok = FOwn->Doc->Finish();
    const bool flushed = FOutput->Put(FOwn->Buffer.data(), FOwn->Buffer.size());
    FOwn->Buffer.clear();
    const int error = FOutput->Close();
    if (error != 0) throw EFCreateError(std::string("cannot write PDF: ") + std::strerror(error));
    if (!ok || !flushed) throw EFCreateError("cannot write PDF");
    return;
  }
  // Replays the held pages once per copy: two copies of three pages give 1 2 3 1 2 3.
  for (int copy = 0; copy < FCopies && FCollate; ++copy)
    for (cairo_pattern_t* page : FHeld) PutOnSheets(page, 1);
  // Finishing makes Cairo send the rest of the document through Output::Write, so the file must
  // stay open until after it.
  cairo_surface_finish(FSurface->CairoSurface());
  const cairo_status_t status = cairo_surface_status(FSurface->CairoSurface());
  const int error = FOutput->Close();
  if (error != 0) throw EFCreateError(std::string("cannot write PDF: ") + std::strerror(error));
  if (status != CAIRO_STATUS_SUCCESS)
    throw EFCreateError(std::string("cannot write PDF: ") + cairo_status_to_string(status));
}

// Counts pages drawn, not sheets: three pages in two copies still give 3.
int gdi::PdfTarget::PageCount() const { return FPages; }

// --- gdi::SvgTarget ---

gdi::SvgTarget::SvgTarget(const std::string& utf8Path, int widthPx, int heightPx, int dpi) {
  CheckDpi(dpi, dpi);
  if (widthPx <= 0 || heightPx <= 0 || widthPx > 1000000 || heightPx > 1000000)
    throw EInvalidOperation("SVG target: size out of range");
  // Cairo sizes SVG surfaces in points: at 96 dpi one pixel is 0.75, so 800 pixels become 600.
  const double k = 72.0 / dpi;
  FSurface = Adopt(cairo_svg_surface_create(utf8Path.c_str(), widthPx * k, heightPx * k), detail::SurfaceKind::Svg,
                   k, k, 0, 0, "cannot create SVG");
  FDC = std::make_unique<gdi::DeviceContext>(DisplayCaps(widthPx, heightPx, dpi, dpi), FSurface);
}

gdi::SvgTarget::~SvgTarget() { Finish(); }

// Finishing a finished surface is harmless in Cairo, so the destructor may follow an explicit
// call.
void gdi::SvgTarget::Finish() {
  if (FSurface) cairo_surface_finish(FSurface->CairoSurface());
}

// --- Reference contexts ---

std::unique_ptr<gdi::DeviceContext> CreateReferenceContext(const gdi::DeviceCaps& caps) {
  return std::make_unique<gdi::DeviceContext>(caps, nullptr);
}

// Built on first use and shared by all callers, so state one of them sets on it is there for the
// next.
HDC GetScreenDC() {
  // Never destroyed: callers may ask for it during exit.
  static gdi::DeviceContext* screen = CreateReferenceContext(gdi::ScreenCaps()).release();
  return screen;
}

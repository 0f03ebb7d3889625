#pragma once
// Where drawing ends up: raster images (the preview, PNG files), PDF documents (printer jobs
// and export) and SVG, plus reference contexts that only answer questions about a device.
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"

typedef struct _cairo_pattern cairo_pattern_t;

namespace gdi {

// A 32-bit image, white at start. Device pixels = image pixels.
class ImageTarget {
 public:
  ImageTarget(int width, int height, int dpiX = 96, int dpiY = 96);
  ~ImageTarget();
  HDC DC() const { return FDC.get(); }
  int Width() const;
  int Height() const;
  // 0x00RRGGBB of one pixel (alpha dropped): what tests compare.
  std::uint32_t Pixel(int x, int y) const;
  void SavePng(const std::string& utf8Path) const;
  // Row-major 0xAARRGGBB, premultiplied, as the surface holds it.
  const std::uint32_t* Data() const;
  int Stride() const;  // in pixels

 private:
  std::shared_ptr<detail::Surface> FSurface;
  std::unique_ptr<gdi::DeviceContext> FDC;
};

// Who writes a PDF: our own writer (fast, pages encoded on worker threads) or Cairo's PDF
// surface, kept as the fallback and as the reference the tests compare with. Default: ours,
// unless HARBOR_PDF_ENGINE=cairo is set in the environment.
enum class PdfEngine { Default, Own, Cairo };
struct PdfOptions {
  PdfEngine Engine = PdfEngine::Default;
  int Threads = 0;  // our writer's worker threads; 0: HARBOR_PDF_THREADS, else one per core
};
PdfEngine ResolvePdfEngine(PdfEngine asked);

// A PDF document of pages of one sheet size. The device behaves like a printer's: device units
// are printer pixels at the given resolution, with the origin at the printable area's corner.
struct PdfPageSetup {
  double SheetWidthPt = 595.28, SheetHeightPt = 841.89;  // 1/72 inch
  int DpiX = 300, DpiY = 300;
  int PhysicalOffsetX = 0, PhysicalOffsetY = 0;  // printable corner, device pixels
  int PrintableWidth = 0, PrintableHeight = 0;   // 0: the whole sheet
  // Sheets as a printer would give them: each page Copies times, the whole document once per
  // copy when collated (1 2 3 1 2 3), each page's copies together when not (1 1 2 2 3 3).
  int Copies = 1;
  bool Collate = false;
  PdfOptions Options;
};
class PdfTarget {
 public:
  PdfTarget(const std::string& utf8Path, const PdfPageSetup& setup);
  // A printer's page: the sheet, its printable area and what the context answers are the
  // page's (PrinterCaps); copies and collation as in PdfPageSetup.
  PdfTarget(const std::string& utf8Path, const PageGeometry& page, int copies = 1, bool collate = false,
            const PdfOptions& options = {});
  ~PdfTarget();
  HDC DC() const { return FDC.get(); }
  void NewPage();  // finishes the current page; the state of the context carries over
  // Writes the rest of the file and flushes it to the disk; raises EFCreateError when any
  // write failed (a full disk), so a document is never taken as written when it is not.
  // Later calls do nothing.
  void Finish();
  int PageCount() const;

 private:
  void Open(const std::string& utf8Path, const PageGeometry& page, double sheetWidthPt, double sheetHeightPt,
            int copies, bool collate, const PdfOptions& options);
  struct Output;
  std::unique_ptr<Output> FOutput;  // outlives the surface that writes into it
  struct Own;                       // our writer, when it is the engine
  std::unique_ptr<Own> FOwn;
  std::shared_ptr<detail::Surface> FSurface;
  std::unique_ptr<gdi::DeviceContext> FDC;
  int FPages = 1;
  bool FFinished = false;
  int FCopies = 1;
  bool FCollate = false;
  // With copies each page is drawn into a group and put on the sheets when it is finished.
  std::vector<cairo_pattern_t*> FHeld;  // collated: every page until the end
  void EndPage();
  void PutOnSheets(cairo_pattern_t* page, int copies);
};

class SvgTarget {
 public:
  SvgTarget(const std::string& utf8Path, int widthPx, int heightPx, int dpi = 96);
  ~SvgTarget();
  HDC DC() const { return FDC.get(); }
  void Finish();

 private:
  std::shared_ptr<detail::Surface> FSurface;
  std::unique_ptr<gdi::DeviceContext> FDC;
};

}  // namespace gdi

// Answers GetDeviceCaps and measures text; drawing on it does nothing.
std::unique_ptr<gdi::DeviceContext> CreateReferenceContext(const gdi::DeviceCaps& caps);
// The process-wide screen context (96 dpi).
HDC GetScreenDC();

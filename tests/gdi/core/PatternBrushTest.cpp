// Pattern brushes: a bitmap's tile repeated in device pixels from the brush origin, a
// monochrome one in the text and background colours of the moment; on images, on Cairo's PDF
// surface and on our PDF writer (read back through poppler at one raster pixel a device pixel).
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/detail/Dib.h"
#include "tests/gdi/core/Pixels.h"

namespace {

using coretest::Rgb;

// A 3 x 2 tile, top row first (0x00RRGGBB), as a bottom-up 24-bit packed DIB.
const std::uint32_t kTile[2][3] = {{0xC00000, 0x00A000, 0x0000E0}, {0xF0F000, 0x101010, 0x00F0F0}};
std::vector<BYTE> ColourDib() {
  BITMAPINFOHEADER h;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biBitCount = 24;
  std::vector<BYTE> dib(40 + 2 * 12, 0);
  std::memcpy(dib.data(), &h, 40);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      BYTE* p = &dib[40 + static_cast<std::size_t>(1 - y) * 12 + 3 * static_cast<std::size_t>(x)];
      p[0] = static_cast<BYTE>(kTile[y][x]), p[1] = static_cast<BYTE>(kTile[y][x] >> 8), p[2] = static_cast<BYTE>(kTile[y][x] >> 16);
    }
  return dib;
}

// An 8 x 4 monochrome tile: row y has its set bits (background colour) where kMono says.
const BYTE kMono[4] = {0xF0, 0x3C, 0x0F, 0x81};
HBRUSH MonoBrush() {
  BITMAPINFOHEADER h;
  h.biWidth = 8;
  h.biHeight = -4;  // top-down
  h.biBitCount = 1;
  std::vector<BYTE> info(48, 0);
  std::memcpy(info.data(), &h, 40);
  info[44] = info[45] = info[46] = 255;  // entry 1 white
  std::vector<BYTE> bits(16, 0);
  for (int y = 0; y < 4; ++y) bits[4 * static_cast<std::size_t>(y)] = kMono[y];
  return detail::CreatePatternBrushChecked(reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(), bits.data(),
                                           bits.size(), DIB_RGB_COLORS, true);
}

constexpr COLORREF kText = RGB(200, 0, 0), kBack = RGB(0, 0, 190);

struct Case {
  const char* Name;
  bool Mono;
  POINT Org;
  // How the brush goes on: every one paints the device box (10..50, 8..40).
  std::function<void(HDC)> Fill;
};
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"colour, rectangle", false, {0, 0}, [](HDC dc) { Rectangle(dc, 10, 8, 50, 40); }},
      {"colour, origin moved, polygon", false, {2, 1},
       [](HDC dc) {
         const POINT box[] = {{10, 8}, {50, 8}, {50, 40}, {10, 40}};
         Polygon(dc, box, 4);
       }},
      {"monochrome, fill rectangle", true, {0, 0},
       [](HDC dc) {
         const RECT r{10, 8, 50, 40};
         FillRect(dc, &r, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
       }},
      {"monochrome, origin moved, pattern blit", true, {5, 3}, [](HDC dc) { PatBlt(dc, 10, 8, 40, 32, PATCOPY); }},
  };
  return cases;
}

std::uint32_t Expected(const Case& c, int x, int y) {
  const int u = ((x - c.Org.X) % 8 + 8) % 8, v = ((y - c.Org.Y) % 4 + 4) % 4;
  if (c.Mono) return Rgb((kMono[v] & (0x80 >> u)) ? kBack : kText);
  return kTile[((y - c.Org.Y) % 2 + 2) % 2][((x - c.Org.X) % 3 + 3) % 3];
}

void Draw(HDC dc, const Case& c) {
  const std::vector<BYTE> dib = ColourDib();
  HBRUSH brush = c.Mono ? MonoBrush() : CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
  ASSERT_NE(brush, nullptr);
  SetTextColor(dc, kText);
  SetBkColor(dc, kBack);
  SetBkMode(dc, TRANSPARENT);  // patterns are opaque whatever the mode
  SetBrushOrgEx(dc, c.Org.X, c.Org.Y, nullptr);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  c.Fill(dc);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
}

// Pixels inside the box (one pixel in from its edges) that are not the tile's.
template <class PixelAt>
int WrongPixels(const Case& c, PixelAt&& at, int tolerance) {
  int wrong = 0;
  for (int y = 9; y < 39; ++y)
    for (int x = 11; x < 49; ++x)
      if (!coretest::Near(at(x, y), Expected(c, x, y), tolerance)) ++wrong;
  return wrong;
}

TEST(PatternBrush, TilesFromTheBrushOriginOnImages) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    gdi::ImageTarget t(60, 48);
    Draw(t.DC(), c);
    EXPECT_EQ(WrongPixels(c, [&](int x, int y) { return t.Pixel(x, y); }, 0), 0);
    EXPECT_EQ(t.Pixel(5, 5), 0xFFFFFFu) << "outside the box";
  }
}

TEST(PatternBrush, AMonochromePatternTakesTheColoursOfTheMomentItIsUsed) {
  gdi::ImageTarget t(60, 48);
  HDC dc = t.DC();
  HBRUSH brush = MonoBrush();
  SelectObject(dc, brush);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  Rectangle(dc, 0, 0, 9, 5);  // a null pen leaves the right and bottom edges out
  SetTextColor(dc, RGB(0, 150, 0));
  SetBkColor(dc, RGB(250, 200, 0));
  Rectangle(dc, 8, 0, 17, 5);
  for (int x = 0; x < 8; ++x) {
    const bool set = (kMono[0] & (0x80 >> x)) != 0;
    EXPECT_EQ(t.Pixel(x, 0), set ? 0xFFFFFFu : 0x000000u) << x;
    EXPECT_EQ(t.Pixel(8 + x, 0), set ? 0xFAC800u : 0x009600u) << x;
  }
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

TEST(PatternBrush, RefusesBitmapsItCannotTile) {
  std::vector<BYTE> dib = ColourDib();
  EXPECT_EQ(CreateDIBPatternBrushPt(dib.data(), DIB_PAL_COLORS), nullptr) << "no palette to index";
  BITMAPINFOHEADER h;
  h.biWidth = 5000;
  h.biHeight = 1;
  h.biBitCount = 24;
  std::vector<BYTE> huge(40 + 15000, 0);
  std::memcpy(huge.data(), &h, 40);
  EXPECT_EQ(CreateDIBPatternBrushPt(huge.data(), DIB_RGB_COLORS), nullptr) << "wider than any tile";
  // Cut short: the bits do not cover the rows.
  EXPECT_EQ(detail::CreatePatternBrushChecked(reinterpret_cast<const BITMAPINFO*>(dib.data()), 40, dib.data() + 40, 10,
                                              DIB_RGB_COLORS, false),
            nullptr);
}

// A PDF page of 60 x 48 device pixels at 72 dpi (a point a pixel), rendered four raster pixels
// a device pixel; a device pixel's colour is read at its centre, away from the smoothing a
// reader gives images it enlarges.
class RenderedPdf {
 public:
  RenderedPdf(const std::string& path) {
    doc.reset(poppler::document::load_from_file(path));
    if (!doc) return;
    page.reset(doc->create_page(0));
    if (!page) return;
    poppler::page_renderer r;  // no smoothing: whole pixels
    image = r.render_page(page.get(), 4 * 72, 4 * 72);
  }
  std::uint32_t Pixel(int dx, int dy) const {
    const int x = 4 * dx + 2, y = 4 * dy + 2;
    if (!image.is_valid() || x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFF000000u;
    std::uint32_t v;
    std::memcpy(&v, image.const_data() + static_cast<std::ptrdiff_t>(y) * image.bytes_per_row() + 4 * x, 4);
    return v & 0xFFFFFF;
  }
  bool Ok() const { return image.is_valid(); }

 private:
  std::unique_ptr<poppler::document> doc;
  std::unique_ptr<poppler::page> page;
  poppler::image image;
};

TEST(PatternBrush, TilesTheSameInBothPdfWriters) {
  for (const gdi::PdfEngine engine : {gdi::PdfEngine::Own, gdi::PdfEngine::Cairo}) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(c.Name) + (engine == gdi::PdfEngine::Own ? ", our writer" : ", Cairo"));
      const std::string path = (std::filesystem::path(::testing::TempDir()) /
                                ("harbor-pattern-" + std::to_string(getpid()) + ".pdf"))
                                   .string();
      {
        gdi::PdfPageSetup setup;
        setup.SheetWidthPt = 60, setup.SheetHeightPt = 48;
        setup.DpiX = setup.DpiY = 72;
        setup.Options.Engine = engine;
        gdi::PdfTarget pdf(path, setup);
        Draw(pdf.DC(), c);
        pdf.Finish();
      }
      const RenderedPdf page(path);
      ASSERT_TRUE(page.Ok());
      EXPECT_EQ(WrongPixels(c, [&](int x, int y) { return page.Pixel(x, y); }, 8), 0);
      EXPECT_EQ(page.Pixel(5, 5), 0xFFFFFFu) << "outside the box";
      std::filesystem::remove(path);
    }
  }
}

}  // namespace

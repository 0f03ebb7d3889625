/*
 * Checks the drawing targets from outside, by drawing on them, closing them and examining what was
 * produced. PDF files are rendered with poppler and sampled pixel by pixel, while the SVG file is
 * searched as text. Each file's target lives in an inner block, so the file is complete before it
 * is opened for reading. Where positions matter, the reading resolution makes one image pixel
 * equal one printer pixel or one point, and expected coordinates follow from simple arithmetic.
 * The in-memory image is examined directly, along with the exceptions for impossible sizes and
 * paths.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Pixels.h"
#include "platform/base/Exceptions.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "poppler-document.h"
#include "poppler-image.h"
#include "poppler-page-renderer.h"
#include "poppler-page.h"

using namespace coretest;

namespace {

// The test name and process id keep tests that run side by side apart. Calls with the same name
// inside one test give the same path. It must be called from a running test, since there is no
// current test info otherwise.
std::string TempFile(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return (std::filesystem::path(::testing::TempDir()) /
          (std::string(info->name()) + "-" + std::to_string(getpid()) + "-" + name))
      .string();
}

// A rendered PDF page read back as 0x00RRGGBB pixels.
class RenderedPage {
 public:
  // A failure at any step leaves the image invalid, so Ok() is the one thing to check after
  // construction. Poppler hands over raw pointers here, which the unique_ptrs take into ownership.
  RenderedPage(const std::string& path, int pageIndex, double dpi) {
    FDoc.reset(poppler::document::load_from_file(path));
    if (!FDoc) return;
    FPage.reset(FDoc->create_page(pageIndex));
    if (!FPage) return;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    FImage = renderer.render_page(FPage.get(), dpi, dpi);
  }
  bool Ok() const { return FImage.is_valid(); }
  int Pages() const { return FDoc ? FDoc->pages() : 0; }
  // Needs a loaded page, so call it only after Ok() has been checked.
  poppler::rectf MediaBox() const { return FPage->page_rect(poppler::media_box); }
  std::uint32_t Pixel(int x, int y) const {
    // A position outside the image reads as 0, which is black, so a probe that misses the page
    // looks like ink and not like paper.
    if (x < 0 || y < 0 || x >= FImage.width() || y >= FImage.height()) return 0;
    const char* row = FImage.const_data() + static_cast<std::ptrdiff_t>(y) * FImage.bytes_per_row();
    // Pixels are four bytes each. Copying them out avoids any alignment or aliasing assumption
    // about the char buffer, and the mask drops the top byte.
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v & 0xFFFFFF;
  }

 private:
  // Declared before the page so that it is destroyed after it; a page must not outlive its
  // document.
  std::unique_ptr<poppler::document> FDoc;
  std::unique_ptr<poppler::page> FPage;
  poppler::image FImage;
};

}  // namespace

TEST(PdfTarget, PageHasTheSheetSizeAndDeviceOriginIsThePrintableCorner) {
  const std::string path = TempFile("corner.pdf");
  gdi::PdfPageSetup setup;  // A4
  setup.DpiX = setup.DpiY = 300;
  setup.PhysicalOffsetX = 50;
  setup.PhysicalOffsetY = 60;
  {
    gdi::PdfTarget pdf(path, setup);
    HDC dc = pdf.DC();
    // 595.28 pt at 300 dpi is 2480.3 pixels and 841.89 pt is 3507.9, both cut to whole pixels.
    // HORZRES is what remains to the right of the printable corner: 2480 - 50 = 2430.
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2480);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 3507);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 50);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2430);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    // Device (0, 0) is the printable corner, so this square covers sheet pixels 50..149 across and
    // 60..159 down. The probes below sit on both sides of those edges.
    RECT r{0, 0, 100, 100};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A hairline at device row 300: one printer pixel thick.
    MoveToEx(dc, 200, 300, nullptr);
    LineTo(dc, 600, 300);
    pdf.NewPage();
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(pdf.PageCount(), 2);
    pdf.Finish();
  }
  RenderedPage page(path, 0, 300);
  ASSERT_TRUE(page.Ok()) << path;
  EXPECT_EQ(page.Pages(), 2);
  EXPECT_NEAR(page.MediaBox().width(), 595.28, 0.01);
  EXPECT_NEAR(page.MediaBox().height(), 841.89, 0.01);
  // Printer pixels are rendered pixels here: the edges fall on pixel boundaries.
  EXPECT_GT(Ink(page.Pixel(50, 60)), 0.95);
  EXPECT_GT(Ink(page.Pixel(149, 159)), 0.95);
  EXPECT_LT(Ink(page.Pixel(49, 100)), 0.05);
  EXPECT_LT(Ink(page.Pixel(100, 59)), 0.05);
  EXPECT_LT(Ink(page.Pixel(150, 100)), 0.05);
  double ink = 0;
  // Summing the ink down one column measures the line's thickness in pixels even when antialiasing
  // spreads it over two rows. Column 450 is device column 400, the middle of the line.
  for (int y = 340; y < 380; ++y) ink += Ink(page.Pixel(50 + 400, y));
  EXPECT_NEAR(ink, 1.0, 0.3) << "hairline on the printer";
  int rowOfLine = 0;
  for (int y = 340; y < 380; ++y)
    if (Ink(page.Pixel(450, y)) > 0.5) rowOfLine = y;
  EXPECT_EQ(rowOfLine, 360) << "device row 300 below the corner at 60";
  std::filesystem::remove(path);
}

TEST(PdfTarget, PageCanvasMappedOntoThePrinterLandsOnTheSheet) {
  // Page units of 0.1 mm onto a 720 dpi printer whose printable area starts 85 px in: the
  // sheet's corner is device (-85, -85).
  const std::string path = TempFile("canvas.pdf");
  gdi::PdfPageSetup setup;
  setup.DpiX = setup.DpiY = 720;
  setup.PhysicalOffsetX = setup.PhysicalOffsetY = 85;
  {
    // There is no call to Finish in this test: the destructor at the end of the block has to
    // complete the file.
    gdi::PdfTarget pdf(path, setup);
    HDC dc = pdf.DC();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2099, 2969, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, PHYSICALHEIGHT), nullptr);
    // The negative origin moves logical (0, 0) from the printable corner out to the corner of the
    // sheet, so page units are measured from the paper's edge.
    SetViewportOrgEx(dc, -GetDeviceCaps(dc, PHYSICALOFFSETX), -GetDeviceCaps(dc, PHYSICALOFFSETY), nullptr);
    RECT box{1000, 1000, 1100, 1050};  // 100 mm from the sheet's corner
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  RenderedPage page(path, 0, 72);  // one pixel per point
  ASSERT_TRUE(page.Ok());
  // 100 mm = 283.5 pt, 110 mm = 311.8 pt, 105 mm = 297.6 pt from the sheet's corner.
  for (int y = 284; y <= 296; ++y)
    for (int x = 284; x <= 310; ++x) ASSERT_GT(Ink(page.Pixel(x, y)), 0.8) << x << "," << y;
  // The edges fall inside pixels and are antialiased, so these probes keep at least a full pixel
  // clear of them: 282 against 283.5, 313 against 311.8, 299 against 297.6.
  EXPECT_LT(Ink(page.Pixel(282, 290)), 0.05);
  EXPECT_LT(Ink(page.Pixel(313, 290)), 0.05);
  EXPECT_LT(Ink(page.Pixel(290, 282)), 0.05);
  EXPECT_LT(Ink(page.Pixel(290, 299)), 0.05);
  std::filesystem::remove(path);
}

TEST(PdfTarget, BlankPagesAtTheEndAreKept) {
  // Cairo leaves out a last page with nothing on it unless it is shown before finishing.
  struct Case {
    int pages;
    bool drawOnLast;
  } cases[] = {{1, false}, {1, true}, {3, false}, {3, true}};
  for (const auto& c : cases) {
    const std::string path = TempFile(std::to_string(c.pages) + (c.drawOnLast ? "drawn" : "blank") + ".pdf");
    {
      gdi::PdfTarget pdf(path, gdi::PdfPageSetup{});
      // The first page always carries a rectangle. With three pages and nothing drawn on the last,
      // pages 2 and 3 are both blank and must still be counted.
      Rectangle(pdf.DC(), 10, 10, 100, 100);
      for (int p = 1; p < c.pages; ++p) pdf.NewPage();
      if (c.drawOnLast) Rectangle(pdf.DC(), 20, 20, 200, 200);
      pdf.Finish();
      EXPECT_EQ(pdf.PageCount(), c.pages);
    }
    // The page count is all that is read here, so a coarse rendering will do.
    RenderedPage page(path, 0, 10);
    EXPECT_EQ(page.Pages(), c.pages) << c.pages << (c.drawOnLast ? " drawn" : " blank");
    std::filesystem::remove(path);
  }
}

TEST(PdfTarget, StyledPensPrintTheirPatternInPrinterPixelsAndWiderOnesSolid) {
  // A page in 0.1 mm units on a 600 dpi printer (2.36 printer pixels a unit), read back at
  // the printer's resolution: a width-0 dashed rule keeps 18 on 6 off printer pixels, one of
  // 2 or 3 units (4.7 and 7.1 pixels) prints solid.
  struct Case {
    UINT Style;
    int Width;
    bool Solid;
  } cases[] = {{PS_DASH, 0, false}, {PS_DOT, 0, false}, {PS_DASH, 2, true}, {PS_DOT, 3, true}, {PS_DASHDOT, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.Style) + " width " + std::to_string(c.Width));
    const std::string path = TempFile("styled.pdf");
    {
      gdi::PdfPageSetup setup;
      setup.SheetWidthPt = setup.SheetHeightPt = 72;  // one inch
      setup.DpiX = setup.DpiY = 600;
      gdi::PdfTarget pdf(path, setup);
      HDC dc = pdf.DC();
      SetMapMode(dc, MM_ANISOTROPIC);
      // 254 units of 0.1 mm are one inch, mapped onto 600 printer pixels. Logical y 127 therefore
      // falls on row 300, and x 20 on pixel 47.
      SetWindowExtEx(dc, 254, 254, nullptr);
      SetViewportExtEx(dc, 600, 600, nullptr);
      SetBkMode(dc, TRANSPARENT);
      HPEN pen = CreatePen(static_cast<int>(c.Style), c.Width, RGB(0, 0, 0));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, 20, 127, nullptr);  // printer pixels 47 .. 519 on row 300
      LineTo(dc, 220, 127);
      SelectObject(dc, old);
      DeleteObject(pen);
      pdf.Finish();
    }
    RenderedPage page(path, 0, 600);
    // Removed before the assertion, so that a failed rendering leaves no file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(page.Ok());
    // Dark and light runs along the rule's middle row, from its first pixel.
    std::vector<int> runs;
    // The pattern starts with a dash at the line's first pixel, so even entries of runs are dark
    // and odd ones light.
    bool dark = true;
    int n = 0;
    // 240 pixels hold ten dash periods of 24 or forty dot periods of 6, and end well before the
    // line does at 519.
    for (int x = 47; x < 47 + 240; ++x) {
      const bool d = Ink(page.Pixel(x, 300)) > 0.5;
      if (d == dark) {
        ++n;
      } else {
        runs.push_back(n);
        dark = d;
        n = 1;
      }
    }
    // The last run is cut off by the end of the window, so the comparison with the pattern leaves
    // it out. A solid line gives this single run of 240.
    runs.push_back(n);
    if (c.Solid) {
      EXPECT_EQ(runs, std::vector<int>{240});
      continue;
    }
    const std::vector<int> period = c.Style == PS_DASH ? std::vector<int>{18, 6} : std::vector<int>{3, 3};
    ASSERT_GE(runs.size(), 6u);
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) EXPECT_NEAR(runs[i], period[i % 2], 1) << "run " << i;
  }
}

TEST(SvgTarget, WritesTheDrawingAtItsSizeInPoints) {
  const std::string path = TempFile("page.svg");
  {
    gdi::SvgTarget svg(path, 800, 600, 96);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{10, 10, 20, 20};
    FillRect(svg.DC(), &r, red);
    DeleteObject(red);
    EXPECT_EQ(GetDeviceCaps(svg.DC(), HORZRES), 800);
    // Finished before the stream below opens the file, so the text read is complete.
    svg.Finish();
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // 800 pixels at 96 dpi are 800 * 72 / 96 = 600 points.
  EXPECT_NE(text.str().find("width=\"600pt\""), std::string::npos);
  EXPECT_NE(text.str().find("rgb(100%,0%,0%)"), std::string::npos) << "the red rectangle is in it";
  std::filesystem::remove(path);
}

TEST(ImageTarget, StartsWhiteAndRefusesImpossibleSizes) {
  gdi::ImageTarget image(5, 4);
  EXPECT_EQ(image.Width(), 5);
  EXPECT_EQ(image.Pixel(4, 3), kWhite);
  // The top byte of a raw pixel is its alpha, so a new image is opaque white rather than
  // transparent.
  EXPECT_EQ(image.Data()[0] >> 24, 0xFFu) << "opaque";
  EXPECT_THROW(gdi::ImageTarget(0, 10), EInvalidOperation);
  EXPECT_THROW(gdi::ImageTarget(40000, 10), EInvalidOperation);
  EXPECT_THROW(gdi::ImageTarget(10, 10, 0, 96), EInvalidOperation);
  EXPECT_THROW(image.SavePng("/nonexistent-dir/x.png"), EFCreateError);
  // A path that cannot be created is reported by the constructor already, before anything is
  // drawn.
  EXPECT_THROW(gdi::PdfTarget("/nonexistent-dir/x.pdf", gdi::PdfPageSetup{}), EFCreateError);
}

// Small text on an image is laid into the pixels directly, with the clip box's part-covered edge
// pixels worked out as Cairo works them out. The same drawing composited through Cairo must give
// every pixel the same, for clips of whole and of fractional pixels, text cut by its clip, text
// over colour, without smoothing, and a page played into a picture at a fractional scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/fonts/detail/DirectMasks.h"
#include "tests/gdi/fonts/FontFixtures.h"

namespace {

using fonttest::Log;
using fonttest::SelectedFont;

constexpr int kW = 320, kH = 200;

// Always back to the direct path, whatever a failed check left.
struct ThroughCairo {
  ThroughCairo() { detail::SetDirectMasks(false); }
  ~ThroughCairo() { detail::SetDirectMasks(true); }
};

std::vector<std::uint32_t> Pixels(const gdi::ImageTarget& t) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < t.Height(); ++y) {
    const std::uint32_t* row = t.Data() + static_cast<std::ptrdiff_t>(y) * t.Stride();
    out.insert(out.end(), row, row + t.Width());
  }
  return out;
}

// Page units of 0.1 mm at 96 dpi: every position and clip edge falls between pixels.
void PageUnits(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 254, 254, nullptr);
  SetViewportExtEx(dc, 96, 96, nullptr);
}

void Boxes(HDC dc) {
  PageUnits(dc);
  SelectedFont f(dc, u"IPAGothic", 30);
  // Text that fits, text that runs over its box on the right, left, top and bottom.
  const struct {
    RECT r;
    UINT format;
    const char16_t* text;
  } boxes[] = {
      {{20, 20, 400, 60}, DT_LEFT | DT_TOP, u"請求書 No.12345"},
      {{20, 70, 130, 110}, DT_RIGHT | DT_VCENTER, u"¥1,234,567,890"},
      {{20, 120, 90, 140}, DT_CENTER | DT_VCENTER, u"株式会社ハーバー商事"},
      {{420, 20, 800, 41}, DT_LEFT | DT_BOTTOM, u"gjpqy 品名・数量"},
      {{421, 77, 777, 101}, DT_RIGHT | DT_TOP, u"ÁÉÍ 合計金額"},
  };
  for (const auto& b : boxes) {
    RECT r = b.r;
    DrawTextW(dc, b.text, -1, &r, DT_SINGLELINE | b.format);
  }
}

void ColouredAndClipped(HDC dc) {
  PageUnits(dc);
  HBRUSH yellow = CreateSolidBrush(RGB(255, 230, 80));
  RECT band{0, 150, 800, 330};
  FillRect(dc, &band, yellow);
  DeleteObject(yellow);
  SelectedFont f(dc, u"IPAMincho", 42);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(200, 20, 60));
  SaveDC(dc);
  IntersectClipRect(dc, 33, 163, 517, 301);
  TextOutW(dc, 10, 170, u"明朝の文字が切られる行", 11);
  const RECT cut{47, 243, 383, 289};
  ExtTextOutW(dc, 30, 240, ETO_CLIPPED, &cut, u"ETO_CLIPPED の枠で切る", 18, nullptr);
  RestoreDC(dc, -1);
  // Half off the image, left and right.
  SetTextColor(dc, RGB(0, 90, 0));
  TextOutW(dc, -25, 340, u"はみ出す左端", 6);
  TextOutW(dc, 700, 340, u"はみ出す右端", 6);
}

void WithoutSmoothing(HDC dc) {
  PageUnits(dc);
  LOGFONTW lf = Log(u"IPAGothic", 36);
  lf.lfQuality = NONANTIALIASED_QUALITY;
  SelectedFont f(dc, lf);
  RECT r{15, 15, 260, 55};
  DrawTextW(dc, u"滑らかでない文字 ABC", -1, &r, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(180, 220, 255));
  TextOutW(dc, 30, 80, u"背景つき", 4);
}

// The preview's path: a page recorded in 0.1 mm, played into a picture of a fractional scale
// at an offset, inside a clip of the picture's own.
void PlayedPage(HDC dc) {
  gdi::ImageTarget reference(kW, kH);
  const RECT frame{0, 0, 21000, 29700};
  HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  PageUnits(rec);
  Boxes(rec);
  ColouredAndClipped(rec);
  const HENHMETAFILE page = CloseEnhMetaFile(rec);
  ASSERT_NE(page, nullptr);
  SaveDC(dc);
  IntersectClipRect(dc, 3, 2, 301, 197);
  const RECT picture{7, 3, 7 + 131, 3 + 185};
  EXPECT_TRUE(PlayEnhMetaFile(dc, page, &picture));
  RestoreDC(dc, -1);
  DeleteEnhMetaFile(page);
}

TEST(DirectMasks, LaidDirectlyEveryPixelIsAsCairoCompositesIt) {
  const struct {
    const char* name;
    std::function<void(HDC)> draw;
  } cases[] = {
      {"text in boxes, cut at fractional edges", Boxes},
      {"coloured, clipped and off the image", ColouredAndClipped},
      {"without smoothing, opaque background", WithoutSmoothing},
      {"a page played into a picture", PlayedPage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gdi::ImageTarget direct(kW, kH), cairo(kW, kH), bare(kW, kH);
    c.draw(direct.DC());
    {
      ThroughCairo through;
      c.draw(cairo.DC());
    }
    const std::vector<std::uint32_t> d = Pixels(direct), r = Pixels(cairo), b = Pixels(bare);
    int drawn = 0, differ = 0, first = -1;
    for (std::size_t i = 0; i < d.size(); ++i) {
      drawn += d[i] != b[i];
      if (d[i] != r[i]) {
        ++differ;
        if (first < 0) first = static_cast<int>(i);
      }
    }
    EXPECT_GT(drawn, 500) << "the case draws text";
    EXPECT_EQ(differ, 0) << "first at " << (first % kW) << "," << (first / kW) << ": direct " << std::hex
                         << (first >= 0 ? d[first] : 0) << " Cairo " << (first >= 0 ? r[first] : 0);
  }
}

// The case that matters most: text cut by its clip where the clip's edges fall inside pixels.
// Inside the clip every pixel is as without the clip, outside nothing is drawn, and the pixels
// the edges halve get part of the ink.
TEST(DirectMasks, TextStopsAtItsClipBox) {
  const auto draw = [](gdi::ImageTarget& image, bool clipped) {
    HDC dc = image.DC();
    SelectedFont f(dc, u"IPAGothic", 24);
    // Edges at 40.5 and 120.5 pixels: a world transform of a half-pixel shift.
    SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM half{1, 0, 0, 1, 0.5f, 0};
    SetWorldTransform(dc, &half);
    const RECT cut{40, 10, 120, 60};
    // Heavy horizontal bars meet their neighbours: one unbroken line across both edges.
    ExtTextOutW(dc, 20, 20, clipped ? UINT{ETO_CLIPPED} : UINT{0}, &cut, u"━━━━━━━━━━", 10, nullptr);
  };
  gdi::ImageTarget whole(kW, kH), cut(kW, kH);
  draw(whole, false);
  draw(cut, true);
  int row = -1;
  for (int y = 10; y < 60 && row < 0; ++y)
    if (whole.Pixel(80, y) == 0 && whole.Pixel(40, y) == 0 && whole.Pixel(120, y) == 0) row = y;
  ASSERT_GE(row, 0) << "the bars make a line of full ink";
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (x < 40 || x > 120 || y < 10 || y >= 60) {
        ASSERT_EQ(cut.Pixel(x, y), 0xFFFFFFu) << x << "," << y;
      } else if (x > 40 && x < 120) {
        ASSERT_EQ(cut.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
      }
    }
  for (int x : {40, 120}) {
    const std::uint32_t edge = cut.Pixel(x, row);
    EXPECT_NE(edge, 0u) << "the pixel the edge at " << x << ".5 halves is not full ink";
    EXPECT_NE(edge, 0xFFFFFFu) << "nor empty";
  }
}

}  // namespace

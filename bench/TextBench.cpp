// Measuring and drawing Japanese text: what line fitting and page rendering do over and over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"

namespace {

// Times three GDI text calls over the same corpus: a width query per UTF-16 unit, an extent query
// per line, and drawing lines onto an image. The corpus is read and converted on the first call
// and then shared, with empty lines dropped. Each benchmark fetches it and selects its font before
// its timed loop, so neither cost enters the figures. The loops count the characters handled,
// which become a chars/s rate.
const std::vector<String>& CorpusLines() {
  static const std::vector<String> lines = [] {
    std::ifstream in(HARBOR_BENCH_DATA "/ja-corpus.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<String> out;
    std::string line;
    std::istringstream text(ss.str());
    while (std::getline(text, line))
      if (!line.empty()) out.push_back(Utf8ToString(line));
    return out;
  }();
  return lines;
}

HFONT Font(const char16_t* face, LONG height) {
  LOGFONTW lf;
  // Negative heights ask for the em height, positive ones for the cell height; callers pass the
  // sign themselves.
  lf.lfHeight = height;
  std::u16string_view f(face);
  std::copy(f.begin(), f.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// Line fitting asks for each character's width at an em of 4096 on the screen context.
void BM_GetCharWidthW(benchmark::State& state) {
  HDC dc = GetScreenDC();
  HFONT font = Font(u"ＭＳ Ｐ明朝", -4096);
  HGDIOBJ old = SelectObject(dc, font);
  const auto& lines = CorpusLines();
  std::size_t chars = 0;
  for (auto _ : state) {
    for (const String& line : lines) {
      for (char16_t c : line) {
        int w = 0;
        GetCharWidthW(dc, c, c, &w);
        benchmark::DoNotOptimize(w);
      }
      chars += line.size();
    }
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
  // The font has to leave the context before DeleteObject, as GDI does not delete an object that
  // is still selected.
  SelectObject(dc, old);
  DeleteObject(font);
}
BENCHMARK(BM_GetCharWidthW)->Unit(benchmark::kMillisecond);

void BM_GetTextExtentPoint32W(benchmark::State& state) {
  HDC dc = GetScreenDC();
  HFONT font = Font(u"ＭＳ ゴシック", -16);
  HGDIOBJ old = SelectObject(dc, font);
  const auto& lines = CorpusLines();
  std::size_t chars = 0;
  for (auto _ : state) {
    for (const String& line : lines) {
      SIZE size;
      GetTextExtentPoint32W(dc, line.data(), static_cast<int>(line.size()), &size);
      benchmark::DoNotOptimize(size);
      chars += line.size();
    }
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
  SelectObject(dc, old);
  DeleteObject(font);
}
BENCHMARK(BM_GetTextExtentPoint32W)->Unit(benchmark::kMillisecond);

// Drawing lines of 10.5 pt text onto a 150-dpi preview image, 40 lines to a page.
void BM_ExtTextOutW_Image(benchmark::State& state) {
  // A4 at 150 dpi: 210 mm / 25.4 * 150 is about 1240 pixels, and 297 mm gives about 1754.
  gdi::ImageTarget image(1240, 1754, 150, 150);
  HDC dc = image.DC();
  // 10.5 pt * 150 / 72 = 21.9, hence an em of 22 pixels.
  HFONT font = Font(u"ＭＳ 明朝", -22);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const auto& lines = CorpusLines();
  std::size_t chars = 0, i = 0;
  for (auto _ : state) {
    // i is not reset per page, so successive pages carry on through the corpus and wrap at its
    // end.
    for (int row = 0; row < 40; ++row, ++i) {
      const String& line = lines[i % lines.size()];
      // 52 em-wide characters take 52 * 22 = 1144 pixels, which from x = 40 ends at 1184, inside
      // the 1240 width.
      const int n = static_cast<int>(std::min<std::size_t>(line.size(), 52));
      ExtTextOutW(dc, 40, 40 + row * 42, 0, nullptr, line.data(), static_cast<UINT>(n), nullptr);
      chars += static_cast<std::size_t>(n);
    }
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
  SelectObject(dc, old);
  DeleteObject(font);
}
BENCHMARK(BM_ExtTextOutW_Image)->Unit(benchmark::kMillisecond);

}  // namespace

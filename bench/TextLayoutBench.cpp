// Line fitting over the Japanese corpus: what one line costs and how many characters a second
// the wrapped-text output can lay out.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "preview/TextUtils.h"

namespace {

// Times line fitting by consuming the corpus as a stream: each timed iteration lays out one line,
// and the text left over becomes the next iteration's input. When a paragraph runs out, the next
// one is loaded, going back to the first after the last. One benchmark calls FitTextLine directly
// with varying faces and options, the other WrapLine with a callback that measures text. The
// paragraphs are loaded once and shared, and both loops start from the first, so there must be at
// least one.
const std::vector<String>& Paragraphs() {
  static const std::vector<String> paragraphs = [] {
    std::ifstream in(HARBOR_BENCH_DATA "/ja-corpus.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<String> out;
    std::istringstream text(ss.str());
    for (std::string line; std::getline(text, line);)
      if (!line.empty()) out.push_back(Utf8ToString(line));
    return out;
  }();
  return paragraphs;
}

HFONT Font(std::u16string_view face) {
  LOGFONTW lf;
  lf.lfHeight = -37;
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// 10.5 points in a column of 160 mm at 600 dpi, as a report page sets it.
constexpr int kResolution = 600;
// The floating literal keeps the fraction: 37.0 * 1440 / 600 is 88.8, where integer arithmetic
// would give 88.
const double kHeightTw = 37.0 * 1440 / kResolution;
// This is 3840, or 1600 / 37 = 43.2 ems, so about 43 em-wide characters fill a line.
const double kWidthTw = 1600.0 * 1440 / kResolution;

// Range(0): face (0 fixed pitch, 1 proportional); Range(1): options bits.
void BM_FitTextLine(benchmark::State& state) {
  const HFONT font = Font(state.range(0) == 0 ? u"ＭＳ 明朝" : u"ＭＳ Ｐ明朝");
  const TFormatOptions options = TFormatOptions::FromBits(static_cast<std::uint64_t>(state.range(1)));
  const std::vector<String>& paragraphs = Paragraphs();
  std::size_t p = 0;
  String s = paragraphs[0];
  // These outputs live outside the loop so that their storage can be reused from one call to the
  // next.
  int offset = 0, count = 0;
  TDXArray dx;
  String rest;
  std::int64_t chars = 0, lines = 0;
  for (auto _ : state) {
    FitTextLine(s, font, kResolution, kHeightTw, kWidthTw, options, offset, count, dx, rest);
    benchmark::DoNotOptimize(dx.data());
    // The characters consumed are the input's length less the remainder's, so this must come
    // before the swap.
    chars += static_cast<std::int64_t>(s.size() - rest.size());
    ++lines;
    s.swap(rest);
    if (s.empty()) {
      p = (p + 1) % paragraphs.size();
      s = paragraphs[p];
    }
  }
  state.counters["chars"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
  // A plain mean over the whole run, unlike the rate above.
  state.counters["chars/line"] = static_cast<double>(chars) / static_cast<double>(lines);
  state.SetItemsProcessed(lines);
  DeleteObject(font);
}
// The options argument is a bit mask indexed by the enum's values, so 0 is the empty set;
// justification and kerning are timed for the proportional face only.
BENCHMARK(BM_FitTextLine)
    ->ArgNames({"face", "options"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1 << foJustify})
    ->Args({1, (1 << foJustify) | (1 << foKerning)});

// A line with the kinsoku adjustment, the moved characters measured on a page-unit canvas.
void BM_WrapLine(benchmark::State& state) {
  const HFONT font = Font(u"ＭＳ Ｐ明朝");
  auto canvas = CreateReferenceContext(gdi::ScreenCaps());
  SelectObject(canvas.get(), font);
  // Captures canvas by reference, so it may be called only while the canvas exists.
  const TTextWidth width = [&](std::u16string_view t) {
    SIZE sz{};
    GetTextExtentPoint32W(canvas.get(), t.data(), static_cast<int>(t.size()), &sz);
    return static_cast<int>(sz.cx);
  };
  const std::vector<String>& paragraphs = Paragraphs();
  std::size_t p = 0;
  String s = paragraphs[0];
  std::int64_t chars = 0, lines = 0;
  for (auto _ : state) {
    TWrappedLine line = WrapLine(s, font, kResolution, kHeightTw, kWidthTw, {foJustify}, 2, width);
    chars += static_cast<std::int64_t>(line.Text.size());
    ++lines;
    // Moving the remainder avoids copying the rest of the paragraph for each line; line.Text has
    // been counted by then.
    s = std::move(line.Rest);
    if (s.empty()) {
      p = (p + 1) % paragraphs.size();
      s = paragraphs[p];
    }
  }
  state.counters["chars"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(lines);
  // The font is still selected into the canvas, so the canvas goes first and the font can then be
  // deleted.
  canvas.reset();
  DeleteObject(font);
}
BENCHMARK(BM_WrapLine);

}  // namespace

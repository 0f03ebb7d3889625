// Wrapped text on report pages: the Japanese corpus poured into two columns page after page,
// as a long text report records it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/base/StringList.h"
#include "platform/vcl/Printers.h"
#include "preview/zxPrev.h"

namespace {

const std::vector<String>& Paragraphs() {
  static const std::vector<String> paragraphs = [] {
    std::ifstream in(HARBOR_BENCH_DATA "/ja-corpus.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<String> out;
    std::istringstream text(ss.str());
    for (std::string line; std::getline(text, line);) out.push_back(Utf8ToString(line));
    return out;
  }();
  return paragraphs;
}

std::int64_t Chars(const TStringList& sl) {
  std::int64_t n = 0;
  for (const String& s : sl) n += static_cast<std::int64_t>(s.size());
  return n;
}

// Pages are recorded against the screen: the cost is the layout and the recording, not a
// printer driver.
void BM_StringListOutColumns(benchmark::State& state) {
  setenv("HARBOR_PRINTER_BACKEND", "none", 1);
  ResetPrinterForTests();
  std::unique_ptr<TzxPrev> prev(Create<TzxPrev>(nullptr));
  const std::vector<String>& paragraphs = Paragraphs();
  std::size_t next = 0;
  TStringList sl;
  auto refill = [&] {
    for (int i = 0; i < 64; ++i, next = (next + 1) % paragraphs.size()) sl.Add(paragraphs[next]);
  };
  const TFormatOptions options{foJustify};
  std::int64_t chars = 0, pages = 0;
  prev->BeginDoc();
  prev->FontName(u"ＭＳ 明朝");
  prev->FontSize(10.5);
  for (auto _ : state) {
    if (pages % 20 == 19) {  // keep the stored pages bounded
      state.PauseTiming();
      prev->EndDoc();
      prev->BeginDoc();
      prev->FontName(u"ＭＳ 明朝");
      prev->FontSize(10.5);
      state.ResumeTiming();
    } else if (pages > 0) {
      prev->NewPage();
    }
    // Two columns of 90 mm on an A4 page, rows 5 mm apart.
    for (int column = 0; column < 2; ++column) {
      if (Chars(sl) < 20000) refill();
      const std::int64_t before = Chars(sl);
      const int left = 150 + column * 950;
      prev->StringListOut(sl, options, left, left + 900, 200, 2750, 50, 2);
      chars += before - Chars(sl);
    }
    ++pages;
  }
  prev->EndDoc();
  state.counters["chars"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StringListOutColumns)->Unit(benchmark::kMillisecond);

// One paragraph with no line break, 1 MB against 60 MB of text, poured into one page: the
// page holds the same rows either way; what the 60 MB line costs beyond them is taking the
// paragraph once and handing its rest back once (a copy and a move of the text, no work per
// row). "ratio" = time for 60 MB / time for 1 MB, both measured in every iteration.
String LongLine(std::size_t bytes) {
  String line;
  for (std::size_t i = 0; line.size() * 2 < bytes; i = (i + 1) % Paragraphs().size()) line += Paragraphs()[i];
  line.resize(bytes / 2);
  return line;
}

void BM_LongLineOnePage(benchmark::State& state) {
  setenv("HARBOR_PRINTER_BACKEND", "none", 1);
  ResetPrinterForTests();
  std::unique_ptr<TzxPrev> prev(Create<TzxPrev>(nullptr));
  const String small = LongLine(std::size_t{1} << 20), large = LongLine(std::size_t{60} << 20);
  double smallTime = 0, largeTime = 0;
  prev->BeginDoc();
  prev->FontName(u"ＭＳ 明朝");
  prev->FontSize(10.5);
  auto onePage = [&](const String& text) {
    state.PauseTiming();
    TStringList sl;
    sl.Add(text);
    prev->NewPage();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    prev->StringListOut(sl, {foJustify}, 150, 2000, 200, 2750, 50, 2);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    smallTime += onePage(small);
    largeTime += onePage(large);
  }
  prev->EndDoc();
  state.counters["1MB_ms"] = smallTime * 1000 / static_cast<double>(state.iterations());
  state.counters["60MB_ms"] = largeTime * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = smallTime > 0 ? largeTime / smallTime : 0;
}
BENCHMARK(BM_LongLineOnePage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Wrapped text on report pages: the Japanese corpus poured into two columns page after page,
// as a long text report records it.
#include <benchmark/benchmark.h>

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

}  // namespace

// Width folding over the shared Japanese corpus, both directions. Bytes are the corpus' UTF-8
// bytes, so the figure compares with the other text benchmarks.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/locale/WidthFolding.h"

namespace {

struct Corpus {
  std::size_t utf8Bytes = 0;
  String text;
};

const Corpus& JaCorpus() {
  static const Corpus corpus = [] {
    std::ifstream in(HARBOR_BENCH_DATA "/ja-corpus.txt", std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " HARBOR_BENCH_DATA "/ja-corpus.txt");
    const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Corpus{utf8.size(), Utf8ToString(utf8)};
  }();
  return corpus;
}

void FoldCorpus(benchmark::State& state, bool toFullWidth) {
  const Corpus& corpus = JaCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(FoldWidth(corpus.text, toFullWidth));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.utf8Bytes));
}

// What the callers do: ask for the length, then map into a buffer of that size.
void MapCorpusTwoCalls(benchmark::State& state, DWORD flags) {
  const Corpus& corpus = JaCorpus();
  const int len = static_cast<int>(corpus.text.size());
  String out;
  for (auto _ : state) {
    const int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, corpus.text.data(), len, nullptr, 0);
    out.resize(static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(LCMapStringW(LOCALE_USER_DEFAULT, flags, corpus.text.data(), len, out.data(), n));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.utf8Bytes));
}

BENCHMARK_CAPTURE(FoldCorpus, ToHalfWidth, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FoldCorpus, ToFullWidth, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MapCorpusTwoCalls, HalfWidth, LCMAP_HALFWIDTH)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MapCorpusTwoCalls, FullWidth, LCMAP_FULLWIDTH)->Unit(benchmark::kMillisecond);

}  // namespace

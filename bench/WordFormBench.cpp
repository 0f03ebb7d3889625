// The word-processor host form's editing against a windowed office on an X server (run it
// under Xvfb, e.g. tests/windows/xvfb-windows-test.sh nowm build/.../bench_word_form OUT):
// wdfPutCellText over a table of 100 rows, and wdfReplaceString over the whole document. The
// peer, measured in the same run, does the same through the layer's own objects (the table
// looked up once; the document's own find): "form_per_layer" says what the form costs.
#include "bench/OfficeFormBench.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "office/zxWordEx.h"

namespace fs = std::filesystem;

namespace {

// Cell texts: lines of the shared Japanese corpus, cut to a cell's length.
std::vector<String> CorpusLines(std::size_t n) {
  std::ifstream in(HARBOR_BENCH_DATA "/ja-corpus.txt");
  std::vector<String> lines;
  std::string line;
  while (lines.size() < n && std::getline(in, line))
    if (!line.empty()) lines.push_back(Utf8ToString(line).substr(0, 12));
  if (lines.empty()) lines.push_back(u"帳票");
  return lines;
}

officeformbench::Run& R() {
  static officeformbench::Run run("harbor-wordform-bench", "AWordTest.doc");
  return run;
}

// A form showing a copy of the sample document; closed and freed with the object.
struct ShownForm {
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  TzxWordFormEx* Form = Create<TzxWordFormEx>(Owner.get());
  bool Shown = false;
  explicit ShownForm(const String& path) {
    Form->SetBounds(30, 30, 900, 640);
    Form->SetwdfFileFullPath(path);
    Form->Show();
    Shown = ProcessMessagesUntil([&] { return Form->wdfFileOpened(); }, 60000);
  }
  ~ShownForm() {
    if (Form->wdfWordDoc()) Form->wdfWordDoc()->SetSaved(true);
    Form->Close();
  }
};

constexpr int kRows = 100, kCols = 4;
using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Arg 0: wdfPutCellText; 1: the layer's table object, looked up once.
void BM_PutCellText100Rows(benchmark::State& state) {
  if (!R().Ok) return state.SkipWithError("no X server (DISPLAY)");
  ShownForm f(R().Sample("cells.doc"));
  if (!f.Shown) return state.SkipWithError("the document did not show");
  while (f.Form->wdfWordDoc()->Tables()->Item(1)->Rows()->Count() < kRows) f.Form->wdfAddRow(1);
  const std::vector<String> texts = CorpusLines(kRows * kCols);
  const bool layer = state.range(0) == 1;
  const auto fill = [&](bool viaLayer) {
    const Word::TablePtr table = f.Form->wdfWordDoc()->Tables()->Item(1);
    const auto t0 = Clock::now();
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        const String& text = texts[static_cast<std::size_t>((r * kCols + c) % static_cast<int>(texts.size()))];
        if (viaLayer)
          table->Cell(r, c)->Range()->SetText(text);
        else
          f.Form->wdfPutCellText(1, r, c, text);
      }
    return MsSince(t0);
  };
  double mine = 0;
  for (auto _ : state) mine += fill(layer);
  state.SetLabel(layer ? "the layer's table" : "wdfPutCellText");
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kRows * kCols), benchmark::Counter::kIsRate);
  const double other = fill(!layer);
  mine /= static_cast<double>(state.iterations());
  state.counters["form_per_layer"] = layer ? other / mine : mine / other;
}
BENCHMARK(BM_PutCellText100Rows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Arg 0: wdfReplaceString; 1: the layer's find on the document's content. Each round turns
// every "円" into "圓" and back, so each pass has the same work.
void BM_ReplaceStringOverTheDocument(benchmark::State& state) {
  if (!R().Ok) return state.SkipWithError("no X server (DISPLAY)");
  ShownForm f(R().Sample("replace.doc"));
  if (!f.Shown) return state.SkipWithError("the document did not show");
  const bool layer = state.range(0) == 1;
  const auto round = [&](bool viaLayer) {
    const auto t0 = Clock::now();
    for (const auto& [from, to] : {std::pair<String, String>{u"円", u"圓"}, std::pair<String, String>{u"圓", u"円"}}) {
      if (viaLayer)
        f.Form->wdfWordDoc()->Content()->Find()->Execute(from, {}, {}, {}, {}, {}, {}, {}, {}, to,
                                                          static_cast<int>(Word::wdReplaceAll));
      else
        f.Form->wdfReplaceString(from, to);
    }
    return MsSince(t0) / 2;
  };
  double mine = 0;
  for (auto _ : state) mine += round(layer);
  state.SetLabel(layer ? "the layer's find" : "wdfReplaceString");
  const double other = round(!layer);
  mine /= static_cast<double>(state.iterations());
  state.counters["form_per_layer"] = layer ? other / mine : mine / other;
}
BENCHMARK(BM_ReplaceStringOverTheDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return officeformbench::Main(argc, argv, R()); }

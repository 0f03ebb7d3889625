// The spreadsheet host form against a windowed office on an X server (run it under Xvfb, e.g.
// tests/windows/xvfb-windows-test.sh nowm build/.../bench_excel_form OUT): from Show to the
// sample workbook visible in the form, a sheet switch through xlfActiveSheetName (both events
// delivered), and writing 1,000 cells through the form's connected worksheet. The peer,
// measured in the same run, writes the same cells through the layer's own worksheet object:
// "form_per_layer" says what going through the form costs.
#include "bench/OfficeFormBench.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "office/zxExcelEx.h"

namespace fs = std::filesystem;

namespace {

officeformbench::Run& R() {
  static officeformbench::Run run("harbor-excelform-bench", "AExcelTest.xls");
  return run;
}

// A form showing a copy of the sample workbook; closed and freed with the object.
struct ShownForm {
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  TzxExcelFormEx* Form = Create<TzxExcelFormEx>(Owner.get());
  bool Shown = false;
  explicit ShownForm(const String& path) {
    Form->SetBounds(30, 30, 900, 640);
    Form->SetxlfBookFullPath(path);
    Form->Show();
    Shown = ProcessMessagesUntil(
        [&] { return Form->ExcelBookHandle() != nullptr && IsWindowVisible(Form->ExcelHandle()); }, 60000);
  }
  ~ShownForm() {
    Form->SetxlfBookSaved(true);
    Form->Close();
  }
};

void BM_ShowToWorkbookVisible(benchmark::State& state) {
  if (!R().Ok) return state.SkipWithError("no X server (DISPLAY)");
  const String path = R().Sample("show.xls");
  for (auto _ : state) {
    auto f = std::make_unique<ShownForm>(path);
    if (!f->Shown) return state.SkipWithError("the workbook did not show");
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowToWorkbookVisible)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SheetSwitch(benchmark::State& state) {
  if (!R().Ok) return state.SkipWithError("no X server (DISPLAY)");
  ShownForm f(R().Sample("switch.xls"));
  if (!f.Shown) return state.SkipWithError("the workbook did not show");
  int before = 0, after = 0;
  f.Form->OnBeforeSheetChange = [&](const String&) { ++before; };
  f.Form->OnAfterSheetChange = [&](const String&) { ++after; };
  const String names[] = {u"第２四半期", u"年度計"};
  std::size_t i = 0;
  for (auto _ : state) {
    f.Form->SetxlfActiveSheetName(names[++i % 2]);
    Application()->RunPostedCalls();
  }
  state.counters["events_per_switch"] =
      static_cast<double>(before + after) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SheetSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kCells = 1000;  // 200 rows x 5 columns

// Arg 0: through the form's connected worksheet; 1: the layer's own worksheet object.
void BM_Write1000Cells(benchmark::State& state) {
  if (!R().Ok) return state.SkipWithError("no X server (DISPLAY)");
  ShownForm f(R().Sample("write.xls"));
  if (!f.Shown) return state.SkipWithError("the workbook did not show");
  const bool layer = state.range(0) == 1;
  const Excel::WorksheetPtr own = (*f.Form->xlfExcelBook())->Worksheets()->Item(OleVariant(1));
  const auto write = [&](bool viaLayer) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kCells; ++k) {
      const int row = 30 + k / 5, col = 2 + k % 5;
      if (viaLayer)
        own->CellsItem(row, col)->SetValue(OleVariant(k));
      else
        (*f.Form->xlfExcelSheet())->CellsItem(row, col)->SetValue(OleVariant(k));
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  double mine = 0;
  for (auto _ : state) mine += write(layer);
  state.SetLabel(layer ? "the layer's worksheet" : "through the form");
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kCells), benchmark::Counter::kIsRate);
  // The peer in the same run: the other way once more, for the ratio.
  const double other = write(!layer);
  mine /= static_cast<double>(state.iterations());
  state.counters["form_per_layer"] = layer ? other / mine : mine / other;
}
BENCHMARK(BM_Write1000Cells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return officeformbench::Main(argc, argv, R()); }

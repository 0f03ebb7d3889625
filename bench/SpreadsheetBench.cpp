// The spreadsheet's object model over a headless office: opening the sample workbook, a sheet
// switch (with its activation event delivered), and writing 1,000 cells one by one. The peer,
// measured in the same run, writes the same cells with the office's own calls and no layer:
// "layer_per_bare" says what the layer costs on top of the office.
#include <benchmark/benchmark.h>

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <chrono>
#include <filesystem>

#include "platform/officeserver/ExcelServer.h"
#include "platform/officeserver/detail/ExcelImpl.h"
#include "platform/vcl/Application.h"

namespace fs = std::filesystem;
using namespace officeserver::detail;

namespace {

fs::path TempDir(const char* stem) {
  std::string t = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!::mkdtemp(t.data())) std::abort();
  return t;
}

// One folder and one office for the run; removed at the end.
struct Run {
  fs::path Dir = TempDir("harbor-spreadsheet-bench");
  std::unique_ptr<TExcelApplication> App;
  Run() {
    TOfficeOptions o;
    o.Headless = true;
    o.ProfileRoot = Utf8ToString((Dir / "profiles").string());
    SetOfficeOptions(o);
    App = std::make_unique<TExcelApplication>(nullptr);
    App->SetConnectKind(ckNewInstance);
    App->Connect();
  }
  ~Run() {
    App.reset();
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  String Sample(const char* name) {
    const fs::path p = Dir / name;
    fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AExcelTest.xls", p, fs::copy_options::overwrite_existing);
    return Utf8ToString(p.string());
  }
};
Run& R() {
  static Run run;
  return run;
}

void BM_OpenSampleWorkbook(benchmark::State& state) {
  const String path = R().Sample("open.xls");
  for (auto _ : state) {
    auto book = (*R().App)->Workbooks()->Open(path);
    benchmark::DoNotOptimize(book->Worksheets()->Count());
    state.PauseTiming();
    book->Close(OleVariant(false));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenSampleWorkbook)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_SheetSwitch(benchmark::State& state) {
  auto book = (*R().App)->Workbooks()->Open(R().Sample("switch.xls"));
  auto sheets = book->Worksheets();
  std::vector<Excel::WorksheetPtr> all;
  for (int i = 1; i <= sheets->Count(); ++i) all.push_back(sheets->Item(OleVariant(i)));
  int events = 0;
  R().App->OnSheetActivate = [&](TObject*, const Excel::WorksheetPtr&) { ++events; };
  std::size_t i = 0;
  for (auto _ : state) {
    all[++i % all.size()]->Activate();
    Application()->RunPostedCalls();
  }
  R().App->OnSheetActivate = nullptr;
  state.counters["events_per_switch"] = static_cast<double>(events) / static_cast<double>(state.iterations());
  book->Close(OleVariant(false));
}
BENCHMARK(BM_SheetSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kCells = 1000;  // 200 rows x 5 columns

// Arg 0: through the layer (Range.Value, as the host writes); 1: the office's calls alone.
void BM_Write1000Cells(benchmark::State& state) {
  auto book = (*R().App)->Workbooks()->Open(R().Sample("write.xls"));
  auto sheet = book->Worksheets()->Item(OleVariant(1));
  const bool bare = state.range(0) == 1;
  Reference<css::table::XCellRange> cells(sheet->Sheet()->Sheet, UNO_QUERY_THROW);
  double layerMs = 0, bareMs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kCells; ++k) {
      const int row = 30 + k / 5, col = 2 + k % 5;
      if (bare) cells->getCellByPosition(col - 1, row - 1)->setValue(k);
      else sheet->CellsItem(row, col)->SetValue(OleVariant(k));
    }
    // The layer holds the numbers until the burst ends: one read through it, so that the time
    // counts until they are in the sheet.
    if (!bare && sheet->CellsItem(30 + (kCells - 1) / 5, 2 + (kCells - 1) % 5)->Value().AsInteger() != kCells - 1) std::abort();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    (bare ? bareMs : layerMs) += ms;
  }
  state.SetLabel(bare ? "office calls alone" : "through the layer");
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kCells), benchmark::Counter::kIsRate);
  // The peer in the same run: the other way once more, for the ratio.
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < kCells; ++k) {
    const int row = 30 + k / 5, col = 2 + k % 5;
    if (!bare) cells->getCellByPosition(col - 1, row - 1)->setValue(k);
    else sheet->CellsItem(row, col)->SetValue(OleVariant(k));
  }
  if (bare && sheet->CellsItem(30 + (kCells - 1) / 5, 2 + (kCells - 1) % 5)->Value().AsInteger() != kCells - 1) std::abort();
  const double other = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double mine = (bare ? bareMs : layerMs) / static_cast<double>(state.iterations());
  state.counters["layer_per_bare"] = bare ? other / mine : mine / other;
  book->Close(OleVariant(false));
}
BENCHMARK(BM_Write1000Cells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

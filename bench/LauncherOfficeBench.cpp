// The launcher's office commands on a real X server with a windowed office: from the press of
// "ワード操作フォームEx" / "エクセル操作フォームEx" to the sample document shown in the docked
// form, the first press (office started, form docked, document opened and embedded) and a
// second press (the form shown again on top, the hooks moved). The peer, measured in the
// same run, is the office alone opening the same document in a top-level frame of its own
// through the automation layer, its process already running: the first press's ratio holds
// the office's start as a user meets it, the second press's what showing again costs.
//
// Needs DISPLAY (e.g. under xvfb-run) and runs from its build folder, beside its own copies of
// the sample documents.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/Harbor3Unit.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "platform/officeserver/WordApplication.h"
#include "platform/vcl/Printers.h"

namespace {

bool Prepare(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return false;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("HARBOR_PRINTER_BACKEND", "none", 1);
  unsetenv("HARBOR_VIRTUAL_PRINTERS");
  ResetPrinterForTests();
  return true;
}

void Start() {
  StartLauncher();
  Form1->Show();
  ProcessMessagesUntil([] { return Form1->Showing(); }, 10000);
}

void Stop() {
  Form1->SpeedButton10->Click();
  Application()->ProcessMessages();
  DoneVisualApplication();
  Form1 = nullptr;
  zxPrevForm2 = nullptr;
  zxExcelFormEx3 = nullptr;
  zxWordFormEx1 = nullptr;
}

bool WordShown() { return zxWordFormEx1->Visible() && zxWordFormEx1->wdfFileOpened(); }
bool ExcelShown() { return zxExcelFormEx3->Visible() && zxExcelFormEx3->ExcelBookHandle() != nullptr; }

// Presses the command and waits until its form shows the document, painted.
bool Press(TSpeedButton* command, bool (*shown)()) {
  command->Click();
  const bool ok = ProcessMessagesUntil(shown, 60000);
  Application()->ProcessMessages();
  return ok;
}

template <bool Word>
void BM_OfficeCommandFirstPress(benchmark::State& state) {
  if (!Prepare(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    Start();
    state.ResumeTiming();
    const bool ok = Word ? Press(Form1->SpeedButton02, WordShown) : Press(Form1->SpeedButton03, ExcelShown);
    state.PauseTiming();
    Stop();
    if (!ok) {
      state.SkipWithError("the document did not show");
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK_TEMPLATE(BM_OfficeCommandFirstPress, true)->Name("BM_WordCommandFirstPress")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_OfficeCommandFirstPress, false)->Name("BM_ExcelCommandFirstPress")->Unit(benchmark::kMillisecond)->Iterations(3);

// Both forms docked; each iteration presses one command again, the other form being on top.
template <bool Word>
void BM_OfficeCommandSecondPress(benchmark::State& state) {
  if (!Prepare(state)) return;
  Start();
  if (!Press(Form1->SpeedButton03, ExcelShown) || !Press(Form1->SpeedButton02, WordShown)) {
    state.SkipWithError("the documents did not show");
    Stop();
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The other form on top first.
    Word ? Press(Form1->SpeedButton03, ExcelShown) : Press(Form1->SpeedButton02, WordShown);
    state.ResumeTiming();
    Word ? Press(Form1->SpeedButton02, WordShown) : Press(Form1->SpeedButton03, ExcelShown);
  }
  Stop();
}
BENCHMARK_TEMPLATE(BM_OfficeCommandSecondPress, true)->Name("BM_WordCommandSecondPress")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OfficeCommandSecondPress, false)->Name("BM_ExcelCommandSecondPress")->Unit(benchmark::kMillisecond);

// The peer: the office opening the sample document in a top-level frame of its own, the
// office process already running (as it is for the launcher's second form).
void BM_PeerOfficeOpensTheDocument(benchmark::State& state) {
  if (!Prepare(state)) return;
  InitVisualApplication();
  const String path = SampleFilePath(Application()->ExeName(), u"AWordTest.doc");
  TWordApplication warm;
  warm.SetConnectKind(ckNewInstance);
  warm.Connect();
  for (auto _ : state) {
    TWordApplication app;
    app.SetConnectKind(ckNewInstance);
    app.Connect();
    app.Connection().Frame().CreateTopLevel();
    auto doc = app.Documents().Open(path);
    app.Connection().Frame().SetVisible(true);
    Application()->ProcessMessages();
    state.PauseTiming();
    doc->Close(false);
    app.Quit();
    app.Disconnect();
    state.ResumeTiming();
  }
  warm.Quit();
  warm.Disconnect();
  DoneVisualApplication();
}
BENCHMARK(BM_PeerOfficeOpensTheDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The ratios against the peer, once every benchmark has run.
namespace {
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double ms = r.GetAdjustedRealTime();
      if (r.benchmark_name().rfind("BM_PeerOfficeOpensTheDocument", 0) == 0)
        FPeer = ms;
      else
        FRuns.emplace_back(r.benchmark_name(), ms);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (FPeer <= 0) return;
    for (const auto& [name, ms] : FRuns)
      std::printf("%-32s %8.1f ms  %5.2f x the office's own open (%.1f ms)\n", name.c_str(), ms, ms / FPeer, FPeer);
  }

 private:
  double FPeer = 0;
  std::vector<std::pair<std::string, double>> FRuns;
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

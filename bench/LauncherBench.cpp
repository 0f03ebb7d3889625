// Launcher start-up on Qt's offscreen platform: the toolkit, the main window and the sample
// preview form made, the main window shown and painted; and, apart, the first press of the
// preview command (dock, record the sample report, display it). No printer, so the figures do
// not depend on the machine's print system.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/Harbor3Unit.h"
#include "app/Unit1.h"
#include "platform/vcl/Printers.h"

namespace {

void UseOffscreenWithoutPrinter() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("HARBOR_PRINTER_BACKEND", "none", 1);
  unsetenv("HARBOR_VIRTUAL_PRINTERS");
  ResetPrinterForTests();
}

void ShowMainWindow() {
  Form1->Show();
  Form1->Repaint();
  Application()->ProcessMessages();
}

void BM_LauncherStartUp(benchmark::State& state) {
  UseOffscreenWithoutPrinter();
  for (auto _ : state) {
    StartLauncher();
    ShowMainWindow();
    state.PauseTiming();
    DoneVisualApplication();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LauncherStartUp)->Unit(benchmark::kMillisecond);

void BM_PreviewCommandFirstPress(benchmark::State& state) {
  UseOffscreenWithoutPrinter();
  for (auto _ : state) {
    state.PauseTiming();
    StartLauncher();
    ShowMainWindow();
    state.ResumeTiming();
    Form1->SpeedButton01->Click();
    zxPrevForm2->Repaint();
    Application()->ProcessMessages();
    state.PauseTiming();
    if (zxPrevForm2->zxPrev1->PageCount() != 1) state.SkipWithError("the sample report was not recorded");
    DoneVisualApplication();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PreviewCommandFirstPress)->Unit(benchmark::kMillisecond);

}  // namespace

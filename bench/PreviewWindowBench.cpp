// The preview window on a 500-page document of the standard form page, shown on Qt's offscreen
// platform at 1200 x 900: switching to another page (the window's copy of the page image,
// frame, shadow, buttons, status bar and the repaint) and one zoom step (placing the picture
// and repainting it at the new size). No printer: pages are recorded against the screen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vcl/Printers.h"
#include "platform/vcl/forms/Forms.h"
#include "preview/ZXPREVFRM.h"

namespace {

constexpr int kPages = 500;

// The form page's fonts, lines, boxes and texts (the other operations are left out).
void DrawFormPage(TCustomzxPrev& prev, int page) {
  static const std::vector<std::vector<std::string>> ops = [] {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(HARBOR_BENCH_DATA "/form-page.txt");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::stringstream s(line);
      std::vector<std::string> fields;
      for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
      out.push_back(fields);
    }
    return out;
  }();
  auto num = [](const std::string& s) { return std::stoi(s, nullptr, 0); };
  for (const auto& f : ops) {
    if (f[0] == "font") {
      prev.FontName(Utf8ToString(f.at(1)));
      prev.FontHeight(num(f.at(2)));
    } else if (f[0] == "rect") {
      prev.Rectangle(num(f.at(1)), num(f.at(2)), num(f.at(3)), num(f.at(4)));
    } else if (f[0] == "line") {
      prev.Line(num(f.at(1)), num(f.at(2)), num(f.at(3)), num(f.at(4)));
    } else if (f[0] == "text") {
      prev.TextOut(num(f.at(1)), num(f.at(2)), Utf8ToString(f.at(3)));
    } else if (f[0] == "box") {
      prev.TextRectCC(num(f.at(2)), num(f.at(3)), num(f.at(4)), num(f.at(5)), Utf8ToString(f.at(6)));
    }
  }
  prev.TextOutRB(1950, 2850, IntToStr(page) + u" / " + IntToStr(kPages));
}

struct Shown {
  std::unique_ptr<TzxPrev> Prev;
  TzxPrevForm* Window = nullptr;
};

Shown& Document() {
  static Shown& shown = *[] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("HARBOR_PRINTER_BACKEND", "none", 1);
    unsetenv("HARBOR_VIRTUAL_PRINTERS");
    ResetPrinterForTests();
    InitVisualApplication();
    static Shown s;
    s.Prev.reset(Create<TzxPrev>(nullptr));
    TzxPrev& p = *s.Prev;
    p.SetFormWidth(1200);
    p.SetFormHeight(900);
    p.BeginDoc();
    for (int page = 1; page <= kPages; ++page) {
      if (page > 1) p.NewPage();
      DrawFormPage(p, page);
    }
    p.EndDoc();
    p.Show();
    s.Window = dynamic_cast<TzxPrevForm*>(p.Form());
    // Registered last, so it runs before the visual layer's own statics go: the window goes
    // before the toolkit does.
    std::atexit([] {
      s.Prev.reset();
      DoneVisualApplication();
    });
    return &s;
  }();
  return shown;
}

void BM_PageSwitch(benchmark::State& state) {
  Shown& s = Document();
  if (s.Window == nullptr) {
    state.SkipWithError("the preview window did not open");
    return;
  }
  s.Window->PageWholeBtnClick(nullptr);
  int page = 1;
  for (auto _ : state) {
    page = page % kPages + 1;
    s.Prev->Display(page);
    s.Window->Repaint();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageSwitch)->Unit(benchmark::kMillisecond);

void BM_ZoomStep(benchmark::State& state) {
  Shown& s = Document();
  if (s.Window == nullptr) {
    state.SkipWithError("the preview window did not open");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    s.Window->PageWholeBtnClick(nullptr);
    s.Window->Repaint();
    state.ResumeTiming();
    s.Window->ZoomUpBtnClick(nullptr);
    s.Window->Repaint();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond);

}  // namespace

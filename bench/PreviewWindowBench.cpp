// The preview window on documents of the standard form page, shown on Qt's offscreen platform
// at 1200 x 900: switching to another page (the page as printing plays it, frame, shadow,
// buttons, status bar and the repaint) and one zoom step (placing the picture and repainting it
// at the new size), on a 10-page and on a 10,000-page document in the same iterations:
// "ratio" = the large document's time / the small one's (a page of either costs the same; the
// goal for the large one is under 4 ms). No printer: pages are recorded against the screen.
#include <benchmark/benchmark.h>

#include <chrono>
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

constexpr int kSmall = 10, kLarge = 10000;

// The form page's fonts, lines, boxes and texts (the other operations are left out).
void DrawFormPage(TCustomzxPrev& prev, int page, int pages) {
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
  prev.TextOutRB(1950, 2850, IntToStr(page) + u" / " + IntToStr(pages));
}

struct Shown {
  std::unique_ptr<TzxPrev> Prev;
  TzxPrevForm* Window = nullptr;
  int Pages = 0;
};

void StartVisual() {
  static const bool started = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("HARBOR_PRINTER_BACKEND", "none", 1);
    unsetenv("HARBOR_VIRTUAL_PRINTERS");
    ResetPrinterForTests();
    InitVisualApplication();
    return true;
  }();
  (void)started;
}

Shown MakeDocument(int pages) {
  StartVisual();
  Shown s;
  s.Pages = pages;
  s.Prev.reset(Create<TzxPrev>(nullptr));
  TzxPrev& p = *s.Prev;
  p.SetFormWidth(1200);
  p.SetFormHeight(900);
  p.BeginDoc();
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) p.NewPage();
    DrawFormPage(p, page, pages);
  }
  p.EndDoc();
  p.Show();
  s.Window = dynamic_cast<TzxPrevForm*>(p.Form());
  return s;
}

struct Documents {
  Shown Small, Large;
};
Documents& Both() {
  static Documents& docs = *[] {
    static Documents d;
    d.Small = MakeDocument(kSmall);
    d.Large = MakeDocument(kLarge);
    // Registered last, so it runs before the visual layer's own statics go: the windows go
    // before the toolkit does.
    std::atexit([] {
      d.Small.Prev.reset();
      d.Large.Prev.reset();
      DoneVisualApplication();
    });
    return &d;
  }();
  return docs;
}

double Seconds(const std::chrono::steady_clock::time_point& from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Report(benchmark::State& state, double small, double large) {
  const double n = static_cast<double>(state.iterations());
  state.counters["small_ms"] = small * 1000 / n;
  state.counters["large_ms"] = large * 1000 / n;
  state.counters["ratio"] = small > 0 ? large / small : 0;
  state.counters["goal_ms"] = 4;
}

void BM_PageSwitch(benchmark::State& state) {
  Documents& d = Both();
  if (d.Small.Window == nullptr || d.Large.Window == nullptr) {
    state.SkipWithError("the preview window did not open");
    return;
  }
  double small = 0, large = 0;
  int page = 1;
  for (Shown* s : {&d.Small, &d.Large}) s->Window->PageWholeBtnClick(nullptr);
  for (auto _ : state) {
    ++page;
    auto t = std::chrono::steady_clock::now();
    d.Small.Prev->Display((page - 1) % kSmall + 1);
    d.Small.Window->Repaint();
    small += Seconds(t);
    t = std::chrono::steady_clock::now();
    // Pages far apart in the document, so nothing near the last one helps.
    d.Large.Prev->Display((page * 997 - 1) % kLarge + 1);
    d.Large.Window->Repaint();
    const double l = Seconds(t);
    large += l;
    state.SetIterationTime(l);
  }
  Report(state, small, large);
}
BENCHMARK(BM_PageSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

// Steps up and down in turn from a zoomed view (scroll bars shown), so that every step draws
// the page at a new size.
void BM_ZoomStep(benchmark::State& state) {
  Documents& d = Both();
  if (d.Small.Window == nullptr || d.Large.Window == nullptr) {
    state.SkipWithError("the preview window did not open");
    return;
  }
  double small = 0, large = 0;
  for (Shown* s : {&d.Small, &d.Large}) {
    s->Window->PageWholeBtnClick(nullptr);
    s->Window->ZoomUpBtnClick(nullptr);
    s->Window->Repaint();
  }
  bool up = true;
  for (auto _ : state) {
    auto step = [up](Shown& s) {
      if (up)
        s.Window->ZoomUpBtnClick(nullptr);
      else
        s.Window->ZoomDownBtnClick(nullptr);
      s.Window->Repaint();
    };
    auto t = std::chrono::steady_clock::now();
    step(d.Small);
    small += Seconds(t);
    t = std::chrono::steady_clock::now();
    step(d.Large);
    const double l = Seconds(t);
    large += l;
    state.SetIterationTime(l);
    up = !up;
  }
  Report(state, small, large);
}
BENCHMARK(BM_ZoomStep)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

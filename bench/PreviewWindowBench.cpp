// The preview window on documents of the standard form page, shown on Qt's offscreen platform
// at 1200 x 900: switching to another page (the page as printing plays it, frame, shadow,
// buttons, status bar and the repaint) and one zoom step (placing the picture and repainting it
// at the new size), on a 10-page and on a 10,000-page document in the same iterations:
// "ratio" = the large document's time / the small one's (a page of either costs the same; the
// goal for the large one is under 4 ms). No printer: pages are recorded against the screen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/FormPage.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/forms/Forms.h"
#include "preview/ZXPREVFRM.h"

namespace {

constexpr int kSmall = 10, kLarge = 10000;

// The standard form page as every preview benchmark draws it, with its page number.
void DrawFormPage(TCustomzxPrev& prev, int page, int pages) {
  formpage::DrawForm(prev);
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

// Both documents with their windows open, or null after telling the benchmark why not.
Documents* Ready(benchmark::State& state) {
  Documents& d = Both();
  if (d.Small.Window == nullptr || d.Large.Window == nullptr) {
    state.SkipWithError("the preview window did not open");
    return nullptr;
  }
  return &d;
}

// Runs step(document, iteration) on the small and then the large document in every iteration,
// each timed on its own; the large one's time is the iteration's.
template <class Step>
void TimeBoth(benchmark::State& state, Documents& d, Step step) {
  using Clock = std::chrono::steady_clock;
  double small = 0, large = 0;
  int i = 0;
  for (auto _ : state) {
    ++i;
    auto t = Clock::now();
    step(d.Small, i);
    small += std::chrono::duration<double>(Clock::now() - t).count();
    t = Clock::now();
    step(d.Large, i);
    const double l = std::chrono::duration<double>(Clock::now() - t).count();
    large += l;
    state.SetIterationTime(l);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["small_ms"] = small * 1000 / n;
  state.counters["large_ms"] = large * 1000 / n;
  state.counters["ratio"] = small > 0 ? large / small : 0;
  state.counters["goal_ms"] = 4;
}

void BM_PageSwitch(benchmark::State& state) {
  Documents* d = Ready(state);
  if (d == nullptr) return;
  for (Shown* s : {&d->Small, &d->Large}) s->Window->PageWholeBtnClick(nullptr);
  TimeBoth(state, *d, [](Shown& s, int i) {
    // In the large document pages far apart, so nothing near the last one helps.
    const int page = s.Pages == kSmall ? i % kSmall + 1 : (i * 997) % kLarge + 1;
    s.Prev->Display(page);
    s.Window->Repaint();
  });
}
BENCHMARK(BM_PageSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

// Steps up and down in turn from a zoomed view (scroll bars shown), so that every step draws
// the page at a new size.
void BM_ZoomStep(benchmark::State& state) {
  Documents* d = Ready(state);
  if (d == nullptr) return;
  for (Shown* s : {&d->Small, &d->Large}) {
    s->Window->PageWholeBtnClick(nullptr);
    s->Window->ZoomUpBtnClick(nullptr);
    s->Window->Repaint();
  }
  TimeBoth(state, *d, [](Shown& s, int i) {
    if (i % 2 == 1)
      s.Window->ZoomUpBtnClick(nullptr);
    else
      s.Window->ZoomDownBtnClick(nullptr);
    s.Window->Repaint();
  });
}
BENCHMARK(BM_ZoomStep)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

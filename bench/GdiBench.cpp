// The standard form page's lines and rectangles drawn through our drawing calls into a
// 1920 x 1080 image, against the same geometry drawn with plain Cairo calls: the price of the
// device-context layer (mapping, state, pen resolution, clip and pixel snapping). Text lines
// of the page are left to the text benchmark.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kPageW = 2099, kPageH = 2969;           // 0.1 mm
constexpr int kViewW = kHeight * kPageW / kPageH, kViewH = kHeight;  // the page fitted to the height

struct Op {
  enum Kind { Pen, Brush, Rect, Line } kind;
  int a = 0, b = 0, c = 0, d = 0;  // rect/line: x1 x2 y1 y2; pen: width; brush: solid?
  COLORREF color = 0;
};

COLORREF ParseColor(const std::string& s) {
  const unsigned long v = std::stoul(s, nullptr, 16);
  return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

const std::vector<Op>& Page() {
  static const std::vector<Op> ops = [] {
    std::vector<Op> out;
    std::ifstream in(HARBOR_BENCH_DATA "/form-page.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      std::string field;
      while (std::getline(fields, field, '\t')) f.push_back(field);
      if (f.empty() || f[0].empty() || f[0][0] == '#') continue;
      Op op{};
      if (f[0] == "pen" && f.size() >= 3) {
        op.kind = Op::Pen, op.a = std::stoi(f[1]), op.color = ParseColor(f[2]);
      } else if (f[0] == "brush" && f.size() >= 2) {
        op.kind = Op::Brush, op.a = f[1] == "solid", op.color = f.size() >= 3 ? ParseColor(f[2]) : 0;
      } else if ((f[0] == "rect" || f[0] == "line") && f.size() >= 5) {
        op.kind = f[0] == "rect" ? Op::Rect : Op::Line;
        op.a = std::stoi(f[1]), op.b = std::stoi(f[2]), op.c = std::stoi(f[3]), op.d = std::stoi(f[4]);
      } else {
        continue;  // font, text, box: the text benchmark's
      }
      out.push_back(op);
    }
    return out;
  }();
  return ops;
}

void DrawWithGdi(HDC dc) {
  SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, kPageW, kPageH, nullptr);
  SetViewportExtEx(dc, kViewW, kViewH, nullptr);
  SelectObject(dc, GetStockObject(NULL_BRUSH));  // page canvases draw with a clear brush
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  for (const Op& op : Page()) {
    switch (op.kind) {
      case Op::Pen: {
        HPEN next = CreatePen(PS_SOLID, op.a, op.color);
        SelectObject(dc, next);
        if (pen) DeleteObject(pen);
        pen = next;
        break;
      }
      case Op::Brush: {
        HBRUSH next = op.a ? CreateSolidBrush(op.color) : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        SelectObject(dc, next);
        if (brush) DeleteObject(brush);
        brush = op.a ? next : nullptr;
        break;
      }
      case Op::Rect:
        Rectangle(dc, op.a, op.c, op.b, op.d);
        break;
      case Op::Line:
        MoveToEx(dc, op.a, op.c, nullptr);
        LineTo(dc, op.b, op.d);
        break;
    }
  }
  RestoreDC(dc, -1);
  if (pen) DeleteObject(pen);
  if (brush) DeleteObject(brush);
}

// The same page with Cairo alone: scale, round to device pixels, one-pixel strokes on pixel
// centres, one stroke per drawing call.
void DrawWithCairo(cairo_t* cr) {
  const double sx = static_cast<double>(kViewW) / kPageW, sy = static_cast<double>(kViewH) / kPageH;
  double width = 1;
  bool fill = false;
  COLORREF pen = 0, brush = 0;
  const auto x = [&](int v) { return std::round(v * sx); };
  const auto y = [&](int v) { return std::round(v * sy); };
  const auto color = [&](COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  };
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (const Op& op : Page()) {
    switch (op.kind) {
      case Op::Pen:
        width = std::max(1.0, op.a * sx), pen = op.color;
        break;
      case Op::Brush:
        fill = op.a != 0, brush = op.color;
        break;
      case Op::Rect: {
        const double l = x(op.a), r = x(op.b), t = y(op.c), b = y(op.d);
        if (fill) {
          cairo_rectangle(cr, l, t, r - l - 1, b - t - 1);
          color(brush);
          cairo_fill(cr);
        }
        cairo_rectangle(cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1);
        cairo_set_line_width(cr, width);
        color(pen);
        cairo_stroke(cr);
        break;
      }
      case Op::Line:
        cairo_move_to(cr, x(op.a) + 0.5, y(op.c) + 0.5);
        cairo_line_to(cr, x(op.b) + 0.5, y(op.d) + 0.5);
        cairo_set_line_width(cr, width);
        color(pen);
        cairo_stroke(cr);
        break;
    }
  }
}

void BM_FormPageGdi(benchmark::State& state) {
  gdi::ImageTarget target(kWidth, kHeight);
  for (auto _ : state) DrawWithGdi(target.DC());
  state.counters["ops"] = static_cast<double>(Page().size());
}
BENCHMARK(BM_FormPageGdi)->Unit(benchmark::kMicrosecond);

void BM_FormPageCairo(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) DrawWithCairo(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_FormPageCairo)->Unit(benchmark::kMicrosecond);

// Both in turn, so that the ratio comes from the same run: "ratio" = our time / Cairo's.
void BM_FormPageRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  gdi::ImageTarget target(kWidth, kHeight);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  double gdi = 0, cairo = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    DrawWithGdi(target.DC());
    const auto t1 = Clock::now();
    DrawWithCairo(cr);
    const auto t2 = Clock::now();
    gdi += std::chrono::duration<double>(t1 - t0).count();
    cairo += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio"] = cairo > 0 ? gdi / cairo : 0;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_FormPageRatio)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

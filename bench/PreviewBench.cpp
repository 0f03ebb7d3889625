// The preview engine on the standard form page: recording 1,000 pages in one pass, printing
// them to PDF on a virtual printer, showing one page 1080 pixels high; beside plain Cairo
// drawing the same content to the same kinds of surface. Then what a stored page holds and the
// peak memory of a 10,000-page document recorded and printed.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <malloc.h>
#include <unistd.h>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/pdf/PdfPainter.h"
#include "platform/vcl/Printers.h"
#include "bench/FormPage.h"
#include "preview/zxPrev.h"

namespace {

constexpr int kPages = 1000;

using formpage::DrawForm;
using formpage::FormPage;
using formpage::Op;

// The same page with Cairo's own calls, in 0.1 mm units under the given scale.
void DrawFormCairo(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  double height = 35;
  std::string face = "IPAGothic";
  for (const Op& op : FormPage()) {
    if (op.Kind == "font") {
      height = std::abs(op.Int(1));
      face = op.Fields.at(0).find("明朝") != std::string::npos ? "IPAMincho" : "IPAGothic";
      cairo_select_font_face(cr, face.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, height);
    } else if (op.Kind == "pen") {
      cairo_set_line_width(cr, std::max(1, op.Int(0)));
    } else if (op.Kind == "rect") {
      cairo_rectangle(cr, op.Int(0), op.Int(2), op.Int(1) - op.Int(0), op.Int(3) - op.Int(2));
      cairo_stroke(cr);
    } else if (op.Kind == "line") {
      cairo_move_to(cr, op.Int(0), op.Int(2));
      cairo_line_to(cr, op.Int(1), op.Int(3));
      cairo_stroke(cr);
    } else if (op.Kind == "text") {
      cairo_move_to(cr, op.Int(0), op.Int(1) + height * 0.88);
      cairo_show_text(cr, op.Fields.at(2).c_str());
    } else if (op.Kind == "box") {
      cairo_text_extents_t ext;
      const std::string& t = op.Fields.at(5);
      cairo_text_extents(cr, t.c_str(), &ext);
      const int x1 = op.Int(1), x2 = op.Int(2), y1 = op.Int(3), y2 = op.Int(4);
      const char h = op.Fields.at(0)[0], v = op.Fields.at(0)[1];
      const double x = h == 'L' ? x1 : h == 'C' ? (x1 + x2 - ext.x_advance) / 2 : x2 - ext.x_advance;
      const double y = v == 'T' ? y1 + height * 0.88 : v == 'C' ? (y1 + y2) / 2.0 + height * 0.38 : y2 - height * 0.12;
      cairo_save(cr);
      cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
      cairo_clip(cr);
      cairo_move_to(cr, x, y);
      cairo_show_text(cr, t.c_str());
      cairo_restore(cr);
    }
  }
}

// A virtual printer at 600 dpi whose jobs go into a temporary folder, set up before the first
// use of the printer object.
struct Environment {
  std::filesystem::path Folder;
  Environment() {
    char pattern[] = "/tmp/harbor-bench-preview-XXXXXX";
    Folder = mkdtemp(pattern);
    const auto file = Folder / "printers.txt";
    std::ofstream(file) << "[printer]\nname = Bench Printer\ndefault = yes\ndpi = 600 600\n"
                           "paper = 9 \"A4\" 4960 7016 100 100 100 100\nbin = 7 \"Auto\"\njobs = "
                        << (Folder / "jobs").string() << "\n";
    setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
    setenv("HARBOR_VIRTUAL_PRINTERS", file.c_str(), 1);
    ResetPrinterForTests();
  }
  ~Environment() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  std::uintmax_t JobBytes() const {
    std::uintmax_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Folder / "jobs", ec)) {
      n += e.file_size();
      std::filesystem::remove(e.path(), ec);
    }
    return n;
  }
};

Environment& Env() {
  static Environment env;
  return env;
}

std::unique_ptr<TzxPrev> RecordDocument(int pages) {
  std::unique_ptr<TzxPrev> prev(Create<TzxPrev>(nullptr));
  prev->BeginDoc();
  for (int p = 1; p <= pages; ++p) {
    if (p > 1) prev->NewPage();
    DrawForm(*prev);
  }
  prev->EndDoc();
  return prev;
}

// Heap in use: the recorded document's share of it is the memory a document costs.
double HeapMiB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

void BM_RecordPages(benchmark::State& state) {
  Env();
  std::size_t bytes = 0;
  double heldMiB = 0;
  for (auto _ : state) {
    const double before = HeapMiB();
    auto prev = RecordDocument(kPages);
    state.PauseTiming();
    heldMiB = HeapMiB() - before;
    bytes = GetEnhMetaFileBits(prev->GetMetaImage(1)->Handle(), 0, nullptr);
    state.ResumeTiming();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(kPages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = static_cast<double>(bytes);
  state.counters["doc MiB"] = heldMiB;  // the whole recorded document, held in memory
}
BENCHMARK(BM_RecordPages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PrintPages(benchmark::State& state) {
  Env();
  auto prev = RecordDocument(kPages);
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    prev->Print();
    state.PauseTiming();
    bytes = Env().JobBytes();
    state.ResumeTiming();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(kPages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = static_cast<double>(bytes) / kPages;
}
BENCHMARK(BM_PrintPages)->Unit(benchmark::kMillisecond)->Iterations(2);

// The working page image GetMetaImage makes (the stored page replayed), played at 1920 x 1080.
void BM_ShowPage1920x1080(benchmark::State& state) {
  Env();
  auto prev = RecordDocument(1);
  gdi::ImageTarget target(1920, 1080);
  // The whole page fitted into the height, as the preview's whole-page zoom shows it.
  const int h = 1080, w = h * prev->ViewWidth() / prev->ViewHeight();
  const RECT r = Rect((1920 - w) / 2, 0, (1920 - w) / 2 + w, h);
  for (auto _ : state) {
    TMetafile* image = prev->GetMetaImage(1);
    PlayEnhMetaFile(target.DC(), image->Handle(), &r);
    benchmark::DoNotOptimize(target.Data());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShowPage1920x1080)->Unit(benchmark::kMillisecond);

// One page shown 1080 pixels high, as the window shows it: the page as printing plays it
// (PageImage: paper, the stored page) drawn into a buffer kept from the last paint, against
// plain Cairo drawing the same page into its image. "ratio" = ours / Cairo's, both in every
// iteration.
void BM_ShowPage1080(benchmark::State& state) {
  Env();
  auto prev = RecordDocument(1);
  const int h = 1080, w = h * prev->ViewWidth() / prev->ViewHeight();
  gdi::ImageTarget target(w, h);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  double ours = 0, cairo = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    {
      const std::unique_ptr<TzxPageImage> page = prev->PageImage(1);
      TCanvas canvas;
      canvas.SetHandle(target.DC());
      page->Draw(canvas, Rect(0, 0, w, h));
      canvas.SetHandle(nullptr);
      benchmark::DoNotOptimize(target.Data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    {
      cairo_t* cr = cairo_create(s);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_scale(cr, h / 2970.0, h / 2970.0);
      DrawFormCairo(cr);
      cairo_destroy(cr);
      cairo_surface_flush(s);
      benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    }
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    cairo += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  cairo_surface_destroy(s);
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = ours * 1000 / n;
  state.counters["cairo_ms"] = cairo * 1000 / n;
  state.counters["ratio"] = cairo > 0 ? ours / cairo : 0;
}
BENCHMARK(BM_ShowPage1080)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a recorded standard page holds, as the engine accounts it and as the heap sees it.
void BM_HeldPage(benchmark::State& state) {
  Env();
  double accounted = 0, heap = 0;
  for (auto _ : state) {
    const double before = HeapMiB();
    auto prev = RecordDocument(kPages);
    state.PauseTiming();
    heap = (HeapMiB() - before) * 1024 * 1024 / kPages;
    std::size_t sum = 0;
    for (int p = 1; p <= kPages; ++p) sum += prev->HeldPageBytes(p);
    accounted = static_cast<double>(sum) / kPages;
    prev.reset();
    state.ResumeTiming();
  }
  state.counters["held_KiB/page"] = accounted / 1024;
  state.counters["heap_KiB/page"] = heap / 1024;
  state.counters["limit_KiB"] = 40;
}
BENCHMARK(BM_HeldPage)->Unit(benchmark::kMillisecond)->Iterations(1);

// A month's invoices: 10,000 standard pages recorded and printed. Peak heap of the run (sampled
// after recording and after every printed page) and what the document holds while it prints.
void BM_TenThousandPagesPeakMemory(benchmark::State& state) {
  Env();
  constexpr int kMany = 10000;
  double peak = 0, recorded = 0, recordS = 0, printS = 0;
  for (auto _ : state) {
    const double base = HeapMiB();
    const auto t0 = std::chrono::steady_clock::now();
    auto prev = RecordDocument(kMany);
    const auto t1 = std::chrono::steady_clock::now();
    recorded = HeapMiB() - base;
    peak = recorded;
    prev->OnPrint = [&](TObject*, int) { peak = std::max(peak, HeapMiB() - base); };
    prev->Print();
    const auto t2 = std::chrono::steady_clock::now();
    recordS = std::chrono::duration<double>(t1 - t0).count();
    printS = std::chrono::duration<double>(t2 - t1).count();
    state.PauseTiming();
    Env().JobBytes();
    prev.reset();
    state.ResumeTiming();
  }
  state.counters["doc_MiB"] = recorded;
  state.counters["peak_MiB"] = peak;
  state.counters["record_s"] = recordS;
  state.counters["print_s"] = printS;
}
BENCHMARK(BM_TenThousandPagesPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- Plain Cairo, for comparison ---

void BM_CairoRecordPages(benchmark::State& state) {
  for (auto _ : state) {
    for (int p = 0; p < kPages; ++p) {
      cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
      cairo_t* cr = cairo_create(s);
      DrawFormCairo(cr);
      cairo_destroy(cr);
      cairo_surface_destroy(s);
    }
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(kPages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoRecordPages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CairoPdfPages(benchmark::State& state) {
  const std::string path = (Env().Folder / "cairo.pdf").string();
  double bytes = 0;
  for (auto _ : state) {
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 595.28, 841.89);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, 72 / 254.0, 72 / 254.0);
    for (int p = 0; p < kPages; ++p) {
      DrawFormCairo(cr);
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    state.PauseTiming();
    bytes = static_cast<double>(std::filesystem::file_size(path));
    state.ResumeTiming();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(kPages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = bytes / kPages;
}
BENCHMARK(BM_CairoPdfPages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CairoShowPage1920x1080(benchmark::State& state) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double scale = 1080 / 2970.0;
    cairo_translate(cr, (1920 - 2100 * scale) / 2, 0);
    cairo_scale(cr, scale, scale);
    DrawFormCairo(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  }
  cairo_surface_destroy(s);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoShowPage1920x1080)->Unit(benchmark::kMillisecond);

// --- Our PDF writer against plain Cairo, in the same run ---

// Records 1,000 standard pages and prints them with our writer on `threads` threads (0: one per
// core), then has plain Cairo draw the same 1,000 pages to PDF. "x plain Cairo": our pages per
// second over Cairo's; "bytes ratio": our file over Cairo's.
void BM_RecordAndPrintVsCairo(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Env();
  const int threads = static_cast<int>(state.range(0));
  const int workers = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  setenv("HARBOR_PDF_THREADS", std::to_string(workers).c_str(), 1);
  unsetenv("HARBOR_PDF_ENGINE");
  const std::string cairoPath = (Env().Folder / "plain-cairo.pdf").string();
  double ours = 0, cairo = 0, ourBytes = 0, cairoBytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      auto prev = RecordDocument(kPages);
      prev->Print();
    }
    const auto t1 = Clock::now();
    cairo_surface_t* s = cairo_pdf_surface_create(cairoPath.c_str(), 595.28, 841.89);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, 72 / 254.0, 72 / 254.0);
    for (int p = 0; p < kPages; ++p) {
      DrawFormCairo(cr);
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    cairo += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ourBytes = static_cast<double>(Env().JobBytes());
    cairoBytes = static_cast<double>(std::filesystem::file_size(cairoPath));
  }
  unsetenv("HARBOR_PDF_THREADS");
  state.counters["threads"] = workers;
  state.counters["pages/s"] = ours > 0 ? kPages * static_cast<double>(state.iterations()) / ours : 0;
  state.counters["x plain Cairo"] = ours > 0 ? cairo / ours : 0;
  state.counters["bytes/page"] = ourBytes / kPages;
  state.counters["Cairo bytes/page"] = cairoBytes / kPages;
  state.counters["bytes ratio"] = cairoBytes > 0 ? ourBytes / cairoBytes : 0;
}
BENCHMARK(BM_RecordAndPrintVsCairo)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The same with Cairo's PDF surface as the job's engine (the fallback), for the record.
void BM_RecordAndPrintCairoEngineVsCairo(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Env();
  setenv("HARBOR_PDF_ENGINE", "cairo", 1);
  const std::string cairoPath = (Env().Folder / "plain-cairo.pdf").string();
  double ours = 0, cairo = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      auto prev = RecordDocument(kPages);
      prev->Print();
    }
    const auto t1 = Clock::now();
    cairo_surface_t* s = cairo_pdf_surface_create(cairoPath.c_str(), 595.28, 841.89);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, 72 / 254.0, 72 / 254.0);
    for (int p = 0; p < kPages; ++p) {
      DrawFormCairo(cr);
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    cairo += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    Env().JobBytes();
  }
  unsetenv("HARBOR_PDF_ENGINE");
  state.counters["x plain Cairo"] = ours > 0 ? cairo / ours : 0;
}
BENCHMARK(BM_RecordAndPrintCairoEngineVsCairo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The standard page's content stream as our writer makes it (what is compressed per page).
const std::string& PageStream() {
  static const std::string stream = [] {
    auto prev = RecordDocument(1);
    detail::pdf::Document doc([](const char*, std::size_t) { return true; }, detail::pdf::DocumentOptions{1, 4});
    const double base[6] = {72.0 / 600, 0, 0, -72.0 / 600, 0, 841.89};
    detail::pdf::Painter painter(doc, base);
    gdi::PageGeometry g;
    g.DpiX = g.DpiY = 600;
    g.SheetWidth = 4960, g.SheetHeight = 7016, g.PrintableWidth = 4960, g.PrintableHeight = 7016;
    gdi::DeviceContext dc(gdi::PrinterCaps(g), nullptr, &painter);
    painter.Attach(&dc);
    SetMapMode(&dc, MM_ANISOTROPIC);
    SetWindowExtEx(&dc, 254, 254, nullptr);
    SetViewportExtEx(&dc, 600, 600, nullptr);
    const RECT r = Rect(0, 0, prev->ViewWidth(), prev->ViewHeight());
    PlayEnhMetaFile(&dc, prev->GetMetaImage(1)->Handle(), &r);
    return doc.Content(painter.TakePage());
  }();
  return stream;
}

// Compression of that stream: libdeflate (arg 0) or zlib (arg 1) at a level. "ratio": compressed
// over raw size.
void BM_DeflatePageStream(benchmark::State& state) {
  Env();
  const std::string& in = PageStream();
  if (const char* d = std::getenv("SCRATCH_DUMP")) std::ofstream(d) << in;
  const bool zlib = state.range(0) == 1;
  const int level = static_cast<int>(state.range(1));
  std::vector<unsigned char> out(in.size() + 1024);
  std::size_t n = 0;
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  for (auto _ : state) {
    if (zlib) {
      uLongf len = static_cast<uLongf>(out.size());
      compress2(out.data(), &len, reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()), level);
      n = len;
    } else {
      n = libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size());
    }
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_compressor(c);
  state.SetLabel(zlib ? "zlib" : "libdeflate");
  state.SetBytesProcessed(static_cast<std::int64_t>(in.size()) * static_cast<std::int64_t>(state.iterations()));
  state.counters["raw bytes"] = static_cast<double>(in.size());
  state.counters["ratio"] = static_cast<double>(n) / static_cast<double>(in.size());
}
BENCHMARK(BM_DeflatePageStream)->ArgsProduct({{0, 1}, {1, 3, 4, 6, 9}})->Unit(benchmark::kMicrosecond);

}  // namespace

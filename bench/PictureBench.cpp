// Memory for a large scan on a page: an A4 sheet scanned at 1200 dpi (9920 x 14032 pixels, as
// PNG and as JPEG) drawn into the full page box, recorded in one pass, on printers of 300 and
// 600 dpi (the picture is decoded at the printer's pixels of the box).
// Each case runs in a child process and reports its peak resident memory; beside it, in the
// same run, the peer: decoding the same file at full size, which is what drawing it used to
// take before anything was drawn. "ratio" = peak of the page / peak of the full decode.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

// libjpeg's header needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/gdi/pictures/Pictures.h"
#include "platform/vcl/Printers.h"
#include "preview/zxPrev.h"

namespace {

constexpr int kScanW = 9920, kScanH = 14032;

// A scan-like picture: a soft gradient with dark text-like strokes every few rows.
void ScanRow(int y, std::vector<std::uint8_t>& rgb) {
  for (int x = 0; x < kScanW; ++x) {
    const bool ink = (y / 40) % 3 == 0 && ((x * 7 + y * 3) / 11) % 5 == 0;
    const auto base = static_cast<std::uint8_t>(200 + (x + y) % 50);
    std::uint8_t* p = rgb.data() + static_cast<std::size_t>(x) * 3;
    p[0] = ink ? 20 : base;
    p[1] = ink ? 20 : static_cast<std::uint8_t>(base - 10);
    p[2] = ink ? 30 : static_cast<std::uint8_t>(base - 20);
  }
}

void WritePng(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, kScanW, kScanH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kScanW) * 3);
  for (int y = 0; y < kScanH; ++y) {
    ScanRow(y, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

void WriteJpeg(const std::string& path) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = kScanW;
  cinfo.image_height = kScanH;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kScanW) * 3);
  for (int y = 0; y < kScanH; ++y) {
    ScanRow(y, row);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
}

// The files and the printer, made once per run in a folder of its own.
struct Scans {
  std::filesystem::path Folder, Png, Jpeg, Printers300, Printers600;
  Scans() {
    std::string pattern = (std::filesystem::temp_directory_path() / "harbor-bench-pictures-XXXXXX").string();
    Folder = mkdtemp(pattern.data());
    Png = Folder / "scan.png";
    Jpeg = Folder / "scan.jpg";
    Printers300 = Folder / "printers-300.txt";
    Printers600 = Folder / "printers-600.txt";
    WritePng(Png.string());
    WriteJpeg(Jpeg.string());
    // A4, sizes in printer pixels.
    const std::string jobs = (Folder / "jobs").string();
    std::ofstream(Printers300) << "[printer]\nname = Bench 300\ndefault = yes\ndpi = 300 300\ndevmode-size = 300\n"
                                  "paper = 9 \"A4\" 2480 3508 35 35 35 35\nbin = 7 \"Auto\"\njobs = " << jobs << "\n";
    std::ofstream(Printers600) << "[printer]\nname = Bench 600\ndefault = yes\ndpi = 600 600\ndevmode-size = 300\n"
                                  "paper = 9 \"A4\" 4961 7016 71 71 71 71\nbin = 7 \"Auto\"\njobs = " << jobs << "\n";
  }
  ~Scans() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

const Scans& Files() {
  static const Scans scans;
  return scans;
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

// Runs work in a child and gives the most resident memory it took in MB: the child's peak
// less what it had when it started (the parent's pages it shares), the peak being reset then.
double ChildPeakMb(const std::function<void()>& work) {
  malloc_trim(0);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long start = StatusKb("VmRSS");
    long peak = -1;
    try {
      work();
      peak = StatusKb("VmHWM") - start;
    } catch (...) {
    }
    (void)!write(fds[1], &peak, sizeof peak);
    _exit(0);
  }
  close(fds[1]);
  long peak = -1;
  if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return peak < 0 ? -1 : static_cast<double>(peak) / 1024;
}

void DrawOnPage(const std::filesystem::path& file, const std::filesystem::path& printers) {
  setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
  setenv("HARBOR_VIRTUAL_PRINTERS", printers.c_str(), 1);
  ResetPrinterForTests();
  std::unique_ptr<TzxPrev> prev(Create<TzxPrev>(nullptr));
  prev->BeginDoc();
  prev->StretchDrawPict(0, prev->ViewWidth(), 0, prev->ViewHeight(), true, Utf8ToString(file.string()));
  prev->EndDoc();
  benchmark::DoNotOptimize(prev->GetMetaImage(1));
}

void DecodeFull(const std::filesystem::path& file) {
  const gdi::Picture p = gdi::LoadPictureFile(Utf8ToString(file.string()));
  benchmark::DoNotOptimize(p.Image.Bits().data());
}

// The whole of a page's life: decoding, recording, ending the document and making the page's
// image for display, on a 300-dpi and a 600-dpi printer.
void BM_ScanOnA4Page(benchmark::State& state, const std::filesystem::path* (*which)()) {
  const std::filesystem::path& file = *which();
  double page300 = 0, page600 = 0, full = 0;
  for (auto _ : state) {
    page300 = ChildPeakMb([&] { DrawOnPage(file, Files().Printers300); });
    page600 = ChildPeakMb([&] { DrawOnPage(file, Files().Printers600); });
    full = ChildPeakMb([&] { DecodeFull(file); });
  }
  state.counters["page_300dpi_peak_MB"] = page300;
  state.counters["page_600dpi_peak_MB"] = page600;
  state.counters["full_decode_peak_MB"] = full;
  state.counters["ratio_300"] = full > 0 ? page300 / full : 0;
  state.counters["ratio_600"] = full > 0 ? page600 / full : 0;
}

const std::filesystem::path* PngFile() { return &Files().Png; }
const std::filesystem::path* JpegFile() { return &Files().Jpeg; }

BENCHMARK_CAPTURE(BM_ScanOnA4Page, png, PngFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanOnA4Page, jpeg, JpegFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

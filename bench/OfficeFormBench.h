#pragma once
// The set-up the office host forms' benchmarks share: one toolkit application on the X server
// of DISPLAY with a windowed office whose profiles lie in a folder of the run's own, copies of
// a sample file in that folder, and a main that ends the run before the toolkit's statics go.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/officeserver/OfficeConnection.h"
#include "platform/vcl/forms/Forms.h"

namespace officeformbench {

namespace fs = std::filesystem;

inline fs::path TempDir(const std::string& stem) {
  std::string t = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (!::mkdtemp(t.data())) std::abort();
  return t;
}

class Run {
 public:
  // `sample`: the file of the samples folder that Sample copies.
  Run(const std::string& stem, std::string sample) : Dir(TempDir(stem)), FSample(std::move(sample)) {
    if (!Ok) return;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("HARBOR_PRINTER_BACKEND", "none", 0);
    InitVisualApplication();
    TOfficeOptions o;
    o.Headless = false;
    o.ProfileRoot = Utf8ToString((Dir / "profiles").string());
    SetOfficeOptions(o);
  }
  void End() {
    if (Ok) DoneVisualApplication();
    Ok = false;
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  // A fresh copy of the sample under `name`.
  String Sample(const char* name) const {
    const fs::path p = Dir / name;
    fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / FSample, p, fs::copy_options::overwrite_existing);
    return Utf8ToString(p.string());
  }

  fs::path Dir;
  bool Ok = std::getenv("DISPLAY") != nullptr;

 private:
  std::string FSample;
};

inline int Main(int argc, char** argv, Run& run) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  run.End();
  return 0;
}

}  // namespace officeformbench

/*
 * Gives each preview test a temporary folder of its own, printers described by text in that
 * folder, and ways to look at the results as files or pixels. A test normally picks its printer
 * first through the fixture, which writes the description, points the environment at it and resets
 * the printer. It then records and prints a preview and lists the job files. Pages can also be
 * checked without printing: a metafile is played into an image, whose pixels are read singly or
 * searched for a bounding box with a colour predicate.
 */
#pragma once
// Shared pieces of the preview engine's tests: virtual printers described in a file of each
// test's own, the jobs they print read back as PDF, and page images played into pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/RenderTargets.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Printers.h"
#include "preview/zxPrev.h"
#include "printer/zxSetPrinter.h"
#include "tests/preview/FullDisk.h"

namespace preview_test {

// The sample form's printer: A4 at 720 dpi, strips of 85 pixels and 395 at the bottom.
inline std::string Epson(const std::string& jobs, const std::string& name = "EPSON PM-3300C",
                         const std::string& bins = "bin = 7 \"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ\"\nbin = 4 \"手差し\"\n",
                         bool isDefault = true) {
  // A paper line holds number, name, width, height and the left, top, right and bottom margins in
  // pixels: 5950 at 720 dpi is 209.9 mm. The bins text must end in a newline, because the jobs
  // line follows it directly.
  return "[printer]\n"
         "name = " + name + "\n"
         "default = " + (isDefault ? "yes" : "no") + "\n"
         "dpi = 720 720\n"
         "devmode-size = 578\n"
         "paper = 9 \"A4 210 x 297 mm\" 5950 8417 85 85 85 395\n"
         "paper = 13 \"B5 (JIS) 182 x 257 mm\" 5159 7285 85 85 85 395\n" +
         bins + "jobs = " + jobs + "\n";
}

// A printer with one paper of the given geometry (pixels at 720 dpi).
inline std::string Sheet(const std::string& jobs, const std::string& name, int w, int h, int left, int top, int right,
                         int bottom) {
  // Not the default printer, so its text can be joined with Epson() in one description and the
  // printer then chosen by name.
  return "[printer]\nname = " + name + "\ndefault = no\ndpi = 720 720\ndevmode-size = 300\npaper = 9 \"Sheet\" " +
         std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(left) + " " + std::to_string(top) + " " +
         std::to_string(right) + " " + std::to_string(bottom) + "\nbin = 7 \"Auto\"\njobs = " + jobs + "\n";
}

inline std::unique_ptr<TzxPrev> MakePreview() { return std::unique_ptr<TzxPrev>(Create<TzxPrev>(nullptr)); }

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a literal, since mkdtemp writes the final name over the X's.
    char pattern[] = "/tmp/harbor-preview-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
    // Message boxes are recorded and answered with 1 at once, so no test waits for a user.
    Application()->SetMessageBoxHandler([this](const TMessageBoxRequest& r) {
      Messages.push_back(r);
      return 1;
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so it must be gone before the fixture is destroyed.
    Application()->SetMessageBoxHandler(nullptr);
    ResetPrinterForTests();
    std::error_code ec;
    std::filesystem::remove_all(FFolder, ec);
  }

  std::string Jobs() const { return (FFolder / "jobs").string(); }

  void UsePrinters(const std::string& description) {
    // The counter gives each call a new file, printers-1.txt, then printers-2.txt, so a test can
    // change printers midway.
    const std::filesystem::path file = FFolder / ("printers-" + std::to_string(++FFiles) + ".txt");
    // The temporary stream closes at the end of this statement, so the description is complete on
    // disk before the reset below.
    std::ofstream(file) << description;
    setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
    setenv("HARBOR_VIRTUAL_PRINTERS", file.c_str(), 1);
    ResetPrinterForTests();
  }
  void UseEpson() { UsePrinters(Epson(Jobs())); }
  void UseNoPrinter() {
    setenv("HARBOR_PRINTER_BACKEND", "none", 1);
    unsetenv("HARBOR_VIRTUAL_PRINTERS");
    ResetPrinterForTests();
  }

  // The job files in the order they were printed.
  std::vector<std::filesystem::path> JobFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, a jobs folder that does not exist gives an empty list and no exception.
    for (const auto& e : std::filesystem::directory_iterator(Jobs(), ec))
      if (e.path().extension() == ".pdf") files.push_back(e.path());
    // Sorts by the number that starts the name: as text, 10-a.pdf would come before 2-a.pdf. A PDF
    // whose name has no leading number makes stoi throw.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
      return std::stoi(a.filename().string()) < std::stoi(b.filename().string());
    });
    return files;
  }

  const std::filesystem::path& Folder() const { return FFolder; }
  String FileName(const std::string& name) const { return Utf8ToString((FFolder / name).string()); }

  std::vector<TMessageBoxRequest> Messages;

 private:
  std::filesystem::path FFolder;
  int FFiles = 0;
};

// A page image played into an image at `scale` pixels per page unit.
struct PageRaster {
  std::unique_ptr<gdi::ImageTarget> Target;
  double Scale = 1;
  std::uint32_t At(int x, int y) const {
    // Samples the middle of the page unit: at scale 2, unit 3 covers pixels 6 and 7, and 3.5 * 2
    // reads pixel 7.
    return Target->Pixel(static_cast<int>((x + 0.5) * Scale), static_cast<int>((y + 0.5) * Scale));
  }
};
inline PageRaster Rasterise(TMetafile& image, int viewWidth, int viewHeight, double scale = 1) {
  PageRaster r;
  r.Scale = scale;
  const int w = static_cast<int>(viewWidth * scale + 0.5), h = static_cast<int>(viewHeight * scale + 0.5);
  r.Target = std::make_unique<gdi::ImageTarget>(w, h);
  const RECT all = Rect(0, 0, w, h);
  PlayEnhMetaFile(r.Target->DC(), image.Handle(), &all);
  return r;
}

// Bounding box in page units (rounded outwards) of the pixels, inside `within` (page units),
// for which `match` holds; empty when none does.
template <class Match>
TRect InkBox(const PageRaster& r, Match match, TRect within = {0, 0, INT32_MAX / 4, INT32_MAX / 4}) {
  const int w = r.Target->Width(), h = r.Target->Height(), stride = r.Target->Stride();
  const int x0 = std::max(0, static_cast<int>(within.Left * r.Scale));
  const int y0 = std::max(0, static_cast<int>(within.Top * r.Scale));
  // The minimum is taken in double before the cast, so the huge default window shrinks to the
  // image and cannot overflow int.
  const int x1 = static_cast<int>(std::min<double>(w, within.Right * r.Scale));
  const int y1 = static_cast<int>(std::min<double>(h, within.Bottom * r.Scale));
  const std::uint32_t* data = r.Target->Data();
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (match(data[static_cast<std::size_t>(y) * stride + x] & 0xFFFFFF)) {
        left = std::min(left, x);
        top = std::min(top, y);
        // Right and bottom are one past the last matching pixel, and -1 still means that none
        // matched.
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  if (right < 0) return {};
  // At scale 2, matching pixels 5 to 8 give left 5 and right 9, which become page units 2 and 5.
  return {static_cast<int>(left / r.Scale), static_cast<int>(top / r.Scale), static_cast<int>(std::ceil(right / r.Scale)),
          static_cast<int>(std::ceil(bottom / r.Scale))};
}

inline bool IsDark(std::uint32_t rgb) {
  // All three channels must be below 128, so pure red does not count as dark.
  return ((rgb >> 16) & 0xFF) < 128 && ((rgb >> 8) & 0xFF) < 128 && (rgb & 0xFF) < 128;
}
// Close to a TColor (0x00BBGGRR) given as the image's 0x00RRGGBB.
inline bool Near(std::uint32_t rgb, TColor color, int tolerance = 8) {
  // System colours such as clBtnFace are resolved to real channel values first; red is then the
  // low byte here but the high one in the image's pixel.
  const COLORREF c = ColorToRGB(color);
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  return std::abs(r - GetRValue(c)) <= tolerance && std::abs(g - GetGValue(c)) <= tolerance &&
         std::abs(b - GetBValue(c)) <= tolerance;
}

}  // namespace preview_test

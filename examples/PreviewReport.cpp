// Records a three-page report through the preview engine, prints it on a virtual printer
// (whose jobs are PDF files) and writes each page image as a PNG, then says where they went.
//
//   example_preview_report [output folder]     (default: a new folder under /tmp)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/gdi/RenderTargets.h"
#include "preview/zxPrev.h"

namespace {

// One virtual printer: A4 at 600 dpi with 4.2 mm unprintable strips, jobs into `jobs`.
void DescribePrinter(const std::filesystem::path& file, const std::filesystem::path& jobs) {
  std::ofstream out(file);
  out << "[printer]\n"
         "name = Harbor Virtual Printer\n"
         "default = yes\n"
         "dpi = 600 600\n"
         "paper = 9 \"A4 210 x 297 mm\" 4960 7016 100 100 100 100\n"
         "bin = 7 \"Auto\"\n"
         "jobs = " << jobs.string() << "\n";
}

void DrawPage(TzxPrev& prev, int page, int pages) {
  prev.FontName(u"IPAGothic");
  prev.FontSize(18);
  prev.TextOutCT(prev.PaperWidth() / 2, 150, u"月次売上報告書");
  prev.FontSize(10.5);
  prev.TextOutRT(1950, 260, u"2026年12月 第" + IntToStr(page) + u"部");

  // A table of ten rows: item, quantity, amount.
  prev.PenWidth(3);
  prev.RectLine(150, 1950, 400, 1300);
  prev.PenWidth(0);
  for (int row = 1; row < 10; ++row) prev.Line(150, 1950, 400 + row * 90, 400 + row * 90);
  prev.Line(1100, 1100, 400, 1300);
  prev.Line(1500, 1500, 400, 1300);
  prev.BrushStyle(bsSolid);
  prev.BrushColor(clSilver);
  prev.FillRect(151, 1949, 401, 489);
  prev.TextRectCC(150, 1100, 400, 490, u"品　名");
  prev.TextRectCC(1100, 1500, 400, 490, u"数量");
  prev.TextRectCC(1500, 1950, 400, 490, u"金額");
  for (int row = 1; row < 10; ++row) {
    const int top = 400 + row * 90;
    const int n = (page - 1) * 9 + row;
    prev.TextRectLC(170, 1100, top, top + 90, u"商品 " + IntToStr(n));
    prev.TextRectRC(1100, 1480, top, top + 90, IntToStr(n * 3));
    prev.TextRectRC(1500, 1930, top, top + 90, u"¥" + IntToStr(n * 1250));
  }
  prev.BrushStyle(bsClear);
  prev.PenColor(clNavy);
  prev.Circle(1800, 1600, 200);
  prev.TextOutCC(1800, 1600, u"検印");
  prev.PenColor(clBlack);
  prev.TextOutCB(prev.PaperWidth() / 2, 2800, IntToStr(page) + u" / " + IntToStr(pages));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::filesystem::path folder;
    if (argc > 1) {
      folder = argv[1];
      std::filesystem::create_directories(folder);
    } else {
      char pattern[] = "/tmp/harbor-report-XXXXXX";
      if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
      folder = pattern;
    }
    const std::filesystem::path printers = folder / "printers.txt";
    DescribePrinter(printers, folder / "jobs");
    setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
    setenv("HARBOR_VIRTUAL_PRINTERS", printers.c_str(), 1);

    const std::unique_ptr<TzxPrev> prev(Create<TzxPrev>(nullptr));
    prev->SetTitle(u"月次売上報告書");
    const int pages = 3;
    prev->BeginDoc();
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) prev->NewPage();
      DrawPage(*prev, page, pages);
    }
    prev->EndDoc();

    prev->Print();
    for (const auto& job : std::filesystem::directory_iterator(folder / "jobs"))
      std::printf("PDF:  %s\n", job.path().c_str());

    // The preview's view of each page: 1 pixel per 0.2 mm, with the paper colour.
    for (int page = 1; page <= prev->PageCount(); ++page) {
      TMetafile* image = prev->GetMetaImage(page);
      const int w = prev->ViewWidth() / 2, h = prev->ViewHeight() / 2;
      gdi::ImageTarget target(w, h);
      const RECT all = Rect(0, 0, w, h);
      PlayEnhMetaFile(target.DC(), image->Handle(), &all);
      const std::filesystem::path png = folder / ("page-" + std::to_string(page) + ".png");
      target.SavePng(png.string());
      std::printf("PNG:  %s\n", png.c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example_preview_report: %s\n", e.what());
    return 1;
  }
}

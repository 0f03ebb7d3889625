#pragma once
// Printed jobs read back with poppler: pages, sheet size, text with its boxes, and where dark
// marks lie on the sheet, measured on a finely rendered crop.
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace preview_test {

constexpr double kMmPerPt = 25.4 / 72;

class PdfJob {
 public:
  explicit PdfJob(const std::filesystem::path& file) : FDoc(poppler::document::load_from_file(file.string())) {}
  bool Valid() const { return FDoc != nullptr; }
  int Pages() const { return FDoc ? FDoc->pages() : 0; }

  // Sheet size in millimetres.
  std::pair<double, double> SheetMm(int page) const {
    std::unique_ptr<poppler::page> p(FDoc->create_page(page));
    const poppler::rectf r = p->page_rect();
    return {r.width() * kMmPerPt, r.height() * kMmPerPt};
  }

  struct Word {
    std::string Text;
    double Left, Top, Right, Bottom;  // millimetres from the sheet's top-left corner
  };
  std::vector<Word> Words(int page) const {
    std::unique_ptr<poppler::page> p(FDoc->create_page(page));
    std::vector<Word> out;
    for (const poppler::text_box& b : p->text_list()) {
      const poppler::byte_array utf8 = b.text().to_utf8();
      const poppler::rectf r = b.bbox();
      out.push_back({std::string(utf8.begin(), utf8.end()), r.left() * kMmPerPt, r.top() * kMmPerPt,
                     r.right() * kMmPerPt, r.bottom() * kMmPerPt});
    }
    return out;
  }
  std::optional<Word> FindWord(int page, const std::string& text) const {
    for (const Word& w : Words(page))
      if (w.Text == text) return w;
    return std::nullopt;
  }

  // The box (millimetres from the sheet's corner) of the dark pixels inside the given window
  // of the sheet, rendered at dpi; nullopt when the window holds none.
  struct Box {
    double Left, Top, Right, Bottom;
  };
  std::optional<Box> DarkBox(int page, double leftMm, double topMm, double widthMm, double heightMm,
                             double dpi = 1440) const {
    std::unique_ptr<poppler::page> p(FDoc->create_page(page));
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, false);
    const double pxPerMm = dpi / 25.4;
    const int x0 = static_cast<int>(leftMm * pxPerMm), y0 = static_cast<int>(topMm * pxPerMm);
    const int w = static_cast<int>(widthMm * pxPerMm), h = static_cast<int>(heightMm * pxPerMm);
    poppler::image img = renderer.render_page(p.get(), dpi, dpi, x0, y0, w, h);
    if (!img.is_valid()) return std::nullopt;
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
      const auto* row = reinterpret_cast<const unsigned char*>(img.const_data() + y * img.bytes_per_row());
      for (int x = 0; x < img.width(); ++x) {
        const unsigned char* px = row + 4 * x;  // B G R A
        if (px[0] < 128 && px[1] < 128 && px[2] < 128) {
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x + 1);
          bottom = std::max(bottom, y + 1);
        }
      }
    }
    if (right < 0) return std::nullopt;
    return Box{(x0 + left) / pxPerMm, (y0 + top) / pxPerMm, (x0 + right) / pxPerMm, (y0 + bottom) / pxPerMm};
  }

  // Counts the pixels of a page rendered at dpi for which match(r, g, b) holds.
  template <class Match>
  long CountPixels(int page, double dpi, Match match) const {
    std::unique_ptr<poppler::page> p(FDoc->create_page(page));
    poppler::page_renderer renderer;
    poppler::image img = renderer.render_page(p.get(), dpi, dpi);
    long n = 0;
    for (int y = 0; y < img.height(); ++y) {
      const auto* row = reinterpret_cast<const unsigned char*>(img.const_data() + y * img.bytes_per_row());
      for (int x = 0; x < img.width(); ++x)
        if (match(row[4 * x + 2], row[4 * x + 1], row[4 * x])) ++n;
    }
    return n;
  }

 private:
  std::unique_ptr<poppler::document> FDoc;
};

}  // namespace preview_test

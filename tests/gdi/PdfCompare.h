#pragma once
// Two PDF files of the same pages compared the way a reader meets them, through poppler: the
// words with their boxes (what `pdftotext -bbox` reports) and the pages rasterised by its
// Splash renderer (what pdftoppm draws).
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pdf_compare {

struct Word {
  std::string Text;
  double Left, Top, Right, Bottom;  // points
};

inline std::unique_ptr<poppler::document> Open(const std::string& file) {
  return std::unique_ptr<poppler::document>(poppler::document::load_from_file(file));
}

inline std::vector<Word> Words(poppler::document& doc, int page) {
  std::unique_ptr<poppler::page> p(doc.create_page(page));
  std::vector<Word> out;
  for (const poppler::text_box& b : p->text_list()) {
    const poppler::byte_array utf8 = b.text().to_utf8();
    const poppler::rectf r = b.bbox();
    out.push_back({std::string(utf8.begin(), utf8.end()), r.left(), r.top(), r.right(), r.bottom()});
  }
  return out;
}

// The share of pixels (0..1) of a page at dpi whose colour differs by more than a quarter of
// the range in any channel.
inline double PixelDifference(poppler::document& a, poppler::document& b, int page, double dpi = 150) {
  std::unique_ptr<poppler::page> pa(a.create_page(page)), pb(b.create_page(page));
  poppler::page_renderer r;
  r.set_render_hint(poppler::page_renderer::antialiasing, true);
  r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  const poppler::image ia = r.render_page(pa.get(), dpi, dpi), ib = r.render_page(pb.get(), dpi, dpi);
  if (!ia.is_valid() || !ib.is_valid() || ia.width() != ib.width() || ia.height() != ib.height()) return 1.0;
  long differing = 0;
  for (int y = 0; y < ia.height(); ++y) {
    const auto* ra = reinterpret_cast<const unsigned char*>(ia.const_data() + y * ia.bytes_per_row());
    const auto* rb = reinterpret_cast<const unsigned char*>(ib.const_data() + y * ib.bytes_per_row());
    for (int x = 0; x < ia.width(); ++x) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(ra[4 * x + c] - rb[4 * x + c]));
      if (d > 64) ++differing;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(ia.width()) * ia.height());
}

// The limits the writers are held to against each other. Cairo's glyph positions drift along a
// line: it positions each glyph assuming its scaled font's advance, while a reader advances by
// the font's /W widths, and drops corrections under 3/1000 em; over a 50-character Latin line
// that reaches 0.14 pt (ours sit on the laid-out positions, checked against the layout in
// PdfWriterTest). So a word may be off by kPositionPt plus kDriftPerPt of its distance from
// the start of its line.
constexpr double kPositionPt = 0.1;
constexpr double kDriftPerPt = 0.0005;
constexpr double kPixelShare = 0.005;

// Every page: the same words in the same order, each box within kPositionPt, and the rasters
// within kPixelShare. ours/reference: file names. Words in `startOnly` are held to their text
// and start: Cairo draws synthetic bold as Type 3 glyphs, whose boxes are the glyphs' ink.
inline void ExpectSamePages(const std::string& ours, const std::string& reference,
                            const std::vector<std::string>& startOnly = {}) {
  auto a = Open(ours), b = Open(reference);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->pages(), b->pages());
  for (int page = 0; page < a->pages(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const std::vector<Word> wa = Words(*a, page), wb = Words(*b, page);
    if (wa.size() != wb.size()) {
      // Say where the two part, which is what one needs to look at.
      std::size_t i = 0;
      while (i < wa.size() && i < wb.size() && wa[i].Text == wb[i].Text) ++i;
      ADD_FAILURE() << wa.size() << " words against " << wb.size() << "; from word " << i << ": \""
                    << (i < wa.size() ? wa[i].Text : "") << "\" against \"" << (i < wb.size() ? wb[i].Text : "")
                    << "\"";
      return;
    }
    double lineStart = 0, lineBottom = -1e9;
    for (std::size_t i = 0; i < wa.size(); ++i) {
      SCOPED_TRACE(wb[i].Text);
      EXPECT_EQ(wa[i].Text, wb[i].Text);
      if (std::fabs(wb[i].Bottom - lineBottom) > 0.5 || wb[i].Left < lineStart) {
        lineStart = wb[i].Left;
        lineBottom = wb[i].Bottom;
      }
      EXPECT_NEAR(wa[i].Left, wb[i].Left, kPositionPt + kDriftPerPt * (wb[i].Left - lineStart));
      if (std::find(startOnly.begin(), startOnly.end(), wb[i].Text) != startOnly.end()) continue;
      EXPECT_NEAR(wa[i].Right, wb[i].Right, kPositionPt + kDriftPerPt * (wb[i].Right - lineStart));
      EXPECT_NEAR(wa[i].Top, wb[i].Top, kPositionPt);
      EXPECT_NEAR(wa[i].Bottom, wb[i].Bottom, kPositionPt);
    }
    EXPECT_LE(PixelDifference(*a, *b, page), kPixelShare);
  }
}

}  // namespace pdf_compare

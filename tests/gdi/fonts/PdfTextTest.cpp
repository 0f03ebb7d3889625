// Text in printed output: it extracts from the PDF (Japanese and Latin, horizontal and vertical)
// and lands where the page units put it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <poppler-document.h>
#include <poppler-page.h>

#include "tests/gdi/fonts/FontFixtures.h"

namespace {

using fonttest::SelectedFont;

struct Word {
  std::string Text;
  double Left, Top, Right, Bottom;  // points, from the sheet's top-left corner
  int Rotation;
};

// Reads the text boxes of the first page only. A file that cannot be loaded records a test failure
// and gives an empty list, so the caller's lookups fail instead of crashing.
std::vector<Word> Words(const std::string& file) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file));
  EXPECT_TRUE(doc);
  std::vector<Word> out;
  if (!doc || doc->pages() < 1) return out;
  std::unique_ptr<poppler::page> page(doc->create_page(0));
  for (const poppler::text_box& b : page->text_list()) {
    const poppler::byte_array utf8 = b.text().to_utf8();
    const poppler::rectf r = b.bbox();
    out.push_back({std::string(utf8.begin(), utf8.end()), r.left(), r.top(), r.right(), r.bottom(), b.rotation()});
  }
  return out;
}

// First exact match, or null when there is none. The pointer goes into the vector passed in, so
// that vector must outlive it.
const Word* Find(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words)
    if (w.Text == text) return &w;
  return nullptr;
}

std::string AllText(const std::vector<Word>& words) {
  std::string s;
  for (const Word& w : words) s += w.Text + " ";
  return s;
}

// Page units are 0.1 mm, so a drawn coordinate of 200 is 20 mm, about 56.7 points.
constexpr double kPtPerMm = 72 / 25.4;

// A4 at 300 dpi in page units of 0.1 mm, as the page canvases record.
void PageUnits(HDC dc) {
  // The mode must be anisotropic before the extents are set, or they are ignored. 2100 units
  // become 2480 pixels: 210 mm at 300 dpi.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2100, 2970, nullptr);
  SetViewportExtEx(dc, 2480, 3508, nullptr);
}

class PdfText : public testing::Test {
 protected:
  // The process id and the test name keep test processes running at the same time from overwriting
  // each other's file.
  std::string FPath = (std::filesystem::temp_directory_path() /
                       ("harbor-fonts-" + std::to_string(::getpid()) + "-" +
                        testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf"))
                          .string();
  void TearDown() override { std::filesystem::remove(FPath); }
};

TEST_F(PdfText, HorizontalTextExtractsWhereItWasDrawn) {
  {
    gdi::PdfTarget pdf(FPath, gdi::PdfPageSetup{});
    HDC dc = pdf.DC();
    PageUnits(dc);
    SetBkMode(dc, TRANSPARENT);
    {
      SelectedFont f(dc, u"ＭＳ 明朝", -50);  // 5 mm
      TextOutW(dc, 200, 300, u"請求書", 3);
    }
    {
      SelectedFont f(dc, fonttest::Log(u"Arial", -40, FW_BOLD, ANSI_CHARSET));
      // The reference point becomes the right end of the baseline, so x = 1900 fixes the right
      // edge at 190 mm and y = 600 runs through the letters.
      SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
      TextOutW(dc, 1900, 600, u"Invoice", 7);
      SetTextAlign(dc, TA_LEFT | TA_TOP);
    }
    {
      SelectedFont f(dc, u"ＭＳ Ｐゴシック", -35);
      RECT r{200, 800, 1900, 900};
      // DrawTextW takes the & as a prefix that underlines the T and is not printed, which is why
      // the text is looked up below without it.
      DrawTextW(dc, u"合計金額(&T)", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    // The document is finished before it is read back, after the scoped fonts have been put back.
    pdf.Finish();
  }
  const std::vector<Word> words = Words(FPath);
  SCOPED_TRACE(AllText(words));
  const Word* ja = Find(words, "請求書");
  ASSERT_TRUE(ja);
  EXPECT_NEAR(ja->Left, 20 * kPtPerMm, 1.0);
  EXPECT_NEAR(ja->Right, 35 * kPtPerMm, 1.0);  // three em of 5 mm
  EXPECT_NEAR(ja->Top, 30 * kPtPerMm, 2.0);
  EXPECT_NEAR(ja->Bottom, 35 * kPtPerMm, 2.5);
  const Word* latin = Find(words, "Invoice");
  ASSERT_TRUE(latin);
  EXPECT_NEAR(latin->Right, 190 * kPtPerMm, 1.0);
  EXPECT_LT(latin->Top, 60 * kPtPerMm);
  EXPECT_GT(latin->Bottom, 60 * kPtPerMm);  // the baseline is inside the box
  const Word* total = Find(words, "合計金額(T)");
  ASSERT_TRUE(total);
  // The rectangle runs from 200 to 1900 and from 800 to 900, so its centre is at 1050 and 850
  // units: 105 mm across and 85 mm down.
  EXPECT_NEAR((total->Left + total->Right) / 2, 105 * kPtPerMm, 1.0);
  EXPECT_NEAR((total->Top + total->Bottom) / 2, 85 * kPtPerMm, 1.5);
}

TEST_F(PdfText, VerticalTextExtractsInReadingOrderDownTheColumn) {
  const std::u16string text = u"「縦書き」。ー";
  {
    gdi::PdfTarget pdf(FPath, gdi::PdfPageSetup{});
    HDC dc = pdf.DC();
    PageUnits(dc);
    SetBkMode(dc, TRANSPARENT);
    LOGFONTW lf = fonttest::Log(u"@ＭＳ 明朝", -60, FW_NORMAL, SHIFTJIS_CHARSET);
    // Tenths of a degree: 2700 turns the baseline to run down the page, while the @ face supplies
    // the glyphs for vertical writing.
    lf.lfEscapement = lf.lfOrientation = 2700;
    SelectedFont f(dc, lf);
    // The column's right edge at 150 mm: with the baseline turned downwards, the cell lies to
    // the left of the reference point.
    TextOutW(dc, 1500, 300, text.data(), static_cast<int>(text.size()));
    pdf.Finish();
  }
  const std::vector<Word> words = Words(FPath);
  SCOPED_TRACE(AllText(words));
  // The boxes are joined in the order poppler returns them, so the comparison checks reading order
  // as well as the characters, however they are split into words.
  std::string joined;
  const Word* first = nullptr;
  // The limits start beyond any position on the sheet, so the first box replaces all four.
  double top = 1e9, bottom = -1e9, left = 1e9, right = -1e9;
  for (const Word& w : words) {
    joined += w.Text;
    if (!first) first = &w;
    top = std::min(top, w.Top);
    bottom = std::max(bottom, w.Bottom);
    left = std::min(left, w.Left);
    right = std::max(right, w.Right);
  }
  EXPECT_EQ(joined, "「縦書き」。ー");
  ASSERT_TRUE(first);
  EXPECT_NEAR(top, 30 * kPtPerMm, 2.0);
  EXPECT_NEAR(bottom, (30 + 7 * 6) * kPtPerMm, 3.0);  // seven characters of 6 mm
  EXPECT_LE(right, 150 * kPtPerMm + 1.0);
  EXPECT_GE(left, (150 - 6.7) * kPtPerMm - 1.0);
}

}  // namespace

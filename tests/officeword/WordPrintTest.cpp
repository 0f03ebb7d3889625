// Printing as the Word host does it, on the private scheduler's PDF printer: the macro
// object's FilePrintSetup, a page range by name, and the first header left out and brought
// back by Undo. Checked by the pages that come out.
#include <cups/cups.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "tests/officeword/WordFixture.h"

using namespace wordtest;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::set<std::string> PdfOutputs() {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(Env("HARBOR_CUPS_PDF_OUT"), ec))
    if (e.path().extension() == ".pdf") files.insert(e.path().string());
  return files;
}

// The new output whose name holds title, once the printer has no job left (a generous limit:
// this waits for the print system, it measures nothing).
std::string NewPdf(const std::set<std::string>& before, const std::string& title) {
  for (int i = 0; i < 600; ++i) {
    int active = 0;
    if (http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr)) {
      cups_job_t* jobs = nullptr;
      active = cupsGetJobs2(http, &jobs, "PDF", 0, CUPS_WHICHJOBS_ACTIVE);
      cupsFreeJobs(active, jobs);
      httpClose(http);
    }
    if (active == 0)
      for (const std::string& f : PdfOutputs())
        if (!before.count(f) && fs::path(f).filename().string().find(title) != std::string::npos) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// The printed pages, as ink per row of the sheet. The PDF printer's conversion keeps no text
// that can be read back, so pages are told apart by where they carry ink: the header band
// (2.0-2.4 cm from the top of the form's pages), and the body below its first line.
struct Printed {
  int Pages = 0;
  std::vector<std::vector<bool>> Ink;  // per page, per row of kDpi
  static constexpr double kDpi = 50;
  bool InkBetween(int page, double fromCm, double toCm) const {
    const auto& rows = Ink[static_cast<std::size_t>(page)];
    for (std::size_t y = 0; y < rows.size(); ++y) {
      const double cm = static_cast<double>(y) / kDpi * 2.54;
      if (cm >= fromCm && cm <= toCm && rows[y]) return true;
    }
    return false;
  }
  bool Header(int page) const { return InkBetween(page, 1.95, 2.45); }
  // Ink below the first body line: the pages of the form with more than one line.
  bool MoreThanOneLine(int page) const { return InkBetween(page, 3.2, 29.7); }
};
Printed ReadPdf(const std::string& file) {
  Printed p;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file));
  if (!doc) return p;
  p.Pages = doc->pages();
  poppler::page_renderer renderer;
  for (int i = 0; i < p.Pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    poppler::image img = renderer.render_page(page.get(), Printed::kDpi, Printed::kDpi);
    std::vector<bool> rows(static_cast<std::size_t>(img.height()), false);
    for (int y = 0; y < img.height(); ++y) {
      const auto* line = reinterpret_cast<const unsigned char*>(img.const_data()) + static_cast<std::ptrdiff_t>(y) * img.bytes_per_row();
      for (int x = 0; x < img.width() && !rows[static_cast<std::size_t>(y)]; ++x) {
        const unsigned char* px = line + x * 4;  // ARGB32: blue, green, red, alpha
        if (px[0] + px[1] + px[2] < 3 * 128) rows[static_cast<std::size_t>(y)] = true;
      }
    }
    p.Ink.push_back(std::move(rows));
  }
  return p;
}

class WordPrintTest : public WordTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("HARBOR_CUPS_PDF_OUT").empty()) << "the private CUPS scheduler of scripts/test is not running";
    WordTest::SetUp();
    // Print jobs are named after the document: letters and digits only, so that the PDF
    // printer keeps the name in its file name.
    Title = "wordprint" + std::to_string(::getpid()) + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Doc->SaveAsFilter(File(Title + ".odt"), u"writer8");
  }
  // The host's wdfWordPrintOut: printer through the macro object, header step, PrintOut by
  // name with the page range as text, Undo.
  std::string PrintPages(int from, int to, bool header, int copies = 1, bool collate = true) {
    const auto before = PdfOutputs();
    OleVariant app = App.Application();
    app.Get(u"WordBasic").Invoke(u"FilePrintSetup", {}, {{u"Printer", u"PDF"}, {u"DoNotSetAsSysDefault", 1}});
    if (!header) Doc->Sections()->Item(1)->Headers()->Item(Word::wdHeaderFooterPrimary)->Range()->Delete();
    OleVariant doc = app.Get(u"ActiveDocument");
    doc.Invoke(u"PrintOut", {}, {{u"Background", true}, {u"Append", false}, {u"Range", 3}, {u"From", IntToStr(from)},
                                 {u"To", IntToStr(to)}, {u"Copies", IntToStr(copies)}, {u"Collate", collate}});
    if (!header) Doc->Undo(1);
    return NewPdf(before, Title);
  }
  std::string Title;
};

}  // namespace

TEST_F(WordPrintTest, PageRangeWithTheHeader) {
  Doc->SetSaved(true);
  const std::string file = PrintPages(2, 3, true);
  ASSERT_FALSE(file.empty()) << "no PDF from the PDF printer";
  // Choosing the printer is no change of the document.
  EXPECT_TRUE(Doc->Saved());
  EXPECT_EQ(App.ActivePrinter(), u"PDF");
  const Printed p = ReadPdf(file);
  ASSERT_EQ(p.Pages, 2);
  // Pages 2 and 3: the second page printed is the one-line last page.
  EXPECT_TRUE(p.MoreThanOneLine(0));
  EXPECT_FALSE(p.MoreThanOneLine(1));
  EXPECT_TRUE(p.Header(0));
  EXPECT_TRUE(p.Header(1));
}

TEST_F(WordPrintTest, HeaderLeftOutAndBroughtBackByUndo) {
  const std::string file = PrintPages(1, 2, false);
  ASSERT_FALSE(file.empty()) << "no PDF from the PDF printer";
  const Printed p = ReadPdf(file);
  ASSERT_EQ(p.Pages, 2);
  EXPECT_TRUE(p.MoreThanOneLine(0));
  EXPECT_TRUE(p.MoreThanOneLine(1));
  EXPECT_FALSE(p.Header(0));
  EXPECT_FALSE(p.Header(1));
  // The document has its header again, and prints it again.
  EXPECT_EQ(Doc->Sections()->Item(1)->Headers()->Item(1)->Range()->Text(), u"HEADER-TEXT");
  auto saved = SavedCopy();
  EXPECT_EQ(HeaderText(*saved), "HEADER-TEXT");
  // A new name: the PDF printer names its files after the job.
  Title += "again";
  Doc->SaveAsFilter(File(Title + ".odt"), u"writer8");
  const std::string again = PrintPages(3, 3, true);
  ASSERT_FALSE(again.empty());
  const Printed q = ReadPdf(again);
  ASSERT_EQ(q.Pages, 1);
  EXPECT_TRUE(q.Header(0));
  EXPECT_FALSE(q.MoreThanOneLine(0));
}

// Copies of pages 2-3 (the long page 2, the one-line page 3): collated they come as sets,
// otherwise each page's copies together.
TEST_F(WordPrintTest, CopiesCollatedAndNot) {
  struct Case {
    bool Collate;
    std::vector<bool> Long;  // per printed page: page 2 (true) or page 3
  };
  for (const Case& c : {Case{true, {true, false, true, false}}, Case{false, {true, true, false, false}}}) {
    Title += c.Collate ? "c" : "u";
    Doc->SaveAsFilter(File(Title + ".odt"), u"writer8");
    const std::string file = PrintPages(2, 3, true, 2, c.Collate);
    ASSERT_FALSE(file.empty()) << "no PDF from the PDF printer, collate " << c.Collate;
    const Printed p = ReadPdf(file);
    ASSERT_EQ(p.Pages, 4) << "collate " << c.Collate;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p.MoreThanOneLine(i), c.Long[static_cast<std::size_t>(i)]) << "collate " << c.Collate << ", page " << i;
      EXPECT_TRUE(p.Header(i)) << i;
    }
  }
}

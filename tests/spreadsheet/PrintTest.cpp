// Printing the active sheet to the private scheduler's PDF printer (scripts/test starts it):
// checked by the pages that come out.
#include <chrono>
#include <set>
#include <thread>

#include "tests/preview/PdfReadback.h"
#include "tests/spreadsheet/ExcelFixture.h"

namespace excel_test {
namespace {

std::string Env(const char* n) {
  const char* v = std::getenv(n);
  return v ? v : "";
}

std::set<fs::path> PdfsIn(const fs::path& dir) {
  std::set<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.path().extension() == ".pdf") out.insert(e.path());
  return out;
}

// What came out: the pages, and the width of what is drawn on each page's body (between the
// header and the footer). The PDF printer's files carry no readable text (the fonts lose their
// character map on the way), so the pages are told apart by their drawing: the report's grid
// spans columns A to G (156 mm), the quarter totals on the year's second page A to C (68 mm).
struct Printed {
  int Pages = 0;
  std::vector<double> BodyWidthMm;
};

class PrintTest : public ExcelTest {
 protected:
  void SetUp() override {
    Out = Env("HARBOR_CUPS_PDF_OUT");
    ASSERT_FALSE(Out.empty()) << "HARBOR_CUPS_PDF_OUT is not set: run the tests through scripts/test, which starts "
                                 "the private print scheduler";
    ExcelTest::SetUp();
    // Jobs are named after the document: a name of this test's own tells its jobs from those
    // of tests running beside it.
    Stem = testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path own = Dir / (Stem + ".xls");
    fs::rename(Sample, own);
    Sample = own;
    Before = PdfsIn(Out);
  }
  // The job the scheduler wrote since the test began; none when nothing was printed. The PDF
  // printer needs a moment to write it; a job that never comes shows as none.
  std::optional<Printed> NextJob(bool expectOne) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(expectOne ? 60 : 8);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& p : PdfsIn(Out)) {
        if (Before.count(p) || p.filename().string().find(Stem) == std::string::npos) continue;
        preview_test::PdfJob pdf(p);
        if (!pdf.Valid()) continue;  // still being written
        Before.insert(p);
        Printed r;
        r.Pages = pdf.Pages();
        for (int i = 0; i < r.Pages; ++i) {
          auto box = pdf.DarkBox(i, 0, 25, 210, 240, 100);
          r.BodyWidthMm.push_back(box ? box->Right - box->Left : 0);
        }
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }
  fs::path Out;
  std::string Stem;
  std::set<fs::path> Before;
};

TEST_F(ExcelTest, PageCountOfEachSheet) {
  auto book = OpenSample();
  auto sheets = book->Worksheets();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(sheets->Item(OleVariant(i))->PageCount(), 1) << i;
  EXPECT_EQ(sheets->Item(S(u"年度計"))->PageCount(), 2);
  sheets->Item(S(u"年度計"))->Activate();
  EXPECT_EQ((*App)->ExecuteExcel4Macro(u"GET.DOCUMENT(50)").AsInteger(), 2);
  EXPECT_EQ((*App)->ExecuteExcel4Macro(u"GET.DOCUMENT(50, \"第２四半期\")").AsInteger(), 1);
  EXPECT_THROW((*App)->ExecuteExcel4Macro(u"GET.CELL(1)"), EOleSysError);
}

TEST_F(PrintTest, PrintsTheChosenPagesOfTheActiveSheet) {
  auto book = OpenSample();
  auto year = book->Worksheets()->Item(S(u"年度計"));
  year->Activate();
  year->PrintOut(OleVariant(2), OleVariant(2), OleVariant(1), OleVariant(false), S(u"PDF"));
  auto job = NextJob(true);
  ASSERT_TRUE(job);
  ASSERT_EQ(job->Pages, 1);
  EXPECT_NEAR(job->BodyWidthMm[0], 68, 6) << "page 2 of the year total holds the quarter totals";

  // The whole sheet: its two pages, nothing of the other sheets.
  year->PrintOut();
  job = NextJob(true);
  ASSERT_TRUE(job);
  ASSERT_EQ(job->Pages, 2);
  EXPECT_NEAR(job->BodyWidthMm[0], 156, 8);
  EXPECT_NEAR(job->BodyWidthMm[1], 68, 6);
}

TEST_F(PrintTest, ARangePastTheSheetPrintsNothing) {
  auto book = OpenSample();
  auto q1 = book->Worksheets()->Item(OleVariant(1));
  q1->Activate();
  q1->PrintOut(OleVariant(2), OleVariant(3));
  EXPECT_FALSE(NextJob(false)) << "a page past the sheet's end must not print (not even a blank page)";
  // And the workbook still prints afterwards.
  q1->PrintOut(OleVariant(1), OleVariant(1));
  auto job = NextJob(true);
  ASSERT_TRUE(job);
  ASSERT_EQ(job->Pages, 1);
  EXPECT_NEAR(job->BodyWidthMm[0], 156, 8);
}

TEST_F(ExcelTest, PrintToFileWritesThePagesThere) {
  auto book = OpenSample();
  auto year = book->Worksheets()->Item(S(u"年度計"));
  const fs::path out = Dir / "year.prn";
  year->PrintOut(OleVariant(), OleVariant(), OleVariant(1), OleVariant(false), OleVariant(), OleVariant(true), OleVariant(true),
                 OleVariant(U(out)));
  ASSERT_TRUE(fs::exists(out));
  EXPECT_GT(fs::file_size(out), 1000u);
  EXPECT_THROW(year->PrintOut(OleVariant(), OleVariant(), OleVariant(), OleVariant(), OleVariant(), OleVariant(true)), EOleSysError);
}

// Two copies of the year total's two pages (the grid of A to G, then the quarter totals):
// collated as sets, otherwise each page's copies together.
TEST_F(PrintTest, CopiesOfASheetCollatedAndNot) {
  auto book = OpenSample();
  auto year = book->Worksheets()->Item(S(u"年度計"));
  struct Case {
    bool Collate;
    std::vector<double> Widths;
  };
  for (const Case& c : {Case{true, {156, 68, 156, 68}}, Case{false, {156, 156, 68, 68}}}) {
    year->PrintOut(OleVariant(1), OleVariant(2), OleVariant(2), OleVariant(false), S(u"PDF"), OleVariant(), OleVariant(c.Collate));
    auto job = NextJob(true);
    ASSERT_TRUE(job) << "collate " << c.Collate;
    ASSERT_EQ(job->Pages, 4) << "collate " << c.Collate;
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(job->BodyWidthMm[static_cast<std::size_t>(i)], c.Widths[static_cast<std::size_t>(i)], 8)
          << "collate " << c.Collate << ", page " << i;
  }
}

}  // namespace
}  // namespace excel_test

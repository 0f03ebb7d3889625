// Printing from the word-processor host form on the private scheduler's PDF printer (scripts/
// test), under Xvfb: page ranges in either order, a range past the last page, the header left
// out, copies collated and not (through the form's print call and through its print command
// with the print dialog). Checked on the PDF files the printer writes, read back with poppler.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "office/zxWordEx.h"
#include "platform/vcl/Printers.h"
#include "tests/office/PdfOutputs.h"
#include "tests/officeserver/OfficeFixture.h"

namespace {

namespace fs = std::filesystem;

using namespace pdfout;

// A printed page as the rows of the sheet that carry ink (at kDpi), and the rows with ink in
// the top band (the header's). The printer's PDF holds text as outlines, so pages are told
// apart by their ink.
struct PrintedPage {
  std::vector<bool> Rows;
  int TopInk = 0;
};
constexpr double kDpi = 50;

std::vector<PrintedPage> ReadPdf(const std::string& file) {
  std::vector<PrintedPage> pages;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file));
  if (!doc) return pages;
  poppler::page_renderer renderer;
  const int band = static_cast<int>(2.5 / 2.54 * kDpi);
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    poppler::image img = renderer.render_page(page.get(), kDpi, kDpi);
    PrintedPage p;
    p.Rows.assign(static_cast<std::size_t>(img.height()), false);
    for (int y = 0; y < img.height(); ++y) {
      const auto* line = reinterpret_cast<const unsigned char*>(img.const_data()) + static_cast<std::ptrdiff_t>(y) * img.bytes_per_row();
      for (int x = 0; x < img.width(); ++x) {
        const unsigned char* px = line + x * 4;  // ARGB32: blue, green, red, alpha
        if (px[0] + px[1] + px[2] < 3 * 128) {
          p.Rows[static_cast<std::size_t>(y)] = true;
          break;
        }
      }
    }
    for (int y = 0; y < std::min(band, img.height()); ++y) p.TopInk += p.Rows[static_cast<std::size_t>(y)] ? 1 : 0;
    pages.push_back(std::move(p));
  }
  return pages;
}

// Rows in which two pages differ (ink in one, none in the other).
int RowsApart(const PrintedPage& a, const PrintedPage& b) {
  const std::size_t n = std::max(a.Rows.size(), b.Rows.size());
  int apart = 0;
  for (std::size_t y = 0; y < n; ++y) {
    const bool ia = y < a.Rows.size() && a.Rows[y], ib = y < b.Rows.size() && b.Rows[y];
    apart += ia != ib ? 1 : 0;
  }
  return apart;
}

int PdfPrinterIndex() {
  TStringList& list = Printer()->Printers();
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == u"PDF") return i;
  return -1;
}

class WordFormPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("HARBOR_CUPS_PDF_OUT").empty()) << "the private CUPS scheduler of scripts/test is not running";
    TOfficeOptions o;
    o.Headless = false;
    FProfile = officetest::MakeTempDir("harbor-wordprint-profile");
    FDir = officetest::MakeTempDir("harbor-wordprint");
    o.ProfileRoot = Utf8ToString(FProfile.string());
    SetOfficeOptions(o);
    // Print jobs are named after the document: letters and digits only, and short, so that
    // the PDF printer keeps the whole name in its file name.
    static int tests = 0;
    Title = "wordformprint" + std::to_string(::getpid()) + "t" + std::to_string(++tests);
    const fs::path copy = FDir / (Title + ".doc");
    fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AWordTest.doc", copy);
    FOwner = std::make_unique<TComponent>(nullptr);
    Form = Create<TzxWordFormEx>(FOwner.get());
    Form->SetBounds(30, 30, 900, 640);
    Form->SetwdfFileFullPath(Utf8ToString(copy.string()));
    Form->Show();
    ASSERT_TRUE(ProcessMessagesUntil([&] { return Form->wdfFileOpened(); }, 60000));
    Pdf = PdfPrinterIndex();
    ASSERT_GE(Pdf, 0) << "no PDF printer in the platform's list";
  }
  void TearDown() override {
    SetDialogAnswer({});
    if (Form && Form->wdfWordDoc()) Form->wdfWordDoc()->SetSaved(true);
    if (Form) Form->Close();
    if (Form) {
      EXPECT_EQ(Form->wdfWordApp(), nullptr);
    }
    FOwner.reset();
    std::error_code ec;
    fs::remove_all(FDir, ec);
    fs::remove_all(FProfile, ec);
  }
  // The pages of the one file that printing by `print` makes.
  template <class F>
  std::vector<PrintedPage> PagesOf(F print) {
    const auto before = PdfOutputs();
    print();
    const auto files = NewPdfs(before, Title, 1);
    EXPECT_EQ(files.size(), 1u);
    return files.size() == 1 ? ReadPdf(files[0]) : std::vector<PrintedPage>{};
  }

  fs::path FProfile, FDir;
  std::unique_ptr<TComponent> FOwner;
  TzxWordFormEx* Form = nullptr;
  std::string Title;
  int Pdf = -1;
};

TEST_F(WordFormPrintTest, PageRangesInEitherOrderPastTheEndAndWithoutTheHeader) {
  // 3 to 2 prints pages 2 and 3; the header is on both.
  Form->SetwdfPrinterNo(Pdf);
  const auto withHeader = PagesOf([&] { Form->wdfWordPrintOut(3, 2, 1, true, true); });
  ASSERT_EQ(withHeader.size(), 2u);
  EXPECT_GT(withHeader[0].TopInk, 0);
  EXPECT_GT(withHeader[1].TopInk, 0);

  // From past the last page: nothing printed, and the printer index follows the office's.
  Form->SetwdfPrinterNo(-1);
  const auto noHeader = PagesOf([&] {
    Form->wdfWordPrintOut(9, 12, 1, true, true);
    EXPECT_EQ(Form->wdfPrinterNo(), Pdf);
    // The header left out: page 2 prints without it, and the document has it back.
    Form->wdfWordPrintOut(2, 2, 1, true, false);
  });
  ASSERT_EQ(noHeader.size(), 1u) << "the range past the end printed something";
  EXPECT_LT(noHeader[0].TopInk, withHeader[0].TopInk);
  const String header = Form->wdfWordDoc()->Sections()->Item(1)->Headers()->Item(1)->Range()->Text();
  EXPECT_NE(header.find(u"株式会社ハーバー商事"), String::npos);
}

// Copies of pages 2 and 3: collated they come as sets (2 3 2 3), otherwise each page's copies
// together (2 2 3 3), also for the range given last page first; one page prints its copies.
// The pages are told by comparing them with a single print of the two pages. Then the print
// command: the dialog's pages, copies and collation reach the printer.
TEST_F(WordFormPrintTest, CopiesCollatedAndNotThroughThePrintCallAndThePrintCommand) {
  Form->SetwdfPrinterNo(Pdf);
  const auto reference = PagesOf([&] { Form->wdfWordPrintOut(2, 3, 1, true, true); });
  ASSERT_EQ(reference.size(), 2u);
  const int between = RowsApart(reference[0], reference[1]);
  ASSERT_GT(between, 20) << "pages 2 and 3 do not look different enough to be told apart";
  // The page number (2 or 3) a printed page is, 0 when it is neither.
  const auto which = [&](const PrintedPage& p) {
    const int to2 = RowsApart(p, reference[0]), to3 = RowsApart(p, reference[1]);
    if (to2 * 4 < between && to2 < to3) return 2;
    if (to3 * 4 < between && to3 < to2) return 3;
    return 0;
  };
  const auto order = [&](const std::vector<PrintedPage>& pages) {
    std::vector<int> o;
    for (const PrintedPage& p : pages) o.push_back(which(p));
    return o;
  };

  struct Case {
    int First, Last, Copies;
    bool Collate;
    std::vector<int> Pages;
  };
  const Case cases[] = {
      {2, 3, 2, true, {2, 3, 2, 3}},
      {2, 3, 2, false, {2, 2, 3, 3}},
      {3, 2, 2, false, {2, 2, 3, 3}},
      {3, 3, 3, false, {3, 3, 3}},
  };
  for (const Case& c : cases) {
    const auto pages = PagesOf([&] { Form->wdfWordPrintOut(c.First, c.Last, c.Copies, c.Collate, true); });
    EXPECT_EQ(order(pages), c.Pages) << c.First << " to " << c.Last << ", " << c.Copies << " copies, collate "
                                     << c.Collate;
  }

  // The print command: pages 2 to 3 chosen in the dialog, two copies, not collated.
  int dialogs = 0;
  SetDialogAnswer([&](TComponent& d) {
    auto* print = dynamic_cast<TPrintDialog*>(&d);
    if (!print) return false;
    ++dialogs;
    EXPECT_EQ(print->MaxPage(), 3);
    print->SetPrintRange(prPageNums);
    print->SetFromPage(2);
    print->SetToPage(3);
    print->SetCopies(2);
    print->SetCollate(false);
    return true;
  });
  const auto fromCommand = PagesOf([&] { Form->btnPrintClick(Form->btnPrint); });
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(order(fromCommand), (std::vector<int>{2, 2, 3, 3}));
}

}  // namespace

// Printing from the word-processor host form on the private scheduler's PDF printer (scripts/
// test), under Xvfb: page ranges in either order, a range past the last page, the header left
// out. Checked on the PDF files the printer writes, read back with poppler.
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
#include <thread>

#include "office/zxWordEx.h"
#include "platform/vcl/Printers.h"
#include "tests/office/PdfOutputs.h"
#include "tests/officeserver/OfficeFixture.h"

namespace {

namespace fs = std::filesystem;

using namespace pdfout;

// Pages of a printed file, and the rows with ink in the top band of each (the header's).
struct Printed {
  int Pages = 0;
  std::vector<int> TopInk;
};
Printed ReadPdf(const std::string& file) {
  Printed p;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file));
  if (!doc) return p;
  p.Pages = doc->pages();
  poppler::page_renderer renderer;
  constexpr double kDpi = 50;
  for (int i = 0; i < p.Pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    poppler::image img = renderer.render_page(page.get(), kDpi, kDpi);
    int rows = 0;
    const int band = static_cast<int>(2.5 / 2.54 * kDpi);
    for (int y = 0; y < std::min(band, img.height()); ++y) {
      const auto* line = reinterpret_cast<const unsigned char*>(img.const_data()) + static_cast<std::ptrdiff_t>(y) * img.bytes_per_row();
      for (int x = 0; x < img.width(); ++x) {
        const unsigned char* px = line + x * 4;
        if (px[0] + px[1] + px[2] < 3 * 128) {
          ++rows;
          break;
        }
      }
    }
    p.TopInk.push_back(rows);
  }
  return p;
}

int PdfPrinterIndex() {
  TStringList& list = Printer()->Printers();
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == u"PDF") return i;
  return -1;
}

TEST(WordFormPrintTest, PageRangesInEitherOrderPastTheEndAndWithoutTheHeader) {
  ASSERT_FALSE(Env("HARBOR_CUPS_PDF_OUT").empty()) << "the private CUPS scheduler of scripts/test is not running";
  TOfficeOptions o;
  o.Headless = false;
  const fs::path profile = officetest::MakeTempDir("harbor-wordprint-profile"), dir = officetest::MakeTempDir("harbor-wordprint");
  o.ProfileRoot = Utf8ToString(profile.string());
  SetOfficeOptions(o);
  // Print jobs are named after the document: letters and digits only, so that the PDF printer
  // keeps the name in its file name.
  const std::string title = "wordformprint" + std::to_string(::getpid());
  const fs::path copy = dir / (title + ".doc");
  fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AWordTest.doc", copy);
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* form = Create<TzxWordFormEx>(owner.get());
  form->SetBounds(30, 30, 900, 640);
  form->SetwdfFileFullPath(Utf8ToString(copy.string()));
  form->Show();
  ASSERT_TRUE(ProcessMessagesUntil([&] { return form->wdfFileOpened(); }, 60000));
  const int pdf = PdfPrinterIndex();
  ASSERT_GE(pdf, 0) << "no PDF printer in the platform's list";

  // 3 to 2 prints pages 2 and 3; the header is on both.
  form->SetwdfPrinterNo(pdf);
  auto before = PdfOutputs();
  form->wdfWordPrintOut(3, 2, 1, true, true);
  auto files = NewPdfs(before, title, 1);
  ASSERT_EQ(files.size(), 1u);
  const Printed withHeader = ReadPdf(files[0]);
  ASSERT_EQ(withHeader.Pages, 2);
  EXPECT_GT(withHeader.TopInk[0], 0);

  // From past the last page: nothing printed, and the printer index follows the office's.
  form->SetwdfPrinterNo(-1);
  before = PdfOutputs();
  form->wdfWordPrintOut(9, 12, 1, true, true);
  EXPECT_EQ(form->wdfPrinterNo(), pdf);
  // The header left out: page 2 prints without it, and the document has it back.
  form->wdfWordPrintOut(2, 2, 1, true, false);
  files = NewPdfs(before, title, 1);
  ASSERT_EQ(files.size(), 1u) << "the range past the end printed something";
  const Printed noHeader = ReadPdf(files[0]);
  ASSERT_EQ(noHeader.Pages, 1);
  EXPECT_LT(noHeader.TopInk[0], withHeader.TopInk[0]);
  const String header = form->wdfWordDoc()->Sections()->Item(1)->Headers()->Item(1)->Range()->Text();
  EXPECT_NE(header.find(u"株式会社ハーバー商事"), String::npos);

  form->wdfWordDoc()->SetSaved(true);
  form->Close();
  EXPECT_EQ(form->wdfWordApp(), nullptr);
  owner.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove_all(profile, ec);
}

}  // namespace

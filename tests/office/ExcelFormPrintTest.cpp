// Printing from the spreadsheet host form on the private scheduler's PDF printer (scripts/
// test), under Xvfb: page ranges in either order, the all-sheets flag, a range past the
// sheet's pages. Checked on the PDF files the printer writes, read back with poppler.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "office/zxExcelEx.h"
#include "platform/vcl/Printers.h"
#include "tests/office/PdfOutputs.h"
#include "tests/officeserver/OfficeFixture.h"

namespace {

namespace fs = std::filesystem;

using namespace pdfout;

// Where each page of a printed file has its ink, told by the column the marker cell is in:
// "A", "D" or "G" by the leftmost ink between the header and the footer, "" for a blank page.
// (The printer's PDF holds the text as outlines, so it is read off the rendered page.)
std::vector<std::string> PageColumns(const std::string& file) {
  std::vector<std::string> out;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file));
  if (!doc) return out;
  constexpr double kDpi = 50, kPt = kDpi / 72.0;
  poppler::page_renderer renderer;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    poppler::image img = renderer.render_page(page.get(), kDpi, kDpi);
    int left = img.width();
    const int y0 = static_cast<int>(100 * kPt), y1 = std::min(img.height(), static_cast<int>(700 * kPt));
    for (int y = y0; y < y1; ++y) {
      const auto* line = reinterpret_cast<const unsigned char*>(img.const_data()) + static_cast<std::ptrdiff_t>(y) * img.bytes_per_row();
      for (int x = 0; x < std::min(left, img.width()); ++x) {
        const unsigned char* px = line + x * 4;
        if (px[0] + px[1] + px[2] < 3 * 128) {
          left = x;
          break;
        }
      }
    }
    const double pt = left / kPt;
    out.push_back(left == img.width() ? "" : pt < 150 ? "A" : pt < 350 ? "D" : "G");
  }
  return out;
}

int PdfPrinterIndex() {
  TStringList& list = Printer()->Printers();
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == u"PDF") return i;
  return -1;
}

TEST(ExcelFormPrintTest, PageRangesInEitherOrderTheActiveSheetOnlyAndNothingPastItsEnd) {
  ASSERT_FALSE(Env("HARBOR_CUPS_PDF_OUT").empty()) << "the private CUPS scheduler of scripts/test is not running";
  TOfficeOptions o;
  o.Headless = false;
  const fs::path profile = officetest::MakeTempDir("harbor-excelprint-profile"),
                 dir = officetest::MakeTempDir("harbor-excelprint");
  o.ProfileRoot = Utf8ToString(profile.string());
  SetOfficeOptions(o);
  // Jobs are named after the workbook: letters and digits only, kept in the PDF's file name.
  const std::string title = "excelformprint" + std::to_string(::getpid());
  const fs::path copy = dir / (title + ".xls");
  fs::copy_file(fs::path(HARBOR_SAMPLES_DIR) / "AExcelTest.xls", copy);
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* form = Create<TzxExcelFormEx>(owner.get());
  form->SetBounds(30, 30, 900, 640);
  form->SetxlfBookFullPath(Utf8ToString(copy.string()));
  form->Show();
  ASSERT_TRUE(ProcessMessagesUntil([&] { return form->ExcelBookHandle() != nullptr; }, 60000));
  const int pdf = PdfPrinterIndex();
  ASSERT_GE(pdf, 0) << "no PDF printer in the platform's list";
  Printer()->SetPrinterIndex(pdf);

  // A sheet of three pages, one tall row each, its marker in column A, D and G by page.
  ASSERT_TRUE(form->xlfAddSheet(u"印刷"));
  Excel::Worksheet& sheet = *form->xlfExcelSheet()->operator->();
  ASSERT_EQ(sheet.Name(), u"印刷");
  for (int r = 1; r <= 3; ++r) {
    sheet.CellsItem(r, 1 + 3 * (r - 1))->SetValue(OleVariant(u"■■■■"));
    sheet.CellsItem(r, 1)->SetRowHeight(400);
  }
  ASSERT_EQ(form->xlfExcelApp()->operator->()->ExecuteExcel4Macro(u"GET.DOCUMENT(50)").AsInteger(), 3);

  struct Case {
    const char* What;
    int First, Last;
    bool AllSheets;
    std::vector<std::string> Pages;  // empty: nothing printed
  };
  const Case cases[] = {
      {"a range", 2, 3, false, {"D", "G"}},
      {"a range given backwards", 3, 2, false, {"D", "G"}},
      {"one page", 1, 1, false, {"A"}},
      {"all sheets asked: the active one prints", 1, 3, true, {"A", "D", "G"}},
      {"a range running past the end", 3, 9, false, {"G"}},
      {"a range past the end", 4, 6, false, {}},
  };
  for (const Case& c : cases) {
    const auto before = PdfOutputs();
    form->xlfExcelPrintOut(c.First, c.Last, 1, true, c.AllSheets);
    // Nothing expected: a short look, then a page printed after it would still show up in
    // the next case's count.
    const auto files = NewPdfs(before, title, 1, std::chrono::seconds(c.Pages.empty() ? 3 : 60));
    if (c.Pages.empty()) {
      EXPECT_TRUE(files.empty()) << c.What;
      continue;
    }
    ASSERT_EQ(files.size(), 1u) << c.What;
    EXPECT_EQ(PageColumns(files[0]), c.Pages) << c.What;
  }
  // The printer is still usable after the range past the end.
  const auto before = PdfOutputs();
  form->xlfExcelPrintOut(1, 1, 1, true, false);
  const auto files = NewPdfs(before, title, 1);
  ASSERT_EQ(files.size(), 1u) << "nothing printed after the range past the end";
  EXPECT_EQ(PageColumns(files[0]), std::vector<std::string>{"A"});

  // Through the form's print dialog: the sheet's page count offered, the chosen range printed.
  int offered = 0;
  SetDialogAnswer([&](TComponent& d) {
    auto* pd = dynamic_cast<TPrintDialog*>(&d);
    if (!pd) return false;
    offered = pd->MaxPage();
    pd->SetPrintRange(prPageNums);
    pd->SetFromPage(2);
    pd->SetToPage(2);
    return true;
  });
  const auto beforeDialog = PdfOutputs();
  form->btnPrintClick(form->btnPrint);
  SetDialogAnswer({});
  EXPECT_EQ(offered, 3);
  const auto printed = NewPdfs(beforeDialog, title, 1);
  ASSERT_EQ(printed.size(), 1u) << "nothing printed from the dialog";
  EXPECT_EQ(PageColumns(printed[0]), std::vector<std::string>{"D"});

  form->SetxlfBookSaved(true);
  form->Close();
  EXPECT_FALSE(form->Visible());
  owner.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove_all(profile, ec);
}

}  // namespace

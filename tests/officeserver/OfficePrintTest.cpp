// Printing a page range of a document to the private scheduler's PDF printer (scripts/test):
// the pages that come out are read back with pdftotext.
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <set>
#include <thread>

#include "tests/officeserver/OfficeFixture.h"

using namespace officetest;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::set<std::string> Pdfs() {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(Env("HARBOR_CUPS_PDF_OUT"), ec))
    if (e.path().extension() == ".pdf") out.insert(e.path().string());
  return out;
}

// The new PDF whose name holds stem, once cups-pdf has written it whole (bounded wait).
std::string WaitForPdf(const std::set<std::string>& before, const std::string& stem) {
  for (int i = 0; i < 600; ++i) {
    for (const auto& f : Pdfs()) {
      if (before.count(f) || fs::path(f).filename().string().find(stem) == std::string::npos) continue;
      // Complete when the trailer is there.
      std::ifstream in(f, std::ios::binary);
      std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (all.find("%%EOF") != std::string::npos) return f;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// Dark pixels of each page (pdftoppm, grey, 30 dpi). The scheduler's PDF printer re-renders
// the job and its fonts lose their text mapping, so the pages are told apart by their ink:
// page k of the test document holds k lines.
std::vector<long> InkOfPages(const std::string& pdf, const fs::path& dir) {
  std::vector<long> ink;
  const std::string prefix = (dir / "page").string();
  const std::string cmd = "pdftoppm -gray -r 30 '" + pdf + "' '" + prefix + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return ink;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pgm") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxv = 0;
    in >> magic >> w >> h >> maxv;
    in.get();
    long dark = 0;
    for (long k = 0; k < static_cast<long>(w) * h; ++k)
      if (in.get() < 128) ++dark;
    ink.push_back(dark);
  }
  return ink;
}

class OfficePrintTest : public OfficeTest {
 protected:
  void SetUp() override {
    OfficeTest::SetUp();
    if (Env("HARBOR_CUPS_PDF_OUT").empty())
      GTEST_FAIL() << "HARBOR_CUPS_PDF_OUT is not set: run through scripts/test (private CUPS scheduler)";
  }
};

TEST_F(OfficePrintTest, PageRangeOnANamedPrinterKeepsSavedAndRefusesRangesWithoutPages) {
  TWordApplication app;
  auto doc = app.Documents().Add();
  AppendParagraphs(*doc, {u"PAGE-1 PAGE-1 PAGE-1", u"PAGE-2 PAGE-2 PAGE-2"}, true);
  AppendParagraphs(*doc, {u"PAGE-2 PAGE-2 PAGE-2"}, false);
  AppendParagraphs(*doc, {u"PAGE-3 PAGE-3 PAGE-3"}, true);
  AppendParagraphs(*doc, {u"PAGE-3 PAGE-3 PAGE-3", u"PAGE-3 PAGE-3 PAGE-3"}, false);
  // Letters and digits only: cups-pdf keeps them in the file name.
  const std::string stem = "PrintRange" + std::to_string(::getpid());
  doc->SaveAs(File(stem + ".doc"));
  ASSERT_EQ(doc->PageCount(), 3);

  doc->SetActivePrinter(u"PDF");
  EXPECT_EQ(doc->ActivePrinter(), u"PDF");
  EXPECT_TRUE(doc->Saved());  // choosing a printer is no change

  // A range that starts past the last page prints nothing and raises, and the document still
  // prints afterwards (the office would refuse every later job of it).
  EXPECT_THROW(doc->PrintOut(wdPrintFromTo, 4, 5), EOleException);

  const auto before = Pdfs();
  doc->PrintOut(wdPrintFromTo, 2, 3, 1, true);
  const std::string pdf = WaitForPdf(before, stem);
  ASSERT_FALSE(pdf.empty()) << "no PDF in " << Env("HARBOR_CUPS_PDF_OUT");
  const fs::path pics = Dir() / "pages";
  fs::create_directories(pics);
  const auto ink = InkOfPages(pdf, pics);
  ASSERT_EQ(ink.size(), 2u);
  // Two and three lines: pages 2 and 3, in that order.
  ASSERT_GT(ink[0], 0);
  const double ratio = static_cast<double>(ink[1]) / static_cast<double>(ink[0]);
  EXPECT_GT(ratio, 1.2);
  EXPECT_LT(ratio, 1.8);
  app.Quit();
}

}  // namespace

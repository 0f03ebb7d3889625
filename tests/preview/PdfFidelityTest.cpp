// Printing to PDF with our writer gives the page Cairo's PDF surface gives: the standard form page
// and the example program's report, printed both ways on one printer, read back by poppler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/FormPage.h"
#include "tests/gdi/PdfCompare.h"
#include "tests/preview/PreviewFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace preview_test;

class PdfFidelity : public PreviewTest {
 protected:
  void TearDown() override {
    unsetenv("HARBOR_PDF_ENGINE");
    PreviewTest::TearDown();
  }
  // Prints the document with the engine named and returns its job file, moved aside.
  fs::path PrintWith(TzxPrev& prev, const char* engine) {
    setenv("HARBOR_PDF_ENGINE", engine, 1);
    prev.Print();
    unsetenv("HARBOR_PDF_ENGINE");
    const auto jobs = JobFiles();
    if (jobs.empty()) return {};
    const fs::path kept = Folder() / (std::string(engine) + ".pdf");
    fs::rename(jobs.back(), kept);
    return kept;
  }
};

TEST_F(PdfFidelity, TheStandardFormPage) {
  UseEpson();
  auto prev = MakePreview();
  prev->BeginDoc();
  for (int page = 1; page <= 3; ++page) {
    if (page > 1) prev->NewPage();
    formpage::DrawForm(*prev);
  }
  prev->EndDoc();
  const fs::path cairo = PrintWith(*prev, "cairo"), ours = PrintWith(*prev, "own");
  ASSERT_FALSE(cairo.empty());
  ASSERT_FALSE(ours.empty());
  pdf_compare::ExpectSamePages(ours.string(), cairo.string());
  // The comparison has something to compare: the page's words are there.
  auto doc = pdf_compare::Open(ours.string());
  ASSERT_TRUE(doc);
  EXPECT_GT(pdf_compare::Words(*doc, 2).size(), 100u);
  // And the file is no bigger than Cairo's.
  EXPECT_LE(fs::file_size(ours), fs::file_size(cairo));
}

TEST_F(PdfFidelity, TheExampleProgramsReport) {
  const fs::path cairoDir = Folder() / "cairo", oursDir = Folder() / "ours";
  for (const auto& [dir, engine] : {std::pair{cairoDir, "cairo"}, std::pair{oursDir, "own"}}) {
    const std::string cmd = std::string("HARBOR_PDF_ENGINE=") + engine + " '" + HARBOR_EXAMPLE_REPORT + "' '" +
                            dir.string() + "' > '" + (dir.string() + ".log") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  const auto only = [](const fs::path& jobs) {
    fs::path found;
    for (const auto& e : fs::directory_iterator(jobs))
      if (e.path().extension() == ".pdf") found = e.path();
    return found;
  };
  const fs::path cairo = only(cairoDir / "jobs"), ours = only(oursDir / "jobs");
  ASSERT_FALSE(cairo.empty());
  ASSERT_FALSE(ours.empty());
  pdf_compare::ExpectSamePages(ours.string(), cairo.string());
  auto doc = pdf_compare::Open(ours.string());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->pages(), 3);
}

}  // namespace

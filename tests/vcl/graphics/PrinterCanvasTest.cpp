// The printer's canvas on a virtual printer: the reference context outside a job, the job's
// context inside one, with text sizes in points on the printer's resolution.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"

namespace {

class PrinterCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::path(::testing::TempDir()) /
           ("vclgfx-printer-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir / "jobs");
    const std::string description =
        "[printer]\nname = Test Laser\ndefault = yes\ndpi = 600 600\n"
        "paper = 9 \"A4\" 4961 7016 100 100 100 100\njobs = " +
        (FDir / "jobs").string() + "\n";
    std::ofstream(FDir / "printers.txt") << description;
    ::unsetenv("HARBOR_PRINTER_BACKEND");
    ::setenv("HARBOR_VIRTUAL_PRINTERS", (FDir / "printers.txt").c_str(), 1);
    ResetPrinterForTests();
  }
  void TearDown() override {
    ResetPrinterForTests();
    ::unsetenv("HARBOR_VIRTUAL_PRINTERS");
    std::filesystem::remove_all(FDir);
  }
  // The text of the one job printed so far (pdftotext).
  std::string PrintedText() const {
    std::vector<std::filesystem::path> jobs;
    for (const auto& e : std::filesystem::directory_iterator(FDir / "jobs")) jobs.push_back(e.path());
    if (jobs.size() != 1) return "<" + std::to_string(jobs.size()) + " jobs>";
    const std::string command = "pdftotext -layout '" + jobs[0].string() + "' -";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return "<pdftotext did not start>";
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
    std::filesystem::remove(jobs[0]);
    return out;
  }

  std::filesystem::path FDir;
};

TEST_F(PrinterCanvasTest, DrawsOnTheJobWhilePrintingAndOnTheReferenceOtherwise) {
  TPrinter* printer = Printer();
  TCanvas* canvas = printer->Canvas();
  EXPECT_EQ(canvas->Handle(), printer->Handle());
  EXPECT_EQ(canvas->Font()->Height(), -75) << "9 pt at 600 dpi";
  const int referenceWidth = canvas->TextWidth(u"請求書");

  for (const char16_t* text : {u"Invoice 1", u"Invoice 2"}) {
    printer->BeginDoc();
    ASSERT_EQ(printer->Canvas(), canvas) << "one canvas for the printer's life";
    EXPECT_EQ(canvas->Handle(), printer->JobDC());
    canvas->Font()->SetSize(12);
    canvas->TextOut(600, 600, text);
    // The second job's context is new (it may even sit where the first one did): the canvas
    // must have selected its font into it, not trusted what it did on the last job.
    EXPECT_EQ(GetCurrentObject(printer->JobDC(), OBJ_FONT), canvas->Font()->Handle());
    printer->EndDoc();
    EXPECT_NE(PrintedText().find(StringToUtf8(text)), std::string::npos) << StringToUtf8(text);
  }
  EXPECT_EQ(printer->Canvas()->Handle(), printer->Handle());
  canvas->Font()->SetSize(9);
  EXPECT_EQ(canvas->TextWidth(u"請求書"), referenceWidth);
}

}  // namespace

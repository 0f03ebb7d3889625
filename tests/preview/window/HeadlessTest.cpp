// The engine alone, without the window library: no window is ever made, pages are not
// displayed, and a PDF writer still gets a one-pass document at once.
#include "tests/preview/PdfReadback.h"
#include "tests/preview/PreviewFixtures.h"

namespace {

using HeadlessTest = preview_test::PreviewTest;

TEST_F(HeadlessTest, WithoutTheWindowLibraryNothingIsShown) {
  UseEpson();
  auto p = preview_test::MakePreview();
  p->BeginDoc();
  p->TextOutLT(100, 100, u"1");
  p->EndDoc();
  p->Show();
  p->ShowModal();
  EXPECT_EQ(p->Form(), nullptr);
  EXPECT_FALSE(p->Display(1));
  p->SetImageVisible(false);
  EXPECT_FALSE(p->ImageVisible());
  p->PrintWithDialog();
  p->Close();
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(JobFiles().empty());
}

TEST_F(HeadlessTest, APdfWriterStillPrintsAOnePassDocumentOnShow) {
  UsePrinters(preview_test::Epson(Jobs(), "ACROBAT Distiller"));
  auto p = preview_test::MakePreview();
  p->BeginDoc();
  for (int page = 1; page <= 2; ++page) {
    if (page > 1) p->NewPage();
    p->TextOutLT(100, 100, IntToStr(page));
  }
  p->EndDoc();
  p->Show();
  p->ShowModal();
  const auto jobs = JobFiles();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(preview_test::PdfJob(jobs[1]).Pages(), 2);
  EXPECT_EQ(p->Form(), nullptr);
}

}  // namespace

/*
 * Runs the TPrinter object over the fixture's virtual printers, from choosing a printer to reading
 * the finished PDF. Settings live in one DEVMODE block in global memory that the object owns; the
 * page geometry comes from that block and shows in the reference context from Handle() or, during
 * a job, in the job's context. Most tests therefore change the block, directly or through a
 * setter, and then ask GetDeviceCaps. Settings have to be made before BeginDoc, since a setter
 * throws while a job is open. Finished jobs are numbered PDF files in the jobs folder, which
 * poppler opens to check page counts and sizes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>
#include <memory>

#include "VirtualFixture.h"
#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "poppler-document.h"
#include "poppler-page.h"

using namespace spoolertest;

namespace {

using PrinterObject = VirtualPrinterTest;

TEST_F(PrinterObject, ListsVisiblePrintersInOrderAndStartsOnTheDefault) {
  TPrinter* p = Printer();
  ASSERT_EQ(p->Printers().Count(), 2);
  EXPECT_EQ(p->Printers()[0], Epson);
  EXPECT_EQ(p->Printers()[1], Laser);  // the hidden fax is left out
  EXPECT_EQ(p->PrinterIndex(), 0);
  p->SetPrinterIndex(1);
  EXPECT_EQ(p->PrinterIndex(), 1);
  // -1 selects the default printer. Other indexes outside the list throw and leave the selection
  // as it was.
  p->SetPrinterIndex(-1);
  EXPECT_EQ(p->PrinterIndex(), 0);
  EXPECT_THROW(p->SetPrinterIndex(2), EPrinter);
  EXPECT_THROW(p->SetPrinterIndex(-2), EPrinter);
  EXPECT_EQ(p->PrinterIndex(), 0);
}

TEST_F(PrinterObject, TheDefaultNeedNotBeFirst) {
  std::string text = StandardPrinters(JobsDir());
  // 14 is the length of the line with its newline. The first match is the first printer's own
  // line, so afterwards no section is the default until the laser gets the line.
  text.replace(text.find("default = yes\n"), 14, "");
  text += "default = yes\n";  // the laser, last section
  Use(text);
  EXPECT_EQ(Printer()->PrinterIndex(), 1);
}

TEST_F(PrinterObject, WithoutPrinters) {
  ::setenv("HARBOR_PRINTER_BACKEND", "none", 1);
  // The reset follows the change of environment, so that the next Printer() call starts under the
  // new backend.
  ResetPrinterForTests();
  TPrinter* p = Printer();
  EXPECT_EQ(p->Printers().Count(), 0);
  EXPECT_THROW(p->PrinterIndex(), EPrinter);
  EXPECT_THROW(p->Handle(), EPrinter);
  // Caught by hand because EXPECT_THROW checks the type alone, and the message matters here too.
  try {
    p->BeginDoc();
    FAIL() << "BeginDoc without printers";
  } catch (const EPrinter& e) {
    EXPECT_NE(std::string(e.what()).find("no printer"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(p->Printing());
  ::unsetenv("HARBOR_PRINTER_BACKEND");
}

TEST_F(PrinterObject, GetAndSetPrinterWithBlocks) {
  TPrinter* p = Printer();
  WCHAR device[512], driver[512], port[512];
  HGLOBAL block = nullptr;
  p->GetPrinter(device, driver, port, block);
  EXPECT_EQ(String(device), Epson);
  EXPECT_EQ(String(driver), Epson);
  EXPECT_EQ(String(port), u"USB001");
  ASSERT_NE(block, nullptr);
  // 220 bytes of public DEVMODEW fields and 358 bytes of private driver data.
  EXPECT_EQ(GlobalSize(block), 578u);
  HGLOBAL again = nullptr;
  p->GetPrinter(device, driver, port, again);
  EXPECT_EQ(again, block);  // the object keeps one current block

  // Editing the block the object owns and handing it back.
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(block));
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  GlobalUnlock(block);
  p->SetPrinter(device, driver, port, block);
  EXPECT_EQ(p->Orientation(), poLandscape);

  // A block made elsewhere: the object takes it over and frees the one it had.
  HGLOBAL mine = GlobalAlloc(GHND, 220);
  auto* laser = static_cast<DEVMODEW*>(GlobalLock(mine));
  laser->dmSize = 220;
  laser->dmFields = DM_COPIES | DM_PAPERSIZE;
  laser->dmCopies = 7;
  laser->dmPaperSize = DMPAPER_A3;
  GlobalUnlock(mine);
  p->SetPrinter(Laser, u"", u"", mine);
  EXPECT_EQ(GlobalSize(block), 0u) << "the previous block should be freed";
  EXPECT_EQ(p->PrinterIndex(), 1);
  EXPECT_EQ(p->Copies(), 7);
  EXPECT_EQ(p->Orientation(), poPortrait);
  HGLOBAL current = nullptr;
  p->GetPrinter(device, driver, port, current);
  EXPECT_EQ(current, mine);
  EXPECT_EQ(String(port), u"LPT1:");
  // 297 mm / 25.4 x 600 = 7015.7, rounded to 7016. The A4 width further down is 210 mm, which
  // gives 4960.6 and so 4961.
  EXPECT_EQ(GetDeviceCaps(p->Handle(), PHYSICALWIDTH), 7016);  // A3 at 600 dpi

  // Null: the printer's own defaults again.
  p->SetPrinter(Laser, u"", u"", nullptr);
  EXPECT_EQ(p->Copies(), 1);
  EXPECT_EQ(GetDeviceCaps(p->Handle(), PHYSICALWIDTH), 4961);

  HGLOBAL other = GlobalAlloc(GHND, 220);
  EXPECT_THROW(p->SetPrinter(u"FAX", u"", u"", other), EPrinter);  // hidden: not in Printers()
  EXPECT_THROW(p->SetPrinter(u"Nobody", u"", u"", other), EPrinter);
  EXPECT_EQ(GlobalSize(other), 220u) << "a refused block stays the caller's";
  GlobalFree(other);
}

TEST_F(PrinterObject, ChangingThePrinterStartsFromItsDefaults) {
  TPrinter* p = Printer();
  p->SetCopies(5);
  p->SetOrientation(poLandscape);
  EXPECT_EQ(p->Copies(), 5);
  // Settings are not carried over: the five copies and the landscape set on the first printer are
  // gone after the switch.
  p->SetPrinterIndex(1);
  EXPECT_EQ(p->Copies(), 1);
  EXPECT_EQ(p->Orientation(), poPortrait);
  p->SetCopies(500);
  EXPECT_EQ(p->Copies(), 99);  // the laser's limit
}

struct Caps {
  // The index is the only link between a value and its meaning, so the order must stay the same as
  // in Read, in ExpectCaps and in the literal lists of the tests. Index 11, for instance, is
  // BITSPIXEL.
  int values[13];
};

Caps Read(HDC dc) {
  const int which[13] = {LOGPIXELSX, LOGPIXELSY, PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX,
                         PHYSICALOFFSETY, HORZRES, VERTRES, HORZSIZE, VERTSIZE, TECHNOLOGY, BITSPIXEL, PLANES};
  Caps c{};
  for (int i = 0; i < 13; ++i) c.values[i] = GetDeviceCaps(dc, which[i]);
  return c;
}

void ExpectCaps(HDC dc, const Caps& want) {
  const char* names[13] = {"LOGPIXELSX", "LOGPIXELSY", "PHYSICALWIDTH", "PHYSICALHEIGHT", "PHYSICALOFFSETX",
                           "PHYSICALOFFSETY", "HORZRES", "VERTRES", "HORZSIZE", "VERTSIZE", "TECHNOLOGY",
                           "BITSPIXEL", "PLANES"};
  const Caps got = Read(dc);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(got.values[i], want.values[i]) << names[i];
}

TEST_F(PrinterObject, GeometryOfTheA4ExampleInBothOrientations) {
  // The printable area is the sheet less its strips: 5950 - 85 - 85 = 5780 and 8417 - 85 - 395 =
  // 7937. HORZSIZE and VERTSIZE are that area in millimetres: 5780 / 720 x 25.4 = 203.9, so 204.
  TPrinter* p = Printer();
  // 5950 x 8417 pixels at 720 dpi; strips left 85, top 85, right 85, bottom 395.
  ExpectCaps(p->Handle(), {{720, 720, 5950, 8417, 85, 85, 5780, 7937, 204, 280, DT_RASPRINTER, 24, 1}});
  EXPECT_EQ(p->PageWidth(), 5780);
  EXPECT_EQ(p->PageHeight(), 7937);
  // Landscape: the sheet turns and the strips with it (left = bottom, top = left).
  p->SetOrientation(poLandscape);
  // The long bottom strip of 395 is now at the left: 8417 - 395 - 85 = 7937 across and 5950 - 85 -
  // 85 = 5780 down.
  ExpectCaps(p->Handle(), {{720, 720, 8417, 5950, 395, 85, 7937, 5780, 280, 204, DT_RASPRINTER, 24, 1}});
  EXPECT_EQ(p->PageWidth(), 7937);
  EXPECT_EQ(p->PageHeight(), 5780);
}

TEST_F(PrinterObject, AJobsContextAnswersAsTheReferenceContextDid) {
  // Both come from the one page geometry of the printer and its settings: colour or not,
  // either way round, the job's context tells a program what measuring beforehand told it.
  TPrinter* p = Printer();
  for (const bool color : {true, false})
    for (const TPrinterOrientation o : {poPortrait, poLandscape}) {
      SCOPED_TRACE(std::string(color ? "colour " : "monochrome ") + (o == poLandscape ? "landscape" : "portrait"));
      WCHAR device[512], driver[512], port[512];
      HGLOBAL block = nullptr;
      p->GetPrinter(device, driver, port, block);
      auto* dm = static_cast<DEVMODEW*>(GlobalLock(block));
      dm->dmColor = color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
      GlobalUnlock(block);
      p->SetOrientation(o);
      // Read before BeginDoc, because during a job Handle() returns the job's context and the
      // comparison would be of that context with itself.
      const Caps reference = Read(p->Handle());
      EXPECT_EQ(reference.values[11], color ? 24 : 1) << "BITSPIXEL";
      p->BeginDoc();
      ASSERT_NE(p->JobDC(), nullptr);
      ExpectCaps(p->JobDC(), reference);
      // Ends the job without a document and lets the next round change the orientation, which is
      // refused while a job is open.
      p->Abort();
    }
}

TEST_F(PrinterObject, GeometryFollowsPaperResolutionAndColour) {
  TPrinter* p = Printer();
  WCHAR device[512], driver[512], port[512];
  HGLOBAL block = nullptr;
  p->GetPrinter(device, driver, port, block);
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(block));
  // At 360 dpi each length is halved and rounded by itself before the strips are taken off. The
  // sheet is 2580 x 3643 and the strips are 43, 43, 43 and 198, so the printable area is 2580 - 86
  // = 2494 by 3643 - 43 - 198 = 3402.
  dm->dmPaperSize = DMPAPER_B5;
  dm->dmPrintQuality = dm->dmYResolution = 360;
  dm->dmColor = DMCOLOR_MONOCHROME;
  GlobalUnlock(block);
  // B5 is 5159 x 7285 at 720 dpi: half of it, rounded, at 360.
  ExpectCaps(p->Handle(), {{360, 360, 2580, 3643, 43, 43, 2494, 3402, 176, 240, DT_RASPRINTER, 1, 1}});

  // A user size: its own extent, the strips of the first paper.
  dm = static_cast<DEVMODEW*>(GlobalLock(block));
  dm->dmPaperSize = DMPAPER_USER;
  dm->dmPaperWidth = 1500;
  dm->dmPaperLength = 2000;
  dm->dmPrintQuality = dm->dmYResolution = 720;
  GlobalUnlock(block);
  // 1500 tenths of a millimetre x 720 / 254 = 4251.97, so 4252, and 2000 gives 5669.3, so 5669.
  const HDC dc = p->Handle();
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 4252);  // 150 mm at 720 dpi
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 5669);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 5669 - 85 - 395);
}

TEST_F(PrinterObject, HandleStaysTheSameWhileTheSettingsDo) {
  TPrinter* p = Printer();
  const HDC first = p->Handle();
  EXPECT_EQ(p->Handle(), first);
  p->SetOrientation(poLandscape);
  const HDC second = p->Handle();
  // New settings lead to another context and do not alter the first, so code that still holds the
  // old handle keeps measuring the old page.
  EXPECT_EQ(GetDeviceCaps(first, PHYSICALWIDTH), 5950) << "an earlier handle stays usable";
  EXPECT_EQ(GetDeviceCaps(second, PHYSICALWIDTH), 8417);
}

// Sets the paper of the printer object's current block in place (width only for a user size).
void SetPaper(TPrinter* p, short paper, short userWidth = 0) {
  WCHAR device[512], driver[512], port[512];
  HGLOBAL block = nullptr;
  p->GetPrinter(device, driver, port, block);
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(block));
  dm->dmPaperSize = paper;
  if (paper == DMPAPER_USER) {
    dm->dmPaperWidth = userWidth;
    dm->dmPaperLength = 2000;
  }
  GlobalUnlock(block);
}

TEST_F(PrinterObject, AlternatingSettingsReuseTheirContexts) {
  TPrinter* p = Printer();
  SetPaper(p, DMPAPER_A4);
  const HDC a4 = p->Handle();
  SetPaper(p, DMPAPER_B5);
  const HDC b5 = p->Handle();
  ASSERT_NE(a4, b5);
  for (int i = 0; i < 1000; ++i) {
    const bool even = i % 2 == 0;
    SetPaper(p, even ? DMPAPER_A4 : DMPAPER_B5);
    const HDC dc = p->Handle();
    ASSERT_EQ(dc, even ? a4 : b5) << "round " << i;
    ASSERT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), even ? 5950 : 5159) << "round " << i;
    ASSERT_EQ(GetDeviceCaps(dc, VERTRES), even ? 8417 - 85 - 395 : 7285 - 85 - 395) << "round " << i;
  }
  // One context for each of the two geometries, however often the settings switch between them.
  EXPECT_EQ(p->ReferenceContextCount(), 2u);
}

TEST_F(PrinterObject, ManyGeometriesKeepABoundedNumberOfContexts) {
  TPrinter* p = Printer();
  // The canvas on the first context, which is dropped while the canvas still holds it.
  SetPaper(p, DMPAPER_USER, 1000);
  const int before = p->Canvas()->TextWidth(u"Harbor");
  // Forty further widths are more than the 16 contexts that are kept, so the context of width 1000
  // is sure to be dropped during the loop.
  for (short w = 1001; w <= 1040; ++w) {
    SetPaper(p, DMPAPER_USER, w);
    const HDC dc = p->Handle();
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), Roundoff(w * 720 / 254.0)) << "width " << w;
    EXPECT_LE(p->ReferenceContextCount(), 16u) << "width " << w;
  }
  // The least recently used went: the newest ones are still the same contexts.
  SetPaper(p, DMPAPER_USER, 1039);
  const HDC recent = p->Handle();
  SetPaper(p, DMPAPER_USER, 1040);
  EXPECT_NE(p->Handle(), recent);
  // Going back to 1039 by way of 1040 has to find the same handle, which shows the context was
  // kept and not built again.
  SetPaper(p, DMPAPER_USER, 1039);
  EXPECT_EQ(p->Handle(), recent);
  EXPECT_EQ(p->ReferenceContextCount(), 16u);
  // Width 1000 went out of the kept contexts long ago. The canvas has to follow to a context of
  // that geometry and measure the text as it did at first.
  SetPaper(p, DMPAPER_USER, 1000);
  EXPECT_EQ(p->Canvas()->TextWidth(u"Harbor"), before);
  EXPECT_EQ(GetDeviceCaps(p->Canvas()->Handle(), PHYSICALWIDTH), Roundoff(1000 * 720 / 254.0));
}

struct PdfInfo {
  int pages = 0;
  std::vector<std::pair<double, double>> sizes;  // points
};

// A document that cannot be loaded gives zero pages and no sizes, so callers assert the page count
// before they index sizes. Poppler hands over ownership of the document and of each page, hence
// the unique_ptr.
PdfInfo ReadPdf(const std::string& path) {
  PdfInfo info;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) return info;
  info.pages = doc->pages();
  for (int i = 0; i < info.pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    const poppler::rectf box = page->page_rect(poppler::media_box);
    info.sizes.emplace_back(box.width(), box.height());
  }
  return info;
}

TEST_F(PrinterObject, AJobIsAPdfWithOnePagePerPage) {
  TPrinter* p = Printer();
  // The slash cannot stand in a file name, so the job's file has an underscore there: No.1/3
  // becomes No.1_3.
  p->SetTitle(u"見積書 No.1/3");
  p->BeginDoc();
  EXPECT_TRUE(p->Printing());
  EXPECT_EQ(p->PageNumber(), 1);
  const HDC dc = p->JobDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(p->Handle(), dc);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5780);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 85);
  for (int page = 1; page <= 3; ++page) {
    // BeginDoc has already opened page 1, so three pages take two calls of NewPage.
    if (page > 1) p->NewPage();
    Rectangle(dc, 0, 0, 100 * page, 100);
  }
  EXPECT_EQ(p->PageNumber(), 3);
  EXPECT_THROW(p->BeginDoc(), EPrinter);
  EXPECT_THROW(p->SetOrientation(poLandscape), EPrinter);
  // The folder may already hold the document in progress, whose name starts with a dot until
  // EndDoc.
  EXPECT_TRUE(Jobs().empty() || Jobs()[0][0] == '.') << "nothing is printed before EndDoc";
  p->EndDoc();
  EXPECT_FALSE(p->Printing());
  EXPECT_EQ(p->JobDC(), nullptr);
  ASSERT_EQ(Jobs(), std::vector<std::string>{"1-見積書 No.1_3.pdf"});
  const PdfInfo info = ReadPdf(JobsDir() + "/" + Jobs()[0]);
  ASSERT_EQ(info.pages, 3);
  // Pixels at 720 dpi become points at 72 per inch: 5950 gives 595.0 and 8417 gives 841.7. The PDF
  // page is the whole sheet, not the printable area.
  for (const auto& s : info.sizes) {
    EXPECT_NEAR(s.first, 5950 * 72.0 / 720, 0.01);
    EXPECT_NEAR(s.second, 8417 * 72.0 / 720, 0.01);
  }

  // The next job gets the next number, in the block's orientation.
  p->SetOrientation(poLandscape);
  p->SetTitle(u"");
  p->BeginDoc();
  p->EndDoc();
  ASSERT_EQ(Jobs().size(), 2u);
  EXPECT_EQ(Jobs()[1], "2-untitled.pdf");
  const PdfInfo wide = ReadPdf(JobsDir() + "/2-untitled.pdf");
  ASSERT_EQ(wide.pages, 1);
  EXPECT_NEAR(wide.sizes[0].first, 841.7, 0.01);
  EXPECT_NEAR(wide.sizes[0].second, 595.0, 0.01);
}

TEST_F(PrinterObject, AbortLeavesNothing) {
  TPrinter* p = Printer();
  EXPECT_THROW(p->Abort(), EPrinter);
  EXPECT_THROW(p->NewPage(), EPrinter);
  EXPECT_THROW(p->EndDoc(), EPrinter);
  p->BeginDoc();
  p->NewPage();
  p->Abort();
  EXPECT_TRUE(p->Aborted());
  EXPECT_FALSE(p->Printing());
  // The message is evaluated on failure alone, when Jobs() has at least one entry to index.
  EXPECT_TRUE(Jobs().empty()) << Jobs()[0];
  p->BeginDoc();  // a new job after an aborted one
  EXPECT_FALSE(p->Aborted());
  p->EndDoc();
  EXPECT_EQ(Jobs().size(), 1u);
}

TEST_F(PrinterObject, JobsGoToThePrinterChosen) {
  TPrinter* p = Printer();
  p->SetPrinterIndex(1);
  p->BeginDoc();
  EXPECT_EQ(GetDeviceCaps(p->JobDC(), LOGPIXELSX), 600);
  p->EndDoc();
  // The at() call throws when no job was written, where plain indexing would read past the end.
  const PdfInfo info = ReadPdf(JobsDir() + "/" + Jobs().at(0));
  ASSERT_EQ(info.pages, 1);
  EXPECT_NEAR(info.sizes[0].first, 4961 * 72.0 / 600, 0.01);
}

}  // namespace

namespace {

// A job's document is written beside the finished jobs under a name that is no job's; a writer
// killed in the middle leaves it behind, and the next job in the folder removes it.
TEST_F(PrinterObject, DocumentsOfKilledJobsDoNotStayInTheJobsFolder) {
  for (int i = 0; i < 3; ++i) {
    // The writer has to die in the middle of its job while the test lives on to look at the
    // folder, so each job runs in a child process with its own copy of the printer object.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TPrinter* p = Printer();
      p->SetTitle(u"killed");
      p->BeginDoc();
      Rectangle(p->JobDC(), 100, 100, 400, 400);
      p->NewPage();
      ::kill(::getpid(), SIGKILL);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure the child really died by the signal and did not reach _exit, which would mean the
    // kill had failed.
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  // Each new job removed those before it: one half-written document, and it is no PDF job.
  std::vector<std::string> left = Jobs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].front(), '.');
  EXPECT_FALSE(left[0].ends_with(".pdf")) << left[0];

  TPrinter* p = Printer();
  p->SetTitle(u"whole");
  p->BeginDoc();
  Rectangle(p->JobDC(), 100, 100, 400, 400);
  p->EndDoc();
  // The whole list is compared, so this shows both that the last leftover is gone and that the
  // killed jobs used up no number.
  EXPECT_EQ(Jobs(), std::vector<std::string>{"1-whole.pdf"});
}

}  // namespace

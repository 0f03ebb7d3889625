// Recording: one-pass documents and on-demand pages, the page canvas's state from page to
// page, page images and the background only the preview shows.
#include "platform/base/Exceptions.h"
#include "platform/vcl/ComponentStreaming.h"
#include "platform/vcl/ObjectText.h"
#include "tests/preview/PreviewFixtures.h"

namespace {

using namespace preview_test;

// Adds no setup of its own; the printers, message capture and cursor come from PreviewTest and its
// fixtures, and the class name only groups these tests.
class PreviewRecording : public PreviewTest {};

// Page n carries a solid block 100 units wide at x = 100 n, so a page image tells its page.
void DrawPageMark(TCustomzxPrev& prev, int page) {
  // A new page starts with a clear brush, so the style has to be set again for each mark or
  // nothing would be filled.
  prev.BrushStyle(bsSolid);
  prev.BrushColor(clBlack);
  // FillRect takes both x values first, then both y values: page 2 fills x 200 to 300 and y 300 to
  // 400.
  prev.FillRect(100 * page, 100 * page + 100, 300, 400);
}

// Tells a page by the position of its block: page n has ink from 100 n to 100 n + 100, so the sum
// of the edges is 200 n + 100 and the integer division gives n. For page 2 that is 500 / 200 = 2,
// with room for edges blurred by the coarse raster. A missing image gives -1 and a blank page 0,
// so neither passes for a page.
int MarkedPage(TMetafile* image, int viewWidth, int viewHeight) {
  if (image == nullptr) return -1;
  const PageRaster r = Rasterise(*image, viewWidth, viewHeight, 0.25);
  const TRect ink = InkBox(r, IsDark);
  if (ink.IsEmpty()) return 0;
  return (ink.Left + ink.Right) / 200;
}

void RecordThreePages(TCustomzxPrev& prev) {
  prev.BeginDoc();
  for (int page = 1; page <= 3; ++page) {
    // BeginDoc has already opened the first page, so only pages 2 and 3 need NewPage.
    if (page > 1) prev.NewPage();
    DrawPageMark(prev, page);
  }
  prev.EndDoc();
}

TEST_F(PreviewRecording, ThreePagesInOnePass) {
  UseEpson();
  auto prev = MakePreview();
  EXPECT_EQ(prev->GetMetaImage(1), nullptr) << "nothing recorded yet";
  // The option is switched on first, so that its absence at the end shows it was taken out along
  // the way.
  prev->SetBtnOptions(prev->BtnOptions() + TzxPrevBtnOptions{boPrinterSetBtn});
  Screen()->SetCursor(crDefault);
  prev->BeginDoc();
  EXPECT_EQ(Screen()->Cursor(), crHourGlass);
  ASSERT_NE(prev->Canvas(), nullptr);
  EXPECT_EQ(prev->Canvas()->Font()->Height(), -37);
  EXPECT_EQ(prev->ViewWidth(), 2099);
  EXPECT_EQ(prev->ViewHeight(), 2969);
  prev->EndDoc();
  // A second BeginDoc starts afresh: the empty document closed just above leaves no page behind,
  // and the count below is 3, not 4.
  RecordThreePages(*prev);
  EXPECT_EQ(prev->DrawType(), dtCont);
  EXPECT_EQ(prev->PageCount(), 3);
  EXPECT_EQ(prev->PageNumber(), 1);
  EXPECT_EQ(prev->PrintFromPage(), 1);
  EXPECT_EQ(prev->PrintToPage(), 3);
  EXPECT_EQ(prev->Canvas(), nullptr);
  EXPECT_EQ(Screen()->Cursor(), crDefault);
  EXPECT_FALSE(prev->BtnOptions().Contains(boPrinterSetBtn));

  TMetafile* image = prev->GetMetaImage(2);
  ASSERT_NE(image, nullptr);
  // The metafile's size is in hundredths of a millimetre and the view's in tenths, so 2099 units
  // become 20990.
  EXPECT_EQ(image->MMWidth(), 20990);
  EXPECT_EQ(image->MMHeight(), 29690);
}

TEST_F(PreviewRecording, PagesShownAgainAfterTheViewWasResetKeepTheSheet) {
  // The window resets the view to 0 x 0 when it closes; showing the pages again without
  // recording them anew must not give an empty frame.
  UseEpson();
  auto prev = MakePreview();
  RecordThreePages(*prev);
  prev->SetViewWidth(0);
  prev->SetViewHeight(0);
  TMetafile* image = prev->GetMetaImage(2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->MMWidth(), 20990);
  EXPECT_EQ(image->MMHeight(), 29690);
  // The view size is read back from the preview, not written as numbers, so the check also needs
  // GetMetaImage to have replaced the zeros.
  EXPECT_EQ(MarkedPage(image, prev->ViewWidth(), prev->ViewHeight()), 2);
}

TEST_F(PreviewRecording, OnePassImagesClampThePageAndKeepPageNumber) {
  UseEpson();
  auto prev = MakePreview();
  RecordThreePages(*prev);
  // PageNumber stands on 2 while other pages are asked for, so an image request that moved it
  // would show in the loop.
  prev->SetPageNumber(2);
  const struct {
    int asked, shown;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {2, 2}, {3, 3}, {99, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(MarkedPage(prev->GetMetaImage(c.asked), 2099, 2969), c.shown) << "page " << c.asked;
    EXPECT_EQ(prev->PageNumber(), 2);
    EXPECT_EQ(prev->Canvas(), nullptr);
  }
}

TEST_F(PreviewRecording, FontAndPenCarryOverTheBrushStartsClear) {
  UseEpson();
  auto prev = MakePreview();
  prev->BeginDoc();
  prev->FontSize(40);
  const int at40 = prev->Canvas()->TextWidth(u"ABCDEFGH");
  prev->FontSize(20);
  prev->PenColor(clBlue);
  prev->PenWidth(7);
  prev->BrushStyle(bsSolid);
  prev->BrushColor(clRed);
  // One inch is 254 page units and 72 points, so size 20 gives 20 x 254 / 72 = 70.6, rounded to
  // 71; size 40 gives 141, the ratio used below.
  EXPECT_EQ(prev->Canvas()->Font()->Height(), -71);
  // The width fixed for the default font must not stay with other sizes.
  const int at20 = prev->Canvas()->TextWidth(u"ABCDEFGH");
  EXPECT_NEAR(static_cast<double>(at40) / at20, 141.0 / 71.0, 0.05);
  prev->NewPage();
  TCanvas* c = prev->Canvas();
  EXPECT_EQ(c->Font()->Height(), -71);
  EXPECT_EQ(c->Pen()->Color(), clBlue);
  EXPECT_EQ(c->Pen()->Width(), 7);
  // Only the style goes back to clear. The colour stays red, so drawing code that fills on the new
  // page must set the style again, but not the colour.
  EXPECT_EQ(c->Brush()->Style(), bsClear);
  EXPECT_EQ(c->Brush()->Color(), clRed);
  EXPECT_EQ(prev->PageNumber(), 2);
  prev->EndDoc();
  EXPECT_EQ(prev->PageCount(), 2);
}

TEST_F(PreviewRecording, ImagesCannotBeTakenWhileADocumentIsOpen) {
  UseEpson();
  auto prev = MakePreview();
  prev->BeginDoc();
  // Mark 4 on a one-page document cannot be confused with a page number or a clamped index.
  DrawPageMark(*prev, 4);
  EXPECT_THROW(prev->GetMetaImage(1), EInvalidOperation);
  prev->EndDoc();
  EXPECT_EQ(MarkedPage(prev->GetMetaImage(1), 2099, 2969), 4) << "the page in progress was kept";
}

TEST_F(PreviewRecording, OnDemandPagesRunTheProcedureForTheAskedPage) {
  UseEpson();
  auto prev = MakePreview();
  std::vector<int> calls;
  prev->SetProcName([&] {
    // Each run notes the page it was called for, so the list shows both how often the procedure
    // ran and for which page.
    calls.push_back(prev->PageNumber());
    ASSERT_NE(prev->Canvas(), nullptr);
    DrawPageMark(*prev, prev->PageNumber());
  });
  EXPECT_TRUE(calls.empty()) << "assigning the procedure draws nothing";
  EXPECT_EQ(prev->DrawType(), dtStat);
  EXPECT_NE(prev->Canvas(), nullptr) << "a page canvas is ready for the first page";
  // On demand nothing is recorded ahead, so the number of pages has to be told; it is also the
  // upper limit for the clamping below.
  prev->SetPageCount(5);
  prev->NewPage();
  prev->EndDoc();
  EXPECT_EQ(prev->PageCount(), 5) << "NewPage and EndDoc do nothing on demand";

  const struct {
    int asked, drawn;
  } cases[] = {{2, 2}, {0, 1}, {9, 5}};
  for (const auto& c : cases) {
    // Cleared for each request, so that the comparison below demands exactly one run of the
    // procedure.
    calls.clear();
    EXPECT_EQ(MarkedPage(prev->GetMetaImage(c.asked), 2099, 2969), c.drawn);
    EXPECT_EQ(calls, std::vector<int>{c.drawn});
    // Unlike one-pass pages, where PageNumber stays put, an on-demand request moves it to the page
    // drawn, because the procedure reads it to know what to draw.
    EXPECT_EQ(prev->PageNumber(), c.drawn);
    EXPECT_EQ(prev->Canvas(), nullptr);
  }
}

TEST_F(PreviewRecording, FailingProcedureStillFreesTheCanvasAndTheCursor) {
  UseEpson();
  // A cursor other than the default tells a restored cursor from one that was merely reset.
  Screen()->SetCursor(crArrow);
  auto failing = MakePreview();  // SaveCursor taken now: crArrow
  failing->SetProcName([&] { throw EInvalidOperation(u"report failed"); });
  EXPECT_THROW(failing->GetMetaImage(1), EInvalidOperation);
  EXPECT_EQ(failing->Canvas(), nullptr);
  EXPECT_EQ(Screen()->Cursor(), crArrow);
}

TEST_F(PreviewRecording, BackgroundShowsPaperColourAndNoPrintDrawing) {
  UseEpson();
  auto prev = MakePreview();
  prev->SetPaperColor(clYellow);
  int noPrintPage = 0;
  // Assigned before recording, so that the 0 checked after RecordThreePages proves the event did
  // not run then.
  prev->OnNoPrintDraw = [&](TObject* sender, int page) {
    EXPECT_EQ(sender, prev.get());
    noPrintPage = page;
    prev->BrushStyle(bsSolid);
    prev->BrushColor(clRed);
    prev->FillRect(1000, 1100, 1000, 1100);
  };
  RecordThreePages(*prev);
  EXPECT_EQ(noPrintPage, 0) << "one-pass pages are recorded without background";
  // Page 3 is current while image 2 is asked for; the two differ so that the event's argument
  // shows which one it gets.
  prev->SetPageNumber(3);
  TMetafile* image = prev->GetMetaImage(2);
  EXPECT_EQ(noPrintPage, 3) << "the event gets PageNumber";
  const PageRaster r = Rasterise(*image, 2099, 2969);
  EXPECT_TRUE(Near(r.At(10, 10), clYellow)) << "paper colour reaches outside the printable area";
  EXPECT_TRUE(Near(r.At(1050, 1050), clRed));
  EXPECT_TRUE(IsDark(r.At(250, 350))) << "the page itself lies over the background";
}

TEST_F(PreviewRecording, TractorFeedBinsGetHolesAndPerforations) {
  // The bin is named in half-width katakana: the test is made on the full-width form.
  UsePrinters(Epson(Jobs(), "EPSON VP-4300", "bin = 8 \"ﾄﾗｸﾀ(連続紙)\"\n"));
  auto prev = MakePreview();
  RecordThreePages(*prev);
  const PageRaster r = Rasterise(*prev->GetMetaImage(1), 2099, 2969);
  EXPECT_EQ(prev->StoredBinName(), u"ﾄﾗｸﾀ(連続紙)");
  auto hole = [](std::uint32_t px) { return Near(px, clBtnFace, 4); };
  // Holes 40 units wide every 127 units down both sides; the first at y = 40.
  int holesLeft = 0, holesRight = 0;
  // Counts upper edges: a hole pixel with none directly above it. Starting at 1 keeps y - 1 on the
  // sheet. The tops lie at 40 + 127 k, and k = 23 gives 2961, the last one above 2969.
  for (int y = 1; y < 2969; ++y) {
    if (hole(r.At(60, y)) && !hole(r.At(60, y - 1))) ++holesLeft;
    if (hole(r.At(2099 - 60, y)) && !hole(r.At(2099 - 60, y - 1))) ++holesRight;
  }
  EXPECT_EQ(holesLeft, 24) << "pairs at 40, 167, ..., 2961 lie on the sheet";
  EXPECT_EQ(holesRight, 24);
  EXPECT_TRUE(hole(r.At(60, 60)));
  // The last hole starts at 2961 and is cut off by the sheet's end, so it is sampled just below
  // its top.
  EXPECT_TRUE(hole(r.At(60, 2965)));
  EXPECT_FALSE(hole(r.At(60, 100)));
  // Dotted silver perforations 127 units inside each edge.
  int silver = 0;
  for (int y = 0; y < 2969; ++y) silver += Near(r.At(127, y), clSilver, 24) ? 1 : 0;
  EXPECT_GT(silver, 300);
  EXPECT_LT(silver, 2900) << "the line is dotted";
}

TEST_F(PreviewRecording, WithoutPrinterPagesRecordAgainstTheScreen) {
  UseNoPrinter();
  auto prev = MakePreview();
  EXPECT_TRUE(prev->NoPrinter());
  EXPECT_EQ(prev->PaperWidth(), 2100) << "no printer and nothing stored: a plain A4 sheet";
  EXPECT_EQ(prev->PaperHeight(), 2970);

  const std::string text =
      "object zxPrev1: TzxPrev\n"
      "  DesignPaperValue = (\n"
      "    'EPSON PM-3300C'\n    'A4 210 x 297 mm'\n    'Auto'\n"
      "    2099\n    2969\n    720\n    720\n    0\n    30\n    2070\n    30\n    2830\n    9)\n"
      "end\n";
  TMemoryStream in(ComponentTextToBinary(text));
  ReadComponentFromStream(*prev, in);
  RecordThreePages(*prev);
  // The sheet now comes from the values just read in, 2099 x 2969, and no longer from the plain
  // 2100 x 2970.
  EXPECT_EQ(prev->ViewWidth(), 2099);
  EXPECT_EQ(prev->ViewHeight(), 2969);
  EXPECT_EQ(prev->LeftOffset(), 30);
  TMetafile* image = prev->GetMetaImage(3);
  ASSERT_NE(image, nullptr);
  ENHMETAHEADER header;
  ASSERT_GT(GetEnhMetaFileHeader(image->Handle(), sizeof header, &header), 0u);
  // Pixels times 25.4 over millimetres gives dots per inch: a device 1920 pixels and 508 mm wide
  // would give 96.
  const int dpi = TCustomzxPrev::Roundoff(header.szlDevice.cx * 25.4 / header.szlMillimeters.cx);
  EXPECT_EQ(dpi, 96) << "the reference device is the screen";
  EXPECT_EQ(MarkedPage(image, 2099, 2969), 3);

  prev->Print();
  // Print reports through one message box and returns; no exception reaches the caller.
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Text, u"プリンタがインストールされていないので印刷できません．　　");
  EXPECT_EQ(Messages[0].Caption, u" 印刷");
  EXPECT_EQ(Messages[0].Flags, static_cast<unsigned>(MB_ICONINFORMATION));
}

}  // namespace

// Printing, read back from the jobs the virtual printer writes: page ranges, the sheet, where
// page units land, offsets and turned pages, what the print leaves out, titles and messages.
#include "platform/base/Exceptions.h"
#include "platform/vcl/Keyboard.h"
#include "tests/preview/PdfReadback.h"
#include "tests/preview/PreviewFixtures.h"

namespace {

using namespace preview_test;

// One printer pixel at 720 dpi.
constexpr double kPixelMm = 25.4 / 720;

class PreviewPrinting : public PreviewTest {
 protected:
  // Pages carry their number as text and a 10 x 10 mm block at (50 mm, 70 mm).
  void RecordPages(TCustomzxPrev& prev, int pages) {
    prev.BeginDoc();
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) prev.NewPage();
      prev.FontName(u"Liberation Sans");
      prev.TextOut(300, 1500, u"Page" + IntToStr(page));
      prev.BrushStyle(bsSolid);
      prev.BrushColor(clBlack);
      prev.FillRect(500, 600, 700, 800);
    }
    prev.EndDoc();
  }
  PdfJob OnlyJob() {
    const auto files = JobFiles();
    EXPECT_EQ(files.size(), 1u);
    return PdfJob(files.empty() ? std::filesystem::path() : files.back());
  }
};

TEST_F(PreviewPrinting, PageRangeRules) {
  UseEpson();
  const struct {
    int from, to;
    std::vector<int> pages;
  } cases[] = {
      {0, 0, {1, 2, 3}}, {3, 2, {2, 3}}, {2, 9, {2, 3}}, {5, 0, {1, 2, 3}}, {2, 2, {2}}, {1, 3, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    std::filesystem::remove_all(Jobs());
    auto prev = MakePreview();
    RecordPages(*prev, 3);
    prev->SetPrintFromPage(c.from);
    prev->SetPrintToPage(c.to);
    std::vector<int> reported;
    prev->OnPrint = [&](TObject* sender, int page) {
      EXPECT_EQ(sender, prev.get());
      EXPECT_TRUE(prev->Printing());
      reported.push_back(page);
    };
    prev->Print();
    EXPECT_FALSE(prev->Printing());
    EXPECT_EQ(reported, c.pages);
    PdfJob job = OnlyJob();
    ASSERT_TRUE(job.Valid());
    ASSERT_EQ(job.Pages(), static_cast<int>(c.pages.size()));
    for (std::size_t i = 0; i < c.pages.size(); ++i)
      EXPECT_TRUE(job.FindWord(static_cast<int>(i), "Page" + std::to_string(c.pages[i]))) << "sheet " << i + 1;
  }
}

TEST_F(PreviewPrinting, PageUnitsLandAtTenthsOfAMillimetreFromTheSheetCorner) {
  UseEpson();
  const struct {
    const char* what;
    int offsetX, offsetY;
    bool inverse;
    double left, top;  // expected corner of the block on the sheet, mm
  } cases[] = {
      {"as recorded", 0, 0, false, 50.0, 70.0},
      {"offset 5 mm right, 2 mm down", 50, 20, false, 55.0, 72.0},
      // Turned: the block's far corner (60 mm, 80 mm) comes to the sheet's other side.
      {"turned", 0, 0, true, 209.9 - 60.0, 296.9 - 80.0},
      // On the turned page the offset still moves right, which is left on the sheet.
      {"turned with offset", 50, 0, true, 209.9 - 60.0 - 5.0, 296.9 - 80.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Jobs());
    auto prev = MakePreview();
    RecordPages(*prev, 1);
    prev->SetPrintOffsetX(c.offsetX);
    prev->SetPrintOffsetY(c.offsetY);
    prev->SetInversePrint(c.inverse);
    prev->Print();
    PdfJob job = OnlyJob();
    ASSERT_TRUE(job.Valid());
    ASSERT_EQ(job.Pages(), 1);
    const auto [w, h] = job.SheetMm(0);
    EXPECT_NEAR(w, 5950 * 25.4 / 720, 0.05);
    EXPECT_NEAR(h, 8417 * 25.4 / 720, 0.05);
    const auto box = job.DarkBox(0, c.left - 3, c.top - 3, 16, 16);
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->Left, c.left, kPixelMm);
    EXPECT_NEAR(box->Top, c.top, kPixelMm);
    EXPECT_NEAR(box->Right - box->Left, 10.0, 2 * kPixelMm);
    EXPECT_NEAR(box->Bottom - box->Top, 10.0, 2 * kPixelMm);
    // The page number text is upside down on a turned page: it lies right of the block then.
    const auto word = job.FindWord(0, "Page1");
    ASSERT_TRUE(word.has_value());
    if (c.inverse)
      EXPECT_GT(word->Left, box->Right);
    else
      EXPECT_LT(word->Left, box->Left);
  }
}

TEST_F(PreviewPrinting, BackgroundTractorMarksAndNoPrintDrawingStayOffThePrint) {
  UsePrinters(Epson(Jobs(), "EPSON VP-4300", "bin = 8 \"ﾄﾗｸﾀ\"\n"));
  auto prev = MakePreview();
  prev->SetPaperColor(clYellow);
  int noPrintCalls = 0;
  prev->OnNoPrintDraw = [&](TObject*, int) {
    ++noPrintCalls;
    prev->BrushStyle(bsSolid);
    prev->BrushColor(clRed);
    prev->FillRect(1000, 1300, 1000, 1300);
  };
  RecordPages(*prev, 2);
  prev->Print();
  EXPECT_EQ(noPrintCalls, 0);
  PdfJob job = OnlyJob();
  ASSERT_EQ(job.Pages(), 2);
  for (int page = 0; page < 2; ++page) {
    const long coloured = job.CountPixels(page, 36, [](int r, int g, int b) {
      return std::abs(r - g) > 40 || std::abs(g - b) > 40 || (r > 150 && r < 250 && std::abs(r - b) < 20);
    });
    EXPECT_EQ(coloured, 0) << "no paper colour, red block or grey holes on printed page " << page + 1;
    EXPECT_GT(job.CountPixels(page, 36, [](int r, int g, int b) { return r < 100 && g < 100 && b < 100; }), 0);
  }
  // The same page in the preview has all three.
  const PageRaster r = Rasterise(*prev->GetMetaImage(1), 2099, 2969);
  EXPECT_TRUE(Near(r.At(1500, 2500), clYellow));
  EXPECT_TRUE(Near(r.At(1100, 1100), clRed));
  EXPECT_TRUE(Near(r.At(60, 60), clBtnFace, 4));
}

// A virtual printer writes what the paper would show: every copy, in the order a printer gives
// them, collated or not (a printer that cannot collate gives each page's copies together).
TEST_F(PreviewPrinting, VirtualPrintersWriteEveryCopyInThePrintersOrder) {
  const struct {
    const char* Name;
    bool CanCollate;
    int Copies, Collate, From, To;
    std::vector<int> Sheets;
  } cases[] = {
      {"pages 2-3, 2 copies, collated", true, 2, 1, 2, 3, {2, 3, 2, 3}},
      {"pages 2-3, 2 copies, not collated", true, 2, 0, 2, 3, {2, 2, 3, 3}},
      {"all, 3 copies, collated", true, 3, 1, 0, 0, {1, 2, 3, 1, 2, 3, 1, 2, 3}},
      {"one page, 3 copies", true, 3, 1, 2, 2, {2, 2, 2}},
      {"no collation on this printer", false, 2, 1, 1, 2, {1, 1, 2, 2}},
      {"one copy", true, 1, 1, 1, 3, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(Jobs());
    UsePrinters(Epson(Jobs(), "EPSON PM-3300C",
                      std::string("bin = 7 \"Auto\"\n") + (c.CanCollate ? "collate = yes\n" : "")));
    auto prev = MakePreview();
    RecordPages(*prev, 3);
    prev->zxSetPrinter()->SetCopies(c.Copies);
    prev->zxSetPrinter()->SetCollate(c.Collate);
    prev->SetPrintFromPage(c.From);
    prev->SetPrintToPage(c.To);
    prev->Print();
    PdfJob job = OnlyJob();
    ASSERT_TRUE(job.Valid());
    ASSERT_EQ(job.Pages(), static_cast<int>(c.Sheets.size()));
    for (std::size_t i = 0; i < c.Sheets.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "sheet " << i + 1);
      EXPECT_TRUE(job.FindWord(static_cast<int>(i), "Page" + std::to_string(c.Sheets[i])));
      // Each copy is the page itself: its block where the page put it, its sheet size.
      const auto sheet = job.SheetMm(static_cast<int>(i));
      EXPECT_NEAR(sheet.first, 5950 * 25.4 / 720, 0.1);
      const auto word = job.FindWord(static_cast<int>(i), "Page" + std::to_string(c.Sheets[i]));
      if (word) {
        EXPECT_NEAR(word->Left, 30, 0.6);  // TextOut at x = 300 page units
      }
    }
  }
}

TEST_F(PreviewPrinting, JobTitleIsTheTitleOrTheApplicationsTitle) {
  UseEpson();
  auto prev = MakePreview();
  RecordPages(*prev, 1);
  prev->SetTitle(u"月次報告");
  prev->Print();
  Application()->SetTitle(u"Harbor");
  prev->SetTitle(u"");
  prev->Print();
  const auto files = JobFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename().string(), "1-月次報告.pdf");
  EXPECT_EQ(files[1].filename().string(), "2-Harbor印刷.pdf");
}

TEST_F(PreviewPrinting, NothingRecordedGivesTheWarningAndNoJob) {
  UseEpson();
  auto prev = MakePreview();
  prev->Print();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Text, u"Canvasへの描画コードが見つかりません．　　");
  EXPECT_EQ(Messages[0].Caption, u"印刷プレビュー制御コンポーネント");
  EXPECT_EQ(Messages[0].Flags, static_cast<unsigned>(MB_ICONWARNING));
  EXPECT_TRUE(JobFiles().empty());
}

TEST_F(PreviewPrinting, OnDemandPagesRunForEachPrintedPage) {
  UseEpson();
  auto prev = MakePreview();
  std::vector<int> drawn;
  prev->SetProcName([&] {
    drawn.push_back(prev->PageNumber());
    prev->TextOut(300, 300, u"Demand" + IntToStr(prev->PageNumber()));
  });
  prev->SetPageCount(4);
  prev->SetPrintFromPage(2);
  prev->SetPrintToPage(3);
  prev->Print();
  EXPECT_EQ(drawn, (std::vector<int>{2, 3}));
  EXPECT_EQ(prev->PageNumber(), 3);
  PdfJob job = OnlyJob();
  ASSERT_EQ(job.Pages(), 2);
  EXPECT_TRUE(job.FindWord(0, "Demand2"));
  EXPECT_TRUE(job.FindWord(1, "Demand3"));
}

// On-demand pages send bitmaps straight to the printer; a turned page takes them through the
// page image, which is the one that is turned.
TEST_F(PreviewPrinting, BitmapsOfOnDemandPagesLandWhereThePageSays) {
  UseEpson();
  const String file = FileName("black.bmp");
  {
    TBitmap bmp;
    bmp.SetSize(40, 40);
    bmp.Canvas()->Brush()->SetColor(clBlack);
    bmp.Canvas()->FillRect(Rect(0, 0, 40, 40));
    bmp.SaveToFile(file);
  }
  for (bool inverse : {false, true}) {
    SCOPED_TRACE(inverse ? "turned" : "upright");
    std::filesystem::remove_all(Jobs());
    auto prev = MakePreview();
    prev->SetInversePrint(inverse);
    prev->SetProcName([&] { prev->StretchDrawPict(500, 600, 700, 800, true, file); });
    prev->Print();
    PdfJob job = OnlyJob();
    ASSERT_EQ(job.Pages(), 1);
    const double left = inverse ? 209.9 - 60.0 : 50.0, top = inverse ? 296.9 - 80.0 : 70.0;
    const auto box = job.DarkBox(0, left - 3, top - 3, 16, 16);
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->Left, left, 2 * kPixelMm);
    EXPECT_NEAR(box->Top, top, 2 * kPixelMm);
    EXPECT_NEAR(box->Right - box->Left, 10.0, 2 * kPixelMm);
  }
}

// A PDF writer is made to see Ctrl held while it prints; the key is given back afterwards,
// also when the run fails.
TEST_F(PreviewPrinting, PdfWriterSeesCtrlHeldWhilePrinting) {
  UsePrinters(Sheet(Jobs(), "Adobe Acrobat", 5950, 8417, 0, 0, 0, 0) + Epson(Jobs()));
  std::uint8_t keys[256] = {};
  keys[VK_CONTROL] = 0x01;
  keys[0x41] = 0x80;
  SetKeyboardState(keys);
  auto prev = MakePreview();
  prev->zxSetPrinter()->SetPrinterName(u"Adobe Acrobat");
  ASSERT_TRUE(prev->AcrobatOut());
  RecordPages(*prev, 2);
  std::vector<int> ctrlDuringPrint;
  prev->OnPrint = [&](TObject*, int page) {
    std::uint8_t now[256];
    GetKeyboardState(now);
    ctrlDuringPrint.push_back(now[VK_CONTROL]);
    if (page == 2 && prev->Tag() == 1) throw EInvalidOperation(u"stop");
  };
  prev->Print();
  EXPECT_EQ(ctrlDuringPrint, (std::vector<int>{0x81, 0x81}));
  std::uint8_t after[256];
  GetKeyboardState(after);
  EXPECT_EQ(after[VK_CONTROL], 0x01);
  EXPECT_EQ(after[0x41], 0x80);

  prev->SetTag(1);
  EXPECT_THROW(prev->Print(), EInvalidOperation);
  EXPECT_FALSE(prev->Printing());
  GetKeyboardState(after);
  EXPECT_EQ(after[VK_CONTROL], 0x01);
  EXPECT_EQ(JobFiles().size(), 2u) << "the failed run's job was ended all the same";
}

// A job that cannot be written reaches the caller as an error, whether the disk is full from
// the start or fills up part way through; the engine is back in its resting state and nothing
// is left in the jobs folder. The PDF writer's name also checks that Ctrl is given back.
TEST_F(PreviewPrinting, AJobThatCannotBeWrittenIsAnErrorAndLeavesNoFile) {
  UsePrinters(Sheet(Jobs(), "Adobe Acrobat", 5950, 8417, 0, 0, 0, 0));
  std::filesystem::create_directories(Jobs());
  std::uint8_t keys[256] = {};
  keys[VK_CONTROL] = 0x01;
  SetKeyboardState(keys);
  auto prev = MakePreview();
  prev->SetCursor(crHourGlass);
  RecordPages(*prev, 6);
  const TCursor before = Screen()->Cursor();
  // How big the document is, so that the disk can fill up at its start, middle and last byte.
  prev->Print();
  ASSERT_EQ(JobFiles().size(), 1u);
  const auto whole = static_cast<rlim_t>(std::filesystem::file_size(JobFiles()[0]));
  std::filesystem::remove_all(Jobs());
  std::filesystem::create_directories(Jobs());
  for (rlim_t room : {rlim_t{0}, whole / 2, whole - 1}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    std::vector<int> pages;
    prev->OnPrint = [&](TObject*, int page) { pages.push_back(page); };
    {
      FullDiskAfter full(room);
      EXPECT_THROW(prev->Print(), EPrinter);
    }
    EXPECT_FALSE(prev->Printing());
    EXPECT_FALSE(Printer()->Printing());
    EXPECT_EQ(Screen()->Cursor(), before);
    std::uint8_t after[256];
    GetKeyboardState(after);
    EXPECT_EQ(after[VK_CONTROL], 0x01);
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(Jobs())) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
  }
  // With room again the same document prints whole.
  prev->OnPrint = nullptr;
  prev->Print();
  PdfJob job = OnlyJob();
  ASSERT_TRUE(job.Valid());
  EXPECT_EQ(job.Pages(), 6);
}

}  // namespace

namespace {

using namespace preview_test;

// Printing does not change what a settings component reports: its readers go on answering with
// its own settings until it is edited again, whoever else used the printer object meanwhile.
TEST_F(PreviewTest, SettingsComponentsKeepReportingTheirSettingsAfterPrinting) {
  UseEpson();
  for (bool ownedByThePreview : {true, false}) {
    SCOPED_TRACE(ownedByThePreview ? "the preview's component" : "a component of its own");
    std::unique_ptr<TzxSetPrinter> own(Create<TzxSetPrinter>(nullptr));
    own->SetPrinterName(u"EPSON PM-3300C");
    ASSERT_TRUE(own->SetPaperName(u"B5 (JIS) 182 x 257 mm"));
    ASSERT_TRUE(own->SetBinName(u"手差し"));
    auto prev = MakePreview();
    if (ownedByThePreview) prev->SetzxSetPrinter(own.get());
    prev->BeginDoc();
    prev->TextOut(300, 300, u"Page1");
    prev->EndDoc();
    prev->Print();
    EXPECT_EQ(own->PaperName(), u"B5 (JIS) 182 x 257 mm");
    EXPECT_EQ(own->PaperNumber(), 13);
    EXPECT_EQ(own->BinNumber(), 4);
    EXPECT_EQ(own->BinName(), u"手差し");
    EXPECT_EQ(own->PaperWidth(), 5159);
    EXPECT_EQ(own->PaperHeight(), 7285);
    prev.reset();
    std::filesystem::remove_all(Jobs());
  }
}

}  // namespace

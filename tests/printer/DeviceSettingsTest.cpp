// Device settings: geometry, guarded writers, names of papers and bins, and restoring saved
// settings on a printer whose block changed size.
#include <utility>
#include <vector>

#include "tests/printer/PrinterFixtures.h"

using namespace printer_test;

namespace {

class SetPrinterDevice : public PrinterTest {};

TEST_F(SetPrinterDevice, GeometryOfA4InBothOrientations) {
  UsePrinters(Epson());
  auto sp = MakeSettings(u"EPSON PM-3300C");
  struct Row {
    TPrinterOrientation orientation;
    int xres, yres, paperW, paperH, pageW, pageH, left, top, right, bottom;
  } rows[] = {
      // 5950 x 8417 px with strips 85 left, 85 top, 85 right, 395 bottom.
      {poPortrait, 720, 720, 5950, 8417, 5780, 7937, 85, 85, 5865, 8022},
      // A quarter turn: the bottom strip comes to the left.
      {poLandscape, 720, 720, 8417, 5950, 7937, 5780, 395, 85, 8332, 5865},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.orientation);
    ASSERT_TRUE(sp->SetOrientation(r.orientation));
    EXPECT_EQ(sp->XResolution(), r.xres);
    EXPECT_EQ(sp->YResolution(), r.yres);
    EXPECT_EQ(sp->PaperWidth(), r.paperW);
    EXPECT_EQ(sp->PaperHeight(), r.paperH);
    EXPECT_EQ(sp->PageWidth(), r.pageW);
    EXPECT_EQ(sp->PageHeight(), r.pageH);
    EXPECT_EQ(sp->LeftOffset(), r.left);
    EXPECT_EQ(sp->TopOffset(), r.top);
    EXPECT_EQ(sp->RightOffset(), r.right);
    EXPECT_EQ(sp->BottomOffset(), r.bottom);
  }
}

TEST_F(SetPrinterDevice, CopiesAndCollation) {
  // Steps: 'c' assigns Copies, 'l' assigns Collate.
  struct Case {
    const char* what;
    bool collatingPrinter;
    std::vector<std::pair<char, int>> steps;
    int copies, collate;
  } cases[] = {
      {"collated copies", true, {{'c', 3}, {'l', 0}, {'l', 1}}, 3, 1},
      {"one copy clears collation", true, {{'c', 3}, {'l', 1}, {'c', 1}}, 1, 0},
      {"collation needs two copies", true, {{'c', 1}, {'l', 1}}, 1, 0},
      {"collation unchanged for one copy", true, {{'l', 0}}, 1, 1},
      {"no collation field", false, {{'c', 3}, {'l', 1}}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string printer = Epson();
    if (!c.collatingPrinter) printer.replace(printer.find("collate = yes"), 13, "collate = no");
    UsePrinters(printer);
    auto sp = MakeSettings(u"EPSON PM-3300C");
    for (const auto& [kind, value] : c.steps) {
      if (kind == 'c') sp->SetCopies(value);
      else sp->SetCollate(value);
    }
    EXPECT_EQ(sp->Copies(), c.copies);
    EXPECT_EQ(sp->Collate(), c.collate);
  }
}

TEST_F(SetPrinterDevice, AssignAndReadBack) {
  UsePrinters(Epson() + Plain("Fixed", false, false, "fields = 0x00000302\n"));
  auto sp = MakeSettings(u"EPSON PM-3300C");
  EXPECT_TRUE(sp->SetPaperNumber(DMPAPER_B5));
  EXPECT_EQ(sp->PaperName(), u"B5 (JIS) 182 x 257 mm");
  EXPECT_FALSE(sp->SetPaperNumber(DMPAPER_A3));  // not offered: the driver refuses it
  EXPECT_EQ(sp->PaperNumber(), DMPAPER_A4);
  EXPECT_TRUE(sp->SetPaperName(u"A4 210 x 297 mm"));
  EXPECT_EQ(sp->PaperNumber(), DMPAPER_A4);
  EXPECT_FALSE(sp->SetPaperName(u"a4 210 x 297 mm"));  // names match exactly
  EXPECT_EQ(sp->PaperNumber(), DMPAPER_A4);
  EXPECT_EQ(sp->BinName(), u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ");
  EXPECT_TRUE(sp->SetBinName(u"手差し"));
  EXPECT_EQ(sp->BinNumber(), DMBIN_MANUAL);
  EXPECT_FALSE(sp->SetBinName(u"Tray 9"));
  EXPECT_EQ(sp->BinNumber(), DMBIN_MANUAL);
  EXPECT_TRUE(sp->SetOrientation(poLandscape));
  sp->SetColor(DMCOLOR_MONOCHROME);
  EXPECT_EQ(sp->Color(), DMCOLOR_MONOCHROME);
  EXPECT_EQ(sp->ColorBit(), 0);

  std::vector<String> papers(sp->PaperList().begin(), sp->PaperList().end());
  EXPECT_EQ(papers, (std::vector<String>{u"A4 210 x 297 mm", u"B5 (JIS) 182 x 257 mm"}));
  std::vector<String> bins(sp->BinList().begin(), sp->BinList().end());
  EXPECT_EQ(bins, (std::vector<String>{u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ", u"手差し"}));

  // A driver that offers only paper size, copies and source: orientation stays as it is.
  sp->SetPrinterName(u"Fixed");
  EXPECT_FALSE(sp->SetOrientation(poLandscape));
  EXPECT_EQ(sp->Orientation(), poPortrait);
  EXPECT_TRUE(sp->SetPaperNumber(DMPAPER_B5));
  EXPECT_TRUE(sp->SetBinName(u"Manual"));
}

TEST_F(SetPrinterDevice, PaperNumberReplacesASizeGivenByLengthAndWidth) {
  UsePrinters(Epson());
  auto sp = MakeSettings(u"EPSON PM-3300C");
  // Someone gave the printer a size of its own, 150 x 200 mm.
  EditCurrentBlock([](DEVMODEW& dm) {
    dm.dmPaperSize = DMPAPER_USER;
    dm.dmPaperWidth = 1500;
    dm.dmPaperLength = 2000;
  });
  sp->GetPrinterInfo(false);
  ASSERT_EQ(sp->PaperWidth(), 4252);  // 150 mm at 720 dpi
  // Asking for the user paper by number alone must not bring the old size back.
  sp->WritePaperNumber(DMPAPER_USER);
  EXPECT_EQ(sp->PaperNumber(), DMPAPER_A4);
  EXPECT_EQ(sp->PaperWidth(), 5950);
}

TEST_F(SetPrinterDevice, SavedSettingsOfAnotherSizeAreRebuilt) {
  UsePrinters(Epson(578));
  auto source = MakeSettings(u"EPSON PM-3300C");
  source->SetName(u"Default");
  ASSERT_TRUE(source->SetOrientation(poLandscape));
  ASSERT_TRUE(source->SetPaperNumber(DMPAPER_B5));
  ASSERT_TRUE(source->SetBinName(u"手差し"));
  source->SetCopies(3);
  const std::vector<std::uint8_t> stream = StreamOf(*source);

  // The same printer with a newer driver: its block is 600 bytes now.
  UsePrinters(Epson(600));
  auto sp = MakeSettings<TTestSetPrinter>();
  sp->SkipLoaded = true;
  ReadInto(*sp, stream);
  ASSERT_EQ(sp->SavedSize(), 578);
  sp->SelectPrinter();
  EXPECT_FALSE(sp->RestoreSettings());
  // Rebuilt from orientation, paper and bin on the printer's own block; the rest is default.
  EXPECT_EQ(sp->SavedSize(), 600);
  ASSERT_TRUE(sp->SavedSettings().has_value());
  EXPECT_EQ(sp->SavedSettings()->size(), 600u);
  EXPECT_EQ(sp->Orientation(), poLandscape);
  EXPECT_EQ(sp->PaperNumber(), DMPAPER_B5);
  EXPECT_EQ(sp->BinNumber(), DMBIN_MANUAL);
  EXPECT_EQ(sp->Copies(), 1);
  EXPECT_TRUE(sp->RestoreSettings());  // the rebuilt settings fit from now on
  EXPECT_EQ(sp->PaperNumber(), DMPAPER_B5);
}

TEST_F(SetPrinterDevice, SavedSettingsOfTheSameSizeComeBackWhole) {
  UsePrinters(Epson());
  auto sp = MakeSettings<TTestSetPrinter>(u"EPSON PM-3300C");
  sp->SetCopies(4);
  ASSERT_TRUE(sp->SetPaperNumber(DMPAPER_B5));
  Printer()->SetPrinter(u"EPSON PM-3300C", u"EPSON PM-3300C", u"", nullptr);  // back to defaults
  ASSERT_EQ(CurrentDevMode().dmCopies, 1);
  EXPECT_TRUE(sp->RestoreSettings());
  const DEVMODEW dm = CurrentDevMode();
  EXPECT_EQ(dm.dmCopies, 4);
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_B5);
  EXPECT_EQ(CurrentBlock(), *sp->SavedSettings());
}

}  // namespace

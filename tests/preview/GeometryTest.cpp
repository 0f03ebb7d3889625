// Page geometry from the printer, the property rules, the binding to settings components and
// the values the component keeps in its owner's stream.
#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/vcl/ComponentStreaming.h"
#include "platform/vcl/ObjectText.h"
#include "platform/vcl/Streams.h"
#include "tests/preview/PreviewFixtures.h"

namespace {

using namespace preview_test;

// Adds nothing to PreviewTest; it gives these tests their own suite name on top of the shared
// printer set-up.
class PreviewGeometry : public PreviewTest {};

TEST_F(PreviewGeometry, SamplePrinterGivesTheStoredA4Values) {
  UseEpson();
  auto prev = MakePreview();
  EXPECT_FALSE(prev->NoPrinter());
  EXPECT_EQ(prev->zxSetPrinter()->Name(), u"Default");
  EXPECT_EQ(prev->zxSetPrinter()->PrinterName(), u"EPSON PM-3300C");
  EXPECT_EQ(prev->PaperWidth(), 2099);
  EXPECT_EQ(prev->PaperHeight(), 2969);
  EXPECT_EQ(prev->LeftOffset(), 30);
  EXPECT_EQ(prev->TopOffset(), 30);
  EXPECT_EQ(prev->RightOffset(), 2070);
  EXPECT_EQ(prev->BottomOffset(), 2830);
  // Not the difference between the two offsets, which would be 2070 - 30 = 2040: do not derive the
  // page size from the rounded edges.
  EXPECT_EQ(prev->PageWidth(), 2039);
  EXPECT_EQ(prev->PageHeight(), 2799);
  EXPECT_EQ(prev->XResolution(), 720);
  EXPECT_DOUBLE_EQ(prev->PaperRatio(), 2969.0 / 2099.0);
  EXPECT_EQ(prev->AboutVCL(), u"Version 9.03");
  EXPECT_EQ(prev->Title(), u"印刷プレビュー[MOKUREN]");
  EXPECT_EQ(prev->Cursor(), crHourGlass);
  EXPECT_EQ(prev->DrawType(), dtNone);
  EXPECT_EQ(prev->PageCount(), 1);
  EXPECT_EQ(prev->PageNumber(), 1);
  // There is a canvas only once a page is being drawn, although the page count already reads 1.
  EXPECT_EQ(prev->Canvas(), nullptr);
  EXPECT_FALSE(prev->BtnOptions().Contains(boPrinterSetBtn));
  EXPECT_TRUE(prev->BtnOptions().Contains(boCloseBtn));
}

// Sheets are truncated, printable edges rounded inwards; turned pages take their strips from
// the opposite edges.
TEST_F(PreviewGeometry, OffsetsFromStripsNormalAndTurned) {
  // A pixel at 720 dpi is 254 / 720 units. Left and top strips round up: 85 gives 29.99, so 30,
  // and 100 gives 35.28, so 36. Right and bottom strips are truncated and then taken from the
  // truncated sheet: 60 gives 21, so 2099 - 21 = 2078, and 395 gives 139, so 2969 - 139 = 2830.
  struct Case {
    const char* what;
    int w, h, left, top, right, bottom;
    bool inverse;
    int paperW, paperH, leftOff, topOff, rightOff, bottomOff;
  } cases[] = {
      {"5952 pixels truncate to 2099", 5952, 8417, 85, 85, 85, 395, false, 2099, 2969, 30, 30, 2070, 2830},
      {"uneven strips", 5950, 8417, 85, 100, 60, 395, false, 2099, 2969, 30, 36, 2078, 2830},
      {"uneven strips turned", 5950, 8417, 85, 100, 60, 395, true, 2099, 2969, 22, 140, 2070, 2934},
      {"no strips", 5950, 8417, 0, 0, 0, 0, false, 2099, 2969, 0, 0, 2099, 2969},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The printer has to be installed before the preview is made, so each case builds both anew.
    UsePrinters(Sheet(Jobs(), "Sheet printer", c.w, c.h, c.left, c.top, c.right, c.bottom));
    auto prev = MakePreview();
    // Turning swaps the strips, not the sheet. In the turned case the left edge takes the right
    // strip of 60 pixels, giving 22, and the top takes the bottom strip of 395, giving 140.
    prev->SetInversePrint(c.inverse);
    EXPECT_EQ(prev->PaperWidth(), c.paperW);
    EXPECT_EQ(prev->PaperHeight(), c.paperH);
    EXPECT_EQ(prev->LeftOffset(), c.leftOff);
    EXPECT_EQ(prev->TopOffset(), c.topOff);
    EXPECT_EQ(prev->RightOffset(), c.rightOff);
    EXPECT_EQ(prev->BottomOffset(), c.bottomOff);
  }
}

TEST_F(PreviewGeometry, DesignedPaperOnlyForOnDemandPagesAndTurnedWithTheSheet) {
  UseEpson();
  auto prev = MakePreview();
  prev->DesignedPaperSize(2100, 2970);
  prev->BeginDoc();
  EXPECT_EQ(prev->PaperWidth(), 2099) << "one-pass recording ignores the designed paper";
  prev->EndDoc();

  // One zero side is enough for the whole call to be dropped; the valid height of 500 is not taken
  // over either.
  prev->DesignedPaperSize(0, 500);  // ignored: keeps 2100 x 2970
  prev->zxSetPrinter()->WriteOrientation(poLandscape);
  int drawnWidth = 0;
  // The procedure draws pages on demand. It runs inside GetMetaImage below and notes the width a
  // page sees while it is being drawn.
  prev->SetProcName([&] { drawnWidth = prev->PaperWidth(); });
  // The private settings act on the shared printer, so the change of orientation must be visible
  // there before the sheet is measured.
  ASSERT_EQ(Printer()->Orientation(), poLandscape);
  EXPECT_EQ(prev->PaperWidth(), 2969) << "the sheet until a page is drawn on demand";
  prev->GetMetaImage(1);
  // The designed 2100 x 2970 turns with the landscape sheet, which makes it 2970 wide and 2100
  // high.
  EXPECT_EQ(drawnWidth, 2970);
  EXPECT_EQ(prev->PaperWidth(), 2970);
  EXPECT_EQ(prev->PaperHeight(), 2100);
  // Landscape strips: left 395, top 85, right 85, bottom 85 pixels.
  EXPECT_EQ(prev->LeftOffset(), 140);
  EXPECT_EQ(prev->TopOffset(), 30);
  EXPECT_EQ(prev->RightOffset(), 2970 - 29);
  EXPECT_EQ(prev->BottomOffset(), 2100 - 29);
  // For designed paper the page size is the plain difference between the offsets, 2801 here, while
  // the sample sheet's is one less than its difference.
  EXPECT_EQ(prev->PageWidth(), 2941 - 140);
  EXPECT_EQ(prev->PageHeight(), 2071 - 30);
}

TEST_F(PreviewGeometry, PropertySetterRules) {
  UseEpson();
  auto prev = MakePreview();
  prev->SetPageCount(5);
  EXPECT_EQ(prev->PageCount(), 5) << "accepted before any recording";
  // Zero and negative counts are ignored, not clamped, so the 5 set before survives.
  prev->SetPageCount(0);
  prev->SetPageCount(-2);
  EXPECT_EQ(prev->PageCount(), 5);
  prev->BeginDoc();
  prev->SetPageCount(5);
  EXPECT_EQ(prev->PageCount(), 1) << "one-pass recording counts its own pages";
  prev->EndDoc();
  // With a procedure the count cannot come from recording, so the setter is obeyed again.
  prev->SetProcName([] {});
  prev->SetPageCount(7);
  EXPECT_EQ(prev->PageCount(), 7);

  prev->SetViewWidth(500);
  // Negative view sizes are ignored, but zero is accepted and stands for no view size, as the
  // ratio check below relies on.
  prev->SetViewWidth(-1);
  prev->SetViewHeight(-1);
  EXPECT_EQ(prev->ViewWidth(), 500);
  EXPECT_EQ(prev->ViewHeight(), 2969);  // the procedure's page took the sheet height
  prev->SetViewHeight(0);
  EXPECT_DOUBLE_EQ(prev->ViewPaperRatio(), 2969.0 / 2099.0) << "no view size: the sheet's ratio";
  prev->SetViewHeight(1000);
  // The ratio is height over width, 1000 / 500, the same way round as PaperRatio.
  EXPECT_DOUBLE_EQ(prev->ViewPaperRatio(), 2.0);
  prev->SetViewPaperRatio(9.0);
  EXPECT_DOUBLE_EQ(prev->ViewPaperRatio(), 2.0) << "a written ratio does not change what is read";
}

TEST(PreviewRounding, RoundoffIsHalfAwayFromZero) {
  struct Case {
    double x;
    int expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {37.041666666666664, 37}, {2.4999, 2}, {-0.5, -1}, {0.0, 0}, {70.55, 71}};
  for (const Case& c : cases) EXPECT_EQ(TCustomzxPrev::Roundoff(c.x), c.expected) << c.x;
}

TEST_F(PreviewGeometry, MarginsClampOnlyInDesignMode) {
  UseEpson();
  auto prev = MakePreview();
  // Outside design mode margins are stored as given, even where they lie in the strip the printer
  // cannot reach.
  prev->SetTopMargin(0);
  prev->SetLeftMargin(5);
  EXPECT_EQ(prev->TopMargin(), 0);
  EXPECT_EQ(prev->LeftMargin(), 5);

  prev->SetDesigning(true);
  struct Case {
    const char* what;
    // Pointers to the setter and getter let one loop check all the margins. The rows share one
    // preview and must keep their order: the header's 50 is the top margin set just before it, and
    // the footer's 139 is the bottom margin just before that.
    void (TCustomzxPrev::*set)(int);
    int (TCustomzxPrev::*get)() const;
    int value, expected;
  } cases[] = {
      {"top below the printable area", &TCustomzxPrev::SetTopMargin, &TCustomzxPrev::TopMargin, 0, 30},
      {"top inside", &TCustomzxPrev::SetTopMargin, &TCustomzxPrev::TopMargin, 50, 50},
      {"header above the top margin", &TCustomzxPrev::SetHeaderMargin, &TCustomzxPrev::HeaderMargin, 80, 50},
      {"left", &TCustomzxPrev::SetLeftMargin, &TCustomzxPrev::LeftMargin, 10, 30},
      {"right: sheet width minus right edge", &TCustomzxPrev::SetRightMargin, &TCustomzxPrev::RightMargin, 0, 29},
      {"bottom: sheet height minus bottom edge", &TCustomzxPrev::SetBottomMargin, &TCustomzxPrev::BottomMargin, 100, 139},
      {"footer below the bottom margin", &TCustomzxPrev::SetFooterMargin, &TCustomzxPrev::FooterMargin, 200, 139},
  };
  for (const Case& c : cases) {
    (prev.get()->*c.set)(c.value);
    EXPECT_EQ((prev.get()->*c.get)(), c.expected) << c.what;
  }
  // The header stood at 50 from the table, so a top margin of 40 has to pull it down to keep it
  // from exceeding the top margin.
  prev->SetTopMargin(40);
  EXPECT_EQ(prev->HeaderMargin(), 40) << "lowering the top margin lowers the header with it";
}

TEST_F(PreviewGeometry, AcrobatOutLooksForTheWordInAnyCase) {
  const std::string names[] = {"Adobe Acrobat", "acrobat distiller", "My AcRoBaT 9", "Microsoft Print to PDF",
                               "CutePDF Writer"};
  std::string description;
  // The descriptions are joined into one text, so all the printers are installed together and the
  // loop only switches between them.
  for (const std::string& n : names) description += Sheet(Jobs(), n, 5950, 8417, 85, 85, 85, 85);
  UsePrinters(description + Epson(Jobs()));
  auto prev = MakePreview();
  const bool expected[] = {true, true, true, false, false};
  for (int i = 0; i < 5; ++i) {
    prev->zxSetPrinter()->SetPrinterName(Utf8ToString(names[i]));
    // If the selection had not taken effect, AcrobatOut would be judged on the previously selected
    // printer, so this check is fatal.
    ASSERT_EQ(prev->zxSetPrinter()->PrinterName(), Utf8ToString(names[i]));
    EXPECT_EQ(prev->AcrobatOut(), expected[i]) << names[i];
  }
}

TEST_F(PreviewGeometry, BoundSettingsComponentGivesTheGeometryUntilItIsFreed) {
  UseEpson();
  auto prev = MakePreview();
  // Created without an owner and not owned by the preview after binding, so the test has to delete
  // it itself.
  auto* other = Create<TzxSetPrinter>(nullptr);
  other->SetName(u"Settings");
  other->SetPrinterName(u"EPSON PM-3300C");
  ASSERT_TRUE(other->SetPaperName(u"B5 (JIS) 182 x 257 mm"));
  prev->SetViewWidth(123);
  prev->SetzxSetPrinter(other);
  EXPECT_EQ(prev->zxSetPrinter(), other);
  EXPECT_EQ(prev->ViewWidth(), 0) << "binding resets the view size";
  // 7285 x 254 / 720 is 2569.99, which is truncated like any sheet size; rounding would give 2570.
  EXPECT_EQ(prev->PaperHeight(), 2569);  // 7285 pixels at 720 dpi

  delete other;  // the preview hears of it and falls back to its own settings
  ASSERT_NE(prev->zxSetPrinter(), nullptr);
  EXPECT_EQ(prev->zxSetPrinter()->Name(), u"Default");
  prev->BeginDoc();  // imposes the private settings on the shared printer again
  // Back to the height of A4, which shows that the B5 chosen through the deleted component no
  // longer applies.
  EXPECT_EQ(prev->PaperHeight(), 2969);
  prev->EndDoc();
}

// The sample form's stored value, byte for byte.
std::vector<std::uint8_t> SampleDesignPaperValue() {
  // Spelled out here and not produced by the streaming code, so a change in the way that code
  // writes the value shows up as a mismatch.
  std::vector<std::uint8_t> b = {0x01, 0x06, 0x0E};
  for (char c : std::string("EPSON PM-3300C")) b.push_back(static_cast<std::uint8_t>(c));
  b.insert(b.end(), {0x06, 0x0F});
  for (char c : std::string("A4 210 x 297 mm")) b.push_back(static_cast<std::uint8_t>(c));
  b.insert(b.end(), {0x12, 0x0B, 0, 0, 0});
  // Each UTF-16 unit is stored low byte first, whatever the byte order of the machine running the
  // test.
  for (char16_t c : String(u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ")) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  b.insert(b.end(), {0x03, 0x33, 0x08, 0x03, 0x99, 0x0B, 0x03, 0xD0, 0x02, 0x03, 0xD0, 0x02, 0x02, 0x00, 0x02, 0x1E,
                     0x03, 0x16, 0x08, 0x02, 0x1E, 0x03, 0x0E, 0x0B, 0x02, 0x09, 0x00});
  return b;
}

// True when the needle occurs as one unbroken run anywhere in the bytes, so the position of the
// property in the stream does not matter.
bool Contains(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST_F(PreviewGeometry, StoredValuesRoundTripThroughTheComponentStream) {
  UseEpson();
  auto prev = MakePreview();
  prev->SetName(u"zxPrev1");
  prev->SetTitle(u"月次報告");
  TMemoryStream stream;
  WriteComponentToStream(*prev, stream);
  const std::vector<std::uint8_t> bytes = stream.Bytes();
  EXPECT_TRUE(Contains(bytes, SampleDesignPaperValue()));
  const std::string text = ComponentBinaryToText(bytes);
  // A missing PrinterData would pass this check, since npos is the largest value; the next search
  // catches that case.
  EXPECT_LT(text.find("DesignPaperValue"), text.find("PrinterData")) << text;
  // PrinterData holds the private settings' own component stream, signature and all.
  EXPECT_NE(text.find("PrinterData = {\n    54504630"), std::string::npos) << text;

  // Read on a machine without printers: the stored sheet is the geometry.
  UseNoPrinter();
  // Made after the printers are gone, so the geometry checked below can only come from the stream.
  auto loaded = MakePreview();
  ASSERT_TRUE(loaded->NoPrinter());
  // A second stream built from the saved bytes, since the first was left where writing ended.
  TMemoryStream in(bytes);
  ReadComponentFromStream(*loaded, in);
  EXPECT_EQ(loaded->Title(), u"月次報告");
  EXPECT_EQ(loaded->StoredPrinterName(), u"EPSON PM-3300C");
  EXPECT_EQ(loaded->StoredPaperName(), u"A4 210 x 297 mm");
  EXPECT_EQ(loaded->StoredBinName(), u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ");
  EXPECT_EQ(loaded->StoredPaperNumber(), 9);
  EXPECT_EQ(loaded->PaperWidth(), 2099);
  EXPECT_EQ(loaded->PaperHeight(), 2969);
  EXPECT_EQ(loaded->RightOffset(), 2070);
  EXPECT_EQ(loaded->BottomOffset(), 2830);
  // Written again without a printer, the stored names survive.
  TMemoryStream again;
  WriteComponentToStream(*loaded, again);
  EXPECT_TRUE(Contains(again.Bytes(), SampleDesignPaperValue()));
}

// The fourth item of the list is a valid width and the fifth is text where a number is due, so
// reading stops halfway through the value. PrinterData is damaged as well.
TEST_F(PreviewGeometry, DamagedStoredValueIsSkippedAndTheFormLoadsOn) {
  UseNoPrinter();
  auto prev = MakePreview();
  const std::string text =
      "object zxPrev1: TzxPrev\n"
      "  DesignPaperValue = (\n"
      "    'Stored printer'\n    'A4'\n    'Bin'\n    1500\n    'not a number'\n    720\n    7)\n"
      "  PrinterData = {\n    0102}\n"
      "  Title = 'after the damage'\n"
      "end\n";
  TMemoryStream in(ComponentTextToBinary(text));
  ASSERT_NO_THROW(ReadComponentFromStream(*prev, in));
  EXPECT_EQ(prev->StoredPrinterName(), u"Stored printer");
  EXPECT_EQ(prev->PaperWidth(), 1500) << "values read before the damage keep their new values";
  // Title stands after both damaged properties, so it loads only if the reader skips each of them
  // to its very end.
  EXPECT_EQ(prev->Title(), u"after the damage");
}

TEST_F(PreviewGeometry, PrinterSettingsAsText) {
  UseEpson();
  auto prev = MakePreview();
  const String saved = prev->SavePrinterSettings();
  // rfind with position 0 can match only at the start, which makes this a test for the prefix.
  EXPECT_EQ(saved.rfind(u"object Default: TzxSetPrinter", 0), 0u) << StringToUtf8(saved);
  ASSERT_TRUE(prev->zxSetPrinter()->SetPaperNumber(13));
  // Without a real change to 13, finding 9 after loading would prove nothing.
  ASSERT_EQ(prev->zxSetPrinter()->PaperNumber(), 13);
  prev->LoadPrinterSettings(saved);
  EXPECT_EQ(prev->zxSetPrinter()->PaperNumber(), 9);
  EXPECT_THROW(prev->LoadPrinterSettings(u"object ( nonsense"), EStreamError);
}

}  // namespace

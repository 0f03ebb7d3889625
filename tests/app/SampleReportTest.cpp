// The sample preview form: its component's stored values and the report it records when shown.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "platform/vcl/ComponentStreaming.h"
#include "platform/vcl/Streams.h"
#include "printer/zxSetPrinter.h"
#include "tests/app/LauncherFixture.h"
#include "tests/gdi/PdfCompare.h"

using namespace app_test;

namespace {

// Checks a preview component and its one-page report from several sides. The first tests build
// expected property streams byte by byte, compare them with the stored data, and read or write
// components through memory streams. The parameterised tests press the preview, fetch the recorded
// page as a metafile and examine it as a text dump, as pixels and as PDF. The dump shows which
// texts were recorded and in what order, the pixels show where they landed, and the PDF part
// compares two engines' output for the same page. The small helpers up front serve these tests and
// hold no state between calls.
std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}
bool Contains(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The texts of the page image's text records, in the order they were recorded.
std::vector<std::string> RecordedTexts(const TMetafile& page) {
  std::vector<std::string> texts;
  std::istringstream dump(emf::DumpEnhMetaFile(page.Handle()));
  for (std::string line; std::getline(dump, line);) {
    // rfind with position 0 can only match at the start of the line, so this is a prefix test.
    if (line.rfind("EMR_EXTTEXTOUTW", 0) != 0) continue;
    const std::size_t at = line.find(" text=\"");
    if (at == std::string::npos) continue;
    // The marker with its leading space and opening quote is 7 characters long, so at + 7 is the
    // text's first character.
    const std::size_t begin = at + 7, end = line.find('"', begin);
    texts.push_back(line.substr(begin, end - begin));
  }
  return texts;
}

// The page played into pixels, one pixel per page unit.
struct Raster {
  std::unique_ptr<gdi::ImageTarget> Target;
  // Bounding box of the pixels inside `within` for which match holds; empty when none does.
  template <class Match>
  TRect Ink(const TRect& within, Match match) const {
    // The box starts inside out, so the first match sets all four edges. Right and bottom are
    // exclusive: a single match at x = 5 gives left 5, right 6 and width 1. If right is still -1
    // at the end, nothing matched.
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    // The search area is clamped to the image, so callers may pass a box widened past the page's
    // edge.
    for (int y = std::max(0, within.Top); y < std::min(Target->Height(), within.Bottom); ++y)
      for (int x = std::max(0, within.Left); x < std::min(Target->Width(), within.Right); ++x)
        if (match(Target->Pixel(x, y))) {
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x + 1);
          bottom = std::max(bottom, y + 1);
        }
    return right < 0 ? TRect{} : TRect{left, top, right, bottom};
  }
};
// The picture is stretched to w x h, so one pixel equals one page unit only when the caller passes
// the page's own paper size.
Raster Rasterise(const TMetafile& page, int w, int h) {
  Raster r{std::make_unique<gdi::ImageTarget>(w, h)};
  const RECT all = Rect(0, 0, w, h);
  PlayEnhMetaFile(r.Target->DC(), page.Handle(), &all);
  return r;
}
// The lowest byte is blue. All three channels must be dark, so pure blue (0x0000FF) is not text,
// and no colour satisfies both this and IsBlue.
bool IsText(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 128 && ((rgb >> 8) & 0xFF) < 128 && (rgb & 0xFF) < 128; }
bool IsBlue(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 128 && ((rgb >> 8) & 0xFF) < 128 && (rgb & 0xFF) > 200; }

// --- The stored values --------------------------------------------------------------------------

TEST(SampleStoredValues, PrinterDataIsTheSettingsComponentStreamOfTheDesignPrinter) {
  const std::vector<std::uint8_t> data = SamplePrinterData();
  // Must stop the test on failure: the comparisons and the copy below read from data without
  // checking its length. The total is 83 bytes of head, 578 of device mode and 45 of tail.
  ASSERT_EQ(data.size(), 706u);
  // Names in the stream carry a single length byte in front, so this helper suits strings of up to
  // 255 bytes.
  auto withLength = [](std::string_view s) {
    std::vector<std::uint8_t> v{static_cast<std::uint8_t>(s.size())};
    Append(v, Bytes(s));
    return v;
  };
  std::vector<std::uint8_t> head = Bytes("TPF0");
  Append(head, withLength("TzxSetPrinter"));
  Append(head, withLength("Default"));
  Append(head, withLength("PrinterName"));
  Append(head, {0x06, 0x0E});
  Append(head, Bytes("EPSON PM-3300C"));
  Append(head, withLength("DevDataSize"));
  // A two-byte integer, low byte first: 0x0242 is 578, the size of the device mode. The same
  // number returns below as the four-byte length of the binary block.
  Append(head, {0x03, 0x42, 0x02});
  Append(head, withLength("ADevData"));
  Append(head, {0x0A, 0x42, 0x02, 0x00, 0x00});
  EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
  std::vector<std::uint8_t> tail = withLength("DesignValue");
  Append(tail, {0x01, 0x06, 0x0E});
  Append(tail, Bytes("EPSON PM-3300C"));
  Append(tail, {0x02, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x02, 0x09, 0x02, 0x07, 0x02, 0x00, 0x00, 0x00, 0x00});
  // Compared from the back, which pins the tail to the end of the data without computing where it
  // starts.
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), data.rbegin()));

  // The device-mode block in between is a whole record for that printer.
  DEVMODEW dm{};
  // Copied rather than cast, because the block starts at offset 83, which is not aligned for the
  // structure.
  std::memcpy(&dm, data.data() + head.size(), sizeof dm);
  EXPECT_EQ(String(dm.dmDeviceName), u"EPSON PM-3300C");
  EXPECT_EQ(dm.dmSize, 220);
  // The 220 public bytes and the driver's 358 private ones together fill the 578-byte block.
  EXPECT_EQ(dm.dmSize + dm.dmDriverExtra, 578);
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(dm.dmDefaultSource, DMBIN_AUTO);
  EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
}

TEST(SampleStoredValues, PrinterDataReadsIntoASettingsComponent) {
  // The design printer itself: A4 at 720 dpi from the sheet feeder, a 578-byte device mode.
  char pattern[] = "/tmp/harbor-app-XXXXXX";
  // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  const std::filesystem::path file = folder / "printers.txt";
  // The temporary stream is closed at the end of this statement, so the description is complete on
  // disk before the reset below.
  std::ofstream(file) << "[printer]\nname = EPSON PM-3300C\ndefault = yes\ndpi = 720 720\ndevmode-size = 578\n"
                         "paper = 9 \"A4 210 x 297 mm\" 5950 8417 85 85 85 395\n"
                         "paper = 13 \"B5 (JIS) 182 x 257 mm\" 5159 7285 85 85 85 395\n"
                         "bin = 4 \"手差し\"\nbin = 7 \"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ\"\ndefault-paper = 13\ndefault-bin = 4\n";
  setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
  setenv("HARBOR_VIRTUAL_PRINTERS", file.c_str(), 1);
  ResetPrinterForTests();
  {
    // The enclosing block destroys the component before the printers are reset and the folder is
    // removed.
    std::unique_ptr<TzxSetPrinter> sp(Create<TzxSetPrinter>(nullptr));
    TMemoryStream s(SamplePrinterData());
    ReadComponentFromStream(*sp, s);
    EXPECT_EQ(sp->Name(), u"Default");
    EXPECT_EQ(sp->PrinterName(), u"EPSON PM-3300C");
    // The stored settings win over the printer's own defaults (B5, manual feed).
    EXPECT_EQ(sp->PaperNumber(), DMPAPER_A4);
    EXPECT_EQ(sp->BinNumber(), DMBIN_AUTO);
    EXPECT_EQ(sp->Orientation(), poPortrait);
    // This is the width in the printer description, in dots at 720 dpi, not in the page units the
    // preview component uses.
    EXPECT_EQ(sp->PaperWidth(), 5950);
  }
  ResetPrinterForTests();
  std::filesystem::remove_all(folder);
}

class SampleFormNoPrinter : public LauncherTest {};

TEST_F(SampleFormNoPrinter, ComponentCarriesTheDesignedSettingsAndStoredGeometry) {
  TzxPrev* prev = zxPrevForm2->zxPrev1;
  EXPECT_EQ(prev->Name(), u"zxPrev1");
  EXPECT_EQ(prev->zxSetPrinter()->Name(), u"Default");
  EXPECT_EQ(prev->zxSetPrinter()->Owner(), prev);
  EXPECT_EQ((std::vector<int>{prev->LeftMargin(), prev->TopMargin(), prev->RightMargin(), prev->BottomMargin(),
                              prev->HeaderMargin(), prev->FooterMargin()}),
            (std::vector<int>{47, 47, 126, 139, 0, 0}));
  EXPECT_EQ(prev->Title(), u"印刷プレビュー[MOKUREN]");
  EXPECT_EQ(prev->Cursor(), crDefault);
  EXPECT_EQ(prev->FormWidth(), 1920);
  EXPECT_EQ(prev->FormHeight(), 1536);
  EXPECT_FALSE(prev->FormStatusBar());
  EXPECT_EQ(prev->ZoomType(), ztWholePage);
  EXPECT_TRUE(prev->BtnOptions().Contains(boCloseBtn));
  EXPECT_FALSE(prev->BtnOptions().Contains(boPrinterSetBtn));
  EXPECT_TRUE(static_cast<bool>(prev->OnFormShow));

  // Without a printer the geometry is what the form stored.
  EXPECT_TRUE(prev->NoPrinter());
  EXPECT_EQ(prev->StoredPrinterName(), u"EPSON PM-3300C");
  EXPECT_EQ(prev->StoredPaperName(), u"A4 210 x 297 mm");
  EXPECT_EQ(prev->StoredBinName(), u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ");
  EXPECT_EQ(prev->StoredPaperNumber(), 9);
  // Sizes are in tenths of a millimetre, 254 to the inch: the design printer's 5950 x 8417 dots at
  // 720 dpi come to 2099 x 2969.
  EXPECT_EQ((std::vector<int>{prev->PaperWidth(), prev->PaperHeight(), prev->XResolution(), prev->YResolution(),
                              prev->LeftOffset(), prev->RightOffset(), prev->TopOffset(), prev->BottomOffset()}),
            (std::vector<int>{2099, 2969, 720, 720, 30, 2070, 30, 2830}));
  // The bottom margin is the design printer's bottom strip.
  EXPECT_EQ(prev->BottomMargin(), prev->PaperHeight() - prev->BottomOffset());

  // Written back, the component keeps the stored list byte for byte.
  TMemoryStream out;
  WriteComponentToStream(*prev, out);
  // The literal is split after the length byte because D is a hex digit and would otherwise be
  // read as part of the escape.
  std::vector<std::uint8_t> list = Bytes("\x10" "DesignPaperValue");
  Append(list, {0x01, 0x06, 0x0E});
  Append(list, Bytes("EPSON PM-3300C"));
  Append(list, {0x06, 0x0F});
  Append(list, Bytes("A4 210 x 297 mm"));
  // The length 0x0B counts 11 UTF-16 units, not bytes; the loop below then adds 22 bytes, low byte
  // first.
  Append(list, {0x12, 0x0B, 0x00, 0x00, 0x00});
  for (char16_t c : std::u16string_view(u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ")) Append(list, {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)});
  // The geometry checked above, in stream form: 03 leads a two-byte value and 02 a one-byte value.
  // So 33 08 is 2099, 99 0B is 2969, D0 02 is 720 and 1E is 30.
  Append(list, {0x03, 0x33, 0x08, 0x03, 0x99, 0x0B, 0x03, 0xD0, 0x02, 0x03, 0xD0, 0x02, 0x02, 0x00, 0x02, 0x1E,
                0x03, 0x16, 0x08, 0x02, 0x1E, 0x03, 0x0E, 0x0B, 0x02, 0x09, 0x00});
  // Including the next property's name proves that the list ends here, with no further items.
  Append(list, Bytes("\x0B" "PrinterData"));
  EXPECT_TRUE(Contains(out.Bytes(), list));
}

// --- The report ---------------------------------------------------------------------------------

struct TReportCase {
  const char* Name;
  TPrinters Printers;
  int SheetWidth, SheetHeight;  // page units
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// TReportCase.
void PrintTo(const TReportCase& c, std::ostream* os) { *os << c.Name; }

class SampleReport : public LauncherTest, public ::testing::WithParamInterface<TReportCase> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam may be used here
  // to choose the base's printers.
  SampleReport() : LauncherTest(GetParam().Printers) {}
};

TEST_P(SampleReport, NineBoxesEachWithItsAnchorsNameAtThatAnchor) {
  PressPreview();
  TzxPrev* prev = zxPrevForm2->zxPrev1;
  ASSERT_EQ(prev->PageCount(), 1);
  EXPECT_EQ(prev->PaperWidth(), GetParam().SheetWidth);
  EXPECT_EQ(prev->PaperHeight(), GetParam().SheetHeight);
  TMetafile* page = prev->GetMetaImage(1);
  ASSERT_NE(page, nullptr);

  const std::vector<std::string> names = {"TextRectLT", "TextRectLC", "TextRectLB", "TextRectCT", "TextRectCC",
                                          "TextRectCB", "TextRectRT", "TextRectRC", "TextRectRB"};
  EXPECT_EQ(RecordedTexts(*page), names);

  const Raster r = Rasterise(*page, prev->PaperWidth(), prev->PaperHeight());
  // Slack for the glyphs' side bearings, ascent above the capitals and descent below them.
  constexpr int Edge = 30, Centre = 8;
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      // Names run down each column first: column 2, row 0 gives index 6, TextRectRT.
      const std::string& name = names[static_cast<std::size_t>(column * 3 + row)];
      SCOPED_TRACE(name);
      // Boxes are 550 x 150 units at steps of 600 and 300, so the middle one is 750, 600 to 1300,
      // 750.
      const TRect box{150 + 600 * column, 300 + 300 * row, 700 + 600 * column, 450 + 300 * row};
      // Widened by 10 to notice an outline that lies too far out; the 50-unit gap between columns
      // keeps the neighbours out of the search.
      const TRect outline = r.Ink({box.Left - 10, box.Top - 10, box.Right + 10, box.Bottom + 10}, IsBlue);
      EXPECT_LE(std::abs(outline.Left - box.Left), 2);
      EXPECT_LE(std::abs(outline.Top - box.Top), 2);
      EXPECT_LE(std::abs(outline.Right - box.Right), 2);
      EXPECT_LE(std::abs(outline.Bottom - box.Bottom), 2);

      const TRect ink = r.Ink({box.Left + 3, box.Top + 3, box.Right - 3, box.Bottom - 3}, IsText);
      // Without ink the rectangle is all zeros, and a check such as ink.Left - box.Left < Edge
      // would then pass on a negative number.
      ASSERT_FALSE(ink.Width() == 0);
      // Ten characters of a 20-point fixed-pitch face: about 42 page units each.
      EXPECT_NEAR(ink.Width(), 420, 40);
      // "TextRect" takes up indexes 0 to 7, so name[8] is the horizontal anchor and name[9] the
      // vertical one.
      switch (name[8]) {
        case 'L': EXPECT_LT(ink.Left - box.Left, Edge); break;
        // Comparing the sums of the edges and halving once gives the distance between centres:
        // 2056 against 2050 is 3 units.
        case 'C': EXPECT_LE(std::abs((ink.Left + ink.Right) - (box.Left + box.Right)) / 2, Centre); break;
        case 'R': EXPECT_LT(box.Right - ink.Right, Edge); break;
      }
      switch (name[9]) {
        case 'T': EXPECT_LT(ink.Top - box.Top, Edge); break;
        case 'C': EXPECT_LE(std::abs((ink.Top + ink.Bottom) - (box.Top + box.Bottom)) / 2, Centre); break;
        case 'B': EXPECT_LT(box.Bottom - ink.Bottom, Edge); break;
      }
    }
  }
  // Nothing is drawn outside the nine boxes.
  const TRect all = r.Ink({0, 0, prev->PaperWidth(), prev->PaperHeight()}, [](std::uint32_t rgb) { return rgb != 0xFFFFFF; });
  // The limits are the outer edges of the grid, 150, 300, 1900 and 1050, with the same 2 units of
  // slack as each outline.
  EXPECT_GE(all.Left, 148);
  EXPECT_GE(all.Top, 298);
  EXPECT_LE(all.Right, 1902);
  EXPECT_LE(all.Bottom, 1052);
}

// The report's page played into our PDF writer and into Cairo's: the same words at the same
// places and the same pixels.
TEST_P(SampleReport, WritesThePdfCairoWrites) {
  PressPreview();
  TzxPrev* prev = zxPrevForm2->zxPrev1;
  TMetafile* page = prev->GetMetaImage(1);
  ASSERT_NE(page, nullptr);
  gdi::PageGeometry g;  // A4 at 600 dpi with a printer's strips
  g.DpiX = g.DpiY = 600;
  g.SheetWidth = 4960, g.SheetHeight = 7016;
  g.OffsetX = g.OffsetY = 100;
  // The sheet less a 100-pixel strip on both sides: 4960 - 200 and 7016 - 200.
  g.PrintableWidth = 4760, g.PrintableHeight = 6816;
  g.Color = true;
  const std::string base = ::testing::TempDir() + "harbor-sample-" + std::to_string(::getpid());
  for (const gdi::PdfEngine engine : {gdi::PdfEngine::Own, gdi::PdfEngine::Cairo}) {
    gdi::PdfOptions o;
    o.Engine = engine;
    gdi::PdfTarget pdf(base + (engine == gdi::PdfEngine::Own ? "-ours.pdf" : "-cairo.pdf"), g, 1, false, o);
    // Page units from the sheet's corner, as the print maps them.
    HDC dc = pdf.DC();
    // The mode comes first, since GDI ignores the extents while a fixed mapping mode is set.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2540, 2540, nullptr);
    // 2540 units are ten inches, or 6000 pixels at 600 dpi. With the origin below, a box edge at
    // 150 units falls at pixel 354 of the sheet and 254 of the printable area.
    SetViewportExtEx(dc, 6000, 6000, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    // Device coordinates start at the printable area's corner, so the sheet's corner lies at a
    // negative position.
    SetViewportOrgEx(dc, -g.OffsetX, -g.OffsetY, nullptr);
    const RECT r = Rect(0, 0, prev->ViewWidth(), prev->ViewHeight());
    PlayEnhMetaFile(dc, page->Handle(), &r);
    pdf.Finish();
  }
  pdf_compare::ExpectSamePages(base + "-ours.pdf", base + "-cairo.pdf");
  auto doc = pdf_compare::Open(base + "-ours.pdf");
  ASSERT_TRUE(doc);
  std::string all;
  for (const pdf_compare::Word& w : pdf_compare::Words(*doc, 0)) all += w.Text + " ";
  // The comparison alone would also pass if both files had lost their text, so one name is looked
  // up in the words themselves.
  EXPECT_NE(all.find("TextRectCC"), std::string::npos) << all;
  std::remove((base + "-ours.pdf").c_str());
  std::remove((base + "-cairo.pdf").c_str());
}

// The demo sheet's pixels times 254 / 600 give 2099.7 and 2970.1; the expected sizes are the whole
// parts. The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Printers, SampleReport,
    ::testing::Values(TReportCase{"NoPrinterUsesTheStoredSheet", TPrinters::None, 2099, 2969},
                      // The demo printer's A4 at 600 dpi: 4960 x 7016 pixels.
                      TReportCase{"DemoPrinter", TPrinters::Demo, 2099, 2970}),
    [](const ::testing::TestParamInfo<TReportCase>& p) { return std::string(p.param.Name); });

}  // namespace

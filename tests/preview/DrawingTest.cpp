// Drawing primitives: pen rules, shapes, anchored text, pictures, width conversion.
#include <cstddef>
#include <cstdio>
// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "platform/base/Exceptions.h"
#include "tests/preview/PdfReadback.h"
#include "tests/preview/PreviewFixtures.h"

namespace {

using namespace preview_test;

// A small view keeps the rasters small; page units stay 0.1 mm.
constexpr int kView = 1000;

// Tests draw between Begin, which opens a page on a 1000 x 1000 view, and Finish, which ends the
// document and replays page 1 into pixels.
class PreviewDrawing : public PreviewTest {
 protected:
  std::unique_ptr<TzxPrev> Begin() {
    UseEpson();
    auto prev = MakePreview();
    // The view has the same size as the raster in Finish, so at scale 1 one page unit is one pixel
    // and expected coordinates can be read straight off the drawing calls.
    prev->SetViewWidth(kView);
    prev->SetViewHeight(kView);
    prev->BeginDoc();
    return prev;
  }
  // The scale only refines the raster: the tests compare ink boxes with page units at scales 1, 2
  // and 4 alike.
  PageRaster Finish(TzxPrev& prev, int scale = 1) {
    prev.EndDoc();
    return Rasterise(*prev.GetMetaImage(1), kView, kView, scale);
  }

  // Solid red pictures of w x h pixels in the format the extension names.
  String RedPicture(const std::string& name, int w, int h) {
    const String file = FileName(name);
    // The extension keeps its dot. A name without a dot makes find_last_of return npos, and substr
    // then throws std::out_of_range.
    const std::string ext = name.substr(name.find_last_of('.'));
    // The comparison is case-sensitive, so each spelling has to be listed; one that is not, such
    // as ".JPEG", falls through and is written by TBitmap.
    if (ext == ".jpg" || ext == ".JPG" || ext == ".jpeg") {
      WriteRedJpeg(StringToUtf8(file), w, h);
      return file;
    }
    std::unique_ptr<TBitmap> bmp = ext == ".png" ? std::make_unique<TPngImage>() : std::make_unique<TBitmap>();
    bmp->SetSize(w, h);
    bmp->Canvas()->Brush()->SetColor(clRed);
    bmp->Canvas()->FillRect(Rect(0, 0, w, h));
    bmp->SaveToFile(file);
    return file;
  }
  static void WriteRedJpeg(const std::string& path, int w, int h) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // libjpeg needs the error manager in place before jpeg_create_compress, which may already
    // report through it. The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE works only in a function returning void, and it leaves this helper alone:
    // RedPicture still returns the file name and the test goes on.
    ASSERT_NE(f, nullptr);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that must be set before this call, and the
    // quality after it, since the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The row starts as zeros and each third sample becomes 255, giving pixels of (255, 0, 0). For
    // w = 200 that is 600 samples, set at 0, 3, ... 597.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * 3);
    for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x) * 3] = 255;
    // jpeg_write_scanlines advances next_scanline, which ends the loop; the same row serves for
    // the whole height.
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing writes the remaining compressed data to f, so it must come before fclose.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
  }
};

// Pixels are 0xRRGGBB. The limits leave room for JPEG loss, while a half-blended edge such as
// 0xFF8080 does not count as red.
bool IsRed(std::uint32_t px) { return ((px >> 16) & 0xFF) > 200 && ((px >> 8) & 0xFF) < 60 && (px & 0xFF) < 60; }

// A dotted or dashed pen of width 1 gets width 0, whichever of style and width is set last. Solid
// and dash-dot pens keep 1, and wider pens keep their width.
TEST_F(PreviewDrawing, DottedAndDashedPensOfOneUnitBecomeTheThinnest) {
  auto prev = Begin();
  TPen* pen = prev->Canvas()->Pen();
  const struct {
    int width;
    TPenStyle style;
    bool setStyle;  // else set the width
    // Holds a style or a width, depending on setStyle. {3, psDash, false, 1, 0} starts with a
    // dashed pen 3 wide, calls PenWidth(1) and expects 0.
    int value;
    int widthAfter;
  } cases[] = {
      {1, psSolid, true, psDot, 0}, {2, psSolid, true, psDot, 2},   {1, psSolid, true, psDash, 0},
      {1, psSolid, true, psDashDot, 1}, {3, psDash, false, 1, 0},   {3, psDot, false, 1, 0},
      {3, psSolid, false, 1, 1},    {3, psDash, false, 2, 2},
  };
  for (const auto& c : cases) {
    // The starting state goes straight onto the canvas pen, so that only the preview's own
    // PenStyle or PenWidth call below is being tested.
    pen->SetStyle(c.style);
    pen->SetWidth(c.width);
    if (c.setStyle)
      prev->PenStyle(static_cast<TPenStyle>(c.value));
    else
      prev->PenWidth(c.value);
    EXPECT_EQ(pen->Width(), c.widthAfter) << c.width << " " << c.style << " " << c.value;
  }
  prev->EndDoc();
}

// The radius is what gets rounded: 15 / 2 = 7.5 becomes 8 and the box 16, 41 / 2 = 20.5 becomes 21
// and the box 42, while 14 stays 14.
TEST_F(PreviewDrawing, CircleDiameterRoundsHalfAwayFromZero) {
  const struct {
    int d, box;
  } cases[] = {{15, 16}, {14, 14}, {41, 42}};
  for (const auto& c : cases) {
    // A fresh document for each diameter; on a shared page the largest circle would decide the ink
    // box of them all.
    auto prev = Begin();
    prev->BrushStyle(bsSolid);
    prev->BrushColor(clBlack);
    prev->Circle(500, 500, c.d);
    const PageRaster r = Finish(*prev, 4);
    const TRect ink = InkBox(r, IsDark);
    // The one-unit outline reaches half a unit past the box on each side; the ink box is
    // rounded outwards to whole units: two units in all.
    EXPECT_NEAR(ink.Width() - 2, c.box, 0.5) << "diameter " << c.d;
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 500, 1);
  }
}

// The box arguments run left, right, top, bottom. The last text therefore has its centre at ((500
// + 900) / 2, (100 + 200) / 2) = (700, 150).
TEST_F(PreviewDrawing, BoxedTextClipsAndAnchors) {
  auto prev = Begin();
  prev->FontSize(12);
  // Much wider than its box: clipped on both sides.
  prev->TextRectCC(200, 300, 100, 200, u"WWWWWWWWWWWWWWWWWWWW");
  prev->TextRectRB(400, 800, 400, 800, u"Right");
  prev->TextRectCC(500, 900, 100, 200, u"HIH");
  const PageRaster r = Finish(*prev, 2);
  // The three search areas keep the texts apart: right of 400 and above 300 for HIH, left of 400
  // for the clipped text, below 300 for the right-aligned one. Moving a text means moving its area
  // too.
  const TRect centred = InkBox(r, IsDark, Rect(400, 0, kView, 300));
  EXPECT_NEAR((centred.Left + centred.Right) / 2.0, 700, 2) << "centred across the box";
  EXPECT_NEAR((centred.Top + centred.Bottom) / 2.0, 150, 4) << "and down it";
  const TRect clipped = InkBox(r, IsDark, Rect(0, 0, 400, 300));
  const TRect right = InkBox(r, IsDark, Rect(0, 300, kView, kView));
  EXPECT_GE(clipped.Left, 200);
  EXPECT_LE(clipped.Right, 300);
  EXPECT_LE(clipped.Left, 203) << "ink runs up to the left edge";
  EXPECT_GE(clipped.Right, 297) << "and to the right edge";
  EXPECT_LE(right.Right, 800);
  EXPECT_GE(right.Right, 795) << "right-aligned text ends at the box's right edge";
  EXPECT_LE(right.Bottom, 800);
  // The lower limit is looser than the one at the right edge because the bottom of the ink depends
  // on how far the "g" descends within the line height.
  EXPECT_GE(right.Bottom, 780) << "and stands on its bottom";
}

TEST_F(PreviewDrawing, AnchoredTextOnTheSheet) {
  UseEpson();
  auto prev = MakePreview();
  prev->BeginDoc();
  prev->FontName(u"Liberation Sans");
  const String text = u"Centre";
  // Measured after the font name is set and while the page is open: the widths must come from the
  // font the text is drawn with, and a preview has no canvas before BeginDoc.
  const int w = prev->Canvas()->TextWidth(text);
  const int h = prev->Canvas()->TextHeight(u"Hg");
  prev->TextOutCC(1000, 500, text);
  prev->TextOutLT(1000, 1000, u"TopLeft");
  prev->TextOutLC(1300, 1000, u"MidLeft");
  prev->TextOutLB(1600, 1000, u"Bottom");
  prev->TextOutRB(900, 1500, u"EndsHere");
  const int endW = prev->Canvas()->TextWidth(u"EndsHere");
  EXPECT_EQ(prev->Canvas()->Brush()->Style(), bsClear);
  prev->EndDoc();
  prev->Print();
  const auto files = JobFiles();
  ASSERT_EQ(files.size(), 1u);
  PdfJob job(files[0]);
  // One printer dot at 720 dpi in millimetres, about 0.035, is the tolerance for positions read
  // back from the PDF.
  const double px = 25.4 / 720;
  const auto centre = job.FindWord(0, "Centre");
  ASSERT_TRUE(centre.has_value());
  // Page units divided by 10 give millimetres. With w = 101 the text would start at 1000 - 51 =
  // 949, that is 94.9 mm.
  EXPECT_NEAR(centre->Left, (1000 - (w + 1) / 2) / 10.0, px) << "half the width, rounded up";
  const auto lt = job.FindWord(0, "TopLeft"), lc = job.FindWord(0, "MidLeft"), lb = job.FindWord(0, "Bottom");
  ASSERT_TRUE(lt && lc && lb);
  // All three texts share the anchor height 1000, so the differences between their tops show the
  // anchoring alone. With h = 41 the centred text would start 21 units, 2.1 mm, higher than the
  // top-anchored one.
  EXPECT_NEAR(lt->Top - lc->Top, ((h + 1) / 2) / 10.0, px) << "centre: half the height of Hg";
  EXPECT_NEAR(lt->Top - lb->Top, h / 10.0, px);
  const auto rb = job.FindWord(0, "EndsHere");
  ASSERT_TRUE(rb.has_value());
  EXPECT_NEAR(rb->Left, (900 - endW) / 10.0, px);
}

// Without fit the picture grows until one side meets the box and is centred along the other: 200 x
// 100 in a 400 x 400 box becomes 400 x 200, with its top at 100 + (400 - 200) / 2 = 200. With fit
// it is stretched to the whole box.
TEST_F(PreviewDrawing, PicturesKeepTheirProportionsOrFillTheBox) {
  const struct {
    const char* file;
    int w, h;
    bool fit;
    // Listed as left, top, right, bottom, unlike the arguments of StretchDrawPict, which run left,
    // right, top, bottom.
    TRect expected;
  } cases[] = {
      {"wide.bmp", 200, 100, false, {100, 200, 500, 400}},
      {"wide.bmp", 200, 100, true, {100, 100, 500, 500}},
      {"tall.png", 100, 200, false, {200, 100, 400, 500}},
      {"lower.jpg", 200, 100, false, {100, 200, 500, 400}},
      {"upper.JPG", 200, 100, true, {100, 100, 500, 500}},
      {"long.jpeg", 100, 200, false, {200, 100, 400, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto prev = Begin();
    const String file = RedPicture(c.file, c.w, c.h);
    prev->StretchDrawPict(100, 500, 100, 500, c.fit, file);
    const PageRaster r = Finish(*prev);
    const TRect ink = InkBox(r, IsRed);
    EXPECT_NEAR(ink.Left, c.expected.Left, 1);
    EXPECT_NEAR(ink.Top, c.expected.Top, 1);
    EXPECT_NEAR(ink.Right, c.expected.Right, 1);
    EXPECT_NEAR(ink.Bottom, c.expected.Bottom, 1);
  }
}

TEST_F(PreviewDrawing, DrawPictTakesOnePixelPerPageUnit) {
  auto prev = Begin();
  prev->DrawPict(100, 150, RedPicture("photo.bmp", 640, 480));
  const PageRaster r = Finish(*prev);
  const TRect ink = InkBox(r, IsRed);
  // Compared exactly, as picture pixel, page unit and raster pixel coincide here: 100 + 640 = 740
  // and 150 + 480 = 630.
  EXPECT_EQ(ink, Rect(100, 150, 740, 630));  // 64 mm x 48 mm
}

// A 1-bit grey PNG of w x h written row by row: black left of column `edge`, white from it.
// Without rows (rows false) only the header: enough for a decoder to look at the size.
void WriteHalfBlackPng(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint32_t edge, bool rows = true) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (rows) {
    std::vector<png_byte> row((w + 7) / 8, 0);
    // PNG packs eight 1-bit pixels to a byte, the leftmost in the highest bit. Column 5793 is in
    // byte 724 with x % 8 = 1, so it sets 0x40.
    for (std::uint32_t x = edge; x < w; ++x) row[x / 8] = static_cast<png_byte>(row[x / 8] | (0x80 >> (x % 8)));
    for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Just above 2^27 pixels the drawing used to refuse what the decoder had accepted, and the page
// stayed blank; beyond 2^28 the picture is refused by an exception, before any pixel is decoded.
TEST_F(PreviewDrawing, LargePicturesAreDrawnAtTheirPageSizeAndTooLargeOnesRaise) {
  const String large = FileName("scan.png"), huge = FileName("huge.png");
  // 11586 squared is 134,235,396, just over 2^27 = 134,217,728; 11585 squared would still be below
  // it. The edge at 5793 makes exactly the left half black.
  WriteHalfBlackPng(StringToUtf8(large), 11586, 11586, 5793);
  // 16384 squared is exactly 2^28, so 16385 is the first square size beyond the limit. The file
  // holds no pixel data, only the size.
  WriteHalfBlackPng(StringToUtf8(huge), 16385, 16385, 0, false);
  auto prev = Begin();
  prev->StretchDrawPict(100, 500, 100, 500, true, large);
  prev->StretchDrawPict(600, 900, 100, 500, false, large);  // a square centred in the box
  EXPECT_THROW(prev->DrawPict(100, 600, huge), EInvalidGraphic);
  EXPECT_THROW(prev->StretchDrawPict(100, 300, 600, 900, true, huge), EInvalidGraphic);
  const PageRaster r = Finish(*prev);
  auto dark = [](std::uint32_t px) { return (px & 0xFF) < 60 && ((px >> 8) & 0xFF) < 60 && ((px >> 16) & 0xFF) < 60; };
  EXPECT_EQ(InkBox(r, dark, Rect(0, 0, 550, 550)), Rect(100, 100, 300, 500));
  // The box is 300 wide and 400 high, so the square is 300 on a side and starts at 100 + 50 = 150.
  // Its black half ends at 600 + 150 = 750.
  EXPECT_EQ(InkBox(r, dark, Rect(550, 0, 1000, 550)), Rect(600, 150, 750, 450));
  // Both refused pictures were aimed at this lower half, so ink here would mean that something was
  // drawn before the exception.
  EXPECT_TRUE(InkBox(r, dark, Rect(0, 550, 1000, 1000)).IsEmpty());
  // The page image holds the picture at the size it is drawn at (40 mm at 720 dpi: about
  // 1134 pixels square, 5 MB at most), not the scan's 537 MB.
  TMemoryStream stored;
  prev->GetMetaImage(1)->SaveToStream(stored);
  EXPECT_LT(stored.Size(), 16 << 20);
}

TEST_F(PreviewDrawing, MissingOrDamagedPicturesRaiseAndDrawNothing) {
  auto prev = Begin();
  {
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // they are drawn. The broken pictures begin with genuine signatures, so looking at the first
    // bytes alone would accept them.
    std::ofstream(StringToUtf8(FileName("broken.png"))) << "\x89PNG\r\n\x1a\n not really";
    std::ofstream(StringToUtf8(FileName("broken.jpg"))) << "\xFF\xD8\xFF garbage";
    std::ofstream(StringToUtf8(FileName("notes.txt"))) << "text";
  }
  for (const char* name : {"missing.bmp", "broken.png", "broken.jpg", "notes.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(prev->DrawPict(100, 100, FileName(name)), Exception);
    EXPECT_THROW(prev->StretchDrawPict(100, 300, 100, 300, true, FileName(name)), Exception);
  }
  // A null graphic is ignored without an exception, unlike a file that cannot be read.
  prev->StretchDrawBitmap(Rect(0, 0, 100, 100), nullptr);
  prev->StretchDrawMetaFile(Rect(0, 0, 100, 100), nullptr);
  const PageRaster r = Finish(*prev);
  // Stricter than looking for dark ink: a single pixel that is not pure white fails the test.
  EXPECT_TRUE(InkBox(r, [](std::uint32_t px) { return px != 0xFFFFFF; }).IsEmpty());
}

TEST_F(PreviewDrawing, WithoutAPageDrawingIsRefusedClearly) {
  UseEpson();
  auto prev = MakePreview();
  EXPECT_THROW(prev->TextOutLT(0, 0, u"x"), EInvalidOperation);
  EXPECT_THROW(prev->Rectangle(0, 10, 0, 10), EInvalidOperation);
  // Colour and charset may be set before a page exists; only the calls that draw need one.
  EXPECT_NO_THROW(prev->BrushColor(clRed));
  EXPECT_NO_THROW(prev->FontCharset(SHIFTJIS_CHARSET));
}

// The conversions are static, so no printer or preview is set up. AlpToHank narrows only letters
// and digits: the wide hyphen, brackets and tilde stay wide, and kana is left alone.
TEST(PreviewWidth, FullHalfAndAlphanumeric) {
  const struct {
    const char16_t* input;
    const char16_t* zenkaku;
    const char16_t* hankaku;
    const char16_t* alp;
  } cases[] = {
      {u"", u"", u"", u""},
      {u" ", u"\u3000", u" ", u" "},
      {u"ガ", u"ガ", u"ｶﾞ", u"ガ"},
      {u"ｶﾞｯｺｳ", u"ガッコウ", u"ｶﾞｯｺｳ", u"ｶﾞｯｺｳ"},
      {u"ＡＢＣ－１２３", u"ＡＢＣ－１２３", u"ABC-123", u"ABC－123"},
      {u"（ｚ）｛～｝", u"（ｚ）｛～｝", u"(z){~}", u"（z）｛～｝"},
      {u"漢字ab", u"漢字ａｂ", u"漢字ab", u"漢字ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TCustomzxPrev::ToZenkaku(c.input), c.zenkaku) << StringToUtf8(c.input);
    EXPECT_EQ(TCustomzxPrev::ToHankaku(c.input), c.hankaku) << StringToUtf8(c.input);
    EXPECT_EQ(TCustomzxPrev::AlpToHank(c.input), c.alp) << StringToUtf8(c.input);
  }
  // A voiced kana is one code unit when wide and two when narrow, so a conversion can change the
  // length and positions in the input do not carry over to the result.
  EXPECT_EQ(TCustomzxPrev::ToHankaku(u"ガ").size(), 2u);
  EXPECT_EQ(TCustomzxPrev::ToZenkaku(u"ｶﾞ").size(), 1u);
}

}  // namespace

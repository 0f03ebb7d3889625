// TBitmap and the decoded formats, and TPicture loading them by file extension.
#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/pictures/Pictures.h"
#include "platform/vcl/Graphics.h"
#include "tests/vcl/graphics/Fixtures.h"

namespace {

// These are in 0xRRGGBB order, as target pixels are, while TColor constants keep red in the lowest
// byte. Use the cl names for drawing and the k names for comparing.
constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

// What a graphic looks like drawn at its own size on a white target.
std::unique_ptr<gdi::ImageTarget> Render(TGraphic& g) {
  // An empty graphic has size zero, so each side is raised to at least one pixel to keep the
  // target valid.
  auto t = std::make_unique<gdi::ImageTarget>(std::max(1, g.Width()), std::max(1, g.Height()));
  TCanvas c;
  c.SetHandle(t->DC());
  c.Draw(0, 0, &g);
  return t;
}

TEST(TBitmapTest, StretchDrawScalesEachPixelIntoItsBlock) {
  // 2 x 2, top row red green, bottom row blue black.
  TMemoryStream s(BmpFile24(2, 2, {kRed, kGreen, kBlue, kBlack}));
  TBitmap b;
  b.LoadFromStream(s);
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 2);
  gdi::ImageTarget t(50, 40);
  TCanvas c;
  c.SetHandle(t.DC());
  c.StretchDraw(Rect(10, 10, 30, 26), &b);  // 10 x 8 blocks
  struct Probe {
    // The probes sit on opposite corners of each block and just outside the whole. Columns 10 to
    // 19 and 20 to 29 are filled, and column 30 and row 26 stay white because the right and bottom
    // edges are exclusive.
    int X, Y;
    std::uint32_t Expected;
  } probes[] = {{10, 10, kRed},  {19, 17, kRed},   {20, 10, kGreen}, {29, 17, kGreen},
                {10, 18, kBlue}, {19, 25, kBlue},  {20, 18, kBlack}, {29, 25, kBlack},
                {9, 10, kWhite}, {30, 12, kWhite}, {15, 26, kWhite}, {15, 9, kWhite}};
  for (const Probe& p : probes) EXPECT_EQ(t.Pixel(p.X, p.Y), p.Expected) << p.X << "," << p.Y;
}

TEST(TBitmapTest, CanvasDrawsOnThePixelsAndSizeKeepsThem) {
  TBitmap b;
  // A bitmap given a size starts out white, which the pixel at (10, 5) confirms after only the
  // left five columns are painted.
  b.SetSize(20, 10);
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect(Rect(0, 0, 5, 10));
  auto t = Render(b);
  EXPECT_EQ(t->Pixel(2, 5), kRed);
  EXPECT_EQ(t->Pixel(10, 5), kWhite);

  b.SetSize(30, 12);  // the old picture stays top-left, the rest is white
  // The canvas is fetched again after the resize and must draw on the enlarged pixels; column 27
  // did not exist before.
  b.Canvas()->Brush()->SetColor(clBlue);
  b.Canvas()->FillRect(Rect(25, 0, 30, 12));
  t = Render(b);
  EXPECT_EQ(t->Width(), 30);
  EXPECT_EQ(t->Pixel(2, 5), kRed);
  EXPECT_EQ(t->Pixel(2, 11), kWhite);
  EXPECT_EQ(t->Pixel(15, 5), kWhite);
  EXPECT_EQ(t->Pixel(27, 11), kBlue);

  // The BMP written reads back with the same pixels.
  TMemoryStream s;
  b.SaveToStream(s);
  // Reading the file with the lower-level decoder checks the bytes themselves and not just that
  // the bitmap can read its own output.
  const gdi::Dib d = gdi::ReadBmp(s.Bytes());
  ASSERT_EQ(d.Width(), 30);
  const std::vector<std::uint32_t> px = d.ToArgb32();
  // The array holds the top row first, so pixel (x, y) is at y * 30 + x. The mask drops the alpha
  // byte, which does not matter here.
  EXPECT_EQ(px[5 * 30 + 2] & 0xFFFFFF, kRed);
  EXPECT_EQ(px[11 * 30 + 27] & 0xFFFFFF, kBlue);

  EXPECT_THROW(b.SetSize(-1, 5), EInvalidGraphic);
  // A single side can be too long even when the pixel count is small: 100000 x 5 is only half a
  // million pixels. The next case has shorter sides but far too many pixels in total.
  EXPECT_THROW(b.SetSize(100000, 5), EInvalidGraphic);
  EXPECT_THROW(b.SetSize(30000, 30000), EInvalidGraphic) << "3.6 GB of pixels";
  EXPECT_EQ(b.Width(), 30) << "a refused size leaves the bitmap as it was";

  // An empty bitmap's canvas measures text and draws nowhere.
  TBitmap empty;
  EXPECT_GT(empty.Canvas()->TextWidth(u"abc"), 0);
  empty.Canvas()->FillRect(Rect(0, 0, 10, 10));
  // Filling must not give the bitmap a size as a side effect.
  EXPECT_TRUE(empty.Empty());
}

TEST(TBitmapTest, AlphaIsCompositedOverWhiteForStretchDIBits) {
  // Opaque red, fully transparent, half-transparent blue, opaque black.
  TMemoryStream s(PngFile(2, 2, {0xFFFF0000, 0x00000000, 0x800000FF, 0xFF000000}));
  TPngImage png;
  png.LoadFromStream(s);
  std::vector<std::uint8_t> info, bits;
  // GetDIB delivers a header and pixels without usable transparency, since StretchDIBits ignores
  // alpha. The blending with white therefore has to be done beforehand.
  png.GetDIB(info, bits);
  ASSERT_GE(info.size(), sizeof(BITMAPINFOHEADER));
  const gdi::Dib d = gdi::Dib::FromBitmapInfo(info.data(), info.size(), bits.data(), bits.size());
  const std::vector<std::uint32_t> px = d.ToArgb32();
  EXPECT_EQ(px[0] & 0xFFFFFF, kRed);
  EXPECT_EQ(px[1] & 0xFFFFFF, kWhite);
  // Alpha 0x80 is about one half: blue stays at 0xFF, while red and green take 255 * 127 / 255 =
  // 0x7F from the white. The tolerance of 2 allows for rounding.
  EXPECT_LE(ChannelDistance(px[2] & 0xFFFFFF, 0x7F7FFF), 2);
  EXPECT_EQ(px[3] & 0xFFFFFF, kBlack);
  auto t = Render(png);
  EXPECT_EQ(t->Pixel(1, 0), kWhite);
}

TEST(TBitmapTest, TransparentPartsOfAPictureLeaveTheCanvasColour) {
  // Opaque red, fully transparent, half-transparent blue, transparent.
  TMemoryStream s(PngFile(2, 2, {0xFFFF0000, 0x00000000, 0x800000FF, 0x00000000}));
  TPngImage png;
  png.LoadFromStream(s);
  gdi::ImageTarget t(40, 30);
  TCanvas c;
  c.SetHandle(t.DC());
  // clLime is the full green 0x00FF00 that kGreen stands for; clGreen would be the darker
  // 0x008000.
  c.Brush()->SetColor(clLime);
  c.FillRect(Rect(0, 0, 40, 30));
  c.StretchDraw(Rect(10, 10, 30, 30), &png);  // 10 x 10 blocks
  EXPECT_EQ(t.Pixel(12, 12), kRed);
  EXPECT_EQ(t.Pixel(25, 12), kGreen) << "transparent: the canvas colour, not white";
  EXPECT_EQ(t.Pixel(25, 25), kGreen);
  // Half of the blue over green leaves 0x7F of the green and adds 0x80 of blue. Had the picture
  // been blended with white first, red would show up here too.
  EXPECT_LE(ChannelDistance(t.Pixel(12, 25), 0x007F80), 2) << std::hex << t.Pixel(12, 25);
  EXPECT_EQ(t.Pixel(5, 5), kGreen);
}

TEST(TBitmapTest, AssignFromAMetafileRendersItOnWhite) {
  TMetafile mf;
  mf.SetMMWidth(2540);  // 96 x 48 screen pixels
  mf.SetMMHeight(1270);
  {
    TMetafileCanvas rec(&mf, nullptr);
    rec.Brush()->SetColor(clLime);
    // Only the left half is painted, so the right half shows what the bitmap puts where the
    // metafile draws nothing.
    rec.FillRect(Rect(0, 0, 48, 48));
  }
  TBitmap b;
  b.Assign(mf);
  ASSERT_EQ(b.Width(), 96);
  ASSERT_EQ(b.Height(), 48);
  auto t = Render(b);
  EXPECT_EQ(t->Pixel(20, 20), kGreen);
  EXPECT_EQ(t->Pixel(70, 20), kWhite);

  TBitmap copy;
  copy.Assign(b);
  // The original is painted over after the copy was made; shared pixels would turn the copy red.
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect(Rect(0, 0, 96, 48));
  EXPECT_EQ(Render(copy)->Pixel(20, 20), kGreen) << "a copy does not share pixels";

  // A frame of 20 km is refused, not rendered.
  TMetafile vast;
  // The value still fits a 32-bit int, so the refusal must come from the size of the bitmap it
  // would need and not from an overflow on the way.
  vast.SetMMWidth(2000000000);
  vast.SetMMHeight(1000);
  { TMetafileCanvas rec(&vast, nullptr); }
  EXPECT_THROW(copy.Assign(vast), EInvalidGraphic);
}

struct PictureFile {
  const char* Name;
  Bytes Content;
  const char* Kind;
  int Width, Height;
  std::uint32_t Pixel00;  // drawn, top-left
};

// The first match wins, so a class derived from another in this list has to be asked for before
// its base. A null graphic matches nothing and gives the question mark.
const char* KindOf(const TGraphic* g) {
  if (dynamic_cast<const TMetafile*>(g)) return "metafile";
  if (dynamic_cast<const TPngImage*>(g)) return "png";
  if (dynamic_cast<const TJPEGImage*>(g)) return "jpeg";
  if (dynamic_cast<const TGIFImage*>(g)) return "gif";
  if (dynamic_cast<const TIcon*>(g)) return "icon";
  if (dynamic_cast<const TBitmap*>(g)) return "bitmap";
  return "?";
}

Bytes EmfFile() {
  TMetafile mf;
  // The frame is rounded to whole hundredths of a millimetre: 1058 * 96 / 2540 = 39.99 and 529 *
  // 96 / 2540 = 19.99, which give 40 and 20 pixels.
  mf.SetMMWidth(1058);  // 40 x 20 screen pixels
  mf.SetMMHeight(529);
  {
    TMetafileCanvas rec(&mf, nullptr);
    rec.Brush()->SetColor(clBlue);
    rec.FillRect(Rect(0, 0, 40, 20));
  }
  TMemoryStream s;
  mf.SaveToStream(s);
  return s.Bytes();
}

// An old-style metafile with the placeable header: a box of 40 x 20 units at 96 to the inch
// (40 x 20 screen pixels), filled blue.
Bytes WmfFile() {
  // Sizes count 16-bit words, low word first. The records must add up to the 42 in the header: 9 +
  // 7 + 4 + 8 + 4 + 7 + 3. Parameters run backwards, so the rectangle lists bottom and right
  // first. It reaches 21 and 41 because a box drawn with a null pen comes out one unit short on
  // each of those sides.
  const std::vector<std::uint16_t> words = {
      0xCDD7, 0x9AC6, 0, 0, 0, 40, 20, 96, 0, 0, 0xCDD7 ^ 0x9AC6 ^ 40 ^ 20 ^ 96,  // placeable header
      1, 9, 0x0300, 42, 0, 2, 9, 0, 0,                                           // standard header
      7, 0, 0x02FC, 0, 0x0000, 0x00FF, 0,                                         // blue brush: slot 0
      4, 0, 0x012D, 0,                                                             // selected
      8, 0, 0x02FA, 5, 0, 0, 0, 0,                                                 // null pen: slot 1
      4, 0, 0x012D, 1,                                                             // selected
      7, 0, 0x041B, 21, 41, 0, 0,                                                  // rectangle
      3, 0, 0};                                                                    // end
  Bytes b;
  // Metafile words are stored low byte first. The comma joins both calls into one statement, so
  // both belong to the loop.
  for (std::uint16_t w : words) b.push_back(static_cast<std::uint8_t>(w)), b.push_back(static_cast<std::uint8_t>(w >> 8));
  return b;
}

TEST(TPictureTest, LoadsEveryKindByItsExtension) {
  // Upper and mixed case names are here because extensions must match regardless of case. The
  // GIF's first pixel has index 1, the second palette entry, so green is expected and not red.
  const std::vector<PictureFile> files = {
      {"a.bmp", BmpFile24(3, 2, {kRed, kGreen, kBlue, kBlue, kBlue, kBlue}), "bitmap", 3, 2, kRed},
      {"B.BMP", BmpFile24(1, 1, {kGreen}), "bitmap", 1, 1, kGreen},
      {"c.ico", IcoFile32(16, 16, std::vector<std::uint32_t>(256, 0xFF0000FF)), "icon", 16, 16, kBlue},
      {"d.png", PngFile(4, 3, std::vector<std::uint32_t>(12, 0xFF00FF00)), "png", 4, 3, kGreen},
      {"e.Png", PngFile(1, 1, {0xFFFF0000}), "png", 1, 1, kRed},
      {"f.jpg", JpegFile(16, 8, kRed), "jpeg", 16, 8, kRed},
      {"g.JPEG", JpegFile(8, 8, kBlue), "jpeg", 8, 8, kBlue},
      {"h.gif", GifFile(2, 2, {kRed, kGreen}, {1, 0, 0, 1}), "gif", 2, 2, kGreen},
      {"i.emf", EmfFile(), "metafile", 40, 20, kBlue},
      {"j.wmf", WmfFile(), "metafile", 40, 20, kBlue},
  };
  TempDir dir;
  for (const PictureFile& f : files) {
    TPicture p;
    p.LoadFromFile(dir.File(f.Name, f.Content));
    EXPECT_STREQ(KindOf(p.Graphic()), f.Kind) << f.Name;
    EXPECT_EQ(p.Width(), f.Width) << f.Name;
    EXPECT_EQ(p.Height(), f.Height) << f.Name;
    // Every kind gives a bitmap; a metafile stays a metafile and is rendered.
    TBitmap* b = p.Bitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(p.Metafile() != nullptr, std::string(f.Kind) == "metafile");
    // JPEG is lossy, so even a one-colour picture may come back slightly off; 8 covers that for
    // all rows.
    EXPECT_LE(ChannelDistance(Render(*b)->Pixel(0, 0), f.Pixel00), 8) << f.Name;

    TPicture copy;
    copy.Assign(p);
    EXPECT_STREQ(KindOf(copy.Graphic()), f.Kind);
    // The copy must own a graphic of its own, of the same class, and draw the same.
    EXPECT_NE(copy.Graphic(), p.Graphic());
    EXPECT_LE(ChannelDistance(Render(*copy.Graphic())->Pixel(0, 0), f.Pixel00), 8) << f.Name;
  }
}

TEST(TPictureTest, RefusesUnknownExtensionsAndBrokenContent) {
  TempDir dir;
  TPicture p;
  p.LoadFromFile(dir.File("ok.bmp", BmpFile24(1, 1, {kRed})));
  // The tests below compare this pointer, so a failed load must keep the very same object and not
  // merely an equal picture.
  TGraphic* kept = p.Graphic();

  try {
    // The content is a valid bitmap, so only the extension can be the cause of the refusal.
    p.LoadFromFile(dir.File("note.xyz", BmpFile24(1, 1, {kRed})));
    ADD_FAILURE() << "an unknown extension loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), u"Unknown picture file extension (.xyz)");
  }
  const Bytes png = PngFile(1, 1, {0xFFFF0000});
  // Half a file keeps a correct signature, so the error has to come from decoding and not from the
  // first look at the bytes.
  Bytes cutPng(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  const std::pair<const char*, Bytes> broken[] = {
      {"noise.png", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"cut.png", cutPng},
      {"png-named.jpg", png},  // the extension chooses the decoder
      {"empty.gif", Bytes{}},
      {"text.ico", Bytes{'i', 'c', 'o', 'n'}},
      {"old.wmf", Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 0x60, 0, 0, 0, 0, 0, 0, 0}},
      {"bmp-named.emf", BmpFile24(1, 1, {kRed})},
      {"huge.bmp",
       [] {
         Bytes b = BmpFile24(1, 1, {kRed});
         // The width field starts at byte 18, after the 14 bytes of file header and 4 of the info
         // header. Three low bytes of 0x7F make it about 8.3 million pixels.
         b[18] = b[19] = b[20] = 0x7F;  // 0x7F7F7F pixels wide, one row of bits
         return b;
       }()},
  };
  for (const auto& [name, content] : broken) {
    EXPECT_THROW(p.LoadFromFile(dir.File(name, content)), EInvalidGraphic) << name;
    EXPECT_EQ(p.Graphic(), kept) << "a failed load replaced the picture: " << name;
  }
  // A file that cannot be opened raises a different exception from one that cannot be decoded, so
  // callers can tell the two apart.
  EXPECT_THROW(p.LoadFromFile(dir.Path("missing.png")), EFOpenError);
}

TEST(TPictureTest, SavedPicturesLoadBackAsTheirKind) {
  TempDir dir;
  TPicture p;
  // One opaque and one half-transparent pixel: the first checks colour, the second whether alpha
  // is written out too.
  p.LoadFromFile(dir.File("in.png", PngFile(2, 1, {0xFF0000FF, 0x80FF0000})));
  p.SaveToFile(dir.Path("out.png"));
  TPicture back;
  back.LoadFromFile(dir.Path("out.png"));
  EXPECT_STREQ(KindOf(back.Graphic()), "png");
  EXPECT_EQ(Render(*back.Graphic())->Pixel(0, 0), kBlue);
  // Half red over white gives 0xFF7F7F. If saving lost the alpha, the pixel would be plain red,
  // 127 away in green and blue.
  EXPECT_LE(ChannelDistance(Render(*back.Graphic())->Pixel(1, 0), 0xFF7F7F), 2) << "alpha survived the round trip";
}

}  // namespace

// Old-style metafiles turned into enhanced ones: files made here record by record, as other
// programs write them, played and checked by their pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "EmfTestUtil.h"
#include "platform/base/Exceptions.h"

namespace {

// Records of 16-bit words: [size in words][function][parameters].
class WmfBuilder {
 public:
  WmfBuilder& Rec(std::uint16_t function, std::vector<std::int32_t> words) {
    const std::uint32_t size = static_cast<std::uint32_t>(3 + words.size());
    Word(static_cast<std::uint16_t>(size)), Word(static_cast<std::uint16_t>(size >> 16)), Word(function);
    for (std::int32_t w : words) Word(static_cast<std::uint16_t>(w));
    FMax = std::max(FMax, size);
    return *this;
  }
  WmfBuilder& Bytes(std::uint16_t function, std::vector<std::int32_t> words, const std::vector<BYTE>& tail) {
    std::vector<std::int32_t> all = words;
    for (std::size_t i = 0; i < tail.size(); i += 2)
      all.push_back(tail[i] | (i + 1 < tail.size() ? tail[i + 1] : 0) << 8);
    return Rec(function, all);
  }
  // With placeable: the box (0, 0)-(w, h) at perInch units to the inch.
  std::vector<BYTE> File(bool placeable, int w = 1000, int h = 1000, int perInch = 1000) const {
    std::vector<BYTE> out;
    auto put16 = [&](std::uint32_t v) { out.push_back(static_cast<BYTE>(v)), out.push_back(static_cast<BYTE>(v >> 8)); };
    if (placeable) {
      const std::uint16_t p[] = {0xCDD7, 0x9AC6, 0, 0, 0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                                 static_cast<std::uint16_t>(perInch), 0, 0};
      std::uint16_t sum = 0;
      for (std::uint16_t x : p) put16(x), sum ^= x;
      put16(sum);
    }
    std::vector<std::uint16_t> body = FWords;
    body.insert(body.end(), {std::uint16_t{3}, std::uint16_t{0}, std::uint16_t{0}});  // EOF
    const std::uint32_t total = static_cast<std::uint32_t>(9 + body.size());
    for (std::uint32_t x : {1u, 9u, 0x0300u, total & 0xFFFF, total >> 16, 8u, FMax & 0xFFFF, FMax >> 16, 0u}) put16(x);
    for (std::uint16_t x : body) put16(x);
    return out;
  }

 private:
  void Word(std::uint16_t w) { FWords.push_back(w); }
  std::vector<std::uint16_t> FWords;
  std::uint32_t FMax = 3;
};

constexpr std::uint16_t META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_SELECTOBJECT = 0x012D,
                        META_DELETEOBJECT = 0x01F0, META_CREATEPENINDIRECT = 0x02FA,
                        META_CREATEBRUSHINDIRECT = 0x02FC, META_CREATEFONTINDIRECT = 0x02FB,
                        META_RECTANGLE = 0x041B, META_POLYGON = 0x0324, META_PATBLT = 0x061D,
                        META_STRETCHDIB = 0x0F43, META_TEXTOUT = 0x0521, META_EXCLUDECLIPRECT = 0x0415,
                        META_SAVEDC = 0x001E, META_RESTOREDC = 0x0127, META_SETTEXTCOLOR = 0x0209,
                        META_SETBKMODE = 0x0102;

std::int32_t Lo(COLORREF c) { return static_cast<std::int32_t>(c & 0xFFFF); }
std::int32_t Hi(COLORREF c) { return static_cast<std::int32_t>(c >> 16); }

// On a box of 1000 x 1000 units: a red square (100..500), a blue triangle, a 2 x 2 bitmap
// (400..800 across, 600..1000 down; green above, white below), the square's middle inverted
// by a pattern blit except where a clip rectangle is cut out, and a line of text.
WmfBuilder Scene() {
  WmfBuilder b;
  b.Rec(META_SETWINDOWORG, {0, 0}).Rec(META_SETWINDOWEXT, {1000, 1000});
  b.Rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, Lo(RGB(255, 0, 0)), Hi(RGB(255, 0, 0)), 0});  // slot 0
  b.Rec(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0});                                     // slot 1
  b.Rec(META_SELECTOBJECT, {0}).Rec(META_SELECTOBJECT, {1});
  b.Rec(META_RECTANGLE, {500, 500, 100, 100});  // bottom, right, top, left
  b.Rec(META_DELETEOBJECT, {0});
  b.Rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, Lo(RGB(0, 0, 255)), Hi(RGB(0, 0, 255)), 0});  // slot 0 again
  b.Rec(META_SELECTOBJECT, {0});
  b.Rec(META_POLYGON, {3, 600, 100, 900, 100, 900, 400});
  // The bitmap: bottom-up rows white, then green.
  std::vector<BYTE> dib(40, 0);
  const std::uint32_t head[] = {40, 2, 2, 1 | 24u << 16};
  for (int i = 0; i < 4; ++i) emf::StoreU32(&dib[4 * i], head[i]);
  const BYTE rows[] = {255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0};
  dib.insert(dib.end(), std::begin(rows), std::end(rows));
  b.Bytes(META_STRETCHDIB, {0x0020, 0x00CC, DIB_RGB_COLORS, 2, 2, 0, 0, 400, 400, 600, 400}, dib);
  b.Rec(META_SAVEDC, {});
  b.Rec(META_EXCLUDECLIPRECT, {500, 300, 100, 100});
  b.Rec(META_PATBLT, {0x0009, 0x0055, 200, 200, 200, 200});  // DSTINVERT over (200..400)
  b.Rec(META_RESTOREDC, {-1});
  std::vector<BYTE> font(18, 0);
  font[0] = static_cast<BYTE>(-80 & 0xFF), font[1] = 0xFF;  // height -80
  font[8] = 0x90, font[9] = 0x01;                           // weight 400
  const char face[] = "Arial";
  font.insert(font.end(), face, face + sizeof face);
  std::vector<std::int32_t> none;
  b.Bytes(META_CREATEFONTINDIRECT, none, font);  // slot 2
  b.Rec(META_SELECTOBJECT, {2}).Rec(META_SETBKMODE, {TRANSPARENT}).Rec(META_SETTEXTCOLOR, {0, 0});
  const std::vector<BYTE> text = {'W', 'M', 'F', 0};
  std::vector<std::int32_t> words = {3};
  for (std::size_t i = 0; i < text.size(); i += 2) words.push_back(text[i] | text[i + 1] << 8);
  words.push_back(880), words.push_back(50);  // y, x
  b.Rec(META_TEXTOUT, words);
  return b;
}

void ExpectScene(const gdi::ImageTarget& t) {
  EXPECT_EQ(t.Pixel(15, 15), 0xFF0000u) << "red square";
  EXPECT_EQ(t.Pixel(25, 25), 0xFF0000u) << "its cut-out part is not inverted";
  EXPECT_EQ(t.Pixel(35, 35), 0x00FFFFu) << "inverted red";
  EXPECT_EQ(t.Pixel(55, 15), 0xFFFFFFu);
  EXPECT_EQ(t.Pixel(85, 15), 0x0000FFu) << "blue triangle";
  EXPECT_EQ(t.Pixel(65, 35), 0xFFFFFFu) << "beside the triangle";
  EXPECT_EQ(t.Pixel(50, 70), 0x00FF00u) << "bitmap's top row";
  EXPECT_EQ(t.Pixel(50, 90), 0xFFFFFFu) << "bitmap's bottom row";
  long ink = 0;
  for (int y = 86; y < 96; ++y)
    for (int x = 3; x < 30; ++x)
      if (t.Pixel(x, y) != 0xFFFFFFu) ++ink;
  EXPECT_GT(ink, 15) << "text";
}

TEST(Wmf, PlaceableFilePlaysAsItsBoxSays) {
  const std::vector<BYTE> bytes = Scene().File(true);
  EmfHandle mf(SetWinMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  // A box of 1000 units at 1000 to the inch: one inch square.
  const RECT& frame = mf->Header().rclFrame;
  EXPECT_EQ(frame.Right - frame.Left, 2540);
  EXPECT_EQ(frame.Bottom - frame.Top, 2540);
  gdi::ImageTarget t(100, 100);
  const RECT all{0, 0, 100, 100};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  ExpectScene(t);
}

TEST(Wmf, WithoutThePlaceableHeaderTheWindowIsTheBox) {
  const std::vector<BYTE> bytes = Scene().File(false);
  EmfHandle mf(SetWinMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  gdi::ImageTarget t(100, 100);
  const RECT all{0, 0, 100, 100};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  ExpectScene(t);
}

TEST(Wmf, ADamagedRecordEndsThePictureAndWhatIsNotAMetafileIsRefused) {
  std::vector<BYTE> bytes = Scene().File(true);
  // The record after the red square claims more words than the file has.
  const std::size_t at = 22 + 18 + 2 * (5 + 5 + 7 + 8 + 4 + 4 + 7);
  ASSERT_EQ(bytes[at + 4], 0xF0);  // META_DELETEOBJECT
  bytes[at + 2] = 0x7F;
  EmfHandle mf(SetWinMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  gdi::ImageTarget t(100, 100);
  const RECT all{0, 0, 100, 100};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  EXPECT_EQ(t.Pixel(15, 15), 0xFF0000u);
  EXPECT_EQ(t.Pixel(85, 15), 0xFFFFFFu) << "nothing after the damage";

  const std::vector<BYTE> noise = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  EXPECT_THROW(SetWinMetaFileBits(static_cast<UINT>(noise.size()), noise.data()), EInvalidGraphic);
  const std::vector<BYTE> onlyPlaceable(bytes.begin(), bytes.begin() + 30);
  EXPECT_THROW(SetWinMetaFileBits(static_cast<UINT>(onlyPlaceable.size()), onlyPlaceable.data()), EInvalidGraphic);
}

// Pattern brushes and palettes on a box of 1000 x 1000 units played onto 100 x 100 pixels; a
// tile lies in the target's pixels from its corner.
constexpr std::uint16_t META_CREATEPALETTE = 0x00F7, META_SELECTPALETTE = 0x0234, META_REALIZEPALETTE = 0x0035,
                        META_SETPALENTRIES = 0x0037, META_DIBCREATEPATTERNBRUSH = 0x0142,
                        META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201, META_RESIZEPALETTE = 0x0139;

std::vector<BYTE> PaletteEntries(std::initializer_list<COLORREF> cs) {
  std::vector<BYTE> out;
  for (COLORREF c : cs) out.insert(out.end(), {GetRValue(c), GetGValue(c), GetBValue(c), BYTE{0}});
  return out;
}

WmfBuilder PatternsAndPalettes() {
  WmfBuilder b;
  b.Rec(META_SETWINDOWORG, {0, 0}).Rec(META_SETWINDOWEXT, {1000, 1000});
  b.Rec(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0}).Rec(META_SELECTOBJECT, {0});  // slot 0
  // Slot 1: red, green, blue. Two bitmaps of palette indexes 2, 0 (blue, red), the second
  // after entry 0 became yellow: (0..400, 0..200) and (500..900, 0..200).
  b.Bytes(META_CREATEPALETTE, {0x300, 3}, PaletteEntries({RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}));
  b.Rec(META_SELECTPALETTE, {1}).Rec(META_REALIZEPALETTE, {});
  std::vector<BYTE> bmi, bits;
  MakePaletteDib({2, 0}, {0, 1}, bmi, bits);
  std::vector<BYTE> dib = bmi;
  dib.insert(dib.end(), bits.begin(), bits.end());
  b.Bytes(META_STRETCHDIB, {0x0020, 0x00CC, DIB_PAL_COLORS, 1, 2, 0, 0, 200, 400, 0, 0}, dib);
  b.Bytes(META_SETPALENTRIES, {0, 1}, PaletteEntries({RGB(255, 255, 0)}));
  b.Bytes(META_STRETCHDIB, {0x0020, 0x00CC, DIB_PAL_COLORS, 1, 2, 0, 0, 200, 400, 0, 500}, dib);
  // Grown by an entry (black): indexes 3, 1 over (0..400, 200..300) are black, green.
  b.Rec(META_RESIZEPALETTE, {4});
  MakePaletteDib({3, 1}, {0, 1}, bmi, bits);
  dib = bmi;
  dib.insert(dib.end(), bits.begin(), bits.end());
  b.Bytes(META_STRETCHDIB, {0x0020, 0x00CC, DIB_PAL_COLORS, 1, 2, 0, 0, 100, 400, 200, 0}, dib);
  // Slot 2: a 2 x 2 colour tile (red, green / blue, white) over (0..500, 300..700).
  std::vector<BYTE> tile;
  MakeDib(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, bmi, bits);
  tile = bmi;
  tile.insert(tile.end(), bits.begin(), bits.end());
  b.Bytes(META_DIBCREATEPATTERNBRUSH, {BS_DIBPATTERN, DIB_RGB_COLORS}, tile).Rec(META_SELECTOBJECT, {2});
  b.Rec(META_RECTANGLE, {700, 500, 300, 0});
  // Slot 3: BS_PATTERN, a one-bit 8 x 1 DIB (bits 11110000) in the text (green) and background
  // (red) colours over (500..1000, 300..700).
  BITMAPINFOHEADER mh;
  mh.biWidth = 8, mh.biHeight = 1, mh.biBitCount = 1;
  std::vector<BYTE> mono(48, 0);
  std::memcpy(mono.data(), &mh, 40);
  mono.insert(mono.end(), {0xF0, 0, 0, 0});
  b.Rec(META_SETTEXTCOLOR, {Lo(RGB(0, 255, 0)), Hi(RGB(0, 255, 0))}).Rec(META_SETBKCOLOR, {Lo(RGB(255, 0, 0)), Hi(RGB(255, 0, 0))});
  b.Bytes(META_DIBCREATEPATTERNBRUSH, {BS_PATTERN, DIB_RGB_COLORS}, mono).Rec(META_SELECTOBJECT, {3});
  b.Rec(META_RECTANGLE, {700, 1000, 300, 500});
  // Slot 4: an old device bitmap of 8 x 2, rows 10101010 and 01010101, over (0..1000, 750..1000).
  std::vector<BYTE> bitmap16(32, 0);
  const std::uint16_t head[] = {0, 8, 2, 2};
  for (int i = 0; i < 4; ++i) bitmap16[2 * i] = static_cast<BYTE>(head[i]), bitmap16[2 * i + 1] = static_cast<BYTE>(head[i] >> 8);
  bitmap16[8] = 1, bitmap16[9] = 1;  // planes, bits a pixel
  bitmap16.insert(bitmap16.end(), {0xAA, 0, 0x55, 0});
  b.Bytes(META_CREATEPATTERNBRUSH, {}, bitmap16).Rec(META_SELECTOBJECT, {4});
  b.Rec(META_RECTANGLE, {1000, 1000, 750, 0});
  return b;
}

TEST(Wmf, PatternBrushesTileAndPaletteBitmapsTakeThePalettesColours) {
  const std::vector<BYTE> bytes = PatternsAndPalettes().File(false);
  EmfHandle mf(SetWinMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  gdi::ImageTarget t(100, 100);
  const RECT all{0, 0, 100, 100};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  EXPECT_EQ(t.Pixel(10, 10), 0x0000FFu) << "palette index 2";
  EXPECT_EQ(t.Pixel(30, 10), 0xFF0000u) << "palette index 0";
  EXPECT_EQ(t.Pixel(60, 10), 0x0000FFu) << "palette index 2 again";
  EXPECT_EQ(t.Pixel(80, 10), 0xFFFF00u) << "palette index 0, set again";
  EXPECT_EQ(t.Pixel(10, 25), 0x000000u) << "palette index 3 of the grown palette";
  EXPECT_EQ(t.Pixel(30, 25), 0x00FF00u) << "palette index 1 of the grown palette";
  int wrong = 0;
  for (int y = 33; y < 67; ++y)
    for (int x = 2; x < 48; ++x) {
      const std::uint32_t want[2][2] = {{0xFF0000u, 0x00FF00u}, {0x0000FFu, 0xFFFFFFu}};
      if (t.Pixel(x, y) != want[y % 2][x % 2]) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "colour tile";
  wrong = 0;
  for (int y = 33; y < 67; ++y)
    for (int x = 53; x < 98; ++x)
      if (t.Pixel(x, y) != (x % 8 < 4 ? 0xFF0000u : 0x00FF00u)) ++wrong;
  EXPECT_EQ(wrong, 0) << "monochrome DIB tile";
  wrong = 0;
  for (int y = 78; y < 98; ++y)
    for (int x = 2; x < 98; ++x)
      if (t.Pixel(x, y) != ((x + y) % 2 == 0 ? 0xFF0000u : 0x00FF00u)) ++wrong;
  EXPECT_EQ(wrong, 0) << "old device bitmap tile";
}

// Arcs, pies, chords and regions, as the palette scene's box: 1000 x 1000 units on 100 x 100
// pixels.
constexpr std::uint16_t META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830, META_CREATEREGION = 0x06FF,
                        META_SELECTCLIPREGION = 0x012C, META_OFFSETCLIPRGN = 0x0220, META_FILLREGION = 0x0228,
                        META_PAINTREGION = 0x012B;

// A region's words: the header (chain, type, object count, size, scan count, largest scan,
// box), then each scan's x count, top, bottom, runs and x count again.
std::vector<std::int32_t> RegionWords(const std::vector<std::pair<std::pair<int, int>, std::vector<int>>>& scans) {
  std::vector<std::int32_t> body;
  for (const auto& [rows, xs] : scans) {
    body.push_back(static_cast<std::int32_t>(xs.size()));
    body.push_back(rows.first), body.push_back(rows.second);
    body.insert(body.end(), xs.begin(), xs.end());
    body.push_back(static_cast<std::int32_t>(xs.size()));
  }
  std::vector<std::int32_t> words = {0, 6, 0, 0, static_cast<std::int32_t>(22 + 2 * body.size()),
                                     static_cast<std::int32_t>(scans.size()), 0, 0, 0, 1000, 1000};
  words.insert(words.end(), body.begin(), body.end());
  return words;
}

WmfBuilder ArcsAndRegions() {
  WmfBuilder b;
  b.Rec(META_SETWINDOWORG, {0, 0}).Rec(META_SETWINDOWEXT, {1000, 1000});
  b.Rec(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0});                                        // slot 0
  b.Rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, 0, 0, 0});                                         // slot 1, black
  b.Rec(META_CREATEPENINDIRECT, {PS_SOLID, 40, 0, 0, 0});                                       // slot 2, black, 4 px
  b.Rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, Lo(RGB(255, 0, 0)), Hi(RGB(255, 0, 0)), 0});      // slot 3, red
  b.Rec(META_SELECTOBJECT, {0}).Rec(META_SELECTOBJECT, {1});
  // The pie from the right round to the top of the circle in (0..400, 0..400): its upper right quarter.
  b.Rec(META_PIE, {0, 200, 200, 400, 400, 400, 0, 0});
  // The chord from the right round to the left of (500..900, 0..400): its upper half.
  b.Rec(META_CHORD, {200, 500, 200, 900, 400, 900, 0, 500});
  // The arc of the same upper half of (0..400, 500..900), with the wide pen.
  b.Rec(META_SELECTOBJECT, {2}).Rec(META_ARC, {700, 0, 700, 400, 900, 400, 500, 0}).Rec(META_SELECTOBJECT, {0});
  // Slot 4: rows 900..1000 of (0..300), filled red.
  b.Rec(META_CREATEREGION, RegionWords({{{900, 1000}, {0, 300}}})).Rec(META_FILLREGION, {4, 3});
  // Slot 5: rows 900..1000 of (400..600), painted with the selected brush (black).
  b.Rec(META_CREATEREGION, RegionWords({{{900, 1000}, {400, 600}}})).Rec(META_PAINTREGION, {5});
  // Slot 6: (500..600 | 700..800) over rows 500..600 and (500..800) over 600..700, moved by 100
  // both ways, as the clip of a black fill of (500..1000, 500..1000).
  b.Rec(META_CREATEREGION, RegionWords({{{500, 600}, {500, 600, 700, 800}}, {{600, 700}, {500, 800}}}));
  b.Rec(META_SELECTCLIPREGION, {6}).Rec(META_OFFSETCLIPRGN, {100, 100});
  b.Rec(META_RECTANGLE, {1001, 1001, 500, 500});
  return b;
}

TEST(Wmf, ArcsPiesChordsAndRegionClipsDraw) {
  const std::vector<BYTE> bytes = ArcsAndRegions().File(false);
  EmfHandle mf(SetWinMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  ASSERT_TRUE(mf);
  gdi::ImageTarget t(100, 100);
  const RECT all{0, 0, 100, 100};
  ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
  struct Check {
    const char* What;
    int X, Y;
    std::uint32_t Rgb;
  };
  const Check checks[] = {
      {"pie, upper right", 28, 12, 0x000000},  {"pie, lower right", 28, 28, 0xFFFFFF},
      {"pie, upper left", 12, 12, 0xFFFFFF},   {"chord, upper half", 70, 10, 0x000000},
      {"chord, lower half", 70, 30, 0xFFFFFF}, {"arc, its top", 20, 51, 0x000000},
      {"arc, no lower half", 20, 85, 0xFFFFFF}, {"arc is not filled", 20, 60, 0xFFFFFF},
      {"filled region", 15, 95, 0xFF0000},     {"beside the filled region", 35, 95, 0xFFFFFF},
      {"painted region", 50, 95, 0x000000},    {"beside the painted region", 65, 95, 0xFFFFFF},
      {"moved clip, first run", 65, 65, 0x000000}, {"moved clip, between the runs", 75, 65, 0xFFFFFF},
      {"moved clip, second run", 85, 65, 0x000000}, {"moved clip, second scan", 75, 75, 0x000000},
      {"where the clip was", 55, 55, 0xFFFFFF}, {"below the moved clip", 65, 85, 0xFFFFFF},
  };
  for (const Check& c : checks) EXPECT_EQ(t.Pixel(c.X, c.Y), c.Rgb) << c.What;
}

}  // namespace

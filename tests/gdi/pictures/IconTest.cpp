// Icons: which entry is chosen, and how the AND mask and 32-bit alpha become transparency.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/Pictures.h"

namespace {

constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF;
using Pixels = std::vector<std::uint32_t>;

// An icon image: header with doubled height, table, colour rows, mask rows (both bottom-up).
Bytes IconDib(int w, int h, int bits, const Bytes& table, const Bytes& color, const Bytes& mask) {
  // An empty table gives 0, which suits the 24 and 32-bit images that have none.
  const auto colors = static_cast<std::uint32_t>(table.size() / 4);
  return Cat({InfoHeader(w, 2 * h, bits, 0, colors), table, color, mask});
}

// Each row is padded to 4 bytes on its own: one pixel takes 3 bytes and fills 4, two take 6 and
// fill 8. The row order does not matter as the rows are identical.
Bytes Solid24(int w, int h, std::uint32_t rgb) {
  Bytes row;
  for (int x = 0; x < w; ++x) row.insert(row.end(), {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                                     static_cast<std::uint8_t>(rgb >> 16)});
  row.resize((row.size() + 3) / 4 * 4, 0);
  Bytes all;
  for (int y = 0; y < h; ++y) all.insert(all.end(), row.begin(), row.end());
  return all;
}

// A zero bit keeps the colour pixel. Mask rows are padded to 4 bytes, so one such row serves
// widths up to 32.
Bytes ClearMask(int h) { return Bytes(static_cast<std::size_t>(4 * h), 0); }

// Three RGBA pixels: opaque red, blue at alpha 0x80 and fully clear. Premultiplied they read R,
// 0x80000080, 0.
Bytes TinyPng() {
  PngFixture s;
  s.Width = 3;
  s.Height = 1;
  s.ColorType = 6;
  s.Rows = {{0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x80, 0, 0, 0, 0}};
  return WritePng(s);
}

// Masked pixels are expected as 0, with their colour gone too. For 32 bits the alpha bytes decide
// which source counts: red with alpha 0x80 stays at 0x80800000 although its mask bit is set, while
// an image whose alpha is zero throughout uses the mask and comes out opaque where the bit is
// clear.
TEST(Icon, MaskAndAlphaBecomeTransparency) {
  struct Case {
    const char* Name;
    Bytes Image;
    Pixels Expected;
  } cases[] = {
      // Colour rows bottom-up: R G / B W. Mask: bottom row x=1, top row x=0 transparent.
      {"AND mask on 24 bits", IconDib(2, 2, 24, {}, Rows({{0, 0, 0xFF, 0, 0xFF, 0}, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF}}),
                                      Rows({{0x40}, {0x80}})),
       {0, W, R, 0}},
      {"AND mask on 4 bits", IconDib(2, 1, 4, Table({0xFF0000, 0x00FF00}, false), Rows({{0x01}}), Rows({{0x80}})),
       {0, G}},
      {"32-bit alpha wins over the mask", IconDib(1, 1, 32, {}, Rows({{0, 0, 0xFF, 0x80}}), Rows({{0x80}})),
       {0x80800000}},
      {"32-bit with zero alpha falls back to the mask",
       IconDib(2, 1, 32, {}, Rows({{0, 0, 0xFF, 0, 0xFF, 0, 0, 0}}), Rows({{0x40}})), {R, 0}},
      {"32-bit with alpha needs no mask", IconDib(1, 1, 32, {}, Rows({{0, 0xFF, 0, 0xFF}}), {}), {G}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The directory says 1 x 1 with 0 bits for each case, so the real size has to come from the
    // image itself.
    const gdi::Picture pic = gdi::LoadPicture(IcoFile({{1, 1, 0, c.Image}}), u".ico");
    EXPECT_EQ(pic.Kind, gdi::PictureKind::Icon);
    EXPECT_EQ(pic.Image.ToArgb32(), c.Expected);
  }
}

// The candidates differ in colour, so the expected pixels tell which entry was picked. The same
// pair is tried in both orders to show that position in the directory does not decide a tie in
// size. In the PNG case 3 x 1 beats 1 x 1.
TEST(Icon, BestEntryIsLargestThenDeepest) {
  const Bytes green1x1 = IconDib(1, 1, 24, {}, Solid24(1, 1, 0x00FF00), ClearMask(1));
  const Bytes blue2x2x4 = IconDib(2, 2, 4, Table({0x0000FF}), Rows({{0x00}, {0x00}}), ClearMask(2));
  const Bytes red2x2x24 = IconDib(2, 2, 24, {}, Solid24(2, 2, 0xFF0000), ClearMask(2));
  struct Case {
    const char* Name;
    std::vector<IconImage> Images;
    Pixels Expected;
  } cases[] = {
      {"largest wins", {{1, 1, 24, green1x1}, {2, 2, 24, red2x2x24}}, {R, R, R, R}},
      {"same size: more colours win", {{2, 2, 24, red2x2x24}, {2, 2, 4, blue2x2x4}}, {R, R, R, R}},
      {"same size: more colours win, either order", {{2, 2, 4, blue2x2x4}, {2, 2, 24, red2x2x24}}, {R, R, R, R}},
      // The directory claims 256 x 256 (0) for a 1 x 1 image; the image's header is believed.
      {"the image's own size beats the directory's", {{0, 0, 24, green1x1}, {2, 2, 4, blue2x2x4}}, {B, B, B, B}},
      {"PNG entry", {{1, 1, 24, green1x1}, {3, 1, 32, TinyPng()}}, {R, 0x80000080, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(gdi::ReadIco(IcoFile(c.Images)).ToArgb32(), c.Expected);
  }
}

TEST(Icon, CursorsReadLikeIcons) {
  Bytes cur = IcoFile({{1, 1, 24, IconDib(1, 1, 24, {}, Solid24(1, 1, 0x0000FF), ClearMask(1))}});
  // Turns the type word from icon to cursor. In a cursor the fields that IcoFile filled with
  // planes and bit count hold the hotspot, here 1 and 24.
  cur[2] = 2;
  const gdi::Picture pic = gdi::LoadPicture(cur);
  EXPECT_EQ(pic.Kind, gdi::PictureKind::Icon);
  EXPECT_EQ(pic.Image.ToArgb32(), (Pixels{B}));
}

TEST(Icon, DamagedIconsAreRefused) {
  const Bytes good = IconDib(2, 1, 24, {}, Solid24(2, 1, 0xFF0000), ClearMask(1));
  // Builds a good one-image icon and lets patch damage it. The directory entry starts at byte 6,
  // with its data size at 6 + 8 and its data offset at 6 + 12.
  auto ico = [&](auto patch) {
    Bytes b = IcoFile({{2, 1, 24, good}});
    patch(b);
    return b;
  };
  // The count bytes E8 03 claim 1000 entries, or 16006 bytes of directory. An entry size equal to
  // the whole file runs past the end because the data starts at 22. A stored height of 1 cannot be
  // split between colour and mask rows. The 24-bit image without a mask must fail, whereas a
  // 32-bit one with alpha may leave it out.
  struct Case {
    const char* Name;
    Bytes File;
  } cases[] = {
      {"no images", ico([](Bytes& b) { b[4] = 0; })},
      {"directory longer than the file", ico([](Bytes& b) { b[4] = 0xE8; b[5] = 0x03; })},
      {"entry offset past the end", ico([](Bytes& b) { Patch32(b, 6 + 12, 0x10000); })},
      {"entry size past the end", ico([](Bytes& b) { Patch32(b, 6 + 8, static_cast<std::uint32_t>(b.size())); })},
      {"entry too small to hold a header", ico([](Bytes& b) { Patch32(b, 6 + 8, 8); })},
      {"reserved word set", ico([](Bytes& b) { b[0] = 1; })},
      {"unknown resource type", ico([](Bytes& b) { b[2] = 3; })},
      {"one row: no room for a mask", IcoFile({{1, 1, 24, Cat({InfoHeader(1, 1, 24), Bytes(8)})}})},
      {"24 bits without a mask", IcoFile({{2, 1, 24, IconDib(2, 1, 24, {}, Solid24(2, 1, 0xFF0000), {})}})},
      {"RLE image", IcoFile({{2, 1, 8, Cat({InfoHeader(2, 2, 8, BI_RLE8, 1), Bytes(4), Bytes{2, 0, 0, 1}})}})},
      {"damaged PNG entry", [] { Bytes p = TinyPng(); p[p.size() / 2] ^= 0x55; return IcoFile({{3, 1, 32, p}}); }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW((void)gdi::ReadIco(c.File), EInvalidGraphic);
    // The general loader must refuse the file as well and not return a picture from some other
    // reader.
    EXPECT_THROW((void)gdi::LoadPicture(c.File, u".ico"), EInvalidGraphic);
  }
}

}  // namespace

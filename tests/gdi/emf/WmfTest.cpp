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
    for (std::uint32_t x : {1u, 9u, 0x0300u, total & 0xFFFF, total >> 16, 4u, FMax & 0xFFFF, FMax >> 16, 0u}) put16(x);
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

}  // namespace

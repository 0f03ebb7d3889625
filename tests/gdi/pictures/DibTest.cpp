// DIB layouts: every bit depth and header form decodes to the same premultiplied pixels
// through every entry point (StretchDIBits' decoder, packed DIB, BMP file), and re-encodes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Fixtures.h"
#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/Dib.h"
#include "platform/gdi/pictures/Pictures.h"

namespace {

// Colours are 0xAARRGGBB with alpha 0xFF, so their premultiplied and straight forms are the same.
// K is opaque black and must not be mixed up with 0, which is fully transparent.
constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;
using Pixels = std::vector<std::uint32_t>;

// Width and height take 16 bits each here, so only their low halves are stored. A colour table
// behind this header has 3-byte entries, which is why the case using it calls Table with core set
// to true.
Bytes CoreHeader(int w, int h, int bits) {
  Bytes b;
  Put32(b, 12);
  Put16(b, static_cast<std::uint32_t>(w));
  Put16(b, static_cast<std::uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(bits));
  return b;
}

// Like the 12-byte header but with 32-bit width and height, ending right after the bit count.
// There is no compression or colour count field, and the table that follows keeps 4-byte entries.
Bytes Os2Header16(int w, int h, int bits) {
  Bytes b;
  Put32(b, 16);
  Put32(b, static_cast<std::uint32_t>(w));
  Put32(b, static_cast<std::uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(bits));
  return b;
}

Bytes Masks(std::initializer_list<std::uint32_t> m) {
  Bytes b;
  for (std::uint32_t v : m) Put32(b, v);
  return b;
}

// Info and Bits stay apart because the entry points want them differently: as two pointers, joined
// into one block, or behind a file header. Bits holds rows in stored order, while Expected starts
// at the top, so a bottom-up case lists its rows in opposite orders.
struct DecodeCase {
  const char* Name;
  Bytes Info;  // header + masks + table
  Bytes Bits;
  int Width, Height;
  bool TopDown;
  Pixels Expected;  // top row first, premultiplied
};

// Expected values are worked out by hand. In the first case 0x40 is 010, giving R B R, and being
// stored first it is the bottom row; 0xA0 is 101, giving B R B on top. In 5-5-5 the word 0x0200
// has green 16 of 31, which widens to 0x84. With alpha 0x80, a blue of 0xFF premultiplies to 0x80,
// hence 0x80000080. In 4-4-4-4 the word 0x800F has alpha 8, widened to 0x88, and full blue scaled
// by it, hence 0x88000088.
std::vector<DecodeCase> DecodeCases() {
  return {
      {"1-bit bottom-up", Cat({InfoHeader(3, 2, 1), Table({0xFF0000, 0x0000FF})}), Rows({{0x40}, {0xA0}}), 3, 2, false,
       {B, R, B, R, B, R}},
      {"1-bit top-down", Cat({InfoHeader(3, -2, 1), Table({0xFF0000, 0x0000FF})}), Rows({{0xA0}, {0x40}}), 3, 2, true,
       {B, R, B, R, B, R}},
      {"4-bit, 3-colour table", Cat({InfoHeader(3, 2, 4, 0, 3), Table({0xFF0000, 0x00FF00, 0x0000FF})}),
       Rows({{0x22, 0x10}, {0x01, 0x20}}), 3, 2, false, {R, G, B, B, B, G}},
      {"8-bit, index past the table is black", Cat({InfoHeader(2, 1, 8, 0, 2), Table({0xFFFFFF, 0x00FF00})}),
       Rows({{1, 200}}), 2, 1, false, {G, K}},
      {"16-bit 5-5-5", InfoHeader(3, 1, 16), Rows({{0x00, 0x7C, 0x1F, 0x00, 0x00, 0x02}}), 3, 1, false,
       {R, B, 0xFF008400}},
      {"16-bit 5-6-5 bitfields", Cat({InfoHeader(2, 1, 16, BI_BITFIELDS), Masks({0xF800, 0x07E0, 0x001F})}),
       Rows({{0xE0, 0x07, 0x1F, 0xF8}}), 2, 1, false, {G, 0xFFFF00FF}},
      {"24-bit bottom-up, padded rows", InfoHeader(3, 2, 24),
       Rows({{0xFF, 0xFF, 0xFF, 0, 0, 0, 0x56, 0x34, 0x12}, {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0}}), 3, 2, false,
       {R, G, B, W, K, 0xFF123456}},
      {"24-bit top-down", InfoHeader(1, -2, 24), Rows({{0, 0, 0xFF}, {0xFF, 0, 0}}), 1, 2, true, {R, B}},
      {"32-bit BI_RGB with all alpha zero is opaque", InfoHeader(2, 1, 32),
       Rows({{0x10, 0x20, 0x30, 0, 0xFF, 0, 0, 0}}), 2, 1, false, {0xFF302010, B}},
      {"32-bit BI_RGB alpha is honoured and premultiplied", InfoHeader(3, 1, 32),
       Rows({{0xFF, 0, 0, 0x80, 0x40, 0x40, 0x40, 0, 0x10, 0x20, 0x30, 0xFF}}), 3, 1, false,
       {0x80000080, 0x00000000, 0xFF302010}},
      {"32-bit bitfields, red in the low byte, alpha byte ignored",
       Cat({InfoHeader(1, 1, 32, BI_BITFIELDS), Masks({0x000000FF, 0x0000FF00, 0x00FF0000})}),
       Rows({{0xFF, 0, 0, 0x55}}), 1, 1, false, {R}},
      {"V5 header, 16-bit 4-4-4-4 with alpha", V5Header(2, 1, 16, 0x0F00, 0x00F0, 0x000F, 0xF000),
       Rows({{0x00, 0xFF, 0x0F, 0x80}}), 2, 1, false, {R, 0x88000088}},
      {"BITMAPCOREHEADER with RGB triples", Cat({CoreHeader(2, 1, 1), Table({0x00FF00, 0xFF0000}, true)}),
       Rows({{0x40}}), 2, 1, false, {G, R}},
      {"OS/2 16-byte header", Cat({Os2Header16(2, 1, 1), Table({0x0000FF, 0xFFFFFF})}), Rows({{0x80}}), 2, 1, false,
       {W, B}},
  };
}

// Returns the pixels so that the caller can compare them under its own trace. The checks are
// EXPECT and not ASSERT because a fatal check returns without a value, which a function returning
// Pixels cannot do. With passInfoSize false the size argument is 0, and the result must be the
// same as with the real size.
Pixels DecodeWithStretchDIBitsEntry(const DecodeCase& c, bool passInfoSize) {
  gdi::Argb32Image img;
  const bool ok = gdi::DecodeDibToArgb32(reinterpret_cast<const BITMAPINFO*>(c.Info.data()), c.Bits.data(), c.Bits.size(),
                                    img, passInfoSize ? c.Info.size() : 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(img.Width, c.Width);
  EXPECT_EQ(img.Height, c.Height);
  EXPECT_EQ(img.TopDown, c.TopDown);
  return img.Pixels;
}

TEST(DibDecode, EveryLayoutThroughEveryEntryPoint) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodeWithStretchDIBitsEntry(c, true), c.Expected);
    EXPECT_EQ(DecodeWithStretchDIBitsEntry(c, false), c.Expected);
    // In a packed DIB the bits follow directly, so their start has to be worked out from the
    // header, the masks and the colour count. The BMP file below states that offset in its file
    // header instead.
    EXPECT_EQ(gdi::Dib::FromPackedDib(Cat({c.Info, c.Bits})).ToArgb32(), c.Expected);
    const gdi::Picture pic = gdi::LoadPicture(BmpFile(c.Info, c.Bits), u".bmp");
    EXPECT_EQ(pic.Kind, gdi::PictureKind::Bitmap);
    EXPECT_EQ(pic.Image.ToArgb32(), c.Expected);
  }
}

// A BMP round trip must keep the depth and the row order as well as the pixels. For PNG just the
// pixels are compared. PNG stores straight alpha, so 0x80000080 has to be divided out to a blue of
// 0xFF on writing and multiplied back on reading.
TEST(DibDecode, EncodersKeepThePixels) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Name);
    const gdi::Dib dib = gdi::Dib::FromPackedDib(Cat({c.Info, c.Bits}));
    const gdi::Dib viaBmp = gdi::ReadBmp(gdi::EncodeBmp(dib));
    EXPECT_EQ(viaBmp.BitCount(), dib.BitCount());
    EXPECT_EQ(viaBmp.TopDown(), dib.TopDown());
    EXPECT_EQ(viaBmp.ToArgb32(), c.Expected);
    EXPECT_EQ(gdi::Dib::FromPackedDib(dib.PackedDib()).ToArgb32(), c.Expected);
    EXPECT_EQ(gdi::DecodePng(gdi::EncodePng(dib)).ToArgb32(), c.Expected);
  }
}

// The RLE4 case traced: 04 12 repeats the nibbles 1 2 to give R G R G in the bottom row, and 00 00
// ends it. Then 00 03 announces three literal pixels, 31 20 supplies 3 1 2 with a spare nibble,
// giving B R G, and 00 01 ends the bitmap. Those literals fill two whole bytes, so no pad byte
// follows.
TEST(DibDecode, RunLengthEncodings) {
  // Index 0 is black, and pixels that the data never sets are expected as index 0. That explains
  // the K K skipped by the delta and the K closing each short row.
  const Bytes palette = Table({0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
  struct Case {
    const char* Name;
    Bytes Info, Bits;
    Pixels Expected;
  } cases[] = {
      // Row 0: a single G, then a run of R that runs past the width; end of line.
      // Row 1: an absolute run G B R with its pad byte; end of line.
      // Row 2: a delta skips two pixels, then B B; end of bitmap.
      {"RLE8 runs, absolute, delta, clipping",
       Cat({InfoHeader(4, 3, 8, BI_RLE8, 4), palette}),
       {0x01, 0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x03, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x02, 0x02, 0x00, 0x02, 0x03, 0x00, 0x01},
       {K, K, B, B, G, B, R, K, G, R, R, R}},
      {"RLE4 alternating run, odd absolute run",
       Cat({InfoHeader(4, 2, 4, BI_RLE4, 4), palette}),
       {0x04, 0x12, 0x00, 0x00, 0x00, 0x03, 0x31, 0x20, 0x00, 0x01},
       {B, R, G, K, R, G, R, G}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // No extension is passed, so the format has to be found from the content.
    EXPECT_EQ(gdi::LoadPicture(BmpFile(c.Info, c.Bits)).Image.ToArgb32(), c.Expected);
    gdi::Argb32Image img;
    // ASSERT leaves the whole test on failure, so the pixel comparison below runs only on an image
    // that was decoded.
    ASSERT_TRUE(gdi::DecodeDibToArgb32(reinterpret_cast<const BITMAPINFO*>(c.Info.data()), c.Bits.data(), c.Bits.size(),
                                  img, c.Info.size()));
    EXPECT_EQ(img.Pixels, c.Expected);
  }
}

// Most cases break one rule and keep the rest plausible. 65536 x 65536 gives 2^32 pixels, which
// wraps to 0 in 32 bits, and INT32_MIN has no positive counterpart to serve as a row count. Two
// 24-bit rows one pixel wide need at least 7 bytes and get 4. The absolute run 0, 4 promises four
// pixels and two follow. Compression 3 means bitfields in a 40-byte header but Huffman in the
// 64-byte OS/2 one, so that case patches the size field.
TEST(DibDecode, LyingHeadersAreRefused) {
  // A null Message accepts any EInvalidGraphic. Where it is set, the text must contain it, so a
  // case cannot pass because some other check fired first.
  struct Case {
    const char* Name;
    Bytes Dib;                     // packed: header, masks, table, bits
    const char* Message = nullptr;  // part of the message, where it matters which check fired
  } cases[] = {
      {"zero width", Cat({InfoHeader(0, 1, 24), Bytes(4)})},
      {"zero height", Cat({InfoHeader(1, 0, 24), Bytes(4)})},
      {"negative width", Cat({InfoHeader(-1, 1, 24), Bytes(4)})},
      {"height INT_MIN", Cat({InfoHeader(1, INT32_MIN, 24), Bytes(4)})},
      {"7 bits per pixel", Cat({InfoHeader(1, 1, 7), Bytes(4)}), "colour depth"},
      {"65536 x 65536 pixels", Cat({InfoHeader(65536, 65536, 1), Table({0, 0}), Bytes(64)}), "too large"},
      {"row size overflows", Cat({InfoHeader(INT32_MAX, 1, 32), Bytes(64)}), "too large"},
      {"absurd colour count", Cat({InfoHeader(1, 1, 8, 0, 0x01000000), Bytes(64)}), "colour count"},
      {"unknown header size", [] { Bytes b = Cat({InfoHeader(1, 1, 24), Bytes(4)}); Patch32(b, 0, 200); return b; }(),
       "header size"},
      {"header size 8", [] { Bytes b = Cat({InfoHeader(1, 1, 24), Bytes(4)}); Patch32(b, 0, 8); return b; }()},
      {"bits one row short", Cat({InfoHeader(1, 2, 24), Bytes(4)}), "cut short"},
      {"bitfields without their masks", InfoHeader(1, 1, 16, BI_BITFIELDS), "cut short"},
      {"bitfields on 24 bits", Cat({InfoHeader(1, 1, 24, BI_BITFIELDS), Masks({1, 2, 4}), Bytes(4)})},
      {"RLE8 with 4 bits per pixel", Cat({InfoHeader(2, 1, 4, BI_RLE8), Bytes(64 + 4)})},
      {"RLE top-down", Cat({InfoHeader(2, -1, 8, BI_RLE8, 1), Bytes(4), Bytes{2, 0, 0, 1}})},
      {"unknown compression", Cat({InfoHeader(1, 1, 24, 9), Bytes(4)}), "compression"},
      {"OS/2 Huffman", [] { Bytes b = Cat({InfoHeader(8, 1, 1, 3), Bytes(24), Table({0, 0}), Bytes(4)}); Patch32(b, 0, 64); return b; }()},
      {"RLE data ends before the last row", Cat({InfoHeader(2, 2, 8, BI_RLE8, 1), Bytes(4), Bytes{2, 0, 0, 0}}),
       "cut short"},
      {"RLE data stops inside an absolute run", Cat({InfoHeader(4, 1, 8, BI_RLE8, 1), Bytes(4), Bytes{0, 4, 0, 0}}),
       "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Written out instead of EXPECT_THROW because the message is examined too. An exception of
    // another type is not caught here and fails the test.
    try {
      (void)gdi::Dib::FromPackedDib(c.Dib);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      if (c.Message) {
        EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
      }
    }
    // The packed DIB goes in whole as the info part, so the pixel offset that BmpFile writes
    // points at the end of the file.
    EXPECT_THROW((void)gdi::LoadPicture(BmpFile(c.Dib, {})), EInvalidGraphic);
    gdi::Argb32Image img;
    // Starting from 5 makes the zero checked below prove that a failed call resets the image and
    // does not leave old values in it.
    img.Width = 5;
    EXPECT_FALSE(gdi::DecodeDibToArgb32(reinterpret_cast<const BITMAPINFO*>(c.Dib.data()), nullptr, 0, img, c.Dib.size()));
    EXPECT_EQ(img.Width, 0);
    EXPECT_TRUE(img.Pixels.empty());
  }
}

// A row of two 24-bit pixels is 6 bytes padded to 8, so the full bits are 16 bytes. Taking off 8
// loses a row and must fail; taking off 2 leaves 8 + 6 and must succeed. An info size of 39 is one
// byte less than the header claims for itself.
TEST(DibDecode, StretchDIBitsEntryRefusesMissingPieces) {
  const Bytes info = InfoHeader(2, 2, 24);
  const Bytes bits = Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
  gdi::Argb32Image img;
  EXPECT_FALSE(gdi::DecodeDibToArgb32(nullptr, bits.data(), bits.size(), img));
  EXPECT_FALSE(gdi::DecodeDibToArgb32(reinterpret_cast<const BITMAPINFO*>(info.data()), nullptr, bits.size(), img));
  EXPECT_FALSE(gdi::DecodeDibToArgb32(reinterpret_cast<const BITMAPINFO*>(info.data()), bits.data(), bits.size() - 8, img));
  EXPECT_FALSE(gdi::DecodeDibToArgb32(reinterpret_cast<const BITMAPINFO*>(info.data()), bits.data(), bits.size(), img, 39));
  // The last row's padding is not needed.
  EXPECT_TRUE(gdi::DecodeDibToArgb32(reinterpret_cast<const BITMAPINFO*>(info.data()), bits.data(), bits.size() - 2, img));
  // The second stored row is the top one, and bytes 7, 8, 9 are blue, green, red, which reads as
  // 0xFF090807.
  EXPECT_EQ(img.Pixels, (Pixels{0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}));
}

TEST(DibArgb32, RoundTripKeepsPremultipliedPixels) {
  // Premultiplied values (channel <= alpha) survive FromArgb32 -> straight alpha -> ToArgb32.
  const Pixels pixels = {0xFF102030, 0x00000000, 0x80402010, 0x01010101, 0x7F7F0000, 0xC0000080, 0x40404040, 0xFE01FE00};
  // No stride is given, so the two rows of four are taken as adjacent. The result is expected to
  // be bottom-up although the input starts at the top.
  const gdi::Dib dib = gdi::Dib::FromArgb32(pixels.data(), 4, 2);
  EXPECT_FALSE(dib.TopDown());
  EXPECT_EQ(dib.BitCount(), 32);
  EXPECT_EQ(dib.ToArgb32(), pixels);
  // Stored straight: 0x80402010 is (0x80, 0x40, 0x20) at half alpha.
  const std::uint8_t* p = dib.Row(0) + 2 * 4;
  // Row(0) is the top row and the pixel is the third in it. Undoing the alpha gives 0x40 * 255 /
  // 128 = 127.5, rounded to 0x80, and likewise 0x40 and 0x20; memory order is blue, green, red,
  // alpha.
  EXPECT_EQ((Bytes{p[0], p[1], p[2], p[3]}), (Bytes{0x20, 0x40, 0x80, 0x80}));
  // And a fully transparent picture stays transparent, unlike a foreign 32-bit DIB of zeros.
  const Pixels clear(6, 0);
  EXPECT_EQ(gdi::Dib::FromArgb32(clear.data(), 3, 2).ToArgb32(), clear);
  // The BMP has to carry the fact that its alpha is meant, since otherwise zeros would read back
  // as opaque black, as they do for the fresh 32-bit Dib below.
  EXPECT_EQ(gdi::ReadBmp(gdi::EncodeBmp(gdi::Dib::FromArgb32(clear.data(), 3, 2))).ToArgb32(), clear);
  EXPECT_EQ(gdi::Dib(3, 2, 32).ToArgb32(), Pixels(6, K));
}

// The stride is in bytes: 12 spans three pixels, of which two are used, and 0xDEADBEEF marks the
// third so that a misread shows up in the result. A stride of 4 is shorter than the 8 bytes of a
// row and must be refused.
TEST(DibArgb32, StrideSkipsTheGapBetweenRows) {
  const Pixels buffer = {R, G, 0xDEADBEEF, B, W, 0xDEADBEEF};
  EXPECT_EQ(gdi::Dib::FromArgb32(buffer.data(), 2, 2, 12).ToArgb32(), (Pixels{R, G, B, W}));
  EXPECT_THROW((void)gdi::Dib::FromArgb32(buffer.data(), 2, 2, 4), EInvalidGraphic);
}

// Row(0) means the top row whatever the storage order. With a stride of 4, pixel 1 of that row is
// stored at byte 1 when top-down and at byte 2 * 4 + 1 = 9 when bottom-up.
TEST(DibArgb32, RowsCountFromTheTopInBothOrders) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown);
    gdi::Dib dib(2, 3, 8, topDown);
    // RGBQUAD starts with blue, so this entry is B. The other pixels keep index 0 and are expected
    // to be black.
    dib.Colors()[7] = RGBQUAD{0xFF, 0, 0, 0};
    dib.Row(0)[1] = 7;
    const std::size_t stored = topDown ? 0 : 2;
    EXPECT_EQ(dib.Bits()[stored * dib.Stride() + 1], 7);
    EXPECT_EQ(dib.ToArgb32(), (Pixels{K, B, K, K, K, K}));
  }
}

}  // namespace

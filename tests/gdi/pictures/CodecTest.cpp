// PNG, JPEG and GIF through their libraries: every colour form ends as the same ARGB32, and
// headers that lie are refused before anything large is allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "Fixtures.h"
#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/Pictures.h"

namespace {

// Opaque colours as 0xAARRGGBB, the form ToArgb32 returns.
constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;
using Pixels = std::vector<std::uint32_t>;

// Bitwise CRC-32 as PNG uses it. The mask 0u - (c & 1) is all ones when the low bit is set and
// zero otherwise, so the polynomial is applied only for set bits.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Writes the most significant byte first, as PNG stores its numbers; at() throws if the offset
// lies outside the file.
void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A PNG whose IHDR claims another size, with a correct CRC so only our check can refuse it.
Bytes PngClaiming(std::uint32_t w, std::uint32_t h) {
  // The real picture is one RGB pixel, so a larger claimed size has too few rows behind it.
  PngFixture s;
  s.Width = 1;
  s.Height = 1;
  s.Rows = {{1, 2, 3}};
  Bytes b = WritePng(s);
  // After the 8-byte signature and a 4-byte length, the chunk type is at 12, the width at 16 and
  // the height at 20. The CRC at 29 covers type and data, 4 + 13 = 17 bytes, so it must be worked
  // out after both sizes are written.
  PutBe32(b, 16, w);
  PutBe32(b, 20, h);
  PutBe32(b, 29, Crc32(b.data() + 12, 17));
  return b;
}

// Scans for the byte pair from just after the start-of-image marker, without following segment
// lengths. It returns b.size() when the marker is missing, so callers must check before indexing.
std::size_t FindMarker(const Bytes& b, std::uint8_t marker) {
  for (std::size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == marker) return i;
  return b.size();
}

// Compares all four channels separately, alpha included. The ASSERT only leaves this helper; the
// calling test goes on to its next pixel.
void ExpectNear(const Pixels& got, std::size_t index, std::uint32_t want, int tolerance) {
  ASSERT_LT(index, got.size());
  for (int shift : {24, 16, 8, 0}) {
    const int a = static_cast<int>((got[index] >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    EXPECT_LE(std::abs(a - b), tolerance) << "pixel " << index << std::hex << ": got 0x" << got[index] << ", want 0x" << want;
  }
}

TEST(Png, EveryColourTypeToArgb32) {
  struct Case {
    const char* Name;
    // In order: width, height, bit depth, PNG colour type, interlacing, palette, tRNS bytes, rows.
    // Samples under 8 bits are packed from the high bits down: 0x1B is 00 01 10 11, palette
    // entries 0 to 3.
    PngFixture Fixture;
    // Premultiplied by alpha: green at alpha 0x80 is 0x80008000, and a fully transparent pixel is
    // 0 whatever its colour was.
    Pixels Expected;
    bool Alpha;
  } cases[] = {
      {"palette with tRNS", {3, 1, 8, 3, false, {0xFF0000, 0x00FF00, 0x0000FF}, {0xFF, 0x80, 0x00}, {{0, 1, 2}}},
       {R, 0x80008000, 0}, true},
      {"palette, 2 bits", {4, 1, 2, 3, false, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {}, {{0x1B}}}, {R, G, B, W},
       false},
      {"grey, 1 bit", {8, 1, 1, 0, false, {}, {}, {{0xA5}}}, {W, K, W, K, K, W, K, W}, false},
      {"grey, 16 bits", {2, 1, 16, 0, false, {}, {}, {{0x12, 0x12, 0xFF, 0xFF}}}, {0xFF121212, W}, false},
      {"grey with a tRNS key", {2, 1, 8, 0, false, {}, {0x00, 0x20}, {{0x10, 0x20}}}, {0xFF101010, 0}, true},
      {"grey + alpha", {2, 1, 8, 4, false, {}, {}, {{0x80, 0xFF, 0xFF, 0x00}}}, {0xFF808080, 0}, true},
      {"RGB, 16 bits", {1, 1, 16, 2, false, {}, {}, {{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80}}}, {0xFFFF0080}, false},
      {"RGBA", {2, 1, 8, 6, false, {}, {}, {{0xFF, 0, 0, 0x80, 0, 0, 0, 0}}}, {0x80800000, 0}, true},
      {"RGBA, 16 bits", {1, 1, 16, 6, false, {}, {}, {{0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}}}, {G}, true},
      {"Adam7 interlaced RGB",
       {3, 3, 8, 2, true, {}, {},
        {{0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}, {0, 0, 0, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56}, {0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF}}},
       {R, G, B, K, W, 0xFF123456, R, R, B}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const gdi::Picture pic = gdi::LoadPicture(WritePng(c.Fixture), u".png");
    EXPECT_EQ(pic.Kind, gdi::PictureKind::Png);
    EXPECT_EQ(pic.Image.ToArgb32(), c.Expected);
    // This follows the form of the file and not its pixels: the 16-bit RGBA case is fully opaque
    // and still expects true.
    EXPECT_EQ(pic.Image.AlphaDefined(), c.Alpha);
  }
}

TEST(Png, FullyTransparentStaysTransparent) {
  // Alpha is zero throughout, yet it counts as real alpha: the pixels must not come back as opaque
  // black.
  PngFixture s{2, 1, 8, 6, false, {}, {}, {{0, 0, 0, 0, 0, 0, 0, 0}}};
  EXPECT_EQ(gdi::DecodePng(WritePng(s)).ToArgb32(), (Pixels{0, 0}));
}

TEST(Jpeg, ColourSpacesToArgb32) {
  auto solid = [](int w, int h, std::initializer_list<std::uint8_t> px) {
    Bytes b;
    for (int i = 0; i < w * h; ++i) b.insert(b.end(), px);
    return b;
  };
  // Left half red, right half blue; halves of 16 columns keep the subsampled chroma apart.
  Bytes halves;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) halves.insert(halves.end(), {static_cast<std::uint8_t>(x < 16 ? 255 : 0), 0,
                                                              static_cast<std::uint8_t>(x < 16 ? 0 : 255)});
  struct Case {
    const char* Name;
    Bytes File;
    // The index is y * width + x, so 15 * 32 + 27 is column 27 of the last row. Columns 4 and 27
    // stay well clear of the colour edge at column 16.
    std::vector<std::pair<std::size_t, std::uint32_t>> Samples;  // pixel index, colour
  } cases[] = {
      {"grey", WriteJpeg(8, 8, 1, solid(8, 8, {0x80})), {{0, 0xFF808080}, {63, 0xFF808080}}},
      {"YCbCr", WriteJpeg(32, 16, 3, halves), {{4, R}, {27, B}, {15 * 32 + 4, R}, {15 * 32 + 27, B}}},
      {"YCbCr progressive", WriteJpeg(32, 16, 3, halves, true, true), {{4, R}, {27, B}}},
      // Adobe's CMYK is stored inverted: 255 means no ink.
      {"CMYK, Adobe inverted", WriteJpeg(8, 8, 4, solid(8, 8, {255, 0, 0, 255}), true), {{0, R}, {63, R}}},
      {"CMYK without the Adobe marker", WriteJpeg(8, 8, 4, solid(8, 8, {0, 255, 255, 0}), false), {{0, R}}},
      {"CMYK, half black", WriteJpeg(8, 8, 4, solid(8, 8, {0, 0, 0, 128}), false), {{9, 0xFF7F7F7F}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const gdi::Picture pic = gdi::LoadPicture(c.File, u".jpg");
    EXPECT_EQ(pic.Kind, gdi::PictureKind::Jpeg);
    const Pixels px = pic.Image.ToArgb32();
    // JPEG is lossy, so each channel may be off by 6. In the half-black case, ink 128 leaves 255 -
    // 128 = 127, or 0x7F, on each colour channel.
    for (const auto& [index, colour] : c.Samples) ExpectNear(px, index, colour, 6);
  }
}

TEST(Gif, FirstFrameWithTransparencyAndInterlace) {
  std::vector<std::uint32_t> ramp;
  // Sixteen distinct greys, from 0x000000 to 0xF0F0F0 in steps of 0x10 per channel.
  for (std::uint32_t i = 0; i < 16; ++i) ramp.push_back(i * 0x101010);
  Bytes rowIndexes;
  // Each row is filled with its own number, so a row put in the wrong place shows as a wrong grey.
  // Eleven rows are enough for all four GIF interlace passes, which start at rows 0, 4, 2 and 1.
  for (std::uint8_t y = 0; y < 11; ++y) rowIndexes.insert(rowIndexes.end(), {y, y});
  Pixels rowColours;
  for (std::uint32_t y = 0; y < 11; ++y) rowColours.insert(rowColours.end(), 2, 0xFF000000u | (y * 0x101010));
  struct Case {
    const char* Name;
    // In order: screen size, frame position, frame size, interlacing, transparent index (-1 for
    // none), palette, indexes.
    GifFixture Fixture;
    // Screen pixels outside the frame are transparent: a 2 x 1 frame at (1, 1) on a 3 x 2 screen
    // fills only the last two of six pixels.
    Pixels Expected;
    bool Alpha;
  } cases[] = {
      {"interlaced rows come back in order", {2, 11, 0, 0, 2, 11, true, -1, ramp, rowIndexes}, rowColours, false},
      {"transparent index", {2, 1, 0, 0, 2, 1, false, 1, {0xFF0000, 0x00FF00}, {0, 1}}, {R, 0}, true},
      {"frame offset on a larger screen", {3, 2, 1, 1, 2, 1, false, -1, {0xFF0000, 0x0000FF}, {1, 0}}, {0, 0, 0, 0, B, R},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const gdi::Picture pic = gdi::LoadPicture(WriteGif(c.Fixture), u".gif");
    EXPECT_EQ(pic.Kind, gdi::PictureKind::Gif);
    EXPECT_EQ(pic.Image.ToArgb32(), c.Expected);
    // A frame smaller than its screen defines alpha even without a transparent index.
    EXPECT_EQ(pic.Image.AlphaDefined(), c.Alpha);
  }
}

TEST(Codecs, LyingHeadersAreRefused) {
  const GifFixture oneByOne{1, 1, 0, 0, 1, 1, false, -1, {0xFF0000, 0x00FF00}, {0}};
  Bytes jpeg = WriteJpeg(8, 8, 1, Bytes(64, 0x80));
  // 0xC0 marks a baseline frame header. After the marker come two length bytes and one for
  // precision, so the height is at +5 and the width at +7, both high byte first.
  const std::size_t sof = FindMarker(jpeg, 0xC0);
  // Stops the test if the marker was not found, since jpegWith indexes from sof without a check.
  ASSERT_LT(sof + 9, jpeg.size());
  auto jpegWith = [&](std::uint16_t h, std::uint16_t w) {
    Bytes b = jpeg;
    b[sof + 5] = static_cast<std::uint8_t>(h >> 8);
    b[sof + 6] = static_cast<std::uint8_t>(h);
    b[sof + 7] = static_cast<std::uint8_t>(w >> 8);
    b[sof + 8] = static_cast<std::uint8_t>(w);
    return b;
  };
  // Overwrites bytes of a fresh copy from the given offset. Offset 6 holds the screen's width and
  // height, two bytes each with the low byte first.
  auto gifWith = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes b = WriteGif(oneByOne);
    std::size_t i = at;
    for (std::uint8_t v : bytes) b.at(i++) = v;
    return b;
  };
  struct Case {
    const char* Name;
    Bytes File;
    // Null where only the refusal matters; otherwise the text must occur in the exception's
    // message, which shows that the size check refused the file.
    const char* Message = nullptr;
  } cases[] = {
      {"PNG of 20000 x 20000", PngClaiming(20000, 20000), "too large"},
      {"PNG of zero width", PngClaiming(0, 1)},
      {"PNG with a bad CRC", [] { Bytes b = PngClaiming(1, 1); b[29] ^= 1; return b; }()},
      {"PNG whose IDAT holds too few rows", PngClaiming(1, 2)},
      {"JPEG of 60000 x 60000", jpegWith(60000, 60000), "too large"},
      {"JPEG of zero width", jpegWith(8, 0)},
      {"JPEG whose scan is garbage markers", [&] {
         Bytes b = jpeg;
         // In a one-component file the scan header takes 10 bytes with its marker, so this starts
         // at the first byte of coded data. The last two bytes are left alone, which keeps the
         // end-of-image marker.
         for (std::size_t i = FindMarker(b, 0xDA) + 10; i + 2 < b.size(); ++i) b[i] = 0xFF;
         return b;
       }()},
      {"GIF screen of 65535 x 65535", gifWith(6, {0xFF, 0xFF, 0xFF, 0xFF}), "too large"},
      // Image descriptor: ',' at 6 + 7 + 6 (screen, flags, two colours), then left, top, width.
      {"GIF frame of zero width", gifWith(19 + 5, {0, 0})},
      {"GIF without an image", [&] { Bytes b = WriteGif(oneByOne); b.resize(19); b.push_back(';'); return b; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Only EInvalidGraphic counts as a refusal. Another exception escapes the loop and fails the
    // test.
    try {
      (void)gdi::LoadPicture(c.File);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      if (c.Message) {
        EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
      }
    }
  }
}

// --- Decoding at a fitted size ---

// The area mean worked out directly: every output pixel integrates the full-size picture over
// its own rectangle of the source (colours weighted by alpha), straight 0xAARRGGBB out.
Pixels AreaMean(const gdi::Dib& full, int w, int h) {
  const Pixels src = full.ToArgb32();  // premultiplied
  const int sw = full.Width(), sh = full.Height();
  Pixels out;
  for (int oy = 0; oy < h; ++oy)
    for (int ox = 0; ox < w; ++ox) {
      // The output pixel's edges in source coordinates, usually fractional. From 7 columns to 3,
      // pixel 0 covers 0 to 2.33: columns 0 and 1 in full and a third of column 2.
      const double x0 = ox * double(sw) / w, x1 = (ox + 1) * double(sw) / w;
      const double y0 = oy * double(sh) / h, y1 = (oy + 1) * double(sh) / h;
      double sum[4] = {0, 0, 0, 0}, area = 0;
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
          // Overlap of the source pixel with that rectangle, width times height. Each factor stops
          // at zero, or two negative ones would multiply to a positive area for a pixel outside.
          const double a = std::max(0.0, std::min(x1, x + 1.0) - std::max(x0, double(x))) *
                           std::max(0.0, std::min(y1, y + 1.0) - std::max(y0, double(y)));
          if (a == 0) continue;
          area += a;
          const std::uint32_t p = src[static_cast<std::size_t>(y * sw + x)];
          // Channel 0 is blue and 3 is alpha. The colours are premultiplied, so adding them up by
          // area already weights them by alpha.
          for (int c = 0; c < 4; ++c) sum[c] += a * ((p >> (8 * c)) & 0xFF);
        }
      const double alpha = sum[3] / area;
      std::uint32_t v = static_cast<std::uint32_t>(std::lround(alpha)) << 24;
      // Divides alpha out again: a mean of 64 at mean alpha 128 becomes 127.5, rounded to 128.
      // With zero alpha the colour stays 0 and nothing is divided by zero.
      for (int c = 0; c < 3; ++c)
        if (alpha > 0) v |= static_cast<std::uint32_t>(std::clamp(std::lround(sum[c] / area * 255 / alpha), 0L, 255L)) << (8 * c);
      out.push_back(v);
    }
  return out;
}

// Straight colours from the decoder's premultiplied output, for comparing with AreaMean.
Pixels Straight(const gdi::Dib& d) {
  Pixels p = d.ToArgb32();
  for (auto& v : p) {
    // Adding a / 2 rounds to nearest. Premultiplied 64 at alpha 128 gives (64 * 255 + 64) / 128 =
    // 128; the cap at 255 covers a colour value above its alpha.
    const std::uint32_t a = v >> 24;
    std::uint32_t s = a << 24;
    for (int c = 0; c < 3; ++c) s |= (a ? std::min(255u, (((v >> (8 * c)) & 0xFF) * 255 + a / 2) / a) : 0) << (8 * c);
    v = s;
  }
  return p;
}

TEST(Fit, PicturesAreReducedByTheirAreaMean) {
  // The fixed seed gives the same noise on each run. The lambdas and the GIF below draw from this
  // one generator, so adding or moving a case changes the bytes of those after it.
  std::mt19937 rng(11);
  auto noise = [&](int w, int h, int channels, bool interlace) {
    PngFixture f;
    // PNG colour type 6 is RGBA and 2 is RGB.
    f.Width = w, f.Height = h, f.ColorType = channels == 4 ? 6 : 2, f.Interlace = interlace;
    for (int y = 0; y < h; ++y) {
      Bytes row(static_cast<std::size_t>(w * channels));
      for (auto& v : row) v = static_cast<std::uint8_t>(rng());
      f.Rows.push_back(row);
    }
    return WritePng(f);
  };
  // A 5 x 5 frame at (2, 1) on a 9 x 7 screen, with index 1 transparent: output pixels average
  // across the frame's edge and across holes inside it.
  GifFixture gif{9, 7, 2, 1, 5, 5, false, 1, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {}};
  // The two low bits pick one of the four palette entries.
  for (int i = 0; i < 25; ++i) gif.Indexes.push_back(static_cast<std::uint8_t>(rng() & 3));
  struct Case {
    const char* Name;
    Bytes File;
    int Width, Height;  // asked for
    // Wider for the two cases with transparency, where dividing by alpha enlarges the rounding of
    // the premultiplied bytes.
    int Tolerance;
  } cases[] = {
      {"RGB 7 x 5 to 3 x 2", noise(7, 5, 3, false), 3, 2, 1},
      {"RGB 6 x 6 to 2 x 3 (whole blocks)", noise(6, 6, 3, false), 2, 3, 1},
      {"RGBA 9 x 4 to 4 x 3", noise(9, 4, 4, false), 4, 3, 2},
      {"interlaced RGB 8 x 8 to 5 x 5", noise(8, 8, 3, true), 5, 5, 1},
      {"GIF with a transparent index, 9 x 7 to 4 x 4", WriteGif(gif), 4, 4, 2},
      {"BMP 24 bits 4 x 3 to 3 x 2", BmpFile(Cat({InfoHeader(4, 3, 24)}), Rows({Bytes(12, 0x10), Bytes(12, 0xF0), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}})), 3, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The same file decoded at full size is the reference, so this test checks the reduction alone
    // and not the colours of the decoder.
    const gdi::Dib full = gdi::LoadPicture(c.File).Image;
    // The callback is told the picture's full size and answers with the size wanted.
    const gdi::Dib fitted = gdi::LoadPicture(c.File, {}, [&](int w, int h) {
                         EXPECT_EQ(w, full.Width());
                         EXPECT_EQ(h, full.Height());
                         return gdi::PictureSize{c.Width, c.Height};
                       }).Image;
    ASSERT_EQ(fitted.Width(), c.Width);
    ASSERT_EQ(fitted.Height(), c.Height);
    // Both sides are straight colours here: AreaMean returns them so, and Straight converts the
    // decoder's result.
    const Pixels want = AreaMean(full, c.Width, c.Height), got = Straight(fitted);
    for (std::size_t i = 0; i < want.size(); ++i) ExpectNear(got, i, want[i], c.Tolerance);
  }
}

TEST(Fit, NeverLargerThanThePictureAndJpegUsesItsScales) {
  Bytes grey(64 * 48);
  // A ramp from left to right, 0 to 252 in steps of 4, the same in all 48 rows. Its smoothness
  // keeps JPEG losses small.
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>((i % 64) * 4);
  const Bytes jpeg = WriteJpeg(64, 48, 1, grey);
  const gdi::Dib full = gdi::DecodeJpeg(jpeg);
  // A quarter is one of libjpeg's own scales; 20 x 15 is reached from its 3/8 scale (24 x 18).
  for (const gdi::PictureSize want : {gdi::PictureSize{16, 12}, gdi::PictureSize{20, 15}}) {
    const gdi::Dib d = gdi::DecodeJpeg(jpeg, [&](int, int) { return want; });
    ASSERT_EQ(d.Width(), want.Width);
    ASSERT_EQ(d.Height(), want.Height);
    // The picture is opaque, so premultiplied and straight colours are equal and Straight is not
    // needed.
    const Pixels ref = AreaMean(full, want.Width, want.Height), got = d.ToArgb32();
    // The tolerance is wide because libjpeg scales within its own transform, which only
    // approximates the mean of the full-size pixels.
    for (std::size_t i = 0; i < ref.size(); ++i) ExpectNear(got, i, ref[i], 8);
  }
  // Asking for more, or for nothing, gives the full picture.
  for (const gdi::PictureSize want : {gdi::PictureSize{500, 500}, gdi::PictureSize{0, 0}}) {
    const gdi::Dib d = gdi::DecodeJpeg(jpeg, [&](int, int) { return want; });
    EXPECT_EQ(d.Width(), 64);
    EXPECT_EQ(d.Height(), 48);
    // Exact equality, since both calls should take the same unscaled path through the decoder.
    EXPECT_EQ(d.ToArgb32(), full.ToArgb32());
  }
}

}  // namespace

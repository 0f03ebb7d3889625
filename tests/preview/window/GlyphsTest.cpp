// The preview window's pictures, read back through the toolkit's own BMP reader: drawn at each
// pixel ratio rather than scaled, greyed for the disabled state, on the face colour that the
// buttons take as transparent.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>

#include "platform/vcl/Streams.h"
#include "platform/vcl/forms/Menus.h"
#include "preview/ZXPREVFRMGlyphs.h"
#include "tests/preview/window/WindowFixtures.h"

namespace {

QImage ReadBack(const TBitmap& b) {
  TMemoryStream s;
  b.SaveToStream(s);
  QImage image;
  image.loadFromData(s.Memory(), static_cast<int>(s.Size()), "BMP");
  return image.convertToFormat(QImage::Format_RGB32);
}

bool Saturated(QRgb c) {
  const int hi = std::max({qRed(c), qGreen(c), qBlue(c)}), lo = std::min({qRed(c), qGreen(c), qBlue(c)});
  return hi - lo > 24;
}

TEST(PreviewGlyphs, DrawnAtEachScaleGreyedWhenDisabledOnTheFace) {
  const QRgb face = [] {
    const COLORREF c = ColorToRGB(clBtnFace);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  }();
  for (int g = pgPrint; g <= pgCancel; ++g) {
    SCOPED_TRACE(g);
    TBitmap plain, sharp;
    LoadPrevGlyph(plain, static_cast<TzxPrevGlyph>(g), 24, 2, 1);
    LoadPrevGlyph(sharp, static_cast<TzxPrevGlyph>(g), 24, 2, 2);
    const QImage a = ReadBack(plain), b = ReadBack(sharp);
    ASSERT_EQ(a.size(), QSize(48, 24));
    ASSERT_EQ(b.size(), QSize(96, 48));
    // The bottom-left pixel names the transparent colour: the face.
    EXPECT_EQ(a.pixel(0, 23), face);
    EXPECT_EQ(b.pixel(0, 47), face);

    int drawn = 0, colouredDisabled = 0, blocksWithDetail = 0, far = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        if (a.pixel(x, y) != face) ++drawn;
        if (Saturated(a.pixel(24 + x, y))) ++colouredDisabled;
        // A 2 x 2 block of the sharp picture: not one pixel made bigger, and on average the
        // same as the plain pixel where the plain picture is flat.
        const QRgb q[4] = {b.pixel(2 * x, 2 * y), b.pixel(2 * x + 1, 2 * y), b.pixel(2 * x, 2 * y + 1),
                           b.pixel(2 * x + 1, 2 * y + 1)};
        if (q[0] != q[1] || q[0] != q[2] || q[0] != q[3]) ++blocksWithDetail;
        int sum = 0;
        for (QRgb c : q) sum += qGray(c);
        if (std::abs(sum / 4 - qGray(a.pixel(x, y))) > 96) ++far;
      }
    EXPECT_GT(drawn, 40) << "a picture, not an empty face";
    EXPECT_EQ(colouredDisabled, 0) << "the disabled picture is grey";
    EXPECT_GT(blocksWithDetail, 8) << "drawn at twice the size, not doubled";
    EXPECT_LT(far, drawn / 6) << "both scales show the same picture";
  }
}

}  // namespace

namespace window_test {
namespace {

using PreviewWindowPictures = WindowTest;

// The window draws its pictures for the screen it is on: at a toolkit scale of 2 (the run on
// Xvfb with QT_SCALE_FACTOR=2) each button's picture has twice the pixels and says so.
TEST_F(PreviewWindowPictures, DrawnForTheScreensPixelRatio) {
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  const int expected = factor != nullptr ? static_cast<int>(std::ceil(std::atof(factor) - 1e-6)) : 1;
  EXPECT_EQ(VisualScreen()->PixelRatio(), expected);
  TzxPrev& p = OnePass(1);
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < kzxPrevBtnCount; ++i) {
    TSpeedButton* b = w->Button(static_cast<TzxPrevBtnOption>(i));
    SCOPED_TRACE(StringToUtf8(b->Name()));
    EXPECT_EQ(b->GlyphScale(), expected);
    EXPECT_EQ(b->Glyph()->Width(), 2 * 24 * expected);  // two states
    EXPECT_EQ(b->Glyph()->Height(), 24 * expected);
  }
  EXPECT_EQ(w->N1->BitmapScale(), expected);
  EXPECT_EQ(w->N1->Bitmap()->Width(), 16 * expected);
}

}  // namespace
}  // namespace window_test

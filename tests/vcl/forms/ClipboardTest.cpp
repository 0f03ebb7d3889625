// The clipboard: a page goes on as EMF, PNG and PDF; bitmaps go on and come back.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <vector>

#include "platform/vcl/forms/Clipbrd.h"
#include "platform/vcl/forms/detail/QtBridge.h"
#include "tests/vcl/forms/FormsFixtures.h"

namespace forms_test {
namespace {

using ClipboardTest = FormsTest;

bool Has(const std::vector<String>& formats, const String& f) {
  return std::find(formats.begin(), formats.end(), f) != formats.end();
}

TEST_F(ClipboardTest, APageGoesOnAsEmfWithPngAndPdfBesideIt) {
  TMetafile mf;
  // The sizes are in hundredths of a millimetre, so the page is 20 mm by 10 mm.
  mf.SetMMWidth(2000);
  mf.SetMMHeight(1000);
  {
    // The canvas hands its recording to mf when it is destroyed, so the inner block has to end
    // before mf goes on the clipboard.
    TMetafileCanvas canvas(&mf, nullptr);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 38, 38));
  }
  Clipboard()->SetAsEnhMetafile(mf);
  const std::vector<String> formats = Clipboard()->Formats();
  EXPECT_TRUE(Has(formats, u"image/emf"));
  EXPECT_TRUE(Has(formats, u"image/png"));
  EXPECT_TRUE(Has(formats, u"application/pdf"));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));

  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QByteArray emf = data->data(QStringLiteral("image/emf"));
  // With no buffer the call returns the number of bytes needed; the second call fills a vector of
  // that size, so the clipboard's EMF can be compared byte for byte.
  std::vector<BYTE> bits(GetEnhMetaFileBits(mf.Handle(), 0, nullptr));
  GetEnhMetaFileBits(mf.Handle(), static_cast<UINT>(bits.size()), bits.data());
  ASSERT_EQ(static_cast<std::size_t>(emf.size()), bits.size());
  EXPECT_TRUE(std::equal(bits.begin(), bits.end(), reinterpret_cast<const BYTE*>(emf.constData())));

  // The picture is the page at the screen's resolution.
  const QImage png = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
  // At 96 dpi, 20 mm is 75.6 pixels and 10 mm is 37.8, rounded to 76 by 38. The size is asserted
  // because the pixel reads below need a picture this large.
  ASSERT_EQ(png.size(), QSize(76, 38));
  // The mask drops alpha. The red square covers x 0 to 37, so x = 10 is red and x = 60 is bare
  // page, which the PNG shows as white.
  EXPECT_EQ(png.pixel(10, 19) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(png.pixel(60, 19) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(data->data(QStringLiteral("application/pdf")).startsWith("%PDF-"));

  TMetafile back;
  ASSERT_TRUE(Clipboard()->GetAsMetafile(back));
  EXPECT_EQ(back.MMWidth(), 2000);
  EXPECT_EQ(back.MMHeight(), 1000);
  TBitmap picture;
  ASSERT_TRUE(Clipboard()->GetAsBitmap(picture));
  EXPECT_EQ(picture.Width(), 76);

  // An empty page leaves the clipboard empty.
  Clipboard()->SetAsEnhMetafile(TMetafile());
  EXPECT_FALSE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  EXPECT_FALSE(Clipboard()->GetAsMetafile(back));
}

TEST_F(ClipboardTest, BitmapsAndTextRoundTrip) {
  TBitmap bmp;
  bmp.SetSize(10, 5);
  bmp.Canvas()->Brush()->SetColor(clWhite);
  bmp.Canvas()->FillRect(Rect(0, 0, 10, 5));
  bmp.Canvas()->Brush()->SetColor(clBlue);
  // Blue covers columns 0 to 2 over the white, so the pixels read back at x = 1 and x = 8 lie on
  // either side of the edge.
  bmp.Canvas()->FillRect(Rect(0, 0, 3, 5));
  Clipboard()->SetAsBitmap(bmp);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  TBitmap back;
  ASSERT_TRUE(Clipboard()->GetAsBitmap(back));
  ASSERT_EQ(back.Width(), 10);
  ASSERT_EQ(back.Height(), 5);
  const QImage image = detail::BitmapToImage(back);
  // QRgb keeps blue in the low byte, while a TColor keeps red there. A round trip that swapped the
  // channels would give 0xFF0000 here.
  EXPECT_EQ(image.pixel(1, 2) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(8, 2) & 0xFFFFFF, 0xFFFFFFu);

  Clipboard()->SetAsText(u"現在の頁");
  EXPECT_EQ(Clipboard()->AsText(), u"現在の頁");
  // Setting text replaces the whole content, so the bitmap set earlier can no longer be fetched.
  EXPECT_FALSE(Clipboard()->GetAsBitmap(back));
}

}  // namespace
}  // namespace forms_test

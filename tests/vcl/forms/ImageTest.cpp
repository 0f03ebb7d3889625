// Pictures and shapes on the screen: a recorded page played into the control, the frame and
// the shadow drawn around it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/RenderTargets.h"
#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/detail/QtBridge.h"
#include "tests/vcl/forms/FormsFixtures.h"

namespace forms_test {
namespace {

using ImageTest = FormsTest;

// A page of 20 x 10 mm recorded against the screen: the left half filled with one colour.
std::unique_ptr<TMetafile> HalfPage(TColor colour) {
  auto mf = std::make_unique<TMetafile>();
  mf->SetMMWidth(2000);
  mf->SetMMHeight(1000);
  {
    TMetafileCanvas canvas(mf.get(), nullptr);
    canvas.Brush()->SetColor(colour);
    canvas.FillRect(Rect(0, 0, 38, 38));  // 10 mm at 96 dpi is 37.8 pixels
  }
  return mf;
}

QRgb Rgb(TColor c) { return detail::ToQColor(c).rgb(); }

TEST_F(ImageTest, AStretchedMetafileFillsTheControl) {
  TForm* f = Make<TForm>();
  f->SetClientWidth(500);
  f->SetClientHeight(300);
  auto* image = Create<TImage>(f);
  image->SetParent(f);
  image->SetBounds(50, 40, 200, 100);
  image->SetStretch(true);
  image->Picture()->SetGraphic(HalfPage(clRed));
  image->PictureChanged();
  f->Show();
  Pump();

  QImage g = Grab(image);
  ASSERT_EQ(g.size(), QSize(200, 100));
  EXPECT_EQ(g.pixel(25, 50), Rgb(clRed));
  EXPECT_EQ(g.pixel(95, 95), Rgb(clRed));
  EXPECT_EQ(g.pixel(106, 50), Rgb(clWhite));
  EXPECT_EQ(g.pixel(175, 50), Rgb(clWhite));

  // A new size is a new rendering.
  image->SetBounds(50, 40, 400, 200);
  g = Grab(image);
  ASSERT_EQ(g.size(), QSize(400, 200));
  EXPECT_EQ(g.pixel(190, 100), Rgb(clRed));
  EXPECT_EQ(g.pixel(212, 100), Rgb(clWhite));

  // So is a new picture, assigned as a copy.
  TPicture other;
  other.SetGraphic(HalfPage(clBlue));
  image->SetPicture(&other);
  other.SetGraphic(nullptr);
  g = Grab(image);
  EXPECT_EQ(g.pixel(100, 100), Rgb(clBlue));

  // Not stretched, the page shows at its own size on the screen (76 x 38 pixels).
  image->SetStretch(false);
  EXPECT_EQ(image->DestRect(), Bounds(0, 0, 76, 38));
  image->SetCenter(true);
  EXPECT_EQ(image->DestRect(), Bounds(162, 81, 76, 38));
  image->SetPicture(nullptr);
  EXPECT_TRUE(image->DestRect().IsEmpty());
}

// What reaches the screen is the rendering itself, pixel for pixel: the same page played into an
// image of the picture's size by hand, edges that fall between pixels and small text included.
TEST_F(ImageTest, TheScreenShowsThePlayedPagePixelForPixel) {
  auto mf = HalfPage(TColor(0x2040C0));
  {
    TMetafileCanvas canvas(mf.get(), nullptr);
    canvas.Font()->SetName(u"IPAGothic");
    canvas.Font()->SetHeight(-9);
    canvas.TextOut(40, 12, u"請求金額 ¥12,345");
  }
  TForm* f = Make<TForm>();
  f->SetClientWidth(400);
  f->SetClientHeight(200);
  auto* image = Create<TImage>(f);
  image->SetParent(f);
  image->SetBounds(10, 10, 217, 109);
  image->SetStretch(true);
  image->Picture()->SetGraphic(std::move(mf));
  f->Show();
  Pump();
  const QImage shown = Grab(image);
  ASSERT_EQ(shown.size(), QSize(217, 109));

  gdi::ImageTarget played(217, 109);
  TCanvas canvas;
  canvas.SetHandle(played.DC());
  image->Picture()->Graphic()->Draw(canvas, Rect(0, 0, 217, 109));
  canvas.SetHandle(nullptr);
  int differ = 0, inked = 0;
  for (int y = 0; y < 109; ++y)
    for (int x = 0; x < 217; ++x) {
      differ += (shown.pixel(x, y) & 0xFFFFFFu) != played.Pixel(x, y);
      inked += played.Pixel(x, y) != 0xFFFFFFu && played.Pixel(x, y) != 0x2040C0u;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(inked, 50) << "text and edges of part-covered pixels are among them";
}

TEST_F(ImageTest, AMetafileIsPlayedAtTheDevicesPixelRatio) {
  // A line one reference pixel wide, shown at half the page's size: half a pixel on a plain
  // screen, exactly one device pixel on a screen of twice the density.
  auto mf = std::make_unique<TMetafile>();
  mf->SetMMWidth(2000);
  mf->SetMMHeight(1000);
  {
    TMetafileCanvas canvas(mf.get(), nullptr);
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(10, 0, 11, 38));
  }
  TForm* f = Make<TForm>();
  f->SetClientWidth(100);
  f->SetClientHeight(100);
  auto* image = Create<TImage>(f);
  image->SetParent(f);
  image->SetBounds(0, 0, 38, 19);
  image->SetStretch(true);
  image->Picture()->SetGraphic(std::move(mf));
  f->Show();
  Pump();
  QImage dense(76, 38, QImage::Format_RGB32);
  dense.setDevicePixelRatio(2);
  dense.fill(Qt::black);
  image->Widget()->render(&dense);
  int red = 0;
  for (int x = 0; x < dense.width(); ++x) red += (dense.pixel(x, 19) & 0xFFFFFF) == 0xFF0000u;
  EXPECT_EQ(red, 1);
  EXPECT_EQ(dense.pixel(30, 19) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ImageTest, FrameAndShadowAroundThePicture) {
  TForm* f = Make<TForm>();
  f->SetClientWidth(300);
  f->SetClientHeight(200);
  f->SetColor(clBtnFace);
  auto* shadow = Create<TShape>(f);
  shadow->SetParent(f);
  shadow->Brush()->SetColor(TColor(0x747474));
  shadow->Pen()->SetColor(clGray);
  shadow->Pen()->SetStyle(psClear);
  shadow->SetEnabled(false);
  auto* image = Create<TImage>(f);
  image->SetParent(f);
  image->SetStretch(true);
  image->Picture()->SetGraphic(HalfPage(clRed));
  auto* frame = Create<TShape>(f);
  frame->SetParent(f);
  frame->Brush()->SetStyle(bsClear);
  frame->Pen()->SetWidth(0);
  frame->Pen()->SetColor(clBlack);
  frame->SetEnabled(false);
  const int L = 40, T = 30, W = 120, H = 60;
  image->SetBounds(L, T, W, H);
  shadow->SetBounds(L + 2, T + 2, W + 2, H + 2);
  frame->SetBounds(L - 1, T - 1, W + 1, H + 1);
  f->Show();
  Pump();

  const QImage g = Grab(f);
  EXPECT_EQ(g.pixel(L - 1, T + 20), Rgb(clBlack));         // the frame's left edge
  EXPECT_EQ(g.pixel(L + 20, T - 1), Rgb(clBlack));         // its top edge
  EXPECT_EQ(g.pixel(L + 10, T + 20), Rgb(clRed));          // the picture through the clear brush
  EXPECT_EQ(g.pixel(L + W + 1, T + 20), qRgb(0x74, 0x74, 0x74));  // the shadow on the right
  EXPECT_EQ(g.pixel(L + 20, T + H + 1), qRgb(0x74, 0x74, 0x74));  // and below
  EXPECT_EQ(g.pixel(L + W + 6, T + 20), Rgb(clBtnFace));

  // Disabled shapes let the mouse through to the picture beneath.
  EXPECT_EQ(FindControlAtPos(f->ClientToScreen({L + 10, T + 10})), image);
  EXPECT_EQ(FindControlAtPos(f->ClientToScreen({L + W + 1, T + 20})), f);
}

}  // namespace
}  // namespace forms_test

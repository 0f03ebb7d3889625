// TMetafile and TMetafileCanvas: sizes from the header, recording and playback, copies and
// streams.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/vcl/Graphics.h"
#include "tests/vcl/graphics/Fixtures.h"

namespace {

// A 600-dpi printer with an A4 printable area, as page canvases record against.
gdi::DeviceCaps Printer600() {
  // The resolution the metafile header yields is not quite 600: 4958 dots over a whole 210 mm
  // comes to about 599.7 to the inch. Sizes in the tests follow from that ratio, not from
  // LogPixelsX.
  gdi::DeviceCaps c;
  c.Technology = DT_RASPRINTER;
  c.HorzRes = 4958;
  c.VertRes = 7016;
  c.PhysicalWidth = 4960;
  c.PhysicalHeight = 7016;
  c.LogPixelsX = c.LogPixelsY = 600;
  c.HorzSizeMM = 210;
  c.VertSizeMM = 297;
  return c;
}

TEST(TMetafileCanvasTest, EmptyRecordingGivesTheSizeOfItsFrameOnTheReferenceDevice) {
  const std::unique_ptr<gdi::DeviceContext> printer = CreateReferenceContext(Printer600());
  struct Case {
    HDC Reference;
    int MMWidth, MMHeight;
    LONG DevX, DevY, MMX, MMY;
  } cases[] = {
      {printer.get(), 20990, 29690, 4958, 7016, 210, 297},  // the page frame of a 2099 x 2969 view
      {printer.get(), 14800, 10000, 4958, 7016, 210, 297},
      {nullptr, 20990, 29690, gdi::ScreenCaps().HorzRes, gdi::ScreenCaps().VertRes, gdi::ScreenCaps().HorzSizeMM,
       gdi::ScreenCaps().VertSizeMM},
  };
  for (const Case& k : cases) {
    TMetafile mf;
    // The frame is given in hundredths of a millimetre and must be set before the canvas is made,
    // as the recording takes it from the metafile.
    mf.SetMMWidth(k.MMWidth);
    mf.SetMMHeight(k.MMHeight);
    { TMetafileCanvas canvas(&mf, k.Reference); }
    // Destroying the canvas closes the recording and hands the result to mf, so even a recording
    // without any drawing is a picture with a size.
    ASSERT_FALSE(mf.Empty());
    ENHMETAHEADER h;
    ASSERT_NE(GetEnhMetaFileHeader(mf.Handle(), static_cast<UINT>(sizeof h), &h), 0u);
    // The parentheses around SIZE keep its comma from splitting the macro's argument.
    EXPECT_EQ(h.szlDevice, (SIZE{k.DevX, k.DevY}));
    EXPECT_EQ(h.szlMillimeters, (SIZE{k.MMX, k.MMY}));
    EXPECT_EQ(mf.MMWidth(), k.MMWidth);
    EXPECT_EQ(mf.MMHeight(), k.MMHeight);
    // The factor 100 brings the device's millimetres to the unit of the frame. For the first row,
    // 20990 * 4958 / 21000 = 4955.6, which MulDiv rounds to 4956.
    EXPECT_EQ(mf.Width(), MulDiv(k.MMWidth, k.DevX, k.MMX * 100));
    EXPECT_EQ(mf.Height(), MulDiv(k.MMHeight, k.DevY, k.MMY * 100));
  }
  // Before any recording the size is the screen's view of the frame.
  TMetafile empty;
  // 2540 hundredths of a millimetre is one inch, hence 96 pixels; 12700 is five inches, hence 480.
  empty.SetMMWidth(2540);
  empty.SetMMHeight(12700);
  EXPECT_EQ(empty.Width(), 96);
  EXPECT_EQ(empty.Height(), 480);
}

// The same calls serve the recording and the direct drawing, so a difference between the two
// pictures can only come from recording or playback.
void DrawScene(TCanvas& c) {
  c.Pen()->SetColor(clNavy);
  c.Pen()->SetWidth(3);
  c.Brush()->SetColor(clYellow);
  c.Rectangle(10, 10, 110, 70);
  c.Brush()->SetColor(clRed);
  c.Ellipse(130, 20, 220, 100);
  c.MoveTo(5, 110);
  c.LineTo(235, 90);
  // The brush is cleared after the last filled shape so that the text gets no filled background.
  // Giving it another colour after this would make it solid again.
  c.Brush()->SetStyle(bsClear);
  c.Font()->SetHeight(-24);
  c.Font()->SetColor(clGreen);
  c.TextOut(20, 75, u"請求書 123");
}

TEST(TMetafileCanvasTest, PlaybackMatchesTheSameDrawingDoneDirectly) {
  // 240 x 120 screen pixels: a frame of exactly 6350 x 3175 hundredths of a millimetre.
  TMetafile mf;
  mf.SetMMWidth(6350);
  mf.SetMMHeight(3175);
  {
    // Without a reference device the recording is measured against the screen.
    TMetafileCanvas rec(&mf, nullptr);
    DrawScene(rec);
  }
  ASSERT_EQ(mf.Width(), 240);
  ASSERT_EQ(mf.Height(), 120);

  gdi::ImageTarget direct(240, 120), played(240, 120);
  {
    TCanvas c;
    c.SetHandle(direct.DC());
    DrawScene(c);
  }
  {
    TCanvas c;
    c.SetHandle(played.DC());
    c.Draw(0, 0, &mf);
  }
  // Counting the inked pixels guards against two blank pictures passing as equal. The rectangle
  // alone covers about 6000 pixels, so 5000 is well within reach.
  int inked = 0, different = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 240; ++x) {
      if (direct.Pixel(x, y) != 0xFFFFFF) ++inked;
      // The comparison looks at the channel that differs most, and 64 of 255 lets through small
      // differences in edge smoothing.
      if (ChannelDistance(direct.Pixel(x, y), played.Pixel(x, y)) > 64) ++different;
    }
  EXPECT_GT(inked, 5000);
  // Anti-aliased edges may land a little differently; the picture may not.
  EXPECT_LT(different, 240 * 120 / 100) << different << " pixels differ";
  // These two points lie well inside the shapes: one in the yellow rectangle, the other at the
  // centre of the ellipse, (130 + 220) / 2 and (20 + 100) / 2.
  EXPECT_EQ(played.Pixel(60, 40), 0xFFFF00u);
  EXPECT_EQ(played.Pixel(175, 60), 0xFF0000u);
}

TEST(TMetafileCanvasTest, DrawingThatRaisesStillLeavesThePicture) {
  TMetafile mf;
  mf.SetMMWidth(2540);
  mf.SetMMHeight(2540);
  try {
    TMetafileCanvas rec(&mf, nullptr);
    rec.Brush()->SetColor(clRed);
    rec.FillRect(Rect(0, 0, 96, 96));
    // Unwinding destroys rec on the way to the handler, and its destructor must still finish the
    // metafile with what was drawn so far.
    throw std::runtime_error("report failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_FALSE(mf.Empty());
  gdi::ImageTarget t(96, 96);
  TCanvas c;
  c.SetHandle(t.DC());
  c.StretchDraw(Rect(0, 0, 96, 96), &mf);
  EXPECT_EQ(t.Pixel(48, 48), 0xFF0000u);
}

TEST(TMetafileTest, AssignMakesAnIndependentCopy) {
  auto source = std::make_unique<TMetafile>();
  source->SetMMWidth(2540);
  source->SetMMHeight(2540);
  {
    TMetafileCanvas rec(source.get(), nullptr);
    rec.Brush()->SetColor(clBlue);
    rec.FillRect(Rect(0, 0, 96, 96));
  }
  TMetafile copy;
  copy.Assign(*source);
  EXPECT_NE(copy.Handle(), source->Handle());
  EXPECT_EQ(copy.Width(), source->Width());
  EXPECT_EQ(copy.MMHeight(), source->MMHeight());
  // Drawing comes only after the source is gone, so a copy that merely borrowed the handle would
  // have nothing to play.
  source.reset();  // deletes the source's handle
  gdi::ImageTarget t(96, 96);
  TCanvas c;
  c.SetHandle(t.DC());
  c.Draw(0, 0, &copy);
  EXPECT_EQ(t.Pixel(10, 10), 0x0000FFu);
}

TEST(TMetafileTest, StreamsRoundTripAndRefuseWhatIsNoEnhancedMetafile) {
  TMetafile mf;
  mf.SetMMWidth(5000);
  mf.SetMMHeight(3000);
  {
    TMetafileCanvas rec(&mf, nullptr);
    rec.Rectangle(1, 1, 50, 50);
  }
  TMemoryStream saved;
  mf.SaveToStream(saved);
  // Saving leaves the position at the end and loading reads from the current position, so the
  // stream has to be rewound.
  saved.SetPosition(0);
  TMetafile back;
  back.LoadFromStream(saved);
  EXPECT_EQ(back.MMWidth(), 5000);
  EXPECT_EQ(back.Width(), mf.Width());
  TMemoryStream again;
  back.SaveToStream(again);
  // A loaded metafile is written out byte for byte as it came, not recorded anew.
  EXPECT_EQ(again.Bytes(), saved.Bytes());

  // A placeable WMF header with nothing after it, a damaged EMF (its byte count cut), and
  // unrelated bytes.
  Bytes wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 0x60, 0, 0, 0, 0, 0, 0, 0};
  // Sixty bytes end inside the header, whose smallest form takes 88.
  Bytes cut(saved.Bytes().begin(), saved.Bytes().begin() + 60);
  Bytes text = {'h', 'e', 'l', 'l', 'o'};
  for (const Bytes* bad : {&wmf, &cut, &text}) {
    TMemoryStream s(*bad);
    TMetafile m;
    EXPECT_THROW(m.LoadFromStream(s), EInvalidGraphic);
    EXPECT_TRUE(m.Empty());
  }
  TMemoryStream s(wmf);
  try {
    // back still holds the picture loaded earlier, so this shows both the wording of the error and
    // that loading replaces nothing until it has succeeded.
    back.LoadFromStream(s);
    ADD_FAILURE() << "a WMF without its records loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(back.Empty()) << "a failed load keeps the picture";
}

}  // namespace

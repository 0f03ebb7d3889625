// Pages as printing and the window play them: the stored page itself with what lies under it
// and over it, against the page image that GetMetaImage makes by replaying the stored page;
// and what a stored page costs in memory.
#include <vector>

#include "bench/FormPage.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "tests/preview/PreviewFixtures.h"

namespace {

using namespace preview_test;

class PreviewPageImage : public PreviewTest {};

// The pixels of a graphic drawn into an image of the view's size at `scale` pixels a unit.
std::vector<std::uint32_t> Pixels(TGraphic& g, const TCustomzxPrev& p, double scale) {
  const int w = static_cast<int>(p.ViewWidth() * scale), h = static_cast<int>(p.ViewHeight() * scale);
  gdi::ImageTarget target(w, h);
  TCanvas canvas;
  canvas.SetHandle(target.DC());
  g.Draw(canvas, Rect(0, 0, w, h));
  canvas.SetHandle(nullptr);
  std::vector<std::uint32_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(target.Pixel(x, y));
  return out;
}

std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return SIZE_MAX;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A page whose additions rely on the state the background leaves: the pen, the brush and the
// position where the paper's drawing ended.
void RecordWithAdditions(TCustomzxPrev& p) {
  p.BeginDoc();
  p.FontHeight(-60);
  p.TextOutLT(200, 300, u"請求書 No.1");
  p.Rectangle(150, 1950, 700, 790);
  p.ZipOut(u"123-4567", 0, 0, true, 0);
  p.NewPage();
  p.Line(300, 1800, 1000, 1000);
  p.EndDoc();
  p.OnNoPrintDraw = [&p](TObject*, int page) {
    TCanvas& c = *p.Canvas();
    c.Pen()->SetColor(clBlue);
    c.Pen()->SetWidth(8);
    c.Brush()->SetColor(clYellow);
    c.MoveTo(100 * page, 2500);
  };
  p.OnBeforeView = [&p](TObject*, int page) {
    TCanvas& c = *p.Canvas();
    c.LineTo(1800, 2600);  // from where the paper's drawing left the pen
    c.Rectangle(400, 1200, 900, 1500);
    c.TextOut(400, 1600, u"表示のみ " + IntToStr(page));
  };
}

TEST_F(PreviewPageImage, ShownAndPrintedPagesHaveThePixelsOfTheReplayedPageImage) {
  for (bool printer : {true, false}) {
    SCOPED_TRACE(printer ? "printer" : "no printer");
    if (printer)
      UseEpson();
    else
      UseNoPrinter();
    auto prev = MakePreview();
    RecordWithAdditions(*prev);
    for (int page : {1, 2}) {
      const std::unique_ptr<TzxPageImage> direct = prev->PageImage(page);
      ASSERT_NE(direct, nullptr);
      // Paper under the page, the page, the postal code field and OnBeforeView's drawing over it.
      EXPECT_EQ(direct->Layers().size(), 3u);
      const std::vector<std::uint32_t> shown = Pixels(*direct, *prev, 0.4);
      const std::vector<std::uint32_t> replayed = Pixels(*prev->GetMetaImage(page), *prev, 0.4);
      EXPECT_EQ(Differing(shown, replayed), 0u) << "page " << page;
      // Something is there at all: the test would pass on two blank pages otherwise.
      EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](std::uint32_t px) { return px != 0xFFFFFF; }), 1000);
    }
  }

  // While printing: no paper, the field's print form, and the page played as stored.
  UseEpson();
  auto prev = MakePreview();
  RecordWithAdditions(*prev);
  std::vector<std::size_t> differing, layers;
  prev->OnPrint = [&](TObject*, int page) {
    const std::unique_ptr<TzxPageImage> direct = prev->PageImage(page);
    layers.push_back(direct->Layers().size());
    differing.push_back(Differing(Pixels(*direct, *prev, 0.4), Pixels(*prev->GetMetaImage(page), *prev, 0.4)));
  };
  prev->Print();
  EXPECT_EQ(differing, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(layers, (std::vector<std::size_t>{2, 2}));
}

TEST_F(PreviewPageImage, APageWithNothingOverItIsPlayedAsStoredWithoutACopy) {
  UseEpson();
  auto prev = MakePreview();
  prev->BeginDoc();
  prev->TextOutLT(200, 200, u"一頁");
  prev->EndDoc();
  const std::unique_ptr<TzxPageImage> image = prev->PageImage(1);
  ASSERT_EQ(image->Layers().size(), 2u);  // paper and page: nothing is drawn over it
  // The page layer shares the stored records: the same bytes, not a copy of them.
  const TMetafile& page = *image->Layers()[1];
  const std::unique_ptr<TzxPageImage> second = prev->PageImage(1);
  const TMetafile& again = *second->Layers()[1];
  EXPECT_NE(page.Handle(), again.Handle());
  EXPECT_EQ(page.Handle()->Bytes().data(), again.Handle()->Bytes().data());
  // Clearing the document leaves what a window still holds intact.
  const std::vector<std::uint32_t> before = Pixels(*image, *prev, 0.2);
  prev->BeginDoc();
  prev->EndDoc();
  EXPECT_EQ(Differing(Pixels(*image, *prev, 0.2), before), 0u);
}

TEST_F(PreviewPageImage, AStoredStandardPageHoldsAtMostFortyKibibytes) {
  UseEpson();
  auto prev = MakePreview();
  prev->BeginDoc();
  formpage::DrawForm(*prev);
  prev->NewPage();
  formpage::DrawForm(*prev);
  prev->EndDoc();
  for (int page : {1, 2}) {
    const std::size_t held = prev->HeldPageBytes(page);
    EXPECT_LE(held, 40u * 1024) << "page " << page;
    // The accounting covers the records themselves.
    const std::unique_ptr<TzxPageImage> image = prev->PageImage(page);
    EXPECT_GE(held, GetEnhMetaFileBits(image->Layers()[1]->Handle(), 0, nullptr));
  }
  EXPECT_EQ(prev->HeldPageBytes(3), 0u);
}

}  // namespace

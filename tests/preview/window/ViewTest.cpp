// The preview window's page display: whole-page fitting, the zoom steps, the page buttons and
// the status bar, the packing of the tool buttons, and the size and move rules.
#include <algorithm>
#include <cmath>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "tests/preview/window/WindowFixtures.h"

namespace window_test {
namespace {

using ViewTest = WindowTest;

int TruncRatio(const TzxPrev& p, int width) {
  return static_cast<int>(std::trunc(p.ViewPaperRatio() * width));
}

// Shows the window with its scroll box at 763 x 304, the sample form's size.
TzxPrevForm* ShowSampleSize(TzxPrev& p) {
  p.SetFormWidth(763);
  p.SetFormHeight(384);
  p.Show();
  TzxPrevForm* w = dynamic_cast<TzxPrevForm*>(p.Form());
  if (w == nullptr) return nullptr;
  w->SetClientWidth(763);
  w->SetClientHeight(w->CoolBar1->Height() + 304 + w->StatusBar->Height());
  return w;
}

TEST_F(ViewTest, WholePageFitsTheBoxAndZoomStepsByATenth) {
  TzxPrev& p = OnePass(3);
  TzxPrevForm* w = ShowSampleSize(p);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(p.ViewWidth(), 2099);
  ASSERT_EQ(p.ViewHeight(), 2969);
  ASSERT_EQ(w->ScrollBox1->Width(), 763);
  ASSERT_EQ(w->ScrollBox1->Height(), 304);

  // The resize re-fitted the page: it is relatively taller than the box.
  EXPECT_EQ(w->Image1->BoundsRect(), Bounds(285, 15, 193, 274));
  EXPECT_EQ(w->Shape1->BoundsRect(), Bounds(284, 14, 194, 275));  // the frame
  EXPECT_EQ(w->Shape2->BoundsRect(), Bounds(287, 17, 195, 276));  // the shadow
  EXPECT_TRUE(w->Shape1->Visible());
  EXPECT_TRUE(w->Shape2->Visible());

  for (int width : {173, 155, 139, 125, 112, 100}) {
    Press(w->ZoomDownBtn);
    EXPECT_EQ(w->Image1->BoundsRect(), Bounds(285, 15, width, TruncRatio(p, width)));
    EXPECT_EQ(w->Shape2->BoundsRect(), Bounds(287, 17, width + 2, TruncRatio(p, width) + 2));
  }
  EXPECT_EQ(p.ZoomType(), ztOther);
  // Not wider than 100: the size stays and the button goes off.
  Press(w->ZoomDownBtn);
  EXPECT_EQ(w->Image1->Width(), 100);
  EXPECT_FALSE(w->ZoomDownBtn->Enabled());
  Press(w->ZoomUpBtn);
  EXPECT_EQ(w->Image1->BoundsRect(), Bounds(285, 15, 111, TruncRatio(p, 111)));
  EXPECT_TRUE(w->ZoomDownBtn->Enabled());

  // A zoomed picture keeps its size when the window changes; whole-page fitting follows it.
  w->SetClientWidth(900);
  EXPECT_EQ(w->Image1->Width(), 111);
  Press(w->PageWholeBtn);
  EXPECT_EQ(p.ZoomType(), ztWholePage);
  const int box = w->ScrollBox1->Width();
  EXPECT_EQ(w->Image1->Left(), (box - w->Image1->Width()) / 2);
  w->SetClientWidth(763);
  EXPECT_EQ(w->Image1->BoundsRect(), Bounds(285, 15, 193, 274));

  // Page width: 15 pixels in from the left, as wide as the client area beside the scroll bar.
  Press(w->PageWidthBtn);
  EXPECT_EQ(p.ZoomType(), ztPageWidth);
  const int width = w->ScrollBox1->ClientWidth() - 30;
  EXPECT_LT(w->ScrollBox1->ClientWidth(), 763);  // the tall page brought the vertical bar
  EXPECT_EQ(w->Image1->BoundsRect(), Bounds(15, 15, width, TruncRatio(p, width)));
}

TEST_F(ViewTest, PageButtonsAndStatusBarFollowThePage) {
  struct Case {
    int pages, page;
    bool first, prior, next, last;
  };
  const Case cases[] = {
      {3, 1, false, false, true, true},
      {3, 2, true, true, true, true},
      {3, 3, true, true, false, false},
      {1, 1, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " of " << c.pages);
    TzxPrev& p = OnePass(c.pages);
    p.Show();
    TzxPrevForm* w = Window();
    ASSERT_NE(w, nullptr);
    for (int i = 1; i < c.page; ++i) Press(w->NextPageBtn);
    EXPECT_EQ(p.PageNumber(), c.page);
    EXPECT_EQ(w->FirstPageBtn->Enabled(), c.first);
    EXPECT_EQ(w->PriorPageBtn->Enabled(), c.prior);
    EXPECT_EQ(w->NextPageBtn->Enabled(), c.next);
    EXPECT_EQ(w->LastPageBtn->Enabled(), c.last);
    EXPECT_TRUE(w->PrintBtn->Enabled());
    EXPECT_EQ(w->StatusBar->Panels()->Items(0)->Text(),
              u" Page  " + IntToStr(c.page) + u"/" + IntToStr(c.pages) + u"  A4 210 x 297 mm");
    Prev.reset();
    Pump();
  }
}

TEST_F(ViewTest, NavigationAndTheSecondStatusPanel) {
  TzxPrev& p = OnePass(5);
  p.SetStatusBarText(u"月次報告");
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  Press(w->LastPageBtn);
  EXPECT_EQ(p.PageNumber(), 5);
  Press(w->PriorPageBtn);
  EXPECT_EQ(p.PageNumber(), 4);
  EXPECT_EQ(w->StatusBar->Panels()->Items(0)->Text(), u" Page  4/5  A4 210 x 297 mm");
  EXPECT_EQ(w->StatusBar->Panels()->Items(1)->Text(), u"月次報告");
  Press(w->FirstPageBtn);
  EXPECT_EQ(p.PageNumber(), 1);
  // The picture is the page shown, on handles of the window's own: the stored page under the
  // component's working image is not replayed for it.
  const auto* shown = dynamic_cast<const TzxPageImage*>(w->Image1->Picture()->Graphic());
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->Layers().size(), 2u);  // paper and page
  EXPECT_FALSE(shown->Layers()[1]->Empty());
  EXPECT_NE(shown->Layers()[1]->Handle(), p.GetMetaImage(1)->Handle());
}

// The picture's pixels: one buffer across pages and zoom steps, holding only the page shown.
TEST_F(ViewTest, PagesAndZoomStepsAreDrawnIntoOneBufferWithNothingLeftOfThePageBefore) {
  TzxPrev& p = Component();
  p.BeginDoc();
  p.BrushStyle(bsSolid);
  p.BrushColor(clBlack);
  p.FillRect(100, 1000, 100, 1400);  // page 1: top left
  p.NewPage();
  p.BrushStyle(bsSolid);
  p.BrushColor(clBlack);
  p.FillRect(1100, 2000, 1500, 2900);  // page 2: bottom right
  p.EndDoc();
  p.SetFormWidth(900);
  p.SetFormHeight(700);
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  // Dark at the middle of the top-left and of the bottom-right quarter of the picture.
  auto ink = [w] {
    const QImage g = w->Image1->Widget()->grab().toImage();
    auto dark = [&g](double fx, double fy) {
      return qGray(g.pixel(static_cast<int>(g.width() * fx), static_cast<int>(g.height() * fy))) < 100;
    };
    return std::vector<bool>{dark(0.25, 0.25), dark(0.75, 0.75)};
  };
  EXPECT_EQ(ink(), (std::vector<bool>{true, false}));
  const std::uint32_t* buffer = w->Image1->RenderedPixels();
  ASSERT_NE(buffer, nullptr);

  Press(w->NextPageBtn);
  EXPECT_EQ(ink(), (std::vector<bool>{false, true})) << "the first page's block is gone";
  EXPECT_EQ(w->Image1->RenderedPixels(), buffer);
  Press(w->ZoomDownBtn);
  EXPECT_EQ(ink(), (std::vector<bool>{false, true}));
  EXPECT_EQ(w->Image1->RenderedPixels(), buffer);
  Press(w->ZoomUpBtn);
  Press(w->ZoomUpBtn);  // a step beyond the whole page: the room kept takes it
  EXPECT_EQ(ink(), (std::vector<bool>{false, true}));
  EXPECT_EQ(w->Image1->RenderedPixels(), buffer);
  Press(w->PriorPageBtn);
  EXPECT_EQ(ink(), (std::vector<bool>{true, false}));
  EXPECT_EQ(w->Image1->RenderedPixels(), buffer);
}

TEST_F(ViewTest, ButtonsArePackedAfterThePrintButton) {
  struct Case {
    TzxPrevBtnOptions options;
    bool onDemand;
    std::vector<std::pair<TzxPrevBtnOption, int>> lefts;  // the visible buttons, in order
  };
  const Case cases[] = {
      {{boPrintBtn, boCloseBtn}, false, {{boPrintBtn, 5}, {boCloseBtn, 86}}},
      {{boPrintBtn, boFirstPageBtn, boPriorPageBtn, boNextPageBtn, boLastPageBtn, boZoomDownBtn, boZoomUpBtn,
        boPageWholeBtn, boPageWidthBtn, boCloseBtn},
       false,
       {{boPrintBtn, 5},
        {boFirstPageBtn, 86},
        {boPriorPageBtn, 139},
        {boNextPageBtn, 192},
        {boLastPageBtn, 245},
        {boZoomDownBtn, 298},
        {boZoomUpBtn, 351},
        {boPageWholeBtn, 404},
        {boPageWidthBtn, 457},
        {boCloseBtn, 510}}},
      // Printer set-up only for pages drawn on demand.
      {{boPrintBtn, boPrinterSetBtn, boNextPageBtn}, false, {{boPrintBtn, 5}, {boNextPageBtn, 86}}},
      {{boPrintBtn, boPrinterSetBtn, boNextPageBtn}, true, {{boPrintBtn, 5}, {boPrinterSetBtn, 86}, {boNextPageBtn, 167}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    TzxPrev& p = c.onDemand ? OnDemand(2) : OnePass(2);
    p.SetBtnOptions(c.options);
    p.Show();
    TzxPrevForm* w = Window();
    ASSERT_NE(w, nullptr);
    std::size_t next = 0;
    for (int i = boPrintBtn; i <= boCloseBtn; ++i) {
      const auto option = static_cast<TzxPrevBtnOption>(i);
      TSpeedButton* b = w->Button(option);
      const bool listed = next < c.lefts.size() && c.lefts[next].first == option;
      EXPECT_EQ(b->Visible(), listed) << StringToUtf8(b->Name());
      if (listed) {
        EXPECT_EQ(b->Left(), c.lefts[next++].second) << StringToUtf8(b->Name());
      }
    }
    Prev.reset();
    Pump();
  }
}

TEST_F(ViewTest, SizeAndMoveRules) {
  TzxPrev& p = OnePass(1);
  p.SetFormCanMove(false);
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  w->SetBounds(w->Left(), w->Top(), 200, 120);
  EXPECT_EQ(w->Width(), 350);
  EXPECT_EQ(w->Height(), 350);
  // Moving is refused; the other system commands still work.
  EXPECT_FALSE(w->SystemCommand(SC_MOVE, 300, 300));
  EXPECT_FALSE(w->SystemCommand(SC_MOVE | 2, 300, 300));  // the low bits are the frame's
  EXPECT_TRUE(w->SystemCommand(SC_MAXIMIZE));
  EXPECT_EQ(w->WindowState(), wsMaximized);

  // A component that forbids resizing keeps the window's size and drops the size grip.
  p.SetFormCanResize(false);
  const int width = w->Width();
  w->SetBounds(w->Left(), w->Top(), width + 100, w->Height());
  EXPECT_EQ(w->Width(), width);
  EXPECT_FALSE(w->StatusBar->SizeGrip());
}

TEST_F(ViewTest, TheWheelScrollsByAFifthOfItsTurn) {
  TzxPrev& p = OnePass(1);
  p.SetZoomType(ztPageWidth);
  p.Show();
  TzxPrevForm* w = Window();
  ASSERT_NE(w, nullptr);
  TControlScrollBar& bar = *w->ScrollBox1->VertScrollBar();
  bar.SetPosition(100);
  ASSERT_EQ(bar.Position(), 100);
  bool handled = false;
  w->ScrollBox1MouseWheel(w->ScrollBox1, {}, 120, {}, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(bar.Position(), 76);
  w->ScrollBox1MouseWheel(w->ScrollBox1, {}, -124, {}, handled);
  EXPECT_EQ(bar.Position(), 100);  // -124 div 5 is -24
}

// Zooming in, scrolling and zooming out must never leave part of the page where the scroll
// bars cannot reach: every step is checked in the scroll box's own coordinates (picture
// position plus scroll position), and the page point in the middle of the view stays there
// while the page is larger than the view.
TEST_F(ViewTest, ZoomAndScrollKeepEveryPartOfThePageReachable) {
  enum Step { Up, Down, ScrollDown, ScrollRight, ScrollHome };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
  };
  const Case cases[] = {
      {"in, down, out four", {Up, Up, Up, ScrollDown, Up, Down, Down, Down, Down}},
      {"in, down, out to the end", {Up, Up, Up, Up, ScrollDown, ScrollRight, Up, Down, Down, Down, Down, Down, Down, Down}},
      {"in, down, home, out", {Up, Up, Up, Up, ScrollDown, Up, ScrollHome, Down, Down, Down, Down}},
      {"in, right, in, out", {Up, Up, Up, Up, Up, ScrollRight, Up, Down, Down, Down, Down, Down, Down}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TzxPrev& p = OnePass(1);
    TzxPrevForm* w = ShowSampleSize(p);
    ASSERT_NE(w, nullptr);
    TScrollBox& box = *w->ScrollBox1;
    TControlScrollBar& h = *box.HorzScrollBar();
    TControlScrollBar& v = *box.VertScrollBar();
    int stepNo = 0;
    for (Step step : c.Steps) {
      SCOPED_TRACE(++stepNo);
      const TRect before = w->Image1->BoundsRect();
      const double fx = (box.ClientWidth() / 2.0 - before.Left) / before.Width();
      const double fy = (box.ClientHeight() / 2.0 - before.Top) / before.Height();
      switch (step) {
        case Up: Press(w->ZoomUpBtn); break;
        case Down: Press(w->ZoomDownBtn); break;
        case ScrollDown: v.SetPosition(v.Position() + 150); break;
        case ScrollRight: h.SetPosition(h.Position() + 120); break;
        case ScrollHome:
          v.SetPosition(0);
          h.SetPosition(0);
          break;
      }
      Pump(0);
      const TRect r = w->Image1->BoundsRect();
      // In the scroll box's coordinates the picture starts at or after its origin...
      EXPECT_GE(r.Left + h.Position(), 0);
      EXPECT_GE(r.Top + v.Position(), 0);
      // ...and ends inside the range the bars reach (or the client area, when they do not show).
      EXPECT_LE(r.Right + h.Position(), std::max(h.Range(), box.ClientWidth()));
      EXPECT_LE(r.Bottom + v.Position(), std::max(v.Range(), box.ClientHeight()));
      // Frame and shadow follow the picture.
      EXPECT_EQ(w->Shape1->BoundsRect(), Bounds(r.Left - 1, r.Top - 1, r.Width() + 1, r.Height() + 1));
      // The middle of the view shows the same point of the page while the page is larger
      // than the view and not held at an edge.
      if ((step == Up || step == Down) && fy > 0.1 && fy < 0.9 && r.Height() > box.ClientHeight() &&
          v.Position() > 0 && r.Bottom > box.ClientHeight()) {
        const double now = (box.ClientHeight() / 2.0 - r.Top) / r.Height();
        EXPECT_NEAR(now, fy, 0.02);
      }
      if ((step == Up || step == Down) && fx > 0.1 && fx < 0.9 && r.Width() > box.ClientWidth() &&
          h.Position() > 0 && r.Right > box.ClientWidth()) {
        const double now = (box.ClientWidth() / 2.0 - r.Left) / r.Width();
        EXPECT_NEAR(now, fx, 0.02);
      }
    }
    // Back at the top-left of the range: the page's top-left corner is in view.
    v.SetPosition(0);
    h.SetPosition(0);
    EXPECT_GE(w->Image1->Top(), 0);
    EXPECT_GE(w->Image1->Left(), 0);
    EXPECT_LT(w->Image1->Top(), box.ClientHeight());
    p.Close();
    Pump();
  }
}

}  // namespace
}  // namespace window_test

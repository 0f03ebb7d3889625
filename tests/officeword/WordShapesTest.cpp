// Text frames, pictures, lines, boxes, ellipses and arrows, and the view's zoom; checked in the
// saved file.
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/drawing/FillStyle.hpp>
#include <com/sun/star/drawing/LineStyle.hpp>
#include <com/sun/star/drawing/PointSequenceSequence.hpp>
#include <com/sun/star/drawing/PolyPolygonBezierCoords.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/style/LineSpacing.hpp>
#include <com/sun/star/style/ParagraphAdjust.hpp>
#include <com/sun/star/view/XViewSettingsSupplier.hpp>

#include "tests/officeword/WordFixture.h"

using namespace wordtest;

namespace {

// 0.1 mm, as the host gives them, to the points the interface takes.
double Pt(int tenths) { return tenths * 72.0 / 254.0; }

// The office keeps positions, sizes and line widths in twips (1/1440 inch) inside: read back
// from a saved file they are within two hundredths of a millimetre of what was set.
constexpr int kTwipSlack = 2;

// Throws when the shape is no text frame, so a frame that came back from the file as another kind
// of shape fails the test here.
Reference<text::XText> FrameText(const Reference<css::drawing::XShape>& s) {
  Reference<text::XTextFrame> f(s, UNO_QUERY_THROW);
  return f->getText();
}

}  // namespace

// Read through the layer, a frame's text ends with \r even though SetText was given none. The
// office's own getString on the saved file has no such ending, hence the two forms expected here.
TEST_F(WordTest, TextBoxTextIsWrittenAndRead) {
  auto shape = Doc->Shapes()->Item(1);
  EXPECT_EQ(shape->Name(), u"Frame1");
  EXPECT_EQ(shape->TextFrame()->TextRange()->Text(), u"frame text\r");
  shape->TextFrame()->TextRange()->SetText(u"請求書");
  // Looked up again, this time by name, so the new text must be found by another way than the
  // index it was written through.
  EXPECT_EQ(Doc->Shapes()->Item(u"Frame1")->TextFrame()->TextRange()->Text(), u"請求書\r");
  // The form has one shape, so index 2 is the first past the end. It and an unknown name must
  // raise an error, not give an empty shape.
  EXPECT_THROW(Doc->Shapes()->Item(2), EOleError);
  EXPECT_THROW(Doc->Shapes()->Item(u"NoSuchShape"), EOleError);
  auto saved = SavedCopy(".doc");
  auto shapes = ShapesOf(*saved);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(Read(*saved, [&] { return StringToUtf8(FromOU(FrameText(shapes[0])->getString())); }), "請求書");
}

TEST_F(WordTest, TextBoxFormattedLikeTheHostsExtendedCall) {
  // wdfPutTextBoxEx: font name and size, alignment, exact line spacing, then the text.
  auto r = Doc->Shapes()->Item(1)->TextFrame()->TextRange();
  r->Font()->SetName(u"IPAMincho");
  r->Font()->SetSize(14);
  r->ParagraphFormat()->SetAlignment(Word::wdAlignParagraphCenter);
  r->Paragraphs()->SetLineSpacingRule(Word::wdLineSpaceExactly);
  r->Paragraphs()->SetLineSpacing(18);
  // The text comes last, over formatting set while the frame held its old text. The checks below
  // therefore also show that SetText keeps font, alignment and spacing.
  r->SetText(u"御見積書");
  EXPECT_EQ(r->Paragraphs()->LineSpacingRule(), Word::wdLineSpaceExactly);
  EXPECT_NEAR(r->Paragraphs()->LineSpacing(), 18.0, 0.05);

  auto saved = SavedCopy();
  auto shapes = ShapesOf(*saved);
  ASSERT_EQ(shapes.size(), 1u);
  auto t = FrameText(shapes[0]);
  // Only EXPECT checks fit inside: a failing ASSERT returns without a value, which does not
  // compile in a lambda that returns one.
  Read(*saved, [&] {
    EXPECT_EQ(StringToUtf8(FromOU(t->getString())), "御見積書");
    auto cur = t->createTextCursor();
    cur->gotoStart(false);
    // Selects the first character, so that the properties read are those of written text and not
    // of an empty position.
    cur->goRight(1, true);
    Reference<css::beans::XPropertySet> ps(cur, UNO_QUERY_THROW);
    // The office keeps separate fonts for Asian and western text. One SetName must reach both, or
    // mixed text would change its font halfway.
    EXPECT_EQ(FromOU(ps->getPropertyValue("CharFontNameAsian").get<OUString>()), u"IPAMincho");
    EXPECT_EQ(FromOU(ps->getPropertyValue("CharFontName").get<OUString>()), u"IPAMincho");
    EXPECT_FLOAT_EQ(ps->getPropertyValue("CharHeightAsian").get<float>(), 14.0f);
    EXPECT_EQ(ps->getPropertyValue("ParaAdjust").get<sal_Int16>(), static_cast<sal_Int16>(css::style::ParagraphAdjust_CENTER));
    auto ls = ps->getPropertyValue("ParaLineSpacing").get<css::style::LineSpacing>();
    EXPECT_EQ(ls.Mode, 3);  // fixed
    // In hundredths of a millimetre: 18 points are 18 / 72 * 2540 = 635.
    EXPECT_EQ(ls.Height, 635);
    return 0;
  });
}

// The office has no single value for this alignment: it is block adjustment plus block adjustment
// of the last line. Both properties are checked, since the first alone would be ordinary justified
// text.
TEST_F(WordTest, DistributedAlignmentJustifiesTheLastLineToo) {
  auto r = Doc->Shapes()->Item(1)->TextFrame()->TextRange();
  r->ParagraphFormat()->SetAlignment(Word::wdAlignParagraphDistribute);
  EXPECT_EQ(r->ParagraphFormat()->Alignment(), Word::wdAlignParagraphDistribute);
  // An alignment the layer does not take is refused with an error, not replaced by a similar one.
  EXPECT_THROW(r->ParagraphFormat()->SetAlignment(7), EOleError);
  auto saved = SavedCopy();
  auto t = FrameText(ShapesOf(*saved).at(0));
  Read(*saved, [&] {
    Reference<css::beans::XPropertySet> ps(t->createTextCursor(), UNO_QUERY_THROW);
    EXPECT_EQ(ps->getPropertyValue("ParaAdjust").get<sal_Int16>(), static_cast<sal_Int16>(css::style::ParagraphAdjust_BLOCK));
    EXPECT_EQ(ps->getPropertyValue("ParaLastLineAdjust").get<sal_Int16>(), static_cast<sal_Int16>(css::style::ParagraphAdjust_BLOCK));
    return 0;
  });
}

TEST_F(WordTest, BoxesEllipsesLinesAndArrowsInPageUnits) {
  // wdfPutBox with the corners given either way: the same box, 100 x 50 tenths of a mm.
  auto box = Doc->Shapes()->AddShape(Word::wdShapeRectangle, Pt(200), Pt(300), Pt(100), Pt(50));
  box->Line()->SetWeight(Pt(5));
  box->Line()->SetStyle(Word::wdLineSingle);
  box->Line()->SetDashStyle(Word::wdLineRoundDot);
  // The interface holds red in the lowest byte, the office in the highest, so the saved LineColor
  // is expected as 0xFF0000. A missing swap would show as blue.
  box->Line()->ForeColor()->SetRGB(0x0000FF);  // red
  // Full transparency is expected in the file as no fill at all (FillStyle_NONE), not as a
  // transparent colour.
  box->Fill()->SetTransparency(1.0);
  box->SetRelativeVerticalPosition(Word::wdRelativeVerticalPositionPage);
  EXPECT_EQ(box->Line()->DashStyle(), Word::wdLineRoundDot);
  EXPECT_EQ(box->Line()->ForeColor()->RGB(), 0x0000FF);

  auto oval = Doc->Shapes()->AddShape(Word::wdShapeOval, Pt(0), Pt(0), Pt(400), Pt(200));
  oval->Line()->SetDashStyle(Word::wdLineSolid);
  // wdfPutArrow from the lower right to the upper left, with a head at the end only.
  auto arrow = Doc->Shapes()->AddLine(Pt(600), Pt(800), Pt(500), Pt(700));
  arrow->Line()->SetWeight(Pt(3));
  arrow->Line()->SetEndArrowheadStyle(Word::wdArrowheadTriangle);
  EXPECT_EQ(arrow->Line()->BeginArrowheadStyle(), Word::wdArrowheadNone);
  EXPECT_EQ(arrow->Line()->EndArrowheadStyle(), Word::wdArrowheadTriangle);
  // The form's own frame and the three shapes added here.
  EXPECT_EQ(Doc->Shapes()->Count(), 4);
  // The refused kind must leave nothing behind: the saved file is still expected to hold four
  // shapes.
  EXPECT_THROW(Doc->Shapes()->AddShape(42, 0, 0, 10, 10), EOleError);

  auto saved = SavedCopy();
  auto shapes = ShapesOf(*saved);
  ASSERT_EQ(shapes.size(), 4u);
  // Find them by kind, in the order they were added after the frame.
  auto isFrame = [&](const Reference<css::drawing::XShape>& s) { return Reference<text::XTextFrame>(s, UNO_QUERY).is(); };
  // A plain UNO_QUERY gives an empty reference instead of throwing, so it can sort the frame out.
  // What remains is box, oval and arrow, in that order, and the indexes below rely on it.
  std::vector<Reference<css::drawing::XShape>> drawn;
  for (auto& s : shapes)
    if (!isFrame(s)) drawn.push_back(s);
  ASSERT_EQ(drawn.size(), 3u);
  const auto& b = drawn[0];
  // Tenths of a millimetre went in as points and come out as hundredths: Pt(200) is 56.69 points,
  // or 20 mm, read back as 2000.
  EXPECT_NEAR(PropOf<sal_Int32>(*saved, b, "HoriOrientPosition"), 2000, kTwipSlack);
  EXPECT_NEAR(PropOf<sal_Int32>(*saved, b, "VertOrientPosition"), 3000, kTwipSlack);
  EXPECT_EQ(PropOf<sal_Int16>(*saved, b, "VertOrientRelation"), 7);
  // The test sets only the vertical relation; the horizontal one has to come out the same from
  // AddShape alone.
  EXPECT_EQ(PropOf<sal_Int16>(*saved, b, "HoriOrientRelation"), 7);
  EXPECT_NEAR(Read(*saved, [&] { return b->getSize().Width; }), 1000, kTwipSlack);
  EXPECT_NEAR(Read(*saved, [&] { return b->getSize().Height; }), 500, kTwipSlack);
  // Half a millimetre is 28.35 twips. Kept as 28 it reads back as about 49, which is why an exact
  // 50 cannot be asked for.
  EXPECT_NEAR(PropOf<sal_Int32>(*saved, b, "LineWidth"), 50, kTwipSlack);
  EXPECT_EQ(PropOf<sal_Int32>(*saved, b, "LineColor"), 0xFF0000);
  EXPECT_EQ(PropOf<css::drawing::LineStyle>(*saved, b, "LineStyle"), css::drawing::LineStyle_DASH);
  EXPECT_EQ(PropOf<css::drawing::FillStyle>(*saved, b, "FillStyle"), css::drawing::FillStyle_NONE);

  const auto& o = drawn[1];
  EXPECT_NEAR(Read(*saved, [&] { return o->getSize().Width; }), 4000, kTwipSlack);
  EXPECT_EQ(PropOf<css::drawing::LineStyle>(*saved, o, "LineStyle"), css::drawing::LineStyle_SOLID);

  const auto& a = drawn[2];
  // The position is the upper left corner of the line's bounds, whichever way the line was drawn:
  // the smaller of 600 and 500 tenths gives 5000, the smaller of 800 and 700 gives 7000. Here that
  // corner is the line's end, not its beginning.
  EXPECT_NEAR(PropOf<sal_Int32>(*saved, a, "HoriOrientPosition"), 5000, kTwipSlack);
  EXPECT_NEAR(PropOf<sal_Int32>(*saved, a, "VertOrientPosition"), 7000, kTwipSlack);
  EXPECT_NEAR(PropOf<sal_Int32>(*saved, a, "LineWidth"), 30, kTwipSlack);
  // An arrowhead is stored as an outline, so an end without a head has an outline with no
  // polygons.
  EXPECT_EQ(PropOf<css::drawing::PolyPolygonBezierCoords>(*saved, a, "LineStart").Coordinates.getLength(), 0);
  EXPECT_GT(PropOf<css::drawing::PolyPolygonBezierCoords>(*saved, a, "LineEnd").Coordinates.getLength(), 0);
  // The line runs from its beginning (lower right) to its end (upper left).
  auto poly = PropOf<css::drawing::PointSequenceSequence>(*saved, a, "PolyPolygon");
  ASSERT_EQ(poly.getLength(), 1);
  ASSERT_EQ(poly[0].getLength(), 2);
  // Position and size are the same for both directions; only the order of the two points shows
  // that the head sits on the right end.
  EXPECT_GT(poly[0][0].X, poly[0][1].X);
  EXPECT_GT(poly[0][0].Y, poly[0][1].Y);
  EXPECT_NEAR(poly[0][0].X - poly[0][1].X, 1000, kTwipSlack);
}

TEST_F(WordTest, PicturePlacedOnThePage) {
  // wdfPutShape: AddPicture, no wrapping, positions relative to the page.
  auto pic = Doc->Shapes()->AddPicture(Data("red8x4.png"), {}, {}, Pt(150), Pt(250), Pt(400), Pt(200));
  pic->WrapFormat()->SetType(Word::wdWrapNone);
  pic->WrapFormat()->SetSide(Word::wdWrapBoth);
  pic->SetRelativeHorizontalPosition(Word::wdRelativeHorizontalPositionPage);
  pic->SetRelativeVerticalPosition(Word::wdRelativeVerticalPositionPage);
  // The position is given again after the relations have changed, so that these numbers count from
  // the page's edges. The file must show them as 2500 and 1500.
  pic->SetTop(Pt(250));
  pic->SetLeft(Pt(150));
  EXPECT_EQ(pic->Type(), 13);
  EXPECT_EQ(pic->WrapFormat()->Type(), Word::wdWrapNone);
  // A missing file raises an error and must add no shape: the saved copy is expected to hold just
  // the form's frame and this picture.
  EXPECT_THROW(Doc->Shapes()->AddPicture(File("missing.png")), EOleException);

  auto saved = SavedCopy();
  auto shapes = ShapesOf(*saved);
  ASSERT_EQ(shapes.size(), 2u);
  Reference<css::drawing::XShape> p;
  for (auto& s : shapes)
    if (!Reference<text::XTextFrame>(s, UNO_QUERY).is()) p = s;
  ASSERT_TRUE(p.is());
  EXPECT_NEAR(PropOf<sal_Int32>(*saved, p, "HoriOrientPosition"), 1500, kTwipSlack);
  EXPECT_NEAR(PropOf<sal_Int32>(*saved, p, "VertOrientPosition"), 2500, kTwipSlack);
  EXPECT_NEAR(Read(*saved, [&] { return p->getSize().Width; }), 4000, kTwipSlack);
  EXPECT_NEAR(Read(*saved, [&] { return p->getSize().Height; }), 2000, kTwipSlack);
  // The image itself must have come back from the file, not merely an empty frame of the right
  // size.
  EXPECT_TRUE(PropOf<Reference<css::uno::XInterface>>(*saved, p, "Graphic").is());
}

TEST_F(WordTest, ZoomByPercentDialogAndPageFit) {
  // Compares pointers: the window must hand back the very document object that was opened, not a
  // second one for the same file.
  EXPECT_EQ(App.ActiveWindow()->Document(), Doc);
  auto view = App.ActiveWindow()->View();
  view->SetType(Word::wdPrintView);
  EXPECT_EQ(view->Type(), Word::wdPrintView);
  view->Zoom()->SetPercentage(150);
  EXPECT_EQ(view->Zoom()->Percentage(), 150);
  // The zoom dialog by number: ZoomPercent and Execute by name, nothing shown.
  OleVariant dlg = OleVariant(std::static_pointer_cast<TOleDispatch>(App.Dialogs())).Invoke(u"Item", {577});
  dlg.Put(u"ZoomPercent", OleVariant(80));
  dlg.Invoke(u"Execute");
  // The percentage read by name from the application's top, as the host does.
  OleVariant app = App.Application();
  EXPECT_EQ(app.Get(u"ActiveDocument").Get(u"ActiveWindow").Get(u"View").Get(u"Zoom").Get(u"Percentage").AsInteger(), 80);
  // Too small a percentage is refused, not raised to the nearest allowed one. The copy saved below
  // must still carry 80.
  EXPECT_THROW(view->Zoom()->SetPercentage(19), EOleError);
  EXPECT_THROW(App.Dialogs()->Item(1), EOleError);
  // Headless: the dialogs themselves are not shown.
  EXPECT_THROW(App.Dialogs()->Item(Word::wdDialogFilePrint)->Show(0), EOleError);

  {
    auto saved = SavedCopy();
    Read(*saved, [&] {
      // The view belongs to the second connection, which never set a zoom, so the 80 can only have
      // come from the saved file.
      Reference<css::frame::XModel> m(saved->Core().Doc(), UNO_QUERY_THROW);
      Reference<css::view::XViewSettingsSupplier> vs(m->getCurrentController(), UNO_QUERY_THROW);
      EXPECT_EQ(vs->getViewSettings()->getPropertyValue("ZoomValue").get<sal_Int16>(), 80);
      return 0;
    });
  }
  // Set through the document's window and read through the application's: both must lead to the
  // same view.
  Doc->ActiveWindow()->View()->Zoom()->SetPageFit(Word::wdPageFitFullPage);
  EXPECT_EQ(App.ActiveWindow()->View()->Zoom()->PageFit(), Word::wdPageFitFullPage);
  // Replaces the full page fit just set, so the second copy has to carry this later choice.
  App.ActiveWindow()->View()->Zoom()->SetPageFit(Word::wdPageFitBestFit);
  auto saved = SavedCopy();
  Read(*saved, [&] {
    Reference<css::frame::XModel> m(saved->Core().Doc(), UNO_QUERY_THROW);
    Reference<css::view::XViewSettingsSupplier> vs(m->getCurrentController(), UNO_QUERY_THROW);
    EXPECT_EQ(vs->getViewSettings()->getPropertyValue("ZoomType").get<sal_Int16>(), 1);  // page width
    return 0;
  });
}

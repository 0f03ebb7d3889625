// Shapes: the document's drawing objects, text frames and pictures; new pictures, lines,
// boxes, ellipses and text boxes anchored to the page; their text, lines, fills and wrapping.
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/DashStyle.hpp>
#include <com/sun/star/drawing/FillStyle.hpp>
#include <com/sun/star/drawing/LineDash.hpp>
#include <com/sun/star/drawing/LineStyle.hpp>
#include <com/sun/star/drawing/PointSequenceSequence.hpp>
#include <com/sun/star/drawing/PolyPolygonBezierCoords.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/HoriOrientation.hpp>
#include <com/sun/star/text/TextContentAnchorType.hpp>
#include <com/sun/star/text/VertOrientation.hpp>
#include <com/sun/star/text/WrapTextMode.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextFrame.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <cmath>
#include <filesystem>

#include "platform/base/Rounding.h"
#include "platform/officeserver/WordUnits.h"
#include "platform/officeserver/detail/WordImpl.h"

namespace officeserver::detail::word {

namespace units = ::Word::units;
using css::drawing::XShape;

namespace {

// The text document's one draw page (its supplier interface is marked deprecated in favour of
// the multi-page one, which text documents do not have).
Reference<css::drawing::XDrawPage> DrawPage(const Ctx& c) {
  Reference<css::drawing::XDrawPageSupplier> dps(c->Doc, UNO_QUERY_THROW);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return dps->getDrawPage();
#pragma GCC diagnostic pop
}

// Answers false for an object that offers no XServiceInfo, so callers can ask about any shape
// without testing for the interface first.
bool Supports(const Reference<css::uno::XInterface>& x, const char* service) {
  Reference<css::lang::XServiceInfo> si(x, UNO_QUERY);
  return si.is() && si->supportsService(OUString::createFromAscii(service));
}
// Decided by exclusion: text frames, pictures and embedded objects of the text document also offer
// XShape, but they are text contents and not drawing objects. Whatever is none of these three
// counts as drawn.
bool IsDrawShape(const Reference<XShape>& s) {
  return !Supports(s, "com.sun.star.text.TextFrame") && !Supports(s, "com.sun.star.text.TextGraphicObject") &&
         !Supports(s, "com.sun.star.text.TextEmbeddedObject");
}

// A triangle arrowhead, the size of the office's own "Arrow" marker.
css::drawing::PolyPolygonBezierCoords Triangle() {
  // One closed outline: the tip at (10, 0), the two base corners at y = 30, and the tip again. The
  // flags must match the points one to one, and NORMAL marks them as plain corners without curves.
  css::drawing::PolyPolygonBezierCoords p;
  const css::awt::Point pts[] = {css::awt::Point(10, 0), css::awt::Point(0, 30), css::awt::Point(20, 30),
                                 css::awt::Point(10, 0)};
  Sequence<css::drawing::PolygonFlags> flags(4);
  for (auto& f : flags) f = css::drawing::PolygonFlags_NORMAL;
  p.Coordinates = Sequence<Sequence<css::awt::Point>>(1);
  p.Coordinates.getArray()[0] = Sequence<css::awt::Point>(pts, 4);
  p.Flags = Sequence<Sequence<css::drawing::PolygonFlags>>(1);
  p.Flags.getArray()[0] = flags;
  return p;
}

// One colour property of a shape, read and written in place. The same class serves lines and
// fills; the property name given at construction tells which.
class ColorFormatImpl : public Word::ColorFormat {
 public:
  ColorFormatImpl(Ctx c, Reference<XShape> s, const char* prop) : C(std::move(c)), S(std::move(s)), P(prop) {}
  Ctx C;
  Reference<XShape> S;
  // The pointer is kept, not the characters, so the name must outlive this object. The callers
  // pass string literals.
  const char* P;
  int RGB() override {
    return C->Call(u"ColorFormat.RGB", [&] { return units::OfficeColorToRgb(GetInt(S, P)); });
  }
  void SetRGB(int rgb) override {
    C->Call(u"ColorFormat.RGB", [&] { SetProp(S, P, Any(static_cast<sal_Int32>(units::RgbToOfficeColor(rgb)))); });
  }
};

// The outline of a drawing shape. The methods that touch the shape call CheckDraw first, so frames
// and pictures are refused with a clear message. ForeColor hands the shape on to a ColorFormatImpl
// for "LineColor".
class LineFormatImpl : public Word::LineFormat {
 public:
  LineFormatImpl(Ctx c, Reference<XShape> s) : C(std::move(c)), S(std::move(s)) {}
  Ctx C;
  Reference<XShape> S;
  // Remembered in this object only: SetStyle does not write it to the shape, and a new
  // LineFormatImpl starts again with a single line.
  int LineStyleValue = Word::wdLineSingle;

  void CheckDraw() {
    if (!IsDrawShape(S)) Fail(u"Only drawing shapes have a line format here.");
  }
  double Weight() override {
    return C->Call(u"LineFormat.Weight", [&] {
      CheckDraw();
      return units::HmmToPoints(GetInt(S, "LineWidth"));
    });
  }
  void SetWeight(double points) override {
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    // The lambda below stores hundredths of a millimetre: 72 points become 2540.
    if (!(points >= 0 && points <= 1584)) Fail(u"The line weight is out of range.");
    C->Call(u"LineFormat.Weight", [&] {
      CheckDraw();
      SetProp(S, "LineWidth", Any(static_cast<sal_Int32>(units::PointsToHmm(points))));
    });
  }
  int DashStyle() override {
    return C->Call(u"LineFormat.DashStyle", [&] {
      CheckDraw();
      const auto style = GetProp(S, "LineStyle").get<css::drawing::LineStyle>();
      // Whatever is not dashed reads as solid, and that includes a line that is not drawn at all;
      // Visible tells those two apart.
      if (style != css::drawing::LineStyle_DASH) return static_cast<int>(Word::wdLineSolid);
      const auto dash = GetProp(S, "LineDash").get<css::drawing::LineDash>();
      const bool round = dash.Style == css::drawing::DashStyle_ROUND || dash.Style == css::drawing::DashStyle_ROUNDRELATIVE;
      return units::DashToDashStyle(2, round, dash.Dashes == 0);
    });
  }
  // Translates the style to the office's two properties: LineStyle says that the line is dashed,
  // LineDash holds the pattern. An unknown style is refused before the shape is changed.
  void SetDashStyle(int style) override {
    auto d = units::ToDash(style);
    if (!d) Fail(u"Unknown dash style: " + IntToStr(style));
    C->Call(u"LineFormat.DashStyle", [&] {
      CheckDraw();
      // A solid line needs only the style; the stored dash pattern stays on the shape, unused.
      if (d->LineStyle == 1) {
        SetProp(S, "LineStyle", Any(css::drawing::LineStyle_SOLID));
        return;
      }
      css::drawing::LineDash dash;
      dash.Style = d->RoundDots ? css::drawing::DashStyle_ROUNDRELATIVE : css::drawing::DashStyle_RECTRELATIVE;
      // Relative lengths: percent of the line width, so dots stay round at every weight.
      dash.Dots = 1;
      dash.DotLen = d->Dotted ? 100 : 300;
      dash.Dashes = 0;
      dash.DashLen = 0;
      dash.Distance = 200;
      SetProp(S, "LineDash", Any(dash));
      SetProp(S, "LineStyle", Any(css::drawing::LineStyle_DASH));
    });
  }
  int Style() override { return LineStyleValue; }
  void SetStyle(int style) override {
    // The office draws single lines only: every style draws as one line of the weight.
    if (style < 1 || style > 5) Fail(u"Unknown line style: " + IntToStr(style));
    LineStyleValue = style;
  }
  Word::ColorFormatPtr ForeColor() override { return std::make_shared<ColorFormatImpl>(C, S, "LineColor"); }
  // Tells only whether the line end has a marker: any outline with points reads as a triangle,
  // also one that was not set here.
  int Arrow(const char* prop) {
    return C->Call(u"LineFormat.Arrowhead", [&] {
      CheckDraw();
      auto p = GetProp(S, prop).get<css::drawing::PolyPolygonBezierCoords>();
      return p.Coordinates.getLength() > 0 ? static_cast<int>(Word::wdArrowheadTriangle)
                                           : static_cast<int>(Word::wdArrowheadNone);
    });
  }
  // Serves both ends of the line, each with its own pair of properties for outline and width.
  // Setting none writes an empty outline, which Arrow reads back as no arrowhead; the width is
  // left alone.
  void SetArrow(const char* prop, const char* widthProp, int style) {
    if (style != Word::wdArrowheadNone && style != Word::wdArrowheadTriangle)
      Fail(u"Unknown arrowhead style: " + IntToStr(style));
    C->Call(u"LineFormat.Arrowhead", [&] {
      CheckDraw();
      if (style == Word::wdArrowheadNone) {
        SetProp(S, prop, Any(css::drawing::PolyPolygonBezierCoords()));
        return;
      }
      SetProp(S, prop, Any(Triangle()));
      // Three times the line, at least 2 mm: visible at any weight.
      const int w = std::max(200, 3 * GetInt(S, "LineWidth"));
      SetProp(S, widthProp, Any(static_cast<sal_Int32>(w)));
    });
  }
  int BeginArrowheadStyle() override { return Arrow("LineStart"); }
  void SetBeginArrowheadStyle(int style) override { SetArrow("LineStart", "LineStartWidth", style); }
  int EndArrowheadStyle() override { return Arrow("LineEnd"); }
  void SetEndArrowheadStyle(int style) override { SetArrow("LineEnd", "LineEndWidth", style); }
  bool Visible() override {
    return C->Call(u"LineFormat.Visible", [&] {
      CheckDraw();
      return GetProp(S, "LineStyle").get<css::drawing::LineStyle>() != css::drawing::LineStyle_NONE;
    });
  }
  void SetVisible(bool on) override {
    C->Call(u"LineFormat.Visible", [&] {
      CheckDraw();
      SetProp(S, "LineStyle", Any(on ? css::drawing::LineStyle_SOLID : css::drawing::LineStyle_NONE));
    });
  }
};

// The fill of a shape, where no fill and full transparency are treated as the same thing.
// Transparency and Visible therefore affect each other, as both work through the FillStyle
// property.
class FillFormatImpl : public Word::FillFormat {
 public:
  FillFormatImpl(Ctx c, Reference<XShape> s) : C(std::move(c)), S(std::move(s)) {}
  Ctx C;
  Reference<XShape> S;
  double Transparency() override {
    return C->Call(u"FillFormat.Transparency", [&] {
      // A shape without a fill reports 1.0 whatever percentage is stored, which matches what
      // SetTransparency does for 1.0.
      if (GetProp(S, "FillStyle").get<css::drawing::FillStyle>() == css::drawing::FillStyle_NONE) return 1.0;
      return GetInt(S, "FillTransparence") / 100.0;
    });
  }
  void SetTransparency(double t) override {
    if (!(t >= 0 && t <= 1)) Fail(u"The transparency is between 0 and 1.");
    C->Call(u"FillFormat.Transparency", [&] {
      if (t >= 1.0) {
        // Fully transparent: no fill at all, so that the text shows and clicks go through.
        SetProp(S, "FillStyle", Any(css::drawing::FillStyle_NONE));
        SetProp(S, "FillTransparence", Any(static_cast<sal_Int16>(100)));
        return;
      }
      // Any value below 1 turns the fill on, also where there was none, since a percentage has no
      // effect without a fill. A transparency of 0.25 is stored as 25.
      SetProp(S, "FillStyle", Any(css::drawing::FillStyle_SOLID));
      SetProp(S, "FillTransparence", Any(static_cast<sal_Int16>(Roundoff(t * 100))));
    });
  }
  Word::ColorFormatPtr ForeColor() override { return std::make_shared<ColorFormatImpl>(C, S, "FillColor"); }
  bool Visible() override {
    return C->Call(u"FillFormat.Visible", [&] {
      return GetProp(S, "FillStyle").get<css::drawing::FillStyle>() != css::drawing::FillStyle_NONE;
    });
  }
  void SetVisible(bool on) override {
    C->Call(u"FillFormat.Visible", [&] {
      SetProp(S, "FillStyle", Any(on ? css::drawing::FillStyle_SOLID : css::drawing::FillStyle_NONE));
    });
  }
};

// How text flows around a shape. The office spreads this over several properties, so Current reads
// them together into one type and one side, and Apply writes a type and side back. The setters
// read first in order to keep the half they do not change.
class WrapFormatImpl : public Word::WrapFormat {
 public:
  WrapFormatImpl(Ctx c, Reference<XShape> s) : C(std::move(c)), S(std::move(s)) {}
  Ctx C;
  Reference<XShape> S;
  // Returns the wrap type and puts the side into side, which is an output only.
  int Current(int& side) {
    const int surround = static_cast<int>(GetProp(S, "Surround").get<text::WrapTextMode>());
    // The values that hold if a property cannot be read: no contour, and in front of the text. The
    // error is dropped, so the type is still worked out from the rest.
    bool contour = false, opaque = true;
    try {
      contour = GetProp(S, "SurroundContour").get<bool>();
      opaque = GetProp(S, "Opaque").get<bool>();
    } catch (const css::uno::Exception&) {
    }
    // An inline shape is known by its anchor and not by its wrap mode, as it stands in the text
    // like a character.
    const bool isInline = GetProp(S, "AnchorType").get<text::TextContentAnchorType>() == text::TextContentAnchorType_AS_CHARACTER;
    side = surround == 4 ? Word::wdWrapLeft : surround == 5 ? Word::wdWrapRight : surround == 3 ? Word::wdWrapLargest : Word::wdWrapBoth;
    return units::WrapType(surround, contour, !opaque, isInline);
  }
  void Apply(int type, int side) {
    auto w = units::ToWrap(type, side);
    if (!w) Fail(u"Unknown wrap type or side.");
    // An inline shape takes only the anchor; its wrap mode is left as it was, so the function ends
    // here.
    if (w->Inline) {
      SetProp(S, "AnchorType", Any(text::TextContentAnchorType_AS_CHARACTER));
      return;
    }
    SetProp(S, "Surround", Any(static_cast<text::WrapTextMode>(w->Surround)));
    // A shape that refuses these two properties keeps the wrap mode set above. If the first one
    // fails, the second is not tried.
    try {
      SetProp(S, "SurroundContour", Any(w->Contour));
      SetProp(S, "Opaque", Any(!w->Background));
    } catch (const css::uno::Exception&) {
    }
  }
  int Type() override {
    return C->Call(u"WrapFormat.Type", [&] {
      int side = 0;
      return Current(side);
    });
  }
  void SetType(int type) override {
    C->Call(u"WrapFormat.Type", [&] {
      int side = 0;
      // Called for the side alone, so that changing the type does not reset the side to a default.
      Current(side);
      Apply(type, side);
    });
  }
  int Side() override {
    return C->Call(u"WrapFormat.Side", [&] {
      int side = 0;
      Current(side);
      return side;
    });
  }
  void SetSide(int side) override {
    C->Call(u"WrapFormat.Side", [&] {
      int dummy = 0;
      const int type = Current(dummy);
      // The side matters to wrapping around the shape; other wraps keep their mode.
      if (type == Word::wdWrapSquare || type == Word::wdWrapTight || type == Word::wdWrapThrough)
        Apply(type, side);
      else if (!units::ToWrap(Word::wdWrapSquare, side))
        Fail(u"Unknown wrap side: " + IntToStr(side));
    });
  }
};

class TextFrameImpl : public Word::TextFrame {
 public:
  TextFrameImpl(Ctx c, Reference<XShape> s) : C(std::move(c)), S(std::move(s)) {}
  Ctx C;
  Reference<XShape> S;
  // Finds the text in three places, in this order: the shape's own frame, an attached text box,
  // then the drawing shape itself. The order matters because a shape with a text box can offer a
  // text of its own as well, and that one must not be taken first.
  Reference<text::XText> Text() {
    Reference<text::XTextFrame> f(S, UNO_QUERY);
    if (f.is()) return f->getText();
    // A drawing shape with a text box attached (what a frame becomes after some round trips)
    // keeps the text in the frame.
    try {
      // An error on reading this property is taken to mean that there is no attached box, and the
      // search goes on with the shape's own text.
      Reference<text::XTextFrame> box(GetProp(S, "TextBoxContent"), UNO_QUERY);
      if (box.is()) return box->getText();
    } catch (const css::uno::Exception&) {
    }
    Reference<text::XText> t(S, UNO_QUERY);
    if (!t.is()) Fail(u"The shape has no text frame.");
    return t;
  }
  Word::RangePtr TextRange() override {
    return C->Call(u"TextFrame.TextRange", [&] { return MakeStoryRange(C, Text(), u'\r'); });
  }
  bool HasText() override {
    return C->Call(u"TextFrame.HasText", [&] { return Text()->getString().getLength() > 0; });
  }
};

// A thin wrapper that holds a reference to the office's shape and reads or writes it directly, so
// several wrappers of one shape see the same state. The text, wrap, line and fill objects are
// created anew on each request and share that reference.
class ShapeImpl : public Word::Shape {
 public:
  ShapeImpl(Ctx c, Reference<XShape> s) : C(std::move(c)), S(std::move(s)) {}
  Ctx C;
  Reference<XShape> S;
  String Name() override {
    return C->Call(u"Shape.Name", [&] {
      Reference<css::container::XNamed> n(S, UNO_QUERY);
      return n.is() ? FromOU(n->getName()) : String();
    });
  }
  int Type() override {
    // The tests go from the specific to the general, and the first that fits decides. The TextBox
    // property comes last because it matters only for shapes none of the services has settled; a
    // shape without that property falls through to the final value.
    return C->Call(u"Shape.Type", [&] {
      if (Supports(S, "com.sun.star.text.TextFrame")) return 17;
      if (Supports(S, "com.sun.star.text.TextGraphicObject") || Supports(S, "com.sun.star.drawing.GraphicObjectShape"))
        return 13;
      if (Supports(S, "com.sun.star.drawing.LineShape")) return 9;
      // A text shape, or a drawing shape carrying a text frame: what a text box becomes in
      // some file formats.
      if (Supports(S, "com.sun.star.drawing.TextShape")) return 17;
      try {
        if (GetProp(S, "TextBox").get<bool>()) return 17;
      } catch (const css::uno::Exception&) {
      }
      return 1;
    });
  }
  Word::TextFramePtr TextFrame() override { return std::make_shared<TextFrameImpl>(C, S); }
  Word::WrapFormatPtr WrapFormat() override { return std::make_shared<WrapFormatImpl>(C, S); }
  Word::LineFormatPtr Line() override { return std::make_shared<LineFormatImpl>(C, S); }
  Word::FillFormatPtr Fill() override { return std::make_shared<FillFormatImpl>(C, S); }
  int RelativeHorizontalPosition() override {
    return C->Call(u"Shape.RelativeHorizontalPosition", [&] { return units::HorizontalPosition(GetInt(S, "HoriOrientRelation")); });
  }
  void SetRelativeHorizontalPosition(int rel) override {
    auto r = units::HorizontalRelation(rel);
    if (!r) Fail(u"Unknown relative position: " + IntToStr(rel));
    C->Call(u"Shape.RelativeHorizontalPosition", [&] { SetProp(S, "HoriOrientRelation", Any(static_cast<sal_Int16>(*r))); });
  }
  int RelativeVerticalPosition() override {
    return C->Call(u"Shape.RelativeVerticalPosition", [&] { return units::VerticalPosition(GetInt(S, "VertOrientRelation")); });
  }
  void SetRelativeVerticalPosition(int rel) override {
    auto r = units::VerticalRelation(rel);
    if (!r) Fail(u"Unknown relative position: " + IntToStr(rel));
    C->Call(u"Shape.RelativeVerticalPosition", [&] { SetProp(S, "VertOrientRelation", Any(static_cast<sal_Int16>(*r))); });
  }
  double Left() override {
    return C->Call(u"Shape.Left", [&] { return units::HmmToPoints(GetInt(S, "HoriOrientPosition")); });
  }
  void SetLeft(double points) override {
    C->Call(u"Shape.Left", [&] {
      // The office uses the explicit position only when the orientation is NONE; with an alignment
      // such as centred it works out the position itself and the number would have no effect.
      // SetTop does the same for the vertical direction.
      SetProp(S, "HoriOrient", Any(text::HoriOrientation::NONE));
      SetProp(S, "HoriOrientPosition", Any(static_cast<sal_Int32>(units::PointsToHmm(points))));
    });
  }
  double Top() override {
    return C->Call(u"Shape.Top", [&] { return units::HmmToPoints(GetInt(S, "VertOrientPosition")); });
  }
  void SetTop(double points) override {
    C->Call(u"Shape.Top", [&] {
      SetProp(S, "VertOrient", Any(text::VertOrientation::NONE));
      SetProp(S, "VertOrientPosition", Any(static_cast<sal_Int32>(units::PointsToHmm(points))));
    });
  }
  double Width() override {
    return C->Call(u"Shape.Width", [&] { return units::HmmToPoints(S->getSize().Width); });
  }
  void SetWidth(double points) override {
    C->Call(u"Shape.Width", [&] {
      // Width and height can only be set together, so the present size is read and one side of it
      // changed. SetHeight works the same way.
      auto sz = S->getSize();
      sz.Width = units::PointsToHmm(points);
      S->setSize(sz);
    });
  }
  double Height() override {
    return C->Call(u"Shape.Height", [&] { return units::HmmToPoints(S->getSize().Height); });
  }
  void SetHeight(double points) override {
    C->Call(u"Shape.Height", [&] {
      auto sz = S->getSize();
      sz.Height = units::PointsToHmm(points);
      S->setSize(sz);
    });
  }
  void Delete() override {
    C->Call(u"Shape.Delete", [&] {
      // Takes the shape off the draw page. This object still holds its reference, but the shape is
      // no longer part of the document.
      DrawPage(C)->remove(S);
    });
  }
  void Select() override {
    C->Call(u"Shape.Select", [&] {
      Reference<css::view::XSelectionSupplier> sel(C->Controller(), UNO_QUERY_THROW);
      sel->select(Any(S));
    });
  }
};

// The collection is the draw page itself: nothing is cached, so counts and positions can change
// whenever a shape is added or removed. The Add methods share one pattern: create the object, size
// it, put it into the document, then let PlaceOnPage set the anchor and position.
class ShapesImpl : public Word::Shapes {
 public:
  explicit ShapesImpl(Ctx c) : C(std::move(c)) {}
  Ctx C;
  Reference<css::drawing::XDrawPage> Page() { return DrawPage(C); }
  int Count() override {
    return C->Call(u"Shapes.Count", [&] { return Page()->getCount(); });
  }
  // A string is taken as a name and anything else as a 1-based number, so "2" looks for a shape of
  // that name and not for the second one. Where several shapes share a name, the first on the page
  // is returned.
  Word::ShapePtr Item(const OleVariant& index) override {
    return C->Call(u"Shapes.Item", [&]() -> Word::ShapePtr {
      auto page = Page();
      if (index.VarType() == varOleStr) {
        const OUString name = ToOU(index.AsString());
        for (sal_Int32 i = 0; i < page->getCount(); ++i) {
          Reference<XShape> s(page->getByIndex(i), UNO_QUERY);
          Reference<css::container::XNamed> n(s, UNO_QUERY);
          if (n.is() && n->getName() == name) return std::make_shared<ShapeImpl>(C, s);
        }
        Fail(u"The requested member of the collection does not exist: " + index.AsString());
      }
      const int i = index.AsInteger();
      if (!units::ValidIndex(i, page->getCount())) FailIndex(u"Shapes", i);
      // The caller counts from 1 and the page from 0: index 1 reads element 0.
      return std::make_shared<ShapeImpl>(C, Reference<XShape>(page->getByIndex(i - 1), UNO_QUERY_THROW));
    });
  }

  // The page new shapes go on: the one the selection is on.
  sal_Int16 CurrentPage() {
    try {
      Reference<text::XPageCursor> pc(C->ViewCursor(), UNO_QUERY_THROW);
      return std::max<sal_Int16>(pc->getPage(), 1);
    } catch (const css::uno::RuntimeException&) {
      // Must come before the general handler, since RuntimeException derives from Exception and
      // would otherwise end up as page 1. UNO reports a lost connection to the office this way,
      // and that must reach the caller.
      throw;
    } catch (const css::uno::Exception&) {
      return 1;
    }
  }
  // Anchors a shape (already on the draw page) to the current page at (left, top) of it.
  void PlaceOnPage(const Reference<XShape>& s, int leftHmm, int topHmm) {
    SetProp(s, "AnchorType", Any(text::TextContentAnchorType_AT_PAGE));
    SetProp(s, "AnchorPageNo", Any(CurrentPage()));
    // The orientation NONE in both directions makes the explicit positions below count.
    SetProp(s, "HoriOrient", Any(text::HoriOrientation::NONE));
    SetProp(s, "HoriOrientRelation", Any(static_cast<sal_Int16>(7)));
    SetProp(s, "HoriOrientPosition", Any(static_cast<sal_Int32>(leftHmm)));
    SetProp(s, "VertOrient", Any(text::VertOrientation::NONE));
    SetProp(s, "VertOrientRelation", Any(static_cast<sal_Int16>(7)));
    SetProp(s, "VertOrientPosition", Any(static_cast<sal_Int32>(topHmm)));
  }
  Reference<XShape> NewDrawShape(const char* service) {
    // The document is the factory for its own shapes. The new shape belongs to no page until the
    // caller adds it.
    Reference<css::lang::XMultiServiceFactory> fac(C->Doc, UNO_QUERY_THROW);
    return Reference<XShape>(fac->createInstance(OUString::createFromAscii(service)), UNO_QUERY_THROW);
  }

  Word::ShapePtr AddShape(int Type, double Left, double Top, double Width, double Height, const OleVariant&) override {
    const char* service = nullptr;
    if (Type == Word::wdShapeRectangle || Type == Word::wdShapeRoundedRectangle)
      service = "com.sun.star.drawing.RectangleShape";
    else if (Type == Word::wdShapeOval)
      service = "com.sun.star.drawing.EllipseShape";
    else
      Fail(u"This shape type is not supported: " + IntToStr(Type));
    // Refuses NaN as well as negative sizes; zero is allowed.
    if (!(Width >= 0 && Height >= 0)) Fail(u"A shape's width and height are not negative.");
    return C->Call(u"Shapes.AddShape", [&]() -> Word::ShapePtr {
      auto s = NewDrawShape(service);
      s->setSize(css::awt::Size(units::PointsToHmm(Width), units::PointsToHmm(Height)));
      Page()->add(s);
      PlaceOnPage(s, units::PointsToHmm(Left), units::PointsToHmm(Top));
      SetProp(s, "Surround", Any(text::WrapTextMode_THROUGH));
      // The corner radius is a sixth of the shorter side: a shape of 3000 by 1200 gets 200. It is
      // taken from the size the shape has now, and does not follow later changes of size.
      if (Type == Word::wdShapeRoundedRectangle)
        SetProp(s, "CornerRadius", Any(static_cast<sal_Int32>(std::min(s->getSize().Width, s->getSize().Height) / 6)));
      return std::make_shared<ShapeImpl>(C, s);
    });
  }

  Word::ShapePtr AddLine(double BeginX, double BeginY, double EndX, double EndY, const OleVariant&) override {
    return C->Call(u"Shapes.AddLine", [&]() -> Word::ShapePtr {
      const int bx = units::PointsToHmm(BeginX), by = units::PointsToHmm(BeginY);
      const int ex = units::PointsToHmm(EndX), ey = units::PointsToHmm(EndY);
      // The top left corner of the box around both points, whichever way the line runs. A line
      // from (1000, 500) to (200, 900) has its corner at (200, 500).
      const int left = std::min(bx, ex), top = std::min(by, ey);
      auto s = NewDrawShape("com.sun.star.drawing.LineShape");
      // The line keeps its direction: its first point is the beginning.
      const css::awt::Point pts[] = {css::awt::Point(bx - left, by - top), css::awt::Point(ex - left, ey - top)};
      css::drawing::PointSequenceSequence poly(1);
      poly.getArray()[0] = Sequence<css::awt::Point>(pts, 2);
      SetProp(s, "PolyPolygon", Any(poly));
      Page()->add(s);
      // Added to the page the line gets a default size; its points keep their direction.
      s->setSize(css::awt::Size(std::abs(ex - bx), std::abs(ey - by)));
      PlaceOnPage(s, left, top);
      SetProp(s, "Surround", Any(text::WrapTextMode_THROUGH));
      return std::make_shared<ShapeImpl>(C, s);
    });
  }

  Word::ShapePtr AddTextbox(int /*Orientation*/, double Left, double Top, double Width, double Height,
                            const OleVariant&) override {
    return C->Call(u"Shapes.AddTextbox", [&]() -> Word::ShapePtr {
      Reference<css::lang::XMultiServiceFactory> fac(C->Doc, UNO_QUERY_THROW);
      // A text box is made as a text frame and not as a drawing shape, so it enters the document
      // through insertTextContent instead of being added to the draw page.
      Reference<text::XTextContent> frame(fac->createInstance("com.sun.star.text.TextFrame"), UNO_QUERY_THROW);
      Reference<XShape> s(frame, UNO_QUERY_THROW);
      s->setSize(css::awt::Size(units::PointsToHmm(Width), units::PointsToHmm(Height)));
      // The page anchor is set before the insertion, so that the frame does not go in with its
      // default anchor to a paragraph. The start of the body given below is then only a formal
      // place.
      SetProp(frame, "AnchorType", Any(text::TextContentAnchorType_AT_PAGE));
      SetProp(frame, "AnchorPageNo", Any(CurrentPage()));
      auto body = C->Doc->getText();
      body->insertTextContent(body->getStart(), frame, false);
      PlaceOnPage(s, units::PointsToHmm(Left), units::PointsToHmm(Top));
      return std::make_shared<ShapeImpl>(C, s);
    });
  }

  Word::ShapePtr AddPicture(const String& FileName, const OleVariant& LinkToFile, const OleVariant&,
                            const OleVariant& Left, const OleVariant& Top, const OleVariant& Width,
                            const OleVariant& Height, const OleVariant&) override {
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::is_regular_file(std::filesystem::path(StringToUtf8(FileName)), ec))
      throw EOleException(u"The picture file does not exist: " + FileName, STG_E_FILENOTFOUND, u"harbor.officeserver");
    if (BoolArg(LinkToFile, false)) Fail(u"Linked pictures are not supported.");
    return C->Call(u"Shapes.AddPicture", [&]() -> Word::ShapePtr {
      auto provider = css::graphic::GraphicProvider::create(C->Core->Instance()->Context());
      const css::beans::PropertyValue url = Prop("URL", Any(PathToUrl(FileName)));
      Sequence<css::beans::PropertyValue> media(&url, 1);
      auto graphic = provider->queryGraphic(media);
      // The provider can answer with an empty reference instead of an exception, so the result has
      // to be tested.
      if (!graphic.is()) Fail(u"The picture cannot be read: " + FileName);
      // The picture's own size, from its properties (1/100 mm, or pixels at 96 dpi).
      css::awt::Size natural(2540, 2540);
      try {
        auto gp = Props(graphic);
        auto hmm = gp->getPropertyValue("Size100thMM").get<css::awt::Size>();
        if (hmm.Width > 0 && hmm.Height > 0) {
          natural = hmm;
        } else {
          auto px = gp->getPropertyValue("SizePixel").get<css::awt::Size>();
          // One inch is 2540 hundredths of a millimetre, so 96 pixels give 2540. The division is
          // of whole numbers and rounds down: 100 pixels give 2645.
          if (px.Width > 0 && px.Height > 0) natural = css::awt::Size(px.Width * 2540 / 96, px.Height * 2540 / 96);
        }
      } catch (const css::uno::Exception&) {
      }
      Reference<css::lang::XMultiServiceFactory> fac(C->Doc, UNO_QUERY_THROW);
      Reference<text::XTextContent> pic(fac->createInstance("com.sun.star.text.TextGraphicObject"), UNO_QUERY_THROW);
      SetProp(pic, "Graphic", Any(graphic));
      SetProp(pic, "AnchorType", Any(text::TextContentAnchorType_AT_PAGE));
      SetProp(pic, "AnchorPageNo", Any(CurrentPage()));
      Reference<XShape> s(pic, UNO_QUERY_THROW);
      // Each side falls back to the natural size by itself. With only a width given, the height
      // stays the natural one and is not scaled along.
      const int w = Width.IsEmpty() ? natural.Width : units::PointsToHmm(Width.AsDouble());
      const int h = Height.IsEmpty() ? natural.Height : units::PointsToHmm(Height.AsDouble());
      s->setSize(css::awt::Size(w, h));
      auto body = C->Doc->getText();
      body->insertTextContent(body->getStart(), pic, false);
      // A position left out counts as 0, so a picture without Left and Top goes to the origin of
      // the current page.
      PlaceOnPage(s, units::PointsToHmm(DblArg(Left, 0)), units::PointsToHmm(DblArg(Top, 0)));
      return std::make_shared<ShapeImpl>(C, s);
    });
  }
};

}  // namespace

Word::ShapesPtr MakeShapes(const Ctx& c) { return std::make_shared<ShapesImpl>(c); }

}  // namespace officeserver::detail::word

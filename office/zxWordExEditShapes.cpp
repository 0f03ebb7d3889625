// Text boxes, pictures and drawn lines, boxes, ellipses and arrows of the open document, page
// jumps and inserting another file. Positions and sizes come in 0.1 mm and go to the office
// in points, relative to the page.
#include "office/zxWordEx.h"
#include "office/zxWordExEditRules.h"

using namespace zxwordex;

// Item holds either a number or a name, and Shapes looks the box up accordingly; the two public
// forms differ in nothing else. False means no open document or a failing office call, and
// wdfShape stays on the box once it was found.
bool TzxWordFormEx::PutTextBoxIn(const OleVariant& Item, const String& StrText) {
  if (!FwdfFileOpened || !FwdfWordDoc) return false;
  try {
    FwdfShape = FwdfWordDoc->Shapes()->Item(Item);
    FwdfShape->TextFrame()->TextRange()->SetText(StrText);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool TzxWordFormEx::wdfPutTextBox(int Item, const String& StrText) { return PutTextBoxIn(OleVariant(Item), StrText); }
bool TzxWordFormEx::wdfPutTextBoxSP(const String& Item, const String& StrText) {
  return PutTextBoxIn(OleVariant(Item), StrText);
}

// Failure shows in two ways: a box that cannot be found returns false, while an error during
// formatting is thrown. By then part of the formatting may already be applied.
bool TzxWordFormEx::PutTextBoxExIn(const OleVariant& Item, int LineSpace, int FontSize, const String& FontName,
                                   int Alignment, const String& StrText) {
  if (!FwdfFileOpened || !FwdfWordDoc) return false;
  try {
    FwdfShape = FwdfWordDoc->Shapes()->Item(Item);
  } catch (const Exception&) {
    return false;
  }
  // From here on the office's complaints reach the caller.
  const Word::RangePtr text = FwdfShape->TextFrame()->TextRange();
  // The formatting is put on the existing range first, and the text set last takes it over.
  text->Font()->SetName(FontName);
  // FontSize and LineSpace go to the office as they are, in points, unlike the 0.1 mm sizes of the
  // drawing methods.
  text->Font()->SetSize(FontSize);
  text->ParagraphFormat()->SetAlignment(TextBoxAlignment(Alignment));
  // The exact rule makes the spacing that follows a fixed line height, whatever the font size.
  text->Paragraphs()->SetLineSpacingRule(Word::wdLineSpaceExactly);
  text->Paragraphs()->SetLineSpacing(LineSpace);
  text->SetText(StrText);
  return true;
}

bool TzxWordFormEx::wdfPutTextBoxEx(int Item, int LineSpace, int FontSize, const String& FontName, int Alignment,
                                    const String& StrText) {
  return PutTextBoxExIn(OleVariant(Item), LineSpace, FontSize, FontName, Alignment, StrText);
}
bool TzxWordFormEx::wdfPutTextBoxExSP(const String& Item, int LineSpace, int FontSize, const String& FontName,
                                      int Alignment, const String& StrText) {
  return PutTextBoxExIn(OleVariant(Item), LineSpace, FontSize, FontName, Alignment, StrText);
}

// An empty result can mean no document, no such box or a box without text; the caller cannot tell
// these apart.
String TzxWordFormEx::TextBoxTextOf(const OleVariant& Item) {
  String result;
  if (!FwdfFileOpened || !FwdfWordDoc) return result;
  try {
    FwdfShape = FwdfWordDoc->Shapes()->Item(Item);
    result = FwdfShape->TextFrame()->TextRange()->Text();
    if (!result.empty()) result.pop_back();  // the closing paragraph mark
  } catch (const Exception&) {
  }
  return result;
}

String TzxWordFormEx::wdfGetTextBoxText(int Item) { return TextBoxTextOf(OleVariant(Item)); }
String TzxWordFormEx::wdfGetTextBoxTextSP(const String& Item) { return TextBoxTextOf(OleVariant(Item)); }

bool TzxWordFormEx::wdfPutShape(int Left, int Top, int Width, int Height, const String& FileName) {
  if (!FwdfFileOpened || !FwdfWordDoc) return false;
  const double k = kPointsPerTenthMm;
  try {
    // The two empty arguments leave linking and saving with the document to the office's defaults.
    // A Left of 254 arrives as 72 points.
    FwdfShape = FwdfWordDoc->Shapes()->AddPicture(FileName, {}, {}, Left * k, Top * k, Width * k, Height * k);
    // Without wrapping, the picture does not push the text of the page aside.
    FwdfShape->WrapFormat()->SetType(Word::wdWrapNone);
    FwdfShape->WrapFormat()->SetSide(Word::wdWrapBoth);
    FwdfShape->SetRelativeHorizontalPosition(Word::wdRelativeHorizontalPositionPage);
    FwdfShape->SetRelativeVerticalPosition(Word::wdRelativeVerticalPositionPage);
    // The position is set again because the numbers given to AddPicture were counted from the
    // office's default reference. Only after the switch to the page do they mean distances from
    // the page's edges.
    FwdfShape->SetTop(Top * k);
    FwdfShape->SetLeft(Left * k);
    FwdfShape->SetRelativeVerticalPosition(Word::wdRelativeVerticalPositionPage);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Draws the outline for wdfPutBox and wdfPutCircle, which differ just in the shape type. Office
// errors are not caught and reach the caller.
void TzxWordFormEx::PutBoxShape(int type, int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle,
                                TColor Color) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  // The corners may come in either order; the office gets a left-top corner with a width and
  // height.
  const PointBox b = NormalisedBox(Xb, Xe, Yb, Ye);
  FwdfShape = FwdfWordDoc->Shapes()->AddShape(type, b.Left, b.Top, b.Width, b.Height);
  const Word::LineFormatPtr line = FwdfShape->Line();
  // The line width is in 0.1 mm too: 5 becomes about 1.42 points.
  line->SetWeight(LineWidth * kPointsPerTenthMm);
  line->SetStyle(Word::wdLineSingle);
  line->SetDashStyle(DashStyleOf(LineStyle));
  line->ForeColor()->SetRGB(RgbOf(Color));
  // Full transparency leaves an outline through which the text beneath stays visible.
  FwdfShape->Fill()->SetTransparency(1.0);
  FwdfShape->SetRelativeVerticalPosition(Word::wdRelativeVerticalPositionPage);
}

void TzxWordFormEx::wdfPutBox(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color) {
  PutBoxShape(Word::wdShapeRectangle, Xb, Xe, Yb, Ye, LineWidth, LineStyle, Color);
}

void TzxWordFormEx::wdfPutCircle(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color) {
  PutBoxShape(Word::wdShapeOval, Xb, Xe, Yb, Ye, LineWidth, LineStyle, Color);
}

// Does not test for an open document, so a caller has to do that first, as wdfPutLine and
// wdfPutArrow do. The end points are passed on unsorted, unlike a box's corners: their order
// decides the line's slope and which end is its beginning.
void TzxWordFormEx::PutLineShape(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color) {
  const double k = kPointsPerTenthMm;
  FwdfShape = FwdfWordDoc->Shapes()->AddLine(Xb * k, Yb * k, Xe * k, Ye * k);
  const Word::LineFormatPtr line = FwdfShape->Line();
  line->SetWeight(LineWidth * k);
  line->SetDashStyle(DashStyleOf(LineStyle));
  line->SetStyle(Word::wdLineSingle);
  line->ForeColor()->SetRGB(RgbOf(Color));
  FwdfShape->SetRelativeVerticalPosition(Word::wdRelativeVerticalPositionPage);
}

void TzxWordFormEx::wdfPutLine(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  PutLineShape(Xb, Xe, Yb, Ye, LineWidth, LineStyle, Color);
}

void TzxWordFormEx::wdfPutArrow(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color,
                                bool BeginArrow, bool EndArrow) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  PutLineShape(Xb, Xe, Yb, Ye, LineWidth, LineStyle, Color);
  // PutLineShape has left the new line in wdfShape. The beginning is the point (Xb, Yb), the end
  // (Xe, Ye).
  if (BeginArrow) FwdfShape->Line()->SetBeginArrowheadStyle(Word::wdArrowheadTriangle);
  if (EndArrow) FwdfShape->Line()->SetEndArrowheadStyle(Word::wdArrowheadTriangle);
}

void TzxWordFormEx::wdfJumpPage(int PageNo) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  // Page 1 is reached through the predefined bookmark, which puts the selection at the very start;
  // other pages go by absolute number.
  if (PageNo == 1)
    FwdfWordDoc->Bookmarks()->Item(u"\\StartOfDoc")->Select();
  else
    FwdfWordApp->Selection()->GoTo(static_cast<int>(Word::wdGoToPage), static_cast<int>(Word::wdGoToAbsolute),
                                   PageNo);
}

void TzxWordFormEx::wdfInsertFile(const String& FileName, int InsertType) {
  if (!FwdfFileOpened || !FwdfWordDoc) return;
  int type = 0;
  // An unknown InsertType does not cancel the insertion: the empty variant leaves the kind of
  // break to the office, whose default is a page break.
  const OleVariant breakType = BreakTypeOf(InsertType, type) ? OleVariant(type) : OleVariant();
  const Word::SelectionPtr sel = FwdfWordApp->ActiveWindow()->Selection();
  // The break goes in at the selection, which then stands behind it, so the file's content follows
  // the break. Errors from either call reach the caller.
  sel->InsertBreak(breakType);
  sel->InsertFile(FileName);
}

/*
 * Translates between Word's constants, units and text conventions and the numbers the office's API
 * uses. The functions keep no state, and most come in pairs, one for each direction. Towards the
 * office, an unknown constant gives an empty optional, so the caller can tell it from a real
 * value; on the way back, an unknown office value falls to a default constant. Some pairs lose
 * detail, because several constants share one office value. The last part converts table cell
 * names and line ends.
 */
#include "platform/officeserver/WordUnits.h"

#include <cmath>

#include "platform/base/Rounding.h"
#include "platform/officeserver/WordConstants.h"

namespace Word::units {

namespace {
// com.sun.star.style.ParagraphAdjust
constexpr int kLeft = 0, kRight = 1, kBlock = 2, kCenter = 3;
// com.sun.star.style.LineSpacingMode
constexpr int kProp = 0, kMinimum = 1, kFix = 3;
// com.sun.star.view.DocumentZoomType
constexpr int kOptimal = 0, kPageWidth = 1, kEntirePage = 2, kByValue = 3, kPageWidthExact = 4;
// com.sun.star.drawing.LineStyle
constexpr int kSolid = 1, kDash = 2;
// com.sun.star.text.WrapTextMode
constexpr int kWrapNone = 0, kWrapThrough = 1, kWrapParallel = 2, kWrapDynamic = 3, kWrapLeft = 4, kWrapRight = 5;
// com.sun.star.text.RelOrientation
constexpr int kRelFrame = 0, kRelPageFrame = 7, kRelPagePrintArea = 8;
}  // namespace

// An inch is 72 points or 2540 hundredths of a millimetre, so 36 points give 1270. Rounding to
// whole units means a round trip can be slightly off: 12 points become 423, which reads back as
// about 11.99.
int PointsToHmm(double points) { return Roundoff(points * 2540.0 / 72.0); }
double HmmToPoints(int hmm) { return hmm * 72.0 / 2540.0; }

bool ValidIndex(int oneBased, int count) { return oneBased >= 1 && oneBased <= count; }

// Swaps the first and third bytes, since red is lowest on one side and highest on the other:
// 0x332211 becomes 0x112233. Bits above the lower 24 are dropped.
std::int32_t RgbToOfficeColor(std::int32_t rgb) {
  const std::int32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  return (r << 16) | (g << 8) | b;
}
std::int32_t OfficeColorToRgb(std::int32_t color) {
  const std::int32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  return r | (g << 8) | (b << 16);
}

// The second value is the adjustment of a paragraph's last line. It alone separates justified from
// distributed text, as both use block for the other lines.
std::optional<ParaAdjust> AlignmentToParaAdjust(int wdAlignment) {
  switch (wdAlignment) {
    case wdAlignParagraphLeft: return ParaAdjust{kLeft, kLeft};
    case wdAlignParagraphCenter: return ParaAdjust{kCenter, kLeft};
    case wdAlignParagraphRight: return ParaAdjust{kRight, kLeft};
    case wdAlignParagraphJustify: return ParaAdjust{kBlock, kLeft};
    case wdAlignParagraphDistribute: return ParaAdjust{kBlock, kBlock};
    default: return std::nullopt;
  }
}

// The last line is looked at only for block text; for the other adjustments it makes no
// difference.
int ParaAdjustToAlignment(int adjust, int lastLine) {
  switch (adjust) {
    case kRight: return wdAlignParagraphRight;
    case kCenter: return wdAlignParagraphCenter;
    case kBlock: return lastLine == kBlock ? wdAlignParagraphDistribute : wdAlignParagraphJustify;
    default: return wdAlignParagraphLeft;
  }
}

// The unit of the height depends on the mode: percent for proportional spacing, hundredths of a
// millimetre for the other two. The points are ignored for single, one-and-a-half and double. A
// multiple that is zero, negative or not a number gives no result.
std::optional<LineSpacing> ToLineSpacing(int wdRule, double points) {
  switch (wdRule) {
    case wdLineSpaceSingle: return LineSpacing{kProp, 100};
    case wdLineSpace1pt5: return LineSpacing{kProp, 150};
    case wdLineSpaceDouble: return LineSpacing{kProp, 200};
    case wdLineSpaceAtLeast: return LineSpacing{kMinimum, PointsToHmm(points)};
    case wdLineSpaceExactly: return LineSpacing{kFix, PointsToHmm(points)};
    case wdLineSpaceMultiple:
      // Multiples are given in points of a 12-point line: 24 is double spacing.
      if (!(points > 0)) return std::nullopt;
      // 18 points give 150 percent; 14 points give 116.67, rounded to 117.
      return LineSpacing{kProp, Roundoff(points / 12.0 * 100.0)};
    default: return std::nullopt;
  }
}

// Works from the stored spacing alone, so a multiple of 18 points, stored as 150 percent, is
// reported as one-and-a-half.
int LineSpacingRule(const LineSpacing& s) {
  if (s.Mode == kFix) return wdLineSpaceExactly;
  if (s.Mode == kMinimum) return wdLineSpaceAtLeast;
  if (s.Mode == kProp) {
    if (s.Height == 100) return wdLineSpaceSingle;
    if (s.Height == 150) return wdLineSpace1pt5;
    if (s.Height == 200) return wdLineSpaceDouble;
    return wdLineSpaceMultiple;
  }
  return wdLineSpaceAtLeast;  // leading: the closest rule
}

// Proportional spacing goes back to points of a 12-point line, so 150 percent gives 18. Other
// heights are lengths and are converted as such.
double LineSpacingPoints(const LineSpacing& s) {
  if (s.Mode == kProp) return s.Height * 12.0 / 100.0;
  return HmmToPoints(s.Height);
}

std::optional<int> PageFitToZoomType(int wdPageFit) {
  switch (wdPageFit) {
    case wdPageFitNone: return kByValue;
    case wdPageFitFullPage: return kEntirePage;
    case wdPageFitBestFit: return kPageWidth;
    case wdPageFitTextFit: return kOptimal;
    default: return std::nullopt;
  }
}

// Both page-width types read back as best fit, though PageFitToZoomType only ever produces the
// first. By-value and unknown types mean no fit.
int ZoomTypeToPageFit(int zoomType) {
  switch (zoomType) {
    case kEntirePage: return wdPageFitFullPage;
    case kPageWidth:
    case kPageWidthExact: return wdPageFitBestFit;
    case kOptimal: return wdPageFitTextFit;
    default: return wdPageFitNone;
  }
}

std::optional<bool> ViewTypeIsWebLayout(int wdViewType) {
  switch (wdViewType) {
    case wdWebView: return true;
    // Normal, outline and print preview have no view of their own in the office's embedded
    // frame: they show the print layout.
    case wdNormalView:
    case wdOutlineView:
    case wdPrintView:
    case wdPrintPreview: return false;
    default: return std::nullopt;
  }
}

std::optional<BreakKind> ToBreakKind(int wdBreakType) {
  switch (wdBreakType) {
    case wdPageBreak:
    case wdSectionBreakNextPage:
    case wdSectionBreakEvenPage:
    // The even and odd page variants become an ordinary page break; which side the page falls on
    // is not kept.
    case wdSectionBreakOddPage: return BreakKind::PageBefore;
    case wdColumnBreak: return BreakKind::ColumnBefore;
    case wdLineBreak: return BreakKind::LineBreak;
    // The office has no section that starts on the same page: a new paragraph is the
    // closest, and the inserted text follows on the same page.
    case wdSectionBreakContinuous: return BreakKind::ParagraphOnly;
    default: return std::nullopt;
  }
}

// The values are line style, round dots and dotted, in the order DashToDashStyle takes them, so
// the four styles handled here survive a round trip.
std::optional<Dash> ToDash(int wdDashStyle) {
  switch (wdDashStyle) {
    case wdLineSolid: return Dash{kSolid, false, false};
    case wdLineSquareDot: return Dash{kDash, false, true};
    case wdLineRoundDot: return Dash{kDash, true, true};
    case wdLineDash: return Dash{kDash, false, false};
    default: return std::nullopt;
  }
}

// The round flag counts only for dotted lines; a dashed line that is not dotted reads as a plain
// dash whatever the flag says.
int DashToDashStyle(int lineStyle, bool roundDots, bool dotted) {
  if (lineStyle != kDash) return wdLineSolid;
  if (!dotted) return wdLineDash;
  return roundDots ? wdLineRoundDot : wdLineSquareDot;
}

// The values are the wrap mode, contour, background and inline anchor, as WrapType reads them. The
// side is checked first, so an unknown side gives no result even for types such as inline or
// top-and-bottom that do not use it.
std::optional<Wrap> ToWrap(int wdWrapType, int wdWrapSide) {
  int sideMode = kWrapParallel;
  switch (wdWrapSide) {
    case wdWrapBoth: sideMode = kWrapParallel; break;
    case wdWrapLeft: sideMode = kWrapLeft; break;
    case wdWrapRight: sideMode = kWrapRight; break;
    case wdWrapLargest: sideMode = kWrapDynamic; break;
    default: return std::nullopt;
  }
  switch (wdWrapType) {
    case wdWrapSquare: return Wrap{sideMode, false, false, false};
    case wdWrapTight:
    case wdWrapThrough: return Wrap{sideMode, true, false, false};
    case wdWrapNone: return Wrap{kWrapThrough, false, false, false};
    case wdWrapTopBottom: return Wrap{kWrapNone, false, false, false};
    case wdWrapBehind: return Wrap{kWrapThrough, false, true, false};
    case wdWrapInline: return Wrap{kWrapNone, false, false, true};
    default: return std::nullopt;
  }
}

// The inline test has to come first, because ToWrap gives inline the same mode as top-and-bottom.
// Tight and through are both stored as a contour, so through reads back as tight.
int WrapType(int surround, bool contour, bool background, bool inlineAnchor) {
  if (inlineAnchor) return wdWrapInline;
  if (surround == kWrapThrough) return background ? wdWrapBehind : wdWrapNone;
  if (surround == kWrapNone) return wdWrapTopBottom;
  return contour ? wdWrapTight : wdWrapSquare;
}

// The frame orientation stands for the column here and for the paragraph in VerticalRelation.
std::optional<int> HorizontalRelation(int rel) {
  switch (rel) {
    case wdRelativeHorizontalPositionPage: return kRelPageFrame;
    case wdRelativeHorizontalPositionMargin: return kRelPagePrintArea;
    case wdRelativeHorizontalPositionColumn: return kRelFrame;
    default: return std::nullopt;
  }
}
std::optional<int> VerticalRelation(int rel) {
  switch (rel) {
    case wdRelativeVerticalPositionPage: return kRelPageFrame;
    case wdRelativeVerticalPositionMargin: return kRelPagePrintArea;
    case wdRelativeVerticalPositionParagraph: return kRelFrame;
    default: return std::nullopt;
  }
}
// Any orientation other than the two page ones reads as the column, or as the paragraph in
// VerticalPosition.
int HorizontalPosition(int relOrientation) {
  if (relOrientation == kRelPageFrame) return wdRelativeHorizontalPositionPage;
  if (relOrientation == kRelPagePrintArea) return wdRelativeHorizontalPositionMargin;
  return wdRelativeHorizontalPositionColumn;
}
int VerticalPosition(int relOrientation) {
  if (relOrientation == kRelPageFrame) return wdRelativeVerticalPositionPage;
  if (relOrientation == kRelPagePrintArea) return wdRelativeVerticalPositionMargin;
  return wdRelativeVerticalPositionParagraph;
}

namespace {
// Gives 0 to 25 for capitals, 26 to 51 for small letters and -1 for anything else, which is what
// ends the letter loop in ParseCellName.
int LetterValue(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return 26 + (c - u'a');
  return -1;
}
char16_t LetterOf(int v) { return v < 26 ? static_cast<char16_t>(u'A' + v) : static_cast<char16_t>(u'a' + v - 26); }
}  // namespace

// Reads column letters, then a row number of at least 1. Letters count in base 52 without a zero:
// A is 1, z is 52 and AA is 1 * 52 + 1 = 53. Anything after a dot is ignored, so "B3.1.2" gives
// row 3, column 2. The outputs are set only on success.
bool ParseCellName(std::u16string_view name, int& row, int& column) {
  std::size_t i = 0;
  long col = 0;
  while (i < name.size() && LetterValue(name[i]) >= 0) {
    col = col * 52 + LetterValue(name[i]) + 1;
    // Checked after each letter, so a long run of letters is rejected before the number can
    // overflow; the row limit below does the same for digits.
    if (col > 100000) return false;
    ++i;
  }
  // Rejects a name with no letters and one that ends before any digit.
  if (i == 0 || i == name.size()) return false;
  long r = 0;
  std::size_t digits = 0;
  while (i < name.size() && name[i] >= u'0' && name[i] <= u'9') {
    r = r * 10 + (name[i] - u'0');
    if (r > 10000000) return false;
    ++i;
    ++digits;
  }
  if (digits == 0 || r < 1) return false;
  if (i < name.size() && name[i] != u'.') return false;
  row = static_cast<int>(r);
  column = static_cast<int>(col);
  return true;
}

String CellName(int row, int column) {
  String letters;
  // Builds the letters from the right. Subtracting 1 makes up for the missing zero digit: 53 gives
  // A, then (53 - 1) / 52 = 1 gives another A, while 52 gives z and stops. A column below 1 yields
  // no letters.
  for (int c = column; c > 0; c = (c - 1) / 52) letters.insert(letters.begin(), LetterOf((c - 1) % 52));
  return letters + IntToStr(row);
}

String FromOfficeText(std::u16string_view text) {
  String out(text);
  // Replaces one character by one, so the length and all positions in the text stay the same.
  for (auto& c : out)
    if (c == u'\n') c = u'\r';
  return out;
}

// Paragraph ends become a single carriage return, whether they came as CR, LF or the two together;
// a vertical tab becomes the office's line break, LF. The result can be shorter than the input.
String ToOfficeText(std::u16string_view text) {
  String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      out += u'\r';
      // Skips the LF of a CR LF pair; otherwise the pair would give two paragraph ends.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += u'\r';
    } else if (c == u'\v') {
      out += u'\n';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace Word::units

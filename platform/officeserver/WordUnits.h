#pragma once
// Translations between the word processor's automation interface (points, 1-based indices,
// the wd* codes of WordConstants.h, colours as red + green * 256 + blue * 65536) and the office's
// own (1/100 mm, 0-based indices, its enumerations, colours as 0xRRGGBB). Pure functions: the
// object model calls them on every member, and they are tested on their own.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/String.h"

namespace Word::units {

// Points (1/72 inch) to 1/100 mm, rounded half away from zero; and back.
int PointsToHmm(double points);
double HmmToPoints(int hmm);

// Whether a 1-based index of the described interface names one of count items.
bool ValidIndex(int oneBased, int count);

// Colour values: the interface's (red in the low byte) and the office's (0xRRGGBB).
std::int32_t RgbToOfficeColor(std::int32_t rgb);
std::int32_t OfficeColorToRgb(std::int32_t color);

// Paragraph alignment. The office keeps the last line's adjustment apart; distributed text is
// justified on every line, the last included.
struct ParaAdjust {
  int Adjust;    // com.sun.star.style.ParagraphAdjust
  int LastLine;  // ParaLastLineAdjust, same values
};
// Unknown alignments raise nothing here: the caller refuses them (nullopt).
std::optional<ParaAdjust> AlignmentToParaAdjust(int wdAlignment);
int ParaAdjustToAlignment(int adjust, int lastLine);

// Line spacing: the rule and the spacing in points to the office's mode and height
// (a percentage for proportional modes, 1/100 mm otherwise).
struct LineSpacing {
  int Mode;    // com.sun.star.style.LineSpacingMode
  int Height;
};
std::optional<LineSpacing> ToLineSpacing(int wdRule, double points);
// The rule the office's spacing corresponds to, and the spacing in points (12 points for
// single spacing, as the described interface reports it).
int LineSpacingRule(const LineSpacing& s);
double LineSpacingPoints(const LineSpacing& s);

// View.Zoom.PageFit to com.sun.star.view.DocumentZoomType and back.
std::optional<int> PageFitToZoomType(int wdPageFit);
int ZoomTypeToPageFit(int zoomType);
// The zoom percentages the office's view accepts.
constexpr int MinZoomPercent = 20;
constexpr int MaxZoomPercent = 600;

// Window.View.Type: true when the view type means the office's web layout.
std::optional<bool> ViewTypeIsWebLayout(int wdViewType);

// Break types: what InsertBreak puts at the insertion point.
enum class BreakKind { PageBefore, ColumnBefore, LineBreak, ParagraphOnly };
std::optional<BreakKind> ToBreakKind(int wdBreakType);

// Line dash styles: the office's line style (com.sun.star.drawing.LineStyle) and, for dashed
// lines, whether the dots are round.
struct Dash {
  int LineStyle;  // SOLID or DASH
  bool RoundDots;
  bool Dotted;    // dots only (no dashes)
};
std::optional<Dash> ToDash(int wdDashStyle);
int DashToDashStyle(int lineStyle, bool roundDots, bool dotted);

// Wrapping: the office's com.sun.star.text.WrapTextMode for a wrap type and side, whether the
// object goes into the background, and whether the text follows its contour.
struct Wrap {
  int Surround;
  bool Contour;
  bool Background;
  bool Inline;
};
std::optional<Wrap> ToWrap(int wdWrapType, int wdWrapSide);
int WrapType(int surround, bool contour, bool background, bool inlineAnchor);

// Relative positions to com.sun.star.text.RelOrientation of a page-anchored object.
std::optional<int> HorizontalRelation(int wdRelativeHorizontalPosition);
std::optional<int> VerticalRelation(int wdRelativeVerticalPosition);
int HorizontalPosition(int relOrientation);
int VerticalPosition(int relOrientation);

// Cell names of the office's tables: "B3" is column 2, row 3 (1-based). Columns run A..Z,
// a..z, then two letters. Names of split cells ("A1.1.1") give the position of their top
// cell. False for anything else.
bool ParseCellName(std::u16string_view name, int& row, int& column);
String CellName(int row, int column);

// Text as the described interface shows it: paragraphs end in CR, line breaks are VT. The
// office reads both as LF; it writes CR as a paragraph and LF as a line break. ToOfficeText
// maps CR LF and CR to CR and VT to LF; a lone LF, which callers mean as a new line, becomes a
// paragraph too.
String FromOfficeText(std::u16string_view text);
String ToOfficeText(std::u16string_view text);

}  // namespace Word::units

#pragma once
// Line fitting for wrapped Japanese text. Characters are measured in a 4096-unit reference
// font on the screen context, so where a line breaks does not depend on the output device;
// the advances come back in dots of the caller's resolution.
//
// Kinsoku: an opening bracket must not end a line and a closing bracket or a full stop must
// not begin one. A line gives up such a tail to the next line, or else takes such a head from
// it, but never more than KinsokuCnt characters at a time (0: no adjustment).
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/base/Set.h"
#include "platform/base/String.h"
#include "platform/base/StringList.h"
#include "platform/gdi/GdiTypes.h"

enum TFormatOption { foJustify, foEven, foRight, foCenter, foKerning };
using TFormatOptions = Set<TFormatOption>;
// Entry k: the advance from character k to character k + 1 (ExtTextOutW's spacing array).
using TDXArray = std::vector<int>;

// Characters a line must not start with, and those it must not end with.
inline constexpr std::u16string_view LineStartProhibited = u")]}.,\uFF63\uFF09\uFF3D\uFF5D\uFF0E\uFF0C\u300D\u3002\u3001";
inline constexpr std::u16string_view LineEndProhibited = u"([{\uFF62\uFF08\uFF3B\uFF5B\u300C";

// U+0020 and the ideographic space U+3000.
bool IsSpaceChar(char16_t C);
// A line may end after a space or after any code unit from 256 up.
bool IsBreakChar(char16_t C);
bool IsLineStartProhibited(char16_t C);
bool IsLineEndProhibited(char16_t C);

// Lays out the first line of S. Height (the font's em height) and Width (the room for the
// line) are in twips at Resolution dots per inch; Font gives face, weight and style (its size
// does not matter). Count: the characters on the line; DX: their Count advances; Offset: the
// alignment shift (both in dots); Rest: the text after the break, without the spaces the
// break swallowed. A non-empty S always puts at least one character on the line. Rest may be
// the same object as S.
void FitTextLine(const String& S, HFONT Font, int Resolution, double Height, double Width,
                 TFormatOptions Options, int& Offset, int& Count, TDXArray& DX, String& Rest);

// The line is Line[0, Count). Takes the run of line-end prohibited characters off its end (at
// most KinsokuCnt, never the first character) and returns it; Count shrinks by its length.
String TakeLineEndRun(std::u16string_view Line, int& Count, int KinsokuCnt);
// Returns the run of line-start prohibited characters at the front of Rest (at most
// KinsokuCnt); Count grows by its length. Rest is not changed.
String TakeLineStartRun(std::u16string_view Rest, int& Count, int KinsokuCnt);

// Width of a piece of text on the output canvas, in dots.
using TTextWidth = std::function<int(std::u16string_view)>;

// One line as it is drawn.
struct TWrappedLine {
  String Text;      // the characters drawn
  int Offset = 0;   // alignment shift, dots
  TDXArray DX;      // one advance per character of Text
  String Rest;      // the text the next line starts from
  String Dropped;   // the break spaces the line swallowed
  String Tail;      // line-end prohibited characters handed on to Rest
  int Pulled = 0;   // line-start prohibited characters taken from the next line
};

// FitTextLine followed by the kinsoku adjustment: a tail handed on widens the line's gaps by
// its width, a head taken on narrows them by its width, so the line keeps its measure.
// TextWidth measures the moved characters on the output canvas.
TWrappedLine WrapLine(const String& S, HFONT Font, int Resolution, double Height, double Width,
                      TFormatOptions Options, int KinsokuCnt, const TTextWidth& TextWidth);

// Spreads Shift dots over the first Gaps advances: Shift div Gaps each, then one more (or one
// less) on the first |Shift mod Gaps| of them. Nothing when Gaps < 1.
void SpreadOverGaps(TDXArray& DX, int Gaps, int Shift);

// Fills a column with the paragraphs of SL (one per entry) while the row's top, RowH x row,
// stays within Avail; Draw gets each drawn line with its row number. An empty paragraph is an
// empty row. Paragraphs drawn completely are removed from SL; when the column is full the one
// in progress is replaced by what was not drawn. Returns the number of rows used. The lines
// Draw gets carry no Rest: a paragraph is laid out in place, at a cost in proportion to what
// is drawn, however long it is.
using TDrawWrappedLine = std::function<void(int Row, const TWrappedLine& Line)>;
int WrapColumn(TStringList& SL, HFONT Font, int Resolution, double Height, double Width,
               TFormatOptions Options, int RowH, int Avail, int KinsokuCnt, const TTextWidth& TextWidth,
               const TDrawWrappedLine& Draw);

// Text placed character by character: justified across a box, justified down a box in
// vertical writing, one character to a cell, turned or condensed text, and wrapped text in
// columns with the line-break rules of Japanese. All positions are page units.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/base/StringList.h"
#include "platform/gdi/Gdi.h"
#include "preview/TextUtils.h"
#include "preview/zxPrev.h"

namespace {

// Glyphs are condensed only when the box is narrower than this share of the text.
constexpr double kCompressBelow = 0.85;

int ClampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The page font's logical description, as its handle carries it (a width written into it
// included).
LOGFONTW PageLog(TCanvas& c) {
  LOGFONTW lf{};
  if (GetObjectW(c.Font()->Handle(), static_cast<int>(sizeof lf), &lf) != static_cast<int>(sizeof lf)) lf = c.Font()->LogFont();
  lf.lfHeight = c.Font()->Height();
  lf.lfQuality = ANTIALIASED_QUALITY;
  return lf;
}

int AverageCharWidth(TCanvas& c) {
  c.RequiredState({TCanvas::csHandleValid, TCanvas::csFontValid});
  TEXTMETRICW tm;
  return GetTextMetricsW(c.Handle(), &tm) ? tm.tmAveCharWidth : 0;
}

// A font derived from the page font, selected for the lifetime of the object and deleted
// after it; the page font is selected back on every path. The canvas keeps believing its own
// font is selected, so its text primitive draws with this one meanwhile.
class TemporaryFont {
 public:
  TemporaryFont(TCanvas& c, const LOGFONTW& lf) {
    c.RequiredState({TCanvas::csHandleValid, TCanvas::csFontValid, TCanvas::csBrushValid});
    FDC = c.Handle();
    FFont = CreateFontIndirectW(&lf);
    FOld = SelectObject(FDC, FFont);
  }
  ~TemporaryFont() {
    if (FOld) SelectObject(FDC, FOld);
    DeleteObject(FFont);
  }
  TemporaryFont(const TemporaryFont&) = delete;
  TemporaryFont& operator=(const TemporaryFont&) = delete;

  int Width(std::u16string_view s) const {
    SIZE sz{};
    GetTextExtentPoint32W(FDC, s.data(), static_cast<int>(s.size()), &sz);
    return sz.cx;
  }

 private:
  HDC FDC = nullptr;
  HFONT FFont = nullptr;
  HGDIOBJ FOld = nullptr;
};

// Spreads the spare room over the gaps: gap each, and the first |rem| gaps one more (or one
// less), so that the last character ends at the far edge.
struct Spacing {
  long long Gap = 0, Rem = 0;
  Spacing(long long spare, long long gaps) : Gap(spare / gaps), Rem(spare % gaps) {}
  long long Next() {
    long long step = Gap;
    if (Rem > 0) {
      ++step;
      --Rem;
    } else if (Rem < 0) {
      --step;
      ++Rem;
    }
    return step;
  }
};

void DrawChar(TCanvas& c, long long x, long long y, char16_t ch) {
  SetBkMode(c.Handle(), TRANSPARENT);
  c.TextOut(ClampInt(x), ClampInt(y), String(1, ch));
}

}  // namespace

void TCustomzxPrev::TextRectJust(int X1, int X2, int Y1, int Y2, const String& Text) {
  const long long n = static_cast<long long>(Text.size());
  if (n <= 1) {
    TextRectCC(X1, X2, Y1, Y2, Text);
    return;
  }
  TCanvas& c = PageCanvas();
  const TSize ext = c.TextExtent(Text);
  const long long y = Roundoff(std::fabs(static_cast<double>(Y1) + Y2) / 2 - ext.cy / 2.0);
  const long long boxW = std::llabs(static_cast<long long>(X2) - X1);
  int scale = 100;
  if (boxW < Round(ext.cx * kCompressBelow)) scale = Roundoff(static_cast<double>(boxW) / ext.cx * 100);
  LOGFONTW lf = PageLog(c);
  lf.lfWidth = Roundoff(AverageCharWidth(c) * scale / 100.0);
  TemporaryFont font(c, lf);
  SetTextAlign(c.Handle(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
  Spacing spacing(boxW - font.Width(Text), n - 1);
  long long x = std::min(X1, X2);
  for (char16_t ch : Text) {
    DrawChar(c, x, y, ch);
    x += font.Width(std::u16string_view(&ch, 1)) + spacing.Next();
  }
}

void TCustomzxPrev::TextRectJustTate(int X1, int X2, int Y1, int Y2, const String& Text) {
  const long long n = static_cast<long long>(Text.size());
  if (n <= 1) {
    TextRectCC(X1, X2, Y1, Y2, Text);
    return;
  }
  TCanvas& c = PageCanvas();
  const TSize ext = c.TextExtent(Text);
  // The turned cell extends leftwards from the reference point: half a line right of the
  // centre puts the column in the middle of the box.
  const long long x = Roundoff(std::fabs(static_cast<double>(X1) + X2) / 2 + ext.cy / 2.0);
  const long long boxH = std::llabs(static_cast<long long>(Y2) - Y1);
  int scale = 100;
  if (boxH < Round(ext.cx * kCompressBelow)) scale = Ceil(static_cast<double>(boxH) / ext.cx * 100);
  LOGFONTW lf = PageLog(c);
  lf.lfWidth = Roundoff(AverageCharWidth(c) * scale / 100.0);
  lf.lfEscapement = 2700;
  // The vertical-writing variant of the face; the name field holds 31 characters.
  const String face = u"@" + String(lf.lfFaceName, std::char_traits<char16_t>::length(lf.lfFaceName));
  const std::size_t len = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
  std::copy_n(face.begin(), len, lf.lfFaceName);
  TemporaryFont font(c, lf);
  SetTextAlign(c.Handle(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
  Spacing spacing(boxH - font.Width(Text), n - 1);
  long long y = Y1;  // downwards from Y1, whichever edge that is
  for (char16_t ch : Text) {
    DrawChar(c, x, y, ch);
    y += font.Width(std::u16string_view(&ch, 1)) + spacing.Next();
  }
}

void TCustomzxPrev::TextRectFit(int X1, int X2, int Y1, int Y2, int Cnt, const String& Text) {
  if (Cnt < 1) throw EInvalidOperation(u"TextRectFit: the number of cells must be at least 1");
  const long long cell = Round(std::fabs(static_cast<double>(X2) - X1) / Cnt);
  const long long n = static_cast<long long>(Text.size());
  // A shorter text goes into the last cells; a longer one runs on past X2.
  const long long lead = std::max<long long>(Cnt - n, 0);
  const long long x0 = X1 + static_cast<long long>(Roundoff(static_cast<double>(cell) / 2));
  const int yc = Roundoff((static_cast<double>(Y1) + Y2) / 2);
  for (long long k = 0; k < n; ++k)
    TextOutCC(ClampInt(x0 + (lead + k) * cell), yc, Text.substr(static_cast<std::size_t>(k), 1));
}

void TCustomzxPrev::TextSpecial(int X, int Y, int R, int V, const String& Text) {
  TCanvas& c = PageCanvas();
  LOGFONTW lf = PageLog(c);
  lf.lfWidth = Roundoff(static_cast<double>(V) * AverageCharWidth(c) / 100);
  lf.lfEscapement = ClampInt(static_cast<long long>(R) * 10);
  c.Brush()->SetStyle(bsClear);
  TemporaryFont font(c, lf);
  SetTextAlign(c.Handle(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
  c.TextOut(X, Y, Text);
}

void TCustomzxPrev::TextRectLCEx(int X1, int X2, int Y1, int Y2, const String& Text) {
  if (PageCanvas().TextWidth(Text) < std::llabs(static_cast<long long>(X2) - X1))
    TextRectLC(X1, X2, Y1, Y2, Text);
  else
    TextRectJust(X1, X2, Y1, Y2, Text);
}

void TCustomzxPrev::TextRectCCEx(int X1, int X2, int Y1, int Y2, const String& Text) {
  if (PageCanvas().TextWidth(Text) < std::llabs(static_cast<long long>(X2) - X1))
    TextRectCC(X1, X2, Y1, Y2, Text);
  else
    TextRectJust(X1, X2, Y1, Y2, Text);
}

int TCustomzxPrev::StringListOut(TStringList& SL, TFormatOptions Options, int Xl, int Xr, int Yt, int Yb, int RowH,
                                 int KinsokuCnt) {
  if (SL.Count() == 0) return Yt;
  TCanvas& c = PageCanvas();
  // Line fitting works in twips at the printer's resolution; the results come back in page
  // units because height and width are converted with the same resolution.
  const double resolution = FXResolution;
  const double heightTw = c.Font()->Height() * 1440.0 / resolution;
  const double widthTw = std::fabs(static_cast<double>(Xr) - Xl) * 1440.0 / resolution;
  const int avail = ClampInt(std::llabs(static_cast<long long>(Yb) - Yt));
  const HFONT font = c.Font()->Handle();
  const int rows = WrapColumn(
      SL, font, FXResolution, heightTw, widthTw, Options, RowH, avail, KinsokuCnt,
      [&](std::u16string_view s) { return c.TextWidth(String(s)); },
      [&](int row, const TWrappedLine& line) {
        c.RequiredState({TCanvas::csHandleValid, TCanvas::csFontValid, TCanvas::csBrushValid});
        HDC dc = c.Handle();
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
        ExtTextOutW(dc, ClampInt(static_cast<long long>(Xl) + line.Offset),
                    ClampInt(Yt + static_cast<long long>(RowH) * row), 0, nullptr, line.Text.data(),
                    static_cast<UINT>(line.Text.size()), line.DX.data());
      });
  return ClampInt(Yt + static_cast<long long>(RowH) * rows);
}

int TCustomzxPrev::TextOutFile(int Yt, int Xl, int Xr, int RowH, const String& FileName) {
  TStringList list;
  list.LoadFromFile(FileName);
  if (list.Count() == 0) return Yt;
  return StringListOut(list, {foJustify}, Xl, Xr, Yt, FPaperHeight - FBottomMargin, RowH, 2);
}

// Line fitting in the 4096-unit reference font, and the kinsoku adjustment of a line.
#include "preview/TextUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"

namespace {

constexpr int kRefEm = 4096;
constexpr int kUnmeasured = INT_MIN;
constexpr std::size_t kKernSide = 128;

// The reference version of a caller's font: same face and style at an em of 4096. Widths are
// asked of the font engine once per character and kept, because a column of text asks for the
// same few hundred characters over and over.
struct ReferenceFont {
  LOGFONTW Log;
  HFONT Font = nullptr;
  int Overhang = 0;
  std::vector<int> Widths;   // by code unit, kUnmeasured until asked for
  std::vector<int> Kerning;  // kKernSide x kKernSide, empty until asked for
};

// The screen context is shared: the reference font is selected only while it is measured.
class ScreenMeasure {
 public:
  explicit ScreenMeasure(HFONT font) : FFont(font) {}
  ~ScreenMeasure() {
    if (FLevel > 0) RestoreDC(FDC, FLevel);
  }
  ScreenMeasure(const ScreenMeasure&) = delete;
  ScreenMeasure& operator=(const ScreenMeasure&) = delete;
  HDC DC() {
    if (FLevel == 0) {
      FLevel = SaveDC(FDC);
      SelectObject(FDC, FFont);
    }
    return FDC;
  }

 private:
  HDC FDC = GetScreenDC();
  HFONT FFont;
  int FLevel = 0;
};

class ReferenceFonts {
 public:
  std::mutex Lock;

  // Lock held.
  ReferenceFont& For(HFONT font) {
    LOGFONTW log{};
    if (GetObjectW(font, static_cast<int>(sizeof log), &log) != static_cast<int>(sizeof log)) log = LOGFONTW{};
    log.lfHeight = -kRefEm;
    log.lfWidth = 0;
    for (std::size_t i = 0; i < FFonts.size(); ++i)
      if (SameLogFont(FFonts[i]->Log, log)) return *FFonts[i];
    if (FFonts.size() >= kMaxFonts) {
      DeleteObject(FFonts.front()->Font);
      FFonts.erase(FFonts.begin());
    }
    auto r = std::make_unique<ReferenceFont>();
    r->Log = log;
    r->Font = CreateFontIndirectW(&log);
    r->Widths.assign(0x10000, kUnmeasured);
    ScreenMeasure m(r->Font);
    TEXTMETRICW tm;
    if (GetTextMetricsW(m.DC(), &tm)) r->Overhang = tm.tmOverhang;
    FFonts.push_back(std::move(r));
    return *FFonts.back();
  }

 private:
  static constexpr std::size_t kMaxFonts = 8;
  std::vector<std::unique_ptr<ReferenceFont>> FFonts;
};

ReferenceFonts& Fonts() {
  static ReferenceFonts* fonts = new ReferenceFonts;  // kept to the end: callers may measure during exit
  return *fonts;
}

int CharWidth(ReferenceFont& ref, ScreenMeasure& m, char16_t c) {
  int& w = ref.Widths[c];
  if (w == kUnmeasured) {
    int v = 0;
    if (!GetCharWidthW(m.DC(), c, c, &v)) v = 0;
    w = v;
  }
  return w - ref.Overhang;
}

const std::vector<int>& KerningTable(ReferenceFont& ref, ScreenMeasure& m) {
  if (ref.Kerning.empty()) {
    ref.Kerning.assign(kKernSide * kKernSide, 0);
    const DWORD n = GetKerningPairsW(m.DC(), 0, nullptr);
    std::vector<KERNINGPAIR> pairs(n);
    const DWORD got = n ? GetKerningPairsW(m.DC(), n, pairs.data()) : 0;
    for (DWORD i = 0; i < got; ++i) {
      const KERNINGPAIR& p = pairs[i];
      if (p.wFirst >= 0x21 && p.wFirst <= 0x7F && p.wSecond >= 0x21 && p.wSecond <= 0x7F)
        ref.Kerning[p.wFirst * kKernSide + p.wSecond] = p.iKernAmount;
    }
  }
  return ref.Kerning;
}

// Round to nearest, ties to even, on a dot position. The callers' heights and widths come from
// whole page units, so a position that is a half in exact arithmetic must stay a half after
// the twips conversion's representation error. NaN gives 0, out-of-range values saturate.
int RoundDots(double x) {
  if (std::isnan(x)) return 0;
  const double f = std::floor(x);
  const double frac = x - f;
  double r;
  if (std::fabs(frac - 0.5) <= 1e-10 * std::max(1.0, std::fabs(x)))
    r = std::floor(f * 0.5) == f * 0.5 ? f : f + 1;
  else
    r = frac < 0.5 ? f : f + 1;
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

}  // namespace

bool IsSpaceChar(char16_t C) { return C == u' ' || C == u'\u3000'; }
bool IsBreakChar(char16_t C) { return IsSpaceChar(C) || C >= 256; }
bool IsLineStartProhibited(char16_t C) { return LineStartProhibited.find(C) != std::u16string_view::npos; }
bool IsLineEndProhibited(char16_t C) { return LineEndProhibited.find(C) != std::u16string_view::npos; }

namespace {

// FitTextLine on a view: gives the count and where the rest starts instead of the rest. The
// work is in proportion to the characters scanned up to the break, not to the length of S, so
// a paragraph of many megabytes costs per line what a short one does.
void FitLine(std::u16string_view S, HFONT Font, int Resolution, double Height, double Width,
             TFormatOptions Options, int& Offset, std::size_t& Count, TDXArray& DX, std::size_t& BreakPos) {
  const std::size_t n = S.size();
  Offset = 0;
  std::vector<double> w;  // accepted widths, kerning on the left character
  std::vector<std::uint8_t> brk;  // may break after, extra space goes before
  const double absHeight = std::fabs(Height);
  const double limit = Width * kRefEm / absHeight;
  std::size_t count = n, breakPos = n;
  {
    ReferenceFonts& fonts = Fonts();
    std::lock_guard<std::mutex> guard(fonts.Lock);
    ReferenceFont& ref = fonts.For(Font);
    ScreenMeasure m(ref.Font);
    const bool kerning = Options.Contains(foKerning);
    const int* kern = kerning ? KerningTable(ref, m).data() : nullptr;
    double sum = 0;
    std::size_t lastBreak = 0;  // characters up to and including the last break character
    bool seenNonSpace = false;
    for (std::size_t i = 0; i < n; ++i) {
      const char16_t c = S[i];
      const int cw = CharWidth(ref, m, c);
      const int k = kern && i > 0 && S[i - 1] < kKernSide && c < kKernSide ? kern[S[i - 1] * kKernSide + c] : 0;
      if (sum + cw + k > limit && !IsSpaceChar(c)) {
        if (lastBreak == 0) {
          breakPos = count = i;
        } else {
          breakPos = count = lastBreak;
          while (count > 0 && brk[count - 1] && IsSpaceChar(S[count - 1])) --count;
        }
        break;
      }
      sum += k + cw;
      w.push_back(cw);
      if (i > 0) w[i - 1] += k;
      if (IsBreakChar(c) && i > 0 && seenNonSpace) {
        brk.push_back(1);
        lastBreak = i + 1;
      } else {
        brk.push_back(0);
      }
      if (!IsSpaceChar(c)) seenNonSpace = true;
    }
  }
  if (count == 0 && n > 0) count = 1;  // a character wider than the line still goes on it
  if (w.size() < count) {  // that character was not accepted: it has no width of its own
    w.resize(count, 0.0);
    brk.resize(count, 0);
  }
  if (breakPos == 0 && n > 0) breakPos = 1;

  auto placed = [&] {
    double s = 0;
    for (std::size_t j = 0; j < count; ++j) s += w[j];
    return s;
  };
  if (count > 0 && ((Options.Contains(foJustify) && n > count) || Options.Contains(foEven))) {
    std::size_t gaps = 0;
    if (Options.Contains(foEven)) {
      for (std::size_t j = 1; j < count; ++j) brk[j] = 1;
      gaps = count - 1;
    } else {
      for (std::size_t j = 0; j < count; ++j) gaps += brk[j];
    }
    if (gaps > 0) {
      const double extra = (limit - placed()) / static_cast<double>(gaps);
      for (std::size_t j = 1; j < count; ++j)
        if (brk[j]) w[j - 1] += extra;
    }
  }
  const double dotsPerUnit = absHeight / kRefEm * Resolution / 1440.0;
  auto toDots = [&](double ref) { return ref * dotsPerUnit; };
  if (count > 0 && (Options.Contains(foRight) || Options.Contains(foCenter))) {
    Offset = RoundDots(toDots(limit - placed()));
    if (Options.Contains(foCenter)) Offset /= 2;
  }
  // Positions are rounded, not widths: the line cannot drift however long it is.
  DX.assign(count, 0);
  double cum = 0;
  std::int64_t done = 0;
  for (std::size_t j = 0; j < count; ++j) {
    cum += w[j];
    DX[j] = RoundDots(toDots(cum) - static_cast<double>(done));
    done += DX[j];
  }
  Count = count;
  BreakPos = breakPos;
}

}  // namespace

void FitTextLine(const String& S, HFONT Font, int Resolution, double Height, double Width,
                 TFormatOptions Options, int& Offset, int& Count, TDXArray& DX, String& Rest) {
  std::size_t count = 0, breakPos = 0;
  FitLine(S, Font, Resolution, Height, Width, Options, Offset, count, DX, breakPos);
  Count = static_cast<int>(count);
  Rest = S.substr(breakPos);
}

String TakeLineEndRun(std::u16string_view Line, int& Count, int KinsokuCnt) {
  const int count = std::clamp(Count, 0, static_cast<int>(std::min<std::size_t>(Line.size(), INT_MAX)));
  int len = 0;
  while (len < KinsokuCnt && count - len > 1 && IsLineEndProhibited(Line[static_cast<std::size_t>(count - len - 1)]))
    ++len;
  Count = count - len;
  return String(Line.substr(static_cast<std::size_t>(count - len), static_cast<std::size_t>(len)));
}

String TakeLineStartRun(std::u16string_view Rest, int& Count, int KinsokuCnt) {
  std::size_t len = 0;
  while (static_cast<std::int64_t>(len) < KinsokuCnt && len < Rest.size() && IsLineStartProhibited(Rest[len])) ++len;
  Count += static_cast<int>(len);
  return String(Rest.substr(0, len));
}

void SpreadOverGaps(TDXArray& DX, int Gaps, int Shift) {
  Gaps = std::min(Gaps, static_cast<int>(std::min<std::size_t>(DX.size(), INT_MAX)));
  if (Gaps < 1) return;
  const int per = Shift / Gaps;
  int rem = Shift % Gaps;
  for (int j = 0; j < Gaps; ++j) DX[static_cast<std::size_t>(j)] += per;
  for (int j = 0; rem != 0; ++j) {
    const int step = rem > 0 ? 1 : -1;
    DX[static_cast<std::size_t>(j)] += step;
    rem -= step;
  }
}

namespace {

// WrapLine for the line that starts at S[Pos]; returns where the next line starts in S. A
// tail handed on is written just in front of that point, over characters already laid out,
// so the rest is always a suffix of S and no row copies it.
std::size_t WrapLineAt(String& S, std::size_t Pos, HFONT Font, int Resolution, double Height, double Width,
                       TFormatOptions Options, int KinsokuCnt, const TTextWidth& TextWidth, TWrappedLine& line) {
  const std::u16string_view s = std::u16string_view(S).substr(Pos);
  std::size_t fitted = 0, breakPos = 0;
  FitLine(s, Font, Resolution, Height, Width, Options, line.Offset, fitted, line.DX, breakPos);
  int count = static_cast<int>(fitted);
  line.Dropped = String(s.substr(fitted, breakPos - fitted));
  std::size_t next = Pos + breakPos;
  int shift = 0;
  line.Tail = TakeLineEndRun(s, count, KinsokuCnt);
  if (!line.Tail.empty()) {
    shift = TextWidth(line.Tail);
    line.DX.resize(static_cast<std::size_t>(count));
    line.Text = String(s.substr(0, static_cast<std::size_t>(count)));
    next -= line.Tail.size();  // still past the characters drawn: the first one is never handed on
    std::copy(line.Tail.begin(), line.Tail.end(), S.begin() + static_cast<std::ptrdiff_t>(next));
  } else {
    const String head = TakeLineStartRun(s.substr(breakPos), count, KinsokuCnt);
    line.Text = String(s.substr(0, fitted));
    if (!head.empty()) {
      line.Pulled = static_cast<int>(head.size());
      next += head.size();
      shift = -TextWidth(head);
      line.Text += head;
      // The pulled marks sit close together; the last one needs no advance.
      const int each = std::abs(shift) / line.Pulled;
      line.DX.resize(static_cast<std::size_t>(count), each);
      line.DX.back() = 0;
    }
  }
  if (count > 1 && shift != 0) SpreadOverGaps(line.DX, count - line.Pulled - 1, shift);
  return next;
}

}  // namespace

TWrappedLine WrapLine(const String& S, HFONT Font, int Resolution, double Height, double Width,
                      TFormatOptions Options, int KinsokuCnt, const TTextWidth& TextWidth) {
  TWrappedLine line;
  String s = S;
  const std::size_t next = WrapLineAt(s, 0, Font, Resolution, Height, Width, Options, KinsokuCnt, TextWidth, line);
  line.Rest = s.substr(next);
  return line;
}

int WrapColumn(TStringList& SL, HFONT Font, int Resolution, double Height, double Width,
               TFormatOptions Options, int RowH, int Avail, int KinsokuCnt, const TTextWidth& TextWidth,
               const TDrawWrappedLine& Draw) {
  int row = 0;
  auto full = [&] { return static_cast<std::int64_t>(RowH) * row > Avail; };
  const int paragraphs = SL.Count();
  for (int p = 0; p < paragraphs && SL.Count() > 0; ++p) {
    String s = SL[0];
    if (s.empty()) {
      if (full()) return row;
      ++row;
      SL.Delete(0);
      continue;
    }
    // The paragraph is laid out in place; only what is left when the column is full is copied.
    std::size_t pos = 0;
    while (pos < s.size()) {
      if (full()) {
        s.erase(0, pos);
        SL.SetStrings(0, std::move(s));
        return row;
      }
      TWrappedLine line;
      pos = WrapLineAt(s, pos, Font, Resolution, Height, Width, Options, KinsokuCnt, TextWidth, line);
      Draw(row, line);
      ++row;
    }
    SL.Delete(0);
  }
  return row;
}

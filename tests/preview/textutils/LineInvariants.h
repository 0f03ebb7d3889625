#pragma once
// What must hold for every line of wrapped text, whatever the text: checked by the property
// test over generated paragraphs and by the fuzz target over arbitrary ones. Widths are
// measured here on a context of our own, independently of the line fitting's own measuring.
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Rounding.h"
#include "platform/base/String.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "preview/TextUtils.h"

namespace line_check {

// One layout setting: the font as the page canvas has it (its size is ignored by the fitting)
// and the numbers the wrapped-text output passes.
struct Setup {
  LOGFONTW Log;
  int Resolution = 600;
  double Height = 96;  // twips
  double Width = 480;  // twips
  TFormatOptions Options;
  int KinsokuCnt = 2;

  double Limit() const { return Width * 4096 / std::fabs(Height); }  // reference units
  double DotsPerUnit() const { return std::fabs(Height) / 4096 * Resolution / 1440; }
};

// Natural widths in the 4096 reference font, and the width of moved characters in dots.
class Measurer {
 public:
  explicit Measurer(const Setup& s) : FDC(CreateReferenceContext(gdi::ScreenCaps())), FKerning(s.Options.Contains(foKerning)) {
    LOGFONTW ref = s.Log;
    ref.lfHeight = -4096;
    ref.lfWidth = 0;
    FRef = CreateFontIndirectW(&ref);
    LOGFONTW dots = s.Log;
    dots.lfHeight = -std::max(1, Roundoff(std::fabs(s.Height) * s.Resolution / 1440));
    dots.lfWidth = 0;
    FDots = CreateFontIndirectW(&dots);
    FOld = SelectObject(FDC.get(), FRef);
    const DWORD n = GetKerningPairsW(FDC.get(), 0, nullptr);
    FPairs.resize(n);
    if (n) GetKerningPairsW(FDC.get(), n, FPairs.data());
  }
  ~Measurer() {
    SelectObject(FDC.get(), FOld);
    DeleteObject(FRef);
    DeleteObject(FDots);
  }
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  double Char(char16_t c) {
    int w = 0;
    GetCharWidthW(FDC.get(), c, c, &w);
    return w;
  }
  double Kern(char16_t a, char16_t b) const {
    if (!FKerning || a < 0x21 || a > 0x7F || b < 0x21 || b > 0x7F) return 0;
    for (const KERNINGPAIR& p : FPairs)
      if (p.wFirst == a && p.wSecond == b) return p.iKernAmount;
    return 0;
  }
  // Width of s[0, n) with the kerning between its characters.
  double Natural(std::u16string_view s, std::size_t n) {
    double w = 0;
    for (std::size_t i = 0; i < n; ++i) w += Char(s[i]) + (i + 1 < n ? Kern(s[i], s[i + 1]) : 0);
    return w;
  }
  TTextWidth DotWidth() {
    return [this](std::u16string_view t) {
      SelectObject(FDC.get(), FDots);
      SIZE sz{};
      GetTextExtentPoint32W(FDC.get(), t.data(), static_cast<int>(t.size()), &sz);
      SelectObject(FDC.get(), FRef);
      return static_cast<int>(sz.cx);
    };
  }

 private:
  std::unique_ptr<gdi::DeviceContext> FDC;
  bool FKerning;
  HFONT FRef = nullptr, FDots = nullptr;
  HGDIOBJ FOld = nullptr;
  std::vector<KERNINGPAIR> FPairs;
};

inline std::string Show(std::u16string_view s) { return "\"" + StringToUtf8(s) + "\""; }

inline bool AllOf(std::u16string_view s, bool (*pred)(char16_t)) {
  for (char16_t c : s)
    if (!pred(c)) return false;
  return true;
}

inline long long Sum(const TDXArray& dx, std::size_t n) {
  long long s = 0;
  for (std::size_t i = 0; i < n && i < dx.size(); ++i) s += dx[i];
  return s;
}

// Lays out the paragraph line by line and returns the first broken rule, or "" when all hold.
// lines (optional) receives the lines.
inline std::string CheckParagraph(const String& paragraph, HFONT font, const Setup& s, Measurer& m,
                                  std::vector<TWrappedLine>* lines = nullptr) {
  std::ostringstream why;
  const double g = s.Limit();
  const double k = s.DotsPerUnit();
  const double eps = 1e-6;
  const int K = std::max(s.KinsokuCnt, 0);  // a negative limit moves nothing, like 0
  String text = paragraph;
  std::size_t guard = 0;
  while (!text.empty()) {
    if (++guard > paragraph.size()) return "more lines than characters";
    const std::string at = " in line " + std::to_string(guard) + " of " + Show(paragraph) + " (rest " + Show(text) + ")";

    // The line as fitted.
    int offset = 0, count = 0;
    TDXArray dx;
    String rest;
    FitTextLine(text, font, s.Resolution, s.Height, s.Width, s.Options, offset, count, dx, rest);
    const std::size_t n = static_cast<std::size_t>(count);
    if (count < 1 || n > text.size()) return "count " + std::to_string(count) + at;
    if (dx.size() != n) return "advances do not match the count" + at;
    if (rest.size() + n > text.size() || text.compare(text.size() - rest.size(), rest.size(), rest) != 0)
      return "rest is not what follows the line" + at;
    const std::u16string_view dropped = std::u16string_view(text).substr(n, text.size() - rest.size() - n);
    if (!AllOf(dropped, IsSpaceChar)) return "the break swallowed more than spaces" + at;
    std::size_t lastInk = n;
    while (lastInk > 0 && IsSpaceChar(text[lastInk - 1])) --lastInk;
    const double ink = m.Natural(text, lastInk);
    if (n > 1 && lastInk > 0 && ink > g) {  // a line of spaces shows nothing
      why << "line " << Show(std::u16string_view(text).substr(0, n)) << " is " << ink << " wide, room " << g << at;
      return why.str();
    }
    // Justified lines fill the room; the others keep their natural width.
    bool hasGap = false, seen = false;
    for (std::size_t j = 0; j < n; ++j) {
      if (j > 0 && seen && IsBreakChar(text[j])) hasGap = true;
      if (!IsSpaceChar(text[j])) seen = true;
    }
    const bool spread = (s.Options.Contains(foEven) && n > 1) ||
                        (s.Options.Contains(foJustify) && text.size() > n && hasGap);
    // A character wider than the line is placed at 0; spaces are always taken at their width.
    const bool forced = n == 1 && !IsSpaceChar(text[0]) && m.Char(text[0]) > g;
    const double placed = forced ? 0 : spread ? g : m.Natural(text, n);
    if (std::fabs(static_cast<double>(Sum(dx, n)) - k * placed) > 0.5 + eps) {
      why << "advances sum to " << Sum(dx, n) << ", placed width " << k * placed << at;
      return why.str();
    }
    if (!spread && !forced) {
      double exact = 0;
      long long pos = 0;
      for (std::size_t j = 0; j < n; ++j) {
        exact += m.Char(text[j]) + (j + 1 < n ? m.Kern(text[j], text[j + 1]) : 0);
        pos += dx[j];
        if (std::fabs(static_cast<double>(pos) - k * exact) > 0.5 + eps) {
          why << "character " << j << " ends at " << pos << ", exactly " << k * exact << at;
          return why.str();
        }
      }
    }
    const double free = k * (g - placed);
    if (s.Options.Contains(foCenter)) {
      if (std::fabs(2.0 * offset - free) > 1.5 + eps) return "centred offset " + std::to_string(offset) + at;
    } else if (s.Options.Contains(foRight)) {
      if (std::fabs(offset - free) > 0.5 + eps) return "right offset " + std::to_string(offset) + at;
    } else if (offset != 0) {
      return "offset without alignment" + at;
    }

    // The line as drawn, after the kinsoku adjustment.
    const TTextWidth width = m.DotWidth();
    TWrappedLine line = WrapLine(text, font, s.Resolution, s.Height, s.Width, s.Options, K, width);
    const std::size_t t = line.Text.size();
    if (t == 0 || line.DX.size() != t) return "drawn line and advances differ" + at;
    if (line.Dropped != dropped) return "dropped spaces differ" + at;
    if (line.Rest.size() >= text.size()) return "no progress" + at;
    if (K <= 0 && (!line.Tail.empty() || line.Pulled != 0)) return "kinsoku with a limit of 0" + at;
    if (!line.Tail.empty()) {
      if (line.Pulled != 0) return "both a tail and a head" + at;
      if (static_cast<int>(line.Tail.size()) > K || !AllOf(line.Tail, IsLineEndProhibited))
        return "tail " + Show(line.Tail) + at;
      if (t + line.Tail.size() != n || text.compare(0, t, line.Text) != 0 || text.compare(t, line.Tail.size(), line.Tail) != 0 ||
          line.Rest.compare(0, line.Tail.size(), line.Tail) != 0 || line.Rest.substr(line.Tail.size()) != rest)
        return "tail not handed on intact" + at;
      if (t > 1 && Sum(line.DX, t - 1) != Sum(dx, t - 1) + width(line.Tail))
        return "the gaps did not take up the tail's width" + at;
    } else {
      const std::size_t p = static_cast<std::size_t>(line.Pulled);
      const std::u16string_view head = std::u16string_view(line.Text).substr(t - p);
      if (t != n + p || text.compare(0, n, line.Text, 0, n) != 0 || rest.compare(0, p, head) != 0 ||
          rest.substr(p) != line.Rest)
        return "head not taken over intact" + at;
      if (line.Pulled > K || !AllOf(head, IsLineStartProhibited)) return "head " + Show(head) + at;
      if (p > 0 && n > 1 && Sum(line.DX, n - 1) != Sum(dx, n - 1) - width(head))
        return "the gaps did not give up the head's width" + at;
      if (p == 0 && line.DX != dx) return "advances changed without kinsoku" + at;
    }
    if (K > 0) {
      if (t > 1 && IsLineEndProhibited(line.Text.back()) && static_cast<int>(line.Tail.size()) != K)
        return "line ends with an opening bracket" + at;
      if (!line.Rest.empty() && IsLineStartProhibited(line.Rest[0]) && line.Pulled != K)
        return "next line starts with a closing mark" + at;
    }
    text = line.Rest;
    if (lines) lines->push_back(std::move(line));
  }
  return "";
}

}  // namespace line_check

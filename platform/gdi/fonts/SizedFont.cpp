// Metrics and glyph layout at a device size, rounded the way the text calls report them.
#include <algorithm>
#include <cmath>

#include "platform/base/Rounding.h"
#include "platform/gdi/fonts/FontFace.h"

namespace detail {

namespace {

constexpr char32_t kNoChar = 0xFFFFFFFF;
// Beyond any sheet at any resolution; keeps the arithmetic and the rasteriser bounded.
constexpr double kMaxEm = 100000.0;

double ClampEm(double em) {
  if (!(em > 0)) return 1.0;
  return std::min(em, kMaxEm);
}

// Cell height (usWinAscent + usWinDescent) -> em.
double EmFromCell(const FontFace& f, double cell) {
  const int sum = f.WinAscent() + f.WinDescent();
  return sum > 0 ? cell * f.UnitsPerEm() / sum : cell;
}

}  // namespace

SizedFont::SizedFont(std::shared_ptr<const MatchedFont> font, double em, double xScale, int cell)
    : FFont(std::move(font)), FEm(ClampEm(em)), FXScale(xScale > 0 && std::isfinite(xScale) ? std::clamp(xScale, 1.0 / 1024, 1024.0) : 1.0) {
  const FontFace& f = Face();
  const double s = Scale();
  FEmRounded = Roundoff(FEm);
  FAscent = Roundoff(f.WinAscent() * s);
  FDescent = cell > FAscent ? cell - FAscent : Roundoff(f.WinDescent() * s);
  const int hheaLine = f.Ascender() + f.Descender() + f.LineGap();
  FExternalLeading = std::max(0, Roundoff((hheaLine - f.WinAscent() - f.WinDescent()) * s));
  FAveCharWidth = Roundoff(f.AvgCharWidth() * s * FXScale);
  FMaxCharWidth = Roundoff(f.MaxAdvance() * s * FXScale);
}

SizedFont SizedFont::FromLogFont(std::shared_ptr<const MatchedFont> font, const LOGFONTW& lf, double unitsX,
                                 double unitsY, int dpiY) {
  const FontFace& f = *font->Face;
  unitsX = std::fabs(unitsX);
  unitsY = std::fabs(unitsY);
  // The platform realises a font at a whole number of device pixels (em or cell).
  double em;
  int cell = 0;
  if (lf.lfHeight < 0) {
    em = std::max(1, Roundoff(-static_cast<double>(lf.lfHeight) * unitsY));
  } else {
    cell = lf.lfHeight == 0 ? Roundoff(12.0 * (dpiY > 0 ? dpiY : 96) / 72.0)
                            : std::max(1, Roundoff(lf.lfHeight * unitsY));
    em = EmFromCell(f, cell);
  }
  if (em > kMaxEm) cell = 0;
  em = ClampEm(em);
  double k = 1.0;
  if (lf.lfWidth != 0 && f.AvgCharWidth() > 0) {
    const double width = std::max(1, Roundoff(std::fabs(static_cast<double>(lf.lfWidth)) * unitsX));
    k = width / (f.AvgCharWidth() * em / f.UnitsPerEm());
  }
  return SizedFont(std::move(font), em, k, cell);
}

void SizedFont::Resolve(const char32_t* chars, std::size_t n, GlyphItem* out) const {
  // Scratch kept per thread: measuring one character at a time must not allocate.
  thread_local std::vector<FontFace::Glyph> glyphs;
  thread_local std::vector<const FontFace*> faces;
  if (glyphs.size() < n) glyphs.resize(n);
  faces.assign(n, nullptr);
  const FontFace& primary = Face();
  const FontFace* fallback = FFont->Fallback.get();
  primary.Lookup(chars, n, glyphs.data());
  for (std::size_t i = 0; i < n; ++i) faces[i] = &primary;
  if (fallback) {
    for (std::size_t i = 0; i < n; ++i) {
      if (glyphs[i].Id != 0 || chars[i] == kNoChar || chars[i] < 0x20) continue;
      const FontFace::Glyph g = fallback->Lookup(chars[i]);
      if (g.Id != 0) {
        glyphs[i] = g;
        faces[i] = fallback;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    GlyphItem& item = out[i];
    item = GlyphItem{};
    const char32_t c = chars[i];
    if (c == kNoChar) {
      item.Continuation = true;
      continue;
    }
    const FontFace& face = *faces[i];
    // The same scale for either face: the em is the font's, whatever face draws the character.
    const double fs = FEm / face.UnitsPerEm();
    item.Face = c < 0x20 ? nullptr : &face;
    item.Glyph = glyphs[i].Id;
    double advance = glyphs[i].Advance * fs;
    // Vertical writing: full-width characters stand upright; so do the ambiguous-width ones the
    // face draws full-width (○, ※, × in a Japanese face), as they are full-width in Shift-JIS.
    if (FFont->Vertical && item.Face && item.Glyph != 0 &&
        (IsWideChar(c) || (c >= 0x80 && glyphs[i].Advance * 10 >= face.UnitsPerEm() * 9))) {
      const FontFace::VerticalGlyph v = face.LookupVertical(c);
      item.Upright = true;
      item.Glyph = v.Id;
      advance = v.Advance * fs;
      // Centred on the em box across the line: the band rotated characters occupy.
      const double centre = -fs * (face.Ascender() - face.Descender()) / 2.0;
      item.OffsetX = fs * FXScale * v.OriginY;
      item.OffsetY = centre + fs * v.OriginX;
    }
    item.Advance = Roundoff(advance * FXScale);
  }
}

void SizedFont::Layout(std::u16string_view text, std::vector<GlyphItem>& out, bool glyphIndices) const {
  const std::size_t n = text.size();
  out.assign(n, GlyphItem{});
  if (glyphIndices) {
    const FontFace& f = Face();
    for (std::size_t i = 0; i < n; ++i) {
      out[i].Face = &f;
      out[i].Glyph = text[i];
      out[i].Advance = Roundoff(f.GlyphAdvance(text[i]) * Scale() * FXScale);
    }
    return;
  }
  std::vector<char32_t> chars(n);
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      chars[i] = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      chars[++i] = kNoChar;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      chars[i] = 0xFFFD;
    } else {
      chars[i] = u;
    }
  }
  Resolve(chars.data(), n, out.data());
}

int SizedFont::CharAdvance(char32_t c) const {
  GlyphItem item;
  Resolve(&c, 1, &item);
  return item.Advance;
}

void SizedFont::CharAdvances(char32_t first, char32_t last, int* out) const {
  constexpr std::size_t kChunk = 64;
  thread_local std::vector<char32_t> chars(kChunk);
  thread_local std::vector<GlyphItem> items(kChunk);
  for (char32_t c = first; c <= last && c >= first;) {
    const std::size_t n = std::min<std::size_t>(kChunk, static_cast<std::size_t>(last - c) + 1);
    for (std::size_t i = 0; i < n; ++i) chars[i] = c + static_cast<char32_t>(i);
    Resolve(chars.data(), n, items.data());
    for (std::size_t i = 0; i < n; ++i) *out++ = items[i].Advance;
    if (last - c < kChunk) break;
    c += static_cast<char32_t>(n);
  }
}

std::vector<KERNINGPAIR> SizedFont::KerningPairs() const {
  std::vector<KERNINGPAIR> pairs;
  const double s = Scale() * FXScale;
  for (const FontFace::KernPair& p : Face().KerningPairs()) {
    const int amount = Roundoff(p.Amount * s);
    if (amount != 0) pairs.push_back(KERNINGPAIR{p.First, p.Second, amount});
  }
  return pairs;
}

}  // namespace detail

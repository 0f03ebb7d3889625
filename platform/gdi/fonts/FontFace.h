#pragma once
// Faces, face matching, metrics and glyph layout for the text calls. Usable without a device
// context: a matched font plus a device em gives everything the text calls report.
// Internal to platform/gdi; no library types here (they live in fonts/detail/).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"

namespace detail {

// One face of a font file, opened once per process and kept for its lifetime. Metrics are in
// font design units (y up). The lookups are thread-safe.
class FontFace {
 public:
  struct Glyph {
    std::uint32_t Id = 0;  // 0: the face has no glyph for the character
    std::int32_t Advance = 0;
  };
  // The upright form of a character in vertical writing: the 'vert' glyph, its vertical advance
  // and the vertical origin (top centre) in the glyph's coordinates.
  struct VerticalGlyph {
    std::uint32_t Id = 0;
    std::int32_t Advance = 0;
    std::int32_t OriginX = 0, OriginY = 0;
  };
  struct KernPair {
    char16_t First = 0, Second = 0;
    std::int32_t Amount = 0;
  };

  // Throws EFOpenError when the file cannot be read as a font.
  FontFace(const std::string& file, int index);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& File() const { return FFile; }
  int Index() const { return FIndex; }
  const std::string& Family() const { return FFamily; }

  int UnitsPerEm() const { return FUpem; }
  int WinAscent() const { return FWinAscent; }
  int WinDescent() const { return FWinDescent; }
  int Ascender() const { return FAscender; }    // hhea, positive
  int Descender() const { return FDescender; }  // hhea, positive below the baseline
  int LineGap() const { return FLineGap; }
  int AvgCharWidth() const { return FAvgCharWidth; }
  int MaxAdvance() const { return FMaxAdvance; }
  int WeightClass() const { return FWeightClass; }
  bool IsBold() const { return FBold; }
  bool IsItalic() const { return FItalic; }
  bool IsFixedPitch() const { return FFixedPitch; }
  bool IsSerif() const { return FSerif; }
  bool CoversJapanese() const { return FJapanese; }
  int UnderlinePosition() const { return FUnderlinePos; }  // negative below the baseline
  int UnderlineThickness() const { return FUnderlineThickness; }
  int StrikeoutPosition() const { return FStrikeoutPos; }
  int StrikeoutSize() const { return FStrikeoutSize; }
  char16_t FirstChar() const { return FFirstChar; }
  char16_t LastChar() const { return FLastChar; }

  // Character -> glyph and horizontal advance through a flat per-face table: real texts use a
  // few hundred distinct characters and are measured over and over.
  Glyph Lookup(char32_t c) const;
  void Lookup(const char32_t* chars, std::size_t n, Glyph* out) const;
  // Advance of a glyph given by index (for glyph-index text).
  std::int32_t GlyphAdvance(std::uint32_t glyph) const;
  // Where a glyph's outline lies (font units from its origin, y up); all zero without one.
  struct Box {
    std::int32_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  };
  Box GlyphBox(std::uint32_t glyph) const;
  VerticalGlyph LookupVertical(char32_t c) const;
  // Kerning between printable ASCII characters, from the 'kern' table or GPOS pair adjustments.
  const std::vector<KernPair>& KerningPairs() const;

  struct Impl;

 private:
  std::string FFile;
  int FIndex = 0;
  std::string FFamily;
  int FUpem = 1000, FWinAscent = 0, FWinDescent = 0, FAscender = 0, FDescender = 0, FLineGap = 0;
  int FAvgCharWidth = 0, FMaxAdvance = 0, FWeightClass = 400;
  bool FBold = false, FItalic = false, FFixedPitch = false, FSerif = false, FJapanese = false;
  int FUnderlinePos = 0, FUnderlineThickness = 0, FStrikeoutPos = 0, FStrikeoutSize = 0;
  char16_t FFirstChar = 0x20, FLastChar = 0xFFFF;
  std::unique_ptr<Impl> FImpl;
};

// What a LOGFONTW resolves to, independent of size and device.
struct MatchedFont {
  std::shared_ptr<const FontFace> Face;
  // Characters the face lacks come from here (an IPA face); null when Face is that face already.
  std::shared_ptr<const FontFace> Fallback;
  bool SyntheticBold = false;
  bool SyntheticItalic = false;
  bool Vertical = false;   // the face name began with "@"
  bool KnownName = false;  // the name matched a face or an alias, not the charset default
  LONG Weight = FW_NORMAL;
  bool Italic = false, Underline = false, StrikeOut = false;
  BYTE CharSet = DEFAULT_CHARSET;
  BYTE Quality = DEFAULT_QUALITY;
  String RequestedFace;  // as given (cut to 31 characters)
};

// Face names as fontconfig should see them: U+3000 becomes a blank, outer blanks go, and a
// leading "@" (vertical writing) is removed and reported.
String NormalizeFaceName(std::u16string_view face, bool* vertical = nullptr);

// Fontconfig family the name resolves to through the private configuration; empty when the name
// is neither an installed family nor one of our aliases.
std::string ResolveFamily(std::u16string_view face);

// Resolved once per distinct request and cached for the process.
std::shared_ptr<const MatchedFont> MatchFont(const LOGFONTW& lf);

// East Asian Width W or F.
bool IsWideChar(char32_t c);

// One laid-out code unit.
struct GlyphItem {
  const FontFace* Face = nullptr;  // null: nothing to draw (low surrogate, control character)
  std::uint32_t Glyph = 0;
  int Advance = 0;         // device units along the baseline, rounded per character
  bool Upright = false;    // vertical writing: stood upright in its vertical form
  bool Continuation = false;  // the low half of a surrogate pair: belongs to the item before
  double OffsetX = 0, OffsetY = 0;  // glyph origin relative to the pen on the baseline, device units
};

// A matched font at a device em. The metrics are the integers the text calls report, in device
// units.
class SizedFont {
 public:
  // em: device units; xScale: horizontal condensing (1 = natural); cell: the cell height asked
  // for, if any (the descent then makes up the rest of it).
  SizedFont(std::shared_ptr<const MatchedFont> font, double em, double xScale = 1.0, int cell = 0);
  // From the logical font and the device units per logical unit along x and y.
  // height 0 takes a cell of 12 points at dpiY.
  static SizedFont FromLogFont(std::shared_ptr<const MatchedFont> font, const LOGFONTW& lf,
                               double unitsX, double unitsY, int dpiY);

  const MatchedFont& Font() const { return *FFont; }
  const std::shared_ptr<const MatchedFont>& FontPtr() const { return FFont; }
  const FontFace& Face() const { return *FFont->Face; }
  double Em() const { return FEm; }
  double XScale() const { return FXScale; }
  // Device units per design unit, vertically.
  double Scale() const { return FEm / Face().UnitsPerEm(); }

  int Ascent() const { return FAscent; }
  int Descent() const { return FDescent; }
  int Height() const { return FAscent + FDescent; }
  int InternalLeading() const { return FAscent + FDescent - FEmRounded; }
  int ExternalLeading() const { return FExternalLeading; }
  int AveCharWidth() const { return FAveCharWidth; }
  int MaxCharWidth() const { return FMaxCharWidth; }

  // Advance of one character as GetCharWidthW reports it (device units).
  int CharAdvance(char32_t c) const;
  // The same for first..last into out[0..last-first].
  void CharAdvances(char32_t first, char32_t last, int* out) const;
  // One item per code unit of text. glyphIndices: the code units are glyph indices of the face.
  void Layout(std::u16string_view text, std::vector<GlyphItem>& out, bool glyphIndices = false) const;
  // Kerning pairs in device units, zero amounts left out.
  std::vector<KERNINGPAIR> KerningPairs() const;

 private:
  // chars[i] == kNoChar marks the low half of a surrogate pair.
  void Resolve(const char32_t* chars, std::size_t n, GlyphItem* out) const;

  std::shared_ptr<const MatchedFont> FFont;
  double FEm = 0, FXScale = 1;
  int FEmRounded = 0;
  int FAscent = 0, FDescent = 0, FExternalLeading = 0, FAveCharWidth = 0, FMaxCharWidth = 0;
};

}  // namespace detail

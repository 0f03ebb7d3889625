/*
 * Opens one face of a font file in both FreeType and HarfBuzz and answers questions about it in
 * unscaled font design units. The constructor settles the general metrics once; glyph data is read
 * on demand and kept in caches. FreeType supplies the character mapping, advances and boxes, while
 * HarfBuzz supplies vertical forms and the kerning FreeType cannot read. A lookup first tries its
 * cache under a shared lock, then takes the lock exclusively, checks again and fills the gap. That
 * exclusive hold also covers the library calls, because an open FreeType face has state that its
 * calls change.
 */
#include "platform/gdi/fonts/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/base/Exceptions.h"

namespace detail {

namespace {

// One FreeType library for the process; opening and closing faces goes through its lock.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}
// Created at first use and kept until the process ends. After a failed start the static stays
// uninitialised and the next call tries again.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) throw EOutOfResources("FreeType could not be initialised");
    return l;
  }();
  return lib;
}

// Marks an entry not read yet. Zero would not do, since zero is a valid advance and glyph 0 a
// valid answer for a character the font lacks.
constexpr std::int32_t kUnset = INT32_MIN;
constexpr char32_t kLastCodePoint = 0x10FFFF;

struct Entry {
  std::uint32_t Id = 0;
  std::int32_t Advance = kUnset;
};
using Page = std::array<Entry, 256>;

// HarfBuzz's own notation: a bare name switches the feature on, a leading minus switches it off,
// in both cases for the whole buffer.
hb_feature_t Feature(const char* text) {
  hb_feature_t f{};
  hb_feature_from_string(text, -1, &f);
  return f;
}

}  // namespace

// Owns the FreeType face and the HarfBuzz objects. Lock guards the page table, the maps and the
// calls on both faces. Kern is the exception for readers: it is filled once under KernOnce and
// then no longer changes.
struct FontFace::Impl {
  FT_Face Face = nullptr;
  hb_blob_t* Blob = nullptr;
  hb_face_t* HbFace = nullptr;
  hb_font_t* HbFont = nullptr;
  // Read far more than written, by every thread that lays out text: readers share it.
  std::shared_mutex Lock;
  // 4352 slots of 256 characters cover Unicode up to 0x10FFFF, and a page is allocated when first
  // touched. U+3042 is entry 0x42 of page 0x30.
  std::vector<std::unique_ptr<Page>> Pages = std::vector<std::unique_ptr<Page>>((kLastCodePoint >> 8) + 1);
  std::unordered_map<std::uint32_t, std::int32_t> GlyphAdvances;
  std::unordered_map<std::uint32_t, FontFace::Box> GlyphBoxes;
  std::unordered_map<char32_t, VerticalGlyph> Vertical;
  std::once_flag KernOnce;
  std::vector<KernPair> Kern;

  // Lock held.
  Entry& At(char32_t c) {
    auto& page = Pages[c >> 8];
    if (!page) page = std::make_unique<Page>();
    Entry& e = (*page)[c & 0xFF];
    if (e.Advance == kUnset) {
      e.Id = FT_Get_Char_Index(Face, c);
      FT_Fixed adv = 0;
      if (FT_Get_Advance(Face, e.Id, FT_LOAD_NO_SCALE, &adv) != 0) adv = 0;
      e.Advance = static_cast<std::int32_t>(adv);
    }
    return e;
  }
};

FontFace::FontFace(const std::string& file, int index) : FFile(file), FIndex(index), FImpl(std::make_unique<Impl>()) {
  Impl& im = *FImpl;
  {
    std::lock_guard<std::mutex> g(LibraryLock());
    if (FT_New_Face(Library(), file.c_str(), index, &im.Face) != 0 || !im.Face)
      throw EFOpenError("cannot open font file " + file);
  }
  FT_Face f = im.Face;
  if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) {
    std::lock_guard<std::mutex> g(LibraryLock());
    // The destructor does not run when the constructor throws, so the face has to be closed here.
    FT_Done_Face(f);
    im.Face = nullptr;
    throw EFOpenError("not a scalable font: " + file);
  }
  FFamily = f->family_name ? f->family_name : "";
  FUpem = f->units_per_EM;
  FAscender = f->ascender;
  // FreeType counts the descender negative below the baseline; it is kept here as a positive
  // depth. With ascender 880, descender -120 and height 1100 the line gap is 1100 - 880 - 120 =
  // 100.
  FDescender = -f->descender;
  FLineGap = std::max(0, f->height - f->ascender + f->descender);
  FMaxAdvance = f->max_advance_width;
  FBold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  FItalic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  FUnderlinePos = f->underline_position;
  FUnderlineThickness = std::max<int>(1, f->underline_thickness);
  FWinAscent = FAscender;
  FWinDescent = FDescender;
  FStrikeoutPos = FUpem * 26 / 100;
  FStrikeoutSize = FUnderlineThickness;
  FWeightClass = FBold ? FW_BOLD : FW_NORMAL;
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA))) {
    FAscender = hhea->Ascender;
    FDescender = -hhea->Descender;
    FLineGap = std::max<int>(0, hhea->Line_Gap);
    FMaxAdvance = hhea->advance_Width_Max;
  }
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF.
  if (os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      FWinAscent = os2->usWinAscent;
      FWinDescent = os2->usWinDescent;
    }
    FAvgCharWidth = os2->xAvgCharWidth;
    FWeightClass = os2->usWeightClass ? os2->usWeightClass : FWeightClass;
    if (os2->yStrikeoutSize > 0) {
      FStrikeoutSize = os2->yStrikeoutSize;
      FStrikeoutPos = os2->yStrikeoutPosition;
    }
    FFirstChar = static_cast<char16_t>(os2->usFirstCharIndex);
    FLastChar = static_cast<char16_t>(os2->usLastCharIndex);
    // The class is the high byte: 0x0102 gives 1, a serif class. PANOSE can also mark the face as
    // serif, where the first byte 2 means Latin text and the second tells the serif style.
    const int familyClass = os2->sFamilyClass >> 8;
    FSerif = (familyClass >= 1 && familyClass <= 7) ||
             (os2->panose[0] == 2 && os2->panose[1] >= 2 && os2->panose[1] <= 10);
  }
  if (FFamily.find("Mincho") != std::string::npos || FFamily.find("Serif") != std::string::npos) FSerif = true;
  // Names overrule the table values, and this test comes last so that it wins: "MS Sans Serif"
  // contains both words and ends up without serifs.
  if (FFamily.find("Gothic") != std::string::npos || FFamily.find("Sans") != std::string::npos) FSerif = false;

  im.Blob = hb_blob_create_from_file_or_fail(file.c_str());
  // With the empty blob HarfBuzz sees no tables. Vertical lookups then keep their computed
  // defaults, and FreeType's answers are unaffected.
  if (!im.Blob) im.Blob = hb_blob_get_empty();
  im.HbFace = hb_face_create(im.Blob, static_cast<unsigned>(index));
  hb_face_set_upem(im.HbFace, static_cast<unsigned>(FUpem));
  im.HbFont = hb_font_create(im.HbFace);
  // A scale equal to the em makes HarfBuzz positions come out in design units, so they can be
  // compared directly with FreeType's unscaled advances.
  hb_font_set_scale(im.HbFont, FUpem, FUpem);

  const Glyph narrow = Lookup(U'i'), wide = Lookup(U'W');
  // Both glyphs must exist; two missing characters would share glyph 0 and its advance and make
  // the font look fixed.
  FFixedPitch = FT_IS_FIXED_WIDTH(f) || (narrow.Id != 0 && wide.Id != 0 && narrow.Advance == wide.Advance);
  FJapanese = Lookup(U'\u3042').Id != 0;
  if (FAvgCharWidth <= 0) FAvgCharWidth = std::max(1, Lookup(U'x').Advance);
}

FontFace::~FontFace() {
  Impl& im = *FImpl;
  hb_font_destroy(im.HbFont);
  hb_face_destroy(im.HbFace);
  hb_blob_destroy(im.Blob);
  // This FT_Face is ours alone: Cairo opens its own from the file, so nothing caches its address.
  std::lock_guard<std::mutex> g(LibraryLock());
  if (im.Face) FT_Done_Face(im.Face);
}

FontFace::Glyph FontFace::Lookup(char32_t c) const {
  Glyph g;
  Lookup(&c, 1, &g);
  return g;
}

// Handles a whole run under one lock. The first character not cached ends the shared pass, and the
// run is redone from the start under the exclusive lock. Values beyond Unicode get an empty Glyph,
// as they have no slot in the page table.
void FontFace::Lookup(const char32_t* chars, std::size_t n, Glyph* out) const {
  Impl& im = *FImpl;
  {
    // Characters seen before, nearly all of them: read under the shared lock.
    std::shared_lock<std::shared_mutex> g(im.Lock);
    std::size_t i = 0;
    for (; i < n; ++i) {
      const char32_t c = chars[i];
      if (c > kLastCodePoint) {
        out[i] = Glyph{};
        continue;
      }
      const auto& page = im.Pages[c >> 8];
      if (!page) break;
      const Entry& e = (*page)[c & 0xFF];
      if (e.Advance == kUnset) break;
      out[i] = Glyph{e.Id, e.Advance};
    }
    if (i == n) return;
  }
  std::lock_guard<std::shared_mutex> g(im.Lock);
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = chars[i];
    if (c > kLastCodePoint) {
      out[i] = Glyph{};
      continue;
    }
    const Entry& e = im.At(c);
    out[i] = Glyph{e.Id, e.Advance};
  }
}

namespace {
// A face's cache entry: read under the shared lock; made, when missing, under the exclusive one.
template <class Map, class Make>
typename Map::mapped_type Cached(std::shared_mutex& lock, Map& map, typename Map::key_type key, Make make) {
  {
    std::shared_lock<std::shared_mutex> g(lock);
    auto it = map.find(key);
    if (it != map.end()) return it->second;
  }
  std::lock_guard<std::shared_mutex> g(lock);
  // The lock was free for a moment between the two holds, so another thread may have made the
  // entry. The make function runs under the exclusive lock and must not take it itself.
  auto it = map.find(key);
  if (it != map.end()) return it->second;
  return map.emplace(key, make()).first->second;
}
}  // namespace

std::int32_t FontFace::GlyphAdvance(std::uint32_t glyph) const {
  Impl& im = *FImpl;
  return Cached(im.Lock, im.GlyphAdvances, glyph, [&] {
    FT_Fixed adv = 0;
    // An id outside the font gives 0, and that answer is cached as well.
    if (glyph >= static_cast<std::uint32_t>(im.Face->num_glyphs) ||
        FT_Get_Advance(im.Face, glyph, FT_LOAD_NO_SCALE, &adv) != 0)
      adv = 0;
    return static_cast<std::int32_t>(adv);
  });
}

FontFace::Box FontFace::GlyphBox(std::uint32_t glyph) const {
  Impl& im = *FImpl;
  return Cached(im.Lock, im.GlyphBoxes, glyph, [&] {
    Box b;
    if (glyph < static_cast<std::uint32_t>(im.Face->num_glyphs) &&
        FT_Load_Glyph(im.Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      const FT_Glyph_Metrics& m = im.Face->glyph->metrics;
      b.XMin = static_cast<std::int32_t>(m.horiBearingX);
      b.XMax = static_cast<std::int32_t>(m.horiBearingX + m.width);
      b.YMax = static_cast<std::int32_t>(m.horiBearingY);
      b.YMin = static_cast<std::int32_t>(m.horiBearingY - m.height);
    }
    return b;
  });
}

FontFace::VerticalGlyph FontFace::LookupVertical(char32_t c) const {
  Impl& im = *FImpl;
  {
    std::shared_lock<std::shared_mutex> g(im.Lock);
    auto it = im.Vertical.find(c);
    if (it != im.Vertical.end()) return it->second;
  }
  std::lock_guard<std::shared_mutex> g(im.Lock);
  auto it = im.Vertical.find(c);
  if (it != im.Vertical.end()) return it->second;
  VerticalGlyph v;
  v.Id = im.At(c).Id;
  // Defaults for a font without usable vertical data: one em of advance, with the origin centred
  // over the glyph at ascender height.
  v.Advance = FUpem;
  v.OriginX = im.At(c).Advance / 2;
  v.OriginY = FAscender;
  if (v.Id != 0) {
    // Shaped alone, top to bottom, with 'vert' as the only substitution: the upright forms of
    // 、。「」ー and the like, and the vertical metrics HarfBuzz reads from vmtx/VORG.
    static const hb_feature_t features[] = {
        Feature("vert"), Feature("-vrt2"), Feature("-ccmp"), Feature("-locl"), Feature("-liga"),
        Feature("-clig"), Feature("-calt"), Feature("-rlig"), Feature("-rclt"), Feature("-kern"),
        Feature("-vkrn"), Feature("-mark"), Feature("-mkmk"), Feature("-valt"), Feature("-vpal")};
    hb_buffer_t* buf = hb_buffer_create();
    const auto cp = static_cast<hb_codepoint_t>(c);
    hb_buffer_add_codepoints(buf, &cp, 1, 0, 1);
    hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
    hb_buffer_guess_segment_properties(buf);
    // Set after the guess, which would otherwise leave the language of the process locale in
    // place.
    hb_buffer_set_language(buf, hb_language_from_string("ja", -1));
    hb_shape(im.HbFont, buf, features, sizeof features / sizeof features[0]);
    unsigned int count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    // Anything but a single real glyph leaves the defaults standing.
    if (count == 1 && info[0].codepoint != 0) {
      v.Id = info[0].codepoint;
      // HarfBuzz advances downwards with negative y and gives offsets from the vertical origin,
      // hence the signs: y_advance -1000 becomes 1000, and offsets -500 and -880 become the origin
      // 500, 880.
      v.Advance = -pos[0].y_advance;
      v.OriginX = -pos[0].x_offset;
      v.OriginY = -pos[0].y_offset;
    }
    hb_buffer_destroy(buf);
  }
  im.Vertical.emplace(c, v);
  return v;
}

// Collects the non-zero pairs among the 95 characters 0x20 to 0x7E at the first call. The list
// does not change afterwards, so the reference can be read without the lock for as long as the
// FontFace lives.
const std::vector<FontFace::KernPair>& FontFace::KerningPairs() const {
  Impl& im = *FImpl;
  std::call_once(im.KernOnce, [&] {
    std::lock_guard<std::shared_mutex> g(im.Lock);
    std::array<std::uint32_t, 0x7F> glyph{};
    for (char16_t c = 0x20; c < 0x7F; ++c) glyph[c] = im.At(c).Id;
    // Kerning that FreeType can read takes precedence; GPOS is consulted only when there is none.
    if (FT_HAS_KERNING(im.Face)) {
      for (char16_t a = 0x20; a < 0x7F; ++a) {
        if (!glyph[a]) continue;
        for (char16_t b = 0x20; b < 0x7F; ++b) {
          FT_Vector k{};
          if (!glyph[b] || FT_Get_Kerning(im.Face, glyph[a], glyph[b], FT_KERNING_UNSCALED, &k) != 0) continue;
          if (k.x != 0) im.Kern.push_back({a, b, static_cast<std::int32_t>(k.x)});
        }
      }
      return;
    }
    const hb_tag_t kern = HB_TAG('k', 'e', 'r', 'n');
    unsigned int featureIndex = 0;
    bool hasKern = false;
    const unsigned int scripts = hb_ot_layout_table_get_script_tags(im.HbFace, HB_OT_TAG_GPOS, 0, nullptr, nullptr);
    // Finding the feature under one script is enough. Without it, up to 95 x 95 = 9025 shaping
    // runs are spared.
    for (unsigned int s = 0; s < scripts && !hasKern; ++s)
      hasKern = hb_ot_layout_language_find_feature(im.HbFace, HB_OT_TAG_GPOS, s,
                                                   HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX, kern, &featureIndex);
    if (!hasKern) return;
    static const hb_feature_t features[] = {Feature("kern"), Feature("-liga"), Feature("-clig"),
                                            Feature("-calt"), Feature("-ccmp"), Feature("-mark")};
    hb_buffer_t* buf = hb_buffer_create();
    for (char16_t a = 0x20; a < 0x7F; ++a) {
      if (!glyph[a]) continue;
      for (char16_t b = 0x20; b < 0x7F; ++b) {
        if (!glyph[b]) continue;
        hb_buffer_clear_contents(buf);
        const hb_codepoint_t pair[2] = {a, b};
        hb_buffer_add_codepoints(buf, pair, 2, 0, 2);
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        // Set outright, because spaces, digits and punctuation have no script of their own to
        // guess from.
        hb_buffer_set_script(buf, HB_SCRIPT_LATIN);
        hb_shape(im.HbFont, buf, features, sizeof features / sizeof features[0]);
        unsigned int count = 0;
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        if (count != 2) continue;
        const int nominal = im.At(a).Advance;
        // Kerning is what shaping changed: a nominal advance of 1366 shaped to 1200, with no
        // offset on the second glyph, gives -166. Ligatures and contextual forms are switched off
        // above so that they do not enter the difference.
        const int amount = pos[0].x_advance - nominal + pos[1].x_offset;
        if (amount != 0) im.Kern.push_back({a, b, amount});
      }
    }
    hb_buffer_destroy(buf);
  });
  return im.Kern;
}

bool IsWideChar(char32_t c) {
  struct Range {
    char32_t First, Last;
  };
  static constexpr Range kWide[] = {
#include "platform/gdi/fonts/EastAsianWidth.inc"
  };
  const auto* end = kWide + sizeof kWide / sizeof kWide[0];
  // Finds the first range that starts after c, so only the one before it can hold c; the table
  // must be sorted and free of overlaps. With ranges 10-20 and 40-50, 45 falls in the second,
  // while 30 is checked against 10-20 and fails. Last is inclusive.
  const auto* it = std::upper_bound(kWide, end, c, [](char32_t v, const Range& r) { return v < r.First; });
  return it != kWide && c <= (it - 1)->Last;
}

}  // namespace detail

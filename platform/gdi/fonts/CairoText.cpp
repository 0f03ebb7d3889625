#include "platform/gdi/fonts/detail/CairoText.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace detail {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Appends the character item i stands for; returns the code units it covers.
std::size_t AppendChar(std::string& out, std::u16string_view text, std::size_t i) {
  const char16_t u = text[i];
  if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
    AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
    return 2;
  }
  AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  return 1;
}

}  // namespace

cairo_font_face_t* CairoFace(const FontFace& face, bool syntheticBold, bool syntheticItalic) {
  static std::mutex lock;
  static std::map<std::tuple<const FontFace*, bool, bool>, cairo_font_face_t*> faces;
  std::lock_guard<std::mutex> g(lock);
  const auto key = std::make_tuple(&face, syntheticBold, syntheticItalic);
  if (auto it = faces.find(key); it != faces.end()) return it->second;
  // A resolved pattern (file and index): Cairo opens its own FreeType face from it, so its
  // caches never see ours.
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(face.File().c_str()));
  FcPatternAddInteger(p, FC_INDEX, face.Index());
  cairo_font_face_t* cf = cairo_ft_font_face_create_for_pattern(p);
  FcPatternDestroy(p);
  unsigned int synth = 0;
  if (syntheticBold) synth |= CAIRO_FT_SYNTHESIZE_BOLD;
  if (syntheticItalic) synth |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
  if (synth) cairo_ft_font_face_set_synthesize(cf, synth);
  faces.emplace(key, cf);
  return cf;
}

void ShowGlyphItems(cairo_t* cr, const SizedFont& font, std::u16string_view text, const GlyphItem* items,
                    const double* pen, std::size_t n, bool vector) {
  const MatchedFont& mf = font.Font();
  const double em = font.Em(), k = font.XScale();

  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted metrics: Cairo would otherwise round font extents on image surfaces.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, vector ? CAIRO_HINT_STYLE_NONE : CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_antialias(options, mf.Quality == NONANTIALIASED_QUALITY ? CAIRO_ANTIALIAS_NONE
                                                                                   : CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);

  // Very large glyphs on an image are filled as paths: the glyph cache would rasterise them whole.
  double ex = em, ey = 0, fx = 0, fy = em;
  cairo_user_to_device_distance(cr, &ex, &ey);
  cairo_user_to_device_distance(cr, &fx, &fy);
  const bool asPaths = !vector && std::max(std::hypot(ex, ey), std::hypot(fx, fy)) > 400.0;

  // Glyph-index text has no characters to go with the glyphs.
  const bool hasText = text.size() >= n;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string utf8;
  std::size_t i = 0;
  while (i < n) {
    if (!items[i].Face) {
      ++i;
      continue;
    }
    const FontFace* face = items[i].Face;
    const bool upright = items[i].Upright;
    glyphs.clear();
    clusters.clear();
    utf8.clear();
    while (i < n && (items[i].Face == face && items[i].Upright == upright)) {
      const GlyphItem& it = items[i];
      const std::size_t before = utf8.size();
      const std::size_t units = hasText ? AppendChar(utf8, text, i) : 1;
      glyphs.push_back(cairo_glyph_t{it.Glyph, pen[i] + it.OffsetX, it.OffsetY});
      clusters.push_back(cairo_text_cluster_t{static_cast<int>(utf8.size() - before), 1});
      i += units;
    }
    cairo_set_font_face(cr, CairoFace(*face, mf.SyntheticBold, mf.SyntheticItalic));
    cairo_matrix_t m;
    if (upright)  // turned a quarter turn anticlockwise against the baseline
      cairo_matrix_init(&m, 0, -em, em * k, 0, 0, 0);
    else
      cairo_matrix_init(&m, em * k, 0, 0, em, 0, 0);
    cairo_set_font_matrix(cr, &m);
    if (asPaths) {
      cairo_new_path(cr);
      cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
      cairo_fill(cr);
    } else if (!hasText) {
      cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    } else {
      cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                             static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                             static_cast<cairo_text_cluster_flags_t>(0));
    }
  }
}

}  // namespace detail

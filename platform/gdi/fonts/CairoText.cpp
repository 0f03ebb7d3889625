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

// Below this em (device pixels) a whole-pixel glyph position is a visible share of an advance.
constexpr double kWholePixelEm = 32.0;
// Glyph positions on an image are kept to an eighth of a pixel.
constexpr int kPhases = 8;

// A glyph's coverage at one of the sub-pixel phases, for one face and device size: drawn once as a
// path (exact) and then laid on the image like a cached glyph (fast).
struct MaskKey {
  cairo_font_face_t* Face;
  double XX, YX, XY, YY;
  unsigned long Glyph;
  int Phase;
  bool Antialias;
  bool operator<(const MaskKey& o) const {
    return std::tie(Face, XX, YX, XY, YY, Glyph, Phase, Antialias) <
           std::tie(o.Face, o.XX, o.YX, o.XY, o.YY, o.Glyph, o.Phase, o.Antialias);
  }
};
struct GlyphMask {
  cairo_surface_t* Surface = nullptr;  // A8; null for a glyph without ink
  int X = 0, Y = 0;                    // its top-left from the glyph's whole-pixel origin
};

class MaskCache {
 public:
  const GlyphMask& Get(const MaskKey& key) {
    auto it = FMasks.find(key);
    if (it != FMasks.end()) return it->second;
    // Bounded: a long session with many sizes starts over rather than growing.
    if (FMasks.size() >= 20000) Clear();
    return FMasks.emplace(key, Make(key)).first->second;
  }
  ~MaskCache() { Clear(); }

 private:
  void Clear() {
    for (auto& [key, mask] : FMasks)
      if (mask.Surface) cairo_surface_destroy(mask.Surface);
    FMasks.clear();
  }
  static GlyphMask Make(const MaskKey& key) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, key.XX, key.YX, key.XY, key.YY, 0, 0);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* sf = cairo_scaled_font_create(key.Face, &m, &identity, options);
    cairo_font_options_destroy(options);
    const double shift = static_cast<double>(key.Phase) / kPhases;
    cairo_glyph_t g{key.Glyph, shift, 0};
    cairo_text_extents_t te;
    cairo_scaled_font_glyph_extents(sf, &g, 1, &te);
    GlyphMask out;
    if (te.width > 0 && te.height > 0 && std::isfinite(te.width) && std::isfinite(te.height)) {
      out.X = static_cast<int>(std::floor(te.x_bearing)) - 1;
      out.Y = static_cast<int>(std::floor(te.y_bearing)) - 1;
      const int w = static_cast<int>(std::ceil(te.x_bearing + te.width)) + 1 - out.X;
      const int h = static_cast<int>(std::ceil(te.y_bearing + te.height)) + 1 - out.Y;
      out.Surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
      cairo_t* mc = cairo_create(out.Surface);
      cairo_set_scaled_font(mc, sf);
      cairo_set_antialias(mc, key.Antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
      g.x = shift - out.X;
      g.y = -out.Y;
      cairo_glyph_path(mc, &g, 1);
      cairo_fill(mc);
      cairo_destroy(mc);
      cairo_surface_flush(out.Surface);
    }
    cairo_scaled_font_destroy(sf);
    return out;
  }
  std::map<MaskKey, GlyphMask> FMasks;
};

// Lays glyphs (user-space positions) on an image at their sub-pixel positions. False when the
// glyphs are turned or slanted on the surface: those go as paths.
bool ShowGlyphMasks(cairo_t* cr, cairo_font_face_t* face, const cairo_matrix_t& fontMatrix,
                    const std::vector<cairo_glyph_t>& glyphs, bool antialias) {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  cairo_matrix_t d;
  cairo_matrix_multiply(&d, &fontMatrix, &ctm);
  if (d.xy != 0 || d.yx != 0) return false;
  static std::mutex lock;
  static MaskCache cache;
  std::lock_guard<std::mutex> g(lock);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  for (const cairo_glyph_t& glyph : glyphs) {
    double x = glyph.x, y = glyph.y;
    cairo_matrix_transform_point(&ctm, &x, &y);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6) continue;
    double ix = std::floor(x);
    int phase = static_cast<int>(std::lround((x - ix) * kPhases));
    if (phase == kPhases) {
      phase = 0;
      ix += 1;
    }
    const double iy = std::round(y);
    const GlyphMask& mask = cache.Get(MaskKey{face, d.xx, d.yx, d.xy, d.yy, glyph.index, phase, antialias});
    if (mask.Surface) cairo_mask_surface(cr, mask.Surface, ix + mask.X, iy + mask.Y);
  }
  cairo_restore(cr);
  return true;
}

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

  // On an image, glyphs from the glyph cache land on whole pixels: small text then spaces
  // unevenly (a page at a small zoom no longer looks like its print). Small glyphs are filled
  // as paths, at the positions their advances give. Very large ones too: the glyph cache would
  // rasterise them whole. PDF and SVG keep real text.
  double ex = em, ey = 0, fx = 0, fy = em;
  cairo_user_to_device_distance(cr, &ex, &ey);
  cairo_user_to_device_distance(cr, &fx, &fy);
  const double deviceEm = std::max(std::hypot(ex, ey), std::hypot(fx, fy));
  const bool asPaths = !vector && deviceEm > 400.0;
  const bool asMasks = !vector && !asPaths && deviceEm < kWholePixelEm;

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
    cairo_font_face_t* cairoFace = CairoFace(*face, mf.SyntheticBold, mf.SyntheticItalic);
    cairo_set_font_face(cr, cairoFace);
    cairo_matrix_t m;
    if (upright)  // turned a quarter turn anticlockwise against the baseline
      cairo_matrix_init(&m, 0, -em, em * k, 0, 0, 0);
    else
      cairo_matrix_init(&m, em * k, 0, 0, em, 0, 0);
    cairo_set_font_matrix(cr, &m);
    if (asMasks && ShowGlyphMasks(cr, cairoFace, m, glyphs, mf.Quality != NONANTIALIASED_QUALITY)) continue;
    if (asPaths || asMasks) {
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

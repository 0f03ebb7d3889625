#include "platform/gdi/fonts/detail/CairoText.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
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
};
struct GlyphMask {
  cairo_surface_t* Surface = nullptr;  // A8; null for a glyph without ink
  int X = 0, Y = 0;                    // its top-left from the glyph's whole-pixel origin
  int W = 0, H = 0, Stride = 0;
  const unsigned char* Data = nullptr;
};

// Masks by face and device size, then by glyph and phase: a run looks its size up once.
class MaskCache {
 public:
  struct Size {
    cairo_font_face_t* Face;
    double XX, YX, XY, YY;
    bool Antialias;
    bool operator<(const Size& o) const {
      return std::tie(Face, XX, YX, XY, YY, Antialias) < std::tie(o.Face, o.XX, o.YX, o.XY, o.YY, o.Antialias);
    }
  };
  using Masks = std::unordered_map<std::uint64_t, GlyphMask>;

  // Before a run of n glyphs: bounded, a long session with many sizes starts over rather than
  // growing; never in the middle of a run, whose masks are held until it is laid.
  void Reserve(std::size_t n) {
    if (FCount + n > 20000) Clear();
  }
  Masks& For(const Size& size) { return FSizes[size]; }
  const GlyphMask& Get(Masks& masks, const Size& size, unsigned long glyph, int phase) {
    const std::uint64_t key = (static_cast<std::uint64_t>(glyph) << 4) | static_cast<std::uint64_t>(phase);
    // A few recent masks in front of the table: a page repeats few sizes and glyphs.
    Recent& recent = FRecent[key % kRecent];
    if (recent.Table == &masks && recent.Key == key) return *recent.Mask;
    auto it = masks.find(key);
    if (it == masks.end()) {
      ++FCount;
      it = masks.emplace(key, Make(MaskKey{size.Face, size.XX, size.YX, size.XY, size.YY, glyph, phase, size.Antialias}))
               .first;
    }
    recent = {&masks, key, &it->second};
    return it->second;
  }
  ~MaskCache() { Clear(); }

 private:
  void Clear() {
    for (auto& [size, masks] : FSizes)
      for (auto& [key, mask] : masks)
        if (mask.Surface) cairo_surface_destroy(mask.Surface);
    FSizes.clear();
    FCount = 0;
    for (Recent& r : FRecent) r = Recent{};
  }
  struct Recent {
    const Masks* Table = nullptr;
    std::uint64_t Key = 0;
    const GlyphMask* Mask = nullptr;
  };
  static constexpr std::size_t kRecent = 1024;
  Recent FRecent[kRecent];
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
      out.W = w;
      out.H = h;
      out.Stride = cairo_image_surface_get_stride(out.Surface);
      out.Data = cairo_image_surface_get_data(out.Surface);
    }
    cairo_scaled_font_destroy(sf);
    return out;
  }
  std::map<Size, Masks> FSizes;
  std::size_t FCount = 0;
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
  cache.Reserve(glyphs.size());
  const MaskCache::Size size{face, d.xx, d.yx, d.xy, d.yy, antialias};
  MaskCache::Masks& masks = cache.For(size);
  struct Placed {
    const GlyphMask* Mask;
    int X, Y, W, H;
  };
  static std::vector<Placed> placed;
  placed.clear();
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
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
    const GlyphMask& mask = cache.Get(masks, size, glyph.index, phase);
    if (!mask.Surface) continue;
    const Placed p{&mask, static_cast<int>(ix) + mask.X, static_cast<int>(iy) + mask.Y, mask.W, mask.H};
    x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y), x1 = std::max(x1, p.X + p.W), y1 = std::max(y1, p.Y + p.H);
    placed.push_back(p);
  }
  if (placed.empty()) return true;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // The run's glyphs go onto the image in one composite: their masks are first laid into one
  // mask as laying them one after the other would cover (a + b - ab), which costs a fraction of
  // a composite per glyph.
  const std::int64_t area = static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
  if (placed.size() == 1 || area > (std::int64_t{1} << 22)) {
    for (const Placed& p : placed) cairo_mask_surface(cr, p.Mask->Surface, p.X, p.Y);
    cairo_restore(cr);
    return true;
  }
  const int w = x1 - x0, h = y1 - y0;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
  static std::vector<unsigned char> run;
  run.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
  // Glyphs mostly follow each other to the right: right of everything laid so far the mask is
  // still empty and a glyph's columns are copied; only where it meets its neighbours are they
  // combined.
  int laidRight = INT32_MIN;
  for (const Placed& p : placed) {
    const unsigned char* src = p.Mask->Data;
    const int srcStride = p.Mask->Stride;
    const int pw = p.W, ph = p.H;
    // Every column left of laidRight may hold ink already, whichever way the glyphs go.
    const int combine = laidRight == INT32_MIN ? 0 : std::clamp(laidRight - p.X, 0, pw);
    for (int r = 0; r < ph; ++r) {
      const unsigned char* a = src + static_cast<std::ptrdiff_t>(r) * srcStride;
      unsigned char* b = run.data() + static_cast<std::ptrdiff_t>(p.Y - y0 + r) * stride + (p.X - x0);
      for (int c = 0; c < combine; ++c) {
        const unsigned int cover = a[c], under = b[c];
        b[c] = static_cast<unsigned char>(under + cover - (under * cover + 127) / 255);
      }
      if (combine < pw) std::memcpy(b + combine, a + combine, static_cast<std::size_t>(pw - combine));
    }
    laidRight = std::max(laidRight, p.X + pw);
  }
  cairo_surface_t* combined = cairo_image_surface_create_for_data(run.data(), CAIRO_FORMAT_A8, w, h, stride);
  cairo_mask_surface(cr, combined, x0, y0);
  cairo_surface_destroy(combined);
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

  // The context's font is set only for glyphs Cairo draws itself; masks need none of it.
  bool optionsSet = false;
  auto useFont = [&](cairo_font_face_t* face, const cairo_matrix_t& m) {
    if (!optionsSet) {
      cairo_font_options_t* options = cairo_font_options_create();
      // Unhinted metrics: Cairo would otherwise round font extents on image surfaces.
      cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
      cairo_font_options_set_hint_style(options, vector ? CAIRO_HINT_STYLE_NONE : CAIRO_HINT_STYLE_SLIGHT);
      cairo_font_options_set_antialias(options, mf.Quality == NONANTIALIASED_QUALITY ? CAIRO_ANTIALIAS_NONE
                                                                                       : CAIRO_ANTIALIAS_GRAY);
      cairo_set_font_options(cr, options);
      cairo_font_options_destroy(options);
      optionsSet = true;
    }
    cairo_set_font_face(cr, face);
    cairo_set_font_matrix(cr, &m);
  };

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
  // Only real text (PDF, SVG, large glyphs from the glyph cache) carries its characters along.
  const bool keepText = hasText && !asMasks && !asPaths;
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
      std::size_t units = 1;
      if (keepText) {
        const std::size_t before = utf8.size();
        units = AppendChar(utf8, text, i);
        clusters.push_back(cairo_text_cluster_t{static_cast<int>(utf8.size() - before), 1});
      } else if (hasText && i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
                 text[i + 1] <= 0xDFFF) {
        units = 2;  // a surrogate pair is one character, as AppendChar takes it
      }
      glyphs.push_back(cairo_glyph_t{it.Glyph, pen[i] + it.OffsetX, it.OffsetY});
      i += units;
    }
    cairo_font_face_t* cairoFace = CairoFace(*face, mf.SyntheticBold, mf.SyntheticItalic);
    cairo_matrix_t m;
    if (upright)  // turned a quarter turn anticlockwise against the baseline
      cairo_matrix_init(&m, 0, -em, em * k, 0, 0, 0);
    else
      cairo_matrix_init(&m, em * k, 0, 0, em, 0, 0);
    if (asMasks && ShowGlyphMasks(cr, cairoFace, m, glyphs, mf.Quality != NONANTIALIASED_QUALITY)) continue;
    useFont(cairoFace, m);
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

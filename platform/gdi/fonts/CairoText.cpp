#include "platform/gdi/fonts/detail/CairoText.h"
#include "platform/gdi/fonts/detail/DirectMasks.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
      Trim(out);
    }
    cairo_scaled_font_destroy(sf);
    return out;
  }
  // Cuts the mask down to the rows and columns with ink: a run's mask then reaches no further
  // than its ink.
  static void Trim(GlyphMask& m) {
    int c0 = m.W, c1 = -1, r0 = m.H, r1 = -1;
    for (int r = 0; r < m.H; ++r) {
      const unsigned char* row = m.Data + static_cast<std::ptrdiff_t>(r) * m.Stride;
      for (int c = 0; c < m.W; ++c) {
        if (row[c] == 0) continue;
        c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
      }
    }
    if (c1 < 0) {
      cairo_surface_destroy(m.Surface);
      m = GlyphMask{};
      return;
    }
    if (c0 == 0 && r0 == 0 && c1 == m.W - 1 && r1 == m.H - 1) return;
    const int w = c1 - c0 + 1, h = r1 - r0 + 1;
    cairo_surface_t* cut = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_surface_flush(cut);
    unsigned char* data = cairo_image_surface_get_data(cut);
    const int stride = cairo_image_surface_get_stride(cut);
    for (int r = 0; r < h; ++r)
      std::memcpy(data + static_cast<std::ptrdiff_t>(r) * stride,
                  m.Data + static_cast<std::ptrdiff_t>(r + r0) * m.Stride + c0, static_cast<std::size_t>(w));
    cairo_surface_mark_dirty(cut);
    cairo_surface_destroy(m.Surface);
    m.Surface = cut;
    m.X += c0, m.Y += r0, m.W = w, m.H = h;
    m.Stride = stride;
    m.Data = data;
  }
  std::map<Size, Masks> FSizes;
  std::size_t FCount = 0;
};

// x y / 255, rounded as the compositor rounds it.
inline unsigned MulUn8(unsigned x, unsigned y) {
  const unsigned t = x * y + 0x80;
  return (t + (t >> 8)) >> 8;
}

// Four 8-bit channels: source x cover + destination x (255 - cover), each product over 255
// rounded as the compositor rounds it ((t + t / 256) / 256 of t = x y + 128), the sum held at
// 255; two channels at a time.
inline std::uint32_t LayOver(std::uint32_t src, std::uint32_t dst, unsigned cover) {
  const auto mul = [](std::uint32_t pair, unsigned a) {
    std::uint32_t t = pair * a + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  };
  const auto add = [](std::uint32_t a, std::uint32_t b) {
    std::uint32_t t = a + b;
    t |= 0x01000100u - ((t >> 8) & 0x00FF00FFu);
    return t & 0x00FF00FFu;
  };
  const unsigned rest = 255 - cover;
  const std::uint32_t rb = add(mul(src & 0x00FF00FFu, cover), mul(dst & 0x00FF00FFu, rest));
  const std::uint32_t ag = add(mul((src >> 8) & 0x00FF00FFu, cover), mul((dst >> 8) & 0x00FF00FFu, rest));
  return rb | ag << 8;
}

#if defined(__SSE2__)
// LayOver on four pixels at once, in 16-bit lanes; x y / 255 as (x y + 128) x 257 / 65536, which
// is the same rounding.
inline void LayOver4(std::uint32_t src, std::uint32_t* out, const unsigned char* mask) {
  std::uint32_t four;
  std::memcpy(&four, mask, 4);
  if (four == 0) return;
  if (four == 0xFFFFFFFFu) {
    const __m128i s = _mm_set1_epi32(static_cast<int>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(0x0080), spread = _mm_set1_epi16(0x0101), full = _mm_set1_epi16(0x00FF);
  const auto mul = [&](__m128i x, __m128i a) {
    return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(x, a), half), spread);
  };
  const __m128i s = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(src)), zero);
  __m128i m = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
  m = _mm_unpacklo_epi16(m, m);
  const __m128i mLo = _mm_unpacklo_epi32(m, m), mHi = _mm_unpackhi_epi32(m, m);
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  const __m128i lo = _mm_adds_epu16(mul(s, mLo), mul(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, mLo)));
  const __m128i hi = _mm_adds_epu16(mul(s, mHi), mul(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, mHi)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
}
#endif

// Off only while a test composites through Cairo to compare.
std::atomic<bool> directMasks{true};

// A coverage mask laid at (x, y) on the context's image in its source colour, written into the
// pixels directly: what cairo_mask_surface gives for an opaque solid colour under OVER, bit for
// bit, for a fraction of the cost of a composite through Cairo. Each channel becomes source x m +
// destination x (1 - m), rounded as the compositor rounds. The clip box goes in as Cairo takes
// it: corners in 1/256 pixel, a pixel's share c of the box (in 1/256, (x share x y share) / 256)
// taking m to m x (c - c / 256) / 255. Only where nothing else stands between: no group, no other
// operator or source, a clip known as a box. False otherwise: the caller composites through
// Cairo. The context's user space is the image's pixels.
bool LayMaskDirectly(cairo_t* cr, const unsigned char* mask, int maskStride, int x, int y, int w, int h,
                     const ClipBox* clip) {
  if (clip == nullptr || !directMasks.load(std::memory_order_relaxed)) return false;
  if (!std::isfinite(clip->X0) || !std::isfinite(clip->Y0) || !std::isfinite(clip->X1) || !std::isfinite(clip->Y1))
    return false;
  if (w <= 0 || h <= 0) return true;
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (target != cairo_get_target(cr) || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
    return false;
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return false;
  cairo_pattern_t* source = cairo_get_source(cr);
  double r = 0, g = 0, b = 0, a = 0;
  if (cairo_pattern_get_type(source) != CAIRO_PATTERN_TYPE_SOLID ||
      cairo_pattern_get_rgba(source, &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS || a != 1)
    return false;
  // The colour as Cairo hands it to the compositor: 16 bits a channel, then the top 8.
  const auto channel = [](double v) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(v * 65535.0 + 0.5) >> 8); };
  const std::uint32_t src = 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  if (data == nullptr) return false;
  const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
  const int ts = cairo_image_surface_get_stride(target);
  // The box in 1/256 pixel, rounded to nearest as Cairo rounds, and held to the image.
  const auto fixed = [](double v, int limit) {
    return static_cast<std::int64_t>(std::nearbyint(std::clamp(v, 0.0, static_cast<double>(limit)) * 256));
  };
  const std::int64_t bx0 = fixed(std::min(clip->X0, clip->X1), tw), bx1 = fixed(std::max(clip->X0, clip->X1), tw);
  const std::int64_t by0 = fixed(std::min(clip->Y0, clip->Y1), th), by1 = fixed(std::max(clip->Y0, clip->Y1), th);
  // The pixels the box touches, and those it covers whole.
  const int touch0 = static_cast<int>(bx0 >> 8), touch1 = static_cast<int>((bx1 + 255) >> 8);
  const int whole0 = static_cast<int>((bx0 + 255) >> 8), whole1 = static_cast<int>(bx1 >> 8);
  const int c0 = std::max(x, touch0), c1 = std::min(x + w, touch1);
  const int r0 = std::max(y, static_cast<int>(by0 >> 8)), r1 = std::min(y + h, static_cast<int>((by1 + 255) >> 8));
  if (c0 >= c1 || r0 >= r1) return true;
  const auto share = [](std::int64_t lo, std::int64_t hi, int pixel) {
    const std::int64_t p = static_cast<std::int64_t>(pixel) * 256;
    return static_cast<unsigned>(std::max<std::int64_t>(0, std::min(hi, p + 256) - std::max(lo, p)));
  };
  for (int py = r0; py < r1; ++py) {
    // Cover of pixel px: m[px - x].
    const unsigned char* m = mask + static_cast<std::ptrdiff_t>(py - y) * maskStride;
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(py) * ts);
    const unsigned rowShare = share(by0, by1, py);
    // Pixels the box covers only in part: their cover is cut down first.
    const auto partly = [&](int px) {
      const unsigned cover = m[px - x];
      if (cover == 0) return;
      const unsigned c = rowShare * share(bx0, bx1, px) >> 8;
      const unsigned cut = MulUn8(cover, c - (c >> 8));
      if (cut != 0) out[px] = LayOver(src, out[px], cut);
    };
    int px = c0;
    if (rowShare < 256) {
      for (; px < c1; ++px) partly(px);
      continue;
    }
    const int inner1 = std::min(c1, whole1);
    for (; px < std::min(c1, whole0); ++px) partly(px);
    while (px < inner1) {
      // Most of a run's mask is empty between and around its glyphs: eight at a time.
      if (px + 8 <= inner1) {
        std::uint64_t eight;
        std::memcpy(&eight, m + (px - x), 8);
        if (eight == 0) {
          px += 8;
          continue;
        }
      }
#if defined(__SSE2__)
      if (px + 4 <= inner1) {
        LayOver4(src, out + px, m + (px - x));
        px += 4;
        continue;
      }
#endif
      const unsigned cover = m[px - x];
      if (cover == 255)
        out[px] = src;
      else if (cover != 0)
        out[px] = LayOver(src, out[px], cover);
      ++px;
    }
    for (; px < c1; ++px) partly(px);
  }
  cairo_surface_mark_dirty_rectangle(target, c0, r0, c1 - c0, r1 - r0);
  return true;
}

// Lays glyphs (user-space positions) on an image at their sub-pixel positions. False when the
// glyphs are turned or slanted on the surface: those go as paths.
bool ShowGlyphMasks(cairo_t* cr, cairo_font_face_t* face, const cairo_matrix_t& fontMatrix,
                    const std::vector<cairo_glyph_t>& glyphs, bool antialias, const ClipBox* clip) {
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
    for (const Placed& p : placed)
      if (!LayMaskDirectly(cr, p.Mask->Data, p.Mask->Stride, p.X, p.Y, p.W, p.H, clip))
        cairo_mask_surface(cr, p.Mask->Surface, p.X, p.Y);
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
  if (!LayMaskDirectly(cr, run.data(), stride, x0, y0, w, h, clip)) {
    cairo_surface_t* combined = cairo_image_surface_create_for_data(run.data(), CAIRO_FORMAT_A8, w, h, stride);
    cairo_mask_surface(cr, combined, x0, y0);
    cairo_surface_destroy(combined);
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

void SetDirectMasks(bool on) { directMasks.store(on, std::memory_order_relaxed); }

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
                    const double* pen, std::size_t n, bool vector, const ClipBox* clip) {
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
    if (asMasks && ShowGlyphMasks(cr, cairoFace, m, glyphs, mf.Quality != NONANTIALIASED_QUALITY, clip)) continue;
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

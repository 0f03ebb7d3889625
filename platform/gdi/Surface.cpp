#include "platform/gdi/detail/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/detail/Paint.h"

namespace detail {

Surface::Surface(cairo_surface_t* surface, SurfaceKind kind, double pointsPerPixelX,
                 double pointsPerPixelY, double offsetX, double offsetY)
    : FSurface(surface), FCr(cairo_create(surface)), FKind(kind) {
  // Device pixel (x, y) lies at ((x + offset) * pointsPerPixel) on the surface.
  cairo_matrix_init_scale(&FBase, pointsPerPixelX, pointsPerPixelY);
  cairo_matrix_translate(&FBase, offsetX, offsetY);
  cairo_set_matrix(FCr, &FBase);
  // Unrounded font extents everywhere: text measured on one surface places the same on another.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(FCr, options);
  cairo_font_options_destroy(options);
}

Surface::~Surface() {
  cairo_destroy(FCr);
  cairo_surface_destroy(FSurface);
}

namespace {

// Cairo keeps coordinates in 24.8 fixed point: a corner beyond a few million pixels would wrap
// around and turn the clip into some other rectangle. Such corners are pulled in instead; the
// surface is far smaller than that.
double Tame(double v) { return std::isfinite(v) ? std::clamp(v, -4.0e6, 4.0e6) : 0.0; }

// Clips to r, given in the coordinates that toSurface maps onto surface pixels. The corners are
// mapped here in double: a rectangle of the whole int range has no int width.
void ClipTo(cairo_t* cr, const RECT& r, const gdi::Affine& toSurface) {
  const double xs[4] = {double(r.Left), double(r.Right), double(r.Right), double(r.Left)};
  const double ys[4] = {double(r.Top), double(r.Top), double(r.Bottom), double(r.Bottom)};
  cairo_new_path(cr);
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    toSurface.Apply(x, y);
    if (i == 0)
      cairo_move_to(cr, Tame(x), Tame(y));
    else
      cairo_line_to(cr, Tame(x), Tame(y));
  }
  cairo_close_path(cr);
  cairo_clip(cr);
}

}  // namespace

PaintScope::PaintScope(const gdi::DeviceContext& dc) {
  const Surface* surface = dc.Surface();
  if (surface == nullptr) return;
  const gdi::DcState& s = dc.State();
  if ((s.Clip && s.Clip->IsEmpty()) || (s.SurfaceClip && s.SurfaceClip->IsEmpty())) return;
  // A flat or broken playback transform shows nothing, and must not reach cairo_set_matrix: an
  // invalid matrix would put the context into a lasting error state.
  const gdi::Affine& p = s.Playback;
  const double det = p.xx * p.yy - p.xy * p.yx;
  if (det == 0 || !std::isfinite(det) || !std::isfinite(p.x0) || !std::isfinite(p.y0)) return;
  cairo_t* cr = surface->Cr();
  cairo_save(cr);
  cairo_new_path(cr);
  surface->ResetMatrix();
  if (s.SurfaceClip) ClipTo(cr, *s.SurfaceClip, gdi::Affine{});
  // The clip is in device pixels: it goes through the playback transform.
  if (s.Clip) ClipTo(cr, *s.Clip, s.Playback);
  if (!s.ClipShapes.empty()) {
    // Whole pixels in or out, as a region clips.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (const gdi::ClipShape& shape : s.ClipShapes) {
      cairo_new_path(cr);
      for (const auto& f : shape.Figures) {
        for (std::size_t i = 0; i < f.size(); ++i) {
          if (i == 0)
            cairo_move_to(cr, Tame(f[i].X), Tame(f[i].Y));
          else
            cairo_line_to(cr, Tame(f[i].X), Tame(f[i].Y));
        }
        cairo_close_path(cr);
      }
      cairo_set_fill_rule(cr, shape.Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_clip(cr);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
  FCr = cr;
}

PaintScope::~PaintScope() {
  if (FCr != nullptr) cairo_restore(FCr);
}

void SetSourceColor(cairo_t* cr, COLORREF color) {
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

bool ApplyRop2(cairo_t* cr, int rop2, COLORREF& color) {
  switch (rop2) {
    case R2_NOP:
      return false;
    case R2_BLACK:
      color = RGB(0, 0, 0);
      break;
    case R2_WHITE:
      color = RGB(255, 255, 255);
      break;
    case R2_NOT:  // white - destination
      color = RGB(255, 255, 255);
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      break;
    // Where there are no pixels (PDF, SVG): exact for black and white only.
    case R2_XORPEN:
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      break;
    case R2_NOTXORPEN:  // not (pen xor destination) = (not pen) xor destination
      color = RGB(255 - GetRValue(color), 255 - GetGValue(color), 255 - GetBValue(color));
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      break;
    default:
      break;
  }
  return true;
}

bool IsBitwiseRop2(int rop2) {
  return rop2 >= R2_BLACK && rop2 <= R2_WHITE && rop2 != R2_BLACK && rop2 != R2_WHITE && rop2 != R2_NOP &&
         rop2 != R2_COPYPEN;
}

// A binary code less one is its truth table: bit (pen << 1 | destination).
std::uint8_t Rop2ToRop3(int rop2) {
  const unsigned table = static_cast<unsigned>(rop2 - 1) & 0x0F;
  std::uint8_t rop3 = 0;
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned p = (i >> 2) & 1, d = i & 1;
    if (table & (1u << (p << 1 | d))) rop3 |= static_cast<std::uint8_t>(1u << i);
  }
  return rop3;
}

namespace {

// A ternary code is its truth table: bit (pattern << 2 | source << 1 | destination).
std::uint32_t Rop3Pixel(std::uint8_t rop3, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i)
    if (rop3 & (1u << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r & 0x00FFFFFFu;
}

// 0x00RRGGBB of a surface pixel; paper where nothing was drawn yet.
std::uint32_t Straight(std::uint32_t v, bool hasAlpha) {
  if (!hasAlpha) return v & 0x00FFFFFFu;
  const std::uint32_t a = v >> 24;
  if (a == 255) return v & 0x00FFFFFFu;
  if (a == 0) return 0x00FFFFFFu;
  const auto ch = [&](int shift) { return std::min<std::uint32_t>(255, (((v >> shift) & 0xFF) * 255 + a / 2) / a); };
  return ch(16) << 16 | ch(8) << 8 | ch(0);
}

// The image a group became, with where its pixel (0, 0) lies on the target.
struct GroupImage {
  cairo_surface_t* Image = nullptr;
  int X = 0, Y = 0;
};
GroupImage ImageOf(cairo_pattern_t* group, cairo_surface_t* target) {
  GroupImage g;
  cairo_surface_t* s = nullptr;
  if (cairo_pattern_get_surface(group, &s) != CAIRO_STATUS_SUCCESS || !s ||
      cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE)
    return g;
  double gx = 0, gy = 0, tx = 0, ty = 0;
  cairo_surface_get_device_offset(s, &gx, &gy);
  cairo_surface_get_device_offset(target, &tx, &ty);
  cairo_surface_flush(s);
  g.Image = s;
  g.X = static_cast<int>(std::lround(tx - gx));
  g.Y = static_cast<int>(std::lround(ty - gy));
  return g;
}

}  // namespace

bool PaintRop3(cairo_t* cr, std::uint8_t rop3, COLORREF pattern, const std::function<void(cairo_t*)>& coverage,
               const std::function<void(cairo_t*)>& source) {
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_append_path(cr, path);
  coverage(cr);
  cairo_new_path(cr);
  cairo_pattern_t* mask = cairo_pop_group(cr);
  cairo_pattern_t* src = nullptr;
  if (source) {
    cairo_push_group_with_content(cr, CAIRO_CONTENT_COLOR_ALPHA);
    source(cr);
    cairo_new_path(cr);
    src = cairo_pop_group(cr);
  }
  cairo_restore(cr);
  cairo_path_destroy(path);

  const GroupImage m = ImageOf(mask, target);
  const GroupImage si = src ? ImageOf(src, target) : GroupImage{};
  if (m.Image && (!src || si.Image)) {
    cairo_surface_flush(target);
    unsigned char* out = cairo_image_surface_get_data(target);
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    const int ts = cairo_image_surface_get_stride(target);
    const unsigned char* md = cairo_image_surface_get_data(m.Image);
    const int mw = cairo_image_surface_get_width(m.Image), mh = cairo_image_surface_get_height(m.Image);
    const int ms = cairo_image_surface_get_stride(m.Image);
    const bool alpha = format == CAIRO_FORMAT_ARGB32;
    const std::uint32_t p = static_cast<std::uint32_t>(GetRValue(pattern)) << 16 |
                            static_cast<std::uint32_t>(GetGValue(pattern)) << 8 | GetBValue(pattern);
    int x0 = tw, y0 = th, x1 = -1, y1 = -1;
    for (int gy = 0; gy < mh; ++gy) {
      const int y = gy + m.Y;
      if (y < 0 || y >= th) continue;
      for (int gx = 0; gx < mw; ++gx) {
        const int x = gx + m.X;
        if (x < 0 || x >= tw || md[gy * ms + gx] < 128) continue;
        std::uint32_t s = 0;
        if (src) {
          const int sx = x - si.X, sy = y - si.Y;
          if (sx < 0 || sy < 0 || sx >= cairo_image_surface_get_width(si.Image) ||
              sy >= cairo_image_surface_get_height(si.Image))
            continue;
          std::uint32_t v;
          std::memcpy(&v, cairo_image_surface_get_data(si.Image) + sy * cairo_image_surface_get_stride(si.Image) + sx * 4, 4);
          if ((v >> 24) == 0) continue;  // outside the bitmap
          s = Straight(v, true);
        }
        unsigned char* at = out + static_cast<std::size_t>(y) * ts + static_cast<std::size_t>(x) * 4;
        std::uint32_t d;
        std::memcpy(&d, at, 4);
        const std::uint32_t r = 0xFF000000u | Rop3Pixel(rop3, p, s, Straight(d, alpha));
        std::memcpy(at, &r, 4);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    if (x1 >= x0) cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
  }
  cairo_pattern_destroy(mask);
  if (src) cairo_pattern_destroy(src);
  return true;
}

namespace {

bool HatchBit(int hatch, int x, int y) {
  switch (hatch) {
    case HS_HORIZONTAL:
      return y == 0;
    case HS_VERTICAL:
      return x == 0;
    case HS_FDIAGONAL:  // "\"
      return x == y;
    case HS_BDIAGONAL:  // "/"
      return x + y == 7;
    case HS_CROSS:
      return x == 0 || y == 0;
    case HS_DIAGCROSS:
      return x == y || x + y == 7;
    default:
      return false;
  }
}

std::uint32_t Premultiplied(COLORREF c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace

bool SetBrushSource(cairo_t* cr, const gdi::GdiBrush& object, const gdi::DcState& s) {
  const LOGBRUSH& brush = object.Log;
  COLORREF color = brush.lbColor;
  if (brush.lbStyle == BS_NULL) return false;
  if (!ApplyRop2(cr, s.Rop2, color)) return false;
  const gdi::BrushPattern* tile = object.Pattern.get();
  if (brush.lbStyle != BS_HATCHED && !tile) {
    SetSourceColor(cr, color);
    return true;
  }
  // One tile (an 8 x 8 hatch cell, or the pattern's), repeated from the brush origin.
  const int w = tile ? tile->Width : 8, h = tile ? tile->Height : 8;
  cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(cell) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(cell);
    return false;
  }
  cairo_surface_flush(cell);
  unsigned char* data = cairo_image_surface_get_data(cell);
  const int stride = cairo_image_surface_get_stride(cell);
  const std::uint32_t ink = Premultiplied(color);
  const std::uint32_t gap = s.BkMode == OPAQUE ? Premultiplied(s.BkColor) : 0u;
  const int hatch = static_cast<int>(brush.lbHatch);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t v;
      if (!tile) {
        v = HatchBit(hatch, x, y) ? ink : gap;
      } else {
        // A pattern's own colours (a monochrome one's: text and background), through the
        // raster operation as a pen's colour goes.
        const std::uint32_t p = tile->Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
        COLORREF c = tile->Mono ? (p ? s.BkColor : s.TextColor) : RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
        ApplyRop2(cr, s.Rop2, c);
        v = Premultiplied(c);
      }
      std::memcpy(data + y * stride + x * 4, &v, 4);
    }
  }
  cairo_surface_mark_dirty(cell);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cell);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, -static_cast<double>(s.BrushOrg.X), -static_cast<double>(s.BrushOrg.Y));
  cairo_pattern_set_matrix(pattern, &m);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(cell);
  return true;
}

}  // namespace detail

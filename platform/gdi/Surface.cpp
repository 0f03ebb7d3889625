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
    case R2_XORPEN:  // exact for black and white, the only colours it is used with
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      break;
    default:
      break;
  }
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

bool SetBrushSource(cairo_t* cr, const LOGBRUSH& brush, int bkMode, COLORREF bkColor, int rop2) {
  COLORREF color = brush.lbColor;
  if (brush.lbStyle == BS_NULL) return false;
  if (!ApplyRop2(cr, rop2, color)) return false;
  if (brush.lbStyle != BS_HATCHED) {
    SetSourceColor(cr, color);
    return true;
  }
  // One 8 x 8 cell, repeated from the surface origin.
  cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_flush(cell);
  unsigned char* data = cairo_image_surface_get_data(cell);
  const int stride = cairo_image_surface_get_stride(cell);
  const std::uint32_t ink = Premultiplied(color);
  const std::uint32_t gap = bkMode == OPAQUE ? Premultiplied(bkColor) : 0u;
  const int hatch = static_cast<int>(brush.lbHatch);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const std::uint32_t v = HatchBit(hatch, x, y) ? ink : gap;
      std::memcpy(data + y * stride + x * 4, &v, 4);
    }
  }
  cairo_surface_mark_dirty(cell);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cell);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(cell);
  return true;
}

}  // namespace detail

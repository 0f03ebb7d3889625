#pragma once
// Internal to platform/gdi: the Cairo surface a device context draws on. Nothing outside
// platform/gdi includes this header.
#include <cairo.h>

namespace detail {

enum class SurfaceKind { Image, Pdf, Svg };

class Surface {
 public:
  // offsetX/Y: where device (0, 0) lies on the surface, in device pixels (a printer's
  // printable corner on the sheet).
  Surface(cairo_surface_t* surface, SurfaceKind kind, double pointsPerPixelX = 1.0,
          double pointsPerPixelY = 1.0, double offsetX = 0.0, double offsetY = 0.0);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // The drawing context; its matrix maps device pixels onto the surface (for PDF and SVG a
  // scale from printer pixels to points, and the printable corner's offset). Callers save and
  // restore around their own changes.
  cairo_t* Cr() const { return FCr; }
  cairo_surface_t* CairoSurface() const { return FSurface; }
  SurfaceKind Kind() const { return FKind; }
  bool IsVector() const { return FKind != SurfaceKind::Image; }
  // Device pixels -> surface units (points on PDF/SVG, pixels on images).
  const cairo_matrix_t& BaseMatrix() const { return FBase; }
  double PointsPerPixelX() const { return FBase.xx; }
  double PointsPerPixelY() const { return FBase.yy; }
  // The context's matrix back to BaseMatrix().
  void ResetMatrix() const { cairo_set_matrix(FCr, &FBase); }

 private:
  cairo_surface_t* FSurface;
  cairo_t* FCr;
  SurfaceKind FKind;
  cairo_matrix_t FBase;
};

}  // namespace detail

#pragma once
// Internal to platform/gdi: what every primitive does before it puts ink on a surface.
// User space inside a PaintScope is surface pixels: device pixels after the playback transform
// (DeviceContext::LogicalToSurface), on PDF/SVG surfaces scaled to points by the surface.
#include <cairo.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/detail/Surface.h"

namespace detail {

class PaintScope {
 public:
  // Saves the cairo state, sets the surface-pixel matrix and applies the context's clip
  // rectangles. Inactive (draw nothing) without a surface or when the clip is empty.
  explicit PaintScope(const gdi::DeviceContext& dc);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

  bool Active() const { return FCr != nullptr; }
  cairo_t* Cr() const { return FCr; }

 private:
  cairo_t* FCr = nullptr;
};

void SetSourceColor(cairo_t* cr, COLORREF color);

// Applies a binary raster operation to the colour about to be used. False for R2_NOP:
// draw nothing.
bool ApplyRop2(cairo_t* cr, int rop2, COLORREF& color);

// Sets the source for a brush fill: a solid colour, or a hatch (lines 8 surface pixels apart in
// the brush colour, the gaps in bkColor when bkMode is OPAQUE, left transparent otherwise).
// False for a hollow brush: nothing to fill.
bool SetBrushSource(cairo_t* cr, const LOGBRUSH& brush, int bkMode, COLORREF bkColor, int rop2);

}  // namespace detail

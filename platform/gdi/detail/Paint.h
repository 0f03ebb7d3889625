#pragma once
// Internal to platform/gdi: what every primitive does before it puts ink on a surface.
// User space inside a PaintScope is surface pixels: device pixels after the playback transform
// (DeviceContext::LogicalToSurface), on PDF/SVG surfaces scaled to points by the surface.
#include <cairo.h>

#include <cstdint>
#include <functional>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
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

// Binary raster operations that combine the pen with what is there (R2_XORPEN, R2_NOT,
// R2_MASKPEN...): drawn on the pixels themselves where the surface has pixels.
bool IsBitwiseRop2(int rop2);
// The ternary code (pattern, source, destination) that does what rop2 does with the pen.
std::uint8_t Rop2ToRop3(int rop2);
// Whether a ternary code reads the source, the pattern.
inline bool Rop3UsesSource(std::uint8_t rop3) { return ((rop3 >> 2) & 0x33) != (rop3 & 0x33); }
inline bool Rop3UsesPattern(std::uint8_t rop3) { return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F); }

// Raster operations done on pixels, as the platform does them: every pixel the shape covers
// becomes rop3(pattern, source, destination), bit by bit. coverage draws the shape (its
// source does not matter; it is drawn without smoothing, so that drawing twice in XOR gives
// back what was there); source, when given, paints the source pixels where they go. The
// current clip applies. False on surfaces without pixels (PDF, SVG): the caller draws its
// approximation there.
bool PaintRop3(cairo_t* cr, std::uint8_t rop3, COLORREF pattern, const std::function<void(cairo_t*)>& coverage,
               const std::function<void(cairo_t*)>& source = nullptr);

// Sets the source for a brush fill in the state's raster operation: a solid colour, a hatch
// (lines 8 surface pixels apart in the brush colour, the gaps in the background colour when
// the background mode is OPAQUE, left transparent otherwise), or a pattern's tile; hatch and
// tile start at the brush origin. False for a hollow brush: nothing to fill.
bool SetBrushSource(cairo_t* cr, const gdi::GdiBrush& brush, const gdi::DcState& s);

}  // namespace detail

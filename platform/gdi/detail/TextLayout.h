#pragma once
// Internal to platform/gdi: a text call laid out as the surface targets draw it, for targets
// that write glyphs themselves (our PDF writer).
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/fonts/FontFace.h"

namespace detail {

struct TextOnSurface {
  std::optional<SizedFont> Font;
  // Frame units -> surface pixels: x along the baseline from where the run starts, y down,
  // the baseline at 0.
  gdi::Affine Frame;
  std::vector<GlyphItem> Items;
  std::vector<double> Pen;  // Pen[i]: where item i starts; Pen[n]: the whole advance
  bool Drawable = false;    // false: a size no glyph renderer takes; nothing of it is drawn
};

// ExtTextOutW's run on the context's surface, with the advances (logical units) given.
void LayOutTextOnSurface(const gdi::DeviceContext& dc, int x, int y, UINT options, std::u16string_view text,
                         const int* dx, TextOnSurface& out);

}  // namespace detail

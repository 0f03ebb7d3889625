#pragma once
// Internal to platform/gdi: drawing laid-out glyphs with Cairo.
#include <cairo.h>

#include <cstddef>
#include <string_view>

#include "platform/gdi/fonts/FontFace.h"

namespace detail {

// The Cairo face for a font face; synthetic bold/oblique when the face has none. Borrowed: it
// lives as long as the process.
cairo_font_face_t* CairoFace(const FontFace& face, bool syntheticBold, bool syntheticItalic);

// The context's clip when it is one upright box: surface pixels, corners as they went to Cairo.
struct ClipBox {
  double X0, Y0, X1, Y1;
};

// Draws items[0..n) with the current source. The user space of cr is the text frame in device
// units: origin on the baseline, x along the baseline, y down; pen[i] is where item i starts.
// The glyphs go out with their text (clusters), so PDF text extracts; an empty text (glyph
// indices) draws the glyphs alone. clip: the clip as a box, or null when it is not known as one.
void ShowGlyphItems(cairo_t* cr, const SizedFont& font, std::u16string_view text, const GlyphItem* items,
                    const double* pen, std::size_t n, bool vector, const ClipBox* clip = nullptr);

}  // namespace detail

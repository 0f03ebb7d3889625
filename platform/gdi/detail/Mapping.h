#pragma once
// Internal to platform/gdi: the integer mapping that LPtoDP/DPtoLP and the drawing calls share,
// so that a shape lands exactly on the pixels LPtoDP reports for its corners.
#include <cstdint>

#include "platform/gdi/DeviceContext.h"

namespace detail {

// a / b rounded to nearest, halves away from zero, exactly (b != 0).
std::int64_t DivRoundHalfAway(std::int64_t a, std::int64_t b);
// Saturating conversion for coordinates.
int ClampToInt(std::int64_t v);

bool WorldIsIdentity(const gdi::DcState& s);
gdi::Affine WorldAffine(const gdi::DcState& s);
// Logical -> device without rounding.
gdi::Affine LogicalToDeviceAffine(const gdi::DeviceContext& dc);

// Logical -> device as LPtoDP gives it (whole device pixels).
POINT LogicalToDevice(const gdi::DeviceContext& dc, int x, int y);
// Device -> logical as DPtoLP gives it; false when the mapping cannot be inverted.
bool DeviceToLogical(const gdi::DeviceContext& dc, int x, int y, POINT& out);
// The normalised device rectangle of a logical rectangle's mapped corners (under a world
// rotation: the bounds of all four).
RECT LogicalRectToDevice(const gdi::DeviceContext& dc, const RECT& r);

// Clips to figures in device pixels (the work of SelectClipPolygons, for callers whose
// figures are device pixels already); nothing recorded. Returns the region kind. RGN_OR and
// RGN_XOR combine the figures with the clip there is pixel by pixel (a pixel is inside a shape
// when its centre is), leaving one shape of whole pixels; the first `keep` clip shapes take
// no part and stay as they are (a picture's player keeps its target's own clip so).
int SelectClipFigures(gdi::DeviceContext& dc, const std::vector<std::vector<gdi::ClipShape::Point>>& device,
                      bool winding, int mode, std::size_t keep = 0);

// Inverse of an affine map; false when it is singular.
bool Invert(const gdi::Affine& a, gdi::Affine& inverse);

}  // namespace detail

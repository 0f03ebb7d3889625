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
// figures are device pixels already); nothing recorded. Returns the region kind.
int SelectClipFigures(gdi::DeviceContext& dc, const std::vector<std::vector<gdi::ClipShape::Point>>& device,
                      bool winding, int mode);

// Inverse of an affine map; false when it is singular.
bool Invert(const gdi::Affine& a, gdi::Affine& inverse);

}  // namespace detail

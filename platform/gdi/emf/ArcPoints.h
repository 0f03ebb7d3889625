#pragma once
// Internal to platform/gdi/emf: the points of an elliptic arc, for the players of both metafile
// kinds, which draw arcs, chords and pies as lines and polygons.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/base/Rounding.h"
#include "platform/gdi/GdiTypes.h"

namespace emf {

// Points of the ellipse in box from the start radial to the end radial, in the arc direction
// (counter-clockwise on the screen unless clockwise); none for a flat box.
inline std::vector<POINT> ArcPoints(const RECT& box, POINT start, POINT end, bool clockwise) {
  constexpr double Pi = std::numbers::pi;
  const auto toInt = [](double v) { return Roundoff(std::clamp(v, -1073741824.0, 1073741824.0)); };
  const double cx = (box.Left + static_cast<double>(box.Right)) / 2, cy = (box.Top + static_cast<double>(box.Bottom)) / 2;
  const double rx = std::fabs(box.Right - static_cast<double>(box.Left)) / 2;
  const double ry = std::fabs(box.Bottom - static_cast<double>(box.Top)) / 2;
  std::vector<POINT> pts;
  if (rx == 0 || ry == 0) return pts;
  // Angles counter-clockwise on the screen (y grows downwards).
  const double a0 = std::atan2(-(start.Y - cy) / ry, (start.X - cx) / rx);
  double a1 = std::atan2(-(end.Y - cy) / ry, (end.X - cx) / rx);
  double sweep = clockwise ? a0 - a1 : a1 - a0;
  while (sweep <= 0) sweep += 2 * Pi;
  const int steps = std::max(2, static_cast<int>(std::ceil(sweep / (2 * Pi) * 64)));
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + (clockwise ? -1 : 1) * sweep * i / steps;
    pts.push_back({toInt(cx + rx * std::cos(a)), toInt(cy - ry * std::sin(a))});
  }
  return pts;
}

}  // namespace emf

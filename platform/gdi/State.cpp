// The save stack, the clip rectangle and the simple attributes of a context.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/detail/Mapping.h"
#include "platform/gdi/detail/Objects.h"

namespace {

// Keeps a context's drawing state: copies pushed on and popped off a stack, a clip, and plain
// attributes such as colours, modes and origins. The clip has two parts: Clip, an optional
// rectangle in device pixels, and ClipShapes, figures in surface pixels reached through the
// Playback transform. An absent Clip means no limit, while a present but empty one hides
// everything. Polygon clips become device points, then surface figures; adding or XORing them onto
// an existing clip rasterises both into pixel runs and rebuilds one shape. Setters validate first,
// change the state, then tell the recorder if there is one.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
         std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) r = RECT{};
  return r;
}

}  // namespace

// The number returned is the stack depth after the push, so the first save gives 1 and RestoreDC
// can take it as a level. 0 means failure: a bad context or a full stack.
int SaveDC(HDC dc) {
  if (!IsValidDC(dc) || dc->SavedStates().size() >= gdi::MaxSavedStates) return 0;
  dc->SavedStates().push_back(dc->State());
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SaveDC();
  return static_cast<int>(dc->SavedStates().size());
}

BOOL RestoreDC(HDC dc, int level) {
  if (!IsValidDC(dc) || level == 0) return FALSE;
  std::vector<gdi::DcState>& saved = dc->SavedStates();
  const int depth = static_cast<int>(saved.size());
  // -1 is the most recent save; a positive level names a save by the number SaveDC returned.
  const int target = level < 0 ? depth + level + 1 : level;
  // With three saves, level -1 gives 3 + (-1) + 1 = 3, the newest, and -3 gives 1, the oldest.
  // Level -4 gives 0 and is refused here, before any state has changed.
  if (target < 1 || target > depth) return FALSE;
  dc->State() = saved[static_cast<std::size_t>(target - 1)];
  // The restored save goes too, along with those made after it: restoring level 1 of 3 leaves an
  // empty stack. The copy above must come first, since this destroys its source.
  saved.resize(static_cast<std::size_t>(target - 1));
  if (gdi::GdiRecorder* r = dc->Recorder()) r->RestoreDC(level);
  // Called only once the current state is replaced and the newer copies are gone, because each of
  // those carried its own Pen and Brush selection.
  detail::ReleaseUnheldObjects();
  return TRUE;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!IsValidDC(dc)) return ERROR;
  gdi::DcState& s = dc->State();
  // Fixed in device pixels now: later mapping changes do not move it.
  const RECT device = detail::LogicalRectToDevice(*dc, RECT{left, top, right, bottom});
  // A first clip that is empty is stored as a zero rectangle, not left unset, since an unset Clip
  // would let everything through.
  s.Clip = s.Clip ? Intersect(*s.Clip, device) : (device.IsEmpty() ? RECT{} : device);
  if (gdi::GdiRecorder* r = dc->Recorder()) r->IntersectClipRect(left, top, right, bottom);
  return s.Clip->IsEmpty() ? NULLREGION : SIMPLEREGION;
}

namespace {

// A clip as whole surface pixels: per pixel row, the sorted runs [x0, x1) inside.
using Runs = std::vector<std::pair<long, long>>;
struct Area {
  long Top = 0;
  std::vector<Runs> Rows;
};

// The pixels whose centres lie inside the figures on rows [top, top + rows), within [left, right).
std::vector<Runs> ShapeRuns(const gdi::ClipShape& shape, long top, long rows, long left, long right) {
  // Scanline fill: for each row, finds where the figures' edges cross the line through the pixel
  // centres, sorts the crossings by x and turns the stretches between them that are inside into
  // runs.
  std::vector<Runs> out(static_cast<std::size_t>(rows));
  std::vector<std::pair<double, int>> cross;
  for (long r = 0; r < rows; ++r) {
    const double y = static_cast<double>(top + r) + 0.5;
    cross.clear();
    for (const auto& f : shape.Figures)
      for (std::size_t i = 0; i < f.size(); ++i) {
        // The modulo closes the figure from its last point back to its first, so callers need not
        // repeat the first point.
        const gdi::ClipShape::Point a = f[i], b = f[(i + 1) % f.size()];
        // Each edge is half open in y, so a vertex shared by two edges is not counted twice on a
        // row that passes exactly through it. Horizontal edges are skipped as well, which keeps
        // the division below away from zero.
        if ((a.Y <= y) == (b.Y <= y)) continue;
        cross.push_back({a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y), b.Y > a.Y ? 1 : -1});
      }
    std::sort(cross.begin(), cross.end());
    int wind = 0;
    for (std::size_t i = 0; i + 1 < cross.size(); ++i) {
      // Winding adds the edge's direction, +1 or -1, and is inside while the sum is not zero.
      // Alternate just counts crossings and is inside after an odd number.
      wind += shape.Winding ? cross[i].second : 1;
      const bool in = shape.Winding ? wind != 0 : (wind & 1) != 0;
      if (!in) continue;
      // Pixels whose centre x + 0.5 lies in [from, to).
      const long x0 = std::max(left, static_cast<long>(std::clamp(std::ceil(cross[i].first - 0.5), -1.0e9, 1.0e9)));
      // Crossings at 2.5 and 5.2 give ceil(2.0) = 2 and ceil(4.7) = 5, so pixels 2, 3 and 4 are
      // in. Clamping before the cast keeps huge values within what a 32-bit long can hold.
      const long x1 = std::min(right, static_cast<long>(std::clamp(std::ceil(cross[i + 1].first - 0.5), -1.0e9, 1.0e9)));
      if (x0 < x1) out[static_cast<std::size_t>(r)].push_back({x0, x1});
    }
    // Neighbouring runs joined, so that every row is sorted and disjoint.
    Runs& row = out[static_cast<std::size_t>(r)];
    // Winding figures that overlap give touching runs, such as [0, 5) and [5, 8), which become [0,
    // 8). Combine relies on this form.
    Runs merged;
    for (const auto& run : row) {
      if (!merged.empty() && run.first <= merged.back().second) merged.back().second = std::max(merged.back().second, run.second);
      else merged.push_back(run);
    }
    row = std::move(merged);
  }
  return out;
}

// op: bit 0 inside a only, bit 1 inside b only, bit 2 inside both. Both sorted and disjoint.
Runs Combine(const Runs& a, const Runs& b, unsigned op) {
  // Sweeps x over the edges of both lists at once. With a = [2, 6) and b = [4, 9), op 3 gives [2,
  // 4) and [6, 9), op 4 gives [4, 6), and op 7 gives [2, 9).
  Runs out;
  std::size_t i = 0, j = 0;
  long x = LONG_MIN;
  while (i < a.size() || j < b.size()) {
    // The next edge of either, and whether each is inside from x up to it.
    const long ea = i < a.size() ? (x < a[i].first ? a[i].first : a[i].second) : LONG_MAX;
    const long eb = j < b.size() ? (x < b[j].first ? b[j].first : b[j].second) : LONG_MAX;
    const long next = std::min(ea, eb);
    const bool ia = i < a.size() && x >= a[i].first, ib = j < b.size() && x >= b[j].first;
    const bool keep = (ia && !ib && (op & 1)) || (!ia && ib && (op & 2)) || (ia && ib && (op & 4));
    if (keep && x < next) {
      // A kept stretch that starts where the last one ended extends it, so the result is again
      // sorted and disjoint and can be fed back in.
      if (!out.empty() && out.back().second == x) out.back().second = next;
      else out.push_back({x, next});
    }
    x = next;
    // A run is left as soon as x reaches its end. The next edge then lies beyond x, so the sweep
    // moves forward each time, provided no run is empty.
    if (i < a.size() && x >= a[i].second) ++i;
    if (j < b.size() && x >= b[j].second) ++j;
  }
  return out;
}

// RGN_OR / RGN_XOR of the figures with the clip the shapes from `keep` on and the clip
// rectangle make: one shape of disjoint pixel rectangles in surface pixels, and its box.
// A clip of so many figures that this would take long is left as it is.
void CombineClip(gdi::DeviceContext& dc, gdi::ClipShape added, int mode, std::size_t keep) {
  gdi::DcState& s = dc.State();
  // Shapes before `keep` take no part and stay in the list untouched. Those from `keep` on are
  // copied, so the state is still whole if the work limit below ends the call.
  std::vector<gdi::ClipShape> current(s.ClipShapes.begin() + static_cast<std::ptrdiff_t>(keep), s.ClipShapes.end());
  if (s.Clip) {
    const RECT& c = *s.Clip;
    std::vector<gdi::ClipShape::Point> f;
    for (const POINT p : {POINT{c.Left, c.Top}, POINT{c.Right, c.Top}, POINT{c.Right, c.Bottom}, POINT{c.Left, c.Bottom}}) {
      // All four corners are mapped, not just two, so the rectangle stays correct as a polygon
      // when Playback rotates it.
      double x = p.X, y = p.Y;
      s.Playback.Apply(x, y);
      f.push_back({x, y});
    }
    current.push_back(gdi::ClipShape{{f}, false});
  }
  // The rows and columns that can show: the surface's, with a margin.
  double x0 = 0, y0 = 0, x1 = std::max(dc.Caps().HorzRes, dc.Caps().PhysicalWidth),
         y1 = std::max(dc.Caps().VertRes, dc.Caps().PhysicalHeight);
  s.Playback.Apply(x1, y1);
  s.Playback.Apply(x0, y0);
  // The clamp bounds the row count, and with it the memory for the run lists, whatever the
  // context's size or transform.
  const long left = static_cast<long>(std::floor(std::clamp(std::min(x0, x1), -32768.0, 32768.0))) - 1;
  const long right = static_cast<long>(std::ceil(std::clamp(std::max(x0, x1), -32768.0, 32768.0))) + 1;
  const long top = static_cast<long>(std::floor(std::clamp(std::min(y0, y1), -32768.0, 32768.0))) - 1;
  const long rows = static_cast<long>(std::ceil(std::clamp(std::max(y0, y1), -32768.0, 32768.0))) + 1 - top;
  // Beyond this much work (a damaged file's clip of very many figures) the clip stays as it was.
  std::uint64_t edges = 0;
  for (const gdi::ClipShape& shape : current)
    for (const auto& f : shape.Figures) edges += f.size();
  for (const auto& f : added.Figures) edges += f.size();
  // The cost is about edges times rows: at 3000 rows the limit of 2^27 is passed from 44,740 edges
  // on. Nothing in the state has been changed at this point.
  if (edges * static_cast<std::uint64_t>(rows) > (std::uint64_t{1} << 27)) return;
  // Each row starts fully inside, and each current shape is then intersected with it (op 4),
  // because shapes in the list limit drawing jointly.
  std::vector<Runs> was(static_cast<std::size_t>(rows), Runs{{left, right}});
  for (const gdi::ClipShape& shape : current) {
    const std::vector<Runs> in = ShapeRuns(shape, top, rows, left, right);
    for (std::size_t r = 0; r < was.size(); ++r) was[r] = Combine(was[r], in[r], 4);
  }
  const std::vector<Runs> with = ShapeRuns(added, top, rows, left, right);
  // 7 keeps what is in either or both, the union; 3 drops what is in both, the exclusive or.
  const unsigned op = mode == RGN_OR ? 7u : 3u;
  gdi::ClipShape out;
  long bx0 = LONG_MAX, by0 = LONG_MAX, bx1 = LONG_MIN, by1 = LONG_MIN;
  std::vector<Runs> result(static_cast<std::size_t>(rows));
  for (std::size_t r = 0; r < result.size(); ++r) result[r] = Combine(was[r], with[r], op);
  // Rows with the same runs become one band of rectangles.
  for (long r = 0; r < rows;) {
    const Runs& runs = result[static_cast<std::size_t>(r)];
    long end = r + 1;
    while (end < rows && result[static_cast<std::size_t>(end)] == runs) ++end;
    for (const auto& run : runs) {
      const double a = static_cast<double>(run.first), b = static_cast<double>(run.second);
      const double t = static_cast<double>(top + r), u = static_cast<double>(top + end);
      out.Figures.push_back({{a, t}, {b, t}, {b, u}, {a, u}});
      bx0 = std::min(bx0, run.first), bx1 = std::max(bx1, run.second);
      by0 = std::min(by0, top + r), by1 = std::max(by1, top + end);
    }
    r = end;
  }
  // The shapes just merged are removed, since leaving them would go on limiting the drawing to the
  // old area. The merged shape takes their place below.
  s.ClipShapes.resize(keep);
  // The box in device pixels, which is what GetClipBox answers.
  gdi::Affine back;
  // Stays empty when no pixel is left or Playback cannot be inverted, and the clip then hides
  // everything.
  RECT box{};
  if (!out.Figures.empty() && detail::Invert(s.Playback, back)) {
    double ax = static_cast<double>(bx0), ay = static_cast<double>(by0), bx = static_cast<double>(bx1), by = static_cast<double>(by1);
    back.Apply(ax, ay);
    back.Apply(bx, by);
    // Rounded outwards, so that the box does not cut off part of a device pixel the runs touch.
    box = {static_cast<LONG>(std::floor(std::min(ax, bx))), static_cast<LONG>(std::floor(std::min(ay, by))),
           static_cast<LONG>(std::ceil(std::max(ax, bx))), static_cast<LONG>(std::ceil(std::max(ay, by)))};
  }
  s.Clip = box;
  if (!out.Figures.empty()) s.ClipShapes.push_back(std::move(out));
}

}  // namespace

namespace detail {

// Takes figures in device coordinates. AND and COPY add the figures as a further shape and narrow
// the box, DIFF adds their complement and leaves the box alone, and OR and XOR go through
// CombineClip unless there is no clip from `keep` on.
int SelectClipFigures(gdi::DeviceContext& dc, const std::vector<std::vector<gdi::ClipShape::Point>>& device,
                      bool winding, int mode, std::size_t keep) {
  gdi::DcState& s = dc.State();
  keep = std::min(keep, s.ClipShapes.size());
  if (mode == RGN_OR || mode == RGN_XOR) {
    if (!s.Clip && s.ClipShapes.size() == keep) {
      // No clip: everything is inside already; everything but the figures is the difference.
      if (mode == RGN_OR) return COMPLEXREGION;
      mode = RGN_DIFF;
    }
  }
  // COPY clears the whole clip, including shapes before `keep`, and then continues as an AND with
  // no limit.
  if (mode == RGN_COPY) {
    s.Clip.reset();
    s.ClipShapes.clear();
  }
  gdi::ClipShape shape;
  // DIFF has to use the alternate rule, because it depends on the outer frame added below to swap
  // inside and outside.
  shape.Winding = winding && mode != RGN_DIFF;
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (const auto& f : device) {
    if (f.size() < 3) continue;
    auto& out = shape.Figures.emplace_back();
    for (gdi::ClipShape::Point p : f) {
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
      // The box is gathered before Playback is applied to the point, because Clip is in device
      // pixels while the shape is in surface pixels.
      x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y), x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
      s.Playback.Apply(p.X, p.Y);
      out.push_back(p);
    }
  }
  if (mode == RGN_OR || mode == RGN_XOR) {
    CombineClip(dc, std::move(shape), mode, keep);
    return s.Clip && s.Clip->IsEmpty() ? NULLREGION : COMPLEXREGION;
  }
  if (mode == RGN_DIFF) {
    if (shape.Figures.empty()) return s.Clip && s.Clip->IsEmpty() ? NULLREGION : COMPLEXREGION;
    // Everything but the figures: the figures inside a frame beyond any surface, alternate.
    constexpr double Far = 4.0e6;
    // The frame adds one crossing to the left of each pixel: outside a simple figure the count
    // becomes 1, which is inside the clip, and within it 2, which is outside.
    shape.Figures.push_back({{-Far, -Far}, {Far, -Far}, {Far, Far}, {-Far, Far}});
  } else {
    // Their box narrows the clip box, which is what GetClipBox answers.
    const auto toInt = [](double v) { return static_cast<LONG>(std::clamp(v, -1.0e9, 1.0e9)); };
    // Without a usable point x0 is still above x1, so the box is empty and the result is
    // NULLREGION: intersecting with nothing leaves nothing.
    const RECT box = x0 <= x1 ? RECT{toInt(std::floor(x0)), toInt(std::floor(y0)), toInt(std::ceil(x1)), toInt(std::ceil(y1))}
                              : RECT{};
    s.Clip = s.Clip ? Intersect(*s.Clip, box) : (box.IsEmpty() ? RECT{} : box);
  }
  s.ClipShapes.push_back(std::move(shape));
  return s.Clip && s.Clip->IsEmpty() ? NULLREGION : COMPLEXREGION;
}

}  // namespace detail

// Points are mapped as doubles and not rounded to device pixels, so slanted edges keep their exact
// position until they are clipped.
int SelectClipPolygons(HDC dc, const std::vector<std::vector<POINT>>& polygons, int fillMode, int mode) {
  if (!IsValidDC(dc) || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  // Fixed in device pixels now, as a clip rectangle is.
  const gdi::Affine toDevice = detail::LogicalToDeviceAffine(*dc);
  std::vector<std::vector<gdi::ClipShape::Point>> device;
  for (const auto& poly : polygons) {
    auto& f = device.emplace_back();
    for (const POINT& p : poly) {
      double x = p.X, y = p.Y;
      toDevice.Apply(x, y);
      f.push_back({x, y});
    }
  }
  const int kind = detail::SelectClipFigures(*dc, device, fillMode == WINDING, mode);
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SelectClipPolygons(polygons, fillMode, mode);
  return kind;
}

int SetPolyFillMode(HDC dc, int mode) {
  if (!IsValidDC(dc) || (mode != ALTERNATE && mode != WINDING)) return 0;
  const int previous = dc->State().PolyFillMode;
  dc->State().PolyFillMode = mode;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetPolyFillMode(mode);
  return previous;
}

int GetPolyFillMode(HDC dc) { return IsValidDC(dc) ? dc->State().PolyFillMode : 0; }

// Accepts only a null region, which removes the clip. Both the rectangle and the shapes have to
// go, as either alone would still limit drawing.
int SelectClipRgn(HDC dc, std::nullptr_t) {
  if (!IsValidDC(dc)) return ERROR;
  dc->State().Clip.reset();
  dc->State().ClipShapes.clear();
  if (gdi::GdiRecorder* r = dc->Recorder()) r->ResetClip();
  return SIMPLEREGION;
}

int GetClipBox(HDC dc, RECT* rect) {
  if (!IsValidDC(dc) || rect == nullptr) return ERROR;
  const gdi::DcState& s = dc->State();
  // Only the rectangle is consulted: for a clip made of figures this is their bounding box, not
  // their outline. Without a clip the answer is the full device area.
  const RECT device = s.Clip ? *s.Clip : RECT{0, 0, dc->Caps().HorzRes, dc->Caps().VertRes};
  if (device.IsEmpty()) {
    *rect = RECT{};
    return NULLREGION;
  }
  // Both corners are mapped back to logical units and then sorted, because a mapping with y
  // pointing up swaps top and bottom. If either cannot be mapped, the caller's rectangle is left
  // unwritten.
  POINT a, b;
  if (!detail::DeviceToLogical(*dc, device.Left, device.Top, a) ||
      !detail::DeviceToLogical(*dc, device.Right, device.Bottom, b))
    return ERROR;
  *rect = RECT{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
  return SIMPLEREGION;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!IsValidDC(dc)) return CLR_INVALID;
  const COLORREF previous = dc->State().TextColor;
  dc->State().TextColor = color;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetTextColor(color);
  return previous;
}

COLORREF GetTextColor(HDC dc) { return IsValidDC(dc) ? dc->State().TextColor : CLR_INVALID; }

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!IsValidDC(dc)) return CLR_INVALID;
  const COLORREF previous = dc->State().BkColor;
  dc->State().BkColor = color;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetBkColor(color);
  return previous;
}

COLORREF GetBkColor(HDC dc) { return IsValidDC(dc) ? dc->State().BkColor : CLR_INVALID; }

int SetBkMode(HDC dc, int mode) {
  if (!IsValidDC(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int previous = dc->State().BkMode;
  dc->State().BkMode = mode;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetBkMode(mode);
  return previous;
}

int GetBkMode(HDC dc) { return IsValidDC(dc) ? dc->State().BkMode : 0; }

// The flags are stored unchecked; only a bad context gives GDI_ERROR. 0 could not signal failure
// here, as it is a valid alignment (TA_LEFT with TA_TOP).
UINT SetTextAlign(HDC dc, UINT align) {
  if (!IsValidDC(dc)) return GDI_ERROR;
  const UINT previous = dc->State().TextAlign;
  dc->State().TextAlign = align;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetTextAlign(align);
  return previous;
}

UINT GetTextAlign(HDC dc) { return IsValidDC(dc) ? dc->State().TextAlign : GDI_ERROR; }

int SetROP2(HDC dc, int rop2) {
  // The ROP2 codes run without gaps from R2_BLACK (1) to R2_WHITE (16), so a range check is enough
  // and 0 is free to mean failure.
  if (!IsValidDC(dc) || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  const int previous = dc->State().Rop2;
  dc->State().Rop2 = rop2;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetROP2(rop2);
  return previous;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!IsValidDC(dc)) return FALSE;
  // The old origin is handed out before it is overwritten; `old` may be null when the caller does
  // not need it.
  if (old) *old = dc->State().BrushOrg;
  dc->State().BrushOrg = {x, y};
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetBrushOrgEx(x, y);
  return TRUE;
}

BOOL GetBrushOrgEx(HDC dc, POINT* point) {
  if (!IsValidDC(dc) || point == nullptr) return FALSE;
  *point = dc->State().BrushOrg;
  return TRUE;
}

int SetStretchBltMode(HDC dc, int mode) {
  // The four modes are consecutive, from BLACKONWHITE (1) to HALFTONE (4), so 0 can report a
  // refused mode, which leaves the state and the recording unchanged.
  if (!IsValidDC(dc) || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = dc->State().StretchBltMode;
  dc->State().StretchBltMode = mode;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetStretchBltMode(mode);
  return previous;
}

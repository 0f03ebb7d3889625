// Lines and shapes.
//
// Device coordinates are whole pixels; pixel (x, y) covers [x, x+1) x [y, y+1). Outlines run
// through pixel centres (x + 0.5), fills along pixel edges, so that a width-1 outline of
// Rectangle(l, t, r, b) covers the pixels l..r-1 and t..b-1 and its fill ends at r-1 / b-1, as
// the platform draws them. All geometry is mapped to surface pixels here (device -> surface is
// the playback transform) and drawn with the surface's own matrix only: a pen's width is then
// the same in x and y whatever the page mapping, and a one-pixel pen is one surface pixel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/detail/Mapping.h"
#include "platform/gdi/detail/Paint.h"

namespace {

using detail::PaintScope;

struct Pt {
  double x = 0, y = 0;
};
Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt operator*(double k, Pt a) { return {k * a.x, k * a.y}; }

// Cairo holds coordinates in 24.8 fixed point; points beyond a few million pixels are pulled in
// rather than wrapped around (such geometry is not drawn exactly, but it cannot scribble).
double Tame(double v) { return std::isfinite(v) ? std::clamp(v, -4.0e6, 4.0e6) : 0.0; }
void MoveTo(cairo_t* cr, Pt p) { cairo_move_to(cr, Tame(p.x), Tame(p.y)); }
void LineTo(cairo_t* cr, Pt p) { cairo_line_to(cr, Tame(p.x), Tame(p.y)); }
void CurveTo(cairo_t* cr, Pt a, Pt b, Pt c) {
  cairo_curve_to(cr, Tame(a.x), Tame(a.y), Tame(b.x), Tame(b.y), Tame(c.x), Tame(c.y));
}

Pt Map(const gdi::Affine& m, Pt p) {
  m.Apply(p.x, p.y);
  return p;
}
Pt MapVector(const gdi::Affine& m, Pt v) { return {m.xx * v.x + m.xy * v.y, m.yx * v.x + m.yy * v.y}; }

double Scale(const gdi::Affine& m) { return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)); }
bool AxisAligned(const gdi::Affine& m) { return (m.xy == 0 && m.yx == 0) || (m.xx == 0 && m.yy == 0); }

// The centre of the surface pixel a point falls in: where a one-pixel line is crisp.
double SnapCentre(double v) { return std::floor(v) + 0.5; }
Pt SnapCentre(Pt p) { return {SnapCentre(p.x), SnapCentre(p.y)}; }

const gdi::GdiPen* CurrentPen(const gdi::DcState& s) {
  if (IsValidGdiObject(s.Pen, OBJ_PEN)) return s.Pen;
  return static_cast<const gdi::GdiPen*>(GetStockObject(BLACK_PEN));
}

const gdi::GdiBrush* CurrentBrush(const gdi::DcState& s) {
  if (IsValidGdiObject(s.Brush, OBJ_BRUSH)) return s.Brush;
  return static_cast<const gdi::GdiBrush*>(GetStockObject(WHITE_BRUSH));
}

// The pen as it will be drawn on this context's surface.
struct Pen {
  bool Visible = false;
  bool Cosmetic = true;    // one surface pixel, on pixel centres
  double Width = 1;        // surface pixels
  double DeviceWidth = 1;  // device pixels
  UINT Style = PS_SOLID;
  COLORREF Color = 0;
  bool Geometric = false;  // ExtCreatePen's: styles in multiples of the width
};

bool IsDashed(UINT style) { return style >= PS_DASH && style <= PS_DASHDOTDOT; }

Pen ResolvePen(const gdi::DeviceContext& dc) {
  const gdi::DcState& s = dc.State();
  const gdi::GdiPen& object = *CurrentPen(s);
  const LOGPEN& log = object.Log;
  Pen pen;
  pen.Style = log.lopnStyle & PS_STYLE_MASK;
  pen.Color = log.lopnColor;
  pen.Visible = pen.Style != PS_NULL && s.Rop2 != R2_NOP;
  const double device = log.lopnWidth.X * Scale(detail::LogicalToDeviceAffine(dc));
  const double surface = device * Scale(s.Playback);
  // Width 0, and any width that comes out thinner than a pixel, is one pixel at any scale.
  pen.Cosmetic = log.lopnWidth.X == 0 || device < 1 || surface < 1;
  pen.Geometric = object.Geometric;
  if (IsDashed(pen.Style) && !object.Geometric) {
    // The platform's styled pens: one pixel or less draws the fixed pixel pattern, wider ones
    // draw solid. Only geometric pens scale their styles with their width.
    if (pen.Cosmetic || surface <= 1)
      pen.Cosmetic = true;
    else
      pen.Style = PS_SOLID;
  }
  pen.Width = pen.Cosmetic ? 1.0 : surface;
  pen.DeviceWidth = pen.Cosmetic ? 1.0 : device;
  return pen;
}

// Dash lengths: one-pixel pens in surface pixels (a printer's pixels on paper) as the platform
// draws them; geometric pens in multiples of their width.
std::vector<double> DashPattern(const Pen& pen) {
  std::vector<double> cosmetic, wide;
  switch (pen.Style) {
    case PS_DASH:
      cosmetic = {18, 6}, wide = {3, 1};
      break;
    case PS_DOT:
      cosmetic = {3, 3}, wide = {1, 1};
      break;
    case PS_DASHDOT:
      cosmetic = {9, 6, 3, 6}, wide = {3, 1, 1, 1};
      break;
    case PS_DASHDOTDOT:
      cosmetic = {9, 3, 3, 3, 3, 3}, wide = {3, 1, 1, 1, 1, 1};
      break;
    default:
      return {};
  }
  if (pen.Cosmetic && !pen.Geometric) return cosmetic;
  for (double& d : wide) d *= pen.Width;
  return wide;
}

// Strokes the current path with the pen; the path is consumed.
void StrokePath(cairo_t* cr, const gdi::DcState& s, const Pen& pen) {
  cairo_set_line_width(cr, pen.Width);
  const bool dashed = IsDashed(pen.Style);
  if (pen.Cosmetic) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 1.5);  // square corners mitred, sharper ones bevelled: no spikes
  } else {
    cairo_set_line_cap(cr, dashed ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, pen.Style == PS_INSIDEFRAME ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
  }
  if (detail::IsBitwiseRop2(s.Rop2) && cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
    // On pixels: exact, so that a line drawn twice in XOR is gone again.
    const std::uint8_t rop3 = detail::Rop2ToRop3(s.Rop2);
    const auto stroke = [](cairo_t* c) { cairo_stroke(c); };
    if (dashed && s.BkMode == OPAQUE) {
      cairo_path_t* path = cairo_copy_path(cr);
      detail::PaintRop3(cr, rop3, s.BkColor, stroke);
      cairo_append_path(cr, path);
      cairo_path_destroy(path);
    }
    if (dashed) {
      const std::vector<double> dashes = DashPattern(pen);
      cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    }
    detail::PaintRop3(cr, rop3, pen.Color, stroke);
    if (dashed) cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  COLORREF color = pen.Color;
  if (!detail::ApplyRop2(cr, s.Rop2, color)) {
    cairo_new_path(cr);
    return;
  }
  // The platform's one-pixel patterns are drawn without smoothing: every dot whole pixels.
  const bool crisp = dashed && pen.Cosmetic && !pen.Geometric;
  if (crisp) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  if (dashed) {
    // The gaps of a styled pen are background: filled in OPAQUE mode, left alone otherwise.
    if (s.BkMode == OPAQUE) {
      COLORREF bk = s.BkColor;
      detail::ApplyRop2(cr, s.Rop2, bk);
      detail::SetSourceColor(cr, bk);
      cairo_stroke_preserve(cr);
    }
    const std::vector<double> dashes = DashPattern(pen);
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
  }
  detail::SetSourceColor(cr, color);
  cairo_stroke(cr);
  if (dashed) cairo_set_dash(cr, nullptr, 0, 0);
  if (crisp) cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

// Fills the current path with the context's brush (or another); the path is consumed.
void FillPath(cairo_t* cr, const gdi::DcState& s, const gdi::GdiBrush& object, cairo_fill_rule_t rule) {
  const LOGBRUSH& brush = object.Log;
  cairo_set_fill_rule(cr, rule);
  if (detail::IsBitwiseRop2(s.Rop2) && brush.lbStyle == BS_SOLID &&
      detail::PaintRop3(cr, detail::Rop2ToRop3(s.Rop2), brush.lbColor, [](cairo_t* c) { cairo_fill(c); }))
    return;
  if (detail::SetBrushSource(cr, object, s)) cairo_fill(cr);
  cairo_new_path(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void AddPolygon(cairo_t* cr, const std::vector<Pt>& pts) {
  MoveTo(cr, pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) LineTo(cr, pts[i]);
  cairo_close_path(cr);
}

// Device vertices -> surface points of the outline (pixel centres, snapped for one-pixel pens).
std::vector<Pt> OutlinePoints(const gdi::DcState& s, const std::vector<POINT>& device, const Pen& pen) {
  std::vector<Pt> out;
  out.reserve(device.size());
  for (const POINT& p : device) {
    Pt q = Map(s.Playback, {p.X + 0.5, p.Y + 0.5});
    out.push_back(pen.Cosmetic ? SnapCentre(q) : q);
  }
  return out;
}

Pt Unit(Pt v) {
  const double len = std::hypot(v.x, v.y);
  return len > 0 ? (1.0 / len) * v : Pt{};
}

// The outline through surface points with a one-pixel pen. Solid: each segment on its own, from
// its first pixel up to (not including) its last, as the platform draws cosmetic lines; every
// vertex is then covered exactly once and nothing sticks out at sharp corners. Styled: one path,
// so that the pattern runs on across the vertices; only the ends are cut.
void AddCosmeticOutline(cairo_t* cr, std::vector<Pt> pts, bool closed, bool styled) {
  // Repeated points have no direction.
  pts.erase(std::unique(pts.begin(), pts.end(), [](Pt a, Pt b) { return a.x == b.x && a.y == b.y; }),
            pts.end());
  if (closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
  if (pts.size() < 2) return;
  if (closed) pts.push_back(pts.front());
  if (!styled) {
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const Pt back = 0.5 * Unit(pts[i + 1] - pts[i]);
      const Pt a = pts[i] - back, b = pts[i + 1] - back;
      MoveTo(cr, a);
      LineTo(cr, b);
    }
    return;
  }
  if (!closed) {
    pts.front() = pts.front() - 0.5 * Unit(pts[1] - pts[0]);
    pts.back() = pts.back() - 0.5 * Unit(pts[pts.size() - 1] - pts[pts.size() - 2]);
  }
  MoveTo(cr, pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) LineTo(cr, pts[i]);
  if (closed) cairo_close_path(cr);
}

// Polyline and polygon outlines (device vertices).
void AddOutline(cairo_t* cr, const gdi::DcState& s, const std::vector<POINT>& device, const Pen& pen, bool closed) {
  const std::vector<Pt> pts = OutlinePoints(s, device, pen);
  if (pen.Cosmetic) {
    AddCosmeticOutline(cr, pts, closed, IsDashed(pen.Style));
    return;
  }
  MoveTo(cr, pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) LineTo(cr, pts[i]);
  if (closed) cairo_close_path(cr);
}

void StrokeOpen(const gdi::DeviceContext& dc, const std::vector<POINT>& device) {
  const gdi::DcState& s = dc.State();
  const Pen pen = ResolvePen(dc);
  if (!pen.Visible) return;
  PaintScope scope(dc);
  if (!scope.Active()) return;
  AddOutline(scope.Cr(), s, device, pen, false);
  StrokePath(scope.Cr(), s, pen);
}

// A box-shaped figure (rectangle, ellipse, rounded rectangle) as a parallelogram on the surface:
// the corner O and the two edge vectors U (along x) and V (along y).
struct Frame {
  Pt O, U, V;
  Pt At(double s, double t) const { return O + s * U + t * V; }
};

enum class Figure { Rect, Ellipse, RoundRect };

// Quarter of an ellipse with centre c and conjugate semi-axes a (at the start) and b (at the
// end), as one Bezier segment; exact under any affine map.
void QuarterArc(cairo_t* cr, Pt c, Pt a, Pt b) {
  const double k = 0.5522847498307936;  // 4/3 (sqrt 2 - 1)
  const Pt p0 = c + a, p3 = c + b;
  const Pt p1 = p0 + k * b, p2 = p3 + k * a;
  CurveTo(cr, p1, p2, p3);
}

// rs, rt: the corner ellipse's semi-axes as fractions of the frame's edges (round rectangles).
void AddFigure(cairo_t* cr, const Frame& f, Figure figure, double rs = 0, double rt = 0) {
  if (figure == Figure::Rect || (figure == Figure::RoundRect && (rs <= 0 || rt <= 0))) {
    AddPolygon(cr, {f.At(0, 0), f.At(1, 0), f.At(1, 1), f.At(0, 1)});
    return;
  }
  if (figure == Figure::Ellipse) rs = rt = 0.5;
  rs = std::min(rs, 0.5);
  rt = std::min(rt, 0.5);
  const Pt a = rs * f.U, b = rt * f.V;  // corner semi-axes
  // Clockwise in device space, starting at the top edge after the top-left corner.
  const Pt start = f.At(rs, 0);
  MoveTo(cr, start);
  const Pt top_right = f.At(1 - rs, rt), bottom_right = f.At(1 - rs, 1 - rt);
  const Pt bottom_left = f.At(rs, 1 - rt), top_left = f.At(rs, rt);
  Pt p = f.At(1 - rs, 0);
  LineTo(cr, p);
  QuarterArc(cr, top_right, -1.0 * b, a);
  p = f.At(1, 1 - rt);
  LineTo(cr, p);
  QuarterArc(cr, bottom_right, a, b);
  p = f.At(rs, 1);
  LineTo(cr, p);
  QuarterArc(cr, bottom_left, b, -1.0 * a);
  p = f.At(0, rt);
  LineTo(cr, p);
  QuarterArc(cr, top_left, -1.0 * a, -1.0 * b);
  cairo_close_path(cr);
}

// Rectangle, Ellipse and RoundRect share this: the box is mapped, filled with the brush and
// outlined with the pen. cornerW/H: RoundRect's corner ellipse in logical units.
void DrawFigure(const gdi::DeviceContext& dc, int left, int top, int right, int bottom, Figure figure,
                int cornerW = 0, int cornerH = 0) {
  const gdi::DcState& s = dc.State();
  PaintScope scope(dc);
  if (!scope.Active()) return;
  cairo_t* cr = scope.Cr();
  const Pen pen = ResolvePen(dc);
  const gdi::GdiBrush& brush = *CurrentBrush(s);
  const bool inclusive = s.GraphicsMode == GM_ADVANCED;  // right and bottom edges drawn too

  Frame fill, outline;
  double rsFill = 0, rtFill = 0, rsLine = 0, rtLine = 0;
  if (detail::WorldIsIdentity(s) && AxisAligned(s.Playback)) {
    const RECT d = detail::LogicalRectToDevice(dc, RECT{left, top, right, bottom});
    const double L = d.Left, T = d.Top, R = d.Right + (inclusive ? 1 : 0), B = d.Bottom + (inclusive ? 1 : 0);
    if (R - L < 1 || B - T < 1) return;
    const gdi::Affine toDevice = detail::LogicalToDeviceAffine(dc);  // diagonal here
    const double pw = std::fabs(cornerW * toDevice.xx), ph = std::fabs(cornerH * toDevice.yy);
    // The figure inside the outline's ring ends one pixel before the right and bottom edges.
    const auto surfaceBox = [&](double x0, double y0, double x1, double y1, bool snap) {
      Pt a = Map(s.Playback, {x0, y0}), b = Map(s.Playback, {x1, y1});
      if (snap) a = SnapCentre(a), b = SnapCentre(b);
      const Pt lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
      return Frame{lo, {hi.x - lo.x, 0}, {0, hi.y - lo.y}};
    };
    fill = surfaceBox(L, T, R - 1, B - 1, false);
    // PS_INSIDEFRAME keeps a wide pen inside the box; other pens are centred on the outer ring.
    const double inset =
        pen.Style == PS_INSIDEFRAME && !pen.Cosmetic ? std::max(0.5, pen.DeviceWidth / 2) : 0.5;
    outline = surfaceBox(L + inset, T + inset, R - inset, B - inset, pen.Cosmetic);
    if (R - L - 1 > 0) rsFill = pw / 2 / (R - L - 1);
    if (B - T - 1 > 0) rtFill = ph / 2 / (B - T - 1);
    if (R - L - 2 * inset > 0) rsLine = pw / 2 / (R - L - 2 * inset);
    if (B - T - 2 * inset > 0) rtLine = ph / 2 / (B - T - 2 * inset);
  } else {
    // Under a rotation or shear the box is a parallelogram; no pixel snapping.
    const gdi::Affine toDevice = detail::LogicalToDeviceAffine(dc);
    const gdi::Affine edges = s.Playback * toDevice;
    const gdi::Affine centres = s.Playback * gdi::Affine::Translate(0.5, 0.5) * toDevice;
    const double w = right - left, h = bottom - top;
    if (w == 0 || h == 0) return;
    fill = Frame{Map(edges, {double(left), double(top)}), MapVector(edges, {w, 0}), MapVector(edges, {0, h})};
    outline = Frame{Map(centres, {double(left), double(top)}), fill.U, fill.V};
    rsFill = rsLine = std::fabs(cornerW / 2.0 / w);
    rtFill = rtLine = std::fabs(cornerH / 2.0 / h);
  }

  if (brush.Log.lbStyle != BS_NULL) {
    AddFigure(cr, fill, figure, rsFill, rtFill);
    FillPath(cr, s, brush, CAIRO_FILL_RULE_WINDING);
  }
  if (pen.Visible) {
    AddFigure(cr, outline, figure, rsLine, rtLine);
    StrokePath(cr, s, pen);
  }
}

bool ValidBrush(HBRUSH brush) { return IsValidGdiObject(brush, OBJ_BRUSH); }

// A logical rectangle as a surface polygon along pixel edges (FillRect, FrameRect).
std::vector<Pt> RectOnSurface(const gdi::DeviceContext& dc, const RECT& r) {
  const gdi::DcState& s = dc.State();
  if (detail::WorldIsIdentity(s)) {
    const RECT d = detail::LogicalRectToDevice(dc, r);
    if (d.IsEmpty()) return {};
    const double L = d.Left, T = d.Top, R = d.Right, B = d.Bottom;
    return {Map(s.Playback, {L, T}), Map(s.Playback, {R, T}), Map(s.Playback, {R, B}), Map(s.Playback, {L, B})};
  }
  if (r.Left == r.Right || r.Top == r.Bottom) return {};
  const gdi::Affine m = s.Playback * detail::LogicalToDeviceAffine(dc);
  const double L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
  return {Map(m, {L, T}), Map(m, {R, T}), Map(m, {R, B}), Map(m, {L, B})};
}

// FrameRect's hole, as fractions of the outer frame (RectOnSurface's corners: U along the
// rectangle's x edge, V along its y edge): inner[0] = (s0, t0), inner[1] = (s1, t1). The border
// is one logical unit wide and high, as the platform draws it and as a recording of the call
// plays back (four fills of one unit); without a world transform its inner edges are on the
// device pixels LPtoDP gives for the inset rectangle, exactly where those fills end. It is never
// thinner than a device pixel nor a surface pixel. False when the border covers it all.
bool FrameHole(const gdi::DeviceContext& dc, const RECT& r, const Frame& outer, Pt inner[2]) {
  const gdi::DcState& s = dc.State();
  const double w = std::hypot(outer.U.x, outer.U.y), h = std::hypot(outer.V.x, outer.V.y);
  if (!(w > 0 && h > 0)) return false;
  const std::int64_t lw = std::int64_t{r.Right} - r.Left, lh = std::int64_t{r.Bottom} - r.Top;
  if (std::abs(lw) <= 2 || std::abs(lh) <= 2) return false;
  // One logical unit in from each edge, in the rectangle's own direction.
  const int ix = lw > 0 ? 1 : -1, iy = lh > 0 ? 1 : -1;
  const RECT in{detail::ClampToInt(std::int64_t{r.Left} + ix), detail::ClampToInt(std::int64_t{r.Top} + iy),
                detail::ClampToInt(std::int64_t{r.Right} - ix), detail::ClampToInt(std::int64_t{r.Bottom} - iy)};
  double s0, s1, t0, t1;
  if (detail::WorldIsIdentity(s)) {
    const RECT d = detail::LogicalRectToDevice(dc, r);
    RECT di = detail::LogicalRectToDevice(dc, in);
    di.Left = std::max(di.Left, detail::ClampToInt(std::int64_t{d.Left} + 1));
    di.Top = std::max(di.Top, detail::ClampToInt(std::int64_t{d.Top} + 1));
    di.Right = std::min(di.Right, detail::ClampToInt(std::int64_t{d.Right} - 1));
    di.Bottom = std::min(di.Bottom, detail::ClampToInt(std::int64_t{d.Bottom} - 1));
    if (di.IsEmpty()) return false;
    // RectOnSurface runs from the device rectangle's left-top corner.
    const double dw = static_cast<double>(d.Right) - d.Left, dh = static_cast<double>(d.Bottom) - d.Top;
    s0 = (static_cast<double>(di.Left) - d.Left) / dw;
    s1 = (static_cast<double>(di.Right) - d.Left) / dw;
    t0 = (static_cast<double>(di.Top) - d.Top) / dh;
    t1 = (static_cast<double>(di.Bottom) - d.Top) / dh;
  } else {
    // RectOnSurface runs from the logical (left, top) corner.
    s0 = 1.0 / static_cast<double>(std::abs(lw));
    t0 = 1.0 / static_cast<double>(std::abs(lh));
    s1 = 1 - s0;
    t1 = 1 - t0;
  }
  const double px = std::max(1.0, Scale(s.Playback));  // a device pixel on the surface, at least one
  s0 = std::max(s0, px / w), s1 = std::min(s1, 1 - px / w);
  t0 = std::max(t0, px / h), t1 = std::min(t1, 1 - px / h);
  if (!(s0 < s1 && t0 < t1)) return false;
  inner[0] = {s0, t0};
  inner[1] = {s1, t1};
  return true;
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  if (!IsValidDC(dc)) return FALSE;
  gdi::DcState& s = dc->State();
  if (old) *old = s.CurrentPos;
  s.CurrentPos = {x, y};
  if (gdi::GdiRecorder* r = dc->Recorder()) r->MoveToEx(x, y);
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!IsValidDC(dc)) return FALSE;
  gdi::DcState& s = dc->State();
  const POINT from = s.CurrentPos;
  s.CurrentPos = {x, y};
  StrokeOpen(*dc, {detail::LogicalToDevice(*dc, from.X, from.Y), detail::LogicalToDevice(*dc, x, y)});
  if (gdi::GdiRecorder* r = dc->Recorder()) r->LineTo(x, y);
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!IsValidDC(dc) || points == nullptr || count < 2) return FALSE;
  std::vector<POINT> device(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) device[static_cast<std::size_t>(i)] = detail::LogicalToDevice(*dc, points[i].X, points[i].Y);
  StrokeOpen(*dc, device);
  if (gdi::GdiRecorder* r = dc->Recorder()) r->Polyline(points, count);
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  if (!IsValidDC(dc) || points == nullptr || count < 2) return FALSE;
  const gdi::DcState& s = dc->State();
  std::vector<POINT> device(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) device[static_cast<std::size_t>(i)] = detail::LogicalToDevice(*dc, points[i].X, points[i].Y);
  PaintScope scope(*dc);
  if (scope.Active()) {
    cairo_t* cr = scope.Cr();
    const gdi::GdiBrush& brush = *CurrentBrush(s);
    if (brush.Log.lbStyle != BS_NULL && count >= 3) {
      std::vector<Pt> edges;
      for (const POINT& p : device) edges.push_back(Map(s.Playback, {double(p.X), double(p.Y)}));
      AddPolygon(cr, edges);
      FillPath(cr, s, brush, s.PolyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    }
    const Pen pen = ResolvePen(*dc);
    if (pen.Visible) {
      AddOutline(cr, s, device, pen, true);
      StrokePath(cr, s, pen);
    }
  }
  if (gdi::GdiRecorder* r = dc->Recorder()) r->Polygon(points, count);
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!IsValidDC(dc)) return FALSE;
  DrawFigure(*dc, left, top, right, bottom, Figure::Rect);
  if (gdi::GdiRecorder* r = dc->Recorder()) r->Rectangle(left, top, right, bottom);
  return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  if (!IsValidDC(dc)) return FALSE;
  DrawFigure(*dc, left, top, right, bottom, Figure::RoundRect, width, height);
  if (gdi::GdiRecorder* r = dc->Recorder()) r->RoundRect(left, top, right, bottom, width, height);
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (!IsValidDC(dc)) return FALSE;
  DrawFigure(*dc, left, top, right, bottom, Figure::Ellipse);
  if (gdi::GdiRecorder* r = dc->Recorder()) r->Ellipse(left, top, right, bottom);
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!IsValidDC(dc) || rect == nullptr || !ValidBrush(brush)) return 0;
  const gdi::DcState& s = dc->State();
  PaintScope scope(*dc);
  if (scope.Active()) {
    const std::vector<Pt> pts = RectOnSurface(*dc, *rect);
    if (!pts.empty()) {
      AddPolygon(scope.Cr(), pts);
      // FillRect ignores the context's ROP2.
      gdi::DcState plain = s;
      plain.Rop2 = R2_COPYPEN;
      FillPath(scope.Cr(), plain, *brush, CAIRO_FILL_RULE_WINDING);
    }
  }
  if (gdi::GdiRecorder* r = dc->Recorder()) r->FillRect(*rect, brush);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!IsValidDC(dc) || rect == nullptr || !ValidBrush(brush)) return 0;
  const gdi::DcState& s = dc->State();
  PaintScope scope(*dc);
  if (scope.Active()) {
    const std::vector<Pt> pts = RectOnSurface(*dc, *rect);
    if (!pts.empty()) {
      cairo_t* cr = scope.Cr();
      AddPolygon(cr, pts);
      const Frame outer{pts[0], pts[1] - pts[0], pts[3] - pts[0]};
      Pt inner[2];
      if (FrameHole(*dc, *rect, outer, inner)) {
        // Inner boundary the other way round, so that the ring is what a non-zero fill leaves.
        MoveTo(cr, outer.At(inner[0].x, inner[0].y));
        LineTo(cr, outer.At(inner[0].x, inner[1].y));
        LineTo(cr, outer.At(inner[1].x, inner[1].y));
        LineTo(cr, outer.At(inner[1].x, inner[0].y));
        cairo_close_path(cr);
      }
      gdi::DcState plain = s;
      plain.Rop2 = R2_COPYPEN;
      FillPath(cr, plain, *brush, CAIRO_FILL_RULE_EVEN_ODD);
    }
  }
  if (gdi::GdiRecorder* r = dc->Recorder()) r->FrameRect(*rect, brush);
  return 1;
}

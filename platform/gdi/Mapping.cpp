// Map modes, window/viewport, the world transform and device capabilities.
//
// Without a world transform, logical -> device is computed on integers: (x - wox) * vex is an
// exact 64-bit product and the division rounds halves away from zero, so a page unit lands on
// the same device pixel however large the page is. With a world transform the arithmetic is
// in double and rounded once at the end.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/detail/Mapping.h"

namespace detail {

// Integer division truncates toward zero and the remainder takes the sign of a, so the quotient is
// moved one further from zero when the remainder reaches half the divisor. 7/2 gives q = 3, r = 1,
// and 2*1 >= 2 makes it 4; -7/2 becomes -4; -5/4 stays -1. b must not be 0, which is why the
// extents stored below are kept non-zero.
std::int64_t DivRoundHalfAway(std::int64_t a, std::int64_t b) {
  // With b made positive, the sign of a alone decides which way to round.
  if (b < 0) {
    a = -a;
    b = -b;
  }
  std::int64_t q = a / b;
  const std::int64_t r = a % b;
  // |r| >= b/2, compared without halving b.
  if (2 * (r < 0 ? -r : r) >= b) q += a < 0 ? -1 : 1;
  return q;
}

// Saturates instead of wrapping, so a point far outside the range stays on its own side of the
// page.
int ClampToInt(std::int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Exact comparison on purpose: a transform that differs from identity even slightly must take the
// floating-point path, because the integer path ignores World altogether.
bool WorldIsIdentity(const gdi::DcState& s) {
  const XFORM& w = s.World;
  return w.eM11 == 1 && w.eM12 == 0 && w.eM21 == 0 && w.eM22 == 1 && w.eDx == 0 && w.eDy == 0;
}

// The values are handed over by position, so this line depends on the order in which Affine takes
// them.
gdi::Affine WorldAffine(const gdi::DcState& s) {
  const XFORM& w = s.World;
  return {w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy};
}

// The world transform acts on logical coordinates first and the window/viewport mapping second;
// swapping the factors would scale the world translation wrongly.
gdi::Affine LogicalToDeviceAffine(const gdi::DeviceContext& dc) { return dc.PageToDevice() * WorldAffine(dc.State()); }

// Inverts the 2x2 part through its determinant, then sends the old translation through that
// inverse and negates it. With xx = 2 and x0 = 10, the inverse has xx = 0.5 and x0 = -5, so 30
// goes back to 10. The two arguments must be different objects, since a is still read after
// inverse is first written. On false, inverse is left untouched.
bool Invert(const gdi::Affine& a, gdi::Affine& inverse) {
  const double det = a.xx * a.yy - a.xy * a.yx;
  if (det == 0 || !std::isfinite(det)) return false;
  inverse.xx = a.yy / det;
  inverse.xy = -a.xy / det;
  inverse.yx = -a.yx / det;
  inverse.yy = a.xx / det;
  inverse.x0 = -(inverse.xx * a.x0 + inverse.xy * a.y0);
  inverse.y0 = -(inverse.yx * a.x0 + inverse.yy * a.y0);
  return true;
}

POINT LogicalToDevice(const gdi::DeviceContext& dc, int x, int y) {
  const gdi::DcState& s = dc.State();
  if (WorldIsIdentity(s)) {
    // Widened before subtracting, because the difference of two ints may not fit in an int. With x
    // = 101, window origin 100, extents 3 (viewport) over 2 (window) and viewport origin 10: 1*3/2
    // rounds to 2, giving 12.
    const std::int64_t dx = DivRoundHalfAway((static_cast<std::int64_t>(x) - s.WindowOrg.X) * s.ViewportExt.cx,
                                             s.WindowExt.cx);
    const std::int64_t dy = DivRoundHalfAway((static_cast<std::int64_t>(y) - s.WindowOrg.Y) * s.ViewportExt.cy,
                                             s.WindowExt.cy);
    // The origin is added in 64 bits and only the sum is clamped.
    return {ClampToInt(dx + s.ViewportOrg.X), ClampToInt(dy + s.ViewportOrg.Y)};
  }
  double px = x, py = y;
  LogicalToDeviceAffine(dc).Apply(px, py);
  return {Roundoff(px), Roundoff(py)};
}

// The integer path swaps the roles of the two extents, so here the viewport extent is the divisor.
// The round trip can lose detail: with a window extent of 1000 on a viewport of 100, logical 104
// maps to pixel 10, which maps back to 100.
bool DeviceToLogical(const gdi::DeviceContext& dc, int x, int y, POINT& out) {
  const gdi::DcState& s = dc.State();
  if (WorldIsIdentity(s)) {
    const std::int64_t lx = DivRoundHalfAway((static_cast<std::int64_t>(x) - s.ViewportOrg.X) * s.WindowExt.cx,
                                             s.ViewportExt.cx);
    const std::int64_t ly = DivRoundHalfAway((static_cast<std::int64_t>(y) - s.ViewportOrg.Y) * s.WindowExt.cy,
                                             s.ViewportExt.cy);
    out = {ClampToInt(lx + s.WindowOrg.X), ClampToInt(ly + s.WindowOrg.Y)};
    return true;
  }
  gdi::Affine inverse;
  // Only this path can fail; out is then left as it was.
  if (!Invert(LogicalToDeviceAffine(dc), inverse)) return false;
  double px = x, py = y;
  inverse.Apply(px, py);
  out = {Roundoff(px), Roundoff(py)};
  return true;
}

RECT LogicalRectToDevice(const gdi::DeviceContext& dc, const RECT& r) {
  POINT c[4] = {LogicalToDevice(dc, r.Left, r.Top), LogicalToDevice(dc, r.Right, r.Bottom),
                LogicalToDevice(dc, r.Right, r.Top), LogicalToDevice(dc, r.Left, r.Bottom)};
  // Without a world transform each axis maps on its own, so two opposite corners give the
  // extremes. Rotation or shear can put any corner outermost, so all four are needed.
  const int n = WorldIsIdentity(dc.State()) ? 2 : 4;
  // Starting from one corner and widening yields Left <= Right and Top <= Bottom, even where the
  // mapping flips an axis, as the metric modes do with y.
  RECT out{c[0].X, c[0].Y, c[0].X, c[0].Y};
  for (int i = 1; i < n; ++i) {
    out.Left = std::min(out.Left, c[i].X);
    out.Right = std::max(out.Right, c[i].X);
    out.Top = std::min(out.Top, c[i].Y);
    out.Bottom = std::max(out.Bottom, c[i].Y);
  }
  return out;
}

}  // namespace detail

namespace {

using detail::ClampToInt;

// The modes in which a caller may set the extents.
bool Mappable(int mode) { return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC; }

// Extents serve as divisors, so a computed 0 is replaced by 1.
int NonZero(int v) { return v == 0 ? 1 : v; }

// Printable size in millimetres, from the device's own answer where it gives one.
int SizeMM(int answer, int pixels, int dpi) {
  if (answer > 0) return answer;
  return gdi::PixelsToMillimetres(pixels, dpi);
}

// The fixed extents of the metric modes: window = the printable area in the mode's units,
// viewport = the same area in pixels with y growing upwards.
void SetFixedExtents(const gdi::DeviceCaps& c, int mode, gdi::DcState& s) {
  const int mmX = SizeMM(c.HorzSizeMM, c.HorzRes, c.LogPixelsX);
  const int mmY = SizeMM(c.VertSizeMM, c.VertRes, c.LogPixelsY);
  // Kept as a fraction because an inch is 25.4 mm. For MM_HIENGLISH, 254 mm is 10 inches: 254 *
  // 10000 / 254 = 10000 units.
  int num = 10, den = 1;  // units per millimetre as num / den
  switch (mode) {
    case MM_LOMETRIC:
    case MM_ISOTROPIC:  // isotropic starts out like MM_LOMETRIC
      num = 10;
      break;
    case MM_HIMETRIC:
      num = 100;
      break;
    case MM_LOENGLISH:
      num = 1000, den = 254;
      break;
    case MM_HIENGLISH:
      num = 10000, den = 254;
      break;
    case MM_TWIPS:
      num = 14400, den = 254;
      break;
    default:
      // Other modes have no fixed extents; what is stored stays.
      return;
  }
  s.WindowExt = {NonZero(MulDiv(mmX, num, den)), NonZero(MulDiv(mmY, num, den))};
  // NonZero is applied before the minus sign, so a device with no height still gets -1 and y still
  // grows upwards.
  s.ViewportExt = {NonZero(c.HorzRes), -NonZero(c.VertRes)};
}

// Device pixels per millimetre on one axis, as the device's size answers give it (HORZRES over
// HORZSIZE), which is what squares isotropic units, not the logical resolution.
double PixelsPerMM(int pixels, int sizeMM, int dpi) {
  const int mm = SizeMM(sizeMM, pixels, dpi);
  if (pixels > 0 && mm > 0) return static_cast<double>(pixels) / mm;
  // Without a usable size the resolution decides, with 96 dpi assumed when that is missing too.
  return (dpi > 0 ? dpi : 96) / 25.4;
}

// In MM_ISOTROPIC one logical unit is as long in x as in y: the viewport extent is shrunk on the
// axis that would be larger, keeping its sign.
void FixIsotropic(const gdi::DeviceCaps& c, gdi::DcState& s) {
  // The shrunk viewport overwrites the requested one, which is not kept. A later change of the
  // window extent therefore starts from the shrunk value, so callers should set the window extent
  // before the viewport extent.
  if (s.MapMode != MM_ISOTROPIC) return;
  const double dpiX = PixelsPerMM(c.HorzRes, c.HorzSizeMM, c.LogPixelsX);
  const double dpiY = PixelsPerMM(c.VertRes, c.VertSizeMM, c.LogPixelsY);
  // Converted to double before taking the magnitude, since the most negative int has no positive
  // counterpart.
  const double wx = std::abs(static_cast<double>(s.WindowExt.cx));
  const double wy = std::abs(static_cast<double>(s.WindowExt.cy));
  const double vx = std::abs(static_cast<double>(s.ViewportExt.cx));
  const double vy = std::abs(static_cast<double>(s.ViewportExt.cy));
  // Physical length of one logical unit on each axis.
  const double ux = vx / wx / dpiX;
  const double uy = vy / wy / dpiY;
  // The axis with the longer unit is brought down to the shorter. Window 1000 x 1000, viewport 800
  // x 600 and 4 pixels per mm on both axes give ux = 0.2 and uy = 0.15, so cx becomes 0.15 * 1000
  // * 4 = 600.
  if (ux < uy) {
    const int ny = NonZero(Roundoff(ux * wy * dpiY));
    s.ViewportExt.cy = s.ViewportExt.cy < 0 ? -ny : ny;
  } else if (uy < ux) {
    const int nx = NonZero(Roundoff(uy * wx * dpiX));
    s.ViewportExt.cx = s.ViewportExt.cx < 0 ? -nx : nx;
  }
}

// Accepts only finite, invertible transforms, so that device points can be taken back to logical
// ones.
bool ValidXform(const XFORM& x) {
  const double v[] = {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
  for (double d : v)
    if (!std::isfinite(d)) return false;
  // Multiplied in double: two tiny float factors such as 1e-30 would underflow to 0 in float and
  // look singular.
  return static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21 != 0;
}

}  // namespace

int GetDeviceCaps(HDC dc, int index) {
  if (!IsValidDC(dc)) return 0;
  const gdi::DeviceCaps& c = dc->Caps();
  switch (index) {
    case DRIVERVERSION:
      return c.DriverVersion;
    case TECHNOLOGY:
      return c.Technology;
    case HORZSIZE:
      return SizeMM(c.HorzSizeMM, c.HorzRes, c.LogPixelsX);
    case VERTSIZE:
      return SizeMM(c.VertSizeMM, c.VertRes, c.LogPixelsY);
    case HORZRES:
      return c.HorzRes;
    case VERTRES:
      return c.VertRes;
    case BITSPIXEL:
      return c.BitsPixel;
    case PLANES:
      return c.Planes;
    case NUMCOLORS:
      // Palette depths answer with their colour count, 8 bits giving 256; deeper devices answer
      // -1.
      return c.BitsPixel > 0 && c.BitsPixel <= 8 ? 1 << c.BitsPixel : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
      return c.LogPixelsX;
    case LOGPIXELSY:
      return c.LogPixelsY;
    case PHYSICALWIDTH:
      return c.PhysicalWidth;
    case PHYSICALHEIGHT:
      return c.PhysicalHeight;
    case PHYSICALOFFSETX:
      return c.PhysicalOffsetX;
    case PHYSICALOFFSETY:
      return c.PhysicalOffsetY;
    default:
      return 0;
  }
}

// Returns the previous mode. 0 can only mean failure, because the lowest mode is MM_TEXT = 1.
int SetMapMode(HDC dc, int mode) {
  if (!IsValidDC(dc) || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  gdi::DcState& s = dc->State();
  const int previous = s.MapMode;
  // Selecting the current mode again keeps the extents, including ones the caller set in
  // MM_ISOTROPIC.
  if (mode != previous) {
    // Stored before the extents are worked out, because FixIsotropic looks at s.MapMode.
    s.MapMode = mode;
    if (mode == MM_TEXT) {
      s.WindowExt = s.ViewportExt = {1, 1};
    } else if (mode != MM_ANISOTROPIC) {
      // Metric modes have fixed extents; isotropic starts from the metric ones. Anisotropic
      // keeps whatever extents the previous mode had.
      SetFixedExtents(dc->Caps(), mode, s);
      FixIsotropic(dc->Caps(), s);
    }
  }
  // Recorded even when the mode did not change, so the recorder sees each accepted call.
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetMapMode(mode);
  return previous;
}

int GetMapMode(HDC dc) { return IsValidDC(dc) ? dc->State().MapMode : 0; }

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) {
  if (!IsValidDC(dc)) return FALSE;
  gdi::DcState& s = dc->State();
  // The old extent is reported even if the call then fails on a zero extent.
  if (old) *old = s.WindowExt;
  // A zero extent would become a divisor in the mapping, so it is refused in every mode.
  if (x == 0 || y == 0) return FALSE;
  if (Mappable(s.MapMode)) {  // fixed in the other modes: ignored there, not an error
    s.WindowExt = {x, y};
    FixIsotropic(dc->Caps(), s);
  }
  // The recorder gets the values asked for, not the adjusted extents, and gets them also in modes
  // that ignore them.
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetWindowExtEx(x, y);
  return TRUE;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) {
  if (!IsValidDC(dc)) return FALSE;
  gdi::DcState& s = dc->State();
  if (old) *old = s.ViewportExt;
  if (x == 0 || y == 0) return FALSE;
  if (Mappable(s.MapMode)) {
    s.ViewportExt = {x, y};
    // May shrink what was just stored, so GetViewportExtEx can return less than the caller asked
    // for.
    FixIsotropic(dc->Caps(), s);
  }
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetViewportExtEx(x, y);
  return TRUE;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!IsValidDC(dc)) return FALSE;
  gdi::DcState& s = dc->State();
  if (old) *old = s.WindowOrg;
  // Unlike the extents, the origins can be changed in every map mode, and zero is an ordinary
  // value.
  s.WindowOrg = {x, y};
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetWindowOrgEx(x, y);
  return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!IsValidDC(dc)) return FALSE;
  gdi::DcState& s = dc->State();
  if (old) *old = s.ViewportOrg;
  s.ViewportOrg = {x, y};
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetViewportOrgEx(x, y);
  return TRUE;
}

BOOL GetWindowExtEx(HDC dc, SIZE* size) {
  if (!IsValidDC(dc) || size == nullptr) return FALSE;
  *size = dc->State().WindowExt;
  return TRUE;
}

BOOL GetViewportExtEx(HDC dc, SIZE* size) {
  if (!IsValidDC(dc) || size == nullptr) return FALSE;
  *size = dc->State().ViewportExt;
  return TRUE;
}

BOOL GetWindowOrgEx(HDC dc, POINT* point) {
  if (!IsValidDC(dc) || point == nullptr) return FALSE;
  *point = dc->State().WindowOrg;
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* point) {
  if (!IsValidDC(dc) || point == nullptr) return FALSE;
  *point = dc->State().ViewportOrg;
  return TRUE;
}

BOOL LPtoDP(HDC dc, POINT* points, int count) {
  if (!IsValidDC(dc) || count < 0 || (count > 0 && points == nullptr)) return FALSE;
  // Converts in place; a null array is accepted when count is 0.
  for (int i = 0; i < count; ++i) points[i] = detail::LogicalToDevice(*dc, points[i].X, points[i].Y);
  return TRUE;
}

BOOL DPtoLP(HDC dc, POINT* points, int count) {
  if (!IsValidDC(dc) || count < 0 || (count > 0 && points == nullptr)) return FALSE;
  for (int i = 0; i < count; ++i) {
    POINT p;
    // Whether the transform can be inverted does not depend on the point, so a failure shows on
    // the first one, before anything in the array has changed.
    if (!detail::DeviceToLogical(*dc, points[i].X, points[i].Y, p)) return FALSE;
    points[i] = p;
  }
  return TRUE;
}

int SetGraphicsMode(HDC dc, int mode) {
  if (!IsValidDC(dc) || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  gdi::DcState& s = dc->State();
  // Back to compatible only with the identity world transform.
  if (mode == GM_COMPATIBLE && !detail::WorldIsIdentity(s)) return 0;
  // With the check above, leaving GM_ADVANCED cannot strand a non-identity transform that
  // SetWorldTransform would then refuse to replace.
  const int previous = s.GraphicsMode;
  s.GraphicsMode = mode;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetGraphicsMode(mode);
  return previous;
}

BOOL SetWorldTransform(HDC dc, const XFORM* xf) {
  if (!IsValidDC(dc) || xf == nullptr || !ValidXform(*xf)) return FALSE;
  gdi::DcState& s = dc->State();
  // GM_ADVANCED has to be set first; otherwise the stored transform stays as it is.
  if (s.GraphicsMode != GM_ADVANCED) return FALSE;
  s.World = *xf;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetWorldTransform(*xf);
  return TRUE;
}

BOOL ModifyWorldTransform(HDC dc, const XFORM* xf, DWORD mode) {
  if (!IsValidDC(dc)) return FALSE;
  gdi::DcState& s = dc->State();
  if (s.GraphicsMode != GM_ADVANCED) return FALSE;
  // Starts as identity through the member defaults, which is all MWT_IDENTITY needs; xf is ignored
  // there and may be null. The multiplying modes fail on null inside CombineTransform.
  XFORM result;
  switch (mode) {
    case MWT_IDENTITY:
      break;
    case MWT_LEFTMULTIPLY:  // xf first, then the current transform
      if (!CombineTransform(&result, xf, &s.World)) return FALSE;
      break;
    case MWT_RIGHTMULTIPLY:
      if (!CombineTransform(&result, &s.World, xf)) return FALSE;
      break;
    default:
      return FALSE;
  }
  // Two valid factors can still overflow or collapse to a singular product, so the result is
  // checked before it replaces the current transform.
  if (!ValidXform(result)) return FALSE;
  s.World = result;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->ModifyWorldTransform(xf ? *xf : XFORM{}, mode);
  return TRUE;
}

BOOL GetWorldTransform(HDC dc, XFORM* xf) {
  if (!IsValidDC(dc) || xf == nullptr) return FALSE;
  *xf = dc->State().World;
  return TRUE;
}

// The result applies a first and b second, points being row vectors.
BOOL CombineTransform(XFORM* out, const XFORM* a, const XFORM* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
  XFORM r;  // out may be a or b
  r.eM11 = a->eM11 * b->eM11 + a->eM12 * b->eM21;
  r.eM12 = a->eM11 * b->eM12 + a->eM12 * b->eM22;
  r.eM21 = a->eM21 * b->eM11 + a->eM22 * b->eM21;
  r.eM22 = a->eM21 * b->eM12 + a->eM22 * b->eM22;
  // The translation of a passes through b before that of b is added. If a moves by 10 and b
  // doubles, x becomes (x + 10) * 2, so eDx is 20.
  r.eDx = a->eDx * b->eM11 + a->eDy * b->eM21 + b->eDx;
  r.eDy = a->eDx * b->eM12 + a->eDy * b->eM22 + b->eDy;
  *out = r;
  return TRUE;
}

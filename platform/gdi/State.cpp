// The save stack, the clip rectangle and the simple attributes of a context.
#include <algorithm>
#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/detail/Mapping.h"
#include "platform/gdi/detail/Objects.h"

namespace {

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
         std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) r = RECT{};
  return r;
}

}  // namespace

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
  if (target < 1 || target > depth) return FALSE;
  dc->State() = saved[static_cast<std::size_t>(target - 1)];
  saved.resize(static_cast<std::size_t>(target - 1));
  if (gdi::GdiRecorder* r = dc->Recorder()) r->RestoreDC(level);
  detail::ReleaseUnheldObjects();
  return TRUE;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!IsValidDC(dc)) return ERROR;
  gdi::DcState& s = dc->State();
  // Fixed in device pixels now: later mapping changes do not move it.
  const RECT device = detail::LogicalRectToDevice(*dc, RECT{left, top, right, bottom});
  s.Clip = s.Clip ? Intersect(*s.Clip, device) : (device.IsEmpty() ? RECT{} : device);
  if (gdi::GdiRecorder* r = dc->Recorder()) r->IntersectClipRect(left, top, right, bottom);
  return s.Clip->IsEmpty() ? NULLREGION : SIMPLEREGION;
}

namespace detail {

int SelectClipFigures(gdi::DeviceContext& dc, const std::vector<std::vector<gdi::ClipShape::Point>>& device,
                      bool winding, int mode) {
  gdi::DcState& s = dc.State();
  if (mode == RGN_COPY) {
    s.Clip.reset();
    s.ClipShapes.clear();
  }
  gdi::ClipShape shape;
  shape.Winding = winding && mode != RGN_DIFF;
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (const auto& f : device) {
    if (f.size() < 3) continue;
    auto& out = shape.Figures.emplace_back();
    for (gdi::ClipShape::Point p : f) {
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
      x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y), x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
      s.Playback.Apply(p.X, p.Y);
      out.push_back(p);
    }
  }
  if (mode == RGN_DIFF) {
    if (shape.Figures.empty()) return s.Clip && s.Clip->IsEmpty() ? NULLREGION : COMPLEXREGION;
    // Everything but the figures: the figures inside a frame beyond any surface, alternate.
    constexpr double Far = 4.0e6;
    shape.Figures.push_back({{-Far, -Far}, {Far, -Far}, {Far, Far}, {-Far, Far}});
  } else {
    // Their box narrows the clip box, which is what GetClipBox answers.
    const auto toInt = [](double v) { return static_cast<LONG>(std::clamp(v, -1.0e9, 1.0e9)); };
    const RECT box = x0 <= x1 ? RECT{toInt(std::floor(x0)), toInt(std::floor(y0)), toInt(std::ceil(x1)), toInt(std::ceil(y1))}
                              : RECT{};
    s.Clip = s.Clip ? Intersect(*s.Clip, box) : (box.IsEmpty() ? RECT{} : box);
  }
  s.ClipShapes.push_back(std::move(shape));
  return s.Clip && s.Clip->IsEmpty() ? NULLREGION : COMPLEXREGION;
}

}  // namespace detail

int SelectClipPolygons(HDC dc, const std::vector<std::vector<POINT>>& polygons, int fillMode, int mode) {
  if (!IsValidDC(dc) || (mode != RGN_AND && mode != RGN_COPY && mode != RGN_DIFF)) return ERROR;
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
  const RECT device = s.Clip ? *s.Clip : RECT{0, 0, dc->Caps().HorzRes, dc->Caps().VertRes};
  if (device.IsEmpty()) {
    *rect = RECT{};
    return NULLREGION;
  }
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

UINT SetTextAlign(HDC dc, UINT align) {
  if (!IsValidDC(dc)) return GDI_ERROR;
  const UINT previous = dc->State().TextAlign;
  dc->State().TextAlign = align;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetTextAlign(align);
  return previous;
}

UINT GetTextAlign(HDC dc) { return IsValidDC(dc) ? dc->State().TextAlign : GDI_ERROR; }

int SetROP2(HDC dc, int rop2) {
  if (!IsValidDC(dc) || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  const int previous = dc->State().Rop2;
  dc->State().Rop2 = rop2;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetROP2(rop2);
  return previous;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!IsValidDC(dc)) return FALSE;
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
  if (!IsValidDC(dc) || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = dc->State().StretchBltMode;
  dc->State().StretchBltMode = mode;
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SetStretchBltMode(mode);
  return previous;
}

#include "platform/gdi/DeviceContext.h"

#include <unordered_set>

namespace {
std::unordered_set<const DeviceContext*>& LiveContexts() {
  static std::unordered_set<const DeviceContext*> live;
  return live;
}
}  // namespace

DeviceCaps ScreenCaps() {
  DeviceCaps c;
  c.Technology = DT_RASDISPLAY;
  c.HorzRes = c.PhysicalWidth = 1920;
  c.VertRes = c.PhysicalHeight = 1080;
  c.LogPixelsX = c.LogPixelsY = 96;
  c.HorzSizeMM = 508;  // 1920 px at 96 dpi
  c.VertSizeMM = 286;
  c.BitsPixel = 32;
  c.Planes = 1;
  return c;
}

DeviceContext::DeviceContext(const DeviceCaps& caps, std::shared_ptr<detail::Surface> surface,
                             GdiRecorder* recorder)
    : FCaps(caps), FSurface(std::move(surface)), FRecorder(recorder) {
  LiveContexts().insert(this);
}

DeviceContext::~DeviceContext() { LiveContexts().erase(this); }

bool IsValidDC(HDC dc) { return dc != nullptr && LiveContexts().count(dc) != 0; }

Affine DeviceContext::PageToDevice() const {
  const DcState& s = FState;
  const double sx = static_cast<double>(s.ViewportExt.cx) / s.WindowExt.cx;
  const double sy = static_cast<double>(s.ViewportExt.cy) / s.WindowExt.cy;
  return Affine::Translate(s.ViewportOrg.X, s.ViewportOrg.Y) * Affine::Scale(sx, sy) *
         Affine::Translate(-s.WindowOrg.X, -s.WindowOrg.Y);
}

Affine DeviceContext::LogicalToSurface() const {
  const XFORM& w = FState.World;
  const Affine world{w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy};
  return FState.Playback * PageToDevice() * world;
}

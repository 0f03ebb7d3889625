/*
 * Builds device contexts and their capability records, and keeps a process-wide registry of live
 * contexts behind one mutex. Handle checks, the search for contexts still holding an object and
 * the list of active recorders read that registry. Contexts private to a thread are also counted
 * and partly listed in thread-local storage, which serves quick lookups and tells which group the
 * thread belongs to. The coordinate transforms are computed from the current state on each call.
 */
#include "platform/gdi/DeviceContext.h"

#include <mutex>
#include <unordered_set>

#include "platform/base/Rounding.h"
#include "platform/gdi/detail/Objects.h"

namespace {
// Never destroyed: contexts that live in statics (the screen) outlive any exit-time order.
struct Registry {
  std::mutex Lock;
  std::unordered_set<const gdi::DeviceContext*> Live;
};
Registry& Contexts() {
  static Registry* r = new Registry;
  return *r;
}

// Private contexts alive on this thread: its own checks find the first few without the
// registry's lock. Plain arrays: nothing here is destroyed at thread or process exit, when
// other destructors may still ask about contexts.
thread_local int tPrivateContexts = 0;
constexpr int kFastPrivate = 8;
thread_local const gdi::DeviceContext* tPrivate[kFastPrivate] = {};

bool Holds(const gdi::DcState& s, const gdi::GdiObject* o) {
  return s.Pen == o || s.Brush == o || s.Font == o;
}
}  // namespace

// The double factor keeps the product from overflowing an int.
int gdi::PixelsToMillimetres(int pixels, int dpi) { return dpi > 0 ? Roundoff(pixels * 25.4 / dpi) : 0; }

gdi::DeviceCaps gdi::PrinterCaps(const gdi::PageGeometry& g) {
  gdi::DeviceCaps c;
  c.Technology = DT_RASPRINTER;
  c.HorzRes = g.PrintableWidth;
  c.VertRes = g.PrintableHeight;
  c.PhysicalWidth = g.SheetWidth;
  c.PhysicalHeight = g.SheetHeight;
  c.PhysicalOffsetX = g.OffsetX;
  c.PhysicalOffsetY = g.OffsetY;
  c.LogPixelsX = g.DpiX;
  c.LogPixelsY = g.DpiY;
  c.HorzSizeMM = gdi::PixelsToMillimetres(g.PrintableWidth, g.DpiX);
  c.VertSizeMM = gdi::PixelsToMillimetres(g.PrintableHeight, g.DpiY);
  c.BitsPixel = g.Color ? 24 : 1;
  c.Planes = 1;
  return c;
}

gdi::DeviceCaps gdi::ScreenCaps() {
  gdi::DeviceCaps c;
  c.Technology = DT_RASDISPLAY;
  c.HorzRes = c.PhysicalWidth = 1920;
  c.VertRes = c.PhysicalHeight = 1080;
  c.LogPixelsX = c.LogPixelsY = 96;
  c.HorzSizeMM = 508;  // 1920 px at 96 dpi
  // 1080 * 25.4 / 96 = 285.75, rounded up.
  c.VertSizeMM = 286;
  c.BitsPixel = 32;
  c.Planes = 1;
  return c;
}

gdi::DeviceContext::DeviceContext(const gdi::DeviceCaps& caps, std::shared_ptr<detail::Surface> surface,
                             gdi::GdiRecorder* recorder, Sharing sharing)
    : FCaps(caps), FSurface(std::move(surface)), FRecorder(recorder) {
  detail::SelectDefaultObjects(FState);
  if (sharing == Sharing::PrivateToThread) {
    FOwner = std::this_thread::get_id();
    for (const gdi::DeviceContext*& slot : tPrivate)
      if (slot == nullptr) {
        slot = this;
        break;
      }
    // Counted even when all eight slots are taken: CurrentGroup relies on the count, and IsValidDC
    // finds a ninth context through the registry.
    ++tPrivateContexts;
  }
  // Registered last, with state and owner set, because other threads can reach the context once
  // the lock is released.
  Registry& r = Contexts();
  std::lock_guard<std::mutex> lock(r.Lock);
  r.Live.insert(this);
}

gdi::DeviceContext::~DeviceContext() {
  {
    // The block ends the lock before ReleaseUnheldObjects runs: the mutex is not recursive, and
    // IsHeldByAnyContext takes it too.
    Registry& r = Contexts();
    std::lock_guard<std::mutex> lock(r.Lock);
    r.Live.erase(this);
  }
  // Count and slots are thread-local, so a private context has to be destroyed on the thread that
  // created it.
  if (FOwner != std::thread::id()) {
    --tPrivateContexts;
    for (const gdi::DeviceContext*& slot : tPrivate)
      if (slot == this) slot = nullptr;
  }
  // Objects deleted while this context still held them go now.
  detail::ReleaseUnheldObjects();
}

// The handle is only compared, never dereferenced, so a stale pointer can be passed.
bool IsValidDC(HDC dc) {
  if (dc == nullptr) return false;
  if (tPrivateContexts > 0)
    for (const gdi::DeviceContext* slot : tPrivate)
      if (slot == dc) return true;
  Registry& r = Contexts();
  std::lock_guard<std::mutex> lock(r.Lock);
  return r.Live.count(dc) != 0;
}

namespace detail {

std::thread::id CurrentGroup() { return tPrivateContexts > 0 ? std::this_thread::get_id() : std::thread::id(); }

bool IsHeldByAnyContext(const gdi::GdiObject* object) {
  Registry& r = Contexts();
  std::lock_guard<std::mutex> lock(r.Lock);
  for (const gdi::DeviceContext* dc : r.Live) {
    // Must come before any look at the state, which another thread may be changing without this
    // lock; the owner is fixed at construction.
    if (dc->Owner() != object->Owner()) continue;
    if (Holds(dc->State(), object)) return true;
    // A later restore can bring a saved object back into use.
    for (const gdi::DcState& s : dc->SavedStates())
      if (Holds(s, object)) return true;
  }
  return false;
}

std::vector<gdi::GdiRecorder*> LiveRecorders() {
  std::vector<gdi::GdiRecorder*> out;
  Registry& r = Contexts();
  const std::thread::id group = CurrentGroup();
  std::lock_guard<std::mutex> lock(r.Lock);
  for (const gdi::DeviceContext* dc : r.Live)
    if (dc->Recorder() != nullptr && dc->Owner() == group) out.push_back(dc->Recorder());
  return out;
}

}  // namespace detail

gdi::Affine gdi::DeviceContext::PageToDevice() const {
  const gdi::DcState& s = FState;
  // The cast avoids integer division: extents 500 over 1000 give 0.5, not 0. With window origin
  // 100 and viewport origin 20, x = 300 becomes 200, then 100, then 120. Window extents must not
  // be zero.
  const double sx = static_cast<double>(s.ViewportExt.cx) / s.WindowExt.cx;
  const double sy = static_cast<double>(s.ViewportExt.cy) / s.WindowExt.cy;
  return gdi::Affine::Translate(s.ViewportOrg.X, s.ViewportOrg.Y) * gdi::Affine::Scale(sx, sy) *
         gdi::Affine::Translate(-static_cast<double>(s.WindowOrg.X), -static_cast<double>(s.WindowOrg.Y));
}

gdi::Affine gdi::DeviceContext::LogicalToSurface() const {
  const XFORM& w = FState.World;
  // Affine lists its fields column by column, so eM12 lands in yx and eM21 in xy.
  const gdi::Affine world{w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy};
  return FState.Playback * PageToDevice() * world;
}

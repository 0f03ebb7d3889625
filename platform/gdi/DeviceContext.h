#pragma once
// A device context: the drawing state the system's code relies on, plus where the drawing goes.
//
// Coordinates pass through three stages: logical -> (world transform) -> page -> (map mode:
// window/viewport) -> device -> (playback transform) -> surface. The playback transform is
// private to metafile playback: it places a page image's device space into a destination
// rectangle of the outer context and is saved and restored with the rest of the state.
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace gdi {

// Affine map in the cairo/XFORM sense: x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
struct Affine {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  static Affine Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine Translate(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  // (a * b)(p) = a(b(p)): b first.
  friend Affine operator*(const Affine& a, const Affine& b) {
    return {a.xx * b.xx + a.xy * b.yx, a.yx * b.xx + a.yy * b.yx,
            a.xx * b.xy + a.xy * b.yy, a.yx * b.xy + a.yy * b.yy,
            a.xx * b.x0 + a.xy * b.y0 + a.x0, a.yx * b.x0 + a.yy * b.y0 + a.y0};
  }
  void Apply(double& x, double& y) const {
    const double nx = xx * x + xy * y + x0;
    y = yx * x + yy * y + y0;
    x = nx;
  }
  bool IsIdentity() const { return xx == 1 && yx == 0 && xy == 0 && yy == 1 && x0 == 0 && y0 == 0; }
};

// What GetDeviceCaps answers. Sizes in device pixels unless named otherwise.
struct DeviceCaps {
  int Technology = DT_RASDISPLAY;
  int HorzRes = 0, VertRes = 0;                  // printable area
  int PhysicalWidth = 0, PhysicalHeight = 0;     // whole sheet (printers), = Res otherwise
  int PhysicalOffsetX = 0, PhysicalOffsetY = 0;  // printable area's corner on the sheet
  int LogPixelsX = 96, LogPixelsY = 96;
  int HorzSizeMM = 0, VertSizeMM = 0;  // printable area in millimetres
  int BitsPixel = 32, Planes = 1;
  int DriverVersion = 0x4000;
};
// The screen every reference question falls back on: 96 dpi, 1920 x 1080.
DeviceCaps ScreenCaps();

// A printer's page as the spooler gives it for a printer and its settings, handed unchanged to
// the contexts that stand for that printer. Device pixels, in the page's orientation.
struct PageGeometry {
  int DpiX = 0, DpiY = 0;                      // across and down the page as it is printed
  int SheetWidth = 0, SheetHeight = 0;         // the whole sheet
  int OffsetX = 0, OffsetY = 0;                // the left and top unprintable strips
  int PrintableWidth = 0, PrintableHeight = 0;
  bool Color = false;
  bool Landscape = false;
};

// Whole millimetres of a length in device pixels (half away from zero); 0 without a resolution.
int PixelsToMillimetres(int pixels, int dpi);

// What GetDeviceCaps answers for a printer with that page: the reference context of the
// printer object and a job's context alike.
DeviceCaps PrinterCaps(const PageGeometry& page);

// A clip that is more than a rectangle: figures in surface pixels (fixed when the clip was
// made, as a device clip is), inside by their fill rule.
struct ClipShape {
  struct Point {
    double X = 0, Y = 0;
  };
  std::vector<std::vector<Point>> Figures;
  bool Winding = false;  // else alternate (even-odd)
};

struct DcState {
  int MapMode = MM_TEXT;
  POINT WindowOrg{0, 0}, ViewportOrg{0, 0};
  SIZE WindowExt{1, 1}, ViewportExt{1, 1};
  int GraphicsMode = GM_COMPATIBLE;
  XFORM World;
  Affine Playback;                 // device -> surface
  std::optional<RECT> Clip;        // in device coordinates; none = the whole device
  std::optional<RECT> SurfaceClip; // in surface coordinates: the clip of the context a page
                                   // image plays into (set by playback); none = no limit
  std::vector<ClipShape> ClipShapes;  // every one holds as well as Clip, which is their box
  int PolyFillMode = ALTERNATE;
  HPEN Pen = nullptr;              // never null once the context exists (stock objects)
  HBRUSH Brush = nullptr;
  HFONT Font = nullptr;
  COLORREF TextColor = RGB(0, 0, 0);
  COLORREF BkColor = RGB(255, 255, 255);
  int BkMode = OPAQUE;
  UINT TextAlign = TA_LEFT | TA_TOP;
  int Rop2 = R2_COPYPEN;
  int StretchBltMode = BLACKONWHITE;
  int TextCharacterExtra = 0;
  POINT CurrentPos{0, 0};
  POINT BrushOrg{0, 0};  // device pixels: where pattern and hatch tiles start
};

// Every call a recording context forwards to its recorder: X(name, parameter list). The
// recorder interface is made from it, all pure: a call added here does not compile until the
// metafile recorder (platform/gdi/emf) writes it. Text always arrives with its advances in
// logical units (one per code unit).
#define HARBOR_GDI_RECORDED_CALLS(X)                                                              \
  X(SetMapMode, (int mode))                                                                       \
  X(SetWindowExtEx, (int x, int y))                                                               \
  X(SetViewportExtEx, (int x, int y))                                                             \
  X(SetWindowOrgEx, (int x, int y))                                                               \
  X(SetViewportOrgEx, (int x, int y))                                                             \
  X(SetGraphicsMode, (int mode))                                                                  \
  X(SetWorldTransform, (const XFORM& xf))                                                         \
  X(ModifyWorldTransform, (const XFORM& xf, DWORD mode))                                          \
  X(IntersectClipRect, (int left, int top, int right, int bottom))                                \
  X(ResetClip, ())                                                                                \
  X(SelectClipPolygons, (const std::vector<std::vector<POINT>>& polygons, int fillMode, int mode))  \
  X(SetPolyFillMode, (int mode))                                                                  \
  X(SaveDC, ())                                                                                   \
  X(RestoreDC, (int level))                                                                       \
  X(SelectObject, (HGDIOBJ object))                                                               \
  X(DeleteObject, (HGDIOBJ object))                                                               \
  X(SetTextColor, (COLORREF color))                                                               \
  X(SetBkColor, (COLORREF color))                                                                 \
  X(SetBkMode, (int mode))                                                                        \
  X(SetTextAlign, (UINT align))                                                                   \
  X(SetROP2, (int rop2))                                                                          \
  X(SetStretchBltMode, (int mode))                                                                \
  X(SetBrushOrgEx, (int x, int y))                                                                \
  X(MoveToEx, (int x, int y))                                                                     \
  X(LineTo, (int x, int y))                                                                       \
  X(Polyline, (const POINT* points, int count))                                                   \
  X(Polygon, (const POINT* points, int count))                                                    \
  X(Rectangle, (int left, int top, int right, int bottom))                                        \
  X(RoundRect, (int left, int top, int right, int bottom, int width, int height))                 \
  X(Ellipse, (int left, int top, int right, int bottom))                                          \
  X(FillRect, (const RECT& rect, HBRUSH brush))                                                   \
  X(FrameRect, (const RECT& rect, HBRUSH brush))                                                  \
  X(PatBlt, (int x, int y, int width, int height, DWORD rop))                                     \
  X(ExtTextOutW, (int x, int y, UINT options, const RECT* rect, const WCHAR* text, int count,     \
                  const int* dx))                                                                 \
  X(StretchDIBits, (int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,      \
                    int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,        \
                    UINT usage, DWORD rop))                                                       \
  X(GdiAlphaBlend, (int xDest, int yDest, int destWidth, int destHeight, const void* bits,        \
                    const BITMAPINFO* info, int xSrc, int ySrc, int srcWidth, int srcHeight))

// Receives every call made on a recording context, with the caller's logical arguments,
// after the state has been updated. The enhanced-metafile recorder implements it.
class GdiRecorder {
 public:
  virtual ~GdiRecorder() = default;
  // True for a target that draws what it receives (our PDF writer) rather than recording it:
  // metafiles play onto it as onto a surface, in its own device space, not flattened.
  virtual bool DrawsOnDevice() const { return false; }
  // A target that plays whole metafiles its own way (our PDF writer, on worker threads) takes
  // them here; false: the caller plays the records onto the context.
  virtual bool TakeMetafile(HENHMETAFILE, const RECT&) { return false; }
#define HARBOR_GDI_RECORDER_PURE(name, params) virtual void name params = 0;
  HARBOR_GDI_RECORDED_CALLS(HARBOR_GDI_RECORDER_PURE)
#undef HARBOR_GDI_RECORDER_PURE
};

// Saved states a context keeps at most; SaveDC fails beyond. Real drawing nests a few levels;
// the bound keeps a file of nothing but saves (a metafile's SAVEDC records, 8 bytes each)
// from turning into gigabytes of copied state: 4096 states are under a megabyte.
inline constexpr std::size_t MaxSavedStates = 4096;

}  // namespace gdi

namespace detail {
class Surface;  // where pixels or vector output go (Cairo); internal to platform/gdi
}

namespace gdi {
class DeviceContext {
 public:
  // A context private to its thread (a page played on a worker of the PDF writer) holds only
  // objects made on that thread: the handle table's checks for held objects then look at the
  // contexts of the thread alone, never at another thread's while it draws.
  enum class Sharing { Shared, PrivateToThread };
  DeviceContext(const gdi::DeviceCaps& caps, std::shared_ptr<::detail::Surface> surface,
                gdi::GdiRecorder* recorder = nullptr, Sharing sharing = Sharing::Shared);
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  const gdi::DeviceCaps& Caps() const { return FCaps; }
  gdi::DcState& State() { return FState; }
  const gdi::DcState& State() const { return FState; }
  std::vector<gdi::DcState>& SavedStates() { return FSaved; }
  const std::vector<gdi::DcState>& SavedStates() const { return FSaved; }
  ::detail::Surface* Surface() const { return FSurface.get(); }
  gdi::GdiRecorder* Recorder() const { return FRecorder; }
  // The thread a private context belongs to; a default id for shared ones.
  std::thread::id Owner() const { return FOwner; }
  void SetRecorder(gdi::GdiRecorder* r) { FRecorder = r; }

  // Page -> device as the map mode gives it (no world or playback transform).
  gdi::Affine PageToDevice() const;
  // Logical -> surface, everything composed.
  gdi::Affine LogicalToSurface() const;

 private:
  gdi::DeviceCaps FCaps;
  gdi::DcState FState;
  std::vector<gdi::DcState> FSaved;
  std::shared_ptr<::detail::Surface> FSurface;
  gdi::GdiRecorder* FRecorder = nullptr;
  std::thread::id FOwner;
};
}  // namespace gdi

bool IsValidDC(HDC dc);

// PlayEnhMetaFile: plays a metafile's records onto any context through the public calls.
//
// Two ways, chosen by the target:
// - A drawing context (image, PDF, SVG): the records' device space is placed into the
//   destination rectangle by the playback transform (gdi::DcState::Playback), the target's own
//   mapping is reset, and the records' mapping records set the target's mapping, so every
//   record is played with its own coordinates.
// - A recording context (a page replayed into a new page, a picture drawn on a page): a playback
//   transform cannot be recorded, so the coordinates are taken to the target's logical units
//   here (records' mapping, then frame -> destination) and the calls get those; pen widths,
//   font sizes and text advances are scaled alike. When the two mappings cancel, the
//   coordinates come out unchanged.
// Either way the target is saved first and restored last, and the objects the records create
// are real objects of this playback, deleted at the end.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/detail/Dib.h"
#include "platform/gdi/detail/Mapping.h"
#include "platform/gdi/emf/ArcPoints.h"
#include "platform/gdi/emf/EmfCodec.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "platform/gdi/pictures/Dib.h"

namespace {

using namespace emf;

constexpr double Pi = std::numbers::pi;
constexpr UINT PS_USERSTYLE = 7, PS_ALTERNATE = 8;
constexpr DWORD AD_CLOCKWISE = 2;
// Beyond this, sizes are nonsense from a damaged or hostile file; they are cut, not drawn huge.
constexpr double MaxObjectSize = 1 << 20;
// Pen widths and glyph sizes on the surface are cut here: far beyond any page, and below what
// the renderer's fixed-point glyph outlines survive.
constexpr double MaxSurfaceSize = 16384;

// Coordinates handed on are kept within +-2^30: a file's nonsense then cannot overflow the
// widths and sums computed from them further down.
constexpr int MaxCoord = 1 << 30;
int ToInt(double v) {
  if (!(v > -MaxCoord)) return -MaxCoord;
  if (!(v < MaxCoord)) return MaxCoord;
  return Roundoff(v);
}
LONG Clamp(LONG v) { return std::clamp<LONG>(v, -MaxCoord, MaxCoord); }
POINT Clamp(const POINT& p) { return {Clamp(p.X), Clamp(p.Y)}; }
RECT Clamp(const RECT& r) { return {Clamp(r.Left), Clamp(r.Top), Clamp(r.Right), Clamp(r.Bottom)}; }

bool Finite(const XFORM& x) {
  const double v[] = {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
  return std::all_of(std::begin(v), std::end(v), [](double d) { return std::isfinite(d); }) &&
         static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21 != 0;
}

bool IsIdentity(const XFORM& x) {
  return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
}

gdi::Affine ToAffine(const XFORM& w) { return {w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy}; }

bool AxisAligned(const gdi::Affine& m) { return m.xy == 0 && m.yx == 0; }
double Length(double x, double y) { return std::sqrt(x * x + y * y); }

RECT Normalized(double x0, double y0, double x1, double y1) {
  return {ToInt(std::min(x0, x1)), ToInt(std::min(y0, y1)), ToInt(std::max(x0, x1)), ToInt(std::max(y0, y1))};
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) r = RECT{};
  return r;
}

// Cubic Bezier pieces from p0 through the control points, without p0 itself.
void FlattenBezier(double x0, double y0, const POINT& c1, const POINT& c2, const POINT& p3, int steps,
                   std::vector<POINT>& out) {
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps, u = 1 - t;
    const double x = u * u * u * x0 + 3 * u * u * t * c1.X + 3 * u * t * t * c2.X + t * t * t * p3.X;
    const double y = u * u * u * y0 + 3 * u * u * t * c1.Y + 3 * u * t * t * c2.Y + t * t * t * p3.Y;
    out.push_back({ToInt(x), ToInt(y)});
  }
}

// What a record's object index stands for: the logical description, and the real object made
// from it for the scale it was last selected or drawn with.
struct PlayObject {
  enum class Kind { None, Pen, Brush, Font, Palette } What = Kind::None;
  LOGPEN Pen;
  bool Geometric = false;  // an extended pen's type: its styles scale with its width
  LOGBRUSH Brush;
  LOGFONTW Font;
  HGDIOBJ Real = nullptr;
  double MadeFor[4] = {0, 0, 0, 0};  // the composite's linear part when Real was made
  bool Fixed = false;  // Real made once, for any scale (pattern brushes: device pixels)
  std::vector<COLORREF> Palette;  // a logical palette's entries: no real object
};

// The records' own mapping state.
struct RecordMapping {
  int MapMode = MM_TEXT;
  POINT WindowOrg{0, 0}, ViewportOrg{0, 0};
  SIZE WindowExt{1, 1}, ViewportExt{1, 1};
  XFORM World;
  bool Advanced = false;
  gdi::Affine PageToDevice() const {
    return gdi::Affine::Translate(ViewportOrg.X, ViewportOrg.Y) *
           gdi::Affine::Scale(static_cast<double>(ViewportExt.cx) / WindowExt.cx,
                         static_cast<double>(ViewportExt.cy) / WindowExt.cy) *
           gdi::Affine::Translate(-static_cast<double>(WindowOrg.X), -static_cast<double>(WindowOrg.Y));
  }
};

class Player {
 public:
  Player(HDC dc, const emf::EnhMetaFile& mf, const gdi::Affine& frameToRect)
      : FDC(dc), FMf(mf), FFrameToRect(frameToRect), FFlatten(dc->Recorder() != nullptr && !dc->Recorder()->DrawsOnDevice()) {
    const ENHMETAHEADER& h = mf.Header();
    FRefPxPerMm[0] = h.szlMillimeters.cx > 0 ? static_cast<double>(h.szlDevice.cx) / h.szlMillimeters.cx : 96 / 25.4;
    FRefPxPerMm[1] = h.szlMillimeters.cy > 0 ? static_cast<double>(h.szlDevice.cy) / h.szlMillimeters.cy : 96 / 25.4;
    FRefSize = h.szlDevice;
    FRefMm = h.szlMillimeters;
  }

  void Run();

  // One handler per record kind played; the kinds read and not played are in NotPlayed
  // below. A kind of the table in neither place does not compile.
  // Mapping and attributes
  void Play(const Rec<EMR_SETMAPMODE>& r);
  void Play(const Rec<EMR_SETWINDOWEXTEX>& r) { SetExtent(FMap.WindowExt, r.Ext); }
  void Play(const Rec<EMR_SETVIEWPORTEXTEX>& r) { SetExtent(FMap.ViewportExt, r.Ext); }
  void Play(const Rec<EMR_SETWINDOWORGEX>& r) {
    FMap.WindowOrg = r.Pt;
    MappingChanged();
  }
  void Play(const Rec<EMR_SETVIEWPORTORGEX>& r) {
    FMap.ViewportOrg = r.Pt;
    MappingChanged();
  }
  void Play(const Rec<EMR_SCALEWINDOWEXTEX>& r) { ScaleExtent(FMap.WindowExt, r); }
  void Play(const Rec<EMR_SCALEVIEWPORTEXTEX>& r) { ScaleExtent(FMap.ViewportExt, r); }
  void Play(const Rec<EMR_SETWORLDTRANSFORM>& r);
  void Play(const Rec<EMR_MODIFYWORLDTRANSFORM>& r);
  void Play(const Rec<EMR_SETBKMODE>& r) { SetBkMode(FDC, static_cast<int>(r.Value)); }
  void Play(const Rec<EMR_SETROP2>& r) { SetROP2(FDC, static_cast<int>(r.Value)); }
  void Play(const Rec<EMR_SETPOLYFILLMODE>& r) {
    if (r.Value == ALTERNATE || r.Value == WINDING) SetPolyFillMode(FDC, static_cast<int>(r.Value));
  }
  void Play(const Rec<EMR_SETSTRETCHBLTMODE>& r) { SetStretchBltMode(FDC, static_cast<int>(r.Value)); }
  void Play(const Rec<EMR_SETTEXTALIGN>& r) {
    FTextAlign = r.Value;
    SetTextAlign(FDC, r.Value);
  }
  void Play(const Rec<EMR_SETARCDIRECTION>& r) { FClockwise = r.Value == AD_CLOCKWISE; }
  void Play(const Rec<EMR_SETTEXTJUSTIFICATION>& r) {
    FBreakExtra = r.BreakExtra;
    FBreakCount = r.BreakCount;
    FBreaksDone = 0;
  }
  void Play(const Rec<EMR_SETTEXTCOLOR>& r) { SetTextColor(FDC, r.Color & 0x00FFFFFF); }
  void Play(const Rec<EMR_SETBKCOLOR>& r) { SetBkColor(FDC, r.Color & 0x00FFFFFF); }
  void Play(const Rec<EMR_SAVEDC>&);
  void Play(const Rec<EMR_RESTOREDC>& r);
  // Clipping
  void Play(const Rec<EMR_INTERSECTCLIPRECT>& r);
  void Play(const Rec<EMR_EXCLUDECLIPRECT>& r) { ClipLogical({BoxCorners(r.Box)}, RGN_DIFF); }
  void Play(const Rec<EMR_EXTSELECTCLIPRGN>& r);
  void Play(const Rec<EMR_SELECTCLIPPATH>& r);
  // Objects
  void Play(const Rec<EMR_SELECTOBJECT>& r);
  void Play(const Rec<EMR_DELETEOBJECT>& r);
  void Play(const Rec<EMR_CREATEPEN>& r);
  void Play(const Rec<EMR_EXTCREATEPEN>& r);
  void Play(const Rec<EMR_CREATEBRUSHINDIRECT>& r);
  void Play(const Rec<EMR_CREATEMONOBRUSH>& r) { PatternBrush(r, true); }
  void Play(const Rec<EMR_CREATEDIBPATTERNBRUSHPT>& r) { PatternBrush(r, false); }
  void Play(const Rec<EMR_SETBRUSHORGEX>& r);
  void Play(const Rec<EMR_EXTCREATEFONTINDIRECTW>& r);
  void Play(const Rec<EMR_CREATEPALETTE>& r);
  void Play(const Rec<EMR_SETPALETTEENTRIES>& r);
  void Play(const Rec<EMR_RESIZEPALETTE>& r);
  void Play(const Rec<EMR_SELECTPALETTE>& r);
  // Paths
  void Play(const Rec<EMR_BEGINPATH>&) {
    FPathOpen = true;
    ClearPath();
  }
  void Play(const Rec<EMR_ENDPATH>&) { FPathOpen = false; }
  void Play(const Rec<EMR_ABORTPATH>&) {
    FPathOpen = false;
    ClearPath();
  }
  void Play(const Rec<EMR_CLOSEFIGURE>&);
  void Play(const Rec<EMR_FILLPATH>&) { DrawPath(true, false); }
  void Play(const Rec<EMR_STROKEPATH>&) { DrawPath(false, true); }
  void Play(const Rec<EMR_STROKEANDFILLPATH>&) { DrawPath(true, true); }
  // Lines and shapes
  void Play(const Rec<EMR_MOVETOEX>& r);
  void Play(const Rec<EMR_LINETO>& r);
  void Play(const Rec<EMR_POLYLINE>& r) { PlayPoly(r.Points, Poly::Line); }
  void Play(const Rec<EMR_POLYLINE16>& r) { PlayPoly(r.Points, Poly::Line); }
  void Play(const Rec<EMR_POLYLINETO>& r) { PlayPoly(r.Points, Poly::LineTo); }
  void Play(const Rec<EMR_POLYLINETO16>& r) { PlayPoly(r.Points, Poly::LineTo); }
  void Play(const Rec<EMR_POLYGON>& r) { PlayPoly(r.Points, Poly::Gon); }
  void Play(const Rec<EMR_POLYGON16>& r) { PlayPoly(r.Points, Poly::Gon); }
  void Play(const Rec<EMR_POLYBEZIER>& r) { PlayPoly(r.Points, Poly::Bezier); }
  void Play(const Rec<EMR_POLYBEZIER16>& r) { PlayPoly(r.Points, Poly::Bezier); }
  void Play(const Rec<EMR_POLYBEZIERTO>& r) { PlayPoly(r.Points, Poly::BezierTo); }
  void Play(const Rec<EMR_POLYBEZIERTO16>& r) { PlayPoly(r.Points, Poly::BezierTo); }
  void Play(const Rec<EMR_POLYPOLYLINE>& r) { PlayPolyPoly(r.Polys, false); }
  void Play(const Rec<EMR_POLYPOLYLINE16>& r) { PlayPolyPoly(r.Polys, false); }
  void Play(const Rec<EMR_POLYPOLYGON>& r) { PlayPolyPoly(r.Polys, true); }
  void Play(const Rec<EMR_POLYPOLYGON16>& r) { PlayPolyPoly(r.Polys, true); }
  void Play(const Rec<EMR_RECTANGLE>& r);
  void Play(const Rec<EMR_ROUNDRECT>& r);
  void Play(const Rec<EMR_ELLIPSE>& r);
  void Play(const Rec<EMR_ARC>& r) { PlayArc(r, Arc::Open); }
  void Play(const Rec<EMR_ARCTO>& r) { PlayArc(r, Arc::To); }
  void Play(const Rec<EMR_CHORD>& r) { PlayArc(r, Arc::Chord); }
  void Play(const Rec<EMR_PIE>& r) { PlayArc(r, Arc::Pie); }
  void Play(const Rec<EMR_ANGLEARC>& r);
  void Play(const Rec<EMR_SETPIXELV>& r);
  // Text and bitmaps
  void Play(const Rec<EMR_EXTTEXTOUTW>& r);
  void Play(const Rec<EMR_STRETCHDIBITS>& r);
  void Play(const Rec<EMR_BITBLT>& r) { PlayBlt(r, r.CxDest, r.CyDest); }
  void Play(const Rec<EMR_STRETCHBLT>& r) { PlayBlt(r.Blt, r.CxSrc, r.CySrc); }
  void Play(const Rec<EMR_ALPHABLEND>& r);
  void Play(const Rec<EMR_GRADIENTFILL>& r);
  void Play(const Rec<EMR_SETDIBITSTODEVICE>& r);
  // Regions
  void Play(const Rec<EMR_FILLRGN>& r);
  void Play(const Rec<EMR_FRAMERGN>& r);
  void Play(const Rec<EMR_INVERTRGN>& r);
  void Play(const Rec<EMR_PAINTRGN>& r);

 private:
  // --- Coordinates ---
  void MappingChanged();
  POINT Map(const POINT& p) const {
    if (!FFlatten) return Clamp(p);
    double x = p.X, y = p.Y;
    FComposite.Apply(x, y);
    return {ToInt(x), ToInt(y)};
  }
  std::vector<POINT> Map(const std::vector<POINT>& pts) const {
    std::vector<POINT> out(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) out[i] = Map(pts[i]);
    return out;
  }
  // A logical box in target units; false when the composite turns it (draw it as a polygon).
  bool MapBox(const RECT& box, RECT& out) const {
    if (!FFlatten) {
      out = Clamp(box);
      return true;
    }
    if (!AxisAligned(FComposite)) return false;
    double x0 = box.Left, y0 = box.Top, x1 = box.Right, y1 = box.Bottom;
    FComposite.Apply(x0, y0);
    FComposite.Apply(x1, y1);
    out = Normalized(x0, y0, x1, y1);
    return true;
  }
  // A box record's box (right and bottom inclusive) as a box call on the target takes it:
  // those edges left out in the compatible graphics mode, kept in the advanced one. False as
  // for MapBox; corners then has the box's corners on the target, for a polygon whose outline
  // runs through them, as the box's outline does.
  bool CallBox(const RECT& recorded, RECT& out, std::vector<POINT>& corners) const {
    const RECT outer{recorded.Left, recorded.Top, ToInt(recorded.Right + 1.0), ToInt(recorded.Bottom + 1.0)};
    if (!MapBox(outer, out)) {
      corners = Map(BoxCorners(recorded));
      return false;
    }
    if (FDC->State().GraphicsMode == GM_ADVANCED) {
      out.Right = ToInt(out.Right - 1.0);
      out.Bottom = ToInt(out.Bottom - 1.0);
    }
    return true;
  }
  std::vector<POINT> BoxCorners(const RECT& b) const {
    return {{b.Left, b.Top}, {b.Right, b.Top}, {b.Right, b.Bottom}, {b.Left, b.Bottom}};
  }
  POINT CurrentPos() const { return FFlatten ? FPos : FDC->State().CurrentPos; }

  // --- Objects ---
  void Store(DWORD index, PlayObject obj);
  HGDIOBJ Realize(PlayObject& o);
  void Forget(PlayObject& o);
  void UpToDate(PlayObject::Kind kind);

  // --- Drawing helpers ---
  enum class Poly { Line, LineTo, Gon, Bezier, BezierTo };
  enum class Arc { Open, To, Chord, Pie };
  void SetExtent(SIZE& ext, const SIZE& to);
  void ScaleExtent(SIZE& ext, const ScaleExtFields& r);
  void PatternBrush(const CreatePatternBrushFields& r, bool mono);
  void ClearPath() {
    FPath.clear();
    FPathClosed.clear();
  }
  void DrawPath(bool fill, bool stroke);
  void PlayPoly(const std::vector<POINT>& pts, Poly kind);
  void PlayPolyPoly(const std::vector<std::vector<POINT>>& polys, bool polygon);
  void PlayArc(const ArcFields& r, Arc kind);
  void FillPolygons(const std::vector<std::vector<POINT>>& polys);
  void StrokePolylines(const std::vector<std::vector<POINT>>& lines);
  void PlayBlt(const BitBltFields& r, LONG cxSrc, LONG cySrc);
  void FillDest(const RECT& logical, HBRUSH brush);
  void StretchBits(LONG x, LONG y, LONG cx, LONG cy, LONG xs, LONG ys, LONG cxs, LONG cys,
                   const std::vector<BYTE>& bmi, const std::vector<BYTE>& bits, DWORD usage, DWORD rop);
  bool MapDest(LONG& x, LONG& y, LONG& cx, LONG& cy) const;
  void ClipLogical(const std::vector<std::vector<POINT>>& figures, DWORD mode);
  void ResetClip();
  HBRUSH RecordBrush(DWORD index);
  // A bitmap's header block as one with colours when its table holds palette indexes (usage
  // DIB_PAL_COLORS: the selected palette's); false when it cannot be read that way.
  bool WithColors(const std::vector<BYTE>& bmi, DWORD& usage, std::vector<BYTE>& converted) const;
  void PaintRegion(const std::vector<BYTE>& data, const std::vector<RECT>* within,
                   const std::function<void(const RECT&)>& paint);
  bool InPath() const { return FPathOpen; }
  void PathMoveTo(const POINT& p);
  void PathLineTo(const std::vector<POINT>& pts);

  HDC FDC;
  const emf::EnhMetaFile& FMf;
  gdi::Affine FFrameToRect;  // records' device pixels -> target logical units
  bool FFlatten;
  gdi::Affine FComposite;  // flattening: records' logical units -> target logical units
  RecordMapping FMap;
  // The records' selected pen, font and palette (object indexes; 0: a stock one or none).
  DWORD FPen = 0, FFont = 0, FPalette = 0;
  struct SavedRecordState {
    RecordMapping Map;
    DWORD Pen = 0, Font = 0, Palette = 0;
  };
  std::vector<SavedRecordState> FMapStack;
  // By object index: only those the records make, whatever slot count the header claims.
  std::map<DWORD, PlayObject> FObjects;
  PlayObject* Object(DWORD index) {
    const auto it = FObjects.find(index);
    return it == FObjects.end() ? nullptr : &it->second;
  }
  double FRefPxPerMm[2];
  SIZE FRefSize, FRefMm;
  int FBaseLevel = 0;
  std::size_t FSaves = 0;  // saves made by the records, above FBaseLevel
  bool FHadClip = false;
  std::size_t FBaseShapes = 0;  // the target's own clip shapes (direct playback)
  RECT FInitialClipBox{};
  POINT FPos{0, 0};  // records' current position (flattening)
  bool FClockwise = false;
  UINT FTextAlign = TA_LEFT | TA_TOP;
  // Text justification: extra space over break characters, and the breaks given theirs so far
  // (a line drawn in several runs shares one).
  LONG FBreakExtra = 0, FBreakCount = 0;
  std::int64_t FBreaksDone = 0;
  bool FPathOpen = false;
  std::vector<std::vector<POINT>> FPath;  // figures in records' logical units
  std::vector<bool> FPathClosed;
};

// The kinds read (the file is checked as a whole when it is loaded) and deliberately not played.
constexpr DWORD NotPlayed[] = {
    EMR_HEADER,            // read when the file is loaded
    EMR_EOF,               // ends the loop
    EMR_SETMAPPERFLAGS,    // faces are matched by name and charset, not by aspect
    EMR_SETMETARGN,        // the clip the picture plays into is the target's, and stays
    EMR_REALIZEPALETTE,    // bitmaps index the selected palette as it stands
    EMR_SETMITERLIMIT,     // joins keep the renderer's limit
    EMR_FLATTENPATH,       // paths are flattened as they are built
    EMR_WIDENPATH,         // stroked paths are drawn with the pen instead
    EMR_GDICOMMENT,        // private data of the writing program
    EMR_SETICMMODE,        // no colour management
    EMR_SETLAYOUT,         // right-to-left layouts are not drawn mirrored
};
constexpr bool IsNotPlayed(DWORD type) {
  return std::find(std::begin(NotPlayed), std::end(NotPlayed), type) != std::end(NotPlayed);
}
template <class R>
concept Playable = requires(Player& p, const R& r) { p.Play(r); };

// --- Setup and the record loop ---

void Player::Run() {
  gdi::DeviceContext& dc = *FDC;
  FBaseLevel = SaveDC(FDC);
  if (FBaseLevel == 0) return;

  if (FFlatten) {
    // The target keeps its mapping; its clip stays and the records' clip narrows it.
    FHadClip = dc.State().Clip.has_value();
    if (FHadClip) GetClipBox(FDC, &FInitialClipBox);
  } else {
    gdi::DcState& s = dc.State();
    const gdi::Affine toSurface = dc.LogicalToSurface();
    // The target's clip becomes a surface clip: the records' device space is a new one.
    if (s.Clip) {
      double x0 = s.Clip->Left, y0 = s.Clip->Top, x1 = s.Clip->Right, y1 = s.Clip->Bottom;
      s.Playback.Apply(x0, y0);
      s.Playback.Apply(x1, y1);
      const RECT surface = Normalized(x0, y0, x1, y1);
      s.SurfaceClip = s.SurfaceClip ? Intersect(*s.SurfaceClip, surface) : surface;
      s.Clip.reset();
    }
    FBaseShapes = s.ClipShapes.size();
    s.Playback = toSurface * FFrameToRect;
    s.MapMode = MM_TEXT;
    s.WindowOrg = s.ViewportOrg = {0, 0};
    s.WindowExt = s.ViewportExt = {1, 1};
    s.World = XFORM{};
    s.GraphicsMode = GM_COMPATIBLE;
    s.CurrentPos = {0, 0};
    s.TextCharacterExtra = 0;
  }
  MappingChanged();

  // A metafile starts from a fresh context's attributes, whatever the target had.
  const gdi::DcState& s = dc.State();
  if (s.Pen != GetStockObject(BLACK_PEN)) SelectObject(FDC, GetStockObject(BLACK_PEN));
  if (s.Brush != GetStockObject(WHITE_BRUSH)) SelectObject(FDC, GetStockObject(WHITE_BRUSH));
  if (s.Font != GetStockObject(SYSTEM_FONT)) SelectObject(FDC, GetStockObject(SYSTEM_FONT));
  if (s.TextColor != RGB(0, 0, 0)) SetTextColor(FDC, RGB(0, 0, 0));
  if (s.BkColor != RGB(255, 255, 255)) SetBkColor(FDC, RGB(255, 255, 255));
  if (s.BkMode != OPAQUE) SetBkMode(FDC, OPAQUE);
  if (s.TextAlign != (TA_LEFT | TA_TOP)) SetTextAlign(FDC, TA_LEFT | TA_TOP);
  if (s.Rop2 != R2_COPYPEN) SetROP2(FDC, R2_COPYPEN);
  if (s.StretchBltMode != BLACKONWHITE) SetStretchBltMode(FDC, BLACKONWHITE);
  if (s.PolyFillMode != ALTERNATE) SetPolyFillMode(FDC, ALTERNATE);

  for (const RecordView& r : FMf.Records()) {
    if (r.Index == 0) continue;
    if (r.Type == EMR_EOF) break;
    WithRecord(r.Type, [&](auto& rec) {
      using R = std::remove_cvref_t<decltype(rec)>;
      if constexpr (!IsNotPlayed(R::Type)) {
        static_assert(Playable<R>, "a record kind of the table that the player neither plays nor lists as not played");
        ReadRecord(r, rec);
        Play(rec);
      } else {
        static_assert(!Playable<R>, "a record kind listed as not played has a handler");
      }
    });
  }

  RestoreDC(FDC, FBaseLevel);
  for (auto& [index, o] : FObjects) Forget(o);
}

void Player::MappingChanged() {
  const gdi::Affine world = FMap.Advanced ? ToAffine(FMap.World) : gdi::Affine{};
  if (FFlatten) {
    FComposite = FFrameToRect * FMap.PageToDevice() * world;
    return;
  }
  gdi::DcState& s = FDC->State();
  s.MapMode = FMap.MapMode;
  s.WindowOrg = FMap.WindowOrg;
  s.ViewportOrg = FMap.ViewportOrg;
  s.WindowExt = FMap.WindowExt;
  s.ViewportExt = FMap.ViewportExt;
  s.World = FMap.Advanced ? FMap.World : XFORM{};
  if (FMap.Advanced) s.GraphicsMode = GM_ADVANCED;
}

// --- Attributes and mapping ---

void Player::Play(const Rec<EMR_SAVEDC>&) {
  if (SaveDC(FDC)) {
    ++FSaves;
    FMapStack.push_back({FMap, FPen, FFont, FPalette});
  }
}

void Player::Play(const Rec<EMR_CLOSEFIGURE>&) {
  if (!FPathClosed.empty()) {
    FPathClosed.back() = true;
    if (!FPath.back().empty()) FPos = FPath.back().front();
  }
}

void Player::Play(const Rec<EMR_SETMAPMODE>& r) {
  const auto mode = static_cast<int>(r.Value);
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
  if (mode == FMap.MapMode) return;
  FMap.MapMode = mode;
  // The metric modes are fixed by the reference device the metafile was recorded for.
  double perMm = 10;
  switch (mode) {
    case MM_TEXT: FMap.WindowExt = FMap.ViewportExt = {1, 1}; break;
    case MM_HIMETRIC: perMm = 100; break;
    case MM_LOENGLISH: perMm = 100 / 25.4; break;
    case MM_HIENGLISH: perMm = 1000 / 25.4; break;
    case MM_TWIPS: perMm = 1440 / 25.4; break;
    default: break;
  }
  if (mode != MM_TEXT && mode != MM_ANISOTROPIC) {
    FMap.WindowExt = {std::max(1, ToInt(FRefMm.cx * perMm)), std::max(1, ToInt(FRefMm.cy * perMm))};
    FMap.ViewportExt = {std::max(1, static_cast<int>(FRefSize.cx)), -std::max(1, static_cast<int>(FRefSize.cy))};
  }
  MappingChanged();
}

// The path's figures in the fill mode in effect, exactly.
void Player::Play(const Rec<EMR_SELECTCLIPPATH>& r) {
  if (!FPath.empty()) ClipLogical(FPath, r.Value);
  ClearPath();
}

void Player::Play(const Rec<EMR_RESTOREDC>& r) {
  // Never below the playback's own save: the records cannot undo the target's state.
  const LONG n = r.Value;
  std::size_t back = 0;
  if (n < 0)
    back = static_cast<std::size_t>(-static_cast<std::int64_t>(n));
  else if (n > 0 && static_cast<std::size_t>(n) <= FSaves)
    back = FSaves - static_cast<std::size_t>(n) + 1;
  if (back == 0 || back > FSaves) return;
  if (!RestoreDC(FDC, FBaseLevel + static_cast<int>(FSaves - back) + 1)) return;
  FSaves -= back;
  FMap = FMapStack[FSaves].Map;
  FPen = FMapStack[FSaves].Pen;
  FFont = FMapStack[FSaves].Font;
  FPalette = FMapStack[FSaves].Palette;
  FMapStack.resize(FSaves);
  MappingChanged();
}

void Player::Play(const Rec<EMR_MOVETOEX>& r) {
  FPos = r.Pt;
  if (InPath()) {
    PathMoveTo(r.Pt);
    return;
  }
  const POINT p = Map(r.Pt);
  MoveToEx(FDC, p.X, p.Y, nullptr);
}

void Player::Play(const Rec<EMR_LINETO>& r) {
  if (InPath()) {
    PathLineTo({r.Pt});
    return;
  }
  FPos = r.Pt;
  const POINT p = Map(r.Pt);
  UpToDate(PlayObject::Kind::Pen);
  LineTo(FDC, p.X, p.Y);
}

// In MM_ISOTROPIC a logical unit is as long in x as in y on the reference device.
void FixIsotropic(RecordMapping& m, const double pxPerMm[2]) {
  if (m.MapMode != MM_ISOTROPIC) return;
  const double ux = std::fabs(static_cast<double>(m.ViewportExt.cx) / m.WindowExt.cx) / pxPerMm[0];
  const double uy = std::fabs(static_cast<double>(m.ViewportExt.cy) / m.WindowExt.cy) / pxPerMm[1];
  if (ux < uy) {
    const int ny = std::max(1, ToInt(ux * std::fabs(static_cast<double>(m.WindowExt.cy)) * pxPerMm[1]));
    m.ViewportExt.cy = m.ViewportExt.cy < 0 ? -ny : ny;
  } else if (uy < ux) {
    const int nx = std::max(1, ToInt(uy * std::fabs(static_cast<double>(m.WindowExt.cx)) * pxPerMm[0]));
    m.ViewportExt.cx = m.ViewportExt.cx < 0 ? -nx : nx;
  }
}

void Player::SetExtent(SIZE& ext, const SIZE& to) {
  if (FMap.MapMode != MM_ISOTROPIC && FMap.MapMode != MM_ANISOTROPIC) return;
  if (to.cx == 0 || to.cy == 0) return;
  ext = to;
  FixIsotropic(FMap, FRefPxPerMm);
  MappingChanged();
}

void Player::ScaleExtent(SIZE& e, const ScaleExtFields& r) {
  if (FMap.MapMode != MM_ISOTROPIC && FMap.MapMode != MM_ANISOTROPIC) return;
  if (r.XDenom == 0 || r.YDenom == 0) return;
  const SIZE scaled{MulDiv(e.cx, r.XNum, r.XDenom), MulDiv(e.cy, r.YNum, r.YDenom)};
  if (scaled.cx == 0 || scaled.cy == 0 || scaled.cx == -1 || scaled.cy == -1) return;
  e = scaled;
  FixIsotropic(FMap, FRefPxPerMm);
  MappingChanged();
}

void Player::Play(const Rec<EMR_SETWORLDTRANSFORM>& r) {
  if (!Finite(r.Xform)) return;
  FMap.World = r.Xform;
  FMap.Advanced = true;
  MappingChanged();
}

void Player::Play(const Rec<EMR_MODIFYWORLDTRANSFORM>& r) {
  XFORM result;
  switch (r.Mode) {
    case MWT_IDENTITY: break;
    case MWT_LEFTMULTIPLY: CombineTransform(&result, &r.Xform, &FMap.World); break;
    case MWT_RIGHTMULTIPLY: CombineTransform(&result, &FMap.World, &r.Xform); break;
    default: return;
  }
  if (!Finite(result)) return;
  FMap.World = result;
  FMap.Advanced = FMap.Advanced || !IsIdentity(result);
  MappingChanged();
}

// --- Clipping ---

void Player::ResetClip() {
  if (FFlatten) {
    SelectClipRgn(FDC, nullptr);
    if (FHadClip) IntersectClipRect(FDC, FInitialClipBox.Left, FInitialClipBox.Top, FInitialClipBox.Right, FInitialClipBox.Bottom);
  } else {
    // The target's own clip is the surface clip and its shapes before ours: they stay.
    gdi::DcState& s = FDC->State();
    s.Clip.reset();
    if (s.ClipShapes.size() > FBaseShapes) s.ClipShapes.resize(FBaseShapes);
  }
}

// Figures in the records' logical units, combined with the clip by mode. The target's own clip
// takes no part in a union (RGN_OR, RGN_XOR) and still limits it.
void Player::ClipLogical(const std::vector<std::vector<POINT>>& figures, DWORD mode) {
  if (mode == RGN_COPY) {
    ResetClip();
    mode = RGN_AND;
  }
  if (mode < RGN_AND || mode > RGN_DIFF) return;
  const bool join = mode == RGN_OR || mode == RGN_XOR;
  if (FFlatten) {
    std::vector<std::vector<POINT>> mapped;
    for (const auto& f : figures) mapped.push_back(Map(f));
    SelectClipPolygons(FDC, mapped, FDC->State().PolyFillMode, static_cast<int>(mode));
    if (join && FHadClip) IntersectClipRect(FDC, FInitialClipBox.Left, FInitialClipBox.Top, FInitialClipBox.Right, FInitialClipBox.Bottom);
    return;
  }
  if (!join) {
    std::vector<std::vector<POINT>> clamped;
    for (const auto& f : figures) {
      auto& m = clamped.emplace_back();
      for (const POINT& p : f) m.push_back(Clamp(p));
    }
    SelectClipPolygons(FDC, clamped, FDC->State().PolyFillMode, static_cast<int>(mode));
    return;
  }
  const gdi::Affine toDevice = detail::LogicalToDeviceAffine(*FDC);
  std::vector<std::vector<gdi::ClipShape::Point>> device;
  for (const auto& f : figures) {
    auto& d = device.emplace_back();
    for (const POINT& p : f) {
      double x = Clamp(p.X), y = Clamp(p.Y);
      toDevice.Apply(x, y);
      d.push_back({x, y});
    }
  }
  detail::SelectClipFigures(*FDC, device, FDC->State().PolyFillMode == WINDING, static_cast<int>(mode), FBaseShapes);
}

void Player::Play(const Rec<EMR_INTERSECTCLIPRECT>& r) {
  RECT b;
  if (MapBox(r.Box, b)) {
    IntersectClipRect(FDC, b.Left, b.Top, b.Right, b.Bottom);
  } else {
    // Turned by the records' transform: the box around it.
    const std::vector<POINT> c = Map(BoxCorners(r.Box));
    RECT bb{c[0].X, c[0].Y, c[0].X, c[0].Y};
    for (const POINT& p : c) bb = {std::min(bb.Left, p.X), std::min(bb.Top, p.Y), std::max(bb.Right, p.X), std::max(bb.Bottom, p.Y)};
    IntersectClipRect(FDC, bb.Left, bb.Top, bb.Right, bb.Bottom);
  }
}

// The region's rectangles, exactly: records' device pixels.
void Player::Play(const Rec<EMR_EXTSELECTCLIPRGN>& r) {
  DWORD mode = r.Mode;
  if (r.DataSize == 0 || r.Data.empty()) {
    if (mode == RGN_COPY) ResetClip();
    return;
  }
  RECT bound;
  const std::vector<RECT> rects = RegionRects(r.Data, &bound);
  if (rects.empty()) return;
  if (mode == RGN_COPY) {
    ResetClip();
    mode = RGN_AND;
  }
  if (mode < RGN_AND || mode > RGN_DIFF) return;
  const bool join = mode == RGN_OR || mode == RGN_XOR;
  if (FFlatten) {
    std::vector<std::vector<POINT>> figures;
    for (const RECT& x : rects) {
      double x0 = x.Left, y0 = x.Top, x1 = x.Right, y1 = x.Bottom;
      FFrameToRect.Apply(x0, y0);
      FFrameToRect.Apply(x1, y1);
      const RECT t = Normalized(x0, y0, x1, y1);
      figures.push_back(BoxCorners(t));
    }
    SelectClipPolygons(FDC, figures, ALTERNATE, static_cast<int>(mode));
    if (join && FHadClip) IntersectClipRect(FDC, FInitialClipBox.Left, FInitialClipBox.Top, FInitialClipBox.Right, FInitialClipBox.Bottom);
    return;
  }
  std::vector<std::vector<gdi::ClipShape::Point>> figures;
  for (const RECT& x : rects) {
    const double l = x.Left, t = x.Top, rr = x.Right, b = x.Bottom;
    figures.push_back({{l, t}, {rr, t}, {rr, b}, {l, b}});
  }
  detail::SelectClipFigures(*FDC, figures, false, static_cast<int>(mode), FBaseShapes);
}

// --- Objects ---

void Player::Forget(PlayObject& o) {
  if (o.Real) DeleteObject(o.Real);  // freed once the target lets go of it
  o = PlayObject{};
}

void Player::Store(DWORD index, PlayObject obj) {
  if (index == 0 || index >= FMf.Header().nHandles) return;
  PlayObject& slot = FObjects[index];
  Forget(slot);
  slot = std::move(obj);
  // What the target has selected stays; a new object at the index is not selected yet.
  if (FPen == index) FPen = 0;
  if (FFont == index) FFont = 0;
  if (FPalette == index) FPalette = 0;
}

// Flattening: a pen's width and a font's size are in the records' logical units, which the
// records' mapping gives a meaning only when something is drawn; a pen or font selected before
// the mapping changed (a page's default font, selected before its page mapping is set) is made
// again for the mapping in effect. Called before drawing with it.
void Player::UpToDate(PlayObject::Kind kind) {
  if (!FFlatten) return;  // the target maps the records' units itself
  const DWORD index = kind == PlayObject::Kind::Pen ? FPen : FFont;
  PlayObject* o = index == 0 ? nullptr : Object(index);
  if (!o || o->What != kind) return;
  const HGDIOBJ real = Realize(*o);
  // Also after a RestoreDC that brought back one made for another mapping.
  if (real && GetCurrentObject(FDC, kind == PlayObject::Kind::Pen ? OBJ_PEN : OBJ_FONT) != real)
    SelectObject(FDC, real);
}

// The real object for the composite in effect: flattening scales pen widths and font sizes
// into the target's units, so a change of scale makes a new one.
HGDIOBJ Player::Realize(PlayObject& o) {
  const gdi::Affine& c = FComposite;
  const double key[4] = {c.xx, c.yx, c.xy, c.yy};
  if (o.Real && (o.Fixed || !FFlatten || std::equal(std::begin(key), std::end(key), std::begin(o.MadeFor)))) return o.Real;
  const double sx = FFlatten ? Length(c.xx, c.yx) : 1, sy = FFlatten ? Length(c.xy, c.yy) : 1;
  // How long a unit of what we pass is on the target's device and on its surface (the text
  // code sizes glyphs on the first, draws on the second), to cut absurd sizes.
  const gdi::Affine surface = FDC->LogicalToSurface();
  const gdi::Affine device = FDC->PageToDevice() * ToAffine(FDC->State().World);
  const double ux = std::max(Length(surface.xx, surface.yx), Length(device.xx, device.yx));
  const double uy = std::max(Length(surface.xy, surface.yy), Length(device.xy, device.yy));
  const auto cut = [](LONG v, double unit) {
    if (unit > 0 && std::fabs(static_cast<double>(v)) * unit > MaxSurfaceSize) {
      const LONG m = std::max(1, static_cast<int>(MaxSurfaceSize / unit));
      return v < 0 ? -m : m;
    }
    return v;
  };
  HGDIOBJ made = nullptr;
  switch (o.What) {
    case PlayObject::Kind::Pen: {
      LOGPEN p = o.Pen;
      if (FFlatten && p.lopnWidth.X != 0)
        p.lopnWidth.X = std::max(1, ToInt(std::min(MaxObjectSize, p.lopnWidth.X * std::sqrt(sx * sy))));
      p.lopnWidth.X = cut(p.lopnWidth.X, std::sqrt(ux * uy));
      if (o.Geometric) {
        const LOGBRUSH solid{BS_SOLID, p.lopnColor, 0};
        made = ExtCreatePen(PS_GEOMETRIC | p.lopnStyle, static_cast<DWORD>(p.lopnWidth.X), &solid, 0, nullptr);
      } else {
        made = CreatePenIndirect(&p);
      }
      break;
    }
    case PlayObject::Kind::Brush:
      made = CreateBrushIndirect(&o.Brush);
      if (!made) made = CreateSolidBrush(o.Brush.lbColor & 0x00FFFFFF);
      break;
    case PlayObject::Kind::Font: {
      LOGFONTW f = o.Font;
      const auto scaled = [](LONG v, double k) {
        if (v == 0) return LONG{0};
        const double a = std::min(MaxObjectSize, std::fabs(v * k));
        const LONG m = std::max(1, ToInt(a));
        return v < 0 ? -m : m;
      };
      f.lfHeight = scaled(std::clamp<LONG>(f.lfHeight, -static_cast<LONG>(MaxObjectSize), static_cast<LONG>(MaxObjectSize)), sy);
      f.lfWidth = scaled(std::clamp<LONG>(f.lfWidth, -static_cast<LONG>(MaxObjectSize), static_cast<LONG>(MaxObjectSize)), sx);
      f.lfHeight = cut(f.lfHeight, uy);
      f.lfWidth = cut(f.lfWidth, ux);
      if (FFlatten) {
        // The baseline's direction on the records' device, then on the target's device: a
        // turn of the destination (a rectangle given the other way round on both axes) turns
        // the text with it. A mirror on one axis cannot mirror glyphs; such text keeps its angle.
        const double e = f.lfEscapement * Pi / 1800;
        double vx = std::cos(e), vy = -std::sin(e);
        if (FMap.Advanced) {
          const gdi::Affine pw = FMap.PageToDevice() * ToAffine(FMap.World);
          const double wx = pw.xx * vx + pw.xy * vy, wy = pw.yx * vx + pw.yy * vy;
          vx = wx, vy = wy;
        }
        const gdi::Affine all = FDC->PageToDevice() * FFrameToRect;
        const double nx = all.xx * vx + all.xy * vy, ny = all.yx * vx + all.yy * vy;
        const double det = all.xx * all.yy - all.xy * all.yx;
        if (det > 0 && (nx != 0 || ny != 0)) {
          const double deg = std::atan2(-ny, nx) * 1800 / Pi;
          // Only a real turn changes it: rounding must not move text that was not turned.
          const double turn = std::remainder(deg - f.lfEscapement, 3600.0);
          if (std::fabs(turn) >= 0.5) {
            const LONG t = ToInt(turn);
            f.lfEscapement = static_cast<LONG>(((std::int64_t{f.lfEscapement} + t) % 3600 + 3600) % 3600);
            f.lfOrientation = static_cast<LONG>(((std::int64_t{f.lfOrientation} + t) % 3600 + 3600) % 3600);
          }
        }
      }
      made = CreateFontIndirectW(&f);
      break;
    }
    case PlayObject::Kind::None:
    case PlayObject::Kind::Palette:
      return nullptr;
  }
  if (!made) return nullptr;
  // A superseded one goes now; the target frees it once no saved state holds it.
  if (o.Real) DeleteObject(o.Real);
  o.Real = made;
  std::copy(std::begin(key), std::end(key), std::begin(o.MadeFor));
  return made;
}

void Player::Play(const Rec<EMR_DELETEOBJECT>& r) {
  if (r.Index & StockObjectFlag) return;
  if (PlayObject* o = Object(r.Index)) Forget(*o);
  if (FPen == r.Index) FPen = 0;
  if (FFont == r.Index) FFont = 0;
  if (FPalette == r.Index) FPalette = 0;
}

void Player::Play(const Rec<EMR_SELECTOBJECT>& r) {
  if (r.Index & StockObjectFlag) {
    if (HGDIOBJ stock = GetStockObject(static_cast<int>(r.Index & ~StockObjectFlag))) {
      SelectObject(FDC, stock);
      if (GetObjectType(stock) == OBJ_PEN) FPen = 0;
      if (GetObjectType(stock) == OBJ_FONT) FFont = 0;
    }
    return;
  }
  PlayObject* o = Object(r.Index);
  if (!o) return;
  if (HGDIOBJ real = Realize(*o)) {
    SelectObject(FDC, real);
    if (o->What == PlayObject::Kind::Pen) FPen = r.Index;
    if (o->What == PlayObject::Kind::Font) FFont = r.Index;
  }
}

void Player::Play(const Rec<EMR_CREATEPEN>& r) {
  PlayObject o;
  o.What = PlayObject::Kind::Pen;
  o.Pen = r.Pen;
  o.Pen.lopnColor &= 0x00FFFFFF;
  const UINT style = o.Pen.lopnStyle & PS_STYLE_MASK;
  o.Pen.lopnStyle = style > PS_INSIDEFRAME ? PS_SOLID : style;
  o.Pen.lopnWidth.X = std::clamp<LONG>(o.Pen.lopnWidth.X, -static_cast<LONG>(MaxObjectSize), static_cast<LONG>(MaxObjectSize));
  Store(r.Index, o);
}

void Player::Play(const Rec<EMR_EXTCREATEPEN>& r) {
  PlayObject o;
  o.What = PlayObject::Kind::Pen;
  UINT style = r.Style & PS_STYLE_MASK;
  if (style == PS_USERSTYLE) style = PS_DASH;
  if (style == PS_ALTERNATE) style = PS_DOT;
  if (style > PS_INSIDEFRAME) style = PS_SOLID;
  if (r.BrushStyle == BS_NULL) style = PS_NULL;
  o.Pen.lopnStyle = style;
  // Cosmetic pens are one pixel whatever their width says.
  const bool geometric = (r.Style & PS_TYPE_MASK) == PS_GEOMETRIC;
  o.Pen.lopnWidth = {geometric ? static_cast<LONG>(std::min<DWORD>(r.Width, static_cast<DWORD>(MaxObjectSize))) : 0, 0};
  o.Geometric = geometric;
  o.Pen.lopnColor = r.Color & 0x00FFFFFF;
  Store(r.Index, o);
}

void Player::Play(const Rec<EMR_CREATEBRUSHINDIRECT>& r) {
  PlayObject o;
  o.What = PlayObject::Kind::Brush;
  o.Brush.lbColor = r.Color & 0x00FFFFFF;
  if (r.Style == BS_NULL) {
    o.Brush.lbStyle = BS_NULL;
  } else if (r.Style == BS_HATCHED && r.Hatch <= static_cast<DWORD>(HS_DIAGCROSS)) {
    o.Brush.lbStyle = BS_HATCHED;
    o.Brush.lbHatch = r.Hatch;
  } else {
    o.Brush.lbStyle = BS_SOLID;  // pattern styles carry no pattern here: their colour
  }
  Store(r.Index, o);
}

// The tile in device pixels, made once. A bitmap we cannot read fills with a middle grey.
void Player::PatternBrush(const CreatePatternBrushFields& r, bool mono) {
  PlayObject o;
  o.What = PlayObject::Kind::Brush;
  o.Brush = LOGBRUSH{BS_SOLID, RGB(128, 128, 128), 0};
  std::vector<BYTE> bmi = r.Bmi;
  DWORD usage = r.Usage;
  // A monochrome brush's bits say text or background colour, whatever its table holds.
  if (!mono && !WithColors(r.Bmi, usage, bmi)) bmi.clear();
  if (!bmi.empty() && !r.Bits.empty()) {
    if (HBRUSH made = detail::CreatePatternBrushChecked(reinterpret_cast<const BITMAPINFO*>(bmi.data()), bmi.size(),
                                                        r.Bits.data(), r.Bits.size(), usage, mono)) {
      o.Brush = made->Log;
      o.Real = made;
      o.Fixed = true;
    }
  }
  Store(r.Index, o);
}

// Device pixels, of the target when the records play onto it; through the destination's
// mapping when they are recorded again.
void Player::Play(const Rec<EMR_SETBRUSHORGEX>& r) {
  if (!FFlatten) {
    SetBrushOrgEx(FDC, Clamp(r.Pt.X), Clamp(r.Pt.Y), nullptr);
    return;
  }
  double x = r.Pt.X, y = r.Pt.Y;
  FFrameToRect.Apply(x, y);
  POINT p{ToInt(x), ToInt(y)};
  LPtoDP(FDC, &p, 1);
  SetBrushOrgEx(FDC, p.X, p.Y, nullptr);
}

// --- Palettes ---

namespace {
std::vector<COLORREF> PaletteEntries(const std::vector<BYTE>& bytes) {
  std::vector<COLORREF> out;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) out.push_back(RGB(bytes[i], bytes[i + 1], bytes[i + 2]));
  return out;
}
// More than a palette can hold is a damaged file.
constexpr std::size_t MaxPaletteEntries = 1 << 16;
}  // namespace

void Player::Play(const Rec<EMR_CREATEPALETTE>& r) {
  PlayObject o;
  o.What = PlayObject::Kind::Palette;
  o.Palette = PaletteEntries(r.Entries);
  Store(r.Index, o);
}

void Player::Play(const Rec<EMR_SETPALETTEENTRIES>& r) {
  PlayObject* o = Object(r.Index);
  if (!o || o->What != PlayObject::Kind::Palette) return;
  const std::vector<COLORREF> entries = PaletteEntries(r.Entries);
  for (std::size_t i = 0; i < entries.size() && r.Start + i < o->Palette.size(); ++i) o->Palette[r.Start + i] = entries[i];
}

void Player::Play(const Rec<EMR_RESIZEPALETTE>& r) {
  PlayObject* o = Object(r.Index);
  if (!o || o->What != PlayObject::Kind::Palette || r.Count == 0 || r.Count > MaxPaletteEntries) return;
  o->Palette.resize(r.Count, RGB(0, 0, 0));
}

void Player::Play(const Rec<EMR_SELECTPALETTE>& r) {
  if (r.Value & StockObjectFlag) {
    FPalette = 0;  // DEFAULT_PALETTE
    return;
  }
  PlayObject* o = Object(r.Value);
  if (o && o->What == PlayObject::Kind::Palette) FPalette = r.Value;
}

bool Player::WithColors(const std::vector<BYTE>& bmi, DWORD& usage, std::vector<BYTE>& converted) const {
  if (usage != DIB_PAL_COLORS) {
    converted = bmi;
    return true;
  }
  const auto it = FPalette ? FObjects.find(FPalette) : FObjects.end();
  const std::vector<COLORREF>& palette =
      it != FObjects.end() && !it->second.Palette.empty() ? it->second.Palette : detail::DefaultPalette();
  if (!detail::PaletteIndexesToColors(bmi.data(), bmi.size(), palette, converted)) return false;
  usage = DIB_RGB_COLORS;
  return true;
}

void Player::Play(const Rec<EMR_EXTCREATEFONTINDIRECTW>& r) {
  PlayObject o;
  o.What = PlayObject::Kind::Font;
  o.Font = r.Font;
  Store(r.Index, o);
}

// --- Paths ---

void Player::PathMoveTo(const POINT& p) {
  FPath.push_back({p});
  FPathClosed.push_back(false);
  FPos = p;
}

void Player::PathLineTo(const std::vector<POINT>& pts) {
  if (pts.empty()) return;
  if (FPath.empty() || FPathClosed.back()) PathMoveTo(FPos);
  FPath.back().insert(FPath.back().end(), pts.begin(), pts.end());
  FPos = pts.back();
}

// FILLPATH, STROKEPATH, STROKEANDFILLPATH: the figures become polygons and polylines.
void Player::DrawPath(bool fill, bool stroke) {
  std::vector<std::vector<POINT>> fills, strokes;
  for (std::size_t i = 0; i < FPath.size(); ++i) {
    std::vector<POINT> mapped = Map(FPath[i]);
    if (mapped.size() >= 2) fills.push_back(mapped);
    if (FPathClosed[i] && !mapped.empty()) mapped.push_back(mapped.front());
    if (mapped.size() >= 2) strokes.push_back(mapped);
  }
  UpToDate(PlayObject::Kind::Pen);
  if (fill) FillPolygons(fills);
  if (stroke) StrokePolylines(strokes);
  ClearPath();
  FPathOpen = false;
}

// --- Lines and shapes ---

void Player::PlayPoly(const std::vector<POINT>& pts, Poly kind) {
  if (pts.empty()) return;
  const bool to = kind == Poly::LineTo || kind == Poly::BezierTo;
  const bool bezier = kind == Poly::Bezier || kind == Poly::BezierTo;
  std::vector<POINT> line;
  POINT start = to ? CurrentPos() : pts.front();
  if (FFlatten || InPath()) start = to ? FPos : pts.front();
  std::size_t first = to ? 0 : 1;
  line.push_back(start);
  if (bezier) {
    // Sixteen pieces a curve, fewer when there are very many curves: the output stays within a
    // million points whatever the file holds.
    const std::size_t curves = pts.size() / 3 + 1;
    const int steps = static_cast<int>(std::clamp<std::size_t>((std::size_t{1} << 20) / curves, 1, 16));
    double x = start.X, y = start.Y;
    for (std::size_t i = first; i + 3 <= pts.size(); i += 3) {
      FlattenBezier(x, y, pts[i], pts[i + 1], pts[i + 2], steps, line);
      x = pts[i + 2].X, y = pts[i + 2].Y;
    }
  } else {
    line.insert(line.end(), pts.begin() + static_cast<std::ptrdiff_t>(first), pts.end());
  }

  const bool polygon = kind == Poly::Gon;
  if (InPath()) {
    if (!to || FPath.empty() || FPathClosed.back()) PathMoveTo(line.front());
    PathLineTo(std::vector<POINT>(line.begin() + 1, line.end()));
    if (polygon) FPathClosed.back() = true;
    return;
  }
  FPos = line.back();
  const std::vector<POINT> m = Map(line);
  const int n = static_cast<int>(m.size());
  UpToDate(PlayObject::Kind::Pen);
  if (polygon) {
    Polygon(FDC, m.data(), n);
    return;
  }
  if (n >= 2) Polyline(FDC, m.data(), n);
  if (to) MoveToEx(FDC, m.back().X, m.back().Y, nullptr);
}

// Several polygons filled as one: joined through their first points, each bridge run there and
// back, the alternate fill gives what the separate polygons give together (holes included).
void Player::FillPolygons(const std::vector<std::vector<POINT>>& polys) {
  const auto* brush = static_cast<const gdi::GdiBrush*>(GetCurrentObject(FDC, OBJ_BRUSH));
  if (!brush || brush->Log.lbStyle == BS_NULL) return;
  std::vector<POINT> joined;
  for (const auto& p : polys) {
    if (p.size() < 3) continue;
    joined.insert(joined.end(), p.begin(), p.end());
    joined.push_back(p.front());
    if (!joined.empty() && &p != &polys.front()) joined.push_back(joined.front());
  }
  if (joined.size() < 3) return;
  HGDIOBJ pen = SelectObject(FDC, GetStockObject(NULL_PEN));
  Polygon(FDC, joined.data(), static_cast<int>(joined.size()));
  if (pen) SelectObject(FDC, pen);
}

void Player::StrokePolylines(const std::vector<std::vector<POINT>>& lines) {
  for (const auto& l : lines)
    if (l.size() >= 2) Polyline(FDC, l.data(), static_cast<int>(l.size()));
}

void Player::PlayPolyPoly(const std::vector<std::vector<POINT>>& polys, bool polygon) {
  if (InPath()) {
    for (const auto& p : polys) {
      if (p.empty()) continue;
      PathMoveTo(p.front());
      PathLineTo(std::vector<POINT>(p.begin() + 1, p.end()));
      if (polygon) FPathClosed.back() = true;
    }
    return;
  }
  std::vector<std::vector<POINT>> mapped;
  for (const auto& p : polys) mapped.push_back(Map(p));
  UpToDate(PlayObject::Kind::Pen);
  if (!polygon) {
    StrokePolylines(mapped);
    return;
  }
  if (mapped.size() == 1) {
    if (mapped[0].size() >= 2) Polygon(FDC, mapped[0].data(), static_cast<int>(mapped[0].size()));
    return;
  }
  FillPolygons(mapped);
  const auto* pen = static_cast<const gdi::GdiPen*>(GetCurrentObject(FDC, OBJ_PEN));
  if (!pen || (pen->Log.lopnStyle & PS_STYLE_MASK) == PS_NULL) return;
  for (auto& p : mapped)
    if (!p.empty()) p.push_back(p.front());
  StrokePolylines(mapped);
}

void Player::Play(const Rec<EMR_RECTANGLE>& r) {
  if (InPath()) {
    PathMoveTo({r.Box.Left, r.Box.Top});
    PathLineTo({{r.Box.Right, r.Box.Top}, {r.Box.Right, r.Box.Bottom}, {r.Box.Left, r.Box.Bottom}});
    FPathClosed.back() = true;
    return;
  }
  UpToDate(PlayObject::Kind::Pen);
  RECT b;
  std::vector<POINT> c;
  if (CallBox(r.Box, b, c))
    Rectangle(FDC, b.Left, b.Top, b.Right, b.Bottom);
  else
    Polygon(FDC, c.data(), 4);
}

void Player::Play(const Rec<EMR_ELLIPSE>& r) {
  if (!InPath()) UpToDate(PlayObject::Kind::Pen);
  RECT b;
  std::vector<POINT> c;
  if (!InPath() && CallBox(r.Box, b, c)) {
    Ellipse(FDC, b.Left, b.Top, b.Right, b.Bottom);
    return;
  }
  const POINT start{r.Box.Right, (r.Box.Top + r.Box.Bottom) / 2};
  std::vector<POINT> pts = ArcPoints(r.Box, start, start, false);
  if (InPath()) {
    if (pts.empty()) return;
    PathMoveTo(pts.front());
    PathLineTo(pts);
    FPathClosed.back() = true;
    return;
  }
  pts = Map(pts);
  if (pts.size() >= 3) Polygon(FDC, pts.data(), static_cast<int>(pts.size()));
}

void Player::Play(const Rec<EMR_ROUNDRECT>& r) {
  if (InPath()) return;
  UpToDate(PlayObject::Kind::Pen);
  RECT b;
  std::vector<POINT> c;
  if (CallBox(r.Box, b, c)) {
    const double kx = FFlatten ? std::fabs(FComposite.xx) : 1, ky = FFlatten ? std::fabs(FComposite.yy) : 1;
    RoundRect(FDC, b.Left, b.Top, b.Right, b.Bottom, ToInt(r.Corner.cx * kx), ToInt(r.Corner.cy * ky));
  } else {
    Polygon(FDC, c.data(), 4);
  }
}

void Player::PlayArc(const ArcFields& r, Arc kind) {
  std::vector<POINT> pts = ArcPoints(r.Box, r.Start, r.End, FClockwise);
  if (pts.empty()) return;
  if (kind == Arc::Pie) pts.push_back({ToInt((r.Box.Left + static_cast<double>(r.Box.Right)) / 2),
                                      ToInt((r.Box.Top + static_cast<double>(r.Box.Bottom)) / 2)});
  if (InPath()) {
    if (kind == Arc::To) {
      PathLineTo(pts);
    } else {
      PathMoveTo(pts.front());
      PathLineTo(pts);
      if (kind != Arc::Open) FPathClosed.back() = true;
    }
    return;
  }
  if (kind == Arc::To) {
    pts.insert(pts.begin(), FFlatten ? FPos : CurrentPos());
    FPos = pts.back();
  }
  const std::vector<POINT> m = Map(pts);
  const int n = static_cast<int>(m.size());
  UpToDate(PlayObject::Kind::Pen);
  if (kind == Arc::Chord || kind == Arc::Pie)
    Polygon(FDC, m.data(), n);
  else
    Polyline(FDC, m.data(), n);
  if (kind == Arc::To) MoveToEx(FDC, m.back().X, m.back().Y, nullptr);
}

// A line from the current position to the arc's start, then the arc; the current position
// ends at the arc's end.
void Player::Play(const Rec<EMR_ANGLEARC>& r) {
  if (!std::isfinite(r.Start) || !std::isfinite(r.Sweep)) return;
  const double radius = std::min<double>(r.Radius, MaxCoord);
  // More than a full turn draws the same circle again.
  const double sweep = std::clamp<double>(r.Sweep, -360, 360) * Pi / 180, start = r.Start * Pi / 180;
  const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / (2 * Pi) * 64)));
  std::vector<POINT> pts;
  for (int i = 0; i <= steps; ++i) {
    const double a = start + sweep * i / steps;
    pts.push_back({ToInt(r.Center.X + radius * std::cos(a)), ToInt(r.Center.Y - radius * std::sin(a))});
  }
  if (InPath()) {
    PathLineTo(pts);
    return;
  }
  pts.insert(pts.begin(), FFlatten ? FPos : CurrentPos());
  FPos = pts.back();
  const std::vector<POINT> m = Map(pts);
  UpToDate(PlayObject::Kind::Pen);
  Polyline(FDC, m.data(), static_cast<int>(m.size()));
  MoveToEx(FDC, m.back().X, m.back().Y, nullptr);
}

// One pixel of the records' device, whatever the mapping makes of a logical unit.
void Player::Play(const Rec<EMR_SETPIXELV>& r) {
  double x = r.Pt.X, y = r.Pt.Y;
  (FMap.PageToDevice() * (FMap.Advanced ? ToAffine(FMap.World) : gdi::Affine{})).Apply(x, y);
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const double px = std::floor(x), py = std::floor(y);
  HBRUSH brush = CreateSolidBrush(r.Color & 0x00FFFFFF);
  if (!brush) return;
  if (FFlatten) {
    double x0 = px, y0 = py, x1 = px + 1, y1 = py + 1;
    FFrameToRect.Apply(x0, y0);
    FFrameToRect.Apply(x1, y1);
    const RECT t = Normalized(x0, y0, x1, y1);
    FillRect(FDC, &t, brush);
  } else {
    // The target maps the records' units: for the fill, device pixels as they are.
    gdi::DcState& s = FDC->State();
    s.MapMode = MM_TEXT;
    s.WindowOrg = s.ViewportOrg = {0, 0};
    s.WindowExt = s.ViewportExt = {1, 1};
    s.World = XFORM{};
    const RECT d = Normalized(px, py, px + 1, py + 1);
    FillRect(FDC, &d, brush);
    MappingChanged();
  }
  DeleteObject(brush);
}

// --- Text ---

void Player::Play(const Rec<EMR_EXTTEXTOUTW>& r) {
  // Text under a mapping that squeezes one axis a thousandfold is no text anyone wrote; the
  // glyph renderer is not given such matrices.
  const gdi::Affine surface = FDC->LogicalToSurface();
  const double ux = Length(surface.xx, surface.yx), uy = Length(surface.xy, surface.yy);
  if (!(ux > 0 && uy > 0) || ux > 1000 * uy || uy > 1000 * ux) return;
  UINT options = r.Options & ~ETO_PDY;
  // Advances: x only (ETO_PDY gives pairs); none given, the target measures.
  std::vector<int> dx;
  if (!r.Dx.empty()) {
    const std::size_t step = (r.Options & ETO_PDY) ? 2 : 1;
    for (std::size_t i = 0; i < r.Text.size() && i * step < r.Dx.size(); ++i) dx.push_back(r.Dx[i * step]);
    if (dx.size() != r.Text.size()) dx.clear();
  }
  // Justification: the n-th break of the line gets its share of the extra space, the shares
  // rounded so that they add up to the whole.
  if (!dx.empty() && FBreakExtra != 0 && FBreakCount > 0) {
    const std::int64_t extra = FBreakExtra, count = FBreakCount;
    for (std::size_t i = 0; i < r.Text.size() && FBreaksDone < count; ++i) {
      if (r.Text[i] != u' ') continue;
      const std::int64_t share = (FBreaksDone + 1) * extra / count - FBreaksDone * extra / count;
      dx[i] = static_cast<int>(std::clamp<std::int64_t>(dx[i] + share, -MaxCoord, MaxCoord));
      ++FBreaksDone;
    }
  }
  const bool withRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
  RECT rect = Clamp(r.Rect);
  POINT ref = Clamp(r.Reference);
  if (FFlatten) {
    ref = Map(r.Reference);
    if (withRect) {
      double x0 = r.Rect.Left, y0 = r.Rect.Top, x1 = r.Rect.Right, y1 = r.Rect.Bottom;
      FComposite.Apply(x0, y0);
      FComposite.Apply(x1, y1);
      rect = Normalized(x0, y0, x1, y1);
    }
    if (!dx.empty()) {
      // Along the baseline the advances scale like the x axis; placed from their running sums
      // so that rounding does not accumulate.
      const double k = Length(FComposite.xx, FComposite.yx);
      double sum = 0;
      int placed = 0;
      for (int& d : dx) {
        sum += d;
        const int at = ToInt(sum * k);
        d = at - placed;
        placed = at;
      }
    }
  }
  const auto n = static_cast<UINT>(r.Text.size());
  UpToDate(PlayObject::Kind::Font);
  ExtTextOutW(FDC, ref.X, ref.Y, options, withRect ? &rect : nullptr, n ? r.Text.data() : nullptr, n,
              dx.empty() ? nullptr : dx.data());
}

// --- Bitmaps ---

// A bitmap's destination in target units; false when the composite turns it (not drawn).
bool Player::MapDest(LONG& x, LONG& y, LONG& cx, LONG& cy) const {
  if (FFlatten) {
    if (!AxisAligned(FComposite)) return false;
    double x0 = x, y0 = y, x1 = x + static_cast<double>(cx), y1 = y + static_cast<double>(cy);
    FComposite.Apply(x0, y0);
    FComposite.Apply(x1, y1);
    x = ToInt(x0), y = ToInt(y0);
    cx = ToInt(x1) - x, cy = ToInt(y1) - y;
  } else {
    x = Clamp(x), y = Clamp(y), cx = Clamp(cx), cy = Clamp(cy);
  }
  return true;
}

void Player::StretchBits(LONG x, LONG y, LONG cx, LONG cy, LONG xs, LONG ys, LONG cxs, LONG cys,
                         const std::vector<BYTE>& bmi, const std::vector<BYTE>& bits, DWORD usage, DWORD rop) {
  if (bmi.empty() || bits.empty()) return;
  if (!MapDest(x, y, cx, cy)) return;
  std::vector<BYTE> info;
  if (!WithColors(bmi, usage, info)) return;
  // The record's header block may sit anywhere in the file's bytes: the checked call copies
  // what it reads and never reads past the sizes given.
  detail::StretchDIBitsChecked(FDC, x, y, cx, cy, xs, ys, cxs, cys, bits.data(), bits.size(),
                               reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(), usage, rop);
}

// The blend function: operation, flags, constant alpha, alpha format (AC_SRC_ALPHA: the
// source's fourth byte is premultiplied alpha).
void Player::Play(const Rec<EMR_ALPHABLEND>& r) {
  if ((r.Blend & 0xFF) != 0 || r.Bmi.size() < 40 || r.Bits.empty()) return;
  if (r.UsageSrc != DIB_RGB_COLORS && r.UsageSrc != DIB_PAL_COLORS) return;
  const unsigned constant = (r.Blend >> 16) & 0xFF;
  const bool perPixel = (r.Blend >> 24) == 1;
  LONG x = r.XDest, y = r.YDest, cx = r.CxDest, cy = r.CyDest;
  if (!MapDest(x, y, cx, cy)) return;
  const DWORD compression = LoadU32(r.Bmi.data() + 16);
  const auto bitCount = static_cast<WORD>(r.Bmi[14] | r.Bmi[15] << 8);
  if (r.Blend == kBlendSrcAlpha && bitCount == 32 && compression == BI_RGB) {
    detail::GdiAlphaBlendChecked(FDC, x, y, cx, cy, r.Bits.data(), r.Bits.size(),
                                 reinterpret_cast<const BITMAPINFO*>(r.Bmi.data()), r.Bmi.size(), r.XSrc, r.YSrc,
                                 r.CxSrc, r.CySrc);
    return;
  }
  // Anything else becomes that form: premultiplied pixels, top row first, each scaled by the
  // constant alpha.
  const auto w = static_cast<std::int64_t>(static_cast<LONG>(LoadU32(r.Bmi.data() + 4)));
  const auto h = static_cast<std::int64_t>(static_cast<LONG>(LoadU32(r.Bmi.data() + 8)));
  const std::int64_t rows = h < 0 ? -h : h;
  if (w <= 0 || rows <= 0 || w * rows > (std::int64_t{1} << 26)) return;
  std::vector<std::uint32_t> px;
  const bool standardMasks = compression == BI_BITFIELDS && r.Bmi.size() >= 52 && LoadU32(r.Bmi.data() + 40) == 0x00FF0000 &&
                             LoadU32(r.Bmi.data() + 44) == 0x0000FF00 && LoadU32(r.Bmi.data() + 48) == 0x000000FF;
  if (bitCount == 32 && (compression == BI_RGB || standardMasks)) {
    if (r.Bits.size() < static_cast<std::size_t>(w * rows * 4)) return;
    px.resize(static_cast<std::size_t>(w * rows));
    for (std::int64_t row = 0; row < rows; ++row) {
      const std::int64_t from = h < 0 ? row : rows - 1 - row;
      for (std::int64_t i = 0; i < w; ++i) {
        const std::uint32_t v = LoadU32(r.Bits.data() + (from * w + i) * 4);
        px[static_cast<std::size_t>(row * w + i)] = perPixel ? v : (v | 0xFF000000u);
      }
    }
  } else if (!perPixel) {
    // A table of palette indexes names the selected palette's colours.
    std::vector<BYTE> bmi;
    DWORD usage = r.UsageSrc;
    gdi::Argb32Image image;
    if (!WithColors(r.Bmi, usage, bmi) ||
        !gdi::DecodeDibToArgb32(reinterpret_cast<const BITMAPINFO*>(bmi.data()), r.Bits.data(), r.Bits.size(), image, bmi.size()))
      return;
    px = std::move(image.Pixels);
    for (std::uint32_t& v : px) v |= 0xFF000000u;
  } else {
    return;  // per-pixel alpha lives in 32-bit pixels only
  }
  if (constant != 255)
    for (std::uint32_t& v : px) {
      std::uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) out |= (((v >> shift) & 0xFF) * constant + 127) / 255 << shift;
      v = out;
    }
  BITMAPINFO info{};
  info.bmiHeader.biWidth = static_cast<LONG>(w);
  info.bmiHeader.biHeight = -static_cast<LONG>(rows);
  info.bmiHeader.biBitCount = 32;
  detail::GdiAlphaBlendChecked(FDC, x, y, cx, cy, px.data(), px.size() * 4, &info, sizeof info.bmiHeader, r.XSrc, r.YSrc,
                               r.CxSrc, r.CySrc);
}

void Player::Play(const Rec<EMR_STRETCHDIBITS>& r) {
  StretchBits(r.XDest, r.YDest, r.CxDest, r.CyDest, r.XSrc, r.YSrc, r.CxSrc, r.CySrc, r.Bmi, r.Bits, r.Usage, r.Rop);
}

// --- Gradients ---

namespace {
struct GradientVertex {
  double X = 0, Y = 0;
  double C[3] = {0, 0, 0};  // red, green, blue, 0..65535
};
GradientVertex VertexAt(const std::vector<BYTE>& bytes, std::size_t i) {
  const BYTE* p = bytes.data() + 16 * i;
  GradientVertex v;
  v.X = static_cast<LONG>(LoadU32(p));
  v.Y = static_cast<LONG>(LoadU32(p + 4));
  for (int c = 0; c < 3; ++c) v.C[c] = p[8 + 2 * c] | (p[9 + 2 * c] << 8);
  return v;
}
// A channel's 16 bits to the 8 the surface keeps: the upper byte, as the format takes it.
std::uint32_t Channel(double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 65535.0)) >> 8; }
}  // namespace

// Each rectangle or triangle becomes an image of the records' device pixels over its box,
// blended with an alpha that is opaque inside the shape and clear outside: no target needs a
// gradient of its own.
void Player::Play(const Rec<EMR_GRADIENTFILL>& r) {
  const std::size_t nv = r.Vertices.size() / 16;
  if (nv == 0 || r.Mode > GRADIENT_FILL_TRIANGLE) return;
  const bool triangles = r.Mode == GRADIENT_FILL_TRIANGLE;
  const std::size_t per = triangles ? 3 : 2;
  // Pixels per logical unit on the records' device: the image's resolution.
  const gdi::Affine m = FMap.PageToDevice() * (FMap.Advanced ? ToAffine(FMap.World) : gdi::Affine{});
  const double kx = Length(m.xx, m.yx), ky = Length(m.xy, m.yy);
  if (!(kx > 0 && ky > 0) || !std::isfinite(kx) || !std::isfinite(ky)) return;
  // A damaged file may ask for very many or very large shapes: the pixels made stay bounded.
  std::int64_t budget = std::int64_t{1} << 24;
  for (std::size_t mesh = 0; mesh + 1 <= r.Meshes.size() / per && budget > 0; ++mesh) {
    GradientVertex v[3];
    bool ok = true;
    for (std::size_t k = 0; k < per; ++k) {
      const auto index = static_cast<DWORD>(r.Meshes[mesh * per + k]);
      if (index >= nv) ok = false;
      else v[k] = VertexAt(r.Vertices, index);
    }
    if (!ok) continue;
    double x0 = v[0].X, x1 = v[0].X, y0 = v[0].Y, y1 = v[0].Y;
    for (std::size_t k = 1; k < per; ++k) {
      x0 = std::min(x0, v[k].X), x1 = std::max(x1, v[k].X);
      y0 = std::min(y0, v[k].Y), y1 = std::max(y1, v[k].Y);
    }
    if (!(x1 > x0 && y1 > y0)) continue;
    const double lw = x1 - x0, lh = y1 - y0;
    const auto w = static_cast<std::int64_t>(std::clamp(std::ceil(lw * kx), 1.0, 4096.0));
    const auto h = static_cast<std::int64_t>(std::clamp(std::ceil(lh * ky), 1.0, 4096.0));
    budget -= w * h;
    if (budget < 0) break;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h), 0);
    const double det = triangles ? (v[1].X - v[0].X) * (v[2].Y - v[0].Y) - (v[2].X - v[0].X) * (v[1].Y - v[0].Y) : 1;
    if (triangles && det == 0) continue;
    for (std::int64_t j = 0; j < h; ++j)
      for (std::int64_t i = 0; i < w; ++i) {
        const double x = x0 + (static_cast<double>(i) + 0.5) * lw / static_cast<double>(w);
        const double y = y0 + (static_cast<double>(j) + 0.5) * lh / static_cast<double>(h);
        double wt[3] = {0, 0, 0};
        if (triangles) {
          wt[1] = ((x - v[0].X) * (v[2].Y - v[0].Y) - (v[2].X - v[0].X) * (y - v[0].Y)) / det;
          wt[2] = ((v[1].X - v[0].X) * (y - v[0].Y) - (x - v[0].X) * (v[1].Y - v[0].Y)) / det;
          wt[0] = 1 - wt[1] - wt[2];
          if (wt[0] < 0 || wt[1] < 0 || wt[2] < 0) continue;
        } else {
          // From the first vertex's edge to the second's, across or down.
          const bool across = r.Mode == GRADIENT_FILL_RECT_H;
          const double from = across ? v[0].X : v[0].Y, to = across ? v[1].X : v[1].Y;
          const double t = std::clamp(((across ? x : y) - from) / (to - from), 0.0, 1.0);
          wt[0] = 1 - t, wt[1] = t;
        }
        std::uint32_t argb = 0xFF000000u;
        for (int c = 0; c < 3; ++c)
          argb |= Channel(wt[0] * v[0].C[c] + wt[1] * v[1].C[c] + wt[2] * v[2].C[c]) << (16 - 8 * c);
        px[static_cast<std::size_t>(j * w + i)] = argb;
      }
    LONG dx = ToInt(x0), dy = ToInt(y0), dcx = ToInt(x1) - dx, dcy = ToInt(y1) - dy;
    if (!MapDest(dx, dy, dcx, dcy)) continue;
    BITMAPINFO info{};
    info.bmiHeader.biWidth = static_cast<LONG>(w);
    info.bmiHeader.biHeight = -static_cast<LONG>(h);
    info.bmiHeader.biBitCount = 32;
    detail::GdiAlphaBlendChecked(FDC, dx, dy, dcx, dcy, px.data(), px.size() * 4, &info, sizeof info.bmiHeader, 0, 0,
                                 static_cast<int>(w), static_cast<int>(h));
  }
}

// The scan lines the record carries, as a bitmap of their own, drawn pixel for pixel where the
// part of the source rectangle they cover lands on the records' device.
void Player::Play(const Rec<EMR_SETDIBITSTODEVICE>& r) {
  if (r.Bmi.size() < 40 || r.Bits.empty() || r.Scans == 0 || r.CxSrc <= 0 || r.CySrc <= 0) return;
  if (LoadU32(r.Bmi.data()) < 40) return;
  const auto width = static_cast<std::int64_t>(static_cast<LONG>(LoadU32(r.Bmi.data() + 4)));
  const auto height = static_cast<std::int64_t>(static_cast<LONG>(LoadU32(r.Bmi.data() + 8)));
  const auto bitCount = static_cast<WORD>(r.Bmi[14] | r.Bmi[15] << 8);
  const DWORD compression = LoadU32(r.Bmi.data() + 16);
  if (width <= 0 || height == 0 || (compression != BI_RGB && compression != BI_BITFIELDS)) return;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return;
  const bool topDown = height < 0;
  const std::int64_t stride = (width * bitCount + 31) / 32 * 4;
  const std::int64_t rows = std::min<std::int64_t>({std::int64_t{r.Scans}, static_cast<std::int64_t>(r.Bits.size()) / stride,
                                                    (topDown ? -height : height) - std::int64_t{r.StartScan}});
  if (rows <= 0) return;
  // Rows counted from the bitmap's bottom (from its top when it is top-down), as the scans are.
  const std::int64_t first = r.StartScan;
  const std::int64_t lo = std::max<std::int64_t>(r.YSrc, first), hi = std::min<std::int64_t>(std::int64_t{r.YSrc} + r.CySrc, first + rows);
  const std::int64_t left = std::max<std::int64_t>(r.XSrc, 0), right = std::min<std::int64_t>(std::int64_t{r.XSrc} + r.CxSrc, width);
  if (lo >= hi || left >= right) return;
  // Where the source's top row lands below the destination's top.
  const std::int64_t down = topDown ? lo - r.YSrc : std::int64_t{r.YSrc} + r.CySrc - hi;
  double px = r.XDest, py = r.YDest;
  (FMap.PageToDevice() * (FMap.Advanced ? ToAffine(FMap.World) : gdi::Affine{})).Apply(px, py);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  px = std::round(px) + static_cast<double>(left - r.XSrc);
  py = std::round(py) + static_cast<double>(down);
  const double pw = static_cast<double>(right - left), ph = static_cast<double>(hi - lo);
  std::vector<BYTE> bmi;
  DWORD usage = r.Usage;
  if (!WithColors(r.Bmi, usage, bmi)) return;
  StoreU32(bmi.data() + 8, static_cast<DWORD>(topDown ? -rows : rows));
  StoreU32(bmi.data() + 20, 0);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(bmi.data());
  const auto sx = static_cast<int>(left), sy = static_cast<int>(lo - first);
  const auto sw = static_cast<int>(right - left), sh = static_cast<int>(hi - lo);
  const std::size_t bitsSize = static_cast<std::size_t>(rows * stride);
  if (FFlatten) {
    double x0 = px, y0 = py, x1 = px + pw, y1 = py + ph;
    FFrameToRect.Apply(x0, y0);
    FFrameToRect.Apply(x1, y1);
    const int dx = ToInt(x0), dy = ToInt(y0);
    detail::StretchDIBitsChecked(FDC, dx, dy, ToInt(x1) - dx, ToInt(y1) - dy, sx, sy, sw, sh, r.Bits.data(), bitsSize,
                                 info, bmi.size(), usage, SRCCOPY);
    return;
  }
  // The target maps the records' units: for the bitmap, device pixels as they are.
  gdi::DcState& s = FDC->State();
  s.MapMode = MM_TEXT;
  s.WindowOrg = s.ViewportOrg = {0, 0};
  s.WindowExt = s.ViewportExt = {1, 1};
  s.World = XFORM{};
  detail::StretchDIBitsChecked(FDC, ToInt(px), ToInt(py), sw, sh, sx, sy, sw, sh, r.Bits.data(), bitsSize, info,
                               bmi.size(), usage, SRCCOPY);
  MappingChanged();
}

void Player::FillDest(const RECT& logical, HBRUSH brush) {
  RECT b;
  if (!MapBox(logical, b)) {
    const std::vector<POINT> c = Map(BoxCorners(logical));
    HGDIOBJ oldBrush = SelectObject(FDC, brush);
    HGDIOBJ oldPen = SelectObject(FDC, GetStockObject(NULL_PEN));
    Polygon(FDC, c.data(), 4);
    if (oldPen) SelectObject(FDC, oldPen);
    if (oldBrush) SelectObject(FDC, oldBrush);
    return;
  }
  FillRect(FDC, &b, brush);
}

void Player::PlayBlt(const BitBltFields& r, LONG cxSrc, LONG cySrc) {
  const RECT dest = Normalized(r.XDest, r.YDest, r.XDest + static_cast<double>(r.CxDest), r.YDest + static_cast<double>(r.CyDest));
  if (r.Bmi.empty()) {
    // No source: a fill by the raster operation.
    switch (r.Rop) {
      case PATCOPY:
        FillDest(dest, static_cast<HBRUSH>(GetCurrentObject(FDC, OBJ_BRUSH)));
        return;
      case BLACKNESS:
        FillDest(dest, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return;
      case WHITENESS:
        FillDest(dest, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return;
      default: {
        // The other operations combine the pattern with what is there.
        RECT b;
        if (MapBox(dest, b)) PatBlt(FDC, b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top, r.Rop);
        return;
      }
    }
  }
  if (r.Bmi.size() < 12) return;
  // A blit counts the source from the bitmap's top row; StretchDIBits from its bottom row
  // when the bitmap is bottom-up.
  const auto height = static_cast<LONG>(LoadU32(r.Bmi.data() + 8));
  LONG ys = r.YSrc;
  if (height > 0) ys = static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{height} - r.YSrc - cySrc, INT32_MIN, INT32_MAX));
  StretchBits(r.XDest, r.YDest, r.CxDest, r.CyDest, r.XSrc, ys, cxSrc, cySrc, r.Bmi, r.Bits, r.UsageSrc, r.Rop);
}

// --- Regions ---

HBRUSH Player::RecordBrush(DWORD index) {
  if (index & StockObjectFlag) {
    HGDIOBJ stock = GetStockObject(static_cast<int>(index & ~StockObjectFlag));
    return stock && GetObjectType(stock) == OBJ_BRUSH ? static_cast<HBRUSH>(stock) : nullptr;
  }
  PlayObject* o = Object(index);
  if (!o || o->What != PlayObject::Kind::Brush) return nullptr;
  return static_cast<HBRUSH>(Realize(*o));
}

// Paints the region's box through paint (given the box in target units) clipped to the
// region, and, when within is given, also to the union of those rectangles (records' device
// pixels). The clip lasts for this call only.
void Player::PaintRegion(const std::vector<BYTE>& data, const std::vector<RECT>* within,
                         const std::function<void(const RECT&)>& paint) {
  const std::vector<RECT> rects = RegionRects(data);
  if (rects.empty()) return;
  RECT box = Clamp(rects[0]);
  for (const RECT& x : rects) {
    const RECT c = Clamp(x);
    box = {std::min(box.Left, c.Left), std::min(box.Top, c.Top), std::max(box.Right, c.Right), std::max(box.Bottom, c.Bottom)};
  }
  if (SaveDC(FDC) == 0) return;
  const auto clip = [&](const std::vector<RECT>& rs, bool winding) {
    if (FFlatten) {
      std::vector<std::vector<POINT>> figures;
      for (const RECT& x : rs) {
        double x0 = x.Left, y0 = x.Top, x1 = x.Right, y1 = x.Bottom;
        FFrameToRect.Apply(x0, y0);
        FFrameToRect.Apply(x1, y1);
        figures.push_back(BoxCorners(Normalized(x0, y0, x1, y1)));
      }
      SelectClipPolygons(FDC, figures, winding ? WINDING : ALTERNATE, RGN_AND);
    } else {
      std::vector<std::vector<gdi::ClipShape::Point>> figures;
      for (const RECT& x : rs) {
        const double l = x.Left, t = x.Top, rr = x.Right, b = x.Bottom;
        figures.push_back({{l, t}, {rr, t}, {rr, b}, {l, b}});
      }
      detail::SelectClipFigures(*FDC, figures, winding, RGN_AND);
    }
  };
  clip(rects, false);
  if (within) clip(*within, true);
  if (FFlatten) {
    double x0 = box.Left, y0 = box.Top, x1 = box.Right, y1 = box.Bottom;
    FFrameToRect.Apply(x0, y0);
    FFrameToRect.Apply(x1, y1);
    paint(Normalized(x0, y0, x1, y1));
  } else {
    // The target maps the records' units: for the fill, device pixels as they are.
    gdi::DcState& s = FDC->State();
    s.MapMode = MM_TEXT;
    s.WindowOrg = s.ViewportOrg = {0, 0};
    s.WindowExt = s.ViewportExt = {1, 1};
    s.World = XFORM{};
    paint(box);
  }
  RestoreDC(FDC, -1);
}

void Player::Play(const Rec<EMR_FILLRGN>& r) {
  HBRUSH brush = RecordBrush(r.Brush);
  if (!brush) return;
  PaintRegion(r.Data, nullptr, [&](const RECT& b) { FillRect(FDC, &b, brush); });
}

void Player::Play(const Rec<EMR_PAINTRGN>& r) {
  HBRUSH brush = static_cast<HBRUSH>(GetCurrentObject(FDC, OBJ_BRUSH));
  PaintRegion(r.Data, nullptr, [&](const RECT& b) { FillRect(FDC, &b, brush); });
}

void Player::Play(const Rec<EMR_INVERTRGN>& r) {
  PaintRegion(r.Data, nullptr,
              [&](const RECT& b) { PatBlt(FDC, b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top, DSTINVERT); });
}

namespace {

using Runs = std::vector<std::pair<LONG, LONG>>;
struct Band {
  LONG Top = 0, Bottom = 0;
  Runs X;  // sorted, disjoint
};

Runs Merged(Runs r) {
  std::sort(r.begin(), r.end());
  Runs out;
  for (const auto& x : r) {
    if (!out.empty() && x.first <= out.back().second) out.back().second = std::max(out.back().second, x.second);
    else out.push_back(x);
  }
  return out;
}

Runs Intersected(const Runs& a, const Runs& b) {
  Runs out;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    const LONG lo = std::max(a[i].first, b[j].first), hi = std::min(a[i].second, b[j].second);
    if (lo < hi) out.push_back({lo, hi});
    if (a[i].second < b[j].second) ++i; else ++j;
  }
  return out;
}

Runs Without(const Runs& a, const Runs& b) {
  Runs out;
  std::size_t j = 0;
  for (auto [lo, hi] : a) {
    while (j < b.size() && b[j].second <= lo) ++j;
    for (std::size_t k = j; k < b.size() && b[k].first < hi; ++k) {
      if (b[k].first > lo) out.push_back({lo, b[k].first});
      lo = std::max(lo, b[k].second);
    }
    if (lo < hi) out.push_back({lo, hi});
  }
  return out;
}

// The region's rows as bands of equal runs, top to bottom.
std::vector<Band> Bands(const std::vector<RECT>& rects) {
  std::vector<LONG> ys;
  for (const RECT& r : rects) ys.insert(ys.end(), {r.Top, r.Bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<Band> out;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    Runs x;
    for (const RECT& r : rects)
      if (r.Top <= ys[i] && r.Bottom >= ys[i + 1] && r.Left < r.Right) x.push_back({r.Left, r.Right});
    if (x.empty()) continue;
    out.push_back({ys[i], ys[i + 1], Merged(std::move(x))});
  }
  return out;
}

// The region's pixels within w across or h down of a pixel outside it: the region less what
// stays when it is shrunk by w and h. False when the region is too intricate for the work
// this may take (a damaged file's); the caller frames its rectangles instead.
bool FrameOfRegion(const std::vector<RECT>& rects, LONG w, LONG h, std::vector<RECT>& frame) {
  const std::vector<Band> bands = Bands(rects);
  std::vector<std::int64_t> ys;
  for (const Band& b : bands)
    for (const std::int64_t y : {std::int64_t{b.Top} - h, std::int64_t{b.Top}, std::int64_t{b.Top} + h,
                                 std::int64_t{b.Bottom} - h, std::int64_t{b.Bottom}, std::int64_t{b.Bottom} + h})
      ys.push_back(y);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::int64_t budget = std::int64_t{1} << 24;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const std::int64_t y = ys[i];
    // The band this row lies in: the rows from y to the next change are alike.
    const auto in = std::find_if(bands.begin(), bands.end(), [y](const Band& b) { return b.Top <= y && y < b.Bottom; });
    if (in == bands.end()) continue;
    // Shrunk: inside when every row from y - h to y + h holds the pixel w from both run ends.
    Runs shrunk;
    bool covered = false, first = true;
    std::int64_t reach = y - h;  // rows covered so far from the window's top
    for (const Band& b : bands) {
      if (b.Bottom <= y - h || b.Top > y + h) continue;
      budget -= static_cast<std::int64_t>(b.X.size()) + 1;
      if (b.Top > reach) break;  // a gap: nothing stays
      reach = b.Bottom;
      Runs eroded;
      for (const auto& [lo, hi] : b.X)
        if (std::int64_t{lo} + w < std::int64_t{hi} - w) eroded.push_back({static_cast<LONG>(lo + w), static_cast<LONG>(hi - w)});
      shrunk = first ? eroded : Intersected(shrunk, eroded);
      first = false;
      if (reach > y + h) {
        covered = true;
        break;
      }
    }
    if (budget < 0) return false;
    const Runs ring = Without(in->X, covered ? shrunk : Runs{});
    for (const auto& [lo, hi] : ring)
      frame.push_back({lo, static_cast<LONG>(y), hi, static_cast<LONG>(std::min<std::int64_t>(ys[i + 1], in->Bottom))});
  }
  return true;
}

}  // namespace

// The frame is the part of the region within (width, height) of its outside.
void Player::Play(const Rec<EMR_FRAMERGN>& r) {
  HBRUSH brush = RecordBrush(r.Brush);
  std::vector<RECT> rects = RegionRects(r.Data);
  if (!brush || rects.empty()) return;
  for (RECT& x : rects) x = Clamp(x);
  // Width and height are logical units: device pixels by the records' mapping.
  const gdi::Affine m = FMap.PageToDevice();
  const LONG w = std::clamp<LONG>(ToInt(std::fabs(r.Width * m.xx)), 1, 1 << 16);
  const LONG h = std::clamp<LONG>(ToInt(std::fabs(r.Height * m.yy)), 1, 1 << 16);
  std::vector<RECT> frame;
  if (rects.size() > 1 << 14 || !FrameOfRegion(rects, w, h, frame)) {
    frame.clear();
    for (const RECT& c : rects) {
      const LONG iw = std::min(w, (c.Right - c.Left) / 2), ih = std::min(h, (c.Bottom - c.Top) / 2);
      frame.insert(frame.end(), {{c.Left, c.Top, c.Right, c.Top + ih}, {c.Left, c.Bottom - ih, c.Right, c.Bottom},
                                 {c.Left, c.Top, c.Left + iw, c.Bottom}, {c.Right - iw, c.Top, c.Right, c.Bottom}});
    }
  }
  if (frame.empty()) return;
  PaintRegion(r.Data, &frame, [&](const RECT& b) { FillRect(FDC, &b, brush); });
}

}  // namespace

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE mf, const RECT* rect) {
  if (!IsValidDC(dc) || !emf::IsValidEnhMetaFile(mf) || !rect) return FALSE;
  const ENHMETAHEADER& h = mf->Header();
  RECT frame = FramePixels(h);
  if (frame.Right == frame.Left || frame.Bottom == frame.Top) {
    // No usable frame (other programs' files sometimes): what was drawn.
    frame = {h.rclBounds.Left, h.rclBounds.Top, h.rclBounds.Right + 1, h.rclBounds.Bottom + 1};
    if (frame.Right <= frame.Left || frame.Bottom <= frame.Top) return FALSE;
  }
  const double sx = (static_cast<double>(rect->Right) - rect->Left) / (static_cast<double>(frame.Right) - frame.Left);
  const double sy = (static_cast<double>(rect->Bottom) - rect->Top) / (static_cast<double>(frame.Bottom) - frame.Top);
  if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) return FALSE;
  const gdi::Affine frameToRect = gdi::Affine::Translate(rect->Left, rect->Top) * gdi::Affine::Scale(sx, sy) *
                             gdi::Affine::Translate(-frame.Left, -frame.Top);
  if (gdi::GdiRecorder* r = dc->Recorder(); r && r->TakeMetafile(mf, *rect)) return TRUE;
  Player player(dc, *mf, frameToRect);
  player.Run();
  return TRUE;
}

// The recording context: CreateEnhMetaFileW / CloseEnhMetaFile and the EMF writer behind it.
#include "platform/gdi/emf/EmfRecorder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <unordered_map>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/detail/Dib.h"
#include "platform/gdi/emf/EmfCodec.h"
#include "platform/gdi/emf/EnhMetaFile.h"

namespace {

// Stock objects are selected by index, never created.
constexpr int StockIndexes[] = {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                                WHITE_PEN,   BLACK_PEN,    NULL_PEN,   10,           11,          12,
                                SYSTEM_FONT, 14,           16,         DEFAULT_GUI_FONT};
// Compares the handle with the system's stock object for each listed index and gives back the
// first index that matches. The result is -1 when none does, and WriteSelect then writes no
// record.
int StockIndexOf(HGDIOBJ h) {
  for (int i : StockIndexes)
    if (GetStockObject(i) == h) return i;
  return -1;
}

// Compares only the LOGPEN fields. Whether the pen is geometric is not part of them, so IndexOf
// tests that separately.
bool SamePen(const LOGPEN& a, const LOGPEN& b) {
  return a.lopnStyle == b.lopnStyle && a.lopnWidth == b.lopnWidth && a.lopnColor == b.lopnColor;
}
bool SameBrush(const LOGBRUSH& a, const LOGBRUSH& b) {
  return a.lbStyle == b.lbStyle && a.lbColor == b.lbColor && a.lbHatch == b.lbHatch;
}
// Decides between the 16-bit and 32-bit point records. Both limits are allowed: 32767 still fits,
// while a single coordinate of 32768 sends the whole array to the wide form.
bool Fits16(const POINT* pts, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (pts[i].X < INT16_MIN || pts[i].X > INT16_MAX || pts[i].Y < INT16_MIN || pts[i].Y > INT16_MAX) return false;
  return true;
}

// The cast at the end is undefined for values outside the int range, so both limits are tested
// first. The tests are negated so that a NaN, which fails every comparison, ends as INT_MIN.
// Fractions are cut toward zero, so callers that need floor or ceil apply it beforehand.
int ClampToInt(double v) {
  if (!(v > INT_MIN)) return INT_MIN;
  if (!(v < INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// A pattern brush's tile as a bottom-up DIB: one bit a pixel under a black and white table for
// a monochrome tile (1 = white, the background colour), 24 bits otherwise.
void PatternDib(const gdi::BrushPattern& p, std::vector<BYTE>& bmi, std::vector<BYTE>& bits) {
  const int bitCount = p.Mono ? 1 : 24;
  // DIB rows are padded to four bytes. A 24-bit tile 3 pixels wide needs 72 bits, and (72 + 31) /
  // 32 * 4 gives 12 bytes; a monochrome tile 8 wide still takes 4.
  const std::size_t stride = (static_cast<std::size_t>(p.Width) * bitCount + 31) / 32 * 4;
  BITMAPINFOHEADER h;
  h.biWidth = p.Width;
  h.biHeight = p.Height;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(p.Height));
  bmi.resize(sizeof h);
  std::memcpy(bmi.data(), &h, sizeof h);
  // The colour table has to follow the header directly, four bytes an entry, with entry 0 first.
  if (p.Mono) bmi.insert(bmi.end(), {0, 0, 0, 0, 255, 255, 255, 0});
  bits.assign(stride * static_cast<std::size_t>(p.Height), 0);
  for (int y = 0; y < p.Height; ++y) {
    // A positive biHeight means the bottom row is stored first, so source row 0 goes to the last
    // stride: in a tile 8 high, y = 0 lands in row 7.
    BYTE* row = bits.data() + static_cast<std::size_t>(p.Height - 1 - y) * stride;
    for (int x = 0; x < p.Width; ++x) {
      const std::uint32_t v = p.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.Width) + static_cast<std::size_t>(x)];
      if (p.Mono) {
        // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1 with mask
        // 0x80 >> 2 = 0x20. Only set pixels are written, which relies on the buffer being zeroed
        // above.
        if (v) row[x / 8] = static_cast<BYTE>(row[x / 8] | (0x80 >> (x % 8)));
      } else {
        // The low byte goes first, so 0x112233 is stored as 33 22 11. Padding bytes at the end of
        // the row keep their zero.
        row[3 * x] = static_cast<BYTE>(v), row[3 * x + 1] = static_cast<BYTE>(v >> 8), row[3 * x + 2] = static_cast<BYTE>(v >> 16);
      }
    }
  }
}

// Gives the smallest rectangle around both and works for inclusive edges as they stand. Neither
// argument is tested for being empty.
RECT Union(const RECT& a, const RECT& b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// The recordings in progress, by their context.
struct Recording {
  // Declared before the recorder so that it is destroyed after it: members go in reverse order,
  // and the recorder was built on this context.
  std::unique_ptr<gdi::DeviceContext> DC;
  std::unique_ptr<emf::EmfRecorder> Recorder;
  // Without a value the finished metafile is kept in memory only and no file is written.
  std::optional<String> FileName;
};
// Guards the map of recordings, not the recorders in it. As a local static it is constructed on
// first use, which the language makes thread-safe.
std::mutex& RecordingsMutex() {
  static std::mutex m;
  return m;
}
// The map owns each recording, and with it the context whose address is the key. Hold
// RecordingsMutex for every access.
std::unordered_map<const gdi::DeviceContext*, std::unique_ptr<Recording>>& Recordings() {
  static std::unordered_map<const gdi::DeviceContext*, std::unique_ptr<Recording>> r;
  return r;
}

}  // namespace

namespace emf {

// The frame and description are copied, since they are not needed until Finish writes the header.
EmfRecorder::EmfRecorder(gdi::DeviceContext& dc, const RECT* frame, const WCHAR* description) : FDC(dc) {
  if (frame) FFrame = *frame;
  if (description) {
    // "application\0title\0\0": take it up to the double terminator, within reason.
    std::size_t n = 0;
    while (n < 4096 && !(description[n] == 0 && (n == 0 || description[n - 1] == 0))) ++n;
    // For "ab\0cd\0\0" the loop stops at n = 6, the second of the two closing zeros. Six
    // characters are taken, the first closing zero among them, and the other is added below. An
    // empty string gives n = 0, and text with no double terminator within 4096 characters gives n
    // = 4096; neither leaves a description.
    if (n > 0 && n < 4096) {
      FDescription.assign(description, n);
      if (FDescription.back() != 0) FDescription.push_back(0);  // a lone terminator
      FDescription.push_back(0);
    }
  }
  // Slot 0 is never handed out, because handle index 0 in an EMF stands for the metafile itself.
  // Every loop over the slots therefore starts at 1.
  FSlots.resize(1);
}

template <DWORD T>
void EmfRecorder::Emit(const Rec<T>& rec) {
  // Once Finish has written the end record, later calls leave no trace. All records except the
  // header pass through here, so FRecords counts exactly the body.
  if (FFinished) return;
  WriteRecord(FBody, rec, &FMaxHandle);
  ++FRecords;
}


// The mapping calls write a record each time, even for an unchanged value; only the setters that
// use EmitAttribute skip repeats.
void EmfRecorder::SetMapMode(int mode) { Emit(Rec<EMR_SETMAPMODE>{static_cast<DWORD>(mode)}); }
void EmfRecorder::SetWindowExtEx(int x, int y) { Emit(Rec<EMR_SETWINDOWEXTEX>{{x, y}}); }
void EmfRecorder::SetViewportExtEx(int x, int y) { Emit(Rec<EMR_SETVIEWPORTEXTEX>{{x, y}}); }
void EmfRecorder::SetWindowOrgEx(int x, int y) { Emit(Rec<EMR_SETWINDOWORGEX>{{x, y}}); }
void EmfRecorder::SetViewportOrgEx(int x, int y) { Emit(Rec<EMR_SETVIEWPORTORGEX>{{x, y}}); }
// The format has no record of its own for the mode: the world-transform records carry it.
void EmfRecorder::SetGraphicsMode(int) {}
void EmfRecorder::SetWorldTransform(const XFORM& xf) { Emit(Rec<EMR_SETWORLDTRANSFORM>{xf}); }
void EmfRecorder::ModifyWorldTransform(const XFORM& xf, DWORD mode) {
  Emit(Rec<EMR_MODIFYWORLDTRANSFORM>{xf, mode});
}
void EmfRecorder::IntersectClipRect(int left, int top, int right, int bottom) {
  Emit(Rec<EMR_INTERSECTCLIPRECT>{{left, top, right, bottom}});
}
// A copy with no region data takes the clip away altogether, rather than setting an empty one.
void EmfRecorder::ResetClip() { Emit(Rec<EMR_EXTSELECTCLIPRGN>{0, RGN_COPY, {}}); }

// As a path selected for a clip: readers take it in the mapping in effect, as we do.
void EmfRecorder::SelectClipPolygons(const std::vector<std::vector<POINT>>& polygons, int fillMode, int mode) {
  // Figures with fewer than three points enclose no area and are dropped.
  Rec<EMR_POLYPOLYGON> figures;
  for (const auto& p : polygons)
    if (p.size() >= 3) figures.Polys.push_back(p);
  // The clip's fill mode can differ from the one the context holds. It is switched before the path
  // is selected and put back at the end, so the player's mode agrees with the context again for
  // later polygons.
  const int current = FDC.State().PolyFillMode;
  if (fillMode != current) Emit(Rec<EMR_SETPOLYFILLMODE>{static_cast<DWORD>(fillMode)});
  // The path is opened and closed even when no figure is left, so the clip record still has a path
  // to act on.
  Emit(Rec<EMR_BEGINPATH>{});
  if (!figures.Polys.empty()) Emit(figures);
  Emit(Rec<EMR_ENDPATH>{});
  Emit(Rec<EMR_SELECTCLIPPATH>{static_cast<DWORD>(mode)});
  if (fillMode != current) Emit(Rec<EMR_SETPOLYFILLMODE>{static_cast<DWORD>(current)});
}

void EmfRecorder::SetPolyFillMode(int mode) { Emit(Rec<EMR_SETPOLYFILLMODE>{static_cast<DWORD>(mode)}); }

void EmfRecorder::SaveDC() {
  Emit(Rec<EMR_SAVEDC>{});
  FDepth = FDC.SavedStates().size();
  // Forgetting the written values means the next attribute call writes its record again, even when
  // the value is the same.
  FWritten = {};
}

void EmfRecorder::RestoreDC(int) {
  // Levels are written relative: the player's context has its own save stack below ours.
  const std::size_t now = FDC.SavedStates().size();
  // The context has already dropped its levels when this runs, so the difference tells how many
  // went: from a depth of 3 down to 1 writes -2. The argument is not needed for that. If the depth
  // has not fallen, no record is written.
  if (now < FDepth) Emit(Rec<EMR_RESTOREDC>{-static_cast<LONG>(FDepth - now)});
  FDepth = now;
  // What the restored state holds is whatever was written before the save.
  FWritten = {};
  // A dropped state may have been the last to hold an object whose deletion was put off.
  FlushDeletes();
}

// An attribute record that says again what the last one of its kind said, with no save or
// restore between them, changes nothing for any player: it is left out. The canvas sets the
// background mode before every text, which would otherwise be a tenth of a form page's records.
template <DWORD T>
void EmfRecorder::EmitAttribute(std::optional<DWORD>& written, DWORD value) {
  // An attribute not yet written holds no value and so never compares equal, which lets the first
  // call through.
  if (written == value) return;
  written = value;
  Emit(Rec<T>{value});
}

void EmfRecorder::SetTextColor(COLORREF c) { EmitAttribute<EMR_SETTEXTCOLOR>(FWritten.TextColor, c); }
void EmfRecorder::SetBkColor(COLORREF c) { EmitAttribute<EMR_SETBKCOLOR>(FWritten.BkColor, c); }
void EmfRecorder::SetBkMode(int mode) { EmitAttribute<EMR_SETBKMODE>(FWritten.BkMode, static_cast<DWORD>(mode)); }
void EmfRecorder::SetTextAlign(UINT align) { EmitAttribute<EMR_SETTEXTALIGN>(FWritten.TextAlign, align); }
void EmfRecorder::SetROP2(int rop2) { EmitAttribute<EMR_SETROP2>(FWritten.Rop2, static_cast<DWORD>(rop2)); }
void EmfRecorder::SetBrushOrgEx(int x, int y) { Emit(Rec<EMR_SETBRUSHORGEX>{POINT{x, y}}); }
void EmfRecorder::SetStretchBltMode(int mode) {
  EmitAttribute<EMR_SETSTRETCHBLTMODE>(FWritten.StretchBltMode, static_cast<DWORD>(mode));
}

// --- Objects ---

bool EmfRecorder::Held(HGDIOBJ h) const {
  // Saved states count as well as the current one, because a restore would bring their objects
  // back into use. Objects are compared by address.
  auto holds = [h](const gdi::DcState& s) { return s.Pen == h || s.Brush == h || s.Font == h; };
  if (holds(FDC.State())) return true;
  return std::any_of(FDC.SavedStates().begin(), FDC.SavedStates().end(), holds);
}

// Finds the handle index of an object and, on its first use, fills a slot and writes the creation
// record. Objects that are never selected or used for a fill thus leave no records. The handle
// must not be null and must be a pen, brush or font, as the last branch takes whatever remains for
// a font; WriteSelect checks both.
DWORD EmfRecorder::IndexOf(HGDIOBJ h) {
  const DWORD type = h->Type();
  for (std::size_t i = 1; i < FSlots.size(); ++i) {
    const Slot& s = FSlots[i];
    if (!s.Used || s.Object != h || s.Type != type) continue;
    // Same address, same contents: the same object (or one indistinguishable from it).
    if (type == OBJ_PEN && SamePen(s.Pen, static_cast<const gdi::GdiPen*>(h)->Log) &&
        s.Geometric == static_cast<const gdi::GdiPen*>(h)->Geometric)
      return static_cast<DWORD>(i);
    if (type == OBJ_BRUSH && SameBrush(s.Brush, static_cast<const gdi::GdiBrush*>(h)->Log) &&
        s.Pattern == static_cast<const gdi::GdiBrush*>(h)->Pattern)
      return static_cast<DWORD>(i);
    if (type == OBJ_FONT && SameLogFont(s.Font, static_cast<const gdi::GdiFont*>(h)->Log)) return static_cast<DWORD>(i);
  }
  // The lowest free slot is taken again, which keeps the player's handle table small. With slots 1
  // to 3 in use and 2 deleted, the next object gets 2; with no gap, one slot is appended.
  std::size_t index = 1;
  while (index < FSlots.size() && FSlots[index].Used) ++index;
  if (index == FSlots.size()) FSlots.emplace_back();
  // The reference is taken only now because appending a slot can move the others.
  Slot& s = FSlots[index];
  // Starting from an empty slot also clears a DeletePending mark.
  s = Slot{};
  s.Used = true;
  s.Object = h;
  s.Type = type;
  const auto ih = static_cast<DWORD>(index);
  if (type == OBJ_PEN) {
    s.Pen = static_cast<const gdi::GdiPen*>(h)->Log;
    s.Geometric = static_cast<const gdi::GdiPen*>(h)->Geometric;
    if (s.Geometric) {
      // Only the extended record says that the pen's styles scale with its width.
      Rec<EMR_EXTCREATEPEN> rec;
      rec.Index = ih;
      // A geometric null pen is written as a solid style with a null brush, so it draws nothing.
      // Other styles are kept and get a solid brush in the pen's colour.
      const bool none = (s.Pen.lopnStyle & PS_STYLE_MASK) == PS_NULL;
      rec.Style = PS_GEOMETRIC | (none ? UINT{PS_SOLID} : (s.Pen.lopnStyle & PS_STYLE_MASK));
      rec.Width = static_cast<DWORD>(s.Pen.lopnWidth.X);
      rec.BrushStyle = none ? BS_NULL : BS_SOLID;
      rec.Color = s.Pen.lopnColor;
      Emit(rec);
    } else {
      Emit(Rec<EMR_CREATEPEN>{ih, s.Pen});
    }
  } else if (type == OBJ_BRUSH) {
    s.Brush = static_cast<const gdi::GdiBrush*>(h)->Log;
    s.Pattern = static_cast<const gdi::GdiBrush*>(h)->Pattern;
    // A monochrome pattern has a record of its own because it is painted in the text and
    // background colours of the target, while the 24-bit tile brings its colours with it.
    if (s.Pattern && s.Pattern->Mono) {
      Rec<EMR_CREATEMONOBRUSH> rec;
      rec.Index = ih;
      PatternDib(*s.Pattern, rec.Bmi, rec.Bits);
      Emit(rec);
    } else if (s.Pattern) {
      Rec<EMR_CREATEDIBPATTERNBRUSHPT> rec;
      rec.Index = ih;
      PatternDib(*s.Pattern, rec.Bmi, rec.Bits);
      Emit(rec);
    } else {
      Emit(Rec<EMR_CREATEBRUSHINDIRECT>{ih, s.Brush.lbStyle, s.Brush.lbColor, static_cast<DWORD>(s.Brush.lbHatch)});
    }
  } else {
    s.Font = static_cast<const gdi::GdiFont*>(h)->Log;
    Emit(Rec<EMR_EXTCREATEFONTINDIRECTW>{ih, s.Font});
  }
  return ih;
}

void EmfRecorder::WriteSelect(HGDIOBJ h) {
  // Stopping here after the end, not just in Emit, keeps IndexOf from filling slots for which no
  // record would be written.
  if (!h || FFinished) return;
  const DWORD type = h->Type();
  if (type != OBJ_PEN && type != OBJ_BRUSH && type != OBJ_FONT) return;
  if (h->IsStock()) {
    // The player has the stock objects already, so the flagged index is enough and no slot or
    // creation record is used.
    const int stock = StockIndexOf(h);
    if (stock >= 0) Emit(Rec<EMR_SELECTOBJECT>{StockObjectFlag | static_cast<DWORD>(stock)});
    return;
  }
  // IndexOf runs before this record is emitted, so a new object's creation record comes ahead of
  // its selection.
  Emit(Rec<EMR_SELECTOBJECT>{IndexOf(h)});
}

void EmfRecorder::SelectObject(HGDIOBJ object) {
  WriteSelect(object);
  // Selecting another object may have released one that was waiting for deletion. Its delete
  // record must come after the select record, when the player no longer uses it.
  FlushDeletes();
}

// Clearing the slot frees its index for the next new object. The slot itself stays in the list, so
// the other indexes do not shift.
void EmfRecorder::WriteDelete(DWORD index) {
  Emit(Rec<EMR_DELETEOBJECT>{index});
  FSlots[index] = Slot{};
}

void EmfRecorder::DeleteObject(HGDIOBJ object) {
  // The search goes on after a match, since one address can fill several slots when its contents
  // differed between uses.
  for (std::size_t i = 1; i < FSlots.size(); ++i) {
    if (!FSlots[i].Used || FSlots[i].Object != object) continue;
    // An object that is still selected, or that a saved state would bring back, is only marked.
    // FlushDeletes writes the record once no state holds it.
    if (Held(object))
      FSlots[i].DeletePending = true;
    else
      WriteDelete(static_cast<DWORD>(i));
  }
}

void EmfRecorder::FlushDeletes() {
  for (std::size_t i = 1; i < FSlots.size(); ++i)
    if (FSlots[i].Used && FSlots[i].DeletePending && !Held(FSlots[i].Object)) WriteDelete(static_cast<DWORD>(i));
}

// --- Bounds ---

RECT EmfRecorder::Extent(const POINT* pts, std::size_t n, bool withPen) {
  // Bounds are kept in surface units, so the points pass through the full transform in effect at
  // the time of the call.
  const gdi::Affine m = FDC.LogicalToSurface();
  // Starting from inverted infinities lets the first point set all four limits.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (std::size_t i = 0; i < n; ++i) {
    double x = pts[i].X, y = pts[i].Y;
    m.Apply(x, y);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  double pad = 0;
  const HPEN pen = FDC.State().Pen;
  if (withPen && pen && (pen->Log.lopnStyle & PS_STYLE_MASK) != PS_NULL) {
    // The square root of the determinant is the mean scale of the transform. With 2 across and 8
    // down it is 4, so a pen 3 wide becomes 12 and pads each side by 6.
    const double scale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    // A pen is at least one pixel wide, so the padding never falls below half a pixel.
    pad = std::max(1.0, pen->Log.lopnWidth.X * scale) / 2;
  }
  // The right and bottom edges are inclusive. Points at 10 and 20 without a pen give 10 to 19; a
  // one-pixel pen widens that to 9 to 20.
  RECT r{ClampToInt(std::floor(x0 - pad)), ClampToInt(std::floor(y0 - pad)), ClampToInt(std::ceil(x1 + pad) - 1),
         ClampToInt(std::ceil(y1 + pad) - 1)};
  // A shape without width, such as x = 10 at both ends, would come out as 10 to 9 and is kept as
  // one pixel. This has to precede the clipping, which leaves an inverted rectangle on purpose
  // when nothing is visible.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  if (const auto& clip = FDC.State().Clip) {
    // The clip's right and bottom edges are exclusive, hence the 1 taken off, in 64 bits so that
    // it cannot overflow.
    r = {std::max(r.Left, clip->Left), std::max(r.Top, clip->Top),
         static_cast<LONG>(std::min<std::int64_t>(r.Right, std::int64_t{clip->Right} - 1)),
         static_cast<LONG>(std::min<std::int64_t>(r.Bottom, std::int64_t{clip->Bottom} - 1))};
  }
  return r;
}

void EmfRecorder::Touch(const RECT& r) {
  if (r.Right < r.Left || r.Bottom < r.Top) return;  // clipped away
  // The bounds only ever grow. They stay without a value until something visible is drawn, and
  // Finish relies on that.
  FBounds = FBounds ? Union(*FBounds, r) : r;
}

// --- Drawing ---

void EmfRecorder::MoveToEx(int x, int y) {
  FPos = {x, y};
  Emit(Rec<EMR_MOVETOEX>{{x, y}});
}

void EmfRecorder::LineTo(int x, int y) {
  // The line starts where the last move or line ended (the context has already moved on).
  const POINT ends[2] = {FPos, {x, y}};
  // The extent must be taken before FPos moves on, or the line's start would be lost.
  Touch(Extent(ends, 2, true));
  FPos = {x, y};
  Emit(Rec<EMR_LINETO>{{x, y}});
}

void EmfRecorder::Polyline(const POINT* points, int count) {
  if (!points || count <= 0) return;
  const auto n = static_cast<std::size_t>(count);
  const RECT b = Extent(points, n, true);
  Touch(b);
  // The 16-bit record takes half the room for each point and is used whenever all of them fit.
  if (Fits16(points, n))
    Emit(Rec<EMR_POLYLINE16>{b, static_cast<DWORD>(n), {points, points + n}});
  else
    Emit(Rec<EMR_POLYLINE>{b, static_cast<DWORD>(n), {points, points + n}});
}

void EmfRecorder::Polygon(const POINT* points, int count) {
  if (!points || count <= 0) return;
  const auto n = static_cast<std::size_t>(count);
  // The player closes the figure itself, so the first point is not repeated at the end.
  const RECT b = Extent(points, n, true);
  Touch(b);
  if (Fits16(points, n))
    Emit(Rec<EMR_POLYGON16>{b, static_cast<DWORD>(n), {points, points + n}});
  else
    Emit(Rec<EMR_POLYGON>{b, static_cast<DWORD>(n), {points, points + n}});
}

// The box records hold their right and bottom edges inclusive, whatever the graphics mode; a
// call in the compatible mode leaves those edges out, so its box ends one unit before them.
RECT EmfRecorder::RecordedBox(int left, int top, int right, int bottom) const {
  // Corners given in reverse order are sorted first, so that the unit is taken off the true right
  // and bottom edges. A box from 0 to 10 is recorded as 0 to 9 in the compatible mode and as 0 to
  // 10 in the advanced one.
  RECT b{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (FDC.State().GraphicsMode != GM_ADVANCED) {
    // Subtracting in double and clamping keeps an edge at INT_MIN where it is.
    b.Right = ClampToInt(static_cast<double>(b.Right) - 1);
    b.Bottom = ClampToInt(static_cast<double>(b.Bottom) - 1);
  }
  return b;
}

void EmfRecorder::Rectangle(int left, int top, int right, int bottom) {
  // All four corners are needed, since under a rotation any of them can be the outermost.
  const POINT c[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  Touch(Extent(c, 4, true));
  Emit(Rec<EMR_RECTANGLE>{RecordedBox(left, top, right, bottom)});
}

void EmfRecorder::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  const POINT c[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  Touch(Extent(c, 4, true));
  Emit(Rec<EMR_ROUNDRECT>{{RecordedBox(left, top, right, bottom), {width, height}}});
}

void EmfRecorder::Ellipse(int left, int top, int right, int bottom) {
  const POINT c[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  // The corners of the box stand in for the curve, so under a rotation these bounds can be larger
  // than the ellipse itself.
  Touch(Extent(c, 4, true));
  Emit(Rec<EMR_ELLIPSE>{RecordedBox(left, top, right, bottom)});
}

// A bitmap copy without a source: the current brush fills the rectangle.
void EmfRecorder::PatternFill(const RECT& r, DWORD rop) {
  const POINT c[4] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}};
  Rec<EMR_BITBLT> rec;
  // No pen takes part in a fill, so the extent gets no padding.
  rec.Bounds = Extent(c, 4, false);
  Touch(rec.Bounds);
  rec.XDest = r.Left;
  rec.YDest = r.Top;
  // A rectangle from edge to edge of the coordinate range is wider than an int holds.
  rec.CxDest = ClampToInt(static_cast<double>(r.Right) - r.Left);
  rec.CyDest = ClampToInt(static_cast<double>(r.Bottom) - r.Top);
  rec.Rop = rop;
  Emit(rec);
}

void EmfRecorder::PatBlt(int x, int y, int width, int height, DWORD rop) {
  // The far edges are added up in double and clamped, so a large x plus width stops at the int
  // limit. A negative width gives Right below Left, which PatternFill turns back into a negative
  // width.
  PatternFill({x, y, ClampToInt(static_cast<double>(x) + width), ClampToInt(static_cast<double>(y) + height)}, rop);
}

void EmfRecorder::FillRect(const RECT& rect, HBRUSH brush) {
  const HBRUSH current = FDC.State().Brush;
  // Only the records change brush; the context's own selection is untouched. The brush keeps its
  // slot after the fill, so filling again with it needs no second creation record.
  if (brush != current) WriteSelect(brush);
  PatternFill(rect);
  if (brush != current) WriteSelect(current);
}

void EmfRecorder::FrameRect(const RECT& rect, HBRUSH brush) {
  // One logical unit wide on each side, as the call draws it.
  const RECT& r = rect;
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const HBRUSH current = FDC.State().Brush;
  if (brush != current) WriteSelect(brush);
  // The top and bottom strips take the full width and the sides fill only the rows between, so no
  // part is painted twice. A frame 10 by 10 at the origin has strips in rows 0 and 9 and sides in
  // rows 1 to 8. One row high it is the top strip alone; one column wide it has no right side.
  PatternFill({r.Left, r.Top, r.Right, r.Top + 1});
  if (r.Bottom - r.Top > 1) PatternFill({r.Left, r.Bottom - 1, r.Right, r.Bottom});
  if (r.Bottom - r.Top > 2) {
    PatternFill({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1});
    if (r.Right - r.Left > 1) PatternFill({r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1});
  }
  if (brush != current) WriteSelect(current);
}

void EmfRecorder::ExtTextOutW(int x, int y, UINT options, const RECT* rect, const WCHAR* text, int count,
                              const int* dx) {
  if (count < 0 || (count > 0 && !text)) return;
  const auto n = static_cast<std::size_t>(count);
  Rec<EMR_EXTTEXTOUTW> rec;
  const gdi::DcState& st = FDC.State();
  rec.GraphicsMode = static_cast<DWORD>(st.GraphicsMode);
  if (st.GraphicsMode == GM_COMPATIBLE) {
    // Page units to 0.01 mm, for readers that size text by them.
    const gdi::DeviceCaps& c = FDC.Caps();
    // With 320 mm across 1600 pixels this is 100 * 320 / 1600 = 20, that is 0.2 mm a pixel. A
    // device without a resolution gives 0 instead of a division by zero.
    const double mmPerPx = c.HorzRes > 0 ? 100.0 * c.HorzSizeMM / c.HorzRes : 0;
    const double mmPerPy = c.VertRes > 0 ? 100.0 * c.VertSizeMM / c.VertRes : 0;
    const gdi::Affine p = FDC.PageToDevice();
    rec.ExScale = static_cast<float>(mmPerPx * std::fabs(p.xx));
    rec.EyScale = static_cast<float>(mmPerPy * std::fabs(p.yy));
  }
  rec.Reference = {x, y};
  rec.Chars = static_cast<DWORD>(n);
  rec.Options = options & ~ETO_PDY;
  if (rect) rec.Rect = *rect;
  rec.Text.assign(text, n);
  rec.Dx.assign(n, 0);
  // Summed in 64 bits, because many large advances could exceed an int.
  long long advance = 0;
  for (std::size_t i = 0; i < n && dx; ++i) {
    rec.Dx[i] = dx[i];
    advance += dx[i];
  }

  // Bounds: the advances along the baseline and the font's height across it, placed by the
  // alignment; enough for readers that cull by them.
  const LONG fontHeight = st.Font ? std::abs(st.Font->Log.lfHeight) : 0;
  // The height is a magnitude, as lfHeight may be negative. Without a font, or with a height of 0,
  // 16 is assumed.
  const int h = fontHeight > 0 ? fontHeight : 16;
  // With TA_UPDATECP the text starts at the current position and x and y are not used for placing
  // it.
  const POINT origin = (st.TextAlign & TA_UPDATECP) ? st.CurrentPos : POINT{x, y};
  // Limiting the total to half the int range leaves room for the sums and negations below.
  const auto adv = static_cast<int>(std::clamp<long long>(advance, INT_MIN / 2, INT_MAX / 2));
  int left = 0;
  // TA_CENTER contains the bit of TA_RIGHT, so it is compared in full and tested first; otherwise
  // centred text would count as right-aligned.
  if ((st.TextAlign & TA_CENTER) == TA_CENTER)
    left = -adv / 2;
  else if (st.TextAlign & TA_RIGHT)
    left = -adv;
  int top = 0;
  if ((st.TextAlign & TA_BASELINE) == TA_BASELINE)
    top = -h;
  else if (st.TextAlign & TA_BOTTOM)
    top = -h;
  // The escapement is in tenths of a degree, so 900 becomes a quarter turn.
  const double esc = (st.Font ? st.Font->Log.lfEscapement : 0) * std::numbers::pi / 1800.0;
  // The sine is negated because y is taken to grow downwards: at 900 the text advances toward
  // smaller y.
  const double ca = std::cos(esc), sa = -std::sin(esc);
  POINT box[4];
  const int bx[4] = {left, left + adv, left + adv, left};
  // The extra quarter of the height leaves room below the baseline. With h = 16, top-aligned text
  // covers 0 to 20 and baseline-aligned text -16 to 4.
  const int by[4] = {top, top, top + h + h / 4, top + h + h / 4};
  for (int i = 0; i < 4; ++i)
    box[i] = {ClampToInt(origin.X + bx[i] * ca - by[i] * sa), ClampToInt(origin.Y + bx[i] * sa + by[i] * ca)};
  RECT b = Extent(box, 4, false);
  if (rect && (options & ETO_OPAQUE)) {
    const POINT o[2] = {{rect->Left, rect->Top}, {rect->Right, rect->Bottom}};
    b = Union(b, Extent(o, 2, false));
  }
  rec.Bounds = b;
  // An empty string without an opaque rectangle paints nothing and must not enlarge the bounds of
  // the picture.
  if (n > 0 || (options & ETO_OPAQUE)) Touch(b);
  if (st.TextAlign & TA_UPDATECP) {
    // The context moves its position to the far end of the text (centred text leaves it).
    const int along = (st.TextAlign & TA_CENTER) == TA_CENTER ? 0 : (st.TextAlign & TA_RIGHT) ? -adv : adv;
    // The end point follows the rotated baseline. A later LineTo measures its extent from here, so
    // FPos has to match the position the context has moved to.
    FPos = {ClampToInt(origin.X + along * ca), ClampToInt(origin.Y + along * sa)};
  }
  Emit(rec);
}

void EmfRecorder::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                                int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                                DWORD rop) {
  // The context drew it only if the layout holds; the same layout says how much to copy.
  detail::DibLayout layout;
  if (!info || !bits || !detail::GetDibLayout(info, detail::kUnknownSize, detail::kUnknownSize, usage, layout)) return;
  const std::size_t infoBytes = layout.InfoBytes, bitsBytes = layout.BitsBytes;
  Rec<EMR_STRETCHDIBITS> rec;
  const POINT c[2] = {{xDest, yDest}, {xDest + destWidth, yDest + destHeight}};
  rec.Bounds = Extent(c, 2, false);
  Touch(rec.Bounds);
  rec.XDest = xDest;
  rec.YDest = yDest;
  rec.XSrc = xSrc;
  rec.YSrc = ySrc;
  rec.CxSrc = srcWidth;
  rec.CySrc = srcHeight;
  const auto* ib = reinterpret_cast<const BYTE*>(info);
  // The header with its colour table and the whole bitmap are copied, not just the source
  // rectangle, so xSrc and ySrc keep their meaning and the caller's buffers are no longer needed
  // afterwards.
  rec.Bmi.assign(ib, ib + infoBytes);
  const auto* bb = static_cast<const BYTE*>(bits);
  rec.Bits.assign(bb, bb + bitsBytes);
  rec.Usage = usage;
  rec.Rop = rop;
  rec.CxDest = destWidth;
  rec.CyDest = destHeight;
  Emit(rec);
}

void EmfRecorder::GdiAlphaBlend(int xDest, int yDest, int destWidth, int destHeight, const void* bits,
                                const BITMAPINFO* info, int xSrc, int ySrc, int srcWidth, int srcHeight) {
  detail::DibLayout layout;
  // The call has no usage argument, so the colour table is always read as RGB values.
  if (!info || !bits || !detail::GetDibLayout(info, detail::kUnknownSize, detail::kUnknownSize, DIB_RGB_COLORS, layout))
    return;
  Rec<EMR_ALPHABLEND> rec;
  const POINT c[2] = {{xDest, yDest}, {xDest + destWidth, yDest + destHeight}};
  rec.Bounds = Extent(c, 2, false);
  Touch(rec.Bounds);
  rec.XDest = xDest;
  rec.YDest = yDest;
  rec.CxDest = destWidth;
  rec.CyDest = destHeight;
  rec.XSrc = xSrc;
  rec.YSrc = ySrc;
  rec.CxSrc = srcWidth;
  rec.CySrc = srcHeight;
  const auto* ib = reinterpret_cast<const BYTE*>(info);
  rec.Bmi.assign(ib, ib + layout.InfoBytes);
  const auto* bb = static_cast<const BYTE*>(bits);
  rec.Bits.assign(bb, bb + layout.BitsBytes);
  Emit(rec);
}

// --- The end ---

std::vector<BYTE> EmfRecorder::Finish() {
  // Whatever still has a slot is deleted here, held by a state or not, as no later record can
  // refer to it.
  for (std::size_t i = 1; i < FSlots.size(); ++i)
    if (FSlots[i].Used) WriteDelete(static_cast<DWORD>(i));
  Emit(Rec<EMR_EOF>{});
  // Set only after the end record, which Emit would otherwise drop.
  FFinished = true;

  const gdi::DeviceCaps& caps = FDC.Caps();
  Rec<EMR_HEADER> h;
  h.Device = {caps.HorzRes, caps.VertRes};
  h.Millimeters = {caps.HorzSizeMM, caps.VertSizeMM};
  // A reference without a size in millimetres: derive it from the resolution.
  if (h.Millimeters.cx <= 0 && caps.LogPixelsX > 0)
    h.Millimeters.cx = gdi::PixelsToMillimetres(caps.HorzRes, caps.LogPixelsX);
  if (h.Millimeters.cy <= 0 && caps.LogPixelsY > 0)
    h.Millimeters.cy = gdi::PixelsToMillimetres(caps.VertRes, caps.LogPixelsY);
  h.Micrometers = {h.Millimeters.cx * 1000, h.Millimeters.cy * 1000};
  if (FBounds) h.Bounds = *FBounds;
  // A frame given by the caller wins over the measured bounds. With neither a frame nor any
  // drawing, the frame is all zeros.
  if (FFrame) {
    h.Frame = *FFrame;
  } else if (FBounds && h.Device.cx > 0 && h.Device.cy > 0) {
    // The bounds in 0.01 mm; the frame's extent covers the last pixel too.
    const RECT& b = *FBounds;
    // On a device 1600 pixels and 320 mm wide, pixel 160 gives 160 * 320 * 100 / 1600 = 3200, or
    // 32 mm. The 64-bit parameter lets the inclusive edges be raised by 1 without overflow.
    const auto mm = [](std::int64_t v, LONG dev, LONG mmSize) {
      return Roundoff(static_cast<double>(v) * mmSize * 100.0 / dev);
    };
    h.Frame = {mm(b.Left, h.Device.cx, h.Millimeters.cx), mm(b.Top, h.Device.cy, h.Millimeters.cy),
               mm(std::int64_t{b.Right} + 1, h.Device.cx, h.Millimeters.cx),
               mm(std::int64_t{b.Bottom} + 1, h.Device.cy, h.Millimeters.cy)};
  } else {
    h.Frame = {0, 0, 0, 0};
  }
  // The header's handle field has 16 bits, so the value is capped rather than wrapped.
  h.Handles = static_cast<WORD>(std::min<DWORD>(FMaxHandle, 0xFFFF));
  h.Description = FDescription;
  h.DescriptionChars = static_cast<DWORD>(FDescription.size());
  // The extra one is the header, which does not pass through Emit.
  h.Records = FRecords + 1;

  std::vector<BYTE> out;
  // The header states the size of the whole file, its own included, so it is written once to
  // measure it and again with the total filled in. A header of 120 bytes before a body of 1000
  // gives 1120.
  WriteRecord(out, h);
  h.Bytes = static_cast<DWORD>(out.size() + FBody.size());
  out.clear();
  WriteRecord(out, h);
  out.insert(out.end(), FBody.begin(), FBody.end());
  FBody.clear();
  FBody.shrink_to_fit();
  return out;
}

// Gives null for a context that is not recording. The lock covers only the lookup: the pointer is
// valid until CloseEnhMetaFile takes that recording away.
EmfRecorder* RecorderOf(HDC dc) {
  std::lock_guard lock(RecordingsMutex());
  const auto it = Recordings().find(dc);
  return it == Recordings().end() ? nullptr : it->second->Recorder.get();
}

}  // namespace emf

HDC CreateEnhMetaFileW(HDC reference, const WCHAR* fileName, const RECT* frame, const WCHAR* description) {
  if (reference && !IsValidDC(reference)) return nullptr;
  // The recording context answers for the reference device, Technology included.
  const gdi::DeviceCaps caps = reference ? reference->Caps() : gdi::ScreenCaps();
  auto rec = std::make_unique<Recording>();
  rec->DC = std::make_unique<gdi::DeviceContext>(caps, nullptr);
  rec->Recorder = std::make_unique<emf::EmfRecorder>(*rec->DC, frame, description);
  rec->DC->SetRecorder(rec->Recorder.get());
  if (fileName) rec->FileName = String(fileName);
  // The handle is fetched before rec is moved into the map, after which rec is empty.
  HDC dc = rec->DC.get();
  std::lock_guard lock(RecordingsMutex());
  // The recording is entered only once it is complete, so a lookup from another thread cannot find
  // it half built.
  Recordings().emplace(dc, std::move(rec));
  return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC dc) {
  std::unique_ptr<Recording> rec;
  {
    std::lock_guard lock(RecordingsMutex());
    const auto it = Recordings().find(dc);
    if (it == Recordings().end()) return nullptr;
    // Taking the entry out under the lock makes a second close of the same context return null.
    // Finishing and writing then run without holding up other recordings.
    rec = std::move(it->second);
    Recordings().erase(it);
  }
  // The context is detached before the recorder finishes, so it is not left pointing at a recorder
  // that is destroyed ahead of it.
  rec->DC->SetRecorder(nullptr);
  std::vector<BYTE> bytes = rec->Recorder->Finish();
  // Copied because the reset below destroys the original.
  const std::optional<String> fileName = rec->FileName;
  rec.reset();  // the context goes on every path
  // The file has to be written first, as the next statement moves the bytes into the metafile
  // object.
  if (fileName) emf::WriteFileBytes(fileName->c_str(), bytes);
  return emf::RegisterEnhMetaFile(std::make_unique<emf::EnhMetaFile>(std::move(bytes)));
}

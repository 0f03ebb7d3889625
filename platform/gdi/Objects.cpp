// Pens, brushes and fonts behind handles. Every handle given out is in the table; a handle
// that is not (stale, foreign, a cast integer) is refused without being dereferenced.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/detail/Dib.h"
#include "platform/gdi/detail/Objects.h"
#include "platform/gdi/pictures/Dib.h"

namespace {
// Objects made on this thread while it had a private context, alive: the thread's own checks
// find them here without taking the table's lock (pages drawn on many threads at once ask
// for every object of every record).
// The flag: deleted while a context still held it. Only threads that have had private
// contexts look into the map, and none once it is gone (a destructor at thread or process
// exit may still ask about objects: the shared table answers then).
thread_local bool tHasPrivate = false, tPrivateGone = false;
struct PrivateObjects {
  std::unordered_map<const gdi::GdiObject*, bool> Map;
  ~PrivateObjects() { tPrivateGone = true; }
};
thread_local PrivateObjects tPrivate;
std::unordered_map<const gdi::GdiObject*, bool>* Private() {
  return tHasPrivate && !tPrivateGone ? &tPrivate.Map : nullptr;
}
// Of those, deleted and not yet released.
thread_local std::size_t tPrivatePending = 0;
}  // namespace

namespace gdi {
class GdiObjectTable {
 public:
  static GdiObjectTable& Instance() {
    // Never destroyed: the screen context and other statics may still hold stock objects at exit.
    static GdiObjectTable* table = new GdiObjectTable;
    return *table;
  }

  HGDIOBJ Add(std::unique_ptr<GdiObject> object) {
    object->FOwner = detail::CurrentGroup();
    if (object->FOwner != std::thread::id() && !tPrivateGone) {
      tHasPrivate = true;
      tPrivate.Map.emplace(object.get(), false);
    }
    std::lock_guard<std::mutex> lock(FLock);
    GdiObject* h = object.get();
    FObjects.emplace(h, Entry{std::move(object), false});
    return h;
  }

  HGDIOBJ AddStock(std::unique_ptr<GdiObject> object) {
    object->FStock = true;
    GdiObject* o = object.get();
    const HGDIOBJ h = Add(std::move(object));
    o->FOwner = std::thread::id();  // shared by every context, whoever made it first
    if (auto* p = Private()) p->erase(o);
    return h;
  }

  // Live handle of the given type (0 = any), deleted-but-held ones included: drawing with a
  // context that still holds one must keep working.
  bool IsValid(HGDIOBJ h, DWORD type) {
    if (auto* p = Private(); p && p->count(h) != 0) return type == 0 || h->Type() == type;
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FObjects.find(h);
    return it != FObjects.end() && (type == 0 || it->second.Object->Type() == type);
  }

  // Live and not deleted: may be selected into a context.
  bool IsSelectable(HGDIOBJ h) {
    if (auto* p = Private())
      if (auto it = p->find(h); it != p->end()) return !it->second;
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FObjects.find(h);
    return it != FObjects.end() && !it->second.Deleted;
  }

  // False for an unknown or already deleted handle.
  bool Delete(HGDIOBJ h) {
    std::unique_ptr<GdiObject> doomed;
    {
      std::lock_guard<std::mutex> lock(FLock);
      const auto it = FObjects.find(h);
      if (it == FObjects.end() || it->second.Deleted) return false;
      if (it->second.Object->IsStock()) return true;
      // A thread's private objects are its own to delete.
      const std::thread::id owner = it->second.Object->Owner();
      if (owner != std::thread::id() && owner != std::this_thread::get_id()) return false;
      if (detail::IsHeldByAnyContext(h)) {
        it->second.Deleted = true;
        FPending.push_back(h);
        if (owner == std::thread::id()) {
          ++FSharedPending;
        } else {
          if (auto* p = Private()) (*p)[h] = true;
          ++tPrivatePending;
        }
        return true;
      }
      doomed = std::move(it->second.Object);
      if (auto* p = Private()) p->erase(doomed.get());
      FObjects.erase(it);
    }
    return true;
  }

  void ReleaseUnheld() {
    std::vector<std::unique_ptr<GdiObject>> doomed;
    const std::thread::id group = detail::CurrentGroup();
    // Nothing of this group waits (nearly always): no lock.
    if (group == std::thread::id() ? FSharedPending.load() == 0 : tPrivatePending == 0) return;
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FPending.empty()) return;
      for (auto p = FPending.begin(); p != FPending.end();) {
        // Another group's objects are that group's to release: its contexts are not ours to read.
        if ((*p)->Owner() != group || detail::IsHeldByAnyContext(*p)) {
          ++p;
          continue;
        }
        const auto it = FObjects.find(*p);
        if (group == std::thread::id()) {
          --FSharedPending;
        } else {
          if (auto* map = Private()) map->erase(it->second.Object.get());
          --tPrivatePending;
        }
        doomed.push_back(std::move(it->second.Object));
        FObjects.erase(it);
        p = FPending.erase(p);
      }
    }
  }

 private:
  struct Entry {
    std::unique_ptr<GdiObject> Object;
    bool Deleted;
  };
  std::mutex FLock;
  std::unordered_map<const GdiObject*, Entry> FObjects;
  std::vector<HGDIOBJ> FPending;
  std::atomic<std::size_t> FSharedPending{0};  // of FPending, the shared group's
};
}  // namespace gdi

namespace {

gdi::GdiObjectTable& Table() { return gdi::GdiObjectTable::Instance(); }

struct StockObjects {
  HGDIOBJ Objects[DEFAULT_GUI_FONT + 1] = {};
  StockObjects() {
    gdi::GdiObjectTable& t = Table();
    const auto brush = [&](int index, UINT style, COLORREF color) {
      Objects[index] = t.AddStock(std::make_unique<gdi::GdiBrush>(LOGBRUSH{style, color, 0}));
    };
    const auto pen = [&](int index, UINT style, COLORREF color) {
      Objects[index] = t.AddStock(std::make_unique<gdi::GdiPen>(LOGPEN{style, {0, 0}, color}));
    };
    brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
    brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
    brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
    brush(NULL_BRUSH, BS_NULL, 0);
    pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
    pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
    pen(NULL_PEN, PS_NULL, 0);
    // Empty face and height 0: the text code resolves them to the system's default face/size.
    LOGFONTW system;
    Objects[SYSTEM_FONT] = t.AddStock(std::make_unique<gdi::GdiFont>(system));
    LOGFONTW gui;
    gui.lfHeight = -12;  // 9 pt at 96 dpi
    Objects[DEFAULT_GUI_FONT] = t.AddStock(std::make_unique<gdi::GdiFont>(gui));
  }
};

const StockObjects& Stock() {
  static const StockObjects* stock = new StockObjects;
  return *stock;
}

bool ValidHatch(std::uintptr_t hatch) { return hatch <= static_cast<std::uintptr_t>(HS_DIAGCROSS); }

}  // namespace

bool IsValidGdiObject(HGDIOBJ h, DWORD type) {
  if (h == nullptr) return false;
  // The stock objects are valid before anyone asked for one, and never go away.
  for (HGDIOBJ o : Stock().Objects)
    if (o == h) return type == 0 || h->Type() == type;
  return Table().IsValid(h, type);
}

bool SameLogFont(const LOGFONTW& a, const LOGFONTW& b) {
  if (a.lfHeight != b.lfHeight || a.lfWidth != b.lfWidth || a.lfEscapement != b.lfEscapement ||
      a.lfOrientation != b.lfOrientation || a.lfWeight != b.lfWeight || a.lfItalic != b.lfItalic ||
      a.lfUnderline != b.lfUnderline || a.lfStrikeOut != b.lfStrikeOut || a.lfCharSet != b.lfCharSet ||
      a.lfOutPrecision != b.lfOutPrecision || a.lfClipPrecision != b.lfClipPrecision ||
      a.lfQuality != b.lfQuality || a.lfPitchAndFamily != b.lfPitchAndFamily)
    return false;
  for (int i = 0; i < LF_FACESIZE; ++i) {
    if (a.lfFaceName[i] != b.lfFaceName[i]) return false;
    if (a.lfFaceName[i] == 0) break;
  }
  return true;
}

namespace detail {

void SelectDefaultObjects(gdi::DcState& s) {
  const StockObjects& st = Stock();
  s.Pen = static_cast<HPEN>(st.Objects[BLACK_PEN]);
  s.Brush = static_cast<HBRUSH>(st.Objects[WHITE_BRUSH]);
  s.Font = static_cast<HFONT>(st.Objects[SYSTEM_FONT]);
}

void ReleaseUnheldObjects() { Table().ReleaseUnheld(); }

}  // namespace detail

HPEN CreatePenIndirect(const LOGPEN* log) {
  if (log == nullptr) return nullptr;
  LOGPEN pen = *log;
  if ((pen.lopnStyle & PS_STYLE_MASK) > PS_INSIDEFRAME) return nullptr;
  pen.lopnStyle &= PS_STYLE_MASK;
  pen.lopnWidth.X = pen.lopnWidth.X < 0 ? (pen.lopnWidth.X == INT32_MIN ? INT32_MAX : -pen.lopnWidth.X)
                                        : pen.lopnWidth.X;
  pen.lopnWidth.Y = 0;
  return static_cast<HPEN>(Table().Add(std::make_unique<gdi::GdiPen>(pen)));
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD count, const DWORD* styles) {
  if (brush == nullptr || count != 0 || styles != nullptr) return nullptr;
  if ((style & ~(PS_TYPE_MASK | PS_STYLE_MASK)) != 0) return nullptr;  // end caps and joins: not kept
  const DWORD type = style & PS_TYPE_MASK, kind = style & PS_STYLE_MASK;
  if ((type != PS_COSMETIC && type != PS_GEOMETRIC) || kind > PS_INSIDEFRAME) return nullptr;
  if (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL) return nullptr;
  if (type == PS_COSMETIC && width != 1) return nullptr;
  if (width > static_cast<DWORD>(INT32_MAX)) return nullptr;
  const bool geometric = type == PS_GEOMETRIC;
  const LOGPEN pen{brush->lbStyle == BS_NULL ? UINT{PS_NULL} : kind,
                   {geometric ? static_cast<LONG>(width) : 0, 0}, brush->lbColor};
  return static_cast<HPEN>(Table().Add(std::make_unique<gdi::GdiPen>(pen, geometric)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < 0) return nullptr;
  const LOGPEN log{static_cast<UINT>(style), {width, 0}, color};
  return CreatePenIndirect(&log);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* log) {
  if (log == nullptr) return nullptr;
  LOGBRUSH brush = *log;
  switch (brush.lbStyle) {
    case BS_SOLID:
      brush.lbHatch = 0;
      break;
    case BS_NULL:
      brush.lbColor = 0;
      brush.lbHatch = 0;
      break;
    case BS_HATCHED:
      if (!ValidHatch(brush.lbHatch)) return nullptr;
      break;
    default:
      return nullptr;  // pattern and DIB brushes are not used by the system
  }
  return static_cast<HBRUSH>(Table().Add(std::make_unique<gdi::GdiBrush>(brush)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  const LOGBRUSH log{BS_SOLID, color, 0};
  return CreateBrushIndirect(&log);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < 0) return nullptr;
  const LOGBRUSH log{BS_HATCHED, color, static_cast<std::uintptr_t>(hatch)};
  return CreateBrushIndirect(&log);
}

namespace {

// A tile larger than this is no pattern anyone draws with; refused before it is decoded.
constexpr std::int64_t MaxPatternSide = 1024;

std::uint32_t LoadLe(const BYTE* p, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

namespace detail {

HBRUSH CreatePatternBrushChecked(const BITMAPINFO* info, std::size_t infoSize, const void* bits, std::size_t bitsSize,
                                 UINT usage, bool mono) {
  const auto* p = reinterpret_cast<const BYTE*>(info);
  if (p == nullptr || bits == nullptr || infoSize < 12) return nullptr;
  const std::uint32_t headerSize = LoadLe(p, 4);
  if (headerSize > infoSize || (headerSize != 12 && headerSize < 40)) return nullptr;
  const bool core = headerSize == 12;
  const std::int64_t width = core ? static_cast<std::int16_t>(LoadLe(p + 4, 2)) : static_cast<std::int32_t>(LoadLe(p + 4, 4));
  const std::int64_t height = core ? static_cast<std::int16_t>(LoadLe(p + 6, 2)) : static_cast<std::int32_t>(LoadLe(p + 8, 4));
  const unsigned bitCount = LoadLe(p + (core ? 10 : 14), 2);
  if (width <= 0 || width > MaxPatternSide || height == 0 || height < -MaxPatternSide || height > MaxPatternSide) return nullptr;
  // A monochrome bitmap whose table is not colours: its bits under a black and white table.
  std::vector<BYTE> plain;
  if (usage != DIB_RGB_COLORS) {
    if (!mono || bitCount != 1 || core) return nullptr;
    plain.assign(p, p + headerSize);
    std::memset(plain.data() + 32, 0, 4);  // biClrUsed: the full table
    const BYTE table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    plain.insert(plain.end(), std::begin(table), std::end(table));
    info = reinterpret_cast<const BITMAPINFO*>(plain.data());
    infoSize = plain.size();
  }
  gdi::Argb32Image image;
  if (!gdi::DecodeDibToArgb32(info, bits, bitsSize, image, infoSize) || image.Width <= 0 || image.Height <= 0)
    return nullptr;
  auto pattern = std::make_shared<gdi::BrushPattern>();
  pattern->Width = image.Width;
  pattern->Height = image.Height;
  pattern->Mono = mono;
  pattern->Pixels.reserve(image.Pixels.size());
  for (const std::uint32_t v : image.Pixels) {
    // Tiles are opaque: colours taken back from premultiplied ones.
    const std::uint32_t a = v >> 24;
    std::uint32_t rgb = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t c = (v >> shift) & 0xFF;
      rgb |= (a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a)) << shift;
    }
    if (mono) {
      const std::uint32_t luma = (((rgb >> 16) & 0xFF) * 30 + ((rgb >> 8) & 0xFF) * 59 + (rgb & 0xFF) * 11) / 100;
      rgb = luma >= 128 ? 1 : 0;
    }
    pattern->Pixels.push_back(rgb);
  }
  const LOGBRUSH log{mono ? UINT{BS_PATTERN} : UINT{BS_DIBPATTERN}, 0, 0};
  return static_cast<HBRUSH>(Table().Add(std::make_unique<gdi::GdiBrush>(log, std::move(pattern))));
}

}  // namespace detail

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
  if (packedDib == nullptr || usage != DIB_RGB_COLORS) return nullptr;
  // The header's own sizes are trusted, as the platform trusts them.
  detail::DibLayout d;
  const auto* info = static_cast<const BITMAPINFO*>(packedDib);
  if (!detail::GetDibLayout(info, detail::kUnknownSize, detail::kUnknownSize, usage, d)) return nullptr;
  const auto* bits = static_cast<const BYTE*>(packedDib) + d.InfoBytes;
  return detail::CreatePatternBrushChecked(info, d.InfoBytes, bits, d.BitsBytes, usage, false);
}

HFONT CreateFontIndirectW(const LOGFONTW* log) {
  if (log == nullptr) return nullptr;
  LOGFONTW font = *log;
  // At most 31 code units; everything from the first terminator on is cleared, so two
  // fonts with the same face compare equal byte for byte.
  bool ended = false;
  for (int i = 0; i < LF_FACESIZE; ++i) {
    if (i == LF_FACESIZE - 1 || font.lfFaceName[i] == 0) ended = true;
    if (ended) font.lfFaceName[i] = 0;
  }
  return static_cast<HFONT>(Table().Add(std::make_unique<gdi::GdiFont>(font)));
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
  return Stock().Objects[index];
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!IsValidDC(dc) || object == nullptr) return nullptr;
  if (!IsValidGdiObject(object) || !Table().IsSelectable(object)) return nullptr;
  gdi::DcState& s = dc->State();
  HGDIOBJ previous = nullptr;
  switch (object->Type()) {
    case OBJ_PEN:
      previous = s.Pen;
      s.Pen = static_cast<HPEN>(object);
      break;
    case OBJ_BRUSH:
      previous = s.Brush;
      s.Brush = static_cast<HBRUSH>(object);
      break;
    case OBJ_FONT:
      previous = s.Font;
      s.Font = static_cast<HFONT>(object);
      break;
    default:
      return nullptr;
  }
  if (gdi::GdiRecorder* r = dc->Recorder()) r->SelectObject(object);
  // The previous object may have been deleted while selected; the caller gets its handle back
  // only to put it back, which is refused if nothing else holds it by then.
  detail::ReleaseUnheldObjects();
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!IsValidGdiObject(object) || !Table().IsSelectable(object)) return FALSE;
  if (!object->IsStock()) {
    // Recorders drop their slot for the handle before its address can be reused.
    for (gdi::GdiRecorder* r : detail::LiveRecorders()) r->DeleteObject(object);
  }
  return Table().Delete(object) ? TRUE : FALSE;
}

int GetObjectW(HGDIOBJ object, int size, void* buffer) {
  if (!IsValidGdiObject(object)) return 0;
  const void* source = nullptr;
  int bytes = 0;
  switch (object->Type()) {
    case OBJ_PEN:
      source = &static_cast<const gdi::GdiPen*>(object)->Log;
      bytes = static_cast<int>(sizeof(LOGPEN));
      break;
    case OBJ_BRUSH:
      source = &static_cast<const gdi::GdiBrush*>(object)->Log;
      bytes = static_cast<int>(sizeof(LOGBRUSH));
      break;
    case OBJ_FONT:
      source = &static_cast<const gdi::GdiFont*>(object)->Log;
      bytes = static_cast<int>(sizeof(LOGFONTW));
      break;
    default:
      return 0;
  }
  if (buffer == nullptr) return bytes;
  if (size <= 0) return 0;
  const int n = std::min(size, bytes);
  std::memcpy(buffer, source, static_cast<std::size_t>(n));
  return n;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  if (!IsValidDC(dc)) return nullptr;
  const gdi::DcState& s = dc->State();
  switch (type) {
    case OBJ_PEN:
      return s.Pen;
    case OBJ_BRUSH:
      return s.Brush;
    case OBJ_FONT:
      return s.Font;
    default:
      return nullptr;
  }
}

DWORD GetObjectType(HGDIOBJ object) {
  if (!IsValidGdiObject(object)) return 0;
  return object->Type();
}

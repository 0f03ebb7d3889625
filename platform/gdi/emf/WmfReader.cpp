// Old-style metafiles (.wmf): their records are played through the public calls onto a
// recording context, so that what comes out is an enhanced metafile like any other and goes
// through the one player.
//
// The file: an optional placeable header (key 0x9AC6CDD7, the picture's box in logical units
// and the units per inch), the standard header (type, 9 words, version, size), then records
// of a size in 16-bit words, a function number and 16-bit parameters, most of them in reverse
// order (y before x, bottom before top). Objects take the lowest free slot of the table.
// Every read is checked against the record's own size; a damaged record ends the picture
// there, keeping what came before.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/base/TextFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/detail/Dib.h"
#include "platform/gdi/emf/ArcPoints.h"
#include "platform/gdi/emf/EnhMetaFile.h"

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kMaxObjects = 4096;  // far beyond what any writer uses
constexpr BYTE SHIFTJIS_CHARSET = 128;

enum : std::uint16_t {
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107,
  META_RESTOREDC = 0x0127,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DELETEOBJECT = 0x01F0,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B,
  META_SETPIXEL = 0x041F,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_ROUNDRECT = 0x061C,
  META_PATBLT = 0x061D,
  META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41,
  META_STRETCHDIB = 0x0F43,
  META_CREATEPALETTE = 0x00F7,
  META_SELECTPALETTE = 0x0234,
  META_REALIZEPALETTE = 0x0035,
  META_SETPALENTRIES = 0x0037,
  META_ANIMATEPALETTE = 0x0436,
  META_RESIZEPALETTE = 0x0139,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_CREATEPATTERNBRUSH = 0x01F9,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_CREATEREGION = 0x06FF,
  META_SELECTCLIPREGION = 0x012C,
  META_OFFSETCLIPRGN = 0x0220,
  META_FILLREGION = 0x0228,
  META_PAINTREGION = 0x012B,
};

// One record's parameters, read with bounds checks: a read past the end gives 0 and marks the
// record bad.
class Params {
 public:
  Params(const BYTE* p, std::size_t n) : FP(p), FN(n) {}
  std::size_t Size() const { return FN; }
  bool Bad() const { return FBad; }
  std::int16_t I16(std::size_t word) {
    if (2 * word + 2 > FN) return Fail(), 0;
    return static_cast<std::int16_t>(FP[2 * word] | FP[2 * word + 1] << 8);
  }
  std::uint16_t U16(std::size_t word) { return static_cast<std::uint16_t>(I16(word)); }
  std::uint32_t U32(std::size_t word) { return static_cast<std::uint32_t>(U16(word)) | std::uint32_t{U16(word + 1)} << 16; }
  const BYTE* Bytes(std::size_t at, std::size_t n) {
    if (at > FN || n > FN - at) return Fail(), nullptr;
    return FP + at;
  }

 private:
  void Fail() { FBad = true; }
  const BYTE* FP;
  std::size_t FN;
  bool FBad = false;
};

std::uint32_t U32At(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t U16At(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::int16_t I16At(const BYTE* p) { return static_cast<std::int16_t>(U16At(p)); }

// Text of the font's charset: CP932 for Shift-JIS fonts, Latin-1 otherwise; per-byte advances
// joined for the two bytes of a double-byte character.
void AnsiText(const BYTE* s, std::size_t n, BYTE charset, const std::vector<int>& dxBytes, String& text,
                std::vector<int>& dx) {
  for (std::size_t i = 0; i < n;) {
    const BYTE b = s[i];
    const bool lead = charset == SHIFTJIS_CHARSET && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < n;
    const std::size_t len = lead ? 2 : 1;
    String part;
    if (charset == SHIFTJIS_CHARSET)
      part = DecodeUnmarkedText(std::string_view(reinterpret_cast<const char*>(s + i), len));
    else
      part.push_back(static_cast<char16_t>(b));
    if (part.empty()) part.push_back(u'\uFFFD');
    int advance = 0;
    for (std::size_t k = i; k < i + len && k < dxBytes.size(); ++k) advance += dxBytes[k];
    for (std::size_t k = 0; k < part.size(); ++k) {
      text.push_back(part[k]);
      dx.push_back(k == 0 ? advance : 0);
    }
    i += len;
  }
}

class WmfPlayer {
 public:
  WmfPlayer(HDC dc, std::size_t objects)
      : FDC(dc),
        FObjects(std::min(objects, kMaxObjects), nullptr),
        FPalettes(FObjects.size()),
        FRegions(FObjects.size()),
        FRegionMade(FObjects.size(), false) {}
  ~WmfPlayer() {
    SelectObject(FDC, GetStockObject(BLACK_PEN));
    SelectObject(FDC, GetStockObject(WHITE_BRUSH));
    SelectObject(FDC, GetStockObject(SYSTEM_FONT));
    for (HGDIOBJ o : FObjects)
      if (o && o != Placeholder()) DeleteObject(o);
  }
  // False at the end of the records or at a damaged one.
  bool Play(std::uint16_t function, Params& p);

 private:
  static HGDIOBJ Placeholder() { return GetStockObject(NULL_BRUSH); }
  // The slot taken, or none.
  std::size_t Store(HGDIOBJ o) {
    for (std::size_t i = 0; i < FObjects.size(); ++i)
      if (!FObjects[i]) {
        FObjects[i] = o ? o : Placeholder();
        return i;
      }
    if (o) DeleteObject(o);  // a full table: the object is lost, as the platform loses it
    return kNoSlot;
  }
  static constexpr std::size_t kNoSlot = SIZE_MAX;
  // Palettes take a slot of their own kind: entries, no object.
  void StorePalette(Params& p, std::size_t entriesAt, std::size_t count);
  const std::vector<COLORREF>& Palette() const {
    return FPalette < FPalettes.size() && !FPalettes[FPalette].empty() ? FPalettes[FPalette] : detail::DefaultPalette();
  }
  // The DIB at byte at of the record: its header block (with colours, palette indexes read
  // through the selected palette) and its bits. False when the record does not hold one.
  bool ReadDib(Params& p, std::size_t at, UINT& usage, std::vector<BYTE>& info, const BYTE*& bits, std::size_t& bitsSize);
  void PatternBrush(Params& p, bool fromBitmap16);
  void Arc(Params& p, std::uint16_t function);
  // Regions take a slot of their own kind too: rectangles in logical units.
  void StoreRegion(Params& p);
  const std::vector<RECT>* Region(std::size_t slot) const {
    return slot < FRegions.size() && FObjects[slot] == Placeholder() && FRegionMade[slot] ? &FRegions[slot] : nullptr;
  }
  // The clip as the operations since it was last replaced, so that it can be moved.
  struct ClipOp {
    std::vector<std::vector<POINT>> Figures;
    int Mode = RGN_AND;
  };
  void Clip(std::vector<std::vector<POINT>> figures, int mode);
  void OffsetClip(int dx, int dy);
  HGDIOBJ At(std::size_t i) const { return i < FObjects.size() ? FObjects[i] : nullptr; }
  void Text(Params& p, int x, int y, UINT options, const RECT* rect, std::size_t at, std::size_t n,
            std::size_t dxAt);
  void Bits(Params& p, DWORD rop, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, std::size_t dibAt,
            UINT usage, bool blitSource);

  HDC FDC;
  std::vector<HGDIOBJ> FObjects;
  std::vector<std::vector<COLORREF>> FPalettes;  // by slot
  std::vector<std::vector<RECT>> FRegions;       // by slot
  std::vector<bool> FRegionMade;
  std::vector<ClipOp> FClip;                     // none: no clip
  std::vector<std::vector<ClipOp>> FSavedClips;
  std::size_t FPalette = kNoSlot;                // the selected one; none: the default palette
  BYTE FCharset = 0;
};

POINT Pt(Params& p, std::size_t word) { return {p.I16(word), p.I16(word + 1)}; }

void WmfPlayer::Text(Params& p, int x, int y, UINT options, const RECT* rect, std::size_t at, std::size_t n,
                     std::size_t dxAt) {
  const BYTE* s = p.Bytes(at, n);
  if (!s) return;
  std::vector<int> dxBytes;
  if (dxAt != 0 && p.Bytes(dxAt, 2 * n))
    for (std::size_t i = 0; i < n; ++i) dxBytes.push_back(I16At(p.Bytes(dxAt + 2 * i, 2)));
  String text;
  std::vector<int> dx;
  AnsiText(s, n, FCharset, dxBytes, text, dx);
  ExtTextOutW(FDC, x, y, options, rect, text.data(), static_cast<UINT>(text.size()), dxBytes.empty() ? nullptr : dx.data());
}

bool WmfPlayer::ReadDib(Params& p, std::size_t at, UINT& usage, std::vector<BYTE>& info, const BYTE*& bits,
                        std::size_t& bitsSize) {
  const BYTE* h = p.Bytes(at, 40);
  if (!h) return false;
  const std::uint32_t headerSize = U32At(h);
  const std::uint16_t bitCount = U16At(h + 14);
  std::uint32_t colors = U32At(h + 32);
  const std::uint32_t compression = U32At(h + 16);
  if (headerSize < 40 || headerSize > p.Size() - at) return false;
  if (colors == 0 && bitCount <= 8) colors = 1u << bitCount;
  if (colors > 256) return false;
  std::size_t table = static_cast<std::size_t>(colors) * (usage == DIB_PAL_COLORS ? 2 : 4);
  if (compression == 3 /* BI_BITFIELDS */ && headerSize == 40) table = 12;
  const std::size_t size = headerSize + table;
  if (size > p.Size() - at) return false;
  bits = p.Bytes(at + size, p.Size() - at - size);
  if (!bits) return false;
  bitsSize = p.Size() - at - size;
  if (usage == DIB_PAL_COLORS) {
    if (!detail::PaletteIndexesToColors(h, size, Palette(), info)) return false;
    usage = DIB_RGB_COLORS;
  } else {
    info.assign(h, h + size);
  }
  return true;
}

void WmfPlayer::Bits(Params& p, DWORD rop, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                     std::size_t dibAt, UINT usage, bool blitSource) {
  if (dibAt >= p.Size()) {
    if (!blitSource) return;
    PatBlt(FDC, xd, yd, wd, hd, rop);  // a blit without a bitmap: a pattern operation
    return;
  }
  std::vector<BYTE> info;
  const BYTE* bits = nullptr;
  std::size_t bitsSize = 0;
  if (!ReadDib(p, dibAt, usage, info, bits, bitsSize)) return;
  // A blit counts its source from the bitmap's top row, StretchDIBits from its bottom row.
  const std::int32_t height = static_cast<std::int32_t>(U32At(info.data() + 8));
  if (blitSource && height > 0) ys = height - ys - hs;
  // The sizes go along: the header is checked against what the record holds.
  detail::StretchDIBitsChecked(FDC, xd, yd, wd, hd, xs, ys, ws, hs, bits, bitsSize,
                               reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(), usage, rop);
}

void WmfPlayer::StorePalette(Params& p, std::size_t entriesAt, std::size_t count) {
  std::vector<COLORREF> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const BYTE* e = p.Bytes(entriesAt + 4 * i, 4);
    if (!e) break;
    entries.push_back(RGB(e[0], e[1], e[2]));
  }
  const std::size_t slot = Store(nullptr);
  if (slot != kNoSlot) FPalettes[slot] = std::move(entries);
}

// ARC, PIE, CHORD: the end point, the start point, then the box (bottom, right, top, left),
// counter-clockwise; lines and polygons through the ellipse's points.
void WmfPlayer::Arc(Params& p, std::uint16_t function) {
  const POINT end{p.I16(1), p.I16(0)}, start{p.I16(3), p.I16(2)};
  const RECT box{p.I16(7), p.I16(6), p.I16(5), p.I16(4)};
  if (p.Bad()) return;
  std::vector<POINT> pts = emf::ArcPoints(box, start, end, false);
  if (pts.size() < 2) return;
  if (function == META_ARC) {
    Polyline(FDC, pts.data(), static_cast<int>(pts.size()));
    return;
  }
  if (function == META_PIE) pts.push_back({(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2});
  Polygon(FDC, pts.data(), static_cast<int>(pts.size()));
}

// CREATEREGION: a header (chain, type, object count, size, scan count, largest scan, box), then
// scans of a count of x values, top, bottom, the runs (left, right) and the count again.
void WmfPlayer::StoreRegion(Params& p) {
  std::vector<RECT> rects;
  const std::size_t scans = p.U16(5);
  std::size_t at = 11;  // words
  for (std::size_t i = 0; i < scans && !p.Bad(); ++i) {
    const std::size_t xs = p.U16(at);
    const int top = p.I16(at + 1), bottom = p.I16(at + 2);
    for (std::size_t k = 0; k + 1 < xs && !p.Bad(); k += 2) {
      const int left = p.I16(at + 3 + k), right = p.I16(at + 4 + k);
      if (left < right && top < bottom) rects.push_back({left, top, right, bottom});
    }
    at += 3 + xs + 1;
  }
  const std::size_t slot = Store(nullptr);
  if (slot == kNoSlot) return;
  FRegions[slot] = std::move(rects);
  FRegionMade[slot] = true;
}

void ApplyClip(HDC dc, const std::vector<std::vector<POINT>>& figures, int mode) {
  // One rectangle narrowing the clip: a clip rectangle.
  if (mode == RGN_AND && figures.size() == 1 && figures[0].size() == 4)
    IntersectClipRect(dc, figures[0][0].X, figures[0][0].Y, figures[0][2].X, figures[0][2].Y);
  else
    SelectClipPolygons(dc, figures, ALTERNATE, mode);
}

void WmfPlayer::Clip(std::vector<std::vector<POINT>> figures, int mode) {
  if (mode == RGN_COPY) FClip.clear();
  ApplyClip(FDC, figures, mode);
  FClip.push_back({std::move(figures), mode});
}

void WmfPlayer::OffsetClip(int dx, int dy) {
  // No clip: nothing to move. A clip of very many steps (no writer makes one) stays put
  // rather than be made again at every move.
  if (FClip.empty() || FClip.size() > 256) return;
  SelectClipRgn(FDC, nullptr);
  for (ClipOp& op : FClip) {
    for (auto& f : op.Figures)
      for (POINT& pt : f) pt = {pt.X + dx, pt.Y + dy};
    ApplyClip(FDC, op.Figures, op.Mode);
  }
}

std::vector<std::vector<POINT>> Boxes(const std::vector<RECT>& rects) {
  std::vector<std::vector<POINT>> out;
  for (const RECT& r : rects) out.push_back({{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}});
  return out;
}

// DIBCREATEPATTERNBRUSH: style, colour usage, a DIB; BS_PATTERN takes the bitmap's bits as a
// monochrome one's. CREATEPATTERNBRUSH: an old device bitmap (type, width, height, bytes a row,
// planes, bits a pixel, a pointer), 18 bytes unused, its rows top first; monochrome ones only.
void WmfPlayer::PatternBrush(Params& p, bool fromBitmap16) {
  HBRUSH made = nullptr;
  if (fromBitmap16) {
    const int width = p.I16(1), height = p.I16(2), rowBytes = p.I16(3);
    const BYTE* planesAndBits = p.Bytes(8, 2);
    if (planesAndBits && planesAndBits[0] == 1 && planesAndBits[1] == 1 && width > 0 && height > 0 && rowBytes > 0 &&
        width <= 8 * rowBytes) {
      const BYTE* rows = p.Bytes(32, static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height));
      if (rows) {
        BITMAPINFOHEADER h;
        h.biWidth = width;
        h.biHeight = -height;
        h.biBitCount = 1;
        std::vector<BYTE> info(sizeof h + 8, 0);
        std::memcpy(info.data(), &h, sizeof h);
        const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
        std::vector<BYTE> bits(stride * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y)
          std::memcpy(bits.data() + stride * static_cast<std::size_t>(y), rows + static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(y),
                      std::min(stride, static_cast<std::size_t>(rowBytes)));
        made = detail::CreatePatternBrushChecked(reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(), bits.data(),
                                                 bits.size(), 2 /* bits as they are */, true);
      }
    }
  } else {
    const UINT style = p.U16(0);
    UINT usage = style == BS_PATTERN ? UINT{DIB_RGB_COLORS} : p.U16(1);
    std::vector<BYTE> info;
    const BYTE* bits = nullptr;
    std::size_t bitsSize = 0;
    if (ReadDib(p, 4, usage, info, bits, bitsSize)) {
      const bool mono = style == BS_PATTERN;
      made = detail::CreatePatternBrushChecked(reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(), bits, bitsSize,
                                               mono ? 2 : usage, mono);
    }
  }
  // A pattern we cannot read: a middle grey.
  Store(made ? made : CreateSolidBrush(RGB(128, 128, 128)));
}

bool WmfPlayer::Play(std::uint16_t function, Params& p) {
  switch (function) {
    case META_EOF: return false;
    case META_SAVEDC:
      if (SaveDC(FDC)) FSavedClips.push_back(FClip);
      break;
    case META_RESTOREDC: {
      const int level = p.I16(0);
      if (level < 0 && static_cast<std::size_t>(-static_cast<std::int64_t>(level)) <= FSavedClips.size() &&
          RestoreDC(FDC, level)) {
        const std::size_t keep = FSavedClips.size() - static_cast<std::size_t>(-static_cast<std::int64_t>(level));
        FClip = std::move(FSavedClips[keep]);
        FSavedClips.resize(keep);
      }
      break;
    }
    case META_SETBKMODE: SetBkMode(FDC, p.U16(0)); break;
    // The picture's box is mapped onto its frame: only the window records say more.
    case META_SETMAPMODE: break;
    case META_SETROP2: SetROP2(FDC, p.U16(0)); break;
    case META_SETPOLYFILLMODE: SetPolyFillMode(FDC, p.U16(0)); break;
    case META_SETSTRETCHBLTMODE: SetStretchBltMode(FDC, p.U16(0)); break;
    case META_SETTEXTALIGN: SetTextAlign(FDC, p.U16(0)); break;
    case META_SETBKCOLOR: SetBkColor(FDC, p.U32(0) & 0x00FFFFFF); break;
    case META_SETTEXTCOLOR: SetTextColor(FDC, p.U32(0) & 0x00FFFFFF); break;
    case META_SETWINDOWORG: SetWindowOrgEx(FDC, p.I16(1), p.I16(0), nullptr); break;
    case META_SETWINDOWEXT: {
      const int x = p.I16(1), y = p.I16(0);
      if (x != 0 && y != 0 && !p.Bad()) SetWindowExtEx(FDC, x, y, nullptr);
      break;
    }
    case META_MOVETO: MoveToEx(FDC, p.I16(1), p.I16(0), nullptr); break;
    case META_LINETO: LineTo(FDC, p.I16(1), p.I16(0)); break;
    case META_RECTANGLE: Rectangle(FDC, p.I16(3), p.I16(2), p.I16(1), p.I16(0)); break;
    case META_ELLIPSE: Ellipse(FDC, p.I16(3), p.I16(2), p.I16(1), p.I16(0)); break;
    case META_ROUNDRECT: RoundRect(FDC, p.I16(5), p.I16(4), p.I16(3), p.I16(2), p.I16(1), p.I16(0)); break;
    case META_SETPIXEL: {
      HBRUSH b = CreateSolidBrush(p.U32(0) & 0x00FFFFFF);
      const POINT at{p.I16(3), p.I16(2)};
      const RECT r{at.X, at.Y, at.X + 1, at.Y + 1};
      if (!p.Bad()) FillRect(FDC, &r, b);
      DeleteObject(b);
      break;
    }
    case META_INTERSECTCLIPRECT:
    case META_EXCLUDECLIPRECT: {
      const int l = p.I16(3), t = p.I16(2), r = p.I16(1), b = p.I16(0);
      if (!p.Bad()) Clip(Boxes({RECT{l, t, r, b}}), function == META_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF);
      break;
    }
    case META_SELECTCLIPREGION:
      if (const std::vector<RECT>* rgn = Region(p.U16(0))) Clip(Boxes(*rgn), RGN_COPY);
      break;
    case META_OFFSETCLIPRGN: OffsetClip(p.I16(1), p.I16(0)); break;
    case META_FILLREGION:
    case META_PAINTREGION: {
      const std::vector<RECT>* rgn = Region(p.U16(0));
      HGDIOBJ brush = function == META_FILLREGION ? At(p.U16(1)) : GetCurrentObject(FDC, OBJ_BRUSH);
      if (!rgn || !brush || GetObjectType(brush) != OBJ_BRUSH || p.Bad()) break;
      for (const RECT& r : *rgn) FillRect(FDC, &r, static_cast<HBRUSH>(brush));
      break;
    }
    case META_ARC:
    case META_PIE:
    case META_CHORD: Arc(p, function); break;
    case META_POLYGON:
    case META_POLYLINE: {
      const std::size_t n = p.U16(0);
      std::vector<POINT> pts;
      for (std::size_t i = 0; i < n && !p.Bad(); ++i) pts.push_back(Pt(p, 1 + 2 * i));
      if (p.Bad()) return false;
      if (function == META_POLYGON)
        Polygon(FDC, pts.data(), static_cast<int>(pts.size()));
      else
        Polyline(FDC, pts.data(), static_cast<int>(pts.size()));
      break;
    }
    case META_POLYPOLYGON: {
      // Filled as one (holes by the fill mode), then outlined each.
      const std::size_t polys = p.U16(0);
      std::size_t at = 1 + polys;
      std::vector<std::vector<POINT>> all;
      for (std::size_t k = 0; k < polys && !p.Bad(); ++k) {
        const std::size_t n = p.U16(1 + k);
        auto& poly = all.emplace_back();
        for (std::size_t i = 0; i < n && !p.Bad(); ++i, at += 2) poly.push_back(Pt(p, at));
      }
      if (p.Bad()) return false;
      std::vector<POINT> joined;
      for (const auto& poly : all) {
        if (poly.size() < 3) continue;
        joined.insert(joined.end(), poly.begin(), poly.end());
        joined.push_back(poly.front());
        if (&poly != &all.front() && !joined.empty()) joined.push_back(joined.front());
      }
      HGDIOBJ pen = SelectObject(FDC, GetStockObject(NULL_PEN));
      if (joined.size() >= 3) Polygon(FDC, joined.data(), static_cast<int>(joined.size()));
      SelectObject(FDC, pen);
      HGDIOBJ brush = SelectObject(FDC, GetStockObject(NULL_BRUSH));
      for (const auto& poly : all)
        if (poly.size() >= 2) Polygon(FDC, poly.data(), static_cast<int>(poly.size()));
      SelectObject(FDC, brush);
      break;
    }
    case META_TEXTOUT: {
      const std::size_t n = p.U16(0);
      const std::size_t words = (n + 1) / 2;
      const int y = p.I16(1 + words), x = p.I16(2 + words);
      if (p.Bad()) return false;
      Text(p, x, y, 0, nullptr, 2, n, 0);
      break;
    }
    case META_EXTTEXTOUT: {
      const int y = p.I16(0), x = p.I16(1);
      const std::size_t n = static_cast<std::uint16_t>(p.I16(2));
      const UINT options = p.U16(3);
      if (p.Bad()) return false;
      std::size_t at = 8;
      RECT rect{};
      const bool withRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
      if (withRect) {
        rect = {p.I16(4), p.I16(5), p.I16(6), p.I16(7)};
        at = 16;
      }
      const std::size_t dxAt = at + (n + 1) / 2 * 2;
      Text(p, x, y, options & (ETO_OPAQUE | ETO_CLIPPED), withRect ? &rect : nullptr, at, n,
           dxAt + 2 * n <= p.Size() ? dxAt : 0);
      break;
    }
    case META_PATBLT:
      PatBlt(FDC, p.I16(5), p.I16(4), p.I16(3), p.I16(2), p.U32(0));
      break;
    case META_DIBBITBLT: {
      // Without a bitmap the record is three words shorter: no source position's partner.
      const DWORD rop = p.U32(0);
      if (p.Size() == 18) {
        Bits(p, rop, p.I16(8), p.I16(7), p.I16(6), p.I16(5), 0, 0, 0, 0, p.Size(), DIB_RGB_COLORS, true);
        break;
      }
      const int ys = p.I16(2), xs = p.I16(3), h = p.I16(4), w = p.I16(5), yd = p.I16(6), xd = p.I16(7);
      Bits(p, rop, xd, yd, w, h, xs, ys, w, h, 16, DIB_RGB_COLORS, true);
      break;
    }
    case META_DIBSTRETCHBLT: {
      const DWORD rop = p.U32(0);
      if (p.Size() == 22) {
        Bits(p, rop, p.I16(10), p.I16(9), p.I16(8), p.I16(7), 0, 0, 0, 0, p.Size(), DIB_RGB_COLORS, true);
        break;
      }
      const int hs = p.I16(2), ws = p.I16(3), ys = p.I16(4), xs = p.I16(5);
      const int hd = p.I16(6), wd = p.I16(7), yd = p.I16(8), xd = p.I16(9);
      Bits(p, rop, xd, yd, wd, hd, xs, ys, ws, hs, 20, DIB_RGB_COLORS, true);
      break;
    }
    case META_STRETCHDIB: {
      const DWORD rop = p.U32(0);
      const UINT usage = p.U16(2);
      const int hs = p.I16(3), ws = p.I16(4), ys = p.I16(5), xs = p.I16(6);
      const int hd = p.I16(7), wd = p.I16(8), yd = p.I16(9), xd = p.I16(10);
      if (!p.Bad()) Bits(p, rop, xd, yd, wd, hd, xs, ys, ws, hs, 22, usage, false);
      break;
    }
    case META_SELECTOBJECT:
      if (HGDIOBJ o = At(p.U16(0)); o && o != Placeholder()) SelectObject(FDC, o);
      break;
    case META_DELETEOBJECT: {
      const std::size_t i = p.U16(0);
      if (i < FObjects.size() && FObjects[i]) {
        HGDIOBJ o = FObjects[i];
        FObjects[i] = nullptr;
        FPalettes[i].clear();
        FRegions[i].clear();
        FRegionMade[i] = false;
        if (FPalette == i) FPalette = kNoSlot;
        if (o == Placeholder()) break;
        // Not while selected: the stock one takes its place first.
        if (GetCurrentObject(FDC, OBJ_PEN) == o) SelectObject(FDC, GetStockObject(BLACK_PEN));
        if (GetCurrentObject(FDC, OBJ_BRUSH) == o) SelectObject(FDC, GetStockObject(WHITE_BRUSH));
        if (GetCurrentObject(FDC, OBJ_FONT) == o) SelectObject(FDC, GetStockObject(SYSTEM_FONT));
        DeleteObject(o);
      }
      break;
    }
    case META_CREATEPENINDIRECT: {
      const UINT style = p.U16(0) & 0x0F;
      const int width = p.I16(1);
      const COLORREF color = p.U32(3) & 0x00FFFFFF;
      if (p.Bad()) return false;
      Store(CreatePen(style <= PS_INSIDEFRAME ? static_cast<int>(style) : static_cast<int>(PS_SOLID), std::max(0, width), color));
      break;
    }
    case META_CREATEBRUSHINDIRECT: {
      const UINT style = p.U16(0);
      const COLORREF color = p.U32(1) & 0x00FFFFFF;
      const int hatch = p.I16(3);
      if (p.Bad()) return false;
      LOGBRUSH lb{BS_SOLID, color, 0};
      if (style == BS_NULL) lb.lbStyle = BS_NULL;
      if (style == BS_HATCHED && hatch >= HS_HORIZONTAL && hatch <= HS_DIAGCROSS) lb.lbStyle = BS_HATCHED, lb.lbHatch = static_cast<std::uintptr_t>(hatch);
      Store(CreateBrushIndirect(&lb));
      break;
    }
    case META_CREATEFONTINDIRECT: {
      LOGFONTW lf{};
      lf.lfHeight = p.I16(0);
      lf.lfWidth = p.I16(1);
      lf.lfEscapement = p.I16(2);
      lf.lfOrientation = p.I16(3);
      lf.lfWeight = p.I16(4);
      const BYTE* b = p.Bytes(10, 8);
      if (p.Bad() || !b) return false;
      lf.lfItalic = b[0], lf.lfUnderline = b[1], lf.lfStrikeOut = b[2], lf.lfCharSet = b[3];
      lf.lfOutPrecision = b[4], lf.lfClipPrecision = b[5], lf.lfQuality = b[6], lf.lfPitchAndFamily = b[7];
      const std::size_t faceBytes = std::min<std::size_t>(32, p.Size() - 18);
      const BYTE* face = p.Bytes(18, faceBytes);
      std::size_t len = 0;
      while (face && len < faceBytes && face[len]) ++len;
      String name;
      std::vector<int> unused;
      if (face) AnsiText(face, len, lf.lfCharSet, {}, name, unused);
      name.resize(std::min<std::size_t>(name.size(), 31));
      std::copy(name.begin(), name.end(), lf.lfFaceName);
      HFONT f = CreateFontIndirectW(&lf);
      Store(f);
      break;
    }
    case META_DIBCREATEPATTERNBRUSH: PatternBrush(p, false); break;
    case META_CREATEPATTERNBRUSH: PatternBrush(p, true); break;
    // Palettes: version, entry count, entries of red, green, blue and flags.
    case META_CREATEPALETTE: StorePalette(p, 4, p.U16(1)); break;
    case META_SELECTPALETTE: {
      const std::size_t i = p.U16(0);
      if (i < FObjects.size() && FObjects[i] == Placeholder() && !FPalettes[i].empty()) FPalette = i;
      break;
    }
    case META_REALIZEPALETTE: break;  // bitmaps index the selected palette as it stands
    case META_SETPALENTRIES:
    case META_ANIMATEPALETTE:
      if (FPalette != kNoSlot) {
        const std::size_t start = p.U16(0), count = p.U16(1);
        std::vector<COLORREF>& pal = FPalettes[FPalette];
        for (std::size_t i = 0; i < count && start + i < pal.size(); ++i) {
          const BYTE* e = p.Bytes(4 + 4 * i, 4);
          if (!e) break;
          pal[start + i] = RGB(e[0], e[1], e[2]);
        }
      }
      break;
    case META_RESIZEPALETTE:
      if (FPalette != kNoSlot && p.U16(0) > 0) FPalettes[FPalette].resize(p.U16(0), RGB(0, 0, 0));
      break;
    case META_CREATEREGION: StoreRegion(p); break;
    default:
      break;  // escapes and the rest: not drawn
  }
  // A selected font's charset decides how later text is read.
  if (function == META_SELECTOBJECT) {
    HGDIOBJ o = At(p.U16(0));
    if (o && GetObjectType(o) == OBJ_FONT) FCharset = static_cast<const gdi::GdiFont*>(o)->Log.lfCharSet;
  }
  return !p.Bad();
}

}  // namespace

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data) {
  if (data == nullptr) throw EInvalidGraphic("Not a metafile");
  std::size_t at = 0;
  // The picture's box in logical units and their size; without the placeable header the
  // window records give the box, at 96 units to the inch.
  int left = 0, top = 0, right = 0, bottom = 0, perInch = 96;
  bool placeable = false;
  if (size >= 22 && U32At(data) == kPlaceableKey) {
    left = I16At(data + 6), top = I16At(data + 8), right = I16At(data + 10), bottom = I16At(data + 12);
    perInch = U16At(data + 14);
    placeable = right != left && bottom != top && perInch > 0;
    at = 22;
  }
  if (size < at + 18) throw EInvalidGraphic("The metafile is damaged: no header");
  const BYTE* h = data + at;
  const std::uint16_t type = U16At(h), words = U16At(h + 2), version = U16At(h + 4);
  if ((type != 1 && type != 2) || words != 9 || (version != 0x0100 && version != 0x0300))
    throw EInvalidGraphic("Not a metafile");
  const std::size_t objects = U16At(h + 10);
  at += 18;

  // Records: [size in words][function][parameters].
  struct Record {
    std::uint16_t Function;
    std::size_t Offset, Bytes;
  };
  std::vector<Record> records;
  bool sawWindowOrg = false, sawWindowExt = false;
  while (at + 6 <= size) {
    const std::uint64_t words32 = U32At(data + at);
    const std::uint16_t function = U16At(data + at + 4);
    if (words32 < 3 || words32 * 2 > size - at) break;
    const std::size_t bytes = static_cast<std::size_t>(words32 * 2);
    records.push_back({function, at + 6, bytes - 6});
    if (function == META_EOF) break;
    if (!placeable && (function == META_SETWINDOWORG || function == META_SETWINDOWEXT) && bytes >= 10) {
      const int y = I16At(data + at + 6), x = I16At(data + at + 8);
      if (function == META_SETWINDOWORG && !sawWindowOrg) left = x, top = y, sawWindowOrg = true;
      if (function == META_SETWINDOWEXT && !sawWindowExt && x != 0 && y != 0) right = x, bottom = y, sawWindowExt = true;
    }
    at += bytes;
  }
  if (!placeable) {
    if (!sawWindowExt) right = 1000, bottom = 1000;  // nothing says: a box of 1000 units
    right += left, bottom += top;
  }
  const double w = std::fabs(static_cast<double>(right) - left), hgt = std::fabs(static_cast<double>(bottom) - top);
  const RECT frame{0, 0, static_cast<LONG>(std::lround(w * 2540 / perInch)), static_cast<LONG>(std::lround(hgt * 2540 / perInch))};
  if (frame.Right <= 0 || frame.Bottom <= 0) throw EInvalidGraphic("The metafile is damaged: no picture box");

  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  if (!dc) throw EInvalidGraphic("Cannot convert the metafile");
  // The box maps onto the frame, in the reference device's pixels.
  const double pxPerMm = GetDeviceCaps(dc, HORZRES) / static_cast<double>(std::max(1, GetDeviceCaps(dc, HORZSIZE)));
  const double pyPerMm = GetDeviceCaps(dc, VERTRES) / static_cast<double>(std::max(1, GetDeviceCaps(dc, VERTSIZE)));
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, left, top, nullptr);
  SetWindowExtEx(dc, right - left, bottom - top, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetViewportExtEx(dc, std::max(1, static_cast<int>(std::lround(frame.Right / 100.0 * pxPerMm))),
                   std::max(1, static_cast<int>(std::lround(frame.Bottom / 100.0 * pyPerMm))), nullptr);
  {
    WmfPlayer player(dc, objects);
    for (const Record& r : records) {
      Params p(data + r.Offset, r.Bytes);
      if (!player.Play(r.Function, p)) break;
    }
  }
  return CloseEnhMetaFile(dc);
}

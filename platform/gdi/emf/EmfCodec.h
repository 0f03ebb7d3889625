#pragma once
// Internal to the metafile code: the visitors that turn the field structs of EmfRecords.h into
// bytes (RecordWriter), back (RecordReader, which trusts nothing it reads) and into text
// (RecordDumper). Little-endian throughout, as the format is.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/emf/EmfRecords.h"

namespace emf {

inline constexpr DWORD StockObjectFlag = 0x80000000u;
inline constexpr DWORD MinRecordSize = 8;

inline DWORD LoadU32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
inline void StoreU32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// A DIB carried in a record (header with colour table, and bits) checked against its own
// header: null when sound, else what is wrong. Sound is not the same as drawable: compressed
// bits are only checked for their stated size, and the player skips what it cannot draw.
const char* DibProblem(const std::vector<BYTE>& bmi, const std::vector<BYTE>& bits);

// Reads one record's fields. Every read is checked against the record's size; an offset array
// must lie inside the record. Failure raises EInvalidGraphic naming the record and the field.
class RecordReader {
 public:
  explicit RecordReader(const RecordView& r) : FRec(r), FLimit(r.Size) {}

  void U32(const char* name, DWORD& v) { v = Get32(name); }
  void I32(const char* name, LONG& v) { v = static_cast<LONG>(Get32(name)); }
  void Color(const char* name, COLORREF& v) { v = Get32(name); }
  void Count(const char* name, DWORD& v) { v = Get32(name); }
  void Handle(const char* name, DWORD& v) {
    v = Get32(name);
    Handles.push_back(v);
  }
  void U16(const char* name, WORD& v) {
    if (!Need(name, 2)) return;
    v = static_cast<WORD>(At(0) | (At(1) << 8));
    FPos += 2;
  }
  void U8(const char* name, BYTE& v) {
    if (!Need(name, 1)) return;
    v = At(0);
    FPos += 1;
  }
  void F32(const char* name, float& v) {
    const DWORD bits = Get32(name);
    std::memcpy(&v, &bits, 4);
  }
  void Point(const char* name, POINT& p) {
    LONG x = p.X, y = p.Y;
    I32(name, x);
    I32(name, y);
    p = {x, y};
  }
  void Size(const char* name, SIZE& s) {
    LONG cx = s.cx, cy = s.cy;
    I32(name, cx);
    I32(name, cy);
    s = {cx, cy};
  }
  void Rect(const char* name, RECT& r) {
    LONG a = r.Left, b = r.Top, c = r.Right, d = r.Bottom;
    I32(name, a); I32(name, b); I32(name, c); I32(name, d);
    r = {a, b, c, d};
  }
  void Xform(const char* name, XFORM& x) {
    F32(name, x.eM11); F32(name, x.eM12); F32(name, x.eM21); F32(name, x.eM22); F32(name, x.eDx); F32(name, x.eDy);
  }
  void FaceName(const char* name, WCHAR (&face)[LF_FACESIZE]) {
    if (!Need(name, 2 * LF_FACESIZE)) return;
    for (int i = 0; i < LF_FACESIZE; ++i) face[i] = static_cast<WCHAR>(At(2 * i) | (At(2 * i + 1) << 8));
    face[LF_FACESIZE - 1] = 0;
    FPos += 2 * LF_FACESIZE;
  }
  void Points16(const char* name, std::vector<POINT>& pts, std::uint64_t n) {
    if (!NeedArray(name, n, 4)) return;
    pts.resize(static_cast<std::size_t>(n));
    for (auto& p : pts) {
      p.X = static_cast<std::int16_t>(At(0) | (At(1) << 8));
      p.Y = static_cast<std::int16_t>(At(2) | (At(3) << 8));
      FPos += 4;
    }
  }
  void Points32(const char* name, std::vector<POINT>& pts, std::uint64_t n) {
    if (!NeedArray(name, n, 8)) return;
    pts.resize(static_cast<std::size_t>(n));
    for (auto& p : pts) {
      p.X = static_cast<LONG>(LoadU32(FRec.Data + FPos));
      p.Y = static_cast<LONG>(LoadU32(FRec.Data + FPos + 4));
      FPos += 8;
    }
  }
  void Longs(const char* name, std::vector<LONG>& v, std::uint64_t n) {
    if (!NeedArray(name, n, 4)) return;
    v.resize(static_cast<std::size_t>(n));
    for (auto& x : v) {
      x = static_cast<LONG>(LoadU32(FRec.Data + FPos));
      FPos += 4;
    }
  }
  void Bytes(const char* name, std::vector<BYTE>& v, std::uint64_t n) {
    if (!NeedArray(name, n, 1)) return;
    v.assign(FRec.Data + FPos, FRec.Data + FPos + n);
    FPos += static_cast<std::size_t>(n);
  }
  // nPolys, nTotal, nPolys counts, nTotal points; the counts must add up to the total.
  void PolyPoints16(const char* name, std::vector<std::vector<POINT>>& polys) { PolyPoints(name, polys, 4); }
  void PolyPoints32(const char* name, std::vector<std::vector<POINT>>& polys) { PolyPoints(name, polys, 8); }
  void OffChars(const char* name, String& s, std::uint64_t n) {
    const std::size_t off = OffsetFor(name, n, 2);
    s.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<WCHAR>(FRec.Data[off + 2 * i] | (FRec.Data[off + 2 * i + 1] << 8));
  }
  void OffLongs(const char* name, std::vector<LONG>& v, std::uint64_t n) {
    const std::size_t off = OffsetFor(name, n, 4);
    v.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<LONG>(LoadU32(FRec.Data + off + 4 * i));
  }
  // The bitmap must agree with its own header (an absent one, both sizes 0, is no bitmap).
  void Dib(const char* infoName, std::vector<BYTE>& info, const char* bitsName, std::vector<BYTE>& bits) {
    OffBytes(infoName, info);
    OffBytes(bitsName, bits);
    if (info.empty() && bits.empty()) return;
    if (const char* problem = DibProblem(info, bits)) FailBitmap(infoName, problem);
  }
  // A bitmap whose bits may hold only some of its scan lines (SETDIBITSTODEVICE): only the
  // ranges are checked here; the player checks the rows against the record's scan count.
  void ScanDib(const char* infoName, std::vector<BYTE>& info, const char* bitsName, std::vector<BYTE>& bits) {
    OffBytes(infoName, info);
    OffBytes(bitsName, bits);
  }
  void Optional() { FOptional = true; }
  void Reserved(std::size_t n) {
    if (FPos + n <= FLimit) FPos += n;
  }

  // Handle indexes seen, for the caller's check against the header's handle count.
  std::vector<DWORD> Handles;
  // True when the record ended before its optional fields.
  bool Short() const { return FShort; }

 private:
  [[noreturn]] void Fail(const char* name, const char* what) const;
  [[noreturn]] void FailBitmap(const char* name, const char* problem) const;
  void OffBytes(const char* name, std::vector<BYTE>& v) {
    DWORD off = 0, size = 0;
    U32(name, off);
    U32(name, size);
    if (size == 0) {
      v.clear();
      return;
    }
    CheckRange(name, off, size);
    v.assign(FRec.Data + off, FRec.Data + off + size);
  }
  BYTE At(std::size_t i) const { return FRec.Data[FPos + i]; }
  // Fixed fields end where the first offset data begins (other programs put the header's
  // description right after its short form).
  bool Need(const char* name, std::size_t n) {
    if (FShort) return false;
    const std::size_t limit = FOptional ? std::min(FLimit, FDataStart) : FLimit;
    if (FPos + n <= limit) return true;
    if (FOptional) {
      FShort = true;
      return false;
    }
    Fail(name, "the record ends inside this field");
  }
  bool NeedArray(const char* name, std::uint64_t n, std::size_t elem) {
    if (n > (FLimit - FPos) / elem) Fail(name, "the count goes past the end of the record");
    return Need(name, static_cast<std::size_t>(n * elem));
  }
  DWORD Get32(const char* name) {
    if (!Need(name, 4)) return 0;
    const DWORD v = LoadU32(FRec.Data + FPos);
    FPos += 4;
    return v;
  }
  void CheckRange(const char* name, std::uint64_t off, std::uint64_t bytes) {
    if (off < MinRecordSize || off > FRec.Size || bytes > FRec.Size - off)
      Fail(name, "offset data lies outside the record");
    if (off < FDataStart) FDataStart = static_cast<std::size_t>(off);
  }
  std::size_t OffsetFor(const char* name, std::uint64_t n, std::size_t elem) {
    DWORD off = 0;
    U32(name, off);
    if (n == 0) return 0;
    if (n > FRec.Size / elem) Fail(name, "the count goes past the end of the record");
    CheckRange(name, off, n * elem);
    return off;
  }
  void PolyPoints(const char* name, std::vector<std::vector<POINT>>& polys, std::size_t pointSize);

  const RecordView& FRec;
  std::size_t FPos = 8;
  std::size_t FLimit;
  std::size_t FDataStart = SIZE_MAX;
  bool FOptional = false;
  bool FShort = false;
};

// Appends one record to a byte buffer. Offset data goes after the fixed fields, each piece on a
// four-byte boundary, in the order the fields name it.
class RecordWriter {
 public:
  RecordWriter(std::vector<BYTE>& out, DWORD type) : FOut(out), FStart(out.size()) {
    Put32(type);
    Put32(0);
  }
  // Patches offsets and the size; returns the record's size.
  DWORD Finish();

  void U32(const char*, DWORD v) { Put32(v); }
  void I32(const char*, LONG v) { Put32(static_cast<DWORD>(v)); }
  void Color(const char*, COLORREF v) { Put32(v); }
  void Count(const char*, DWORD v) { Put32(v); }
  void Handle(const char*, DWORD v) {
    Put32(v);
    if (!(v & StockObjectFlag) && v + 1 > MaxHandle) MaxHandle = v + 1;
  }
  void U16(const char*, WORD v) {
    FOut.push_back(static_cast<BYTE>(v));
    FOut.push_back(static_cast<BYTE>(v >> 8));
  }
  void U8(const char*, BYTE v) { FOut.push_back(v); }
  void F32(const char*, float v) {
    DWORD bits;
    std::memcpy(&bits, &v, 4);
    Put32(bits);
  }
  void Point(const char*, const POINT& p) { Put32(static_cast<DWORD>(p.X)); Put32(static_cast<DWORD>(p.Y)); }
  void Size(const char*, const SIZE& s) { Put32(static_cast<DWORD>(s.cx)); Put32(static_cast<DWORD>(s.cy)); }
  void Rect(const char*, const RECT& r) {
    Put32(static_cast<DWORD>(r.Left)); Put32(static_cast<DWORD>(r.Top));
    Put32(static_cast<DWORD>(r.Right)); Put32(static_cast<DWORD>(r.Bottom));
  }
  void Xform(const char* n, const XFORM& x) {
    F32(n, x.eM11); F32(n, x.eM12); F32(n, x.eM21); F32(n, x.eM22); F32(n, x.eDx); F32(n, x.eDy);
  }
  void FaceName(const char*, const WCHAR (&face)[LF_FACESIZE]) {
    bool ended = false;
    for (int i = 0; i < LF_FACESIZE; ++i) {
      const WCHAR c = (ended || i == LF_FACESIZE - 1) ? WCHAR(0) : face[i];
      if (c == 0) ended = true;
      U16(nullptr, c);
    }
  }
  void Points16(const char* n, const std::vector<POINT>& pts, std::uint64_t count);
  void Points32(const char* n, const std::vector<POINT>& pts, std::uint64_t count);
  void Longs(const char* n, const std::vector<LONG>& v, std::uint64_t count);
  void Bytes(const char* n, const std::vector<BYTE>& v, std::uint64_t count);
  void PolyPoints16(const char* n, const std::vector<std::vector<POINT>>& polys) { PolyPoints(n, polys, false); }
  void PolyPoints32(const char* n, const std::vector<std::vector<POINT>>& polys) { PolyPoints(n, polys, true); }
  void OffChars(const char* n, const String& s, std::uint64_t count);
  void OffLongs(const char* n, const std::vector<LONG>& v, std::uint64_t count);
  void Dib(const char* infoName, const std::vector<BYTE>& info, const char* bitsName, const std::vector<BYTE>& bits) {
    OffBytes(infoName, info);
    OffBytes(bitsName, bits);
  }
  void ScanDib(const char* infoName, const std::vector<BYTE>& info, const char* bitsName, const std::vector<BYTE>& bits) {
    Dib(infoName, info, bitsName, bits);
  }
  void Optional() {}
  void Reserved(std::size_t n) { FOut.insert(FOut.end(), n, BYTE(0)); }

  DWORD MaxHandle = 0;  // one past the highest object index written

 private:
  void Put32(DWORD v) {
    const std::size_t at = FOut.size();
    FOut.resize(at + 4);
    StoreU32(FOut.data() + at, v);
  }
  void PolyPoints(const char* n, const std::vector<std::vector<POINT>>& polys, bool wide);
  void OffBytes(const char* n, const std::vector<BYTE>& v);
  void Defer(std::vector<BYTE> bytes);  // an offset placeholder was just written
  // The same for bytes of the record being written: the writer lives only while the record
  // does (WriteRecord), so a bitmap's bits are copied once, straight into the output.
  void DeferView(std::span<const BYTE> bytes);

  struct Pending {
    std::size_t OffsetAt;
    std::vector<BYTE> Bytes;
    std::span<const BYTE> View;  // used when Bytes is empty
  };
  std::vector<BYTE>& FOut;
  std::size_t FStart;
  std::vector<Pending> FPending;
};

// Appends " name=value" for every field.
class RecordDumper {
 public:
  explicit RecordDumper(std::string& out) : FOut(out) {}
  void U32(const char* n, DWORD v);
  void I32(const char* n, LONG v);
  void Color(const char* n, COLORREF v);
  void Count(const char*, DWORD) {}  // shown with the array it counts
  void Handle(const char* n, DWORD v);
  void U16(const char* n, WORD v) { U32(n, v); }
  void U8(const char* n, BYTE v) { U32(n, v); }
  void F32(const char* n, float v);
  void Point(const char* n, const POINT& p);
  void Size(const char* n, const SIZE& s);
  void Rect(const char* n, const RECT& r);
  void Xform(const char* n, const XFORM& x);
  void FaceName(const char* n, const WCHAR (&face)[LF_FACESIZE]);
  void Points16(const char* n, const std::vector<POINT>& pts, std::uint64_t) { PointList(n, pts); }
  void Points32(const char* n, const std::vector<POINT>& pts, std::uint64_t) { PointList(n, pts); }
  void Longs(const char* n, const std::vector<LONG>& v, std::uint64_t);
  void Bytes(const char* n, const std::vector<BYTE>& v, std::uint64_t);
  void PolyPoints16(const char* n, const std::vector<std::vector<POINT>>& polys) { PolyList(n, polys); }
  void PolyPoints32(const char* n, const std::vector<std::vector<POINT>>& polys) { PolyList(n, polys); }
  void OffChars(const char* n, const String& s, std::uint64_t);
  void OffLongs(const char* n, const std::vector<LONG>& v, std::uint64_t c) { Longs(n, v, c); }
  void Dib(const char* infoName, const std::vector<BYTE>& info, const char* bitsName, const std::vector<BYTE>& bits) {
    Bytes(infoName, info, info.size());
    Bytes(bitsName, bits, bits.size());
  }
  void ScanDib(const char* infoName, const std::vector<BYTE>& info, const char* bitsName, const std::vector<BYTE>& bits) {
    Dib(infoName, info, bitsName, bits);
  }
  void Optional() {}
  void Reserved(std::size_t) {}

 private:
  void Name(const char* n);
  void PointList(const char* n, const std::vector<POINT>& pts);
  void PolyList(const char* n, const std::vector<std::vector<POINT>>& polys);
  std::string& FOut;
};

// Encodes one record under its own type number; returns its size. maxHandle, if given, is
// raised to one past the highest object index the record names.
template <DWORD T>
DWORD WriteRecord(std::vector<BYTE>& out, const Rec<T>& rec, DWORD* maxHandle = nullptr) {
  RecordWriter w(out, T);
  const_cast<Rec<T>&>(rec).Fields(w);  // Fields is shared with the reader; the writer only reads
  if (maxHandle && w.MaxHandle > *maxHandle) *maxHandle = w.MaxHandle;
  return w.Finish();
}

// Decodes one record into its type; a view of another type raises EInvalidOperation (a
// caller's mistake, not damage).
[[noreturn]] void WrongRecordType(const RecordView& r, DWORD expected);
template <DWORD T>
void ReadRecord(const RecordView& r, Rec<T>& rec, std::vector<DWORD>* handles = nullptr) {
  if (r.Type != T) WrongRecordType(r, T);
  RecordReader rd(r);
  rec.Fields(rd);
  if (handles) handles->insert(handles->end(), rd.Handles.begin(), rd.Handles.end());
}

// "EMR_POLYLINE16 size=44 bounds=..." for one record; unknown types show their number.
std::string DumpRecord(const RecordView& r);

// Rectangles of a region's RGNDATA (as EXTSELECTCLIPRGN carries it); empty when there is none
// or it is malformed.
std::vector<RECT> RegionRects(const std::vector<BYTE>& rgnData, RECT* bound = nullptr);

}  // namespace emf

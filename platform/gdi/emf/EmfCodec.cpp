/*
 * Holds the out-of-line half of the record codec: one field list per record type is walked by a
 * reader, a writer or a dumper, so all three agree on the layout. Reading turns damage into an
 * exception that names the record and field. Writing emits fixed fields at once, leaves zero
 * placeholders for offsets, and queues the data behind them until Finish appends it and patches
 * offsets and size. Dumping decodes a record first and then prints the decoded fields. The record
 * table also supplies the names and the list of known types.
 */
#include "platform/gdi/emf/EmfCodec.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "platform/base/Exceptions.h"
#include "platform/base/String.h"

namespace emf {

// The table macro expands to one case per known record type. An unknown type gives null, so
// callers supply their own text for it.
const char* RecordName(DWORD type) {
  switch (type) {
#define HARBOR_EMF_NAME(name, id, T) \
  case id:                           \
    return Rec<id>::Name;
    HARBOR_EMF_RECORDS(HARBOR_EMF_NAME)
#undef HARBOR_EMF_NAME
    default:
      return nullptr;
  }
}

const std::vector<DWORD>& RecordTypes() {
  static const std::vector<DWORD> types = {
#define HARBOR_EMF_TYPE(name, id, T) id,
      HARBOR_EMF_RECORDS(HARBOR_EMF_TYPE)
#undef HARBOR_EMF_TYPE
  };
  return types;
}

// --- Reader ---

void RecordReader::Fail(const char* name, const char* what) const {
  // A null record name or field name is replaced before formatting, since %s must not receive
  // null. snprintf cuts an overlong message to the buffer.
  const char* rn = RecordName(FRec.Type);
  char buf[256];
  std::snprintf(buf, sizeof buf, "Damaged enhanced metafile: record %zu (%s, type %" PRIu32 ") at byte %zu, field '%s': %s",
                FRec.Index, rn ? rn : "unknown", FRec.Type, FRec.Offset, name ? name : "?", what);
  throw EInvalidGraphic(std::string_view(buf));
}

void RecordReader::FailBitmap(const char* name, const char* problem) const {
  const std::string what = std::string("bitmap ") + problem;
  Fail(name, what.c_str());
}

void WrongRecordType(const RecordView& r, DWORD expected) {
  throw EInvalidOperation("metafile record " + std::to_string(r.Index) + " is type " + std::to_string(r.Type) +
                          ", read as type " + std::to_string(expected));
}

// Reads the layout polygon count, total, one count per polygon, then all points in one run. Counts
// {3, 2} with total 5 give points 0..2 to the first polygon and 3..4 to the second.
void RecordReader::PolyPoints(const char* name, std::vector<std::vector<POINT>>& polys, std::size_t pointSize) {
  DWORD nPolys = 0, total = 0;
  Count(name, nPolys);
  Count(name, total);
  std::vector<LONG> counts;
  Longs(name, counts, nPolys);
  // Counts arrive as signed values but are summed unsigned in 64 bits. Two counts of 0x80000000
  // therefore sum to 2^32 and cannot wrap to 0 and match a total of 0.
  std::uint64_t sum = 0;
  for (LONG c : counts) sum += static_cast<DWORD>(c);
  if (sum != total) Fail(name, "the polygon point counts do not add up to the total");
  std::vector<POINT> pts;
  if (pointSize == 4)
    Points16(name, pts, total);
  else
    Points32(name, pts, total);
  // The sum check above is what keeps every slice inside pts: the last one ends exactly at total.
  polys.assign(counts.size(), {});
  std::size_t at = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const auto n = static_cast<std::size_t>(static_cast<DWORD>(counts[i]));
    polys[i].assign(pts.begin() + static_cast<std::ptrdiff_t>(at), pts.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
}

// --- Writer ---

namespace {
// Raises EInvalidOperation rather than EInvalidGraphic: a count that disagrees with its array is
// the caller's mistake, not a damaged file.
[[noreturn]] void Inconsistent(const char* name) {
  throw EInvalidOperation(std::string("metafile record written with a count that does not match field '") +
                          (name ? name : "?") + "'");
}
void CheckCount(const char* name, std::size_t have, std::uint64_t count) {
  if (have != count) Inconsistent(name);
}
void Append16(std::vector<BYTE>& b, std::uint32_t v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}
void Append32(std::vector<BYTE>& b, std::uint32_t v) {
  const std::size_t at = b.size();
  b.resize(at + 4);
  StoreU32(b.data() + at, v);
}
}  // namespace

// Only the low 16 bits of each coordinate are stored, so 40000 would read back as -25536. Callers
// need coordinates within -32768..32767 here, or a record with 32-bit points.
void RecordWriter::Points16(const char* n, const std::vector<POINT>& pts, std::uint64_t count) {
  CheckCount(n, pts.size(), count);
  for (const POINT& p : pts) {
    U16(n, static_cast<WORD>(static_cast<std::int16_t>(p.X)));
    U16(n, static_cast<WORD>(static_cast<std::int16_t>(p.Y)));
  }
}

void RecordWriter::Points32(const char* n, const std::vector<POINT>& pts, std::uint64_t count) {
  CheckCount(n, pts.size(), count);
  for (const POINT& p : pts) Point(n, p);
}

void RecordWriter::Longs(const char* n, const std::vector<LONG>& v, std::uint64_t count) {
  CheckCount(n, v.size(), count);
  for (LONG x : v) I32(n, x);
}

void RecordWriter::Bytes(const char* n, const std::vector<BYTE>& v, std::uint64_t count) {
  CheckCount(n, v.size(), count);
  // Padding is measured from the record's start, not the buffer's, because the buffer may already
  // hold other data.
  FOut.insert(FOut.end(), v.begin(), v.end());
  while ((FOut.size() - FStart) % 4) FOut.push_back(0);
}

// Both counts are derived from the polygons, so there is nothing to check. Polygons of 3 and 2
// points write 2, 5, 3, 2 and then the five points.
void RecordWriter::PolyPoints(const char* n, const std::vector<std::vector<POINT>>& polys, bool wide) {
  std::size_t total = 0;
  for (const auto& p : polys) total += p.size();
  Put32(static_cast<DWORD>(polys.size()));
  Put32(static_cast<DWORD>(total));
  for (const auto& p : polys) Put32(static_cast<DWORD>(p.size()));
  for (const auto& poly : polys)
    for (const POINT& p : poly) {
      if (wide) {
        Point(n, p);
      } else {
        U16(n, static_cast<WORD>(static_cast<std::int16_t>(p.X)));
        U16(n, static_cast<WORD>(static_cast<std::int16_t>(p.Y)));
      }
    }
}

// Must be called directly after the placeholder is written, as it takes the last four bytes for
// it. An index is kept rather than a pointer because the buffer may reallocate as it grows.
void RecordWriter::Defer(std::vector<BYTE> bytes) {
  FPending.push_back({FOut.size() - 4, std::move(bytes), {}});
}

void RecordWriter::DeferView(std::span<const BYTE> bytes) { FPending.push_back({FOut.size() - 4, {}, bytes}); }

// An empty string keeps offset 0, which the reader accepts without a range check when the count is
// 0.
void RecordWriter::OffChars(const char* n, const String& s, std::uint64_t count) {
  CheckCount(n, s.size(), count);
  Put32(0);
  if (s.empty()) return;
  if constexpr (std::endian::native == std::endian::little) {
    // The file's byte order already: copied once, straight from the record's text.
    DeferView(std::span<const BYTE>(reinterpret_cast<const BYTE*>(s.data()), s.size() * sizeof(WCHAR)));
    return;
  }
  // The converted bytes are local, so they are moved into the queue; a view of them would dangle
  // by the time Finish runs.
  std::vector<BYTE> b;
  for (WCHAR c : s) Append16(b, c);
  Defer(std::move(b));
}

void RecordWriter::OffLongs(const char* n, const std::vector<LONG>& v, std::uint64_t count) {
  CheckCount(n, v.size(), count);
  Put32(0);
  if (v.empty()) return;
  if constexpr (std::endian::native == std::endian::little) {
    DeferView(std::span<const BYTE>(reinterpret_cast<const BYTE*>(v.data()), v.size() * sizeof(LONG)));
    return;
  }
  std::vector<BYTE> b;
  for (LONG x : v) Append32(b, static_cast<DWORD>(x));
  Defer(std::move(b));
}

// The data is queued before the size is written: afterwards the last four bytes would be the size,
// and Finish would overwrite that instead of the offset.
void RecordWriter::OffBytes(const char*, const std::vector<BYTE>& v) {
  Put32(0);
  if (!v.empty()) DeferView(v);
  Put32(static_cast<DWORD>(v.size()));
}

// Call once, after all fields. With 20 bytes written and one 5-byte piece queued, the piece gets
// offset 20 and ends at 25, and padding brings the size to 28.
DWORD RecordWriter::Finish() {
  for (Pending& p : FPending) {
    while ((FOut.size() - FStart) % 4) FOut.push_back(0);
    // OffsetAt is a position in the whole buffer, while the stored offset counts from the record's
    // start. It is taken after padding, so it points at the data itself.
    StoreU32(FOut.data() + p.OffsetAt, static_cast<DWORD>(FOut.size() - FStart));
    // Empty pieces are not queued, so empty Bytes means the piece is a view.
    if (!p.Bytes.empty())
      FOut.insert(FOut.end(), p.Bytes.begin(), p.Bytes.end());
    else
      FOut.insert(FOut.end(), p.View.begin(), p.View.end());
  }
  FPending.clear();
  while ((FOut.size() - FStart) % 4) FOut.push_back(0);
  const auto size = static_cast<DWORD>(FOut.size() - FStart);
  // Fills the size field the constructor left as zero, right after the type.
  StoreU32(FOut.data() + FStart + 4, size);
  return size;
}

// --- Dumper ---

namespace {
__attribute__((format(printf, 2, 3))) void Appendf(std::string& out, const char* fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have had, so it is limited to the 127
  // characters the buffer can hold. Text of unbounded length is appended to the output directly
  // instead.
  if (n > 0) out.append(buf, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}
void Quoted(std::string& out, std::u16string_view s) {
  out += '"';
  for (const char c : StringToUtf8(s)) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative where char is signed,
    // and would be escaped as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      Appendf(out, "\\x%02x", u);
    } else {
      out += c;
    }
  }
  out += '"';
}
}  // namespace

void RecordDumper::Name(const char* n) {
  FOut += ' ';
  FOut += n;
  FOut += '=';
}
void RecordDumper::U32(const char* n, DWORD v) { Name(n); Appendf(FOut, "%" PRIu32, v); }
void RecordDumper::I32(const char* n, LONG v) { Name(n); Appendf(FOut, "%" PRId32, v); }
void RecordDumper::Color(const char* n, COLORREF v) { Name(n); Appendf(FOut, "#%08" PRIx32, v); }
// The top bit marks a stock object: 0x80000007 prints as stock:7.
void RecordDumper::Handle(const char* n, DWORD v) {
  Name(n);
  if (v & StockObjectFlag)
    Appendf(FOut, "stock:%" PRIu32, v & ~StockObjectFlag);
  else
    Appendf(FOut, "%" PRIu32, v);
}
// Nine significant digits are enough to tell any two different floats apart.
void RecordDumper::F32(const char* n, float v) { Name(n); Appendf(FOut, "%.9g", static_cast<double>(v)); }
void RecordDumper::Point(const char* n, const POINT& p) { Name(n); Appendf(FOut, "(%d,%d)", p.X, p.Y); }
void RecordDumper::Size(const char* n, const SIZE& s) { Name(n); Appendf(FOut, "%dx%d", s.cx, s.cy); }
void RecordDumper::Rect(const char* n, const RECT& r) {
  Name(n);
  Appendf(FOut, "(%d,%d,%d,%d)", r.Left, r.Top, r.Right, r.Bottom);
}
void RecordDumper::Xform(const char* n, const XFORM& x) {
  Name(n);
  Appendf(FOut, "[%.9g %.9g %.9g", static_cast<double>(x.eM11), static_cast<double>(x.eM12), static_cast<double>(x.eM21));
  Appendf(FOut, " %.9g %.9g %.9g]", static_cast<double>(x.eM22), static_cast<double>(x.eDx), static_cast<double>(x.eDy));
}
void RecordDumper::FaceName(const char* n, const WCHAR (&face)[LF_FACESIZE]) {
  Name(n);
  // The length is bounded by the array, so a name that fills it without a terminator is still
  // handled.
  std::size_t len = 0;
  while (len < LF_FACESIZE && face[len]) ++len;
  Quoted(FOut, std::u16string_view(face, len));
}
void RecordDumper::Longs(const char* n, const std::vector<LONG>& v, std::uint64_t) {
  Name(n);
  Appendf(FOut, "[%zu]", v.size());
  for (std::size_t i = 0; i < v.size(); ++i) Appendf(FOut, i ? ",%d" : "%d", v[i]);
}
void RecordDumper::Bytes(const char* n, const std::vector<BYTE>& v, std::uint64_t) {
  Name(n);
  Appendf(FOut, "[%zu]", v.size());
  // Enough to tell comments and bitmaps apart; the full bytes make lines unreadable.
  const std::size_t shown = std::min<std::size_t>(v.size(), 16);
  for (std::size_t i = 0; i < shown; ++i) Appendf(FOut, "%02x", v[i]);
  if (shown < v.size()) {
    // The sum covers all bytes, including the 16 shown, and wraps modulo 2^32. It lets dumps
    // differ when long arrays differ only past the shown part.
    std::uint32_t sum = 0;
    for (BYTE b : v) sum = sum * 31 + b;
    Appendf(FOut, "..#%08" PRIx32, sum);
  }
}
void RecordDumper::OffChars(const char* n, const String& s, std::uint64_t) {
  Name(n);
  Quoted(FOut, s);
}
void RecordDumper::PointList(const char* n, const std::vector<POINT>& pts) {
  Name(n);
  Appendf(FOut, "[%zu]", pts.size());
  for (const POINT& p : pts) Appendf(FOut, "(%d,%d)", p.X, p.Y);
}
void RecordDumper::PolyList(const char* n, const std::vector<std::vector<POINT>>& polys) {
  Name(n);
  Appendf(FOut, "[%zu]", polys.size());
  for (const auto& poly : polys) {
    Appendf(FOut, "{%zu}", poly.size());
    for (const POINT& p : poly) Appendf(FOut, "(%d,%d)", p.X, p.Y);
  }
}

std::string DumpRecord(const RecordView& r) {
  std::string line;
  const char* name = RecordName(r.Type);
  if (name)
    line = name;
  else
    Appendf(line, "EMR_UNKNOWN(%" PRIu32 ")", r.Type);
  Appendf(line, " size=%" PRIu32, r.Size);
  WithRecord(r.Type, [&](auto& rec) {
    // The whole record is decoded before any field is printed, so a damaged one raises the
    // reader's exception and no partial line is returned.
    ReadRecord(r, rec);
    RecordDumper d(line);
    rec.Fields(d);
  });
  return line;
}

std::vector<RECT> RegionRects(const std::vector<BYTE>& d, RECT* bound) {
  // RGNDATAHEADER: dwSize, iType (1 = rectangles), nCount, nRgnSize, rcBound; then the rectangles.
  std::vector<RECT> rects;
  // Every early return leaves bound untouched, so callers should test for an empty result before
  // using it.
  if (d.size() < 32) return rects;
  const DWORD headerSize = LoadU32(d.data());
  const DWORD count = LoadU32(d.data() + 8);
  // Dividing the remaining space avoids an overflow that multiplying count by 16 could cause. With
  // 64 bytes and a 32-byte header, at most (64 - 32) / 16 = 2 rectangles are accepted.
  if (headerSize < 32 || headerSize > d.size() || count > (d.size() - headerSize) / 16) return rects;
  auto rectAt = [&](std::size_t at) {
    return RECT{static_cast<LONG>(LoadU32(d.data() + at)), static_cast<LONG>(LoadU32(d.data() + at + 4)),
                static_cast<LONG>(LoadU32(d.data() + at + 8)), static_cast<LONG>(LoadU32(d.data() + at + 12))};
  };
  if (bound) *bound = rectAt(16);
  rects.reserve(count);
  // Rectangles start at the stated header size, which may exceed 32.
  for (DWORD i = 0; i < count; ++i) rects.push_back(rectAt(headerSize + 16 * std::size_t{i}));
  return rects;
}

}  // namespace emf

// The metafile format layer: loading and checking bytes, the handle table, and the calls that
// move metafiles between memory and files.
#include "platform/gdi/emf/EnhMetaFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/emf/EmfCodec.h"

namespace {

constexpr DWORD EmfSignature = 0x464D4520;
constexpr std::size_t MinHeaderSize = 88;
// Page images are a few megabytes; a file far beyond this is not one of ours or anyone's.
constexpr std::size_t MaxFileSize = std::size_t{1} << 30;

// Formats into a fixed buffer, so a message over 239 characters is cut rather than overrun. The
// format attribute lets the compiler check the arguments against the text.
[[noreturn]] __attribute__((format(printf, 1, 2))) void Damaged(const char* fmt, ...) {
  char buf[240];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw EInvalidGraphic(std::string("Damaged enhanced metafile: ") + buf);
}

// Object indexes: 0 is the metafile itself, stock objects carry the high bit.
void CheckHandles(const emf::RecordView& r, const std::vector<DWORD>& handles, DWORD nHandles) {
  // Slots run from 1 to nHandles - 1: a header with 3 slots allows 1 and 2 and refuses 0 and 3.
  for (DWORD ih : handles) {
    if (ih & emf::StockObjectFlag) continue;
    if (ih == 0 || ih >= nHandles)
      Damaged("record %zu (%s) at byte %zu names object %" PRIu32 ", but the header has %" PRIu32 " object slots",
              r.Index, emf::RecordName(r.Type), r.Offset, ih, nHandles);
  }
}

// A static inside a function is built on first use, so the lock exists even for calls made during
// start-up. Hold it for every use of Table().
std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
// The key is the object's own address, which is also the handle given out. The table owns the
// object.
std::unordered_map<const emf::EnhMetaFile*, std::unique_ptr<emf::EnhMetaFile>>& Table() {
  static std::unordered_map<const emf::EnhMetaFile*, std::unique_ptr<emf::EnhMetaFile>> t;
  return t;
}

// Reads up to the terminating zero, so fileName must not be null; callers test that first.
std::string PathOf(const WCHAR* fileName) {
  return StringToUtf8(std::u16string_view(fileName));
}

}  // namespace

// Checks in layers, each relying on the one before: header fields, the chain of record sizes, then
// every record's contents. A failure throws, so no half-checked object exists.
emf::EnhMetaFile::EnhMetaFile(std::vector<BYTE> input) {
  std::vector<BYTE>& bytes = input;
  const std::size_t have = bytes.size();
  if (have > MaxFileSize) Damaged("%zu bytes is larger than any metafile we accept", have);
  // The fixed-offset reads below, up to the four bytes at offset 64, need no further check once
  // this holds.
  if (have < MinHeaderSize) Damaged("%zu bytes is too short for a header", have);
  const BYTE* d = bytes.data();
  const DWORD type = emf::LoadU32(d), headerSize = emf::LoadU32(d + 4);
  if (type != EMR_HEADER) Damaged("the first record is type %" PRIu32 ", not a header", type);
  if (emf::LoadU32(d + 40) != EmfSignature) Damaged("the header's signature is not \" EMF\"");
  if (headerSize < MinHeaderSize || headerSize % 4 || headerSize > have)
    Damaged("the header's size %" PRIu32 " is impossible for a %zu-byte file", headerSize, have);
  const DWORD nBytes = emf::LoadU32(d + 48);
  if (nBytes > have) Damaged("cut short: the header promises %" PRIu32 " bytes, the data has %zu", nBytes, have);
  if (nBytes < headerSize || nBytes % 4) Damaged("the header's byte count %" PRIu32 " is impossible", nBytes);
  bytes.resize(nBytes);  // trailing bytes (padding some programs add) are not part of it
  // Held for as long as the page is: no spare capacity from the writer's growth.
  if (bytes.capacity() > bytes.size()) bytes.shrink_to_fit();
  // Shrinking may have moved the buffer, so the pointer is taken again.
  d = bytes.data();

  // Walk the record sizes first, so that no record is decoded before the whole chain holds.
  std::size_t at = 0;
  bool sawEof = false;
  // At the top of the loop, at is below nBytes and a multiple of 4. A size that is too small is
  // refused, so the walk always moves on; one past the end is refused too, so the walk can only
  // stop exactly at nBytes.
  while (at < nBytes) {
    if (sawEof) Damaged("%zu bytes follow the end-of-file record", nBytes - at);
    if (nBytes - at < emf::MinRecordSize) Damaged("cut short inside the record at byte %zu", at);
    const DWORD t = emf::LoadU32(d + at), size = emf::LoadU32(d + at + 4);
    if (size < emf::MinRecordSize || size % 4)
      Damaged("record %zu at byte %zu has the impossible size %" PRIu32, FRecordCount, at, size);
    if (size > nBytes - at)
      Damaged("record %zu at byte %zu (size %" PRIu32 ") runs past the end at %" PRIu32, FRecordCount, at, size, nBytes);
    if (t == EMR_HEADER && at != 0) Damaged("a second header at byte %zu", at);
    if (t == EMR_EOF) sawEof = true;
    ++FRecordCount;
    at += size;
  }
  if (!sawEof) Damaged("cut short: no end-of-file record");
  // From here Record() and Records() work, as they need FBytes and the final FRecordCount. Moving
  // the vector keeps its buffer, so d stays valid for the read of the description offset below.
  FBytes = std::make_shared<const std::vector<BYTE>>(std::move(bytes));

  emf::Rec<EMR_HEADER> h;
  emf::ReadRecord(Record(0), h);
  if (h.Handles == 0) Damaged("the header has no object slots (at least the metafile's own one is required)");

  std::vector<DWORD> handles;
  for (const emf::RecordView& r : Records()) {
    if (r.Index == 0) continue;
    // The list is reused from record to record; without this, one record's objects would be blamed
    // on the next.
    handles.clear();
    // Reading checks every field, bitmaps against their own headers included.
    emf::WithRecord(r.Type, [&](auto& rec) { emf::ReadRecord(r, rec, &handles); });
    CheckHandles(r, handles, h.Handles);
  }

  FHeader.iType = EMR_HEADER;
  // The file's own header size, which can exceed the 88 bytes that FHeader holds.
  FHeader.nSize = headerSize;
  FHeader.rclBounds = h.Bounds;
  FHeader.rclFrame = h.Frame;
  FHeader.dSignature = h.Signature;
  FHeader.nVersion = h.Version;
  FHeader.nBytes = h.Bytes;
  // Other programs miscount (one office suite leaves out a record); what is there counts.
  FHeader.nRecords = static_cast<DWORD>(FRecordCount);
  FHeader.nHandles = h.Handles;
  FHeader.sReserved = h.Reserved;
  FHeader.nDescription = h.DescriptionChars;
  FHeader.offDescription = emf::LoadU32(d + 64);
  FHeader.nPalEntries = h.PalEntries;
  FHeader.szlDevice = h.Device;
  FHeader.szlMillimeters = h.Millimeters;
  FDescription = h.Description;
}

// Costs one step per record before index. The view points into the shared bytes, so it is good
// only while some handle on them lives.
emf::RecordView emf::EnhMetaFile::Record(std::size_t index) const {
  if (index >= FRecordCount) throw std::out_of_range("metafile record index");
  RecordIterator it = Records().begin();
  for (std::size_t i = 0; i < index; ++i) ++it;
  return *it;
}

emf::EnhMetaFile::RecordIterator::RecordIterator(const BYTE* data, std::size_t end, std::size_t offset,
                                                 std::size_t index)
    : FData(data), FEnd(end) {
  FView.Offset = offset;
  FView.Index = index;
  Load();
}

// Fills the view ahead of any dereference. At the end, Data is null and Size is 0, so a further
// step leaves the offset where it is.
void emf::EnhMetaFile::RecordIterator::Load() {
  if (FView.Offset >= FEnd) {
    FView.Data = nullptr;
    FView.Type = FView.Size = 0;
    return;
  }
  FView.Data = FData + FView.Offset;
  FView.Type = emf::LoadU32(FView.Data);
  FView.Size = emf::LoadU32(FView.Data + 4);
}

emf::EnhMetaFile::RecordIterator& emf::EnhMetaFile::RecordIterator::operator++() {
  // The chain of sizes was checked when the bytes arrived.
  FView.Offset += FView.Size;
  ++FView.Index;
  Load();
  return *this;
}

// Iterators compare by offset alone, and the end sits at the byte count. An 88-byte header and a
// 20-byte end record give offsets 0, 88 and then 108, which equals the end because the sizes were
// checked to add up.
emf::EnhMetaFile::RecordRange emf::EnhMetaFile::Records() const {
  const BYTE* d = FBytes->data();
  const std::size_t n = FBytes->size();
  return {RecordIterator(d, n, 0, 0), RecordIterator(d, n, n, FRecordCount)};
}

std::unique_ptr<emf::EnhMetaFile> emf::EnhMetaFile::Share() const {
  // The default constructor is private, which std::make_unique cannot reach, hence the plain new.
  std::unique_ptr<EnhMetaFile> copy(new EnhMetaFile());
  copy->FBytes = FBytes;
  copy->FRecordCount = FRecordCount;
  copy->FHeader = FHeader;
  copy->FDescription = FDescription;
  return copy;
}

std::size_t emf::EnhMetaFile::HeldBytes() const {
  return sizeof(*this) + FBytes->capacity() + FDescription.capacity() * sizeof(char16_t);
}

HENHMETAFILE emf::RegisterEnhMetaFile(std::unique_ptr<emf::EnhMetaFile> mf) {
  if (!mf) return nullptr;
  std::lock_guard lock(TableMutex());
  // Taken before the move below empties mf.
  emf::EnhMetaFile* h = mf.get();
  Table().emplace(h, std::move(mf));
  return h;
}

// Looks the address up without following it, so a deleted handle can be asked about. The lock ends
// with the call: a caller that goes on to use mf relies on no other thread deleting it meanwhile.
bool emf::IsValidEnhMetaFile(HENHMETAFILE mf) {
  if (!mf) return false;
  std::lock_guard lock(TableMutex());
  return Table().count(mf) != 0;
}

std::string emf::DumpEnhMetaFile(HENHMETAFILE mf) {
  if (!emf::IsValidEnhMetaFile(mf)) return {};
  std::string out;
  for (const emf::RecordView& r : mf->Records()) {
    out += emf::DumpRecord(r);
    out += '\n';
  }
  return out;
}

// --- The platform calls ---

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
  if (!data) return nullptr;
  return emf::RegisterEnhMetaFile(std::make_unique<emf::EnhMetaFile>(std::vector<BYTE>(data, data + size)));
}

UINT GetEnhMetaFileBits(HENHMETAFILE mf, UINT size, BYTE* data) {
  if (!emf::IsValidEnhMetaFile(mf)) return 0;
  const auto& bytes = mf->Bytes();
  // Fits, because the constructor refuses anything above MaxFileSize, 2^30 bytes.
  const auto total = static_cast<UINT>(bytes.size());
  // A null buffer asks for the size, so callers can call once to allocate and again to copy.
  if (!data) return total;
  if (size < total) return 0;
  std::memcpy(data, bytes.data(), total);
  return total;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE mf, UINT size, ENHMETAHEADER* header) {
  if (!emf::IsValidEnhMetaFile(mf)) return 0;
  constexpr auto full = static_cast<UINT>(sizeof(ENHMETAHEADER));
  if (!header) return full;
  const UINT n = size < full ? size : full;
  // Copies the parsed header, not the file's bytes, so nRecords is the count found and may differ
  // from what GetEnhMetaFileBits gives. A smaller size gets just the leading bytes.
  std::memcpy(header, &mf->Header(), n);
  return n;
}

HENHMETAFILE GetEnhMetaFileW(const WCHAR* fileName) {
  if (!fileName) return nullptr;
  std::ifstream in(PathOf(fileName), std::ios::binary);
  if (!in) return nullptr;
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) return nullptr;
  // Tested before the buffer is allocated, so a huge file costs no memory.
  if (static_cast<std::uint64_t>(length) > MaxFileSize)
    Damaged("%lld bytes is larger than any metafile we accept", static_cast<long long>(length));
  in.seekg(0, std::ios::beg);
  std::vector<BYTE> bytes(static_cast<std::size_t>(length));
  // A short read gives nullptr, but an empty file goes on to the constructor, which raises
  // EInvalidGraphic for a missing header.
  if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length)) return nullptr;
  return emf::RegisterEnhMetaFile(std::make_unique<emf::EnhMetaFile>(std::move(bytes)));
}

namespace emf {
void WriteFileBytes(const WCHAR* fileName, const std::vector<BYTE>& bytes) {
  const std::string path = PathOf(fileName);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a late failure such as a full disk shows in the
  // stream state. The destructor would hide it.
  if (out) out.close();
  if (!out) throw EFCreateError("Cannot write the metafile " + path);
}
}  // namespace emf

HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE mf, const WCHAR* fileName) {
  if (!emf::IsValidEnhMetaFile(mf)) return nullptr;
  // Written before the new handle is registered, so a failed write raises without leaving a handle
  // behind. Without a file name the copy is in memory only.
  if (fileName) emf::WriteFileBytes(fileName, mf->Bytes());
  return emf::RegisterEnhMetaFile(mf->Share());
}

BOOL DeleteEnhMetaFile(HENHMETAFILE mf) {
  // Declared before the lock because locals are destroyed in reverse order: the mutex is released
  // first, then the object goes. Its bytes stay if another shared handle holds them.
  std::unique_ptr<emf::EnhMetaFile> owned;  // destroyed outside the lock
  std::lock_guard lock(TableMutex());
  const auto it = Table().find(mf);
  if (it == Table().end()) return 0;
  owned = std::move(it->second);
  Table().erase(it);
  return 1;
}

// --- Helpers ---

namespace emf {

static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(ENHMETAHEADER) == 88, "record layouts");

// Converts the position and the extent separately, so the size in pixels does not depend on where
// the frame starts. With one pixel per 100 frame units, a frame from 50 to 100 gives left 1, width
// 1 and right 2, though 100 alone would convert to 1.
RECT FramePixels(const ENHMETAHEADER& h) {
  const RECT& f = h.rclFrame;
  // MulDiv's rounding (half away from zero), in 64 bits so that odd frames cannot overflow.
  const auto px = [](std::int64_t v, std::int64_t dev, std::int64_t mm) -> std::int64_t {
    if (mm <= 0) return 0;
    // An extent between two 32-bit edges can need 33 bits; holding it to 32 keeps v * dev within
    // 64.
    v = std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX);
    const std::int64_t n = v * dev, den = mm * 100;
    std::int64_t q = n / den;
    const std::int64_t r = n % den;
    // Division drops the fraction towards zero and the remainder takes the sign of n. With den
    // 100, n of 50 gives 1 and -50 gives -1.
    if (2 * (r < 0 ? -r : r) >= den) q += n < 0 ? -1 : 1;
    return q;
  };
  const auto fit = [](std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)); };
  const std::int64_t left = px(f.Left, h.szlDevice.cx, h.szlMillimeters.cx);
  const std::int64_t top = px(f.Top, h.szlDevice.cy, h.szlMillimeters.cy);
  const std::int64_t w = px(std::int64_t{f.Right} - f.Left, h.szlDevice.cx, h.szlMillimeters.cx);
  const std::int64_t ht = px(std::int64_t{f.Bottom} - f.Top, h.szlDevice.cy, h.szlMillimeters.cy);
  return {fit(left), fit(top), fit(left + w), fit(top + ht)};
}

// Returns nullptr for a sound bitmap, otherwise a fixed phrase for the caller's message. The
// header's size is checked first, as the later fields are read straight from its bytes.
const char* DibProblem(const std::vector<BYTE>& bmi, const std::vector<BYTE>& bits) {
  if (bmi.size() < 4) return "header is missing";
  const DWORD headerSize = LoadU32(bmi.data());
  if (headerSize == 12) return bmi.size() < 12 ? "header is cut short" : nullptr;  // old core header
  if (headerSize < 40 || headerSize > bmi.size()) return "header size does not fit the header bytes";
  const BYTE* p = bmi.data();
  const auto width = static_cast<LONG>(LoadU32(p + 4));
  const auto height = static_cast<LONG>(LoadU32(p + 8));
  const WORD bitCount = static_cast<WORD>(p[14] | (p[15] << 8));
  const DWORD compression = LoadU32(p + 16);
  const DWORD sizeImage = LoadU32(p + 20);
  // A negative height means rows stored top first. INT32_MIN is refused because it has no positive
  // counterpart.
  if (width <= 0 || height == 0 || height == INT32_MIN) return "has an impossible size";
  // For other compressions the row length says nothing about the data's length, so only the stated
  // image size is compared.
  if (compression != BI_RGB && compression != BI_BITFIELDS)
    return sizeImage > bits.size() ? "image size is larger than its bits" : nullptr;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return "has an impossible bit count";
  const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, 8 words, 32 bytes.
  // Width and bit count are at least 1 here, so the stride is at least 4 and the division below is
  // defined.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  // Counts the whole rows present: 100 bytes at a stride of 32 hold 3, so heights 3 and -3 pass
  // and 4 does not.
  if (rows > bits.size() / stride) return "bits are fewer than its size needs";
  return nullptr;
}

}  // namespace emf

// The metafile format layer: the record table's codec, loading and checking bytes, the header
// a recording writes, and the calls that move metafiles between memory and files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Rounding.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/emf/EmfCodec.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "tests/gdi/emf/EmfTestUtil.h"

namespace {

using emf::StoreU32;
using emf::LoadU32;

// Fills every field of a record struct with varied values through the same Fields() list the
// codec uses, so that each kind in the table is exercised without a sample per kind.
class Filler {
 public:
  // The standard fixes the sequence mt19937 gives for a seed, so a failure named by its trace can
  // be repeated with the same field values.
  explicit Filler(unsigned seed) : FRng(seed) {}
  void U32(const char*, DWORD& v) { v = static_cast<DWORD>(FRng()); }
  void I32(const char*, LONG& v) { v = static_cast<LONG>(FRng()); }
  void Color(const char*, COLORREF& v) { v = static_cast<DWORD>(FRng()) & 0x00FFFFFF; }
  // Yields 0 to 4, so empty arrays are covered and a counted record stays small.
  void Count(const char*, DWORD& v) { v = static_cast<DWORD>(FRng() % 5); }
  // About one value in three has the high bit set, the format's mark for a stock object. The
  // others are table indices 1 to 4; 0 is left out, since a pen created at index 0 is refused on
  // loading (see the damaged files below).
  void Handle(const char*, DWORD& v) { v = FRng() % 3 == 0 ? (0x80000000u | 7) : 1 + static_cast<DWORD>(FRng() % 4); }
  void U16(const char*, WORD& v) { v = static_cast<WORD>(FRng()); }
  void U8(const char*, BYTE& v) { v = static_cast<BYTE>(FRng()); }
  // Steps of 1/64 from -156.25 to 156.25 are exact in a float. Raw random bits could also give a
  // NaN or an infinity, which this form rules out.
  void F32(const char*, float& v) { v = static_cast<float>(static_cast<int>(FRng() % 20001) - 10000) / 64.0f; }
  // A braced list is evaluated from left to right, so x takes the first random number and y the
  // second with any compiler. The order of arguments in a plain function call is not fixed like
  // that.
  void Point(const char*, POINT& p) { p = {Coord(), Coord()}; }
  void Size(const char*, SIZE& s) { s = {Coord(), Coord()}; }
  void Rect(const char*, RECT& r) { r = {Coord(), Coord(), Coord(), Coord()}; }
  void Xform(const char* n, XFORM& x) {
    F32(n, x.eM11); F32(n, x.eM12); F32(n, x.eM21); F32(n, x.eM22); F32(n, x.eDx); F32(n, x.eDy);
  }
  void FaceName(const char*, WCHAR (&face)[LF_FACESIZE]) {
    const char16_t* names[] = {u"Arial", u"ＭＳ 明朝", u"@ＭＳ ゴシック", u""};
    const char16_t* pick = names[FRng() % 4];
    // The whole array is cleared first, so the units behind a short name are zero and encode the
    // same way each time. The copy below stops one unit before the end, which keeps room for the
    // terminator.
    std::fill(std::begin(face), std::end(face), u'\0');
    for (int i = 0; pick[i] && i < LF_FACESIZE - 1; ++i) face[i] = pick[i];
  }
  void Points16(const char*, std::vector<POINT>& pts, std::uint64_t n) {
    pts.resize(n);
    // Short() spans -32768 to 32767, exactly what a 16-bit field holds. A Coord() value such as
    // 70000 does not fit there and could not come back unchanged.
    for (POINT& p : pts) p = {Short(), Short()};
  }
  void Points32(const char*, std::vector<POINT>& pts, std::uint64_t n) {
    pts.resize(n);
    for (POINT& p : pts) p = {Coord(), Coord()};
  }
  void Longs(const char*, std::vector<LONG>& v, std::uint64_t n) {
    v.resize(n);
    for (LONG& x : v) x = Coord();
  }
  void Bytes(const char*, std::vector<BYTE>& v, std::uint64_t n) {
    v.resize(n);
    for (BYTE& b : v) b = static_cast<BYTE>(FRng());
  }
  void PolyPoints16(const char*, std::vector<std::vector<POINT>>& polys) {
    // Gives 0 to 2 polygons of 0 to 3 points, so a record without polygons and a polygon without
    // points go through the codec too.
    polys.resize(FRng() % 3);
    for (auto& p : polys) Points16(nullptr, p, FRng() % 4);
  }
  void PolyPoints32(const char*, std::vector<std::vector<POINT>>& polys) {
    polys.resize(FRng() % 3);
    for (auto& p : polys) Points32(nullptr, p, FRng() % 4);
  }
  void OffChars(const char*, String& s, std::uint64_t n) {
    s.clear();
    // Picks from U+3042 to U+3091: no unit is zero or a surrogate, and both bytes of a unit are
    // nonzero, so a codec that dropped the high byte would be noticed.
    for (std::uint64_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(u'あ' + FRng() % 80));
  }
  void OffLongs(const char* name, std::vector<LONG>& v, std::uint64_t n) { Longs(name, v, n); }
  // Random bytes are no sound bitmap (the reader refuses them): bitmaps stay absent here and
  // have their own cases.
  void Dib(const char*, std::vector<BYTE>& info, const char*, std::vector<BYTE>& bits) {
    info.clear();
    bits.clear();
  }
  void ScanDib(const char* n, std::vector<BYTE>& info, const char* b, std::vector<BYTE>& bits) { Dib(n, info, b, bits); }
  void Optional() {}
  void Reserved(std::size_t) {}

 private:
  LONG Coord() { return static_cast<LONG>(FRng() % 200001) - 100000; }
  LONG Short() { return static_cast<LONG>(FRng() % 65536) - 32768; }
  std::mt19937 FRng;
};

// A file around one body of records (each already encoded), with a sound header.
std::vector<BYTE> Wrap(const std::vector<BYTE>& body, DWORD bodyRecords, DWORD handles) {
  std::vector<BYTE> tail = body;
  emf::WriteRecord(tail, emf::Rec<EMR_EOF>{});
  emf::Rec<EMR_HEADER> h;
  h.Frame = {0, 0, 1000, 1000};
  h.Device = {1000, 1000};
  h.Millimeters = {100, 100};
  h.Handles = static_cast<WORD>(handles);
  // The header and the end-of-file record count as records too, hence two more than the body
  // holds.
  h.Records = bodyRecords + 2;
  std::vector<BYTE> head;
  // The header is written twice because Bytes covers the header itself: the first pass shows how
  // long it is encoded, the second writes it with the total filled in.
  emf::WriteRecord(head, h);
  h.Bytes = static_cast<DWORD>(head.size() + tail.size());
  head.clear();
  emf::WriteRecord(head, h);
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The dump of a metafile without its header line (which names sizes and counts).
std::string BodyDump(HENHMETAFILE mf) {
  // A dump without a newline comes back whole: find gives npos, and npos + 1 wraps round to 0.
  const std::string d = emf::DumpEnhMetaFile(mf);
  return d.substr(d.find('\n') + 1);
}

TEST(EmfRecordTable, EveryKindRoundTripsThroughBytes) {
  for (DWORD type : emf::RecordTypes()) {
    // Wrap adds these two itself, and a second header in the body makes the reader refuse the
    // file.
    if (type == EMR_HEADER || type == EMR_EOF) continue;
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(emf::RecordName(type)) + " seed " + std::to_string(seed));
      std::vector<BYTE> body;
      // WriteRecord gets a pointer to this, and the result becomes the header's count of object
      // slots. It starts at 1 because a file with no slots is refused, even when the record names
      // no object.
      DWORD maxHandle = 1;
      emf::WithRecord(type, [&](auto& rec) {
        // The type goes into the seed so that records with similar fields don't get the same
        // values: type 27 runs with 1027, 2027 and 3027.
        Filler f(seed * 1000 + type);
        rec.Fields(f);
        emf::WriteRecord(body, rec, &maxHandle);
      });
      const std::vector<BYTE> file = Wrap(body, 1, maxHandle);
      EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()));
      ASSERT_TRUE(mf);
      // Header, the record under test, end-of-file; so the record under test is at index 1.
      ASSERT_EQ(mf->RecordCount(), 3u);
      EXPECT_EQ(mf->Record(1).Type, type);

      // Decoding and encoding again gives the same bytes, and the dump shows the fields.
      std::vector<BYTE> again;
      emf::WithRecord(type, [&](auto& rec) {
        emf::ReadRecord(mf->Record(1), rec);
        emf::WriteRecord(again, rec);
      });
      // Reading and writing share one field list, so a field at the wrong place in that list would
      // still pass here. The text record test below compares with fixed offsets for that reason.
      EXPECT_EQ(again, body);
      const std::string dump = BodyDump(mf.get());
      // rfind with position 0 matches at the very start or not at all, so this asks whether the
      // line begins with the record's name.
      EXPECT_EQ(dump.rfind(emf::RecordName(type), 0), 0u) << dump;
    }
  }
}

// Fills like Filler and puts the given bitmap into every bitmap field.
class BitmapFiller : public Filler {
 public:
  BitmapFiller(unsigned seed, std::vector<BYTE> info, std::vector<BYTE> bits)
      : Filler(seed), FInfo(std::move(info)), FBits(std::move(bits)) {}
  // Hides Filler's Dib, which is not virtual. It is reached because the test hands Fields() a
  // BitmapFiller by its own type; through a Filler reference the bitmaps would stay empty.
  void Dib(const char*, std::vector<BYTE>& info, const char*, std::vector<BYTE>& bits) {
    info = FInfo;
    bits = FBits;
    ++Seen;
  }
  // How many bitmap fields Fields() has passed through Dib. The test takes 0 to mean that the
  // record carries no bitmap.
  int Seen = 0;

 private:
  std::vector<BYTE> FInfo, FBits;
};

std::vector<BYTE> InfoHeader(LONG width, LONG height, WORD bitCount) {
  std::vector<BYTE> h(40, 0);
  StoreU32(&h[0], 40);
  // Width and height are signed; the cast keeps a negative height, which marks a top-down bitmap,
  // as its two's complement bits.
  StoreU32(&h[4], static_cast<DWORD>(width));
  StoreU32(&h[8], static_cast<DWORD>(height));
  h[12] = 1;
  // Just the low byte of the 16-bit field is set, which is enough for bit counts up to 255; the
  // high byte stays zero.
  h[14] = static_cast<BYTE>(bitCount);
  return h;
}

TEST(EmfRecordTable, EveryBitmapFieldIsCheckedAgainstItsHeader) {
  // A 2 x 2 24-bit bitmap needs two rows of 8 bytes: with them it loads, with one it is refused,
  // whichever record carries it.
  int kinds = 0;
  for (DWORD type : emf::RecordTypes()) {
    for (const bool sound : {true, false}) {
      SCOPED_TRACE(std::string(emf::RecordName(type)) + (sound ? " sound" : " short"));
      std::vector<BYTE> body;
      DWORD maxHandle = 1;
      int seen = 0;
      emf::WithRecord(type, [&](auto& rec) {
        // Two pixels of 3 bytes make 6, padded to a multiple of four gives 8 a row, so 16 bytes
        // are enough for two rows and 8 hold one.
        BitmapFiller f(type, InfoHeader(2, 2, 24), std::vector<BYTE>(sound ? 16 : 8, 0x7F));
        rec.Fields(f);
        seen = f.Seen;
        emf::WriteRecord(body, rec, &maxHandle);
      });
      // Leaves the inner loop and goes on with the next type. The header and end-of-file types,
      // which this loop does not skip, end here before they could be wrapped in a second header or
      // ending.
      if (seen == 0) break;
      // Counted on the first of the two passes, so a record kind adds one and not two.
      if (sound) ++kinds;
      const std::vector<BYTE> file = Wrap(body, 1, maxHandle);
      if (sound) {
        EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()));
        EXPECT_TRUE(mf);
      } else {
        try {
          // If the load succeeds against expectation, the outer call still frees the metafile
          // before the failure is reported.
          DeleteEnhMetaFile(SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()));
          ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
          EXPECT_NE(std::string(e.what()).find("bitmap bits are fewer"), std::string::npos) << e.what();
        }
      }
    }
  }
  // STRETCHDIBITS, BITBLT, STRETCHBLT, ALPHABLEND, the two pattern brushes, EXTCREATEPEN.
  EXPECT_EQ(kinds, 7);
}

TEST(EmfRecordTable, ARecordIsReadOnlyAsItsOwnKind) {
  std::vector<BYTE> body;
  emf::WriteRecord(body, emf::Rec<EMR_SETMAPMODE>{MM_LOMETRIC});
  const std::vector<BYTE> file = Wrap(body, 1, 1);
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data()));
  ASSERT_TRUE(mf);
  emf::Rec<EMR_SETBKMODE> wrong;
  // Both kinds hold one number, so their bytes could be read as each other without any sign of it;
  // the check must go by the type in the record and not by its size.
  EXPECT_THROW(emf::ReadRecord(mf->Record(1), wrong), EInvalidOperation);
  emf::Rec<EMR_SETMAPMODE> right;
  emf::ReadRecord(mf->Record(1), right);
  EXPECT_EQ(right.Value, static_cast<DWORD>(MM_LOMETRIC));
  // And the writer has no form that takes a number: the kind is the type.
  static_assert(!std::is_convertible_v<emf::Rec<EMR_SETWINDOWORGEX>, emf::Rec<EMR_MOVETOEX>>);
  // These numbers are stored in files, so a change to them must stop the build and not just a
  // test.
  static_assert(emf::Rec<EMR_SETMAPMODE>::Type == 17 && emf::Rec<EMR_MOVETOEX>::Type == 27);
}

TEST(EmfRecordTable, NamesAndTypesAgree) {
  for (DWORD type : emf::RecordTypes()) {
    // ASSERT and not EXPECT: the next line builds a std::string from the pointer, which is
    // undefined for null.
    ASSERT_NE(emf::RecordName(type), nullptr);
    EXPECT_EQ(std::string(emf::RecordName(type)).rfind("EMR_", 0), 0u);
  }
  // The std::string on one side makes this compare characters. Two plain pointers would be
  // compared by address.
  EXPECT_EQ(emf::RecordName(EMR_EXTTEXTOUTW), std::string("EMR_EXTTEXTOUTW"));
  EXPECT_EQ(EMR_EXTTEXTOUTW, 84u);
  EXPECT_EQ(EMR_POLYLINE16, 87u);
  EXPECT_EQ(emf::RecordName(83), nullptr);  // EXTTEXTOUTA is not in the table
}

TEST(EmfRecordTable, TextRecordLaysOutStringAndAdvancesAtOffsets) {
  // A known record checked byte by byte against the file layout other readers expect.
  emf::Rec<EMR_EXTTEXTOUTW> r;
  r.Bounds = {1, 2, 3, 4};
  r.Reference = {100, 200};
  // Chars gives the length of both Text and Dx, so the three have to be set to agree.
  r.Chars = 3;
  r.Text = u"A日B";
  r.Dx = {10, 20, 30};
  r.Options = ETO_CLIPPED;
  r.Rect = {5, 6, 7, 8};
  std::vector<BYTE> b;
  const DWORD size = emf::WriteRecord(b, r);
  ASSERT_EQ(size, b.size());
  EXPECT_EQ(LoadU32(&b[0]), 84u);
  EXPECT_EQ(size, 76u + 8u + 12u);  // fixed part, three chars padded to 8, three advances
  EXPECT_EQ(LoadU32(&b[36]), 100u);  // ptlReference after bounds, graphics mode and scales
  EXPECT_EQ(LoadU32(&b[44]), 3u);    // nChars
  // The offsets count from the start of the record, not of the file. The string follows the 76
  // fixed bytes; its 6 bytes are padded to 8, so the advances begin at 84 and end at 96.
  const DWORD offString = LoadU32(&b[48]), offDx = LoadU32(&b[72]);
  EXPECT_EQ(offString, 76u);
  EXPECT_EQ(offDx, 84u);
  // The second character sits two bytes into the string, low byte first. A unit above 0xFF shows
  // that the text is stored as UTF-16 and in the right byte order.
  EXPECT_EQ(b[offString + 2] | (b[offString + 3] << 8), 0x65E5);
  EXPECT_EQ(LoadU32(&b[offDx + 8]), 30u);
  EXPECT_EQ(LoadU32(&b[52]), static_cast<DWORD>(ETO_CLIPPED));
}

// --- Damaged files ---

struct Damage {
  const char* Name;
  // Edits the file's bytes in place and may change their number.
  std::function<void(std::vector<BYTE>&)> Apply;
};

// A small sound file: a pen, a polyline, a bitmap, text. Offsets below refer to its layout.
std::vector<BYTE> SoundFile(std::size_t* polyAt = nullptr, std::size_t* dibAt = nullptr) {
  std::vector<BYTE> body;
  DWORD records = 0;
  emf::WriteRecord(body, emf::Rec<EMR_CREATEPEN>{1, LOGPEN{PS_SOLID, {3, 0}, RGB(1, 2, 3)}});
  ++records;
  // Taken before the record is appended, when the body's size is the place where the record will
  // start. The offset is within the body; the caller adds the header's size.
  if (polyAt) *polyAt = body.size();
  emf::WriteRecord(body, emf::Rec<EMR_POLYLINE16>{{{0, 0, 10, 10}, 3, {{0, 0}, {5, 5}, {10, 0}}}});
  ++records;
  emf::Rec<EMR_STRETCHDIBITS> dib;
  dib.CxSrc = dib.CySrc = dib.CxDest = dib.CyDest = 2;
  BITMAPINFOHEADER ih;
  ih.biWidth = 2;
  ih.biHeight = 2;
  ih.biBitCount = 24;
  dib.Bmi.resize(40);
  std::memcpy(dib.Bmi.data(), &ih, 40);
  dib.Bits.assign(16, 0x7F);
  if (dibAt) *dibAt = body.size();
  emf::WriteRecord(body, dib);
  ++records;
  emf::Rec<EMR_EXTTEXTOUTW> t;
  t.Chars = 2;
  t.Text = u"ab";
  t.Dx = {5, 5};
  emf::WriteRecord(body, t);
  ++records;
  // Two slots for one pen: slot 0 stands for the metafile itself, so the first object gets index
  // 1.
  return Wrap(body, records, 2);
}

constexpr std::size_t kHeader = 108;  // Wrap writes the full header, no description

TEST(EmfReader, DamagedFilesRaiseOneClearError) {
  std::size_t polyAt = 0, dibAt = 0;
  const std::vector<BYTE> sound = SoundFile(&polyAt, &dibAt);
  // From here on the offsets are positions in the file. The pen record takes 28 bytes, so the
  // polyline moves from 28 to 136, and after its 40 bytes the bitmap record moves from 68 to 176.
  polyAt += kHeader;
  dibAt += kHeader;
  // Builds an edit that puts one 32-bit value at a fixed place. Place and value are captured by
  // copy, because the edit runs long after this call has returned.
  const auto set32 = [](std::size_t at, DWORD v) { return [=](std::vector<BYTE>& b) { StoreU32(&b[at], v); }; };
  const std::vector<Damage> cases = {
      {"empty", [](auto& b) { b.clear(); }},
      {"cut inside the header", [](auto& b) { b.resize(60); }},
      {"cut short", [](auto& b) { b.resize(b.size() - 24); }},
      {"cut to a whole record less, byte count adjusted",
       [](auto& b) {
         // The end-of-file record is 20 bytes long, so exactly that record goes. With the byte
         // count put right below, the missing ending is the one thing left to object to.
         b.resize(b.size() - 20);
         StoreU32(&b[48], static_cast<DWORD>(b.size()));
       }},
      {"bad signature", set32(40, 0x12345678)},
      {"first record not a header", set32(0, EMR_EOF)},
      {"header size past the file", set32(4, 0x10000)},
      {"header size not a multiple of four", set32(4, 109)},
      {"byte count larger than the data", [](auto& b) { StoreU32(&b[48], static_cast<DWORD>(b.size() + 4)); }},
      {"byte count inside the header", set32(48, 40)},
      {"no object slots", [](auto& b) { b[56] = 0, b[57] = 0; }},
      {"record size not a multiple of four", [=](auto& b) { StoreU32(&b[polyAt + 4], LoadU32(&b[polyAt + 4]) + 1); }},
      {"record size smaller than 8", set32(kHeader + 4, 4)},
      {"record size zero", set32(kHeader + 4, 0)},
      {"record size past the end", set32(kHeader + 4, 0x7FFFFFF0)},
      {"point count past the record", set32(polyAt + 24, 1000)},
      {"huge point count", set32(polyAt + 24, 0xFFFFFFFF)},
      {"record too short for its fields", [=](auto& b) {
         // Shrink the polyline to 12 bytes and pad the rest with a comment of the freed size.
         const DWORD size = LoadU32(&b[polyAt + 4]);
         StoreU32(&b[polyAt + 4], 12);
         StoreU32(&b[polyAt + 12], EMR_GDICOMMENT);
         // The polyline had 40 bytes: 8 for type and size, 16 for bounds, 4 for the count and 3
         // points of 4. The comment takes the remaining 28, so the records behind it keep their
         // places.
         StoreU32(&b[polyAt + 16], size - 12);
         StoreU32(&b[polyAt + 20], 0);
         // The file now holds one record more. Raising the header's count leaves the short
         // polyline as the only fault.
         StoreU32(&b[52], LoadU32(&b[52]) + 1);
       }},
      {"absurd object index", set32(kHeader + 8, 0x7FFFFFFF)},
      {"object index 0", set32(kHeader + 8, 0)},
      {"bitmap offset outside the record", set32(dibAt + 48, 0x7FFFFFF0)},
      {"bitmap bits fewer than its header needs", set32(dibAt + 80 + 4, 1000)},  // biWidth
      {"bitmap with an impossible bit count", [=](auto& b) { b[dibAt + 80 + 14] = 7; }},
      {"a second header", [](auto& b) { StoreU32(&b[kHeader], EMR_HEADER); }},
      {"no end-of-file record", [](auto& b) { StoreU32(&b[b.size() - 20], EMR_GDICOMMENT); }},
      {"bytes after the end-of-file record", [](auto& b) {
         // A well-formed comment record: type 70, size 12, no data. The byte count has to grow
         // with it, since bytes beyond that count are dropped without an error.
         b.insert(b.end(), {70, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0});
         StoreU32(&b[48], static_cast<DWORD>(b.size()));
       }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.Name);
    // Each case damages a fresh copy, so the faults don't add up.
    std::vector<BYTE> b = sound;
    d.Apply(b);
    try {
      HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
      DeleteEnhMetaFile(mf);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      // The cases share this opening phrase whatever the fault, so a caller can rely on one
      // exception type and one form of message.
      EXPECT_NE(std::string(e.what()).find("Damaged enhanced metafile"), std::string::npos) << e.what();
    }
  }
  // And the sound file itself loads.
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(sound.size()), sound.data()));
  EXPECT_TRUE(mf);
}

TEST(EmfReader, AcceptsWhatOtherProgramsWrite) {
  // Unknown record types are skipped, trailing bytes after the byte count are dropped, records
  // may be longer than their fields, the header may be the short form with its description
  // straight after it, and its record count may be off (one office suite's is).
  std::vector<BYTE> body;
  body.insert(body.end(), {0x7B, 0, 0, 0, 16, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});  // type 123
  const std::size_t movePos = body.size();
  emf::WriteRecord(body, emf::Rec<EMR_MOVETOEX>{{7, 9}});
  // The record is 16 bytes long, so the zeros land right behind its point, and its size is then
  // raised to 20 to take them in. The reader has to step by the stored size and not by the size of
  // the fields.
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(movePos) + 16, {0, 0, 0, 0});
  StoreU32(&body[movePos + 4], 20);

  std::vector<BYTE> tail = body;
  emf::WriteRecord(tail, emf::Rec<EMR_EOF>{});
  // Short header: 88 fixed bytes, description "ab\0\0" at offset 88.
  std::vector<BYTE> h(96, 0);
  StoreU32(&h[0], EMR_HEADER);
  // 88 fixed bytes plus four characters of 2 bytes.
  StoreU32(&h[4], 96);
  StoreU32(&h[40], 0x464D4520);
  StoreU32(&h[44], 0x10000);
  StoreU32(&h[48], static_cast<DWORD>(96 + tail.size()));
  // One too few on purpose: header, unknown record, move and end-of-file make 4. The loaded header
  // is expected to show the counted 4 and not this value.
  StoreU32(&h[52], 3);
  h[56] = 1;
  StoreU32(&h[60], 4);
  StoreU32(&h[64], 88);
  StoreU32(&h[72], 800), StoreU32(&h[76], 600), StoreU32(&h[80], 200), StoreU32(&h[84], 150);
  h[88] = 'a', h[90] = 'b';
  h.insert(h.end(), tail.begin(), tail.end());
  // Added after the byte count was set, so these bytes lie outside the metafile, and the size
  // reported below is 12 less than the data passed in.
  h.insert(h.end(), 12, 0xEE);  // padding after the metafile

  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(h.size()), h.data()));
  ASSERT_TRUE(mf);
  // The length is given because a string built from the bare literal would end at its first zero
  // and lose the two at the end.
  EXPECT_EQ(mf->Description(), String(u"ab\0\0", 4));
  EXPECT_EQ(mf->Header().szlDevice, (SIZE{800, 600}));
  EXPECT_EQ(mf->Header().nRecords, 4u);
  EXPECT_EQ(GetEnhMetaFileBits(mf.get(), 0, nullptr), h.size() - 12);
  const std::string dump = emf::DumpEnhMetaFile(mf.get());
  EXPECT_NE(dump.find("EMR_UNKNOWN(123) size=16"), std::string::npos) << dump;
  EXPECT_NE(dump.find("EMR_MOVETOEX size=20 point=(7,9)"), std::string::npos) << dump;
}

// --- Handles and files ---

TEST(EmfHandles, StaleAndForeignHandlesAreRefused) {
  const std::vector<BYTE> sound = SoundFile();
  HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(sound.size()), sound.data());
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(GetEnhMetaFileBits(mf, 0, nullptr), sound.size());
  EXPECT_TRUE(DeleteEnhMetaFile(mf));
  // Handles are checked before use: a second delete reports failure, and the calls below give 0,
  // null or an empty dump for the same dead handle.
  EXPECT_FALSE(DeleteEnhMetaFile(mf));
  EXPECT_EQ(GetEnhMetaFileBits(mf, 0, nullptr), 0u);
  ENHMETAHEADER h;
  EXPECT_EQ(GetEnhMetaFileHeader(mf, sizeof h, &h), 0u);
  EXPECT_EQ(CopyEnhMetaFileW(mf, nullptr), nullptr);
  EXPECT_EQ(emf::DumpEnhMetaFile(mf), "");
  int notAMetafile = 0;
  EXPECT_FALSE(DeleteEnhMetaFile(reinterpret_cast<HENHMETAFILE>(&notAMetafile)));
  // A null pointer gives a null handle without an exception, unlike damaged bytes, which raise
  // one.
  EXPECT_EQ(SetEnhMetaFileBits(10, nullptr), nullptr);
}

TEST(EmfHandles, BitsHeaderAndCopiesThroughFiles) {
  const std::vector<BYTE> sound = SoundFile();
  EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(sound.size()), sound.data()));
  ASSERT_TRUE(mf);

  // One byte too few: the call returns 0 and not the size of a partial copy.
  std::vector<BYTE> small(sound.size() - 1);
  EXPECT_EQ(GetEnhMetaFileBits(mf.get(), static_cast<UINT>(small.size()), small.data()), 0u);
  std::vector<BYTE> bits(sound.size());
  EXPECT_EQ(GetEnhMetaFileBits(mf.get(), static_cast<UINT>(bits.size()), bits.data()), sound.size());
  EXPECT_EQ(bits, sound);

  ENHMETAHEADER h;
  EXPECT_EQ(GetEnhMetaFileHeader(mf.get(), 0, nullptr), sizeof(ENHMETAHEADER));
  EXPECT_EQ(GetEnhMetaFileHeader(mf.get(), sizeof h, &h), sizeof(ENHMETAHEADER));
  EXPECT_EQ(h.iType, 1u);
  EXPECT_EQ(h.nSize, 108u);
  EXPECT_EQ(h.nBytes, sound.size());
  // The four records of SoundFile with the header and the end-of-file record.
  EXPECT_EQ(h.nRecords, 6u);
  EXPECT_EQ(h.nHandles, 2);
  EXPECT_EQ(h.rclFrame, (RECT{0, 0, 1000, 1000}));
  EXPECT_EQ(h.szlMillimeters, (SIZE{100, 100}));

  // The process id keeps test runs that go on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("emf-format-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const String path = Utf8ToString((dir / "copy.emf").string());
  EmfHandle copy(CopyEnhMetaFileW(mf.get(), path.c_str()));
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), mf.get());
  EmfHandle loaded(GetEnhMetaFileW(path.c_str()));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Bytes(), sound);
  EXPECT_EQ(emf::DumpEnhMetaFile(loaded.get()), emf::DumpEnhMetaFile(mf.get()));

  EXPECT_EQ(GetEnhMetaFileW(Utf8ToString((dir / "missing.emf").string()).c_str()), nullptr);
  {
    // The inner block ends the stream's life, which flushes and closes the file before it is read
    // below.
    std::ofstream junk(dir / "junk.emf", std::ios::binary);
    junk << "not a metafile at all, but long enough to hold a header of eighty-eight bytes......";
  }
  // A missing file gives a null handle, but a file that is there and holds no metafile raises the
  // error for damaged data.
  EXPECT_THROW(GetEnhMetaFileW(Utf8ToString((dir / "junk.emf").string()).c_str()), EInvalidGraphic);
  EXPECT_THROW(CopyEnhMetaFileW(mf.get(), Utf8ToString((dir / "no/such/dir.emf").string()).c_str()), EFCreateError);
  std::filesystem::remove_all(dir);
}

// --- What a recording writes ---

gdi::DeviceCaps Printer600() {
  // An A4 printer at 600 dpi: printable 4960 x 7015 pixels, 210 x 297 mm.
  gdi::DeviceCaps c;
  c.Technology = DT_RASPRINTER;
  c.HorzRes = 4960;
  c.VertRes = 7015;
  // Equal to the printable size, so this printer has no margins.
  c.PhysicalWidth = 4960;
  c.PhysicalHeight = 7015;
  c.LogPixelsX = c.LogPixelsY = 600;
  c.HorzSizeMM = 210;
  c.VertSizeMM = 297;
  return c;
}

TEST(EmfRecording, HeaderAgainstA600DpiReferenceGivesThePageImageSize) {
  auto printer = CreateReferenceContext(Printer600());
  const RECT frame{0, 0, 20990, 29690};  // a page of 2099 x 2969 page units
  // The description is two strings, each ended by a zero, with one more zero to close the list.
  // The literal's own terminator supplies that last one.
  HDC dc = CreateEnhMetaFileW(printer.get(), nullptr, &frame, u"Harbor\0page 1\0");
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4960);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
  EmfHandle mf(CloseEnhMetaFile(dc));
  ASSERT_TRUE(mf);
  EXPECT_FALSE(IsValidDC(dc));

  ENHMETAHEADER h;
  ASSERT_EQ(GetEnhMetaFileHeader(mf.get(), sizeof h, &h), sizeof h);
  EXPECT_EQ(h.rclFrame, frame);
  EXPECT_EQ(h.szlDevice, (SIZE{4960, 7015}));
  EXPECT_EQ(h.szlMillimeters, (SIZE{210, 297}));
  EXPECT_EQ(h.rclBounds, (RECT{0, 0, -1, -1}));  // nothing drawn
  EXPECT_EQ(h.nRecords, 2u);
  // The page image's size as the system derives it from the header.
  const int metaW = MulDiv(h.rclFrame.Right - h.rclFrame.Left, h.szlDevice.cx, h.szlMillimeters.cx * 100);
  // The factor 100 brings whole millimetres to the frame's unit of 0.01 mm. MulDiv rounds to the
  // nearest number, where plain integer division would give 7012.
  const int metaH = MulDiv(h.rclFrame.Bottom - h.rclFrame.Top, h.szlDevice.cy, h.szlMillimeters.cy * 100);
  EXPECT_EQ(metaW, 4958);  // 20990 * 4960 / 21000 = 4957.64
  EXPECT_EQ(metaH, 7013);  // 29690 * 7015 / 29700 = 7012.64
  EXPECT_EQ(emf::FramePixels(h), (RECT{0, 0, 4958, 7013}));
  // 6 + 1 + 6 + 1 + 1 = 15 units: both zeros at the end are part of the stored description.
  EXPECT_EQ(mf->Description(), String(u"Harbor\0page 1\0\0", 15));
}

TEST(EmfRecording, WithoutReferenceTheScreenAnswers) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
  // Without a frame, the header frames what was drawn (bounds in 0.01 mm).
  Rectangle(dc, 96, 96, 192, 144);  // one inch in, an inch by half an inch, black pen width 0
  EmfHandle mf(CloseEnhMetaFile(dc));
  ASSERT_TRUE(mf);
  const ENHMETAHEADER& h = mf->Header();
  EXPECT_EQ(h.szlDevice, (SIZE{1920, 1080}));
  EXPECT_EQ(h.rclBounds, (RECT{95, 95, 192, 144}));  // the one-pixel pen's half on each side
  // 1920 pixels at 96 dpi are 20 inches, or 50800 hundredths of a millimetre. The left edge is 95
  // * 50800 / 1920 = 2513.5, rounded to 2514; the right one starts from 193, as the bounds include
  // pixel 192 and the frame runs to its far side.
  EXPECT_EQ(h.rclFrame.Left, MulDiv(95, 50800, 1920));
  EXPECT_EQ(h.rclFrame.Right, MulDiv(193, 50800, 1920));
  EXPECT_EQ(CloseEnhMetaFile(dc), nullptr);  // already closed
}

TEST(EmfRecording, RecordedBytesReloadToTheSameDump) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, u"t\0\0");
  DrawSampleScene(dc);
  EmfHandle mf(CloseEnhMetaFile(dc));
  ASSERT_TRUE(mf);
  const UINT size = GetEnhMetaFileBits(mf.get(), 0, nullptr);
  std::vector<BYTE> bytes(size);
  ASSERT_EQ(GetEnhMetaFileBits(mf.get(), size, bytes.data()), size);
  EmfHandle again(SetEnhMetaFileBits(size, bytes.data()));
  ASSERT_TRUE(again);
  const std::string dump = emf::DumpEnhMetaFile(mf.get());
  EXPECT_EQ(emf::DumpEnhMetaFile(again.get()), dump);
  // The dump has one line for each record, the header's included.
  EXPECT_EQ(static_cast<std::size_t>(std::count(dump.begin(), dump.end(), '\n')), mf->RecordCount());
  // Re-encoding every decoded record reproduces the file byte for byte.
  std::vector<BYTE> rebuilt;
  // Starts at 0, so the header with its description is decoded and encoded again as well, and the
  // result can be compared with the whole file.
  for (std::size_t i = 0; i < again->RecordCount(); ++i) {
    const emf::RecordView r = again->Record(i);
    emf::WithRecord(r.Type, [&](auto& rec) {
      emf::ReadRecord(r, rec);
      emf::WriteRecord(rebuilt, rec);
    });
  }
  EXPECT_EQ(rebuilt, bytes);
}

}  // namespace

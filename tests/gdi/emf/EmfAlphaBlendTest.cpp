// The alpha blend through a metafile: recorded, read back, dumped, played (also into another
// recording), and refused when damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/emf/EmfCodec.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "tests/gdi/emf/EmfTestUtil.h"

namespace {

using emf::LoadU32;
using emf::StoreU32;

// The source red is already multiplied by its alpha, so it is added as 0x80, and the blue below
// keeps (255 - 128) / 255 of itself: 127, or 0x7F.
constexpr std::uint32_t kBlended = 0x80007F;  // red at alpha 128 over blue

// Compares the three colour channels one by one and ignores the top byte. A tolerance of 3 admits
// rounding in the blend without letting one channel make up for another.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

// A blue 40 x 40 field with a 4 x 4 half-transparent red square blended over (8, 8)-(24, 24),
// its last column fully transparent.
struct Square {
  BITMAPINFO info{};
  // Premultiplied pixels: alpha 0x80 in the top byte, and a red of 255 already scaled down to
  // 0x80.
  std::vector<std::uint32_t> px = std::vector<std::uint32_t>(16, 0x80800000);
  Square() {
    info.bmiHeader.biWidth = 4;
    // A negative height marks the rows as stored from the top down.
    info.bmiHeader.biHeight = -4;
    info.bmiHeader.biBitCount = 32;
    // Index 3 in each row is the last column. Zero means no alpha and no colour, so the field
    // shows through unchanged.
    for (int y = 0; y < 4; ++y) px[static_cast<std::size_t>(y) * 4 + 3] = 0;
  }
  void Draw(HDC dc) const {
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    const RECT all{0, 0, 40, 40};
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    // Four source pixels stretch over sixteen, so each covers four, and the transparent column
    // lands on x 20..24.
    GdiAlphaBlend(dc, 8, 8, 16, 16, px.data(), &info, 0, 0, 4, 4);
  }
};

EmfHandle Record(const Square& s) {
  gdi::ImageTarget reference(40, 40);
  // The frame is given in hundredths of a millimetre while the device sizes are whole millimetres,
  // hence the factor 100. It spans the full reference surface, so playing into a 40 x 40 rectangle
  // keeps the scale at 1.
  const RECT frame{0, 0, GetDeviceCaps(reference.DC(), HORZSIZE) * 100, GetDeviceCaps(reference.DC(), VERTSIZE) * 100};
  HDC dc = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  s.Draw(dc);
  // Closing ends the recording and yields the metafile handle, which EmfHandle then owns. The
  // reference target lives until after that.
  return EmfHandle(CloseEnhMetaFile(dc));
}

std::size_t FindRecord(const emf::EnhMetaFile& mf, DWORD type) {
  for (std::size_t i = 0; i < mf.RecordCount(); ++i)
    if (mf.Record(i).Type == type) return i;
  // 0 can mean "not found" because record 0 of a metafile is its header. Callers must check for it
  // before they use the index.
  return 0;
}

// Samples at scale k of the 40 x 40 scene: blended inside, blue in the transparent column and
// around the square.
void ExpectScene(const gdi::ImageTarget& t, int k, const char* what) {
  struct Probe {
    int X, Y;
    std::uint32_t Expected;
  } probes[] = {{10, 10, kBlended}, {19, 22, kBlended}, {22, 12, 0x0000FF}, {6, 10, 0x0000FF}, {12, 26, 0x0000FF}};
  // Positions are given for the 40 x 40 scene and multiplied by k. (22, 12) lies in the
  // transparent column, (6, 10) left of the square and (12, 26) below it.
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(t.Pixel(p.X * k, p.Y * k), p.Expected, 3))
        << what << " at " << p.X << "," << p.Y << ": " << std::hex << t.Pixel(p.X * k, p.Y * k);
}

TEST(EmfAlphaBlend, PlayedGivesThePixelsDrawnDirectlyAlsoScaledAndThroughAnotherRecording) {
  const Square s;
  gdi::ImageTarget direct(40, 40);
  s.Draw(direct.DC());
  ExpectScene(direct, 1, "direct");

  EmfHandle mf = Record(s);
  ASSERT_TRUE(mf);
  gdi::ImageTarget played(40, 40);
  const RECT same{0, 0, 40, 40};
  ASSERT_TRUE(PlayEnhMetaFile(played.DC(), mf.get(), &same));
  EXPECT_LT(MismatchShare(direct, played, 0, 3), 0.001);
  ExpectScene(played, 1, "played");

  gdi::ImageTarget twice(80, 80);
  const RECT big{0, 0, 80, 80};
  ASSERT_TRUE(PlayEnhMetaFile(twice.DC(), mf.get(), &big));
  ExpectScene(twice, 2, "played at twice the size");

  // Played into a recording: the blend is recorded again, in the new recording's units.
  gdi::ImageTarget reference(80, 80);
  const RECT frame{0, 0, GetDeviceCaps(reference.DC(), HORZSIZE) * 100, GetDeviceCaps(reference.DC(), VERTSIZE) * 100};
  HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
  // Playing into the 80 x 80 rectangle doubles the scene on its way into the new recording, so the
  // square at 8 with width 16 is recorded at 16 with width 32.
  ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &big));
  EmfHandle nested(CloseEnhMetaFile(rec));
  ASSERT_TRUE(nested);
  const std::size_t at = FindRecord(*nested, EMR_ALPHABLEND);
  ASSERT_NE(at, 0u);
  emf::Rec<EMR_ALPHABLEND> r;
  emf::ReadRecord(nested->Record(at), r);
  EXPECT_EQ(r.XDest, 16);
  EXPECT_EQ(r.CxDest, 32);
  gdi::ImageTarget replayed(80, 80);
  // The nested recording already holds the doubled scene and is played at its own size, so its
  // samples are taken at scale 2.
  ASSERT_TRUE(PlayEnhMetaFile(replayed.DC(), nested.get(), &big));
  ExpectScene(replayed, 2, "recorded again and played");
}

TEST(EmfAlphaBlend, RecordHasThePublicLayoutAndRoundTripsThroughReaderAndDumper) {
  const Square s;
  EmfHandle mf = Record(s);
  ASSERT_TRUE(mf);
  const std::size_t at = FindRecord(*mf, EMR_ALPHABLEND);
  ASSERT_NE(at, 0u);
  const emf::RecordView v = mf->Record(at);
  // Offsets count from the start of the record, including its type and size fields. The header of
  // 40 bytes has no colour table behind it, and the bits are 16 pixels of 4 bytes, 64 in all.
  EXPECT_EQ(LoadU32(v.Data + 32), 16u);          // cxDest
  EXPECT_EQ(LoadU32(v.Data + 40), 0x01FF0000u);  // source-over, constant 255, per-pixel alpha
  EXPECT_EQ(LoadU32(v.Data + 88), 40u);          // cbBmiSrc
  EXPECT_EQ(LoadU32(v.Data + 96), 64u);          // cbBitsSrc
  EXPECT_EQ(LoadU32(v.Data + 100), 4u);          // cxSrc

  emf::Rec<EMR_ALPHABLEND> r;
  emf::ReadRecord(v, r);
  EXPECT_EQ(r.XDest, 8);
  EXPECT_EQ(r.CyDest, 16);
  EXPECT_EQ(r.CySrc, 4);
  ASSERT_EQ(r.Bits.size(), 64u);
  // The pixels are stored just as they were passed, still premultiplied and in the same row order.
  EXPECT_EQ(std::memcmp(r.Bits.data(), s.px.data(), 64), 0);
  std::vector<BYTE> again;
  emf::WriteRecord(again, r);
  // Writing the decoded record must give back the original bytes, so a field lost or moved by
  // either reader or writer shows up here.
  EXPECT_EQ(again, std::vector<BYTE>(v.Data, v.Data + v.Size));

  const std::string dump = emf::DumpEnhMetaFile(mf.get());
  const std::size_t line = dump.find("EMR_ALPHABLEND");
  ASSERT_NE(line, std::string::npos) << dump;
  // The name is 14 characters long, so the search starts behind it and has to find the word in the
  // details that follow.
  EXPECT_NE(dump.find("blend", line + 14), std::string::npos) << dump;
}

TEST(EmfAlphaBlend, DamagedRecordRaisesInvalidGraphic) {
  EmfHandle mf = Record(Square());
  ASSERT_TRUE(mf);
  const emf::RecordView v = mf->Record(FindRecord(*mf, EMR_ALPHABLEND));
  // The record's offset in the file serves as an index into the copied bytes below. offBmi counts
  // from the start of the record, so the two are added to reach the bitmap header.
  const std::size_t at = v.Offset;
  const DWORD offBmi = LoadU32(v.Data + 84);
  struct Case {
    const char* what;
    std::size_t field;
    DWORD value;
  } cases[] = {
      {"bits size past the record", 96, 0x10000},
      {"bits offset past the record", 92, 0x7FFFFFF0},
      {"header size past the record", 88, 0x1000},
      {"bitmap taller than its bits", offBmi + 8, 400},  // biHeight
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so only one field is wrong at a time. A height of 400 would
    // need 400 * 16 = 6400 bytes of bits where the record holds 64.
    std::vector<BYTE> b = mf->Bytes();
    StoreU32(&b[at + c.field], c.value);
    // The exception has to come from loading the bits, before any playback. DeleteEnhMetaFile is
    // there to release the handle should loading succeed.
    EXPECT_THROW(DeleteEnhMetaFile(SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data())), EInvalidGraphic)
        << c.what;
  }
}

}  // namespace

namespace {

// Blends as other programs write them, over a blue 40 x 40 field, onto (8, 8)-(24, 24) from
// a 2 x 2 source: the blend function's constant alpha, with and without per-pixel alpha, and
// sources of other layouts than plain 32-bit pixels.
TEST(EmfAlphaBlend, ConstantAlphaAndOtherSourceLayoutsBlend) {
  using namespace emf;
  struct Case {
    const char* Name;
    // The third byte is the constant alpha, and a top byte of 1 turns on per-pixel alpha. Without
    // it the fourth byte of a 32-bit pixel plays no part, even when it is 0.
    DWORD Blend;
    WORD Bits;
    DWORD Compression;
    std::uint32_t Pixel;  // every source pixel, as its 32-bit word or 24-bit colour
    std::uint32_t Want;
  };
  // With both alphas at 128, the effective one is 128 * 128 / 255, about 64: red becomes 0x40 and
  // blue 255 - 64 = 191, or 0xBF.
  const Case cases[] = {
      {"constant 50 %, 24-bit", 0x00800000, 24, BI_RGB, 0xFF0000, 0x80007F},
      {"constant 50 %, 32-bit, its fourth byte ignored", 0x00800000, 32, BI_RGB, 0x00FF0000, 0x80007F},
      {"per-pixel, standard masks", 0x01FF0000, 32, BI_BITFIELDS, 0x80800000, 0x80007F},
      {"per-pixel and constant 50 %", 0x01800000, 32, BI_RGB, 0x80800000, 0x4000BF},
      {"opaque by the constant", 0x00FF0000, 24, BI_RGB, 0x00FF00, 0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EmfBuilder b;
    b.Add(Rec<EMR_SELECTOBJECT>{Stock(NULL_PEN)});
    // The brush is created under index 1 and must be selected by that index before the PATCOPY
    // fill can use it.
    b.Add(Rec<EMR_CREATEBRUSHINDIRECT>{1, BS_SOLID, RGB(0, 0, 255), 0}).Add(Rec<EMR_SELECTOBJECT>{1});
    Rec<EMR_BITBLT> fill;
    fill.XDest = 0, fill.YDest = 0, fill.CxDest = 40, fill.CyDest = 40, fill.Rop = PATCOPY;
    b.Add(fill);
    Rec<EMR_ALPHABLEND> r;
    r.XDest = 8, r.YDest = 8, r.CxDest = 16, r.CyDest = 16, r.CxSrc = 2, r.CySrc = 2, r.Blend = c.Blend;
    // With BI_BITFIELDS the three colour masks follow the 40-byte header, 12 bytes more, and are
    // written at 40, 44 and 48 below.
    r.Bmi.assign(c.Compression == BI_BITFIELDS ? 52 : 40, 0);
    // Header size, width, height, then the plane count in the low half and the bit count in the
    // high half of one word, then the compression. All pixels are equal, so the row order does not
    // matter.
    const DWORD head[] = {40, 2, 2, 1u | static_cast<DWORD>(c.Bits) << 16, c.Compression};
    for (int i = 0; i < 5; ++i) StoreU32(&r.Bmi[4 * i], head[i]);
    if (c.Compression == BI_BITFIELDS) StoreU32(&r.Bmi[40], 0xFF0000), StoreU32(&r.Bmi[44], 0xFF00), StoreU32(&r.Bmi[48], 0xFF);
    const std::size_t stride = 8;  // two pixels: 8 bytes, or 6 padded to 8
    r.Bits.assign(2 * stride, 0);
    for (std::size_t row = 0; row < 2; ++row)
      for (std::size_t i = 0; i < 2; ++i) {
        BYTE* p = &r.Bits[row * stride + i * (c.Bits / 8)];
        // Stores the low byte first, three or four bytes a pixel, so 0xFF0000 in 24 bits becomes
        // 00 00 FF, blue before red.
        for (int k = 0; k < c.Bits / 8; ++k) p[k] = static_cast<BYTE>(c.Pixel >> (8 * k));
      }
    b.Add(r);
    const std::vector<BYTE> bytes = b.File({40, 40}, {10, 10});
    EmfHandle mf(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
    ASSERT_TRUE(mf);
    const RECT all{0, 0, 40, 40};
    gdi::ImageTarget t(40, 40);
    ASSERT_TRUE(PlayEnhMetaFile(t.DC(), mf.get(), &all));
    // (12, 12) is inside the blended square. 4 and 26 lie on either side of its span 8..24 and
    // must keep the field's exact blue.
    EXPECT_TRUE(Near(t.Pixel(12, 12), c.Want, 2)) << std::hex << t.Pixel(12, 12);
    EXPECT_EQ(t.Pixel(4, 12), 0x0000FFu);
    EXPECT_EQ(t.Pixel(26, 12), 0x0000FFu);
    // Replayed into a recording and played from there: the same.
    gdi::ImageTarget reference(400, 400);
    const int mm = GetDeviceCaps(reference.DC(), HORZSIZE);
    const RECT frame{0, 0, mm * 100, mm * 100}, big{0, 0, 400, 400};
    HDC rec = CreateEnhMetaFileW(reference.DC(), nullptr, &frame, nullptr);
    // The detour enlarges the scene tenfold, so the square spans 80..240 in the recording. Playing
    // the copy into 40 x 40 brings it back to 8..24, and the same probe applies.
    ASSERT_TRUE(PlayEnhMetaFile(rec, mf.get(), &big));
    EmfHandle copy(CloseEnhMetaFile(rec));
    ASSERT_TRUE(copy);
    gdi::ImageTarget again(40, 40);
    ASSERT_TRUE(PlayEnhMetaFile(again.DC(), copy.get(), &all));
    EXPECT_TRUE(Near(again.Pixel(12, 12), c.Want, 2)) << std::hex << again.Pixel(12, 12);
  }
}

}  // namespace

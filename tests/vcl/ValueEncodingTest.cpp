// The value encodings are fixed by the files the components store: byte-exact checks.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Filer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs write on a fresh writer and returns just the bytes it produced, with no signature in front.
// The inner scope ends the writer before they are taken.
template <class F>
Bytes Written(F&& write) {
  TMemoryStream s;
  {
    TWriter w(s);
    write(w);
  }
  return s.Bytes();
}

// Copies up to the terminating zero without checking the range, so it also serves for the UTF-8
// literals below, but not for data with a zero byte.
Bytes Ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(ValueEncoding, IntegersTakeTheShortestForm) {
  // A type byte comes first, then the number with its low byte first: 578 is 0x0242, stored as 42
  // 02. The forms are signed, so 127 fits one byte but 128 needs two, and 40000 is past 32767 and
  // needs four.
  struct Case {
    std::int64_t value;
    Bytes bytes;
  } cases[] = {
      {578, {0x03, 0x42, 0x02}},
      {9, {0x02, 0x09}},
      {-1, {0x02, 0xFF}},
      {40000, {0x04, 0x40, 0x9C, 0x00, 0x00}},
      {127, {0x02, 0x7F}},
      {128, {0x03, 0x80, 0x00}},
      {-128, {0x02, 0x80}},
      {-129, {0x03, 0x7F, 0xFF}},
      {32767, {0x03, 0xFF, 0x7F}},
      {-32769, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
      {0x100000000LL, {0x13, 0, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteInteger(c.value); }), c.bytes) << c.value;
    // Reads from the expected bytes, not from what the writer gave, so a mistake shared by reader
    // and writer cannot go unnoticed.
    TMemoryStream in(c.bytes);
    TReader r(in);
    EXPECT_EQ(r.ReadInt64(), c.value);
  }
}

TEST(ValueEncoding, StringFormFollowsTheLengthRule) {
  const String japanese = u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ";  // 11 code units, 33 UTF-8 bytes
  // The count is in code units, not bytes: 0x0B for 11 characters that take 22 bytes.
  Bytes wide = {0x12, 0x0B, 0, 0, 0};
  for (char16_t c : japanese) {
    wide.push_back(static_cast<std::uint8_t>(c & 0xFF));
    wide.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  const String longAscii(300, u'x');
  // 300 is 0x012C and no longer fits a one-byte length, so the form with a four-byte length is
  // used.
  Bytes lstr = {0x0C, 0x2C, 0x01, 0, 0};
  lstr.insert(lstr.end(), 300, 'x');
  // Short ASCII takes a one-byte length. Otherwise the shorter encoding wins: the Japanese text
  // needs 22 bytes in UTF-16 against 33 in UTF-8, while the accented one needs 24 against 13
  // (0x0D). The empty string is stored in the UTF-16 form with a count of 0.
  struct Case {
    String value;
    Bytes bytes;
  } cases[] = {
      {u"EPSON PM-3300C", Cat({{0x06, 0x0E}, Ascii("EPSON PM-3300C")})},
      {u"", {0x12, 0, 0, 0, 0}},
      {japanese, wide},
      {longAscii, lstr},
      // Mostly Latin with one accent: UTF-8 is shorter than UTF-16.
      {u"Caf\u00e9 printer", Cat({{0x14, 0x0D, 0, 0, 0}, Ascii("Caf\xC3\xA9 printer")})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteString(c.value); }), c.bytes);
    TMemoryStream in(c.bytes);
    TReader r(in);
    EXPECT_EQ(r.ReadString(), c.value);
  }
}

TEST(ValueEncoding, DesignPaperValueListOfTheSampleForm) {
  const Bytes bytes = Written([](TWriter& w) {
    w.WriteListBegin();
    w.WriteString(u"EPSON PM-3300C");
    w.WriteString(u"A4 210 x 297 mm");
    w.WriteString(u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ");
    for (int v : {2099, 2969, 720, 720, 0, 30, 2070, 30, 2830, 9}) w.WriteInteger(v);
    w.WriteListEnd();
  });
  Bytes bin = {0x12, 0x0B, 0, 0, 0};
  for (char16_t c : String(u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ")) {
    bin.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bin.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  // 0x01 opens the list and the last 0x00 closes it. The integer 0 inside is stored as 02 00, so
  // it cannot be taken for the end; 2099 is 0x0833, stored as 03 33 08.
  const Bytes expected = Cat({{0x01, 0x06, 0x0E}, Ascii("EPSON PM-3300C"), {0x06, 0x0F}, Ascii("A4 210 x 297 mm"), bin,
                              {0x03, 0x33, 0x08, 0x03, 0x99, 0x0B, 0x03, 0xD0, 0x02, 0x03, 0xD0, 0x02, 0x02, 0x00,
                               0x02, 0x1E, 0x03, 0x16, 0x08, 0x02, 0x1E, 0x03, 0x0E, 0x0B, 0x02, 0x09, 0x00}});
  EXPECT_EQ(bytes, expected);
}

TEST(ValueEncoding, FloatsRoundTripExactly) {
  // The last two values lie near the ends of the 80-bit range, one below the smallest normal
  // number and one at the largest. They need a long double with that range.
  for (long double v : {0.0L, 1.5L, -2.25L, 37.041666666666664L, 1e-4940L, 1.18973149535723176502e+4932L}) {
    const Bytes b = Written([&](TWriter& w) { w.WriteFloat(v); });
    // One type byte and the ten bytes of the extended number.
    ASSERT_EQ(b.size(), 11u);
    TMemoryStream in(b);
    TReader r(in);
    EXPECT_EQ(r.ReadFloat(), v);
  }
  // 1.0 as an 80-bit extended: mantissa 8000000000000000, exponent 3FFF.
  EXPECT_EQ(Written([](TWriter& w) { w.WriteFloat(1.0L); }),
            (Bytes{0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
}

TEST(ValueEncoding, WrongKindOrTruncatedValueIsAReadError) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"string where an integer is read", {0x06, 0x01, 'a'}},
      {"cut inside an integer", {0x04, 0x01, 0x02}},
      {"unknown type byte", {0x7F}},
      {"empty stream", {}},
  };
  // Each case must raise EReadError itself. The second announces four bytes but holds only two.
  for (const auto& c : cases) {
    TMemoryStream in(c.bytes);
    TReader r(in);
    EXPECT_THROW(r.ReadInteger(), EReadError) << c.what;
  }
  const Bytes absurd = {0x12, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0};  // 2^31 code units promised
  TMemoryStream in(absurd);
  TReader r(in);
  // Only two bytes follow the count, so the promise must end in a read error; an allocation
  // failure would be another exception and fail the test.
  EXPECT_THROW(r.ReadString(), EReadError);
}

// Single-byte strings from other writers hold Japanese text: UTF-8 from newer ones, Shift-JIS
// (CP932) from older ones. Valid UTF-8 is read as UTF-8, anything else as CP932.
TEST(ValueEncoding, SingleByteStringsOfOtherWritersAreJapanese) {
  // The same seven characters in both encodings: 21 bytes here, 14 in Shift-JIS. The Shift-JIS
  // bytes start with 0x8C, which cannot begin a UTF-8 character, so that text falls to CP932.
  const Bytes utf8 = Ascii("\xE7\xB5\x8C\xE7\x90\x86\xE9\x83\xA8\xE3\x83\x97\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xBF");
  const Bytes sjis = {0x8C, 0x6F, 0x97, 0x9D, 0x95, 0x94, 0x83, 0x76, 0x83, 0x8A, 0x83, 0x93, 0x83, 0x5E};
  const Bytes halfWidth = {0xB1, 0xB2, 0xB3};  // ｱｲｳ in Shift-JIS, not UTF-8
  // Fills only the lowest of the four length bytes, so it works for lengths up to 255.
  auto len4 = [](std::size_t n) { return Bytes{static_cast<std::uint8_t>(n), 0, 0, 0}; };
  struct Case {
    const char* what;
    Bytes bytes;
    String expected;
  } cases[] = {
      {"ASCII", Cat({{0x06, 0x05}, Ascii("EPSON")}), u"EPSON"},
      {"UTF-8, short form", Cat({{0x06, static_cast<std::uint8_t>(utf8.size())}, utf8}), u"経理部プリンタ"},
      {"UTF-8, long form", Cat({{0x0C}, len4(utf8.size()), utf8}), u"経理部プリンタ"},
      {"Shift-JIS, short form", Cat({{0x06, static_cast<std::uint8_t>(sjis.size())}, sjis}), u"経理部プリンタ"},
      {"Shift-JIS, long form", Cat({{0x0C}, len4(sjis.size()), sjis}), u"経理部プリンタ"},
      {"half-width kana", Cat({{0x06, 0x03}, halfWidth}), u"ｱｲｳ"},
  };
  for (const auto& c : cases) {
    TMemoryStream in(c.bytes);
    TReader r(in);
    EXPECT_EQ(r.ReadString(), c.expected) << c.what;
  }
  // Written as before: the form the length rule chooses.
  EXPECT_EQ(Written([](TWriter& w) { w.WriteString(u"EPSON"); }), Cat({{0x06, 0x05}, Ascii("EPSON")}));
}

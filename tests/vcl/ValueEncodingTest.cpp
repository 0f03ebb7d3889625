// The value encodings are fixed by the files the components store: byte-exact checks.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Filer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

template <class F>
Bytes Written(F&& write) {
  TMemoryStream s;
  {
    TWriter w(s);
    write(w);
  }
  return s.Bytes();
}

Bytes Ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(ValueEncoding, IntegersTakeTheShortestForm) {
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
    TMemoryStream in(c.bytes);
    TReader r(in);
    EXPECT_EQ(r.ReadInt64(), c.value);
  }
}

TEST(ValueEncoding, StringFormFollowsTheLengthRule) {
  const String japanese = u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ";  // 11 code units, 33 UTF-8 bytes
  Bytes wide = {0x12, 0x0B, 0, 0, 0};
  for (char16_t c : japanese) {
    wide.push_back(static_cast<std::uint8_t>(c & 0xFF));
    wide.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  const String longAscii(300, u'x');
  Bytes lstr = {0x0C, 0x2C, 0x01, 0, 0};
  lstr.insert(lstr.end(), 300, 'x');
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
  const Bytes expected = Cat({{0x01, 0x06, 0x0E}, Ascii("EPSON PM-3300C"), {0x06, 0x0F}, Ascii("A4 210 x 297 mm"), bin,
                              {0x03, 0x33, 0x08, 0x03, 0x99, 0x0B, 0x03, 0xD0, 0x02, 0x03, 0xD0, 0x02, 0x02, 0x00,
                               0x02, 0x1E, 0x03, 0x16, 0x08, 0x02, 0x1E, 0x03, 0x0E, 0x0B, 0x02, 0x09, 0x00}});
  EXPECT_EQ(bytes, expected);
}

TEST(ValueEncoding, FloatsRoundTripExactly) {
  for (long double v : {0.0L, 1.5L, -2.25L, 37.041666666666664L, 1e-4940L, 1.18973149535723176502e+4932L}) {
    const Bytes b = Written([&](TWriter& w) { w.WriteFloat(v); });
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
  for (const auto& c : cases) {
    TMemoryStream in(c.bytes);
    TReader r(in);
    EXPECT_THROW(r.ReadInteger(), EReadError) << c.what;
  }
  const Bytes absurd = {0x12, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0};  // 2^31 code units promised
  TMemoryStream in(absurd);
  TReader r(in);
  EXPECT_THROW(r.ReadString(), EReadError);
}

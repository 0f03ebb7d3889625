// The text form of component streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Filer.h"
#include "platform/vcl/ObjectText.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes random but well-formed component streams through the writer, so every value takes
// the form the writer gives it.
class StreamGenerator {
 public:
  // The seed fixes the whole stream, so a failure can be repeated from the seed in its message.
  explicit StreamGenerator(unsigned seed) : Rng(seed) {}

  Bytes Make() {
    TMemoryStream s;
    {
      TWriter w(s);
      w.WriteSignature();
      Object(w, 0, true);
    }
    return s.Bytes();
  }

 private:
  // Gives 0 to n - 1; n must be at least 1, or the range of the distribution would be empty.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Rng); }

  // Builds an identifier of 1 to 12 characters that never starts with a digit. The 53 and 37 are
  // the lengths of the two character tables and must change with them.
  String Name() {
    static const char16_t* starts = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
    static const char16_t* rest = u"abcdefghijklmnopqrstuvwxyz0123456789_";
    String n(1, starts[Pick(53)]);
    const int len = Pick(12);
    for (int i = 0; i < len; ++i) n += rest[Pick(37)];
    return n;
  }

  String Text() {
    static const String pools[] = {u"abc XYZ 0123 '\"#+", u"請求書御中ｶﾞﾊﾟ　「」。、", u"\r\n\t\x01\x7F", u"éüß€"};
    String s;
    // One string in four has 200 to 399 characters, which takes it to both sides of the 255 that a
    // one-byte length can hold; the others have 0 to 19.
    const int len = Pick(4) == 0 ? 200 + Pick(200) : Pick(20);
    const String& pool = pools[Pick(4)];
    // One character in five is the first of a random pool (a, 請, a carriage return or é), so that
    // plain, Japanese and control characters meet within one string.
    for (int i = 0; i < len; ++i) s += Pick(5) == 0 ? pools[Pick(4)][0] : pool[static_cast<std::size_t>(Pick(static_cast<int>(pool.size())))];
    return s;
  }

  // Writes one random value. Below depth 3 all 14 picks are open; from there on only the first 11,
  // which hold no further values, so the recursion ends. inList tells whether the value is an
  // element of a list rather than the value of a property.
  void Value(TWriter& w, int depth, bool inList) {
    switch (Pick(depth < 3 ? 14 : 11)) {
      case 0: w.WriteInteger(Pick(256) - 128); break;
      case 1: w.WriteInteger(std::uniform_int_distribution<std::int64_t>(INT64_MIN, INT64_MAX)(Rng)); break;
      case 2: w.WriteInteger(std::uniform_int_distribution<std::int64_t>(-70000, 70000)(Rng)); break;
      case 3: w.WriteString(Text()); break;
      // The parser refuses Null inside a list (see the syntax errors below), so a list gets nil
      // instead.
      case 4: w.WriteIdent(Pick(3) == 0 ? String(inList ? u"nil" : u"Null") : Name()); break;
      case 5: w.WriteBoolean(Pick(2) == 1); break;
      case 6: w.WriteFloat(std::ldexp(static_cast<long double>(Rng()) - 2147483648.0L, Pick(200) - 100)); break;
      case 7: w.WriteDouble(std::ldexp(static_cast<double>(Rng()), Pick(100) - 80)); break;
      // One block in four has 100 bytes, the others 0 to 4, so empty blocks occur too.
      case 8: {
        Bytes b(static_cast<std::size_t>(Pick(4) == 0 ? 100 : Pick(5)));
        for (auto& x : b) x = static_cast<std::uint8_t>(Rng());
        w.WriteBinary(b.data(), b.size());
        break;
      }
      case 9: {
        w.WriteValue(TValueType::vaSet);
        // An empty string ends the set. Name() never returns one, so no element can be taken for
        // the end.
        for (int i = Pick(4); i > 0; --i) w.WriteStr(Name());
        w.WriteStr(u"");
        break;
      }
      case 10: {
        // Single, currency and date carry their kind in the text.
        const int k = Pick(3);
        w.WriteValue(k == 0 ? TValueType::vaSingle : k == 1 ? TValueType::vaCurrency : TValueType::vaDate);
        // These kinds are written as a type byte and the raw memory of the number: 4 bytes for a
        // single, 8 for the other two.
        Bytes raw(k == 0 ? 4 : 8);
        if (k == 0) {
          const float f = static_cast<float>(Rng()) / 3.0f;
          std::memcpy(raw.data(), &f, 4);
        } else if (k == 1) {
          const std::int64_t c = std::uniform_int_distribution<std::int64_t>(INT64_MIN, INT64_MAX)(Rng);
          std::memcpy(raw.data(), &c, 8);
        } else {
          // A day number from 45000 up to, but not including, 45001: the fraction is the time of
          // day.
          const double d = 45000.0 + static_cast<double>(Rng()) / 4294967296.0;
          std::memcpy(raw.data(), &d, 8);
        }
        w.WriteRawBytes(raw.data(), raw.size());
        break;
      }
      case 11:
      case 12: {
        w.WriteListBegin();
        for (int i = Pick(5); i > 0; --i) Value(w, depth + 1, true);
        w.WriteListEnd();
        break;
      }
      default: {
        // A collection holds up to two items, each with an optional integer in front and a list of
        // name and value pairs. The end marker inside the loop closes an item, the one after it
        // the collection.
        w.WriteValue(TValueType::vaCollection);
        for (int i = Pick(3); i > 0; --i) {
          if (Pick(2)) w.WriteInteger(Pick(100));
          w.WriteListBegin();
          for (int j = Pick(3); j > 0; --j) {
            w.WriteStr(Name());
            // An item's values belong to named properties, so Null is allowed here even when the
            // collection itself stands in a list.
            Value(w, depth + 1, false);
          }
          w.WriteListEnd();
        }
        w.WriteListEnd();
      }
    }
  }

  // Writes one object in stream order: optional prefix, class name, object name, properties, end
  // marker, child objects, end marker. Children are written down to depth 3, so a tree has at most
  // four levels.
  void Object(TWriter& w, int depth, bool root) {
    if (!root && Pick(3) == 0) {
      const std::uint8_t flags[] = {ffInherited, ffInline, ffChildPos, ffInherited | ffChildPos};
      const std::uint8_t f = flags[Pick(4)];
      // The high four bits set apart a prefix from the length byte of a class name. Class names
      // here have at most 13 characters, so their length byte stays far below 0xF0.
      const std::uint8_t prefix = 0xF0 | f;
      w.WriteRawBytes(&prefix, 1);
      // The position follows the prefix only when its flag is set, and may be negative (-10 to
      // 989).
      if (f & ffChildPos) w.WriteInteger(Pick(1000) - 10);
    }
    w.WriteStr(u"T" + Name());
    w.WriteStr(Pick(4) == 0 ? String() : Name());
    for (int i = Pick(6); i > 0; --i) {
      String prop = Name();
      if (Pick(4) == 0) prop += u"." + Name();
      w.WriteStr(prop);
      Value(w, 0, false);
    }
    w.WriteListEnd();
    if (depth < 3)
      for (int i = Pick(3); i > 0; --i) Object(w, depth + 1, false);
    w.WriteListEnd();
  }

  std::mt19937 Rng;
};

}  // namespace

// Goes from binary to text and back and expects the same bytes, so the text form must keep not
// just each value but also the encoding the writer chose for it. How the text looks is left to the
// next test.
TEST(ObjectText, BinaryTextBinaryIsByteIdenticalOverGeneratedStreams) {
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    StreamGenerator gen(seed);
    const Bytes binary = gen.Make();
    const std::string text = ComponentBinaryToText(binary);
    Bytes back;
    ASSERT_NO_THROW(back = ComponentTextToBinary(text)) << "seed " << seed << "\n" << text;
    ASSERT_EQ(back, binary) << "seed " << seed << "\n" << text;
  }
}

TEST(ObjectText, SettingsTextReadsLikeTheComponentsOwnForm) {
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteSignature();
    w.WriteStr(u"TzxSetPrinter");
    w.WriteStr(u"Default");
    w.WriteStr(u"PrinterName");
    w.WriteString(u"プリンタ 'A'");
    w.WriteStr(u"ADevData");
    const std::uint8_t dev[] = {0xDE, 0xAD, 0x00, 0x01};
    w.WriteBinary(dev, sizeof dev);
    w.WriteStr(u"DesignValue");
    w.WriteListBegin();
    w.WriteString(u"");
    w.WriteInteger(9);
    w.WriteListEnd();
    // The first marker ends the properties, the second the empty list of child objects.
    w.WriteListEnd();
    w.WriteListEnd();
  }
  // Japanese characters become decimal codes (プ is U+30D7, so #12503), and quotes inside quoted
  // text are doubled. The four data bytes print as eight hexadecimal digits.
  EXPECT_EQ(ComponentBinaryToText(s.Bytes()),
            "object Default: TzxSetPrinter\n"
            "  PrinterName = #12503#12522#12531#12479' ''A'''\n"
            "  ADevData = {\n"
            "    DEAD0001}\n"
            "  DesignValue = (\n"
            "    ''\n"
            "    9)\n"
            "end\n");
}

TEST(ObjectText, HandWrittenTextIsAccepted) {
  // Hexadecimal integers, '+' continuations, #$ codes and UTF-8 inside quotes.
  const Bytes b = ComponentTextToBinary(
      "object A: TX\n  N = $10\n  S = 'ab' +\n    'c'#$3042'請'\n  L = ()\nend");
  TMemoryStream in(b);
  TReader r(in);
  r.ReadSignature();
  // The stream holds the class before the name, the reverse of the text.
  EXPECT_EQ(r.ReadStr(), u"TX");
  EXPECT_EQ(r.ReadStr(), u"A");
  EXPECT_EQ(r.ReadStr(), u"N");
  EXPECT_EQ(r.ReadInteger(), 16);
  EXPECT_EQ(r.ReadStr(), u"S");
  EXPECT_EQ(r.ReadString(), u"abcあ請");
  EXPECT_EQ(r.ReadStr(), u"L");
  r.ReadListBegin();
  r.ReadListEnd();
}

TEST(ObjectText, SyntaxErrorsRaiseParserErrorsWithTheLine) {
  // Among these are an odd number of hexadecimal digits, a character code above 65535, which no
  // UTF-16 unit can hold, and integers just outside the 64-bit range: 9223372036854775808 is one
  // more than the largest.
  const char* cases[] = {
      "",
      "object A: TX\n",
      "object A: TX\n  P = 'open\nend\n",
      "object A: TX\n  P = {ABC}\nend\n",
      "object A: TX\n  P = {XY}\nend\n",
      "object A: TX\n  P = (1 2\nend\n",
      "object A: TX\n  P = #70000\nend\n",
      "object A: TX\n  P = 99999999999999999999\nend\n",
      "object A: TX\n  P = 9223372036854775808\nend\n",
      "object A: TX\n  P = -9223372036854775809\nend\n",
      "object A: TX\n  P = (1 9223372036854775808)\nend\n",
      "object A: TX\n  P = (Null)\nend\n",
      "object A: TX\nend\nextra",
      "thing A: TX\nend\n",
  };
  for (const char* text : cases) EXPECT_THROW(ComponentTextToBinary(text), EParserError) << text;
  try {
    ComponentTextToBinary("object A: TX\n  P = 1\n\n  Q = )\nend\n");
    FAIL();
  } catch (const EParserError& e) {
    // Lines count from 1 and blank ones are included: the stray bracket follows the empty third
    // line.
    EXPECT_NE(std::string(e.what()).find("Line 4"), std::string::npos) << e.what();
  }
}

TEST(ObjectText, DamagedBinaryIsAReadErrorNotText) {
  const Bytes cases[] = {
      {'T', 'P', 'F', '0'},
      {'T', 'P', 'F', '0', 2, 'T', 'X', 0, 1, 'P', 0x0A, 0xFF, 0xFF, 0xFF, 0xFF},
      {'T', 'P', 'F', '0', 3, 'T', ' ', 'X', 0, 0, 0},  // a class name that is no identifier
      {'X', 'P', 'F', '0', 0, 0, 0, 0},
  };
  // Damage in the binary must surface as a read error, not as the parser error used for faulty
  // text.
  for (const auto& b : cases) EXPECT_THROW(ComponentBinaryToText(b), EReadError);
}

namespace {

// The value of property P in a one-property text, as the binary stream holds it.
Bytes ValueBytes(const std::string& text) {
  const Bytes b = ComponentTextToBinary(text);
  // "TPF0", 2 "TX", 1 "A", 1 "P", the value, then the two end markers.
  const std::size_t start = 4 + 3 + 2 + 2;
  // Too short to hold a value: the empty result matches none of the expected ones, and the
  // iterators below stay in range.
  if (b.size() < start + 2) return {};
  return Bytes(b.begin() + start, b.end() - 2);
}

}  // namespace

// Integers of the text form take the whole 64-bit range and no more, with the writer's own
// -9223372036854775808; True, False and nil are known in any letter case; a UTF-8 byte-order
// mark before the text is no part of it.
TEST(ObjectText, IntegerRangeKeywordsAndByteOrderMark) {
  const std::string head = "object A: TX\n  P = ";
  // Numbers take the shortest form that holds them, so sixteen F digits, the bit pattern of -1,
  // need a single byte. Keywords match as whole words only: Truly stays an identifier, with its
  // length and letters.
  const struct {
    std::string value;
    Bytes expected;
  } cases[] = {
      {"-9223372036854775808", {0x13, 0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"9223372036854775807", {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"-2147483648", {0x04, 0, 0, 0, 0x80}},
      {"$FFFFFFFFFFFFFFFF", {0x02, 0xFF}},  // hexadecimal numbers are bit patterns
      {"true", {0x09}},
      {"FALSE", {0x08}},
      {"Nil", {0x0D}},
      {"Truly", {0x07, 5, 'T', 'r', 'u', 'l', 'y'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ValueBytes(head + c.value + "\nend\n"), c.expected);
    // The same fixed offset is used with the mark in front, so the comparison fails if the mark
    // leaves a byte in the stream.
    EXPECT_EQ(ValueBytes("\xEF\xBB\xBF" + head + c.value + "\nend\n"), c.expected);
  }
  // Our own binary-to-text writer gives the smallest integer back as text that reads again.
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteSignature();
    w.WriteStr(u"TX");
    w.WriteStr(u"A");
    w.WriteStr(u"P");
    // The digits of this number without the minus sign are beyond the 64-bit range, so the parser
    // has to judge sign and digits together.
    w.WriteInteger(INT64_MIN);
    w.WriteListEnd();
    w.WriteListEnd();
  }
  EXPECT_EQ(ComponentTextToBinary(ComponentBinaryToText(s.Bytes())), s.Bytes());
}

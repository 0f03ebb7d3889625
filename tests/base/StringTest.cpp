/*
 * Checks conversion between UTF-8 and UTF-16 strings, including malformed input in both
 * directions, and case changes that touch ASCII letters alone.
 */
#include "platform/base/String.h"

#include <gtest/gtest.h>

TEST(StringConversion, RoundTripsJapaneseAndAstralText) {
  const std::string utf8 = "請求書 ｶﾞ 𠮷 abc";
  const String s = Utf8ToString(utf8);
  EXPECT_EQ(s, u"請求書 ｶﾞ 𠮷 abc");
  EXPECT_EQ(s.size(), 13u);  // 𠮷 is two code units
  EXPECT_EQ(StringToUtf8(s), utf8);
}

// The number of replacements matters too: a sequence cut short gives one, while the overlong form
// and the encoded surrogate give one for each byte.
TEST(StringConversion, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xE3\x81", u"\uFFFD"},               // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToString(c.in), c.out) << c.in;
    EXPECT_FALSE(IsValidUtf8(c.in));
  }
  EXPECT_TRUE(IsValidUtf8("ｵｰﾄｼｰﾄﾌｨｰﾀﾞ"));
}

TEST(StringConversion, LoneSurrogateBecomesReplacementInUtf8) {
  const String s{u'a', char16_t{0xD800}, u'b'};
  // EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(StringToUtf8(s), "a\xEF\xBF\xBD" "b");
}

TEST(StringCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperCase(u"Acrobat ＰＤＦ é"), u"ACROBAT ＰＤＦ é");
  EXPECT_EQ(LowerCase(u"ACROBAT"), u"acrobat");
}

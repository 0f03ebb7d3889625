#include "platform/locale/WidthFolding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Hex(std::u16string_view s) {
  std::string out;
  char buf[8];
  for (const char16_t c : s) {
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// Text that has the same meaning in both widths; each side folds onto the other.
struct WidthCase {
  std::u16string narrow;
  std::u16string wide;
};

const WidthCase kBothWays[] = {
    {u"Invoice No. 42", u"Ｉｎｖｏｉｃｅ　Ｎｏ．　４２"},
    {u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", u"！＂＃＄％＆＇（）＊＋，－．／：；＜＝＞？＠［＼］＾＿｀｛｜｝～"},
    {u"¢£¬¯¦¥₩", u"￠￡￢￣￤￥￦"},
    {u"⦅⦆", u"｟｠"},
    {u"￨￩￪￫￬￭￮", u"│←↑→↓■○"},
    {u"\uFFA0\uFFA1\uFFA4\uFFBE\uFFC2\uFFDC", u"\u3164ㄱㄴㅎㅏㅣ"},
    {u"｡｢｣､･ｰ", u"。「」、・ー"},
    {u"ｦｱｲｳｴｵｶｷｸｹｺﾅﾆﾇﾈﾉﾜﾝ", u"ヲアイウエオカキクケコナニヌネノワン"},
    {u"ｧｨｩｪｫｬｭｮｯ", u"ァィゥェォャュョッ"},
    {u"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞ", u"ガギグゲゴザジズゼゾダヂヅデドバビブベボ"},
    {u"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞﾜﾞｦﾞ", u"パピプペポヴヷヺ"},
    {u"ｵｰﾄｼｰﾄﾌｨｰﾀﾞ A4", u"オートシートフィーダ　Ａ４"},
};

TEST(FoldWidth, MapsEachFormOntoItsCounterpartBothWays) {
  for (const auto& c : kBothWays) {
    EXPECT_EQ(FoldWidth(c.narrow, true), c.wide) << Hex(c.narrow);
    EXPECT_EQ(FoldWidth(c.wide, false), c.narrow) << Hex(c.wide);
  }
}

TEST(FoldWidth, CoversTheWholeFullWidthAsciiBlock) {
  for (char16_t c = 0x21; c <= 0x7E; ++c) {
    const char16_t wide = static_cast<char16_t>(c + 0xFEE0);
    EXPECT_EQ(FoldWidth(std::u16string(1, c), true), std::u16string(1, wide)) << Hex({&c, 1});
    EXPECT_EQ(FoldWidth(std::u16string(1, wide), false), std::u16string(1, c)) << Hex({&c, 1});
  }
}

struct OneWayCase {
  std::u16string in;
  bool toFullWidth;
  std::u16string out;
};

const OneWayCase kSoundMarks[] = {
    // A mark only combines with a katakana that has that sound.
    {u"ｱﾞｳﾟｰﾞ", true, u"ア゛ウ゜ー゛"},
    {u"ﾞｶ", true, u"゛カ"},
    {u"ﾊﾞﾟ", true, u"バ゜"},
    {u"ｶﾞﾞ", true, u"ガ゛"},
    {u"ｶﾟ", true, u"カ゜"},
    // Only a half-width pair composes: a full-width kana keeps its own, widened mark.
    {u"カﾞハﾟ", true, u"カ゛ハ゜"},
    {u"かﾞ", true, u"か゛"},
    {u"ヰﾞ", true, u"ヰ゛"},
    // Marks that are full-width already stay as they are.
    {u"ｶ゛", true, u"カ゛"},
    {u"ｶ\u3099", true, u"カ\u3099"},
    // Narrowing splits precomposed kana and narrows spacing and combining marks alike.
    {u"゛゜\u3099\u309A", false, u"ﾞﾟﾞﾟ"},
    {u"カ\u3099ハ\u309A", false, u"ｶﾞﾊﾟ"},
    {u"ガ", false, u"ｶﾞ"},
};

TEST(FoldWidth, ComposesAndSplitsSoundMarks) {
  for (const auto& c : kSoundMarks)
    EXPECT_EQ(FoldWidth(c.in, c.toFullWidth), c.out) << Hex(c.in) << (c.toFullWidth ? "full" : "half");
}

TEST(FoldWidth, LeavesTextWithoutCounterpartUnchanged) {
  const std::u16string cases[] = {
      u"請求書御中",
      u"ひらがなのがぱ",
      u"ヰヱヵヶヮヸヹヾヽ",
      u"𠮷野家",                   // surrogate pair
      std::u16string{u'漢', char16_t{0xDC00}, u'字'},  // lone surrogate
      std::u16string{char16_t{0xFF00}, char16_t{0xFFEF}, char16_t{0xFFBF}},  // unassigned
      std::u16string{u'\0', u'\t', u'\n', char16_t{0x7F}},
      u"",
  };
  for (const auto& s : cases)
    for (const bool toFull : {false, true}) EXPECT_EQ(FoldWidth(s, toFull), s) << Hex(s) << toFull;
  // Each side is already in its target width.
  for (const auto& c : kBothWays) {
    EXPECT_EQ(FoldWidth(c.narrow, false), c.narrow) << Hex(c.narrow);
    EXPECT_EQ(FoldWidth(c.wide, true), c.wide) << Hex(c.wide);
  }
}

// The callers' protocol: ask for the length, size a buffer, map.
String MapTwice(DWORD flags, const std::u16string& s) {
  const int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return u"<failed>";
  String out(static_cast<std::size_t>(n), u'\0');
  const int written =
      LCMapStringW(LOCALE_USER_DEFAULT, flags, s.data(), static_cast<int>(s.size()), out.data(), n);
  if (written != n) return u"<length changed>";
  return out;
}

TEST(LCMapStringW, TwoCallProtocolGivesTheLengthThenTheText) {
  EXPECT_EQ(LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_HALFWIDTH, u"ガパ", 2, nullptr, 0), 4);
  EXPECT_EQ(LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_FULLWIDTH, u"ｶﾞﾊﾟ", 4, nullptr, 0), 2);
  EXPECT_EQ(MapTwice(LCMAP_HALFWIDTH, u"ガパ請求ＡＢ"), u"ｶﾞﾊﾟ請求AB");
  EXPECT_EQ(MapTwice(LCMAP_FULLWIDTH, u"ｶﾞﾊﾟ請求AB"), u"ガパ請求ＡＢ");
  // An explicit length maps embedded NULs and stops before the terminator.
  EXPECT_EQ(MapTwice(LCMAP_FULLWIDTH, std::u16string(u"a\0b", 3)), std::u16string(u"ａ\0ｂ", 3));
}

TEST(LCMapStringW, TerminatedSourceCountsAndWritesTheTerminator) {
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_HALFWIDTH, u"ガA", -1, nullptr, 0), 4);
  char16_t buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  ASSERT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_FULLWIDTH, u"ｶﾞA", -1, buf, 8), 3);
  EXPECT_EQ(std::u16string(buf, 4), std::u16string(u"ガＡ\0#", 4));
  // An empty terminated string is just its terminator.
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_FULLWIDTH, u"", -1, buf, 8), 1);
  EXPECT_EQ(buf[0], u'\0');
}

TEST(LCMapStringW, AnyNegativeSourceLengthIsTheTerminatedCase) {
  for (int length : {-1, -2, -7, INT_MIN}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_HALFWIDTH, u"ガA", length, nullptr, 0), 4);
    char16_t buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    ASSERT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_FULLWIDTH, u"ｶﾞA", length, buf, 8), 3);
    EXPECT_EQ(std::u16string(buf, 4), std::u16string(u"ガＡ\0#", 4));
    EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_FULLWIDTH, nullptr, length, buf, 8), 0);
  }
}

TEST(LCMapStringW, ShortBufferFailsWithoutWriting) {
  char16_t buf[4];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_HALFWIDTH, u"ガパ", 2, buf, 3), 0);
  EXPECT_EQ(std::u16string(buf, 4), u"####");
  // The terminator needs its place too.
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_FULLWIDTH, u"ab", -1, buf, 2), 0);
  EXPECT_EQ(std::u16string(buf, 4), u"####");
}

TEST(LCMapStringW, SameBufferAsSourceIsMappedInFull) {
  char16_t buf[6] = {u'ガ', u'パ', u'#', u'#', u'#', u'#'};
  ASSERT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_HALFWIDTH, buf, 2, buf, 6), 4);
  EXPECT_EQ(std::u16string(buf, 4), u"ｶﾞﾊﾟ");
}

TEST(LCMapStringW, RejectsBadArguments) {
  char16_t buf[8];
  const char16_t* const src = u"ｶﾞ";
  struct Case {
    const char* what;
    DWORD flags;
    const char16_t* src;
    int cchSrc;
    char16_t* dest;
    int cchDest;
  } cases[] = {
      {"empty source", LCMAP_FULLWIDTH, src, 0, buf, 8},
      {"empty source, length query", LCMAP_FULLWIDTH, src, 0, nullptr, 0},
      {"no source", LCMAP_FULLWIDTH, nullptr, 2, buf, 8},
      {"no terminated source", LCMAP_FULLWIDTH, nullptr, -1, nullptr, 0},
      {"negative buffer size", LCMAP_FULLWIDTH, src, 2, buf, -1},
      {"buffer size without buffer", LCMAP_FULLWIDTH, src, 2, nullptr, 8},
      {"both width flags", LCMAP_FULLWIDTH | LCMAP_HALFWIDTH, src, 2, buf, 8},
      {"no width flag", 0, src, 2, buf, 8},
      {"unknown flag alone", 0x00000100, src, 2, buf, 8},
      {"unknown flag with a width flag", LCMAP_HALFWIDTH | 0x00000100, src, 2, buf, 8},
      {"unknown flag with a width flag, length query", LCMAP_FULLWIDTH | 0x01000000, src, 2, nullptr, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, c.flags, c.src, c.cchSrc, c.dest, c.cchDest), 0) << c.what;
}

// Strings from the mapped ranges, plus a little kanji and hiragana. The full-width spacing and
// the combining sound marks are left out: narrowing turns them into half-width marks, which
// then combine with a kana before them when widened, so they do not round-trip by design.
std::vector<std::u16string> GeneratedStrings() {
  const std::pair<char16_t, char16_t> ranges[] = {
      {0x0020, 0x007E}, {0x00A2, 0x00AF}, {0x20A9, 0x20A9}, {0x2190, 0x2193}, {0x2502, 0x2502},
      {0x25A0, 0x25A0}, {0x25CB, 0x25CB}, {0x2985, 0x2986}, {0x3000, 0x3002}, {0x300C, 0x300D},
      {0x3041, 0x3096}, {0x30A1, 0x30FC}, {0x3131, 0x318E}, {0x4E00, 0x4E10}, {0xFF00, 0xFFEF},
  };
  std::vector<char16_t> pool;
  for (const auto& [lo, hi] : ranges)
    for (char32_t c = lo; c <= hi; ++c) pool.push_back(static_cast<char16_t>(c));
  // Sound marks are frequent in real text; give them weight.
  for (int i = 0; i < 200; ++i) pool.insert(pool.end(), {char16_t{0xFF9E}, char16_t{0xFF9F}});

  std::mt19937 rng(20240601);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> length(1, 12);
  std::vector<std::u16string> out;
  for (int i = 0; i < 5000; ++i) {
    std::u16string s;
    for (int n = length(rng); n > 0; --n) {
      const char16_t c = pool[pick(rng)];
      // A half-width mark after a full-width kana does not compose (カﾞ stays カ゛), while its
      // narrowed form ｶﾞ does: such strings do not round-trip by design.
      const bool mark = c == 0xFF9E || c == 0xFF9F;
      if (mark && !s.empty() && s.back() >= 0x30A1 && s.back() <= 0x30FC) s.push_back(u'ｶ');
      s.push_back(c);
    }
    out.push_back(std::move(s));
  }
  return out;
}

TEST(FoldWidth, RoundTripsOverGeneratedStrings) {
  for (const auto& s : GeneratedStrings()) {
    const String half = FoldWidth(s, false);
    const String full = FoldWidth(s, true);
    ASSERT_EQ(FoldWidth(half, true), full) << Hex(s);
    ASSERT_EQ(FoldWidth(full, false), half) << Hex(s);
    ASSERT_EQ(FoldWidth(half, false), half) << Hex(s);
    ASSERT_EQ(FoldWidth(full, true), full) << Hex(s);
    ASSERT_EQ(MapTwice(LCMAP_HALFWIDTH, s), half) << Hex(s);
    ASSERT_EQ(MapTwice(LCMAP_FULLWIDTH, s), full) << Hex(s);
  }
}

}  // namespace

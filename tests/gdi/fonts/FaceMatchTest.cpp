// Face matching: the Windows face names forms use resolve to the right IPA or Liberation face.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/gdi/fonts/FontFace.h"
#include "tests/gdi/fonts/FontFixtures.h"

namespace {

using detail::MatchFont;

// One row of the face table. Face and CharSet make up the request; Family, Vertical and Known are
// what the resulting match must report. Known is false where the name resolves to nothing and the
// charset alone picks the face.
struct NameCase {
  std::u16string Face;
  BYTE CharSet;
  const char* Family;  // the face that draws
  bool Vertical;
  bool Known;
};

// The case as its test is named: its face and charset, never the bytes of the value (which
// hold heap addresses and change from run to run).
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << '"' << StringToUtf8(c.Face) << "\" charset " << int{c.CharSet};
}

// Carries no state of its own. The instantiated rows run under the suite name Table/FaceNames, so
// they stay apart from the plain tests that also use FaceNames.
class FaceNames : public testing::TestWithParam<NameCase> {};

TEST_P(FaceNames, ResolveToTheIntendedFace) {
  const NameCase& c = GetParam();
  const auto m = MatchFont(fonttest::Log(c.Face, -16, FW_NORMAL, c.CharSet));
  // Stops the row here on an empty match, since the checks below dereference both the match and
  // its face.
  ASSERT_TRUE(m && m->Face);
  EXPECT_EQ(m->Face->Family(), c.Family);
  EXPECT_EQ(m->Vertical, c.Vertical);
  EXPECT_EQ(m->KnownName, c.Known);
}

// A known name wins over the charset: MS PMincho asked for with ANSI_CHARSET still gives
// IPAPMincho. Only for an unknown or empty name does the charset decide, so "No Such Face 42"
// gives IPAPGothic under SHIFTJIS_CHARSET and Liberation Sans under ANSI_CHARSET. A lone "@" shows
// that the vertical mark counts even when no name follows it.
INSTANTIATE_TEST_SUITE_P(
    Table, FaceNames,
    testing::Values(NameCase{u"ＭＳ ゴシック", DEFAULT_CHARSET, "IPAGothic", false, true},
                    NameCase{u"MS Gothic", DEFAULT_CHARSET, "IPAGothic", false, true},
                    NameCase{u"ＭＳ Ｐゴシック", SHIFTJIS_CHARSET, "IPAPGothic", false, true},
                    NameCase{u"MS PGothic", DEFAULT_CHARSET, "IPAPGothic", false, true},
                    NameCase{u"ＭＳ 明朝", DEFAULT_CHARSET, "IPAMincho", false, true},
                    NameCase{u"MS Mincho", DEFAULT_CHARSET, "IPAMincho", false, true},
                    NameCase{u"ＭＳ Ｐ明朝", DEFAULT_CHARSET, "IPAPMincho", false, true},
                    NameCase{u"MS PMincho", ANSI_CHARSET, "IPAPMincho", false, true},
                    NameCase{u"ＭＳ ＵＩ Gothic", DEFAULT_CHARSET, "IPAPGothic", false, true},
                    // U+3000 between the words, as typed on a Japanese keyboard
                    NameCase{u"ＭＳ\u3000明朝", DEFAULT_CHARSET, "IPAMincho", false, true},
                    NameCase{u"ＭＳ\u3000Ｐゴシック", DEFAULT_CHARSET, "IPAPGothic", false, true},
                    NameCase{u"@ＭＳ 明朝", SHIFTJIS_CHARSET, "IPAMincho", true, true},
                    NameCase{u"@ＭＳ Ｐゴシック", SHIFTJIS_CHARSET, "IPAPGothic", true, true},
                    NameCase{u"Arial", ANSI_CHARSET, "Liberation Sans", false, true},
                    NameCase{u"arial", ANSI_CHARSET, "Liberation Sans", false, true},
                    NameCase{u"Courier New", ANSI_CHARSET, "Liberation Mono", false, true},
                    NameCase{u"Times New Roman", ANSI_CHARSET, "Liberation Serif", false, true},
                    NameCase{u"IPAGothic", DEFAULT_CHARSET, "IPAGothic", false, true},
                    // Unknown or empty: a default by charset
                    NameCase{u"", DEFAULT_CHARSET, "IPAPGothic", false, false},
                    NameCase{u"", SHIFTJIS_CHARSET, "IPAPGothic", false, false},
                    NameCase{u"", ANSI_CHARSET, "Liberation Sans", false, false},
                    NameCase{u"No Such Face 42", SHIFTJIS_CHARSET, "IPAPGothic", false, false},
                    NameCase{u"No Such Face 42", ANSI_CHARSET, "Liberation Sans", false, false},
                    NameCase{u"@", SHIFTJIS_CHARSET, "IPAPGothic", true, false}));

// Ideographic spaces become plain ones, blanks at both ends go, and a leading "@" is taken off
// together with any blanks after it. An "@" elsewhere belongs to the name, as in "Arial@".
TEST(FaceNames, NormalisationOfBlanksAndTheVerticalMark) {
  struct Case {
    std::u16string In, Out;
    bool Vertical;
  } cases[] = {
      {u"ＭＳ\u3000明朝", u"ＭＳ 明朝", false},
      {u"\u3000 Arial \u3000", u"Arial", false},
      {u"@ＭＳ ゴシック", u"ＭＳ ゴシック", true},
      {u"@\u3000ＭＳ ゴシック", u"ＭＳ ゴシック", true},
      {u"Arial@", u"Arial@", false},
      {u"", u"", false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the call must write the flag in both
    // directions; one left untouched fails the row.
    bool vertical = !c.Vertical;
    EXPECT_EQ(detail::NormalizeFaceName(c.In, &vertical), c.Out);
    EXPECT_EQ(vertical, c.Vertical);
  }
}

// FaceBold describes the face chosen, SynthBold and SynthItalic what must be imitated on top of
// it. For Arial the switch to the bold face lies between FW_MEDIUM (500) and FW_SEMIBOLD (600).
TEST(FaceStyles, BoldAndItalicUseRealFacesOrAreSynthesised) {
  struct Case {
    std::u16string Face;
    LONG Weight;
    bool Italic;
    bool FaceBold, SynthBold, SynthItalic;
  } cases[] = {
      {u"Arial", FW_BOLD, false, true, false, false},
      {u"Arial", FW_SEMIBOLD, false, true, false, false},
      {u"Arial", FW_MEDIUM, false, false, false, false},
      {u"Arial", FW_NORMAL, true, false, false, false},  // Liberation Sans Italic exists
      {u"ＭＳ ゴシック", FW_BOLD, false, false, true, false},
      {u"ＭＳ 明朝", FW_NORMAL, true, false, false, true},
      {u"ＭＳ 明朝", FW_HEAVY, true, false, true, true},
  };
  for (const Case& c : cases) {
    LOGFONTW lf = fonttest::Log(c.Face, -20, c.Weight);
    lf.lfItalic = c.Italic;
    const auto m = MatchFont(lf);
    SCOPED_TRACE(testing::Message() << m->Face->File() << " weight " << c.Weight);
    EXPECT_EQ(m->Face->IsBold(), c.FaceBold);
    EXPECT_EQ(m->SyntheticBold, c.SynthBold);
    EXPECT_EQ(m->SyntheticItalic, c.SynthItalic);
    // Italic asked for but not synthesised must come from a truly italic face; only the Arial
    // FW_NORMAL row gets here.
    if (c.Italic && !c.SynthItalic) {
      EXPECT_TRUE(m->Face->IsItalic());
    }
  }
}

// Compares addresses while all the matches are still held, so equal pointers mean one shared
// object and not reused memory.
TEST(FaceCache, FacesAreSharedBetweenRequests) {
  const auto a = MatchFont(fonttest::Log(u"ＭＳ ゴシック", -10));
  const auto b = MatchFont(fonttest::Log(u"MS Gothic", -30));
  const auto c = MatchFont(fonttest::Log(u"ＭＳ ゴシック", -10));
  EXPECT_EQ(a->Face.get(), b->Face.get());  // one FontFace per file
  EXPECT_EQ(a.get(), c.get());              // one match per distinct request
  // A Latin face draws Japanese through the IPA fallback.
  const auto arial = MatchFont(fonttest::Log(u"Arial", -10, FW_NORMAL, ANSI_CHARSET));
  ASSERT_TRUE(arial->Fallback);
  EXPECT_EQ(arial->Fallback->Family(), "IPAPGothic");
  EXPECT_FALSE(a->Fallback);
}

TEST(FaceNames, GetTextFaceKeepsAKnownNameAndReportsTheDefaultOtherwise) {
  auto ref = CreateReferenceContext(gdi::ScreenCaps());
  HDC dc = ref.get();
  struct Case {
    std::u16string Face;
    std::u16string Reported;
  } cases[] = {{u"ＭＳ Ｐ明朝", u"ＭＳ Ｐ明朝"}, {u"@ＭＳ 明朝", u"@ＭＳ 明朝"}, {u"Nonexistent", u"IPAPGothic"}};
  for (const Case& c : cases) {
    fonttest::SelectedFont f(dc, c.Face, -12);
    WCHAR buf[LF_FACESIZE] = {};
    // With no buffer the call returns the size needed, terminator included: 7 for the six
    // characters of "ＭＳ Ｐ明朝", 11 for "IPAPGothic".
    const int needed = GetTextFaceW(dc, 0, nullptr);
    EXPECT_EQ(needed, static_cast<int>(c.Reported.size()) + 1);
    EXPECT_EQ(GetTextFaceW(dc, LF_FACESIZE, buf), needed);
    EXPECT_EQ(std::u16string(buf), c.Reported);
    // Filled with 'x' so that the terminator must really be written. Room for three takes two
    // characters of the name and the null, and the return value is then 3, not the full size.
    WCHAR small[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(GetTextFaceW(dc, 3, small), 3);
    EXPECT_EQ(std::u16string(small, 2), c.Reported.substr(0, 2));
    EXPECT_EQ(small[2], 0);
  }
}

}  // namespace

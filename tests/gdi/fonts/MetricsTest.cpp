// Metrics as the system's layout code reads them: integer device units at the realised size,
// reported in logical units.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "platform/gdi/fonts/FontFace.h"
#include "tests/gdi/fonts/FontFixtures.h"

namespace {

using fonttest::SelectedFont;

class Metrics : public testing::Test {
 protected:
  std::unique_ptr<gdi::DeviceContext> FRef = CreateReferenceContext(gdi::ScreenCaps());
  HDC dc = FRef.get();

  int Width(char32_t c) {
    int w = -1;
    EXPECT_TRUE(GetCharWidthW(dc, c, c, &w));
    return w;
  }
  TEXTMETRICW Tm() {
    TEXTMETRICW tm;
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    return tm;
  }
};

// At an em of 4096 the widths are the faces' design advances scaled to 4096 units per em.
TEST_F(Metrics, CharWidthsAtEm4096) {
  struct Case {
    std::u16string Face;
    char32_t Char;
    int Width;
  } cases[] = {
      {u"ＭＳ ゴシック", U'A', 2048}, {u"ＭＳ ゴシック", U'あ', 4096}, {u"ＭＳ ゴシック", U'｢', 2048},
      {u"ＭＳ 明朝", U'1', 2048},     {u"ＭＳ 明朝", U'漢', 4096},     {u"ＭＳ Ｐゴシック", U'H', 3072},
      {u"ＭＳ Ｐゴシック", U'あ', 3768}, {u"ＭＳ Ｐゴシック", U'「', 2334},
      // Japanese in a Latin face comes from the IPA fallback at the same em
      {u"Arial", U'あ', 3768},
  };
  for (const Case& c : cases) {
    SelectedFont f(dc, c.Face, -4096);
    EXPECT_EQ(Width(c.Char), c.Width) << "U+" << std::hex << static_cast<unsigned>(c.Char);
  }
}

TEST_F(Metrics, TextMetricsFromTheWindowsCellMetrics) {
  struct Case {
    std::u16string Face;
    int Height;  // usWinAscent + usWinDescent at the em; hhea would give exactly 4096
    int AveCharWidth;
    bool Fixed;
    BYTE Family;
  } cases[] = {
      {u"ＭＳ ゴシック", 4406, 2048, true, FF_MODERN},
      {u"ＭＳ Ｐゴシック", 4406, 1912, false, FF_SWISS},
      {u"ＭＳ Ｐ明朝", 4514, 1946, false, FF_ROMAN},
  };
  for (const Case& c : cases) {
    SelectedFont f(dc, c.Face, -4096);
    const TEXTMETRICW tm = Tm();
    EXPECT_EQ(tm.tmHeight, c.Height);
    EXPECT_EQ(tm.tmAscent, 3604);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 4096);
    EXPECT_EQ(tm.tmAveCharWidth, c.AveCharWidth);
    EXPECT_GE(tm.tmMaxCharWidth, 4096);
    EXPECT_EQ(tm.tmOverhang, 0);
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, c.Family);
    EXPECT_EQ((tm.tmPitchAndFamily & 0x01) == 0, c.Fixed);  // the bit means variable pitch
    EXPECT_NE(tm.tmPitchAndFamily & 0x04, 0);              // TrueType
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  }
  SelectedFont bold(dc, fonttest::Log(u"ＭＳ ゴシック", -12, FW_BOLD));
  EXPECT_EQ(Tm().tmWeight, FW_BOLD);
  SelectedFont arial(dc, fonttest::Log(u"Arial", -12, FW_NORMAL, ANSI_CHARSET));
  EXPECT_EQ(Tm().tmCharSet, ANSI_CHARSET);
}

TEST_F(Metrics, PositiveHeightIsTheCellNegativeTheEm) {
  for (LONG h : {9, 12, 13, 16, 21, 40, 77, 100, 333}) {
    {
      SelectedFont f(dc, u"ＭＳ ゴシック", h);
      const TEXTMETRICW tm = Tm();
      EXPECT_EQ(tm.tmHeight, h) << h;
      // em = cell x upem / (usWinAscent + usWinDescent): 2048 / 2203 for IPAGothic
      const double em = h * 2048.0 / 2203.0;
      EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, em, 0.5) << h;
      EXPECT_NEAR(Width(U'漢'), em, 0.5) << h;
    }
    {
      SelectedFont f(dc, u"ＭＳ ゴシック", -h);
      const TEXTMETRICW tm = Tm();
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, h) << h;
      EXPECT_EQ(Width(U'漢'), h) << h;
      EXPECT_GT(tm.tmHeight, h) << h;
    }
  }
  // Height 0: a cell of 12 points at the device's resolution (16 pixels on the screen).
  SelectedFont f(dc, u"ＭＳ 明朝", 0);
  EXPECT_EQ(Tm().tmHeight, 16);
  SelectedFont g(dc, u"ＭＳ ゴシック", 0);
  EXPECT_EQ(Tm().tmHeight, 16);
}

TEST_F(Metrics, WidthCondensesAdvancesAndGlyphs) {
  SelectedFont natural(dc, u"ＭＳ Ｐゴシック", -1000);
  const TEXTMETRICW tm = Tm();
  std::vector<int> full(0x7F - 0x20);
  ASSERT_TRUE(GetCharWidthW(dc, 0x20, 0x7E, full.data()));
  LOGFONTW lf = fonttest::Log(u"ＭＳ Ｐゴシック", -1000);
  lf.lfWidth = tm.tmAveCharWidth / 2;
  SelectedFont condensed(dc, lf);
  EXPECT_NEAR(Tm().tmAveCharWidth, tm.tmAveCharWidth / 2, 1);
  EXPECT_EQ(Tm().tmHeight, tm.tmHeight);  // only the width changes
  std::vector<int> half(full.size());
  ASSERT_TRUE(GetCharWidthW(dc, 0x20, 0x7E, half.data()));
  for (std::size_t i = 0; i < full.size(); ++i) EXPECT_NEAR(half[i], full[i] / 2.0, 1.0) << i;
}

TEST_F(Metrics, ExtentSumsTheRoundedAdvancesPlusTheCharacterExtra) {
  // At 13 px the IPAPGothic advances are fractional: summing unrounded would differ.
  const std::u16string text = u"Harbor 請求書、ｶﾀｶﾅ (2024)";
  SelectedFont f(dc, u"ＭＳ Ｐゴシック", -13);
  int sum = 0;
  double exact = 0;
  for (char16_t c : text) sum += Width(c);
  {
    SelectedFont big(dc, u"ＭＳ Ｐゴシック", -4096);
    for (char16_t c : text) exact += Width(c) * 13.0 / 4096;
  }
  ASSERT_NE(sum, std::lround(exact)) << "the text does not tell the two sums apart";
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size));
  EXPECT_EQ(size.cx, sum);
  EXPECT_EQ(size.cy, Tm().tmHeight);
  EXPECT_EQ(SetTextCharacterExtra(dc, 3), 0);
  ASSERT_TRUE(GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size));
  EXPECT_EQ(size.cx, sum + 3 * static_cast<int>(text.size()));
  EXPECT_EQ(SetTextCharacterExtra(dc, 0), 3);
  ASSERT_TRUE(GetTextExtentPoint32W(dc, text.data(), 0, &size));
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, Tm().tmHeight);
}

// Page units of 0.1 mm on a 600-dpi device: heights go through the y scale, widths come back
// through the x scale.
TEST_F(Metrics, LogicalUnitsFollowTheMapping) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2100, 2970, nullptr);
  SetViewportExtEx(dc, 4961, 7016, nullptr);  // 600 dpi
  const double perUnit = 7016 / 2970.0;
  SelectedFont f(dc, u"ＭＳ ゴシック", -100);  // 10 mm
  const TEXTMETRICW tm = Tm();
  const int em = static_cast<int>(std::lround(100 * perUnit));
  EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 100, 1);
  EXPECT_NEAR(tm.tmHeight, (std::round(em * 1802 / 2048.0) + std::round(em * 401 / 2048.0)) / perUnit, 1);
  // Full-width: the whole em in device pixels, back in page units.
  EXPECT_NEAR(Width(U'あ'), em * 2100.0 / 4961, 0.5);
  SIZE size;
  const std::u16string text = u"あいうえおabc";
  ASSERT_TRUE(GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size));
  EXPECT_NEAR(size.cx, (5 * em + 3 * std::round(em / 2.0)) * 2100.0 / 4961, 0.5);
}

TEST_F(Metrics, KerningPairsFromTheFontTables) {
  {
    SelectedFont f(dc, fonttest::Log(u"Arial", -4096, FW_NORMAL, ANSI_CHARSET));
    const DWORD n = GetKerningPairsW(dc, 0, nullptr);
    ASSERT_GT(n, 10u);
    std::vector<KERNINGPAIR> pairs(n);
    ASSERT_EQ(GetKerningPairsW(dc, n, pairs.data()), n);
    bool av = false;
    for (const KERNINGPAIR& p : pairs) {
      EXPECT_NE(p.iKernAmount, 0);
      EXPECT_TRUE(p.wFirst >= 0x20 && p.wFirst < 0x7F && p.wSecond >= 0x20 && p.wSecond < 0x7F);
      if (p.wFirst == u'A' && p.wSecond == u'V') {
        av = true;
        EXPECT_EQ(p.iKernAmount, -304);
      }
    }
    EXPECT_TRUE(av);
    KERNINGPAIR two[2];
    EXPECT_EQ(GetKerningPairsW(dc, 2, two), 2u);
  }
  {
    // In logical units: twice the device amount when a logical unit is half a pixel.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 2, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    SelectedFont f(dc, fonttest::Log(u"Arial", -8192, FW_NORMAL, ANSI_CHARSET));
    std::vector<KERNINGPAIR> pairs(GetKerningPairsW(dc, 0, nullptr));
    ASSERT_FALSE(pairs.empty());
    GetKerningPairsW(dc, static_cast<DWORD>(pairs.size()), pairs.data());
    bool av = false;
    for (const KERNINGPAIR& p : pairs)
      if (p.wFirst == u'A' && p.wSecond == u'V') av = p.iKernAmount == -608;
    EXPECT_TRUE(av);
    SetMapMode(dc, MM_TEXT);
  }
  for (const char16_t* face : {u"ＭＳ ゴシック", u"ＭＳ Ｐ明朝", u"Courier New"}) {
    SelectedFont f(dc, face, -4096);
    EXPECT_EQ(GetKerningPairsW(dc, 0, nullptr), 0u);
  }
}

TEST_F(Metrics, BadArgumentsFailWithoutHarm) {
  int w[4];
  SIZE size;
  TEXTMETRICW tm;
  EXPECT_FALSE(GetCharWidthW(dc, 10, 5, w));
  EXPECT_FALSE(GetCharWidthW(dc, 0x10FFFF, 0x110000, w));
  EXPECT_FALSE(GetCharWidthW(dc, 1, 2, nullptr));
  EXPECT_FALSE(GetTextExtentPoint32W(dc, u"x", -1, &size));
  EXPECT_FALSE(GetTextExtentPoint32W(dc, nullptr, 3, &size));
  EXPECT_FALSE(GetTextMetricsW(nullptr, &tm));
  gdi::DeviceContext* stale = reinterpret_cast<gdi::DeviceContext*>(&tm);
  EXPECT_FALSE(GetTextMetricsW(stale, &tm));
  EXPECT_EQ(GetKerningPairsW(stale, 0, nullptr), 0u);
  EXPECT_EQ(SetTextCharacterExtra(stale, 1), static_cast<int>(0x80000000u));
  // Absurd sizes are clamped, not obeyed.
  for (LONG h : {LONG{INT32_MIN}, LONG{INT32_MAX}, LONG{-2000000000}}) {
    LOGFONTW lf = fonttest::Log(u"ＭＳ ゴシック", h);
    lf.lfWidth = INT32_MIN;
    SelectedFont f(dc, lf);
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_LE(tm.tmHeight, 200000);
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"あいう", 3, &size));
    EXPECT_GT(size.cx, 0);
  }
  // A lone surrogate measures as U+FFFD would; a pair as one character.
  SelectedFont f(dc, u"ＭＳ ゴシック", -100);
  const char16_t pair[] = {0xD842, 0xDFB7};  // U+20BB7
  ASSERT_TRUE(GetTextExtentPoint32W(dc, pair, 2, &size));
  EXPECT_EQ(size.cx, 100);
  ASSERT_TRUE(GetTextExtentPoint32W(dc, pair, 1, &size));
  EXPECT_GT(size.cx, 0);
}

// The measuring code works without a context: a matched font and a device em.
TEST(SizedFont, LaysOutWithoutAContext) {
  const auto m = detail::MatchFont(fonttest::Log(u"@ＭＳ 明朝", -40));
  detail::SizedFont f(m, 40.0);
  std::vector<detail::GlyphItem> items;
  f.Layout(u"縦A「ー」。", items);
  ASSERT_EQ(items.size(), 6u);
  const bool upright[] = {true, false, true, true, true, true};
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].Upright, upright[i]) << i;
  EXPECT_EQ(items[0].Advance, 40);  // vertical advance: one em
  EXPECT_EQ(items[1].Advance, 20);  // half-width, turned: horizontal advance
  // 'vert' substitutes the brackets, the long vowel mark and the full stop but not kanji.
  std::vector<detail::GlyphItem> horizontal;
  detail::SizedFont(detail::MatchFont(fonttest::Log(u"ＭＳ 明朝", -40)), 40.0).Layout(u"縦A「ー」。", horizontal);
  EXPECT_EQ(items[0].Glyph, horizontal[0].Glyph);
  for (std::size_t i = 2; i < items.size(); ++i) EXPECT_NE(items[i].Glyph, horizontal[i].Glyph) << i;
}

}  // namespace

/*
 * Checks the tables that tie Windows paper and bin codes to media names, media-source keywords,
 * sizes and display names. The first two tests walk the whole paper table and compare each row
 * with its own media name or with the other rows, so a new row is covered without a new case. The
 * rest pin known rows and look them up in both directions, by code and by keyword. Sizes are in
 * tenths of a millimetre, the unit of dmPaperWidth and dmPaperLength.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/spooler/DevMode.h"
#include "platform/spooler/PaperTable.h"

namespace {

TEST(PaperTable, EveryMediaNameCarriesTheSizeOfItsCode) {
  // A typo in a size or a name shows here: the name's own size must match the code's
  // (turned for the rotated codes), within a millimetre for inch papers.
  std::size_t n = 0;
  const spooler::PaperEntry* all = spooler::PaperEntries(n);
  // The loop would pass on an empty table, so the count is asserted first. A floor lets rows be
  // added without touching the test.
  ASSERT_GE(n, 110u);
  for (std::size_t i = 0; i < n; ++i) {
    const spooler::PaperEntry& p = all[i];
    SCOPED_TRACE(p.Code);
    const auto size = spooler::MediaNameSize(p.Media);
    ASSERT_TRUE(size.has_value()) << p.Media;
    // For a rotated A4 row of 2970 x 2100 the name gives 2100 x 2970: this comparison is off by
    // 870, the turned one by 0.
    const bool same = std::abs(size->first - p.Width) <= 10 && std::abs(size->second - p.Length) <= 10;
    const bool turned = std::abs(size->first - p.Length) <= 10 && std::abs(size->second - p.Width) <= 10;
    EXPECT_TRUE(same || turned) << p.Media << " vs " << p.Width << "x" << p.Length;
    EXPECT_FALSE(p.DisplayName.empty());
    EXPECT_LT(p.DisplayName.size(), 64u);  // fits DC_PAPERNAMES
  }
}

TEST(PaperTable, EachPrimaryMediaLeadsBackToOneCode) {
  std::size_t n = 0;
  const spooler::PaperEntry* all = spooler::PaperEntries(n);
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < n; ++i) {
    if (!all[i].Primary) continue;
    EXPECT_TRUE(seen.insert(all[i].Media).second) << all[i].Media;
    // Compares addresses, not contents: the lookup has to return this very row, not an equal one.
    EXPECT_EQ(spooler::FindPaperByMedia(all[i].Media), &all[i]);
  }
  // A second pass, because a row that is not primary may stand before the primary row of its
  // media.
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_TRUE(seen.count(all[i].Media)) << "no primary code for " << all[i].Media;
}

TEST(PaperTable, KnownPapersBothWays) {
  struct Case {
    short code;
    const char* media;
    int width, length;
    const char16_t* name;
  };
  // The Windows codes for B4 and B5 mean the JIS sizes: B5 is 182 x 257 mm, not the ISO 176 x 250.
  // Inch sizes are rounded: 4.125 in is 1047.75 tenths, so 1048. A null name leaves the display
  // name unchecked.
  const Case cases[] = {
      {DMPAPER_A4, "iso_a4_210x297mm", 2100, 2970, u"A4 210 x 297 mm"},
      {DMPAPER_B5, "jis_b5_182x257mm", 1820, 2570, u"B5 (JIS) 182 x 257 mm"},
      {DMPAPER_B4, "jis_b4_257x364mm", 2570, 3640, u"B4 (JIS) 257 x 364 mm"},
      {DMPAPER_LETTER, "na_letter_8.5x11in", 2159, 2794, nullptr},
      {5, "na_legal_8.5x14in", 2159, 3556, nullptr},
      {DMPAPER_A3, "iso_a3_297x420mm", 2970, 4200, nullptr},
      {DMPAPER_A5, "iso_a5_148x210mm", 1480, 2100, nullptr},
      {43, "jpn_hagaki_100x148mm", 1000, 1480, u"はがき 100 x 148 mm"},
      {70, "iso_a6_105x148mm", 1050, 1480, nullptr},
      {88, "jis_b6_128x182mm", 1280, 1820, nullptr},
      {20, "na_number-10_4.125x9.5in", 1048, 2413, nullptr},
      {73, "jpn_chou3_120x235mm", 1200, 2350, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    const spooler::PaperEntry* byCode = spooler::FindPaperByCode(c.code);
    ASSERT_NE(byCode, nullptr);
    EXPECT_EQ(byCode->Media, c.media);
    EXPECT_EQ(byCode->Width, c.width);
    EXPECT_EQ(byCode->Length, c.length);
    if (c.name != nullptr) {
      EXPECT_EQ(byCode->DisplayName, c.name);
    }
    const spooler::PaperEntry* byMedia = spooler::FindPaperByMedia(c.media);
    ASSERT_NE(byMedia, nullptr);
    EXPECT_EQ(byMedia->Code, c.code);
  }
  // Variants of a media name (borderless and the like) are the same paper.
  ASSERT_NE(spooler::FindPaperByMedia("iso_a4_210x297mm_borderless"), nullptr);
  EXPECT_EQ(spooler::FindPaperByMedia("iso_a4_210x297mm_borderless")->Code, DMPAPER_A4);
  // Rotated and transverse codes do not capture their media.
  EXPECT_EQ(spooler::FindPaperByMedia("iso_a4_210x297mm")->Code, DMPAPER_A4);
  EXPECT_EQ(spooler::FindPaperByCode(77)->Media, "iso_a4_210x297mm");
  EXPECT_EQ(spooler::FindPaperByMedia("oe_unknown_1x2in"), nullptr);
  EXPECT_EQ(spooler::FindPaperByCode(48), nullptr);
  EXPECT_EQ(spooler::FindPaperByCode(DMPAPER_USER), nullptr);
}

TEST(PaperTable, SizesMatchWithinTheTolerance) {
  // A whole-point PPD size of A4 (595 x 842 pt = 209.9 x 297.0 mm) is A4.
  ASSERT_NE(spooler::FindPaperBySize(2099, 2970, 5), nullptr);
  EXPECT_EQ(spooler::FindPaperBySize(2099, 2970, 5)->Code, DMPAPER_A4);
  EXPECT_EQ(spooler::FindPaperBySize(2159, 2794, 5)->Code, DMPAPER_LETTER);
  // The length fits A4 exactly but the width is 100 tenths off, so one matching side is not
  // enough.
  EXPECT_EQ(spooler::FindPaperBySize(2000, 2970, 5), nullptr);
}

TEST(PaperTable, MediaNameSizes) {
  struct Case {
    const char* media;
    int w, l;
  };
  const Case good[] = {{"iso_a4_210x297mm", 2100, 2970},
                       {"na_letter_8.5x11in", 2159, 2794},
                       {"custom_150x200mm_150x200mm", 1500, 2000},
                       {"iso_a4-extra_235.5x322.3mm", 2355, 3223}};
  for (const Case& c : good) {
    const auto s = spooler::MediaNameSize(c.media);
    ASSERT_TRUE(s.has_value()) << c.media;
    EXPECT_EQ(s->first, c.w) << c.media;
    EXPECT_EQ(s->second, c.l) << c.media;
  }
  // Both numbers and a known unit are required, and the numbers are plain decimals: a sign or an
  // exponent such as 1e9 is refused.
  for (const char* bad : {"", "a4", "iso_a4_", "iso_a4_210x297", "iso_a4_x297mm", "iso_a4_210x-297mm",
                          "iso_a4_210x297cm", "iso_a4_1e9x1mm"})
    EXPECT_FALSE(spooler::MediaNameSize(bad).has_value()) << bad;
  // The size stands twice, once as the paper's own name and once as the size part that
  // MediaNameSize reads back. Whole millimetres carry no decimals: 1500 gives 150, while 1825
  // gives 182.5.
  EXPECT_EQ(spooler::CustomMediaName(1500, 2000), "custom_150x200mm_150x200mm");
  EXPECT_EQ(spooler::CustomMediaName(1825, 2571), "custom_182.5x257.1mm_182.5x257.1mm");
}

TEST(PaperTable, BinsBothWays) {
  struct Case {
    short code;
    const char* source;
    const char16_t* name;
  };
  const Case cases[] = {{DMBIN_AUTO, "auto", u"自動選択"},        {DMBIN_MANUAL, "manual", u"手差し"},
                        {DMBIN_UPPER, "top", nullptr},           {DMBIN_LOWER, "bottom", nullptr},
                        {DMBIN_MIDDLE, "middle", nullptr},       {DMBIN_LARGECAPACITY, "large-capacity", nullptr},
                        {DMBIN_ENVELOPE, "envelope", nullptr},   {DMBIN_ENVMANUAL, "by-pass-tray", nullptr},
                        {257, "tray-1", u"トレイ 1"},            {258, "tray-2", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const spooler::BinEntry* byCode = spooler::FindBinByCode(c.code);
    ASSERT_NE(byCode, nullptr);
    EXPECT_EQ(byCode->Source, c.source);
    if (c.name != nullptr) {
      EXPECT_EQ(byCode->DisplayName, c.name);
    }
    ASSERT_NE(spooler::FindBinBySource(c.source), nullptr);
    EXPECT_EQ(spooler::FindBinBySource(c.source)->Code, c.code);
  }
  // The tractor feeder has no media-source keyword but keeps its name.
  ASSERT_NE(spooler::FindBinByCode(DMBIN_TRACTOR), nullptr);
  EXPECT_EQ(spooler::FindBinByCode(DMBIN_TRACTOR)->DisplayName, u"トラクタフィーダ");
  EXPECT_TRUE(spooler::FindBinByCode(DMBIN_TRACTOR)->Source.empty());
  // The tractor row has no keyword either, and a plain comparison of keywords would return it
  // here.
  EXPECT_EQ(spooler::FindBinBySource(""), nullptr);
  EXPECT_EQ(spooler::FindBinBySource("no-such-tray"), nullptr);
  std::size_t n = 0;
  const spooler::BinEntry* all = spooler::BinEntries(n);
  // DC_BINNAMES gives each name 24 characters, so at most 23 leave room for the terminating zero.
  for (std::size_t i = 0; i < n; ++i) EXPECT_LT(all[i].DisplayName.size(), 24u) << all[i].Code;
}

}  // namespace

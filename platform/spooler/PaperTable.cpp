/*
 * Translates between the numeric paper and bin codes of a device-mode record and the media and
 * source keywords of the print system, using two constant tables. Lookups scan a table from the
 * top and return a pointer into it, or null when nothing fits; the tables are static and constant,
 * so the pointers stay valid and nobody frees them. Several paper codes may share one media name,
 * and the Primary flag decides which of them a name or a size leads back to. Sizes without a code
 * travel as custom media names, which are built here and can be parsed back into tenths of a
 * millimetre.
 */
#include "platform/spooler/PaperTable.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/base/Rounding.h"

namespace spooler {

namespace {

// Sizes are the ones the paper codes stand for, in 0.1 mm (inch papers rounded to the nearest
// 0.1 mm). Names follow the drivers: the paper's name, then its size.
constexpr spooler::PaperEntry Papers[] = {
    {1, 2159, 2794, "na_letter_8.5x11in", u"レター 8 1/2 x 11 インチ", true},
    {2, 2159, 2794, "na_letter_8.5x11in", u"レター (小) 8 1/2 x 11 インチ", false},
    {3, 2794, 4318, "na_ledger_11x17in", u"タブロイド 11 x 17 インチ", true},
    {4, 4318, 2794, "na_ledger_11x17in", u"レジャー 17 x 11 インチ", false},
    {5, 2159, 3556, "na_legal_8.5x14in", u"リーガル 8 1/2 x 14 インチ", true},
    {6, 1397, 2159, "na_invoice_5.5x8.5in", u"ステートメント 5 1/2 x 8 1/2 インチ", true},
    {7, 1842, 2667, "na_executive_7.25x10.5in", u"エグゼクティブ 7 1/4 x 10 1/2 インチ", true},
    {8, 2970, 4200, "iso_a3_297x420mm", u"A3 297 x 420 mm", true},
    {9, 2100, 2970, "iso_a4_210x297mm", u"A4 210 x 297 mm", true},
    {10, 2100, 2970, "iso_a4_210x297mm", u"A4 (小) 210 x 297 mm", false},
    {11, 1480, 2100, "iso_a5_148x210mm", u"A5 148 x 210 mm", true},
    {12, 2570, 3640, "jis_b4_257x364mm", u"B4 (JIS) 257 x 364 mm", true},
    {13, 1820, 2570, "jis_b5_182x257mm", u"B5 (JIS) 182 x 257 mm", true},
    {14, 2159, 3302, "na_foolscap_8.5x13in", u"フォリオ 8 1/2 x 13 インチ", true},
    {15, 2150, 2750, "na_quarto_8.5x10.83in", u"クォート 215 x 275 mm", true},
    {16, 2540, 3556, "na_10x14_10x14in", u"10 x 14 インチ", true},
    {17, 2794, 4318, "na_ledger_11x17in", u"11 x 17 インチ", false},
    {18, 2159, 2794, "na_letter_8.5x11in", u"メモ 8 1/2 x 11 インチ", false},
    {19, 984, 2254, "na_number-9_3.875x8.875in", u"封筒 #9 3 7/8 x 8 7/8 インチ", true},
    {20, 1048, 2413, "na_number-10_4.125x9.5in", u"封筒 #10 4 1/8 x 9 1/2 インチ", true},
    {21, 1143, 2635, "na_number-11_4.5x10.375in", u"封筒 #11 4 1/2 x 10 3/8 インチ", true},
    {22, 1207, 2794, "na_number-12_4.75x11in", u"封筒 #12 4 3/4 x 11 インチ", true},
    {23, 1270, 2921, "na_number-14_5x11.5in", u"封筒 #14 5 x 11 1/2 インチ", true},
    {24, 4318, 5588, "na_c_17x22in", u"C シート 17 x 22 インチ", true},
    {25, 5588, 8636, "na_d_22x34in", u"D シート 22 x 34 インチ", true},
    {26, 8636, 11176, "na_e_34x44in", u"E シート 34 x 44 インチ", true},
    {27, 1100, 2200, "iso_dl_110x220mm", u"封筒 DL 110 x 220 mm", true},
    {28, 1620, 2290, "iso_c5_162x229mm", u"封筒 C5 162 x 229 mm", true},
    {29, 3240, 4580, "iso_c3_324x458mm", u"封筒 C3 324 x 458 mm", true},
    {30, 2290, 3240, "iso_c4_229x324mm", u"封筒 C4 229 x 324 mm", true},
    {31, 1140, 1620, "iso_c6_114x162mm", u"封筒 C6 114 x 162 mm", true},
    {32, 1140, 2290, "iso_c6c5_114x229mm", u"封筒 C65 114 x 229 mm", true},
    {33, 2500, 3530, "iso_b4_250x353mm", u"封筒 B4 250 x 353 mm", false},
    {34, 1760, 2500, "iso_b5_176x250mm", u"封筒 B5 176 x 250 mm", true},
    {35, 1250, 1760, "iso_b6_125x176mm", u"封筒 B6 176 x 125 mm", true},
    {36, 1100, 2300, "om_italian_110x230mm", u"封筒 110 x 230 mm", true},
    {37, 984, 1905, "na_monarch_3.875x7.5in", u"封筒 モナーク 3 7/8 x 7 1/2 インチ", true},
    {38, 921, 1651, "na_personal_3.625x6.5in", u"封筒 6 3/4 3 5/8 x 6 1/2 インチ", true},
    {39, 3778, 2794, "na_fanfold-us_11x14.875in", u"US 標準ファンフォールド 14 7/8 x 11 インチ", true},
    {40, 2159, 3048, "na_fanfold-eur_8.5x12in", u"ドイツ標準ファンフォールド 8 1/2 x 12 インチ", true},
    {41, 2159, 3302, "na_foolscap_8.5x13in", u"ドイツ リーガル ファンフォールド 8 1/2 x 13 インチ", false},
    {42, 2500, 3530, "iso_b4_250x353mm", u"B4 (ISO) 250 x 353 mm", true},
    {43, 1000, 1480, "jpn_hagaki_100x148mm", u"はがき 100 x 148 mm", true},
    {44, 2286, 2794, "na_9x11_9x11in", u"9 x 11 インチ", true},
    {45, 2540, 2794, "na_10x11_10x11in", u"10 x 11 インチ", true},
    {46, 3810, 2794, "na_11x15_11x15in", u"15 x 11 インチ", true},
    {47, 2200, 2200, "om_invite_220x220mm", u"封筒 招待状 220 x 220 mm", true},
    {50, 2413, 3048, "na_letter-extra_9.5x12in", u"レター エクストラ 9 1/2 x 12 インチ", true},
    {51, 2413, 3810, "na_legal-extra_9.5x15in", u"リーガル エクストラ 9 1/2 x 15 インチ", true},
    {52, 2969, 4572, "oe_tabloid-extra_11.69x18in", u"タブロイド エクストラ 11.69 x 18 インチ", true},
    {53, 2355, 3223, "iso_a4-extra_235.5x322.3mm", u"A4 エクストラ 235 x 322 mm", true},
    {54, 2159, 2794, "na_letter_8.5x11in", u"レター 横 8 1/2 x 11 インチ", false},
    {55, 2100, 2970, "iso_a4_210x297mm", u"A4 横 210 x 297 mm", false},
    {56, 2413, 3048, "na_letter-extra_9.5x12in", u"レター エクストラ 横 9 1/2 x 12 インチ", false},
    {57, 2270, 3560, "na_super-a_8.94x14in", u"スーパー A 227 x 356 mm", true},
    {58, 3050, 4870, "na_b-plus_12x19.17in", u"スーパー B 305 x 487 mm", true},
    {59, 2159, 3223, "na_letter-plus_8.5x12.69in", u"レター プラス 8 1/2 x 12.69 インチ", true},
    {60, 2100, 3300, "om_folio_210x330mm", u"A4 プラス 210 x 330 mm", true},
    {61, 1480, 2100, "iso_a5_148x210mm", u"A5 横 148 x 210 mm", false},
    {62, 1820, 2570, "jis_b5_182x257mm", u"B5 (JIS) 横 182 x 257 mm", false},
    {63, 3220, 4450, "iso_a3-extra_322x445mm", u"A3 エクストラ 322 x 445 mm", true},
    {64, 1740, 2350, "iso_a5-extra_174x235mm", u"A5 エクストラ 174 x 235 mm", true},
    {65, 2010, 2760, "iso_b5-extra_201x276mm", u"B5 (ISO) エクストラ 201 x 276 mm", true},
    {66, 4200, 5940, "iso_a2_420x594mm", u"A2 420 x 594 mm", true},
    {67, 2970, 4200, "iso_a3_297x420mm", u"A3 横 297 x 420 mm", false},
    {68, 3220, 4450, "iso_a3-extra_322x445mm", u"A3 エクストラ 横 322 x 445 mm", false},
    {69, 2000, 1480, "jpn_oufuku_148x200mm", u"往復はがき 200 x 148 mm", true},
    {70, 1050, 1480, "iso_a6_105x148mm", u"A6 105 x 148 mm", true},
    {71, 2400, 3320, "jpn_kaku2_240x332mm", u"角形 2 号 240 x 332 mm", true},
    {72, 2160, 2770, "jpn_kaku3_216x277mm", u"角形 3 号 216 x 277 mm", true},
    {73, 1200, 2350, "jpn_chou3_120x235mm", u"長形 3 号 120 x 235 mm", true},
    {74, 900, 2050, "jpn_chou4_90x205mm", u"長形 4 号 90 x 205 mm", true},
    {75, 2794, 2159, "na_letter_8.5x11in", u"レター (回転) 11 x 8 1/2 インチ", false},
    {76, 4200, 2970, "iso_a3_297x420mm", u"A3 (回転) 420 x 297 mm", false},
    {77, 2970, 2100, "iso_a4_210x297mm", u"A4 (回転) 297 x 210 mm", false},
    {78, 2100, 1480, "iso_a5_148x210mm", u"A5 (回転) 210 x 148 mm", false},
    {79, 3640, 2570, "jis_b4_257x364mm", u"B4 (JIS) (回転) 364 x 257 mm", false},
    {80, 2570, 1820, "jis_b5_182x257mm", u"B5 (JIS) (回転) 257 x 182 mm", false},
    {81, 1480, 1000, "jpn_hagaki_100x148mm", u"はがき (回転) 148 x 100 mm", false},
    {82, 1480, 2000, "jpn_oufuku_148x200mm", u"往復はがき (回転) 148 x 200 mm", false},
    {83, 1480, 1050, "iso_a6_105x148mm", u"A6 (回転) 148 x 105 mm", false},
    {84, 3320, 2400, "jpn_kaku2_240x332mm", u"角形 2 号 (回転) 332 x 240 mm", false},
    {85, 2770, 2160, "jpn_kaku3_216x277mm", u"角形 3 号 (回転) 277 x 216 mm", false},
    {86, 2350, 1200, "jpn_chou3_120x235mm", u"長形 3 号 (回転) 235 x 120 mm", false},
    {87, 2050, 900, "jpn_chou4_90x205mm", u"長形 4 号 (回転) 205 x 90 mm", false},
    {88, 1280, 1820, "jis_b6_128x182mm", u"B6 (JIS) 128 x 182 mm", true},
    {89, 1820, 1280, "jis_b6_128x182mm", u"B6 (JIS) (回転) 182 x 128 mm", false},
    {90, 3048, 2794, "na_11x12_11x12in", u"12 x 11 インチ", true},
    {91, 1050, 2350, "jpn_you4_105x235mm", u"洋形 4 号 105 x 235 mm", true},
    {92, 2350, 1050, "jpn_you4_105x235mm", u"洋形 4 号 (回転) 235 x 105 mm", false},
    {93, 1460, 2150, "prc_16k_146x215mm", u"16K 146 x 215 mm", true},
    {94, 970, 1510, "prc_32k_97x151mm", u"32K 97 x 151 mm", true},
    {95, 970, 1510, "prc_32k_97x151mm", u"32K (大) 97 x 151 mm", false},
    {96, 1020, 1650, "prc_1_102x165mm", u"封筒 #1 102 x 165 mm", true},
    {97, 1020, 1760, "prc_2_102x176mm", u"封筒 #2 102 x 176 mm", true},
    {98, 1250, 1760, "prc_3_125x176mm", u"封筒 #3 125 x 176 mm", true},
    {99, 1100, 2080, "prc_4_110x208mm", u"封筒 #4 110 x 208 mm", true},
    {100, 1100, 2200, "prc_5_110x220mm", u"封筒 #5 110 x 220 mm", true},
    {101, 1200, 2300, "prc_6_120x230mm", u"封筒 #6 120 x 230 mm", true},
    {102, 1600, 2300, "prc_7_160x230mm", u"封筒 #7 160 x 230 mm", true},
    {103, 1200, 3090, "prc_8_120x309mm", u"封筒 #8 120 x 309 mm", true},
    {104, 2290, 3240, "iso_c4_229x324mm", u"封筒 #9 229 x 324 mm", false},
    {105, 3240, 4580, "iso_c3_324x458mm", u"封筒 #10 324 x 458 mm", false},
    {106, 2150, 1460, "prc_16k_146x215mm", u"16K (回転) 215 x 146 mm", false},
    {107, 1510, 970, "prc_32k_97x151mm", u"32K (回転) 151 x 97 mm", false},
    {108, 1510, 970, "prc_32k_97x151mm", u"32K (大) (回転) 151 x 97 mm", false},
    {109, 1650, 1020, "prc_1_102x165mm", u"封筒 #1 (回転) 165 x 102 mm", false},
    {110, 1760, 1020, "prc_2_102x176mm", u"封筒 #2 (回転) 176 x 102 mm", false},
    {111, 1760, 1250, "prc_3_125x176mm", u"封筒 #3 (回転) 176 x 125 mm", false},
    {112, 2080, 1100, "prc_4_110x208mm", u"封筒 #4 (回転) 208 x 110 mm", false},
    {113, 2200, 1100, "prc_5_110x220mm", u"封筒 #5 (回転) 220 x 110 mm", false},
    {114, 2300, 1200, "prc_6_120x230mm", u"封筒 #6 (回転) 230 x 120 mm", false},
    {115, 2300, 1600, "prc_7_160x230mm", u"封筒 #7 (回転) 230 x 160 mm", false},
    {116, 3090, 1200, "prc_8_120x309mm", u"封筒 #8 (回転) 309 x 120 mm", false},
    {117, 3240, 2290, "iso_c4_229x324mm", u"封筒 #9 (回転) 324 x 229 mm", false},
    {118, 4580, 3240, "iso_c3_324x458mm", u"封筒 #10 (回転) 458 x 324 mm", false},
};

// Bins with a media-source keyword lead back to their code; the DMBIN_USER range holds the
// numbered trays and the other keywords print systems report.
constexpr BinEntry Bins[] = {
    {1, "top", u"上段トレイ"},
    {2, "bottom", u"下段トレイ"},
    {3, "middle", u"中段トレイ"},
    {4, "manual", u"手差し"},
    {5, "envelope", u"封筒フィーダ"},
    {6, "by-pass-tray", u"封筒手差し"},
    {7, "auto", u"自動選択"},
    {8, "", u"トラクタフィーダ"},
    {9, "", u"小型用紙"},
    {10, "", u"大型用紙"},
    {11, "large-capacity", u"大容量トレイ"},
    {14, "main", u"カセット"},
    {15, "", u"用紙に合わせる"},
    {257, "tray-1", u"トレイ 1"},
    {258, "tray-2", u"トレイ 2"},
    {259, "tray-3", u"トレイ 3"},
    {260, "tray-4", u"トレイ 4"},
    {261, "tray-5", u"トレイ 5"},
    {262, "tray-6", u"トレイ 6"},
    {263, "tray-7", u"トレイ 7"},
    {264, "tray-8", u"トレイ 8"},
    {265, "tray-9", u"トレイ 9"},
    {266, "tray-10", u"トレイ 10"},
    {280, "alternate", u"補助トレイ"},
    {281, "rear", u"後トレイ"},
    {282, "side", u"側面トレイ"},
    {283, "photo", u"写真用トレイ"},
    {284, "hagaki", u"はがきトレイ"},
    {285, "disc", u"ディスクトレイ"},
    {286, "left", u"左トレイ"},
    {287, "right", u"右トレイ"},
    {288, "center", u"中央トレイ"},
    {289, "main-roll", u"ロール紙"},
    {290, "alternate-roll", u"補助ロール紙"},
};

// "210x297mm" or "8.5x11in" -> 0.1 mm.
std::optional<std::pair<int, int>> ParseSize(std::string_view s) {
  // Factor from the written unit to 0.1 mm. The size tests below ask for more than two characters,
  // so a bare "mm" or "in" with no numbers before it is refused.
  double scale;
  if (s.size() > 2 && s.substr(s.size() - 2) == "mm") {
    scale = 10.0;
  } else if (s.size() > 2 && s.substr(s.size() - 2) == "in") {
    // One inch is 25.4 mm, hence 254 tenths: "8.5x11in" gives 8.5 * 254 = 2159 and 11 * 254 =
    // 2794, the values of paper code 1.
    scale = 254.0;
  } else {
    return std::nullopt;
  }
  // Both units are two characters long, so one cut serves either and leaves just "8.5x11".
  s.remove_suffix(2);
  // The first 'x' splits width from length. A second one, as in "10x14x2", ends up in the length
  // part and is refused there as a character that is neither digit nor point.
  const auto x = s.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  // Reads one side as a plain positive decimal. The character test comes before strtod because
  // strtod alone would also take signs, exponents, leading blanks and words such as "inf".
  auto number = [](std::string_view n) -> std::optional<double> {
    if (n.empty() || n.size() > 12) return std::nullopt;
    for (char c : n)
      if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;
    // strtod needs a terminated string, and a view into the middle of a media name has no
    // terminator at its end.
    const std::string copy(n);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    // The end check refuses text that strtod reads only in part, such as "1.2.3", and a lone "."
    // that it cannot read. The upper limit keeps the later conversion within an int: 100000 * 254
    // is 25400000.
    if (end != copy.c_str() + copy.size() || !(v > 0) || v > 100000) return std::nullopt;
    return v;
  };
  const auto w = number(s.substr(0, x));
  const auto l = number(s.substr(x + 1));
  // Both sides must be readable; a half-known size is never returned.
  if (!w || !l) return std::nullopt;
  // The order is width, then length, as written in the name. The sides are not swapped to make the
  // shorter one come first.
  return std::pair<int, int>{Roundoff(*w * scale), Roundoff(*l * scale)};
}

// The "class_name_size" part of a media name, without suffixes such as "_borderless".
std::string_view MediaStem(std::string_view media) {
  // Looks for the third underscore and cuts there. In "iso_a4_210x297mm_borderless" it stands
  // before "borderless", so "iso_a4_210x297mm" remains. A name with fewer than three underscores
  // comes back whole. The result is a view into the caller's text and must not outlive it.
  const auto first = media.find('_');
  if (first == std::string_view::npos) return media;
  const auto second = media.find('_', first + 1);
  if (second == std::string_view::npos) return media;
  const auto third = media.find('_', second + 1);
  return third == std::string_view::npos ? media : media.substr(0, third);
}

}  // namespace

// Looks at every row, primary or not, so that rotated and small variants keep their own size and
// display name: code 77 gives A4 as 2970 x 2100. Codes without a row, such as 48 and 49, give
// null.
const spooler::PaperEntry* FindPaperByCode(short code) {
  for (const spooler::PaperEntry& p : Papers)
    if (p.Code == code) return &p;
  return nullptr;
}

// Compares the stem exactly, case included, and accepts primary rows only. Four rows carry
// "iso_a4_210x297mm" (codes 9, 10, 55 and 77), and the flag makes the answer 9. When a row with an
// existing media name is added, keep a single primary among them, or the table order will decide.
const spooler::PaperEntry* FindPaperByMedia(std::string_view media) {
  const std::string_view stem = MediaStem(media);
  for (const spooler::PaperEntry& p : Papers)
    if (p.Primary && p.Media == stem) return &p;
  return nullptr;
}

// Finds the closest primary paper whose width and length each lie within the tolerance. A
// tolerance of 0 asks for an exact match. The sides are compared as given, so a caller with a
// landscape size has to swap them first: 2970 x 2100 does not find A4 at a small tolerance.
const spooler::PaperEntry* FindPaperBySize(int width, int length, int toleranceTenthMm) {
  const spooler::PaperEntry* best = nullptr;
  int bestError = 0;
  for (const spooler::PaperEntry& p : Papers) {
    if (!p.Primary) continue;
    // The sum of both deviations only ranks the candidates; the limit applies to each side by
    // itself. For 1030 x 1480 with a tolerance of 50, code 43 (1000 x 1480) comes first with error
    // 30, then code 70 (1050 x 1480) replaces it with error 20.
    const int error = std::abs(p.Width - width) + std::abs(p.Length - length);
    // The strict comparison lets the earlier row win a tie. Codes 27 and 100 both measure 1100 x
    // 2200, so that size gives 27; reordering the table would change such answers.
    if (std::abs(p.Width - width) <= toleranceTenthMm && std::abs(p.Length - length) <= toleranceTenthMm &&
        (best == nullptr || error < bestError)) {
      best = &p;
      bestError = error;
    }
  }
  return best;
}

// Gives the table itself for listing, including rows that are not primary, so a caller that wants
// each media name once has to filter on Primary.
const spooler::PaperEntry* PaperEntries(std::size_t& count) {
  count = std::size(Papers);
  return Papers;
}

// The codes have gaps, for example between 11 and 14, so a caller must expect null even for a
// small number.
const BinEntry* FindBinByCode(short code) {
  for (const BinEntry& b : Bins)
    if (b.Code == code) return &b;
  return nullptr;
}

const BinEntry* FindBinBySource(std::string_view source) {
  // Some bins have no keyword. Without this check an empty source would match the first of them
  // instead of meaning that no bin was named.
  if (source.empty()) return nullptr;
  for (const BinEntry& b : Bins)
    if (b.Source == source) return &b;
  return nullptr;
}

// Includes the bins without a keyword, which can be found by code but not by source.
const BinEntry* BinEntries(std::size_t& count) {
  count = std::size(Bins);
  return Bins;
}

// Builds a name for a size given in 0.1 mm. 2100 and 2975 become "custom_210x297.5mm_210x297.5mm",
// which MediaNameSize turns back into 2100 and 2975. Both sides should be above zero, because
// ParseSize refuses a zero side.
std::string CustomMediaName(int width, int length) {
  auto mm = [](int tenths) {
    std::string s = std::to_string(tenths / 10);
    // The fraction is added only when there is one, so 2100 is written "210" and not "210.0".
    // Integer arithmetic keeps the tenth exact.
    if (tenths % 10 != 0) s += "." + std::to_string(tenths % 10);
    return s;
  };
  const std::string size = mm(width) + "x" + mm(length) + "mm";
  // The size appears twice to fill both the name and the size part of the three-part form that
  // MediaStem expects.
  return "custom_" + size + "_" + size;
}

// Reads the size from the name alone, without the table, so it also works for custom names and for
// papers that have no code. The result follows the name's orientation, not that of a code:
// "na_ledger_11x17in" gives 2794 x 4318, although code 4 with the same name is 4318 wide.
std::optional<std::pair<int, int>> MediaNameSize(std::string_view media) {
  const std::string_view stem = MediaStem(media);
  // The size follows the last underscore of the stem. Searching the full name instead would pick
  // up a suffix such as "borderless", which ParseSize refuses.
  const auto last = stem.rfind('_');
  if (last == std::string_view::npos) return std::nullopt;
  return ParseSize(stem.substr(last + 1));
}

}  // namespace spooler

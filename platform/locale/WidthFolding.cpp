#include "platform/locale/WidthFolding.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <string>

// Choices where the platform's behaviour is a matter of taste, kept as Unicode has them:
// - U+005C and U+007E map to U+FF3C and U+FF5E (not to the yen sign or the overline), and
//   U+FFE3 narrows to the macron U+00AF.
// - Widening composes a half-width sound mark only with the half-width katakana before it
//   (ｶﾞ becomes ガ; カﾞ becomes カ゛): the pair is one character split in two, a full-width kana
//   followed by a half-width mark is not. An already full-width mark (゛ U+309B, combining
//   U+3099) is left alone. A mark that finds no kana with that sound becomes the full-width
//   spacing mark.
// - Narrowing splits every precomposed katakana whose base has a half-width form (ガ -> ｶﾞ,
//   ヴ -> ｳﾞ, ヷ -> ﾜﾞ, ヺ -> ｦﾞ); ヸ, ヹ, ヾ keep their form because ヰ, ヱ, ヽ have none.
//   The combining and the spacing sound marks both narrow to ﾞ/ﾟ.

namespace {

struct WidthPair {
  char16_t narrow;
  char16_t wide;
};

struct VoicedKana {
  char16_t kana;
  char16_t base;
  char16_t mark;  // U+309B or U+309C
};

#include "platform/locale/WidthTables.inc"

constexpr char16_t kVoicedMark = 0x309B;
constexpr char16_t kHalfVoicedMark = 0xFF9E;
constexpr char16_t kHalfSemiVoicedMark = 0xFF9F;
constexpr char16_t kCombiningVoicedMark = 0x3099;
constexpr char16_t kCombiningSemiVoicedMark = 0x309A;

// A two-level map over the BMP: one page of 256 entries per high byte that has any. An entry
// holds up to two code units (low half first); 0 means "no mapping".
template <std::size_t Pages>
struct PagedMap {
  std::array<std::uint8_t, 256> pageOf{};
  std::array<std::array<std::uint32_t, 256>, Pages + 1> pages{};  // page 0 stays empty
  std::size_t used = 0;

  constexpr void Set(char16_t key, std::uint32_t value) {
    std::uint8_t& p = pageOf[key >> 8];
    if (p == 0) p = static_cast<std::uint8_t>(++used);
    std::uint32_t& e = pages.at(p)[key & 0xFF];
    if (e != 0) throw "duplicate key in a width table";
    e = value;
  }
  constexpr std::uint32_t operator[](char16_t c) const { return pages[pageOf[c >> 8]][c & 0xFF]; }
};

constexpr char16_t NarrowOf(char16_t wide) {
  for (const WidthPair& p : kWidthPairs)
    if (p.wide == wide) return p.narrow;
  throw "no narrow form";
}

constexpr std::uint32_t Units(char16_t first, char16_t second = 0) {
  return first | static_cast<std::uint32_t>(second) << 16;
}

template <class F>
constexpr void ForEachToFull(F f) {
  for (const WidthPair& p : kWidthPairs) f(p.narrow, Units(p.wide));
}

template <class F>
constexpr void ForEachToHalf(F f) {
  for (const WidthPair& p : kWidthPairs) f(p.wide, Units(p.narrow));
  for (const VoicedKana& v : kVoicedKana) f(v.kana, Units(NarrowOf(v.base), NarrowOf(v.mark)));
  f(kCombiningVoicedMark, Units(kHalfVoicedMark));
  f(kCombiningSemiVoicedMark, Units(kHalfSemiVoicedMark));
}

template <class ForEach>
constexpr std::size_t CountPages(ForEach forEach) {
  std::array<bool, 256> seen{};
  std::size_t n = 0;
  forEach([&](char16_t key, std::uint32_t) {
    if (!seen[key >> 8]) {
      seen[key >> 8] = true;
      ++n;
    }
  });
  return n;
}

constexpr auto kForEachToFull = [](auto f) { ForEachToFull(f); };
constexpr auto kForEachToHalf = [](auto f) { ForEachToHalf(f); };

template <std::size_t Pages, class ForEach>
constexpr PagedMap<Pages> Build(ForEach forEach) {
  PagedMap<Pages> m;
  forEach([&](char16_t key, std::uint32_t value) { m.Set(key, value); });
  return m;
}

constexpr auto kToFull = Build<CountPages(kForEachToFull)>(kForEachToFull);
constexpr auto kToHalf = Build<CountPages(kForEachToHalf)>(kForEachToHalf);

// What a full-width katakana becomes with a voiced or semi-voiced mark, over U+30A0..U+30FF.
struct Composition {
  std::array<char16_t, 96> voiced{};
  std::array<char16_t, 96> semiVoiced{};
};

constexpr Composition BuildComposition() {
  Composition c;
  for (const VoicedKana& v : kVoicedKana) {
    auto& column = v.mark == kVoicedMark ? c.voiced : c.semiVoiced;
    column.at(v.base - 0x30A0) = v.kana;
  }
  return c;
}

constexpr Composition kComposition = BuildComposition();

// Folding must map into the other width only: nothing it produces may be folded again.
constexpr bool TablesAreDisjoint() {
  for (const WidthPair& p : kWidthPairs) {
    if (kToFull[p.wide] != 0 || kToHalf[p.narrow] != 0) return false;
    if (p.narrow == 0 || p.wide == 0) return false;
  }
  return true;
}
static_assert(TablesAreDisjoint());
static_assert(kToHalf[u'ガ'] == Units(u'ｶ', u'ﾞ') && kToFull[u'ﾞ'] == kVoicedMark);

constexpr char16_t Compose(char16_t kana, char16_t halfMark) {
  if (kana < 0x30A0 || kana > 0x30FF) return 0;
  const auto& column = halfMark == kHalfVoicedMark ? kComposition.voiced : kComposition.semiVoiced;
  return column[kana - 0x30A0];
}

// The folding itself, written once for counting and for producing the text.
template <class Sink>
void Fold(std::u16string_view s, bool toFullWidth, Sink& out) {
  if (toFullWidth) {
    char16_t last = 0;  // the widened half-width kana just put out, else 0
    for (const char16_t c : s) {
      if (c == kHalfVoicedMark || c == kHalfSemiVoicedMark) {
        if (const char16_t composed = Compose(last, c)) {
          out.ReplaceLast(composed);
          last = 0;
          continue;
        }
      }
      const std::uint32_t m = kToFull[c];
      const char16_t wide = m != 0 ? static_cast<char16_t>(m) : c;
      last = (c >= 0xFF66 && c <= 0xFF9D) ? wide : 0;
      out.Put(wide);
    }
  } else {
    for (const char16_t c : s) {
      const std::uint32_t m = kToHalf[c];
      if (m == 0) {
        out.Put(c);
        continue;
      }
      out.Put(static_cast<char16_t>(m & 0xFFFF));
      if (m > 0xFFFF) out.Put(static_cast<char16_t>(m >> 16));
    }
  }
}

struct Counter {
  std::size_t n = 0;
  void Put(char16_t) { ++n; }
  void ReplaceLast(char16_t) {}
};

struct Appender {
  String& s;
  void Put(char16_t c) { s.push_back(c); }
  void ReplaceLast(char16_t c) { s.back() = c; }
};

}  // namespace

String FoldWidth(std::u16string_view s, bool toFullWidth) {
  String result;
  result.reserve(s.size());
  Appender out{result};
  Fold(s, toFullWidth, out);
  return result;
}

int LCMapStringW(LCID /*Locale*/, DWORD dwMapFlags, const char16_t* lpSrcStr, int cchSrc,
                 char16_t* lpDestStr, int cchDest) {
  if (dwMapFlags != LCMAP_HALFWIDTH && dwMapFlags != LCMAP_FULLWIDTH) return 0;
  if (lpSrcStr == nullptr || cchSrc == 0 || cchDest < 0) return 0;
  if (cchDest > 0 && lpDestStr == nullptr) return 0;
  const bool toFullWidth = dwMapFlags == LCMAP_FULLWIDTH;
  // Any negative length means zero-terminated, the terminator included.
  const std::size_t length = cchSrc < 0 ? std::char_traits<char16_t>::length(lpSrcStr) + 1
                                          : static_cast<std::size_t>(cchSrc);
  const std::u16string_view src(lpSrcStr, length);

  if (cchDest == 0) {
    Counter counter;
    Fold(src, toFullWidth, counter);
    return counter.n > static_cast<std::size_t>(INT_MAX) ? 0 : static_cast<int>(counter.n);
  }
  // Folded into a string of its own first, so that a short buffer stays untouched and an
  // overlapping source is read in full before anything is written.
  const String folded = FoldWidth(src, toFullWidth);
  if (folded.size() > static_cast<std::size_t>(cchDest)) return 0;
  std::copy(folded.begin(), folded.end(), lpDestStr);
  return static_cast<int>(folded.size());
}

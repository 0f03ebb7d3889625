#pragma once
// Width folding as the system's code asks the platform's LCMapStringW for it: full-width
// ASCII forms, the ideographic space, full-width signs, half-width katakana (with their sound
// marks), half-width hangul and the half-width symbol forms, each against its counterpart.
// Nothing else of LCMapStringW (case, kana, sort keys) is offered.
#include <cstdint>
#include <string_view>

#include "platform/base/Locale.h"
#include "platform/base/String.h"

using DWORD = std::uint32_t;

inline constexpr DWORD LCMAP_HALFWIDTH = 0x00400000;
inline constexpr DWORD LCMAP_FULLWIDTH = 0x00800000;

// Exactly one of the width flags and nothing else in dwMapFlags. cchSrc == -1 reads up to and
// including the terminating NUL, which is then counted and written. With cchDest == 0 the
// needed length is returned and lpDestStr is not touched; otherwise the written length.
// 0 means failure: cchSrc == 0 or < -1, no source, cchDest < 0, a buffer too small (nothing
// is written then), or flags other than one width flag. The folding does not depend on the
// locale, so any Locale is accepted. Source and destination may overlap.
int LCMapStringW(LCID Locale, DWORD dwMapFlags, const char16_t* lpSrcStr, int cchSrc,
                 char16_t* lpDestStr, int cchDest);

// The same folding on a string. Folding to half width may make the string longer (ガ -> ｶﾞ),
// folding to full width shorter (ｶﾞ -> ガ). Code units without a counterpart (kanji,
// hiragana, surrogates, ヰ, ヵ ...) are copied unchanged.
String FoldWidth(std::u16string_view s, bool toFullWidth);

// Full-width and half-width forms of Japanese text.
#include <climits>

#include "platform/locale/WidthFolding.h"
#include "preview/zxPrev.h"

namespace {

// The platform's two-call protocol: ask for the length, then map into a buffer of that size.
// A failed mapping gives the input back unchanged.
String MapWidth(const String& S, DWORD flag) {
  if (S.empty() || S.size() > static_cast<std::size_t>(INT_MAX)) return S;
  const int count = static_cast<int>(S.size());
  const int needed = LCMapStringW(LOCALE_SYSTEM_DEFAULT, flag, S.data(), count, nullptr, 0);
  if (needed <= 0) return S;
  String result(static_cast<std::size_t>(needed), u'\0');
  const int written = LCMapStringW(LOCALE_SYSTEM_DEFAULT, flag, S.data(), count, result.data(), needed);
  if (written <= 0) return S;
  result.resize(static_cast<std::size_t>(written));
  return result;
}

}  // namespace

String TCustomzxPrev::ToZenkaku(const String& S) { return MapWidth(S, LCMAP_FULLWIDTH); }

String TCustomzxPrev::ToHankaku(const String& S) { return MapWidth(S, LCMAP_HALFWIDTH); }

String TCustomzxPrev::AlpToHank(const String& S) {
  // Only digits, Latin letters and the signs between them; the full-width signs below the
  // digits and above the small letters stay as they are.
  String result = S;
  for (char16_t& c : result)
    if (c >= u'\uFF10' && c <= u'\uFF5A') c = static_cast<char16_t>(c - 0xFEE0);
  return result;
}

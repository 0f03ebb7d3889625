// Arbitrary bytes as UTF-16 code units through both folding directions and the callers'
// two-call protocol. The first byte picks the flags, so the failing paths are reached too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/locale/WidthFolding.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void TwoCalls(DWORD flags, const char16_t* src, int cchSrc, const String& expected) {
  const int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, src, cchSrc, nullptr, 0);
  Check(n == static_cast<int>(expected.size()));
  String buf(expected.size() + 1, u'#');
  if (n > 1) {  // a buffer of 0 would be a length query
    Check(LCMapStringW(LOCALE_USER_DEFAULT, flags, src, cchSrc, buf.data(), n - 1) == 0);
    Check(buf == String(expected.size() + 1, u'#'));
  }
  Check(LCMapStringW(LOCALE_USER_DEFAULT, flags, src, cchSrc, buf.data(), n) == n);
  Check(buf.compare(0, expected.size(), expected) == 0 && buf.back() == u'#');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  ++data;
  --size;
  String s(size / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), data, s.size() * 2);

  const String half = FoldWidth(s, false);
  const String full = FoldWidth(s, true);
  // Each direction lands in its target width for good.
  Check(FoldWidth(half, false) == half);
  Check(FoldWidth(full, true) == full);
  // Narrowing never shrinks and at most doubles; widening never grows.
  Check(half.size() >= s.size() && half.size() <= 2 * s.size());
  Check(full.size() <= s.size());

  const int len = static_cast<int>(s.size());
  if (selector & 1) {
    const DWORD flags = (selector & 2) ? LCMAP_FULLWIDTH : LCMAP_HALFWIDTH;
    const String& expected = (selector & 2) ? full : half;
    if (len == 0) {
      Check(LCMapStringW(LOCALE_USER_DEFAULT, flags, s.data(), 0, nullptr, 0) == 0);
    } else {
      TwoCalls(flags, s.data(), len, expected);
    }
    // Terminated: up to the first NUL, which is counted and written.
    const String head = s.substr(0, s.find(u'\0'));
    TwoCalls(flags, head.c_str(), -1, FoldWidth(head + u'\0', (selector & 2) != 0));
  } else {
    // Bits 1 and 2 of the selector land on the width flags, the others around them: anything
    // but exactly one width flag fails.
    const DWORD flags = static_cast<DWORD>(selector) << 21;
    if (flags != LCMAP_HALFWIDTH && flags != LCMAP_FULLWIDTH) {
      char16_t buf[4];
      Check(LCMapStringW(LOCALE_USER_DEFAULT, flags, s.c_str(), -1, nullptr, 0) == 0);
      Check(LCMapStringW(LOCALE_USER_DEFAULT, flags, s.c_str(), -1, buf, 4) == 0);
    }
  }
  return 0;
}

/*
 * Converts between UTF-8 and UTF-16 one code point at a time, with ASCII-only case mapping and
 * number formatting beside it. DecodeUtf8 is the single judge of well-formed input: Utf8ToString
 * keeps its replacement characters, while IsValidUtf8 stops at its first failure flag. The
 * conversions never raise for bad text; they substitute and go on.
 */
#include "platform/base/String.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value starting at bytes[i]; advances i past it (or past the maximal
// ill-formed prefix). Returns kReplacement for ill-formed input.
char32_t DecodeUtf8(std::string_view bytes, std::size_t& i, bool& ok) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  ok = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need = 0;
  char32_t cp = 0;
  // The allowed range of the next continuation byte; some lead bytes narrow it for the second byte
  // only.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // Below A0 the value would fit in two bytes, so it would be overlong.
    if (b0 == 0xE0) lo = 0xA0;
    // Above 9F the value would be a surrogate, D800..DFFF.
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    ok = false;
    return kReplacement;
  }
  ++i;
  for (int k = 0; k < need; ++k) {
    if (i >= bytes.size()) {
      ok = false;
      return kReplacement;
    }
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The offending byte isn't consumed, as it may start the next character: E2 82 41 gives one
    // U+FFFD and then 'A'.
    if (b < lo || b > hi) {
      ok = false;
      return kReplacement;
    }
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

void AppendUtf16(String& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

String Utf8ToString(std::string_view utf8) {
  String out;
  // Enough for any input: no UTF-8 sequence yields more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  std::size_t i = 0;
  bool ok = true;
  while (i < utf8.size()) AppendUtf16(out, DecodeUtf8(utf8, i, ok));
  return out;
}

std::string StringToUtf8(std::u16string_view s) {
  std::string out;
  // Three bytes per unit is the worst case; a surrogate pair takes four bytes for two units.
  out.reserve(s.size() * 3);
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cu = s[i];
    // A high surrogate counts only with a low one right after it; the size test comes first so
    // that s[i + 1] is never read past the end.
    if (cu >= 0xD800 && cu <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cu = 0x10000 + ((cu - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // The low half has been used, so the loop must not see it again as a lone surrogate.
      ++i;
    } else if (cu >= 0xD800 && cu <= 0xDFFF) {
      cu = kReplacement;
    }
    AppendUtf8(out, cu);
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  bool ok = true;
  while (i < bytes.size()) {
    DecodeUtf8(bytes, i, ok);
    if (!ok) return false;
  }
  return true;
}

String AsciiToString(std::string_view ascii) {
  String out;
  out.reserve(ascii.size());
  for (char c : ascii) {
    const auto b = static_cast<unsigned char>(c);
    // Going through unsigned char matters: where char is signed, bytes from 0x80 up would be
    // negative and pass the test.
    out.push_back(b < 0x80 ? char16_t{b} : u'?');
  }
  return out;
}

String UpperCase(std::u16string_view s) {
  String out(s);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

String LowerCase(std::u16string_view s) {
  String out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

String IntToStr(std::int64_t value) { return AsciiToString(std::to_string(value)); }

#pragma once
// The system's strings are UTF-16 and several algorithms count code units, so String is a
// std::u16string. Conversions to UTF-8 happen only at the edges (files, libraries, logs).
#include <cstdint>
#include <string>
#include <string_view>

using String = std::u16string;

// Ill-formed input becomes U+FFFD, one per maximal bad subsequence.
String Utf8ToString(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string StringToUtf8(std::u16string_view s);
bool IsValidUtf8(std::string_view bytes);

// Code units 0..127 only; anything else becomes '?'.
String AsciiToString(std::string_view ascii);

// Case mapping of 'a'..'z' only, as the platform's UpperCase/LowerCase do.
String UpperCase(std::u16string_view s);
String LowerCase(std::u16string_view s);

String IntToStr(std::int64_t value);

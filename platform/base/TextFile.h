#pragma once
// Reading and writing the text files users hand to the system. Those are Japanese files from
// the desktop: UTF-8 or UTF-16 with a byte-order mark, BOM-less UTF-8, or the system code page,
// which for these users is Shift-JIS in its CP932 form (NEC and IBM extensions included).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/String.h"

// Larger files are refused: nothing the system prints from a text file comes near this, and
// decoding and splitting a file costs several times its size in memory.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// The whole file. A missing, unreadable or oversized file (or a folder) raises EFOpenError
// naming the file.
std::vector<std::uint8_t> ReadFileBytes(const String& path);

// BOM EF BB BF, FF FE or FE FF selects UTF-8, UTF-16LE or UTF-16BE and is dropped. Without a
// BOM, valid UTF-8 is UTF-8 and anything else is CP932. Undecodable bytes become U+FFFD and
// decoding goes on; an odd trailing byte of UTF-16 becomes U+FFFD.
String DecodeText(std::string_view bytes);

// Text without a BOM as the system's other writers leave it (files, single-byte strings of
// component streams): valid UTF-8 is UTF-8, anything else CP932; a BOM is not looked for.
String DecodeUnmarkedText(std::string_view bytes);

String ReadTextFile(const String& path);

// Lines end at CR LF, LF or CR. A final line break adds no empty line: "" has no lines,
// "\n" one empty line, "a\n\nb" three.
std::vector<String> SplitLines(std::u16string_view text);

// UTF-8 without BOM, replacing the file. Failure raises EFCreateError naming the file.
void WriteTextFile(const String& path, std::u16string_view text);

#pragma once
// The one table between the paper and bin codes of device-mode blocks and the print system's
// media and media-source names, with the names the drivers show for them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/String.h"

namespace spooler {

struct PaperEntry {
  short Code;              // DMPAPER_*
  int Width, Length;       // 0.1 mm, as the code's paper is fed
  std::string_view Media;  // media name (self-describing: the size is part of it)
  std::u16string_view DisplayName;
  // False for codes that share their media with an earlier one (transverse, rotated, small
  // variants): a media name leads back to one code only.
  bool Primary;
};

struct BinEntry {
  short Code;               // DMBIN_* or a driver code from DMBIN_USER up
  std::string_view Source;  // media-source keyword, empty when there is none
  std::u16string_view DisplayName;
};

const PaperEntry* FindPaperByCode(short code);
// Only primary entries; the name may carry a suffix after the size ("..._borderless").
const PaperEntry* FindPaperByMedia(std::string_view media);
// A primary entry within toleranceTenthMm of the size in both directions (same orientation).
const PaperEntry* FindPaperBySize(int width, int length, int toleranceTenthMm);
const PaperEntry* PaperEntries(std::size_t& count);

const BinEntry* FindBinByCode(short code);
const BinEntry* FindBinBySource(std::string_view source);
const BinEntry* BinEntries(std::size_t& count);

// "custom_150x200mm_150x200mm" for a user size in 0.1 mm.
std::string CustomMediaName(int width, int length);
// The size in 0.1 mm encoded in a self-describing media name ("iso_a4_210x297mm",
// "na_letter_8.5x11in"); none when the name carries no size.
std::optional<std::pair<int, int>> MediaNameSize(std::string_view media);

}  // namespace spooler

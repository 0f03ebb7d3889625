// Any text as a cell reference or a formula whose references are converted (formulas may come
// from workbooks other programs wrote).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/officeserver/ExcelObjects.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Bytes as UTF-16 code units, as the host's strings are.
  String text;
  for (std::size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  try {
    const Excel::CellBlock b = Excel::ParseA1(text);
    // A parsed block lies on the sheet, and its text parses to the same block.
    Check(b.Row1 >= 1 && b.Row1 <= b.Row2 && b.Row2 <= Excel::kMaxRows);
    Check(b.Col1 >= 1 && b.Col1 <= b.Col2 && b.Col2 <= Excel::kMaxColumns);
    Check(Excel::ParseA1(Excel::FormatA1(b, true)) == b);
    Check(Excel::ParseA1(Excel::FormatA1(b, false)) == b);
  } catch (const Exception&) {
  }
  for (int from : {xlA1, xlR1C1})
    for (int abs = xlAbsolute; abs <= xlRelative; ++abs) {
      try {
        const String out = Excel::ConvertReferences(text, from, from == xlA1 ? xlR1C1 : xlA1, abs, 3, 4);
        Check(!out.empty());
      } catch (const Exception&) {
      }
    }
  return 0;
}

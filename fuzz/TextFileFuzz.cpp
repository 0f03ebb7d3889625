// Any bytes a user's text file may hold go through decoding, line splitting and the string list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/base/StringList.h"
#include "platform/base/TextFile.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const String text = DecodeText(bytes);
  // Every encoding takes at least one byte per code unit (UTF-16: two per unit, plus at most
  // one for an odd tail), so the text can never outgrow the file.
  Check(text.size() <= size);
  if (!bytes.starts_with("\xEF\xBB\xBF") && !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF") &&
      IsValidUtf8(bytes))
    Check(StringToUtf8(text) == bytes);

  const std::vector<String> lines = SplitLines(text);
  std::size_t total = 0;
  String joined;
  for (const auto& line : lines) {
    Check(line.find_first_of(u"\r\n") == String::npos);
    total += line.size();
    joined += line;
    joined += u'\n';
  }
  Check(total <= text.size());
  Check(SplitLines(joined) == lines);

  TStringList list;
  list.SetText(text);
  Check(list.Count() == static_cast<int>(lines.size()));
  TStringList again;
  again.SetText(list.Text());
  Check(std::equal(list.begin(), list.end(), again.begin(), again.end()));

  // The sorted list must find every line it holds.
  list.SetSorted(true);
  for (int i = 1; i < list.Count(); ++i) Check(CompareStringsIgnoringCase(list[i - 1], list[i]) <= 0);
  for (const auto& line : lines) {
    const int index = list.IndexOf(line);
    Check(index >= 0 && CompareStringsIgnoringCase(list[index], line) == 0);
    Check(index == 0 || CompareStringsIgnoringCase(list[index - 1], line) < 0);
  }
  return 0;
}

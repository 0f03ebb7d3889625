// Arbitrary text as the text form of a component stream. What parses must come back from
// binary -> text -> binary byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/vcl/ObjectText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> binary;
  try {
    binary = ComponentTextToBinary(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
    return 0;
  }
  std::string text;
  try {
    text = ComponentBinaryToText(binary);
  } catch (const EReadError&) {
    // Only non-finite floats and names the text form cannot spell may be refused here.
    return 0;
  }
  if (ComponentTextToBinary(text) != binary) std::abort();
  return 0;
}

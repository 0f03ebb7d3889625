// Any bytes through LoadPicture: every format's detection and decoder. Small rasters must
// come back unchanged through the PNG encoder.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/Pictures.h"

// Pictures of up to 2^28 pixels are valid but take seconds each; a smaller limit keeps the
// fuzzer exploring formats instead of filling memory. The limit checks themselves stay covered.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetPictureSizeLimit(std::uint64_t{1} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const Picture pic = LoadPicture(std::span(data, size));
    if (pic.IsMetafile() != pic.Image.Empty()) std::abort();
    if (pic.IsMetafile()) return 0;
    const auto pixels = pic.Image.ToArgb32();
    if (pixels.size() != static_cast<std::size_t>(pic.Image.Width()) * static_cast<std::size_t>(pic.Image.Height()))
      std::abort();
    if (pixels.size() <= 4096 && DecodePng(EncodePng(pic.Image)).ToArgb32() != pixels) std::abort();
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}

// Any bytes through LoadPicture: every format's detection and decoder. Small rasters must
// come back unchanged through the PNG encoder; decoded again at a fitted size (from the last
// byte) they come out at exactly that size.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/Pictures.h"

// Pictures of up to 2^28 pixels are valid but take seconds each; a smaller limit keeps the
// fuzzer exploring formats instead of filling memory. The limit checks themselves stay covered.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gdi::SetPictureSizeLimit(std::uint64_t{1} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const gdi::Picture pic = gdi::LoadPicture(std::span(data, size));
    if (pic.IsMetafile() != pic.Image.Empty()) std::abort();
    if (pic.IsMetafile()) return 0;
    const auto pixels = pic.Image.ToArgb32();
    if (pixels.size() != static_cast<std::size_t>(pic.Image.Width()) * static_cast<std::size_t>(pic.Image.Height()))
      std::abort();
    if (pixels.size() <= 4096 && gdi::DecodePng(gdi::EncodePng(pic.Image)).ToArgb32() != pixels) std::abort();
    const int w = pic.Image.Width(), h = pic.Image.Height(), k = 1 + data[size - 1] % 7;
    const gdi::Picture fitted = gdi::LoadPicture(std::span(data, size), {}, [&](int fw, int fh) {
      if (fw != w || fh != h) std::abort();
      return gdi::PictureSize{(w + k - 1) / k, (h + k - 1) / k};
    });
    if (fitted.Image.Width() != (w + k - 1) / k || fitted.Image.Height() != (h + k - 1) / k) std::abort();
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}

// BMP files, packed DIBs, icons and StretchDIBits' header + bits, chosen by the first byte.
// Whatever decodes must survive a BMP round trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/gdi/pictures/Dib.h"
#include "platform/gdi/pictures/Pictures.h"

namespace {

void CheckRoundTrip(const gdi::Dib& dib) {
  if (static_cast<std::uint64_t>(dib.Width()) * static_cast<std::uint64_t>(dib.Height()) > 4096) return;
  const std::vector<std::uint32_t> pixels = dib.ToArgb32();
  if (gdi::ReadBmp(gdi::EncodeBmp(dib)).ToArgb32() != pixels) std::abort();
}

}  // namespace

// Pictures of up to 2^28 pixels are valid but take seconds each; a smaller limit keeps the
// fuzzer exploring formats instead of filling memory. The limit checks themselves stay covered.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gdi::SetPictureSizeLimit(std::uint64_t{1} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::span<const std::uint8_t> rest(data + 3, size - 3);
  try {
    switch (data[0] % 4) {
      case 0: CheckRoundTrip(gdi::ReadBmp(rest)); break;
      case 1: CheckRoundTrip(gdi::Dib::FromPackedDib(rest)); break;
      case 2: CheckRoundTrip(gdi::ReadIco(rest)); break;
      default: {
        // Header and bits in separate allocations, so reading past either one is caught.
        const std::size_t split = std::min<std::size_t>(rest.size(), data[1] | (data[2] << 8));
        const std::vector<std::uint8_t> info(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(split));
        const std::vector<std::uint8_t> bits(rest.begin() + static_cast<std::ptrdiff_t>(split), rest.end());
        gdi::Argb32Image img;
        const bool ok = gdi::DecodeDibToArgb32(reinterpret_cast<const BITMAPINFO*>(info.data()), bits.data(), bits.size(),
                                          img, info.size());
        if (ok && img.Pixels.size() != static_cast<std::size_t>(img.Width) * static_cast<std::size_t>(img.Height))
          std::abort();
        if (!ok && (img.Width != 0 || !img.Pixels.empty())) std::abort();
        break;
      }
    }
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}

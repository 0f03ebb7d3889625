// StretchDIBits with any header, bits and geometry, onto a small image under a mirrored, scaled
// mapping and a clip: refused or drawn, never read past either buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"
#include "platform/gdi/detail/Dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHead = 12;
  if (size < kHead) return 0;
  static gdi::ImageTarget* target = new gdi::ImageTarget(48, 32);
  HDC dc = target->DC();
  const auto coord = [&](int i) { return static_cast<int>(static_cast<std::int8_t>(data[2 + i])); };
  const std::size_t split = std::min<std::size_t>(size - kHead, data[0] | (data[1] << 8));
  // Header and bits in allocations of their own, so that reading past either one is caught.
  const std::vector<std::uint8_t> info(data + kHead, data + kHead + split);
  const std::vector<std::uint8_t> bits(data + kHead + split, data + size);
  SaveDC(dc);
  SetStretchBltMode(dc, data[10] & 1 ? HALFTONE : COLORONCOLOR);
  if (data[10] & 2) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 7, -5, nullptr);
    SetViewportExtEx(dc, -3, 4, nullptr);
  }
  if (data[10] & 4) IntersectClipRect(dc, coord(0), coord(1), coord(2), coord(3));
  const DWORD rops[] = {SRCCOPY, BLACKNESS, WHITENESS, SRCAND};
  const int lines = detail::StretchDIBitsChecked(
      dc, coord(0), coord(1), coord(2), coord(3), coord(4), coord(5), coord(6), coord(7), bits.data(), bits.size(),
      info.empty() ? nullptr : reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(),
      data[11] & 0x80 ? DIB_PAL_COLORS : DIB_RGB_COLORS, rops[data[11] & 3]);
  if (lines < 0 || lines > 256) std::abort();  // at most the source rectangle's rows
  RestoreDC(dc, -1);
  return 0;
}

/*
 * Resolves colour values against one fixed scheme table, so system colours don't depend on the
 * desktop in use. ColorToRGB passes flagged values to GetSysColor, which bounds the index before
 * reading the table.
 */
#include "platform/base/Colors.h"

#include <array>

namespace {

// Entries sit at their COLOR_ index, so their order must follow the enumeration; entry 25, an
// index without a name, is black.
constexpr std::array<COLORREF, COLOR_COUNT> kScheme = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};

}  // namespace

COLORREF GetSysColor(int index) {
  if (index < 0 || index >= COLOR_COUNT) return 0;
  return kScheme[static_cast<std::size_t>(index)];
}

COLORREF ColorToRGB(TColor color) {
  const auto u = static_cast<std::uint32_t>(color);
  if ((u & 0xFF000000u) == 0xFF000000u) return GetSysColor(static_cast<int>(u & 0xFF));
  // Without this test, clNone (0x1FFFFFFF) would be masked to white below.
  if (color == clNone || color == clDefault) return 0;
  return u & 0x00FFFFFFu;
}

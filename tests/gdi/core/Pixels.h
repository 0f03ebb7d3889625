#pragma once
// Reading rendered pixels back: ink (0 white .. 1 black) and colour comparisons.
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"

namespace coretest {

// The target's pixels are 0x00RRGGBB; COLORREF is 0x00BBGGRR.
inline std::uint32_t Rgb(COLORREF c) {
  return (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

inline double Ink(std::uint32_t px) {
  const int sum = static_cast<int>((px >> 16) & 0xFF) + static_cast<int>((px >> 8) & 0xFF) + static_cast<int>(px & 0xFF);
  return (765 - sum) / 765.0;
}

inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

// Ink summed over a column (x fixed, y0..y1-1) or a row: a line's width in pixels.
inline double InkDown(const gdi::ImageTarget& t, int x, int y0, int y1) {
  double ink = 0;
  for (int y = y0; y < y1; ++y) ink += Ink(t.Pixel(x, y));
  return ink;
}
inline double InkAcross(const gdi::ImageTarget& t, int y, int x0, int x1) {
  double ink = 0;
  for (int x = x0; x < x1; ++x) ink += Ink(t.Pixel(x, y));
  return ink;
}

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

}  // namespace coretest

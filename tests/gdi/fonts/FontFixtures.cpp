/*
 * Helpers that make fonts and measure rendered pixels for the text tests. A test fills a LOGFONTW,
 * holds the font made from it in a device context for one scope, draws, then inspects the image.
 * The pixel functions share one colour distance, so their thresholds and tolerances mean the same
 * thing.
 */
#include "tests/gdi/fonts/FontFixtures.h"

#include <algorithm>
#include <cstdlib>

namespace fonttest {

LOGFONTW Log(std::u16string_view face, LONG height, LONG weight, BYTE charset) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = charset;
  // Keeps one unit for the terminator: a longer face name is cut to LF_FACESIZE - 1 units.
  const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
  std::copy_n(face.begin(), n, lf.lfFaceName);
  lf.lfFaceName[n] = 0;
  return lf;
}

SelectedFont::SelectedFont(HDC dc, const LOGFONTW& lf) : FDC(dc), FFont(CreateFontIndirectW(&lf)) {
  FOld = SelectObject(dc, FFont);
}

SelectedFont::~SelectedFont() {
  // The old font goes back first, because a font should not be deleted while selected.
  SelectObject(FDC, FOld);
  DeleteObject(FFont);
}

namespace {
// Largest difference on one colour channel, ignoring the top byte: 0x102030 against 0x102838 gives
// 8.
int Distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return d;
}
}  // namespace

Ink InkBox(const gdi::ImageTarget& image, int threshold) {
  Ink box{image.Width(), image.Height(), 0, 0};
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (Distance(image.Pixel(x, y), 0xFFFFFF) > threshold) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  // An ink pixel makes Right at least 1, so 0 means none was found.
  if (box.Right == 0) return Ink{};
  return box;
}

int DiffCount(const gdi::ImageTarget& a, const gdi::ImageTarget& b, int tolerance) {
  int n = 0;
  for (int y = 0; y < std::min(a.Height(), b.Height()); ++y)
    for (int x = 0; x < std::min(a.Width(), b.Width()); ++x)
      if (Distance(a.Pixel(x, y), b.Pixel(x, y)) > tolerance) ++n;
  return n;
}

int CountColor(const gdi::ImageTarget& image, std::uint32_t rgb, int tolerance, int left, int top, int right, int bottom) {
  if (right < 0) right = image.Width();
  if (bottom < 0) bottom = image.Height();
  int n = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.Height()); ++y)
    for (int x = std::max(0, left); x < std::min(right, image.Width()); ++x)
      if (Distance(image.Pixel(x, y), rgb) <= tolerance) ++n;
  return n;
}

}  // namespace fonttest

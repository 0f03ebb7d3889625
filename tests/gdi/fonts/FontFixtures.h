#pragma once
// Small helpers for the text tests: fonts selected for the length of a scope, and ink boxes.
#include <cstdint>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/RenderTargets.h"

namespace fonttest {

LOGFONTW Log(std::u16string_view face, LONG height, LONG weight = FW_NORMAL, BYTE charset = DEFAULT_CHARSET);

// Creates the font, selects it into dc and puts the old one back at the end.
class SelectedFont {
 public:
  SelectedFont(HDC dc, const LOGFONTW& lf);
  SelectedFont(HDC dc, std::u16string_view face, LONG height) : SelectedFont(dc, Log(face, height)) {}
  ~SelectedFont();
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  HFONT Font() const { return FFont; }

 private:
  HDC FDC;
  HFONT FFont;
  HGDIOBJ FOld;
};

// Bounding box of every pixel that is not white, exclusive right/bottom; empty when none.
struct Ink {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
// threshold: how far from white (0..255 on any channel) counts as ink.
Ink InkBox(const gdi::ImageTarget& image, int threshold = 96);
// Pixels differing by more than tolerance on some channel.
int DiffCount(const gdi::ImageTarget& a, const gdi::ImageTarget& b, int tolerance = 32);
int CountColor(const gdi::ImageTarget& image, std::uint32_t rgb, int tolerance = 40, int left = 0, int top = 0,
               int right = -1, int bottom = -1);

}  // namespace fonttest

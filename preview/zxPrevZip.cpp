// The seven-digit postal code field: three boxes, a dash and four boxes near the sheet's top
// right corner, turned a quarter turn clockwise along the right edge in landscape. The
// outline always shows in the preview and is printed only when asked for.
#include <string>

#include "platform/vcl/Printers.h"
#include "preview/zxPrev.h"
#include "printer/zxSetPrinter.h"

namespace {

struct ZipField {
  int Along, Across;   // box size along the row of boxes and across it
  int Pitch;           // from box to box
  int SecondGroup;     // start of the four-box group from the start of the first box
  int FirstPen, SecondPen;
  int PortraitLeft;    // first box's left edge, from the sheet's right edge
  int PortraitTop;
  int LandscapeTop;    // first box's top edge, from the sheet's bottom edge
  int LandscapeLeft;   // boxes' left edge, from the sheet's right edge
  int PortraitDash[3];   // from (a, c) to (b, c)
  int LandscapeDash[3];  // from (c, a) to (c, b)
  int DigitShift;      // portrait digits sit this much lower
};

constexpr ZipField kSmall{60, 85, 70, 216, 5, 2, 552, 120, 552, 205, {200, 214, 40}, {200, 215, 40}, 0};
constexpr ZipField kLarge{105, 138, 120, 370, 7, 3, 1007, 185, 1007, 323, {345, 368, 65}, {345, 367, 65}, 2};

constexpr TColor kPreviewRed = static_cast<TColor>(0xAAAAFF);  // light red: red 255, green 170, blue 170

void DrawZip(TCustomzxPrev& p, const ZipField& f, const String& Zip, int OffsetX, int OffsetY, bool PrtOut,
             int DispOffsetY) {
  p.PenColor(PrtOut ? clRed : kPreviewRed);
  p.PenStyle(psSolid);
  p.PenWidth(f.FirstPen);
  // The print offsets adjust one printer's output; the preview never moves.
  const int ox = p.Printing() ? OffsetX : 0;
  const int oy = p.Printing() ? OffsetY : 0;
  const bool portrait = p.zxSetPrinter() == nullptr || p.zxSetPrinter()->Orientation() == poPortrait;
  const int x0 = portrait ? p.ViewWidth() - f.PortraitLeft + ox : p.ViewWidth() - f.LandscapeLeft + DispOffsetY + ox;
  const int y0 = portrait ? f.PortraitTop + DispOffsetY + oy : p.ViewHeight() - f.LandscapeTop + oy;
  // Box k of the group starting `start` along the row.
  auto box = [&](int start, int k, int& l, int& r, int& t, int& b) {
    const int along = start + k * f.Pitch;
    if (portrait) {
      l = x0 + along, r = l + f.Along, t = y0, b = y0 + f.Across;
    } else {
      l = x0, r = x0 + f.Across, t = y0 + along, b = t + f.Along;
    }
  };
  int l, r, t, b;
  if (!p.Printing() || PrtOut) {
    for (int k = 0; k < 3; ++k) {
      box(0, k, l, r, t, b);
      p.RectLine(l, r, t, b);
    }
    if (portrait)
      p.Line(x0 + f.PortraitDash[0], x0 + f.PortraitDash[1], y0 + f.PortraitDash[2], y0 + f.PortraitDash[2]);
    else
      p.Line(x0 + f.LandscapeDash[2], x0 + f.LandscapeDash[2], y0 + f.LandscapeDash[0], y0 + f.LandscapeDash[1]);
    p.PenWidth(f.SecondPen);
    for (int k = 0; k < 4; ++k) {
      box(f.SecondGroup, k, l, r, t, b);
      p.RectLine(l, r, t, b);
    }
  }

  TCanvas& c = *p.Canvas();
  const int w0 = c.TextWidth(u"0");
  const int h0 = c.TextHeight(u"0");
  String digits;
  for (char16_t ch : TCustomzxPrev::ToHankaku(Zip))
    if (ch >= u'0' && ch <= u'9') digits += ch;
  const std::size_t count = std::min<std::size_t>(digits.size(), 7);
  const int cx = static_cast<int>(f.Across / 2.0 + h0 / 2.0);
  const int cy = static_cast<int>(f.Along / 2.0 - w0 / 2.0);
  for (std::size_t i = 0; i < count; ++i) {
    const int start = i < 3 ? 0 : f.SecondGroup;
    const int k = static_cast<int>(i < 3 ? i : i - 3);
    const String d(1, digits[i]);
    if (portrait) {
      box(start, k, l, r, t, b);
      p.TextRectCC(l, r, t + f.DigitShift, b + f.DigitShift, d);
    } else {
      p.TextSpecial(x0 + cx + 3, y0 + start + cy + k * f.Pitch, 270, 100, d);
    }
  }
}

}  // namespace

void TCustomzxPrev::ZipOut(const String& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY) {
  PageCanvas();  // a page must be open
  DrawZip(*this, kSmall, Zip, OffsetX, OffsetY, PrtOut, DispOffsetY);
}

void TCustomzxPrev::ZipOutEx(const String& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY) {
  PageCanvas();
  DrawZip(*this, kLarge, Zip, OffsetX, OffsetY, PrtOut, DispOffsetY);
}

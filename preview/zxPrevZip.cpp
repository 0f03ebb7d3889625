// The seven-digit postal code field: three boxes, a dash and four boxes near the sheet's top
// right corner, turned a quarter turn clockwise along the right edge in landscape. The
// outline always shows in the preview and is printed only when asked for; the print offsets
// move the field on paper only.
//
// A page recorded in one pass is both the preview and the print, so a field drawn into it
// would print its preview outline and miss its print offset. There the field is kept with the
// page instead and drawn each time the page's image is made, for the screen or for the printer,
// as the page background is.
#include <memory>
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

bool IsPortrait(TCustomzxPrev& p) { return p.zxSetPrinter() == nullptr || p.zxSetPrinter()->Orientation() == poPortrait; }

void DrawZip(TCustomzxPrev& p, const ZipField& f, const String& Zip, int OffsetX, int OffsetY, bool PrtOut,
             int DispOffsetY, bool portrait) {
  p.PenColor(PrtOut ? clRed : kPreviewRed);
  p.PenStyle(psSolid);
  p.PenWidth(f.FirstPen);
  // The print offsets adjust one printer's output; the preview never moves.
  const int ox = p.Printing() ? OffsetX : 0;
  const int oy = p.Printing() ? OffsetY : 0;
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

struct TCustomzxPrev::TZipField {
  bool Large = false;
  String Zip;
  int OffsetX = 0, OffsetY = 0;
  bool PrtOut = false;
  int DispOffsetY = 0;
  bool Portrait = true;  // as the settings were when the page was recorded
  TFont Font;            // the digits' font at that time
};

void TCustomzxPrev::PutZip(bool Large, const String& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY) {
  TCanvas& c = PageCanvas();  // a page must be open
  const ZipField& f = Large ? kLarge : kSmall;
  if (FDrawType != dtCont || FPrinting || FMakingPageImage) {
    DrawZip(*this, f, Zip, OffsetX, OffsetY, PrtOut, DispOffsetY, IsPortrait(*this));
    return;
  }
  auto field = std::make_shared<TZipField>();
  field->Large = Large;
  field->Zip = Zip;
  field->OffsetX = OffsetX;
  field->OffsetY = OffsetY;
  field->PrtOut = PrtOut;
  field->DispOffsetY = DispOffsetY;
  field->Portrait = IsPortrait(*this);
  field->Font.Assign(*c.Font());
  field->Font.SetHeight(c.Font()->Height());
  const auto index = static_cast<std::size_t>(FPageNumber - 1);
  if (FZipFields.size() < index + 1) FZipFields.resize(index + 1);
  FZipFields[index].push_back(std::move(field));
  // The pen is left as drawing the field leaves it.
  PenColor(PrtOut ? clRed : kPreviewRed);
  PenStyle(psSolid);
  PenWidth(f.SecondPen);
}

void TCustomzxPrev::DrawZipFields(int Page) {
  const auto index = static_cast<std::size_t>(Page - 1);
  if (index >= FZipFields.size() || FZipFields[index].empty()) return;
  TCanvas& c = PageCanvas();
  // What the page's own drawing (OnBeforeView) finds afterwards is the canvas as it was.
  TFont font;
  font.Assign(*c.Font());
  font.SetHeight(c.Font()->Height());
  TPen pen;
  pen.Assign(*c.Pen());
  for (const auto& z : FZipFields[index]) {
    c.Font()->Assign(z->Font);
    c.Font()->SetHeight(z->Font.Height());
    DrawZip(*this, z->Large ? kLarge : kSmall, z->Zip, z->OffsetX, z->OffsetY, z->PrtOut, z->DispOffsetY, z->Portrait);
  }
  c.Font()->Assign(font);
  c.Font()->SetHeight(font.Height());
  c.Pen()->Assign(pen);
}

void TCustomzxPrev::ZipOut(const String& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY) {
  PutZip(false, Zip, OffsetX, OffsetY, PrtOut, DispOffsetY);
}

void TCustomzxPrev::ZipOutEx(const String& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY) {
  PutZip(true, Zip, OffsetX, OffsetY, PrtOut, DispOffsetY);
}

// The spreadsheet host's tool-button pictures: the shared ones from the word-processor host,
// the normal-size zoom drawn here on the same 240 x 240 grid, so it is sharp at every ratio.
#include "office/zxExcelExGlyphs.h"

#include <algorithm>

#include "office/zxWordExGlyphs.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/GlyphStrip.h"

namespace {

constexpr int kGrid = 240;

// Disabled colours become a grey from the weighted brightness, squeezed into 128 to 255 so that
// the picture looks pale. The lens colour 220, 235, 255 has brightness 232 and becomes 244; the
// dark rim's 40 becomes 148.
TColor Ink(bool disabled, int r, int g, int b) {
  if (disabled) {
    const int lum = (r * 30 + g * 59 + b * 11) / 100;
    r = g = b = 128 + lum / 2;
  }
  return static_cast<TColor>(RGB(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)));
}

// A magnifier whose lens holds "1:1".
void DrawZoomNormal(TCanvas& c, bool disabled) {
  c.Pen()->SetStyle(psSolid);
  c.Pen()->SetColor(Ink(disabled, 120, 80, 40));
  c.Pen()->SetWidth(32);
  // The handle is drawn first because it starts inside the lens circle; the filled ellipse then
  // covers its inner end.
  c.MoveTo(150, 150);
  c.LineTo(215, 215);
  c.Pen()->SetColor(Ink(disabled, 40, 40, 40));
  c.Pen()->SetWidth(15);
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(Ink(disabled, 220, 235, 255));
  c.Ellipse(25, 25, 185, 185);
  const TColor blue = Ink(disabled, 30, 90, 190);
  c.Pen()->SetColor(blue);
  c.Pen()->SetWidth(16);
  c.MoveTo(70, 75);
  c.LineTo(70, 140);
  c.MoveTo(140, 75);
  c.LineTo(140, 140);
  // Without an outline the colon's dots keep their 18-unit size; the 16-unit pen used for the two
  // strokes would swell them.
  c.Pen()->SetStyle(psClear);
  c.Brush()->SetColor(blue);
  c.Ellipse(96, 85, 114, 103);
  c.Ellipse(96, 115, 114, 133);
}

TzxWordGlyph Shared(TzxExcelGlyph g) {
  switch (g) {
    case xgPrint: return wgPrint;
    case xgNewDoc: return wgNewDoc;
    case xgFileOpen: return wgFileOpen;
    case xgOverWrite: return wgOverWrite;
    case xgFileSave: return wgFileSave;
    case xgZoomDown: return wgZoomDown;
    case xgZoomUp: return wgZoomUp;
    case xgHelp: return wgHelp;
    case xgInfo: return wgInfo;
    // Takes xgClose, and would take xgZoomNormal too, which LoadExcelGlyph handles before it gets
    // here.
    default: return wgClose;
  }
}

}  // namespace

void LoadExcelGlyph(TBitmap& target, TzxExcelGlyph glyph, int size, int states, int scale) {
  if (glyph != xgZoomNormal) {
    LoadWordGlyph(target, Shared(glyph), size, states, scale);
    return;
  }
  // State 0 is the normal picture and state 1 the disabled one.
  DrawGlyphStrip(target, size, states, scale, kGrid, [&](TCanvas& c, int state) { DrawZoomNormal(c, state == 1); });
}

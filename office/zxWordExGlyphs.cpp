// The tool-button pictures, drawn on a grid of 240 x 240 logical units mapped onto the size
// asked for: drawn, not scaled, at every size and pixel ratio.
#include "office/zxWordExGlyphs.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/GlyphStrip.h"

namespace {

// Coordinates, radii and pen widths below are all in these units, so strokes grow with the
// picture.
constexpr int kGrid = 240;

// Draws one picture with a small set of shapes. Pen and brush settings stay on the canvas until
// changed, so a shape uses whatever was set last, and later shapes cover earlier ones. Both make
// the order of calls part of the picture.
class Painter {
 public:
  Painter(TCanvas& canvas, bool disabled) : c(canvas), FDisabled(disabled) {}

  // A disabled picture keeps the lightness order of its colours in light greys.
  TColor Ink(int r, int g, int b) const {
    if (FDisabled) {
      // The weights add up to 100, so lum stays within 0 to 255.
      const int lum = (r * 30 + g * 59 + b * 11) / 100;
      // Halving and adding 128 maps black to 128 and white to 255, which still fits a byte. The
      // blue (30, 90, 190) has a lum of 83 and becomes 169.
      r = g = b = 128 + lum / 2;
    }
    return static_cast<TColor>(RGB(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)));
  }
  TColor Dark() const { return Ink(40, 40, 40); }
  TColor Paper() const { return Ink(255, 255, 255); }
  TColor Blue() const { return Ink(30, 90, 190); }
  TColor Grey() const { return Ink(150, 150, 150); }

  void Pen(TColor color, int width) {
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetColor(color);
    c.Pen()->SetWidth(width);
  }
  void NoPen() { c.Pen()->SetStyle(psClear); }
  void Fill(TColor color) {
    c.Brush()->SetColor(color);
    c.Brush()->SetStyle(bsSolid);
  }
  void NoFill() { c.Brush()->SetStyle(bsClear); }
  void Line(int x1, int y1, int x2, int y2) {
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
  }
  void Poly(std::vector<TPoint> p) { c.Polygon(p); }
  // Takes a width and height, where the canvas wants the right and bottom edges.
  void Rect(int l, int t, int w, int h) { c.Rectangle(l, t, l + w, t + h); }
  void Disc(int cx, int cy, int r) { c.Ellipse(cx - r, cy - r, cx + r, cy + r); }

  // A sheet with its top-right corner folded, and lines of text on it.
  void Page(int l, int t, int w, int h, int lines) {
    // The fold is a third of the shorter side: 50 for a sheet of 150 x 200.
    const int fold = std::min(w, h) / 3, r = l + w, b = t + h;
    Pen(Dark(), 12);
    Fill(Paper());
    Poly({{l, t}, {r - fold, t}, {r, t + fold}, {r, b}, {l, b}});
    // These two strokes are the inner edges of the fold; the outline above has the slanted one.
    Line(r - fold, t, r - fold, t + fold);
    Line(r - fold, t + fold, r, t + fold);
    Pen(Grey(), 10);
    for (int i = 0; i < lines; ++i) {
      // The lines start below the fold and share the height left. For a sheet at top 20, 200 high
      // with 4 lines, y is 85, 115, 145 and 175.
      const int y = t + fold + 15 + i * (h - fold - 30) / std::max(1, lines);
      Line(l + 20, y, r - 20, y);
    }
  }
  // The corner cut and the insets are fixed while the lower label is in percent of s. The upper
  // label is s - 85 wide, so s has to be larger than 85.
  void Disk(int l, int t, int s) {
    Pen(Ink(20, 50, 120), 12);
    Fill(Blue());
    Poly({{l, t}, {l + s - 35, t}, {l + s, t + 35}, {l + s, t + s}, {l, t + s}});
    NoPen();
    Fill(Paper());
    Rect(l + 35, t + 10, s - 85, s / 3);
    Fill(Ink(200, 200, 210));
    // For s = 180 the label starts 104 below the top and is 68 high, which ends it 8 units above
    // the lower edge.
    Rect(l + 30, t + s * 58 / 100, s - 60, s * 38 / 100);
  }
  void Magnifier(bool plus) {
    Pen(Ink(120, 80, 40), 32);
    // The handle comes first: it starts just inside the lens, whose disc then covers that end.
    Line(145, 145, 210, 210);
    Pen(Dark(), 15);
    Fill(Ink(220, 235, 255));
    Disc(100, 100, 65);
    Pen(Blue(), 20);
    Line(65, 100, 135, 100);
    // The horizontal bar alone is the minus; the upright stroke makes it a plus.
    if (plus) Line(100, 65, 100, 135);
  }
  void Badge(TColor fill) {
    Pen(Ink(20, 50, 120), 12);
    Fill(fill);
    Disc(120, 120, 90);
  }

  void Draw(TzxWordGlyph g) {
    // There is no default, so a value without a case draws nothing and leaves the bare ground.
    switch (g) {
      case wgPrint: {
        Pen(Dark(), 12);
        Fill(Paper());
        Rect(65, 25, 110, 80);
        Fill(Ink(170, 170, 175));
        // The body overlaps the lower part of the sheet drawn before it, and the next sheet
        // overlaps the body, which makes paper seem to pass through.
        Rect(25, 90, 190, 85);
        Fill(Paper());
        Rect(65, 150, 110, 70);
        NoPen();
        Fill(Ink(40, 170, 60));
        Disc(185, 120, 12);
        break;
      }
      case wgNewDoc:
        Page(45, 20, 150, 200, 4);
        // Without an outline the star keeps its exact corners on top of the sheet.
        NoPen();
        Fill(Ink(240, 190, 30));
        Poly({{190, 150}, {205, 185}, {235, 190}, {210, 210}, {220, 238}, {190, 220}, {160, 238}, {170, 210},
              {145, 190}, {175, 185}});
        break;
      case wgFileOpen:
        Pen(Ink(150, 110, 20), 12);
        Fill(Ink(240, 200, 90));
        Poly({{20, 60}, {90, 60}, {110, 80}, {200, 80}, {200, 200}, {20, 200}});
        // The lighter front is drawn over the back and hides its lower part.
        Fill(Ink(250, 220, 120));
        Poly({{20, 200}, {55, 110}, {230, 110}, {200, 200}});
        break;
      case wgOverWrite:
        Disk(30, 30, 180);
        // The two strokes meet at (160, 225) and form a tick over the disk.
        Pen(Ink(200, 40, 40), 18);
        Line(120, 190, 160, 225);
        Line(160, 225, 230, 140);
        break;
      case wgFileSave:
        Page(130, 20, 95, 125, 2);
        // Drawn after the sheet, so the disk lies in front where the two overlap.
        Disk(20, 80, 140);
        break;
      case wgZoomDown:
        Magnifier(false);
        break;
      case wgZoomUp:
        Magnifier(true);
        break;
      case wgPageWhole:
        Page(60, 20, 120, 200, 5);
        Pen(Blue(), 14);
        // The frame is larger than the sheet and drawn after it; a filled rectangle would cover
        // the sheet.
        NoFill();
        Rect(30, 10, 180, 220);
        break;
      case wgPageWidth: {
        Page(50, 40, 140, 180, 4);
        Pen(Blue(), 16);
        Line(15, 25, 225, 25);
        // The arrowheads need a solid brush in the pen's colour, as Page leaves the paper colour
        // in the brush.
        Fill(Blue());
        Poly({{10, 25}, {40, 8}, {40, 42}});
        Poly({{230, 25}, {200, 8}, {200, 42}});
        break;
      }
      case wgHelp:
        Badge(Blue());
        Pen(Paper(), 26);
        NoFill();
        c.Polyline({{82, 95}, {92, 68}, {120, 55}, {148, 68}, {156, 95}, {140, 115}, {122, 128}, {120, 158}});
        // The pen is still 26 wide from the curve; with it the dot would come out much larger than
        // its radius of 15.
        NoPen();
        Fill(Paper());
        Disc(120, 190, 15);
        break;
      case wgInfo:
        Badge(Ink(40, 140, 70));
        NoPen();
        Fill(Paper());
        Disc(120, 65, 17);
        Rect(105, 100, 30, 95);
        break;
      case wgClose:
        Pen(Dark(), 12);
        Fill(Ink(170, 110, 60));
        Rect(55, 20, 130, 200);
        Fill(Ink(250, 250, 250));
        // The slanted panel covers most of the frame and looks like a door standing open, with the
        // disc as its knob.
        Poly({{55, 20}, {140, 45}, {140, 235}, {55, 220}});
        NoPen();
        Fill(Dark());
        Disc(120, 130, 9);
        break;
    }
  }

 private:
  // Held by reference, so a painter must not outlive the canvas it was given.
  TCanvas& c;
  bool FDisabled;
};

}  // namespace

void LoadWordGlyph(TBitmap& target, TzxWordGlyph glyph, int size, int states, int scale) {
  DrawGlyphStrip(target, size, states, scale, kGrid, [&](TCanvas& c, int state) {
    // State 1 is the disabled picture. A fresh painter for each state means the greys are decided
    // once, in Ink, and Draw need not know about them.
    Painter painter(c, state == 1);
    painter.Draw(glyph);
  });
}

// The preview window's pictures, drawn on a grid of 240 x 240 logical units (a tenth of a
// layout pixel at 24) and mapped onto the size asked for, so that they are drawn, not scaled,
// at every size and pixel ratio.
#include "preview/ZXPREVFRMGlyphs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/GlyphStrip.h"

namespace {

// Draws the preview window's button and menu pictures from filled shapes and thick lines, painted
// back to front. LoadPrevGlyph has DrawGlyphStrip call back for each state with a canvas, and
// there a fresh Painter with that state's palette runs Draw, whose switch composes one picture
// from shared parts. Coordinates are grid units whatever the final size. Colours go through the
// palette, so one drawing serves both the normal and the greyed state. Pen and brush stay set on
// the canvas between calls, so a step relies on what the step before it left.
constexpr int kGrid = 240;

// The colours of a picture; a disabled one is drawn in light greys of the same lightness order.
struct Palette {
  bool Disabled = false;
  TColor operator()(int r, int g, int b) const {
    if (!Disabled) return static_cast<TColor>(RGB(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                  static_cast<std::uint8_t>(b)));
    // The weights add up to 100, so lum stays within 0 to 255 and v within 128 to 255, which fits
    // the byte. Blue (30, 90, 190) gives lum 83 and grey 169; white stays 255, so paper still
    // stands out from ink, which becomes 148.
    const int lum = (r * 30 + g * 59 + b * 11) / 100;
    const auto v = static_cast<std::uint8_t>(128 + lum / 2);
    return static_cast<TColor>(RGB(v, v, v));
  }
};

// The part methods set the pen and brush they need but do not restore them. Code that draws after
// a part must set its own, above all after PrinterBody and Bar, which leave the pen off.
class Painter {
 public:
  Painter(TCanvas& canvas, const Palette& palette) : c(canvas), ink(palette) {}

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
  void Poly(std::vector<TPoint> points) { c.Polygon(points); }
  void Rect(int l, int t, int w, int h) { c.Rectangle(l, t, l + w, t + h); }
  void Round(int l, int t, int w, int h, int corner) { c.RoundRect(l, t, l + w, t + h, corner, corner); }
  void Disc(int cx, int cy, int rx, int ry) { c.Ellipse(cx - rx, cy - ry, cx + rx, cy + ry); }
  // A cubic Bezier curve as a line of short pieces.
  void Curve(TPoint p0, TPoint p1, TPoint p2, TPoint p3, std::vector<TPoint>& out) {
    // A curve that continues out skips its first point, which must equal the last one there;
    // otherwise the joint would be stored twice. Two joined curves give 13 + 12 = 25 points.
    for (int i = out.empty() ? 0 : 1; i <= 12; ++i) {
      const double t = i / 12.0, u = 1 - t;
      const double x = u * u * u * p0.X + 3 * u * u * t * p1.X + 3 * u * t * t * p2.X + t * t * t * p3.X;
      const double y = u * u * u * p0.Y + 3 * u * u * t * p1.Y + 3 * u * t * t * p2.Y + t * t * t * p3.Y;
      out.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
    }
  }

  TColor Ink() const { return ink(40, 40, 40); }
  TColor Blue() const { return ink(30, 90, 190); }
  TColor DarkBlue() const { return ink(23, 69, 146); }
  TColor Red() const { return ink(200, 40, 40); }
  TColor Grey() const { return ink(150, 150, 150); }
  TColor Paper() const { return ink(255, 255, 255); }

  // A sheet with its top-right corner folded.
  void Page(int l, int t, int w, int h) {
    // For Page(60, 20, 120, 190) the fold is 40, so the slanted edge runs from (140, 20) to (180,
    // 60).
    const int fold = std::min(w, h) / 3, r = l + w, b = t + h;
    Pen(Ink(), 12);
    Fill(Paper());
    Poly({{l, t}, {r - fold, t}, {r, t + fold}, {r, b}, {l, b}});
    Line(r - fold, t, r - fold, t + fold);
    Line(r - fold, t + fold, r, t + fold);
  }
  void TextLines(int l, int t, int w, int h, int n) {
    Pen(Grey(), 10);
    for (int i = 0; i < n; ++i) {
      // n lines make n + 1 equal gaps, which keeps them off the top and bottom of the area. With t
      // 80, h 110 and n 4 they fall at 102, 124, 146 and 168.
      const int y = t + (i + 1) * h / (n + 1);
      Line(l, y, l + w, y);
    }
  }
  // Order matters: the body, from 35 % of the height, covers the foot of the upper sheet, and the
  // lower sheet, from 65 %, is laid over the body. So paper seems to go in behind and come out in
  // front.
  void PrinterBody(int l, int t, int w, int h) {
    const int paperW = w * 55 / 100, x = l + w / 2 - paperW / 2;
    Pen(Ink(), 12);
    Fill(Paper());
    Rect(x, t, paperW, h * 45 / 100);
    Fill(ink(170, 170, 175));
    Round(l, t + h * 35 / 100, w, h * 42 / 100, 30);
    Fill(Paper());
    Rect(x, t + h * 65 / 100, paperW, h * 35 / 100);
    NoPen();
    Fill(ink(40, 170, 60));
    Disc(l + w - w * 15 / 100, t + h / 2, 12, 12);
  }
  // The tip's side gives the direction: tipX less than baseX points left, greater points right.
  void Triangle(int tipX, int baseX, int cy, int half) {
    Pen(DarkBlue(), 10);
    Fill(Blue());
    Poly({{tipX, cy}, {baseX, cy - half}, {baseX, cy + half}});
  }
  void Bar(int x, int cy, int half) {
    NoPen();
    Fill(Blue());
    Rect(x, cy - half, 25, 2 * half);
  }
  void Magnifier(bool plus) {
    Pen(ink(120, 80, 40), 32);
    // The handle comes first so that the filled lens covers its inner end, which starts just
    // inside the rim.
    Line(145, 145, 210, 210);
    Pen(Ink(), 15);
    Fill(ink(220, 235, 255));
    Disc(100, 100, 65, 65);
    Pen(Blue(), 20);
    Line(65, 100, 135, 100);
    if (plus) Line(100, 65, 100, 135);
  }
  void Circle(TColor fill, TColor edge) {
    Pen(edge, 12);
    Fill(fill);
    Disc(120, 120, 90, 90);
  }
  void Monitor(int l, int t, int w, int h) {
    Pen(Ink(), 12);
    Fill(ink(70, 70, 80));
    // The casing takes the upper 75 % of the height and the stand the rest; the screen is inset by
    // 20 on each side.
    Round(l, t, w, h * 75 / 100, 30);
    Fill(ink(120, 180, 240));
    Rect(l + 20, t + 20, w - 40, h * 75 / 100 - 40);
    Fill(ink(70, 70, 80));
    Rect(l + w / 2 - 30, t + h * 75 / 100, 60, h * 25 / 100);
  }

  void Draw(TzxPrevGlyph g) {
    switch (g) {
      case pgPrint: PrinterBody(20, 30, 200, 180); break;
      case pgPrinterSetup:
        PrinterBody(10, 20, 170, 150);
        Pen(Ink(), 12);
        Fill(ink(240, 200, 60));
        Disc(180, 180, 45, 45);
        // The hole is painted in the paper colour, not left open.
        Fill(Paper());
        Disc(180, 180, 16, 16);
        break;
      case pgFirstPage:
        Bar(40, 120, 70);
        Triangle(75, 190, 120, 70);
        break;
      case pgPriorPage: Triangle(60, 170, 120, 70); break;
      case pgNextPage: Triangle(180, 70, 120, 70); break;
      case pgLastPage:
        Triangle(165, 50, 120, 70);
        Bar(175, 120, 70);
        break;
      case pgZoomDown: Magnifier(false); break;
      case pgZoomUp: Magnifier(true); break;
      case pgPageWhole:
        Page(60, 20, 120, 190);
        TextLines(80, 80, 80, 110, 4);
        break;
      case pgPageWidth:
        Page(50, 30, 140, 180);
        // Page leaves an ink pen, so the blue one is set here. The line goes before the
        // arrowheads, which then cover its ends.
        Pen(Blue(), 16);
        Line(10, 120, 230, 120);
        Triangle(5, 40, 120, 30);
        Triangle(235, 200, 120, 30);
        break;
      case pgHelp: {
        Circle(Blue(), ink(21, 64, 136));
        std::vector<TPoint> hook;
        Curve({85, 95}, {85, 50}, {155, 50}, {155, 95}, hook);
        // Starts where the first curve ended, (155, 95), so both halves form one unbroken line for
        // Polyline.
        Curve({155, 95}, {155, 120}, {120, 120}, {120, 150}, hook);
        Pen(Paper(), 22);
        c.Polyline(hook);
        NoPen();
        Fill(Paper());
        Disc(120, 180, 14, 14);
        break;
      }
      case pgInfo:
        Circle(Blue(), ink(21, 64, 136));
        NoPen();
        Fill(Paper());
        Disc(120, 75, 16, 16);
        Rect(107, 105, 26, 75);
        break;
      case pgClose:
        Pen(Ink(), 12);
        Fill(ink(180, 130, 80));
        Rect(40, 20, 120, 200);
        Fill(Ink());
        Disc(135, 120, 10, 10);
        Triangle(230, 170, 120, 45);
        // Set again because Triangle leaves a thin dark pen. The shaft runs to 180, past the
        // arrowhead's base at 170, and so covers the outline there.
        Pen(Blue(), 24);
        Line(110, 120, 180, 120);
        break;
      case pgCopyPage:
        Page(20, 20, 120, 150);
        // The second sheet is filled, so it hides the corner of the first; the text lines go on
        // this front sheet only.
        Page(90, 70, 120, 150);
        TextLines(110, 120, 80, 80, 3);
        break;
      case pgCopyScreen:
        Monitor(10, 20, 180, 160);
        Page(130, 110, 90, 110);
        break;
      case pgHardCopy:
        Monitor(10, 10, 160, 140);
        PrinterBody(90, 110, 140, 120);
        break;
      case pgCancel:
        Pen(Red(), 30);
        Line(60, 60, 180, 180);
        Line(180, 60, 60, 180);
        break;
    }
  }

 private:
  TCanvas& c;
  // Held by value, since LoadPrevGlyph passes a temporary; the canvas is only referenced and must
  // outlive the painter.
  Palette ink;
};

}  // namespace

void LoadPrevGlyph(TBitmap& target, TzxPrevGlyph glyph, int size, int states, int scale) {
  DrawGlyphStrip(target, size, states, scale, kGrid, [&](TCanvas& c, int state) {
    // Only state 1 is greyed; any other state number gets the normal colours.
    Painter painter(c, Palette{state == 1});
    painter.Draw(glyph);
  });
}

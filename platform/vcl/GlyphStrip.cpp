/*
 * Clears the bitmap to the button-face colour, then moves one grid-to-pixel mapping from square to
 * square while the callback paints each state.
 */
#include "platform/vcl/GlyphStrip.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"

void DrawGlyphStrip(TBitmap& target, int size, int states, int scale, int grid,
                    const std::function<void(TCanvas& canvas, int state)>& draw) {
  size = std::clamp(size, 8, 256);
  states = std::clamp(states, 1, 4);
  scale = std::clamp(scale, 1, 4);
  const int px = size * scale;
  target.SetSize(px * states, px);
  TCanvas& c = *target.Canvas();
  c.Brush()->SetColor(clBtnFace);
  c.Brush()->SetStyle(bsSolid);
  c.FillRect(::Rect(0, 0, px * states, px));
  HDC dc = c.Handle();
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, grid, grid, nullptr);
  SetViewportExtEx(dc, px, px, nullptr);
  for (int i = 0; i < states; ++i) {
    // With size 16 and scale 2, px is 32, so state 1 starts at x = 32.
    SetViewportOrgEx(dc, i * px, 0, nullptr);
    // A wide pen at the edge must not reach into the neighbouring picture.
    const int state = SaveDC(dc);
    IntersectClipRect(dc, 0, 0, grid, grid);
    draw(c, i);
    RestoreDC(dc, state);
    // RestoreDC also brought back the earlier font, pen and brush, so the canvas must select its
    // own again.
    c.Refresh();
  }
  RestoreDC(dc, saved);
  c.Refresh();
}

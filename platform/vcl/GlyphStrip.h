#pragma once
// A button's pictures as one bitmap: one picture per state (normal, disabled, ...) side by
// side, each drawn with the drawing calls on a square grid of `grid` logical units that maps
// onto size * scale device pixels, so that it stays sharp at any pixel ratio.
#include <functional>

#include "platform/vcl/Graphics.h"

// size is clamped to 8..256, states to 1..4, scale to 1..4. draw is called once per state with
// the canvas mapped and clipped to that state's square.
void DrawGlyphStrip(TBitmap& target, int size, int states, int scale, int grid,
                    const std::function<void(TCanvas& canvas, int state)>& draw);

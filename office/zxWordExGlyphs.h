#pragma once
// The pictures of the word-processor host's tool buttons.
#include "platform/vcl/Graphics.h"

enum TzxWordGlyph {
  wgPrint, wgNewDoc, wgFileOpen, wgOverWrite, wgFileSave, wgZoomDown, wgZoomUp, wgPageWhole, wgPageWidth,
  wgHelp, wgInfo, wgClose
};

// Puts the picture into target: `states` pictures of size x size layout pixels side by side
// (the first normal, the second in greys for a disabled button), each drawn with `scale` device
// pixels per layout pixel, so that it stays sharp at that pixel ratio. The ground is the button
// face, which is also the bottom-left pixel: the transparent colour.
void LoadWordGlyph(TBitmap& target, TzxWordGlyph glyph, int size, int states, int scale = 1);

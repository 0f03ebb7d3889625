#pragma once
// The pictures of the preview window's tool buttons and pop-up menu items.
#include "platform/vcl/Graphics.h"

enum TzxPrevGlyph {
  pgPrint, pgPrinterSetup, pgFirstPage, pgPriorPage, pgNextPage, pgLastPage, pgZoomDown, pgZoomUp,
  pgPageWhole, pgPageWidth, pgHelp, pgInfo, pgClose, pgCopyPage, pgCopyScreen, pgHardCopy, pgCancel
};

// Puts the picture into target: `states` pictures of size x size layout pixels side by side
// (the first as normal, the second greyed for a disabled button), each drawn with `scale`
// device pixels per layout pixel so that it stays sharp on a screen of that pixel ratio. The
// ground is the button face, which is also the bottom-left pixel: the transparent colour.
void LoadPrevGlyph(TBitmap& target, TzxPrevGlyph glyph, int size, int states, int scale = 1);

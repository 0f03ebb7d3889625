#pragma once
// Our own pictures for tool buttons and menu items, drawn when asked for.
#include "platform/vcl/Graphics.h"

enum TStockGlyph {
  sgPrint, sgPrinterSetup, sgFirstPage, sgPriorPage, sgNextPage, sgLastPage, sgZoomDown, sgZoomUp,
  sgPageWhole, sgPageWidth, sgHelp, sgInfo, sgClose, sgCopyPage, sgCopyScreen, sgHardCopy, sgCancel
};

// Puts the picture into target: `states` pictures of size x size side by side (the first as
// normal, the second greyed for a disabled button), on magenta, the transparent colour of
// the bottom-left pixel, as a speed button's Glyph with NumGlyphs = states takes them.
void LoadStockGlyph(TBitmap& target, TStockGlyph glyph, int size = 24, int states = 2);

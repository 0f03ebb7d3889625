#pragma once
// The pictures of the spreadsheet host's tool buttons. They share the word-processor host's
// pictures where the buttons mean the same; the normal-size zoom is the spreadsheet's own.
#include "platform/vcl/Graphics.h"

enum TzxExcelGlyph {
  xgPrint, xgNewDoc, xgFileOpen, xgOverWrite, xgFileSave, xgZoomDown, xgZoomUp, xgZoomNormal, xgHelp, xgInfo, xgClose
};

// As LoadWordGlyph: `states` pictures of size x size layout pixels side by side (normal, then
// disabled in greys), drawn at `scale` device pixels per layout pixel; the ground is the button
// face, also the bottom-left (transparent) pixel.
void LoadExcelGlyph(TBitmap& target, TzxExcelGlyph glyph, int size, int states, int scale = 1);

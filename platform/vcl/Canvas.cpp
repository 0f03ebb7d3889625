// The canvas: a device context with a font, a pen and a brush that are selected into it only
// when an operation needs them, and again after any of them changed.
#include "platform/base/Exceptions.h"
#include "platform/vcl/Graphics.h"

namespace {

// TPenMode in declaration order -> the binary raster operation (R2_BLACK = 1 ... R2_WHITE = 16).
constexpr int kPenModes[] = {
    R2_BLACK,  R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN,
    4,   // R2_NOTCOPYPEN
    14,  // R2_MERGEPENNOT
    5,   // R2_MASKPENNOT
    12,  // R2_MERGENOTPEN
    3,   // R2_MASKNOTPEN
    15,  // R2_MERGEPEN
    2,   // R2_NOTMERGEPEN
    9,   // R2_MASKPEN
    8,   // R2_NOTMASKPEN
    R2_XORPEN,
    10,  // R2_NOTXORPEN
};
static_assert(sizeof kPenModes / sizeof kPenModes[0] == pmNotXor + 1, "one raster operation per pen mode");

using TCanvasStates = Set<TCanvas::TCanvasState>;
constexpr TCanvasStates kAllObjects{TCanvas::csFontValid, TCanvas::csPenValid, TCanvas::csBrushValid};

}  // namespace

TCanvas::TCanvas() {
  FFont.OnChange = [this](TObject*) { FontChanged(); };
  FPen.OnChange = [this](TObject*) { PenChanged(); };
  FBrush.OnChange = [this](TObject*) { BrushChanged(); };
}

TCanvas::~TCanvas() {
  // The context must give back our objects before they are deleted with us.
  SetHandle(nullptr);
}

HDC TCanvas::Handle() {
  // Whoever draws on the context directly finds the canvas's objects in it.
  RequiredState({csHandleValid, csFontValid, csPenValid, csBrushValid});
  return FHandle;
}

void TCanvas::SetHandle(HDC dc) {
  if (dc == FHandle) return;
  if (FHandle != nullptr) Refresh();
  FHandle = dc;
  FState = dc != nullptr ? TCanvasStates{csHandleValid} : TCanvasStates{};
}

void TCanvas::Refresh() {
  // Stock objects back into the context, so that the font, pen and brush can be deleted while
  // the context lives on (a context owned elsewhere, a recording still open).
  if (FHandle != nullptr && !(FState * kAllObjects).Empty()) {
    if (FState.Contains(csFontValid)) SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
    if (FState.Contains(csPenValid)) SelectObject(FHandle, GetStockObject(BLACK_PEN));
    if (FState.Contains(csBrushValid)) SelectObject(FHandle, GetStockObject(NULL_BRUSH));
  }
  FState -= kAllObjects;
}

void TCanvas::FontChanged() { FState.Exclude(csFontValid); }
void TCanvas::PenChanged() { FState.Exclude(csPenValid); }
void TCanvas::BrushChanged() { FState.Exclude(csBrushValid); }

void TCanvas::RequiredState(Set<TCanvasState> required) {
  const Set<TCanvasState> needed = required - FState;
  if (needed.Empty()) return;
  if (needed.Contains(csHandleValid)) {
    CreateHandle();
    if (FHandle == nullptr) throw EInvalidOperation("Canvas does not allow drawing");
    FState.Include(csHandleValid);
  }
  if (needed.Contains(csFontValid)) {
    SelectObject(FHandle, FFont.Handle());
    SetTextColor(FHandle, ColorToRGB(FFont.Color()));
    FState.Include(csFontValid);
  }
  if (needed.Contains(csPenValid)) {
    SelectObject(FHandle, FPen.Handle());
    SetROP2(FHandle, kPenModes[FPen.Mode()]);
    FState.Include(csPenValid);
  }
  if (needed.Contains(csBrushValid)) {
    SelectObject(FHandle, FBrush.Handle());
    if (FBrush.Style() == bsClear) {
      SetBkMode(FHandle, TRANSPARENT);
    } else {
      SetBkMode(FHandle, OPAQUE);
      SetBkColor(FHandle, ColorToRGB(FBrush.Color()));
    }
    FState.Include(csBrushValid);
  }
}

TPoint TCanvas::PenPos() {
  RequiredState({csHandleValid});
  return FHandle->State().CurrentPos;
}

void TCanvas::SetPenPos(TPoint p) { MoveTo(p.X, p.Y); }

void TCanvas::MoveTo(int x, int y) {
  RequiredState({csHandleValid});
  MoveToEx(FHandle, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  RequiredState({csHandleValid, csPenValid});
  ::LineTo(FHandle, x, y);
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  RequiredState({csHandleValid, csPenValid});
  ::Polyline(FHandle, points.data(), static_cast<int>(points.size()));
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polygon(FHandle, points.data(), static_cast<int>(points.size()));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Rectangle(FHandle, x1, y1, x2, y2);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Ellipse(FHandle, x1, y1, x2, y2);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::RoundRect(FHandle, x1, y1, x2, y2, x3, y3);
}

void TCanvas::FillRect(const TRect& r) {
  RequiredState({csHandleValid, csBrushValid});
  ::FillRect(FHandle, &r, FBrush.Handle());
}

void TCanvas::FrameRect(const TRect& r) {
  RequiredState({csHandleValid, csBrushValid});
  ::FrameRect(FHandle, &r, FBrush.Handle());
}

void TCanvas::TextOut(int x, int y, const String& text) {
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  ExtTextOutW(FHandle, x, y, static_cast<UINT>(FTextFlags), nullptr, text.data(), static_cast<UINT>(text.size()),
              nullptr);
  // With TA_UPDATECP the call itself moved the current position; otherwise the pen goes to the
  // end of the text, so that PenPos follows what was written.
  if ((GetTextAlign(FHandle) & TA_UPDATECP) == 0) MoveTo(x + TextWidth(text), y);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const String& text) {
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  UINT options = ETO_CLIPPED | static_cast<UINT>(FTextFlags);
  // An opaque brush paints the whole rectangle behind the text, as the platform's canvas does.
  if (FBrush.Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutW(FHandle, x, y, options, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
}

TSize TCanvas::TextExtent(const String& text) {
  RequiredState({csHandleValid, csFontValid});
  TSize size{0, 0};
  GetTextExtentPoint32W(FHandle, text.data(), static_cast<int>(text.size()), &size);
  return size;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty()) return;
  RequiredState({csHandleValid});
  graphic->Draw(*this, TRect{x, y, x + graphic->Width(), y + graphic->Height()});
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty()) return;
  RequiredState({csHandleValid});
  graphic->Draw(*this, r);
}

#pragma once
// The speed button: a flat or raised tool button with a glyph and a caption, which can stay
// down as one of a group.
#include "platform/vcl/forms/Controls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class TSpeedButton : public TGraphicControl {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  String ClassName() const override { return u"TSpeedButton"; }

  // The glyph holds NumGlyphs pictures side by side: up, disabled, down, stayed down. The
  // colour of its bottom-left pixel is transparent. A missing disabled picture is made grey.
  TBitmap* Glyph() { return &FGlyph; }
  void SetGlyph(const TBitmap* glyph);  // copies (null clears)
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int v);
  // Device pixels per layout pixel of the glyph (1 to 4): a glyph drawn at twice the size with
  // scale 2 takes the place of the plain one and stays sharp on a screen of pixel ratio 2.
  int GlyphScale() const { return FGlyphScale; }
  void SetGlyphScale(int v);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout v);
  int Spacing() const { return FSpacing; }  // between glyph and caption
  void SetSpacing(int v);
  int Margin() const { return FMargin; }  // from the edge to the content; -1 centres
  void SetMargin(int v);
  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  // Down stays only for a button of a group (GroupIndex > 0); pressing one button of a group
  // lets the others of the same parent and group up.
  bool Down() const { return FDown; }
  void SetDown(bool v);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int v);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool v);
  TButtonState State() const;

  void Click() override;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void Paint(QPainter& painter) override;

 private:
  TBitmap FGlyph;
  int FNumGlyphs = 1;
  int FGlyphScale = 1;
  TButtonLayout FLayout = blGlyphLeft;
  int FSpacing = 4, FMargin = -1;
  bool FFlat = false, FDown = false, FAllowAllUp = false;
  int FGroupIndex = 0;
  TButtonState FState = bsUp;
  bool FDragging = false, FMouseInControl = false;
};

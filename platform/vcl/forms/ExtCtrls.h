#pragma once
// Panels, pictures and shapes.
#include <cstdint>
#include <memory>

#include "platform/vcl/forms/Controls.h"

// A framed area that holds other controls, with an optional caption in its middle.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);
  String ClassName() const override { return u"TPanel"; }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut v);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut v);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int v);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);

 protected:
  // Aligned children stay inside the bevels and the border.
  TRect AdjustClientRect() const override;
  void Paint(QPainter& painter) override;

 private:
  void Changed();
  TBevelCut FBevelOuter = bvRaised, FBevelInner = bvNone;
  int FBevelWidth = 1, FBorderWidth = 0;
  TAlignment FAlignment = taCenter;
};

// Shows a picture: a bitmap, an icon, a decoded image or a metafile. A metafile is played at
// the widget's device pixel ratio, so it stays crisp; the rendering is kept until the size or
// the picture changes.
class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  String ClassName() const override { return u"TImage"; }
  TPicture* Picture() { return &FPicture; }
  // Copies source (null clears the picture).
  void SetPicture(const TPicture* source);
  // After changing Picture()'s graphic in place: drops the kept rendering and repaints.
  void PictureChanged();
  // Stretch: the picture fills the control; Proportional: it keeps its aspect inside it;
  // Center: it sits in the middle (at its own size unless stretched).
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool v);
  bool Center() const { return FCenter; }
  void SetCenter(bool v);
  // Where the picture is drawn, in client pixels.
  TRect DestRect() const;
  // The pixels the picture was last drawn into (one buffer kept across pictures and sizes),
  // or null before the first paint.
  const std::uint32_t* RenderedPixels() const;

 private:
  void Paint(QPainter& painter) override;
  TPicture FPicture;
  bool FStretch = false, FProportional = false, FCenter = false;
  struct Cache;
  std::unique_ptr<Cache> FCache;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A filled and outlined figure; pen and brush as the canvas has them.
class TShape : public TGraphicControl {
 public:
  explicit TShape(TComponent* AOwner);
  String ClassName() const override { return u"TShape"; }
  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType v);
  TPen* Pen() { return &FPen; }
  TBrush* Brush() { return &FBrush; }

 private:
  void Paint(QPainter& painter) override;
  TShapeType FShape = stRectangle;
  TPen FPen;
  TBrush FBrush;
};

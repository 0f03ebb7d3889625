// The speed button.
#include "platform/vcl/forms/Buttons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/forms/detail/QtBridge.h"

namespace {

// Draws a tool button and turns mouse events into clicks and a lasting down state. FDown is the
// state that lasts, FState the look of the moment: a left press sets FDragging, moves change
// FState, and the release settles both before Click runs. Buttons of a group have no shared
// object; they find each other by walking the parent's controls. Paint reads the result through
// State() and draws face, frame, glyph and caption in that order.
void Frame(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p.setPen(topLeft);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(bottomRight);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  // The rectangle shrinks by a pixel on each side, so a second call draws its bevel inside the
  // first: 23 by 22 becomes 21 by 20.
  r.adjust(1, 1, -1, -1);
}

}  // namespace

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner, detail::OwnPaintWidget(this)) {
  // The button clicks itself on release, once it knows whether it stays down.
  FClickEvents = false;
  SetBounds(0, 0, 23, 22);
}

void TSpeedButton::SetGlyph(const TBitmap* glyph) {
  if (glyph)
    FGlyph.Assign(*glyph);
  else
    FGlyph.SetSize(0, 0);
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(int v) {
  // At least 1, since Paint divides the strip by this count, and at most 4, the number of pictures
  // Paint can choose from.
  FNumGlyphs = std::clamp(v, 1, 4);
  Invalidate();
}

void TSpeedButton::SetGlyphScale(int v) {
  FGlyphScale = std::clamp(v, 1, 4);
  Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout v) {
  FLayout = v;
  Invalidate();
}

void TSpeedButton::SetSpacing(int v) {
  FSpacing = v;
  Invalidate();
}

void TSpeedButton::SetMargin(int v) {
  FMargin = v;
  Invalidate();
}

void TSpeedButton::SetFlat(bool v) {
  FFlat = v;
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int v) {
  FGroupIndex = v;
  if (v == 0) SetDown(false);
}

void TSpeedButton::SetAllowAllUp(bool v) {
  FAllowAllUp = v;
  // The whole group shares the rule.
  if (!Parent() || FGroupIndex == 0) return;
  // The field is written directly: through the setter, each button would walk the group again and
  // call back without end.
  for (int i = 0; i < Parent()->ControlCount(); ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i)); b && b != this && b->FGroupIndex == FGroupIndex)
      b->FAllowAllUp = v;
}

void TSpeedButton::SetDown(bool v) {
  if (FGroupIndex == 0) v = false;
  if (v == FDown) return;
  // In a group that does not allow all up, the button down can only be let up by another.
  if (FDown && !FAllowAllUp) return;
  FDown = v;
  FState = v ? bsExclusive : bsUp;
  Invalidate();
  if (!v || !Parent()) return;
  // The others are let up through their fields, because their own SetDown(false) would be refused
  // in a group without FAllowAllUp. If A is down and B is pressed, B goes down first, then A comes
  // up.
  for (int i = 0; i < Parent()->ControlCount(); ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        b && b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
      b->FDown = false;
      b->FState = bsUp;
      b->Invalidate();
    }
}

// Disabling only masks FState, so an enabled button shows its earlier look again.
TButtonState TSpeedButton::State() const { return Enabled() ? FState : bsDisabled; }

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  const bool inside = X >= 0 && Y >= 0 && X < Width() && Y < Height();
  // Only a button that is up follows the pointer: bsDown inside, bsUp once it slides off. With a
  // width of 23, X from 0 to 22 counts as inside.
  const TButtonState s = inside ? (FDown ? bsExclusive : bsDown) : (FDown ? bsExclusive : bsUp);
  if (s != FState) {
    FState = s;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging || Button != mbLeft) return;
  FDragging = false;
  const bool doClick = X >= 0 && Y >= 0 && X < Width() && Y < Height();
  if (FGroupIndex == 0) {
    FState = bsUp;
    Invalidate();
  } else if (doClick) {
    // SetDown(false) changes nothing for the down button of a group without FAllowAllUp, so a
    // second click leaves it down, yet Click still runs.
    SetDown(!FDown);
    if (FDown) FState = bsExclusive;
    Invalidate();
  } else {
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  if (doClick) Click();
}

void TSpeedButton::MouseEnter() {
  TGraphicControl::MouseEnter();
  FMouseInControl = true;
  if (FFlat) Invalidate();
}

void TSpeedButton::MouseLeave() {
  TGraphicControl::MouseLeave();
  FMouseInControl = false;
  if (FFlat) Invalidate();
}

void TSpeedButton::Paint(QPainter& p) {
  const TButtonState state = State();
  const bool pressed = state == bsDown || state == bsExclusive;
  const QColor face = detail::ToQColor(Color()), light = detail::ToQColor(clBtnHighlight),
               shadow = detail::ToQColor(clBtnShadow), dark = detail::ToQColor(cl3DDkShadow);
  QRect r(0, 0, Width(), Height());
  p.fillRect(r, state == bsExclusive ? face.lighter(108) : face);
  if (FFlat) {
    if (pressed)
      Frame(p, r, shadow, light);
    else if (FMouseInControl && state != bsDisabled)
      Frame(p, r, light, shadow);
  } else if (pressed) {
    Frame(p, r, shadow, light);
    Frame(p, r, dark, face);
  } else {
    Frame(p, r, light, dark);
    Frame(p, r, face, shadow);
  }

  // The picture for the state, cut out of the glyph strip.
  QImage glyph;
  if (!FGlyph.Empty()) {
    const QImage strip = detail::GlyphImage(FGlyph);
    // No more pictures than pixels, so that gw does not fall to 0 for a narrow strip. A strip 64
    // pixels wide with 4 pictures gives 16 each, starting at 0, 16, 32 and 48.
    const int n = std::min(FNumGlyphs, std::max(1, strip.width()));
    const int gw = strip.width() / n;
    // A state whose picture is missing falls back to the up picture; with three pictures,
    // bsExclusive does so too.
    int index = 0;
    if (state == bsDisabled && n > 1) index = 1;
    if (state == bsDown && n > 2) index = 2;
    if (state == bsExclusive && n > 3) index = 3;
    glyph = strip.copy(index * gw, 0, gw, strip.height());
    if (state == bsDisabled && n == 1) glyph = detail::DisabledGlyph(glyph);
    // With scale 2 a picture 32 pixels wide counts as 16 layout pixels in gs below.
    glyph.setDevicePixelRatio(FGlyphScale);
  }

  const QString text = detail::ToQString(Caption());
  const QFont font = Widget()->font();
  const QFontMetrics fm(font);
  const QSize ts = text.isEmpty() ? QSize() : fm.size(Qt::TextShowMnemonic | Qt::TextSingleLine, text);
  const QSize gs = glyph.isNull() ? QSize() : glyph.deviceIndependentSize().toSize();
  const int spacing = (text.isEmpty() || glyph.isNull()) ? 0 : FSpacing;
  const bool vertical = FLayout == blGlyphTop || FLayout == blGlyphBottom;
  const int client = vertical ? Height() : Width();
  const int total = vertical ? gs.height() + spacing + ts.height() : gs.width() + spacing + ts.width();
  // The margin runs along the layout axis only; the other axis is centred. Width 80, glyph 16,
  // spacing 4 and caption 30 give total 50 and margin 15, so with blGlyphLeft the glyph starts at
  // 15 and the caption at 35.
  const int margin = FMargin < 0 ? (client - total) / 2 : FMargin;
  QPoint gp, tp;
  if (vertical) {
    gp.setX((Width() - gs.width()) / 2);
    tp.setX((Width() - ts.width()) / 2);
    if (FLayout == blGlyphTop) {
      gp.setY(margin);
      tp.setY(margin + gs.height() + spacing);
    } else {
      tp.setY(margin);
      gp.setY(margin + ts.height() + spacing);
    }
  } else {
    gp.setY((Height() - gs.height()) / 2);
    tp.setY((Height() - ts.height()) / 2);
    if (FLayout == blGlyphLeft) {
      gp.setX(margin);
      tp.setX(margin + gs.width() + spacing);
    } else {
      tp.setX(margin);
      gp.setX(margin + ts.width() + spacing);
    }
  }
  const QPoint shift = pressed ? QPoint(1, 1) : QPoint(0, 0);
  if (!glyph.isNull()) p.drawImage(gp + shift, glyph);
  if (!text.isEmpty()) {
    p.setFont(font);
    const int flags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop;
    const QRect tr(tp + shift, ts);
    // Disabled text is drawn twice, a light copy one pixel lower right and the shadow colour over
    // it, which looks engraved.
    if (state == bsDisabled) {
      p.setPen(light);
      p.drawText(tr.translated(1, 1), flags, text);
      p.setPen(shadow);
    } else {
      p.setPen(Widget()->palette().color(QPalette::ButtonText));
    }
    p.drawText(tr, flags, text);
  }
}

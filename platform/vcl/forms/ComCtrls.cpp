// The status bar and the cool bar.
#include "platform/vcl/forms/ComCtrls.h"

#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QWidget>

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/vcl/forms/Forms.h"
#include "platform/vcl/forms/detail/QtBridge.h"

// --- Panels --------------------------------------------------------------------------------

void TStatusPanel::SetText(const String& v) {
  if (v == FText) return;
  FText = v;
  FBar.Invalidate();
}

// Negative widths are stored as 0, so the running sum in PanelRect never moves left. No position
// is stored with a panel: each paint adds up the widths again, which is why a repaint is all a
// change needs.
void TStatusPanel::SetWidth(int v) {
  FWidth = std::max(0, v);
  FBar.Invalidate();
}

void TStatusPanel::SetAlignment(TAlignment v) {
  FAlignment = v;
  FBar.Invalidate();
}

void TStatusPanel::SetBevel(TStatusPanelBevel v) {
  FBevel = v;
  FBar.Invalidate();
}

// Searches the bar's list for this object's address instead of keeping a number, so the answer
// stays right after deletions: once panel 0 is deleted, the panel that was 1 reports 0.
int TStatusPanel::Index() const {
  const auto& items = FBar.FPanels.FItems;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == this) return static_cast<int>(i);
  return -1;
}

TStatusPanel* TStatusPanels::Add() {
  // The list owns the panel and hands out a borrowed pointer. Growing the vector moves the
  // unique_ptrs, not the panels, so pointers from earlier calls stay good until Delete, Clear or
  // the end of the bar.
  FItems.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(FBar)));
  FBar.Invalidate();
  return FItems.back().get();
}

TStatusPanel* TStatusPanels::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FItems[static_cast<std::size_t>(index)].get();
}

void TStatusPanels::Delete(int index) {
  // Called only for its range check: it raises EListError before erase could be given an iterator
  // outside the list.
  Items(index);
  FItems.erase(FItems.begin() + index);
  FBar.Invalidate();
}

void TStatusPanels::Clear() {
  FItems.clear();
  FBar.Invalidate();
}

// --- TStatusBar ----------------------------------------------------------------------------

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner, detail::OwnPaintWidget(this)) {
  // The grip is a child of the bar's widget, so Qt deletes it with that widget. It has to exist
  // before SetBounds below, because a size change runs Resize and PlaceGrip, which use FGrip.
  FGrip = new QSizeGrip(Widget());
  FGrip->hide();
  SetAlign(alBottom);
  SetBounds(0, 0, 200, 19);
}

// Cuts the widget's link to this object while the panels and texts still exist. The widget itself
// lives until the TControl destructor, and an event in between must not reach a half-destroyed
// bar.
TStatusBar::~TStatusBar() { DetachWidget(); }

void TStatusBar::SetSimplePanel(bool v) {
  FSimplePanel = v;
  Invalidate();
}

void TStatusBar::SetSimpleText(const String& v) {
  FSimpleText = v;
  Invalidate();
}

void TStatusBar::SetSizeGrip(bool v) {
  FSizeGrip = v;
  PlaceGrip();
}

bool TStatusBar::SizeGripShowing() const {
  if (!FSizeGrip) return false;
  // Only a window the user can resize has a grip; a docked form is sized by its host.
  const TForm* form = nullptr;
  // Stops at the nearest form, not the outermost one: a form docked in another has a parent, and
  // so gets no grip.
  for (const TControl* c = this; c; c = c->Parent())
    if (const auto* f = dynamic_cast<const TForm*>(c)) {
      form = f;
      break;
    }
  return form && !form->Parent() && (form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin);
}

void TStatusBar::PlaceGrip() {
  const bool show = SizeGripShowing();
  if (show) {
    const QSize s = FGrip->sizeHint();
    // Keeps the grip in the corner at its preferred size: with a bar of 200 x 19 and a hint of 13
    // x 13 it goes to (187, 6).
    FGrip->setGeometry(Width() - s.width(), Height() - s.height(), s.width(), s.height());
  }
  FGrip->setVisible(show);
  Invalidate();
}

void TStatusBar::Resize() {
  PlaceGrip();
  TWinControl::Resize();
}

TRect TStatusBar::PanelRect(int index) const {
  const TStatusPanels& panels = FPanels;
  // Raises EListError for a bad index before any width is added.
  panels.Items(index);
  int x = 0;
  for (int i = 0; i < index; ++i) x += panels.Items(i)->Width();
  // The last panel ignores its own width. In a 200 pixel bar, three panels of 50 give 0-50, 50-100
  // and 100-200. If the earlier panels already pass the edge, as 150 and 100 do, max keeps the
  // last one at zero width (250-250) instead of a negative one.
  const int right = index == panels.Count() - 1 ? std::max(x, Width()) : x + panels.Items(index)->Width();
  return Rect(x, 2, right, Height());
}

void TStatusBar::Paint(QPainter& p) {
  const QColor light = detail::ToQColor(clBtnHighlight), shadow = detail::ToQColor(clBtnShadow);
  p.fillRect(QRect(0, 0, Width(), Height()), detail::ToQColor(Color()));
  p.setFont(Widget()->font());
  const QColor text = Widget()->palette().color(QPalette::WindowText);
  auto drawPanel = [&](const TRect& r, const String& s, TAlignment a, TStatusPanelBevel bevel) {
    // Two pixels are left free at the right as the gap to the next panel: a panel from 0 to 50
    // draws its bevel in columns 0 to 47.
    QRect q(r.Left, r.Top, r.Width() - 2, r.Height());
    // A panel less than two pixels wide or high has no room for two opposite edges, so it gets
    // none.
    if (bevel != pbNone && q.width() > 1 && q.height() > 1) {
      p.setPen(bevel == pbLowered ? shadow : light);
      p.drawLine(q.left(), q.top(), q.right(), q.top());
      p.drawLine(q.left(), q.top(), q.left(), q.bottom());
      p.setPen(bevel == pbLowered ? light : shadow);
      p.drawLine(q.left(), q.bottom(), q.right(), q.bottom());
      p.drawLine(q.right(), q.top(), q.right(), q.bottom());
    }
    if (s.empty()) return;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    flags |= a == taCenter ? Qt::AlignHCenter : a == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    p.setPen(text);
    p.drawText(q.adjusted(2, 1, -2, -1), flags, detail::ToQString(s));
  };
  // The panels keep their contents in this mode and are drawn again once it is turned off.
  if (FSimplePanel) {
    drawPanel(Rect(0, 2, Width(), Height()), FSimpleText, taLeftJustify, pbNone);
    return;
  }
  for (int i = 0; i < FPanels.Count(); ++i) {
    const TStatusPanel* panel = FPanels.Items(i);
    drawPanel(PanelRect(i), panel->Text(), panel->Alignment(), panel->Bevel());
  }
}

// --- TCoolBar ------------------------------------------------------------------------------

TCoolBar::TCoolBar(TComponent* AOwner) : TWinControl(AOwner, detail::OwnPaintWidget(this)) {
  SetAlign(alTop);
  SetBounds(0, 0, 150, 75);
}

void TCoolBar::Paint(QPainter& p) {
  p.fillRect(QRect(0, 0, Width(), Height()), detail::ToQColor(Color()));
  // The etched edge along the top.
  p.setPen(detail::ToQColor(clBtnShadow));
  // A dark row above a light one reads as a groove, so both rows have to be drawn after the
  // background fill.
  p.drawLine(0, 0, Width() - 1, 0);
  p.setPen(detail::ToQColor(clBtnHighlight));
  p.drawLine(0, 1, Width() - 1, 1);
}

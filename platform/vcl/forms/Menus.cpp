// Pop-up menus.
#include "platform/vcl/forms/Menus.h"

#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/vcl/forms/detail/QtBridge.h"
#include "platform/vcl/forms/detail/Seams.h"

namespace {

// Shows a tree of menu items as a pop-up and runs the chosen one, and turns shortcuts into text
// and Qt key sequences. Popup fires OnPopup, then either hands the menu to an installed answerer
// or has Build copy the visible items into a QMenu that lives for that one showing. Each leaf
// action carries its TMenuItem pointer, which Popup reads back to call Click. A parent's list and
// its children's FParent must agree; Insert, Remove and the destructor are where both change.
struct KeyName {
  std::uint16_t Vk;
  const char16_t* Text;
  Qt::Key Key;
};

// One row serves both QtKeyOf and ShortCutToText. Letters, digits and F1 to F12 are worked out in
// each of them instead.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, u"BkSp", Qt::Key_Backspace}, {VK_TAB, u"Tab", Qt::Key_Tab},       {VK_RETURN, u"Enter", Qt::Key_Return},
    {VK_ESCAPE, u"Esc", Qt::Key_Escape},   {VK_SPACE, u"Space", Qt::Key_Space}, {VK_PRIOR, u"PgUp", Qt::Key_PageUp},
    {VK_NEXT, u"PgDn", Qt::Key_PageDown},  {VK_END, u"End", Qt::Key_End},       {VK_HOME, u"Home", Qt::Key_Home},
    {VK_LEFT, u"Left", Qt::Key_Left},      {VK_UP, u"Up", Qt::Key_Up},          {VK_RIGHT, u"Right", Qt::Key_Right},
    {VK_DOWN, u"Down", Qt::Key_Down},      {VK_INSERT, u"Ins", Qt::Key_Insert}, {VK_DELETE, u"Del", Qt::Key_Delete},
};

Qt::Key QtKeyOf(std::uint16_t vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<Qt::Key>(vk);
  if (vk >= VK_F1 && vk <= VK_F12) return static_cast<Qt::Key>(Qt::Key_F1 + (vk - VK_F1));
  for (const KeyName& k : kKeyNames)
    if (k.Vk == vk) return k.Key;
  return Qt::Key_unknown;
}

QKeySequence ToKeySequence(TShortCut s) {
  const Qt::Key key = QtKeyOf(static_cast<std::uint16_t>(s & 0xFF));
  if (s == scNone || key == Qt::Key_unknown) return {};
  int mods = 0;
  if (s & scShift) mods |= Qt::SHIFT;
  if (s & scCtrl) mods |= Qt::CTRL;
  if (s & scAlt) mods |= Qt::ALT;
  return QKeySequence(mods | key);
}

void Build(QMenu& menu, const TMenuItem& parent) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      menu.addSeparator();
      continue;
    }
    const QString caption = detail::ToQString(item->Caption());
    // An item with sub-items becomes a submenu without the item pointer, so its own OnClick does
    // not run from here; its check mark, shortcut and picture are not shown.
    if (item->Count() > 0) {
      QMenu* sub = menu.addMenu(caption);
      sub->setEnabled(item->Enabled());
      Build(*sub, *item);
      continue;
    }
    QAction* a = menu.addAction(caption);
    a->setEnabled(item->Enabled());
    // Qt ignores setChecked on an action that is not checkable, so this comes first.
    a->setCheckable(item->Checked());
    a->setChecked(item->Checked());
    a->setShortcut(ToKeySequence(item->ShortCut()));
    a->setData(QVariant::fromValue(static_cast<void*>(item)));
    if (!item->Bitmap()->Empty()) {
      QPixmap picture = QPixmap::fromImage(detail::GlyphImage(*item->Bitmap()));
      picture.setDevicePixelRatio(item->BitmapScale());
      a->setIcon(QIcon(picture));
    }
  }
}

}  // namespace

TShortCut ShortCut(std::uint16_t Key, TShiftState Shift) {
  // The key is held to the low byte, clear of the modifier bits: 'C' with Ctrl gives 0x4043.
  TShortCut s = static_cast<TShortCut>(Key & 0xFF);
  if (Shift.Contains(ssShift)) s = static_cast<TShortCut>(s | scShift);
  if (Shift.Contains(ssCtrl)) s = static_cast<TShortCut>(s | scCtrl);
  if (Shift.Contains(ssAlt)) s = static_cast<TShortCut>(s | scAlt);
  return s;
}

String ShortCutToText(TShortCut shortCut) {
  const auto vk = static_cast<std::uint16_t>(shortCut & 0xFF);
  String name;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
    name = String(1, static_cast<char16_t>(vk));
  else if (vk >= VK_F1 && vk <= VK_F12)
    name = u"F" + IntToStr(vk - VK_F1 + 1);
  else
    for (const KeyName& k : kKeyNames)
      if (k.Vk == vk) name = k.Text;
  if (name.empty()) return {};
  String text;
  if (shortCut & scShift) text += u"Shift+";
  if (shortCut & scCtrl) text += u"Ctrl+";
  if (shortCut & scAlt) text += u"Alt+";
  return text + name;
}

// --- TMenuItem -----------------------------------------------------------------------------

TMenuItem::~TMenuItem() {
  // Leaving the parent's list here is what lets Delete and Clear simply delete: Clear's loop ends
  // because each deletion shortens the list.
  if (FParent) FParent->Remove(this);
  while (!FItems.empty()) {
    TMenuItem* child = FItems.back();
    FItems.pop_back();
    // The child is already off the list; with no parent it does not call back into this item while
    // it is being destroyed.
    child->FParent = nullptr;
    delete child;
  }
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FItems[static_cast<std::size_t>(index)];
}

int TMenuItem::MenuIndex() const {
  if (!FParent) return -1;
  const auto& v = FParent->FItems;
  return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  // Walks up to the root: putting an item under itself or its own descendant would make a loop. It
  // throws before anything has changed.
  for (const TMenuItem* p = this; p; p = p->FParent)
    if (p == item) throw EInvalidOperation(u"A menu item cannot hold itself");
  if (item->FParent) item->FParent->Remove(item);
  // Clamped after the removal, because a move within one parent shortens the list: with A, B, C,
  // Insert(3, A) ends up at index 2, giving B, C, A.
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParent = nullptr;
}

void TMenuItem::Delete(int index) { delete Items(index); }

void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

void TMenuItem::Click() {
  if (FEnabled && OnClick) OnClick(this);
}

// --- TPopupMenu ----------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(Create<TMenuItem>(this)) {}

void TPopupMenu::Popup(int X, int Y) {
  FPopupPoint = {X, Y};
  // The point is already set for the handler, and items it changes are seen, as Build runs later.
  if (OnPopup) OnPopup(this);
  if (const TDialogAnswer answer = detail::DialogAnswer()) {
    answer(*this);
    return;
  }
  QMenu menu;
  Build(menu, *FItems);
  if (menu.isEmpty()) return;
  QAction* chosen = menu.exec(QPoint(X, Y));
  if (!chosen) return;
  if (auto* item = static_cast<TMenuItem*>(chosen->data().value<void*>())) item->Click();
}

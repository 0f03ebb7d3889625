#pragma once
// Pop-up menus and their items.
#include <cstdint>
#include <vector>

#include "platform/vcl/forms/Controls.h"

// A key with its modifiers, as menus show it: the virtual key in the low byte.
using TShortCut = std::uint16_t;
enum : TShortCut { scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };
TShortCut ShortCut(std::uint16_t Key, TShiftState Shift);
// "Ctrl+C" and the like; empty for scNone.
String ShortCutToText(TShortCut shortCut);

// An item; its sub-items are freed with it. A caption of "-" is a separator line.
class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}
  ~TMenuItem() override;
  String ClassName() const override { return u"TMenuItem"; }

  String Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v) { FChecked = v; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut v) { FShortCut = v; }
  String Hint() const { return FHint; }
  void SetHint(const String& v) { FHint = v; }
  // The picture beside the caption; the colour of its bottom-left pixel is transparent.
  TBitmap* Bitmap() { return &FBitmap; }
  // Device pixels per layout pixel of the bitmap (1 to 4), as a speed button's GlyphScale.
  int BitmapScale() const { return FBitmapScale; }
  void SetBitmapScale(int v) { FBitmapScale = v < 1 ? 1 : v > 4 ? 4 : v; }
  bool IsLine() const { return FCaption == u"-"; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const;  // raises EListError out of range
  TMenuItem* Parent() const { return FParent; }
  int MenuIndex() const;
  // Takes the item from any other parent.
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);  // the item is not freed
  void Delete(int index);        // frees it
  void Clear();                  // frees them all

  // Runs OnClick when the item is enabled.
  virtual void Click();
  TNotifyEvent OnClick;

 private:
  String FCaption;
  bool FEnabled = true, FVisible = true, FChecked = false;
  TShortCut FShortCut = scNone;
  String FHint;
  TBitmap FBitmap;
  int FBitmapScale = 1;
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
};

enum TMenuAutoFlag { maAutomatic, maManual, maParent };
enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  String ClassName() const override { return u"TPopupMenu"; }
  // The root item; the menu's entries are its sub-items.
  TMenuItem* Items() const { return FItems; }
  // maManual: captions keep the accelerators they were given; maAutomatic lets the menu add
  // them (we never add any, so both show the captions as they are).
  TMenuAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
  void SetAutoHotkeys(TMenuAutoFlag v) { FAutoHotkeys = v; }
  TPopupAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment v) { FAlignment = v; }
  // Opens at a point of the screen and returns when it has closed, after the chosen item ran.
  // With a dialog answerer installed (SetDialogAnswer), the answerer gets the menu instead and
  // chooses by clicking an item itself.
  virtual void Popup(int X, int Y);
  TPoint PopupPoint() const { return FPopupPoint; }
  TNotifyEvent OnPopup;

 private:
  TMenuItem* FItems;
  TMenuAutoFlag FAutoHotkeys = maAutomatic;
  TPopupAlignment FAlignment = paLeft;
  TPoint FPopupPoint;
};

#pragma once
// The status bar with its panels, and the cool bar that holds a form's tool buttons.
#include <memory>
#include <vector>

#include "platform/vcl/forms/Controls.h"

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusBar;

class TStatusPanel {
 public:
  String Text() const { return FText; }
  void SetText(const String& v);
  int Width() const { return FWidth; }
  void SetWidth(int v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  TStatusPanelBevel Bevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel v);
  int Index() const;

 private:
  friend class TStatusPanels;
  explicit TStatusPanel(TStatusBar& bar) : FBar(bar) {}
  TStatusBar& FBar;
  String FText;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelBevel FBevel = pbLowered;
};

class TStatusPanels {
 public:
  explicit TStatusPanels(TStatusBar& bar) : FBar(bar) {}
  TStatusPanel* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TStatusPanel* Items(int index) const;  // raises EListError out of range
  TStatusPanel* operator[](int index) const { return Items(index); }
  void Delete(int index);
  void Clear();

 private:
  friend class TStatusPanel;
  TStatusBar& FBar;
  std::vector<std::unique_ptr<TStatusPanel>> FItems;
};

// Aligned to the bottom of its parent as made. Panels run left to right with their widths;
// the last one reaches the right edge.
class TStatusBar : public TWinControl {
 public:
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;
  String ClassName() const override { return u"TStatusBar"; }
  TStatusPanels* Panels() { return &FPanels; }
  // One text over the whole bar instead of the panels.
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool v);
  String SimpleText() const { return FSimpleText; }
  void SetSimpleText(const String& v);
  // The grip in the bottom-right corner that resizes the window (only on a sizeable window).
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool v);
  bool SizeGripShowing() const;
  // Where panel index is drawn (client pixels).
  TRect PanelRect(int index) const;

 protected:
  void Paint(QPainter& painter) override;
  void Resize() override;
  void ShowingChanged() override { PlaceGrip(); }

 private:
  friend class TStatusPanel;
  friend class TStatusPanels;
  void PlaceGrip();
  TStatusPanels FPanels{*this};
  bool FSimplePanel = false;
  String FSimpleText;
  bool FSizeGrip = true;
  QWidget* FGrip = nullptr;
};

// A bar across the top of a form that holds tool buttons (bands are not used).
class TCoolBar : public TWinControl {
 public:
  explicit TCoolBar(TComponent* AOwner);
  String ClassName() const override { return u"TCoolBar"; }

 protected:
  void Paint(QPainter& painter) override;
};

#pragma once
// Controls: what every visual class shares. A control owns one widget of the toolkit (only
// declared here, so that the layers above never see it): bounds, alignment in its parent,
// visibility and the showing state, caption, colour, font, cursor, z-order, mouse, wheel, key
// and drag events.
//
// Bounds are pixels relative to the parent's client area. A control without a parent is a
// window; its bounds are then the window's outer bounds on the screen.
//
// Controls are made with Create<T>(owner) like every component; the owner frees them. The
// parent (where the control shows) is set apart from the owner with SetParent.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Colors.h"
#include "platform/base/Geometry.h"
#include "platform/base/Set.h"
#include "platform/base/String.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/FormTypes.h"
#include "platform/vcl/Graphics.h"

class QPainter;
class QWidget;
namespace detail {
struct ControlAccess;
}

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = Set<TAnchorKind>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateItem>;
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// MousePos is in screen coordinates.
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TCanResizeEvent = std::function<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;
// Key is a virtual-key code (VK_*); setting it to 0 swallows the key.
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char16_t& Key)>;

// The virtual keys the key events report (letters and digits are their ASCII upper case).
enum : std::uint16_t {
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_MENU = 0x12, VK_PAUSE = 0x13,
  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D,
  VK_DELETE = 0x2E, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_F1 = 0x70, VK_F12 = 0x7B, VK_LMENU = 0xA4,
  VK_OEM_PLUS = 0xBB, VK_OEM_MINUS = 0xBD
};

class TWinControl;
class TForm;

class TControl : public TComponent {
 public:
  ~TControl() override;
  String ClassName() const override { return u"TControl"; }

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  // A size change asks CanResize (OnCanResize) first and runs OnResize after.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // The area children are placed in; the whole control unless it has a frame or scroll bars.
  virtual int ClientWidth() const { return FWidth; }
  virtual int ClientHeight() const { return FHeight; }
  void SetClientWidth(int v) { SetBounds(FLeft, FTop, FWidth + v - ClientWidth(), FHeight); }
  void SetClientHeight(int v) { SetBounds(FLeft, FTop, FWidth, FHeight + v - ClientHeight()); }
  TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign v);
  // Without alignment: the edges kept at their distance from the parent's edges.
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors v) { FAnchors = v; }

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  virtual void Show();
  void Hide() { SetVisible(false); }
  // Visible, and so are all parents up to a visible window.
  bool Showing() const { return FShowing; }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);
  String Caption() const { return FCaption; }
  void SetCaption(const String& v);
  String Hint() const { return FHint; }
  void SetHint(const String& v);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TFont* Font() { return &FFont; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor v);

  // Z-order among the parent's controls.
  void BringToFront();
  void SendToBack();
  void Invalidate();
  void Update();  // paints what is invalid now
  void Repaint() { Invalidate(); Update(); }
  void Refresh() { Repaint(); }

  // Dragging this control. Immediate starts at once; otherwise once the mouse has moved by the
  // threshold (5 pixels for -1). While dragging, the control under the mouse hears OnDragOver
  // with this control as Source; releasing the button drops it on the last one that accepted.
  void BeginDrag(bool Immediate, int Threshold = -1);
  void EndDrag(bool Drop);
  bool Dragging() const;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TCanResizeEvent OnCanResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

  // The widget behind the control; for the visual layer itself.
  QWidget* Widget() const { return FWidget; }

  virtual void Click();

 protected:
  // Takes ownership of the widget.
  TControl(TComponent* AOwner, QWidget* widget);

  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  // True when handled; unhandled wheel turns go on to the parent.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  virtual bool CanResize(int& NewWidth, int& NewHeight);
  virtual void Resize();
  virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DragDrop(TObject* Source, int X, int Y);
  // Controls that draw themselves paint their whole client area here.
  virtual void Paint(QPainter& painter);
  // The showing state changed (this control or a parent was shown or hidden).
  virtual void ShowingChanged() {}
  virtual void CaptionChanged();
  virtual void EnabledChanged();
  virtual void ColorChanged();
  // Puts the stored bounds on the widget.
  virtual void ApplyBounds();
  // Recomputes Showing; tells this control and its children when it changed.
  virtual void UpdateShowing();
  virtual bool ComputeShowing() const;
  // The widget of the control: windows show and hide on their showing state, children on Visible.
  virtual void ApplyVisibility();
  // Controls that click themselves (speed buttons) switch the automatic click off.
  bool FClickEvents = true;
  // Graphic controls let the mouse through to what lies beneath while disabled.
  bool FGraphic = false;

  // Stores and applies bounds without asking CanResize.
  void SetBoundsUnchecked(int ALeft, int ATop, int AWidth, int AHeight);
  // Stops the widget's events from reaching this control (on the way out).
  void DetachWidget();

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FShowing = false;
  // Set while the stored bounds go to the widget: the widget's echo is not a user's change.
  int FApplyingBounds = 0;

 private:
  friend struct detail::ControlAccess;
  friend class TWinControl;
  friend class TScrollBox;
  void FontChanged();

  QWidget* FWidget;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  bool FEnabled = true;
  String FCaption;
  String FHint;
  bool FShowHint = false;
  TColor FColor = clBtnFace;
  TFont FFont;
  TCursor FCursor = crDefault;
  bool FClicked = false;
};

class TWinControl : public TControl {
 public:
  ~TWinControl() override;
  String ClassName() const override { return u"TWinControl"; }

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const;
  // The child at a point of the client area (topmost first); disabled ones only if asked.
  TControl* ControlAtPos(TPoint p, bool AllowDisabled) const;
  // Places the aligned children again (and keeps the anchored ones at their distances).
  void Realign();
  // An opaque identity for the window (stable while the control lives).
  void* Handle() const { return Widget(); }

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool v);
  void SetFocus();
  bool Focused() const;
  bool CanFocus() const;
  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool v) { FDoubleBuffered = v; }  // painting is always buffered here

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // Where the children's widgets live (a scroll box's viewport).
  virtual QWidget* ClientWidget() const { return Widget(); }

 protected:
  TWinControl(TComponent* AOwner, QWidget* widget);
  // The rectangle the aligned children share; a panel takes its bevels off.
  virtual TRect AdjustClientRect() const { return ClientRect(); }
  virtual void AlignControls();
  // A child's bounds, visibility or alignment changed.
  virtual void ChildChanged(TControl* child);
  void UpdateShowing() override;
  void ColorChanged() override;
  bool Aligning() const { return FAligning; }

 private:
  friend class TControl;
  friend class TForm;
  friend struct detail::ControlAccess;
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  std::vector<TControl*> FControls;
  bool FTabStop = false;
  bool FDoubleBuffered = false;
  bool FAligning = false;
  int FAlignedWidth = -1, FAlignedHeight = -1;  // client size the anchors were last kept for
};

// A control that paints itself and takes no focus (images, shapes, speed buttons).
class TGraphicControl : public TControl {
 public:
  String ClassName() const override { return u"TGraphicControl"; }

 protected:
  TGraphicControl(TComponent* AOwner, QWidget* widget);
  void EnabledChanged() override;
};

// The form a control sits on: the outermost one (a form docked into another's panel belongs
// to the outer form), or null.
TForm* GetParentForm(const TControl* control);
// The innermost windowed control (or any control) at a point of the screen; null outside our
// windows.
TWinControl* FindVCLWindow(TPoint screenPos);
TControl* FindControlAtPos(TPoint screenPos);
// Stops a window (a windowed control's Handle()) from repainting until it is called with null;
// one window at a time, false when another is locked.
bool LockWindowUpdate(void* windowHandle);

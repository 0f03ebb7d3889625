#pragma once
// ZXPREVFRM: the preview window. It shows the pages a preview component recorded: a tool bar
// of page and zoom buttons, a scrolling area with the current page on a framed sheet with a
// drop shadow, and a status bar with the page position and the paper name. It takes caption,
// size, position, border, icon, colours and the visible buttons from the component's Form*
// settings.
//
// Used directly (the component makes one when it has none) or derived from, with a component
// placed on the derived form: such a form binds itself to its own component when it is created.
//
// The controls are public, as a form designer would leave them, so that a derived form can
// lay them out differently; the event handlers are public for the same reason.
#include "platform/vcl/forms/Buttons.h"
#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/Forms.h"
#include "preview/zxPrev.h"

class TCoolBar;
class TStatusBar;
class TPopupMenu;
class TMenuItem;
class TPrintDialog;
class TPrinterSetupDialog;

class TzxPrevForm : public TForm {
 public:
  explicit TzxPrevForm(TComponent* AOwner);
  ~TzxPrevForm() override;
  String ClassName() const override { return u"TzxPrevForm"; }

  // The bound component (null until bound). Binding makes the component's Form this window
  // and, while the window is hidden, takes over the component's Form* settings.
  TCustomzxPrev* zxPrev() const { return FPrev; }
  void SetzxPrev(TCustomzxPrev* Value);

  // An MDI child makes its first display at once; any other window is shown as usual.
  void Show() override;
  // Nothing for an MDI child (mrNone); otherwise modal until closed.
  int ShowModal() override;
  // Draws the bound component's current page and sets the buttons and the status bar.
  void DrawMetaImage();

  // The rectangle (printer pixels) a hard copy of the window is printed in: 80 % of the
  // printable width, centred, its top 5 % of that width below the printable area's top, with
  // the picture's height / width ratio.
  static TRect HardCopyRect(int PageWidth, double Ratio);

  // --- Controls --------------------------------------------------------------------------
  TCoolBar* CoolBar1 = nullptr;
  TSpeedButton* PrintBtn = nullptr;
  TSpeedButton* PrinterSetBtn = nullptr;
  TSpeedButton* FirstPageBtn = nullptr;
  TSpeedButton* PriorPageBtn = nullptr;
  TSpeedButton* NextPageBtn = nullptr;
  TSpeedButton* LastPageBtn = nullptr;
  TSpeedButton* ZoomDownBtn = nullptr;
  TSpeedButton* ZoomUpBtn = nullptr;
  TSpeedButton* PageWholeBtn = nullptr;
  TSpeedButton* PageWidthBtn = nullptr;
  TSpeedButton* HelpBtn = nullptr;
  TSpeedButton* InfoBtn = nullptr;
  TSpeedButton* CloseBtn = nullptr;
  TPanel* DisplayPanel = nullptr;
  TScrollBox* ScrollBox1 = nullptr;
  TShape* Shape2 = nullptr;  // the drop shadow, lowest in the scroll box
  TImage* Image1 = nullptr;  // the page picture
  TShape* Shape1 = nullptr;  // the frame, topmost
  TStatusBar* StatusBar = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;
  TPrinterSetupDialog* PrinterSetupDialog1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem* N1 = nullptr;  // copy the current page
  TMenuItem* N2 = nullptr;  // copy the window
  TMenuItem* N3 = nullptr;  // print a hard copy of the window
  TMenuItem* N4 = nullptr;  // cancel

  // The tool buttons in the order of TzxPrevBtnOption.
  TSpeedButton* Button(TzxPrevBtnOption Option) const;

  // --- Event handlers (bound to the controls by the constructor) ----------------------------
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormCanResize(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize);
  void FormResize(TObject* Sender);
  void FormConstrainedResize(TObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth, int& MaxHeight);
  void ScrollBox1MouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  void FirstPageBtnClick(TObject* Sender);
  void PriorPageBtnClick(TObject* Sender);
  void NextPageBtnClick(TObject* Sender);
  void LastPageBtnClick(TObject* Sender);
  void ZoomDownBtnClick(TObject* Sender);
  void ZoomUpBtnClick(TObject* Sender);
  void PageWholeBtnClick(TObject* Sender);
  void PageWidthBtnClick(TObject* Sender);
  void PrintBtnClick(TObject* Sender);
  void PrinterSetBtnClick(TObject* Sender);
  void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image1DragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
  void Image1DragDrop(TObject* Sender, TObject* Source, int X, int Y);
  void ActionPageCopyExecute(TObject* Sender);
  void ActionDispCopyExecute(TObject* Sender);
  void ActionHardCopyExecute(TObject* Sender);
  void CloseBtnClick(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  // The keys of a preview beside the buttons' own Alt+P: Page Up/Down and Ctrl+Home/End turn
  // the pages, arrows and Home/End scroll, Ctrl with +/- zooms, Ctrl+P prints, Esc closes a
  // window that is not docked. Each does what its button does, and only when that button is
  // offered and enabled; a key it acts on is swallowed.
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  // The wheel with Ctrl held zooms one step per notch; without it, ScrollBox1MouseWheel.
  void ScrollBoxWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);

  // Showing and hiding: docking into FormParent, OnShow, then the first display.
  void CMShowingChanged() override;
  // A window whose component forbids moving refuses SC_MOVE.
  void WMSysCommand(TWMSysCommand& Message) override;

  // A drag of the page picture is under way.
  bool ImageDragging() const { return ImageDragFlag; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void BuildControls();
  void ApplyFormSettings();
  void ArrangeButtons();
  void SetButtonEnabled(TSpeedButton* Button, bool Enable);
  // The enabled states for page Page of Count, by each button's rule.
  void EnableButtonsForPage(int Page, int Count);
  void InitView();
  void PlaceShade();
  void SetImageBounds();
  struct TPageFocus {
    double X, Y;
  };
  TPageFocus FocusedPoint() const;
  void KeepPageReachable(const TPageFocus* Focus);
  void ShowFittedPicture();
  void MovePicture(TControl* Source, int DX, int DY);
  void CaptureWindow(TBitmap& Target);
  // Presses Button as a user would: only when it is offered and enabled. True when pressed.
  bool PressButton(TSpeedButton* Button);
  void ScrollView(int DX, int DY);

  TCustomzxPrev* FPrev = nullptr;
  bool fgView = false;
  bool fgStart = false;
  int ImgTop = 0, ImgLeft = 0, ImgWidth = 0, ImgHeight = 0;
  int MouseDownX = 0, MouseDownY = 0;
  bool ImageDragFlag = false;
  int WheelZoom = 0;  // the turn of the wheel with Ctrl not yet used for a zoom step
};

#pragma once
// Forms, the scroll box, the screen and the application's visual side.
//
// A form without a parent is a window; given a parent (a panel of another form) it shows
// inside it as a child, and with Align alClient or WindowState wsMaximized it fills the
// parent's client area. Showing and hiding go through CMShowingChanged, which runs OnShow
// (before the window appears) and OnHide; a derived form overrides it and calls the base.
#include <exception>
#include <functional>
#include <memory>

#include "platform/vcl/forms/Controls.h"
#include "platform/vcl/forms/Messages.h"

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
using TModalResult = int;
enum : TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                      mrNo = 7, mrClose = 8 };

// The system commands a window receives from its frame and system menu.
enum : unsigned { SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                  SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };
struct TWMSysCommand {
  unsigned CmdType = 0;  // compare CmdType & 0xFFF0
  int XPos = 0, YPos = 0;  // SC_MOVE: the new position (screen)
  long Result = 0;
};

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  String ClassName() const override { return u"TForm"; }
  // Runs OnCreate once the object is whole. Create<T> and CreateForm call it.
  void AfterConstruction();
  // Runs OnDestroy (once) while the form is still whole. Release and the application call it
  // before freeing a form; a form deleted directly runs it from its destructor.
  void BeforeDestruction();

  int ClientWidth() const override;
  int ClientHeight() const override;

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons v);
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState v);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle v);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }
  // The window's icon; SetIcon copies (null clears).
  TIcon* Icon() { return &FIcon; }
  void SetIcon(const TIcon* icon);
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* c);
  bool Active() const;

  void SetParent(TWinControl* AParent) override;
  void SetVisible(bool v) override;
  // Visible, and in front of the others.
  void Show() override;
  // Modal until ModalResult is set (a button with a modal result, Close, the window's close
  // button); returns it. Raises EInvalidOperation for a visible or disabled form.
  virtual int ShowModal();
  bool Modal() const { return FModal; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v);
  // OnCloseQuery, then OnClose with caHide; caNone keeps the form, caHide hides it, caFree
  // releases it, caMinimize minimises it. Closing the main form ends the application.
  void Close();
  virtual bool CloseQuery();
  // Frees the form once the event being handled is over.
  void Release();

  // The showing-changed notification; the base runs OnShow/OnHide and shows or hides the window.
  virtual void CMShowingChanged();
  // System commands from the frame; the base carries them out (SC_MOVE: lets the move stand,
  // SC_CLOSE: Close, SC_MINIMIZE/SC_MAXIMIZE/SC_RESTORE: the window state). An override that
  // returns without calling the base refuses the command.
  virtual void WMSysCommand(TWMSysCommand& Message);
  // Sends a system command as the frame would; true when it was carried out.
  bool SystemCommand(unsigned CmdType, int XPos = 0, int YPos = 0);

  // The window procedure: every message the form receives comes here first, on the GUI
  // thread, in the order it was sent or posted (the window layer's PostMessage/SendMessage,
  // the showing-changed notification, system commands). The base hands it to Dispatch; an
  // override that wants the usual handling calls the base.
  virtual void WndProc(TMessage& Message);
  // Routes a message to its handler: WM_SYSCOMMAND to WMSysCommand, CM_SHOWINGCHANGED to
  // CMShowingChanged, WM_NCLBUTTONDOWN to WMNCLButtonDown, WM_NCACTIVATE keeps the caption
  // state; anything else is left alone (Result 0).
  virtual void Dispatch(TMessage& Message);
  // A press on the frame; the window manager draws and works the frame here, so the base
  // leaves it to it.
  virtual void WMNCLButtonDown(TWMNCLButtonDown& Message);
  // The caption state the last WM_NCACTIVATE asked for (wParam non-zero: drawn active). The
  // frame itself is the window manager's and follows the real focus.
  bool CaptionActive() const { return FCaptionActive; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

 protected:
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  void ShowingChanged() override;
  void CaptionChanged() override;
  bool ComputeShowing() const override;
  void ApplyVisibility() override;
  void ApplyBounds() override;

 private:
  friend struct detail::ControlAccess;
  friend class TWinControl;
  void ApplyWindowFlags();
  void PlaceOnShow();
  void KeepOnScreen(int extraW, int extraH);
  void FitFrameOnScreen();
  bool FFitFrame = false;
  void PlatformGeometryChanged();
  void PlatformStateChanged();
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TWindowState FWindowState = wsNormal;
  TPosition FPosition = poDesigned;
  TFormStyle FFormStyle = fsNormal;
  bool FKeyPreview = false;
  TIcon FIcon;
  TWinControl* FActiveControl = nullptr;
  bool FModal = false;
  TModalResult FModalResult = mrNone;
  bool FCreated = false;
  bool FDestroyCalled = false;
  bool FSysCommandDone = false;
  bool FCaptionActive = false;
  bool FReleaseAfterModal = false;
  int FApplyingState = 0;
  int FClientW = 0, FClientH = 0;  // the window's client size as last applied
  void CloseModal();
  void SyncFrame();
};

// One scroll bar of a scroll box. Positions and ranges are pixels. The bar shows when it is
// Visible and the range exceeds the client size; a bar that does not show is at position 0.
enum TScrollBarKind { sbHorizontal, sbVertical };
class TScrollBox;
class TControlScrollBar {
 public:
  TControlScrollBar(TScrollBox& box, TScrollBarKind kind) : FBox(box), FKind(kind) {}
  TScrollBarKind Kind() const { return FKind; }
  int Position() const { return FPosition; }
  void SetPosition(int v);  // clamped to 0..Range - client size; the children move
  int Range() const { return FRange; }
  void SetRange(int v);  // with AutoScroll the children's extent sets it
  int Margin() const { return FMargin; }
  void SetMargin(int v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  bool Tracking() const { return FTracking; }
  void SetTracking(bool v);
  int Increment() const { return FIncrement; }
  void SetIncrement(int v) { FIncrement = v; }
  bool IsScrollBarVisible() const { return FShown; }

 private:
  friend class TScrollBox;
  TScrollBox& FBox;
  TScrollBarKind FKind;
  int FPosition = 0, FRange = 0, FMargin = 0, FIncrement = 8;
  int FApplied = 0;  // the position the children are placed for
  bool FVisible = true, FTracking = false, FShown = false;
};

class TScrollBox : public TWinControl {
 public:
  explicit TScrollBox(TComponent* AOwner);
  ~TScrollBox() override;
  String ClassName() const override { return u"TScrollBox"; }

  TControlScrollBar* HorzScrollBar() { return &FHorz; }
  TControlScrollBar* VertScrollBar() { return &FVert; }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool v);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }  // bsNone or bsSingle
  void SetBorderStyle(TFormBorderStyle v);
  // Scrolls so that the control is inside the client area.
  void ScrollInView(TControl* c);

  int ClientWidth() const override { return FClientW; }
  int ClientHeight() const override { return FClientH; }
  QWidget* ClientWidget() const override;

 protected:
  void AlignControls() override;
  void ChildChanged(TControl* child) override;
  void ColorChanged() override;

 private:
  friend class TControlScrollBar;
  void UpdateScrollBars();
  void ScrollBy(int dx, int dy);
  TControlScrollBar FHorz{*this, sbHorizontal};
  TControlScrollBar FVert{*this, sbVertical};
  bool FAutoScroll = true;
  TFormBorderStyle FBorderStyle = bsSingle;
  int FClientW = 0, FClientH = 0;
  bool FUpdating = false;
  struct Parts;
  std::unique_ptr<Parts> FParts;
};

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

// The application's events for whoever places one on a form: activation of the application
// (one of its windows becomes active, or none is any more) and exceptions that no event
// handler caught. Sender is Application().
class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* AOwner);
  ~TApplicationEvents() override;
  String ClassName() const override { return u"TApplicationEvents"; }
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TExceptionEvent OnException;
};

// The default error report for an exception that escaped an event handler: the OnException
// of the first application-events component that has one, otherwise an error message box with
// the exception's message under the application's title. The event loop goes on.
void HandleException(const std::exception& E);

// The screen as the forms see it. The cursor is the application's (Screen()).
class TVisualScreen {
 public:
  int Width() const;
  int Height() const;
  TRect WorkAreaRect() const;  // the desktop without panels and task bars
  int WorkAreaWidth() const { return WorkAreaRect().Width(); }
  int WorkAreaHeight() const { return WorkAreaRect().Height(); }
  int PixelsPerInch() const { return 96; }
  // Device pixels per layout pixel of the primary screen, rounded up to a whole number: the
  // scale at which pictures are drawn to stay sharp.
  int PixelRatio() const;
  TCursor Cursor() const { return Screen()->Cursor(); }
  void SetCursor(TCursor c) { Screen()->SetCursor(c); }
  // Every live form, in the order they were made.
  int FormCount() const;
  TForm* Forms(int index) const;
  // The form whose window is active (null when none of ours is).
  TForm* ActiveForm() const;
};
TVisualScreen* VisualScreen();

// --- The application's visual side ---------------------------------------------------------
// Starts the toolkit once and puts the message pump (Application()->ProcessMessages), message
// boxes, the common dialogs and the screen cursor behind the application's seams.
void InitVisualApplication(int& argc, char** argv);
void InitVisualApplication();  // without a command line
bool VisualApplicationInitialized();

// The owner of the forms CreateForm makes: DoneVisualApplication frees them, the last made first.
TComponent* ApplicationOwner();
namespace detail {
void FormCreated(TForm* form);
}
// Makes a form owned by the application; Reference is set before OnCreate runs. The first form
// made becomes the main form.
template <class T>
void CreateForm(T*& Reference) {
  T* form = new T(ApplicationOwner());
  Reference = form;
  form->AfterConstruction();
  detail::FormCreated(form);
}
TForm* ApplicationMainForm();
bool MainFormOnTaskBar();
void SetMainFormOnTaskBar(bool v);
// Shows the main form and handles events until it closes or TerminateApplication is called.
void RunApplication();
void TerminateApplication();
bool ApplicationTerminated();
// Handles events until fn returns true or timeoutMs have passed; true when fn did. For code
// that waits on the event loop (tests, queued work).
bool ProcessMessagesUntil(const std::function<bool()>& fn, int timeoutMs);
// Frees the application's forms and stops the toolkit.
void DoneVisualApplication();
// Runs fn from the event loop after the events already waiting, like a posted message.
void PostCall(std::function<void()> fn);
// Whether controls are drawn by the desktop's visual themes. Ours are drawn by us: never.
bool ThemeServicesEnabled();

// The spreadsheet host form: its designed parts, taking the office's main window into
// PanelLeft with the form's display wishes and giving window and settings back, showing,
// closing, sizing, and the office's events turned into the form's.
#include "office/zxExcelEx.h"

#include "office/zxExcelExGlyphs.h"
#include "office/zxExcelExLocks.h"

namespace zxExcelEx {
// The form shown last. FormShow sets it before the office starts, and the destructor clears it
// only while it still points to the form being destroyed, so freeing an older form leaves a newer
// one registered.
TzxExcelFormEx* ExcelFormInstance = nullptr;
// AttachExcelInput fills both on every call, for attaching and detaching alike.
DWORD ExcelThreadID = 0, FormThreadID = 0;

// Stops at the first character that is not a digit: "11.0" gives 11, and an empty string or one
// starting with a letter gives 0.
int LeadingVersionNumber(const String& version) {
  long long n = 0;
  for (char16_t c : version) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c - u'0');
    if (n > 1000000000) break;
  }
  return static_cast<int>(n);
}
}  // namespace zxExcelEx

using namespace zxExcelEx;

namespace {

// One row drives both creation and layout. Field is a pointer to member, through which CreateParts
// stores the new button and ArrangeButtons finds it again.
struct ButtonDesign {
  TSpeedButton* TzxExcelFormEx::*Field;
  const char16_t* Name;
  const char16_t* Caption;
  const char16_t* Hint;
  bool Visible;
  TzxExcelGlyph Glyph;
};

// In the order ArrangeButtons packs them.
const ButtonDesign kButtons[] = {
    {&TzxExcelFormEx::btnPrint, u"btnPrint", u"印刷", u"印刷", true, xgPrint},
    {&TzxExcelFormEx::btnNewDoc, u"btnNewDoc", u"新規", u"新規作成", false, xgNewDoc},
    {&TzxExcelFormEx::btnFileOpen, u"btnFileOpen", u"開く", u"既存の文書を開く", true, xgFileOpen},
    {&TzxExcelFormEx::btnOverWrite, u"btnOverWrite", u"上書き", u"上書き保存", true, xgOverWrite},
    {&TzxExcelFormEx::btnFileSave, u"btnFileSave", u"保存", u"名前を付けて保存", true, xgFileSave},
    {&TzxExcelFormEx::btnZoomDown, u"btnZoomDown", u"縮小", u"縮小表示", true, xgZoomDown},
    {&TzxExcelFormEx::btnZoomUp, u"btnZoomUp", u"拡大", u"拡大表示", true, xgZoomUp},
    {&TzxExcelFormEx::btnZoomNormal, u"btnZoomNormal", u"標準", u"標準サイズ100%表示", true, xgZoomNormal},
    {&TzxExcelFormEx::btnHelp, u"btnHelp", u"ヘルプ", u"ヘルプ", false, xgHelp},
    {&TzxExcelFormEx::btnInfo, u"btnInfo", u"情報", u"各種情報", false, xgInfo},
    {&TzxExcelFormEx::btnClose, u"btnClose", u"閉じる", u"閉じる", true, xgClose},
};

constexpr int kGlyphSize = 24;

// Reads Type by name, so it works on whatever kind of sheet is active. Callers compare it with
// xlWorksheet because a chart sheet has no gridlines, headings or scroll area to set.
int SheetTypeOf(const OleVariant& sheet) { return sheet.Get(u"Type").AsInteger(); }

}  // namespace

// The parts come first because the handlers use them: FormCreate arranges the buttons and
// FormResize measures PanelLeft. Sizes set in CreateParts also come before OnResize is assigned.
TzxExcelFormEx::TzxExcelFormEx(TComponent* AOwner) : TForm(AOwner) {
  CreateParts();
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
}

TzxExcelFormEx::~TzxExcelFormEx() {
  // OnDestroy must run while this class is still whole; the base would run it too late.
  BeforeDestruction();
  // PrintDialogPanel goes with the current instance only. It is cleared before the delete, so code
  // running during the deletion finds null and not a dying panel.
  if (ExcelFormInstance == this) {
    ExcelFormInstance = nullptr;
    if (TPanel* panel = PrintDialogPanel) {
      PrintDialogPanel = nullptr;
      delete panel;
    }
  }
  // A form freed while still embedding lets its hooks and its office go.
  xlfStopHook(false);
  // After a normal close FormCloseQuery has already disconnected the application and this is
  // skipped. Otherwise the workbook is closed with false, which discards changes without a prompt
  // from Excel. Exceptions stop here because they must not leave a destructor.
  if (FxlfExcelApp && FxlfExcelApp->Connected()) {
    try {
      if (FxlfExcelSheet) FxlfExcelSheet->Disconnect();
      if (FxlfExcelBook && FxlfExcelBook->Connected()) (*FxlfExcelBook)->Close(OleVariant(false));
      (*FxlfExcelApp)->Quit();
      FxlfExcelApp->Disconnect();
    } catch (const Exception&) {
    }
  }
}

void TzxExcelFormEx::CreateParts() {
  SetName(u"zxExcelFormEx");
  SetCaption(u"zxExcelFormEx");
  SetColor(clBtnFace);
  Font()->SetName(u"ＭＳ Ｐゴシック");
  Font()->SetHeight(-12);
  Font()->SetCharset(SHIFTJIS_CHARSET);
  SetClientWidth(794);
  SetClientHeight(525);

  PanelRight = Create<TPanel>(this);
  PanelRight->SetName(u"PanelRight");
  PanelRight->SetParent(this);
  PanelRight->SetAlign(alRight);
  PanelRight->SetWidth(200);
  PanelRight->SetBevelInner(bvLowered);
  PanelRight->SetBevelOuter(bvNone);

  // Takes the room the other parts leave: at the designed size 794 - 200 = 594 wide and 525 - 54 =
  // 471 high. The office window is sized to this panel on embedding and on each form resize.
  PanelLeft = Create<TPanel>(this);
  PanelLeft->SetName(u"PanelLeft");
  PanelLeft->SetParent(this);
  PanelLeft->SetAlign(alClient);
  PanelLeft->SetBevelOuter(bvLowered);
  PanelLeft->SetColor(static_cast<TColor>(14277081));

  CoolBar1 = Create<TCoolBar>(this);
  CoolBar1->SetName(u"CoolBar1");
  CoolBar1->SetParent(this);
  CoolBar1->SetAlign(alTop);
  CoolBar1->SetHeight(54);
  CoolBar1->SetColor(clBtnFace);

  const int scale = VisualScreen()->PixelRatio();
  for (const ButtonDesign& d : kButtons) {
    TSpeedButton* b = Create<TSpeedButton>(this);
    this->*d.Field = b;
    b->SetName(d.Name);
    b->SetParent(CoolBar1);
    b->SetBounds(0, 0, 52, 50);
    b->SetFlat(true);
    b->SetLayout(blGlyphTop);
    b->SetSpacing(2);
    b->SetCaption(d.Caption);
    b->SetHint(d.Hint);
    b->SetShowHint(true);
    b->Font()->Assign(*Font());
    TBitmap glyph;
    // The glyph count of 2 and the scale are repeated to the button below. Change them together,
    // or the button will cut the strip in the wrong places.
    LoadExcelGlyph(glyph, d.Glyph, kGlyphSize, 2, scale);
    b->SetGlyph(&glyph);
    b->SetNumGlyphs(2);
    b->SetGlyphScale(scale);
    // Hidden buttons are created all the same, since handlers and xlfSetBtnEnabled use their
    // pointers without a null check.
    b->SetVisible(d.Visible);
  }
  // Handlers can be set only after the loop has filled the button pointers. A button dropped from
  // kButtons must lose its line here too.
  btnPrint->OnClick = [this](TObject* s) { btnPrintClick(s); };
  btnFileOpen->OnClick = [this](TObject* s) { btnFileOpenClick(s); };
  btnOverWrite->OnClick = [this](TObject* s) { btnOverWriteClick(s); };
  btnFileSave->OnClick = [this](TObject* s) { btnFileSaveClick(s); };
  btnZoomDown->OnClick = [this](TObject* s) { btnZoomDownClick(s); };
  btnZoomUp->OnClick = [this](TObject* s) { btnZoomUpClick(s); };
  btnZoomNormal->OnClick = [this](TObject* s) { btnZoomNormalClick(s); };
  btnNewDoc->OnClick = [this](TObject* s) { btnNewDocClick(s); };
  btnHelp->OnClick = [this](TObject* s) { btnHelpClick(s); };
  btnInfo->OnClick = [this](TObject* s) { btnInfoClick(s); };
  btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };

  OpenDialog1 = Create<TOpenDialog>(this);
  OpenDialog1->SetName(u"OpenDialog1");
  SaveDialog1 = Create<TSaveDialog>(this);
  SaveDialog1->SetName(u"SaveDialog1");
  SaveDialog1->SetDefaultExt(u"doc");
  SaveDialog1->SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing});
  PrintDialog1 = Create<TPrintDialog>(this);
  PrintDialog1->SetName(u"PrintDialog1");
}

void TzxExcelFormEx::FormCreate(TObject*) {
  OSVERSIONINFOW info;
  // Windows requires the structure size to be filled in before the call, or GetVersionEx fails.
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  if (GetVersionEx(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    OSVersionValueMajor = static_cast<int>(info.dwMajorVersion);
    OSVersionValueMinor = static_cast<int>(info.dwMinorVersion);
    IsOSBeforeVista = OSVersionValueMajor <= 5 && OSVersionValueMinor <= 1;
  }
  IsCMShowingChanged = false;
  ArrangeButtons();
  FxlfDisplayPageBreaks = true;
}

void TzxExcelFormEx::FormDestroy(TObject*) {}
void TzxExcelFormEx::FormActivate(TObject*) {}

void TzxExcelFormEx::ArrangeButtons() {
  btnPrint->SetLeft(0);
  int x = 0;
  for (const ButtonDesign& d : kButtons) {
    TSpeedButton* b = this->*d.Field;
    if (!b->Visible()) continue;
    b->SetLeft(x);
    b->SetTop(0);
    // Taken before the button is widened, which is what makes the overlap. With 52-pixel buttons
    // the lefts are 0, 53, 106; a themed button then grows to 55 and covers pixels 53 and 54 of
    // its neighbour.
    x = b->Left() + b->Width() + 1;
    // Themed buttons overlap their right neighbour by two pixels; z-order decides the edge.
    if (ThemeServicesEnabled()) b->SetWidth(b->Width() + 3);
  }
}

// With themes on, an enabled button is raised so that its edge covers the overlap, and a disabled
// one goes behind its neighbours. An unchanged state returns early and leaves the z-order alone.
void TzxExcelFormEx::xlfSetBtnEnabled(TSpeedButton* Btn, bool AEnable) {
  if (Btn->Enabled() == AEnable) return;
  if (ThemeServicesEnabled()) {
    if (AEnable)
      Btn->BringToFront();
    else
      Btn->SendToBack();
  }
  Btn->SetEnabled(AEnable);
}

// Escape ends a cell edit in progress, during which Excel turns automation calls away. The keys
// are posted, so this returns before the office has handled them.
void TzxExcelFormEx::xlfCancelInput() {
  if (!FxlfExcelApp || !BookOpen()) return;
  PostMessage(FxlfExcelHandle, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessage(FxlfExcelHandle, WM_KEYUP, VK_ESCAPE, 0);
}

void TzxExcelFormEx::xlfSetFocusExcel() {
  if (BookOpen()) PostMessage(FxlfExcelHandle, WM_ACTIVATE, WA_ACTIVE, 0);
}

// Code that calls a click handler with a null Sender does not move the activation; a real click
// does, provided FxlfDlgExcelFocused is set.
void TzxExcelFormEx::HandBack(TObject* Sender) {
  if (BookOpen() && Sender && FxlfDlgExcelFocused) SetActiveWindow(FxlfExcelHandle);
}

void TzxExcelFormEx::btnNewDocClick(TObject* Sender) { HandBack(Sender); }
void TzxExcelFormEx::btnHelpClick(TObject* Sender) { HandBack(Sender); }
void TzxExcelFormEx::btnInfoClick(TObject* Sender) { HandBack(Sender); }
void TzxExcelFormEx::btnCloseClick(TObject*) { Close(); }

// With no application or no open book there is nothing to lose, so the answer is true. The setter
// does nothing in that state.
bool TzxExcelFormEx::xlfBookSaved() const {
  if (!FxlfExcelApp || !BookOpen()) return true;
  return (*FxlfExcelBook)->Saved();
}

void TzxExcelFormEx::SetxlfBookSaved(bool v) {
  if (FxlfExcelApp && BookOpen()) (*FxlfExcelBook)->SetSaved(v);
}

void TzxExcelFormEx::FormShow(TObject*) {
  ExcelFormInstance = this;
  // Set when the form has been shown and not closed since. Showing it again after a mere hide
  // keeps the running office; FormCloseQuery resets the flag so that the next show starts a new
  // one.
  if (IsCMShowingChanged) return;
  FxlfExcelApp = new TExcelApplication(this);
  FxlfExcelBook = new TExcelWorkbook(this);
  FxlfExcelSheet = new TExcelWorksheet(this);
  // A new instance keeps the user's own Excel out of it, which matters because closing the form
  // quits the connected application.
  FxlfExcelApp->SetConnectKind(ckNewInstance);
  FxlfExcelBook->SetConnectKind(ckNewInstance);
  FxlfExcelSheet->SetConnectKind(ckNewInstance);
  xlfExcelFileOpen(FxlfBookFullPath);
}

void TzxExcelFormEx::CMShowingChanged() {
  // The base goes first: in the VCL this is what fires OnShow, so FormShow must still find the
  // flag false. The flag is then set before the event, so a handler that hides and shows the form
  // does not raise it twice.
  TForm::CMShowingChanged();
  if (!Visible() || IsCMShowingChanged) return;
  IsCMShowingChanged = true;
  if (BookOpen()) {
    if (ExcelFormInstance) BringWindowToTop(ExcelFormInstance->Handle());
    if (OnAfterExcelBookOpen) OnAfterExcelBookOpen(this);
  }
}

// Joins or separates the input queues of the two threads, so that focus and keyboard state work
// across the process border. Wnd must still exist when detaching, as its thread is looked up
// afresh. ProcessMessages lets pending activation finish first, and can run other handlers of the
// form meanwhile.
void TzxExcelFormEx::AttachExcelInput(HWND Wnd, bool Attach) {
  ExcelThreadID = GetWindowThreadProcessId(Wnd, nullptr);
  SetActiveWindow(Handle());
  FormThreadID = GetCurrentThreadId();
  BringWindowToTop(Wnd);
  Application()->ProcessMessages();
  AttachThreadInput(ExcelThreadID, FormThreadID, Attach ? TRUE : FALSE);
}

// Needs a connected application, and a connected sheet when SheetType is xlWorksheet. The windows
// are nested, XLMAIN holding XLDESK holding EXCEL7, and each is sought only inside one that was
// found; a null handle skips the steps that depend on it.
void TzxExcelFormEx::EmbedExcelWindow(const OleVariant& SheetType) {
  FxlfExcelHandle = FindWindow(u"XLMAIN", nullptr);
  FxlfExcelXLDESKHandle = FxlfExcelHandle ? FindWindowEx(FxlfExcelHandle, nullptr, u"XLDESK", nullptr) : nullptr;
  FxlfExcelBookHandle =
      FxlfExcelXLDESKHandle ? FindWindowEx(FxlfExcelXLDESKHandle, nullptr, u"EXCEL7", nullptr) : nullptr;
  Excel::Application& app = *FxlfExcelApp->operator->();
  FxlfExcelVersion = app.Version();
  FxlfExcelVersionNo = LeadingVersionNumber(FxlfExcelVersion);
  if (FxlfExcelHandle) {
    // Zero means not recorded yet, as no Excel window state has that value. Later embeddings keep
    // the first record, because by then the state is the one forced here and not the user's.
    if (fgExcelWindowState == 0) {
      fgExcelWindowState = app.WindowState();
      if (fgExcelWindowState == xlNormal) {
        fgOldWindowLeft = app.Left();
        fgOldWindowTop = app.Top();
        fgOldWindowWidth = app.Width();
        fgOldWindowHeight = app.Height();
      }
    }
    AttachExcelInput(FxlfExcelHandle, true);
    ::SetParent(FxlfExcelHandle, WindowHandle(PanelLeft));
    SetWindowPos(FxlfExcelHandle, nullptr, 0, 0, PanelLeft->Width(), PanelLeft->Height(),
                 SWP_HIDEWINDOW | SWP_NOZORDER);
    // WS_MAXIMIZE alone drops caption and borders, and the visible bit with them, so ShowWindow
    // must follow. The window stays hidden from the move until then.
    SetWindowLong(FxlfExcelHandle, GWL_STYLE, static_cast<LONG>(WS_MAXIMIZE));
    ShowWindow(FxlfExcelHandle, SW_SHOWMAXIMIZED);
    // Here and below the old value is read before the form's wish overwrites it; ReleaseExcel and
    // RestoreExcelView write these values back.
    fgDisplayFormulaBar = app.DisplayFormulaBar();
    app.SetDisplayFormulaBar(FxlfDisplayFormulaBar);
  }
  if (FxlfExcelBookHandle) {
    const Excel::WindowPtr win = app.ActiveWindow();
    fgExcelBookWindowState = win->WindowState();
    win->SetWindowState(xlMaximized);
    fgDisplayWorkBookTabs = win->DisplayWorkbookTabs();
    win->SetDisplayWorkbookTabs(FxlfDisplayWorkBookTabs);
    if (!SheetType.IsEmpty() && SheetType.AsInteger() == xlWorksheet) {
      fgDisplayGridLines = win->DisplayGridlines();
      fgDisplayHeadings = win->DisplayHeadings();
      fgDisplayPageBreaks = (*FxlfExcelSheet)->DisplayPageBreaks();
      fgScrollArea = (*FxlfExcelSheet)->ScrollArea();
      win->SetDisplayGridlines(FxlfDisplayGridLines);
      win->SetDisplayHeadings(FxlfDisplayHeadings);
      (*FxlfExcelSheet)->SetDisplayPageBreaks(FxlfDisplayPageBreaks);
      (*FxlfExcelSheet)->SetScrollArea(FxlfScrollArea);
    }
    (*FxlfExcelBook)->SetSaved(true);
    FxlfExcelApp->OnSheetActivate = [this](TObject* s, const Excel::WorksheetPtr& sh) { ExcelSheetActivate(s, sh); };
    FxlfExcelSheet->OnChange = [this](TObject* s, const Excel::RangePtr& t) { SheetChange(s, t); };
    FxlfExcelSheet->OnSelectionChange = [this](TObject* s, const Excel::RangePtr& t) { SheetSelectionChange(s, t); };
  }
  if (FxlfExcelHandle) {
    xlfStartHook();
    const bool book = BookOpen();
    // Without a book, opening and creating stay possible while everything that acts on a document
    // is disabled.
    xlfSetBtnEnabled(btnPrint, book);
    xlfSetBtnEnabled(btnFileOpen, true);
    xlfSetBtnEnabled(btnNewDoc, true);
    for (TSpeedButton* b : {btnOverWrite, btnFileSave, btnZoomDown, btnZoomUp, btnZoomNormal}) xlfSetBtnEnabled(b, book);
  }
}

void TzxExcelFormEx::ReleaseExcel(bool RestoreAppWindow) {
  // Clears the handles on every way out, the early return and exceptions included. Being declared
  // first it is destroyed last, so the handles stay valid throughout the body.
  struct Forget {
    TzxExcelFormEx& f;
    ~Forget() { f.FxlfExcelHandle = f.FxlfExcelXLDESKHandle = f.FxlfExcelBookHandle = nullptr; }
  } forget{*this};
  if (!FxlfExcelHandle) return;
  xlfStopHook(false);
  AttachExcelInput(FxlfExcelHandle, false);
  Excel::Application& app = *FxlfExcelApp->operator->();
  if (BookOpen()) app.ActiveWindow()->SetWindowState(fgExcelBookWindowState);
  ::SetParent(FxlfExcelHandle, nullptr);
  // The lock is the form's own: the layer locks windows of ours only.
  UpdateLock lock(RestoreAppWindow ? Handle() : nullptr);
  if (RestoreAppWindow) {
    SetWindowLong(FxlfExcelHandle, GWL_STYLE, 0);
    // State before position: Excel accepts a position and size only for a window in the normal
    // state, which is also the only case in which they were recorded.
    app.SetWindowState(fgExcelWindowState);
    if (fgExcelWindowState == xlNormal) {
      app.SetLeft(fgOldWindowLeft);
      app.SetTop(fgOldWindowTop);
      app.SetWidth(fgOldWindowWidth);
      app.SetHeight(fgOldWindowHeight);
    }
  }
  app.SetDisplayFormulaBar(fgDisplayFormulaBar);
  if (FxlfExcelBook && BookOpen()) {
    // The sheet is let go before its book closes. Closing with false discards changes, so the
    // caller must have asked the user already, as FormCloseQuery does. The application stays
    // connected for the caller to quit.
    FxlfExcelSheet->Disconnect();
    (*FxlfExcelBook)->Close(OleVariant(false));
    FxlfExcelBook->Disconnect();
  }
}

// Puts back what EmbedExcelWindow recorded, and ApplyFormView is its mirror: a setting added to
// one belongs in the other and in the recording. Tabs belong to the window and are set for any
// sheet; the rest applies to worksheets only.
void TzxExcelFormEx::RestoreExcelView(bool WithTabs) {
  KeepSaved keep(FxlfExcelBook);
  const Excel::WindowPtr win = (*FxlfExcelApp)->ActiveWindow();
  if (WithTabs) win->SetDisplayWorkbookTabs(fgDisplayWorkBookTabs);
  if (SheetTypeOf(OleVariant(std::static_pointer_cast<TOleDispatch>(win->ActiveSheet()))) != xlWorksheet) return;
  win->SetDisplayGridlines(fgDisplayGridLines);
  win->SetDisplayHeadings(fgDisplayHeadings);
  (*FxlfExcelSheet)->SetDisplayPageBreaks(fgDisplayPageBreaks);
  (*FxlfExcelSheet)->SetScrollArea(fgScrollArea);
}

void TzxExcelFormEx::ApplyFormView(bool WithTabs) {
  KeepSaved keep(FxlfExcelBook);
  const Excel::WindowPtr win = (*FxlfExcelApp)->ActiveWindow();
  if (WithTabs) win->SetDisplayWorkbookTabs(FxlfDisplayWorkBookTabs);
  if (SheetTypeOf(OleVariant(std::static_pointer_cast<TOleDispatch>(win->ActiveSheet()))) != xlWorksheet) return;
  win->SetDisplayGridlines(FxlfDisplayGridLines);
  win->SetDisplayHeadings(FxlfDisplayHeadings);
  (*FxlfExcelSheet)->SetDisplayPageBreaks(FxlfDisplayPageBreaks);
  (*FxlfExcelSheet)->SetScrollArea(FxlfScrollArea);
}

// Does the whole teardown as well as the asking. A refusal returns before anything is touched
// except a cell edit in progress, and the form stays usable.
void TzxExcelFormEx::FormCloseQuery(TObject*, bool& CanClose) {
  if (BookOpen()) {
    xlfCancelInput();
    if (!ConfirmDiscard()) {
      CanClose = false;
      return;
    }
  }
  Hide();
  if (FxlfExcelApp) {
    // An office that died with the workbook open still lets the form close.
    try {
      // Hidden before ReleaseExcel takes it out of the panel, so that it does not flash up on the
      // desktop.
      if (FxlfExcelApp->Connected()) (*FxlfExcelApp)->SetVisible(false);
      ReleaseExcel(true);
    } catch (const Exception&) {
      // ReleaseExcel clears these itself, but the call before it can fail first.
      FxlfExcelHandle = FxlfExcelXLDESKHandle = FxlfExcelBookHandle = nullptr;
    }
    // Done before Quit, so that the foreground passes to this application and not to whatever
    // window Windows picks when the office ends.
    if (TForm* main = ApplicationMainForm()) SetForegroundWindow(main->Handle());
    try {
      if (FxlfExcelApp->Connected()) (*FxlfExcelApp)->Quit();
    } catch (const Exception&) {
    }
    // ReleaseExcel disconnects sheet and book only when it runs to its end with a book open.
    // Repeating it here covers its early return and a failure.
    FxlfExcelSheet->Disconnect();
    FxlfExcelBook->Disconnect();
    FxlfExcelApp->Disconnect();
  }
  FxlfBookFullPath.clear();
  FxlfActiveSheetName.clear();
  FxlfActiveCell.clear();
  IsCMShowingChanged = false;
}

void TzxExcelFormEx::FormResize(TObject*) {
  if (FxlfExcelHandle && PanelLeft)
    MoveWindow(FxlfExcelHandle, 0, 0, PanelLeft->Width(), PanelLeft->Height(), TRUE);
}

void TzxExcelFormEx::WMSysCommand(TWMSysCommand& Message) {
  // Windows uses the low four bits of the command itself: dragging the title bar sends 0xF012,
  // which masks to SC_MOVE, 0xF010.
  if ((Message.CmdType & 0xFFF0) == SC_MOVE) {
    // Without the office's desk the move is dropped.
    if (!FxlfExcelXLDESKHandle) return;
    TForm::WMSysCommand(Message);
    MoveWindow(FxlfExcelXLDESKHandle, 0, 0, PanelLeft->Width(), PanelLeft->Height(), TRUE);
    return;
  }
  TForm::WMSysCommand(Message);
}

void TzxExcelFormEx::WMNCLButtonDown(TWMNCLButtonDown& Message) {
  // These three buttons act on the press and skip the base, so the system's own button tracking
  // never starts.
  switch (Message.HitTest) {
    case HTCLOSE:
      Close();
      Message.Result = 0;
      return;
    case HTMINBUTTON:
      SetWindowState(WindowState() == wsMinimized ? wsNormal : wsMinimized);
      Message.Result = 0;
      return;
    case HTMAXBUTTON:
      if (WindowState() == wsMaximized) {
        SetWindowState(wsNormal);
      } else {
        // Holds back painting until the form is maximized and the office's desk has been fitted to
        // the new panel size.
        UpdateLock lock(Handle());
        SetWindowState(wsMaximized);
        MoveWindow(FxlfExcelXLDESKHandle, 0, 0, PanelLeft->Width(), PanelLeft->Height(), TRUE);
      }
      Message.Result = 0;
      return;
    default:
      break;
  }
  TForm::WMNCLButtonDown(Message);
  if (Message.HitTest == HTCAPTION) {
    // Version "12.0" gives 12 and repaints the EXCELJ child; "11.0" gives 11 and repaints the main
    // window itself.
    HWND w = FxlfExcelVersionNo > 11 ? FindWindowEx(FxlfExcelHandle, nullptr, u"EXCELJ", nullptr) : FxlfExcelHandle;
    if (w && IsWindowVisible(w)) UpdateWindow(w);
  }
}

void TzxExcelFormEx::ExcelSheetActivate(TObject*, const Excel::WorksheetPtr& Sh) {
  if (!Sh || SheetTypeOf(OleVariant(std::static_pointer_cast<TOleDispatch>(Sh))) != xlWorksheet) return;
  // Moves the connection to the activated sheet before telling the form, so the handler already
  // works with the new one. For other kinds of sheet the last worksheet stays connected.
  FxlfExcelSheet->ConnectTo(Sh);
  if (OnAfterSheetChange) OnAfterSheetChange((*FxlfExcelSheet)->Name());
}

void TzxExcelFormEx::SheetSelectionChange(TObject*, const Excel::RangePtr& Target) {
  if (!OnCellPosChange || !Target) return;
  const OleVariant t(std::static_pointer_cast<TOleDispatch>(Target));
  // For a selection of several cells, row and column are those of its first cell and Value is an
  // array: B3:D5 reports 3, 2 and a block of values.
  OnCellPosChange(t.Get(u"Row").AsInteger(), t.Get(u"Column").AsInteger(), t.Get(u"Value"));
}

void TzxExcelFormEx::SheetChange(TObject*, const Excel::RangePtr& Target) {
  if (!OnCellValueChange || !Target) return;
  int row = 0, col = 0;
  OleVariant value;
  try {
    row = Target->Row();
    col = Target->Column();
    // Reads a single cell, so a paste over B3:D5 reports row 3, column 2 and the value of B3
    // alone. If the office refuses, the event is dropped; the handler is called outside the try,
    // so its own exceptions are not swallowed.
    value = (*FxlfExcelSheet)->CellsItem(row, col)->Value();
  } catch (const Exception&) {
    return;
  }
  OnCellValueChange(row, col, value);
}

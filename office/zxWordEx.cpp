// The word-processor host form: its designed parts, connecting to the word processor, taking
// its main window into PanelLeft and giving it back, showing and closing.
#include "office/zxWordEx.h"

#include "office/zxWordExGlyphs.h"
#include "platform/vcl/Printers.h"

// Hosts a separate word processor inside a form. The constructor builds the parts from a table;
// showing connects a new instance, moves its frame window into PanelLeft and then opens the
// document named by FwdfFileFullPath. Connecting again first drops the old instance, so window
// handle, document and saved placement are replaced together. Closing asks about unsaved changes,
// undoes the embedding, quits the instance and resets the state so that the form can be shown
// again. The globals here are shared by the whole program, so a second live form would overwrite
// them.
TzxWordFormEx* WordFormInstance = nullptr;
// Threads whose input queues AttachWordInput joined. The same pair is needed to separate them, so
// both stay set until a detach succeeds.
DWORD WordThreadID = 0, FormThreadID = 0;
HWND WorkPaneWnd = nullptr;

namespace {

// One tool button as designed. Field is a pointer to member, which lets one loop create every
// button and store it in its own named field of the form.
struct ButtonDesign {
  TSpeedButton* TzxWordFormEx::*Field;
  const char16_t* Name;
  const char16_t* Caption;
  const char16_t* Hint;
  bool Visible;
  TzxWordGlyph Glyph;
};

// Row order is the order from left to right: ArrangeButtons walks this table too. Rows with
// Visible false still get a button, so code may use those fields without a null check, but they
// take no room on the bar.
const ButtonDesign kButtons[] = {
    {&TzxWordFormEx::btnPrint, u"btnPrint", u"印刷", u"印刷", true, wgPrint},
    {&TzxWordFormEx::btnNewDoc, u"btnNewDoc", u"新規", u"新規作成", false, wgNewDoc},
    {&TzxWordFormEx::btnFileOpen, u"btnFileOpen", u"開く", u"既存の文書を開く", true, wgFileOpen},
    {&TzxWordFormEx::btnOverWrite, u"btnOverWrite", u"上書き", u"上書き保存", true, wgOverWrite},
    {&TzxWordFormEx::btnFileSave, u"btnFileSave", u"保存", u"名前を付けて保存", true, wgFileSave},
    {&TzxWordFormEx::btnZoomDown, u"btnZoomDown", u"縮小", u"縮小表示", true, wgZoomDown},
    {&TzxWordFormEx::btnZoomUp, u"btnZoomUp", u"拡大", u"拡大表示", true, wgZoomUp},
    {&TzxWordFormEx::btnZoomPageWhole, u"btnZoomPageWhole", u"頁全体", u"頁全体を表示", true, wgPageWhole},
    {&TzxWordFormEx::btnZoomPageWidth, u"btnZoomPageWidth", u"頁幅", u"横幅基準表示", true, wgPageWidth},
    {&TzxWordFormEx::btnHelp, u"btnHelp", u"ヘルプ", u"ヘルプ", false, wgHelp},
    {&TzxWordFormEx::btnInfo, u"btnInfo", u"情報", u"各種情報", false, wgInfo},
    {&TzxWordFormEx::btnClose, u"btnClose", u"閉じる", u"閉じる", true, wgClose},
};

constexpr int kGlyphSize = 24;

}  // namespace

// Reading stops at the first character that is not a digit: "11.0" gives 1, then 11, and ends at
// the dot. A text that starts with anything else gives 0.
int LeadingVersionNumber(const String& version) {
  long long n = 0;
  for (char16_t c : version) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c - u'0');
    if (n > 1000000000) break;
  }
  return static_cast<int>(n);
}

// The parts come first because the handlers connected below use the panels and buttons without
// creating them.
TzxWordFormEx::TzxWordFormEx(TComponent* AOwner) : TForm(AOwner) {
  CreateParts();
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
}

TzxWordFormEx::~TzxWordFormEx() {
  // OnDestroy must run while this class is still whole; the base would run it too late.
  BeforeDestruction();
  // Another form may have been shown since and taken the variable over; its registration must
  // survive this one's end.
  if (WordFormInstance == this) WordFormInstance = nullptr;
  // A form freed while still connected lets its hooks and its office go.
  wdfStopHook(false);
  // Range and shape are objects inside the document, so they are released before the document is
  // closed and the application quits. After a normal close FormCloseQuery has already emptied all
  // of these and the block below is skipped.
  FwdfRange.reset();
  FwdfShape.reset();
  if (FwdfWordApp) {
    try {
      if (FwdfWordDoc) FwdfWordDoc->Close(false);
      FwdfWordApp->Quit();
      FwdfWordApp->Disconnect();
    } catch (const Exception&) {
    }
  }
}

void TzxWordFormEx::CreateParts() {
  SetName(u"zxWordFormEx");
  SetCaption(u"zxWordFormEx");
  SetColor(clBtnFace);
  // The form's font must be complete before the button loop, which copies it into each button.
  Font()->SetName(u"ＭＳ Ｐゴシック");
  Font()->SetHeight(-12);
  Font()->SetCharset(SHIFTJIS_CHARSET);
  SetPosition(poDefault);
  SetClientWidth(726);
  SetClientHeight(494);

  PanelRight = Create<TPanel>(this);
  PanelRight->SetName(u"PanelRight");
  PanelRight->SetParent(this);
  PanelRight->SetAlign(alRight);
  PanelRight->SetWidth(198);
  PanelRight->SetBevelInner(bvLowered);
  PanelRight->SetBevelOuter(bvNone);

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

  // The glyphs are loaded for the screen's pixel ratio, and the same ratio goes to SetGlyphScale
  // so that the button can lay them out at their nominal size.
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
    LoadWordGlyph(glyph, d.Glyph, kGlyphSize, 2, scale);
    b->SetGlyph(&glyph);
    // Matches the count of 2 given to LoadWordGlyph: the bitmap carries two images side by side,
    // and a different number here would cut it at the wrong place.
    b->SetNumGlyphs(2);
    b->SetGlyphScale(scale);
    b->SetVisible(d.Visible);
  }
  btnPrint->OnClick = [this](TObject* s) { btnPrintClick(s); };
  btnFileOpen->OnClick = [this](TObject* s) { btnFileOpenClick(s); };
  btnOverWrite->OnClick = [this](TObject* s) { btnOverWriteClick(s); };
  btnFileSave->OnClick = [this](TObject* s) { btnFileSaveClick(s); };
  btnZoomDown->OnClick = [this](TObject* s) { btnZoomDownClick(s); };
  btnZoomUp->OnClick = [this](TObject* s) { btnZoomUpClick(s); };
  btnZoomPageWhole->OnClick = [this](TObject* s) { btnZoomPageWholeClick(s); };
  btnZoomPageWidth->OnClick = [this](TObject* s) { btnZoomPageWidthClick(s); };
  btnNewDoc->OnClick = [this](TObject* s) { btnNewDocClick(s); };
  btnHelp->OnClick = [this](TObject* s) { btnHelpClick(s); };
  btnInfo->OnClick = [this](TObject* s) { btnInfoClick(s); };
  btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };

  OpenDialog1 = Create<TOpenDialog>(this);
  OpenDialog1->SetName(u"OpenDialog1");
  SaveDialog1 = Create<TSaveDialog>(this);
  SaveDialog1->SetName(u"SaveDialog1");
  // With ofOverwritePrompt the dialog itself asks before an existing file is chosen, so the save
  // code does not ask again.
  SaveDialog1->SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing});
  PrintDialog1 = Create<TPrintDialog>(this);
  PrintDialog1->SetName(u"PrintDialog1");
  PrintDialog1->OnShow = [this](TObject* s) { PrintDialog1Show(s); };
  PrintDialog1->OnClose = [this](TObject* s) { PrintDialog1Close(s); };
}

void TzxWordFormEx::FormCreate(TObject*) {
  FSelfWindowState = WindowState();
  // A form designed as maximized is remembered as normal.
  if (FSelfWindowState == wsMaximized) {
    FSelfWindowState = wsNormal;
    SetPosition(poDesigned);
  }
  OSVERSIONINFOW info;
  // Windows requires the structure size to be filled in before the call; without it GetVersionEx
  // fails and the version fields keep their zeros.
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  if (GetVersionEx(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    OSVersionValueMajor = static_cast<int>(info.dwMajorVersion);
    OSVersionValueMinor = static_cast<int>(info.dwMinorVersion);
    // Version 5.1 sets the flag and 6.0 does not. It selects how EmbedWordWindow shows the frame
    // and whether opening ends with an extra repaint.
    IsOSBeforeVista = OSVersionValueMajor <= 5 && OSVersionValueMinor <= 1;
  }
  FwdfHeaderFooterPrint = true;
  // Without any printer the form still works: there is then no printer to print on.
  try {
    // Index -1 selects the default printer; reading the index back then gives its real position in
    // the list.
    Printer()->SetPrinterIndex(-1);
    FwdfPrinterNo = Printer()->PrinterIndex();
  } catch (const Exception&) {
    FwdfPrinterNo = -1;
  }
  FwdfFileExt = u"doc";
  ArrangeButtons();
  IsCMShowingChanged = false;
}

void TzxWordFormEx::FormDestroy(TObject*) {}

// Places the visible buttons side by side. With themes, a button 52 wide at 0 puts the next one at
// 53 and then grows to 55, so it covers pixels 53 and 54 of its neighbour. The growth is added on
// every call, so a repeated call would widen the buttons again.
void TzxWordFormEx::ArrangeButtons() {
  int x = 0;
  btnPrint->SetLeft(0);
  for (const ButtonDesign& d : kButtons) {
    TSpeedButton* b = this->*d.Field;
    if (!b->Visible()) continue;
    b->SetLeft(x);
    b->SetTop(0);
    x = b->Left() + b->Width() + 1;
    // Themed buttons overlap by two pixels; their z-order decides which edge shows.
    if (ThemeServicesEnabled()) b->SetWidth(b->Width() + 3);
  }
}

// An enabled button goes in front of its neighbours so that its edge covers theirs, a disabled one
// behind. An unchanged state returns early and leaves the z-order alone.
void TzxWordFormEx::wdfSetBtnEnabled(TSpeedButton* Btn, bool AEnable) {
  if (Btn->Enabled() == AEnable) return;
  if (ThemeServicesEnabled()) {
    if (AEnable)
      Btn->BringToFront();
    else
      Btn->SendToBack();
  }
  Btn->SetEnabled(AEnable);
}

// Posts an Enter key press to the word processor's frame. The messages are posted, not sent, so
// the call returns before they are handled; without an open document nothing is posted.
void TzxWordFormEx::wdfCancelInput() {
  if (!FwdfWordApp || !FwdfFileOpened) return;
  PostMessage(FwdfWordHandle, WM_KEYDOWN, VK_RETURN, 0);
  PostMessage(FwdfWordHandle, WM_KEYUP, VK_RETURN, 0);
}

void TzxWordFormEx::wdfSetFocusWord() {
  if (!FwdfFileOpened) return;
  SetForegroundWindow(FwdfWordHandle);
  if (FwdfWordApp) FwdfWordApp->Activate();
}

// Returns the focus to the word processor after a button's work if the host asked for it through
// wdfDlgWordFocused. A null Sender marks a call from code, as wdfWordFileSave does with
// btnOverWriteClick, and leaves the focus where it is.
void TzxWordFormEx::HandBack(TObject* Sender) {
  if (FwdfWordHandle && Sender && FwdfDlgWordFocused && FwdfWordApp) FwdfWordApp->Activate();
}

void TzxWordFormEx::btnNewDocClick(TObject* Sender) { HandBack(Sender); }
void TzxWordFormEx::btnHelpClick(TObject* Sender) { HandBack(Sender); }
void TzxWordFormEx::btnInfoClick(TObject* Sender) { HandBack(Sender); }
void TzxWordFormEx::btnCloseClick(TObject*) { Close(); }

// Joins or separates the input queues of the form's thread and the word processor's, so that focus
// and activation work across the embedded window. Attaching needs a current FwdfWordHandle; a
// failed detach keeps the thread ids.
void TzxWordFormEx::AttachWordInput(bool Attach) {
  if (Attach) {
    WordThreadID = GetWindowThreadProcessId(FwdfWordHandle, nullptr);
    FormThreadID = GetWindowThreadProcessId(Handle(), nullptr);
    BringWindowToTop(FwdfWordHandle);
    Application()->ProcessMessages();
    AttachThreadInput(FormThreadID, WordThreadID, TRUE);
  } else if (AttachThreadInput(FormThreadID, WordThreadID, FALSE)) {
    WordThreadID = 0;
    FormThreadID = 0;
  }
}

// Replaces the running instance, if there is one, with a new hidden one and returns true when its
// frame window was found. Changes in the old document are discarded without a question, so callers
// must use wdfCheckNoFileSaved first. The new frame is not embedded yet: EmbedWordWindow has to
// follow.
bool TzxWordFormEx::wdfWordAppConnect() {
  wdfCancelInput();
  bool result = false;
  if (FwdfWordApp) {
    wdfStopHook(false);
    AttachWordInput(false);
    // Whatever the office answers while it is let go, the form holds no connection after.
    struct Drop {
      // The destructor runs at the end of the block whichever way it is left, and releases the
      // document before the application it belongs to.
      TzxWordFormEx& f;
      ~Drop() {
        f.FwdfWordDoc.reset();
        f.FwdfWordApp.reset();
        f.FwdfFileOpened = false;
      }
    } drop{*this};
    // The office may be gone (it died with the document open): letting it go cannot fail,
    // so that a new one starts.
    try {
      // The flag says that the OldWord fields hold the placement of the current instance.
      if (OldWordPositionFlag) {
        // The frame leaves PanelLeft before its placement is set back, because the saved values
        // were read while it was still a top-level window.
        SetWindowLong(FwdfWordHandle, GWL_STYLE, 0);
        ::SetParent(FwdfWordHandle, nullptr);
        if (OldWordWindowState != 1) {
          FwdfWordApp->SetWindowState(OldWordWindowState);
          FwdfWordApp->SetLeft(OldWordLeft);
          FwdfWordApp->SetTop(OldWordTop);
          FwdfWordApp->SetWidth(OldWordWidth);
          FwdfWordApp->SetHeight(OldWordHeight);
        }
        OldWordPositionFlag = false;
      }
      if (FwdfFileOpened && FwdfWordDoc) {
        // Marked as saved, the document closes without the word processor asking about changes;
        // such a question could be hidden behind the form and block the call.
        FwdfWordDoc->SetSaved(true);
        FwdfWordDoc->Close();
      }
      FwdfWordApp->Quit();
      FwdfWordApp->Disconnect();
    } catch (const Exception&) {
    }
    // Repeated for the case where an exception skipped the reset above: a flag left true would
    // keep the new instance's placement from being recorded.
    OldWordPositionFlag = false;
  }
  FwdfWordApp = std::make_unique<TWordApplication>();
  FwdfWordApp->SetConnectKind(ckNewInstance);
  FwdfWordApp->Connect();
  FwdfWordApp->SetVisible(false);
  // The newest frame of the word processor is this connection's: the last one listed.
  FwdfWordHandle = nullptr;
  // Each search continues after the window found last, so the loop ends with the final match in
  // the handle, or null when there is none.
  for (HWND w = FindWindowEx(nullptr, nullptr, u"OpusApp", nullptr); w; w = FindWindowEx(nullptr, w, u"OpusApp", nullptr))
    FwdfWordHandle = w;
  if (FwdfWordHandle) {
    if (!OldWordPositionFlag) {
      // Read now, before EmbedWordWindow changes the parent, size and style of the frame.
      OldWordWindowState = FwdfWordApp->WindowState();
      OldWordLeft = FwdfWordApp->Left();
      OldWordTop = FwdfWordApp->Top();
      OldWordWidth = FwdfWordApp->Width();
      OldWordHeight = FwdfWordApp->Height();
      FwdfWordVersion = FwdfWordApp->Version();
      FwdfWordVersionNo = LeadingVersionNumber(FwdfWordVersion);
      OldWordPositionFlag = true;
    }
    wdfSetBtnEnabled(btnFileOpen, true);
    result = true;
  }
  return result;
}

// Makes the frame a child of PanelLeft. It is hidden while its style is replaced, so the change
// from a window with caption and border to a bare one is not seen.
void TzxWordFormEx::EmbedWordWindow() {
  AttachWordInput(true);
  ::SetParent(FwdfWordHandle, WindowHandle(PanelLeft));
  SetWindowPos(FwdfWordHandle, nullptr, 0, 0, PanelLeft->Width(), PanelLeft->Height(), SWP_HIDEWINDOW);
  // The version is a whole number, so 11 and lower take this branch and 12 and higher the others.
  if (FwdfWordVersionNo < 11.9) {
    SetWindowLong(FwdfWordHandle, GWL_STYLE, static_cast<LONG>(WS_VISIBLE | WS_MAXIMIZE));
    ShowWindow(FwdfWordHandle, SW_SHOWMAXIMIZED);
  } else if (IsOSBeforeVista) {
    SetWindowLong(FwdfWordHandle, GWL_STYLE, static_cast<LONG>(WS_MAXIMIZE));
    ShowWindow(FwdfWordHandle, SW_SHOW);
  } else {
    SetWindowLong(FwdfWordHandle, GWL_STYLE, static_cast<LONG>(WS_MAXIMIZE));
    // When this form itself sits inside another form, the outer one is brought to the foreground;
    // otherwise this form is.
    TForm* top = GetParentForm(this);
    SetForegroundWindow(WindowHandle(top ? top : this));
    ShowWindow(FwdfWordHandle, SW_SHOWMAXIMIZED);
  }
}

// The instance is registered first because the hooks find the form through it. Only print, save
// and zoom start disabled in any case; new and open depend on whether a frame was found. The
// document itself is opened later, in CMShowingChanged.
void TzxWordFormEx::FormShow(TObject*) {
  WordFormInstance = this;
  wdfWordAppConnect();
  EmbedWordWindow();
  wdfSetBtnEnabled(btnPrint, false);
  const bool found = FwdfWordHandle != nullptr;
  wdfSetBtnEnabled(btnNewDoc, found);
  wdfSetBtnEnabled(btnFileOpen, found);
  for (TSpeedButton* b : {btnOverWrite, btnFileSave, btnZoomDown, btnZoomUp, btnZoomPageWhole, btnZoomPageWidth})
    wdfSetBtnEnabled(b, false);
}

void TzxWordFormEx::CMShowingChanged() {
  // The base call fires OnShow, so FormShow has connected and embedded the frame before the lines
  // below use its handle.
  TForm::CMShowingChanged();
  if (!Visible() || IsCMShowingChanged) return;
  // Set before the opening below, since wdfWordFileOpen returns at once while this is false. It
  // also limits the work to once per showing, until FormCloseQuery clears it.
  IsCMShowingChanged = true;
  WorkPaneWnd = FindWindowEx(FwdfWordHandle, nullptr, u"MsoWorkPane", nullptr);
  // An empty result means that no document was opened, either because no path was set or because
  // the path was refused.
  if (wdfWordFileOpen(wdfFileFullPath(), false).empty()) {
    // Draws the title bar as active although the focus may be in the embedded window.
    SendMessage(Handle(), WM_NCACTIVATE, 1, 0);
    if (WorkPaneWnd)
      ShowWindow(FwdfWordHandle, SW_SHOWNORMAL);
    else
      InvalidateRect(Handle(), nullptr, FALSE);
  }
}

void TzxWordFormEx::FormActivate(TObject*) {
  if (FwdfWordHandle) SetForegroundWindow(FwdfWordHandle);
}

void TzxWordFormEx::FormResize(TObject*) {
  // The frame is a child of PanelLeft, so 0, 0 is the panel's corner and the frame fills the whole
  // panel.
  if (PanelLeft) MoveWindow(FwdfWordHandle, 0, 0, PanelLeft->Width(), PanelLeft->Height(), TRUE);
}

// Declining to discard changes leaves by the early return, before anything is taken apart. Past
// that point the steps run from the outside in: hooks, input queues, window, document,
// application.
void TzxWordFormEx::FormCloseQuery(TObject*, bool& CanClose) {
  if (FwdfFileOpened) {
    try {
      wdfCancelInput();
      if (!wdfCheckNoFileSaved()) {
        CanClose = false;
        return;
      }
    } catch (const Exception&) {
      // The office may be gone: the form closes all the same.
    }
  }
  Hide();
  wdfStopHook(false);
  // Separated while the frame still exists; the instance's thread ends with Quit.
  AttachWordInput(false);
  if (OldWordPositionFlag && FwdfWordApp) {
    try {
      // For a saved state of 1 the frame is hidden and stays in the panel; for others it becomes a
      // top-level window and gets its old placement back.
      if (OldWordWindowState == 1) {
        if (FwdfWordHandle) FwdfWordApp->SetVisible(false);
        FwdfWordApp->SetWindowState(1);
      } else {
        SetWindowLong(FwdfWordHandle, GWL_STYLE, 0);
        ::SetParent(FwdfWordHandle, nullptr);
        FwdfWordApp->SetWindowState(OldWordWindowState);
        FwdfWordApp->SetLeft(OldWordLeft);
        FwdfWordApp->SetTop(OldWordTop);
        FwdfWordApp->SetWidth(OldWordWidth);
        FwdfWordApp->SetHeight(OldWordHeight);
      }
    } catch (const Exception&) {
    }
  }
  if (FwdfWordApp) {
    try {
      // Keeps the word processor from treating its global template as changed when it quits. Each
      // step has its own try block, so a failure here still lets the document close and the
      // instance quit.
      FwdfWordApp->NormalTemplate()->SetSaved(true);
    } catch (const Exception&) {
    }
    try {
      if (FwdfFileOpened && FwdfWordDoc) FwdfWordDoc->Close(false);
    } catch (const Exception&) {
    }
    try {
      FwdfWordApp->Quit(wdDoNotSaveChanges);
      FwdfWordApp->Disconnect();
    } catch (const Exception&) {
    }
  }
  // Released from the inside out: range and shape, then the document, then the application.
  FwdfRange.reset();
  FwdfShape.reset();
  FwdfWordDoc.reset();
  FwdfWordApp.reset();
  FwdfFileOpened = false;
  FwdfWordHandle = nullptr;
  // Cleared so that the next showing opens no document unless the host sets a path again.
  FwdfFileFullPath.clear();
  FwdfDlgWordFocused = false;
  IsCMShowingChanged = false;
  OldWordPositionFlag = false;
  BringToFront();
}

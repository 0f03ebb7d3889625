// The preview window: its controls as designed, binding to a component, taking over the
// component's Form* settings, packing the tool buttons, showing and system commands.
#include "preview/ZXPREVFRM.h"

#include <algorithm>
#include <iterator>

#include "platform/vcl/forms/ComCtrls.h"
#include "platform/vcl/forms/Dialogs.h"
#include "platform/vcl/forms/Menus.h"
#include "preview/ZXPREVFRMGlyphs.h"
#include "printer/zxSetPrinter.h"

namespace {

// When DrawMetaImage enables a button: while a page is shown, past the first page, before
// the last page; never (no command behind it); always (closing needs no page).
enum class ButtonRule { Page, NotFirst, NotLast, Never, Always };

struct ButtonDesign {
  TzxPrevBtnOption Option;
  TSpeedButton* TzxPrevForm::*Member;
  const char16_t* Name;
  int Left;
  int Width;
  const char16_t* Caption;
  const char16_t* Hint;
  void (TzxPrevForm::*Handler)(TObject*);
  TzxPrevGlyph Glyph;
  ButtonRule Rule;
};

// One row per option of zxPrevButtons.h, in its order. Only the print button's left matters:
// the others are packed after it.
constexpr ButtonDesign kButtons[] = {
    {boPrintBtn, &TzxPrevForm::PrintBtn, u"PrintBtn", 5, 80, u"印刷 (&P)", u"印刷", &TzxPrevForm::PrintBtnClick, pgPrint,
     ButtonRule::Page},
    {boPrinterSetBtn, &TzxPrevForm::PrinterSetBtn, u"PrinterSetBtn", 86, 80, u"プリンタ設定", u"プリンタと用紙の設定保存",
     &TzxPrevForm::PrinterSetBtnClick, pgPrinterSetup, ButtonRule::Page},
    {boFirstPageBtn, &TzxPrevForm::FirstPageBtn, u"FirstPageBtn", 168, 52, u"先頭頁", u"先頭頁",
     &TzxPrevForm::FirstPageBtnClick, pgFirstPage, ButtonRule::NotFirst},
    {boPriorPageBtn, &TzxPrevForm::PriorPageBtn, u"PriorPageBtn", 222, 52, u"前頁", u"前頁",
     &TzxPrevForm::PriorPageBtnClick, pgPriorPage, ButtonRule::NotFirst},
    {boNextPageBtn, &TzxPrevForm::NextPageBtn, u"NextPageBtn", 276, 52, u"次頁", u"次頁", &TzxPrevForm::NextPageBtnClick,
     pgNextPage, ButtonRule::NotLast},
    {boLastPageBtn, &TzxPrevForm::LastPageBtn, u"LastPageBtn", 329, 52, u"最終頁", u"最終頁",
     &TzxPrevForm::LastPageBtnClick, pgLastPage, ButtonRule::NotLast},
    {boZoomDownBtn, &TzxPrevForm::ZoomDownBtn, u"ZoomDownBtn", 382, 52, u"縮小", u"縮小", &TzxPrevForm::ZoomDownBtnClick,
     pgZoomDown, ButtonRule::Page},
    {boZoomUpBtn, &TzxPrevForm::ZoomUpBtn, u"ZoomUpBtn", 434, 52, u"拡大", u"拡大", &TzxPrevForm::ZoomUpBtnClick, pgZoomUp,
     ButtonRule::Page},
    {boPageWholeBtn, &TzxPrevForm::PageWholeBtn, u"PageWholeBtn", 487, 52, u"全体", u"全体表示",
     &TzxPrevForm::PageWholeBtnClick, pgPageWhole, ButtonRule::Page},
    {boPageWidthBtn, &TzxPrevForm::PageWidthBtn, u"PageWidthBtn", 540, 52, u"頁幅", u"横幅基準表示",
     &TzxPrevForm::PageWidthBtnClick, pgPageWidth, ButtonRule::Page},
    {boHelpBtn, &TzxPrevForm::HelpBtn, u"HelpBtn", 593, 52, u"ヘルプ", u"ヘルプ", nullptr, pgHelp, ButtonRule::Never},
    {boInfoBtn, &TzxPrevForm::InfoBtn, u"InfoBtn", 646, 52, u"情報", u"バージョン情報", nullptr, pgInfo, ButtonRule::Never},
    {boCloseBtn, &TzxPrevForm::CloseBtn, u"CloseBtn", 699, 52, u"閉じる", u"閉じる", &TzxPrevForm::CloseBtnClick, pgClose,
     ButtonRule::Always},
};
constexpr int kButtonCount = static_cast<int>(std::size(kButtons));

constexpr bool RowsFollowTheOptions() {
  for (int i = 0; i < kButtonCount; ++i)
    if (kButtons[i].Option != i) return false;
  return kButtonCount == kzxPrevBtnCount;
}
static_assert(RowsFollowTheOptions(), "one row per button option, in the options' order");

constexpr TColor kShadowColor = 7631988;  // RGB(116, 116, 116)

// A second window of the same owner gets the designed name with a number, as the designer
// would number a copy.
void NameWindow(TComponent& window, const String& designed) {
  TComponent* owner = window.Owner();
  String name = designed;
  for (int n = 1; owner != nullptr && owner->FindComponent(name) != nullptr; ++n) name = designed + u"_" + IntToStr(n);
  window.SetName(name);
}

}  // namespace

TzxPrevForm::TzxPrevForm(TComponent* AOwner) : TForm(AOwner) {
  NameWindow(*this, u"zxPrevForm");
  BuildControls();
}

TzxPrevForm::~TzxPrevForm() {
  // OnDestroy must run while this class is still whole; the base would run it too late.
  BeforeDestruction();
  if (FPrev != nullptr && FPrev->FForm == this) {
    FPrev->FForm = nullptr;
    FPrev->FIsPrevFormShow = false;
    FPrev->FAutoCreateForm = false;
  }
  FPrev = nullptr;
}

void TzxPrevForm::BuildControls() {
  SetCaption(u"zxPrevForm");
  SetBorderIcons({biSystemMenu});
  SetColor(clBtnFace);
  SetPosition(poDefault);
  Font()->SetCharset(SHIFTJIS_CHARSET);
  Font()->SetHeight(-12);
  Font()->SetName(u"ＭＳ Ｐゴシック");
  SetClientWidth(878);
  SetClientHeight(521);

  CoolBar1 = Create<TCoolBar>(this);
  CoolBar1->SetName(u"CoolBar1");
  CoolBar1->SetParent(this);
  CoolBar1->SetAlign(alTop);
  CoolBar1->SetBounds(0, 0, 878, 54);
  CoolBar1->SetColor(clBtnFace);

  // Pictures are drawn for the screen's pixel ratio, not scaled up from the plain size.
  const int scale = VisualScreen()->PixelRatio();
  for (int i = 0; i < kButtonCount; ++i) {
    const ButtonDesign& d = kButtons[i];
    TSpeedButton* b = Create<TSpeedButton>(this);
    this->*d.Member = b;
    b->SetName(d.Name);
    b->SetParent(CoolBar1);
    b->SetBounds(d.Left, 0, d.Width, 50);
    b->SetCaption(d.Caption);
    b->SetHint(d.Hint);
    b->SetShowHint(true);
    b->SetLayout(blGlyphTop);
    b->SetSpacing(2);
    b->SetNumGlyphs(2);
    TBitmap glyph;
    LoadPrevGlyph(glyph, d.Glyph, 24, 2, scale);
    b->SetGlyph(&glyph);
    b->SetGlyphScale(scale);
    if (d.Handler != nullptr) {
      const auto handler = d.Handler;
      b->OnClick = [this, handler](TObject* Sender) { (this->*handler)(Sender); };
    }
  }
  PrinterSetBtn->SetVisible(false);
  CloseBtn->SetVisible(false);

  StatusBar = Create<TStatusBar>(this);
  StatusBar->SetName(u"StatusBar");
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  StatusBar->SetHeight(26);
  StatusBar->Panels()->Add()->SetWidth(300);
  StatusBar->Panels()->Add()->SetWidth(50);

  DisplayPanel = Create<TPanel>(this);
  DisplayPanel->SetName(u"DisplayPanel");
  DisplayPanel->SetParent(this);
  DisplayPanel->SetAlign(alClient);
  DisplayPanel->SetBevelOuter(bvNone);
  DisplayPanel->SetCaption(u"");

  ScrollBox1 = Create<TScrollBox>(this);
  ScrollBox1->SetName(u"ScrollBox1");
  ScrollBox1->SetParent(DisplayPanel);
  ScrollBox1->SetAlign(alClient);
  ScrollBox1->SetBorderStyle(bsNone);
  ScrollBox1->SetColor(clBtnFace);
  ScrollBox1->SetAutoScroll(false);
  ScrollBox1->HorzScrollBar()->SetTracking(true);
  ScrollBox1->VertScrollBar()->SetTracking(true);
  ScrollBox1->SetTabStop(true);
  ScrollBox1->OnMouseWheel = [this](TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos,
                                    bool& Handled) { ScrollBoxWheel(Sender, Shift, WheelDelta, MousePos, Handled); };
  // The keys reach the window through the scroll box, the control that has the focus, also
  // when the window is docked into another form; KeyPreview catches them when nothing has it.
  ScrollBox1->OnKeyDown = [this](TObject* Sender, std::uint16_t& Key, TShiftState Shift) {
    FormKeyDown(Sender, Key, Shift);
  };

  // Made in their z-order: the shadow lowest, the frame on top of the picture. Both shapes are
  // disabled so that the mouse reaches the picture through them.
  Shape2 = Create<TShape>(this);
  Shape2->SetName(u"Shape2");
  Shape2->SetParent(ScrollBox1);
  Shape2->Brush()->SetColor(kShadowColor);
  Shape2->Pen()->SetColor(clGray);
  Shape2->Pen()->SetStyle(psClear);
  Shape2->SetEnabled(false);
  Shape2->SetVisible(false);

  Image1 = Create<TImage>(this);
  Image1->SetName(u"Image1");
  Image1->SetParent(ScrollBox1);
  Image1->SetStretch(true);
  Image1->SetVisible(false);
  Image1->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A click on the page gives the keys to the page, as it would in any viewer.
    if (ScrollBox1->CanFocus() && !ScrollBox1->Focused()) ScrollBox1->SetFocus();
    Image1MouseDown(Sender, Button, Shift, X, Y);
  };
  Image1->OnDragOver = [this](TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
    Image1DragOver(Sender, Source, X, Y, State, Accept);
  };
  Image1->OnDragDrop = [this](TObject* Sender, TObject* Source, int X, int Y) { Image1DragDrop(Sender, Source, X, Y); };

  Shape1 = Create<TShape>(this);
  Shape1->SetName(u"Shape1");
  Shape1->SetParent(ScrollBox1);
  Shape1->Brush()->SetStyle(bsClear);
  Shape1->Pen()->SetWidth(0);
  Shape1->SetEnabled(false);
  Shape1->SetVisible(false);

  PrintDialog1 = Create<TPrintDialog>(this);
  PrintDialog1->SetName(u"PrintDialog1");
  PrinterSetupDialog1 = Create<TPrinterSetupDialog>(this);
  PrinterSetupDialog1->SetName(u"PrinterSetupDialog1");

  PopupMenu1 = Create<TPopupMenu>(this);
  PopupMenu1->SetName(u"PopupMenu1");
  PopupMenu1->SetAutoHotkeys(maManual);
  struct ItemDesign {
    TMenuItem* TzxPrevForm::*Member;
    const char16_t* Name;
    const char16_t* Caption;
    void (TzxPrevForm::*Handler)(TObject*);
    TzxPrevGlyph Glyph;
  };
  const ItemDesign items[] = {
      {&TzxPrevForm::N1, u"N1", u"現在の頁をコピー", &TzxPrevForm::ActionPageCopyExecute, pgCopyPage},
      {&TzxPrevForm::N2, u"N2", u"画面をコピー", &TzxPrevForm::ActionDispCopyExecute, pgCopyScreen},
      {&TzxPrevForm::N3, u"N3", u"画面ハードコピー", &TzxPrevForm::ActionHardCopyExecute, pgHardCopy},
      {&TzxPrevForm::N4, u"N4", u"キャンセル", nullptr, pgCancel},
  };
  for (int i = 0; i < 4; ++i) {
    const ItemDesign& d = items[i];
    TMenuItem* item = Create<TMenuItem>(this);
    this->*d.Member = item;
    item->SetName(d.Name);
    item->SetCaption(d.Caption);
    LoadPrevGlyph(*item->Bitmap(), d.Glyph, 16, 1, scale);
    item->SetBitmapScale(scale);
    if (d.Handler != nullptr) {
      const auto handler = d.Handler;
      item->OnClick = [this, handler](TObject* Sender) { (this->*handler)(Sender); };
    }
    PopupMenu1->Items()->Add(item);
  }

  SetActiveControl(ScrollBox1);

  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnCanResize = [this](TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize) {
    FormCanResize(Sender, NewWidth, NewHeight, Resize);
  };
  OnResize = [this](TObject* Sender) { FormResize(Sender); };
  SetKeyPreview(true);
  OnKeyDown = [this](TObject* Sender, std::uint16_t& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
}

TSpeedButton* TzxPrevForm::Button(TzxPrevBtnOption Option) const {
  const int i = static_cast<int>(Option);
  if (i < 0 || i >= kButtonCount) return nullptr;
  return this->*kButtons[i].Member;
}

// --- Binding -------------------------------------------------------------------------------

void TzxPrevForm::FormCreate(TObject* /*Sender*/) {
  for (const ButtonDesign& d : kButtons) (this->*d.Member)->SetEnabled(d.Rule == ButtonRule::Always);
  Image1->SetVisible(false);
  FPrev = nullptr;
  fgView = false;

  // A form derived from this one brings its own component.
  TCustomzxPrev* own = nullptr;
  for (int i = 0; i < ComponentCount() && own == nullptr; ++i) own = dynamic_cast<TCustomzxPrev*>(Components(i));
  if (own == nullptr) return;
  FPrev = own;
  own->SetFormName(Name());
  own->SetForm(this);
  own->PrepareDocument();
  ApplyFormSettings();
}

void TzxPrevForm::SetzxPrev(TCustomzxPrev* Value) {
  if (Value == nullptr) return;
  if (FPrev != nullptr && FPrev != Value) RemoveFreeNotification(FPrev);
  FPrev = Value;
  // A component that is not ours may go first: we must hear of it.
  FreeNotification(Value);
  Value->SetForm(this);
  if (!Visible()) ApplyFormSettings();
}

void TzxPrevForm::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent != nullptr && AComponent == FPrev) FPrev = nullptr;
}

void TzxPrevForm::ApplyFormSettings() {
  if (FPrev == nullptr) return;
  TCustomzxPrev& p = *FPrev;
  const TRect work = VisualScreen()->WorkAreaRect();
  if (p.Title().empty()) p.SetTitle(u"印刷プレビュー");
  SetCaption(p.Title());
  SetBorderIcons(p.FormBorderIcons());
  StatusBar->SetVisible(p.FormStatusBar());
  CoolBar1->SetVisible(p.FormIconBar());
  SetIcon(p.FormIcon());
  SetBorderStyle(p.FormBorderStyle());
  SetBounds(p.FormLeft(), p.FormTop(), p.FormWidth(), p.FormHeight());
  if (ScrollBox1->Color() == clBtnFace) ScrollBox1->SetColor(p.FormColor());
  switch (p.FormWindowState()) {
    case fwWorkArea:
      SetPosition(poDesigned);
      SetBounds(work.Left, work.Top, work.Width(), work.Height());
      break;
    case fwFullScreen:
      SetBorderStyle(bsSingle);
      SetBounds(0, 0, VisualScreen()->Width(), VisualScreen()->Height());
      break;
    case fwMinimized: SetWindowState(wsMinimized); break;
    case fwMaximized: SetWindowState(wsMaximized); break;
    case fwNormal: SetPosition(p.FormPosition()); break;
  }
  ArrangeButtons();
}

void TzxPrevForm::ArrangeButtons() {
  if (FPrev == nullptr) return;
  const TzxPrevBtnOptions options = FPrev->BtnOptions();
  for (int i = 0; i < kButtonCount; ++i) {
    const auto option = static_cast<TzxPrevBtnOption>(i);
    // Printer set-up re-records the pages, which a one-pass document cannot do.
    const bool shown = options.Contains(option) && (option != boPrinterSetBtn || FPrev->DrawType() != dtCont);
    Button(option)->SetVisible(shown);
  }
  const bool themed = ThemeServicesEnabled();
  int x = PrintBtn->Left();
  const int gap = 1;
  for (int i = 0; i < kButtonCount; ++i) {
    TSpeedButton* b = this->*kButtons[i].Member;
    if (!b->Visible()) continue;
    b->SetLeft(x);
    x = b->Left() + b->Width() + gap;
    // Themed buttons draw a wider frame; they overlap their right neighbour by 2 pixels. The
    // designed width is the base, so arranging again does not widen them further.
    if (themed) b->SetWidth(kButtons[i].Width + 3);
  }
}

void TzxPrevForm::EnableButtonsForPage(int Page, int Count) {
  for (const ButtonDesign& d : kButtons) {
    switch (d.Rule) {
      case ButtonRule::Page: SetButtonEnabled(this->*d.Member, Page > 0); break;
      case ButtonRule::NotFirst: SetButtonEnabled(this->*d.Member, Page > 1); break;
      case ButtonRule::NotLast: SetButtonEnabled(this->*d.Member, Page < Count); break;
      case ButtonRule::Never:
      case ButtonRule::Always: break;  // as FormCreate left them
    }
  }
}

void TzxPrevForm::SetButtonEnabled(TSpeedButton* Button, bool Enable) {
  if (ThemeServicesEnabled()) {
    if (Enable)
      Button->BringToFront();
    else
      Button->SendToBack();
  }
  Button->SetEnabled(Enable);
}

// --- Showing -------------------------------------------------------------------------------

void TzxPrevForm::Show() {
  if (FormStyle() == fsMDIChild) {
    TForm::Show();
    InitView();
    return;
  }
  TForm::Show();
}

int TzxPrevForm::ShowModal() {
  if (FormStyle() == fsMDIChild) return mrNone;
  return TForm::ShowModal();
}

void TzxPrevForm::CMShowingChanged() {
  ImageDragFlag = false;
  if (FPrev == nullptr) {
    TForm::CMShowingChanged();
    fgView = true;
    return;
  }
  const bool mdiChild = FormStyle() == fsMDIChild;
  TWinControl* dock = FPrev->FormParent();
  if (dock != nullptr && !mdiChild && Parent() != dock) {
    const bool wasShowing = Showing();
    SetParent(dock);
    SetAlign(alClient);
    // Docking into a hidden parent hides the window: that notification has done the work.
    if (Showing() != wasShowing) return;
  }
  TForm::CMShowingChanged();
  if (FPrev != nullptr && Showing() && !mdiChild) InitView();
}

void TzxPrevForm::WMSysCommand(TWMSysCommand& Message) {
  if (FPrev != nullptr && !FPrev->FormCanMove() && (Message.CmdType & 0xFFF0) == SC_MOVE) {
    Message.Result = 0;
    return;
  }
  TForm::WMSysCommand(Message);
}

void TzxPrevForm::FormShow(TObject* /*Sender*/) {
  if (FPrev != nullptr && FPrev->OnFormShow) FPrev->OnFormShow(this);
}

void TzxPrevForm::FormCanResize(TObject* /*Sender*/, int& NewWidth, int& NewHeight, bool& Resize) {
  NewWidth = std::max(NewWidth, 350);
  NewHeight = std::max(NewHeight, 350);
  if (FPrev == nullptr) return;
  Resize = FPrev->FormCanResize();
  if (!Resize) StatusBar->SetSizeGrip(false);
}

void TzxPrevForm::FormResize(TObject* /*Sender*/) {
  if (FPrev == nullptr || !fgView) return;
  switch (FPrev->ZoomType()) {
    case ztWholePage: PageWholeBtnClick(this); break;
    case ztPageWidth: PageWidthBtnClick(this); break;
    case ztOther:  // a zoomed picture keeps its size, but stays where the scroll bars reach it
      if (Image1->Visible()) KeepPageReachable(nullptr);
      break;
  }
}

void TzxPrevForm::FormConstrainedResize(TObject* /*Sender*/, int& /*MinWidth*/, int& /*MinHeight*/,
                                        int& /*MaxWidth*/, int& /*MaxHeight*/) {}

// --- Keys ----------------------------------------------------------------------------------

bool TzxPrevForm::PressButton(TSpeedButton* Button) {
  if (Button == nullptr || !Button->Visible() || !Button->Enabled()) return false;
  Button->Click();
  return true;
}

void TzxPrevForm::ScrollView(int DX, int DY) {
  TControlScrollBar& h = *ScrollBox1->HorzScrollBar();
  TControlScrollBar& v = *ScrollBox1->VertScrollBar();
  if (DX != 0) h.SetPosition(std::max(0, h.Position() + DX));
  if (DY != 0) v.SetPosition(std::max(0, v.Position() + DY));
}

void TzxPrevForm::FormKeyDown(TObject* /*Sender*/, std::uint16_t& Key, TShiftState Shift) {
  if (FPrev == nullptr || Shift.Contains(ssAlt)) return;
  const bool ctrl = Shift.Contains(ssCtrl);
  // One line is what a notch of the wheel scrolls (120 div 5); a page is the view less a line.
  const int line = 24;
  const int pageDown = std::max(line, ScrollBox1->ClientHeight() - line);
  bool done = false;
  switch (Key) {
    case VK_PRIOR: done = !ctrl && PressButton(PriorPageBtn); break;
    case VK_NEXT: done = !ctrl && PressButton(NextPageBtn); break;
    case VK_HOME:
      if (ctrl) {
        done = PressButton(FirstPageBtn);
      } else {
        ScrollView(0, -ScrollBox1->VertScrollBar()->Position());
        done = true;
      }
      break;
    case VK_END:
      if (ctrl) {
        done = PressButton(LastPageBtn);
      } else {
        ScrollView(0, ScrollBox1->VertScrollBar()->Range());
        done = true;
      }
      break;
    case VK_UP: ScrollView(0, ctrl ? -pageDown : -line); done = true; break;
    case VK_DOWN: ScrollView(0, ctrl ? pageDown : line); done = true; break;
    case VK_LEFT: ScrollView(-line, 0); done = true; break;
    case VK_RIGHT: ScrollView(line, 0); done = true; break;
    case VK_ADD:
    case VK_OEM_PLUS: done = ctrl && PressButton(ZoomUpBtn); break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: done = ctrl && PressButton(ZoomDownBtn); break;
    case 'P': done = ctrl && PressButton(PrintBtn); break;
    case VK_ESCAPE:
      // Docked into another form, the window is part of that form: Esc is not ours to take.
      if (Parent() == nullptr) {
        CloseBtnClick(this);
        done = true;
      }
      break;
    default: break;
  }
  if (done) Key = 0;
}

void TzxPrevForm::ScrollBoxWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled) {
  if (!Shift.Contains(ssCtrl)) {
    ScrollBox1MouseWheel(Sender, Shift, WheelDelta, MousePos, Handled);
    return;
  }
  Handled = true;
  // One zoom step per notch; a fine wheel gathers its small turns.
  WheelZoom += WheelDelta;
  while (WheelZoom >= 120) {
    WheelZoom -= 120;
    PressButton(ZoomUpBtn);
  }
  while (WheelZoom <= -120) {
    WheelZoom += 120;
    PressButton(ZoomDownBtn);
  }
}

#include "app/Harbor3Unit.h"

#include "app/Unit1.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Application.h"

TForm1* Form1 = nullptr;

namespace {

constexpr TColor CommandColumnColor = 13428454;  // RGB(230, 230, 204)
constexpr TColor BannerColor = 7237230;          // RGB(110, 110, 110)

TSpeedButton* CommandButton(TForm1* form, TWinControl* parent, const String& name, int top,
                            const String& caption) {
  auto* b = Create<TSpeedButton>(form);
  b->SetName(name);
  b->SetParent(parent);
  b->SetBounds(14, top, 150, 28);
  b->Font()->Assign(*form->Font());
  b->SetCaption(caption);
  return b;
}

// The posted check may run after the forms are gone (at the end of the message loop).
bool LauncherAlive() {
  if (Form1 == nullptr) return false;
  for (int i = 0; i < VisualScreen()->FormCount(); ++i)
    if (VisualScreen()->Forms(i) == Form1) return true;
  return false;
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"Form1");
  Font()->SetCharset(SHIFTJIS_CHARSET);
  Font()->SetHeight(-12);
  Font()->SetName(u"ＭＳ Ｐゴシック");
  SetCaption(u"パネルに各種フォームを表示");
  // The docked forms are laid out for this size: the window does not grow or shrink.
  SetBorderStyle(bsSingle);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetColor(clBtnFace);
  SetPosition(poMainFormCenter);
  SetClientWidth(917);
  SetClientHeight(575);

  Panel0 = Create<TPanel>(this);
  Panel0->SetName(u"Panel0");
  Panel0->SetParent(this);
  Panel0->SetBounds(0, 0, 177, 575);
  Panel0->SetAlign(alLeft);
  Panel0->SetBevelInner(bvRaised);
  Panel0->SetBevelOuter(bvLowered);
  Panel0->SetColor(CommandColumnColor);
  Panel0->Font()->Assign(*Font());

  SpeedButton01 = CommandButton(this, Panel0, u"SpeedButton01", 49, u"印刷プレビュー");
  SpeedButton02 = CommandButton(this, Panel0, u"SpeedButton02", 78, u"ワード操作フォームEx");
  SpeedButton03 = CommandButton(this, Panel0, u"SpeedButton03", 107, u"エクセル操作フォームEx");
  SpeedButton10 = CommandButton(this, Panel0, u"SpeedButton10", 136, u"終　了");
  SpeedButton01->OnClick = [this](TObject* Sender) { SpeedButton01Click(Sender); };
  SpeedButton10->OnClick = [this](TObject* Sender) { SpeedButton10Click(Sender); };
  // The Word and spreadsheet host forms are not part of this build: their commands stay in
  // the column, greyed, so the launcher looks as it will.
  SpeedButton02->SetEnabled(false);
  SpeedButton03->SetEnabled(false);

  PanelRight = Create<TPanel>(this);
  PanelRight->SetName(u"PanelRight");
  PanelRight->SetParent(this);
  PanelRight->SetBounds(177, 0, 740, 575);
  PanelRight->SetAlign(alClient);
  PanelRight->SetBevelOuter(bvNone);
  PanelRight->Font()->Assign(*Font());

  Panel1 = Create<TPanel>(this);
  Panel1->SetName(u"Panel1");
  Panel1->SetParent(PanelRight);
  Panel1->SetBounds(96, 74, 532, 71);
  Panel1->SetAnchors(TAnchors{akLeft, akTop, akRight});
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetColor(BannerColor);
  Panel1->Font()->SetCharset(SHIFTJIS_CHARSET);
  Panel1->Font()->SetColor(clWhite);
  Panel1->Font()->SetHeight(-16);
  Panel1->Font()->SetName(u"ＭＳ ゴシック");
  Panel1->SetCaption(u"印刷プレビュー制御コンポ関係サンプル");

  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  // The application is deactivated when its main window loses activation and none of its own
  // windows takes it over; which one took it is known only once the switch is over.
  OnDeactivate = [](TObject*) {
    PostCall([] {
      if (LauncherAlive() && VisualScreen()->ActiveForm() == nullptr) Form1->ApplicationEvents1Deactivate(Form1);
    });
  };
  OnMouseWheel = [this](TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled) {
    FormMouseWheel(Sender, Shift, WheelDelta, MousePos, Handled);
  };
}

void TForm1::FormShow(TObject*) {
  IsPrevShow = false;
  IsWordShow = false;
  IsExcelShow = false;
}

void TForm1::SpeedButton01Click(TObject*) {
  if (!IsPrevShow) {
    zxPrevForm2->SetParent(PanelRight);
    zxPrevForm2->SetWindowState(wsMaximized);
    zxPrevForm2->SetBorderStyle(bsNone);
    IsPrevShow = true;
  }
  // The preview window's own Show: a hidden window records the report in its OnShow first.
  zxPrevForm2->Show();
}

void TForm1::FormMouseWheel(TObject*, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled) {
  if (zxPrevForm2 == nullptr) return;
  TScrollBox* box = zxPrevForm2->ScrollBox1;
  if (box == nullptr || FindVCLWindow(MousePos) != box) return;
  // With Ctrl the wheel zooms the preview, as it does in the preview window itself.
  if (Shift.Contains(ssCtrl)) {
    zxPrevForm2->ScrollBoxWheel(box, Shift, WheelDelta, MousePos, Handled);
    return;
  }
  Handled = true;
  TControlScrollBar* bar = box->VertScrollBar();
  bar->SetPosition(bar->Position() - WheelDelta / 5);
}

void TForm1::SpeedButton10Click(TObject*) {
  Hide();
  // The Word and spreadsheet host forms are closed here, before the preview, once they exist.
  if (zxPrevForm2 != nullptr) zxPrevForm2->Close();
  Close();
}

void TForm1::ApplicationEvents1Deactivate(TObject*) {
  TForm* active = VisualScreen()->ActiveForm();
  ForeWnd = active != nullptr ? active->Handle() : nullptr;
  // Keeping the main window's caption drawn active while a docked foreign window has the focus
  // needs the window layer's non-client activation message; the frame here is the window
  // manager's, so nothing more is done.
}

String SampleFilePath(const String& exeName, const String& fileName) {
  const std::size_t slash = exeName.rfind(u'/');
  const String dir = slash == String::npos ? String() : exeName.substr(0, slash + 1);
  return dir + fileName;
}

namespace {

void CreateLauncherForms() {
  SetMainFormOnTaskBar(true);
  Application()->SetTitle(u"Lobby");
  CreateForm(Form1);
  CreateForm(zxPrevForm2);
  // The spreadsheet host form and then the Word host form are created here once they exist.
}

}  // namespace

void StartLauncher(int& argc, char** argv) {
  InitVisualApplication(argc, argv);
  CreateLauncherForms();
}

void StartLauncher() {
  InitVisualApplication();
  CreateLauncherForms();
}

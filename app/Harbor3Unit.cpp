#include "app/Harbor3Unit.h"

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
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
  SpeedButton02->OnClick = [this](TObject* Sender) { SpeedButton02Click(Sender); };
  SpeedButton03->OnClick = [this](TObject* Sender) { SpeedButton03Click(Sender); };
  SpeedButton10->OnClick = [this](TObject* Sender) { SpeedButton10Click(Sender); };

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
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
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

// The spreadsheet form keeps its application wrapper after it let the office go: connected
// is what counts.
bool TForm1::ExcelConnected() const {
  return zxExcelFormEx3->xlfExcelApp() != nullptr && zxExcelFormEx3->xlfExcelApp()->Connected();
}

void TForm1::SpeedButton02Click(TObject*) {
  if (!IsWordShow) {
    zxWordFormEx1->SetParent(PanelRight);
    zxWordFormEx1->SetBorderStyle(bsNone);
    zxWordFormEx1->btnClose->SetVisible(false);
    zxWordFormEx1->PanelRight->SetVisible(false);
    zxWordFormEx1->SetAlign(alClient);
    const String path = SampleFilePath(Application()->ExeName(), u"AWordTest.doc");
    IsWordShow = true;
    zxWordFormEx1->SetwdfFileFullPath(path);
  }
  zxWordFormEx1->Show();
  // The hooks follow the form on top; the spreadsheet form has none without its office.
  if (ExcelConnected()) zxExcelFormEx3->xlfStopHook(false);
  zxWordFormEx1->wdfStartHook();
  zxWordFormEx1->SetwdfDlgWordFocused(true);
}

void TForm1::SpeedButton03Click(TObject*) {
  if (!IsExcelShow) {
    zxExcelFormEx3->SetParent(PanelRight);
    zxExcelFormEx3->SetBorderStyle(bsNone);
    // The sample buttons in its right panel stay.
    zxExcelFormEx3->btnClose->SetVisible(false);
    zxExcelFormEx3->SetAlign(alClient);
    IsExcelShow = true;
    zxExcelFormEx3->SetxlfBookFullPath(SampleFilePath(Application()->ExeName(), u"AExcelTest.xls"));
  }
  zxExcelFormEx3->Show();
  if (zxWordFormEx1->wdfWordApp() != nullptr) zxWordFormEx1->wdfStopHook(false);
  zxExcelFormEx3->xlfStartHook();
  zxExcelFormEx3->xlfSetFocusExcel();
  zxExcelFormEx3->SetxlfDlgExcelFocused(true);
}

void TForm1::DropSaveQuestions() {
  TWordApplication* word = zxWordFormEx1->wdfWordApp();
  if (word != nullptr && word->Documents().Count() > 0 && zxWordFormEx1->wdfWordDoc() != nullptr)
    zxWordFormEx1->wdfWordDoc()->SetSaved(true);
  if (ExcelConnected()) zxExcelFormEx3->SetxlfBookSaved(true);
}

void TForm1::SpeedButton10Click(TObject*) {
  DropSaveQuestions();
  Hide();
  zxWordFormEx1->Close();
  zxExcelFormEx3->Close();
  zxPrevForm2->Close();
  Close();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  // Closing by the frame ends the application as the exit command does: a question here
  // could keep an office form open under a main window that goes all the same.
  DropSaveQuestions();
  zxWordFormEx1->Close();
  zxExcelFormEx3->Close();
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
  CreateForm(zxExcelFormEx3);
  CreateForm(zxWordFormEx1);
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

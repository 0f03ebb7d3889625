#pragma once
// The launcher: its main window, with the commands on the left and the panel on the right in
// which one component form at a time is shown, docked as a borderless child; and start-up.
#include "platform/vcl/forms/Buttons.h"
#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/Forms.h"

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* AOwner);
  String ClassName() const override { return u"TForm1"; }

  // As designed.
  TPanel* Panel0;
  TSpeedButton* SpeedButton01;  // 印刷プレビュー
  TSpeedButton* SpeedButton02;  // ワード操作フォームEx
  TSpeedButton* SpeedButton03;  // エクセル操作フォームEx
  TSpeedButton* SpeedButton10;  // 終　了
  TPanel* PanelRight;
  TPanel* Panel1;

  // Handlers.
  void FormShow(TObject* Sender);
  void FormMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void SpeedButton01Click(TObject* Sender);
  void SpeedButton02Click(TObject* Sender);
  void SpeedButton03Click(TObject* Sender);
  void SpeedButton10Click(TObject* Sender);
  // The application lost activation (another application, or a foreign window docked in our
  // panel, took it).
  void ApplicationEvents1Deactivate(TObject* Sender);

  // What the handlers keep, for those who watch the launcher (tests).
  bool PrevShown() const { return IsPrevShow; }
  bool WordShown() const { return IsWordShow; }
  bool ExcelShown() const { return IsExcelShow; }
  void* LastForeWindow() const { return ForeWnd; }

 private:
  bool ExcelConnected() const;
  // Marks the office forms' documents saved, so that closing them asks nothing.
  void DropSaveQuestions();

  bool IsPrevShow = false;
  bool IsWordShow = false;
  bool IsExcelShow = false;
  void* ForeWnd = nullptr;
};

extern TForm1* Form1;

// A sample file beside the running program: the directory part of exeName (up to and with its
// last separator) followed by fileName.
String SampleFilePath(const String& exeName, const String& fileName);

// Start-up up to the message loop: the application object, its title, then the forms, each
// owned by the application, the main window first.
void StartLauncher(int& argc, char** argv);
void StartLauncher();

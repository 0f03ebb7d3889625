#pragma once
// The common dialogs and message boxes as windows.
//
// Every dialog and message box passes one seam: a process-wide answerer that receives the
// dialog object, plays the user by setting its fields and returns whether it was confirmed.
// Without an answerer the real window opens. The answerer receives:
//   TPrintDialog, TOpenDialog, TSaveDialog   (Execute)
//   TPrinterSetupDialog                      (its Execute, see platform/vcl/Dialogs.h)
//   TDocumentPropertiesDialog                (a driver's settings dialog, DocumentPropertiesW)
//   TMessageBoxDialog                        (Application()->MessageBox; set Answer)
//   TPopupMenu                               (Popup; click an item to choose it)
#include <functional>
#include <vector>

#include "platform/base/Set.h"
#include "platform/spooler/DevMode.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Dialogs.h"

using TDialogAnswer = std::function<bool(TComponent& Dialog)>;
// Replaces the process-wide answerer; an empty function removes it.
void SetDialogAnswer(TDialogAnswer answer);

class TCommonDialog : public TComponent {
 public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  // Modal; true when confirmed. OnShow runs before the dialog appears, OnClose after it has
  // gone (also when the answer fails with an exception).
  bool Execute();
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

 protected:
  // The toolkit's window; true when confirmed, the fields then hold the user's choice.
  virtual bool ShowWindow() = 0;
  // After a confirmed answer, from the window or the answerer.
  virtual void Confirmed() {}
};

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = Set<TPrintDialogOption>;

// Chooses the printer (on the process-wide printer object), the pages and the copies. The
// page range can be chosen only with poPageNums, the selection only with poSelection; a
// confirmed dialog leaves the copies on the printer.
class TPrintDialog : public TCommonDialog {
 public:
  explicit TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  String ClassName() const override { return u"TPrintDialog"; }
  int Copies() const { return FCopies; }
  void SetCopies(int v) { FCopies = v; }
  bool Collate() const { return FCollate; }
  void SetCollate(bool v) { FCollate = v; }
  int FromPage() const { return FFromPage; }
  void SetFromPage(int v) { FFromPage = v; }
  int ToPage() const { return FToPage; }
  void SetToPage(int v) { FToPage = v; }
  int MinPage() const { return FMinPage; }
  void SetMinPage(int v) { FMinPage = v; }
  int MaxPage() const { return FMaxPage; }
  void SetMaxPage(int v) { FMaxPage = v; }
  TPrintDialogOptions Options() const { return FOptions; }
  void SetOptions(TPrintDialogOptions v) { FOptions = v; }
  TPrintRange PrintRange() const { return FPrintRange; }
  void SetPrintRange(TPrintRange v) { FPrintRange = v; }
  bool PrintToFile() const { return FPrintToFile; }
  void SetPrintToFile(bool v) { FPrintToFile = v; }

 protected:
  bool ShowWindow() override;
  void Confirmed() override;

 private:
  int FCopies = 0;
  bool FCollate = false;
  int FFromPage = 0, FToPage = 0, FMinPage = 0, FMaxPage = 0;
  TPrintDialogOptions FOptions;
  TPrintRange FPrintRange = prAllPages;
  bool FPrintToFile = false;
};

enum TOpenOption { ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
                   ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
                   ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
                   ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing,
                   ofDontAddToRecent, ofForceShowHidden };
using TOpenOptions = Set<TOpenOption>;

// Filter: "description|patterns|description|patterns...", patterns separated by ";"
// ("テキスト (*.txt)|*.txt|すべて (*.*)|*.*"); FilterIndex counts from 1. A name chosen without
// an extension gets DefaultExt.
class TOpenDialog : public TCommonDialog {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  String ClassName() const override { return u"TOpenDialog"; }
  String Filter() const { return FFilter; }
  void SetFilter(const String& v) { FFilter = v; }
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int v) { FFilterIndex = v; }
  String FileName() const { return FFileName; }
  void SetFileName(const String& v) { FFileName = v; }
  String InitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& v) { FInitialDir = v; }
  String DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& v) { FDefaultExt = v; }
  String Title() const { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions v) { FOptions = v; }

 protected:
  bool ShowWindow() override;
  void Confirmed() override;
  virtual bool Saving() const { return false; }

 private:
  String FFilter, FFileName, FInitialDir, FDefaultExt, FTitle;
  int FFilterIndex = 1;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  String ClassName() const override { return u"TSaveDialog"; }

 protected:
  bool Saving() const override { return true; }
};

// A message box as the answerer sees it. Answer starts as the default button's (the second
// with MB_DEFBUTTON2); an answer of false stands for closing the box (Cancel, else No, else OK).
class TMessageBoxDialog : public TComponent {
 public:
  TMessageBoxDialog(const String& text, const String& caption, unsigned flags);
  String ClassName() const override { return u"TMessageBoxDialog"; }
  String Text() const { return FText; }
  String Caption() const { return FCaption; }
  unsigned Flags() const { return FFlags; }
  int Answer() const { return FAnswer; }
  void SetAnswer(int v) { FAnswer = v; }
  // The box's buttons in order (IDOK_ANSWER, IDCANCEL_ANSWER, IDYES, IDNO).
  std::vector<int> Buttons() const;
  // The answer when the box is closed without a button.
  int EscapeAnswer() const;

 private:
  String FText, FCaption;
  unsigned FFlags;
  int FAnswer;
};

// A printer driver's settings dialog on one device-mode block (paper, bin, orientation,
// copies); the answerer edits DevMode() in place.
class TDocumentPropertiesDialog : public TComponent {
 public:
  TDocumentPropertiesDialog(const String& device, DEVMODEW* devMode)
      : TComponent(nullptr), FDevice(device), FDevMode(devMode) {}
  String ClassName() const override { return u"TDocumentPropertiesDialog"; }
  String Device() const { return FDevice; }
  DEVMODEW* DevMode() const { return FDevMode; }

 private:
  String FDevice;
  DEVMODEW* FDevMode;
};

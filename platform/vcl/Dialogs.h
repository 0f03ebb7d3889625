#pragma once
// Common dialogs the non-visual layer opens. Until the visual layer is linked they have no
// window: a process-wide answerer plays the user (tests install one; the visual layer installs
// the real dialog). With no answerer installed a dialog cannot be shown and Execute is false.
#include <functional>

#include "platform/vcl/Component.h"

// The printer set-up dialog: pick a printer and its settings on the process-wide printer
// object. A confirmed dialog leaves the choice there (PrinterIndex, GetPrinter).
class TPrinterSetupDialog : public TComponent {
 public:
  explicit TPrinterSetupDialog(TComponent* AOwner) : TComponent(AOwner) {}
  String ClassName() const override { return u"TPrinterSetupDialog"; }

  // Modal. OnShow runs before the user sees the dialog and OnClose after it has gone (also when
  // the answer fails with an exception), both with the dialog as Sender. True when confirmed.
  bool Execute();

  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
};

using TPrinterSetupAnswer = std::function<bool(TPrinterSetupDialog& dialog)>;
// Replaces the process-wide answerer; an empty function removes it.
void SetPrinterSetupAnswer(TPrinterSetupAnswer answer);

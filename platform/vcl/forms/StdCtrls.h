#pragma once
// The push button.
#include "platform/vcl/forms/Controls.h"

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  String ClassName() const override { return u"TButton"; }
  // A button with a modal result ends the modal showing of its form with that result.
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int v) { FModalResult = v; }
  bool Default() const { return FDefault; }
  void SetDefault(bool v);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool v) { FCancel = v; }
  void Click() override;

 protected:
  void CaptionChanged() override;

 private:
  int FModalResult = 0;
  bool FDefault = false, FCancel = false;
};

#include "platform/vcl/Dialogs.h"

namespace {

TPrinterSetupAnswer& PrinterSetupAnswer() {
  static TPrinterSetupAnswer answer;
  return answer;
}

}  // namespace

void SetPrinterSetupAnswer(TPrinterSetupAnswer answer) { PrinterSetupAnswer() = std::move(answer); }

bool TPrinterSetupDialog::Execute() {
  // A copy: the answer may install another answerer while it runs.
  const TPrinterSetupAnswer answer = PrinterSetupAnswer();
  if (!answer) return false;
  if (OnShow) OnShow(this);
  bool confirmed = false;
  try {
    confirmed = answer(*this);
  } catch (...) {
    if (OnClose) OnClose(this);
    throw;
  }
  if (OnClose) OnClose(this);
  return confirmed;
}

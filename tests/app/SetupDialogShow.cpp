// Opens the printer set-up dialog of a TzxSetPrinter as a real window, for the X server test
// to look at and close. The printers are the ones HARBOR_VIRTUAL_PRINTERS describes.
//
// Prints "confirmed" or "cancelled" once the dialog has gone and ends with status 0; status 1
// when the dialog could not be shown (no printers, an error), 2 for a wrong call.
#include <cstdio>
#include <cstdlib>

#include "platform/base/Exceptions.h"
#include "platform/vcl/forms/Forms.h"
#include "printer/zxSetPrinter.h"

int main(int argc, char** argv) {
  const char* printers = std::getenv("HARBOR_VIRTUAL_PRINTERS");
  if (argc != 1 || printers == nullptr || *printers == '\0') {
    std::fprintf(stderr, "usage: HARBOR_VIRTUAL_PRINTERS=FILE %s\n", argv[0]);
    return 2;
  }
  int status = 1;
  try {
    InitVisualApplication(argc, argv);
    {
      TComponent owner(nullptr);
      TzxSetPrinter* setPrinter = Create<TzxSetPrinter>(&owner);
      bool shown = false;
      setPrinter->OnSetupDialogShow = [&](TObject*) { shown = true; };
      if (setPrinter->PrintersCount() == 0) {
        std::fprintf(stderr, "setup-dialog-show: no printers in %s\n", printers);
      } else {
        const bool confirmed = setPrinter->ShowSetupDialog();
        if (shown) {
          std::printf("%s\n", confirmed ? "confirmed" : "cancelled");
          status = 0;
        } else {
          std::fprintf(stderr, "setup-dialog-show: the dialog was not shown\n");
        }
      }
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "setup-dialog-show: %s\n", StringToUtf8(e.Message()).c_str());
    status = 1;
  }
  std::fflush(stdout);
  DoneVisualApplication();
  return status;
}

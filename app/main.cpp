// The launcher: start-up, then the message loop until the main window closes.
#include <cstdio>
#include <exception>

#include "app/Harbor3Unit.h"
#include "platform/base/Exceptions.h"

int main(int argc, char** argv) {
  try {
    StartLauncher(argc, argv);
    RunApplication();
  } catch (const Exception& e) {
    std::fprintf(stderr, "harbor3: %s\n", StringToUtf8(e.Message()).c_str());
    DoneVisualApplication();
    return 1;
  }
  DoneVisualApplication();
  return 0;
}

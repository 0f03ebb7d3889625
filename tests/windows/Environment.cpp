// One toolkit application for the whole test program, on the offscreen platform by default.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <cstdlib>

#include "platform/vcl/forms/Forms.h"

namespace {

// The offscreen platform says so whenever a window asks for what it cannot do (stacking,
// size hints); everything else goes through.
QtMessageHandler gDefaultHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  if (gDefaultHandler) gDefaultHandler(type, context, message);
}

class VisualEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Our windows are then no X windows: the layer asks no X server either.
    unsetenv("DISPLAY");
    setenv("HARBOR_PRINTER_BACKEND", "none", 0);
    gDefaultHandler = qInstallMessageHandler(QuietHandler);
    InitVisualApplication();
  }
  void TearDown() override { DoneVisualApplication(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new VisualEnvironment);

}  // namespace

// On a real X display the toolkit's accessibility bridge keeps a D-Bus buffer to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

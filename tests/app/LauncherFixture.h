#pragma once
// The launcher as the program starts it, on Qt's offscreen platform, with the printers each test
// asks for: none, or the demo printer the run script falls back on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Harbor3Unit.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "platform/vcl/Printers.h"

namespace app_test {

enum class TPrinters { None, Demo };

inline void UsePrinters(TPrinters printers, const std::string& description = HARBOR_DEMO_PRINTERS) {
  if (printers == TPrinters::None) {
    setenv("HARBOR_PRINTER_BACKEND", "none", 1);
    unsetenv("HARBOR_VIRTUAL_PRINTERS");
  } else {
    setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
    setenv("HARBOR_VIRTUAL_PRINTERS", description.c_str(), 1);
  }
  ResetPrinterForTests();
}

// Lets the toolkit deliver what the last step queued (layout, paint, posted calls).
inline void Settle() {
  for (int i = 0; i < 5; ++i) Application()->ProcessMessages();
}

// A press and release of the left button in the middle of the control, through the toolkit:
// what a handler raises goes to the default error report, as on a user's click.
inline void ClickWithTheMouse(TControl* c) {
  QWidget* w = c->Widget();
  const QPointF at = QPointF(w->rect().center());
  const QPointF global = QPointF(w->mapToGlobal(w->rect().center()));
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
  Settle();
}

// The application and its forms gone, and the unit pointers with them.
inline void EndLauncher() {
  DoneVisualApplication();
  Form1 = nullptr;
  zxPrevForm2 = nullptr;
  zxExcelFormEx3 = nullptr;
  zxWordFormEx1 = nullptr;
}

class LauncherTest : public ::testing::Test {
 protected:
  explicit LauncherTest(TPrinters printers = TPrinters::None) : FPrinters(printers) {}

  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    UsePrinters(FPrinters, PrintersFile());
    StartLauncher();
    // What the message loop does first.
    Form1->Show();
    Settle();
  }
  void TearDown() override {
    EndLauncher();
    ResetPrinterForTests();
  }

  // The description of the demo printer the tests use.
  virtual std::string PrintersFile() { return HARBOR_DEMO_PRINTERS; }

  static void PressPreview() {
    Form1->SpeedButton01->Click();
    Settle();
  }

 private:
  TPrinters FPrinters;
};

}  // namespace app_test

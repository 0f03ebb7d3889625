/*
 * Gives widget tests an owner for their controls, a timed event pump and a pixel grab, and
 * printing tests a throwaway printer description. Controls made through Make belong to Owner,
 * which TearDown frees after clearing the dialog answer. PrinterFile works through process-wide
 * environment variables and resets the printer when it is built and destroyed, so two of them must
 * not overlap.
 */
#pragma once
// The visual layer's tests run on the offscreen platform unless the environment names another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/vcl/Printers.h"
#include "platform/vcl/forms/Dialogs.h"
#include "platform/vcl/forms/Forms.h"

namespace forms_test {

class FormsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetDialogAnswer(nullptr);
    Owner.reset();
  }
  // Forms and controls of one test; freed after it.
  template <class T>
  T* Make() {
    return Create<T>(Owner.get());
  }
  // Lets queued work and painting run.
  static void Pump(int ms = 30) {
    // The condition never holds, so the time limit alone ends the wait.
    ProcessMessagesUntil([] { return false; }, ms);
  }
  static QImage Grab(TControl* c) { return c->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
};

// Virtual printers described in a file of the test's own.
class PrinterFile {
 public:
  explicit PrinterFile(const std::string& description) {
    char pattern[] = "/tmp/forms-printers-XXXXXX";
    FFolder = mkdtemp(pattern);
    const std::filesystem::path file = FFolder / "printers.txt";
    // The unnamed stream closes at the end of this statement, so the description is on disk before
    // the printer reset below.
    std::ofstream(file) << description;
    setenv("HARBOR_PRINTER_BACKEND", "virtual", 1);
    setenv("HARBOR_VIRTUAL_PRINTERS", file.c_str(), 1);
    ResetPrinterForTests();
  }
  ~PrinterFile() {
    setenv("HARBOR_PRINTER_BACKEND", "none", 1);
    unsetenv("HARBOR_VIRTUAL_PRINTERS");
    ResetPrinterForTests();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(FFolder, ec);
  }

 private:
  std::filesystem::path FFolder;
};

inline std::string TwoPrinters() {
  return "[printer]\n"
         "name = Front\n"
         "default = yes\n"
         "dpi = 300 300\n"
         "devmode-size = 300\n"
         "paper = 9 \"A4\" 2480 3508 50 50 50 50\n"
         "paper = 13 \"B5\" 2150 3035 50 50 50 50\n"
         "bin = 7 \"Auto\"\n"
         "bin = 4 \"Manual\"\n"
         "[printer]\n"
         "name = Back\n"
         "default = no\n"
         "dpi = 600 600\n"
         "devmode-size = 300\n"
         "paper = 9 \"A4\" 4960 7016 100 100 100 100\n"
         "bin = 7 \"Auto\"\n";
}

}  // namespace forms_test

// One toolkit application on the real X server the test script started, with the platform's
// printers from the print system (the private scheduler of scripts/test).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/forms/Forms.h"

namespace {

class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    InitVisualApplication();
  }
  void TearDown() override { DoneVisualApplication(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

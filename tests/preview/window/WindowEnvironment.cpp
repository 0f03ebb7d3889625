// One toolkit application for the whole test program, on the offscreen platform unless the
// environment names another.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/forms/Forms.h"

namespace {

class VisualEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("HARBOR_PRINTER_BACKEND", "none", 0);
    InitVisualApplication();
  }
  void TearDown() override { DoneVisualApplication(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new VisualEnvironment);

}  // namespace

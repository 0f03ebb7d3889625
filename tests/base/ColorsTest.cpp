/*
 * Checks that ColorToRGB resolves system colour constants to fixed scheme values and leaves plain
 * constants as their own channels, and that GetRValue and GetBValue undo what RGB packs.
 */
#include "platform/base/Colors.h"

#include <gtest/gtest.h>

TEST(Colors, SystemColoursResolveThroughTheScheme) {
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(240, 240, 240));
  EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
  EXPECT_EQ(ColorToRGB(clWindowText), RGB(0, 0, 0));
  EXPECT_EQ(ColorToRGB(clHighlight), RGB(0, 120, 215));
}

TEST(Colors, PlainColoursAreBgrValues) {
  EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
  EXPECT_EQ(ColorToRGB(clBlue), RGB(0, 0, 255));
  EXPECT_EQ(ColorToRGB(clSilver), RGB(192, 192, 192));
  EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
  EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

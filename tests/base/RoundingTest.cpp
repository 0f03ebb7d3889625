/*
 * Pins down how the rounding helpers treat ties, signs, fractions and out-of-range input, using
 * tables of literal arguments and expected results.
 */
#include "platform/base/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// A tie separates the two functions: 2.5 gives 3 from Roundoff but 2 from Round, while 3.5 gives 4
// from both.
TEST(Rounding, RoundoffGoesHalfAwayFromZeroRoundGoesToEven) {
  struct Case {
    double x;
    int roundoff;
    std::int64_t round;
  } cases[] = {
      {2.5, 3, 2},   {-2.5, -3, -2}, {3.5, 4, 4},    {0.5, 1, 0},  {-0.5, -1, 0},
      {1.4999, 1, 1}, {37.041666666666664, 37, 37}, {2099.73, 2100, 2100}, {-7.5, -8, -8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Roundoff(c.x), c.roundoff) << c.x;
    EXPECT_EQ(Round(c.x), c.round) << c.x;
  }
}

TEST(Rounding, TruncCeilFloorOnPageGeometry) {
  // 5952 px at 720 dpi is 2099.73 page units: the sheet is truncated, a strip's offset is ceiled.
  EXPECT_EQ(Trunc(5952 * 254.0 / 720), 2099);
  // 85 * 254 / 720 is 29.986, so Ceil gives 30 where Trunc gives 29.
  EXPECT_EQ(Ceil(85 * 254.0 / 720), 30);
  EXPECT_EQ(Trunc(85 * 254.0 / 720), 29);
  EXPECT_EQ(Trunc(-2.7), -2);
  EXPECT_EQ(Ceil(-2.7), -2);
  EXPECT_EQ(Floor(-2.2), -3);
  EXPECT_EQ(Ceil(3.0), 3);
}

TEST(Rounding, OddArgumentsSaturateInsteadOfOverflowing) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Roundoff(std::nan("")), 0);
  EXPECT_EQ(Roundoff(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(Ceil(-inf), std::numeric_limits<int>::min());
  EXPECT_EQ(Trunc(inf), std::numeric_limits<std::int64_t>::max());
}

// 5 * 1 / 2 is 2.5 and becomes 3. A zero divisor gives -1, and so does 0x40000000 * 4, whose
// result does not fit an int.
TEST(Rounding, MulDivRoundsHalfAwayAndReportsFailureAsMinusOne) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {2099, 5952, 2099, 5952}, {10, 3, 4, 8},   {-10, 3, 4, -8},  {10, -3, 4, -8},
      {10, 3, -4, -8},          {5, 1, 2, 3},    {-5, 1, 2, -3},   {7, 1, 0, -1},
      {0x40000000, 4, 1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
  }
  // MetaW-style: view width 2099 page units on a 4960 px / 210 mm device.
  EXPECT_EQ(MulDiv(2099 * 10, 4960, 210 * 100), 4958);
}

// Integer helpers: C truncation, no traps on division by zero or INT_MIN / -1, wrapping and saturation.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "common/checked_math.h"

namespace {

// Quotients truncate toward zero and remainders take the dividend's sign, so -7 / 2 gives -3 with
// remainder -1. Division by zero gives 0 and 0, and INT_MIN / -1 saturates to INT_MAX with
// remainder 0.
TEST(CheckedMathTest, DivisionAndRemainder) {
  struct Case {
    int32_t a, b, quotient, remainder;
  } cases[] = {
      {7, 2, 3, 1},          {-7, 2, -3, -1},       {7, -2, -3, 1},  {-7, -2, 3, -1},
      {5, 0, 0, 0},          {INT_MIN, -1, INT_MAX, 0},            {INT_MIN, 1, INT_MIN, 0},
      {INT_MAX, -1, -INT_MAX, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckedDiv(c.a, c.b), c.quotient) << c.a << " / " << c.b;
    EXPECT_EQ(CheckedMod(c.a, c.b), c.remainder) << c.a << " % " << c.b;
  }
  EXPECT_EQ(CheckedDiv64(INT64_MIN, -1), INT64_MAX);
  EXPECT_EQ(CheckedMod64(INT64_MIN, -1), 0);
  EXPECT_EQ(CheckedDiv64(-9, 4), -2);
  EXPECT_EQ(CheckedMod64(-9, 4), -1);
  EXPECT_EQ(CheckedDiv64(1, 0), 0);
}

TEST(CheckedMathTest, WrapAndSaturate) {
  EXPECT_EQ(WrapAdd(INT_MAX, 1), INT_MIN);
  // 65536 * 65536 = 2^32, whose low 32 bits are all zero.
  EXPECT_EQ(WrapMul(65536, 65536), 0);
  EXPECT_EQ(WrapMul(-3, 7), -21);
  // SaturateToInt clamps an int64 to the int range, and ClampInt64 clamps to the bounds it is
  // given.
  EXPECT_EQ(SaturateToInt(int64_t{INT_MAX} + 5), INT_MAX);
  EXPECT_EQ(SaturateToInt(int64_t{INT_MIN} - 5), INT_MIN);
  EXPECT_EQ(SaturateToInt(-12), -12);
  EXPECT_EQ(ClampInt64(5, 0, 3), 3);
  EXPECT_EQ(ClampInt64(-5, 0, 3), 0);
}

}  // namespace

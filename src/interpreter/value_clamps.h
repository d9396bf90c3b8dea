#pragma once
// The two clamps of stored variable values.
#include <cstdint>

#include "common/checked_math.h"

inline constexpr int32_t kVariableValueLimit = 2000000000;
inline constexpr int32_t kSixDigitLimit = 999999;

// A 64-bit result clamped to -2000000000 ... 2000000000.
constexpr int32_t ClampVariableValue(int64_t value) {
  if (value > kVariableValueLimit) return kVariableValueLimit;
  if (value < -kVariableValueLimit) return -kVariableValueLimit;
  return static_cast<int32_t>(value);
}

// The value clamped to -999999 ... 999999 when the flag is set, else unchanged.
constexpr int32_t ClampSixDigits(bool flag, int32_t value) {
  if (!flag) return value;
  if (value > kSixDigitLimit) return kSixDigitLimit;
  if (value < -kSixDigitLimit) return -kSixDigitLimit;
  return value;
}

// The integer assignment kinds shared by the commands that store a value into a variable (=, +=, -=, *=,
// /=, %=, max, min, absolute value). A divisor of 0 counts as 1. Sets *stored and returns true, or returns
// false for the kinds that store nothing.
inline bool IntegerAssignment(int32_t kind, int32_t current, int32_t value, int32_t* stored) {
  const int32_t divisor = value == 0 ? 1 : value;
  switch (kind) {
    case 0: *stored = value; return true;
    case 1: *stored = ClampVariableValue(int64_t{current} + value); return true;
    case 2: *stored = ClampVariableValue(int64_t{current} - value); return true;
    case 3: *stored = ClampVariableValue(int64_t{current} * value); return true;
    case 4: *stored = CheckedDiv(current, divisor); return true;
    case 5: *stored = CheckedMod(current, divisor); return true;
    case 6: *stored = current > value ? current : value; return true;
    case 7: *stored = current < value ? current : value; return true;
    case 8: *stored = SaturateToInt(value < 0 ? -int64_t{value} : int64_t{value}); return true;
    default: return false;
  }
}

#pragma once
// The two clamps of stored variable values.
#include <cstdint>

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

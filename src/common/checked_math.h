#pragma once
// Integer arithmetic that never traps: C truncation toward zero, 64-bit intermediates, checked division.
#include <cstdint>
#include <limits>

// a / b truncated toward zero; 0 when b is 0; INT_MIN / -1 gives INT_MIN's negation clamped to INT_MAX.
constexpr int32_t CheckedDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (a == std::numeric_limits<int32_t>::min() && b == -1) return std::numeric_limits<int32_t>::max();
  return a / b;
}
// a % b with C's sign rule; 0 when b is 0 or the division would overflow.
constexpr int32_t CheckedMod(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
constexpr int64_t CheckedDiv64(int64_t a, int64_t b) {
  if (b == 0) return 0;
  if (a == std::numeric_limits<int64_t>::min() && b == -1) return std::numeric_limits<int64_t>::max();
  return a / b;
}
constexpr int64_t CheckedMod64(int64_t a, int64_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
// Saturates a 64-bit value to the int range.
constexpr int32_t SaturateToInt(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
constexpr int64_t ClampInt64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Wraps like a 32-bit two's-complement addition, without undefined behaviour.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

#pragma once
// Variable IDs: every value an event command reads or writes is named by one signed 32-bit number.
// The constants are the first ID of each range.
#include <cstdint>
#include <limits>

struct IdRange {
  static constexpr int32_t Literal = 0;                  // below 1000000: the number itself
  static constexpr int32_t MapEventSelf = 1000000;       // to 1500000
  static constexpr int32_t ThisEventSelf = 1100000;      // to 1200000, rebased by the interpreter
  static constexpr int32_t OldCommonSelf = 1500000;      // to 1600000, refused
  static constexpr int32_t ThisCommonSelf = 1600000;     // to 1700000, rebased by the interpreter
  static constexpr int32_t NormalVariable = 2000000;     // to 2100000
  static constexpr int32_t SpareVariable = 2100000;      // to 3000000
  static constexpr int32_t StringVariable = 3000000;     // to 4000000
  static constexpr int32_t Random = 8000000;             // to 9000000
  static constexpr int32_t SystemVariable = 9000000;     // to 9100000
  static constexpr int32_t EventPosition = 9100000;      // to 9180000
  static constexpr int32_t HeroPosition = 9180000;       // to 9190000
  static constexpr int32_t ThisEventPosition = 9190000;  // to 9200000, rebased by the interpreter
  static constexpr int32_t SystemString = 9900000;       // to 10000000
  static constexpr int32_t CommonSelf = 15000000;        // to 16000000
  static constexpr int32_t UserDb = 1000000000;          // to 1100000000
  static constexpr int32_t VariableDb = 1100000000;      // to 1200000000
  static constexpr int32_t SystemDb = 1300000000;        // to 1400000000
  // Call targets of the call and reserve commands.
  static constexpr int32_t CommonEventCall = 500000;
  static constexpr int32_t RelativeCommonEventCall = 600000;
};

// An ID computed in 64 bits from parts read out of texts or operands. A result outside the 32-bit range
// names no place: it becomes an ID that lies in no range (reads give the neutral value, writes are refused).
constexpr int32_t VariableIdFrom64(int64_t id) {
  if (id > std::numeric_limits<int32_t>::max() || id < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(id);
}

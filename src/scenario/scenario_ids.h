#pragma once
// Game values the scenario scripts read and write, by variable ID.
#include <cstdint>
#include <optional>

namespace scenario_ids {

inline constexpr int32_t ParsedFiles = 2800000;
inline constexpr int32_t TotalFiles = 2800001;
inline constexpr int32_t QueuedStacks = 2800002;
inline constexpr int32_t ChosenChoice = 2800003;
inline constexpr int32_t Today = 2100000;
inline constexpr int32_t DateFirst = 2100005;
inline constexpr int32_t DateSecond = 2100002;
inline constexpr int32_t DateThird = 2100003;
inline constexpr int32_t AlternativeChoiceText = 2100006;

// Variable-database types.
inline constexpr int32_t CharaType = 0;
inline constexpr int32_t ParameterType = 2;
inline constexpr int32_t EventRecordType = 17;
inline constexpr int32_t PlaceType = 20;

// The variable ID of a cell of the variable database; nothing when data or content lie outside what an ID
// can address (data 0-9999, content 0-99).
inline std::optional<int32_t> VariableDbCell(int32_t type, int64_t data, int64_t content) {
  if (type < 0 || type > 99 || data < 0 || data > 9999 || content < 0 || content > 99) return std::nullopt;
  return static_cast<int32_t>(1100000000 + type * 1000000 + data * 100 + content);
}

}  // namespace scenario_ids

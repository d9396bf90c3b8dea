// System variables and system strings: the hooks through which the variable store reaches the system
// state and the live sources. Only the message tag number (index 0), which the message text expansion
// writes, is served here; the input module brings the whole table.
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"

void VariableStore::SetSystemVariable(int32_t index, int32_t value) {
  if (index == 0 && systemState) systemState->messageTagNumber = value;
}

int32_t VariableStore::GetSystemVariable(int32_t index) {
  if (index == 0 && systemState) return systemState->messageTagNumber;
  return -1;
}

void VariableStore::SetSystemString(int32_t, const std::string&) {}

std::string VariableStore::GetSystemString(int32_t) { return std::string(); }

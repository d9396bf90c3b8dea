#pragma once
// The variable store: turns a variable ID into a place (self variables, normal and spare variables,
// string variables, common-event self variables, system values, character positions, random numbers,
// database cells) and reads or writes it.
#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/id_range.h"

class Database;
struct SystemState;

class VariableStore {
 public:
  // Linked to MainInterpreter, and cleared.
  VariableStore();
  VariableStore(const VariableStore&) = default;
  VariableStore& operator=(const VariableStore&) = default;
  VariableStore(VariableStore&&) noexcept = default;
  VariableStore& operator=(VariableStore&&) noexcept = default;

  // The system state whose fields hold most system variables (MainInterpreter, or a save slot's own).
  SystemState* systemState = nullptr;
  // A one-shot map id for map-event self variables; -1: the current map. Every access takes it and sets
  // it back to -1.
  int32_t mapOverride = -1;
  // [map][event][slot 0-9]
  std::vector<std::vector<std::vector<int32_t>>> selfVariables;
  // [set 0-9][index 0-99999]; set 0 holds the normal variables.
  std::vector<std::vector<int32_t>> variables;
  // [index 0-999999]
  std::vector<std::string> strings;
  // [common event][slot 0-99]; entries 5-9 are never used.
  std::vector<std::vector<int32_t>> commonSelfInts;
  // [common event][slot - 5] for slots 5-9.
  std::vector<std::vector<std::string>> commonSelfStrings;

  // db stands in for VariableDb when given (the save-variable commands pass a save slot's database).
  int32_t GetInt(int32_t id, Database* db = nullptr);
  void SetInt(int32_t id, int32_t value, Database* db = nullptr);
  std::string GetString(int32_t id, Database* db = nullptr);
  void SetString(int32_t id, const std::string& text, Database* db = nullptr);

  // Empties every list; mapOverride -1.
  void Clear();

  // The store's save section on SaveCursor. WriteState cuts a string longer than a save can hold
  // (MaxSavedStringLength) after its last whole character that fits, and gives the number of strings it
  // cut. ReadState leaves the store as it was when the section is damaged or short; it hands the random
  // state to NextRandom only when restoreSeed is true and the whole section was read.
  int32_t WriteState() const;
  bool ReadState(bool restoreSeed);

  // System variables (id % 1000000) and system strings (id % 100000).
  void SetSystemVariable(int32_t index, int32_t value);
  int32_t GetSystemVariable(int32_t index);
  void SetSystemString(int32_t index, const std::string& text);
  std::string GetSystemString(int32_t index);

  // Normal variable index (0-99999) of set 0, without the ID decoding: the hot path of the interpreter.
  int32_t NormalVariable(int32_t index) const {
    if (variables.empty() || static_cast<size_t>(index) >= variables[0].size()) return 0;
    return variables[0][static_cast<size_t>(index)];
  }

 private:
  int32_t TakeMapId();
};

// The game's variables.
extern VariableStore Variables;

// The game's own random generator. Mode 0 steps and returns the new state, mode 1 returns the state, mode 2
// sets it to value. The first call of the process, whatever its mode, seeds the state from the system's
// tick count.
uint32_t NextRandom(int32_t mode, uint32_t value = 0);
// Whether the generator was seeded yet, and its state (for tests and the replay log).
extern uint32_t RandomState;
extern bool RandomSeeded;

// The longest string variable a save can carry: its 16-bit length counts a terminating NUL.
constexpr size_t MaxSavedStringLength = 32766;

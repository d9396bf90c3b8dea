#include "save/save_commands.h"

#include <cstdint>
#include <string>

#include "interpreter/event_interpreter.h"
#include "interpreter/interpreter_messages.h"
#include "save/save_slots.h"

namespace {

enum SaveOperation : int32_t { kSaveGame = 0, kLoadGame = 1, kStartReplay = 2 };

// Operand 2 names a slot number, or a string variable holding a file name (slot 0).
void SlotOperand(EventInterpreter& in, const char* defaultBase, int32_t& slot, std::string& baseName) {
  const std::string named = in.GetString(in.Arg(2));
  if (named == kNoStringText) {
    slot = in.GetValue(in.Arg(2));
    baseName = defaultBase;
  } else {
    slot = 0;
    baseName = named;
  }
}

// The slot, the file and the variable ID of commands 221 and 222: the ID is operand 3, or the value of the
// variable it names.
struct SavedVariable {
  int32_t slot = 0;
  std::string baseName;
  int32_t id = 0;
};
SavedVariable SavedVariableOperands(EventInterpreter& in) {
  SavedVariable v;
  SlotOperand(in, "", v.slot, v.baseName);
  v.id = in.ArgCount() >= 5 && (in.Arg(4) & 1) ? in.GetValue(in.Arg(3)) : in.Arg(3);
  return v;
}

bool NamesString(EventInterpreter& in, int32_t id) { return in.GetString(id) != kNoStringText; }

}  // namespace

bool SaveLoadCommand(EventInterpreter& in) {
  int32_t slot = 0;
  std::string baseName;
  SlotOperand(in, kDefaultSaveBaseName, slot, baseName);
  switch (in.Arg(1)) {
    case kSaveGame:
      SaveSlots.Save(slot, true, baseName);
      break;
    case kLoadGame:
      // The live game is replaced after the interpreters of this frame have returned.
      if (SaveSlots.RequestLoadIntoGame(slot, baseName)) GameLoadedFlag = 1;
      break;
    case kStartReplay:
      if (SaveSlots.Load(slot, false, true, baseName)) GameLoadedFlag = 1;
      break;
    default:
      break;
  }
  return true;
}

bool ReadSavedVariableCommand(EventInterpreter& in) {
  const SavedVariable v = SavedVariableOperands(in);
  if (NamesString(in, in.Arg(1)))
    in.SetString(in.Arg(1), SaveSlots.ReadSlotString(v.slot, v.id, v.baseName));
  else
    in.SetVariable(in.Arg(1), SaveSlots.ReadSlotVariable(v.slot, v.id, v.baseName));
  return true;
}

bool WriteSavedVariableCommand(EventInterpreter& in) {
  const SavedVariable v = SavedVariableOperands(in);
  const std::string text = in.GetString(in.Arg(1));
  if (text != kNoStringText)
    SaveSlots.WriteSlotString(v.slot, v.id, text, v.baseName);
  else
    SaveSlots.WriteSlotVariable(v.slot, v.id, in.GetValue(in.Arg(1)), v.baseName);
  return true;
}

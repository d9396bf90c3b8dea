// Commands 220 (save, load, replay), 221 (read a variable inside a save) and 222 (write one).
#include "interpreter/event_interpreter.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/save_link.h"

SaveCommandOperations NoSaveOperations() {
  return {
      [](int32_t, const std::string&) { return false; },
      [](int32_t, const std::string&) { return false; },
      [](int32_t, const std::string&) { return false; },
      [](int32_t, int32_t, const std::string&) { return int32_t{0}; },
      [](int32_t, int32_t, const std::string&) { return std::string(); },
      [](int32_t, int32_t, int32_t, const std::string&) { return false; },
      [](int32_t, int32_t, const std::string&, const std::string&) { return false; },
  };
}

SaveCommandOperations SaveLink = NoSaveOperations();

namespace {

// The default file of command 220; commands 221 and 222 name every slot above 0 by it anyway.
constexpr char kSaveCommandBaseName[] = "Save\\SaveData";

enum SaveOperation : int32_t { kSaveGame = 0, kLoadGame = 1, kStartReplay = 2 };

}  // namespace

// Operand 2 names a slot number, or a string variable holding a file name (slot 0).
void EventInterpreter::SlotOperand(const char* defaultBase, int32_t& slot, std::string& baseName) {
  const std::string named = GetString(Arg(2));
  if (named == kNoStringText) {
    slot = GetValue(Arg(2));
    baseName = defaultBase;
  } else {
    slot = 0;
    baseName = named;
  }
}

int32_t EventInterpreter::SavedVariableId() {
  return ArgCount() >= 5 && (Arg(4) & 1) ? GetValue(Arg(3)) : Arg(3);
}

bool EventInterpreter::SaveLoad() {
  int32_t slot = 0;
  std::string baseName;
  SlotOperand(kSaveCommandBaseName, slot, baseName);
  switch (Arg(1)) {
    case kSaveGame:
      SaveLink.save(slot, baseName);
      break;
    case kLoadGame:
      // The live game is replaced after the interpreters of this frame have returned.
      if (SaveLink.requestLoad(slot, baseName)) GameLoadedFlag = 1;
      break;
    case kStartReplay:
      if (SaveLink.startReplay(slot, baseName)) GameLoadedFlag = 1;
      break;
    default:
      break;
  }
  return true;
}

bool EventInterpreter::ReadSavedVariable() {
  int32_t slot = 0;
  std::string baseName;
  SlotOperand("", slot, baseName);
  const int32_t id = SavedVariableId();
  if (GetString(Arg(1)) == kNoStringText)
    SetVariable(Arg(1), SaveLink.readVariable(slot, id, baseName));
  else
    SetString(Arg(1), SaveLink.readString(slot, id, baseName));
  return true;
}

bool EventInterpreter::WriteSavedVariable() {
  int32_t slot = 0;
  std::string baseName;
  SlotOperand("", slot, baseName);
  const int32_t id = SavedVariableId();
  if (GetString(Arg(1)) == kNoStringText)
    SaveLink.writeVariable(slot, id, GetValue(Arg(1)), baseName);
  else
    SaveLink.writeString(slot, id, GetString(Arg(1)), baseName);
  return true;
}

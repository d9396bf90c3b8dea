// Handlers of commands whose own modules are not built yet: each completes its line as done. A module that
// brings a command removes its handler from here and defines it beside its own code.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::SaveLoad() { return true; }
bool EventInterpreter::ReadSavedVariable() { return true; }
bool EventInterpreter::WriteSavedVariable() { return true; }

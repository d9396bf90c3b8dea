#pragma once
// The event commands of the save module: 220 (save, load into the game, or start the replay of a save),
// 221 (read a variable inside a save) and 222 (write one). The wiring installs them in the interpreter's
// dispatch table.
class EventInterpreter;

bool SaveLoadCommand(EventInterpreter& in);
bool ReadSavedVariableCommand(EventInterpreter& in);
bool WriteSavedVariableCommand(EventInterpreter& in);

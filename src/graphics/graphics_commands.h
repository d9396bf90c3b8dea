#pragma once
// The event commands whose work belongs to the graphics module: 150 (the numbered pictures), 151 (the
// screen tone or flash) and 160 (the transition settings). The wiring installs them in the interpreter's
// dispatch table.
class EventInterpreter;

bool PictureCommand(EventInterpreter& in);
bool ScreenColorCommand(EventInterpreter& in);
bool TransitionSettingsCommand(EventInterpreter& in);


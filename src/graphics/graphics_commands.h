#pragma once
// The event commands whose work belongs to the graphics module: 150 (the numbered pictures), 151 (the
// screen tone or flash) and 160 (the transition settings). ConnectGraphicsCommands installs them as the
// interpreter's handlers of those codes and fills PicturePropertyLink (the picture source of the
// game-value command); DisconnectGraphicsCommands takes them out again.
class EventInterpreter;

bool PictureCommand(EventInterpreter& in);
bool ScreenColorCommand(EventInterpreter& in);
bool TransitionSettingsCommand(EventInterpreter& in);

void ConnectGraphicsCommands();
void DisconnectGraphicsCommands();

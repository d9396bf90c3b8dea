#pragma once
// Where the event commands reach the map's characters and the modules above the interpreter.
//
// CommandLink holds the map's operations from the start: CurrentMap with its event characters, the hero
// and the followers. Tests install recording functions instead. Map events are named by their index in the
// current map's event list (MapLink.findEventIndex). The sound command reaches the sound manager through
// FrameLink's sound entries (core/frame_link.h), as every other caller below the sound module does.
//
// The commands whose work belongs to a module above the interpreter (the pictures and the screen effects
// of the graphics module, the download job, the scenario module) are that module's handlers, installed
// with SetModuleCommand when the game connects its subsystems. A command without its handler does
// nothing, like an unknown code. The game-value command reads a picture's properties through
// PicturePropertyLink, which the graphics module fills in the same way.
#include <cstdint>

#include "core/link_entry.h"
#include "interpreter/command_code.h"

class Character;
class EventInterpreter;
struct MoveRoute;

struct CommandOperations {
  // Sets the current map's page-refresh flag (MapState::refreshPages).
  void (*requestPageRefresh)();
  // Character::PlaceAt(tileX, tileY) on the event character at index.
  void (*placeEventAt)(int32_t index, int32_t tileX, int32_t tileY);
  // EventCharacter::StartErase(fadeFrames) on the event character at index.
  void (*startEraseAt)(int32_t index, int32_t fadeFrames);
  // Character::StartForcedRoute(route) on a character (the hero, a follower or a map event).
  void (*startForcedRoute)(Character* character, const MoveRoute& route);
};

extern CommandOperations CommandLink;
// The game's operations (CommandLink's initial value).
CommandOperations GameCommandOperations();
// Stand-ins: nothing moves.
CommandOperations NoCommandOperations();

// A module's handler of one command; true: the line is done, false: run it again next frame.
using ModuleCommandHandler = bool (*)(EventInterpreter& interpreter);
// Installs the handler of a command (null removes it).
void SetModuleCommand(CommandCode code, ModuleCommandHandler handler);
// The installed handler of a command code, or null.
ModuleCommandHandler FindModuleCommand(int32_t code);

// PictureList::GetProperty(number, property) on Pictures; 0 while the graphics module is not connected.
extern LinkEntry<int32_t(int32_t number, int32_t property)> PicturePropertyLink;

/*
 * Lets event commands act on the current map's events and characters, through a swappable table of
 * function pointers and a registry of module command handlers. The game's table works on
 * CurrentMap.events by index and ignores an index out of range or a null character. A second table
 * does nothing. CommandLink holds the game's table from constant initialisation, before any
 * dynamic initialiser runs. The handlers live in a map keyed by the command code's integer value.
 */
#include "interpreter/command_links.h"

#include <map>

#include "map/character.h"
#include "map/event_character.h"
#include "map/map_state.h"

namespace {

// --- the game's own map ---

void RequestPageRefresh() { CurrentMap.refreshPages = 1; }

// An index below zero, or at or past the size, gives null: with 5 events, index 5 is rejected.
EventCharacter* EventAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= CurrentMap.events.size()) return nullptr;
  return &CurrentMap.events[static_cast<size_t>(index)];
}
void PlaceEventAt(int32_t index, int32_t tileX, int32_t tileY) {
  if (EventCharacter* event = EventAt(index)) event->PlaceAt(tileX, tileY);
}
void StartEraseAt(int32_t index, int32_t fadeFrames) {
  if (EventCharacter* event = EventAt(index)) event->StartErase(fadeFrames);
}
void StartForcedRoute(Character* character, const MoveRoute& route) {
  if (character) character->StartForcedRoute(route);
}

constexpr CommandOperations kGameOperations{RequestPageRefresh, PlaceEventAt, StartEraseAt, StartForcedRoute};

// --- the stand-ins ---

void NoRefresh() {}
void NoPlace(int32_t, int32_t, int32_t) {}
void NoErase(int32_t, int32_t) {}
void NoRoute(Character*, const MoveRoute&) {}

constexpr CommandOperations kNoOperations{NoRefresh, NoPlace, NoErase, NoRoute};

// A function-local static is built on first use, whatever the order in which other files'
// initialisers install handlers.
std::map<int32_t, ModuleCommandHandler>& ModuleCommands() {
  static std::map<int32_t, ModuleCommandHandler> handlers;
  return handlers;
}

}  // namespace

CommandOperations GameCommandOperations() { return kGameOperations; }
CommandOperations NoCommandOperations() { return kNoOperations; }

constinit CommandOperations CommandLink = kGameOperations;

// A null handler erases the code's entry, so FindModuleCommand returns null for it; a second
// install for the same code replaces the first.
void SetModuleCommand(CommandCode code, ModuleCommandHandler handler) {
  if (handler) {
    ModuleCommands()[ToInt(code)] = handler;
  } else {
    ModuleCommands().erase(ToInt(code));
  }
}

ModuleCommandHandler FindModuleCommand(int32_t code) {
  const auto& handlers = ModuleCommands();
  const auto found = handlers.find(code);
  return found == handlers.end() ? nullptr : found->second;
}

LinkEntry<int32_t(int32_t number, int32_t property)> PicturePropertyLink;

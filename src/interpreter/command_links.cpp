#include "interpreter/command_links.h"

#include "map/character.h"
#include "map/event_character.h"
#include "map/map_state.h"
#include "sound/sound_manager.h"

namespace {

// --- the game's own sound manager and map ---

void PlayChannel(int32_t channel, int32_t number, int32_t fade, int32_t start) {
  Sounds.PlayChannel(channel, number, fade, start);
}
void LoadSound(int32_t channel, int32_t number) { SoundControl(channel, number); }
bool ReleaseSlot(int32_t channel, int32_t number) { return Sounds.ReleaseSlot(channel, number); }
void RequestPageRefresh() { CurrentMap.refreshPages = 1; }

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

constexpr CommandOperations kGameOperations{PlayChannel,  LoadSound,    ReleaseSlot,     RequestPageRefresh,
                                            PlaceEventAt, StartEraseAt, StartForcedRoute};

// --- the stand-ins ---

void NoPlay(int32_t, int32_t, int32_t, int32_t) {}
void NoLoad(int32_t, int32_t) {}
bool NoRelease(int32_t, int32_t) { return false; }
void NoRefresh() {}
void NoPlace(int32_t, int32_t, int32_t) {}
void NoErase(int32_t, int32_t) {}
void NoRoute(Character*, const MoveRoute&) {}

constexpr CommandOperations kNoOperations{NoPlay, NoLoad, NoRelease, NoRefresh, NoPlace, NoErase, NoRoute};

}  // namespace

CommandOperations GameCommandOperations() { return kGameOperations; }
CommandOperations NoCommandOperations() { return kNoOperations; }

constinit CommandOperations CommandLink = kGameOperations;

#pragma once
// Where the event commands reach the sound manager and the map's characters.
//
// CommandLink holds the game's own operations from the start: the sound manager Sounds, and CurrentMap
// with its event characters, the hero and the followers. Tests install recording functions instead. Map
// events are named by their index in the current map's event list (MapLink.findEventIndex).
#include <cstdint>

class Character;
struct MoveRoute;

struct CommandOperations {
  // --- sound ---
  // SoundManager::PlayChannel(channel, number, fade, start).
  void (*playChannel)(int32_t channel, int32_t number, int32_t fade, int32_t start);
  // SoundControl(channel, number): loads a sound into its channel's cache without playing it.
  void (*soundControl)(int32_t channel, int32_t number);
  // SoundManager::ReleaseSlot(channel, number).
  bool (*releaseSlot)(int32_t channel, int32_t number);

  // --- the map ---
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
// Stand-ins: nothing plays and nothing moves.
CommandOperations NoCommandOperations();

#pragma once
// Where the interpreter and the variable store meet the map and its characters: the loaded map's id, its
// event characters (found by index in the map's event list), the hero and the followers.
//
// The map module fills MapLink when it is built; until then the stand-ins describe a game with no map
// loaded (map id -1, no events, no characters). Tests install their own.
#include <cstdint>

#include "interpreter/command_list.h"

class Character;

// A character's grid position (counted in half tiles) and height offset.
struct CharacterPlace {
  int32_t halfX = 0;
  int32_t halfY = 0;
  int32_t heightOffset = 0;
};

struct MapQueries {
  // The current map's id (CurrentMap), -1 when none is loaded.
  int32_t (*currentMapId)();
  // The index of the event with this id in the current map's event list (and of its character among the
  // map's event characters), -1 when there is none.
  int32_t (*findEventIndex)(int32_t eventId);
  // The number of event characters of the current map.
  int32_t (*eventCount)();
  int32_t (*eventIdAt)(int32_t index);
  // The number of pages of the map event at index.
  int32_t (*pageCountAt)(int32_t index);
  // The command list of page `page` of the map event at index (empty when there is no such page).
  CommandList (*pageCommandsAt)(int32_t index, int32_t page);
  // The command list of the current page of the event character at index.
  CommandList (*currentPageCommandsAt)(int32_t index);
  // The start request of the event character at index, and its current page's trigger kind.
  bool (*startRequestedAt)(int32_t index);
  int32_t (*triggerKindAt)(int32_t index);
  void (*clearStartRequestAt)(int32_t index);
  // Turns the event character toward the hero and locks its facing.
  void (*faceHeroAndLockAt)(int32_t index);
  void (*unlockFacingAt)(int32_t index);
  // Asks the event character to start its current page through the main interpreter.
  void (*requestStartAt)(int32_t index);
  // Characters (null when none).
  Character* (*eventCharacterAt)(int32_t index);
  Character* (*hero)();
  // Follower k + 1 for k = 0 to 4.
  Character* (*follower)(int32_t k);
  CharacterPlace (*getPlace)(const Character* character);
  // Sets the grid position and the height offset only; the pixel position is not touched.
  void (*setPlace)(Character* character, const CharacterPlace& place);
  // The map's page-refresh flag, and the refresh of event pages and common-event runners.
  bool (*refreshPending)();
  void (*refreshEventPages)();
  // True while the map scrolls.
  bool (*isScrolling)();
  // True while the hero or any map-event character runs a forced move route.
  bool (*forcedMoveRouteRunning)();
};

extern MapQueries MapLink;
// The stand-ins: a game with no map loaded.
MapQueries NoMapQueries();

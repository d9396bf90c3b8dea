#pragma once
// Where the interpreter and the variable store meet the map's events and characters: the loaded map's id,
// its event characters (found by index in the map's event list) with their pages, start requests and
// places, the hero and the followers, and what event commands do to them.
//
// The interpreter and the map sit on one level and call each other directly everywhere else (tile
// passability, shakes, scrolls, the party). This table is kept as the one seam between them because the
// interpreter's tests run on a small map double (tests/interpreter/interpreter_test_support.h) whose probe
// events record the order in which the run loop, calls and reservations start them. The wiring fills it
// with the map's own answers (MapStateQueries, map/map_state.h); tests install the double, the stand-ins
// below, or the map's answers.
#include <cstdint>
#include <tuple>

#include "core/link_entry.h"
#include "interpreter/command_list.h"

class Character;
struct MoveRoute;

// A character's grid position (counted in half tiles) and height offset.
struct CharacterPlace {
  int32_t halfX = 0;
  int32_t halfY = 0;
  int32_t heightOffset = 0;
};

struct MapQueries {
  // The current map's id (CurrentMap), -1 when none is loaded.
  LinkEntry<int32_t()> currentMapId{"MapLink.currentMapId"};
  // The index of the event with this id in the current map's event list (and of its character among the
  // map's event characters), -1 when there is none.
  LinkEntry<int32_t(int32_t eventId)> findEventIndex{"MapLink.findEventIndex"};
  // The number of event characters of the current map.
  LinkEntry<int32_t()> eventCount{"MapLink.eventCount"};
  LinkEntry<int32_t(int32_t index)> eventIdAt{"MapLink.eventIdAt"};
  // The number of pages of the map event at index.
  LinkEntry<int32_t(int32_t index)> pageCountAt{"MapLink.pageCountAt"};
  // The command list of page `page` of the map event at index (empty when there is no such page).
  LinkEntry<CommandList(int32_t index, int32_t page)> pageCommandsAt{"MapLink.pageCommandsAt"};
  // The command list of the current page of the event character at index.
  LinkEntry<CommandList(int32_t index)> currentPageCommandsAt{"MapLink.currentPageCommandsAt"};
  // The start request of the event character at index, and its current page's trigger kind.
  LinkEntry<bool(int32_t index)> startRequestedAt{"MapLink.startRequestedAt"};
  LinkEntry<int32_t(int32_t index)> triggerKindAt{"MapLink.triggerKindAt"};
  LinkEntry<void(int32_t index)> clearStartRequestAt{"MapLink.clearStartRequestAt"};
  // Turns the event character toward the hero and locks its facing.
  LinkEntry<void(int32_t index)> faceHeroAndLockAt{"MapLink.faceHeroAndLockAt"};
  LinkEntry<void(int32_t index)> unlockFacingAt{"MapLink.unlockFacingAt"};
  // Asks the event character to start its current page through the main interpreter.
  LinkEntry<void(int32_t index)> requestStartAt{"MapLink.requestStartAt"};
  // Characters (null when none).
  LinkEntry<Character*(int32_t index)> eventCharacterAt{"MapLink.eventCharacterAt"};
  LinkEntry<Character*()> hero{"MapLink.hero"};
  // Follower k + 1 for k = 0 to 4.
  LinkEntry<Character*(int32_t k)> follower{"MapLink.follower"};
  LinkEntry<CharacterPlace(const Character* character)> getPlace{"MapLink.getPlace"};
  // Sets the grid position and the height offset only; the pixel position is not touched.
  LinkEntry<void(Character* character, const CharacterPlace& place)> setPlace{"MapLink.setPlace"};
  // The map's page-refresh flag: read, set, and the refresh of event pages and common-event runners.
  LinkEntry<bool()> refreshPending{"MapLink.refreshPending"};
  LinkEntry<void()> requestPageRefresh{"MapLink.requestPageRefresh"};
  LinkEntry<void()> refreshEventPages{"MapLink.refreshEventPages"};
  // True while the map scrolls.
  LinkEntry<bool()> isScrolling{"MapLink.isScrolling"};
  // True while the hero or any map-event character runs a forced move route.
  LinkEntry<bool()> forcedMoveRouteRunning{"MapLink.forcedMoveRouteRunning"};
  // Character::PlaceAt(tileX, tileY) on the event character at index.
  LinkEntry<void(int32_t index, int32_t tileX, int32_t tileY)> placeEventAt{"MapLink.placeEventAt"};
  // EventCharacter::StartErase(fadeFrames) on the event character at index.
  LinkEntry<void(int32_t index, int32_t fadeFrames)> startEraseAt{"MapLink.startEraseAt"};
  // Character::StartForcedRoute(route) on a character (the hero, a follower or a map event).
  LinkEntry<void(Character* character, const MoveRoute& route)> startForcedRoute{"MapLink.startForcedRoute"};
};

inline auto LinkEntries(MapQueries& q) {
  return std::tie(q.currentMapId, q.findEventIndex, q.eventCount, q.eventIdAt, q.pageCountAt, q.pageCommandsAt,
                  q.currentPageCommandsAt, q.startRequestedAt, q.triggerKindAt, q.clearStartRequestAt,
                  q.faceHeroAndLockAt, q.unlockFacingAt, q.requestStartAt, q.eventCharacterAt, q.hero, q.follower,
                  q.getPlace, q.setPlace, q.refreshPending, q.requestPageRefresh, q.refreshEventPages,
                  q.isScrolling, q.forcedMoveRouteRunning, q.placeEventAt, q.startEraseAt, q.startForcedRoute);
}
static_assert(ListsEveryLinkEntry<MapQueries>());

extern MapQueries MapLink;
// Stand-ins for tests: a game with no map loaded (map id -1, no events, no characters), where nothing moves.
MapQueries NoMapQueries();

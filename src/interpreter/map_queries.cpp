#include "interpreter/map_queries.h"

MapQueries MapLink;

MapQueries NoMapQueries() {
  MapQueries q;
  // Map id -1 and zero events; lookups by index give -1, zero pages, empty command lists, no start
  // request, trigger kind 0 and null characters, and every action does nothing.
  q.currentMapId = [] { return int32_t{-1}; };
  q.findEventIndex = [](int32_t) { return int32_t{-1}; };
  q.eventCount = [] { return int32_t{0}; };
  q.eventIdAt = [](int32_t) { return int32_t{-1}; };
  q.pageCountAt = [](int32_t) { return int32_t{0}; };
  q.pageCommandsAt = [](int32_t, int32_t) { return CommandList(); };
  q.currentPageCommandsAt = [](int32_t) { return CommandList(); };
  q.startRequestedAt = [](int32_t) { return false; };
  q.triggerKindAt = [](int32_t) { return int32_t{0}; };
  q.clearStartRequestAt = [](int32_t) {};
  q.faceHeroAndLockAt = [](int32_t) {};
  q.unlockFacingAt = [](int32_t) {};
  q.requestStartAt = [](int32_t) {};
  q.eventCharacterAt = [](int32_t) -> Character* { return nullptr; };
  q.hero = []() -> Character* { return nullptr; };
  q.follower = [](int32_t) -> Character* { return nullptr; };
  // Every field of the returned place defaults to 0.
  q.getPlace = [](const Character*) { return CharacterPlace{}; };
  q.setPlace = [](Character*, const CharacterPlace&) {};
  // Refresh, scroll and forced-route queries answer false, so nothing that checks them waits.
  q.refreshPending = [] { return false; };
  q.requestPageRefresh = [] {};
  q.refreshEventPages = [] {};
  q.isScrolling = [] { return false; };
  q.forcedMoveRouteRunning = [] { return false; };
  q.placeEventAt = [](int32_t, int32_t, int32_t) {};
  q.startEraseAt = [](int32_t, int32_t) {};
  q.startForcedRoute = [](Character*, const MoveRoute&) {};
  return q;
}

// The map module's globals, in their construction order (CurrentMap, then Hero), and the map's answers to
// the queries that the interpreter and the variable store make through MapLink.
#include "interpreter/map_queries.h"
#include "map/hero_character.h"
#include "map/map_state.h"

// Globals in one translation unit are constructed in definition order, so CurrentMap exists before
// Hero's constructor runs.
MapState CurrentMap;
HeroCharacter Hero{BeforeSettings{}};

// Member 0 is always Hero; 1 to followers.size() maps to followers[member - 1]. Example: with 3
// followers, 3 gives followers[2], while 4, and any negative number, give null.
Character* PartyMember(int32_t member) {
  if (member == 0) return &Hero;
  if (member < 1 || static_cast<size_t>(member) > Hero.followers.size()) return nullptr;
  return &Hero.followers[static_cast<size_t>(member - 1)];
}

namespace {

// Every index-based query below goes through this bounds check. On a bad index, it answers a
// neutral value (-1, 0, an empty list or false) or does nothing.
EventCharacter* EventAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= CurrentMap.events.size()) return nullptr;
  return &CurrentMap.events[static_cast<size_t>(index)];
}

int32_t CurrentMapId() { return CurrentMap.mapId; }
int32_t FindEventIndex(int32_t eventId) { return CurrentMap.FindEventIndex(eventId); }
int32_t EventCount() { return static_cast<int32_t>(CurrentMap.events.size()); }
int32_t EventIdAt(int32_t index) {
  const EventCharacter* e = EventAt(index);
  return e ? e->id : -1;
}
int32_t PageCountAt(int32_t index) {
  const EventCharacter* e = EventAt(index);
  return e ? static_cast<int32_t>(e->mapEvent.pages.size()) : 0;
}
// The page number is range-checked as well. The result is a new CommandList built from the stored
// page, whereas CurrentPageCommandsAt returns the event's own commands member.
CommandList PageCommandsAt(int32_t index, int32_t page) {
  const EventCharacter* e = EventAt(index);
  if (!e || page < 0 || static_cast<size_t>(page) >= e->mapEvent.pages.size()) return CommandList();
  return CommandList(e->mapEvent.pages[static_cast<size_t>(page)].commands);
}
CommandList CurrentPageCommandsAt(int32_t index) {
  const EventCharacter* e = EventAt(index);
  return e ? e->commands : CommandList();
}
bool StartRequestedAt(int32_t index) {
  const EventCharacter* e = EventAt(index);
  return e && e->startRequest;
}
int32_t TriggerKindAt(int32_t index) {
  const EventCharacter* e = EventAt(index);
  return e ? e->triggerKind : 0;
}
void ClearStartRequestAt(int32_t index) {
  if (EventCharacter* e = EventAt(index)) e->ClearStartRequest();
}
void FaceHeroAndLockAt(int32_t index) {
  if (EventCharacter* e = EventAt(index)) e->FaceHeroAndLock();
}
void UnlockFacingAt(int32_t index) {
  if (EventCharacter* e = EventAt(index)) e->UnlockFacing();
}
void RequestStartAt(int32_t index) {
  if (EventCharacter* e = EventAt(index)) e->RequestStart();
}
Character* EventCharacterAt(int32_t index) { return EventAt(index); }
Character* HeroCharacterPtr() { return &Hero; }
// k 0-4 maps to party members 1-5 and is still null when the hero has fewer followers. k 5 and
// above is null even if more followers exist.
Character* FollowerAt(int32_t k) { return k >= 0 && k < FollowerCount ? PartyMember(k + 1) : nullptr; }
// A null character gives a default CharacterPlace. x and y are half-tile grid positions.
CharacterPlace GetPlace(const Character* c) {
  if (!c) return CharacterPlace{};
  return CharacterPlace{c->x, c->y, c->heightOffset};
}
void SetPlace(Character* c, const CharacterPlace& place) {
  if (!c) return;
  c->x = place.halfX;
  c->y = place.halfY;
  c->heightOffset = place.heightOffset;
}
bool RefreshPending() { return CurrentMap.refreshPages != 0; }
void RequestPageRefresh() { CurrentMap.refreshPages = 1; }
void RefreshEventPages() { CurrentMap.RefreshEventPages(); }
bool IsScrolling() { return CurrentMap.IsScrolling(); }
// Checks the hero first, then the events in list order, stopping at the first running route; the
// followers are not consulted.
bool ForcedMoveRouteRunning() {
  if (Hero.routeRunning) return true;
  for (const EventCharacter& e : CurrentMap.events) {
    if (e.routeRunning) return true;
  }
  return false;
}
void PlaceEventAt(int32_t index, int32_t tileX, int32_t tileY) {
  if (EventCharacter* e = EventAt(index)) e->PlaceAt(tileX, tileY);
}
void StartEraseAt(int32_t index, int32_t fadeFrames) {
  if (EventCharacter* e = EventAt(index)) e->StartErase(fadeFrames);
}
// A null character is ignored.
void StartForcedRoute(Character* character, const MoveRoute& route) {
  if (character) character->StartForcedRoute(route);
}

}  // namespace

// Builds a new table on each call. Its entries are free functions that read the globals, so the
// table stays usable for the life of the program.
MapQueries MapStateQueries() {
  MapQueries q;
  q.currentMapId = CurrentMapId;
  q.findEventIndex = FindEventIndex;
  q.eventCount = EventCount;
  q.eventIdAt = EventIdAt;
  q.pageCountAt = PageCountAt;
  q.pageCommandsAt = PageCommandsAt;
  q.currentPageCommandsAt = CurrentPageCommandsAt;
  q.startRequestedAt = StartRequestedAt;
  q.triggerKindAt = TriggerKindAt;
  q.clearStartRequestAt = ClearStartRequestAt;
  q.faceHeroAndLockAt = FaceHeroAndLockAt;
  q.unlockFacingAt = UnlockFacingAt;
  q.requestStartAt = RequestStartAt;
  q.eventCharacterAt = EventCharacterAt;
  q.hero = HeroCharacterPtr;
  q.follower = FollowerAt;
  q.getPlace = GetPlace;
  q.setPlace = SetPlace;
  q.refreshPending = RefreshPending;
  q.requestPageRefresh = RequestPageRefresh;
  q.refreshEventPages = RefreshEventPages;
  q.isScrolling = IsScrolling;
  q.forcedMoveRouteRunning = ForcedMoveRouteRunning;
  q.placeEventAt = PlaceEventAt;
  q.startEraseAt = StartEraseAt;
  q.startForcedRoute = StartForcedRoute;
  return q;
}

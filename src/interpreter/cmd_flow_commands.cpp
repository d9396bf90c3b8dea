// Short commands on events, the game's flow, the map display, waiting and move routes: erase an event,
// back to the title, end the game, hide and show the map, wait, give a character a move route and wait for
// the move routes to end.
#include "core/globals.h"
#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"

namespace {

// The index of a map event of the current map, or -1 when the map has no event of that id.
int32_t EventIndex(int32_t id) {
  const int32_t index = MapLink.findEventIndex(id);
  return index >= 0 && index < MapLink.eventCount() ? index : -1;
}

}  // namespace

bool EventInterpreter::EraseEvent() {
  const int32_t id = Arg(1);
  const int32_t fade = Arg(2);
  if (id < 0) {
    // The running event: its processing ends here, erased only while its map is still the current one.
    if (originMapId == MapLink.currentMapId()) {
      const int32_t index = EventIndex(eventId);
      if (index >= 0) MapLink.startEraseAt(index, fade);
    }
    EndOfList();
    return false;
  }
  const int32_t index = EventIndex(id);
  if (index >= 0) MapLink.startEraseAt(index, fade);
  ++line;
  return false;
}

bool EventInterpreter::ReturnToTitle() {
  GameState.RunState = 0;
  EndOfList();
  return true;
}

bool EventInterpreter::EndGame() {
  GameState.RunState = -1;
  EndOfList();
  return true;
}

bool EventInterpreter::HideMap() {
  MainInterpreter.drawMap = 0;
  const int width = 20 * TileSize * DrawScale;
  const int height = 15 * TileSize * DrawScale;
  CaptureScreenToImage(0, 0, width, height, GameState.stillScreen, 1);
  return true;
}

bool EventInterpreter::ShowMap() {
  MainInterpreter.drawMap = 1;
  return true;
}

bool EventInterpreter::Wait() {
  const int32_t ticks = GetValue(Arg(1));
  waitFrames = ticks < 0 ? 0 : ticks;
  return true;
}

bool EventInterpreter::MoveRoute() {
  Character* character = ResolveCharacter(Arg(1));
  if (!character || !HasCurrentLine()) return true;
  const CommandRoutes& route = CurrentLine().route;
  if (!route.empty()) MapLink.startForcedRoute(character, route[0]);
  return true;
}

bool EventInterpreter::WaitForMoveRoutes() {
  waitForMoves = 1;
  return true;
}

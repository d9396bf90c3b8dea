// Speed of the map's per-frame update: a 100 x 100 map with scattered walls and moving events (random
// movers, approachers and custom routes, a tenth of them without graphics), updated as the frame driver does:
// the map update, the hero, and the events' second update. Reports the time per frame and how many events
// were sliding at the end.
#include <benchmark/benchmark.h>

#include "core/game_state.h"
#include "core/globals.h"
#include "data/game_settings.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"

namespace {

constexpr int32_t kSize = 100;

MoveCommand Move(uint8_t code) {
  MoveCommand command;
  command.code = code;
  return command;
}

void BuildMap(int32_t eventCount, int32_t frequency) {
  GameSettings = GameSettingsRecord();
  TileSize = 32;
  TicksPerFrame = 1;
  Variables = VariableStore();
  MainInterpreter = SystemState();
  Variables.systemState = &MainInterpreter;
  GameState = GameStateRecord(GameStateRecord::BeforeKitStart{});
  GameState.RunState = 1;
  MapLink = MapStateQueries();
  NextRandom(2, 4242);

  MapState& map = CurrentMap;
  map = MapState();
  map.mapId = 1;
  map.mapData.header.width = kSize;
  map.mapData.header.height = kSize;
  map.mapData.AllocateLayers(true, 0, 0);
  for (int32_t x = 0; x < kSize; ++x) {
    for (int32_t y = 0; y < kSize; ++y) {
      const bool wall = (x * 7 + y * 13) % 23 == 0;
      map.mapData.layers[0][x][y] = wall ? 1 : 0;  // tile ids 9 (wall) and 8 (ground)
    }
  }
  map.tileFlags.assign(16, 0);
  map.tileFlags[9] = 0x0F;
  map.tileTags.assign(16, 0);

  map.events.reserve(static_cast<size_t>(eventCount));
  for (int32_t i = 0; i < eventCount; ++i) {
    MapEvent event(i);
    event.x = (i * 37) % kSize;
    event.y = (i * 53 + i / kSize) % kSize;
    EventPage& page = event.pages[0];
    page.graphic.fileName = i % 10 == 0 ? "" : "people.png";
    page.route.moveType = static_cast<uint8_t>(1 + i % 3);
    page.route.moveSpeed = 4;
    page.route.moveFrequency = static_cast<uint8_t>(frequency >= 0 ? frequency : 1 + i % 3);
    page.route.optionFlags = 0x02;
    page.route.routeFlags = 0x03;
    page.route.commands = {Move(0x10), Move(0x16), Move(0x13)};
    page.conditions.triggerKind = i % 5 == 0 ? 4 : 0;
    map.mapData.events.push_back(event);
    map.events.emplace_back(1, event);
  }
  Hero = HeroCharacter();
  Hero.PlaceAndCenterCamera(kSize / 2, kSize / 2);
  Hero.GatherFollowers();
}

// Frames as the frame driver runs them, after a warm-up in which every event has started moving.
void RunFrames(benchmark::State& state, int32_t eventCount, int32_t frequency) {
  BuildMap(eventCount, frequency);
  for (int i = 0; i < 200; ++i) {
    CurrentMap.Update();
    Hero.Update();
    CurrentMap.UpdateEvents();
  }
  for (auto _ : state) {
    CurrentMap.Update();
    Hero.Update();
    CurrentMap.UpdateEvents();
  }
  int moving = 0;
  for (EventCharacter& e : CurrentMap.events) moving += e.IsMoving() ? 1 : 0;
  state.counters["moving"] = moving;
  state.SetLabel("time per frame");
  CurrentMap = MapState();
}

void BM_MapFrame(benchmark::State& state) {
  RunFrames(state, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
}
// Frequencies 1-3 as games use them, and frequency 0: every event tries a move whenever it stands.
BENCHMARK(BM_MapFrame)->Args({500, -1})->Args({500, 0})->Unit(benchmark::kMicrosecond);

// Every event tries a move whenever it stands (frequency 0), for crowds of growing size: the cost of a
// frame should grow with the number of events, not with its square.
void BM_MapUpdateAllMoving(benchmark::State& state) { RunFrames(state, static_cast<int32_t>(state.range(0)), 0); }
BENCHMARK(BM_MapUpdateAllMoving)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

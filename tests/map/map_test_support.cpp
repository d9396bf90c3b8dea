/*
 * Provides the fixture and builders for the map tests. SetUp puts the global records back to their
 * defaults, builds a fresh game state and seeds the random generator, and TearDown drops that
 * state and drains the error reports. MakeMap must run before SetTile, SetFlags or AddEvent,
 * because those helpers index into the layers, flag list and event storage that MakeMap sizes.
 * MakePage and AddEvent turn a PageSetup into a stored event and its live character. Stand and
 * UpdateUntilStanding place characters and drive them between steps.
 */
#include "map/map_test_support.h"

#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"

namespace map_test {

MoveCommand Move(uint8_t code, std::vector<int32_t> args) {
  MoveCommand command;
  command.code = code;
  command.args = std::move(args);
  return command;
}

MoveRoute Route(std::vector<MoveCommand> commands, uint8_t routeFlags) {
  MoveRoute route;
  route.commands = std::move(commands);
  route.routeFlags = routeFlags;
  return route;
}

EventPage MakePage(const PageSetup& setup) {
  EventPage page;
  page.graphic.fileName = setup.file;
  page.graphic.number = setup.number;
  page.graphic.direction = setup.direction;
  page.graphic.pattern = setup.pattern;
  page.graphic.opacity = setup.opacity;
  page.conditions.triggerKind = setup.trigger;
  page.route.moveType = setup.moveType;
  page.route.moveSpeed = setup.speed;
  page.route.moveFrequency = setup.frequency;
  page.route.animationSpeed = setup.animSpeed;
  page.route.optionFlags = setup.options;
  page.route.routeFlags = setup.routeFlags;
  page.route.commands = setup.route;
  page.commands = setup.commands;
  // Kept equal to the length of commands, so a page built here is always self-consistent.
  page.commandCount = static_cast<int32_t>(setup.commands.size());
  page.pageBytes = setup.pageBytes;
  return page;
}

void MapTest::SetUp() {
  error_report_testing::SetRecording(true);
  // Recording is switched on first, then leftover reports are drained, so each test sees only its
  // own reports.
  error_report_testing::TakeReports();
  GameSettings = GameSettingsRecord();
  TileSize = 32;
  DrawScale = 1;
  TicksPerFrame = 1;
  character_testing::ResetAnimationTable();
  SystemDb = Database();
  CommonEvents = CommonEventList();
  MapLink = MapStateQueries();
  game.emplace();
  NextRandom(2, 12345);
}

void MapTest::TearDown() {
  // The game state is destroyed before MapLink is switched back to the plain queries.
  game.reset();
  MapLink = MapQueries();
  error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
}

void MapTest::MakeMap(int32_t w, int32_t h) {
  MapState& map = CurrentMap;
  map = MapState();
  map.mapId = 1;
  map.mapData.header.width = w;
  map.mapData.header.height = h;
  map.mapData.AllocateLayers(true, 0, 0);
  for (auto& column : map.mapData.layers[0]) {
    // With Ground = 8, CellOfTile stores 8 - 8 = 0 in every cell.
    for (int32_t& cell : column) cell = CellOfTile(Ground);
  }
  // SetFlags uses at(), so tile ids of 64 or more throw std::out_of_range.
  map.tileFlags.assign(64, 0);
  map.loadedTileFlags = map.tileFlags;
  map.tileTags.assign(64, 0);
  // Room for the events the tests add, so that the references AddEvent hands out stay valid.
  map.events.reserve(256);
}

void MapTest::SetTile(int32_t layer, int32_t tileX, int32_t tileY, int32_t tileId) {
  // An out-of-range layer, column or row throws instead of writing past the grid.
  CurrentMap.mapData.layers.at(static_cast<size_t>(layer)).at(static_cast<size_t>(tileX)).at(static_cast<size_t>(tileY)) =
      CellOfTile(tileId);
}

EventCharacter& MapTest::AddEvent(int32_t id, int32_t tileX, int32_t tileY, std::vector<EventPage> pages) {
  MapEvent event(id);
  event.x = tileX;
  event.y = tileY;
  event.pages = std::move(pages);
  event.pageCount = static_cast<int32_t>(event.pages.size());
  CurrentMap.mapData.events.push_back(event);
  CurrentMap.events.emplace_back(CurrentMap.mapId, event);
  // The reference stays valid only while no push_back grows events past the 256 reserved in
  // MakeMap.
  return CurrentMap.events.back();
}

void MapTest::Stand(Character& c, int32_t halfX, int32_t halfY) {
  c.x = halfX;
  c.y = halfY;
  // Pixels come from half-tile cells, for example halfX 4 with TileSize 32 gives 2 * 32 * 4 = 256.
  c.pixelX = 2 * TileSize * halfX;
  c.pixelY = 2 * TileSize * halfY;
}

int MapTest::UpdateUntilStanding(Character& c, int limit) {
  int n = 0;
  // If the character is still moving after limit updates, the loop stops and returns limit.
  while (n < limit && (c.IsMoving() || c.IsJumping())) {
    c.Update();
    ++n;
  }
  return n;
}

}  // namespace map_test

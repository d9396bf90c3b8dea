#pragma once
// A fixture for the commands that work on the real map objects: CurrentMap, Hero and its followers behind
// MapLink, small maps built in memory, map events placed on half-tile cells, and one command line run on a
// fresh interpreter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input_state.h"
#include "data/game_settings.h"
#include "data/map_file.h"
#include "interpreter/interpreter_test_support.h"
#include "interpreter/map_queries.h"
#include "map/event_character.h"
#include "map/hero_character.h"
#include "map/map_state.h"

namespace interp_test {

class LiveMapTest : public InterpreterTest {
 protected:
  // Stored layer value of a tile id (ids 0-7: the empty cell and the autotiles).
  static constexpr int32_t CellOf(int32_t tileId) { return tileId < 8 ? (tileId + 1) * 100000 : tileId - 8; }
  static constexpr int32_t Ground = 8;

  void SetUp() override {
    InterpreterTest::SetUp();
    GameSettings = GameSettingsRecord();
    MidiEnabled = 0;
    Input = InputState();
    CurrentMap = MapState();
    Hero = HeroCharacter();
    MapLink = MapStateQueries();
  }
  void TearDown() override {
    CurrentMap = MapState();
    Hero = HeroCharacter();
    Input = InputState();
    MidiEnabled = 0;
    InterpreterTest::TearDown();
  }

  // CurrentMap becomes a w x h map (id 1): Ground on layer 0, layers 1 and 2 empty; 64 tile ids, every flag
  // and tag 0.
  void MakeMap(int32_t w, int32_t h) {
    MapState& map = CurrentMap;
    map = MapState();
    map.mapId = 1;
    map.mapData.header.width = w;
    map.mapData.header.height = h;
    map.mapData.AllocateLayers(true, 0, 0);
    for (auto& column : map.mapData.layers[0]) {
      for (int32_t& cell : column) cell = CellOf(Ground);
    }
    map.tileFlags.assign(64, 0);
    map.loadedTileFlags = map.tileFlags;
    map.tileTags.assign(64, 0);
    map.events.reserve(64);
  }
  static void SetTile(int32_t layer, int32_t tileX, int32_t tileY, int32_t tileId) {
    CurrentMap.mapData.layers.at(static_cast<size_t>(layer)).at(static_cast<size_t>(tileX)).at(static_cast<size_t>(tileY)) =
        CellOf(tileId);
  }
  // A map event with one page that shows a graphic, standing on a half-tile cell.
  EventCharacter& AddEvent(int32_t id, int32_t halfX, int32_t halfY) {
    MapEvent event(id);
    event.x = halfX / 2;
    event.y = halfY / 2;
    EventPage page;
    page.graphic.fileName = "chara.png";
    page.graphic.number = -1;
    page.commands = {EventCommand()};
    page.commandCount = 1;
    page.pageBytes = {0, 0, 0};
    event.pages = {page};
    event.pageCount = 1;
    CurrentMap.mapData.events.push_back(event);
    CurrentMap.events.emplace_back(CurrentMap.mapId, event);
    EventCharacter& e = CurrentMap.events.back();
    Stand(e, halfX, halfY);
    return e;
  }
  static void Stand(Character& c, int32_t halfX, int32_t halfY) {
    c.x = halfX;
    c.y = halfY;
    c.pixelX = 2 * TileSize * halfX;
    c.pixelY = 2 * TileSize * halfY;
  }

  // Runs one command line as map event `asEvent` on a fresh interpreter, for one frame.
  void RunLine(std::vector<int32_t> operands, std::vector<std::string> strings = {}, int32_t asEvent = 1) {
    runner = EventInterpreter();
    runner.Start(std::vector<EventCommand>{Line(0, std::move(operands), std::move(strings))}, asEvent, -1);
    runner.Run();
  }

  int32_t Var(int32_t index) { return Variables.GetInt(2000000 + index); }
  void SetVar(int32_t index, int32_t value) { Variables.SetInt(2000000 + index, value); }

  EventInterpreter runner;
};

}  // namespace interp_test

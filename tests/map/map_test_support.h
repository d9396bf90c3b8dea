#pragma once
// Helpers of the map tests: fresh global records for every test, small maps built in memory, events with
// pages, move routes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "data/event_command.h"
#include "data/map_file.h"
#include "map/character.h"
#include "map/event_character.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "support/fresh_game_state.h"

namespace map_test {

using Report = std::array<std::string, 3>;

// The stored layer value of a tile id (ids 0-7: the empty cell and the autotiles).
constexpr int32_t CellOfTile(int32_t tileId) { return tileId < 8 ? (tileId + 1) * 100000 : tileId - 8; }

// Ordinary tile ids the tests give flags to.
constexpr int32_t Ground = 8;
constexpr int32_t TileA = 9;
constexpr int32_t TileB = 10;
constexpr int32_t TileC = 11;

MoveCommand Move(uint8_t code, std::vector<int32_t> args = {});
MoveRoute Route(std::vector<MoveCommand> commands, uint8_t routeFlags = 0);

// A page: graphic (empty file name and number -1 for none), trigger kind, route options.
struct PageSetup {
  std::string file = "chara.png";
  int32_t number = -1;
  uint8_t trigger = 0;
  uint8_t direction = 2;
  uint8_t pattern = 1;
  uint8_t opacity = 255;
  uint8_t moveType = 0;
  uint8_t speed = 4;
  uint8_t frequency = 6;
  uint8_t animSpeed = 2;
  // Route options: bit 0 stepping animation, 1 walking animation, 2 direction fix, 3 pass-through,
  // 4 always on top, 5 tall collision, 6 half a tile higher.
  uint8_t options = 0x02;
  std::vector<MoveCommand> route;
  uint8_t routeFlags = 0;
  std::vector<EventCommand> commands{EventCommand()};
  std::vector<uint8_t> pageBytes{0, 0, 0};
};
EventPage MakePage(const PageSetup& setup);

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // CurrentMap becomes a w x h map (id 1) whose layer 0 holds Ground everywhere and whose layers 1 and 2
  // are empty; every tile flag 0, every tag 0.
  void MakeMap(int32_t w, int32_t h);
  void SetTile(int32_t layer, int32_t tileX, int32_t tileY, int32_t tileId);
  void SetFlags(int32_t tileId, int32_t flags) { CurrentMap.tileFlags.at(static_cast<size_t>(tileId)) = flags; }
  // Adds an event with the given pages at a tile position to the map file and builds its character (at most
  // 256 events per map, so that the references stay valid).
  EventCharacter& AddEvent(int32_t id, int32_t tileX, int32_t tileY, std::vector<EventPage> pages);
  EventCharacter& AddEvent(int32_t id, int32_t tileX, int32_t tileY, const PageSetup& setup = PageSetup()) {
    return AddEvent(id, tileX, tileY, std::vector<EventPage>{MakePage(setup)});
  }
  // Places a character standing on a half-tile cell.
  static void Stand(Character& c, int32_t halfX, int32_t halfY);
  // Runs Update until the character stands; the number of updates (at most limit).
  static int UpdateUntilStanding(Character& c, int limit = 1000);

  std::vector<Report> TakeReports() { return error_report_testing::TakeReports(); }

  std::optional<testsupport::FreshGameState> game;
};

}  // namespace map_test

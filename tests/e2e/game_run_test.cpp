// A small game run by the whole player, in-process and headless: a game folder with one map, a tile set
// and a confirm-key event is written, WinMain runs it on a clock that moves only when the frame loop waits,
// and scripted keys walk the hero right and back, up to the event, and press confirm.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter/system_state.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/testing.h"
#include "shell/startup.h"
#include "support/test_data.h"
#include "writers/common_event_writer.h"
#include "writers/database_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/map_writer.h"
#include "writers/tile_set_writer.h"

namespace {

constexpr int kKeyUp = 200;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;
constexpr int kKeyEnter = 28;
constexpr int32_t kEventId = 3;

void WriteGame(const std::filesystem::path& root) {
  GameSettingsRecord settings;
  settings.title() = "MapRun";
  settings.framesPerSecond() = 60;
  ASSERT_TRUE(WriteGameDat(root / "Game.dat", settings));

  const std::filesystem::path basic = root / "Data" / "BasicData";
  std::filesystem::create_directories(basic);
  std::filesystem::create_directories(root / "Data" / "MapData");
  Database system = MinimalSystemDatabase();
  SetDbRows(system.types[7], {{{0, 5, 5}, {}}});  // the start: map 0, cell (5, 5)
  ASSERT_TRUE(WriteDatabaseFiles(basic, "SysDataBase", system));
  ASSERT_TRUE(WriteDatabaseFiles(basic, "DataBase", Database()));
  ASSERT_TRUE(WriteDatabaseFiles(basic, "CDataBase", Database()));
  ASSERT_TRUE(WriteCommonEventFile(basic / "CommonEvent.dat", CommonEventList()));

  TileSetList sets;
  sets.sets[0].flags.assign(16, 0);
  sets.sets[0].tags.assign(16, 0);
  sets.sets[0].flags[9] = 0x0F;  // a wall
  ASSERT_TRUE(WriteTileSetFile(basic / "TileSetData.dat", sets));

  MapData data;
  data.AllocateLayers(true, 0, 0);
  for (auto& column : data.layers[0]) {
    for (int32_t& cell : column) cell = 0;  // ground, tile id 8
  }
  data.layers[0][8][5] = 1;  // a wall three tiles right of the start
  MapEvent clerk(kEventId);
  clerk.x = 5;
  clerk.y = 2;
  clerk.pages[0].graphic.fileName = "CharaChip\\clerk.png";
  clerk.pages[0].conditions.triggerKind = 0;
  clerk.pages[0].commands = {EventCommand(), EventCommand()};
  data.events.push_back(clerk);
  ASSERT_TRUE(WriteMapFile(root / "Data" / "MapData" / "Map000.mps", data));
}

void Feed(std::initializer_list<int> keys) {
  uint8_t states[256] = {};
  for (int key : keys) states[key] = 1;
  platform_testing::InjectKeyStates(states);
}

struct Step {
  const char* name;
  std::vector<int> keys;
  std::function<bool()> done;
};

TEST(GameRun, HeroWalksUnderScriptedInputAndConfirmStartsAnEvent) {
  testsupport::TempDir game;
  WriteGame(game.path());
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  CurrentMapEventId = 0;

  std::vector<int32_t> heroColumns;
  int32_t blockedColumn = -1;
  const std::vector<Step> steps = {
      {"the start map is loaded", {}, [] { return CurrentMap.mapId == 0 && Hero.x == 10 && Hero.y == 10; }},
      {"walk right to the wall", {kKeyRight}, [&] {
         heroColumns.push_back(Hero.x);
         return Hero.x == 14 && !Hero.IsMoving() && heroColumns.size() > 24;
       }},
      {"stand still against it", {}, [&] {
         blockedColumn = Hero.x;
         return true;
       }},
      {"walk back left", {kKeyLeft}, [] { return Hero.x == 10 && !Hero.IsMoving(); }},
      {"walk up to the event", {kKeyUp}, [] { return Hero.y == 5 && !Hero.IsMoving() && Hero.facing == 8; }},
      {"release the keys", {}, [] { return true; }},
      {"press confirm", {kKeyEnter}, [] { return CurrentMapEventId == kEventId; }},
  };
  size_t step = 0;
  int stepFrames = 0;
  int64_t now = 100000;
  std::string stoppedAt;
  int totalFrames = 0;
  platform_testing::SetClock([&] { return now; }, [&](int ms) {
    now += ms;
    ++totalFrames;
    if (GameState.RunState != 1) return;
    if (step >= steps.size()) {
      GameState.RunState = -1;
      return;
    }
    if (++stepFrames > 600) {
      stoppedAt = steps[step].name;
      GameState.RunState = -1;
      return;
    }
    if (steps[step].done()) {
      ++step;
      stepFrames = 0;
      if (step < steps.size()) {
        const std::vector<int>& keys = steps[step].keys;
        uint8_t states[256] = {};
        for (int key : keys) states[key] = 1;
        platform_testing::InjectKeyStates(states);
      }
    }
  });
  Feed({});
  const int code = WinMain("", game.path().string());
  platform_testing::SetClock({}, {});
  platform_testing::ClearInjectedInput();
  const auto reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
  platform_testing::TakeMessageBoxes();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(stoppedAt, "");
  EXPECT_EQ(step, steps.size());
  // Nothing the map reports: no character placed outside the map, no bad route argument.
  for (const auto& report : reports) {
    EXPECT_EQ(report[0].find("(Map"), std::string::npos) << report[0];
    EXPECT_EQ(report[0].find("[\x93\xAE\x8D\xEC\x8Ew\x92\xE8]"), std::string::npos) << report[0];
  }
  EXPECT_GT(totalFrames, 30);
  // The hero walked right one half tile at a time (4 frames each at speed 4) and stopped at the wall: its
  // feet would cross into tile 8 from column 15.
  EXPECT_EQ(blockedColumn, 14);
  ASSERT_FALSE(heroColumns.empty());
  for (size_t i = 1; i < heroColumns.size(); ++i) {
    EXPECT_GE(heroColumns[i], heroColumns[i - 1]);
    EXPECT_LE(heroColumns[i] - heroColumns[i - 1], 1);
  }
  // Stopped below the event, which ran on confirm (it keeps facing the hero only while it runs).
  EXPECT_EQ(Hero.x, 10);
  EXPECT_EQ(Hero.y, 5);
  ASSERT_EQ(CurrentMap.events.size(), 1u);
  EXPECT_EQ(CurrentMap.events[0].id, kEventId);
  EXPECT_EQ(CurrentMapEventId, kEventId);
  EXPECT_FALSE(MainInterpreter.interpreter.HasCommands());
  // The followers were gathered on the start cell and walked the trail behind the hero.
  EXPECT_EQ(Hero.trail.size(), 100u);
  CurrentMap = MapState();
  Hero = HeroCharacter();
}

}  // namespace

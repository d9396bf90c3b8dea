#pragma once
// A tiny game for the save tests: a game folder with a title, the changeable database's files, one map
// (map 0, an empty map file with tile set 0) and a live game set to known values.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/byte_cursor.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/pictures.h"
#include "graphics/screen_effects.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/files.h"
#include "platform/services.h"
#include "save/replay_log.h"
#include "save/save_slots.h"
#include "common/error_report.h"
#include "core/current_music.h"
#include "core/globals.h"
#include "support/fresh_game_state.h"
#include "support/test_data.h"
#include "writers/database_writer.h"
#include "writers/map_writer.h"
#include "writers/tile_set_writer.h"

namespace savetest {

inline constexpr char kTitle[] = "Tiny";

// The changeable database of the tiny game: one type with an integer and a string content.
inline Database TinyVariableDb() {
  Database db;
  db.types = {MakeDbType({1000, 2000}, {{{7}, {"ab"}}})};
  DbTypeDefinition definition;
  definition.typeName = "T";
  definition.contentNames = {"n", "s"};
  definition.dataNames = {"d"};
  definition.contentStrings = {"", ""};
  definition.contentStringLists = {{}, {}};
  definition.contentIntegerLists = {{}, {}};
  definition.defaultValues = {0, 0};
  db.definitions = {definition};
  return db;
}

// The bytes of sections 1 to 6 of a snapshot (what a save holds apart from the replay log).
inline std::vector<uint8_t> SnapshotBytes(const SnapshotParts& p) {
  std::vector<uint8_t> bytes;
  SaveCursor.SetBuffer(&bytes);
  WriteSnapshotSections(p);
  SaveCursor.Clear();
  return bytes;
}

inline SnapshotParts Live() {
  return {&CurrentMap, &MainInterpreter, &CurrentMusic, &Variables, &Hero, &Pictures, &VariableDb};
}

class TinyGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameRoot(game.path().string());
    DataFolder = "Data\\";
    game.Write("Data/BasicData/CDataBase.project", BuildDatabaseProject(TinyVariableDb()));
    // Map 0 of the system database: its file and the tile set it names.
    savedSystemDb = SystemDb;
    SystemDb = MinimalSystemDatabase();
    std::filesystem::create_directories(game.path() / "Data" / "MapData");
    TileSetList sets;
    ASSERT_TRUE(WriteTileSetFile(game.path() / "Data" / "BasicData" / "TileSetData.dat", sets));
    MapData map;
    map.AllocateLayers(true, 0, 0);
    ASSERT_TRUE(WriteMapFile(game.path() / "Data" / "MapData" / "Map000.mps", map));
    savedTitle = GameSettings.strings;
    GameSettings.strings.assign(8, std::string());
    GameSettings.strings[0] = kTitle;
    error_report_testing::SetRecording(true);
    error_report_testing::TakeReports();
    TestPlayFlag = 0;
    MapLink = MapStateQueries();
    ResetLiveGame();
  }
  // A fresh live game and slot manager, and no save folder.
  void ResetLiveGame() {
    std::filesystem::remove_all(game.path() / "Save");
    NextRandom(2, 4242);
    fresh.emplace();
    Pictures.Clear(true);
    Pictures = PictureList();
    VariableDb = TinyVariableDb();
    CurrentReplay = ReplayLog();
    SaveSlots = SaveSlotManager();
  }
  void TearDown() override {
    SaveSlots = SaveSlotManager(SaveSlotManager::BeforeKitStart{});
    fresh.reset();
    Pictures.Clear(true);
    Pictures = PictureList();
    MapLink = MapQueries();
    error_report_testing::TakeReports();
    error_report_testing::SetRecording(false);
    GameSettings.strings = savedTitle;
    SystemDb = savedSystemDb;
    DataFolder.clear();
    ReplayPlaying = 0;
    TestPlayFlag = 0;
  }

  // A live game with something in every record.
  void FillLiveGame() {
    CurrentMap.mapId = 0;
    CurrentMap.cameraX = 64;
    CurrentMap.cameraY = 32;
    CurrentMap.tileImageName = "MapChip\\tiles.png";
    CurrentMap.tileFlags = {0, 0x0F, 0x10};
    CurrentMap.events.resize(2);
    CurrentMap.events[1].x = 6;
    CurrentMap.spareList = {3, 4};
    MainInterpreter.playSeconds = 77;
    CurrentMusic.bgmNumber = 2;
    MainInterpreter.messageSpeed = 90;
    MainInterpreter.savedPartyGraphics = {"Chara\\a.png"};
    MainInterpreter.transitionFrames = 12;
    Variables.SetInt(2000000, 123);
    Variables.SetInt(2000005, -9);
    Variables.SetString(3000002, "text");
    Hero.x = 10;
    Hero.y = 14;
    Hero.facing = 4;
    PictureSlot moving;
    moving.number = 5;
    moving.fileName = "Picture\\a.png";
    moving.xTarget = 100;
    moving.yTarget = 50;
    moving.xStart = 1;  // start values are not saved
    moving.remaining = 30;
    moving.total = 60;
    moving.opacityTarget = 200;
    moving.colourTarget = {10, -20, 30};
    moving.colourStart = {1, 2, 3};
    PictureSlot text;
    text.number = 100001;
    text.stringFlag = 1;
    text.textBox.sourceText = "Hello";
    text.anchorTarget = 1;
    text.zoomXTarget = 150;
    Pictures.slots = {moving, text};
    VariableDb.types[0].Record(0).integers[0] = 55;
  }

  std::vector<uint8_t> ReadGameFile(const std::string& relative) {
    return testsupport::ReadFileBytes(game.path() / relative);
  }

  testsupport::TempDir game;
  std::vector<std::string> savedTitle;
  Database savedSystemDb;
  std::optional<testsupport::FreshGameState> fresh;
};

}  // namespace savetest

/*
 * Writes a small game to disk for tests. WriteMinimalDataFolder lays out the data folder with the
 * three databases, the common events, one tile set and an empty map 0. WriteAutorunGame adds
 * Game.dat, Game.ini and a system database, and puts the given commands in common event 0,
 * triggered by the step variable and the starting value.
 */
#include "support/minimal_game.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/map_file.h"
#include "data/tile_set.h"
#include "support/test_data.h"
#include "writers/common_event_writer.h"
#include "writers/database_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/map_writer.h"
#include "writers/tile_set_writer.h"

namespace testsupport {

void WriteMinimalDataFolder(const std::filesystem::path& root, const Database& system, const Database& variables,
                            const CommonEventList& events) {
  const std::filesystem::path basic = root / "Data" / "BasicData";
  std::filesystem::create_directories(basic);
  std::filesystem::create_directories(root / "Data" / "MapData");
  // ASSERT_TRUE returns only from this function, so the caller carries on after a failed write.
  ASSERT_TRUE(WriteDatabaseFiles(basic, "SysDataBase", system));
  // The plain database is always written empty; only the system and variable databases come from
  // the caller.
  ASSERT_TRUE(WriteDatabaseFiles(basic, "DataBase", Database()));
  ASSERT_TRUE(WriteDatabaseFiles(basic, "CDataBase", variables));
  ASSERT_TRUE(WriteCommonEventFile(basic / "CommonEvent.dat", events));
  TileSetList sets;
  // Tile set 0 gets 16 flags and 16 tags, all zero.
  sets.sets[0].flags.assign(16, 0);
  sets.sets[0].tags.assign(16, 0);
  ASSERT_TRUE(WriteTileSetFile(basic / "TileSetData.dat", sets));
  MapData data;
  // The layers are allocated for a 0 by 0 map, which is saved as Map000.mps.
  data.AllocateLayers(true, 0, 0);
  ASSERT_TRUE(WriteMapFile(root / "Data" / "MapData" / "Map000.mps", data));
}

void WriteAutorunGame(const std::filesystem::path& root, const std::string& title, int32_t step, int32_t startingStep,
                      std::vector<EventCommand> commands) {
  GameSettingsRecord settings;
  settings.title() = title;
  settings.framesPerSecond() = 60;
  ASSERT_TRUE(WriteGameDat(root / "Game.dat", settings));
  Database system = MinimalSystemDatabase();
  SetDbRows(system.types[7], {{{0, 5, 5}, {}}});
  // The text colours, which a text entry is drawn in (data 10 to 12).
  system.types.resize(13);
  system.types[12] = MakeDbType({1000, 1001, 1002}, std::vector<DbRow>(13, {{255, 255, 255}, {}}));
  AddBlankDefinitions(system);
  CommonEventList events;
  CommonEvent& event = events.events[0];
  event.trigger = 0x21;  // autorun while the variable equals the value
  event.conditionVariable = step;
  event.compareValue = startingStep;
  event.commands = std::move(commands);
  // An empty Database is passed as the variable database.
  WriteMinimalDataFolder(root, system, Database(), events);
  // Game.ini is written with CR LF line ends.
  std::ofstream(root / "Game.ini") << "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nFrameSkip=0\r\n";
}

}  // namespace testsupport

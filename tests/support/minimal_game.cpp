#include "support/minimal_game.h"

#include <gtest/gtest.h>

#include "data/common_event.h"
#include "data/database.h"
#include "data/map_file.h"
#include "data/tile_set.h"
#include "writers/common_event_writer.h"
#include "writers/database_writer.h"
#include "writers/map_writer.h"
#include "writers/tile_set_writer.h"

namespace testsupport {

void WriteMinimalDataFolder(const std::filesystem::path& root, const Database& system, const Database& variables,
                            const CommonEventList& events) {
  const std::filesystem::path basic = root / "Data" / "BasicData";
  std::filesystem::create_directories(basic);
  std::filesystem::create_directories(root / "Data" / "MapData");
  ASSERT_TRUE(WriteDatabaseFiles(basic, "SysDataBase", system));
  ASSERT_TRUE(WriteDatabaseFiles(basic, "DataBase", Database()));
  ASSERT_TRUE(WriteDatabaseFiles(basic, "CDataBase", variables));
  ASSERT_TRUE(WriteCommonEventFile(basic / "CommonEvent.dat", events));
  TileSetList sets;
  sets.sets[0].flags.assign(16, 0);
  sets.sets[0].tags.assign(16, 0);
  ASSERT_TRUE(WriteTileSetFile(basic / "TileSetData.dat", sets));
  MapData data;
  data.AllocateLayers(true, 0, 0);
  ASSERT_TRUE(WriteMapFile(root / "Data" / "MapData" / "Map000.mps", data));
}

}  // namespace testsupport

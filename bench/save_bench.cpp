// Saving and loading a large game: 10,000 variables, 1,000 records in the changeable database and 200
// pictures. Save: the live game into its slot record and its file (built, scrambled, written through the
// atomic replace). Load: the file read, unscrambled, checked and read into the slot's record.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/pictures.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/files.h"
#include "save/save_slots.h"
#include "core/globals.h"
#include "writers/database_writer.h"
#include "writers/map_writer.h"
#include "writers/png_writer.h"
#include "writers/tile_set_writer.h"

namespace {

struct Setup {
  std::filesystem::path folder;

  Setup() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    folder = std::filesystem::temp_directory_path() / ("tarv-save-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Data" / "BasicData");
    SetGameRoot(folder.string());
    DataFolder = "Data\\";
    GameSettings.strings.assign(8, std::string());
    GameSettings.strings[0] = "Bench";
    NextRandom(2, 7);

    // The changeable database: 10 types of 100 records, each with 10 integers and 5 strings.
    Database db;
    for (int t = 0; t < 10; ++t) {
      DbTypeData type;
      type.contentCodes.clear();
      for (int i = 0; i < 10; ++i) type.contentCodes.push_back(1000 + i);
      for (int i = 0; i < 5; ++i) type.contentCodes.push_back(2000 + i);
      SetDbRows(type, std::vector<DbRow>(100, {std::vector<int32_t>(10, t * 17), std::vector<std::string>(5, "record text")}));
      db.types.push_back(type);
      DbTypeDefinition definition;
      definition.typeName = "type";
      db.definitions.push_back(definition);
    }
    const std::vector<uint8_t> project = BuildDatabaseProject(db);
    std::ofstream(folder / "Data" / "BasicData" / "CDataBase.project", std::ios::binary)
        .write(reinterpret_cast<const char*>(project.data()), static_cast<std::streamsize>(project.size()));
    VariableDb = db;

    // Map 0 of the minimal system database, 20 x 15 cells with 50 events, and one tile set: what a load
    // into the game reads besides the save.
    SystemDb = MinimalSystemDatabase();
    std::filesystem::create_directories(folder / "Data" / "MapData");
    TileSetList sets;
    sets.sets[0].flags.assign(16, 0);
    sets.sets[0].tags.assign(16, 0);
    WriteTileSetFile(folder / "Data" / "BasicData" / "TileSetData.dat", sets);
    MapData map;
    map.AllocateLayers(true, 0, 0);
    for (int32_t e = 0; e < 50; ++e) {
      MapEvent event(e);
      event.x = e % 20;
      event.y = e / 20;
      map.events.push_back(event);
    }
    WriteMapFile(folder / "Data" / "MapData" / "Map000.mps", map);
    // The pictures' file, 64 x 64.
    std::filesystem::create_directories(folder / "Data" / "Picture");
    const std::vector<uint8_t> png = EncodeArgbPng(64, 64, std::vector<uint32_t>(64 * 64, 0xFF336699u), true);
    std::ofstream(folder / "Data" / "Picture" / "emblem.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    CurrentMap = MapState();
    if (!CurrentMap.Load(0)) std::fprintf(stderr, "the bench map did not load\n");
    MainInterpreter = SystemState();
    Variables = VariableStore();
    Variables.systemState = &MainInterpreter;
    // 10,000 normal variables and 1,000 strings among them.
    for (int32_t i = 0; i < 10000; ++i) Variables.SetInt(2000000 + i, i * 3);
    for (int32_t i = 0; i < 1000; ++i) Variables.SetString(3000000 + i, "some string value");
    Hero = HeroCharacter();
    Pictures.slots.clear();
    for (int32_t n = 1; n <= 200; ++n) {
      PictureSlot p;
      p.number = n;
      p.fileName = "Picture\\emblem.png";
      p.xTarget = n;
      p.remaining = -1;
      Pictures.slots.push_back(p);
    }
    CurrentReplay = ReplayLog();
    for (int i = 0; i < 5000; ++i) CurrentReplay.RecordFrame(i % 7 == 0, 0, 0, i % 3 == 0, 0, 0, 0, 0);
    SaveSlots = SaveSlotManager();
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Setup& Game() {
  static Setup setup;
  return setup;
}

void BM_SaveLargeGame(benchmark::State& state) {
  Game();
  const ReplayLog log = CurrentReplay;
  for (auto _ : state) {
    if (!SaveSlots.Save(1, true, kDefaultSaveBaseName)) state.SkipWithError("save failed");
    state.PauseTiming();
    CurrentReplay = log;  // one comparison seed per save would make the log grow
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(Game().folder / "Save" / "SaveData01.sav"));
}
BENCHMARK(BM_SaveLargeGame)->Unit(benchmark::kMillisecond);

void BM_LoadLargeGame(benchmark::State& state) {
  Game();
  SaveSlots.Save(1, true, kDefaultSaveBaseName);
  for (auto _ : state) {
    // A fresh manager each time (a slot read once is cached), built and dropped outside the timing.
    state.PauseTiming();
    auto slots = std::make_unique<SaveSlotManager>();
    state.ResumeTiming();
    if (!slots->Load(1, false, false, kDefaultSaveBaseName)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(slots->Record(1).variables.variables.size());
    state.PauseTiming();
    slots.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadLargeGame)->Unit(benchmark::kMillisecond);

// The load command's whole way into the game: the file read and checked into the slot's record, then the
// live game torn down and read again from the checked image, the map file loaded by its number.
void BM_LoadLargeGameIntoGame(benchmark::State& state) {
  Game();
  SaveSlots.Save(1, true, kDefaultSaveBaseName);
  for (auto _ : state) {
    if (!SaveSlots.RequestLoadIntoGame(1, kDefaultSaveBaseName) || !SaveSlots.ApplyPendingLoad())
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(Variables.variables.size());
  }
  state.counters["variables"] = static_cast<double>(Variables.variables.empty() ? 0 : Variables.variables[0].size());
  state.counters["records"] = static_cast<double>(VariableDb.types.size() * VariableDb.types[0].RecordCount());
  state.counters["pictures"] = static_cast<double>(
      std::count_if(Pictures.slots.begin(), Pictures.slots.end(), [](const PictureSlot& p) { return p.image != 0; }));
  state.counters["events"] = static_cast<double>(CurrentMap.events.size());
}
BENCHMARK(BM_LoadLargeGameIntoGame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

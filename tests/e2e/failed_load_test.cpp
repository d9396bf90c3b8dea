// Loads whose save file passes every check but whose game cannot be loaded, each played through the whole
// player, in-process and headless. A small game saves itself (with a picture shown) from an autorun common
// event; the test then takes away a file the save needs, and a second common event loads the save and, on
// the next line, saves again. A load that cannot be applied must leave the live game exactly as it was
// (the save image of the live game, its replay log, its images), report once, go on with the line after
// the load and never try the load again; a missing picture file is no reason to refuse the load.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "core/current_music.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "data/byte_cursor.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/graphic_cache.h"
#include "graphics/pictures.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/module_links.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "save/replay_log.h"
#include "save/save_commands.h"
#include "save/save_slots.h"
#include "shell/startup.h"
#include "support/test_data.h"
#include "support/text_colors_scope.h"
#include "writers/common_event_writer.h"
#include "writers/database_writer.h"
#include "writers/event_command_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/map_writer.h"
#include "writers/png_writer.h"
#include "writers/tile_set_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSavedVariable = 2000000;  // 1 once the game saved itself
constexpr int32_t kLoadVariable = 2000001;   // set to 1 by the test: load; 2 once the line after it ran
constexpr int32_t kSaveSlot = 1;
constexpr int32_t kAfterSlot = 4;  // saved by the line after the load
constexpr char kPictureFile[] = "Picture\\p.png";
constexpr char kMapFile[] = "Data/MapData/Map000.mps";

EventCommand Line(std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  return MakeEventCommand(0, std::move(operands), std::move(strings));
}
EventCommand SetVariable(int32_t id, int32_t value) { return Line({121, id, value, 0, 0}); }

// The start map with the given tile set.
void WriteMap(const fs::path& root, int32_t tileSet) {
  MapData data;
  data.header.tileSetNumber = tileSet;
  data.AllocateLayers(true, 0, 0);
  ASSERT_TRUE(WriteMapFile(root / kMapFile, data));
}

// How the game asks for the load once the test sets kLoadVariable to 1.
enum class LoadFrom {
  // The main interpreter: a load, then a save of kAfterSlot, then kLoadVariable 2.
  Main,
  // The main interpreter shows a message and, once it is closed, sets kLoadVariable to 2; while it waits,
  // the test sets kRequestVariable to 1, and a conditional common event loads, saves kAfterSlot and sets
  // kRequestVariable to 2.
  ParallelWhileAMessageWaits,
};
constexpr int32_t kRequestVariable = 2000002;

void WriteGame(const fs::path& root, LoadFrom from = LoadFrom::Main) {
  GameSettingsRecord settings;
  settings.title() = "LoadFail";
  settings.framesPerSecond() = 60;
  ASSERT_TRUE(WriteGameDat(root / "Game.dat", settings));
  // Not a first start (which says so in a message box).
  std::ofstream(root / "Game.ini", std::ios::binary) << "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nFrameSkip=0\r\n";
  const fs::path basic = root / "Data" / "BasicData";
  fs::create_directories(basic);
  fs::create_directories(root / "Data" / "MapData");
  fs::create_directories(root / "Data" / "Picture");
  Database system = MinimalSystemDatabase();
  SetDbRows(system.types[7], {{{0, 5, 5}, {}}});
  ASSERT_TRUE(WriteDatabaseFiles(basic, "SysDataBase", system));
  ASSERT_TRUE(WriteDatabaseFiles(basic, "DataBase", Database()));
  // A save needs the changeable database: one type with one record.
  Database variables;
  variables.types.push_back(MakeDbType({1000}, {{{3}, {}}}));
  AddBlankDefinitions(variables);
  ASSERT_TRUE(WriteDatabaseFiles(basic, "CDataBase", variables));

  CommonEventList events;
  CommonEvent& save = events.events[0];
  save.trigger = 0x21;  // autorun while the variable equals the value
  save.conditionVariable = kSavedVariable;
  save.compareValue = 0;
  save.commands = {SetVariable(kSavedVariable, 1),
                   Line({150, 0x00, 1, 0, 1, 1, 1, 255, 40, 30, 100, 0, 0}, {kPictureFile}),
                   Line({220, 0, kSaveSlot})};
  CommonEvent& load = events.events[1];
  load.trigger = 0x21;
  load.conditionVariable = kLoadVariable;
  load.compareValue = 1;
  load.commands = {Line({220, 1, kSaveSlot}), Line({220, 0, kAfterSlot}), SetVariable(kLoadVariable, 2)};
  if (from == LoadFrom::ParallelWhileAMessageWaits) {
    load.commands = {Line({101}, {"wait"}), SetVariable(kLoadVariable, 2)};
    CommonEvent& parallel = events.events[2];
    parallel.trigger = 0x22;  // runs while the variable equals the value
    parallel.conditionVariable = kRequestVariable;
    parallel.compareValue = 1;
    parallel.commands = {Line({220, 1, kSaveSlot}), Line({220, 0, kAfterSlot}), SetVariable(kRequestVariable, 2)};
  }
  ASSERT_TRUE(WriteCommonEventFile(basic / "CommonEvent.dat", events));

  TileSetList sets;
  sets.sets[0].flags.assign(16, 0);
  sets.sets[0].tags.assign(16, 0);
  ASSERT_TRUE(WriteTileSetFile(basic / "TileSetData.dat", sets));
  WriteMap(root, 0);
  const std::vector<uint8_t> png = EncodeArgbPng(2, 2, std::vector<uint32_t>(4, 0xFF336699u), true);
  std::ofstream(root / "Data" / "Picture" / "p.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// What a load must leave alone: the save image of the live game (sections 1 to 6, the random state
// among them), the replay log and the images.
struct LiveView {
  std::vector<uint8_t> image;
  std::vector<uint8_t> replayCodes;
  std::vector<int32_t> replayValues;
  int images = 0;
  std::vector<int> pictureImages;
  int32_t mapId = -1;
  bool operator==(const LiveView&) const = default;
};

LiveView ViewLiveGame() {
  LiveView view;
  SaveCursor.SetBuffer(&view.image);
  WriteSnapshotSections({&CurrentMap, &MainInterpreter, &CurrentMusic, &Variables, &Hero, &Pictures, &VariableDb});
  SaveCursor.Clear();
  view.replayCodes = CurrentReplay.codes;
  view.replayValues = CurrentReplay.values;
  view.images = CountImages();
  for (const PictureSlot& slot : Pictures.slots) view.pictureImages.push_back(slot.image);
  view.mapId = CurrentMap.mapId;
  return view;
}

// The save command seen from the test: every load asked for, the live game just before the load and at
// the line after it.
struct LoadWatch {
  bool cutAfterCheck = false;  // the checked image is cut short before the frame applies it
  int loads = 0;
  int afterLines = 0;
  LiveView before, after;
};
LoadWatch* watch = nullptr;

bool WatchedSaveLoad(EventInterpreter& in) {
  if (in.Arg(1) == 1) {
    ++watch->loads;
    watch->before = ViewLiveGame();
    const bool done = SaveLoadCommand(in);
    std::vector<uint8_t>& image = save_slots_testing::PendingImage(SaveSlots);
    if (watch->cutAfterCheck) image.resize(image.size() / 2);
    return done;
  }
  if (in.Arg(1) == 0 && in.Arg(2) == kAfterSlot) {
    ++watch->afterLines;
    watch->after = ViewLiveGame();
  }
  return SaveLoadCommand(in);
}

struct Case {
  const char* what;
  std::function<void(const fs::path& root)> takeAway;
  bool loads;
  const char* report;  // a piece of the one report; null: nothing is reported
  bool cutAfterCheck = false;
};

TEST(FailedLoad, LoadsThatPassTheFileChecksButCannotBeApplied) {
  const std::vector<Case> cases = {
      {"the map file missing", [](const fs::path& root) { fs::remove(root / kMapFile); }, false,
       "Map000.mps"},
      // The map file is there, but names a tile set that the tile-set file does not have.
      {"the tile set missing", [](const fs::path& root) { WriteMap(root, 7); }, false, " 7 "},
      // A picture whose file is gone is shown without an image: the load goes through.
      {"a picture file missing", [](const fs::path& root) { fs::remove(root / "Data/Picture/p.png"); }, true,
       "p.png"},
      // Nothing is missing, but the load fails as the frame applies it, after its check: the records are
      // read again, and the live game must be put back whole, its images included.
      {"a failure after the check", [](const fs::path&) {}, false, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir game;
    WriteGame(game.path());
    LoadWatch seen;
    seen.cutAfterCheck = c.cutAfterCheck;
    watch = &seen;
    error_report_testing::SetRecording(true);
    error_report_testing::TakeReports();
    platform_testing::TakeMessageBoxes();
    platform_testing::ClearInjectedInput();

    enum Stage { kSaving, kLoading, kAfter } stage = kSaving;
    int frame = 0, stageFrames = 0;
    std::vector<std::array<std::string, 3>> reports;
    std::vector<std::string> boxes;
    int64_t now = 100000;
    platform_testing::SetClock([&] { return now; }, [&](int ms) {
      now += ms;
      ++frame;
      ++stageFrames;
      if (GameState.RunState != 1) return;
      // The wiring has installed the save command; the test watches it from the first frame on.
      if (frame == 1) InstallModuleCommand(CommandCode::SaveLoad, WatchedSaveLoad);
      if (frame > 600) GameState.RunState = -1;
      switch (stage) {
        case kSaving:
          if (Variables.GetInt(kSavedVariable) != 1 || MainInterpreter.interpreter.HasCommands()) return;
          // Saved: nothing reported so far. The file goes, and the load is asked for.
          for (const auto& r : error_report_testing::TakeReports()) ADD_FAILURE() << "reported: " << r[0];
          for (const auto& b : platform_testing::TakeMessageBoxes()) ADD_FAILURE() << "box: " << b;
          c.takeAway(game.path());
          Variables.SetInt(kLoadVariable, 1);
          stage = kLoading;
          stageFrames = 0;
          return;
        case kLoading:
          // Some frames after the load: every frame had its chance to repeat it.
          if (stageFrames < 60) return;
          stage = kAfter;
          GameState.RunState = -1;
          return;
        case kAfter:
          return;
      }
    });
    testsupport::TextColorsScope colors;
    const int exitCode = WinMain("", game.path().string());
    platform_testing::SetClock({}, {});
    reports = error_report_testing::TakeReports();
    boxes = platform_testing::TakeMessageBoxes();
    error_report_testing::SetRecording(false);
    const bool mapStays = CurrentMap.mapId == 0;
    const int32_t loadVariable = Variables.GetInt(kLoadVariable);
    const int32_t loadedSlot = MainInterpreter.lastLoadedSlot;
    CurrentMap = MapState();
    Hero = HeroCharacter();
    FreeAllGraphics();
    watch = nullptr;

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(stage, kAfter) << "the game did not save itself";
    // Asked for once, and never again.
    EXPECT_EQ(seen.loads, 1);
    std::vector<std::string> all = boxes;
    for (const auto& r : reports) all.push_back(r[0] + " / " + r[1] + " / " + r[2]);
    if (c.report) {
      ASSERT_EQ(all.size(), 1u) << (all.empty() ? "nothing was reported" : all[0] + " ... " + all.back());
      EXPECT_NE(all[0].find(c.report), std::string::npos) << all[0];
    } else {
      EXPECT_TRUE(all.empty()) << all[0];
    }
    EXPECT_TRUE(mapStays);
    if (c.loads) {
      // The loaded game: the save's variables (the load was not asked for yet), the slot noted, and the
      // event that asked for the load not continued.
      EXPECT_EQ(loadedSlot, kSaveSlot);
      EXPECT_EQ(loadVariable, 0);
      EXPECT_EQ(seen.afterLines, 0);
      continue;
    }
    // The line after the load ran once, on a live game that the failed load left exactly as it was.
    EXPECT_EQ(seen.afterLines, 1);
    EXPECT_EQ(loadVariable, 2);
    EXPECT_EQ(loadedSlot, 0);
    EXPECT_TRUE(seen.after == seen.before);
    EXPECT_EQ(seen.after.images, seen.before.images);
    ASSERT_EQ(seen.before.pictureImages.size(), 1u);
    EXPECT_GT(seen.before.pictureImages[0], 0);
  }
}

// A parallel event asks for the load while the main interpreter waits on a message, and the load fails as
// the frame applies it: the message, closed by the player, still lets the main interpreter go on.
TEST(FailedLoad, AMessageWaitingThroughAFailedLoadStillReleasesItsEvent) {
  constexpr int kKeyEnter = 28;
  testsupport::TempDir game;
  WriteGame(game.path(), LoadFrom::ParallelWhileAMessageWaits);
  LoadWatch seen;
  seen.cutAfterCheck = true;
  watch = &seen;
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  platform_testing::TakeMessageBoxes();
  platform_testing::ClearInjectedInput();

  enum Stage { kSaving, kWaiting, kLoading, kClosing, kAfter } stage = kSaving;
  int frame = 0, stageFrames = 0;
  int64_t now = 100000;
  auto next = [&](Stage s) {
    stage = s;
    stageFrames = 0;
  };
  platform_testing::SetClock([&] { return now; }, [&](int ms) {
    now += ms;
    ++frame;
    ++stageFrames;
    if (GameState.RunState != 1) return;
    if (frame == 1) InstallModuleCommand(CommandCode::SaveLoad, WatchedSaveLoad);
    if (frame > 900) GameState.RunState = -1;
    switch (stage) {
      case kSaving:
        if (Variables.GetInt(kSavedVariable) != 1 || MainInterpreter.interpreter.HasCommands()) return;
        Variables.SetInt(kLoadVariable, 1);
        next(kWaiting);
        return;
      case kWaiting:
        // The main interpreter shows its message and waits: now the parallel event asks for the load.
        if (GameState.messageText.empty() || !MainInterpreter.interpreter.blocked) return;
        Variables.SetInt(kRequestVariable, 1);
        CurrentMap.refreshPages = 1;
        next(kLoading);
        return;
      case kLoading:
        if (seen.afterLines == 0) return;
        next(kClosing);
        return;
      case kClosing: {
        // The player presses confirm now and then until the message is gone and its event went on.
        if (Variables.GetInt(kLoadVariable) == 2) {
          platform_testing::ClearInjectedInput();
          next(kAfter);
          return;
        }
        uint8_t states[256] = {};
        states[kKeyEnter] = (stageFrames / 4) % 2;
        platform_testing::InjectKeyStates(states);
        return;
      }
      case kAfter:
        if (stageFrames >= 10) GameState.RunState = -1;
        return;
    }
  });
  testsupport::TextColorsScope colors;
  const int exitCode = WinMain("", game.path().string());
  platform_testing::SetClock({}, {});
  platform_testing::ClearInjectedInput();
  const auto reports = error_report_testing::TakeReports();
  const auto boxes = platform_testing::TakeMessageBoxes();
  error_report_testing::SetRecording(false);
  const int32_t loadVariable = Variables.GetInt(kLoadVariable);
  const int32_t requestVariable = Variables.GetInt(kRequestVariable);
  const int32_t loadedSlot = MainInterpreter.lastLoadedSlot;
  CurrentMap = MapState();
  Hero = HeroCharacter();
  FreeAllGraphics();
  watch = nullptr;

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(stage, kAfter) << "stopped at stage " << stage;
  EXPECT_EQ(seen.loads, 1);
  EXPECT_EQ(seen.afterLines, 1);
  EXPECT_TRUE(seen.after == seen.before);
  for (const auto& r : reports) ADD_FAILURE() << "reported: " << r[0];
  for (const auto& b : boxes) ADD_FAILURE() << "box: " << b;
  // The main interpreter went on after its message, the parallel event after its load.
  EXPECT_EQ(loadVariable, 2);
  EXPECT_EQ(requestVariable, 2);
  EXPECT_EQ(loadedSlot, 0);
}

}  // namespace

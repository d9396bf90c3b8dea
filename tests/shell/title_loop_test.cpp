// The title/reset loop: one pass rebuilds the game objects, reloads the changeable database (and, from the
// second pass on, every database) and requests the start map; F12 starts another pass, run state -1 ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/frame_link.h"
#include "core/current_music.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/text_entry.h"
#include "platform/window.h"
#include "save/replay_log.h"
#include "shell/scene_object.h"
#include "shell/title_loop.h"
#include "shell/wiring.h"
#include "sound/sound_manager.h"
#include "support/fresh_game_state.h"
#include "support/quiet_links.h"
#include "support/sound_probe.h"
#include "support/test_data.h"
#include "writers/common_event_writer.h"
#include "writers/database_writer.h"

namespace {

// A database of `types` types with one integer content and one record each; type t holds value(t).
Database OneValuePerType(int types, int (*value)(int)) {
  Database db;
  db.types.resize(static_cast<size_t>(types));
  db.definitions.resize(static_cast<size_t>(types));
  for (int t = 0; t < types; ++t) {
    DbTypeData& type = db.types[static_cast<size_t>(t)];
    type.contentCodes = {1000, 1001, 1002};
    SetDbRows(type, {{{value(t), value(t) + 1, value(t) + 2}, {}}});
    db.definitions[static_cast<size_t>(t)].contentNames = {"a", "b", "c"};
    db.definitions[static_cast<size_t>(t)].defaultValues = {0, 0, 0};
  }
  return db;
}

class TitleLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRoot = GetGameRoot();
    const std::filesystem::path basic = gameFolder.path() / "Data" / "BasicData";
    std::filesystem::create_directories(basic);
    // The start position: map 5 at (6, 7).
    ASSERT_TRUE(WriteDatabaseFiles(basic, "SysDataBase", OneValuePerType(8, [](int t) { return t == 7 ? 5 : 0; })));
    ASSERT_TRUE(WriteDatabaseFiles(basic, "DataBase", OneValuePerType(1, [](int) { return 11; })));
    ASSERT_TRUE(WriteDatabaseFiles(basic, "CDataBase", OneValuePerType(1, [](int) { return 42; })));
    ASSERT_TRUE(WriteCommonEventFile(basic / "CommonEvent.dat", CommonEventList()));
    SetGameRoot(gameFolder.path().string());
    platform_testing::ClearInjectedInput();
    ASSERT_EQ(InitializeKit(), 0);
    LoadAllDatabases();
    FrameLink = testsupport::QuietLinkTable<FrameSubsystems>();
    TestPlayFlag = 0;
    FrameSkipSetting = 0;
    game.emplace();
  }
  void TearDown() override {
    DisconnectGameSubsystems();
    game.reset();
    CurrentReplay = ReplayLog(ReplayLog::BeforeKitStart{});
    SystemDb = Database();
    UserDb = Database();
    VariableDb = Database();
    CommonEvents = CommonEventList();
    TestPlayFlag = 0;
    FrameSkipSetting = 0;
    platform_testing::SetClock({}, {});
    ShutDownKit();
    SetGameRoot(savedRoot);
  }

  // Leaves traces of a game in play in every object a pass replaces.
  void Play() {
    SystemDb.SetInt(7, 0, 0, 9);
    UserDb.SetInt(0, 0, 0, 99);
    VariableDb.SetInt(0, 0, 0, 77);
    Variables.SetInt(2000000 + 3, 1234);
    MainInterpreter.messageX = 50;
    MainInterpreter.frameSkipLevel = 1;
    GameState.RunState = 0;
    GameState.reloadGraphics = 1;
    GameState.statusMode = 1;
    GameLoadedFlag = 1;
    Input.wheel = 3;
    Input.confirmHoldCount = 8;
    CurrentReplay = ReplayLog();
    CurrentReplay.RecordFrame(1, 0, 0, 0, 0, 0, 0, 0);
    CurrentReplay.FlushRun();
  }

  testsupport::TempDir gameFolder;
  std::string savedRoot;
  std::optional<testsupport::FreshGameState> game;
};

TEST_F(TitleLoopTest, APassRebuildsTheGameObjectsAndReloadsTheDatabases) {
  std::vector<std::string> calls;
  FrameSubsystems link;
  link.setupFonts = [&calls] { calls.push_back("setupFonts"); };
  link.replaceHero = [&calls] { calls.push_back("replaceHero"); };
  link.replaceMap = [&calls] { calls.push_back("replaceMap"); };
  link.replacePictures = [&calls] { calls.push_back("replacePictures"); };
  link.applyHeroMovementSettings = [&calls] { calls.push_back("applyHeroMovementSettings"); };
  link.replaceSaveSlots = [&calls] { calls.push_back("replaceSaveSlots"); };
  link.setCurrentMapId = [&calls](int32_t id) { calls.push_back("setCurrentMapId " + std::to_string(id)); };
  FrameLink = link;
  Play();
  FrameSkipSetting = 3;
  NextRandom(2, 4242);
  // Music, a background sound and an effect in play.
  testsupport::SoundProbe sounds(gameFolder.path());
  Sounds.PlayChannel(0, 1, 0, 0);
  Sounds.PlayChannel(1, 2, 0, 0);
  Sounds.PlayChannel(2, 3, 0, 0);
  sounds.Heard();

  BeginTitlePass(true);

  // Every channel stopped, any MIDI piece too, and a fresh sound manager with no music.
  const std::vector<std::string> soundCalls = sounds.backend.Take();
  EXPECT_NE(std::find(soundCalls.begin(), soundCalls.end(), "MidiStop()"), soundCalls.end());
  EXPECT_TRUE(sounds.Heard().empty());
  EXPECT_EQ(CurrentMusic.bgmNumber, -1);
  EXPECT_EQ(CurrentMusic.bgsNumber, -1);
  EXPECT_EQ(calls, (std::vector<std::string>{"setupFonts", "replaceHero", "replaceMap", "replacePictures",
                                             "applyHeroMovementSettings", "replaceSaveSlots", "setCurrentMapId -1"}));
  // Every database as stored in the game's files.
  EXPECT_EQ(SystemDb.GetInt(7, 0, 0), 5);
  EXPECT_EQ(UserDb.GetInt(0, 0, 0), 11);
  EXPECT_EQ(VariableDb.GetInt(0, 0, 0), 42);
  // Fresh records.
  EXPECT_EQ(Variables.GetInt(2000000 + 3), 0);
  EXPECT_EQ(Variables.systemState, &MainInterpreter);
  EXPECT_EQ(MainInterpreter.messageX, -1);
  EXPECT_EQ(MainInterpreter.interpreter.autoFetch, 1);
  EXPECT_EQ(GameState.reloadGraphics, 0);
  EXPECT_EQ(GameState.statusMode, 0);
  EXPECT_EQ(GameLoadedFlag, 0);
  EXPECT_EQ(Input.wheel, 0);
  EXPECT_EQ(Input.confirmHoldCount, 0);
  // The frame-skip level from Game.ini.
  EXPECT_EQ(MainInterpreter.frameSkipLevel, 3);
  EXPECT_FLOAT_EQ(MainInterpreter.drawRate, 0.5f);
  // Running, with the start map requested for the first frame.
  EXPECT_EQ(GameState.RunState, 1);
  EXPECT_EQ(GameState.transferRequested, 0);
  EXPECT_EQ(GameState.transferMapId, 5);
  EXPECT_EQ(GameState.transferX, 6);
  EXPECT_EQ(GameState.transferY, 7);
  // A fresh replay log: only the initial seed.
  EXPECT_EQ(CurrentReplay.codes, (std::vector<uint8_t>{250}));
  EXPECT_EQ(CurrentReplay.values, (std::vector<int32_t>{4242}));
}

TEST_F(TitleLoopTest, TheFirstPassKeepsTheDatabasesStartUpLoadedButReloadsTheChangeableOne) {
  Play();
  TestPlayFlag = 1;
  BeginTitlePass(false);
  EXPECT_EQ(SystemDb.GetInt(7, 0, 0), 9);
  EXPECT_EQ(UserDb.GetInt(0, 0, 0), 99);
  EXPECT_EQ(VariableDb.GetInt(0, 0, 0), 42);
  EXPECT_EQ(GameState.transferMapId, 9);
  // A test play shows the status line from the start.
  EXPECT_EQ(GameState.statusMode, 1);
}

TEST_F(TitleLoopTest, APassDeletesTheImagesOfTheGameBefore) {
  BeginTitlePass(false);
  const int images = CountImages();
  // The screen buffers and a transition graphic in use.
  GameState.blendImage = CreateEmptyImage(8, 8, 0);
  ASSERT_EQ(CountImages(), images + 1);
  BeginTitlePass(false);
  EXPECT_EQ(CountImages(), images);
  EXPECT_EQ(GameState.blendImage, -1);
}

TEST_F(TitleLoopTest, AReplayKeepsItsLogAndSeedsTheGenerator) {
  ReplayPlaying = 1;
  CurrentReplay.codes = {250, 3};
  CurrentReplay.values = {31337, 1};
  NextRandom(2, 5);
  BeginTitlePass(true);
  EXPECT_EQ(CurrentReplay.codes, (std::vector<uint8_t>{250, 3}));
  EXPECT_EQ(NextRandom(1), 31337u);
}

TEST_F(TitleLoopTest, F12StartsAnotherPassAndRunStateMinusOneEnds) {
  platform_testing::FakeClock clock;
  clock.Install();
  std::vector<int32_t> loadedMaps;
  int passes = 0;
  SceneObject scene;
  ConnectGameSubsystems(scene);
  FrameSubsystems link = testsupport::QuietLinkTable<FrameSubsystems>();
  link.replaceHero = [&passes] { ++passes; };
  link.loadMap = [&loadedMaps](int32_t id) { loadedMaps.push_back(id); };
  link.currentMapId = [&loadedMaps] { return loadedMaps.empty() ? -1 : loadedMaps.back(); };
  link.setCurrentMapId = [&loadedMaps](int32_t) { loadedMaps.push_back(-1); };
  link.updateHero = [&passes] {
    // First pass: back to the title; second pass: quit.
    GameState.RunState = passes == 1 ? 0 : -1;
  };
  FrameLink = link;
  SystemDb.SetInt(7, 0, 0, 9);  // changed during play: the first pass keeps it, the second reloads it

  scene.Init();
  RunTitleResetLoop(scene);
  scene.Destroy();

  EXPECT_EQ(passes, 2);
  EXPECT_EQ(loadedMaps, (std::vector<int32_t>{-1, 9, -1, 5}));
  EXPECT_EQ(GameState.RunState, -1);
}

// A string command's keyboard entry still open when the game goes back to the title (F12, the title
// command, a replay start): the new pass closes it, and the keyboard's text input goes with it.
TEST_F(TitleLoopTest, ATextEntryOpenAtTheTitleIsClosed) {
  platform_testing::FakeClock clock;
  clock.Install();
  text_entry_testing::Reset();
  int passes = 0;
  int entry = 0;
  bool entryLeft = true;
  SceneObject scene;
  ConnectGameSubsystems(scene);
  FrameSubsystems link = testsupport::QuietLinkTable<FrameSubsystems>();
  link.replaceHero = [&passes] { ++passes; };
  link.updateHero = [&] {
    if (passes == 1) {
      // String variable 0 from a keyboard entry of up to 10 bytes.
      EventCommand typeIn;
      typeIn.operands = {ToInt(CommandCode::StringOperation), 3000000, 3, 10};
      typeIn.strings = {""};
      EventInterpreter runner;
      runner.Start(std::vector<EventCommand>{typeIn}, 1, -1);
      runner.Run();
      entry = MainInterpreter.textEntryHandle;
      text_entry_testing::TypeText("ab");
      GameState.RunState = 0;
    } else {
      entryLeft = MainInterpreter.textEntryHandle != 0 || text_entry_testing::ActiveEntry() != 0 ||
                  text_entry_testing::TextInputOn() || GetTextEntryState(entry) != -1;
      GameState.RunState = -1;
    }
  };
  FrameLink = link;

  scene.Init();
  RunTitleResetLoop(scene);
  scene.Destroy();
  text_entry_testing::Reset();

  EXPECT_EQ(passes, 2);
  EXPECT_GT(entry, 0) << "the string command opened no entry";
  EXPECT_FALSE(entryLeft) << "an entry or the text input outlived the title";
}

}  // namespace

// The frame driver through recording stand-ins: the update and draw order, map transfers, a load during
// the interpreter's run, the draw decision with every frame-skip level, and the text-entry colours.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "shell/frame_link.h"
#include "core/current_music.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/database.h"
#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/frame_skip.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "platform/text_entry.h"
#include "platform/window.h"
#include "save/replay_log.h"
#include "scenario/scenario_module.h"
#include "shell/frame_driver.h"
#include "shell/scene_object.h"
#include "shell/wiring.h"
#include "sound/sound_manager.h"
#include "support/fresh_game_state.h"
#include "support/sound_probe.h"
#include "support/test_data.h"
#include "writers/database_writer.h"

namespace {

using Log = std::vector<std::string>;

// Stand-ins that log each call by name (with its arguments) and keep a current map number.
struct Recorder {
  Log log;
  int32_t mapId = 1;
  std::array<int32_t, 2> camera{0, 0};
  // Extra behaviour of a few calls.
  std::function<void()> onUpdateMap;
  std::function<void(int32_t)> onLoadMap;
  // The result of applyPendingLoad (false without it).
  std::function<bool()> onApplyPendingLoad;
  // commandsThisFrame as the hero update saw it.
  int32_t commandsAtHeroUpdate = -1;

  FrameSubsystems Link() {
    FrameSubsystems f;
    auto note = [this](std::string name) { log.push_back(std::move(name)); };
    f.setupFonts = [note] { note("setupFonts"); };
    f.replaceMap = [note] { note("replaceMap"); };
    f.currentMapId = [this] { return mapId; };
    f.setCurrentMapId = [this, note](int32_t id) {
      note("setCurrentMapId " + std::to_string(id));
      mapId = id;
    };
    f.loadMap = [this, note](int32_t id) {
      note("loadMap " + std::to_string(id));
      mapId = id;
      if (onLoadMap) onLoadMap(id);
    };
    f.playMapSounds = [note] { note("playMapSounds"); };
    f.requestPageRefresh = [note] { note("requestPageRefresh"); };
    f.updateMap = [this, note] {
      note("updateMap");
      if (onUpdateMap) onUpdateMap();
    };
    f.updateEventCharacters = [note] { note("updateEventCharacters"); };
    f.cameraPosition = [this] { return camera; };
    f.replaceHero = [note] { note("replaceHero"); };
    f.applyHeroMovementSettings = [note] { note("applyHeroMovementSettings"); };
    f.updateHero = [this, note] {
      note("updateHero");
      commandsAtHeroUpdate = GameState.commandsThisFrame;
    };
    f.placeHero = [note](int32_t x, int32_t y) { note("placeHero " + std::to_string(x) + " " + std::to_string(y)); };
    f.gatherFollowers = [note] { note("gatherFollowers"); };
    f.replacePictures = [note] { note("replacePictures"); };
    f.updatePictures = [note] { note("updatePictures"); };
    f.drawPictures = [note](int pass) { note("drawPictures " + std::to_string(pass)); };
    f.replaceSaveSlots = [note] { note("replaceSaveSlots"); };
    f.applyPendingLoad = [this, note] {
      note("applyPendingLoad");
      return onApplyPendingLoad ? onApplyPendingLoad() : false;
    };
    f.freeAllGraphics = [note] { note("freeAllGraphics"); };
    f.rebuildMapView = [note] { note("rebuildMapView"); };
    f.buildTilePasses = [note] { note("buildTilePasses"); };
    f.setMapScroll = [note](int32_t x, int32_t y) { note("setMapScroll " + std::to_string(x) + " " + std::to_string(y)); };
    f.drawMapView = [note] { note("drawMapView"); };
    f.loadChoiceGraphics = [note] { note("loadChoiceGraphics"); };
    f.resetMessageWindow = [note] { note("resetMessageWindow"); };
    f.updateChoiceWindow = [note] { note("updateChoiceWindow"); };
    f.updateMessageWindow = [note] { note("updateMessageWindow"); };
    f.drawMessageWindow = [note] { note("drawMessageWindow"); };
    f.drawChoiceWindow = [note] { note("drawChoiceWindow"); };
    f.countDownTransition = [note] { note("countDownTransition"); };
    f.updateScreenEffects = [note] { note("updateScreenEffects"); };
    f.drawScreenTone = [note](int part, int restore) {
      note("drawScreenTone " + std::to_string(part) + " " + std::to_string(restore));
    };
    f.drawCapturedScreen = [note] { note("drawCapturedScreen"); };
    f.drawScreenFlash = [note] { note("drawScreenFlash"); };
    f.drawTransition = [note] { note("drawTransition"); };
    f.setTextEntryColors = [note](const std::array<int32_t, 12>&) { note("setTextEntryColors"); };
    f.drawTextEntry = [note](int x, int y, int handle) {
      note("drawTextEntry " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(handle));
    };
    f.stepDownload = [note] { note("stepDownload"); };
    f.updateStatusDisplay = [note](float rate) { note("updateStatusDisplay " + std::to_string(rate)); };
    return f;
  }

  Log Take() {
    Log out;
    out.swap(log);
    return out;
  }
};

const Log kUpdateAfterHero = {"updateChoiceWindow", "updateMessageWindow", "updateEventCharacters",
                              "updatePictures",     "countDownTransition", "updateScreenEffects",
                              "stepDownload"};
const Log kDraw = {"drawScreenTone 0 0", "drawMapView",       "drawScreenTone 1 0", "drawScreenTone 0 1",
                   "drawPictures 0",     "drawMessageWindow", "drawChoiceWindow",   "drawPictures 1",
                   "drawScreenFlash",    "drawTransition"};

Log Concat(std::initializer_list<Log> parts) {
  Log out;
  for (const Log& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

class FrameDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_testing::ClearInjectedInput();
    ASSERT_EQ(InitializeKit(), 0);
    input_testing::ForgetEdgeMemory();
    DrawScale = 1;
    TicksPerFrame = 1;
    game.emplace();
    CurrentReplay = ReplayLog(ReplayLog::BeforeKitStart{});
    // The wiring connects the game; the recorder then takes the frame link's place.
    scene.Init();
    ConnectGameSubsystems(scene);
    FrameLink = recorder.Link();
    scene.drawFlag = 1;
    scene.drawAccumulator = 1.0f;
  }
  void TearDown() override {
    scene.Destroy();
    DisconnectGameSubsystems();
    game.reset();
    CurrentReplay = ReplayLog(ReplayLog::BeforeKitStart{});
    ShutDownKit();
    platform_testing::ClearInjectedInput();
  }

  Log Frame() {
    scene.UpdateAndDrawFrame();
    return recorder.Take();
  }

  Recorder recorder;
  SceneObject scene;
  std::optional<testsupport::FreshGameState> game;
};

TEST_F(FrameDriverTest, UpdateAndDrawOrderOfTheFirstFrameOfATitleStart) {
  // No map loaded: the start map is loaded first.
  recorder.mapId = -1;
  GameState.transferMapId = 3;
  GameState.transferX = 4;
  GameState.transferY = 5;
  recorder.camera = {101, -9};
  // The main interpreter has one line to run.
  EventCommand line;
  MainInterpreter.interpreter.Start(std::vector<EventCommand>{line}, 0, -1);
  recorder.onUpdateMap = [] { GameState.commandsThisFrame = 0; };
  const Log log = Frame();
  const Log expected = Concat({
      {"loadMap 3", "playMapSounds", "placeHero 4 5", "requestPageRefresh", "updateMap",
       "freeAllGraphics", "rebuildMapView", "gatherFollowers"},
      {"updateMap", "updateHero"},
      kUpdateAfterHero,
      {"setMapScroll 25 -2"},
      kDraw,
      {"updateStatusDisplay 1.000000"},
  });
  EXPECT_EQ(log, expected);
  // The interpreter ran between the map update and the hero update.
  EXPECT_GT(recorder.commandsAtHeroUpdate, 0);
  EXPECT_EQ(GameState.transferRequested, 0);
  EXPECT_FLOAT_EQ(scene.drawAccumulator, 1.0f);
}

TEST_F(FrameDriverTest, AnOpenTextEntryIsDrawnLast) {
  // The entry is still being typed into.
  text_entry_testing::Reset();
  const int entry = CreateTextEntry(10, 0);
  ActivateTextEntry(entry);
  MainInterpreter.textEntryHandle = entry;
  MainInterpreter.textEntryX = 150;
  MainInterpreter.textEntryY = 400;
  DrawScale = 2;
  const Log log = Frame();
  text_entry_testing::Reset();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(Log(log.end() - 4, log.end()),
            (Log{"drawTransition", "setTextEntryColors", "drawTextEntry 300 800 " + std::to_string(entry),
                 "updateStatusDisplay 1.000000"}));
}

TEST_F(FrameDriverTest, AHiddenMapDrawsTheCapturedStill) {
  MainInterpreter.drawMap = 0;
  Log expected = Concat({{"updateMap", "updateHero"}, kUpdateAfterHero, {"setMapScroll 0 0"}, kDraw,
                         {"updateStatusDisplay 1.000000"}});
  expected[expected.size() - 10] = "drawCapturedScreen";
  EXPECT_EQ(Frame(), expected);
}

TEST_F(FrameDriverTest, ATransferToTheSameMapDoesNoReload) {
  recorder.mapId = 3;
  recorder.onUpdateMap = [] {
    // Requested during the frame: executed after the hero update, before the windows.
    if (!GameState.transferRequested && GameState.transferX == 0) {
      GameState.transferRequested = 1;
      GameState.transferMapId = 3;
      GameState.transferX = 8;
      GameState.transferY = 9;
    }
  };
  const Log log = Frame();
  const Log expected = Concat({{"updateMap", "updateHero", "placeHero 8 9", "requestPageRefresh", "updateMap",
                                "gatherFollowers"},
                               kUpdateAfterHero, {"setMapScroll 0 0"}, kDraw, {"updateStatusDisplay 1.000000"}});
  EXPECT_EQ(log, expected);
  EXPECT_EQ(GameState.transferRequested, 0);
}

TEST_F(FrameDriverTest, ATransferToAnotherMapReloadsAndPollsTheInputAgain) {
  recorder.mapId = 3;
  GameState.transferRequested = 1;
  GameState.transferMapId = 4;
  GameState.transferX = 1;
  GameState.transferY = 2;
  std::array<uint8_t, 256> keys{};
  keys[KEY_RETURN] = 1;
  platform_testing::InjectKeyStates(keys.data());
  Input.Poll();
  EXPECT_EQ(Input.confirmHoldCount, 1);
  const Log log = Frame();
  const Log transfer = {"loadMap 4",          "playMapSounds",   "placeHero 1 2",  "requestPageRefresh",
                        "updateMap",          "freeAllGraphics", "rebuildMapView", "gatherFollowers"};
  EXPECT_EQ(Log(log.begin() + 2, log.begin() + 2 + static_cast<long>(transfer.size())), transfer);
  // The transfer polled the input: confirm, still held, is not pressed a second time.
  EXPECT_EQ(Input.confirmHoldCount, 2);
  EXPECT_EQ(Input.confirmPressed, 0);
  // A frame without a transfer does not poll.
  Frame();
  EXPECT_EQ(Input.confirmHoldCount, 2);
}

TEST_F(FrameDriverTest, AMapThatFailsToLoadEndsTheFrame) {
  recorder.mapId = -1;
  GameState.transferMapId = 3;
  recorder.onLoadMap = [](int32_t) { GameState.RunState = -1; };
  EXPECT_EQ(Frame(), (Log{"loadMap 3"}));
}

TEST_F(FrameDriverTest, ALoadDuringTheInterpreterEndsTheFrameAndTheNextRebuilds) {
  testsupport::TempDir game;
  const std::string savedRoot = GetGameRoot();
  const std::string savedDataFolder = DataFolder;
  SetGameRoot(game.path().string());
  DataFolder = "Data\\";
  std::optional<testsupport::SoundProbe> sounds(std::in_place, game.path());
  // The load command asks for a load during the map's update; applied, it puts the saved music numbers
  // in place.
  recorder.onUpdateMap = [] { GameLoadedFlag = 1; };
  recorder.onApplyPendingLoad = [] {
    CurrentMusic.bgmNumber = 3;
    CurrentMusic.bgsNumber = -1;
    GameState.reloadGraphics = 1;
    return true;
  };
  const float before = scene.drawAccumulator;
  // A load that an event asked for is applied once the interpreters have returned.
  EXPECT_EQ(Frame(), (Log{"updateMap", "applyPendingLoad"}));
  EXPECT_FLOAT_EQ(scene.drawAccumulator, before);
  // The loaded game starts with a transition from the screen the old game left.
  EXPECT_EQ(GameState.transitionRunning, 1);
  recorder.onUpdateMap = nullptr;
  const Log log = Frame();
  const Log expected = Concat({{"freeAllGraphics", "rebuildMapView", "loadChoiceGraphics", "resetMessageWindow",
                                "updateMap", "updateHero"},
                               kUpdateAfterHero, {"setMapScroll 0 0"}, kDraw, {"updateStatusDisplay 1.000000"}});
  EXPECT_EQ(log, expected);
  EXPECT_EQ(GameState.reloadGraphics, 0);
  EXPECT_EQ(GameLoadedFlag, 0);
  // The saved music starts again with a fade of 20 ticks; the sound manager records its number again as it
  // plays it.
  EXPECT_EQ(sounds->Heard(), (Log{"bgm c0n3.wav fade 20 start 0", "cached 0 3"}));
  EXPECT_EQ(CurrentMusic.bgmNumber, 3);
  EXPECT_EQ(CurrentMusic.bgsNumber, -1);
  sounds.reset();
  DataFolder = savedDataFolder;
  SetGameRoot(savedRoot);
}

// The scenario scripts name their events by the records of the changeable database, which a load
// replaces: an applied load rebuilds the name tables, as a title start does. A load that cannot be applied
// changes nothing, and the frame goes on.
TEST_F(FrameDriverTest, AnAppliedLoadRebuildsTheNameTablesAndOneNotAppliedLetsTheFrameGoOn) {
  const Database liveDb = VariableDb;
  Database savedDb;
  savedDb.types.resize(18);
  savedDb.types[17] = MakeDbType({2000}, {{{}, {"Festival"}}});  // the event records: a scenario event that ran
  AddBlankDefinitions(savedDb);
  const Log goesOn = Concat({{"updateMap", "applyPendingLoad", "updateHero"}, kUpdateAfterHero,
                             {"setMapScroll 0 0"}, kDraw, {"updateStatusDisplay 1.000000"}});
  for (const bool applied : {true, false}) {
    SCOPED_TRACE(applied ? "applied" : "not applied");
    VariableDb = liveDb;
    ScenarioModule::RebuildNameTables();
    GameState.reloadGraphics = 0;
    GameState.transitionRunning = 0;
    recorder.onUpdateMap = [] { GameLoadedFlag = 1; };
    recorder.onApplyPendingLoad = [&] {
      if (applied) {
        VariableDb = savedDb;
        GameState.reloadGraphics = 1;
      }
      return applied;
    };
    EXPECT_EQ(Frame(), applied ? (Log{"updateMap", "applyPendingLoad"}) : goesOn);
    EXPECT_EQ(EventNameMap.Find("Festival"), applied ? 0 : -1);
    EXPECT_EQ(GameLoadedFlag, applied ? 1 : 0);
    EXPECT_EQ(GameState.transitionRunning, applied ? 1 : 0);
  }
  VariableDb = liveDb;
  ScenarioModule::RebuildNameTables();
  GameLoadedFlag = 0;
}

TEST_F(FrameDriverTest, TilePassesAreRebuiltWhenDirty) {
  GameState.tilePassesDirty = 1;
  const Log log = Frame();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "buildTilePasses");
  EXPECT_EQ(log[1], "updateMap");
  EXPECT_EQ(GameState.tilePassesDirty, 0);
}

// Which of the first 12 frames draw, entering the frame loop at a level ("D" drawn, "-" not).
std::string DrawPattern(SceneObject& scene, Recorder& recorder, int level) {
  SetFrameSkipLevel(level);
  scene.drawAccumulator = MainInterpreter.drawRate;  // as on entering the frame loop
  std::string pattern;
  for (int frame = 0; frame < 12; ++frame) {
    scene.UpdateAndDrawFrame();
    const Log log = recorder.Take();
    pattern += log.back().rfind("updateStatusDisplay", 0) == 0 ? 'D' : '-';
  }
  return pattern;
}

TEST_F(FrameDriverTest, FrameSkipPatternOfEveryLevel) {
  const char* expected[6] = {"DDDDDDDDDDDD", "DDDDD-DDDDD-", "DD-DD-DD-DD-",
                             "-D-D-D-D-D-D", "-D--D--D--D-", "---D---D---D"};
  for (int level = 0; level <= 5; ++level) EXPECT_EQ(DrawPattern(scene, recorder, level), expected[level]) << level;
}

TEST_F(FrameDriverTest, NoDrawWhileThePacingOrATransitionForbidsIt) {
  SetFrameSkipLevel(0);
  scene.drawFlag = 0;
  Log log = Frame();
  EXPECT_EQ(log.back(), "setMapScroll 0 0");
  // While a transition is being prepared the accumulator grows, but never beyond one frame's backlog.
  scene.drawFlag = 1;
  SetFrameSkipLevel(3);
  scene.drawAccumulator = 0.5f;
  GameState.noDraw = 1;
  for (int i = 0; i < 600; ++i) {
    log = Frame();
    EXPECT_EQ(log.back(), "setMapScroll 0 0");
  }
  EXPECT_FLOAT_EQ(scene.drawAccumulator, kDrawAccumulatorLimit);
  // The frames after it draw once for the backlog, then at the level's rate again.
  GameState.noDraw = 0;
  std::string pattern;
  for (int i = 0; i < 6; ++i) pattern += Frame().back().rfind("updateStatusDisplay", 0) == 0 ? 'D' : '-';
  EXPECT_EQ(pattern, "DD-D-D");
}

TEST_F(FrameDriverTest, ReplayFastForwardDividesTheDrawRate) {
  ReplayPlaying = 1;
  Input.liveConfirmHeld = 1;
  SetFrameSkipLevel(0);
  auto pattern = [this](int frames, Log* lastDrawn) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
      const Log log = Frame();
      const bool drew = log.back().rfind("updateStatusDisplay", 0) == 0;
      out += drew ? 'D' : '-';
      if (drew && lastDrawn) *lastDrawn = log;
    }
    return out;
  };
  // Confirm held: a third of the rate.
  Log drawn;
  scene.drawAccumulator = 0.5f;
  EXPECT_EQ(pattern(9, &drawn), "-D--D--D-");
  // The status line gets the rate before the division.
  EXPECT_EQ(drawn.back(), "updateStatusDisplay 1.000000");
  // With the sub key as well: a fifteenth.
  Input.liveSubHeld = 1;
  scene.drawAccumulator = 0.5f;
  EXPECT_EQ(pattern(16, nullptr), "-------D--------");
  // Not in a replay the live keys change nothing.
  ReplayPlaying = 0;
  scene.drawAccumulator = 0.5f;
  EXPECT_EQ(pattern(3, nullptr), "DDD");
}

// The system database's text-entry colours, and a database without them.
class TextEntryColorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reports.clear();
    SetErrorSink([](const std::string& message, const std::string&, const std::string&) {
      reports.push_back(message);
    });
    frame_driver_testing::ForgetTextEntryColorReport();
    saved = SystemDb;
  }
  void TearDown() override {
    SystemDb = saved;
    SetErrorSink(nullptr);
    frame_driver_testing::ForgetTextEntryColorReport();
    DbReadErrorFlag = 0;
  }
  static std::vector<std::string> reports;
  Database saved;
};
std::vector<std::string> TextEntryColorsTest::reports;

TEST_F(TextEntryColorsTest, SevenColoursFromTheSystemDatabase) {
  SystemDb = Database();
  SystemDb.types.resize(13);
  SystemDb.definitions.resize(13);
  DbTypeData& colours = SystemDb.types[12];
  colours.contentCodes = {1000, 1001, 1002};
  std::vector<DbRow> rows(13, {{0, 0, 0}, {}});
  rows[10].integers = {10, 20, 30};
  rows[11].integers = {-5, 200, 7};
  rows[12].integers = {1, 2, 3};
  SetDbRows(colours, rows);
  const std::array<int32_t, 12> got = TextEntryColors();
  const auto c = [](int r, int g, int b) { return static_cast<int32_t>(MakeColor(r, g, b)); };
  const std::array<int32_t, 12> expected = {c(10, 20, 30), c(10, 20, 30), c(0, 200, 7), c(10, 20, 30),
                                            c(1, 2, 3),    c(10, 20, 30), c(1, 2, 3),   c(0, 0, 0),
                                            c(0, 0, 0),    c(0, 0, 0),    -1,           -1};
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(reports.empty());
}

TEST_F(TextEntryColorsTest, AMissingTypeIsReportedOnceNotEveryFrame) {
  SystemDb = Database();
  DbReadErrorFlag = 0;
  for (int frame = 0; frame < 5; ++frame) {
    const std::array<int32_t, 12> got = TextEntryColors();
    for (size_t slot = 0; slot < 10; ++slot) EXPECT_EQ(got[slot], static_cast<int32_t>(MakeColor(0, 0, 0)));
  }
  EXPECT_EQ(reports.size(), 1u);
  // The reading command is not blamed for it.
  EXPECT_EQ(DbReadErrorFlag, 0);
}

}  // namespace

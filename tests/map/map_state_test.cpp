// The map object: screen scroll, shake, the per-frame update, loading from files, the map sounds and the
// save section.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "shell/frame_link.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "data/byte_cursor.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/map_test_support.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "sound/sound_manager.h"
#include "support/sound_probe.h"
#include "support/test_data.h"
#include "writers/database_writer.h"
#include "writers/map_writer.h"
#include "writers/tile_set_writer.h"

namespace map_test {
namespace {

class MapStateTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(40, 30);
  }
};

// --- scroll ---

TEST_F(MapStateTest, ScreenScrollSteps) {
  // Speed 3 gives a straight-line step of 16, so the 256 units take 256 / 16 = 16 updates, and the
  // camera stands at 16 times the frame count after each one. The frame cap of 100 stops the loop
  // if the scroll never ends.
  CurrentMap.StartScroll(256, 0, 3);
  EXPECT_EQ(CurrentMap.scrollStepX, 16);
  EXPECT_EQ(CurrentMap.scrollDirX, 6);
  int frames = 0;
  while (CurrentMap.IsScrolling() && frames < 100) {
    CurrentMap.Update();
    ++frames;
    EXPECT_EQ(CurrentMap.cameraX, 16 * frames);
  }
  EXPECT_EQ(frames, 16);

  // Speed 8 covers the whole remaining distance in one update, so the camera returns from 256 to 0
  // and the scroll is over at once.
  CurrentMap.StartScroll(-256, 0, 8);
  CurrentMap.Update();
  EXPECT_EQ(CurrentMap.cameraX, 0);
  EXPECT_FALSE(CurrentMap.IsScrolling());

  // The line is 500 long, and speed 4 has a base step of 32. Each axis gets its share, truncated:
  // 32 * 300 / 500 = 19 and 32 * 400 / 500 = 25. Both axes need 16 updates, because 15 * 19 = 285
  // and 15 * 25 = 375, and the last update adds the remaining 15 and 25.
  CurrentMap.StartScroll(300, 400, 4);
  EXPECT_EQ(CurrentMap.scrollStepX, 19);
  EXPECT_EQ(CurrentMap.scrollStepY, 25);
  EXPECT_EQ(CurrentMap.scrollDirY, 2);
  CurrentMap.Update();
  EXPECT_EQ(CurrentMap.cameraX, 19);
  EXPECT_EQ(CurrentMap.cameraY, 25);
  // Both axes arrive together; the last step takes what is left.
  for (int i = 0; i < 14; ++i) CurrentMap.Update();
  EXPECT_EQ(CurrentMap.cameraX, 285);
  EXPECT_EQ(CurrentMap.cameraY, 375);
  CurrentMap.Update();
  EXPECT_EQ(CurrentMap.cameraX, 300);
  EXPECT_EQ(CurrentMap.cameraY, 400);
  EXPECT_FALSE(CurrentMap.IsScrolling());
}

// The first update has moved the camera part of the way. The zero-length scroll then zeroes both
// remaining distances, so the next update leaves the camera where it stopped.
TEST_F(MapStateTest, ScrollOfNothingEndsARunningScroll) {
  CurrentMap.StartScroll(64, 32, 2);
  CurrentMap.Update();
  ASSERT_TRUE(CurrentMap.IsScrolling());
  const int32_t x = CurrentMap.cameraX;
  const int32_t y = CurrentMap.cameraY;
  CurrentMap.StartScroll(0, 0, 4);
  EXPECT_EQ(CurrentMap.scrollLeftX, 0);
  EXPECT_EQ(CurrentMap.scrollLeftY, 0);
  EXPECT_FALSE(CurrentMap.IsScrolling());
  CurrentMap.Update();
  EXPECT_EQ(CurrentMap.cameraX, x);
  EXPECT_EQ(CurrentMap.cameraY, y);
}

// Every case fits a base step of 2^(speed + 1) times the axis share dx / length or dy / length.
// The result is truncated and raised to at least 1, and speed 8 means a step of 100000000. Speed 0
// has a base of 2, so 2 * 12 / 13 is below 1 and is raised to 1.
TEST_F(MapStateTest, ScrollStepsFollowTheRealLengthOfTheLine) {
  struct Case {
    int32_t dx, dy, speed, stepX, stepY;
  };
  const Case cases[] = {
      {1, 1, 4, 22, 22},          // 32 / 1.414..., not 32 / 1
      {3, 1, 4, 30, 10},          // 96 / 3.162... = 30.36 and 32 / 3.162... = 10.12
      {1000, 1, 3, 15, 1},        // 16 * 1000 / 1000.0005 = 15.99..., and a fraction below 1 becomes 1
      {-5, 12, 0, 1, 1},          // 2 * 5 / 13 and 2 * 12 / 13 are below 1
      {300, 400, -1, 1, 1},       // 2^0 along a line of 500
      {300, 400, -2, 1, 1},       // 2^-1
      {7, 0, 8, 100000000, 1},    // at once
  };
  for (const Case& c : cases) {
    CurrentMap.StartScroll(c.dx, c.dy, c.speed);
    EXPECT_EQ(CurrentMap.scrollStepX, c.stepX) << c.dx << " " << c.dy << " " << c.speed;
    EXPECT_EQ(CurrentMap.scrollStepY, c.stepY) << c.dx << " " << c.dy << " " << c.speed;
  }
}

TEST_F(MapStateTest, ScrollSpeedsAndDistancesAtTheirLimits) {
  // INT32_MIN has no positive counterpart in int32_t. Whatever the distance or speed, the step
  // must come out at least 1 and the remaining distance positive.
  const int32_t limits[] = {INT32_MIN, -2000000000, 2000000000, INT32_MAX};
  for (int32_t dx : limits) {
    for (int32_t speed : {-50, -1, 0, 7, 8, 9, 40, INT32_MAX}) {
      CurrentMap.StartScroll(dx, dx, speed);
      EXPECT_GE(CurrentMap.scrollStepX, 1);
      EXPECT_GT(CurrentMap.scrollLeftX, 0);
    }
  }
}

// While the camera is locked, the scroll still counts down and ends after 64 / 16 = 4 updates.
// Neither the scroll nor the direct camera moves shift the camera off 0.
TEST_F(MapStateTest, LockedCameraCountsTheScrollDown) {
  MainInterpreter.cameraLocked = 1;
  CurrentMap.StartScroll(64, 0, 3);
  for (int i = 0; i < 4; ++i) CurrentMap.Update();
  EXPECT_FALSE(CurrentMap.IsScrolling());
  EXPECT_EQ(CurrentMap.cameraX, 0);
  CurrentMap.ScrollRight(100);
  CurrentMap.ScrollDown(100);
  EXPECT_EQ(CurrentMap.cameraX, 0);
  EXPECT_EQ(CurrentMap.cameraY, 0);
}

// The upper limit is the map size minus the view. Along x that is 4 * 32 * 40 - 80 * 32 = 2560,
// and along y it is 4 * 32 * 30 - 60 * 32 = 1920. Moves far past either limit stop exactly on it,
// and moves back stop at 0.
TEST_F(MapStateTest, CameraMovesStopAtTheMapEdges) {
  MapState& map = CurrentMap;
  map.ScrollRight(100000);
  EXPECT_EQ(map.cameraX, 4 * 32 * 40 - 80 * 32);
  map.ScrollDown(100000);
  EXPECT_EQ(map.cameraY, 4 * 32 * 30 - 60 * 32);
  map.ScrollLeft(100000);
  map.ScrollUp(100000);
  EXPECT_EQ(map.cameraX, 0);
  EXPECT_EQ(map.cameraY, 0);
  // A map smaller than the view: the limit is negative and a scroll that way goes to it.
  MakeMap(10, 10);
  CurrentMap.ScrollRight(4);
  EXPECT_EQ(CurrentMap.cameraX, 4 * 32 * 10 - 80 * 32);
  // A looping axis moves freely.
  CurrentMap.loopY = 1;
  CurrentMap.ScrollUp(50);
  EXPECT_EQ(CurrentMap.cameraY, -50);
}

// --- shake ---

TEST_F(MapStateTest, ShakeSwingsAndSettles) {
  MapState& map = CurrentMap;
  // Third argument 1 moves only the X axis. The value climbs by 51 per step up to 306, then falls
  // by 51, and shakeX is 32 * value / 2048 in integer arithmetic: 32 * 204 / 2048 = 3.
  map.StartShake(1, 2, 1, 10);
  std::vector<int32_t> values;
  for (int i = 0; i < 8; ++i) {
    map.StepShake();
    values.push_back(map.shakeAxisX.value);
  }
  EXPECT_EQ(values, (std::vector<int32_t>{51, 102, 153, 204, 255, 306, 255, 204}));
  EXPECT_EQ(map.shakeX, 32 * 204 / 2048);
  EXPECT_EQ(map.shakeY, 0);
  // After the frames run out the value goes back toward 0 and stops there instead of crossing it.
  for (int i = 0; i < 3; ++i) map.StepShake();
  EXPECT_EQ(map.shakeAxisX.framesLeft, 0);
  const int32_t last = map.shakeAxisX.value;
  EXPECT_EQ(last, 51);
  map.StepShake();
  EXPECT_EQ(map.shakeAxisX.value, 0);
  map.StepShake();
  EXPECT_EQ(map.shakeAxisX.value, 0);
  EXPECT_EQ(map.shakeX, 0);
}

TEST_F(MapStateTest, ShakeAxesTicksAndStop) {
  MapState& map = CurrentMap;
  // With two ticks per frame a single step moves the value by 25. Third argument 0 drives only the
  // Y axis, and X stays at 0.
  TicksPerFrame = 2;
  map.StartShake(1, 2, 0, 100);
  map.StepShake();
  EXPECT_EQ(map.shakeAxisY.value, 25);
  EXPECT_EQ(map.shakeAxisX.value, 0);
  map.StepShake();
  // A running shake restarted continues from where it is.
  map.StartShake(0, 0, 0, 100);
  map.StepShake();
  EXPECT_EQ(map.shakeAxisY.value, 50 + 3);
  // Stopped, the value swings on to its turning point and back, and stops at 0.
  map.StopShake();
  map.StepShake();
  EXPECT_EQ(map.shakeAxisY.value, 56);
  int steps = 0;
  // The cap of 1000 steps keeps the loop finite if the value never reaches 0. The expected count
  // is the exact number of steps the stopped swing takes.
  while (map.shakeAxisY.value != 0 && steps < 1000) {
    map.StepShake();
    ++steps;
  }
  EXPECT_EQ(steps, 25 + 44);
  EXPECT_EQ(map.shakeY, 0);
  // Any exponents: no overflow.
  for (int32_t p : {-5, 0, 31, 1000, INT32_MAX}) {
    // Huge or negative exponents and an INT32_MAX frame count must run three steps without
    // arithmetic overflow. The call after the loop only has to return.
    map.StartShake(p, p, 1, INT32_MAX);
    for (int i = 0; i < 3; ++i) map.StepShake();
  }
  map.StartShake(3, 3, 7, 10);  // an axis that is neither
  SUCCEED();
}

// --- the update ---

TEST_F(MapStateTest, UpdateCountsFramesAndRefreshesPages) {
  // The counter wraps at 2400000: one update from 2399999 leaves it at 0.
  CurrentMap.frameCounter = 2399999;
  CurrentMap.Update();
  EXPECT_EQ(CurrentMap.frameCounter, 0);
  PageSetup first;
  PageSetup second;
  second.file = "later.png";
  std::vector<EventPage> pages{MakePage(first), MakePage(second)};
  // A byte of 0x21 carries compare kind 2 in the high nibble and the enable bit in the low one.
  // Kind 2 tests equality, so page 1 holds only while variable 2000001 is 1.
  pages[1].conditions.conditionBytes[0] = 0x21;
  pages[1].conditions.variableIds[0] = 2000001;
  pages[1].conditions.compareValues[0] = 1;
  EventCharacter& e = AddEvent(1, 2, 2, pages);
  Variables.SetInt(2000001, 1);
  // A plain update does not pick pages again. The page changes only on the update that finds
  // refreshPages set, and that update clears the flag.
  CurrentMap.Update();
  EXPECT_EQ(e.pageIndex, 0);
  CurrentMap.refreshPages = 1;
  CurrentMap.Update();
  EXPECT_EQ(e.pageIndex, 1);
  EXPECT_EQ(CurrentMap.refreshPages, 0);
  // Without a map only the flag is cleared.
  CurrentMap.mapId = -1;
  Variables.SetInt(2000001, 0);
  CurrentMap.refreshPages = 1;
  CurrentMap.RefreshEventPages();
  EXPECT_EQ(e.pageIndex, 1);
  EXPECT_EQ(CurrentMap.refreshPages, 0);
}

TEST_F(MapStateTest, ResetClearsTheMap) {
  // The shake, camera, counter and event list are all dirtied first, so that Reset is seen
  // clearing each one.
  AddEvent(1, 2, 2);
  CurrentMap.StartShake(2, 2, 1, 30);
  CurrentMap.StepShake();
  CurrentMap.cameraX = 300;
  CurrentMap.frameCounter = 77;
  CurrentMap.Reset();
  EXPECT_EQ(CurrentMap.mapId, -1);
  EXPECT_EQ(CurrentMap.cameraX, 0);
  EXPECT_EQ(CurrentMap.frameCounter, 0);
  EXPECT_EQ(CurrentMap.shakeAxisX, ShakeAxis());
  EXPECT_EQ(CurrentMap.shakeX, 0);
  EXPECT_TRUE(CurrentMap.events.empty());
}

// --- loading from files ---

class MapLoadTest : public MapTest {
 protected:
  // The game root is pointed at the temporary directory before the database and files are built.
  // The sound probe is created last, so it hears only what the test plays. TearDown undoes these
  // steps in reverse and drains any queued message boxes.
  void SetUp() override {
    MapTest::SetUp();
    previousRoot = GetGameRoot();
    SetGameRoot(game.path().string());
    platform_testing::TakeMessageBoxes();
    BuildDatabase();
    WriteFiles();
    probe.emplace(game.path());
  }
  void TearDown() override {
    probe.reset();
    SetGameRoot(previousRoot);
    platform_testing::TakeMessageBoxes();
    MapTest::TearDown();
  }

  // System database type 0: file name, BGM, BGS, loop kind, panorama; maps 0-3.
  void BuildDatabase() {
    SystemDb = Database();
    SystemDb.types.resize(1);
    SystemDb.definitions.resize(1);
    DbTypeData& maps = SystemDb.types[0];
    // Row 2 names a file that WriteFiles never creates, which gives the load-failure test its
    // unreadable map. In the rows, loop 3 loops both axes, loop 2 only Y and loop 0 neither. A
    // panorama of -1 is stored, and -5 leaves the current one unchanged.
    maps.contentCodes = {2000, 1000, 1001, 1002, 1003};
    const struct {
      const char* file;
      int32_t bgm, bgs, loop, panorama;
    } rows[] = {
        {"MapData\\Map000.mps", -2, -2, 0, -5},
        {"MapData\\Map001.mps", 3, -2, 3, 4},
        {"MapData\\Missing.mps", 1, 1, 0, 0},
        {"MapData\\Map003.mps", -1, 6, 2, -1},
    };
    std::vector<DbRow> records;
    // Each record holds the four integers in column order plus the single file-name string.
    for (const auto& row : rows) records.push_back({{row.bgm, row.bgs, row.loop, row.panorama}, {row.file}});
    SetDbRows(maps, records);
  }

  void WriteFiles() {
    const std::filesystem::path data = game.path() / "Data";
    std::filesystem::create_directories(data / "MapData");
    std::filesystem::create_directories(data / "BasicData");
    TileSetList sets;
    sets.sets.resize(2);
    TileSet& set = sets.sets[1];
    // Entry 0 is the tile image and the other seven are autotile images. Flags and tags have 20
    // entries. Tile 9 gets flags 0x0F and tag 4; tile 10 gets 0x180, whose bit 0x100 lies above
    // the low byte that old saves overwrite.
    set.fileNames = {"MapChip\\base.png", "a1.png", "a2.png", "a3.png", "a4.png", "a5.png", "a6.png", "a7.png"};
    set.flags.assign(20, 0);
    set.flags[9] = 0x0F;
    set.flags[10] = 0x180;
    set.tags.assign(20, 0);
    set.tags[9] = 4;
    ASSERT_TRUE(WriteTileSetFile(data / "BasicData" / "TileSetData.dat", sets));

    MapData map;
    map.header.tileSetNumber = 1;
    map.header.width = 25;
    map.header.height = 18;
    map.AllocateLayers(true, 0, 0);
    // Map cells are in whole tiles and the map state works in half tiles. Cell [3][4] therefore
    // reads back at TileAt(6, 8), and the event placed at (3, 2) appears at (6, 4).
    map.layers[0][3][4] = 1;  // tile id 9
    MapEvent event(5);
    event.x = 3;
    event.y = 2;
    event.pages[0].graphic.fileName = "npc.png";
    map.events.push_back(event);
    MapEvent parallel(8);
    parallel.x = 1;
    parallel.y = 1;
    // Trigger kind 2 is the parallel kind, so loading this event must create its interpreters.
    parallel.pages[0].conditions.triggerKind = 2;
    map.events.push_back(parallel);
    ASSERT_TRUE(WriteMapFile(data / "MapData" / "Map001.mps", map));
    MapData other;
    other.header.tileSetNumber = 9;  // names no tile set
    other.AllocateLayers(true, 0, 0);
    ASSERT_TRUE(WriteMapFile(data / "MapData" / "Map003.mps", other));
    MapData plain;
    plain.AllocateLayers(true, 0, 0);
    ASSERT_TRUE(WriteMapFile(data / "MapData" / "Map000.mps", plain));

    // Only common events 1 and 3 get nonzero triggers, and they are the two that Load turns into
    // runners, in number order.
    CommonEvents.Resize(4);
    CommonEvents.events[1].trigger = 0x03;
    CommonEvents.events[3].trigger = 0x22;
  }

  testsupport::TempDir game;
  std::string previousRoot;
  // The probe is optional so that SetUp can build it after the files exist and TearDown can
  // destroy it before the game root is restored.
  std::optional<testsupport::SoundProbe> probe;
};

TEST_F(MapLoadTest, LoadsMapTileSetEventsAndRunners) {
  // Camera, scroll and shake are all dirtied before the load. The load resets camera and scroll
  // but leaves the shake exactly as it was.
  CurrentMap.cameraX = 500;
  CurrentMap.StartScroll(100, 0, 2);
  CurrentMap.StartShake(1, 1, 1, 20);
  CurrentMap.StepShake();
  const ShakeAxis shake = CurrentMap.shakeAxisX;
  CurrentMap.Load(1);
  const MapState& map = CurrentMap;
  EXPECT_EQ(GameState.RunState, 1);
  EXPECT_EQ(map.mapId, 1);
  EXPECT_EQ(map.Width(), 25);
  EXPECT_EQ(map.Height(), 18);
  EXPECT_EQ(map.tileImageName, "MapChip\\base.png");
  EXPECT_EQ(map.autotileImageNames[6], "a7.png");
  EXPECT_EQ(map.tileFlags.size(), 20u);
  EXPECT_EQ(map.loadedTileFlags, map.tileFlags);
  EXPECT_EQ(map.FlagsOf(9), 0x0F);
  EXPECT_EQ(map.TileAt(6, 8, 0), 9);
  EXPECT_EQ(map.TileTagAt(6, 8), 4);
  EXPECT_EQ(map.cameraX, 0);
  EXPECT_EQ(map.scrollLeftX, 0);
  EXPECT_EQ(map.scrollStepX, 4);
  EXPECT_EQ(map.shakeAxisX, shake);  // the shake is not touched
  ASSERT_EQ(map.events.size(), 2u);
  EXPECT_EQ(map.events[0].id, 5);
  EXPECT_EQ(map.events[0].x, 6);
  EXPECT_EQ(map.events[0].y, 4);
  EXPECT_EQ(map.events[0].graphicFile, "npc.png");
  EXPECT_EQ(map.events[0].mapId, 1);
  EXPECT_TRUE(map.events[1].interpreters.Exists());
  ASSERT_EQ(map.runners.size(), 2u);
  EXPECT_EQ(map.runners[0].number, 1);
  EXPECT_EQ(map.runners[1].number, 3);
  EXPECT_EQ(map.loopX, 1);
  EXPECT_EQ(map.loopY, 1);
  EXPECT_EQ(MainInterpreter.panoramaNumber, 4);
  EXPECT_TRUE(probe->Heard().empty());  // the transfer plays the sounds

  // Map 1 has BGM 3 and BGS -2. Only the music channel is played, and the sound channel is left
  // alone.
  CurrentMap.PlayMapSounds();
  EXPECT_EQ(probe->Heard(), (std::vector<std::string>{"bgm c0n3.wav fade 5 start 0", "cached 0 3"}));
}

TEST_F(MapLoadTest, OtherMapSettings) {
  MainInterpreter.panoramaNumber = 2;
  CurrentMap.Load(0);
  EXPECT_EQ(CurrentMap.loopX, 0);
  EXPECT_EQ(CurrentMap.loopY, 0);
  EXPECT_EQ(MainInterpreter.panoramaNumber, 2);  // below -1: kept
  CurrentMap.PlayMapSounds();
  EXPECT_TRUE(probe->Heard().empty());  // -2 leaves both channels as they are

  // The vector is static so the error-sink lambda can reach it without captures. Each report is
  // stored as message, location and detail joined by "|".
  static std::vector<std::string> reports;
  reports.clear();
  SetErrorSink([](const std::string& message, const std::string& location, const std::string& detail) {
    reports.push_back(message + "|" + location + "|" + detail);
  });
  CurrentMap.Load(3);
  SetErrorSink(nullptr);
  // "エラー：存在しないタイルセット番号 9 を読みに行っています", once, naming the map.
  EXPECT_EQ(reports, std::vector<std::string>{
                         "\x83G\x83\x89\x81[\x81\x46\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\x83^\x83\x43\x83\x8B\x83Z"
                         "\x83\x62\x83g\x94\xD4\x8D\x86 9 \x82\xF0\x93\xC7\x82\xDD\x82\xC9\x8Ds\x82\xC1\x82\xC4\x82\xA2\x82\xDC"
                         "\x82\xB7||Map3"});
  EXPECT_EQ(CurrentMap.loopX, 0);
  EXPECT_EQ(CurrentMap.loopY, 1);
  EXPECT_EQ(MainInterpreter.panoramaNumber, -1);
  // A tile-set number that names no tile set: an empty one.
  EXPECT_EQ(CurrentMap.tileImageName, "");
  EXPECT_EQ(CurrentMap.tileFlags, std::vector<int32_t>(8, 0));
  // A track is started on channel 0 first, so map 3's BGM of -1 shows up as a stop. Its BGS of 6
  // then starts on channel 1.
  Sounds.PlayChannel(0, 2, 0, 0);
  CurrentMap.PlayMapSounds();
  EXPECT_EQ(probe->Heard(), (std::vector<std::string>{"bgm stop fade 5", "bgs c1n6.wav fade 5 start 0", "cached 0 2",
                                                      "cached 1 6"}));
}

TEST_F(MapLoadTest, AMapThatCannotBeReadChangesNothing) {
  // The camera is moved after the good load, and the whole state is copied. A failed load must
  // leave every field as it was, while setting RunState to -1 and raising exactly one message box.
  CurrentMap.Load(1);
  CurrentMap.cameraX = 640;
  const MapState before = CurrentMap;
  CurrentMap.Load(2);
  EXPECT_EQ(GameState.RunState, -1);
  EXPECT_EQ(platform_testing::TakeMessageBoxes().size(), 1u);
  EXPECT_EQ(CurrentMap.mapId, 1);
  EXPECT_EQ(CurrentMap.cameraX, 640);
  EXPECT_EQ(CurrentMap.mapData, before.mapData);
  EXPECT_EQ(CurrentMap.events.size(), 2u);
  EXPECT_EQ(CurrentMap.runners.size(), 2u);
  // A number the database does not have is the same.
  GameState.RunState = 1;
  CurrentMap.Load(40);
  EXPECT_EQ(GameState.RunState, -1);
  EXPECT_EQ(CurrentMap.mapId, 1);
}

// --- the save section ---

std::vector<uint8_t> WriteMap(const MapState& map) {
  // The cursor is cleared before returning, so it does not keep pointing at the local buffer once
  // that buffer goes out of scope.
  std::vector<uint8_t> buffer;
  SaveCursor.SetBuffer(&buffer);
  EXPECT_TRUE(map.WriteState());
  SaveCursor.Clear();
  return buffer;
}

// Little-endian: lowest byte first, four bytes per value.
void Put32(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
// The length prefix counts the terminating zero byte, so an empty name is written as length 1
// followed by a single 0.
void PutName(std::vector<uint8_t>& b, const std::string& name) {
  Put32(b, static_cast<int32_t>(name.size() + 1));
  for (char c : name) b.push_back(static_cast<uint8_t>(c));
  b.push_back(0);
}

TEST_F(MapLoadTest, SaveSectionAssembledByHand) {
  // The section layout is: map id, camera x, camera y, the tile image name, seven autotile names,
  // a flag count with its flags, an event count and a spare-value count.
  std::vector<uint8_t> b;
  Put32(b, 1);     // map id
  Put32(b, 256);   // camera
  Put32(b, 512);
  PutName(b, "MapChip\\other.png");
  for (int i = 0; i < 7; ++i) PutName(b, i == 2 ? "water.png" : "");
  Put32(b, 3);     // three tile flags
  Put32(b, 0x0F);
  Put32(b, 0x10);
  Put32(b, 0x40);
  Put32(b, 0);     // no events
  Put32(b, 0);     // no spare values

  CurrentMap.Load(1);
  SaveCursor.SetImage(b);
  ASSERT_TRUE(CurrentMap.ReadState(false, 102));
  EXPECT_TRUE(SaveCursor.AtEnd());
  EXPECT_EQ(CurrentMap.mapId, 1);
  EXPECT_EQ(CurrentMap.cameraX, 256);
  EXPECT_EQ(CurrentMap.cameraY, 512);
  EXPECT_EQ(CurrentMap.tileImageName, "MapChip\\other.png");
  EXPECT_EQ(CurrentMap.autotileImageNames[2], "water.png");
  EXPECT_EQ(CurrentMap.tileFlags, (std::vector<int32_t>{0x0F, 0x10, 0x40}));
  // Without a reload, the events already loaded are kept and the saved count of 0 adds none. With
  // those events removed, writing must give back exactly the input bytes.
  EXPECT_EQ(CurrentMap.events.size(), 2u);  // the loaded events stay
  // Written again without those events, the same bytes.
  MapState copy = CurrentMap;
  copy.events.clear();
  EXPECT_EQ(WriteMap(copy), b);
  SaveCursor.Clear();
}

TEST_F(MapLoadTest, SaveRoundTripWithReload) {
  CurrentMap.Load(1);
  CurrentMap.cameraX = 128;
  CurrentMap.tileFlags[9] = 0x22;
  CurrentMap.events[0].x = 20;
  CurrentMap.events[0].erased = 1;
  const std::vector<uint8_t> bytes = WriteMap(CurrentMap);

  CurrentMap = MapState();
  SaveCursor.SetImage(bytes);
  // With the reload, the map file is read again, so Width and loadedTileFlags come from the file,
  // and the saved values are laid over it. The pixel position is rebuilt from the saved x: 20 *
  // 64.
  ASSERT_TRUE(CurrentMap.ReadState(true, 102));
  EXPECT_TRUE(SaveCursor.AtEnd());
  EXPECT_EQ(CurrentMap.mapId, 1);
  EXPECT_EQ(CurrentMap.Width(), 25);
  EXPECT_EQ(CurrentMap.cameraX, 128);
  EXPECT_EQ(CurrentMap.tileFlags[9], 0x22);
  EXPECT_EQ(CurrentMap.loadedTileFlags[9], 0x0F);
  EXPECT_EQ(CurrentMap.events[0].x, 20);
  EXPECT_EQ(CurrentMap.events[0].pixelX, 20 * 64);
  EXPECT_EQ(CurrentMap.events[0].erased, 1);
  EXPECT_EQ(CurrentMap.runners.size(), 2u);
  EXPECT_EQ(WriteMap(CurrentMap), bytes);

  // Without the reload the saved values go into the record as it is, and the event list grows.
  MapState record;
  SaveCursor.SetImage(bytes);
  ASSERT_TRUE(record.ReadState(false, 102));
  EXPECT_EQ(record.mapId, 1);
  ASSERT_EQ(record.events.size(), 2u);
  EXPECT_EQ(record.events[0].x, 20);
  EXPECT_EQ(record.events[1].id, 8);
  EXPECT_TRUE(record.runners.empty());

  // A reload of a map that cannot be read fails: the run ends and the map keeps its id.
  std::vector<uint8_t> missing = bytes;
  // Byte 0 is the low byte of the map id, so the id becomes 40.
  missing[0] = 40;  // a number the database does not have
  GameState.RunState = 1;
  SaveCursor.SetImage(missing);
  EXPECT_FALSE(CurrentMap.ReadState(true, 102));
  EXPECT_EQ(GameState.RunState, -1);
  EXPECT_EQ(CurrentMap.mapId, 1);
  EXPECT_EQ(CurrentMap.cameraX, 128);
  GameState.RunState = 1;

  // Every prefix in steps of 5, including the empty one, must be refused.
  for (size_t cut = 0; cut < bytes.size(); cut += 5) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    MapState r;
    SaveCursor.SetImage(part);
    EXPECT_FALSE(r.ReadState(false, 102)) << cut;
  }
  SaveCursor.Clear();
}

TEST_F(MapLoadTest, OldSavesReplaceOnlyTheLowByteOfEachFlag) {
  std::vector<uint8_t> b;
  Put32(b, 1);
  Put32(b, 0);
  Put32(b, 0);
  for (int i = 0; i < 8; ++i) PutName(b, "");
  // Read with 99 rather than 102, each flag is one byte that replaces only the low byte of the
  // loaded value. Tile 10 goes from 0x180 to 0x107, and tile 9 goes from 0x0F to 0x00.
  Put32(b, 11);  // eleven one-byte flags
  for (int i = 0; i < 11; ++i) b.push_back(static_cast<uint8_t>(i == 10 ? 0x07 : 0));
  Put32(b, 0);
  Put32(b, 0);
  CurrentMap.Load(1);
  ASSERT_EQ(CurrentMap.tileFlags[10], 0x180);
  SaveCursor.SetImage(b);
  ASSERT_TRUE(CurrentMap.ReadState(false, 99));
  EXPECT_EQ(CurrentMap.tileFlags.size(), 11u);
  EXPECT_EQ(CurrentMap.tileFlags[10], 0x107);
  EXPECT_EQ(CurrentMap.tileFlags[9], 0x00);
  SaveCursor.Clear();
}

TEST_F(MapLoadTest, SavedNamesAndCountsAreBounded) {
  std::vector<uint8_t> b;
  Put32(b, 1);
  Put32(b, 0);
  Put32(b, 0);
  // A name that climbs out of its folder, or one that starts with a drive, is read as an empty
  // name. The read still succeeds, and the later names are kept.
  PutName(b, "..\\..\\secret.png");
  for (int i = 0; i < 7; ++i) PutName(b, i == 0 ? "C:\\x.png" : "ok.png");
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  SaveCursor.SetImage(b);
  ASSERT_TRUE(CurrentMap.ReadState(false, 102));
  EXPECT_EQ(CurrentMap.tileImageName, "");
  EXPECT_EQ(CurrentMap.autotileImageNames[0], "");
  EXPECT_EQ(CurrentMap.autotileImageNames[1], "ok.png");

  // Counts larger than what remains are refused before anything is allocated.
  for (int which = 0; which < 3; ++which) {
    // The three cases, in order, oversize the flag count, the event count and the spare-value
    // count, the last as -1. Every other count is 0.
    std::vector<uint8_t> d;
    Put32(d, 1);
    Put32(d, 0);
    Put32(d, 0);
    for (int i = 0; i < 8; ++i) PutName(d, "");
    Put32(d, which == 0 ? 0x7FFFFFFF : 0);
    if (which >= 1) Put32(d, which == 1 ? 100000000 : 0);
    if (which == 2) Put32(d, -1);
    MapState r;
    SaveCursor.SetImage(d);
    EXPECT_FALSE(r.ReadState(false, 102)) << which;
  }
  std::vector<uint8_t> longName;
  Put32(longName, 1);
  Put32(longName, 0);
  Put32(longName, 0);
  // A name length of 2^30 is far beyond the bytes that remain, so the read must fail before the
  // name is taken.
  Put32(longName, 1 << 30);
  SaveCursor.SetImage(longName);
  MapState r;
  EXPECT_FALSE(r.ReadState(false, 102));
  SaveCursor.Clear();
}

}  // namespace
}  // namespace map_test

// The game value operation command: character items, map positions and system values, stored with the
// assignment kinds. The picture properties are read through the graphics module (tests/graphics).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/current_music.h"
#include "interpreter/live_map_fixture.h"
#include "platform/sound.h"
#include "sound/sound_manager.h"

namespace interp_test {
namespace {

constexpr int32_t kCode = 124;
constexpr int32_t kTarget = 2000010;  // normal variable 10

// The option word of a source with an assignment kind and a map-position kind.
constexpr int32_t Options(int32_t source, int32_t assign = 0, int32_t positionKind = 0) {
  return (source << 12) | (assign << 8) | (positionKind << 16);
}

// A RIFF WAVE file of 16-bit mono PCM silence at 8000 Hz, `ms` milliseconds long.
std::vector<uint8_t> SilentWave(int ms) {
  const uint32_t rate = 8000;
  const uint32_t dataBytes = rate * 2 * static_cast<uint32_t>(ms) / 1000;
  std::vector<uint8_t> bytes;
  auto text = [&](const char* s) { bytes.insert(bytes.end(), s, s + 4); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  text("RIFF");
  u32(36 + dataBytes);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);         // PCM
  u16(1);         // mono
  u32(rate);
  u32(rate * 2);  // bytes per second
  u16(2);         // block align
  u16(16);        // bits per sample
  text("data");
  u32(dataBytes);
  bytes.resize(bytes.size() + dataBytes, 0);
  return bytes;
}

class GameValueTest : public LiveMapTest {
 protected:
  void TearDown() override {
    Sounds = SoundManager();
    LiveMapTest::TearDown();
  }

  // Runs the command as map event asEvent and gives what it stored into variable 10 (set to 0 before).
  int32_t Query(int32_t options, int32_t a, int32_t b, int32_t asEvent = 1) {
    SetVar(10, 0);
    RunLine({kCode, kTarget, options, a, b}, {}, asEvent);
    return Var(10);
  }
};

// --- characters ---

TEST_F(GameValueTest, CharacterItemsOfTheHeroAFollowerAndMapEvents) {
  MakeMap(20, 15);
  CurrentMap.cameraX = 4 * 32;  // one tile scrolled right
  CurrentMap.cameraY = 0;
  // Tag 7 under the hero's feet (tile (4, 5) is one of the four cells below half-tile (7, 9)).
  CurrentMap.tileTags[9] = 7;
  SetTile(1, 4, 5, 9);

  Stand(Hero, 7, 9);
  Hero.heightOffset = 3;
  Hero.facing = 4;
  Hero.options = {12};
  Stand(Hero.followers[0], 2, 5);
  Hero.followers[0].facing = 8;
  Hero.followers[0].options = {255, 1};
  EventCharacter& plain = AddEvent(5, 9, 4);
  plain.facing = 6;
  plain.tallCollision = 0;
  EventCharacter& tall = AddEvent(6, 11, 3);
  tall.tallCollision = 1;
  tall.heightOffset = -8;

  struct Case {
    int32_t operand;
    int32_t item;
    int32_t expected;
  };
  const Case cases[] = {
      // the hero
      {-2, 0, 3}, {-2, 1, 4}, {-2, 2, 7}, {-2, 3, 9}, {-2, 4, 3}, {-2, 5, 4},
      {-2, 6, (2 * 32 * 7 - 4 * 32) / 4 + 16}, {-2, 7, 2 * 32 * 9 / 4 + 32}, {-2, 8, 12}, {-2, 9, 7},
      {-2, 10, 0}, {-2, -1, 0},
      // follower 1
      {-3, 0, 1}, {-3, 1, 2}, {-3, 2, 2}, {-3, 3, 5}, {-3, 5, 8}, {-3, 6, (2 * 32 * 2 - 4 * 32) / 4 + 16},
      {-3, 8, 255}, {-3, 9, 0},
      // a map event, and one with tall collision
      {5, 0, 4}, {5, 1, 2}, {5, 2, 9}, {5, 3, 4}, {5, 5, 6}, {5, 7, 2 * 32 * 4 / 4 + 32},
      {6, 0, 5}, {6, 1, 1}, {6, 2, 11}, {6, 3, 3}, {6, 4, -8}, {6, 7, 2 * 32 * 3 / 4 + 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Query(Options(1), c.operand, c.item), c.expected) << "operand " << c.operand << " item " << c.item;
  }
}

TEST_F(GameValueTest, TheRunningEventAndAnOperandFromAVariable) {
  MakeMap(20, 15);
  AddEvent(5, 9, 4);
  AddEvent(8, 6, 2);
  SetVar(3, 8);
  // -1: the running event.
  EXPECT_EQ(Query(Options(1), -1, 2, /*asEvent=*/5), 9);
  EXPECT_EQ(Query(Options(1), -1, 2, /*asEvent=*/8), 6);
  // The operand is resolved first: variable 3 holds 8.
  EXPECT_EQ(Query(Options(1), 2000003, 3), 2);
}

TEST_F(GameValueTest, ACharacterThatIsNotThereGivesZeroForEveryItem) {
  MakeMap(20, 15);
  AddEvent(5, 9, 4);
  for (int32_t operand : {99, -1, -8, -100}) {
    for (int32_t item = 0; item <= 10; ++item) {
      SetVar(10, 77);
      RunLine({kCode, kTarget, Options(1), operand, item}, {}, /*asEvent=*/42);
      EXPECT_EQ(Var(10), 0) << "operand " << operand << " item " << item;
    }
  }
  // No map loaded at all.
  CurrentMap = MapState();
  EXPECT_EQ(Query(Options(1), 0, 2), 0);
}

TEST_F(GameValueTest, FollowersBeyondTheHerosListGiveZero) {
  MakeMap(20, 15);
  Hero.followers.resize(2);
  Stand(Hero.followers[1], 6, 6);
  EXPECT_EQ(Query(Options(1), -4, 2), 6);
  EXPECT_EQ(Query(Options(1), -7, 2), 0);
}

// --- map positions ---

TEST_F(GameValueTest, MapPositionKindsInsideAndOutsideTheMap) {
  MakeMap(20, 15);
  CurrentMap.tileTags[9] = 0x35;
  CurrentMap.tileFlags[10] = 0x0F;  // a wall
  CurrentMap.loadedTileFlags = CurrentMap.tileFlags;
  SetTile(1, 5, 5, 9);
  SetTile(2, 7, 7, 10);
  SetTile(0, 19, 0, 11);
  Stand(Hero, 0, 0);
  constexpr int32_t kHalf = 0x20;

  struct Case {
    int32_t kind;
    bool half;
    int32_t x;
    int32_t y;
    int32_t expected;
  };
  const Case cases[] = {
      // 0: the tag of the tiles there
      {0, false, 5, 5, 0x35}, {0, true, 10, 10, 0x35}, {0, true, 9, 9, 0x35}, {0, false, 6, 6, 0},
      // 2: the map's own passability (the wall at tile (7, 7) is met by the feet of the row above)
      {2, false, 3, 3, 0}, {2, false, 7, 7, 1}, {2, true, 14, 13, 1}, {2, false, -1, 3, 1}, {2, false, 3, 15, 1},
      // 3: the hero's passability query
      {3, false, 3, 3, 0}, {3, false, 7, 7, 1}, {3, false, -1, 3, 1}, {3, false, 20, 3, 1},
      // 4: the top tile id, through empty layers down to layer 0; positions wrap around the map
      {4, false, 3, 3, Ground}, {4, false, 5, 5, 9}, {4, false, 7, 7, 10}, {4, true, 15, 14, 10},
      {4, false, -1, 0, 11}, {4, false, 39, 15, 11},
      // other kinds
      {5, false, 3, 3, 0}, {15, false, 3, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Query(Options(2, 0, c.kind) | (c.half ? kHalf : 0), c.x, c.y), c.expected)
        << "kind " << c.kind << " half " << c.half << " at " << c.x << "," << c.y;
  }
}

TEST_F(GameValueTest, MapPositionsOnAMapWithoutCells) {
  // The tile lookup answers -1 (no cell anywhere), which passes through; nothing divides by the size.
  MakeMap(20, 15);
  CurrentMap.mapData.header.width = 0;
  EXPECT_EQ(Query(Options(2, 0, 4), 3, 3), -1);
  EXPECT_EQ(Query(Options(2, 0, 0), 3, 3), 0);
  EXPECT_EQ(Query(Options(2, 0, 2), 3, 3), 1);
  CurrentMap.mapData.header.width = 20;
  CurrentMap.mapData.header.height = 0;
  EXPECT_EQ(Query(Options(2, 0, 4), 3, 3), -1);
  EXPECT_EQ(Query(Options(2, 0, 1), 3, 3), -1);
}

TEST_F(GameValueTest, EventAtAPositionComparesInTheUnitGiven) {
  MakeMap(20, 15);
  AddEvent(9, 7, 9);
  AddEvent(4, 6, 8);
  AddEvent(2, 3, 4);
  constexpr int32_t kHalf = 0x20;
  // Tile (3, 4) covers half tiles (6, 8) and (7, 9): the first in the map's event order.
  EXPECT_EQ(Query(Options(2, 0, 1), 3, 4), 9);
  // In half tiles only an event on exactly (3, 4).
  EXPECT_EQ(Query(Options(2, 0, 1) | kHalf, 3, 4), 2);
  EXPECT_EQ(Query(Options(2, 0, 1) | kHalf, 6, 8), 4);
  EXPECT_EQ(Query(Options(2, 0, 1), 1, 2), 2);
  EXPECT_EQ(Query(Options(2, 0, 1), 10, 10), -1);
  // X and Y through variables.
  SetVar(1, 3);
  SetVar(2, 4);
  EXPECT_EQ(Query(Options(2, 0, 1), 2000001, 2000002), 9);
}

TEST_F(GameValueTest, TheHerosQueryPassesWhileTheLeftButtonIsHeld) {
  MakeMap(20, 15);
  CurrentMap.tileFlags[10] = 0x0F;
  SetTile(2, 7, 7, 10);
  Stand(Hero, 0, 0);
  Input.mouseLeftHeld = 1;
  EXPECT_EQ(Query(Options(2, 0, 3), 7, 7), 0);
  EXPECT_EQ(Query(Options(2, 0, 3), -1, 3), 1);
}

// --- system values ---

TEST_F(GameValueTest, SystemValues) {
  MakeMap(20, 15);
  CurrentMap.mapId = 12;
  CurrentMusic.bgmNumber = 4;
  CurrentMusic.bgsNumber = 9;
  Input.mouseLeftClicked = 1;
  Input.mouseLeftHeld = 1;
  Input.mouseRightHeld = 1;
  Input.wheel = -2;
  Input.mouseDx = 14;
  Input.mouseDy = -6;

  struct Case {
    int32_t index;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 12}, {1, 4}, {2, 9}, {7, 2}, {8, 1}, {9, 0}, {10, -2}, {11, 14}, {12, -6}, {13, -1}, {14, 33},
      {15, 0}, {-1, 0},
      // sounds that are not loaded read as the sound layer's -1
      {3, -1}, {4, -1}, {5, -1}, {6, -1},
  };
  for (const Case& c : cases) {
    SetVar(10, 0);
    RunLine({kCode, kTarget, Options(3), c.index, 0}, {}, /*asEvent=*/33);
    EXPECT_EQ(Var(10), c.expected) << "index " << c.index;
  }
}

TEST_F(GameValueTest, APendingTransferGivesItsDestination) {
  MakeMap(20, 15);
  CurrentMap.mapId = 3;
  GameState.transferRequested = 1;
  GameState.transferMapId = 17;
  EXPECT_EQ(Query(Options(3), 0, 0), 17);
  GameState.transferRequested = 0;
  EXPECT_EQ(Query(Options(3), 0, 0), 3);
  // No map and nothing pending.
  CurrentMap = MapState();
  EXPECT_EQ(Query(Options(3), 0, 0), -1);
}

TEST_F(GameValueTest, SoundPositionsAndLengths) {
  const std::vector<uint8_t> wave = SilentWave(1500);
  const int bgm = CreateSoundFromMemory(wave.data(), static_cast<int64_t>(wave.size()), -1);
  const int bgs = CreateSoundFromMemory(wave.data(), static_cast<int64_t>(wave.size()), -1);
  ASSERT_GT(bgm, 0);
  ASSERT_GT(bgs, 0);
  SetSoundPosition(250, bgm);
  SetSoundPosition(700, bgs);
  // The sound manager's cache: BGM 2 and BGS 5 loaded, BGS 6 refused.
  Sounds.handleCache[0][2] = bgm;
  Sounds.handleCache[1][5] = bgs;
  Sounds.handleCache[1][6] = -1;
  CurrentMusic.bgmNumber = 2;
  CurrentMusic.bgsNumber = 5;

  EXPECT_EQ(Query(Options(3), 3, 0), 250);
  EXPECT_EQ(Query(Options(3), 4, 0), 700);
  EXPECT_EQ(Query(Options(3), 5, 0), 1500);
  EXPECT_EQ(Query(Options(3), 6, 0), 1500);

  // With MIDI the BGM values are -1; the BGS values still come from its sound.
  MidiEnabled = 1;
  EXPECT_EQ(Query(Options(3), 3, 0), -1);
  EXPECT_EQ(Query(Options(3), 5, 0), -1);
  EXPECT_EQ(Query(Options(3), 4, 0), 700);
  EXPECT_EQ(Query(Options(3), 6, 0), 1500);
  MidiEnabled = 0;

  // A refused file (-1), a number without a loaded sound, no BGS at all, and a released handle read as
  // the sound layer's -1 for no sound.
  CurrentMusic.bgsNumber = 6;
  EXPECT_EQ(Query(Options(3), 4, 0), -1);
  EXPECT_EQ(Query(Options(3), 6, 0), -1);
  CurrentMusic.bgsNumber = 7;
  EXPECT_EQ(Query(Options(3), 6, 0), -1);
  CurrentMusic.bgsNumber = -1;
  EXPECT_EQ(Query(Options(3), 4, 0), -1);
  DeleteSound(bgm, 0);
  EXPECT_EQ(Query(Options(3), 3, 0), -1);
  EXPECT_EQ(Query(Options(3), 5, 0), -1);
  DeleteSound(bgs, 0);
}

// --- the event under the mouse ---

TEST_F(GameValueTest, EventUnderTheMouse) {
  MakeMap(20, 15);
  constexpr int32_t T = 32;
  // Event 7 on tile (3, 2), event 4 on tile (3, 2) as well, event 9 on tile (5, 5) with tall collision.
  AddEvent(7, 6, 4);
  AddEvent(4, 6, 4);
  EventCharacter& tall = AddEvent(9, 10, 10);
  tall.tallCollision = 1;

  struct Case {
    int32_t mouseX;
    int32_t mouseY;
    int32_t expected;
  };
  const Case cases[] = {
      // the overlapping pair: the smaller id, only in the lower half of the cell without tall collision
      {3 * T + 10, 2 * T + T / 2, 4}, {3 * T + 10, 2 * T + T, 4}, {3 * T + 10, 2 * T + T / 2 - 1, -1},
      {3 * T + 10, 2 * T + T + 1, -1},
      // dx must lie strictly between 0 and T
      {3 * T, 2 * T + 20, -1}, {3 * T + 1, 2 * T + 20, 4}, {3 * T + T - 1, 2 * T + 20, 4}, {4 * T, 2 * T + 20, -1},
      // tall collision: the whole cell
      {5 * T + 5, 5 * T, 9}, {5 * T + 5, 5 * T + 3, 9}, {5 * T + 5, 5 * T - 1, -1},
      {0, 0, -1},
  };
  for (const Case& c : cases) {
    Input.mouseX = c.mouseX;
    Input.mouseY = c.mouseY;
    EXPECT_EQ(Query(Options(3), 13, 0), c.expected) << "mouse " << c.mouseX << "," << c.mouseY;
  }
}

TEST_F(GameValueTest, EventUnderTheMouseFollowsTheCameraAndWrapsAroundTheMap) {
  MakeMap(20, 15);
  constexpr int32_t T = 32;
  AddEvent(3, 0, 0);  // tile (0, 0)
  // The camera one tile left of the map's start: the mouse at screen tile 1 looks at map tile 0.
  CurrentMap.cameraX = -4 * T;
  Input.mouseX = T + 5;
  Input.mouseY = T - 2;
  EXPECT_EQ(Query(Options(3), 13, 0), 3);
  // A camera a whole map width further on sees the same event.
  CurrentMap.cameraX = 20 * 4 * T - 4 * T;
  EXPECT_EQ(Query(Options(3), 13, 0), 3);
}

TEST_F(GameValueTest, EventUnderTheMouseOnAMapWithoutCells) {
  MakeMap(20, 15);
  AddEvent(3, 0, 0);
  Input.mouseX = 5;
  Input.mouseY = 20;
  CurrentMap.mapData.header.width = 0;
  EXPECT_EQ(Query(Options(3), 13, 0), -1);
  CurrentMap.mapData.header.width = 20;
  CurrentMap.mapData.header.height = 0;
  EXPECT_EQ(Query(Options(3), 13, 0), -1);
}

// --- storing ---

TEST_F(GameValueTest, AssignmentKindsAndClamps) {
  MakeMap(20, 15);
  CurrentMap.mapId = 30;

  struct Case {
    int32_t assign;
    int32_t before;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 5, 30},   {1, 5, 35},   {2, 5, -25},  {3, 5, 150}, {4, 95, 3},  {5, 95, 5},  {6, 40, 40},
      {6, 10, 30},  {7, 40, 30},  {7, 10, 10},  {8, 5, 30},  {9, 5, 5},   {15, 5, 5},
      {1, 1999999990, 2000000000}, {3, -100000000, -2000000000},
  };
  for (const Case& c : cases) {
    SetVar(10, c.before);
    RunLine({kCode, kTarget, Options(3, c.assign), 0, 0});
    EXPECT_EQ(Var(10), c.expected) << "kind " << c.assign << " from " << c.before;
  }
}

TEST_F(GameValueTest, DividingByAZeroValueLeavesTheTargetUnchanged) {
  MakeMap(20, 15);  // every tag 0
  for (int32_t assign : {4, 5}) {
    SetVar(10, 77);
    RunLine({kCode, kTarget, Options(2, assign, 0), 3, 3});
    EXPECT_EQ(Var(10), assign == 4 ? 77 : 0) << "kind " << assign;
  }
}

TEST_F(GameValueTest, SixDigitClampAndAbsoluteValue) {
  Input.mouseDx = -5000000;
  SetVar(10, 0);
  RunLine({kCode, kTarget, Options(3) | 0x1, 11, 0});
  EXPECT_EQ(Var(10), -999999);
  RunLine({kCode, kTarget, Options(3, 8) | 0x1, 11, 0});
  EXPECT_EQ(Var(10), 999999);
  RunLine({kCode, kTarget, Options(3, 8), 11, 0});
  EXPECT_EQ(Var(10), 5000000);
}

TEST_F(GameValueTest, IndirectTarget) {
  MakeMap(20, 15);
  CurrentMap.mapId = 8;
  // Variable 10 names variable 20 (a value below 1000000 names a normal variable).
  SetVar(10, 20);
  SetVar(20, 1);
  RunLine({kCode, kTarget, Options(3, 1) | 0x10, 0, 0});
  EXPECT_EQ(Var(20), 9);
  EXPECT_EQ(Var(10), 20);
  // A full ID is used as it is.
  SetVar(10, 2000021);
  RunLine({kCode, kTarget, Options(3) | 0x10, 0, 0});
  EXPECT_EQ(Var(21), 8);
}

TEST_F(GameValueTest, EveryLineSetsThePageRefreshAndCompletes) {
  MakeMap(20, 15);
  CurrentMap.refreshPages = 0;
  runner = EventInterpreter();
  runner.Start(std::vector<EventCommand>{Line(0, {kCode, kTarget, Options(9), 0, 0}),
                                         Line(0, {kCode, 2000011, Options(3), 0, 0})},
               1, -1);
  runner.Run();
  EXPECT_EQ(CurrentMap.refreshPages, 1);
  EXPECT_EQ(Var(10), 0);  // an unknown source gives 0
  EXPECT_EQ(Var(11), 1);  // the second line ran in the same frame
}

}  // namespace
}  // namespace interp_test

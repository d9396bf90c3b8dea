// Movement during events, tile flags, the screen shake and the screen scroll with the camera lock.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interpreter/live_map_fixture.h"

namespace interp_test {
namespace {

constexpr int32_t kTileFlags = 240;
constexpr int32_t kShake = 280;
constexpr int32_t kScroll = 281;
constexpr int32_t kMoveOn = 230;
constexpr int32_t kMoveOff = 231;

using MapCommandTest = LiveMapTest;

TEST_F(MapCommandTest, MovementDuringEventsOnAndOff) {
  RunLine({kMoveOn});
  EXPECT_EQ(MainInterpreter.moveDuringEvents, 1);
  RunLine({kMoveOff});
  EXPECT_EQ(MainInterpreter.moveDuringEvents, 0);
}

// --- tile flags ---

TEST_F(MapCommandTest, TileFlagChangesUpToTheListsEnd) {
  MakeMap(20, 15);
  const int32_t size = static_cast<int32_t>(CurrentMap.tileFlags.size());
  SetVar(4, size - 1);

  struct Case {
    int32_t operand;
    int32_t changed;  // the id whose flags change, -1 none
  };
  const Case cases[] = {
      {0, 0}, {9, 9}, {size - 1, size - 1}, {2000004, size - 1}, {size, -1}, {-1, -1}, {-999999, -1},
  };
  for (const Case& c : cases) {
    CurrentMap.tileFlags = CurrentMap.loadedTileFlags;
    GameState.tilePassesDirty = 0;
    RunLine({kTileFlags, c.operand, 0x1F});
    std::vector<int32_t> expected = CurrentMap.loadedTileFlags;
    if (c.changed >= 0) expected[static_cast<size_t>(c.changed)] = 0x1F;
    EXPECT_EQ(CurrentMap.tileFlags, expected) << "operand " << c.operand;
    EXPECT_EQ(GameState.tilePassesDirty, c.changed >= 0 ? 1 : 0) << "operand " << c.operand;
  }
}

TEST_F(MapCommandTest, RestoringBringsBackTheTileSetsFlags) {
  MakeMap(20, 15);
  for (size_t i = 0; i < CurrentMap.loadedTileFlags.size(); ++i) {
    CurrentMap.loadedTileFlags[i] = static_cast<int32_t>(i % 5);
  }
  CurrentMap.tileFlags = CurrentMap.loadedTileFlags;
  RunLine({kTileFlags, 8, 0x0F});
  RunLine({kTileFlags, 12, 0x100});
  RunLine({kTileFlags, 63, -1});
  EXPECT_NE(CurrentMap.tileFlags, CurrentMap.loadedTileFlags);
  GameState.tilePassesDirty = 0;
  RunLine({kTileFlags, -1000000, 0});
  EXPECT_EQ(CurrentMap.tileFlags, CurrentMap.loadedTileFlags);
  EXPECT_EQ(GameState.tilePassesDirty, 1);
}

TEST_F(MapCommandTest, ChangedFlagsDecidePassability) {
  MakeMap(20, 15);
  // Tile (3, 3) before and after the ground becomes a wall, and after the restore.
  EXPECT_TRUE(CurrentMap.IsPassable(6, 6, 0, -1, 1));
  RunLine({kTileFlags, Ground, 0x0F});
  EXPECT_FALSE(CurrentMap.IsPassable(6, 6, 0, -1, 1));
  RunLine({kTileFlags, -1000000, 0});
  EXPECT_TRUE(CurrentMap.IsPassable(6, 6, 0, -1, 1));
}

// --- shake ---

TEST_F(MapCommandTest, ShakeKinds) {
  MakeMap(20, 15);
  SetVar(2, 30);
  struct Case {
    int32_t kind;
    bool horizontal;
    bool vertical;
  };
  const Case cases[] = {{0, false, true}, {1, true, false}, {3, false, false}, {15, false, false}};
  for (const Case& c : cases) {
    CurrentMap.shakeAxisX = ShakeAxis();
    CurrentMap.shakeAxisY = ShakeAxis();
    // Power exponent 2, speed exponent 3, a duration from variable 2.
    RunLine({kShake, (c.kind << 8) | (3 << 4) | 2, 2000002});
    ShakeAxis started;
    started.Start(2, 3, 30);
    EXPECT_EQ(CurrentMap.shakeAxisX, c.horizontal ? started : ShakeAxis()) << "kind " << c.kind;
    EXPECT_EQ(CurrentMap.shakeAxisY, c.vertical ? started : ShakeAxis()) << "kind " << c.kind;
  }
  EXPECT_EQ(CurrentMap.shakeAxisX.framesLeft, 0);
  ShakeAxis sample;
  sample.Start(2, 3, 30);
  EXPECT_EQ(sample.framesLeft, 31);
}

TEST_F(MapCommandTest, ShakeKindTwoStopsBothAxes) {
  MakeMap(20, 15);
  RunLine({kShake, (0 << 8) | 0x11, 40});
  RunLine({kShake, (1 << 8) | 0x11, 40});
  CurrentMap.StepShake();
  ASSERT_GT(CurrentMap.shakeAxisX.framesLeft, 0);
  ASSERT_GT(CurrentMap.shakeAxisY.framesLeft, 0);
  RunLine({kShake, 2 << 8, 0});
  EXPECT_EQ(CurrentMap.shakeAxisX.framesLeft, 0);
  EXPECT_EQ(CurrentMap.shakeAxisY.framesLeft, 0);
}

// --- scroll ---

TEST_F(MapCommandTest, ScrollStepsByTilesAndPixels) {
  MakeMap(40, 30);
  SetVar(5, -2);
  SetVar(6, 2000000000);
  SetVar(7, -2000000000);
  struct Case {
    int32_t tileSize;
    int32_t flags;
    int32_t dx;
    int32_t dy;
    int32_t leftX;
    int32_t dirX;
    int32_t leftY;
    int32_t dirY;
  };
  const Case cases[] = {
      // 3 tiles right at tile size 32: 384 quarter pixels
      {32, 0, 3, 0, 384, 6, 0, 8},
      // with the pixel bit 3 pixels are 12 quarter pixels
      {32, 0x200, 3, 0, 12, 6, 0, 8},
      {32, 0x200, 5, -7, 20, 6, 28, 8},
      // one pixel is four quarter pixels
      {32, 0x200, 1, 1, 4, 6, 4, 2},
      // a distance from a variable (-2 tiles up)
      {32, 0, 0, 2000005, 0, 4, 256, 8},
      {16, 0, -3, 4, 192, 4, 256, 2},
      {16, 0x200, 3, 0, 12, 6, 0, 8},
      // far beyond the int range in quarter pixels: computed in 64 bits and saturated
      {32, 0, 2000006, 0, 2147483647, 6, 0, 8},
      {32, 0, 2000007, 0, 2147483647, 4, 0, 8},
      {16, 0x200, 2000006, 2000007, 2147483647, 6, 2147483647, 8},
  };
  for (const Case& c : cases) {
    TileSize = c.tileSize;
    CurrentMap.scrollLeftX = CurrentMap.scrollLeftY = 0;
    RunLine({kScroll, c.flags | (3 << 4), c.dx, c.dy});
    EXPECT_EQ(CurrentMap.scrollLeftX, c.leftX) << c.tileSize << " " << c.flags << " " << c.dx << "," << c.dy;
    EXPECT_EQ(CurrentMap.scrollLeftY, c.leftY) << c.tileSize << " " << c.flags << " " << c.dx << "," << c.dy;
    if (c.leftX > 0) {
      EXPECT_EQ(CurrentMap.scrollDirX, c.dirX);
    }
    if (c.leftY > 0) {
      EXPECT_EQ(CurrentMap.scrollDirY, c.dirY);
    }
  }
}

TEST_F(MapCommandTest, TheScrollSpeedComesFromBitsFourToSeven) {
  MakeMap(40, 30);
  // 8 tiles at speed 3: 2^4 = 16 quarter pixels a frame; at speed 8 at once.
  RunLine({kScroll, 3 << 4, 8, 0});
  EXPECT_EQ(CurrentMap.scrollStepX, 16);
  RunLine({kScroll, 8 << 4, 8, 0});
  EXPECT_EQ(CurrentMap.scrollStepX, 100000000);
}

TEST_F(MapCommandTest, WaitingForTheScrollsEnd) {
  MakeMap(40, 30);
  // One tile at speed 5 (64 quarter pixels a frame) takes two frames; the next line waits for them.
  runner = EventInterpreter();
  runner.Start(std::vector<EventCommand>{Line(0, {kScroll, 0x100 | (5 << 4), 1, 0}), Line(0, {kMoveOn})}, 1, -1);
  runner.Run();
  EXPECT_EQ(GameState.scrollWait, 1);
  EXPECT_EQ(MainInterpreter.moveDuringEvents, 0);
  CurrentMap.Update();
  runner.Run();
  EXPECT_EQ(MainInterpreter.moveDuringEvents, 0);
  CurrentMap.Update();
  EXPECT_FALSE(CurrentMap.IsScrolling());
  runner.Run();
  EXPECT_EQ(MainInterpreter.moveDuringEvents, 1);
  EXPECT_EQ(GameState.scrollWait, 0);
  EXPECT_EQ(CurrentMap.cameraX, 4 * 32);
}

TEST_F(MapCommandTest, WithoutTheWaitBitTheNextLineRunsAtOnce) {
  MakeMap(40, 30);
  GameState.scrollWait = 1;
  runner = EventInterpreter();
  runner.Start(std::vector<EventCommand>{Line(0, {kScroll, 5 << 4, 1, 0}), Line(0, {kMoveOn})}, 1, -1);
  runner.Run();
  EXPECT_EQ(GameState.scrollWait, 0);
  EXPECT_TRUE(CurrentMap.IsScrolling());
  EXPECT_EQ(MainInterpreter.moveDuringEvents, 1);
}

TEST_F(MapCommandTest, ScrollingBackToTheHero) {
  constexpr int32_t T = 32;
  struct Case {
    int32_t width;
    int32_t height;
    bool loopX;
    bool loopY;
    int32_t heroX;  // half tiles
    int32_t heroY;
    int32_t cameraX;
    int32_t cameraY;
    int32_t targetX;  // the camera position the scroll leads to
    int32_t targetY;
  };
  const Case cases[] = {
      // a map exactly the screen's width: x clamps to 0
      {20, 15, false, false, 30, 20, 100, 40, 0, 0},
      // a larger map: the hero centred
      {40, 30, false, false, 40, 30, 0, 0, 40 * 2 * T - 38 * T, 30 * 2 * T - 28 * T},
      // near the map's start and end
      {40, 30, false, false, 2, 2, 500, 500, 0, 0},
      {40, 30, false, false, 79, 59, 0, 0, 20 * 4 * T, 15 * 4 * T},
      // smaller than the screen: 0 wins
      {10, 8, false, false, 19, 15, 64, 64, 0, 0},
      // a looping axis is not clamped
      {40, 30, true, false, 0, 0, 0, 0, -38 * T, 0},
      {40, 30, false, true, 0, 0, 0, 0, 0, -28 * T},
  };
  for (const Case& c : cases) {
    MakeMap(c.width, c.height);
    CurrentMap.loopX = c.loopX;
    CurrentMap.loopY = c.loopY;
    CurrentMap.cameraX = c.cameraX;
    CurrentMap.cameraY = c.cameraY;
    Stand(Hero, c.heroX, c.heroY);
    RunLine({kScroll, 1 | (8 << 4), 0, 0});
    // Speed 8 arrives in one update (a locked camera would not move).
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.cameraX, c.targetX) << c.width << "x" << c.height << " hero " << c.heroX << "," << c.heroY;
    EXPECT_EQ(CurrentMap.cameraY, c.targetY) << c.width << "x" << c.height << " hero " << c.heroX << "," << c.heroY;
    EXPECT_FALSE(CurrentMap.IsScrolling());
  }
}

TEST_F(MapCommandTest, ScrollingBackToTheHeroAsksForTheDifference) {
  MakeMap(40, 30);
  CurrentMap.cameraX = 2000;
  CurrentMap.cameraY = 100;
  Stand(Hero, 40, 30);
  RunLine({kScroll, 1 | (4 << 4) | 0x100, 0, 0});
  EXPECT_EQ(CurrentMap.scrollLeftX, 2000 - (40 * 64 - 38 * 32));
  EXPECT_EQ(CurrentMap.scrollDirX, 4);
  EXPECT_EQ(CurrentMap.scrollLeftY, (30 * 64 - 28 * 32) - 100);
  EXPECT_EQ(CurrentMap.scrollDirY, 2);
  EXPECT_EQ(GameState.scrollWait, 1);
}

TEST_F(MapCommandTest, CameraLockAndUnlock) {
  MakeMap(40, 30);
  GameState.scrollWait = 0;
  RunLine({kScroll, 2 | 0x100, 5, 5});
  EXPECT_EQ(MainInterpreter.cameraLocked, 1);
  EXPECT_FALSE(CurrentMap.IsScrolling());
  EXPECT_EQ(GameState.scrollWait, 0);
  // While locked a scroll counts down without moving the camera.
  RunLine({kScroll, 8 << 4, 2, 0});
  CurrentMap.Update();
  EXPECT_EQ(CurrentMap.cameraX, 0);
  RunLine({kScroll, 3, 0, 0});
  EXPECT_EQ(MainInterpreter.cameraLocked, 0);
  RunLine({kScroll, 8 << 4, 2, 0});
  CurrentMap.Update();
  EXPECT_EQ(CurrentMap.cameraX, 2 * 4 * 32);
  // Operations 4-15 do nothing.
  RunLine({kScroll, 4 | 0x100 | (8 << 4), 2, 0});
  EXPECT_FALSE(CurrentMap.IsScrolling());
  EXPECT_EQ(GameState.scrollWait, 0);
  EXPECT_EQ(MainInterpreter.cameraLocked, 0);
}

}  // namespace
}  // namespace interp_test

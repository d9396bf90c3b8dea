// Steps, turns, jumps and the movers toward and away from targets.
#include <gtest/gtest.h>

#include "data/game_settings.h"
#include "interpreter/variable_store.h"
#include "map/map_test_support.h"

namespace map_test {
namespace {

class StepsTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(20, 15);
    SetFlags(TileA, 0x0F);
  }
  // The next value of the game's generator, without using it up.
  static uint32_t PeekRandom() {
    const uint32_t state = NextRandom(1);
    const uint32_t next = NextRandom(0);
    NextRandom(2, state);
    return next;
  }
};

// With eight directions, clockwise runs 2, 1, 4, 7, 8, 9, 6, 3. With four it runs 2, 4, 8, 6.
TEST_F(StepsTest, TurnTables) {
  const struct {
    bool eight;
    int start;
    int clockwise;
    int counterClockwise;
  } cases[] = {
      {true, 2, 1, 3}, {true, 1, 4, 2}, {true, 4, 7, 1}, {true, 7, 8, 4},
      {true, 8, 9, 7}, {true, 9, 6, 8}, {true, 6, 3, 9}, {true, 3, 2, 6},
      {false, 2, 4, 6}, {false, 4, 8, 2}, {false, 8, 6, 4}, {false, 6, 2, 8},
      // A diagonal without 8-direction graphics has no entry.
      {false, 1, 1, 1}, {false, 9, 9, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eight << " " << c.start);
    Character ch;
    ch.eightDirGraphics = c.eight;
    ch.facing = static_cast<int16_t>(c.start);
    ch.TurnClockwise();
    EXPECT_EQ(ch.facing, c.clockwise);
    ch.facing = static_cast<int16_t>(c.start);
    ch.TurnCounterClockwise();
    EXPECT_EQ(ch.facing, c.counterClockwise);
  }
}

// Without eight directions a diagonal gives a straight facing: the vertical part, unless the
// facing is the opposite horizontal, which gives the horizontal part. From 4, down-left gives 2;
// from 6 it gives 4.
TEST_F(StepsTest, DiagonalFacesWithoutEightDirections) {
  const struct {
    int start;
    int downLeft, downRight, upLeft, upRight;
  } cases[] = {
      {2, 2, 2, 8, 8}, {4, 2, 6, 8, 6}, {6, 4, 2, 4, 8}, {8, 2, 2, 8, 8},
  };
  for (const auto& c : cases) {
    Character ch;
    ch.eightDirGraphics = 0;
    ch.facing = static_cast<int16_t>(c.start);
    ch.FaceDownLeft();
    EXPECT_EQ(ch.facing, c.downLeft) << c.start;
    ch.facing = static_cast<int16_t>(c.start);
    ch.FaceDownRight();
    EXPECT_EQ(ch.facing, c.downRight) << c.start;
    ch.facing = static_cast<int16_t>(c.start);
    ch.FaceUpLeft();
    EXPECT_EQ(ch.facing, c.upLeft) << c.start;
    ch.facing = static_cast<int16_t>(c.start);
    ch.FaceUpRight();
    EXPECT_EQ(ch.facing, c.upRight) << c.start;
  }
  Character eight;
  eight.eightDirGraphics = 1;
  eight.FaceUpLeft();
  EXPECT_EQ(eight.facing, 7);
}

// With dirFix set, a turn leaves both the facing and the timer alone.
TEST_F(StepsTest, TurnsRespectDirectionFixAndResetTheTimer) {
  Character ch;
  ch.idleTicks = 50;
  ch.FaceDown();  // the same facing: the timer still starts again
  EXPECT_EQ(ch.idleTicks, 0);
  ch.dirFix = 1;
  ch.idleTicks = 50;
  ch.FaceLeft();
  EXPECT_EQ(ch.facing, 2);
  EXPECT_EQ(ch.idleTicks, 50);
}

TEST_F(StepsTest, RandomFacesAndStepsFollowTheGenerator) {
  const int faces8[8] = {8, 6, 4, 2, 1, 3, 7, 9};
  const int faces4[4] = {8, 6, 4, 2};
  const int steps8[8] = {2, 4, 6, 8, 1, 3, 7, 9};
  // Even rounds use eight directions and odd rounds four. The peeked draw's low three or two bits
  // index the tables, and four-direction steps use the first four of steps8.
  for (int i = 0; i < 24; ++i) {
    Character ch;
    GameSettings.movementDirections() = i % 2 ? 4 : 8;
    const uint32_t r = PeekRandom();
    ch.FaceRandom();
    EXPECT_EQ(ch.facing, i % 2 ? faces4[r & 3] : faces8[r & 7]);
    Character walker;
    Stand(walker, 10, 10);
    const uint32_t s = PeekRandom();
    walker.StepRandom();
    const int d = i % 2 ? steps8[s & 3] : steps8[s & 7];
    const auto v = Character::StepVector(d, 1);
    EXPECT_EQ(walker.x, 10 + v[0]);
    EXPECT_EQ(walker.y, 10 + v[1]);
  }
  // With zero movement directions, neither call draws from the generator and no step is taken.
  GameSettings.movementDirections() = 0;
  Character still;
  Stand(still, 10, 10);
  const uint32_t before = NextRandom(1);
  still.StepRandom();
  still.FaceRandom();
  EXPECT_EQ(NextRandom(1), before);
  EXPECT_EQ(still.x, 10);
}

// Without eight directions, an odd draw turns to 6 and an even one to 4.
TEST_F(StepsTest, TurnRandomByParity) {
  for (int i = 0; i < 8; ++i) {
    Character ch;
    ch.eightDirGraphics = 0;
    const uint32_t r = PeekRandom();
    ch.TurnRandom();
    EXPECT_EQ(ch.facing, r & 1 ? 6 : 4);
  }
}

// The ratio of the larger offset to the smaller decides: up to three gives a diagonal, above three
// a straight facing. For {-3,-1} the character is left of and above the hero with ratio 3, so it
// faces 3.
TEST_F(StepsTest, FaceHeroTable) {
  const struct {
    int dx, dy;  // character minus hero, half tiles
    int facing;
  } cases[] = {
      {-4, -4, 3}, {-4, 4, 9}, {4, -4, 1}, {4, 4, 7},
      {-3, -1, 3},   // three times: still diagonal
      {-4, -1, 6},   // more than three times: straight
      {-6, 0, 6}, {6, 0, 4}, {0, -6, 2}, {0, 6, 8},
      {2, -1, 1},
      {0, 0, 5},     // the hero's own cell: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    Stand(Hero, 20, 14);
    Character ch;
    ch.eightDirGraphics = 1;
    ch.facing = 5;
    Stand(ch, 20 + c.dx, 14 + c.dy);
    ch.FaceHero();
    EXPECT_EQ(ch.facing, c.facing);
  }
}

// Only four facings result. Equal offsets such as {3, 3} choose the vertical facing, here 2.
TEST_F(StepsTest, FaceAwayFromHero) {
  const struct {
    int dx, dy;
    int facing;
  } cases[] = {{-6, 2, 4}, {6, 2, 6}, {2, -6, 8}, {2, 6, 2}, {3, 3, 2}, {-3, -3, 8}, {0, 0, 5}};
  for (const auto& c : cases) {
    Stand(Hero, 20, 14);
    Character ch;
    ch.facing = 5;
    Stand(ch, 20 + c.dx, 14 + c.dy);
    ch.FaceAwayFromHero();
    EXPECT_EQ(ch.facing, c.facing) << c.dx << "," << c.dy;
  }
}

// The tile right of the start refuses the step. Only the turn flag still turns the character.
TEST_F(StepsTest, RefusedStepStillTurnsWithTheTurnFlag) {
  SetTile(0, 6, 5, TileA);
  Character ch;
  Stand(ch, 10, 10);
  ch.StepRight(false);
  EXPECT_EQ(ch.x, 10);
  EXPECT_EQ(ch.facing, 2);
  ch.StepRight(true);
  EXPECT_EQ(ch.x, 10);
  EXPECT_EQ(ch.facing, 6);
  // A successful step faces its way even without the flag, and starts the timer again.
  ch.idleTicks = 40;
  ch.StepUp(false);
  EXPECT_EQ(ch.y, 9);
  EXPECT_EQ(ch.facing, 8);
  EXPECT_EQ(ch.idleTicks, 0);
}

// With both straight cells walled, the diagonal is refused even with slideDiagonal. Once one is
// free, stepSize 2 moves two half tiles on each axis to (8, 12).
TEST_F(StepsTest, DiagonalStepsAndSliding) {
  // A corner: walls left and below, the diagonal cell free. Neither L-path is free.
  SetTile(0, 4, 5, TileA);
  SetTile(0, 5, 6, TileA);
  Character ch;
  Stand(ch, 10, 10);
  ch.stepSize = 2;
  ch.slideDiagonal = 1;
  ch.StepDownLeft(true);
  EXPECT_EQ(ch.x, 10);
  EXPECT_EQ(ch.y, 10);

  // One path free: the diagonal step is taken.
  SetTile(0, 5, 6, Ground);
  ch.slideDiagonal = 0;
  ch.StepDownLeft(true);
  EXPECT_EQ(ch.x, 8);
  EXPECT_EQ(ch.y, 12);
  EXPECT_EQ(ch.facing, 1);
}

// The hero takes the free down part alone, and its trail's front records direction 2.
TEST_F(StepsTest, HeroSlidesAlongAWall) {
  // A wall column on the left: down-left moves the hero straight down.
  for (int ty = 0; ty < 15; ++ty) SetTile(0, 4, ty, TileA);
  Stand(Hero, 10, 10);
  Hero.stepSize = 2;
  Hero.StepDownLeft(true);
  EXPECT_EQ(Hero.x, 10);
  EXPECT_EQ(Hero.y, 12);
  EXPECT_EQ(Hero.trail.front(), 2);
  // Without sliding nothing moves.
  Character plain;
  Stand(plain, 10, 10);
  plain.stepSize = 2;
  plain.StepDownLeft(true);
  EXPECT_EQ(plain.y, 10);
}

// StepBackward moves against the facing but keeps the facing and leaves dirFix at 0. From facing 9
// it goes down-left to (9, 11); facings 5 and 0 step nowhere.
TEST_F(StepsTest, ForwardAndBackward) {
  Character ch;
  Stand(ch, 10, 10);
  ch.facing = 6;
  ch.StepForward();
  EXPECT_EQ(ch.x, 11);
  ch.StepBackward();
  EXPECT_EQ(ch.x, 10);
  EXPECT_EQ(ch.facing, 6);
  EXPECT_EQ(ch.dirFix, 0);
  ch.facing = 9;
  ch.StepBackward();
  EXPECT_EQ(ch.x, 9);
  EXPECT_EQ(ch.y, 11);
  ch.facing = 5;
  ch.StepForward();
  ch.facing = 0;
  ch.StepForward();
  EXPECT_EQ(ch.x, 9);
}

// The map is 80 half tiles across. The hero at 76 is 6 to the left through the wrap, so the chaser
// steps left to 1, and VectorFromHero gives 1 - 76 + 80 = 5.
TEST_F(StepsTest, ChasingTakesTheShortWayAroundALoopingMap) {
  MakeMap(40, 15);
  CurrentMap.loopX = 1;
  Stand(Hero, 76, 10);
  Character chaser;
  Stand(chaser, 2, 10);
  chaser.StepTowardHero();
  EXPECT_EQ(chaser.x, 1);
  EXPECT_EQ(chaser.facing, 4);
  EXPECT_EQ(chaser.detourDiagonal, 1);
  const auto v = chaser.VectorFromHero();
  EXPECT_EQ(v[0], 5);
}

// Offsets of 4 and 4 tie, so the peeked draw decides: an even draw goes horizontal first, an odd
// one vertical.
TEST_F(StepsTest, FourWayChaseBreaksTiesWithTheGenerator) {
  GameSettings.movementDirections() = 4;
  for (int i = 0; i < 16; ++i) {
    Stand(Hero, 14, 14);
    Character ch;
    Stand(ch, 10, 10);
    const uint32_t r = PeekRandom();
    ch.StepTowardHero();
    if (r % 2 == 0) {
      EXPECT_EQ(ch.x, 11) << i;  // the horizontal part grew: horizontal first
      EXPECT_EQ(ch.y, 10);
    } else {
      EXPECT_EQ(ch.x, 10) << i;
      EXPECT_EQ(ch.y, 11);
    }
  }
  // Blocked on the longer axis, the other one is tried.
  SetTile(0, 6, 5, TileA);
  Stand(Hero, 20, 12);
  Character ch;
  Stand(ch, 10, 10);
  ch.StepTowardHero();
  EXPECT_EQ(ch.x, 10);
  EXPECT_EQ(ch.y, 11);
}

TEST_F(StepsTest, EightWayChaseGoesDiagonally) {
  Stand(Hero, 20, 20);
  Character ch;
  Stand(ch, 10, 10);
  // Offsets of 10 on both axes give a diagonal step and facing 3.
  ch.StepTowardHero();
  EXPECT_EQ(ch.x, 11);
  EXPECT_EQ(ch.y, 11);
  EXPECT_EQ(ch.facing, 3);
  ch.StepTowardTile(2, 5);  // toward half-tile (4, 10): up-left
  EXPECT_EQ(ch.x, 10);
  EXPECT_EQ(ch.y, 10);
  // No events: toward an event does nothing.
  ch.StepTowardEvent(3);
  EXPECT_EQ(ch.x, 10);
  AddEvent(3, 5, 2);
  ch.StepTowardEvent(3);
  EXPECT_EQ(ch.y, 9);
  ch.StepTowardEvent(99);  // no such event
  EXPECT_EQ(ch.y, 9);
}

// With the hero at (10, 10) and the character at (14, 11), the larger offset 4 is horizontal, so
// it steps right to 15. On the hero's cell it does not move.
TEST_F(StepsTest, AwayFromTheHero) {
  Stand(Hero, 10, 10);
  Character ch;
  Stand(ch, 14, 11);
  ch.StepAwayFromHero();
  EXPECT_EQ(ch.x, 15);
  Stand(ch, 10, 10);
  ch.StepAwayFromHero();
  EXPECT_EQ(ch.x, 10);
  EXPECT_EQ(ch.y, 10);
}

}  // namespace
}  // namespace map_test

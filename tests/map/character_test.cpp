// The character record: step timing, pattern animation, placement, jumps, screen positions and the save
// layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/globals.h"
#include "data/byte_cursor.h"
#include "data/game_settings.h"
#include "map/map_test_support.h"

namespace map_test {
namespace {

class CharacterTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(20, 15);
  }
};

struct StepTiming {
  int tileSize;
  int speed;
  int ticksPerFrame;
  int frames;  // updates until a half-tile step has arrived
};

TEST_F(CharacterTest, HalfTileStepTiming) {
  const StepTiming cases[] = {
      {32, 4, 1, 4},   // 64 quarter pixels at 16 per frame
      {16, 4, 1, 2},   // 32 at 16
      {32, 3, 1, 8},   // 64 at 8
      {32, 4, 2, 2},   // 64 at 32 (30 frames per second)
      {16, 0, 1, 32},  // 32 at 1
      {32, 6, 1, 1},   // 64 at 64
      {32, 9, 1, 1},   // the step is clamped at the target
  };
  for (const StepTiming& c : cases) {
    SCOPED_TRACE(testing::Message() << "T " << c.tileSize << " speed " << c.speed << " M " << c.ticksPerFrame);
    TileSize = c.tileSize;
    TicksPerFrame = c.ticksPerFrame;
    Character ch;
    Stand(ch, 4, 4);
    ch.speed = static_cast<int16_t>(c.speed);
    ch.StepRight(true);
    ASSERT_EQ(ch.x, 5);
    EXPECT_EQ(UpdateUntilStanding(ch), c.frames);
    EXPECT_EQ(ch.pixelX, 2 * c.tileSize * 5);
  }
}

TEST_F(CharacterTest, NegativeAndHugeSpeeds) {
  Character slow;
  Stand(slow, 4, 4);
  slow.speed = -1;
  slow.StepDown(true);
  for (int i = 0; i < 50; ++i) slow.Update();
  EXPECT_TRUE(slow.IsMoving());
  EXPECT_EQ(slow.pixelY, 2 * 32 * 4);

  Character fast;
  Stand(fast, 4, 4);
  fast.speed = 32000;
  fast.StepUp(true);
  fast.Update();
  EXPECT_FALSE(fast.IsMoving());
  EXPECT_EQ(fast.pixelY, 2 * 32 * 3);
}

TEST_F(CharacterTest, SlideOrderAndDetourFlag) {
  Character ch;
  Stand(ch, 4, 5);
  ch.speed = 4;
  // Moving left and down at once: the row arrives first, the column still goes on.
  ch.pixelY -= 8;
  ch.x = 2;
  ch.detourDiagonal = 1;
  ch.Update();
  EXPECT_EQ(ch.pixelY, 2 * 32 * 5);
  EXPECT_EQ(ch.pixelX, 2 * 32 * 4 - 16);
  EXPECT_EQ(ch.detourDiagonal, 0);
}

// Walking on the spot: the drawn position never reaches the grid position, so the character moves on every
// update and animates with the walking animation.
std::vector<int> WalkingPatterns(int updates) {
  Character ch;
  ch.x = 1000;
  ch.speed = 0;
  ch.walkAnim = 1;
  std::vector<int> patterns;
  for (int i = 0; i < updates; ++i) {
    ch.Update();
    patterns.push_back(ch.pattern);
  }
  return patterns;
}

TEST_F(CharacterTest, ThreePatternCycle) {
  // Animation speed 2: a pattern change when more than 10 ticks have gathered, i.e. every 11 updates.
  const std::vector<int> patterns = WalkingPatterns(55);
  EXPECT_EQ(patterns[9], 1);
  EXPECT_EQ(patterns[10], 2);
  EXPECT_EQ(patterns[21], 1);
  EXPECT_EQ(patterns[32], 0);
  EXPECT_EQ(patterns[43], 1);
  EXPECT_EQ(patterns[54], 2);
  EXPECT_EQ(AnimationPeriod(2), 10);
}

TEST_F(CharacterTest, FivePatternCycleAndTable) {
  GameSettings.animationPatterns() = 5;
  Character probe;
  EXPECT_EQ(probe.standPattern, 2);
  EXPECT_EQ(probe.cycleBase, 2);
  // The table changes at the first update of any character, once.
  const std::vector<int> patterns = WalkingPatterns(48);
  const int table[7] = {0, 3, 5, 8, 12, 40, 63};
  for (int speed = 0; speed <= 6; ++speed) EXPECT_EQ(AnimationPeriod(speed), table[speed]);
  // Period 5: a change every 6 updates: 3, 4, 3, 2, 1, 0, 1, 2.
  const int expected[8] = {3, 4, 3, 2, 1, 0, 1, 2};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(patterns[static_cast<size_t>(6 * k + 5)], expected[k]) << k;
  WalkingPatterns(1);
  EXPECT_EQ(AnimationPeriod(2), 5);
}

TEST_F(CharacterTest, AnimationSpeedOutsideTheTableTakesItsEnds) {
  EXPECT_EQ(AnimationPeriod(-3), 0);
  EXPECT_EQ(AnimationPeriod(7), 84);
  EXPECT_EQ(AnimationPeriod(30000), 84);
  Character ch;
  ch.animSpeed = 200;
  ch.x = 1000;
  for (int i = 0; i < 200; ++i) ch.Update();  // no read past the table
  SUCCEED();
}

TEST_F(CharacterTest, StandingCharacterReturnsToStandPattern) {
  Character ch;
  Stand(ch, 2, 2);
  ch.pattern = 0;
  int updates = 0;
  while (ch.pattern != ch.standPattern && updates < 100) {
    ch.Update();
    ++updates;
  }
  EXPECT_EQ(updates, 11);
  EXPECT_EQ(ch.animCounter, 0);

  // With the stepping animation it keeps cycling while standing.
  Character stepper;
  Stand(stepper, 2, 2);
  stepper.stepAnim = 1;
  std::vector<int> seen;
  for (int i = 0; i < 60; ++i) {
    stepper.Update();
    seen.push_back(stepper.pattern);
  }
  EXPECT_NE(std::find(seen.begin(), seen.end(), 0), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), 2), seen.end());
}

TEST_F(CharacterTest, PlaceAtClampsAndReports) {
  CurrentMap.mapId = 7;
  Character ch;
  ch.savedFacing = 4;
  ch.PlaceAt(20, 0);
  EXPECT_EQ(ch.x, 38);
  EXPECT_EQ(ch.y, 0);
  EXPECT_EQ(ch.pixelX, 38 * 64);
  EXPECT_EQ(ch.savedFacing, 0);
  auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  // "エラー：キャラクターをマップ外[X20 Y0](Map7)に場所移動させようとしました"
  EXPECT_EQ(reports[0][0],
            "\x83G\x83\x89\x81[\x81" "F\x83L\x83\x83\x83\x89\x83N\x83^\x81[\x82\xF0\x83}\x83" "b\x83v\x8AO[X20 Y0](Map7)"
            "\x82\xC9\x8F\xEA\x8F\x8A\x88\xDA\x93\xAE\x82\xB3\x82\xB9\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
  // "強制的にマップ内におさめます、このマップ最大位置は[19,14]です"
  EXPECT_EQ(reports[0][1],
            "\x8B\xAD\x90\xA7\x93I\x82\xC9\x83}\x83" "b\x83v\x93\xE0\x82\xC9\x82\xA8\x82\xB3\x82\xDF\x82\xDC\x82\xB7\x81" "A"
            "\x82\xB1\x82\xCC\x83}\x83" "b\x83v\x8D\xC5\x91\xE5\x88\xCA\x92u\x82\xCD[19,14]\x82\xC5\x82\xB7");
  EXPECT_EQ(reports[0][2], "");

  ch.PlaceAt(3, 99);
  EXPECT_EQ(ch.x, 6);
  EXPECT_EQ(ch.y, 28);
  EXPECT_EQ(TakeReports().size(), 1u);
  ch.PlaceAt(19, 14);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(CharacterTest, PlaceAtOnAMapWithoutSizeDividesByNothing) {
  MakeMap(0, 0);
  Character ch;
  ch.PlaceAt(5, 5);
  EXPECT_EQ(ch.x, 0);
  EXPECT_EQ(ch.y, 0);
  EXPECT_EQ(TakeReports().size(), 1u);
}

TEST_F(CharacterTest, JumpArc) {
  Character ch;
  Stand(ch, 4, 4);
  ch.speed = 4;
  ch.Jump(4, 0);
  EXPECT_EQ(ch.jumpPeak, 15);
  EXPECT_EQ(ch.jumpTicks, 30);
  EXPECT_EQ(ch.x, 8);
  EXPECT_EQ(ch.facing, 6);
  const int baseY = ch.ScreenBaseY(false);
  std::vector<int> lift;
  std::vector<int> xs;
  for (int i = 0; i < 30; ++i) {
    ch.Update();
    lift.push_back(baseY - ch.ScreenY(false));
    xs.push_back(ch.pixelX);
  }
  // The arc: (15^2 - (t - 15)^2) / 5 pixels at jumpTicks t.
  EXPECT_EQ(lift[0], (225 - 14 * 14) / 5);   // t = 29
  EXPECT_EQ(lift[14], 225 / 5);              // t = 15, the top
  EXPECT_EQ(lift[29], 0);                    // landed
  EXPECT_FALSE(ch.IsJumping());
  EXPECT_EQ(xs[29], 8 * 64);
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]);
  // The first step closes a thirtieth of the distance: (256 * 29 + 512) / 30.
  EXPECT_EQ(xs[0], (256 * 29 + 512) / 30);
}

TEST_F(CharacterTest, JumpInPlaceAndBlockedJump) {
  Character ch;
  Stand(ch, 4, 4);
  ch.speed = 3;
  ch.Jump(0, 0);
  EXPECT_EQ(ch.jumpTicks, 2 * (15 - 3));
  EXPECT_EQ(ch.facing, 2);

  SetFlags(TileA, 0x0F);
  SetTile(0, 5, 2, TileA);
  Character blocked;
  Stand(blocked, 6, 4);
  blocked.Jump(4, 0);  // onto tile (5, 2): a wall
  EXPECT_EQ(blocked.x, 6);
  EXPECT_EQ(blocked.jumpTicks, 0);
  EXPECT_EQ(blocked.facing, 6);
}

TEST_F(CharacterTest, JumpAtUnevenTicksLandsWithoutDividingByZero) {
  // 26 ticks at 3 ticks a frame: the count passes 0 (2, then -1) instead of reaching it.
  TicksPerFrame = 3;
  Character ch;
  Stand(ch, 4, 4);
  ch.speed = 4;
  ch.Jump(2, 0);
  ASSERT_EQ(ch.jumpTicks, 26);
  int frames = 0;
  while (ch.IsJumping() && frames < 20) {
    ch.Update();
    ++frames;
  }
  EXPECT_EQ(frames, 9);
  EXPECT_EQ(ch.jumpTicks, 0);
  EXPECT_EQ(ch.pixelX, 6 * 64);
  EXPECT_EQ(ch.ScreenBaseY(false), ch.ScreenY(false));
}

TEST_F(CharacterTest, ScreenPositions) {
  Character ch;
  Stand(ch, 3, 5);
  CurrentMap.cameraX = 64;
  CurrentMap.cameraY = 128;
  ch.heightOffset = 7;
  EXPECT_EQ(ch.ScreenX(false), (3 * 64 - 64) / 4 + 16);
  EXPECT_EQ(ch.ScreenBaseY(false), (5 * 64 - 128) / 4 + 32);
  EXPECT_EQ(ch.ScreenY(false), (5 * 64 - 128) / 4 + 32 - 7);
  // With wrap on a looping map a negative position is raised by the map's width.
  CurrentMap.loopX = 1;
  CurrentMap.cameraX = 4000;
  EXPECT_EQ(ch.ScreenX(false), (3 * 64 - 4000) / 4 + 16);
  EXPECT_EQ(ch.ScreenX(true), (3 * 64 - 4000) / 4 + 16 + 2 * 20 * 32);
  TileSize = 16;
  Stand(ch, 3, 5);
  ch.jumpPeak = 10;
  ch.jumpTicks = 10;
  CurrentMap.cameraY = 0;
  EXPECT_EQ(ch.ScreenY(false), 5 * 32 / 4 + 16 - 7 - 100 / 10);
  EXPECT_EQ(ch.DrawPriority(), 0);
  ch.alwaysOnTop = 1;
  EXPECT_EQ(ch.DrawPriority(), 999);
}

TEST_F(CharacterTest, MovementSettings) {
  GameSettings.tallCollision() = 1;
  GameSettings.wholeTileMovement() = 1;
  GameSettings.characterDirections() = 4;
  Character ch;
  EXPECT_EQ(ch.tallCollision, 1);
  EXPECT_EQ(ch.stepSize, 2);
  EXPECT_EQ(ch.eightDirGraphics, 0);
  EXPECT_EQ(ch.standPattern, 1);
}

TEST_F(CharacterTest, FacingLockAndUnlock) {
  Stand(Hero, 10, 4);
  Character ch;
  Stand(ch, 4, 4);
  ch.facing = 2;
  ch.FaceHeroAndLock();
  EXPECT_EQ(ch.facing, 6);
  EXPECT_TRUE(ch.IsFacingLocked());
  EXPECT_EQ(ch.savedFacing, 2);
  ch.FaceHeroAndLock();  // already locked: the saved facing stays
  EXPECT_EQ(ch.savedFacing, 2);
  ch.UnlockFacing();
  EXPECT_EQ(ch.facing, 2);
  EXPECT_FALSE(ch.IsFacingLocked());
}

// --- the save layout ---

std::vector<uint8_t> WriteCharacter(const Character& c) {
  std::vector<uint8_t> buffer;
  SaveCursor.SetBuffer(&buffer);
  EXPECT_TRUE(c.WriteState());
  SaveCursor.Clear();
  return buffer;
}

void Put32(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, int16_t v) {
  for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> (8 * i)));
}
// An empty route in its save form: six setting bytes and a command count of 0.
void PutEmptyRoute(std::vector<uint8_t>& b) {
  for (uint8_t v : {3, 3, 3, 0, 3, 2}) b.push_back(v);
  Put32(b, 0);
}

TEST_F(CharacterTest, SaveLayoutAssembledByHand) {
  std::vector<uint8_t> b;
  Put32(b, 12);   // id
  Put32(b, 6);    // x
  Put32(b, 9);    // y
  Put32(b, 3);    // height
  b.push_back(1); // erased
  Put32(b, -1);   // graphic number
  Put16(b, 4);    // "a.p" and its NUL
  for (char ch : std::string("a.p")) b.push_back(static_cast<uint8_t>(ch));
  b.push_back(0);
  for (int16_t v : {200, 1, 8, 2}) Put16(b, v);  // opacity, blend, facing, pattern
  b.push_back(0);  // route running
  b.push_back(1);  // pass-through
  PutEmptyRoute(b);
  PutEmptyRoute(b);
  for (int16_t v : {2, 5, 3, 4, 0, 0}) Put16(b, v);  // move type, speed, frequency, anim speed, indexes
  b.push_back(1);  // direction fix
  b.push_back(0);
  b.push_back(0);
  Put32(b, 2);
  Put32(b, 77);
  Put32(b, -5);

  Character c;
  c.trail = {4, 4};  // not in the layout: kept
  SaveCursor.SetImage(b);
  ASSERT_TRUE(c.ReadState());
  EXPECT_TRUE(SaveCursor.AtEnd());
  EXPECT_EQ(c.id, 12);
  EXPECT_EQ(c.x, 6);
  EXPECT_EQ(c.y, 9);
  EXPECT_EQ(c.pixelX, 6 * 64);
  EXPECT_EQ(c.pixelY, 9 * 64);
  EXPECT_EQ(c.heightOffset, 3);
  EXPECT_EQ(c.erased, 1);
  EXPECT_EQ(c.graphicFile, "a.p");
  EXPECT_EQ(c.opacity, 200);
  EXPECT_EQ(c.facing, 8);
  EXPECT_EQ(c.passThrough, 1);
  EXPECT_EQ(c.moveType, 2);
  EXPECT_EQ(c.speed, 5);
  EXPECT_EQ(c.frequency, 3);
  EXPECT_EQ(c.animSpeed, 4);
  EXPECT_EQ(c.dirFix, 1);
  EXPECT_EQ(c.savedList, (std::vector<int32_t>{77, -5}));
  EXPECT_EQ(c.trail, (std::vector<int32_t>{4, 4}));
  // Written again, the same bytes.
  EXPECT_EQ(WriteCharacter(c), b);
  SaveCursor.Clear();
}

TEST_F(CharacterTest, SaveRoundTripAndShortBuffers) {
  Character c;
  Stand(c, 5, 7);
  c.id = 3;
  c.graphicFile = "hero\\walk.png";
  c.route = Route({Move(0x00), Move(0x15, {2, 0})}, 1);
  c.routeIndex = 1;
  c.savedRoute = Route({Move(0x16)});
  const std::vector<uint8_t> bytes = WriteCharacter(c);

  Character r;
  SaveCursor.SetImage(bytes);
  ASSERT_TRUE(r.ReadState());
  EXPECT_EQ(r.route, c.route);
  EXPECT_EQ(r.savedRoute, c.savedRoute);
  EXPECT_EQ(r.routeIndex, 1);
  EXPECT_EQ(r.graphicFile, c.graphicFile);

  // Every cut of the image fails and leaves the character as it was.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    Character s;
    s.x = 99;
    SaveCursor.SetImage(part);
    EXPECT_FALSE(s.ReadState()) << cut;
    EXPECT_TRUE(SaveCursor.Overrun()) << cut;
    EXPECT_EQ(s.x, 99);
  }
  SaveCursor.Clear();
}

TEST_F(CharacterTest, SavedSheetNamesStayInsideTheGameFolder) {
  const struct {
    const char* name;
    const char* kept;
  } cases[] = {
      {"CharaChip\\a.png", "CharaChip\\a.png"},
      {"CharaChip\\..\\a.png", "CharaChip\\..\\a.png"},
      {"..\\a.png", ""},
      {"CharaChip\\..\\..\\a.png", ""},
      {"\\etc\\passwd", ""},
      {"/etc/passwd", ""},
      {"C:\\a.png", ""},
      // A trail byte equal to a backslash is part of its character: "ソ" is 83 5C.
      {"\x83\\..\\a.png", "\x83\\..\\a.png"},
  };
  for (const auto& c : cases) {
    Character w;
    w.graphicFile = c.name;
    const std::vector<uint8_t> bytes = WriteCharacter(w);
    Character r;
    SaveCursor.SetImage(bytes);
    ASSERT_TRUE(r.ReadState()) << c.name;
    EXPECT_EQ(r.graphicFile, c.kept) << c.name;
  }
  SaveCursor.Clear();
}

}  // namespace
}  // namespace map_test

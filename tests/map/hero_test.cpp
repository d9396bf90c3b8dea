// The hero: input steps, followers and their trail, camera, looping wrap, touch and confirm checks, save.
#include <gtest/gtest.h>

#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/byte_cursor.h"
#include "data/game_settings.h"
#include "interpreter/system_state.h"
#include "map/map_test_support.h"

namespace map_test {
namespace {

class HeroTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(40, 30);
    SetFlags(TileA, 0x0F);
  }
  // Holds a direction for one frame of hero control.
  static void Frame(int direction = 0, bool confirm = false) {
    Input.dir8 = direction;
    Input.dir4 = (direction == 2 || direction == 4 || direction == 6 || direction == 8) ? direction : 0;
    Input.confirmPressed = confirm ? 1 : 0;
    Hero.Update();
    Input.dir8 = 0;
    Input.dir4 = 0;
    Input.confirmPressed = 0;
  }
};

TEST_F(HeroTest, WalksUnderInput) {
  Hero.PlaceAndCenterCamera(20, 15);
  Hero.GatherFollowers();
  Frame(6);
  EXPECT_EQ(Hero.x, 41);
  EXPECT_EQ(Hero.facing, 6);
  EXPECT_EQ(Hero.pixelX, 40 * 64 + 16);
  // Held, the next step starts only once the first has arrived.
  for (int i = 0; i < 3; ++i) Frame(6);
  EXPECT_EQ(Hero.x, 41);
  EXPECT_EQ(Hero.pixelX, 41 * 64);
  Frame(6);
  EXPECT_EQ(Hero.x, 42);
  // Diagonal input with 8-way movement.
  UpdateUntilStanding(Hero);
  Frame(3);
  EXPECT_EQ(Hero.x, 43);
  EXPECT_EQ(Hero.y, 31);
  // 4-way movement takes the 4-way direction only.
  UpdateUntilStanding(Hero);
  GameSettings.movementDirections() = 4;
  Input.dir8 = 3;
  Input.dir4 = 0;
  Hero.Update();
  EXPECT_EQ(Hero.x, 43);
}

TEST_F(HeroTest, NoInputStepWhileSomethingHoldsTheHero) {
  Hero.PlaceAndCenterCamera(20, 15);
  const struct {
    const char* what;
    void (*hold)();
  } holds[] = {
      {"the main interpreter runs", [] { MainInterpreter.interpreter.Start(std::vector<EventCommand>{EventCommand()}, -1, -1); }},
      {"a window is open", [] { GameState.windowOpen = 1; }},
      {"a transition holds the hero", [] {
         GameState.transitionRunning = 1;
         GameState.transitionWait = 1;
       }},
      {"a forced route runs", [] { Hero.routeRunning = 1; }},
  };
  for (const auto& h : holds) {
    SCOPED_TRACE(h.what);
    Hero.PlaceAndCenterCamera(20, 15);
    h.hold();
    Frame(6);
    EXPECT_EQ(Hero.x, 40);
    MainInterpreter.interpreter.Reset();
    GameState.windowOpen = 0;
    GameState.transitionRunning = 0;
    GameState.transitionWait = 0;
    Hero.routeRunning = 0;
  }
  // A transition without its wait does not hold the hero.
  GameState.transitionRunning = 1;
  Frame(6);
  EXPECT_EQ(Hero.x, 41);
}

TEST_F(HeroTest, FollowersWalkTheTrail) {
  MainInterpreter.followerSpacing = 2;
  Stand(Hero, 4, 10);
  Hero.GatherFollowers();
  ASSERT_EQ(Hero.trail.size(), 100u);
  for (int k = 1; k <= 12; ++k) {
    Hero.StepRight(true);
    Hero.UpdateFollowers();
    UpdateUntilStanding(Hero);
    EXPECT_EQ(Hero.trail.size(), 100u);
  }
  // The first follower repeats the hero's step from two steps before, the fifth from ten.
  for (int i = 0; i < FollowerCount; ++i) {
    EXPECT_EQ(Hero.followers[static_cast<size_t>(i)].x, 4 + std::max(0, 12 - 2 * (i + 1))) << i;
    EXPECT_EQ(Hero.followers[static_cast<size_t>(i)].facing, 6) << i;
  }
  EXPECT_EQ(Hero.trailPending, 0);
}

TEST_F(HeroTest, FormationMovement) {
  Stand(Hero, 4, 10);
  Hero.GatherFollowers();
  Hero.StepDown(true);
  Hero.UpdateFollowers();
  Hero.SetDirectFollow(true);
  const std::vector<int32_t> trail = Hero.trail;
  Hero.StepRight(true);
  Hero.UpdateFollowers();
  // Every follower takes the hero's step in the same frame; the trail neither grows nor shrinks.
  for (const Character& f : Hero.followers) {
    EXPECT_EQ(f.x, 5);
    EXPECT_EQ(f.y, 10);
  }
  EXPECT_EQ(Hero.trail, trail);
  Hero.SetDirectFollow(false);
  EXPECT_EQ(Hero.lastStep, 0);
  // Off again, the followers go on along the trail as it stood.
  Hero.StepRight(true);
  Hero.UpdateFollowers();
  EXPECT_EQ(Hero.trail.size(), 100u);
}

TEST_F(HeroTest, TrailSpacingBeyondTheTrail) {
  MainInterpreter.followerSpacing = 25;
  Stand(Hero, 4, 10);
  Hero.GatherFollowers();
  Hero.StepRight(true);
  Hero.UpdateFollowers();
  for (const Character& f : Hero.followers) EXPECT_EQ(f.x, 4);
  // A spacing below 1 counts as 1.
  MainInterpreter.followerSpacing = -4;
  Hero.StepRight(true);
  Hero.UpdateFollowers();
  EXPECT_EQ(Hero.followers[0].x, 5);
  // A trail emptied entirely (from a save) gives no step and removes nothing.
  Hero.trail.clear();
  Hero.StepRight(true);
  Hero.trail.clear();
  Hero.UpdateFollowers();
  EXPECT_TRUE(Hero.trail.empty());
}

TEST_F(HeroTest, FollowerShadows) {
  MainInterpreter.partyOptionValue = 7;
  MainInterpreter.followerOptionValues = {-1, -2, 3, 255, 0};
  Hero.UpdateFollowers();
  EXPECT_EQ(Hero.followers[0].options[0], 7);
  EXPECT_EQ(Hero.followers[1].options[0], 255);
  EXPECT_EQ(Hero.followers[2].options[0], 3);
  EXPECT_EQ(Hero.followers[3].options[0], 255);
  EXPECT_EQ(Hero.followers[4].options[0], 0);
  Hero.speed = 6;
  Hero.UpdateFollowers();
  EXPECT_EQ(Hero.followers[2].speed, 6);
  // The hero's own shadow follows system variable 36 while its sprite has another one.
  Hero.shadowShown = 1;
  Hero.Update();
  EXPECT_EQ(Hero.options[0], 7);
}

TEST_F(HeroTest, CameraCentringAndClamping) {
  const struct {
    int w, h;
    bool loops;
    int tx, ty;
    int cameraX, cameraY;
  } cases[] = {
      {40, 30, false, 10, 7, 64, 0},
      {40, 30, false, 39, 29, 2560, 1920},
      {40, 30, false, 0, 0, 0, 0},
      {20, 15, false, 10, 7, 0, 0},
      {10, 10, false, 9, 9, 0, 0},  // a map smaller than the view: the lower clamp wins
      {40, 30, true, 0, 0, -1216, -896},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.tx << "," << c.ty);
    MakeMap(c.w, c.h);
    CurrentMap.loopX = c.loops;
    CurrentMap.loopY = c.loops;
    Hero.PlaceAndCenterCamera(c.tx, c.ty);
    EXPECT_EQ(CurrentMap.cameraX, c.cameraX);
    EXPECT_EQ(CurrentMap.cameraY, c.cameraY);
    EXPECT_EQ(Hero.x, 2 * c.tx);
  }
}

TEST_F(HeroTest, CameraFollowsAndCanBeLocked) {
  Hero.PlaceAndCenterCamera(20, 15);
  const int32_t x0 = CurrentMap.cameraX;
  Frame(6);
  EXPECT_EQ(CurrentMap.cameraX, x0 + 16);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(CurrentMap.cameraX, x0 + 64);
  Frame(2);
  EXPECT_EQ(CurrentMap.cameraY, 15 * 128 - 28 * 32 + 16);
  UpdateUntilStanding(Hero);
  // Locked, the hero walks out of view.
  MainInterpreter.cameraLocked = 1;
  const int32_t locked = CurrentMap.cameraX;
  for (int i = 0; i < 200; ++i) Frame(6);
  EXPECT_EQ(Hero.x, 78);
  EXPECT_EQ(CurrentMap.cameraX, locked);
  EXPECT_GT(Hero.ScreenX(false), 640);
}

TEST_F(HeroTest, LoopingWrap) {
  MakeMap(20, 15);
  CurrentMap.loopX = 1;
  Hero.PlaceAndCenterCamera(0, 7);
  const int32_t camera = CurrentMap.cameraX;
  Frame(4);
  EXPECT_EQ(Hero.x, -1);
  for (int i = 0; i < 3; ++i) Frame();
  // Arrived: the column comes around to 2W - 1 and the camera moves with it.
  EXPECT_EQ(Hero.x, 39);
  EXPECT_EQ(Hero.pixelX, 39 * 64);
  EXPECT_EQ(CurrentMap.cameraX, camera - 64 + 4 * 32 * 20);
}

TEST_F(HeroTest, TouchEventsWithAndWithoutGraphics) {
  PageSetup hidden;
  hidden.file = "";
  hidden.trigger = 3;
  PageSetup shown;
  shown.trigger = 3;
  EventCharacter& below = AddEvent(1, 11, 5, hidden);
  EventCharacter& solid = AddEvent(2, 9, 5, shown);
  Hero.PlaceAndCenterCamera(10, 5);
  // Into the solid one: refused, but it starts.
  Frame(4);
  EXPECT_EQ(Hero.x, 20);
  EXPECT_EQ(solid.startRequest, 1);
  // Onto the hidden one: it starts when the hero has arrived.
  Frame(6);
  EXPECT_EQ(Hero.x, 21);
  EXPECT_EQ(below.startRequest, 0);
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(below.startRequest, 0);
  Frame(6);
  EXPECT_EQ(Hero.x, 22);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(below.startRequest, 1);
  // Nothing starts while the main interpreter has commands.
  below.ClearStartRequest();
  MainInterpreter.interpreter.Start(std::vector<EventCommand>{EventCommand()}, -1, -1);
  EXPECT_FALSE(Hero.CheckEventsHere(TriggerMask{0, 0, 0, 1, 1}));
  EXPECT_EQ(below.startRequest, 0);
}

TEST_F(HeroTest, ConfirmReachesAcrossCounters) {
  GameSettings.wholeTileMovement() = 1;
  Hero = HeroCharacter();
  SetTile(0, 5, 4, TileB);
  SetFlags(TileB, 0x80);
  PageSetup clerk;
  clerk.trigger = 0;
  EventCharacter& near = AddEvent(1, 5, 3, clerk);
  Hero.PlaceAndCenterCamera(5, 5);
  Hero.facing = 8;
  Frame(0, true);
  EXPECT_EQ(near.startRequest, 1);

  // One more half tile away is found too.
  near.ClearStartRequest();
  Stand(near, 10, 5);
  Frame(0, true);
  EXPECT_EQ(near.startRequest, 1);
  near.ClearStartRequest();
  Stand(near, 10, 4);
  Frame(0, true);
  EXPECT_EQ(near.startRequest, 0);
  // Without the counter nothing beyond the front cell is reached.
  SetFlags(TileB, 0);
  Stand(near, 10, 6);
  Frame(0, true);
  EXPECT_EQ(near.startRequest, 0);
}

TEST_F(HeroTest, ConfirmStartsOnlyTheFirstSolidEventInFront) {
  PageSetup page;
  EventCharacter& a = AddEvent(1, 11, 5, page);
  EventCharacter& b = AddEvent(2, 11, 5, page);
  PageSetup below;
  below.file = "";
  EventCharacter& here = AddEvent(3, 10, 5, below);
  Hero.PlaceAndCenterCamera(10, 5);
  Hero.facing = 6;
  Frame(0, true);
  EXPECT_EQ(a.startRequest, 1);
  EXPECT_EQ(b.startRequest, 0);
  EXPECT_EQ(here.startRequest, 1);  // confirm-key events below the hero start too
}

TEST_F(HeroTest, FrontCellAtTheRightEdge) {
  GameSettings.wholeTileMovement() = 1;
  Hero = HeroCharacter();
  MakeMap(20, 15);
  PageSetup page;
  EventCharacter& e = AddEvent(1, 0, 5, page);
  Hero.PlaceAndCenterCamera(19, 5);
  Hero.facing = 6;
  EXPECT_TRUE(Hero.CheckEventsInFront(TriggerMask{1, 1, 1, 0, 0}));
  EXPECT_EQ(e.startRequest, 1);
}

TEST_F(HeroTest, ATallHeroReachesOneHalfTileFurtherUp) {
  PageSetup page;
  EventCharacter& e = AddEvent(1, 10, 3, page);
  Hero.PlaceAndCenterCamera(10, 4);
  Hero.facing = 8;
  EXPECT_FALSE(Hero.CheckEventsInFront(TriggerMask{1, 1, 1, 0, 0}));
  Hero.tallCollision = 1;
  EXPECT_TRUE(Hero.CheckEventsInFront(TriggerMask{1, 1, 1, 0, 0}));
  EXPECT_EQ(e.startRequest, 1);
  // The touch check of an input step up looks there too.
  PageSetup touch;
  touch.trigger = 3;
  EventCharacter& t = AddEvent(2, 14, 3, touch);
  Hero.PlaceAndCenterCamera(14, 4);
  Hero.InputStep(8);
  EXPECT_EQ(t.startRequest, 1);
}

TEST_F(HeroTest, PassabilityQueryOfTheGameValueCommand) {
  SetTile(0, 11, 5, TileA);
  Hero.PlaceAndCenterCamera(10, 5);
  EXPECT_FALSE(Hero.QueryPassable(20, 10, 6));
  Input.mouseLeftHeld = 1;
  EXPECT_TRUE(Hero.QueryPassable(20, 10, 6));
  EXPECT_FALSE(Hero.QueryPassable(78, 10, 6));  // outside stays outside
  Input.mouseLeftHeld = 0;
  EXPECT_TRUE(Hero.followers[0].QueryPassable(20, 10, 6));
  EXPECT_TRUE(Hero.followers[0].QueryPassable(78, 10, 6));
}

// --- save ---

std::vector<uint8_t> WriteHero(const HeroCharacter& h) {
  std::vector<uint8_t> buffer;
  SaveCursor.SetBuffer(&buffer);
  EXPECT_TRUE(h.WriteState());
  SaveCursor.Clear();
  return buffer;
}

TEST_F(HeroTest, SaveRoundTrip) {
  Hero.PlaceAndCenterCamera(3, 4);
  Hero.GatherFollowers();
  Hero.followers[2].x = 77;
  Hero.trail[0] = 6;
  Hero.directFollow = 1;
  Hero.trailPending = 1;
  const std::vector<uint8_t> bytes = WriteHero(Hero);
  HeroCharacter read;
  SaveCursor.SetImage(bytes);
  ASSERT_TRUE(read.ReadState());
  EXPECT_TRUE(SaveCursor.AtEnd());
  EXPECT_EQ(read.x, 6);
  EXPECT_EQ(read.followers.size(), 5u);
  EXPECT_EQ(read.followers[2].x, 77);
  EXPECT_EQ(read.trail, Hero.trail);
  EXPECT_EQ(read.directFollow, 1);
  EXPECT_EQ(read.trailPending, 1);
  EXPECT_EQ(WriteHero(read), bytes);
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    HeroCharacter h;
    SaveCursor.SetImage(part);
    EXPECT_FALSE(h.ReadState()) << cut;
  }
  SaveCursor.Clear();
}

TEST_F(HeroTest, SavesWithAnotherFollowerCount) {
  for (int count : {0, 3, 5, 7}) {
    SCOPED_TRACE(count);
    HeroCharacter written;
    written.followers.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) written.followers[static_cast<size_t>(i)].x = 100 + i;
    written.trail = {2, 4};
    const std::vector<uint8_t> bytes = WriteHero(written);
    HeroCharacter read;
    read.followers[4].x = 55;
    SaveCursor.SetImage(bytes);
    ASSERT_TRUE(read.ReadState());
    EXPECT_TRUE(SaveCursor.AtEnd());
    ASSERT_EQ(read.followers.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      const int expected = i < count ? 100 + i : (i == 4 ? 55 : 0);
      EXPECT_EQ(read.followers[static_cast<size_t>(i)].x, expected) << i;
    }
    EXPECT_EQ(read.trail, (std::vector<int32_t>{2, 4}));
    // The followers walk a short trail without reading past it.
    read.trailPending = 1;
    read.UpdateFollowers();
  }
  SaveCursor.Clear();
}

}  // namespace
}  // namespace map_test

// The move-route executor: the three command groups, repeat and skip, waits, forced routes, arguments.
#include <gtest/gtest.h>

#include "data/database.h"
#include "interpreter/variable_store.h"
#include "map/map_test_support.h"
#include "writers/database_writer.h"

namespace map_test {
namespace {

// Each test gets a fresh 20 by 15 map. TileA, flagged 0x0F, is placed wherever a move must be
// refused.
class RouteTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(20, 15);
    SetFlags(TileA, 0x0F);
  }
};

// Settings commands do not end the call. One RunMoveRoute applies speed and walkAnim, then starts
// the step, passing all three commands.
TEST_F(RouteTest, SettingsRunWithTheNextMoveInOneCall) {
  Character ch;
  Stand(ch, 10, 10);
  ch.walkAnim = 0;
  ch.route = Route({Move(0x1D, {6}), Move(0x22), Move(0x00)});
  ch.RunMoveRoute();
  EXPECT_EQ(ch.speed, 6);
  EXPECT_EQ(ch.walkAnim, 1);
  EXPECT_EQ(ch.y, 11);
  EXPECT_EQ(ch.routeIndex, 3);
  // While it slides the route waits.
  ch.route.commands.push_back(Move(0x03));
  // The character is still mid-step, so the appended command waits and the index stays 3.
  ch.RunMoveRoute();
  EXPECT_EQ(ch.routeIndex, 3);
  UpdateUntilStanding(ch);
  ch.RunMoveRoute();
  EXPECT_EQ(ch.y, 10);
}

// The tile below the start refuses the downward step.
TEST_F(RouteTest, BlockedMoveWaitsUnlessSkipped) {
  SetTile(0, 5, 6, TileA);
  Character ch;
  Stand(ch, 10, 10);
  ch.route = Route({Move(0x00)});
  for (int i = 0; i < 5; ++i) ch.RunMoveRoute();
  EXPECT_EQ(ch.routeIndex, 0);
  EXPECT_EQ(ch.y, 10);

  // Route flag 0x02 passes over the refused command instead of retrying it.
  ch.route.routeFlags = 0x02;
  ch.RunMoveRoute();
  EXPECT_EQ(ch.routeIndex, 1);
  ch.idleTicks = 33;
  ch.RunMoveRoute();  // the end of a route that does not repeat: the timer starts again
  EXPECT_EQ(ch.routeIndex, 1);
  EXPECT_EQ(ch.idleTicks, 0);
}

// With repeat flag 0x01 the turn alternates with the wrap back to index 0. The facings 4, 8, 6
// follow the four-direction clockwise order.
TEST_F(RouteTest, RepeatingTurnTurnsOnEverySecondCall) {
  Character ch;
  ch.eightDirGraphics = 0;
  ch.route = Route({Move(0x16)}, 0x01);
  std::vector<int> facings;
  for (int i = 0; i < 6; ++i) {
    ch.RunMoveRoute();
    facings.push_back(ch.facing);
  }
  EXPECT_EQ(facings, (std::vector<int>{4, 4, 8, 8, 6, 6}));
}

// The argument 30 is stored doubled as 60 ticks. routeRunning lets the Update loop carry the route
// on.
TEST_F(RouteTest, WaitsCountTwoTicks) {
  Character ch;
  Stand(ch, 10, 10);
  ch.route = Route({Move(0x2F, {30}), Move(0x0B)});
  ch.routeRunning = 1;
  ch.RunMoveRoute();
  EXPECT_EQ(ch.waitTicks, 60);
  int updates = 0;
  // The cap of 100 makes a route that never reaches 0x0B's facing 8 fail on the count rather than
  // loop forever.
  while (ch.facing != 8 && updates < 100) {
    ch.Update();
    ++updates;
  }
  // 60 updates count the wait down; the 61st runs the route on.
  EXPECT_EQ(updates, 61);
  // The wait's argument may name a variable.
  Variables.SetInt(2000003, 5);
  ch.route = Route({Move(0x2F, {2000003})});
  ch.routeIndex = 0;
  ch.RunMoveRoute();
  // A variable's value is doubled like a plain number: 5 gives 10.
  EXPECT_EQ(ch.waitTicks, 10);
}

// StartForcedRoute saves the repeating page route with its index 3, then runs the forced route's
// first command at once.
TEST_F(RouteTest, ForcedRouteResumesThePageRoute) {
  EventCharacter& e = AddEvent(4, 5, 5);
  e.route = Route({Move(0x08), Move(0x09), Move(0x0A), Move(0x0B), Move(0x08)}, 0x01);
  e.routeIndex = 3;
  e.StartForcedRoute(Route({Move(0x01)}));
  EXPECT_EQ(e.routeRunning, 1);
  EXPECT_EQ(e.x, 9);  // the first move runs at once
  EXPECT_EQ(e.savedRouteIndex, 3);
  // A second forced route keeps the suspended page route.
  e.StartForcedRoute(Route({Move(0x1D, {2}), Move(0x09)}));
  EXPECT_EQ(e.savedRoute.commands.size(), 5u);
  EXPECT_EQ(e.savedRouteIndex, 3);
  UpdateUntilStanding(e);
  // Up to four updates let the speed setting and the step finish. The route's end then restores
  // the page route and empties the save.
  for (int i = 0; i < 4 && e.routeRunning; ++i) e.Update();
  EXPECT_EQ(e.routeRunning, 0);
  EXPECT_EQ(e.route.commands.size(), 5u);
  EXPECT_EQ(e.routeIndex, 3);
  EXPECT_TRUE(e.savedRoute.commands.empty());
}

TEST_F(RouteTest, SelfVariablesOfTheCharacterAndCommonSelfReport) {
  Character ch;
  ch.id = 12;
  ch.route = Route({Move(0x1C, {1100005, 77}), Move(0x37, {1100005, 3}), Move(0x2D, {1600001})});
  CurrentMap.refreshPages = 0;
  // With id 12, both self-variable commands reach variable 1000125. The 77 from the first and the
  // 3 from the second make 80, and the write requests a page refresh.
  ch.RunMoveRoute();
  EXPECT_EQ(Variables.GetInt(1000125), 80);
  EXPECT_EQ(CurrentMap.refreshPages, 1);
  // The common self variable is refused with one report, leaving opacity 0.
  EXPECT_EQ(ch.opacity, 0);
  auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  // "[動作指定]ではコモンセルフ変数を利用できません。"
  EXPECT_EQ(reports[0][0],
            "[\x93\xAE\x8D\xEC\x8Ew\x92\xE8]\x82\xC5\x82\xCD\x83R\x83\x82\x83\x93\x83Z\x83\x8B\x83t\x95\xCF\x90\x94\x82\xF0"
            "\x97\x98\x97p\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B");
  EXPECT_EQ(reports[0][2], "");
}

TEST_F(RouteTest, OtherCommands) {
  SystemDb.types.resize(9);
  SystemDb.definitions.resize(9);
  // Type 8 gets one content code and three rows. Argument 2 of 0x2C picks the third row, whose
  // second field is the graphic path.
  SystemDb.types[8].contentCodes = {2000};
  SetDbRows(SystemDb.types[8], {{}, {}, {{}, {"CharaChip\\cat.png"}}});
  Character ch;
  Stand(ch, 10, 10);
  // None of these move the character, so one call runs all thirteen, including the final 0x99.
  ch.route = Route({Move(0x1E, {2}), Move(0x1F, {5}), Move(0x20), Move(0x23), Move(0x24), Move(0x26), Move(0x28),
                    Move(0x2C, {2}), Move(0x2D, {128}), Move(0x31), Move(0x34), Move(0x2A), Move(0x99)});
  ch.RunMoveRoute();
  EXPECT_EQ(ch.frequency, 2);
  EXPECT_EQ(ch.animSpeed, 5);
  EXPECT_EQ(ch.stepAnim, 1);
  EXPECT_EQ(ch.walkAnim, 0);
  EXPECT_EQ(ch.dirFix, 1);
  EXPECT_EQ(ch.passThrough, 1);
  EXPECT_EQ(ch.alwaysOnTop, 1);
  EXPECT_EQ(ch.graphicFile, "CharaChip\\cat.png");
  EXPECT_EQ(ch.opacity, 128);
  EXPECT_EQ(ch.stepSize, 2);
  EXPECT_EQ(ch.pattern, 2);
  EXPECT_EQ(ch.routeIndex, 13);
  ch.route = Route({Move(0x21), Move(0x22), Move(0x25), Move(0x27), Move(0x29), Move(0x30), Move(0x32)});
  ch.routeIndex = 0;
  ch.RunMoveRoute();
  EXPECT_EQ(ch.stepAnim, 0);
  EXPECT_EQ(ch.walkAnim, 1);
  EXPECT_EQ(ch.dirFix, 0);
  EXPECT_EQ(ch.passThrough, 0);
  EXPECT_EQ(ch.alwaysOnTop, 0);
  EXPECT_EQ(ch.stepSize, 1);
  EXPECT_EQ(ch.pattern, 0);
}

TEST_F(RouteTest, StepsTowardEventsAndTilesRunOnInTheSameCall) {
  Character ch;
  Stand(ch, 10, 10);
  ch.route = Route({Move(0x36, {0, 5}), Move(0x36, {0, 5}), Move(0x0B)});
  ch.RunMoveRoute();
  // Two steps left in one call: the second one starts from the new grid position.
  EXPECT_EQ(ch.x, 8);
  EXPECT_EQ(ch.facing, 8);
  EXPECT_EQ(ch.routeIndex, 3);
}

TEST_F(RouteTest, JumpCommand) {
  Variables.SetInt(2000001, -2);
  Character ch;
  Stand(ch, 10, 10);
  ch.route = Route({Move(0x15, {2000001, 0}), Move(0x03)});
  // The jump reads -2 from variable 2000001 for x. While it jumps the following step waits, so the
  // index stays 1.
  ch.RunMoveRoute();
  EXPECT_EQ(ch.x, 8);
  EXPECT_TRUE(ch.IsJumping());
  EXPECT_EQ(ch.routeIndex, 1);
}

TEST_F(RouteTest, IndexesOutsideTheList) {
  Character ch;
  Stand(ch, 10, 10);
  ch.route = Route({Move(0x00)});
  // Indexes outside the list run nothing and are neither wrapped nor clamped.
  ch.routeIndex = -3;
  ch.RunMoveRoute();
  EXPECT_EQ(ch.y, 10);
  EXPECT_EQ(ch.routeIndex, -3);
  ch.routeIndex = 5;
  ch.RunMoveRoute();
  EXPECT_EQ(ch.routeIndex, 5);
}

TEST_F(RouteTest, EventPageRouteUsesTheTouchCheck) {
  // An event-touch event with a graphic whose page route walks into the hero starts.
  PageSetup page;
  page.trigger = 4;
  page.moveType = 1;
  page.route = {Move(0x00)};
  EventCharacter& e = AddEvent(1, 5, 5, page);
  Stand(Hero, 10, 11);
  e.RunPageMoveRoute();
  EXPECT_EQ(e.startRequest, 1);
  EXPECT_EQ(e.y, 10);  // the hero is in the way
  // A forced route uses the plain steps.
  e.ClearStartRequest();
  e.route = Route({Move(0x00)});
  e.routeIndex = 0;
  e.RunMoveRoute();
  EXPECT_EQ(e.startRequest, 0);
}

}  // namespace
}  // namespace map_test

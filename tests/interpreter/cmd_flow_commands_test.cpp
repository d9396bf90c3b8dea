// Erase event, back to the title, end of the game, hide and show the map, wait, move routes and waiting for
// them.
#include <gtest/gtest.h>

#include "interpreter/cmd_test_support.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "platform/window.h"

namespace interp_test {
namespace {

constexpr int32_t V(int32_t index) { return 2000000 + index; }

class FlowCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    map.mapId = 2;
    map.AddProbes(3);  // indexes 0-2
    FakeEvent event;
    event.id = 5;
    map.events.push_back(event);  // index 3
    event.id = 6;
    map.events.push_back(event);  // index 4
  }
  void TearDown() override {
    TicksPerFrame = 1;
    CommandTest::TearDown();
  }
  using Log = std::vector<int32_t>;
};

TEST_F(FlowCommandTest, ErasingTheRunningEventEndsItsList) {
  Run({Probe(0, 0), Line(0, {173, -1, 30}), Probe(0, 1)}, 5);
  EXPECT_EQ(LinkCalls(), (std::vector<std::string>{"erase 3 30"}));
  EXPECT_FALSE(runner.HasCommands());
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(map.probeLog, (Log{0}));
}

TEST_F(FlowCommandTest, AnEventMovedToAnotherMapErasesNothing) {
  runner.Start(std::vector<EventCommand>{Line(0, {173, -5, 10}), Probe(0, 1)}, 5, -1);
  map.mapId = 3;  // transferred before the line runs
  runner.Run();
  EXPECT_TRUE(LinkCalls().empty());
  EXPECT_FALSE(runner.HasCommands());
  EXPECT_TRUE(map.probeLog.empty());
}

TEST_F(FlowCommandTest, ErasingAnotherEventGoesOnInTheNextFrame) {
  Run({Line(0, {173, 6, 0}), Probe(0, 1)}, 5);
  EXPECT_EQ(LinkCalls(), (std::vector<std::string>{"erase 4 0"}));
  EXPECT_TRUE(map.probeLog.empty());
  Frame();
  EXPECT_EQ(map.probeLog, (Log{1}));
}

TEST_F(FlowCommandTest, ErasingAnIdTheMapLacksDoesNothingElse) {
  Run({Line(0, {173, 99, 20}), Probe(0, 1)}, 5);
  EXPECT_TRUE(LinkCalls().empty());
  Frame();
  EXPECT_EQ(map.probeLog, (Log{1}));
  // A running event the map lacks (a common event's list) ends its list all the same.
  Run({Line(0, {173, -1, 20}), Probe(0, 1)}, 77);
  EXPECT_TRUE(LinkCalls().empty());
  EXPECT_FALSE(runner.HasCommands());
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(FlowCommandTest, TitleAndEndSetTheRunStateAndEndTheList) {
  Run({Line(0, {174}), Probe(0, 1)});
  EXPECT_EQ(GameState.RunState, 0);
  EXPECT_FALSE(runner.HasCommands());
  GameState.RunState = 1;
  Run({Line(0, {175}), Probe(0, 1)});
  EXPECT_EQ(GameState.RunState, -1);
  EXPECT_FALSE(runner.HasCommands());
  EXPECT_TRUE(map.probeLog.empty());
}

struct WaitCase {
  int ticksPerFrame;
  int32_t wait;
  int framesBefore;  // calls of the run loop after the first in which the next line has not run yet
};

TEST_F(FlowCommandTest, WaitCountsTicksAt60And30FramesPerSecond) {
  const WaitCase cases[] = {
      {1, -5, 0}, {1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 60, 60}, {2, 1, 1}, {2, 2, 1}, {2, 3, 2}, {2, 60, 30},
  };
  for (const WaitCase& c : cases) {
    TicksPerFrame = c.ticksPerFrame;
    map.probeLog.clear();
    Run({Line(0, {180, c.wait}), Probe(0, 1)});
    int calls = 0;
    while (map.probeLog.empty() && calls < 1000) {
      Frame();
      ++calls;
    }
    EXPECT_EQ(calls, c.framesBefore) << c.ticksPerFrame << " " << c.wait;
  }
}

TEST_F(FlowCommandTest, TheWaitIsResolved) {
  SetVar(1, 2);
  Run({Line(0, {180, V(1)}), Probe(0, 1)});
  EXPECT_EQ(runner.waitFrames, 1);
  Frame();
  Frame();
  EXPECT_EQ(map.probeLog, (Log{1}));
}

TEST_F(FlowCommandTest, MoveRoutesGoToTheResolvedCharacter) {
  EventCommand line = Line(0, {201, -2});
  MoveRoute route;
  route.routeFlags = 1;
  route.commands.resize(2);
  route.commands[1].code = 7;
  line.route.push_back(route);
  Run({line, Probe(0, 1)});
  EXPECT_EQ(LinkCalls(), (std::vector<std::string>{"route"}));
  EXPECT_EQ(RoutedCharacter(), MapLink.hero());
  EXPECT_EQ(LastRoute(), route);
  EXPECT_EQ(map.probeLog, (Log{1}));  // the interpreter does not wait for the route

  // A map event by id, through a variable; the running event (-1).
  SetVar(1, 6);
  line.operands = {201, V(1)};
  Run({line});
  EXPECT_EQ(RoutedCharacter(), MapLink.eventCharacterAt(4));
  line.operands = {201, -1};
  Run({line}, 5);
  EXPECT_EQ(RoutedCharacter(), MapLink.eventCharacterAt(3));
}

TEST_F(FlowCommandTest, AMoveRouteForAnEventTheMapLacksDoesNothing) {
  EventCommand line = Line(0, {201, 42});
  line.route.push_back(MoveRoute());
  Run({line, Probe(0, 1)});
  EXPECT_TRUE(LinkCalls().empty());
  EXPECT_EQ(map.probeLog, (Log{1}));
  map.events.clear();
  map.AddProbes(2);
  line.operands = {201, 0};
  Run({line});
  EXPECT_TRUE(LinkCalls().empty());
}

TEST_F(FlowCommandTest, WaitingForMoveRoutes) {
  // No route runs: the next line runs in the same call.
  Run({Line(0, {202}), Probe(0, 1)});
  EXPECT_EQ(map.probeLog, (Log{1}));
  map.probeLog.clear();
  map.movesRunning = true;
  Run({Line(0, {202}), Probe(0, 1)});
  Frame();
  EXPECT_TRUE(map.probeLog.empty());
  map.movesRunning = false;
  Frame();
  EXPECT_EQ(map.probeLog, (Log{1}));
  EXPECT_EQ(runner.waitForMoves, 0);
}

TEST_F(FlowCommandTest, HideAndShowTheMap) {
  Run({Line(0, {177})});
  EXPECT_EQ(MainInterpreter.drawMap, 0);
  Run({Line(0, {178})});
  EXPECT_EQ(MainInterpreter.drawMap, 1);
}

// With the kit running, hiding the map captures the screen into the game state's still.
class HideMapCaptureTest : public FlowCommandTest {
 protected:
  void SetUp() override {
    FlowCommandTest::SetUp();
    ASSERT_EQ(InitializeKit(), 0);
  }
  void TearDown() override {
    ShutDownKit();
    TileSize = 32;
    DrawScale = 1;
    FlowCommandTest::TearDown();
  }
};

TEST_F(HideMapCaptureTest, TheStillHoldsTheWholeScreen) {
  for (const auto& [tile, scale] : {std::pair{32, 1}, std::pair{16, 2}}) {
    TileSize = tile;
    DrawScale = scale;
    GameState.stillScreen = CreateEmptyImage(640, 480, 0);
    SetDrawTarget(kBackScreen);
    ClearScreen();
    DrawRectangle(600, 440, 640, 480, MakeColor(255, 0, 0), true);
    Run({Line(0, {177})});
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = platform_testing::ReadImagePixels(GameState.stillScreen, &width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    EXPECT_EQ(pixels[479 * 640 + 639] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u);
    // The map can change behind the still; showing it again keeps the capture.
    Run({Line(0, {178})});
    EXPECT_EQ(MainInterpreter.drawMap, 1);
    EXPECT_EQ(platform_testing::ReadImagePixels(GameState.stillScreen, &width, &height), pixels);
    DeleteImage(GameState.stillScreen);
  }
}

}  // namespace
}  // namespace interp_test

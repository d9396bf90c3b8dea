// Event characters: construction, page conditions and selection, triggers, erase fade, autonomous movement
// and the interpreters of parallel pages and common events.
#include <gtest/gtest.h>

#include <functional>

#include "data/common_event.h"
#include "data/game_settings.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/map_test_support.h"

namespace map_test {
namespace {

class EventTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(20, 15);
    SetFlags(TileA, 0x0F);
  }
};

PageConditions Condition(int index, uint8_t compare, int32_t left, int32_t right) {
  PageConditions c;
  c.conditionBytes[static_cast<size_t>(index)] = static_cast<uint8_t>((compare << 4) | 1);
  c.variableIds[static_cast<size_t>(index)] = left;
  c.compareValues[static_cast<size_t>(index)] = right;
  return c;
}

TEST_F(EventTest, ComparisonsOfPageConditions) {
  Variables.SetInt(2000010, 5);
  const struct {
    uint8_t compare;
    int32_t right;
    bool holds;
  } cases[] = {
      {0, 4, true},  {0, 5, false}, {1, 5, true},  {1, 6, false}, {2, 5, true},  {2, 4, false},
      {3, 5, true},  {3, 4, false}, {4, 6, true},  {4, 5, false}, {5, 4, true},  {5, 5, false},
      {6, 4, true},  {6, 5, true},  {6, 2, false}, {7, 5, false}, {15, 5, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageConditionsHold(Condition(0, c.compare, 2000010, c.right), 3), c.holds)
        << int(c.compare) << " " << c.right;
  }
  // Comparison 6 with a literal 6 holds when bits 2 and 1 are set.
  Variables.SetInt(2000010, 0x0E);
  EXPECT_TRUE(PageConditionsHold(Condition(0, 6, 2000010, 6), 3));
  Variables.SetInt(2000010, 0x0C);
  EXPECT_FALSE(PageConditionsHold(Condition(0, 6, 2000010, 6), 3));
}

TEST_F(EventTest, ConditionsStopAtTheFirstDisabledOne) {
  PageConditions none;
  none.conditionBytes = {0x20, 0x01, 0x01, 0x01};
  none.variableIds = {0, 2000001, 2000001, 2000001};
  none.compareValues = {0, 99, 99, 99};
  EXPECT_TRUE(PageConditionsHold(none, 0));
  // All four enabled and true.
  Variables.SetInt(2000001, 1);
  PageConditions all;
  all.conditionBytes = {0x21, 0x11, 0x31, 0x51};
  all.variableIds = {2000001, 2000001, 2000001, 2000001};
  all.compareValues = {1, 1, 1, 0};
  EXPECT_TRUE(PageConditionsHold(all, 0));
  all.compareValues[3] = 1;
  EXPECT_FALSE(PageConditionsHold(all, 0));
}

TEST_F(EventTest, SelfVariablesInConditions) {
  // Event 4's self variable 5 is 1000045; event 0's is 1000005.
  Variables.SetInt(1000045, 9);
  Variables.SetInt(1000005, 2);
  EXPECT_TRUE(PageConditionsHold(Condition(0, 2, 1000005, 9), 4));  // left: this event's own
  EXPECT_TRUE(PageConditionsHold(Condition(0, 2, 2, 1000005), 4));     // right: event 0's, not rebased
  EXPECT_TRUE(PageConditionsHold(Condition(0, 2, 9, 1100005), 4));     // right, this event's: rebased
  // Position values of this event.
  EventCharacter& e = AddEvent(4, 3, 6);
  EXPECT_TRUE(PageConditionsHold(Condition(0, 2, 9190001, 6), 4));
  EXPECT_TRUE(PageConditionsHold(Condition(0, 2, 9190000, 9190000), 4));
  EXPECT_EQ(e.x, 6);
}

TEST_F(EventTest, PageSelectionTakesTheHighestPageThatHolds) {
  PageSetup first;
  first.file = "one.png";
  first.pageBytes = {0, 1, 4};
  PageSetup second;
  second.file = "two.png";
  second.direction = 8;
  std::vector<EventPage> pages{MakePage(first), MakePage(second)};
  pages[1].conditions = Condition(0, 2, 2000001, 1);
  EventCharacter& e = AddEvent(1, 2, 2, pages);
  EXPECT_EQ(e.pageIndex, 0);
  EXPECT_EQ(e.graphicFile, "one.png");
  EXPECT_EQ(e.TriggerReach(true), 4);
  Variables.SetInt(2000001, 1);
  e.SelectPage();
  EXPECT_EQ(e.pageIndex, 1);
  EXPECT_EQ(e.graphicFile, "two.png");
  EXPECT_EQ(e.facing, 8);
  EXPECT_EQ(e.TriggerReach(true), 0);  // the new page's bytes give no reach
  // Reapplied with the same facing, a facing turned by a route stays.
  e.facing = 4;
  e.pageIndex = 0;
  e.SelectPage();
  EXPECT_EQ(e.facing, 4);
  // No page holds: invisible, pass-through, nothing to start.
  Variables.SetInt(2000001, 0);
  e.mapEvent.pages[0].conditions = Condition(0, 2, 2000001, 7);
  e.SelectPage();
  EXPECT_EQ(e.pageIndex, -1);
  EXPECT_EQ(e.graphicFile, "");
  EXPECT_EQ(e.passThrough, 1);
  EXPECT_TRUE(e.commands.empty());
  e.RequestStart();
  EXPECT_EQ(e.startRequest, 0);
}

TEST_F(EventTest, PageSettingsAreApplied) {
  GameSettings.wholeTileMovement() = 1;
  PageSetup page;
  page.moveType = 2;
  page.speed = 5;
  page.frequency = 3;
  page.animSpeed = 1;
  page.options = 0x3D;  // stepping, direction fix, pass-through, on top, tall
  page.opacity = 120;
  page.pattern = 0;
  page.trigger = 2;
  page.pageBytes = {7, 2, 3};
  EventCharacter& e = AddEvent(1, 2, 2, page);
  EXPECT_EQ(e.moveType, 2);
  EXPECT_EQ(e.speed, 5);
  EXPECT_EQ(e.frequency, 3);
  EXPECT_EQ(e.animSpeed, 1);
  EXPECT_EQ(e.stepAnim, 1);
  EXPECT_EQ(e.walkAnim, 0);
  EXPECT_EQ(e.dirFix, 1);
  EXPECT_EQ(e.passThrough, 1);
  EXPECT_EQ(e.alwaysOnTop, 1);
  EXPECT_EQ(e.tallCollision, 1);
  EXPECT_EQ(e.opacity, 120);
  EXPECT_EQ(e.pattern, 0);
  EXPECT_EQ(e.standPattern, 0);
  EXPECT_EQ(e.stepSize, 2);
  EXPECT_EQ(e.options, (std::vector<uint8_t>{7, 2, 3}));
  EXPECT_EQ(e.TriggerReach(false), 2);
  EXPECT_EQ(e.TriggerReach(true), 3);
  EXPECT_TRUE(e.interpreters.Exists());
  EXPECT_EQ(e.triggerKind, 2);
  // Fewer than three option bytes: no reach.
  page.pageBytes = {7};
  const EventCharacter& shortBytes = AddEvent(2, 5, 5, page);
  EXPECT_EQ(shortBytes.TriggerReach(false), 0);
  EXPECT_EQ(shortBytes.TriggerReach(true), 0);
}

TEST_F(EventTest, HalfTileHigherPage) {
  PageSetup page;
  page.options = 0x42;
  EventCharacter& e = AddEvent(1, 4, 6, page);
  EXPECT_EQ(e.y, 11);
  EXPECT_EQ(e.pixelY, 11 * 64);
  EXPECT_FALSE(e.IsMoving());
}

TEST_F(EventTest, EraseFade) {
  PageSetup page;
  page.opacity = 200;
  EventCharacter& e = AddEvent(1, 2, 2, page);
  e.StartErase(10);
  e.Update();
  EXPECT_EQ(e.opacity, 180);
  e.RequestStart();
  EXPECT_EQ(e.startRequest, 0);  // no start while erasing
  // Updated twice per frame, the event is transparent after five frames and erased in the sixth.
  for (int i = 1; i < 10; ++i) e.Update();
  EXPECT_EQ(e.opacity, 0);
  EXPECT_EQ(e.erased, 0);
  e.Update();
  EXPECT_EQ(e.erased, 1);
  EXPECT_EQ(e.pageIndex, -1);
  // An erased event never gets a page again.
  e.SelectPage();
  EXPECT_EQ(e.pageIndex, -1);
  // A fade of 0 ticks counts as 1.
  EventCharacter& quick = AddEvent(2, 3, 3, page);
  quick.StartErase(0);
  quick.Update();
  EXPECT_EQ(quick.erased, 1);
}

TEST_F(EventTest, Autorun) {
  PageSetup page;
  page.trigger = 1;
  EventCharacter& e = AddEvent(1, 2, 2, page);
  EXPECT_EQ(e.startRequest, 1);
  e.ClearStartRequest();
  e.Update();
  EXPECT_EQ(e.startRequest, 1);
  PageSetup empty;
  empty.trigger = 1;
  empty.commands.clear();
  EventCharacter& nothing = AddEvent(2, 3, 3, empty);
  EXPECT_EQ(nothing.startRequest, 0);
}

TEST_F(EventTest, EventTouch) {
  // Without a graphic: it starts when it stands on the hero's cell.
  PageSetup hidden;
  hidden.file = "";
  hidden.trigger = 4;
  EventCharacter& below = AddEvent(1, 2, 2, hidden);
  EXPECT_EQ(below.startRequest, 0);
  Stand(Hero, 4, 4);
  below.Update();
  EXPECT_EQ(below.startRequest, 1);

  // With a graphic: it starts when it bumps into the hero.
  PageSetup shown;
  shown.trigger = 4;
  shown.moveType = 1;
  shown.frequency = 1;
  shown.route = {Move(0x02)};
  EventCharacter& bumper = AddEvent(2, 6, 6, shown);
  Stand(Hero, 13, 12);
  for (int i = 0; i < 25 && !bumper.startRequest; ++i) bumper.Update();
  EXPECT_EQ(bumper.startRequest, 1);
  EXPECT_EQ(bumper.x, 12);
  // Not while the main interpreter has commands.
  bumper.ClearStartRequest();
  MainInterpreter.interpreter.Start(std::vector<EventCommand>{EventCommand()}, -1, -1);
  bumper.CheckTouchHero(13, 12);
  EXPECT_EQ(bumper.startRequest, 0);
}

TEST_F(EventTest, TouchReachAcrossRows) {
  PageSetup page;
  page.trigger = 4;
  page.pageBytes = {0, 0, 2};
  EventCharacter& e = AddEvent(1, 5, 5, page);
  Stand(Hero, 10, 14);
  e.CheckTouchHero(10, 12);
  EXPECT_EQ(e.startRequest, 1);
  e.ClearStartRequest();
  e.CheckTouchHero(10, 11);
  EXPECT_EQ(e.startRequest, 0);
  // A tall hero reaches one row further up.
  Hero.tallCollision = 1;
  e.CheckTouchHero(10, 11);
  EXPECT_EQ(e.startRequest, 1);
}

TEST_F(EventTest, AutonomousTimer) {
  PageSetup page;
  page.moveType = 2;
  page.frequency = 6;
  EventCharacter& e = AddEvent(1, 5, 5, page);
  // Frequency 6: the timer must exceed 720 ticks after the last step. With the fixture's seed the first
  // draw is a step, which starts on the update the timer first exceeds 720.
  int updates = 0;
  while (e.x == 10 && e.y == 10 && updates < 2000) {
    e.Update();
    ++updates;
  }
  EXPECT_EQ(updates, 721);
  // No autonomous movement while the main interpreter runs, unless movement during events is on.
  EventCharacter& f = AddEvent(2, 8, 8, page);
  f.frequency = 1;
  MainInterpreter.interpreter.Start(std::vector<EventCommand>{EventCommand()}, -1, -1);
  for (int i = 0; i < 200; ++i) f.Update();
  EXPECT_EQ(f.x, 16);
  EXPECT_EQ(f.y, 16);
  MainInterpreter.moveDuringEvents = 1;
  for (int i = 0; i < 200 && f.x == 16 && f.y == 16; ++i) f.Update();
  EXPECT_TRUE(f.x != 16 || f.y != 16);
}

TEST_F(EventTest, RandomMovementFromASeededGenerator) {
  PageSetup page;
  page.moveType = 2;
  page.frequency = 1;
  auto run = [&](uint32_t seed) {
    MakeMap(20, 15);
    EventCharacter& e = AddEvent(1, 10, 7, page);
    NextRandom(2, seed);
    std::vector<std::pair<int, int>> path;
    for (int i = 0; i < 400; ++i) {
      e.Update();
      if (path.empty() || path.back() != std::pair<int, int>(e.x, e.y)) path.emplace_back(e.x, e.y);
    }
    return path;
  };
  const auto a = run(99);
  const auto b = run(99);
  const auto c = run(100);
  EXPECT_EQ(a, b);
  EXPECT_GT(a.size(), 3u);
  EXPECT_NE(a, c);
}

TEST_F(EventTest, BoxedRandomMoverTriesAgainUntilItPauses) {
  PageSetup page;
  page.moveType = 2;
  page.frequency = 1;
  for (int tx = 4; tx <= 6; ++tx) {
    for (int ty = 4; ty <= 6; ++ty) {
      if (tx != 5 || ty != 5) SetTile(0, tx, ty, TileA);
    }
  }
  GameSettings.wholeTileMovement() = 1;
  EventCharacter& e = AddEvent(1, 5, 5, page);
  // Once due (the timer above 20), a move is tried and refused on every update, until a pause starts the
  // timer again.
  int tries = 0;
  int pauses = 0;
  for (int i = 0; i < 300; ++i) {
    const bool due = e.idleTicks + 1 > 20;
    const uint32_t before = NextRandom(1);
    e.Update();
    EXPECT_EQ(NextRandom(1) != before, due) << i;
    if (due) ++tries;
    if (due && e.idleTicks == 0) ++pauses;
  }
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, 10);
  EXPECT_GT(tries, 20);
  EXPECT_GT(pauses, 0);
}

// The next value of the game's generator, without using it up.
uint32_t PeekRandom() {
  const uint32_t state = NextRandom(1);
  const uint32_t next = NextRandom(0);
  NextRandom(2, state);
  return next;
}

TEST_F(EventTest, ApproachingEventWandersFarAway) {
  PageSetup page;
  page.moveType = 3;
  EventCharacter& e = AddEvent(1, 2, 2, page);
  // How many of 100 approach moves from (4, 4) go right, toward a hero on row 4.
  auto towardCount = [&](int heroX) {
    int toward = 0;
    for (int i = 0; i < 100; ++i) {
      Stand(e, 4, 4);
      e.facing = 2;
      Stand(Hero, heroX, 4);
      e.Approach();
      toward += e.x > 4 ? 1 : 0;
    }
    return toward;
  };
  // Ten tiles away: random steps only (three of eight go right).
  EXPECT_LT(towardCount(24), 55);
  // 9.5 tiles: mostly toward the hero.
  EXPECT_GT(towardCount(23), 55);
}

TEST_F(EventTest, BlockedApproachWaitsTheFullTime) {
  GameSettings.movementDirections() = 4;
  PageSetup page;
  page.moveType = 3;
  page.frequency = 2;
  SetTile(0, 6, 5, TileA);
  EventCharacter& e = AddEvent(1, 5, 5, page);
  Stand(Hero, 16, 10);
  // A generator state whose next move is a step toward the hero.
  uint32_t seed = 1;
  for (; seed < 1000; ++seed) {
    NextRandom(2, seed);
    if (PeekRandom() % 6 < 4) break;
  }
  NextRandom(2, seed);
  e.idleTicks = 80;
  e.Update();
  EXPECT_EQ(e.facing, 6);
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.idleTicks, 0);
  // The turn started the timer again: nothing is tried for the next 80 ticks.
  const uint32_t state = NextRandom(1);
  for (int i = 0; i < 80; ++i) e.Update();
  EXPECT_EQ(NextRandom(1), state);
  e.Update();
  EXPECT_NE(NextRandom(1), state);
}

// --- interpreters of parallel pages and common events ---

// A probe line: reserving event 1 calls MapLink.requestStartAt, which the tests below replace.
EventCommand ProbeLine() {
  EventCommand line;
  line.operands = {211, 1, 0};
  return line;
}

std::function<void()> probeAction;
void ProbeRequestStart(int32_t) {
  if (probeAction) probeAction();
}

class ParallelTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    MapQueries q = MapStateQueries();
    q.requestStartAt = ProbeRequestStart;
    MapLink = q;
  }
  void TearDown() override {
    probeAction = nullptr;
    MapLink = MapStateQueries();
    EventTest::TearDown();
  }
  EventCharacter& AddParallel(int id) {
    PageSetup page;
    page.trigger = 2;
    page.commands = {ProbeLine(), ProbeLine(), EventCommand()};
    return AddEvent(id, id, 2, page);
  }
};

TEST_F(ParallelTest, ParallelPageRunsItsListAgainAndAgain) {
  AddParallel(1);
  int calls = 0;
  probeAction = [&] { ++calls; };
  CurrentMap.Update();
  EXPECT_EQ(calls, 2);
  CurrentMap.Update();
  EXPECT_EQ(calls, 4);
  CurrentMap.UpdateEvents();
  EXPECT_EQ(calls, 6);
}

TEST_F(ParallelTest, AMapReplacedFromInsideAParallelPageKeepsTheRunningCode) {
  AddParallel(1);
  AddParallel(2);
  int calls = 0;
  probeAction = [&] {
    ++calls;
    if (calls == 1) CurrentMap = MapState();
  };
  CurrentMap.Update();
  // The running interpreter went on to the end of its list (its second probe finds no event on the new
  // map); the replaced list was not walked any further.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(CurrentMap.events.empty());
  EXPECT_EQ(map_interpreter_guard::RetiredCount(), 0u);
}

TEST_F(ParallelTest, EventListGrowingUnderARunningPage) {
  AddParallel(1);
  AddParallel(2);
  int calls = 0;
  probeAction = [&] {
    ++calls;
    if (calls == 1) CurrentMap.events.reserve(CurrentMap.events.capacity() * 2 + 8);
  };
  CurrentMap.Update();
  EXPECT_EQ(calls, 4);
}

TEST_F(ParallelTest, PageChangeFromInsideThePage) {
  EventCharacter& e = AddParallel(1);
  std::vector<EventPage> pages = e.mapEvent.pages;
  PageSetup quiet;
  pages.push_back(MakePage(quiet));
  pages[1].conditions = Condition(0, 2, 2000001, 1);
  e.mapEvent.pages = pages;
  int calls = 0;
  probeAction = [&] {
    ++calls;
    Variables.SetInt(2000001, 1);
    CurrentMap.RefreshEventPages();
  };
  CurrentMap.Update();
  // The dropped interpreter ran its list to the end of this pass and is gone now.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(CurrentMap.events[0].pageIndex, 1);
  EXPECT_FALSE(CurrentMap.events[0].interpreters.Exists());
  EXPECT_EQ(map_interpreter_guard::RetiredCount(), 0u);
}

TEST_F(ParallelTest, CommonEventRunnerSurvivesTheMapBeingReplaced) {
  AddEvent(1, 1, 1);
  CommonEvents.Resize(3);
  CommonEvents.events[2].trigger = 3;
  CommonEvents.events[2].commands = {ProbeLine(), ProbeLine(), EventCommand()};
  CurrentMap.runners.emplace_back(2);
  ASSERT_FALSE(CurrentMap.runners[0].interpreters.empty());
  int calls = 0;
  probeAction = [&] {
    ++calls;
    if (calls == 1) CurrentMap = MapState();
  };
  CurrentMap.Update();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(CurrentMap.runners.empty());
  EXPECT_EQ(map_interpreter_guard::RetiredCount(), 0u);
}

TEST_F(ParallelTest, ConditionalRunnerDroppedFromInsideItself) {
  AddEvent(1, 1, 1);
  CommonEvents.Resize(3);
  CommonEvents.events[1].trigger = 0x22;  // kind 2, while variable 2000002 == 0
  CommonEvents.events[1].conditionVariable = 2000002;
  CommonEvents.events[1].compareValue = 0;
  CommonEvents.events[1].commands = {ProbeLine(), ProbeLine(), EventCommand()};
  CurrentMap.runners.emplace_back(1);
  ASSERT_FALSE(CurrentMap.runners[0].interpreters.empty());
  int calls = 0;
  probeAction = [&] {
    ++calls;
    Variables.SetInt(2000002, 1);
    CurrentMap.RefreshEventPages();
  };
  CurrentMap.Update();
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(CurrentMap.runners[0].interpreters.empty());
}

TEST_F(ParallelTest, CopiesGetTheirOwnInterpreters) {
  EventCharacter& e = AddParallel(1);
  EventCharacter copy = e;
  ASSERT_TRUE(copy.interpreters.Exists());
  EXPECT_NE(copy.interpreters.Get(), e.interpreters.Get());
  MapState snapshot = CurrentMap;
  EXPECT_NE(snapshot.events[0].interpreters.Get(), CurrentMap.events[0].interpreters.Get());
}

}  // namespace
}  // namespace map_test

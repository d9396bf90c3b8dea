// The run loop, fetching work, dispatch, branches, loops, labels and the end of an event.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "interpreter/id_range.h"
#include "interpreter/interpreter_test_support.h"
#include "platform/input.h"
#include "platform/text_entry.h"

namespace interp_test {
namespace {

using Log = std::vector<int32_t>;

class RunLoopTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    map.AddProbes(10);
  }
  // Runs a list on a fresh top-level interpreter once.
  EventInterpreter& RunList(std::vector<EventCommand> lines, int calls = 1) {
    runner.Start(lines, 1, -1);
    for (int i = 0; i < calls; ++i) runner.Run();
    return runner;
  }
  EventInterpreter runner;
};

TEST_F(RunLoopTest, AListThatEndsLetsTheMainInterpreterFetchMoreWorkInTheSameCall) {
  SetCommonEvent(2, {Probe(0, 2)});
  FakeEvent event;
  event.id = 5;
  event.startRequested = true;
  event.pages = {{Probe(0, 5), Line(0, {211, 500002})}};
  map.events.insert(map.events.begin(), event);
  Main().Run();
  // The map event ran, reserved common event 2, ended; the fetch then started the reservation.
  EXPECT_EQ(map.probeLog, (Log{5, 2}));
  EXPECT_EQ(map.events[0].faceHeroCount, 1);
  EXPECT_FALSE(map.events[0].startRequested);
  EXPECT_EQ(map.events[0].unlockCount, 2);  // the reserved common event ran with its id too
  // A reserved common event started after a map event's list keeps that event's id.
  EXPECT_EQ(Main().eventId, 5);
  EXPECT_EQ(Main().commonEventId, 2);
  EXPECT_EQ(GameState.reservedCommonEvent, 0);
}

TEST_F(RunLoopTest, AnAutorunPageKeepsItsRequest) {
  FakeEvent event;
  event.id = 3;
  event.startRequested = true;
  event.triggerKind = 1;
  event.pages = {{Probe(0, 1), Line(0, {180, 0})}};
  map.events.insert(map.events.begin(), event);
  Main().Run();
  EXPECT_TRUE(map.events[0].startRequested);
  EXPECT_EQ(map.events[0].faceHeroCount, 0);
  EXPECT_EQ(map.probeLog.size(), 16667u);  // starts again each time it becomes idle, until the guard
}

TEST_F(RunLoopTest, TheFetchRefreshesPagesFirst) {
  // The refresh selects a page that asks to start: the fetch that follows in the same pass starts it, which
  // it can only do when the pages are refreshed before the start requests are looked at.
  FakeEvent event;
  event.id = 4;
  event.pages = {{}, {Probe(0, 4)}};
  map.events.insert(map.events.begin(), event);
  map.refreshPending = true;
  MapQueries queries = MapLink;
  queries.refreshEventPages = [] {
    FakeMap& m = *FakeMap::current;
    m.refreshPending = false;
    ++m.refreshCount;
    m.events[0].currentPage = 1;
    m.events[0].startRequested = true;
  };
  MapLink = queries;
  Main().Run();
  EXPECT_EQ(map.refreshCount, 1);
  EXPECT_EQ(map.probeLog, (Log{4}));
  EXPECT_EQ(Main().eventId, 4);
}

TEST_F(RunLoopTest, FiftyThousandPassesPerCall) {
  std::vector<EventCommand> lines(60000, Line(0, {0}));
  runner.Start(lines, 4, 6);
  runner.Run();
  const std::vector<Report> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], Utf8ToSjis("1フレームあたりの処理が50000個を越えました！ イベント4 (コモン6) 50000行"));
  EXPECT_EQ(reports[0][1], "");
  EXPECT_EQ(reports[0][2], "");
  EXPECT_EQ(runner.line, 50000);
  EXPECT_EQ(runner.waitFrames, 119);
  for (int frame = 0; frame < 119; ++frame) runner.Run();
  EXPECT_EQ(runner.line, 50000);
  runner.Run();
  EXPECT_FALSE(runner.HasCommands());
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(RunLoopTest, WaitsCountTicksPerFrame) {
  TicksPerFrame = 2;
  runner.Start(std::vector<EventCommand>{Probe(0, 1)}, 1, -1);
  runner.waitFrames = 3;
  runner.Run();
  EXPECT_EQ(runner.waitFrames, 1);
  runner.Run();
  EXPECT_EQ(runner.waitFrames, -1);
  EXPECT_TRUE(map.probeLog.empty());
  runner.Run();
  EXPECT_EQ(map.probeLog, (Log{1}));
}

TEST_F(RunLoopTest, WaitsInTheirOrder) {
  runner.Start(std::vector<EventCommand>{Probe(0, 1)}, 1, -1);
  runner.blocked = 1;
  runner.Run();
  runner.blocked = 0;
  GameState.transitionRunning = 1;
  GameState.transitionWait = 1;
  runner.Run();
  GameState.transitionWait = 0;
  runner.waitForMoves = 1;
  map.movesRunning = true;
  runner.Run();
  map.movesRunning = false;
  GameState.scrollWait = 1;
  map.scrolling = true;
  runner.Run();
  EXPECT_EQ(runner.waitForMoves, 0);
  map.scrolling = false;
  GameState.RunState = 0;
  runner.Run();
  EXPECT_EQ(GameState.scrollWait, 0);
  EXPECT_TRUE(map.probeLog.empty());
  GameState.RunState = 1;
  runner.Run();
  EXPECT_EQ(map.probeLog, (Log{1}));
}

TEST_F(RunLoopTest, AParentGoesOnInTheCallInWhichItsChildEnds) {
  SetCommonEvent(1, {Probe(0, 1)});
  RunList({Line(0, {210, 500001, 0}), Probe(0, 2)});
  EXPECT_EQ(map.probeLog, (Log{1, 2}));
  EXPECT_EQ(runner.Child(), nullptr);
}

TEST_F(RunLoopTest, UnknownCodesAreSkipped) {
  RunList({Line(0, {0}), Line(0, {9999}), Line(0, {-4}), Line(0, {}), Probe(0, 1)});
  EXPECT_EQ(map.probeLog, (Log{1}));
  EXPECT_EQ(GameState.commandsThisFrame, 6);  // five lines and the end of the list
}

TEST_F(RunLoopTest, EndEventEndsOnlyTheChildsList) {
  SetCommonEvent(1, {Probe(0, 1), Line(0, {172}), Probe(0, 9)});
  RunList({Line(0, {210, 500001, 0}), Probe(0, 2), Line(0, {172}), Probe(0, 8)});
  EXPECT_EQ(map.probeLog, (Log{1, 2}));
  EXPECT_FALSE(runner.HasCommands());
}

// --- text entry ---

TEST_F(RunLoopTest, AnOpenTextEntryPausesEveryInterpreterAndTheNextOneStoresTheText) {
  text_entry_testing::Reset();
  // The entry was opened by common event 4's interpreter for its string self variable 6: the string
  // command stores the ID rebased at that moment.
  EventInterpreter opener;
  opener.Start(std::vector<EventCommand>{}, 0, 4);
  MainInterpreter.textEntryVariable = opener.RebaseStringId(1600000 + 6);
  MainInterpreter.textEntryText = "pre";
  const int typing = CreateTextEntry(20, 1);
  ASSERT_GT(typing, 0);
  ActivateTextEntry(typing);
  MainInterpreter.textEntryHandle = typing;

  RunList({Probe(0, 1)});
  EXPECT_TRUE(map.probeLog.empty());

  // Another interpreter (common event 2) runs first after the entry ends: the text still goes to common
  // event 4's variable. A single-byte backslash is doubled; the one that ends a two-byte character (ソ) is
  // not.
  text_entry_testing::TypeText("a\\b\xE3\x82\xBD");
  text_entry_testing::PressKey(KEY_RETURN);
  runner.Start(std::vector<EventCommand>{Probe(0, 1)}, 0, 2);
  runner.Run();
  EXPECT_EQ(map.probeLog, (Log{1}));
  EXPECT_EQ(Variables.GetString(15000000 + 406), "prea\\\\b\x83\x5C");
  EXPECT_EQ(Variables.GetString(15000000 + 206), "");
  EXPECT_EQ(MainInterpreter.textEntryResult, 0);
  EXPECT_EQ(MainInterpreter.textEntryHandle, 0);
  EXPECT_EQ(GetTextEntryState(typing), -1);  // deleted

  // Cancelled: the text as the string command left it, result -1.
  MainInterpreter.textEntryText = "kept";
  const int cancelled = CreateTextEntry(20, 1);
  ActivateTextEntry(cancelled);
  MainInterpreter.textEntryHandle = cancelled;
  text_entry_testing::TypeText("x");
  text_entry_testing::PressKey(KEY_ESCAPE);
  RunList({});
  EXPECT_EQ(Variables.GetString(15000000 + 406), "kept");
  EXPECT_EQ(MainInterpreter.textEntryResult, -1);
  EXPECT_EQ(MainInterpreter.textEntryHandle, 0);
  EXPECT_EQ(GetTextEntryState(cancelled), -1);
  text_entry_testing::Reset();
}

// --- branches ---

struct CompareCase {
  int32_t left;
  int32_t right;
  int32_t flags;
  bool holds;
};

TEST_F(RunLoopTest, ConditionalBranchOperators) {
  const CompareCase cases[] = {
      {5, 4, 0, true},   {4, 4, 0, false},  {4, 4, 1, true},   {3, 4, 1, false}, {4, 4, 2, true},
      {4, 5, 2, false},  {4, 4, 3, true},   {5, 4, 3, false},  {3, 4, 4, true},  {4, 4, 4, false},
      {3, 4, 5, true},   {4, 4, 5, false},  {7, 6, 6, true},   {14, 6, 6, true}, {4, 6, 6, false},
      {4, 4, 7, false},  {4, 4, 15, false}, {-1, -2, 0, true}, {INT32_MIN, INT32_MAX, 4, true},
  };
  for (const CompareCase& c : cases) {
    // Left from normal variable 1, right from variable 2, and again with the literal right flag 0x10.
    Variables.SetInt(2000001, c.left);
    Variables.SetInt(2000002, c.right);
    EventInterpreter& i = RunList({Line(3, {111, 1, 2000001, 2000002, c.flags}), Line(3, {0})});
    EXPECT_EQ(i.branchState[3], c.holds ? 1 : 0) << c.left << " " << c.right << " " << c.flags;
    EventInterpreter& j = RunList({Line(3, {111, 1, 2000001, c.right, c.flags | 0x10}), Line(3, {0})});
    EXPECT_EQ(j.branchState[3], c.holds ? 1 : 0) << c.left << " " << c.right << " " << c.flags;
  }
}

TEST_F(RunLoopTest, TheLiteralRightFlagComparesBits) {
  Variables.SetInt(2000001, 7);
  // Without 0x10 the right operand 2000001 is read as a variable; with it, 6 is taken as it stands.
  EXPECT_EQ(RunList({Line(0, {111, 1, 2000001, 6, 0x16}), Line(0, {0})}).branchState[0], 1);
  EXPECT_EQ(RunList({Line(0, {111, 1, 2000001, 2000001, 0x12}), Line(0, {0})}).branchState[0], 0);
  EXPECT_EQ(RunList({Line(0, {111, 1, 2000001, 2000001, 0x02}), Line(0, {0})}).branchState[0], 1);
}

TEST_F(RunLoopTest, TheFirstHoldingConditionEntersItsCaseOnly) {
  Variables.SetInt(2000001, 10);
  RunList({
      Line(0, {111, 3, 2000001, 20, 0x10, 2000001, 10, 0x12, 2000001, 5, 0x10}),
      Line(0, {401, 1}), Probe(1, 1), Line(1, {0}),
      Line(0, {401, 2}), Probe(1, 2), Line(1, {0}),
      Line(0, {401, 3}), Probe(1, 3),
      Line(0, {499}),
      Probe(0, 4),
  });
  EXPECT_EQ(map.probeLog, (Log{2, 4}));
  EXPECT_EQ(runner.branchState[0], EventInterpreter::CaseDone);
}

TEST_F(RunLoopTest, NoHoldingConditionSkipsEveryCase) {
  RunList({
      Line(2, {111, 1, 1, 2, 0x10}),
      Line(2, {401, 1}), Probe(3, 1),
      Line(2, {420, 0}), Probe(3, 2),
      Line(2, {499}), Probe(2, 3),
  });
  // Case 0 matches the "none" result: the 420 line's body runs.
  EXPECT_EQ(map.probeLog, (Log{2, 3}));
}

TEST_F(RunLoopTest, StringConditionalBranch) {
  Variables.SetString(3000001, "Hello world");
  Variables.SetString(3000002, "world");
  struct Case {
    int32_t spec;
    int32_t second;
    std::string literal;
    int32_t result;
  };
  const Case cases[] = {
      {3000001, 0, "Hello world", 1},                             // equal to the literal
      {3000001, 0, "Hello", 0},                                   //
      {static_cast<int32_t>(0x10000000u) | 3000001, 0, "x", 1},   // not equal
      {static_cast<int32_t>(0x20000000u) | 3000001, 0, "lo w", 1},  // contains
      {static_cast<int32_t>(0x20000000u) | 3000001, 0, "", 1},    // the empty text is always found
      {static_cast<int32_t>(0x20000000u) | 3000001, 0, "World", 0},
      {static_cast<int32_t>(0x21000000u) | 3000001, 3000002, "", 1},  // right from a string variable
      {static_cast<int32_t>(0x01000000u) | 3000001, 3000002, "", 0},
      {static_cast<int32_t>(0x30000000u) | 3000001, 0, "Hello world", 0},  // unknown comparison
  };
  for (const Case& c : cases) {
    EventInterpreter& i = RunList({Line(1, {112, 1, c.spec, c.second}, {c.literal}), Line(1, {0})});
    EXPECT_EQ(i.branchState[1], c.result) << std::hex << c.spec << " " << c.literal;
  }
  // The second of two conditions holds.
  EventInterpreter& j = RunList({Line(0, {112, 2, 3000001, 3000002}, {"no", "world"}), Line(0, {0})});
  EXPECT_EQ(j.branchState[0], 2);
}

TEST_F(RunLoopTest, IndentsOutsideTheBranchStateDoNotIndexOutsideIt) {
  RunList({
      Line(-3, {111, 1, 1, 1, 0x12}),
      Line(-3, {401, 1}), Probe(-2, 1),
      Line(-3, {499}),
      Line(60, {111, 1, 1, 1, 0x12}),
      Line(60, {401, 0}), Probe(61, 2),
      Line(60, {499}),
      Probe(0, 3),
  });
  // No entry holds a result for these indents, so no case matches (not even case 0).
  EXPECT_EQ(map.probeLog, (Log{3}));
}

TEST_F(RunLoopTest, ACaseLineAtTheEndOfTheListStopsThere) {
  RunList({Line(0, {111, 1, 1, 2, 0x10}), Line(0, {401, 1}), Probe(1, 1), Probe(1, 2)});
  EXPECT_TRUE(map.probeLog.empty());
  EXPECT_FALSE(runner.HasCommands());
}

// --- loops ---

TEST_F(RunLoopTest, CountedLoops) {
  const std::pair<int32_t, size_t> cases[] = {{3, 3}, {1, 1}, {0, 0}, {-2, 0}, {INT32_MIN, 0}};
  for (const auto& [count, runs] : cases) {
    map.probeLog.clear();
    RunList({Line(0, {179, count}), Probe(1, 1), Line(0, {498}), Probe(0, 2)});
    EXPECT_EQ(map.probeLog.size(), runs + 1) << count;
    EXPECT_EQ(map.probeLog.back(), 2) << count;
    EXPECT_TRUE(runner.loopIndents.empty());
  }
  // The count is read through GetValue.
  map.probeLog.clear();
  Variables.SetInt(2000003, 4);
  RunList({Line(0, {179, 2000003}), Probe(1, 1), Line(0, {498})});
  EXPECT_EQ(map.probeLog.size(), 4u);
}

TEST_F(RunLoopTest, EndlessLoopUntilABreak) {
  RunList({Line(0, {170}), Probe(1, 1), Line(1, {179, 2}), Probe(2, 2), Line(1, {498}), Line(1, {171}),
           Line(0, {498}), Probe(0, 3)});
  EXPECT_EQ(map.probeLog, (Log{1, 2, 2, 3}));
  EXPECT_TRUE(runner.loopIndents.empty());
  EXPECT_TRUE(runner.loopCounters.empty());
}

TEST_F(RunLoopTest, ABreakLeavesOnlyTheInnermostLoop) {
  RunList({
      Line(0, {179, 2}),
      Line(1, {170}),
      Probe(2, 1),
      Line(2, {171}),
      Probe(2, 9),
      Line(1, {498}),
      Probe(1, 2),
      Line(0, {498}),
      Probe(0, 3),
  });
  EXPECT_EQ(map.probeLog, (Log{1, 2, 1, 2, 3}));
}

TEST_F(RunLoopTest, ContinueGoesBackWhileRepetitionsRemain) {
  RunList({Line(0, {179, 3}), Probe(1, 1), Line(1, {176}), Probe(1, 9), Line(0, {498}), Probe(0, 2)});
  EXPECT_EQ(map.probeLog, (Log{1, 1, 1, 2}));
  // With no loop open, continue and break do nothing.
  map.probeLog.clear();
  RunList({Line(0, {176}), Line(0, {171}), Probe(0, 1)});
  EXPECT_EQ(map.probeLog, (Log{1}));
}

TEST_F(RunLoopTest, ALoopEndWithNoLoopOpenGoesOn) {
  RunList({Probe(0, 1), Line(0, {498}), Probe(0, 2)});
  EXPECT_EQ(map.probeLog, (Log{1, 2}));
  // Counters of an earlier list are gone with it.
  runner.loopCounters = {5};
  runner.Start(std::vector<EventCommand>{Probe(0, 3), Line(0, {498}), Probe(0, 4)}, 1, -1);
  runner.Run();
  EXPECT_EQ(map.probeLog, (Log{1, 2, 3, 4}));
}

TEST_F(RunLoopTest, ABreakWithNoLoopEndAfterItStays) {
  RunList({Line(0, {170}), Probe(1, 1), Line(1, {171}), Probe(1, 2)});
  EXPECT_EQ(map.probeLog, (Log{1, 2}));
}

// --- labels ---

TEST_F(RunLoopTest, JumpsMatchExpandedLabelNames) {
  Variables.SetInt(2000005, 7);
  RunList({Line(0, {213}, {"L\\v[5]"}), Probe(0, 1), Line(0, {212}, {"L6"}), Probe(0, 2),
           Line(0, {212}, {"L7"}), Probe(0, 3), Line(0, {0})});
  EXPECT_EQ(map.probeLog, (Log{3}));
}

// Labels whose text holds escapes are expanded when the search reaches them, in list order, and no further
// than the first label that matches (a tag line "@9" sets system variable 0 only when its label is
// expanded); the other labels match as they stand.
TEST_F(RunLoopTest, LabelsWithEscapesAreTakenInListOrder) {
  struct Case {
    const char* what;
    int32_t v5, v6;
    const char* jump;
    Log probes;
    int32_t systemVariable0;
  };
  const Case cases[] = {
      {"an escaped label before the plain one matches first", 5, 0, "X5", {2, 3, 4, 5}, 0},
      {"the plain label, before an escaped label that would match too", 7, 5, "X5", {3, 4, 5}, 0},
      {"an escaped label after every plain one", 7, 8, "X8", {4, 5}, 0},
      {"a tag line expanded on the way to the label", 7, 8, "Y", {5}, 9},
      {"a two-byte character whose second byte is a backslash", 7, 8, "\x83\x5C", {1, 2, 3, 4, 5}, 0},
  };
  for (const Case& c : cases) {
    map.probeLog.clear();
    Variables.SetInt(2000005, c.v5);
    Variables.SetInt(2000006, c.v6);
    Variables.SetInt(IdRange::SystemVariable, 0);
    RunList({Line(0, {213}, {c.jump}), Line(0, {212}, {"\x83\x5C"}), Probe(0, 1), Line(0, {212}, {"X\\v[5]"}),
             Probe(0, 2), Line(0, {212}, {"X5"}), Probe(0, 3), Line(0, {212}, {"X\\v[6]"}), Probe(0, 4),
             Line(0, {212}, {"@9\nT"}), Line(0, {212}, {"Y"}), Probe(0, 5), Line(0, {0})});
    EXPECT_EQ(map.probeLog, c.probes) << c.what;
    EXPECT_EQ(Variables.GetInt(IdRange::SystemVariable), c.systemVariable0) << c.what;
  }
}

TEST_F(RunLoopTest, AJumpToAMissingLabelGoesOn) {
  RunList({Line(0, {213}, {"nowhere"}), Probe(0, 1), Line(0, {212}, {"last"})});
  // A label on the last line is not among the lines searched.
  EXPECT_EQ(map.probeLog, (Log{1}));
  map.probeLog.clear();
  RunList({Line(0, {213}, {"last"}), Probe(0, 1), Line(0, {212}, {"last"})});
  EXPECT_EQ(map.probeLog, (Log{1}));
}

TEST_F(RunLoopTest, JumpingBackInsideALoopDoesNotGrowTheLoopStacks) {
  // Each frame runs one pass of the loop up to its message, then jumps back to the label in the loop.
  runner.Start(std::vector<EventCommand>{Line(0, {170}), Line(1, {212}, {"top"}), Probe(1, 1),
                                         Line(1, {101}, {"m"}), Line(1, {213}, {"top"}), Line(0, {498})},
               1, -1);
  for (int frame = 0; frame < 100; ++frame) {
    runner.Run();
    EXPECT_EQ(runner.loopIndents.size(), 1u);
    EXPECT_EQ(runner.loopCounters.size(), 1u);
    GameState.messageText.clear();
    ReleaseMessageWait();
  }
  EXPECT_EQ(map.probeLog.size(), 100u);
  // Jumping back to a label in front of the loop leaves it: the loop line opens it again.
  runner.Start(std::vector<EventCommand>{Line(0, {212}, {"again"}), Line(0, {170}), Probe(1, 1),
                                         Line(1, {101}, {"m"}), Line(1, {213}, {"again"}), Line(0, {498})},
               1, -1);
  for (int frame = 0; frame < 100; ++frame) {
    runner.Run();
    EXPECT_EQ(runner.loopIndents.size(), 1u);
    GameState.messageText.clear();
    ReleaseMessageWait();
  }
}

TEST_F(RunLoopTest, AJumpWithinACountedLoopKeepsItsRemainingRepetitions) {
  // Common event 0's self variable 0 (written by calls with one argument) marks the passes: the second
  // pass jumps back to a label inside the same loop, which then still ends after its third pass.
  RunList({
      Line(0, {179, 3}),
      Line(1, {212}, {"body"}),
      Probe(1, 1),
      Line(1, {111, 2, 15000000, 0, 0x12, 15000000, 1, 0x12}),
      Line(1, {401, 1}),
      Line(2, {210, 500000, 1, 1}),
      Line(1, {401, 2}),
      Line(2, {210, 500000, 1, 2}),
      Line(2, {213}, {"body"}),
      Line(1, {499}),
      Line(0, {498}),
      Probe(0, 2),
  });
  EXPECT_EQ(map.probeLog, (Log{1, 1, 1, 1, 2}));
  EXPECT_TRUE(runner.loopIndents.empty());
}

TEST_F(RunLoopTest, AJumpIntoACountedLoopStartsItFromItsCount) {
  RunList({Line(0, {213}, {"in"}), Line(0, {179, 2}), Line(1, {212}, {"in"}), Probe(1, 1), Line(0, {498}),
           Probe(0, 2)});
  // The rest of the body once, then one more repetition of the count 2 - 1.
  EXPECT_EQ(map.probeLog, (Log{1, 1, 2}));
}

}  // namespace
}  // namespace interp_test

// Calls with arguments, reservations, calls from scripts, deep nesting, and the common-event runners.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "interpreter/common_event_runner.h"
#include "interpreter/interpreter_test_support.h"

namespace interp_test {
namespace {

using Log = std::vector<int32_t>;

// Fixture for the call tests; each test gets ten probes on the map, and `probeLog` records which
// probe commands ran and in what order.
class CallsTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    map.AddProbes(10);
  }
  // Starts `lines` on the fixture's own interpreter with event id 1, then runs it once; tests read
  // that id back as the caller's event (`eventId` 1), and `commonEventId` is the list's own common
  // event, which relative targets are counted from.
  EventInterpreter& RunList(std::vector<EventCommand> lines, int32_t commonEventId = -1) {
    runner.Start(lines, 1, commonEventId);
    runner.Run();
    return runner;
  }
  // A single interpreter reused by every `RunList` call within one test, so a later call starts
  // over the state that the earlier call left behind.
  EventInterpreter runner;
};

TEST_F(CallsTest, ArgumentsLandInTheCalleesSelfVariables) {
  SetCommonEvent(3, {Probe(0, 3)});
  Variables.SetInt(2000005, 55);
  Variables.SetString(3000001, "text");
  // The option word 0x12 announces two integer arguments and one string argument; common event 3's
  // self variables begin at 15000300, so 10 lands in 300, the value of variable 2000005 (55) in
  // 301, and the string in 305, the first string slot.
  RunList({Line(0, {210, 500000 + 3, 0x12, 10, 2000000 + 5, 3000000 + 1})});
  EXPECT_EQ(Variables.GetInt(15000000 + 300), 10);
  EXPECT_EQ(Variables.GetInt(15000000 + 301), 55);
  EXPECT_EQ(Variables.GetString(15000000 + 305), "text");
  EXPECT_EQ(runner.calleeCommonEventId, 3);
  EXPECT_EQ(map.probeLog, (Log{3}));
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(CallsTest, TheCalledListRunsAsAChildOneDeeper) {
  SetCommonEvent(2, {Line(0, {101}, {"\\cself[0]"})});
  // The call shows a message and stops there, so the child is still attached afterwards and can be
  // inspected.
  RunList({Line(0, {210, 500002, 1, 8})});
  ASSERT_NE(runner.Child(), nullptr);
  EXPECT_EQ(runner.Child()->depth, 1);
  EXPECT_EQ(runner.Child()->autoFetch, 0);
  EXPECT_EQ(runner.Child()->commonEventId, 2);
  EXPECT_EQ(runner.Child()->eventId, 1);  // the caller's event
  EXPECT_EQ(GameState.messageText, "8");
}

TEST_F(CallsTest, TheNextCallKnowsNothingOfTheCallBefore) {
  // The first call shows its message and waits; the window finds its interpreter by id.
  SetCommonEvent(2, {Line(0, {101}, {"x"})});
  FakeEvent event;
  event.id = 4;
  event.pages = {{}, {Line(0, {101}, {"y"})}};
  map.events.push_back(event);
  RunList({Line(0, {210, 500002, 0}), Line(0, {210, 4, 1})});
  ASSERT_NE(runner.Child(), nullptr);
  const InterpreterId first = runner.Child()->StableId();
  EXPECT_EQ(runner.Child()->depth, 1);
  EXPECT_EQ(EventInterpreter::FindById(first), runner.Child());
  // The player closes the window: the first call ends, and the second shows its own message.
  runner.Child()->blocked = 0;
  GameState.messageText.clear();
  // Running again finishes the first child and then executes the second call line, which replaces
  // the child with a map-event interpreter under a new stable id.
  runner.Run();
  EXPECT_EQ(GameState.messageText, "y");
  ASSERT_NE(runner.Child(), nullptr);
  EXPECT_EQ(EventInterpreter::FindById(first), nullptr);
  EXPECT_NE(runner.Child()->StableId(), first);
  EXPECT_EQ(runner.Child()->eventId, 4);
  EXPECT_EQ(runner.Child()->commonEventId, -1);
  EXPECT_EQ(runner.Child()->depth, 0);
}

TEST_F(CallsTest, RelativeCallsAreClampedToTheCommonEvents) {
  for (int n = 0; n < 10; ++n) SetCommonEvent(n, {Probe(0, n)});
  // With caller common event 7, each target minus 600100 is added to 7 and the sum is clamped to
  // 0..9: 600101 gives 8, 600099 gives 6, and 600200 gives 107, clamped to 9, while 600000 gives
  // -93, clamped to 0.
  const std::pair<int32_t, int32_t> cases[] = {{600000 + 101, 8}, {600000 + 99, 6}, {600000 + 100, 7},
                                               {600000 + 200, 9}, {600000, 0}, {699999, 9}};
  for (const auto& [target, expected] : cases) {
    map.probeLog.clear();
    RunList({Line(0, {210, target, 0})}, 7);
    EXPECT_EQ(map.probeLog, (Log{expected})) << target;
  }
}

TEST_F(CallsTest, CallsOfMissingCommonEventsAreReportedInATestPlayOnly) {
  // Without the test-play flag, a call to a missing common event is silently skipped and the list
  // goes on to the probe.
  RunList({Line(0, {210, 500000 + 10, 0}), Probe(0, 1)});
  EXPECT_TRUE(TakeReports().empty());
  EXPECT_EQ(map.probeLog, (Log{1}));
  TestPlayFlag = 1;
  RunList({Line(0, {210, 500000 + 12, 0})});
  EXPECT_EQ(TakeReports(), (std::vector<Report>{{Utf8ToSjis("【テストプレイ専用エラー】"),
                                                 Utf8ToSjis("存在しないコモンEv12を呼び出そうとしました"), ""}}));
  RunList({Line(0, {210, 4, 1})});
  EXPECT_EQ(TakeReports(), (std::vector<Report>{{Utf8ToSjis("【テストプレイ専用エラー】"),
                                                 Utf8ToSjis("存在しないマップEv4,ページ1を呼び出そうとしました"), ""}}));
}

TEST_F(CallsTest, MapEventPagesRunAsChildrenWithTheirEventId) {
  FakeEvent event;
  event.id = 4;
  // Page index 1 is the second page; `\self[2]` of event 4 reads variable 1000000 + 4 * 10 + 2,
  // which is set to 66 below.
  event.pages = {{Probe(0, 8)}, {Line(0, {101}, {"\\self[2]"})}};
  map.events.push_back(event);
  Variables.SetInt(1000000 + 4 * 10 + 2, 66);
  RunList({Line(0, {210, 4, 1})});
  ASSERT_NE(runner.Child(), nullptr);
  EXPECT_EQ(runner.Child()->eventId, 4);
  EXPECT_EQ(runner.Child()->commonEventId, -1);
  EXPECT_EQ(runner.Child()->depth, 0);
  EXPECT_EQ(runner.calleeCommonEventId, 0);
  EXPECT_EQ(GameState.messageText, "66");
}

TEST_F(CallsTest, Reservations) {
  RunList({Line(0, {211, 500000})});
  EXPECT_EQ(GameState.reservedCommonEvent, 0);
  RunList({Line(0, {211, 500004})});
  EXPECT_EQ(GameState.reservedCommonEvent, 4);
  RunList({Line(0, {211, 600000 + 101})}, 7);
  EXPECT_EQ(GameState.reservedCommonEvent, 8);
  FakeEvent event;
  event.id = 6;
  event.pages.resize(2);
  map.events.push_back(event);
  RunList({Line(0, {211, 6, 2})});  // no page 2: nothing
  EXPECT_FALSE(map.events.back().startRequested);
  RunList({Line(0, {211, 6, 1})});
  EXPECT_TRUE(map.events.back().startRequested);
}

TEST_F(CallsTest, AReservationOfAMissingCommonEventIsNotStarted) {
  GameState.reservedCommonEvent = 40;
  // The main interpreter takes the reservation, finds no common event 40, clears it to 0 and
  // starts nothing.
  Main().Run();
  EXPECT_EQ(GameState.reservedCommonEvent, 0);
  EXPECT_FALSE(Main().HasCommands());
}

TEST_F(CallsTest, ACommonEventCallingItselfSeesItsNewArguments) {
  // Common event 1: when its self variable 0 is 5, it calls itself with 6.
  SetCommonEvent(1, {
                        Line(0, {111, 1, 1600000, 5, 0x12}),
                        Line(0, {401, 1}),
                        Line(1, {210, 600100, 1, 6}),
                        Line(0, {499}),
                        Line(0, {101}, {"\\cself[0]"}),
                    });
  // The outer run gives self 0 the value 5, so the condition matches and it calls itself with 6;
  // the inner run sees 6, skips the branch and shows "6". Both levels share the self-variable
  // store, which is why 15000100 still reads 6 at the end.
  RunList({Line(0, {210, 500001, 1, 5})});
  EXPECT_EQ(Variables.GetInt(15000100), 6);
  EXPECT_EQ(GameState.messageText, "6");  // shown by the inner run
}

TEST_F(CallsTest, ArgumentsPastTheirSlotsAreRefusedByTheStore) {
  SetCommonEvent(2, {});
  // Option 0x06 announces six integers, but only self slots 200..204 are integers, so the sixth
  // would land in the string area at 205 and is refused with a single report.
  RunList({Line(0, {210, 500002, 0x06, 1, 2, 3, 4, 5, 6})});
  std::vector<Report> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], Utf8ToSjis("整数をコモンセルフの文字列域に代入しようとしました"));
  EXPECT_EQ(Variables.GetInt(15000204), 5);
  // Six strings start at slot 205 and the sixth would reach 210, back in the integer area; the
  // report's third line names that slot.
  RunList({Line(0, {210, 500002, 0x60, 3000001, 3000001, 3000001, 3000001, 3000001, 3000001})});
  reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], Utf8ToSjis("文字列をコモンセルフの整数域に代入しようとしました"));
  EXPECT_EQ(reports[0][2], Utf8ToSjis("格納先 15000210"));
}

TEST_F(CallsTest, ACallLineWithFewerOperandsReadsZeros) {
  SetCommonEvent(2, {Probe(0, 2)});
  RunList({Line(0, {210, 500002, 0x33})});  // three of each announced, none present
  EXPECT_EQ(map.probeLog, (Log{2}));
  EXPECT_EQ(Variables.GetInt(15000202), 0);
  // A line with only its command code targets map event 0, which does not exist; with the flag off
  // this produces no report.
  RunList({Line(0, {210})});  // no target: map event 0, which does not exist
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(CallsTest, AThousandNestedCallsRunInOneFrame) {
  const int kDepth = 1000;
  // Each common event n calls n + 1 through the relative target 600101, giving a chain of 1001
  // events; only the last one fires a probe.
  for (int n = 0; n < kDepth; ++n) SetCommonEvent(n, {Line(0, {210, 600101, 0})});
  SetCommonEvent(kDepth, {Probe(0, 1)});
  RunList({Line(0, {210, 500000, 0}), Probe(0, 2)});
  EXPECT_EQ(map.probeLog, (Log{1, 2}));
  EXPECT_EQ(runner.Child(), nullptr);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(CallsTest, EndlessSelfCallsStopAtTheNestingBoundWithOneReport) {
  // Common event 1 calls itself before its probe, so calls go deeper until `MaxCallNesting`
  // refuses one, and then each level runs its probe while unwinding.
  SetCommonEvent(1, {Line(0, {210, 600100, 0}), Probe(0, 1)});
  RunList({Line(0, {210, 500001, 0}), Probe(0, 2)});
  const std::vector<Report> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], Utf8ToSjis("イベントの呼び出しが10000段を超えたため、呼び出しを行いませんでした"));
  // Every level then finishes its list.
  EXPECT_EQ(map.probeLog.size(), static_cast<size_t>(EventInterpreter::MaxCallNesting) + 1);
  EXPECT_EQ(runner.Child(), nullptr);
}

TEST_F(CallsTest, DeepChainsCopyAndDestroyWithoutRecursion) {
  SetCommonEvent(1, {Line(0, {210, 600100, 0}), Line(0, {101}, {"x"})});
  GameState.messageText = "pending";  // every level stops at its message
  RunList({Line(0, {210, 500001, 0})});
  TakeReports();
  int depth = 0;
  // Counts the chain by following `Child()` links until one is null; each level is blocked at its
  // message, so the whole chain stays attached.
  for (EventInterpreter* i = &runner; i->Child(); i = i->Child()) ++depth;
  EXPECT_EQ(depth, EventInterpreter::MaxCallNesting);
  // Copying must rebuild the whole chain of `MaxCallNesting` children, and assigning a fresh
  // interpreter below must tear it down again.
  EventInterpreter copy = runner;
  int copyDepth = 0;
  for (EventInterpreter* i = &copy; i->Child(); i = i->Child()) ++copyDepth;
  EXPECT_EQ(copyDepth, depth);
  runner = EventInterpreter();
  EXPECT_EQ(runner.Child(), nullptr);
}

TEST_F(CallsTest, ScriptCallsRunInTheDeepestInterpreterOfTheMainOne) {
  SetCommonEvent(1, {Line(0, {101}, {"wait"})});
  SetCommonEvent(5, {Probe(0, 5)});
  // The main interpreter stops at the message in common event 1, so `Main().Child()` is blocked
  // there when the script call arrives.
  Main().Start(std::vector<EventCommand>{Line(0, {210, 500001, 0}), Probe(0, 1)}, 3, -1);
  Main().Run();
  ASSERT_NE(Main().Child(), nullptr);
  EventInterpreter caller;
  caller.Start(std::vector<EventCommand>{}, 9, -1);
  // The call is not run by `caller` itself: a new child is hung under the main interpreter's
  // deepest one, with `caller`'s event id 9 and depth 0, while `caller` records the callee id.
  caller.CallCommonEventFromScript(5, {7, 2000001}, {"a", "b"});
  EXPECT_EQ(Variables.GetInt(15000500), 7);
  EXPECT_EQ(Variables.GetInt(15000501), 0);
  EXPECT_EQ(Variables.GetString(15000505), "a");
  EXPECT_EQ(Variables.GetString(15000506), "b");
  EXPECT_EQ(caller.calleeCommonEventId, 5);
  EventInterpreter* deepest = Main().Child()->Child();
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->eventId, 9);
  EXPECT_EQ(deepest->commonEventId, 5);
  EXPECT_EQ(deepest->depth, 0);
  TestPlayFlag = 1;
  // A missing common event from a script call is reported under its own heading when the test-play
  // flag is on.
  caller.CallCommonEventFromScript(50, {}, {});
  EXPECT_EQ(TakeReports(), (std::vector<Report>{{Utf8ToSjis("【トペスクリプト　テストプレイ専用エラー】"),
                                                 Utf8ToSjis("存在しないコモンEv50を呼び出そうとしました"), ""}}));
}

// --- runners ---

TEST_F(CallsTest, AParallelCommonEventRunsAndRestartsAfterEachEnd) {
  // The trigger byte 0x03 has kind 3, a parallel event; each `Step` runs the list to its end and
  // starts it again, so three steps produce three probes.
  SetCommonEvent(5, {Probe(0, 5)}, 0x03);
  CommonEventRunner runner5(5);
  EXPECT_EQ(runner5.TriggerKind(), 3);
  ASSERT_EQ(runner5.interpreters.size(), 1u);
  runner5.Step();
  EXPECT_EQ(map.probeLog, (Log{5}));
  runner5.Step();
  runner5.Step();
  EXPECT_EQ(map.probeLog, (Log{5, 5, 5}));
  EXPECT_EQ(runner5.interpreters[0].commonEventId, 5);
  EXPECT_EQ(runner5.interpreters[0].eventId, 0);
}

TEST_F(CallsTest, AConditionalCommonEventStartsAndStopsAtRefreshes) {
  // Kind 2, operator 5: while normal variable 3 is not 0.
  SetCommonEvent(6, {Probe(0, 1), Line(0, {101}, {"hold"}), Probe(0, 2)}, 0x52, 2000003, 0);
  CommonEventRunner runner6(6);
  EXPECT_TRUE(runner6.interpreters.empty());
  runner6.Step();
  EXPECT_TRUE(map.probeLog.empty());
  Variables.SetInt(2000003, 1);
  runner6.Step();  // the condition is tested at refreshes only
  EXPECT_TRUE(map.probeLog.empty());
  runner6.Refresh();
  runner6.Step();
  EXPECT_EQ(map.probeLog, (Log{1}));
  // The running interpreter is now the message window's waiter.
  EXPECT_EQ(MessageWaiter(), &runner6.interpreters[0]);
  // Stopped in the middle of its list; the message window's release then finds no interpreter.
  Variables.SetInt(2000003, 0);
  runner6.Refresh();
  EXPECT_TRUE(runner6.interpreters.empty());
  EXPECT_EQ(MessageWaiter(), nullptr);
  ReleaseMessageWait();
  // Releasing the window and returning a choice after the interpreter is gone must not reach it.
  ReturnChoice(2);
}

TEST_F(CallsTest, ConditionOperators) {
  struct Case {
    uint8_t trigger;
    int32_t variable;
    int32_t value;
    bool holds;
  };
  // The low nibble 2 is the conditional kind and the high nibble is the operator; the cases fit
  // 0x02 as greater, 0x12 as at least, 0x22 as equal, 0x42 as less and 0x52 as not equal, while
  // 0x62 holds when every bit of the value is set (14 & 6 = 6 holds, 4 & 6 = 4 does not) and 0x72
  // and 0xF2 never hold.
  const Case cases[] = {
      {0x02, 5, 4, true},  {0x02, 4, 4, false}, {0x12, 4, 4, true},  {0x22, 4, 4, true},  {0x22, 3, 4, false},
      {0x32, 4, 4, true},  {0x42, 3, 4, true},  {0x42, 4, 4, false}, {0x52, 1, 0, true},  {0x52, 0, 0, false},
      {0x62, 7, 6, true},  {0x62, 14, 6, true}, {0x62, 4, 6, false}, {0x72, 4, 4, false}, {0xF2, 0, 0, false},
  };
  for (const Case& c : cases) {
    SetCommonEvent(2, {}, c.trigger, 2000009, c.value);
    Variables.SetInt(2000009, c.variable);
    CommonEventRunner r(2);
    EXPECT_EQ(r.ConditionHolds(), c.holds) << int(c.trigger) << " " << c.variable;
    // A runner creates its interpreter at construction only if the condition holds.
    EXPECT_EQ(r.interpreters.size(), c.holds ? 1u : 0u);
    EXPECT_EQ(CommonEventConditionHolds(CommonEvents.events[2]), c.holds);
  }
}

TEST_F(CallsTest, TheConditionVariableIsReadWithoutRebasing) {
  // Variable 1600001 is read as it stands rather than shifted by any event, reads 0, and so equals
  // the value 0.
  SetCommonEvent(2, {}, 0x22, 1600000 + 1, 0);
  CommonEventRunner r(2);
  EXPECT_TRUE(r.ConditionHolds());  // the unrebased relative range reads 0
}

TEST_F(CallsTest, RunnersOfMissingCommonEventsStayInactive) {
  // The runner for a missing common event has trigger kind 0, creates no interpreter, and its
  // `Step` does nothing.
  CommonEventRunner r(99);
  EXPECT_EQ(r.TriggerKind(), 0);
  EXPECT_TRUE(r.interpreters.empty());
  r.Step();
  EXPECT_TRUE(r.CopyCommands().empty());
}

TEST_F(CallsTest, AutorunCommonEventsStartWhileTheirConditionHolds) {
  // Trigger 0x51 is kind 1 with operator 5, not equal, against 3; the event starts from the main
  // interpreter's `Run` only once variable 2000001 stops being 3.
  SetCommonEvent(4, {Probe(0, 4), Line(0, {101}, {"m"})}, 0x51, 2000001, 3);
  Main().Init(0, 1);
  Variables.SetInt(2000001, 3);
  Main().Run();
  EXPECT_TRUE(map.probeLog.empty());
  Variables.SetInt(2000001, 2);
  Main().Run();
  EXPECT_EQ(map.probeLog, (Log{4}));
  EXPECT_EQ(Main().eventId, 0);
  EXPECT_EQ(Main().commonEventId, 4);
}

}  // namespace
}  // namespace interp_test

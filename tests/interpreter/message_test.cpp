// Message and choice commands, their requests, and the release of the waiting interpreter.
#include <gtest/gtest.h>

#include "interpreter/interpreter_test_support.h"

namespace interp_test {
namespace {

using Log = std::vector<int32_t>;

class MessageTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    map.AddProbes(10);
  }
  // What the windows do when the player has answered: the texts go, the interpreter is released.
  void CloseMessage() {
    ReleaseMessageWait();
    GameState.messageText.clear();
    SetMessageRequest(-1, nullptr);
  }
  void PickChoice(int32_t value) {
    ReturnChoice(value);
    GameState.choiceText.clear();
    SetChoiceRequest(-1, nullptr);
  }
};

TEST_F(MessageTest, AMessageDirectlyFollowedByAChoiceShowsBoth) {
  Variables.SetInt(2000002, 5);
  Main().Start(std::vector<EventCommand>{
                   Line(0, {101}, {"Hello \\v[2]"}),
                   Line(0, {102, 0x32}, {"Yes", "No"}),
                   Line(0, {401, 2}), Probe(1, 1),
                   Line(0, {401, 3}), Probe(1, 2),
                   Line(0, {499}),
                   Probe(0, 3),
               },
               1, -1);
  Main().Run();
  EXPECT_EQ(GameState.messageText, "Hello 5");
  EXPECT_EQ(GameState.choiceText, "Yes\nNo\n");
  EXPECT_EQ(GameState.choiceCount, 2);
  EXPECT_EQ(GameState.choiceCancelCase, 1);
  EXPECT_EQ(GameState.choiceFlags, 0);
  EXPECT_EQ(GameState.messageHasChoices, 1);
  EXPECT_EQ(GameState.messageRequest, 1);
  EXPECT_EQ(GameState.choiceIndent, 0);
  EXPECT_EQ(MessageWaiter(), &Main());
  EXPECT_EQ(ChoiceWaiter(), &Main());
  EXPECT_EQ(Main().blocked, 1);
  EXPECT_EQ(Main().line, 2);  // past the choice line
  Main().Run();
  EXPECT_TRUE(map.probeLog.empty());
  // Picking the first row returns 2: the interpreter runs on after the choice line.
  GameState.messageText.clear();
  PickChoice(2);
  EXPECT_EQ(Main().branchState[0], 2);
  Main().Run();
  EXPECT_EQ(map.probeLog, (Log{1, 3}));
}

TEST_F(MessageTest, ChoiceSettingsAndLines) {
  // Three string operands with a count of 2 still give three lines; cancel row and flags from operand 1.
  Main().Start(std::vector<EventCommand>{Line(4, {102, 0x5F2}, {"a", "\\v[1]", "c"})}, 1, -1);
  Variables.SetInt(2000001, 9);
  Main().Run();
  EXPECT_EQ(GameState.choiceText, "a\n9\nc\n");
  EXPECT_EQ(GameState.choiceCount, 2);
  EXPECT_EQ(GameState.choiceCancelCase, 15 - 2);
  EXPECT_EQ(GameState.choiceFlags, 5);
  EXPECT_EQ(GameState.choiceIndent, 4);
  EXPECT_EQ(GameState.messageHasChoices, 0);
  PickChoice(3);
  EXPECT_EQ(Main().branchState[4], 3);
  EXPECT_EQ(Main().blocked, 0);
}

TEST_F(MessageTest, AnEmptyMessageShowsOneBlank) {
  Main().Start(std::vector<EventCommand>{Line(0, {101}), Probe(0, 1)}, 1, -1);
  Main().Run();
  EXPECT_EQ(GameState.messageText, " ");
  EXPECT_EQ(GameState.messageName, "");
  CloseMessage();
  Main().Run();
  EXPECT_EQ(map.probeLog, (Log{1}));
}

TEST_F(MessageTest, ASecondMessageWaitsUntilTheFirstIsGone) {
  Main().Start(std::vector<EventCommand>{Line(0, {101}, {"first"})}, 1, -1);
  Main().Run();
  EventInterpreter parallel;
  parallel.Start(std::vector<EventCommand>{Line(0, {101}, {"second"}), Probe(0, 1)}, 2, -1);
  for (int frame = 0; frame < 3; ++frame) {
    parallel.Run();
    EXPECT_EQ(parallel.line, 0);
    EXPECT_EQ(GameState.messageText, "first");
  }
  CloseMessage();
  EXPECT_EQ(Main().blocked, 0);
  parallel.Run();
  EXPECT_EQ(GameState.messageText, "second");
  EXPECT_EQ(MessageWaiter(), &parallel);
  // A pending choice holds messages back as well.
  GameState.messageText.clear();
  GameState.choiceText = "x\n";
  parallel.blocked = 0;
  EventInterpreter third;
  third.Start(std::vector<EventCommand>{Line(0, {101}, {"third"})}, 3, -1);
  third.Run();
  EXPECT_EQ(third.line, 0);
}

TEST_F(MessageTest, CloseRequests) {
  Main().Start(std::vector<EventCommand>{Line(0, {104}), Line(0, {105})}, 1, -1);
  Main().Run();
  EXPECT_EQ(GameState.closeChoicesRequested, 1);
  EXPECT_EQ(GameState.closeMessageRequested, 1);
}

TEST_F(MessageTest, AChoiceWithoutChoicesDoesNotBlockItsEvent) {
  struct Case {
    const char* what;
    bool afterMessage;
    int32_t settings;
    int32_t probe;  // the case line that runs, 0 for none
  } cases[] = {
      {"alone, no cancel", false, 0x12, 0},
      {"alone, cancel picks row 1", false, 0x32, 2},
      {"alone, cancel setting 0 gives 0", false, 0x02, 3},
      {"after a message, no cancel", true, 0x12, 0},
      {"after a message, cancel picks row 0", true, 0x22, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map.probeLog.clear();
    std::vector<EventCommand> lines;
    if (c.afterMessage) lines.push_back(Line(0, {101}, {"m"}));
    for (EventCommand line : {Line(0, {102, c.settings}), Line(0, {401, 2}), Probe(1, 1), Line(0, {401, 3}),
                              Probe(1, 2), Line(0, {401, 0}), Probe(1, 3), Line(0, {499}), Probe(0, 9)})
      lines.push_back(line);
    Main().Start(lines, 1, -1);
    Main().Run();
    if (c.afterMessage) {
      // The message does not take the empty choice: it waits alone, and the choice runs after it.
      EXPECT_EQ(GameState.messageHasChoices, 0);
      EXPECT_EQ(Main().blocked, 1);
      CloseMessage();
      Main().Run();
    }
    EXPECT_EQ(Main().blocked, 0);
    EXPECT_TRUE(GameState.choiceText.empty());
    EXPECT_EQ(ChoiceWaiter(), nullptr);
    EXPECT_EQ(map.probeLog, c.probe ? (Log{c.probe, 9}) : (Log{9}));
  }
}

TEST_F(MessageTest, ACloseRequestReleasesAWaiterThatNoWindowShows) {
  EventInterpreter closer;
  // A choice waiter whose text is gone (no window will ever close it).
  Main().Start(std::vector<EventCommand>{Line(0, {102, 0x402}, {"a"}), Probe(0, 1)}, 1, -1);
  Main().Run();
  ASSERT_EQ(Main().blocked, 1);
  GameState.choiceText.clear();
  closer.Start(std::vector<EventCommand>{Line(0, {104})}, 2, -1);
  closer.Run();
  EXPECT_EQ(Main().blocked, 0);
  EXPECT_EQ(Main().branchState[0], 102);
  EXPECT_EQ(ChoiceWaiter(), nullptr);
  // A message waiter likewise.
  Main().Start(std::vector<EventCommand>{Line(0, {101}, {"m"}), Probe(0, 2)}, 1, -1);
  Main().Run();
  ASSERT_EQ(Main().blocked, 1);
  GameState.messageText.clear();
  closer.Start(std::vector<EventCommand>{Line(0, {105})}, 2, -1);
  closer.Run();
  EXPECT_EQ(Main().blocked, 0);
  EXPECT_EQ(GameState.messageRequest, -1);
  // While the windows show their texts, the requests are left to them.
  Main().Start(std::vector<EventCommand>{Line(0, {101}, {"m"}), Line(0, {102, 2}, {"a"})}, 1, -1);
  Main().Run();
  closer.Start(std::vector<EventCommand>{Line(0, {104}), Line(0, {105})}, 2, -1);
  closer.Run();
  EXPECT_EQ(Main().blocked, 1);
  EXPECT_EQ(GameState.closeChoicesRequested, 1);
  EXPECT_EQ(GameState.closeMessageRequested, 1);
}

TEST_F(MessageTest, TheReleaseOnlyActsOnARequestedMessage) {
  Main().Start(std::vector<EventCommand>{Line(0, {101}, {"m"})}, 1, -1);
  Main().Run();
  GameState.messageRequest = -1;
  ReleaseMessageWait();
  EXPECT_EQ(Main().blocked, 1);
  GameState.messageRequest = 1;
  ReleaseMessageWait();
  EXPECT_EQ(Main().blocked, 0);
}

TEST_F(MessageTest, AWaiterThatMovesIsStillFound) {
  std::vector<EventInterpreter> parallels(1);
  parallels[0].Start(std::vector<EventCommand>{Line(2, {102, 2}, {"a", "b"}), Probe(0, 1)}, 4, -1);
  parallels[0].Run();
  for (int i = 0; i < 100; ++i) parallels.emplace_back();  // the list grows and moves its interpreters
  PickChoice(2);
  EXPECT_EQ(parallels[0].branchState[2], 2);
  EXPECT_EQ(parallels[0].blocked, 0);
}

TEST_F(MessageTest, AWaiterThatIsGoneIsNotWrittenInto) {
  {
    EventInterpreter parallel;
    parallel.Start(std::vector<EventCommand>{Line(0, {102, 2}, {"a", "b"})}, 4, -1);
    parallel.Run();
    EXPECT_EQ(ChoiceWaiter(), &parallel);
  }
  EXPECT_EQ(ChoiceWaiter(), nullptr);
  PickChoice(2);
  // A copy is another interpreter: the request stays with the original.
  EventInterpreter original;
  original.Start(std::vector<EventCommand>{Line(0, {101}, {"m"})}, 4, -1);
  original.Run();
  EventInterpreter copy = original;
  EXPECT_EQ(MessageWaiter(), &original);
  // A record assigned over ends the old interpreter: the title's fresh main interpreter is not released
  // by an old message.
  Main().Start(std::vector<EventCommand>{Line(0, {101}, {"m"})}, 1, -1);
  GameState.messageText.clear();
  Main().Run();
  EXPECT_EQ(MessageWaiter(), &Main());
  MainInterpreter = SystemState();
  EXPECT_EQ(MessageWaiter(), nullptr);
  ReleaseMessageWait();
}

TEST_F(MessageTest, AChoiceIndentOutsideTheBranchStateReleasesWithoutStoring) {
  Main().Start(std::vector<EventCommand>{Line(70, {102, 2}, {"a"})}, 1, -1);
  Main().Run();
  EXPECT_EQ(GameState.choiceIndent, 70);
  PickChoice(2);
  EXPECT_EQ(Main().blocked, 0);
}

}  // namespace
}  // namespace interp_test

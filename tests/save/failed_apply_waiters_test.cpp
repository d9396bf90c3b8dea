// A load into the game that fails while it is applied, after the live game was set aside, gives every
// interpreter of the live game back as itself: an interpreter that waits on a message or choice window is
// still the one the window releases when it closes, and the event that asked for the load goes on past its
// line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_state.h"
#include "data/common_event.h"
#include "data/event_command.h"
#include "graphics/choice_window.h"
#include "graphics/graphic_cache.h"
#include "graphics/message_window.h"
#include "interpreter/command_list.h"
#include "interpreter/common_event_runner.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/message_requests.h"
#include "interpreter/module_links.h"
#include "platform/window.h"
#include "save/save_commands.h"
#include "save/save_test_support.h"
#include "writers/event_command_writer.h"

namespace {

constexpr int32_t kSlot = 3;
constexpr int32_t kRequesterDone = 2000011;  // 1 once the line after the load ran
constexpr int32_t kWaiterDone = 2000012;     // set by the lines after the window: 1, or the choice's case

EventCommand Line(int indent, std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  return MakeEventCommand(indent, std::move(operands), std::move(strings));
}
EventCommand SetVariable(int indent, int32_t id, int32_t value) { return Line(indent, {121, id, value, 0, 0}); }

// A message, then a mark.
std::vector<EventCommand> MessageList() { return {Line(0, {101}, {"wait"}), SetVariable(0, kWaiterDone, 1)}; }
// Two choices; each case marks itself.
std::vector<EventCommand> ChoiceList() {
  return {Line(0, {102, 0x02}, {"A", "B"}),
          Line(0, {401, 2}), SetVariable(1, kWaiterDone, 1),
          Line(0, {401, 3}), SetVariable(1, kWaiterDone, 2),
          Line(0, {499})};
}

// Who issued the message or choice.
enum class Waiter { Main, MainCall, MapEvent, MapEventCall, CommonEvent };

constexpr int32_t kCalledEvent = 1;    // holds the waiting list for the calls
constexpr int32_t kParallelEvent = 2;  // a parallel common event holding the waiting list
constexpr size_t kRequesterIndex = 0;  // the map event that asks for the load
constexpr size_t kWaiterIndex = 1;     // the map event that waits

class FailedApplyWaitersTest : public savetest::TinyGameTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitializeKit(), 0);
    savetest::TinyGameTest::SetUp();
    savedCommonEvents = CommonEvents;
    InstallModuleCommand(CommandCode::SaveLoad, SaveLoadCommand);
  }
  void TearDown() override {
    InstallModuleCommand(CommandCode::SaveLoad, nullptr);
    GameLoadedFlag = 0;
    CommonEvents = savedCommonEvents;
    ForgetCommonEventSnapshots();
    savetest::TinyGameTest::TearDown();
    FreeAllGraphics();
    ShutDownKit();
  }

  // Starts the waiting list in the given interpreter and runs it until it waits on its window.
  void StartWaiter(Waiter who, const std::vector<EventCommand>& list) {
    CommonEvents.Resize(kParallelEvent + 1);
    CommonEvents.events[kCalledEvent].commands = list;
    CommonEvents.events[kParallelEvent].commands = list;
    CommonEvents.events[kParallelEvent].trigger = 0x03;
    ForgetCommonEventSnapshots();
    const std::vector<EventCommand> call = {Line(0, {210, 500000 + kCalledEvent, 0})};
    switch (who) {
      case Waiter::Main:
      case Waiter::MainCall:
        MainInterpreter.interpreter.Start(who == Waiter::Main ? list : call, 1, -1);
        break;
      case Waiter::MapEvent:
      case Waiter::MapEventCall:
        CurrentMap.events[kWaiterIndex].interpreters.Create();
        CurrentMap.events[kWaiterIndex].interpreters.Get()->Start(who == Waiter::MapEvent ? list : call, 1, -1);
        break;
      case Waiter::CommonEvent:
        CurrentMap.runners.emplace_back(kParallelEvent);
        break;
    }
    StepWaiter(who);
  }
  // One frame of the interpreter that holds the waiting list.
  void StepWaiter(Waiter who) {
    switch (who) {
      case Waiter::Main:
      case Waiter::MainCall:
        MainInterpreter.interpreter.Run();
        break;
      case Waiter::MapEvent:
      case Waiter::MapEventCall:
        CurrentMap.events[kWaiterIndex].interpreters.Get()->Run();
        break;
      case Waiter::CommonEvent:
        CurrentMap.runners.at(0).Step();
        break;
    }
  }
  // A parallel map event asks for a load of the slot and then marks that it went on.
  void RequestLoad() {
    ParallelInterpreter& requester = CurrentMap.events[kRequesterIndex].interpreters;
    requester.Create();
    requester.Get()->Start(std::vector<EventCommand>{Line(0, {220, 1, kSlot}), SetVariable(0, kRequesterDone, 1)},
                           0, -1);
    requester.Get()->Run();
  }

  CommonEventList savedCommonEvents;
};

TEST_F(FailedApplyWaitersTest, AnInterpreterWaitingOnItsWindowGoesOnWhenTheWindowCloses) {
  struct Case {
    const char* what;
    Waiter who;
    bool choice;
  };
  const Case cases[] = {
      {"the main interpreter on a message", Waiter::Main, false},
      {"the main interpreter on a choice", Waiter::Main, true},
      {"a call of the main interpreter on a message", Waiter::MainCall, false},
      {"a parallel map event on a message", Waiter::MapEvent, false},
      {"a parallel map event on a choice", Waiter::MapEvent, true},
      {"a call of a parallel map event on a choice", Waiter::MapEventCall, true},
      {"a parallel common event on a message", Waiter::CommonEvent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLiveGame();
    FillLiveGame();
    ASSERT_TRUE(SaveSlots.Save(kSlot, true, kDefaultSaveBaseName));

    StartWaiter(c.who, c.choice ? ChoiceList() : MessageList());
    EventInterpreter* const waiter = c.choice ? ChoiceWaiter() : MessageWaiter();
    ASSERT_NE(waiter, nullptr);
    ASSERT_EQ(waiter->blocked, 1);
    const InterpreterId id = waiter->StableId();

    RequestLoad();
    ASSERT_EQ(GameLoadedFlag, 1);
    ASSERT_TRUE(SaveSlots.HasPendingLoad());
    // The checked image fails at its last section, once every other record was read into the game.
    std::vector<uint8_t>& image = save_slots_testing::PendingImage(SaveSlots);
    image.resize(image.size() - 8);
    EXPECT_FALSE(SaveSlots.ApplyPendingLoad());
    GameLoadedFlag = 0;  // as the frame does after a load that cannot be applied

    // The event that asked for the load goes on past its line.
    ASSERT_TRUE(CurrentMap.events[kRequesterIndex].interpreters.Exists());
    CurrentMap.events[kRequesterIndex].interpreters.Get()->Run();
    EXPECT_EQ(Variables.GetInt(kRequesterDone), 1);
    EXPECT_EQ(MainInterpreter.lastLoadedSlot, 0);

    // The waiter is still there, still waiting, and the window's request still names it.
    ASSERT_EQ(EventInterpreter::FindById(id), waiter);
    EXPECT_EQ(c.choice ? ChoiceWaiter() : MessageWaiter(), waiter);
    StepWaiter(c.who);
    EXPECT_EQ(waiter->blocked, 1);
    EXPECT_EQ(Variables.GetInt(kWaiterDone), 0);

    // The window closes (the second row of a choice picked), and the list goes on.
    if (c.choice) {
      ChoiceWindow window;
      window.selectedRow = 1;
      window.Close();
    } else {
      MessageWindow window;
      window.Close();
    }
    StepWaiter(c.who);
    EXPECT_EQ(Variables.GetInt(kWaiterDone), c.choice ? 2 : 1);
    EXPECT_EQ(GameState.messageText, "");
    EXPECT_EQ(GameState.choiceText, "");

    error_report_testing::TakeReports();
  }
}

}  // namespace

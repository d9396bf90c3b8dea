// Events that show messages and choices, run frame by frame in the frame driver's order: the input poll
// (keys and mouse fed through the input seam), the interpreter, the choice window and the message window,
// then their drawing. None of these events may stay blocked: each window opens and lets its event go on
// after one key.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input_state.h"
#include "data/event_command.h"
#include "graphics/choice_window.h"
#include "graphics/message_window.h"
#include "graphics/text_test_support.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "writers/event_command_writer.h"

namespace {

using namespace text_test;

constexpr int32_t kProbe = 2000000;       // normal variable 0: what the event did last
constexpr int32_t kAfter = 2000001;       // normal variable 1: 1 once the event ran past its window
constexpr int32_t kMessageSpeed = 9000009;
constexpr int32_t kPictureTextSpeed = 9000011;
constexpr int kRightButton = 2;

EventCommand Line(int indent, std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  return MakeEventCommand(indent, std::move(operands), std::move(strings));
}
EventCommand Set(int indent, int32_t id, int32_t value) { return Line(indent, {121, id, value, 0, 0}); }

class TextWindowsFlowTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    platform_testing::ClearInjectedInput();
    message.emplace();
    choice.emplace();
  }
  void TearDown() override {
    message.reset();
    choice.reset();
    platform_testing::ClearInjectedInput();
    TextFixture::TearDown();
  }

  // One frame with the given keys held and mouse buttons down (the mouse far from any choice row); a key
  // counts as pressed in the first frame that holds it.
  void Frame(std::initializer_list<int> keys = {}, int buttons = 0) {
    uint8_t states[256] = {};
    for (int key : keys) states[key] = 1;
    platform_testing::InjectKeyStates(states);
    platform_testing::InjectMouse(0, 0, buttons, 0);
    Input.Poll();
    events.Run();
    choice->Update();
    message->Update();
    ClearScreen();
    message->Draw();
    choice->Draw();
  }
  // Frames without a key until the open message waits for its key or the choice window takes input, at
  // most `limit` of them; false when neither happens.
  // Starts the event on windows that show nothing (a case that failed may have left one open).
  void Begin(const std::vector<EventCommand>& lines) {
    message->Close();
    choice->Close();
    events.Start(lines, 1, -1);
  }
  bool WaitForMessageKey(int limit = 30) {
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (message->open == 1 && GameState.messageAnswered == 1) return true;
    }
    return false;
  }
  bool WaitForChoiceInput(int limit = 30) {
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (choice->open == 1 && choice->openDelay <= 0 && choice->textBox.IsComplete()) return true;
    }
    return false;
  }

  EventInterpreter events;
  // Made once the system database holds the window graphics' type.
  std::optional<MessageWindow> message;
  std::optional<ChoiceWindow> choice;
};

TEST_F(TextWindowsFlowTest, AMessageThatExpandsToNothingShowsABlankAndGoesOnAfterOneConfirm) {
  const struct Case {
    const char* what;
    std::string text, shown;
  } cases[] = {
      {"an empty string variable", "\\s[1]", " "},
      {"a lone @", "@", " "},
      {"an @ line", "@7\n", " "},
      {"a lone carriage return", "\r", " "},
      {"an empty string variable after an @ line", "@\r\n\\s[1]", " "},
      // A line end keeps its line feed: a text of one empty line, which the window shows like any other.
      {"a lone line end", "\r\n", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variables.SetString(3000001, "");
    Variables.SetInt(kAfter, 0);
    Begin({Line(0, {101}, {c.text}), Set(0, kAfter, 1)});
    ASSERT_TRUE(WaitForMessageKey());
    EXPECT_EQ(GameState.messageText, c.shown);
    EXPECT_EQ(events.blocked, 1);
    EXPECT_EQ(Variables.GetInt(kAfter), 0);
    Frame({KEY_RETURN});
    EXPECT_EQ(message->open, 0);
    Frame();
    EXPECT_EQ(Variables.GetInt(kAfter), 1);
    EXPECT_FALSE(events.HasCommands());
  }
}

TEST_F(TextWindowsFlowTest, AMessageSpeedOfZeroOrBelowRevealsAtThePictureTextSpeed) {
  const struct Case {
    int32_t messageSpeed, pictureSpeed;
    int revealFrames;  // frames from the first reveal until the whole text shows
  } cases[] = {
      {0, 1000000, 1},  // the picture text speed as the game starts
      {-5, 1000000, 1},
      {0, 30, 4},        // one byte per frame
      {-5, 60, 2},
      {0, 0, 1},         // neither speed moves: the whole text shows at once
      {-5, -5, 1},
      {30, 0, 4},        // a message speed of its own is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.messageSpeed) + " " + std::to_string(c.pictureSpeed));
    Variables.SetInt(kAfter, 0);
    Begin({Set(0, kMessageSpeed, c.messageSpeed), Set(0, kPictureTextSpeed, c.pictureSpeed),
           Line(0, {101}, {"AAAA"}), Set(0, kAfter, 1)});
    int frames = 0;
    for (int i = 0; i < 30 && GameState.messageAnswered == 0; ++i) {
      Frame();
      if (message->open == 1 && message->initialDelay == 0 && message->textBox.progress > 0.0) ++frames;
    }
    ASSERT_EQ(GameState.messageAnswered, 1);
    EXPECT_EQ(frames, c.revealFrames);
    // The fourth 'A' (the box font's half-width box, 10 pixels each at size 20) is drawn.
    EXPECT_GE(ReadInk(0, 280, 640, 340).maxX, 16 + 30 + 2);
    Frame({KEY_RETURN});
    Frame();
    EXPECT_EQ(message->open, 0);
    EXPECT_EQ(Variables.GetInt(kAfter), 1);
  }
}

TEST_F(TextWindowsFlowTest, CancelPicksTheCancelCaseWheneverTheSettingIsNotOne) {
  // Case lines for rows 0 and 1 (values 2 and 3) and for the value 0.
  auto choiceWithCancel = [](int32_t setting) {
    return std::vector<EventCommand>{
        Line(0, {102, 2 | (setting << 4)}, {kA, kA}),
        Line(0, {401, 2}), Set(1, kProbe, 2),
        Line(0, {401, 3}), Set(1, kProbe, 3),
        Line(0, {401, 0}), Set(1, kProbe, 100),
        Line(0, {499}),
        Set(0, kAfter, 1),
    };
  };
  const struct Case {
    const char* what;
    int32_t setting;
    bool rightClick;
    int32_t probe;  // 0: cancel is refused
  } cases[] = {
      {"setting 0, the cancel key enters the case of 0", 0, false, 100},
      {"setting 0, the right click enters the case of 0", 0, true, 100},
      {"setting 1 refuses the cancel key", 1, false, 0},
      {"setting 1 refuses the right click", 1, true, 0},
      {"setting 3 picks row 1", 3, false, 3},
      {"setting 2 picks row 0 by the right click", 2, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainInterpreter.clickAdvancesMessages = c.rightClick ? 1 : 0;
    Variables.SetInt(kProbe, 0);
    Variables.SetInt(kAfter, 0);
    Begin(choiceWithCancel(c.setting));
    ASSERT_TRUE(WaitForChoiceInput());
    if (c.rightClick)
      Frame({}, kRightButton);
    else
      Frame({KEY_ESCAPE});
    Frame();
    if (c.probe == 0) {
      EXPECT_EQ(choice->open, 1);
      EXPECT_EQ(events.blocked, 1);
      EXPECT_EQ(Variables.GetInt(kAfter), 0);
      // The choice still takes its rows: confirm picks row 0.
      Frame({KEY_RETURN});
      Frame();
      EXPECT_EQ(Variables.GetInt(kProbe), 2);
    } else {
      EXPECT_EQ(choice->open, 0);
      EXPECT_EQ(Variables.GetInt(kProbe), c.probe);
    }
    EXPECT_EQ(Variables.GetInt(kAfter), 1);
    EXPECT_FALSE(events.HasCommands());
  }
}

}  // namespace

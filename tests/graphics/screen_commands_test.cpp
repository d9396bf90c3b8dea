// Commands 151 (tone or flash), 160 (transition settings), 161 (capture and stop drawing) and 162 (run the
// transition), run by an event interpreter.
#include <gtest/gtest.h>

#include "core/game_state.h"
#include "core/globals.h"
#include "data/database.h"
#include "graphics/graphics_commands.h"
#include "interpreter/module_links.h"
#include "graphics/picture_test_support.h"
#include "graphics/screen_effects.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "writers/database_writer.h"

namespace {

using namespace picture_test;
using Tone = std::array<int16_t, 3>;

// Installs the tone and transition-settings commands for each test and removes them in TearDown,
// so other tests run without them.
class ScreenCommandsTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    InstallModuleCommand(CommandCode::ScreenColor, ScreenColorCommand);
    InstallModuleCommand(CommandCode::TransitionSettings, TransitionSettingsCommand);
  }
  void TearDown() override {
    InstallModuleCommand(CommandCode::ScreenColor, nullptr);
    InstallModuleCommand(CommandCode::TransitionSettings, nullptr);
    PictureFixture::TearDown();
  }
  // The first operand is the command code, such as 151 or 162.
  static EventCommand Line(std::vector<int32_t> operands) {
    EventCommand command;
    command.operands = std::move(operands);
    return command;
  }
  // Starts the lines; true when every line completed in this frame.
  bool Start(std::vector<EventCommand> lines) {
    // A fresh interpreter for each Start, so a line still waiting from an earlier list cannot run
    // again.
    events = EventInterpreter();
    events.Start(lines, 1, -1);
    events.Run();
    return !events.HasCommands();
  }
  // Runs the started list once more (the next frame).
  bool RunAgain() {
    events.Run();
    return !events.HasCommands();
  }
  // Red goes in the low byte, green in the next and blue above; bit 24 is left free for the flash
  // flag.
  static int32_t Percent(int r, int g, int b) { return r | g << 8 | b << 16; }

  EventInterpreter events;
};

TEST_F(ScreenCommandsTest, ToneComponentsArePercentagesConvertedByTheIntegerFormula) {
  struct Case {
    int32_t operand;
    Tone target;
  };
  // These use (p - 100) x 255 / 100 in integers, truncated. 0 gives -255 here, where the picture
  // conversion gives -254; 50 gives -127; 255 gives 155 x 255 / 100 = 395; and 1 gives -252.
  const Case cases[] = {
      {Percent(0, 100, 200), {-255, 0, 255}},
      {Percent(50, 150, 99), {-127, 127, -2}},
      {Percent(100, 100, 100), {0, 0, 0}},
      {Percent(255, 1, 101), {395, -252, 2}},
  };
  for (const Case& c : cases) {
    MainInterpreter = SystemState();
    ASSERT_TRUE(Start({Line({151, c.operand, 30})}));
    EXPECT_EQ(MainInterpreter.toneTarget, c.target) << c.operand;
    // A 30-frame operand gives a total of 31, one more than the frames asked for.
    EXPECT_EQ(MainInterpreter.toneFramesTotal, 31);
    // -1 means no flash is set.
    EXPECT_EQ(MainInterpreter.flashFramesLeft, -1);
  }
}

TEST_F(ScreenCommandsTest, ABackToNeutralOverThirtyFramesTakesThirtyOneFramesAfterItsOwn) {
  MainInterpreter.toneCurrent = {-255, -255, -255};
  ASSERT_TRUE(Start({Line({151, Percent(100, 100, 100), 30})}));
  int neutralAt = 0;
  for (int frame = 0; frame <= 40 && neutralAt == 0; ++frame) {
    MainInterpreter.UpdateScreenEffects();
    if (MainInterpreter.toneCurrent == Tone{0, 0, 0}) neutralAt = frame;
  }
  // The first update is frame 0, so the tone first reads neutral at frame 31.
  EXPECT_EQ(neutralAt, 31);
}

TEST_F(ScreenCommandsTest, Bit24SetsAFlashAndLeavesTheTone) {
  MainInterpreter.toneCurrent = {10, 20, 30};
  ASSERT_TRUE(Start({Line({151, Percent(200, 200, 0) | 1 << 24, 6})}));
  // At 200 percent the integer formula gives exactly 255, so the flash colour is (255, 255, -255).
  EXPECT_EQ(MainInterpreter.flashColour, (Tone{255, 255, -255}));
  // Six frames give 7, one more, like the tone's total.
  EXPECT_EQ(MainInterpreter.flashFramesLeft, 7);
  EXPECT_EQ(MainInterpreter.toneFramesLeft, -1);
  EXPECT_EQ(MainInterpreter.toneTarget, (Tone{0, 0, 0}));
  EXPECT_EQ(MainInterpreter.toneCurrent, (Tone{10, 20, 30}));
}

TEST_F(ScreenCommandsTest, TransitionSettingsAreKeptInTheSystemStateAndHandedToTheGameState) {
  // The low 16 bits hold the frames and the bits above hold the wait; an image of -1 selects the
  // plain fade.
  ASSERT_TRUE(Start({Line({160, -1, 45 | 1 << 16})}));
  EXPECT_EQ(MainInterpreter.transitionImage, -1);
  EXPECT_EQ(MainInterpreter.transitionFrames, 45);
  EXPECT_EQ(MainInterpreter.transitionWait, 1);
  EXPECT_EQ(GameState.plainFade, 1);
  EXPECT_EQ(GameState.transitionTotal, 45);
  EXPECT_EQ(GameState.transitionWait, 1);

  WriteImage("Rule.png", 8, 8, [](int x, int) { return Argb(255, x * 30, x * 30, x * 30); });
  SystemDb.types.resize(12);
  SystemDb.types[11] = MakeDbType({2000}, {{{}, {"Rule.png"}}});
  // A high part of 2 leaves the wait at 0; only 1 gave a wait here.
  ASSERT_TRUE(Start({Line({160, 0, 0xFFFF | 2 << 16})}));
  EXPECT_EQ(MainInterpreter.transitionImage, 0);
  EXPECT_EQ(MainInterpreter.transitionFrames, 0xFFFF);
  EXPECT_EQ(MainInterpreter.transitionWait, 0);
  EXPECT_EQ(GameState.plainFade, 0);
  EXPECT_GT(GameState.blendImage, 0);
  EXPECT_EQ(GameState.transitionGraphicPath, "Data\\Rule.png");
}

TEST_F(ScreenCommandsTest, PreparingWaitsForOpenWindowsAndARunningTransitionThenCapturesTheScreen) {
  SetBlendMode(0, 255);
  DrawRectangle(0, 0, 640, 480, MakeColor(40, 80, 120), true);
  GameState.windowOpen = 1;
  // Command 161 waits while a window is open, and the later run waits while a transition is
  // running; no capture happens until both are clear.
  EXPECT_FALSE(Start({Line({161})}));
  EXPECT_FALSE(RunAgain());
  EXPECT_EQ(GameState.noDraw, 0);
  GameState.windowOpen = 0;
  GameState.transitionRunning = 1;
  EXPECT_FALSE(RunAgain());
  GameState.transitionRunning = 0;
  EXPECT_TRUE(RunAgain());
  EXPECT_EQ(GameState.noDraw, 1);
  int w = 0, h = 0;
  const std::vector<uint32_t> captured = platform_testing::ReadImagePixels(GameState.transitionScreen, &w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // Pixel 12345 holds the fill colour (40, 80, 120), which is 0x285078.
  EXPECT_EQ(captured[12345] & 0xFFFFFF, 0x285078u);

  // The transition starts from the capture held: no new capture.
  DrawRectangle(0, 0, 640, 480, MakeColor(0, 0, 0), true);
  GameState.transitionTotal = 25;
  // Command 162 uses the held capture, so the black fill drawn after it is not captured, and it
  // clears noDraw.
  EXPECT_TRUE(Start({Line({162})}));
  EXPECT_EQ(GameState.noDraw, 0);
  EXPECT_EQ(GameState.transitionRunning, 1);
  EXPECT_EQ(GameState.transitionRemaining, 25);
  EXPECT_EQ(platform_testing::ReadImagePixels(GameState.transitionScreen, &w, &h)[12345] & 0xFFFFFF, 0x285078u);
}

TEST_F(ScreenCommandsTest, ExecutingWithoutAPreparationCapturesAndStartsInTheSameLine) {
  SetBlendMode(0, 255);
  DrawRectangle(0, 0, 640, 480, MakeColor(1, 2, 3), true);
  GameState.transitionTotal = 12;
  EXPECT_TRUE(Start({Line({162})}));
  EXPECT_EQ(GameState.transitionRunning, 1);
  EXPECT_EQ(GameState.transitionRemaining, 12);
  EXPECT_EQ(GameState.noDraw, 0);
  int w = 0, h = 0;
  EXPECT_EQ(platform_testing::ReadImagePixels(GameState.transitionScreen, &w, &h)[0] & 0xFFFFFF, 0x010203u);

  // A second one waits for the first to end, then starts.
  EXPECT_FALSE(Start({Line({162})}));
  EXPECT_FALSE(RunAgain());
  GameState.transitionRunning = 0;
  EXPECT_TRUE(RunAgain());
  EXPECT_EQ(GameState.transitionRunning, 1);
  EXPECT_EQ(GameState.transitionRemaining, 12);

  // With a window open and nothing captured, the last capture is used.
  GameState.transitionRunning = 0;
  GameState.windowOpen = 1;
  DrawRectangle(0, 0, 640, 480, MakeColor(9, 9, 9), true);
  // With a window open, no new capture is taken, so the screen keeps the earlier (1, 2, 3) capture
  // rather than the (9, 9, 9) fill.
  EXPECT_TRUE(Start({Line({162})}));
  EXPECT_EQ(GameState.transitionRunning, 1);
  EXPECT_EQ(platform_testing::ReadImagePixels(GameState.transitionScreen, &w, &h)[0] & 0xFFFFFF, 0x010203u);
}

}  // namespace

// The screen tone, the flash and the transitions: counts per frame at 60 and 30 frames per second, the
// brightness and boxes they draw, plain and rule transitions, and lengths that are 0 or negative.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "common/error_report.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "data/database.h"
#include "graphics/picture_messages.h"
#include "graphics/picture_test_support.h"
#include "graphics/screen_effects.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "writers/database_writer.h"

namespace {

using namespace picture_test;
using text_test::Pixel;
using Tone = std::array<int16_t, 3>;

class ScreenEffectsTest : public PictureFixture {
 protected:
  void SetUp() override {
    TestPlayFlag = 0;
    PictureFixture::SetUp();
  }
  void TearDown() override {
    PictureFixture::TearDown();
    TestPlayFlag = 0;
  }
  static void ExpectNear(uint32_t rgb, int r, int g, int b, const std::string& what) {
    EXPECT_LE(std::abs(static_cast<int>((rgb >> 16) & 0xFF) - r), 2) << what << std::hex << " " << rgb;
    EXPECT_LE(std::abs(static_cast<int>((rgb >> 8) & 0xFF) - g), 2) << what << std::hex << " " << rgb;
    EXPECT_LE(std::abs(static_cast<int>(rgb & 0xFF) - b), 2) << what << std::hex << " " << rgb;
  }
  // The frame driver's draw order around a "map" of one colour and a "picture" square of another.
  void DrawFrame(uint32_t map, uint32_t picture) {
    SetDrawTarget(kBackScreen);
    SetBlendMode(0, 255);
    ClearScreen();
    MainInterpreter.DrawScreenTone(0, 0);
    SetBlendMode(0, 255);
    DrawRectangle(0, 0, 640, 480, map, true);
    MainInterpreter.DrawScreenTone(1, 0);
    MainInterpreter.DrawScreenTone(0, 1);
    SetBlendMode(0, 255);
    DrawRectangle(300, 200, 340, 240, picture, true);
    MainInterpreter.DrawScreenFlash();
    GameState.DrawTransition();
    SetBlendMode(0, 255);
    SetBrightness(255, 255, 255);
  }
  // Fills the screen with one colour and captures it as the transition's old screen.
  void CaptureOldScreen(uint32_t colour) {
    SetBlendMode(0, 255);
    DrawRectangle(0, 0, 640, 480, colour, true);
    CaptureScreenToImage(0, 0, 640, 480, GameState.transitionScreen, 1);
  }
  // System database type 11 naming the transition graphics.
  void SetTransitionGraphics(std::vector<std::string> names) {
    std::vector<DbRow> records;
    for (const std::string& name : names) records.push_back({{}, {name}});
    SystemDb.types.resize(12);
    SystemDb.types[11] = MakeDbType({2000}, records);
  }
};

TEST_F(ScreenEffectsTest, AToneReachesItsTargetAfterFramesPlusOneTicks) {
  struct Case {
    int ticksPerFrame;
    int updates;
    Tone current;
    int16_t left;
  };
  // From (0, 0, 0) to (-255, 100, 255) over 10 frames: 11 ticks.
  const Case cases[] = {
      {1, 0, {0, 0, 0}, 11},       {1, 1, {0, 0, 0}, 10},       {1, 2, {-24, 10, 24}, 9},
      {1, 11, {-232, 91, 232}, 0}, {1, 12, {-255, 100, 255}, -1}, {1, 13, {-255, 100, 255}, -1},
      {2, 1, {0, 0, 0}, 9},        {2, 2, {-47, 19, 47}, 7},      {2, 6, {-232, 91, 232}, 0},
      {2, 7, {-255, 100, 255}, -1},
  };
  for (const Case& c : cases) {
    TicksPerFrame = c.ticksPerFrame;
    MainInterpreter = SystemState();
    MainInterpreter.SetScreenTone(-255, 100, 255, 10);
    for (int i = 0; i < c.updates; ++i) MainInterpreter.UpdateScreenEffects();
    EXPECT_EQ(MainInterpreter.toneCurrent, c.current) << c.ticksPerFrame << " " << c.updates;
    EXPECT_EQ(MainInterpreter.toneFramesLeft, c.left) << c.ticksPerFrame << " " << c.updates;
  }
}

TEST_F(ScreenEffectsTest, ANewToneStartsFromTheCurrentOneAndShortOrNegativeLengthsNeverDivideByZero) {
  MainInterpreter.SetScreenTone(-100, -100, -100, 0);
  MainInterpreter.UpdateScreenEffects();
  EXPECT_EQ(MainInterpreter.toneCurrent, (Tone{0, 0, 0})) << "a 0-frame change shows its start in its frame";
  MainInterpreter.UpdateScreenEffects();
  EXPECT_EQ(MainInterpreter.toneCurrent, (Tone{-100, -100, -100}));

  MainInterpreter.SetScreenTone(100, 0, 0, 4);
  EXPECT_EQ(MainInterpreter.toneStart, (Tone{-100, -100, -100}));
  MainInterpreter.UpdateScreenEffects();
  MainInterpreter.UpdateScreenEffects();
  EXPECT_EQ(MainInterpreter.toneCurrent, (Tone{-60, -80, -80}));

  for (int32_t frames : {-1, -2, -1000000}) {
    MainInterpreter.SetScreenTone(10, 20, 30, frames);
    EXPECT_EQ(MainInterpreter.toneFramesTotal, 0) << frames;
    MainInterpreter.UpdateScreenEffects();
    EXPECT_EQ(MainInterpreter.toneCurrent, (Tone{10, 20, 30})) << frames;
    EXPECT_EQ(MainInterpreter.toneFramesLeft, -1) << frames;
  }
  // A length beyond the 16-bit field is cut rather than wrapped to a negative count.
  MainInterpreter.SetScreenTone(0, 0, 0, 100000);
  EXPECT_EQ(MainInterpreter.toneFramesTotal, 32767);
  // A damaged saved record: a count left with no total.
  MainInterpreter.toneFramesLeft = 5;
  MainInterpreter.toneFramesTotal = 0;
  MainInterpreter.UpdateScreenEffects();
  EXPECT_EQ(MainInterpreter.toneCurrent, MainInterpreter.toneTarget);
}

TEST_F(ScreenEffectsTest, TheToneDarkensTheMapByBrightnessAndBrightensItAdditivelyButLeavesPictures) {
  struct Case {
    Tone tone;
    int r, g, b;
  };
  // Map grey 100, picture white.
  const Case cases[] = {
      {{-255, -255, -255}, 0, 0, 0},   {{255, 0, -255}, 255, 100, 0},  {{-100, 50, 0}, 61, 150, 100},
      {{50, 50, 50}, 150, 150, 150},   {{0, 0, 0}, 100, 100, 100},     {{-50, -50, 80}, 80, 80, 180},
  };
  for (const Case& c : cases) {
    MainInterpreter.toneCurrent = c.tone;
    DrawFrame(MakeColor(100, 100, 100), MakeColor(255, 255, 255));
    ExpectNear(Pixel(10, 10), c.r, c.g, c.b, std::to_string(c.tone[0]) + "," + std::to_string(c.tone[1]));
    EXPECT_EQ(Pixel(320, 220), 0xFFFFFFu) << "pictures and windows stay at full brightness";
  }
}

TEST_F(ScreenEffectsTest, AFlashStartsAtFramesOverFramesPlusOneAndFadesFrameByFrame) {
  struct Case {
    int ticksPerFrame;
    int32_t frames;
    std::vector<int> alphas;  // drawn after each update; -1 not drawn
  };
  const Case cases[] = {
      {1, 4, {204, 153, 102, 51, -1}},
      {2, 4, {153, 51, -1}},
      {1, 0, {-1}},
      {1, -1, {-1}},
      {1, -7, {-1}},
      {2, 1, {-1}},
  };
  for (const Case& c : cases) {
    TicksPerFrame = c.ticksPerFrame;
    MainInterpreter = SystemState();
    MainInterpreter.SetScreenFlash(255, 255, 255, c.frames);
    for (size_t i = 0; i < c.alphas.size(); ++i) {
      MainInterpreter.UpdateScreenEffects();
      DrawFrame(MakeColor(0, 0, 0), MakeColor(0, 0, 0));
      const int seen = static_cast<int>(Pixel(10, 10) & 0xFF);
      if (c.alphas[i] < 0)
        EXPECT_EQ(seen, 0) << c.ticksPerFrame << " " << c.frames << " update " << i + 1;
      else
        EXPECT_NEAR(seen, c.alphas[i], 1) << c.ticksPerFrame << " " << c.frames << " update " << i + 1;
    }
  }
  // The flash colour comes from the components; the tone is untouched.
  TicksPerFrame = 1;
  MainInterpreter = SystemState();
  MainInterpreter.SetScreenFlash(255, 0, -255, 9);
  MainInterpreter.UpdateScreenEffects();
  DrawFrame(MakeColor(0, 0, 0), MakeColor(0, 0, 0));
  ExpectNear(Pixel(10, 10), 229, 0, 0, "red flash");
  EXPECT_EQ(MainInterpreter.toneFramesLeft, -1);
}

TEST_F(ScreenEffectsTest, APlainTransitionFadesTheOldScreenOutAndEndsAtTheFirstDrawBelowZero) {
  GameState.SetTransition(-1, 4, 1);
  EXPECT_EQ(GameState.plainFade, 1);
  EXPECT_EQ(GameState.transitionGraphicPath, "");
  EXPECT_EQ(GameState.transitionTotal, 4);
  EXPECT_EQ(GameState.transitionWait, 1);
  CaptureOldScreen(MakeColor(200, 200, 200));
  GameState.transitionRunning = 1;
  GameState.transitionRemaining = GameState.transitionTotal;
  // Counted down after the commands, drawn over a black new scene.
  const int expected[] = {150, 100, 50, 0};
  for (int value : expected) {
    GameState.CountDownTransition();
    DrawFrame(MakeColor(0, 0, 0), MakeColor(0, 0, 0));
    EXPECT_NEAR(static_cast<int>(Pixel(10, 10) & 0xFF), value, 1) << GameState.transitionRemaining;
    EXPECT_EQ(GameState.transitionRunning, 1);
  }
  GameState.CountDownTransition();
  DrawFrame(MakeColor(0, 0, 0), MakeColor(0, 0, 0));
  EXPECT_EQ(GameState.transitionRunning, 0);
  EXPECT_EQ(GameState.transitionWait, 0);
  EXPECT_EQ(Pixel(10, 10), 0u);
  // The count stops at -10.
  for (int i = 0; i < 20; ++i) GameState.CountDownTransition();
  EXPECT_EQ(GameState.transitionRemaining, -10);
  TicksPerFrame = 2;
  GameState.transitionRemaining = 5;
  GameState.CountDownTransition();
  EXPECT_EQ(GameState.transitionRemaining, 3);
}

TEST_F(ScreenEffectsTest, ATransitionOfZeroOrNegativeFramesEndsWithoutDrawingTheOldScreen) {
  for (int32_t frames : {0, -1, -20}) {
    GameState.SetTransition(-1, frames, 1);
    CaptureOldScreen(MakeColor(200, 200, 200));
    GameState.transitionRunning = 1;
    GameState.transitionRemaining = GameState.transitionTotal;
    GameState.CountDownTransition();
    DrawFrame(MakeColor(0, 0, 0), MakeColor(0, 0, 0));
    EXPECT_EQ(Pixel(10, 10), 0u) << frames;
    EXPECT_EQ(GameState.transitionRunning, 0) << frames;
  }
}

TEST_F(ScreenEffectsTest, ARuleTransitionUncoversTheNewSceneWhereTheRuleIsDarkerThanTheBorder) {
  // Grey rising left to right; its "_a" file makes the bottom half transparent.
  WriteImage("Rule.png", 256, 2, [](int x, int) { return Argb(255, x, x, x); });
  WriteImage("Rule_a.png", 256, 2, [](int, int y) { return y == 0 ? Argb(255, 255, 255, 255) : Argb(255, 0, 0, 0); });
  SetTransitionGraphics({"", "Rule.png"});
  GameState.SetTransition(1, 20, 0);
  EXPECT_EQ(GameState.plainFade, 0);
  EXPECT_EQ(GameState.transitionGraphicPath, "Data\\Rule.png");
  EXPECT_GT(GameState.blendImage, 0);

  CaptureOldScreen(MakeColor(200, 200, 200));
  GameState.transitionRunning = 1;
  // On the first frame (border 0) the old screen is still whole, also over the rule's darkest pixels.
  GameState.transitionRemaining = 20;
  DrawFrame(MakeColor(0, 0, 0), MakeColor(0, 0, 0));
  EXPECT_EQ(Pixel(0, 10) & 0xFF, 200u) << "grey 0";
  EXPECT_EQ(Pixel(600, 10) & 0xFF, 200u);
  GameState.transitionRemaining = 10;  // halfway: border 128, the band from grey 96 to 160
  DrawFrame(MakeColor(0, 0, 0), MakeColor(0, 0, 0));
  // Top half: gone up to the band, fading in over its 64 levels, whole beyond.
  EXPECT_EQ(Pixel(100, 10), 0u);
  EXPECT_NEAR(static_cast<int>(Pixel(280, 10) & 0xFF), 200 * (112 - 96) / 64, 3) << "grey 112";
  EXPECT_NEAR(static_cast<int>(Pixel(320, 10) & 0xFF), 200 * (128 - 96) / 64, 3) << "grey 128";
  EXPECT_EQ(Pixel(400, 10) & 0xFF, 200u) << "grey 160";
  EXPECT_EQ(Pixel(600, 10) & 0xFF, 200u);
  // Bottom half: the rule's alpha is 0, so the old screen is gone everywhere.
  EXPECT_EQ(Pixel(600, 400), 0u);
  // On the last frame (border 255) it is gone everywhere.
  GameState.transitionRemaining = 0;
  DrawFrame(MakeColor(0, 0, 0), MakeColor(0, 0, 0));
  EXPECT_EQ(Pixel(639, 10), 0u);

  // A missing rule graphic: a plain fade, reported in a test play only.
  SetTransitionGraphics({"Gone.png"});
  GameState.SetTransition(0, 20, 0);
  EXPECT_EQ(GameState.plainFade, 1);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
  TestPlayFlag = 1;
  GameState.SetTransition(0, 20, 0);
  EXPECT_EQ(GameState.plainFade, 1);
  const auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  char message[200];
  std::snprintf(message, sizeof message, kTransitionGraphicMissingFormat, "Data\\Gone.png");
  EXPECT_EQ(reports[0][0], message);
  GameState.transitionRunning = 1;
  GameState.transitionRemaining = 10;
  DrawFrame(MakeColor(0, 0, 0), MakeColor(0, 0, 0));
  EXPECT_NEAR(static_cast<int>(Pixel(600, 400) & 0xFF), 100, 1) << "fades plainly";
}

TEST_F(ScreenEffectsTest, TheStillOfAHiddenMapIsDrawnOpaque) {
  SetBlendMode(0, 255);
  DrawRectangle(0, 0, 640, 480, MakeColor(10, 20, 30), true);
  CaptureScreenToImage(0, 0, 640, 480, GameState.stillScreen, 1);
  ClearScreen();
  SetBlendMode(1, 40);
  GameState.DrawCapturedScreen();
  EXPECT_EQ(Pixel(639, 479), 0x0A141Eu);
}

}  // namespace

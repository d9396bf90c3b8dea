// The status line in the window title: which title each status mode shows and how often, the drawn-frame
// rate, and the replay clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/game_settings.h"
#include "interpreter/frame_skip.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window_testing.h"
#include "save/replay_log.h"
#include "shell/function_keys.h"
#include "support/fresh_game_state.h"

namespace {

const std::string kSentinel = "-";

class StatusDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.now = 10000;
    clock_.Install();
    ASSERT_EQ(InitializeKit(), 0);
    SetDrawTarget(kBackScreen);
    function_keys_testing::Reset();
    game.emplace();
    savedTitle_ = GameSettings.title();
    GameSettings.title() = "\x83T\x83\x93\x83v\x83\x8B";  // サンプル
  }
  void TearDown() override {
    GameSettings.title() = savedTitle_;
    function_keys_testing::Reset();
    game.reset();
    ShutDownKit();
    platform_testing::SetClock({}, {});
    platform_testing::ClearInjectedInput();
    TestPlayFlag = 0;
    TileSize = 32;
    CurrentReplay = ReplayLog();
  }

  // Which of `calls` drawn frames changed the title.
  std::vector<int> TitleChanges(int calls) {
    std::vector<int> changed;
    for (int i = 0; i < calls; ++i) {
      SetWindowTitle(kSentinel);
      UpdateStatusDisplay(1.0f);
      if (platform_testing::WindowTitle() != kSentinel) changed.push_back(i);
      clock_.Advance(17);
    }
    return changed;
  }

  platform_testing::FakeClock clock_;
  std::string savedTitle_;
  std::optional<testsupport::FreshGameState> game;
};

TEST_F(StatusDisplayTest, ModeZeroShowsTheGameTitleWhenTheModeChanges) {
  UpdateStatusDisplay(1.0f);
  EXPECT_EQ(platform_testing::WindowTitle(), "『サンプル』 　　TARV RPGエディター <F8:情報変更>");
  EXPECT_EQ(TitleChanges(10), std::vector<int>{});
  GameState.statusMode = 1;
  EXPECT_EQ(TitleChanges(1), std::vector<int>{});  // the 12th drawn frame: not a fifth
  GameState.statusMode = 0;
  EXPECT_EQ(TitleChanges(3), std::vector<int>{0});
}

TEST_F(StatusDisplayTest, ModeOneChangesEveryFifthFrameOutsideATestPlayAndEveryThirdInOne) {
  GameState.statusMode = 1;
  EXPECT_EQ(TitleChanges(16), (std::vector<int>{0, 5, 10, 15}));
  EXPECT_EQ(SjisToUtf8(FormatPlayStatus(0, 0, 0)).substr(0, 4), "FPS[");
  function_keys_testing::ResetStatusDisplay();
  TestPlayFlag = 1;
  EXPECT_EQ(TitleChanges(10), (std::vector<int>{0, 3, 6, 9}));
}

TEST_F(StatusDisplayTest, TestPlayTitleCarriesTheRatesTheMouseAndTheEventTime) {
  TestPlayFlag = 1;
  TileSize = 16;
  GameState.statusMode = 1;
  GameState.frameTimes = {3, 12, 1, 0, 0};
  platform_testing::InjectMouse(320, 240, 0, 0);
  // Drawn frames 17 ms apart: the second is over with the 60th, the rate becomes 60; the 64th frame is a
  // third one and shows it.
  for (int i = 0; i < 64; ++i) {
    UpdateStatusDisplay(1.0f);
    clock_.Advance(17);
  }
  ASSERT_EQ(MainInterpreter.drawnFramesPerSecond, 60);
  const std::string expected = "FPS[描画60(Skip0/5)/内部FPS" + std::to_string(MeasureFrameRate(0)) + "]ｽﾌﾟﾗｲﾄ" +
                               std::to_string(CountImages()) + "枚/ﾏｳｽ X160 Y120 / [Ev処理時間]=12||||||||||";
  EXPECT_EQ(platform_testing::WindowTitle(), expected);
}

TEST_F(StatusDisplayTest, DrawnFramesPerSecond) {
  for (int i = 0; i < 30; ++i) {
    UpdateStatusDisplay(1.0f);
    clock_.Advance(34);
  }
  EXPECT_EQ(MainInterpreter.drawnFramesPerSecond, 0);
  UpdateStatusDisplay(1.0f);  // 1020 ms after the first: 31 frames in that second
  EXPECT_EQ(MainInterpreter.drawnFramesPerSecond, 31);
}

TEST_F(StatusDisplayTest, TheReplayClockIsDrawnOnlyWhileAReplayPlays) {
  auto inkInCorner = [] {
    int ink = 0;
    for (int y = 460; y < 480; ++y)
      for (int x = 530; x < 640; ++x) ink += (platform_testing::ReadBackBufferPixel(x, y) & 0xFF) > 100;
    return ink;
  };
  ClearScreen();
  UpdateStatusDisplay(1.0f);
  EXPECT_EQ(inkInCorner(), 0);
  ReplayPlaying = 1;
  CurrentReplay.frameCounter = 216000 + 3600 + 60;
  UpdateStatusDisplay(1.0f);
  EXPECT_GT(inkInCorner(), 20);
  // Blue-white: the blue channel at least as strong as the red one everywhere.
  for (int y = 460; y < 480; ++y)
    for (int x = 530; x < 640; ++x) {
      const uint32_t p = platform_testing::ReadBackBufferPixel(x, y);
      EXPECT_GE(p & 0xFF, (p >> 16) & 0xFF);
    }
}

}  // namespace

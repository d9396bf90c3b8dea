// The sample game run headless by the player itself: the window title is the game's title once the first
// frame is drawn, and PrintScreen on the title screen writes a PNG of the frame that was on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "data/game_settings.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window_testing.h"
#include "sample/sample_game.h"
#include "sample_walk/sample_walk.h"
#include "support/test_data.h"

namespace {

TEST(ScreenshotRun, TitleAfterTheFirstFrameAndAScreenshotOfTheTitleScreen) {
  testsupport::TempDir game;
  std::string error;
  ASSERT_TRUE(sample::WriteSampleGame(game.path(), &error)) << error;

  sample_walk::Playthrough run;
  run.steps = {sample_walk::TitleShown(""),
               {"screenshot", [n = 0]() mutable { return ++n > 1; }, {KEY_SYSRQ}, ""},
               {"after", [n = 0]() mutable { return ++n > 2; }, {}, ""}};
  std::string titleAfterFirstFrame;
  std::vector<uint32_t> screenAtShot;
  sample_walk::Play(game.path().string(), run, [&] {
    if (run.frame == 0) titleAfterFirstFrame = platform_testing::WindowTitle();
    // The frame of the press, read back before the script moves on: the notice has been drawn over it.
    if (run.step == 1 && screenAtShot.empty() && run.stepFrames == 1) screenAtShot = platform_testing::ReadBackBuffer();
  });
  EXPECT_EQ(run.stoppedAt, "");
  EXPECT_TRUE(run.reports.empty());
  EXPECT_EQ(titleAfterFirstFrame, "『" + SjisToUtf8(GameSettings.title()) + "』 　　TARV RPGエディター <F8:情報変更>");

  std::vector<std::filesystem::path> shots;
  for (const auto& entry : std::filesystem::directory_iterator(game.path()))
    if (entry.path().filename().string().rfind("ScreenShot_", 0) == 0) shots.push_back(entry.path());
  ASSERT_EQ(shots.size(), 1u);
  const std::string name = shots[0].filename().string();
  EXPECT_EQ(name.size(), std::string("ScreenShot_2026_1214_23_59_59.png").size()) << name;

  // Decoded, the file is the frame on the screen: the same pixels wherever the green notice band (rows
  // 192 to 287) did not cover them afterwards.
  ASSERT_EQ(screenAtShot.size(), 640u * 480u);
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(shots[0]);
  ASSERT_EQ(InitializeKit(), 0);
  const int image = CreateImageFromMemory(bytes.data(), bytes.size());
  int w = 0, h = 0;
  const std::vector<uint32_t> decoded = platform_testing::ReadImagePixels(image, &w, &h);
  ShutDownKit();
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  int differing = 0;
  int lit = 0;
  for (int y = 0; y < 480; ++y) {
    if (y >= 192 && y < 288) continue;
    for (int x = 0; x < 640; ++x) {
      const size_t i = static_cast<size_t>(y) * 640 + x;
      differing += (decoded[i] & 0xFFFFFF) != (screenAtShot[i] & 0xFFFFFF);
      lit += (decoded[i] & 0xFFFFFF) != 0;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 1000);  // the title picture, not a black screen
}

}  // namespace

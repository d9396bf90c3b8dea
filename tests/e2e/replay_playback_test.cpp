// A replay of the sample game, in-process and headless: 600 frames are recorded from the title (an arrow
// key tapped now and then, which the title ignores), the game is saved, and a replay of that save is
// started. The player goes back to the title, plays the recorded keys frame by frame, compares the random
// state with the seed the save recorded, and reports the end of the log once.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "graphics/graphic_cache.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "sample/sample_game.h"
#include "save/replay_log.h"
#include "save/save_slots.h"
#include "common/error_report.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "shell/startup.h"
#include "support/test_data.h"

namespace {

constexpr int kRecordedFrames = 600;
constexpr int32_t kReplaySlot = 2;
// The frames after the replay started that the test waits at most for its end.
constexpr int kPlaybackLimit = 2000;

struct ReplayRun {
  int64_t now = 100000;
  int frame = 0;
  bool saved = false, started = false, ended = false;
  int playbackFrames = 0;
  ReplayLog recorded;            // the live log right after the save
  std::vector<uint8_t> played;   // the codes of the log when the replay ended
  int32_t framesPlayed = -1;
  int32_t runFramesRecorded = 0;
};

void Feed(bool up) {
  uint8_t states[256] = {};
  if (up) states[KEY_UP] = 1;
  platform_testing::InjectKeyStates(states);
}

void AfterFrame(ReplayRun& run) {
  ++run.frame;
  if (!run.saved) {
    if (run.frame < kRecordedFrames) {
      Feed(run.frame % 40 >= 30);
      return;
    }
    Feed(false);
    run.saved = SaveSlots.Save(kReplaySlot, true, kDefaultSaveBaseName);
    run.recorded = CurrentReplay;
    run.started = SaveSlots.Load(kReplaySlot, false, true, kDefaultSaveBaseName);
    if (!run.started) GameState.RunState = -1;
    return;
  }
  if (ReplayPlaying) {
    ++run.playbackFrames;
    run.played = CurrentReplay.codes;
    run.framesPlayed = CurrentReplay.frameCounter;
    if (run.playbackFrames > kPlaybackLimit) GameState.RunState = -1;
    return;
  }
  // The replay has ended and the title starts again.
  run.ended = true;
  GameState.RunState = -1;
}

TEST(ReplayPlayback, SixHundredFramesRecordedSavedAndPlayedBack) {
  testsupport::TempDir game;
  std::string error;
  ASSERT_TRUE(sample::WriteSampleGame(game.path(), &error)) << error;
  {
    // Every fourth frame drawn: the replay does not depend on drawing, and the run is quicker.
    const std::vector<unsigned char> ini = testsupport::ReadFileBytes(game.path() / "Game.ini");
    std::string text(ini.begin(), ini.end());
    const size_t at = text.find("FrameSkip=0");
    ASSERT_NE(at, std::string::npos);
    text[at + 10] = '5';
    game.Write("Game.ini", text);
  }
  ReplayRun run;
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  platform_testing::TakeMessageBoxes();
  platform_testing::ClearInjectedInput();
  input_testing::ForgetEdgeMemory();
  NextRandom(2, 31337);
  platform_testing::SetClock([&run] { return run.now; }, [&run](int ms) {
    run.now += ms;
    AfterFrame(run);
  });
  const int exitCode = WinMain("", game.path().string());
  // The map, the hero and the graphic cache outlive a run; the next game in this process must not look
  // for this one's files.
  CurrentMap = MapState();
  Hero = HeroCharacter();
  FreeAllGraphics();
  platform_testing::SetClock({}, {});
  platform_testing::ClearInjectedInput();
  const auto reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);

  EXPECT_EQ(exitCode, 0);
  ASSERT_TRUE(run.saved);
  ASSERT_TRUE(run.started);
  EXPECT_TRUE(run.ended) << "the replay did not end within " << kPlaybackLimit << " frames";

  // The recorded log: the initial seed, runs of at most 240 frames, and the save's comparison seed last,
  // far enough in to be compared.
  const std::vector<uint8_t>& codes = run.recorded.codes;
  ASSERT_GE(codes.size(), 12u);
  EXPECT_EQ(codes.front(), 250);
  EXPECT_EQ(codes.back(), 251);
  int32_t recordedFrames = 0;
  for (size_t i = 1; i + 1 < codes.size(); ++i) {
    ASSERT_GE(codes[i], 1);
    ASSERT_LE(codes[i], 240);
    recordedFrames += codes[i];
  }
  EXPECT_GE(recordedFrames, kRecordedFrames);

  // Every run was played, frame for frame, and the end was reported once; the seeds matched.
  ASSERT_EQ(run.played.size(), codes.size());
  for (size_t i = 1; i + 1 < codes.size(); ++i) EXPECT_EQ(run.played[i], 0) << i;
  EXPECT_EQ(run.framesPlayed, recordedFrames);
  // リプレイデータが終了しました
  const std::string ended =
      "\x83\x8A\x83v\x83\x8C\x83" "C\x83" "f\x81[\x83^\x82\xAA\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
  int endReports = 0;
  for (const auto& report : reports) {
    if (report[0] == ended)
      ++endReports;
    else
      ADD_FAILURE() << "reported: " << report[0] << " / " << report[1] << " / " << report[2];
  }
  EXPECT_EQ(endReports, 1);
}

}  // namespace

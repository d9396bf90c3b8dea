// Replays of the sample game, in-process and headless. First 600 frames are recorded from the title (an
// arrow key tapped now and then, which the title ignores), the game is saved, and a replay of that save is
// started. The player goes back to the title, plays the recorded keys frame by frame, compares the random
// state with the seed the save recorded, and reports the end of the log once. Then the whole sample walk is
// recorded up to the elder's save, and the load command's replay operation plays it back: every frame of
// the replay must match the frame of the play with the same number of key frames behind it.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/graphic_cache.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "interpreter/system_state.h"
#include "sample/sample_game.h"
#include "sample_walk/sample_walk.h"
#include "writers/event_command_writer.h"
#include "save/replay_log.h"
#include "save/save_messages.h"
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

// Every fourth frame drawn: a replay does not depend on drawing, and the run is quicker.
void DrawEveryFourthFrame(const testsupport::TempDir& game) {
  const std::vector<unsigned char> ini = testsupport::ReadFileBytes(game.path() / "Game.ini");
  std::string text(ini.begin(), ini.end());
  const size_t at = text.find("FrameSkip=0");
  ASSERT_NE(at, std::string::npos);
  text[at + 10] = '5';
  game.Write("Game.ini", text);
}

TEST(ReplayPlayback, SixHundredFramesRecordedSavedAndPlayedBack) {
  testsupport::TempDir game;
  std::string error;
  ASSERT_TRUE(sample::WriteSampleGame(game.path(), &error)) << error;
  DrawEveryFourthFrame(game);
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
  int endReports = 0;
  for (const auto& report : reports) {
    if (report[0] == kReplayEnded)
      ++endReports;
    else
      ADD_FAILURE() << "reported: " << report[0] << " / " << report[1] << " / " << report[2];
  }
  EXPECT_EQ(endReports, 1);
}

// What the replay must reproduce frame by frame.
struct FrameState {
  int32_t map = -1;
  std::array<int32_t, 4> hero{};  // cell x, y (half tiles), pixel x, y (quarter pixels)
  std::vector<std::array<int32_t, 4>> events;
  uint32_t random = 0;
  std::vector<int32_t> variables;  // the first normal variables
  bool operator==(const FrameState&) const = default;
};

FrameState StateNow() {
  FrameState state;
  state.map = CurrentMap.mapId;
  state.hero = {Hero.x, Hero.y, Hero.pixelX, Hero.pixelY};
  for (const EventCharacter& e : CurrentMap.events) state.events.push_back({e.x, e.y, e.pixelX, e.pixelY});
  state.random = RandomState;
  for (int32_t i = 0; i < 12; ++i) state.variables.push_back(Variables.GetInt(2000000 + i));
  return state;
}

std::string Describe(const FrameState& s) {
  std::ostringstream out;
  out << "map " << s.map << ", hero " << s.hero[0] << "," << s.hero[1] << " (" << s.hero[2] << "," << s.hero[3]
      << "), random " << s.random << ", events";
  for (const auto& e : s.events) out << " " << e[0] << "," << e[1] << "(" << e[2] << "," << e[3] << ")";
  out << ", variables";
  for (int32_t v : s.variables) out << " " << v;
  return out.str();
}

// The key frames behind the current frame since the title start: recorded (the runs of the log and the
// pending run) or played.
int32_t KeyFrames() {
  if (ReplayPlaying) return CurrentReplay.frameCounter;
  int32_t frames = CurrentReplay.runCount;
  for (uint8_t code : CurrentReplay.codes)
    if (code >= 1 && code <= ReplayLog::kMaxRun) frames += code;
  return frames;
}

TEST(ReplayPlayback, TheSampleWalkPlaysBackFrameByFrame) {
  testsupport::TempDir game;
  std::string error;
  ASSERT_TRUE(sample::WriteSampleGame(game.path(), &error)) << error;
  DrawEveryFourthFrame(game);

  sample_walk::Playthrough run;
  run.keepScreens = false;
  run.saveFile = (game.path() / "Save" / "SaveData01.sav").string();
  run.steps = sample_walk::WalkToTheHouse(run);
  const std::vector<sample_walk::Step> save = sample_walk::ElderSaves(run);
  run.steps.insert(run.steps.end(), save.begin(), save.end());
  bool replayBegan = false;
  run.steps.push_back({"start the replay",
                       [] {
                         // The load command's replay operation, run by the main interpreter in the next frame.
                         const EventCommand replay = MakeEventCommand(0, {220, 2, sample::layout::kSaveSlot});
                         MainInterpreter.interpreter.Start(std::vector<EventCommand>{replay}, 0, -1);
                         return true;
                       },
                       {}, ""});
  run.steps.push_back({"the replay plays to its end", [&] { return replayBegan && !ReplayPlaying; }, {}, "",
                       10 * sample_walk::kStepFrameLimit});

  // The play and the replay, by the key frames behind each frame; the key frames of the save's log.
  std::map<int32_t, FrameState> played, replayed;
  int32_t savedFrames = -1;
  sample_walk::Play(game.path().string(), run, [&] {
    if (ReplayPlaying) replayBegan = true;
    if (GameState.RunState != 1) return;
    const int32_t frames = KeyFrames();
    if (ReplayPlaying) {
      replayed[frames] = StateNow();
    } else if (!replayBegan) {
      played[frames] = StateNow();
      // The save's comparison seed ends the log the replay plays.
      if (savedFrames < 0 && !CurrentReplay.codes.empty() && CurrentReplay.codes.back() == ReplayLog::kComparisonSeedCode)
        savedFrames = frames;
    }
  });
  CurrentMap = MapState();
  Hero = HeroCharacter();
  FreeAllGraphics();

  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.stoppedAt, "") << "the script ran out of frames";
  ASSERT_TRUE(run.saveFileWritten);
  ASSERT_TRUE(replayBegan);
  ASSERT_GT(savedFrames, 600);
  // Only the end of the log is reported: no comparison seed differed.
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.reports[0][0], kReplayEnded);
  EXPECT_TRUE(run.boxes.empty());

  size_t compared = 0;
  for (const auto& [frames, state] : played) {
    if (frames < 1 || frames > savedFrames) continue;
    const auto again = replayed.find(frames);
    ASSERT_NE(again, replayed.end()) << "the replay has no frame after " << frames << " key frames";
    ASSERT_TRUE(again->second == state) << "after " << frames << " key frames\n  played:   " << Describe(state)
                                        << "\n  replayed: " << Describe(again->second);
    ++compared;
  }
  EXPECT_GT(compared, 600u);
  // The replay went as far as the save, in the house before the elder.
  ASSERT_TRUE(replayed.count(savedFrames));
  EXPECT_EQ(replayed[savedFrames].map, sample::layout::kHouseMap);
}

}  // namespace

// A game that plays a hundred sound effects, run by the whole player in a child process of its own, headless,
// once on SDL's dummy driver and once on each audio driver that cannot open: the failing device is asked for
// once and reported once, and the frames and the sound bookkeeping are those of the dummy run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/map_file.h"
#include "platform/sound.h"
#include "platform/testing.h"
#include "sample/audio.h"
#include "shell/startup.h"
#include "sound/sound_backend.h"
#include "sound/sound_manager.h"
#include "support/child_process.h"
#include "support/minimal_game.h"
#include "support/stderr_capture.h"
#include "support/test_data.h"
#include "writers/database_writer.h"
#include "writers/event_command_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/map_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEffects = 100;
// The wait (one per frame) at which the run is looked at and ended; the effects are over well before.
constexpr int kLastWait = 320;
constexpr char kReport[] = "no audio device (";

EventCommand Line(int indent, std::vector<int32_t> operands) { return MakeEventCommand(indent, std::move(operands)); }

// A game whose start map holds a parallel event: it starts a looped background sound (BGS 0), then plays
// effect 0 a hundred times, one every other frame, and waits.
void WriteGame(const fs::path& root) {
  GameSettingsRecord settings;
  settings.title() = "Effects";
  settings.framesPerSecond() = 60;
  ASSERT_TRUE(WriteGameDat(root / "Game.dat", settings));
  Database system = MinimalSystemDatabase();
  system.types[2] = MakeDbType({2000, 1000, 1001, 1002}, {{{0, 0, 0}, {"BGS\\hum.wav"}}});
  system.types[3] = MakeDbType({2000, 1000, 1001, 1002}, {{{0, 0, 0}, {"SE\\tick.wav"}}});
  AddBlankDefinitions(system);
  testsupport::WriteMinimalDataFolder(root, system);
  const auto write = [&](const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  const std::vector<int16_t> tick(sample::kEffectRate / 100, 8000);  // 10 ms
  write(root / "Data" / "SE" / "tick.wav", sample::WavFile(tick, sample::kEffectRate));
  write(root / "Data" / "BGS" / "hum.wav", sample::WavFile(sample::ChimeSound(), sample::kEffectRate));

  MapData map;
  map.AllocateLayers(true, 0, 0);
  MapEvent player(1);
  player.x = 1;
  player.y = 1;
  EventPage& page = player.pages[0];
  page.conditions.triggerKind = 2;  // parallel
  page.commands = {
      Line(0, {140, (1 << 4) | (0 << 8), 0}),  // BGS 0
      Line(0, {179, kEffects}),                // a hundred times:
      Line(1, {140, (2 << 4) | (0 << 8), 0}),  //   effect 0
      Line(1, {180, 1}),                       //   a frame's wait
      Line(0, {498}),
      Line(0, {180, 100000}),
  };
  page.commandCount = static_cast<int32_t>(page.commands.size());
  player.pageCount = 1;
  map.events.push_back(player);
  ASSERT_TRUE(WriteMapFile(root / "Data" / "MapData" / "Map000.mps", map));
  std::ofstream(root / "Game.ini", std::ios::binary) << "Start=0";
}

// The real sound layer, counting the plays the sound manager asks for.
class CountingBackend : public SoundBackend {
 public:
  int PlaySoundHandle(int handle, int playType, int fromTop) override {
    ++plays;
    if (SoundBackend::PlaySoundHandle(handle, playType, fromTop) != 0) ++failedPlays;
    return 0;
  }
  int plays = 0;
  int failedPlays = 0;
};

struct PlayedRun {
  std::vector<std::string> frames;  // what each frame left, one line per wait of the frame loop
  std::string end;                  // the sounds after the last frame
  int probes = -1;
  int reportsOnStderr = -1;
  int reportsInLog = -1;
  bool deviceOpened = false;
  int exitCode = -1;
};

// Plays the game as a test play with SDL_AUDIODRIVER set to `driver`, in a child process.
PlayedRun PlayWithDriver(const char* driver) {
  testsupport::TempDir game;
  WriteGame(game.path());
  const fs::path results = game.path() / "results.txt";
  testsupport::ChildProcess child([&](testsupport::ChildProcess&) -> int {
    setenv("SDL_AUDIODRIVER", driver, 1);
    static CountingBackend backend;
    SetSoundBackend(&backend);
    std::ofstream out(results, std::ios::binary);
    static int64_t now;
    static int waits;
    now = 5000;
    waits = 0;
    bool deviceOpened = false;
    platform_testing::SetClock([] { return now; }, [&](int ms) {
      now += ms;
      ++waits;
      const int se = Sounds.CachedHandle(2, 0);
      const int bgs = Sounds.CachedHandle(1, 0);
      out << "wait " << waits << " at " << now << " plays " << backend.plays << " failed " << backend.failedPlays
          << " loaded " << Sounds.CountLoadedSounds() << " queued " << Sounds.seQueueHandles.size() << " sounds "
          << sound_testing::CountSounds() << " bgs " << (bgs > 0 ? IsSoundPlaying(bgs) : -1) << " "
          << GetSoundLength(bgs) << " se " << GetSoundLength(se) << " " << GetSoundFrequency(se) << "\n";
      if (waits != kLastWait) return;
      // The sounds run their course in real time: the effect ends, the looped sound goes on and moves.
      deviceOpened = sound_testing::DeviceOpen();
      out << "end";
      out << " effect ended " << testsupport::WaitUntil([&] { return !IsSoundPlaying(se); });
      out << " bgs moved " << testsupport::WaitUntil([&] { return GetSoundPosition(bgs) > 0; });
      out << " bgs playing " << IsSoundPlaying(bgs) << " rate " << GetSoundOutputRate() << "\n";
      GameState.RunState = -1;
    });
    testsupport::StderrCapture errors;
    const int code = WinMain("Test_Of_Main", game.path().string());
    const std::string printed = errors.Take();
    std::fputs(printed.c_str(), stderr);
    const std::vector<unsigned char> log = testsupport::ReadFileBytes(game.path() / "Log.txt");
    out << "probes " << sound_testing::CountDeviceProbes() << "\n";
    out << "stderr " << testsupport::CountOf(printed, std::string("tarv-player: ") + kReport) << "\n";
    out << "log " << testsupport::CountOf(std::string(log.begin(), log.end()), kReport) << "\n";
    out << "device " << deviceOpened << "\n";
    out.close();
    return code;
  });
  PlayedRun run;
  run.exitCode = child.AwaitExit(std::chrono::seconds(300));
  std::ifstream in(results, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "wait") run.frames.push_back(line);
    else if (key == "end") run.end = line;
    else if (key == "probes") fields >> run.probes;
    else if (key == "stderr") fields >> run.reportsOnStderr;
    else if (key == "log") fields >> run.reportsInLog;
    else if (key == "device") fields >> run.deviceOpened;
  }
  return run;
}

TEST(AudioDeviceThatCannotOpen, IsAskedForOnceAndTheGameRunsAsOnTheDummyDriver) {
  const PlayedRun dummy = PlayWithDriver("dummy");
  ASSERT_EQ(dummy.exitCode, 0);
  ASSERT_EQ(dummy.frames.size(), static_cast<size_t>(kLastWait));
  EXPECT_TRUE(dummy.deviceOpened);
  EXPECT_EQ(dummy.probes, 1);
  EXPECT_EQ(dummy.reportsOnStderr, 0);
  EXPECT_EQ(dummy.reportsInLog, 0);
  // Every effect was played, with its handle and the looped sound loaded once.
  EXPECT_NE(dummy.frames.back().find(" plays 101 failed 0 loaded 2 "), std::string::npos) << dummy.frames.back();
  EXPECT_EQ(dummy.end, "end effect ended 1 bgs moved 1 bgs playing 1 rate 44100");

  for (const char* driver : {"nonexistent", ""}) {
    SCOPED_TRACE(std::string("SDL_AUDIODRIVER=\"") + driver + "\"");
    const PlayedRun failing = PlayWithDriver(driver);
    ASSERT_EQ(failing.exitCode, 0);
    // The empty value tries every driver; where a sound card answers, there is nothing to give up.
    const int reports = failing.deviceOpened ? 0 : 1;
    EXPECT_EQ(failing.probes, 1);
    EXPECT_EQ(failing.reportsOnStderr, reports);
    EXPECT_EQ(failing.reportsInLog, reports);
    EXPECT_EQ(failing.end, dummy.end);
    ASSERT_EQ(failing.frames.size(), dummy.frames.size());
    for (size_t i = 0; i < dummy.frames.size(); ++i) ASSERT_EQ(failing.frames[i], dummy.frames[i]);
  }
}

}  // namespace

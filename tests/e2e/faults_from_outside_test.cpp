// Faults from outside that must not stop a game, each run by the whole player in a child process of its
// own, headless: hostile MIDI files as the music, faded in frame by frame, followed by an effect, a change
// of music and the end of the game; a quit while the sound font loads; and a player killed while it saves,
// followed by a start.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "platform/files.h"
#include "platform/idle_time.h"
#include "platform/sound.h"
#include "platform/testing.h"
#include "sample/audio.h"
#include "save/save_test_support.h"
#include "shell/startup.h"
#include "sound/midi_player.h"
#include "sound/sound_manager.h"
#include "support/child_process.h"
#include "support/minimal_game.h"
#include "support/stderr_capture.h"
#include "support/test_data.h"
#include "writers/database_writer.h"
#include "writers/game_dat_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

const std::vector<std::string> kSmallSoundFonts = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                                                   "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                                   "/usr/share/sounds/sf2/default-GM.sf2"};

struct SoundFile {
  std::string name;  // below the data folder
  Bytes bytes;
};

// A game that starts without a message: one map of plain ground, and the BGM (system-database type 1) and
// SE (type 3) records of the given files, at their own volume and speed.
void WriteGame(const testsupport::TempDir& game, const std::vector<SoundFile>& bgm, const std::vector<SoundFile>& se) {
  GameSettingsRecord settings;
  settings.title() = "Faults";
  settings.framesPerSecond() = 60;
  ASSERT_TRUE(WriteGameDat(game.path() / "Game.dat", settings));
  Database system = MinimalSystemDatabase();
  auto records = [&](const std::vector<SoundFile>& files) {
    std::vector<DbRow> out;
    for (const SoundFile& file : files) {
      out.push_back({{0, 0, 0}, {file.name}});
      std::string host = "Data/" + file.name;
      std::replace(host.begin(), host.end(), '\\', '/');
      game.Write(host, std::vector<unsigned char>(file.bytes.begin(), file.bytes.end()));
    }
    return out;
  };
  system.types[1] = MakeDbType({2000, 1000, 1001, 1002}, records(bgm));
  system.types[3] = MakeDbType({2000, 1000, 1001, 1002}, records(se));
  AddBlankDefinitions(system);
  testsupport::WriteMinimalDataFolder(game.path(), system);
  game.Write("Game.ini", "Start=0");
}

// The frame loop's waits run `step` with their count and take no time. The loop then never sleeps, so a
// step that lets the sound-font worker take its steps says so (LetTheWorkerRun).
void OnEveryWait(std::function<void(int)> step) {
  static int64_t now;
  static int waits;
  static std::function<void(int)> onWait;
  now = 5000;
  waits = 0;
  onWait = std::move(step);
  platform_testing::SetClock([] { return now; }, [](int ms) {
    now += ms;
    onWait(++waits);
  });
}

// Lets the sound-font worker run until `done`, at most `limit`; true when it came true.
bool LetTheWorkerRun(const std::function<bool()>& done, std::chrono::seconds limit) {
  BeginFrameSleep();
  const auto end = Clock::now() + limit;
  bool result = false;
  while (!(result = done()) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EndFrameSleep();
  return result;
}

bool SynthesizerInstalled() {
  MidiLoadLibrary();
  return midi_testing::LibraryLoaded();
}

// --- hostile music ---

Bytes Cut(const Bytes& file, size_t percent) {
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * percent / 100));
}

// The crowded song: one track, 96 ticks a quarter at `microsecondsPerQuarter`, `notes` notes one tick
// apart, each let go at once (eight bytes a note).
Bytes CrowdedSong(int notes, uint32_t microsecondsPerQuarter) {
  Bytes body = {0, 0xFF, 0x51, 3, static_cast<uint8_t>(microsecondsPerQuarter >> 16),
                static_cast<uint8_t>(microsecondsPerQuarter >> 8), static_cast<uint8_t>(microsecondsPerQuarter)};
  for (int i = 0; i < notes; ++i) {
    const uint8_t key = static_cast<uint8_t>(36 + i % 60);
    body.insert(body.end(), {0x01, 0x90, key, 100, 0x00, 0x80, key, 0});
  }
  body.insert(body.end(), {0x01, 0xFF, 0x2F, 0});
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(body.size() >> shift));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

constexpr int kChildNoSoundFont = 77;
constexpr int kChildMusicWorkedTooHard = 78;
constexpr int kChildCrowdedSongSilent = 79;
// The frames the game fades the music in, writing its volume in every one.
constexpr int kFadeFrames = 120;

TEST(HostileMusic, ASongThatCannotPlayNeverStopsTheGame) {
  if (!SynthesizerInstalled()) GTEST_SKIP() << "the MIDI synthesizer library is not installed";
  const Bytes tune = sample::VillageTune();
  // "MThd", 6, format 0, one track, 480 ticks; a track of a tempo and its end at tick 0 (33 bytes).
  const Bytes noLength = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 11,
                          0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0};
  const Bytes headerOnly(noLength.begin(), noLength.begin() + 14);
  // A note that never ends in a track without its end.
  const Bytes noEnd = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 8,
                       0, 0xC0, 0, 0, 0x90, 60, 100, 0};
  const struct {
    const char* name;
    Bytes song;
    bool crowdedAndPlays = false;  // the synthesizer must be sent the events it can take
  } cases[] = {
      {"33-byte song", noLength}, {"header only", headerOnly}, {"no end of track", noEnd},
      {"tune cut at 5%", Cut(tune, 5)}, {"tune cut at 50%", Cut(tune, 50)}, {"tune cut at 95%", Cut(tune, 95)},
      // 2,000 notes one tick apart at 1 us a quarter note (16 KB, under a millisecond), and ten times as
      // many; and 20,000 notes in 31 ms, which is long enough to play.
      {"2,000 notes in 0.02 ms", CrowdedSong(2000, 1)},
      {"20,000 notes in 0.2 ms", CrowdedSong(20000, 1)},
      {"20,000 notes in 31 ms", CrowdedSong(20000, 150), true},
  };
  ASSERT_EQ(noLength.size(), 33u);
  ASSERT_EQ(cases[6].song.size() / 1000, 16u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir game;
    WriteGame(game, {{"BGM\\hostile.mid", c.song}, {"BGM\\tune.mid", tune}},
              {{"SE\\chime.wav", sample::WavFile(sample::ChimeSound(), sample::kEffectRate)}});
    testsupport::ChildProcess child([&](testsupport::ChildProcess& self) -> int {
      midi_testing::SetSoundFontCandidates(kSmallSoundFonts);
      sound_testing::UseDeviceOutput();  // the audio thread renders the music
      OnEveryWait([&](int wait) {
        if (wait == 1) {
          // The sound font loads after the first frame. The song is asked for once it is loaded, and the
          // worker gets it ready (it plays on the synthesizer, or was refused at once).
          if (!LetTheWorkerRun([] { return MidiSynthReady(); }, std::chrono::seconds(300))) {
            self.Signal('n');
            _exit(kChildNoSoundFont);
          }
          // Faded in: every frame of the fade sets the music's volume.
          Sounds.PlayChannel(0, 0, kFadeFrames, 0);
          LetTheWorkerRun([] { return sound_testing::WaitForMidiSoundFont(0); }, std::chrono::seconds(300));
          std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the audio thread renders it
          self.Signal('p');
          sound_testing::TakeMidiWork();
        }
        // The frames of the fade take a moment each, so that the audio thread renders between them.
        if (wait <= kFadeFrames) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (wait == kFadeFrames) Sounds.PlayChannel(2, 0, 0, 0);  // an effect
        if (wait == kFadeFrames + 2) Sounds.PlayChannel(0, 1, 0, 0);  // another piece
        if (wait == kFadeFrames + 4) {
          GameState.RunState = -1;  // the end of the game
          self.Signal('f');
        }
      });
      const int code = WinMain("", game.path().string());
      self.Signal('e');
      // However crowded the song, the audio thread never did more for it at once than the sequencer's
      // bound lets it.
      const sound_testing::MidiWork work = sound_testing::TakeMidiWork();
      if (work.mostInOneRender > kMidiEventBurst + 4 * kMidiEventsPerStep) return kChildMusicWorkedTooHard;
      if (c.crowdedAndPlays && work.eventsSent < kMidiEventBurst) return kChildCrowdedSongSilent;
      return code;
    });
    const char got = child.AwaitSignal(std::chrono::seconds(600));
    if (got == 'n') GTEST_SKIP() << "no General MIDI sound font loads";
    ASSERT_EQ(got, 'p') << "the song was never asked for";
    // A second is plenty for the frames, and as much for the player's end (it closes the audio device and
    // writes its settings file through to the disk); the bounds are there to end a game that stopped for
    // good (one that waited on the audio thread in every frame of the fade takes minutes), and hold on a
    // machine busy with three or four times as much as it has cores, where the frames and the end took
    // up to 2.5 s in all.
    EXPECT_EQ(child.AwaitSignal(std::chrono::seconds(30)), 'f') << "the fade, the effect and the change of music did not follow";
    EXPECT_EQ(child.AwaitSignal(std::chrono::seconds(30)), 'e') << "the player did not end";
    const int code = child.AwaitExit(std::chrono::seconds(10));
    EXPECT_NE(code, kChildMusicWorkedTooHard) << "the audio thread did more for the music in one go than its bound";
    EXPECT_NE(code, kChildCrowdedSongSilent) << "the crowded song that can play did not";
    EXPECT_EQ(code, 0);
  }
}

// --- a quit while the sound font loads ---

TEST(QuitWhileTheSoundFontLoads, ThePlayerEndsAtOnceAndTheSynthesizerPrintsNothing) {
  if (!SynthesizerInstalled()) GTEST_SKIP() << "the MIDI synthesizer library is not installed";
  const struct {
    const char* name;
    std::function<void()> quit;
  } cases[] = {
      {"closing the window", [] {
         SDL_Event quit{};
         quit.type = SDL_QUIT;
         SDL_PushEvent(&quit);
       }},
      {"the end command", [] { GameState.RunState = -1; }},
      {"SIGTERM", [] { raise(SIGTERM); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir game;
    WriteGame(game, {{"BGM\\tune.mid", sample::VillageTune()}}, {});
    testsupport::ChildProcess child([&](testsupport::ChildProcess& self) -> int {
      midi_testing::SetSoundFontCandidates(kSmallSoundFonts);
      // The worker is held inside its first read of the sound font for up to ten seconds, as it can be
      // inside the library, where a close cannot reach it.
      std::atomic<bool> reading{false}, released{false};
      sound_testing::SetSoundFontReadHook([&] {
        if (reading.exchange(true)) return;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!released && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
      OnEveryWait([&](int wait) {
        if (wait != 1) return;
        if (!LetTheWorkerRun([&] { return reading || MidiSynthReady(); }, std::chrono::seconds(300)) || !reading) {
          self.Signal('n');  // the library reads the sound font without our callbacks
          _exit(0);
        }
        self.Signal('q');
        c.quit();
      });
      testsupport::StderrCapture errors;
      const int code = WinMain("", game.path().string());
      self.Signal('e');
      released = true;
      const bool workersEnded = sound_testing::WaitForMidiLoadWorkers(60000);
      const std::string printed = errors.Take();
      std::fputs(printed.c_str(), stderr);
      if (printed.find("fluidsynth") != std::string::npos) return 3;
      return workersEnded ? code : 4;
    });
    const char first = child.AwaitSignal(std::chrono::seconds(600));
    if (first == 'n') GTEST_SKIP() << "the sound font is read without the player's callbacks";
    ASSERT_EQ(first, 'q');
    // The worker stays held for ten seconds; the player does not wait for it.
    EXPECT_EQ(child.AwaitSignal(std::chrono::seconds(2)), 'e') << "the player waited for the sound font";
    EXPECT_EQ(child.AwaitExit(std::chrono::seconds(60)), 0) << "3: the synthesizer printed; 4: its worker never ended";
  }
}

// --- a player killed while it saves ---

class KilledSaver : public savetest::TinyGameTest {};

TEST_F(KilledSaver, TheNextStartLeavesNoTemporaryFileBehind) {
  WriteGame(game, {}, {});
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(1, true, kDefaultSaveBaseName));
  const fs::path saveFolder = game.path() / "Save";
  // The saver is killed in the middle of writing the save: past a few bytes a write of the file raises
  // SIGXFSZ, which it answers with SIGKILL.
  testsupport::ChildProcess saver([](testsupport::ChildProcess&) -> int {
    signal(SIGXFSZ, [](int) { raise(SIGKILL); });
    const rlimit small{64, 64};
    setrlimit(RLIMIT_FSIZE, &small);
    Variables.SetInt(2000000, 2);
    SaveSlots.Save(1, true, kDefaultSaveBaseName);
    return 0;
  });
  EXPECT_EQ(saver.AwaitExit(std::chrono::seconds(60)), -1) << "the saver was not killed";
  ASSERT_TRUE(fs::exists(saveFolder / "SaveData01.sav.tarv-tmp"));
  // What earlier players left, named with their process and a counter.
  game.Write("Save/SaveData02.sav.tarv-tmp-4242-7", "old");
  game.Write("Game.ini.tarv-tmp-4242-8", "old");

  testsupport::ChildProcess start([&](testsupport::ChildProcess&) -> int {
    midi_testing::SetSoundFontCandidates(kSmallSoundFonts);
    OnEveryWait([](int wait) {
      if (wait == 3) GameState.RunState = -1;
    });
    return WinMain("", game.path().string());
  });
  ASSERT_EQ(start.AwaitExit(std::chrono::seconds(300)), 0);
  for (const fs::path& folder : {game.path(), saveFolder}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().find(".tarv-tmp"), std::string::npos) << entry.path();
    }
  }
  SaveSlotManager reader;
  EXPECT_TRUE(reader.Load(1, false, false, kDefaultSaveBaseName));
}

}  // namespace

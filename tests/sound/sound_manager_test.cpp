// The sound manager against a recording stand-in for the sound layer and the MIDI player: fades at 60 and
// 30 frames per second, cross-fade steps, the SE queue, the SEandBGM gate, MIDI detection, tempo and
// volume steps, the caches and the faults mended on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "common/sjis.h"
#include "core/globals.h"
#include "data/database.h"
#include "core/current_music.h"
#include "platform/files.h"
#include "midi_bytes.h"
#include "platform/audio_test_support.h"
#include "platform/sound.h"
#include "sound/midi_player.h"
#include "support/recording_sound_backend.h"
#include "sound/sound_manager.h"
#include "support/test_data.h"
#include "writers/database_writer.h"

using sound_test::RecordingBackend;
using Calls = std::vector<std::string>;

namespace {

struct SoundRecord {
  std::string file;   // below the data folder, with backslashes; written to disk unless `missing`
  int volume = 0;     // content 1
  int speed = 0;      // content 2
  int extra = 0;      // content 3: the loop start (BGM, BGS) or the release flag (SE)
  bool missing = false;
};

class SoundManagerTest : public ::testing::Test {
 protected:
  RecordingBackend rec;
  testsupport::TempDir dir;
  std::string savedRoot;
  std::string savedDataFolder;

  void SetUp() override {
    SetSoundBackend(&rec);
    savedRoot = GetGameRoot();
    SetGameRoot(dir.path().string());
    savedDataFolder = DataFolder;
    DataFolder = "Data\\";
    Reset();
    error_report_testing::SetRecording(true);
  }
  // A fresh manager, database and stand-in, for each case of a table.
  void Reset() {
    rec.calls.clear();
    rec.playing.clear();
    rec.alive.clear();
    rec.nextHandle = 101;
    error_report_testing::TakeReports();
    TicksPerFrame = 1;
    SEandBGMSetting = 3;
    CurrentMusic.bgmNumber = -1;
    CurrentMusic.bgsNumber = -1;
    SystemDb = Database();
    SystemDb.types.resize(4);
    for (int type = 1; type <= 3; ++type) {
      SystemDb.types[static_cast<size_t>(type)].contentCodes = {2000, 1000, 1001, 1002};
      SystemDb.types[static_cast<size_t>(type)].ResizeRecords(0);
    }
    Sounds = SoundManager();
  }
  void TearDown() override {
    error_report_testing::SetRecording(false);
    Sounds = SoundManager();
    SystemDb = Database();
    CurrentMusic.bgmNumber = -1;
    CurrentMusic.bgsNumber = -1;
    TicksPerFrame = 1;
    SEandBGMSetting = 3;
    DataFolder = savedDataFolder;
    SetGameRoot(savedRoot);
    SetSoundBackend(nullptr);
  }

  // Fills system-database type `type` (1 BGM, 2 BGS, 3 SE) and writes the files.
  void Define(int type, const std::vector<SoundRecord>& records) {
    auto& t = SystemDb.types[static_cast<size_t>(type)];
    std::vector<DbRow> rows;
    for (const SoundRecord& r : records) {
      rows.push_back({{r.volume, r.speed, r.extra}, {r.file}});
      if (!r.file.empty() && !r.missing) {
        std::string host = "Data/" + r.file;
        std::replace(host.begin(), host.end(), '\\', '/');
        dir.Write(host, "bytes of " + r.file);
      }
    }
    SetDbRows(t, rows);
  }

  void Update(int times = 1) {
    for (int i = 0; i < times; ++i) Sounds.Update();
  }
  // One update; the calls it made.
  Calls Step() {
    rec.Take();
    Sounds.Update();
    return rec.Take();
  }
  // Only the calls that start with `prefix`.
  static Calls Only(const Calls& calls, const std::string& prefix) {
    Calls out;
    for (const auto& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
  // Starts BGM `number` with no fade and lets the fade finish.
  void SettleBgm(int number) {
    Sounds.PlayChannel(0, number, 0, 0);
    Update(2);
    rec.Take();
  }
};

std::string Volume(int v, int h) { return "SetSoundVolume(" + std::to_string(v) + ",h" + std::to_string(h) + ")"; }

// --- fades ---

struct FadeCase {
  int ticksPerFrame;
  int fade;
  int volume;
  std::vector<int> steps;  // the new sound's volume at each update until the fade is over
};

TEST_F(SoundManagerTest, BgmFadesInOverFadePlusOneTicks) {
  const FadeCase cases[] = {
      {1, 5, 80, {0, 13, 26, 40, 53, 66, 80}},
      // 30 frames per second: counter 21, 19, ..., 1, then 0: twelve updates.
      {2, 20, 0, {0, 9, 19, 28, 38, 47, 57, 66, 76, 85, 95, 100}},
      {1, 0, 100, {0, 100}},
      {2, 0, 50, {0, 50}},
      // A negative fade counts as none (it would leave the music silent).
      {1, -5, 100, {0, 100}},
  };
  for (const FadeCase& c : cases) {
    Reset();
    TicksPerFrame = c.ticksPerFrame;
    Define(1, {{"BGM\\a.ogg", c.volume, 0, 1500}});
    Sounds.PlayChannel(0, 0, c.fade, 0);
    EXPECT_EQ(rec.Take(), (Calls{"SetSoundLoadMode(2)", "CreateSoundFromMemory(18,-1)=h101", "SetSoundLoopStart(1500,h101)",
                                 "SetSoundFrequency(-1,h101)", "PlaySoundHandle(h101,3,1)", "SetSoundVolume(0,h101)"}));
    EXPECT_EQ(CurrentMusic.bgmNumber, 0);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(Step(), Calls{Volume(c.steps[i], 101)}) << "fade " << c.fade << " update " << i;
    }
    EXPECT_EQ(Sounds.bgmFadeCounter, -1);
    EXPECT_EQ(Step(), Calls{});
  }
}

TEST_F(SoundManagerTest, CrossFadeStepsBothVolumesAndReleasesTheOldSound) {
  Define(1, {{"BGM\\a.ogg", 0, 0, 0}, {"BGM\\b.ogg", 50, 150, 250}});
  SettleBgm(0);
  Sounds.PlayChannel(0, 1, 3, 0);
  EXPECT_EQ(rec.Take(), (Calls{"SetSoundLoadMode(2)", "CreateSoundFromMemory(18,-1)=h102", "SetSoundLoopStart(250,h102)",
                               "SetSoundFrequency(66150,h102)", "PlaySoundHandle(h102,3,1)", "SetSoundVolume(0,h102)"}));
  EXPECT_EQ(Step(), (Calls{Volume(100, 101), Volume(0, 102)}));
  EXPECT_EQ(Step(), (Calls{Volume(75, 101), Volume(12, 102)}));
  EXPECT_EQ(Step(), (Calls{Volume(50, 101), Volume(25, 102)}));
  EXPECT_EQ(Step(), (Calls{Volume(25, 101), Volume(37, 102)}));
  EXPECT_EQ(Step(), (Calls{Volume(0, 101), "StopSoundHandle(h101)", "DeleteSound(h101,0)", Volume(50, 102)}));
  EXPECT_EQ(Step(), Calls{});
  EXPECT_EQ(Sounds.handleCache[0].count(0), 0u);
  EXPECT_EQ(Sounds.CountLoadedSounds(), 1);
  EXPECT_EQ(Sounds.bgmSpeed, 150);
}

TEST_F(SoundManagerTest, FadeOfZeroSwapsOnTheSecondUpdate) {
  Define(1, {{"BGM\\a.ogg", 0, 0, 0}, {"BGM\\b.ogg", 0, 0, 0}});
  SettleBgm(0);
  Sounds.PlayChannel(0, 1, 0, 0);
  rec.Take();
  EXPECT_EQ(Step(), (Calls{Volume(100, 101), Volume(0, 102)}));
  EXPECT_EQ(Step(), (Calls{Volume(0, 101), "StopSoundHandle(h101)", "DeleteSound(h101,0)", Volume(100, 102)}));
}

TEST_F(SoundManagerTest, SecondChangeDuringAFadeReleasesTheFadingSoundAtOnce) {
  Define(1, {{"BGM\\a.ogg", 0, 0, 0}, {"BGM\\b.ogg", 0, 0, 0}, {"BGM\\c.ogg", 0, 0, 0}});
  SettleBgm(0);
  Sounds.PlayChannel(0, 1, 10, 0);
  Update(1);
  rec.Take();
  Sounds.PlayChannel(0, 2, 10, 0);
  const Calls calls = rec.Take();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "StopSoundHandle(h101)");
  EXPECT_EQ(calls[1], "DeleteSound(h101,0)");
  EXPECT_EQ(Sounds.oldBgmHandle, 102);
  EXPECT_EQ(Sounds.bgmHandle, 103);
}

TEST_F(SoundManagerTest, StopFadesOutAndKeepsTheHandleUntilTheNextRequest) {
  Define(1, {{"BGM\\a.ogg", 0, 0, 0}});
  SettleBgm(0);
  Sounds.PlayChannel(0, -1, 2, 0);
  EXPECT_EQ(rec.Take(), Calls{});
  EXPECT_EQ(CurrentMusic.bgmNumber, -1);
  EXPECT_EQ(Step(), Calls{Volume(100, 101)});
  EXPECT_EQ(Step(), Calls{Volume(66, 101)});
  EXPECT_EQ(Step(), Calls{Volume(33, 101)});
  EXPECT_EQ(Step(), Calls{Volume(0, 101)});
  EXPECT_EQ(Step(), Calls{});
  EXPECT_EQ(Sounds.CountLoadedSounds(), 1);
  // 65535 is a stop too, and a stop while stopped changes nothing.
  Sounds.PlayChannel(0, 65535, 2, 0);
  EXPECT_EQ(rec.Take(), Calls{});
  // The next request releases the silent handle and loads the file again.
  Sounds.PlayChannel(0, 0, 0, 0);
  const Calls calls = rec.Take();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "StopSoundHandle(h101)");
  EXPECT_EQ(calls[1], "DeleteSound(h101,0)");
  EXPECT_EQ(calls[3], "CreateSoundFromMemory(18,-1)=h102");
}

TEST_F(SoundManagerTest, RequestingThePlayingBgmChangesNothingAndAStartPositionIsUsed) {
  Define(1, {{"BGM\\a.ogg", 0, 0, 0}});
  Sounds.PlayChannel(0, 0, 0, 2500);
  EXPECT_EQ(Only(rec.Take(), "S"), (Calls{"SetSoundLoadMode(2)", "SetSoundLoopStart(0,h101)", "SetSoundFrequency(-1,h101)",
                                          "SetSoundPosition(2500,h101)", "SetSoundVolume(0,h101)"}));
  Update(2);
  rec.Take();
  Sounds.PlayChannel(0, 0, 5, 9000);
  EXPECT_EQ(rec.Take(), Calls{});
  EXPECT_EQ(Step(), Calls{});
}

TEST_F(SoundManagerTest, BgsCrossFadesAndReleasesTheOldSoundAtTheEnd) {
  Define(2, {{"BGS\\rain.ogg", 60, 0, 100}, {"BGS\\wind.ogg", 0, 0, 0}});
  Sounds.PlayChannel(1, 0, 1, 0);
  EXPECT_EQ(rec.Take(), (Calls{"SetSoundLoadMode(2)", "CreateSoundFromMemory(21,-1)=h101", "SetSoundLoopStart(100,h101)",
                               "SetSoundFrequency(-1,h101)", "PlaySoundHandle(h101,3,1)", "SetSoundVolume(0,h101)"}));
  EXPECT_EQ(CurrentMusic.bgsNumber, 0);
  EXPECT_EQ(Step(), Calls{Volume(0, 101)});
  EXPECT_EQ(Step(), Calls{Volume(30, 101)});
  EXPECT_EQ(Step(), Calls{Volume(60, 101)});
  Sounds.PlayChannel(1, 1, 1, 0);
  rec.Take();
  EXPECT_EQ(Step(), (Calls{Volume(60, 101), Volume(0, 102)}));
  EXPECT_EQ(Step(), (Calls{Volume(30, 101), Volume(50, 102)}));
  EXPECT_EQ(Step(), (Calls{Volume(0, 101), Volume(100, 102), "StopSoundHandle(h101)", "DeleteSound(h101,0)"}));
  // Stopping: the old sound fades and is released at the end.
  Sounds.PlayChannel(1, -1, 1, 0);
  EXPECT_EQ(CurrentMusic.bgsNumber, -1);
  rec.Take();
  EXPECT_EQ(Step(), Calls{Volume(100, 102)});
  EXPECT_EQ(Step(), Calls{Volume(50, 102)});
  EXPECT_EQ(Step(), (Calls{Volume(0, 102), "StopSoundHandle(h102)", "DeleteSound(h102,0)"}));
  EXPECT_EQ(Sounds.CountLoadedSounds(), 0);
}

// --- volumes set by the game (system variables 95 and 97) ---

// The level each update hands the sound layer for one sound: the volume of SetSoundVolume, or the master
// volume of the MIDI player; -1000000 when the update sent none.
int LevelSent(const Calls& calls) {
  for (const std::string& c : calls) {
    for (const char* prefix : {"SetSoundVolume(", "MidiSetMasterVolume("}) {
      if (c.rfind(prefix, 0) == 0) return std::stoi(c.substr(std::string(prefix).size()));
    }
  }
  return -1000000;
}

// A new volume takes the sound from the level it has to the new one over three ticks, for the wave BGM, the
// MIDI BGM (in master-volume units, 25 a percent below 0) and the BGS alike; written every frame it is a
// fade that follows the writes and never dips under both the level it had and the level asked.
TEST_F(SoundManagerTest, ASetVolumeTakesTheSoundFromItsLevelToTheNewOne) {
  struct Case {
    const char* what;
    int channel;
    SoundRecord record;
    int ticksPerFrame;
    std::vector<int> writes;  // one a frame, each before that frame's update
    std::vector<int> levels;  // sent by each update until the fade is over
  };
  const Case cases[] = {
      {"music at 80, one write of 60", 0, {"BGM\\a.ogg", 80}, 1, {60}, {80, 73, 66, 60}},
      {"music at 60, 55 down to 30 a frame", 0, {"BGM\\a.ogg", 60}, 1, {55, 50, 45, 40, 35, 30},
       {60, 58, 55, 52, 48, 43, 39, 34, 30}},
      {"the same at 30 frames per second", 0, {"BGM\\a.ogg", 60}, 2, {55, 50, 45, 40, 35, 30}, {60, 56, 52, 47, 42, 37, 32, 30}},
      {"music at 20, up to 60 a frame", 0, {"BGM\\a.ogg", 20}, 1, {30, 40, 50, 60}, {20, 23, 28, 35, 43, 51, 60}},
      {"MIDI music at 100, one write of 90", 0, {"BGM\\a.mid"}, 1, {90}, {0, -75, -150, -250}},
      {"MIDI music at 60, 55 down to 30 a frame", 0, {"BGM\\a.mid", 60}, 1, {55, 50, 45, 40, 35, 30},
       {-1000, -1025, -1100, -1175, -1275, -1400, -1500, -1625, -1750}},
      {"background sound at 100, one write of 90", 1, {"BGS\\a.ogg"}, 1, {90}, {100, 96, 93, 90}},
      {"background sound at 60, 55 down to 30 a frame", 1, {"BGS\\a.ogg", 60}, 1, {55, 50, 45, 40, 35, 30},
       {60, 58, 55, 52, 48, 43, 39, 34, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Define(c.channel + 1, {c.record});
    Sounds.PlayChannel(c.channel, 0, 0, 0);
    Update(2);
    TicksPerFrame = c.ticksPerFrame;
    const bool midi = c.record.file.find(".mid") != std::string::npos;
    // In the units sent: MIDI master volume is 25 a percent, 0 at 100 %.
    auto units = [&](int percent) { return midi ? 25 * (percent - 100) : percent; };
    int asked = Sounds.Volume(c.channel);
    int last = units(asked);
    std::vector<int> levels;
    for (size_t frame = 0; Sounds.bgmFadeCounter != -1 || Sounds.bgsFadeCounter != -1 || frame < c.writes.size(); ++frame) {
      ASSERT_LT(frame, 20u);
      if (frame < c.writes.size()) {
        Sounds.SetVolume(c.channel, c.writes[frame]);
        asked = c.writes[frame];
      }
      levels.push_back(LevelSent(Step()));
      EXPECT_GE(levels.back(), std::min(last, units(asked))) << "frame " << frame;
      last = levels.back();
    }
    EXPECT_EQ(levels, c.levels);
    EXPECT_EQ(Step(), Calls{});
    EXPECT_EQ(Sounds.Volume(c.channel), c.writes.back());
  }
}

// A volume written while a change of music still cross-fades: the new sound goes to it from where it is,
// and the sound fading out under it goes on down from where it is, over the same three ticks, and is let go
// at the end; music fading out to a stop goes on fading out.
TEST_F(SoundManagerTest, ASetVolumeDuringACrossFadeKeepsTheOldSoundFadingOut) {
  struct Case {
    const char* what;
    int channel;
    std::vector<SoundRecord> records;
    int next;  // the record changed to with a fade of 10 ticks, or -1 to stop
    std::vector<Calls> steps;  // after five updates of the change, a write of 80, then each update
  };
  const Case cases[] = {
      {"wave under wave", 0, {{"BGM\\a.ogg"}, {"BGM\\b.ogg"}}, 1,
       {{Volume(54, 101), Volume(45, 102)},
        {Volume(36, 101), Volume(56, 102)},
        {Volume(18, 101), Volume(68, 102)},
        {Volume(0, 101), "StopSoundHandle(h101)", "DeleteSound(h101,0)", Volume(80, 102)},
        {}}},
      // The piece was 1636 units under full at this point of its fade.
      {"MIDI under wave", 0, {{"BGM\\a.mid", 80}, {"BGM\\b.ogg"}}, 1,
       {{"MidiSetMasterVolume(-1650)", Volume(45, 101)},
        {"MidiSetMasterVolume(-2483)", Volume(56, 101)},
        {"MidiSetMasterVolume(-3316)", Volume(68, 101)},
        {"MidiSetMasterVolume(-4150)", "MidiStop()", Volume(80, 101)},
        {}}},
      {"wave to a stop", 0, {{"BGM\\a.ogg"}}, -1,
       {{Volume(54, 101)}, {Volume(36, 101)}, {Volume(18, 101)}, {Volume(0, 101)}, {}}},
      {"background sound", 1, {{"BGS\\a.ogg"}, {"BGS\\b.ogg"}}, 1,
       {{Volume(54, 101), Volume(45, 102)},
        {Volume(36, 101), Volume(56, 102)},
        {Volume(18, 101), Volume(68, 102)},
        {Volume(0, 101), Volume(80, 102), "StopSoundHandle(h101)", "DeleteSound(h101,0)"},
        {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Define(c.channel + 1, c.records);
    Sounds.PlayChannel(c.channel, 0, 0, 0);
    Update(2);
    Sounds.PlayChannel(c.channel, c.next, 10, 0);
    Update(5);
    Sounds.SetVolume(c.channel, 80);
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(Step(), c.steps[i]) << "update " << i;
  }
}

// The sound manager on the real sound layer, mixed without a device.
class SoundManagerMixTest : public SoundManagerTest {
 protected:
  static constexpr int kRate = 44100;
  static constexpr int kFrameSamples = kRate / 60;  // one frame of the game at 60 frames per second
  void SetUp() override {
    SoundManagerTest::SetUp();
    SetSoundBackend(nullptr);
    sound_testing::UseManualMixing(kRate);
  }
  void TearDown() override {
    Sounds = SoundManager();
    DeleteAllSounds(0);
    sound_testing::UseDeviceOutput();
    SoundManagerTest::TearDown();
  }
};

// Music of a steady tone, set from 100 to 60 once and, once there, from 60 down to 20 a step each frame, as
// games fade their music: in no 20 ms of the mix from the first write on is the tone more than 6 dB under
// the lower of the levels asked just before and during those 20 ms.
TEST_F(SoundManagerMixTest, MusicFadedByItsVolumeEveryFrameNeverFallsUnderTheLevelsAsked) {
  // 441 Hz at 44.1 kHz: a second of it loops seamlessly.
  const std::vector<uint8_t> tone = audio_test::Pcm16Wave(audio_test::Sine(441.0, kRate, kRate), kRate);
  for (int step : {1, 5}) {
    SCOPED_TRACE("a step of " + std::to_string(step));
    Reset();
    DeleteAllSounds(0);  // the tone of the case before would add to this one
    Define(1, {{"BGM\\tone.wav", 0, 0, 0, true}});
    dir.Write("Data/BGM/tone.wav", tone);
    Sounds.PlayChannel(0, 0, 0, 0);
    ASSERT_GT(Sounds.bgmHandle, 0);
    std::vector<float> left;
    std::vector<int> asked;  // the level asked in each frame, once its write is made
    auto frame = [&](int write) {
      if (write >= 0) Sounds.SetVolume(0, write);
      asked.push_back(Sounds.Volume(0));
      Sounds.Update();
      const std::vector<float> mixed = audio_test::Left(audio_test::Render(kFrameSamples));
      left.insert(left.end(), mixed.begin(), mixed.end());
    };
    for (int i = 0; i < 30; ++i) frame(-1);
    const double steadyRms = audio_test::Rms(std::vector<float>(left.end() - 10 * kFrameSamples, left.end())) / 100.0;
    const size_t firstWrite = asked.size();
    frame(60);
    for (int i = 0; i < 8; ++i) frame(-1);
    for (int level = 60; level >= 20; level -= step) frame(level);
    for (int i = 0; i < 10; ++i) frame(-1);

    constexpr size_t kWindow = kRate / 50;  // 20 ms
    double worst = 100;
    for (size_t at = firstWrite * kFrameSamples; at + kWindow <= left.size(); at += kRate / 1000) {
      const size_t first = at / kFrameSamples, last = (at + kWindow - 1) / kFrameSamples;
      const int lower = *std::min_element(asked.begin() + static_cast<ptrdiff_t>(first - 1),
                                          asked.begin() + static_cast<ptrdiff_t>(last + 1));
      const double rms = audio_test::Rms(std::vector<float>(left.begin() + static_cast<ptrdiff_t>(at),
                                                            left.begin() + static_cast<ptrdiff_t>(at + kWindow)));
      worst = std::min(worst, 20.0 * std::log10(std::max(rms, 1e-12) / (steadyRms * lower)));
    }
    RecordProperty("worstDbUnderTheLevelAskedStep" + std::to_string(step), std::to_string(worst));
    EXPECT_GT(worst, -6.0);
  }
}

// --- the gate ---

struct GateCase {
  int setting;
  int channel;
  int number;
  bool plays;
  int bgmAfter;
  int bgsAfter;
};

TEST_F(SoundManagerTest, SEandBGMGatesWhatPlays) {
  const GateCase cases[] = {
      {1, 0, 0, false, 0, -1},       // music off: only the number is kept (and saved)
      {0, 1, 0, false, -1, 0},
      {1, 0, 65535, false, -1, -1},  // a stop while music is off records "none"
      {1, 0, -7, false, 3, -1},      // not a number at all
      {2, 2, 0, false, -1, -1},      // effects off
      {0, 2, 0, false, -1, -1},
      {1, 2, 0, true, -1, -1},
      {2, 0, 0, true, 0, -1},
      {3, 1, 0, true, -1, 0},
  };
  for (const GateCase& c : cases) {
    Reset();
    Define(1, {{"BGM\\a.ogg"}});
    Define(2, {{"BGS\\a.ogg"}});
    Define(3, {{"SE\\a.wav"}});
    SEandBGMSetting = c.setting;
    if (c.number == -7) CurrentMusic.bgmNumber = 3;
    Sounds.PlayChannel(c.channel, c.number, 0, 0);
    Update(1);
    const Calls plays = Only(rec.Take(), "PlaySoundHandle");
    EXPECT_EQ(plays.size(), c.plays ? 1u : 0u) << c.setting << " " << c.channel;
    EXPECT_EQ(CurrentMusic.bgmNumber, c.bgmAfter) << c.setting << " " << c.channel << " " << c.number;
    EXPECT_EQ(CurrentMusic.bgsNumber, c.bgsAfter) << c.setting << " " << c.channel;
    EXPECT_EQ(Sounds.midiListBuilt, c.plays ? 1 : 0);
  }
}

TEST_F(SoundManagerTest, SoundControlLoadsOnlyWhatTheGateLets) {
  Define(1, {{"BGM\\a.ogg"}});
  Define(3, {{"SE\\a.wav"}});
  SEandBGMSetting = 1;
  SoundControl(0, 0);
  EXPECT_EQ(rec.Take(), Calls{});
  SoundControl(2, 0);
  EXPECT_EQ(rec.Take(), (Calls{"SetSoundLoadMode(0)", "CreateSoundFromMemoryWithBuffers(17,5,-1)=h101"}));
  SoundControl(2, 0);  // already cached
  EXPECT_EQ(rec.Take(), Calls{"SetSoundLoadMode(0)"});
  SoundControl(2, -1);
  EXPECT_EQ(rec.Take(), Calls{});
  EXPECT_EQ(Sounds.seLoadCount, 1);
}

// The first eight effect records are decoded ahead (those the manager plays: no MP3, no empty name), and
// none while effects are off or the effect type names no files.
TEST_F(SoundManagerTest, TheFirstEffectsArePreparedAhead) {
  std::vector<SoundRecord> effects;
  for (char c = 'a'; c <= 'j'; ++c) effects.push_back({std::string("SE\\") + c + (c == 'c' ? ".mp3" : ".wav")});
  effects[4].file.clear();
  struct Case {
    const char* what;
    int setting;
    bool filesNamed;
    Calls expected;
  };
  const Case cases[] = {
      {"effects on", 1, true,
       {"PrepareSound(Data\\SE\\a.wav,5)", "PrepareSound(Data\\SE\\b.wav,5)", "PrepareSound(Data\\SE\\d.wav,5)",
        "PrepareSound(Data\\SE\\f.wav,5)", "PrepareSound(Data\\SE\\g.wav,5)", "PrepareSound(Data\\SE\\h.wav,5)"}},
      {"effects off", 2, true, {}},
      {"no file names in the effect type", 3, false, {}},
  };
  for (const Case& c : cases) {
    Reset();
    SEandBGMSetting = c.setting;
    Define(3, effects);
    SystemDb.definitions.resize(4);
    SystemDb.definitions[3].contentNames = {"file", "volume", "speed", "release"};
    if (!c.filesNamed) SystemDb.types[3].contentCodes = {1003, 1000, 1001, 1002};
    PrepareSoundEffects();
    EXPECT_EQ(rec.Take(), c.expected) << c.what;
  }
}

// --- the SE queue ---

// The update (counted from 1) in which each handle is played.
std::vector<std::pair<int, std::string>> PlaysByUpdate(SoundManagerTest* t, RecordingBackend& rec, int updates) {
  std::vector<std::pair<int, std::string>> out;
  for (int u = 1; u <= updates; ++u) {
    rec.Take();
    Sounds.Update();
    for (const auto& c : rec.Take()) {
      if (c.rfind("PlaySoundHandle", 0) == 0) out.emplace_back(u, c);
    }
  }
  return out;
}

TEST_F(SoundManagerTest, SeDelaysCountTicks) {
  for (int ticks : {1, 2}) {
    Reset();
    Define(3, {{"SE\\a.wav"}, {"SE\\b.wav"}});
    TicksPerFrame = ticks;
    Sounds.PlayChannel(2, 0, 10, 0);
    Sounds.PlayChannel(2, 1, 0, 0);
    EXPECT_EQ(rec.Take(), (Calls{"SetSoundLoadMode(0)", "CreateSoundFromMemoryWithBuffers(17,5,-1)=h101",
                                 "SetSoundVolume(100,h101)", "SetSoundFrequency(-1,h101)", "SetSoundLoadMode(0)",
                                 "CreateSoundFromMemoryWithBuffers(17,5,-1)=h102", "SetSoundVolume(100,h102)",
                                 "SetSoundFrequency(-1,h102)"}));
    const auto plays = PlaysByUpdate(this, rec, 15);
    const int due = ticks == 1 ? 11 : 6;
    EXPECT_EQ(plays, (std::vector<std::pair<int, std::string>>{{1, "PlaySoundHandle(h102,1,1)"},
                                                                 {due, "PlaySoundHandle(h101,1,1)"}}))
        << ticks;
    EXPECT_TRUE(Sounds.seQueueHandles.empty());
  }
}

TEST_F(SoundManagerTest, SeStopRequestCancelsEveryQueuedEffectWhenDue) {
  // -1 and 65535 are the stop request.
  for (int stop : {-1, 65535}) {
    Reset();
    Define(3, {{"SE\\a.wav"}, {"SE\\b.wav"}});
    Sounds.PlayChannel(2, 0, 20, 0);
    Sounds.PlayChannel(2, stop, 5, 0);
    Sounds.PlayChannel(2, 1, 30, 0);
    rec.Take();
    Update(5);
    EXPECT_EQ(Sounds.seQueueHandles.size(), 3u);
    rec.Take();
    Sounds.Update();
    // The first entry's not-playing check, then every cached effect.
    EXPECT_EQ(Only(rec.Take(), "StopSoundHandle"),
              (Calls{"StopSoundHandle(h101)", "StopSoundHandle(h101)", "StopSoundHandle(h102)"}))
        << stop;
    EXPECT_TRUE(Sounds.seQueueHandles.empty());
    EXPECT_TRUE(PlaysByUpdate(this, rec, 40).empty());
  }
}

// A number below -1 is neither an effect nor the stop request (a game sets -2 for "no sound"): an effect
// that plays goes on and one that waits still plays when due.
TEST_F(SoundManagerTest, SeNumbersBelowMinusOnePlayNothingAndStopNothing) {
  for (int number : {-2, -5, INT32_MIN}) {
    Reset();
    Define(3, {{"SE\\a.wav"}, {"SE\\b.wav"}});
    Sounds.PlayChannel(2, 0, 0, 0);
    Update(1);
    Sounds.PlayChannel(2, 1, 3, 0);
    rec.Take();
    Sounds.PlayChannel(2, number, 0, 0);
    Sounds.PlayChannel(2, number, 2, 0);
    EXPECT_EQ(rec.Take(), Calls{}) << number;
    EXPECT_EQ(Sounds.seQueueHandles, std::vector<int32_t>{102}) << number;
    EXPECT_EQ(PlaysByUpdate(this, rec, 6), (std::vector<std::pair<int, std::string>>{{4, "PlaySoundHandle(h102,1,1)"}}))
        << number;
    EXPECT_TRUE(rec.playing.count(101)) << number;
  }
}

TEST_F(SoundManagerTest, SeThatFailedToLoadPlaysNothingAndStopsNothing) {
  Define(3, {{"SE\\a.wav"}, {"SE\\c.mp3"}, {"SE\\gone.wav", 0, 0, 0, true}});
  Sounds.PlayChannel(2, 1, 0, 0);
  EXPECT_EQ(rec.Take(), (Calls{"SetSoundLoadMode(0)", "CreateSoundFromMemoryWithBuffers(17,5,-1)=h101", "DeleteSound(h101,0)",
                               "SetSoundVolume(100,h-1)", "SetSoundFrequency(-1,h-1)"}));
  EXPECT_EQ(Sounds.handleCache[2][1], -1);
  Sounds.PlayChannel(2, 2, 0, 0);
  error_report_testing::TakeReports();
  Sounds.PlayChannel(2, 0, 2, 0);
  const auto plays = PlaysByUpdate(this, rec, 4);
  EXPECT_EQ(plays, (std::vector<std::pair<int, std::string>>{
                       {1, "PlaySoundHandle(h-1,1,1)"}, {1, "PlaySoundHandle(h0,1,1)"}, {3, "PlaySoundHandle(h102,1,1)"}}));
}

TEST_F(SoundManagerTest, SeWithReleaseFlagIsReleasedAfterItFinishes) {
  Define(3, {{"SE\\keep.wav", 0, 0, 0}, {"SE\\once.wav", 80, 0, 1}});
  Sounds.PlayChannel(2, 0, 0, 0);
  Sounds.PlayChannel(2, 1, 0, 0);
  EXPECT_EQ(Only(rec.Take(), "SetSoundVolume"), (Calls{"SetSoundVolume(100,h101)", "SetSoundVolume(80,h102)"}));
  Update(1);
  EXPECT_EQ(Sounds.seQueueHandles, std::vector<int32_t>{102});
  Update(3);
  EXPECT_EQ(Sounds.seQueueHandles, std::vector<int32_t>{102});  // still playing
  rec.Finish(101);
  rec.Finish(102);
  rec.Take();
  Sounds.Update();
  EXPECT_EQ(rec.Take(), (Calls{"StopSoundHandle(h102)", "StopSoundHandle(h102)", "DeleteSound(h102,0)"}));
  EXPECT_TRUE(Sounds.seQueueHandles.empty());
  EXPECT_EQ(Sounds.handleCache[2].count(1), 0u);
  EXPECT_EQ(Sounds.handleCache[2][0], 101);
}

TEST_F(SoundManagerTest, SeSpeedIsAShareOfTheFilesOwnRateEveryTime) {
  Define(3, {{"SE\\a.wav", 0, 150, 0}});
  Sounds.PlayChannel(2, 0, 0, 0);
  Update(1);
  Sounds.PlayChannel(2, 0, 0, 0);
  Sounds.PlayChannel(2, 0, -3, 0);  // a negative delay plays at once
  EXPECT_EQ(Only(rec.Take(), "SetSoundFrequency"),
            (Calls{"SetSoundFrequency(66150,h101)", "SetSoundFrequency(66150,h101)", "SetSoundFrequency(66150,h101)"}));
  EXPECT_EQ(Only(Step(), "PlaySoundHandle").size(), 2u);
}

// --- MIDI ---

TEST_F(SoundManagerTest, MidiRecordsAreFoundByTheirExtension) {
  Define(1, {{"BGM\\a.mid"},
             {"BGM\\b.MID"},
             {"BGM\\c.midi"},
             {"BGM\\d.mid1"},
             {"BGM\\e.Mid"},
             {"BGM\\f.ogg"},
             {""},
             {"BGM\\g.mid12"},
             {"BGM\\mid.ogg"},
             {"BGM\\h.mid", 0, 0, 0, true}});
  Define(3, {{"SE\\a.wav"}});
  Sounds.PlayChannel(2, 0, 0, 0);
  EXPECT_EQ(Sounds.midiFlags, (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Only(rec.Take(), "Midi"),
            (Calls{"MidiReadList(bytes of BGM\\a.mid,1,1)", "MidiReadList(bytes of BGM\\b.MID,1,2)",
                   "MidiReadList(bytes of BGM\\c.midi,1,3)", "MidiReadList(bytes of BGM\\d.mid1,1,4)"}));
  const auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], Utf8ToSjis("ファイル読み込みエラー"));
  EXPECT_EQ(reports[0][1], Utf8ToSjis("■SoundControl error:ファイル ｼｽﾃﾑDBﾀｲﾌﾟ1-9:Data\\BGM\\h.mid が見つかりません\n"));
  EXPECT_EQ(reports[0][2], "");
  // Built once per manager.
  Sounds.PlayChannel(2, 0, 0, 0);
  EXPECT_EQ(Only(rec.Take(), "Midi"), Calls{});
}

TEST_F(SoundManagerTest, AMidiFileThatCannotPlayIsSilentAndReportedInATestPlayWithTheReason) {
  using midi_test::Bytes;
  using midi_test::Event;
  using midi_test::MidiFile;
  using midi_test::Track;
  const struct {
    const char* name;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0}, "MIDIファイルではありません"},
      {"a time-code division", MidiFile(0, static_cast<uint16_t>((0x100 - 25) << 8 | 40),
                                        {Track({Event(0, {0x90, 60, 100}), Event(100, {0x80, 60, 0}), midi_test::EndOfTrack()})}),
       "時間の単位がタイムコードのMIDIファイルは再生できません"},
      {"no track", MidiFile(0, 480, {}), "トラックがありません"},
      {"no length", MidiFile(0, 480, {Track({midi_test::Tempo(0, 500000), midi_test::EndOfTrack()})}), "演奏する長さがありません"},
      {"24 ms", MidiFile(0, 96, {Track({midi_test::Tempo(0, 24000), Event(0, {0x90, 60, 100}), midi_test::EndOfTrack(96)})}),
       "演奏時間が25ミリ秒に足りません"},
  };
  rec.midiReadResults[2] = kMidiFileRefused;
  for (const auto& c : cases) {
    for (int testPlay : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (testPlay ? " in a test play" : ""));
      Reset();
      TestPlayFlag = testPlay;
      Define(1, {{"BGM\\a.mid"}, {"BGM\\broken.mid"}});
      dir.Write("Data/BGM/broken.mid", std::string(c.file.begin(), c.file.end()));
      Sounds.PlayChannel(0, 1, 0, 0);
      // Asked for like any MIDI record (the player plays nothing for it), and kept as the current music.
      EXPECT_EQ(Only(rec.Take(), "MidiPlay"), Calls{"MidiPlay(1,2,0)"});
      EXPECT_EQ(CurrentMusic.bgmNumber, 1);
      const auto reports = error_report_testing::TakeReports();
      if (testPlay) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0][0], Utf8ToSjis("ファイル読み込みエラー"));
        EXPECT_EQ(reports[0][1],
                  Utf8ToSjis("■SoundControl error:ファイル ｼｽﾃﾑDBﾀｲﾌﾟ1-1:Data\\BGM\\broken.mid はMIDIファイルとして再生できません\n"));
        EXPECT_EQ(reports[0][2], Utf8ToSjis(c.reason));
      } else {
        EXPECT_TRUE(reports.empty());
      }
    }
  }
  TestPlayFlag = 0;
}

TEST(MidiTempoDepth, FromASpeedPercentage) {
  const std::pair<int32_t, int32_t> cases[] = {{100, 0},   {50, -100}, {200, 50},  {150, 25},
                                               {99, -2},   {101, 0},   {103, 1},   {0, -200},
                                               {INT32_MIN, INT32_MIN}, {INT32_MAX, 1073741773}};
  for (const auto& [speed, depth] : cases) EXPECT_EQ(MidiTempoDepthForSpeed(speed), depth) << speed;
}

TEST_F(SoundManagerTest, MidiBgmStartsSilentAndRisesWithItsTempoSentTwice) {
  Define(1, {{"BGM\\a.mid", 80, 50, 0}, {"BGM\\b.mid", 0, 0, 0}});
  Sounds.PlayChannel(0, 0, 20, 1200);
  EXPECT_EQ(Only(rec.Take(), "Midi"), (Calls{"MidiReadList(bytes of BGM\\a.mid,1,1)", "MidiReadList(bytes of BGM\\b.mid,1,2)",
                                             "MidiSetMasterVolume(-2500)", "MidiSetTempoDepth(-100)", "MidiPlay(1,1,1200)"}));
  EXPECT_EQ(Sounds.bgmIsMidi, 1);
  EXPECT_EQ(Sounds.bgmHandle, 0);
  // t = 21: 25 x whole part of (80 x (21 - c) / 21 - 100).
  const int expected[] = {-2500, -2400, -2300, -2200, -2100, -2000, -1925, -1825, -1725, -1625, -1525};
  for (int i = 0; i < 11; ++i) {
    Calls want = {"MidiSetMasterVolume(" + std::to_string(expected[i]) + ")"};
    if (i == 9) want.push_back("MidiSetTempoDepth(-100)");  // the tenth update sends the tempo again
    EXPECT_EQ(Step(), want) << i;
  }
  EXPECT_EQ(Sounds.midiTempoCountdown, -1);
  // Another MIDI piece: stopped first, no fade between the two.
  Update(20);
  rec.Take();
  Sounds.PlayChannel(0, 1, 0, 0);
  EXPECT_EQ(rec.Take(), (Calls{"MidiStop()", "MidiSetMasterVolume(-2500)", "MidiSetTempoDepth(0)", "MidiPlay(1,2,0)"}));
}

TEST_F(SoundManagerTest, MidiFadesOutOnStopAndUnderAWaveBgm) {
  Define(1, {{"BGM\\a.mid", 80, 0, 0}, {"BGM\\w.ogg", 0, 0, 0}});
  Sounds.PlayChannel(0, 0, 0, 0);
  Update(2);
  rec.Take();
  Sounds.PlayChannel(0, -1, 3, 0);
  EXPECT_EQ(Step(), Calls{"MidiSetMasterVolume(-500)"});
  EXPECT_EQ(Step(), Calls{"MidiSetMasterVolume(-1125)"});
  EXPECT_EQ(Step(), Calls{"MidiSetMasterVolume(-1750)"});
  EXPECT_EQ(Step(), Calls{"MidiSetMasterVolume(-2375)"});
  EXPECT_EQ(Step(), (Calls{"MidiSetMasterVolume(-3000)", "MidiStop()"}));
  EXPECT_EQ(Step(), Calls{});

  // MIDI, then a wave BGM: the piece fades out under the rising wave and stops at the end.
  Sounds.PlayChannel(0, 0, 0, 0);
  Update(2);
  rec.Take();
  Sounds.PlayChannel(0, 1, 1, 0);
  EXPECT_EQ(Only(rec.Take(), "Midi"), Calls{});
  EXPECT_EQ(Step(), (Calls{"MidiSetMasterVolume(-500)", Volume(0, 101)}));
  EXPECT_EQ(Step(), (Calls{"MidiSetMasterVolume(-1750)", Volume(50, 101)}));
  EXPECT_EQ(Step(), (Calls{"MidiSetMasterVolume(-3000)", "MidiStop()", Volume(100, 101)}));
  // A change while the piece still fades stops it at once.
  Sounds.PlayChannel(0, 0, 10, 0);
  Update(1);
  Sounds.PlayChannel(0, 1, 10, 0);
  rec.Take();
  Sounds.PlayChannel(0, -1, 10, 0);
  EXPECT_EQ(Only(rec.Take(), "Midi"), Calls{"MidiStop()"});
}

// --- numbers outside the records, missing files ---

TEST_F(SoundManagerTest, MissingFileIsReportedAndTheMusicStops) {
  Define(1, {{"BGM\\a.ogg"}, {"BGM\\none.ogg", 0, 0, 0, true}, {""}});
  SettleBgm(0);
  Sounds.PlayChannel(0, 1, 4, 0);
  const auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], "\x83t\x83@\x83" "C\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83G\x83\x89\x81[");
  EXPECT_EQ(reports[0][1], Utf8ToSjis("■SoundControl error:ファイル ｼｽﾃﾑDBﾀｲﾌﾟ1-1:Data\\BGM\\none.ogg が見つかりません\n"));
  EXPECT_EQ(CurrentMusic.bgmNumber, -1);
  EXPECT_EQ(Sounds.bgmVolume, 0);
  EXPECT_EQ(Step(), Calls{Volume(100, 101)});  // the earlier music fades out
  // An empty name is silent.
  Sounds.PlayChannel(0, 2, 4, 0);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
}

TEST_F(SoundManagerTest, NumbersOutsideTheRecordsTouchNoCacheOrMidiFlag) {
  Define(1, {{"BGM\\a.mid"}});
  Define(2, {{"BGS\\a.ogg"}});
  Define(3, {{"SE\\a.wav"}});
  Sounds.PlayChannel(0, 40, 0, 0);
  Sounds.PlayChannel(1, 40, 0, 0);
  Sounds.PlayChannel(2, 40, 0, 0);
  Sounds.PlayChannel(0, -3, 0, 0);
  EXPECT_EQ(CurrentMusic.bgmNumber, -1);
  EXPECT_EQ(CurrentMusic.bgsNumber, -1);
  EXPECT_EQ(Sounds.CountLoadedSounds(), 0);
  EXPECT_EQ(Sounds.midiFlags.size(), 1u);
  Update(3);
  EXPECT_FALSE(Sounds.ReleaseSlot(0, 40));
  error_report_testing::TakeReports();
}

// --- releasing ---

TEST_F(SoundManagerTest, ReleaseSlotKeepsTheCurrentMusic) {
  Define(1, {{"BGM\\a.ogg"}});
  Define(2, {{"BGS\\a.ogg"}});
  Define(3, {{"SE\\a.wav"}});
  SettleBgm(0);
  Sounds.PlayChannel(1, 0, 0, 0);
  SoundControl(2, 0);
  rec.Take();
  EXPECT_FALSE(Sounds.ReleaseSlot(0, 0));
  EXPECT_FALSE(Sounds.ReleaseSlot(1, 0));
  EXPECT_FALSE(Sounds.ReleaseSlot(2, -2));
  EXPECT_FALSE(Sounds.ReleaseSlot(2, 1));
  EXPECT_EQ(rec.Take(), Calls{});
  EXPECT_TRUE(Sounds.ReleaseSlot(2, 0));
  EXPECT_EQ(rec.Take(), (Calls{"StopSoundHandle(h103)", "DeleteSound(h103,0)"}));
  EXPECT_EQ(Sounds.CountLoadedSounds(), 2);
}

TEST_F(SoundManagerTest, ReleaseIdleSoundsKeepsWhatPlaysOrWaits) {
  Define(1, {{"BGM\\a.ogg"}});
  Define(3, {{"SE\\a.wav"}, {"SE\\b.wav"}, {"SE\\c.wav"}});
  SettleBgm(0);
  Sounds.PlayChannel(2, 0, 30, 0);  // queued
  SoundControl(2, 1);               // loaded, idle
  Sounds.PlayChannel(2, 2, 0, 0);   // playing
  Update(1);
  EXPECT_EQ(Sounds.CountLoadedSounds(), 4);
  rec.Take();
  Sounds.ReleaseIdleSounds(false);
  EXPECT_EQ(rec.Take(), Calls{"DeleteSound(h103,0)"});
  EXPECT_EQ(Sounds.CountLoadedSounds(), 3);
  Sounds.ReleaseIdleSounds(true);
  EXPECT_EQ(rec.Take(), (Calls{"DeleteSound(h101,0)", "DeleteSound(h102,0)", "DeleteSound(h104,0)", "DeleteAllSounds(0)"}));
  EXPECT_EQ(Sounds.CountLoadedSounds(), 0);
}

TEST_F(SoundManagerTest, DestroyingAManagerDeletesNoSound) {
  Define(3, {{"SE\\a.wav"}});
  {
    SoundManager local;
    local.PlayChannel(2, 0, 0, 0);
    local.Update();
  }
  Sounds = SoundManager();
  for (const auto& c : rec.Take()) EXPECT_EQ(c.rfind("Delete", 0), std::string::npos) << c;
}

}  // namespace

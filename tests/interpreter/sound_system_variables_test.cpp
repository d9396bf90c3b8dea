// The BGM and BGS volume and speed system variables (95-98), written and read through the variable store,
// reach the sound manager; the speed's frequency from a sound's own rate.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "core/current_music.h"
#include "core/globals.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "sound/sound_backend.h"
#include "sound/sound_manager.h"

namespace {

constexpr int32_t kSys = 9000000;

class SoundSystemVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainInterpreter = SystemState();
    Variables = VariableStore();
    Sounds = SoundManager();
  }
  void TearDown() override {
    Sounds = SoundManager();
    Variables = VariableStore();
    MainInterpreter = SystemState();
  }
  int32_t Get(int32_t index) { return Variables.GetInt(kSys + index); }
  void Set(int32_t index, int32_t value) { Variables.SetInt(kSys + index, value); }
};

// Records what the sound manager hands the sound layer; every sound plays at 44100 Hz of its own.
class RateBackend : public SoundBackend {
 public:
  int SetSoundFrequency(int frequency, int handle) override {
    frequencies.push_back({handle, frequency});
    return 0;
  }
  int GetSoundNativeFrequency(int) override { return 44100; }
  void MidiSetTempoDepth(int value) override { tempoDepths.push_back(value); }
  int SetSoundVolume(int volume, int handle) override {
    volumes.push_back({handle, volume});
    return 0;
  }
  std::vector<std::array<int, 2>> frequencies;
  std::vector<int> tempoDepths;
  std::vector<std::array<int, 2>> volumes;
};

TEST_F(SoundSystemVariablesTest, AFreshSoundManagerReadsFullVolumeAndSpeed) {
  for (int32_t index : {95, 96, 97, 98}) EXPECT_EQ(Get(index), 100) << index;
}

// The music and the background sound go from the level they play at to the one written over three ticks.
TEST_F(SoundSystemVariablesTest, SoundVolumesFadeOverThreeTicks) {
  RateBackend backend;
  SetSoundBackend(&backend);
  CurrentMusic.bgmNumber = 0;  // music plays
  Sounds.bgmHandle = 5;
  Sounds.bgsHandle = 6;
  Sounds.bgmVolume = 80;
  Set(95, 30);
  Set(97, 60);
  EXPECT_EQ(Get(95), 30);
  EXPECT_EQ(Get(97), 60);
  EXPECT_EQ(Sounds.bgmFadeTotal, 3);
  EXPECT_EQ(Sounds.bgsFadeTotal, 3);
  for (int i = 0; i < 5; ++i) Sounds.Update();
  EXPECT_EQ(backend.volumes, (std::vector<std::array<int, 2>>{
                                 {5, 80}, {6, 100}, {5, 63}, {6, 86}, {5, 46}, {6, 73}, {5, 30}, {6, 60}}));
  CurrentMusic = MusicNumbers();
  SetSoundBackend(nullptr);
}

TEST_F(SoundSystemVariablesTest, SoundSpeedsComeFromTheSoundsOwnRate) {
  RateBackend backend;
  SetSoundBackend(&backend);
  Sounds.bgmHandle = 5;
  Sounds.bgsHandle = 6;
  // Two writes of 50 give half the own rate both times; nothing reaches 0 or a negative rate.
  Set(96, 50);
  Set(96, 50);
  Set(98, 200);
  Set(98, -20);
  Set(98, 0);
  EXPECT_EQ(backend.frequencies,
            (std::vector<std::array<int, 2>>{{5, 22050}, {5, 22050}, {6, 88200}, {6, 1}, {6, 1}}));
  EXPECT_EQ(Get(96), 50);
  EXPECT_EQ(Get(98), 0);
  // Without a sound playing only the speed is stored.
  Sounds.bgsHandle = 0;
  Set(98, 70);
  EXPECT_EQ(backend.frequencies.size(), 5u);
  EXPECT_EQ(Sounds.bgsSpeed, 70);
  // A MIDI BGM takes the speed as a tempo depth and drops a pending tempo.
  Sounds.bgmIsMidi = 1;
  Sounds.midiTempoCountdown = 4;
  Set(96, 80);
  Set(96, 150);
  EXPECT_EQ(backend.tempoDepths, (std::vector<int>{-40, 25}));
  EXPECT_EQ(Sounds.midiTempoCountdown, -1);
  EXPECT_EQ(backend.frequencies.size(), 5u);
  SetSoundBackend(nullptr);
}

TEST(SoundSpeedFrequency, OwnRateTimesThePercentageNeverBelowOne) {
  struct Case {
    int32_t own, percent, expected;
  };
  const Case cases[] = {
      {44100, 50, 22050}, {44100, 100, 44100}, {22050, 200, 44100}, {44100, 0, 1},
      {44100, -50, 1},    {0, 50, 1},          {-1, 50, 1},         {INT32_MAX, 200, INT32_MAX},
      {44100, INT32_MIN, 1}, {3, 33, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoundSpeedFrequency(c.own, c.percent), c.expected) << c.own << " " << c.percent;
  }
}

}  // namespace

// The mixer rendered to a buffer without a device: looping, positions, playback rate, volume, voices,
// handles, the extra source and the output stage.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "audio_test_support.h"
#include "platform/files.h"
#include "support/stderr_capture.h"
#include "support/test_data.h"

using namespace audio_test;

namespace {

class AudioMixer : public MixerTest {};

// A mono ramp: sample i is (i + 1) * step.
std::vector<int16_t> Ramp(int frames, int step) {
  std::vector<int16_t> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = static_cast<int16_t>((i + 1) * step);
  return out;
}

float S16(int v) { return static_cast<float>(v) / 32768.0f; }

TEST_F(AudioMixer, LoopedSoundWrapsToItsLoopStart) {
  sound_testing::UseManualMixing(8000);
  const auto ramp = Ramp(100, 100);
  const int h = MakeSound(Pcm16Wave(ramp, 8000));
  ASSERT_GT(h, 0);
  ASSERT_EQ(SetSoundLoopStart(5, h), 0);  // 5 ms = frame 40
  ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAY_LOOP, 1), 0);
  const auto out = Render(250);
  for (int n = 0; n < 250; ++n) {
    const int source = n < 100 ? n : 40 + (n - 100) % 60;
    ASSERT_EQ(out[2 * n], S16(ramp[source])) << "frame " << n;
    ASSERT_EQ(out[2 * n + 1], out[2 * n]) << "mono plays on both sides";
  }
  EXPECT_TRUE(IsSoundPlaying(h));
  // Frame 250 of the unrolled play is source frame 40 + 30 = 70: 8.75 ms.
  EXPECT_EQ(GetSoundPosition(h), 8);
}

TEST_F(AudioMixer, LoopStartOutsideTheSoundLoopsFromTheTop) {
  sound_testing::UseManualMixing(8000);
  const auto ramp = Ramp(80, 100);
  for (int loopStart : {-5, 10, 1000}) {  // 10 ms is frame 80, the end
    const int h = MakeSound(Pcm16Wave(ramp, 8000));
    SetSoundLoopStart(loopStart, h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    const auto out = Render(100);
    EXPECT_EQ(out[2 * 79], S16(ramp[79])) << loopStart;
    EXPECT_EQ(out[2 * 80], S16(ramp[0])) << loopStart;
    DeleteSound(h, 0);
  }
}

TEST_F(AudioMixer, SoundPlayedOnceStopsAtItsEnd) {
  sound_testing::UseManualMixing(8000);
  const auto ramp = Ramp(100, 100);
  const int h = MakeSound(Pcm16Wave(ramp, 8000));
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
  const auto out = Render(150);
  EXPECT_EQ(out[2 * 99], S16(ramp[99]));
  for (int n = 100; n < 150; ++n) ASSERT_EQ(out[2 * n], 0.0f) << n;
  EXPECT_FALSE(IsSoundPlaying(h));
  // Played again, it starts from the top.
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
  EXPECT_EQ(Render(1)[0], S16(ramp[0]));
}

// A file decoded ahead is not decoded again when a sound is made of the same bytes, and plays the same; a
// file that differs is decoded for itself.
TEST_F(AudioMixer, PreparedFilesAreTakenWithoutDecoding) {
  testsupport::TempDir dir;
  const std::string savedRoot = GetGameRoot();
  SetGameRoot(dir.path().string());
  sound_testing::UseManualMixing(8000);
  const auto ramp = Ramp(100, 100);
  const std::vector<uint8_t> file = Pcm16Wave(ramp, 8000);
  dir.Write("Data/se.wav", std::vector<unsigned char>(file.begin(), file.end()));
  const int before = sound_testing::CountWholeDecodes();
  PrepareSound("Data\\se.wav");
  PrepareSound("Data\\se.wav");  // already prepared
  PrepareSound("Data\\missing.wav");
  EXPECT_EQ(sound_testing::CountWholeDecodes(), before + 1);

  const int h = MakeSound(file, 5);
  EXPECT_EQ(sound_testing::CountWholeDecodes(), before + 1);
  EXPECT_EQ(GetSoundLength(h), 12);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
  const auto out = Render(100);
  for (int n = 0; n < 100; ++n) ASSERT_EQ(out[2 * n], S16(ramp[static_cast<size_t>(n)])) << n;

  auto other = ramp;
  other[50] = 7;
  const int changed = MakeSound(Pcm16Wave(other, 8000));
  EXPECT_EQ(sound_testing::CountWholeDecodes(), before + 2);
  PlaySoundHandle(changed, SOUND_PLAY_ONCE, 1);
  EXPECT_EQ(Render(51)[2 * 50], S16(7));
  SetGameRoot(savedRoot);
}

TEST_F(AudioMixer, PositionLengthStopAndResume) {
  sound_testing::UseManualMixing(8000);
  const auto ramp = Ramp(8000, 4);
  const int h = MakeSound(Pcm16Wave(ramp, 8000));
  EXPECT_EQ(GetSoundLength(h), 1000);
  EXPECT_EQ(GetSoundPosition(h), 0);
  SetSoundPosition(500, h);
  EXPECT_EQ(GetSoundPosition(h), 500);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 0);  // from the set position
  EXPECT_EQ(Render(1)[0], S16(ramp[4000]));
  Render(799);
  StopSoundHandle(h);
  EXPECT_FALSE(IsSoundPlaying(h));
  EXPECT_EQ(GetSoundPosition(h), 600);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 0);  // resumes where it stopped
  EXPECT_EQ(Render(1)[0], S16(ramp[4800]));
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);  // from the top
  EXPECT_EQ(Render(1)[0], S16(ramp[0]));
  // Moving a sound that plays moves it at once; positions past the end clamp to it.
  SetSoundPosition(250, h);
  EXPECT_EQ(Render(1)[0], S16(ramp[2000]));
  SetSoundPosition(5000, h);
  EXPECT_EQ(GetSoundPosition(h), 1000);
}

struct PitchCase {
  uint32_t sourceRate;
  double toneHz;
  int frequency;  // handed to SetSoundFrequency
  double expectedHz;
};

TEST_F(AudioMixer, RateChangeShiftsThePitchByItsRatio) {
  const PitchCase cases[] = {
      {48000, 440.0, 72000, 660.0},    // 1.5 times, no rate conversion otherwise
      {48000, 440.0, 24000, 220.0},    // half speed
      {22050, 500.0, -1, 500.0},       // the file's own rate, converted up to the output
      {44100, 1000.0, 88200, 2000.0},  // twice as fast: the filter widens
      {44100, 1000.0, 33075, 750.0},
  };
  for (const PitchCase& c : cases) {
    DeleteAllSounds(0);
    const int h = MakeSound(Pcm16Wave(Sine(c.toneHz, c.sourceRate, static_cast<int>(c.sourceRate) * 2), c.sourceRate));
    ASSERT_GT(h, 0);
    SetSoundVolume(255, h);
    SetSoundFrequency(c.frequency, h);
    EXPECT_EQ(GetSoundNativeFrequency(h), static_cast<int>(c.sourceRate));
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    Render(kRate / 20);
    const auto left = Left(Render(16384));
    const double found = DominantFrequency(left, kRate, 100.0, 4000.0);
    EXPECT_NEAR(found, c.expectedHz, c.expectedHz * 0.002) << c.sourceRate << " " << c.frequency;
    // The tone keeps its level through the filter.
    EXPECT_NEAR(Rms(left), 0.5 / std::sqrt(2.0), 0.01) << c.sourceRate << " " << c.frequency;
  }
}

TEST_F(AudioMixer, FrequencyIsClampedAndMinusOneRestoresTheFilesRate) {
  const int h = MakeSound(Pcm16Wave(Sine(440, 22050, 2205), 22050));
  EXPECT_EQ(GetSoundFrequency(h), 22050);
  SetSoundFrequency(30000, h);
  EXPECT_EQ(GetSoundFrequency(h), 30000);
  EXPECT_EQ(GetSoundNativeFrequency(h), 22050);
  SetSoundFrequency(5, h);
  EXPECT_EQ(GetSoundFrequency(h), 100);
  SetSoundFrequency(5000000, h);
  EXPECT_EQ(GetSoundFrequency(h), 200000);
  SetSoundFrequency(-1, h);
  EXPECT_EQ(GetSoundFrequency(h), 22050);
}

TEST_F(AudioMixer, VolumesScaleTheAmplitudeLinearly) {
  const auto file = Pcm16Wave(Sine(1000, kRate, kRate), kRate);
  double previous = -1;
  for (int volume : {0, 1, 64, 100, 128, 200, 255}) {
    DeleteAllSounds(0);
    const int h = MakeSound(file);
    SetSoundVolume(volume, h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    const double rms = Rms(Left(Render(9600)));
    EXPECT_NEAR(rms, volume / 255.0 * 0.5 / std::sqrt(2.0), 1e-4) << volume;
    EXPECT_GT(rms, previous) << volume;
    previous = rms;
  }
  // Half the volume is half the amplitude (-6 dB); 100 plays at about -8 dB of full.
  auto levelAt = [&](int volume) {
    DeleteAllSounds(0);
    const int h = MakeSound(file);
    SetSoundVolume(volume, h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    return Rms(Left(Render(9600)));
  };
  const double full = levelAt(255);
  EXPECT_NEAR(levelAt(128) / full, 128.0 / 255.0, 1e-3);
  EXPECT_NEAR(20 * std::log10(levelAt(100) / full), -8.13, 0.01);
}

TEST_F(AudioMixer, VolumeChangeWhilePlayingRampsWithoutAJump) {
  const int h = MakeSound(Pcm16Wave(std::vector<int16_t>(kRate, 16384), kRate));
  PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
  EXPECT_FLOAT_EQ(Render(1)[0], 0.5f);
  SetSoundVolume(0, h);
  const auto out = Left(Render(512));
  for (size_t i = 1; i < out.size(); ++i) ASSERT_LE(out[i], out[i - 1]);
  EXPECT_LT(out[0], 0.5f);
  EXPECT_GT(out[0], 0.45f);
  EXPECT_EQ(out.back(), 0.0f);
}

TEST_F(AudioMixer, FiveVoicesOverlapAndASixthPlayTakesTheOldest) {
  sound_testing::UseManualMixing(8000);
  const auto ramp = Ramp(1000, 10);
  const int h = MakeSound(Pcm16Wave(ramp, 8000), 5);
  ASSERT_GT(h, 0);
  for (int k = 0; k < 5; ++k) {
    PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
    Render(10);
  }
  // Voice k started 10 k frames ago... at frame 50 the voices stand at 50, 40, 30, 20 and 10.
  auto sumAt = [&](std::initializer_list<int> positions) {
    float sum = 0.0f;
    for (int p : positions) sum += S16(ramp[static_cast<size_t>(p)]);
    return sum;
  };
  auto out = Render(1);
  EXPECT_NEAR(out[0], sumAt({50, 40, 30, 20, 10}), 1e-6);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);  // the voice at 51 starts again from 0
  out = Render(1);
  EXPECT_NEAR(out[0], sumAt({0, 41, 31, 21, 11}), 1e-6);

  // A sound with one voice restarts instead.
  const int single = MakeSound(Pcm16Wave(ramp, 8000));
  DeleteSound(h, 0);
  PlaySoundHandle(single, SOUND_PLAY_ONCE, 1);
  Render(20);
  PlaySoundHandle(single, SOUND_PLAY_ONCE, 1);
  EXPECT_NEAR(Render(1)[0], S16(ramp[0]), 1e-6);
}

TEST_F(AudioMixer, HandlesAreNeverReusedAndBadHandlesDoNothing) {
  const auto file = Pcm16Wave(Sine(440, 8000, 800), 8000);
  const int a = MakeSound(file);
  const int b = MakeSound(file);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_EQ(DeleteSound(a, 0), 0);
  DeleteAllSounds(0);
  const int c = MakeSound(file);
  EXPECT_GT(c, b);
  EXPECT_EQ(sound_testing::CountSounds(), 1);
  for (int bad : {0, -1, a, b}) {
    EXPECT_EQ(PlaySoundHandle(bad, SOUND_PLAY_LOOP, 1), -1);
    EXPECT_EQ(StopSoundHandle(bad), -1);
    EXPECT_FALSE(IsSoundPlaying(bad));
    EXPECT_EQ(SetSoundVolume(10, bad), -1);
    EXPECT_EQ(SetSoundFrequency(100, bad), -1);
    EXPECT_EQ(GetSoundFrequency(bad), -1);
    EXPECT_EQ(GetSoundNativeFrequency(bad), -1);
    EXPECT_EQ(SetSoundPosition(10, bad), -1);
    EXPECT_EQ(GetSoundPosition(bad), -1);
    EXPECT_EQ(GetSoundLength(bad), -1);
    EXPECT_EQ(SetSoundLoopStart(10, bad), -1);
    EXPECT_EQ(DeleteSound(bad, 0), -1);
  }
  EXPECT_EQ(sound_testing::CountSounds(), 1);
  const auto out = Render(64);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST_F(AudioMixer, ExtraSourceIsAddedToTheMix) {
  struct Source {
    static void Add(float* stereo, int frames, void* context) {
      const float level = *static_cast<float*>(context);
      for (int i = 0; i < frames * 2; ++i) stereo[i] += level;
    }
  };
  float level = 0.25f;
  SetSoundOutputSource(&Source::Add, &level);
  auto out = Render(300);
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[599], 0.25f);
  level = 0.5f;
  out = Render(10);
  EXPECT_EQ(out[3], 0.5f);
  SetSoundOutputSource(nullptr, nullptr);
  EXPECT_EQ(Render(1)[0], 0.0f);
}

// The output stage, fed by an extra source that adds a sine of a given amplitude to both channels (the
// amplitude may change while it plays).
class OutputStage : public MixerTest {
 protected:
  static constexpr double kHz = 1000.0;
  struct Sine {
    float amplitude = 0.0f;
    int64_t frame = 0;
    // One sample of one channel (0 left, 1 right) may be replaced.
    int64_t oddFrame = -1;
    int oddChannel = 0;
    float oddValue = 0.0f;
    float At(int64_t i) const { return amplitude * static_cast<float>(std::sin(2.0 * M_PI * kHz * static_cast<double>(i) / kRate)); }
    static void Add(float* stereo, int frames, void* context) {
      auto* sine = static_cast<Sine*>(context);
      for (int j = 0; j < frames; ++j) {
        const int64_t i = sine->frame++;
        const float v = sine->At(i);
        stereo[2 * j] += i == sine->oddFrame && sine->oddChannel == 0 ? sine->oddValue : v;
        stereo[2 * j + 1] += i == sine->oddFrame && sine->oddChannel == 1 ? sine->oddValue : v;
      }
    }
  };
  Sine sine;
  void SetUp() override {
    MixerTest::SetUp();
    SetSoundOutputSource(&Sine::Add, &sine);
    Render(kRate);  // the stage forgets what earlier tests played through it
    sound_testing::TakeOutputStageWork();
  }
  void TearDown() override {
    SetSoundOutputSource(nullptr, nullptr);
    MixerTest::TearDown();
  }
  // The left channel of `frames` frames, and what the source added to it.
  std::vector<float> Play(int frames, std::vector<float>* given = nullptr) {
    if (given) {
      given->clear();
      for (int64_t i = 0; i < frames; ++i) given->push_back(sine.At(sine.frame + i));
    }
    return Left(Render(frames));
  }
  static double Harmonic(const std::vector<float>& x, int n) { return MagnitudeAt(Hann(x), kHz * n, kRate); }
};

TEST_F(OutputStage, ASumUnderTheThresholdPassesAsItIs) {
  sine.amplitude = 0.85f;  // -1.4 dB of full scale
  std::vector<float> given;
  auto out = Play(kRate / 2, &given);
  ASSERT_EQ(out, given);
  EXPECT_EQ(sound_testing::TakeOutputStageWork().limitedFrames, 0);
  // After a sum far over full scale, once the gain has come back, the same again.
  sine.amplitude = 3.0f;
  Play(kRate / 10);
  sine.amplitude = 0.85f;
  Play(kRate * 2);
  out = Play(kRate / 2, &given);
  EXPECT_EQ(out, given);
}

TEST_F(OutputStage, ASumOverFullScaleComesOutUnderItSmoothlyAndNeverClipped) {
  // A sine at twice full scale starts at once: a hard clip would cut it flat at 1 and fill it with odd
  // harmonics (the third 10 dB under the fundamental).
  sine.amplitude = 2.0f;
  const auto out = Play(kRate);
  const sound_testing::OutputStageWork work = sound_testing::TakeOutputStageWork();
  EXPECT_FLOAT_EQ(work.peak, 2.0f);
  EXPECT_GT(work.limitedFrames, kRate / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_LT(std::fabs(out[i]), 1.0f) << i;
    // No flat top: the samples over the threshold never repeat.
    if (i > 0 && std::fabs(out[i]) > 0.9f) {
      ASSERT_NE(out[i], out[i - 1]) << i;
    }
  }
  // Within a few milliseconds it is the sine again, brought down near the threshold, with its shape.
  const std::vector<float> settled(out.begin() + kRate / 100, out.end());
  const float top = *std::max_element(settled.begin(), settled.end());
  EXPECT_GT(top, 0.85f);
  EXPECT_LT(top, 0.92f);
  const double fundamental = Harmonic(settled, 1);
  EXPECT_LT(Harmonic(settled, 3), fundamental * 0.01);  // -40 dB
  EXPECT_LT(Harmonic(settled, 5), fundamental * 0.01);
}

// A sample that is not a finite number on one channel: that frame comes out silent, and every frame after
// it as it would have without it.
TEST_F(OutputStage, ASampleThatIsNotANumberSilencesItsFrameAndNothingAfterIt) {
  const struct {
    const char* name;
    int channel;
    float value;
  } cases[] = {{"infinity on the left", 0, HUGE_VALF},
               {"minus infinity on the right", 1, -HUGE_VALF},
               {"not a number on the left", 0, std::nanf("")},
               {"not a number on the right", 1, std::nanf("")}};
  sine.amplitude = 0.5f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Render(kRate / 10);
    sine.oddFrame = sine.frame + 100;
    sine.oddChannel = c.channel;
    sine.oddValue = c.value;
    std::vector<float> given;
    const std::vector<float> out = Render(kRate / 10);
    for (int64_t i = 0; i < kRate / 10; ++i) given.push_back(sine.At(sine.frame - kRate / 10 + i));
    for (size_t j = 0; j < given.size(); ++j) {
      if (j == 100) {
        ASSERT_EQ(out[2 * j], 0.0f);
        ASSERT_EQ(out[2 * j + 1], 0.0f);
      } else {
        ASSERT_EQ(out[2 * j], given[j]) << j;
        ASSERT_EQ(out[2 * j + 1], given[j]) << j;
      }
    }
    EXPECT_EQ(sound_testing::TakeOutputStageWork().limitedFrames, 0);
  }
}

}  // namespace

namespace {

// The real output: with SDL's dummy driver (as the tests run) a sound still plays out in real time.
TEST(AudioDevice, PlayOpensTheOutputAndTheSoundRunsItsCourse) {
  sound_testing::UseDeviceOutput();
  DeleteAllSounds(0);
  const int h = MakeSound(Pcm16Wave(Sine(440, 22050, 2205), 22050));  // 100 ms
  ASSERT_GT(h, 0);
  EXPECT_EQ(PlaySoundHandle(h, SOUND_PLAY_ONCE, 1), 0);
  EXPECT_TRUE(sound_testing::DeviceOpen());
  EXPECT_GT(GetSoundOutputRate(), 0);
  // Waits for the end, however slow the machine (no timing is checked).
  for (int i = 0; i < 1000 && IsSoundPlaying(h); ++i) SDL_Delay(10);
  EXPECT_FALSE(IsSoundPlaying(h));
  CloseSoundOutput();
  EXPECT_FALSE(sound_testing::DeviceOpen());
  DeleteAllSounds(0);
  sound_testing::UseManualMixing(48000);
}

// Whatever driver the environment names, a hundred effects and a looped sound run their course in real time:
// the effect ends, the loop goes on and its position moves. A driver that cannot open is asked for once and
// reported once; the silent output takes its place, also after the output was closed and opened again.
TEST(AudioDevice, ADriverThatFailsIsAskedForOnceAndSoundsStillRunTheirCourse) {
  const struct {
    const char* driver;
    bool fails;  // the empty value tries every driver: a machine with a sound card opens one
  } cases[] = {{"dummy", false}, {"nonexistent", true}, {"", true}};
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  const std::string savedDriver = saved ? saved : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("SDL_AUDIODRIVER=\"") + c.driver + "\"");
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    sound_testing::UseDeviceOutput();
    DeleteAllSounds(0);
    const int effect = MakeSound(Pcm16Wave(Sine(440, 22050, 441), 22050), 5);  // 20 ms
    const int loop = MakeSound(Pcm16Wave(Sine(220, 22050, 2205), 22050));   // 100 ms
    ASSERT_GT(effect, 0);
    ASSERT_GT(loop, 0);
    const int probesBefore = sound_testing::CountDeviceProbes();
    testsupport::StderrCapture errors;
    ASSERT_EQ(PlaySoundHandle(loop, SOUND_PLAY_LOOP, 1), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(PlaySoundHandle(effect, SOUND_PLAY_ONCE, 1), 0) << i;
    const int rate = GetSoundOutputRate();
    const std::string printed = errors.Take();
    const bool gaveUp = !sound_testing::DeviceOpen();
    // The silent output mixes at the rate the device is asked for.
    if (gaveUp) EXPECT_EQ(rate, 44100); else EXPECT_GT(rate, 0);
    if (!c.fails) {
      EXPECT_FALSE(gaveUp);
    }
    EXPECT_EQ(sound_testing::SilentOutputRunning(), gaveUp);
    EXPECT_EQ(sound_testing::CountDeviceProbes(), probesBefore + 1);
    EXPECT_EQ(testsupport::CountOf(printed, "tarv-player: no audio device ("), gaveUp ? 1 : 0) << printed;

    EXPECT_EQ(GetSoundLength(effect), 20);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !IsSoundPlaying(effect); })) << "the effect never ended";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return GetSoundPosition(loop) > 0; })) << "the loop never moved";
    EXPECT_TRUE(IsSoundPlaying(loop));

    // Closed and opened again by a play: the same output, and no new question to the device.
    CloseSoundOutput();
    EXPECT_FALSE(sound_testing::DeviceOpen());
    EXPECT_FALSE(sound_testing::SilentOutputRunning());
    testsupport::StderrCapture again;
    ASSERT_EQ(PlaySoundHandle(effect, SOUND_PLAY_ONCE, 1), 0);
    EXPECT_EQ(sound_testing::DeviceOpen(), !gaveUp);
    EXPECT_EQ(sound_testing::SilentOutputRunning(), gaveUp);
    EXPECT_EQ(sound_testing::CountDeviceProbes(), probesBefore + (gaveUp ? 1 : 2));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !IsSoundPlaying(effect); })) << "the effect never ended";
    EXPECT_EQ(again.Take().find("no audio device"), std::string::npos);
    CloseSoundOutput();
    DeleteAllSounds(0);
  }
  if (saved) setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1); else unsetenv("SDL_AUDIODRIVER");
  sound_testing::UseManualMixing(48000);
}

}  // namespace

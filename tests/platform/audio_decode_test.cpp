// Sound decoding: real WAV and Ogg Vorbis files, hand-assembled WAV files (PCM and IMA ADPCM), streaming
// against decoding at load, and data that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_test_support.h"
#include "support/test_data.h"

using namespace audio_test;

namespace {

class AudioDecode : public MixerTest {};

std::vector<uint8_t> ReadSound(const std::string& name) {
  const auto bytes = testsupport::ReadFileBytes(testsupport::AssetsDir() / "sounds" / name);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

float S16(int v) { return static_cast<float>(v) / 32768.0f; }

TEST_F(AudioDecode, RealWaveFilePlaysItsSamples) {
  sound_testing::UseManualMixing(48000);
  const auto file = ReadSound("front_center.wav");
  const int h = MakeSound(file);
  ASSERT_GT(h, 0);
  EXPECT_EQ(GetSoundNativeFrequency(h), 48000);
  EXPECT_EQ(GetSoundLength(h), 68545 * 1000 / 48000);
  // The samples straight from the data chunk (16-bit little-endian mono).
  const auto it = std::search(file.begin(), file.end(), "data", "data" + 4);
  ASSERT_NE(it, file.end());
  const size_t data = static_cast<size_t>(it - file.begin()) + 8;
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
  const auto out = Render(4000);
  for (size_t i = 0; i < 4000; ++i) {
    const int16_t s = static_cast<int16_t>(file[data + 2 * i] | (file[data + 2 * i + 1] << 8));
    ASSERT_EQ(out[2 * i], S16(s)) << i;
  }
}

TEST_F(AudioDecode, HandMadeImaAdpcmWave) {
  sound_testing::UseManualMixing(8000);
  // One mono block of 8 bytes: predictor 1000, step index 0, then the nibbles 7 0 15 0 1 2 3 4 (low
  // nibble first). Worked through the IMA steps by hand: 1000, then +11 (index 8), +2 (index 7), -25
  // (index 15), +3 (index 14), +10, +15, +18, +23.
  const std::vector<uint8_t> block = {0xE8, 0x03, 0x00, 0x00, 0x07, 0x0F, 0x21, 0x43};
  const std::vector<uint8_t> samplesPerBlock = {9, 0};
  const auto file = WaveFile(0x11, 1, 8000, 8, 4, block, &samplesPerBlock, 8000 * 8 / 9);
  const int h = MakeSound(file);
  ASSERT_GT(h, 0);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
  const auto out = Render(12);
  const int expected[] = {1000, 1011, 1013, 988, 991, 1001, 1016, 1034, 1057};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[2 * i], S16(expected[i])) << i;
  EXPECT_EQ(out[2 * 9], 0.0f);
}

TEST_F(AudioDecode, HandMadeStereoEightBitWave) {
  sound_testing::UseManualMixing(8000);
  // Unsigned 8-bit: 0x80 is silence. Left then right.
  const std::vector<uint8_t> data = {0x80, 0xC0, 0x00, 0xFF, 0x40, 0x80};
  const int h = MakeSound(WaveFile(1, 2, 8000, 2, 8, data));
  ASSERT_GT(h, 0);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
  const auto out = Render(4);
  const float expected[] = {0.0f, 0.5f, -1.0f, 127.0f / 128.0f, -0.5f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], expected[i]) << i;
}

TEST_F(AudioDecode, StreamingOggMatchesDecodingAtLoadThroughALoop) {
  sound_testing::UseManualMixing(44100);
  const auto file = ReadSound("bell.ogg");
  std::vector<float> rendered[2];
  for (int mode : {0, 2}) {
    DeleteAllSounds(0);
    SetSoundLoadMode(mode);
    const int h = MakeSound(file);
    ASSERT_GT(h, 0) << mode;
    EXPECT_EQ(GetSoundNativeFrequency(h), 44100);
    const int length = GetSoundLength(h);
    EXPECT_GT(length, 100);
    SetSoundLoopStart(50, h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    rendered[mode ? 1 : 0] = Render(44100 * length / 1000 * 3 + 1000);
    EXPECT_TRUE(IsSoundPlaying(h));
  }
  ASSERT_EQ(rendered[0].size(), rendered[1].size());
  double worst = 0;
  for (size_t i = 0; i < rendered[0].size(); ++i) worst = std::max(worst, std::fabs(double(rendered[0][i]) - rendered[1][i]));
  EXPECT_LT(worst, 1e-4);
  EXPECT_GT(Rms(rendered[0]), 0.01);
}

TEST_F(AudioDecode, StreamingSoundWithSeveralVoicesOverlaps) {
  sound_testing::UseManualMixing(44100);
  SetSoundLoadMode(2);
  const auto file = ReadSound("complete.ogg");
  const int h = MakeSound(file, 3);
  ASSERT_GT(h, 0);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
  const auto one = Render(4410);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);  // a second voice; the first keeps going
  Render(10);
  EXPECT_TRUE(IsSoundPlaying(h));
  StopSoundHandle(h);
  EXPECT_FALSE(IsSoundPlaying(h));
  EXPECT_GT(Rms(one), 0.001);
}

TEST_F(AudioDecode, DataThatIsNotASoundIsRefused) {
  const auto ogg = ReadSound("bell.ogg");
  std::vector<std::vector<uint8_t>> refused = {
      {},
      {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64},  // an MP3 file's start
      std::vector<uint8_t>(ogg.begin(), ogg.begin() + 100),          // Ogg headers cut short
      {'O', 'g', 'g', 'S', 0, 2, 0, 0},
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
      WaveFile(1, 0, 8000, 2, 16, {0, 0}),  // no channels
      WaveFile(0x55, 1, 8000, 1, 0, {1, 2, 3, 4}),  // an unknown encoding
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    for (int mode : {0, 2}) {
      SetSoundLoadMode(mode);
      const auto& bytes = refused[i];
      EXPECT_EQ(CreateSoundFromMemory(bytes.empty() ? nullptr : bytes.data(), static_cast<int64_t>(bytes.size())), -1)
          << i << " mode " << mode;
    }
  }
  EXPECT_EQ(CreateSoundFromMemory(ogg.data(), 0), -1);
  EXPECT_EQ(sound_testing::CountSounds(), 0);
}

TEST_F(AudioDecode, CutOggFilePlaysWhatItHolds) {
  sound_testing::UseManualMixing(44100);
  const auto ogg = ReadSound("complete.ogg");
  const std::vector<uint8_t> half(ogg.begin(), ogg.begin() + static_cast<ptrdiff_t>(ogg.size() / 2));
  for (int mode : {0, 2}) {
    DeleteAllSounds(0);
    SetSoundLoadMode(mode);
    const int h = MakeSound(half);
    ASSERT_GT(h, 0) << mode;
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
    const auto out = Render(44100 * 3);
    EXPECT_GT(Rms(out), 0.001) << mode;
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
  }
}

}  // namespace

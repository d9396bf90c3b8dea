#pragma once
// Helpers for the sound-layer tests: WAV files assembled by hand from the RIFF layout, rendering through
// the mixer without a device, and measurements of the rendered signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace audio_test {

inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}
inline void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// A RIFF WAVE file: "RIFF", size, "WAVE", a "fmt " chunk (format tag, channels, rate, bytes per second,
// block align, bits per sample, and `extra` after a cbSize word when given), then a "data" chunk. The
// bytes per second default to rate x block align (right for PCM).
inline std::vector<uint8_t> WaveFile(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                                     uint16_t bits, const std::vector<uint8_t>& data,
                                     const std::vector<uint8_t>* extra = nullptr, uint32_t bytesPerSecond = 0) {
  std::vector<uint8_t> fmt;
  PutU16(fmt, formatTag);
  PutU16(fmt, channels);
  PutU32(fmt, rate);
  PutU32(fmt, bytesPerSecond ? bytesPerSecond : rate * blockAlign);
  PutU16(fmt, blockAlign);
  PutU16(fmt, bits);
  if (extra) {
    PutU16(fmt, static_cast<uint16_t>(extra->size()));
    fmt.insert(fmt.end(), extra->begin(), extra->end());
  }
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  PutU32(out, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1)));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutU32(out, static_cast<uint32_t>(fmt.size()));
  out.insert(out.end(), fmt.begin(), fmt.end());
  PutTag(out, "data");
  PutU32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
  return out;
}

// 16-bit PCM from samples (interleaved when stereo).
inline std::vector<uint8_t> Pcm16Wave(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels = 1) {
  std::vector<uint8_t> data;
  for (int16_t s : samples) PutU16(data, static_cast<uint16_t>(s));
  return WaveFile(1, channels, rate, static_cast<uint16_t>(2 * channels), 16, data);
}

// A mono sine of `hz` at `rate`, amplitude `amplitude` of full scale.
inline std::vector<int16_t> Sine(double hz, uint32_t rate, int frames, double amplitude = 0.5) {
  std::vector<int16_t> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
  }
  return out;
}

inline int MakeSound(const std::vector<uint8_t>& file, int voices = 1) {
  return voices == 1 ? CreateSoundFromMemory(file.data(), static_cast<int64_t>(file.size()))
                     : CreateSoundFromMemoryWithBuffers(file.data(), static_cast<int64_t>(file.size()), voices);
}

// `frames` stereo frames of the mix.
inline std::vector<float> Render(int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2, 7.0f);
  sound_testing::MixInto(out.data(), frames);
  return out;
}

// The left channel of a stereo buffer.
inline std::vector<float> Left(const std::vector<float>& stereo) {
  std::vector<float> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i];
  return out;
}

inline double Rms(const std::vector<float>& x, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
  return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

// The signal multiplied by a Hann window.
inline std::vector<double> Hann(const std::vector<float>& x) {
  std::vector<double> out(x.size());
  const double n = static_cast<double>(x.size() - 1);
  for (size_t i = 0; i < x.size(); ++i) out[i] = x[i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / n));
  return out;
}

// The magnitude of a windowed signal's spectrum at `hz` (Goertzel).
inline double MagnitudeAt(const std::vector<double>& x, double hz, int rate) {
  const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2));
}

// The strongest frequency between lo and hi: a 4 Hz scan, then a 0.05 Hz scan around the best.
inline double DominantFrequency(const std::vector<float>& signal, int rate, double lo, double hi) {
  const std::vector<double> x = Hann(signal);
  double best = lo, bestMag = -1;
  for (double f = lo; f <= hi; f += 4.0) {
    const double m = MagnitudeAt(x, f, rate);
    if (m > bestMag) bestMag = m, best = f;
  }
  const double centre = best;
  for (double f = centre - 4.0; f <= centre + 4.0; f += 0.05) {
    const double m = MagnitudeAt(x, f, rate);
    if (m > bestMag) bestMag = m, best = f;
  }
  return best;
}

// Every test starts from an empty mixer rendering at `rate` without a device.
class MixerTest : public ::testing::Test {
 protected:
  static constexpr int kRate = 48000;
  void SetUp() override {
    sound_testing::UseManualMixing(kRate);
    DeleteAllSounds(0);
    SetSoundLoadMode(0);
  }
  void TearDown() override {
    DeleteAllSounds(0);
    SetSoundLoadMode(0);
  }
};

}  // namespace audio_test

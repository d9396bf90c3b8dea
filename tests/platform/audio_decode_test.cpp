// Sound decoding: real WAV and Ogg Vorbis files, hand-assembled WAV files (PCM and IMA ADPCM), streaming
// against decoding at load, and data that must be refused.
#include <gtest/gtest.h>

#include <SDL.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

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

// Files whose samples come near full scale are played at this volume, which keeps the mix under the
// mixer's output stage, so that each sample comes out as the decoder gave it times the gain.
constexpr int kBelowTheLimiter = 200;
constexpr float kBelowTheLimiterGain = kBelowTheLimiter / 255.0f;

// While it lives, records the largest single block SDL is asked for; SDL's own allocator does the work,
// except that a block over 256 MiB is refused as an allocator out of memory would.
class SdlAllocationWatch {
 public:
  SdlAllocationWatch() {
    SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    largest_ = 0;
    SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, free_);
  }
  ~SdlAllocationWatch() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
  SdlAllocationWatch(const SdlAllocationWatch&) = delete;
  SdlAllocationWatch& operator=(const SdlAllocationWatch&) = delete;

  size_t Largest() const { return largest_; }
  void Reset() { largest_ = 0; }

 private:
  static constexpr size_t kRefusedFrom = size_t{256} << 20;
  static bool Note(size_t bytes) {
    size_t seen = largest_;
    while (bytes > seen && !largest_.compare_exchange_weak(seen, bytes)) {
    }
    return bytes < kRefusedFrom;
  }
  static void* Malloc(size_t n) { return Note(n) ? malloc_(n) : nullptr; }
  static void* Calloc(size_t n, size_t size) {
    if (size != 0 && n > SIZE_MAX / size) return nullptr;
    return Note(n * size) ? calloc_(n, size) : nullptr;
  }
  static void* Realloc(void* p, size_t n) { return Note(n) ? realloc_(p, n) : nullptr; }

  static inline SDL_malloc_func malloc_ = nullptr;
  static inline SDL_calloc_func calloc_ = nullptr;
  static inline SDL_realloc_func realloc_ = nullptr;
  static inline SDL_free_func free_ = nullptr;
  static inline std::atomic<size_t> largest_{0};
};

void SetU32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Where a file made by WaveFile keeps its data chunk's length.
size_t DataLengthAt(const std::vector<uint8_t>& file) {
  const auto it = std::search(file.begin(), file.end(), "data", "data" + 4);
  return static_cast<size_t>(it - file.begin()) + 4;
}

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
  SetSoundVolume(kBelowTheLimiter, h);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
  const auto out = Render(4);
  const float expected[] = {0.0f, 0.5f, -1.0f, 127.0f / 128.0f, -0.5f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], expected[i] * kBelowTheLimiterGain) << i;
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
  const std::vector<uint8_t> block = {0xE8, 0x03, 0x00, 0x00, 0x07, 0x0F, 0x21, 0x43};  // one IMA ADPCM block
  const std::vector<uint8_t> samplesPerBlock9 = {9, 0};
  const std::vector<uint8_t> samplesPerBlockMax = {0xFF, 0xFF};
  // MS ADPCM: 500 samples a block, the seven standard coefficient pairs.
  const std::vector<uint8_t> msAdpcmExtra = {0xF4, 0x01, 7, 0, 0, 1, 0, 0, 0, 2, 0, 0xFF, 0, 0, 0, 0,
                                             0xC0, 0, 0x40, 0, 0xF0, 0, 0, 0, 0xCC, 1, 0x30, 0xFF, 0x88, 1, 0x18, 0xFF};
  auto formatDeclaring = [](uint32_t length) {
    auto file = WaveFile(1, 1, 8000, 2, 16, {1, 2, 3, 4});
    SetU32(file, 16, length);
    return file;
  };
  auto shortFormat = [] {  // a format chunk of 12 bytes: no block size, no bits per sample
    std::vector<uint8_t> file;
    PutTag(file, "RIFF");
    PutU32(file, 36);
    PutTag(file, "WAVE");
    PutTag(file, "fmt ");
    PutU32(file, 12);
    PutU16(file, 1);
    PutU16(file, 1);
    PutU32(file, 8000);
    PutU32(file, 16000);
    PutTag(file, "data");
    PutU32(file, 4);
    PutU32(file, 0x04030201);
    return file;
  };
  auto withChunkBeforeFormat = [](const std::vector<uint8_t>& wave, uint32_t length) {
    std::vector<uint8_t> file(wave.begin(), wave.begin() + 12);
    PutTag(file, "LIST");
    PutU32(file, length);
    PutTag(file, "INFO");
    file.insert(file.end(), wave.begin() + 12, wave.end());
    return file;
  };
  auto dataBeforeFormat = [] {
    const auto wave = WaveFile(1, 1, 8000, 2, 16, {1, 2, 3, 4});
    std::vector<uint8_t> file(wave.begin(), wave.begin() + 12);
    file.insert(file.end(), wave.begin() + 36, wave.end());  // the data chunk
    file.insert(file.end(), wave.begin() + 12, wave.begin() + 36);  // then the format
    return file;
  };
  const auto pcm = WaveFile(1, 1, 8000, 2, 16, {1, 2, 3, 4});
  std::vector<std::vector<uint8_t>> refused = {
      {},
      {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64},  // an MP3 file's start
      std::vector<uint8_t>(ogg.begin(), ogg.begin() + 100),          // Ogg headers cut short
      ReadSound("headers_break_off.ogg"),
      ReadSound("chained_link_breaks_off.ogg"),
      {'O', 'g', 'g', 'S', 0, 2, 0, 0},
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
      WaveFile(1, 0, 8000, 2, 16, {0, 0}),  // no channels
      WaveFile(1, 256, 8000, 512, 16, {0, 0}),  // more channels than a WAVE format can name
      WaveFile(1, 1, 0, 2, 16, {0, 0}),  // no rate
      WaveFile(1, 1, 2000000, 2, 16, {0, 0}),  // a rate no sound has
      WaveFile(1, 1, 8000, 2, 0, {0, 0}),  // no bits per sample
      WaveFile(3, 1, 8000, 8, 64, std::vector<uint8_t>(16)),  // 64-bit samples
      WaveFile(1, 1, 8000, 0, 16, {0, 0}),  // no block size
      WaveFile(0x55, 1, 8000, 1, 0, {1, 2, 3, 4}),  // an unknown encoding
      formatDeclaring(0x7FFFFFF0),  // a format chunk running past the end of the file
      shortFormat(),
      withChunkBeforeFormat(pcm, 0xFFFFFFF0),  // a chunk before the format running past the end
      dataBeforeFormat(),
      {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0},  // no format at all
      std::vector<uint8_t>(pcm.begin(), pcm.begin() + 40),  // cut before the data chunk's length
      WaveFile(0x11, 1, 8000, 8, 4, block, &samplesPerBlockMax),  // IMA ADPCM blocks claiming 65535 samples
      WaveFile(0x11, 2, 8000, 4, 4, block, &samplesPerBlock9),  // a stereo IMA ADPCM block smaller than its header
      WaveFile(2, 2, 8000, 8, 4, block, &msAdpcmExtra),  // a stereo MS ADPCM block smaller than its header
  };
  SdlAllocationWatch watch;
  for (size_t i = 0; i < refused.size(); ++i) {
    for (int mode : {0, 2}) {
      SetSoundLoadMode(mode);
      const auto& bytes = refused[i];
      watch.Reset();
      EXPECT_EQ(CreateSoundFromMemory(bytes.empty() ? nullptr : bytes.data(), static_cast<int64_t>(bytes.size())), -1)
          << i << " mode " << mode;
      EXPECT_LE(watch.Largest(), bytes.size() + 4096) << i << " mode " << mode;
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

// Fuzzed files: one whose third page is damaged (the Ogg library's seek past it ran off its buffers), one
// whose pages are whole but whose setup the decoder cannot make ready (the library kept the half-made
// decoder and divided by zero on the next read or seek). Streamed or not, each loads or is refused, starts
// at a position, loops and plays what decodes.
TEST_F(AudioDecode, OggFileWithADamagedPageStartsAnywhereAndLoops) {
  sound_testing::UseManualMixing(44100);
  const std::vector<uint8_t> ogg = ReadSound("damaged_page.ogg");
  const std::vector<uint8_t> unready = ReadSound("incomplete_codebook.ogg");
  std::vector<uint8_t> bell = ReadSound("bell.ogg");
  bell[bell.size() - 10] ^= 0x40;  // damage inside the last page
  for (const std::vector<uint8_t>* file : std::initializer_list<const std::vector<uint8_t>*>{&ogg, &bell, &unready}) {
    for (int mode : {0, 2}) {
      DeleteAllSounds(0);
      SetSoundLoadMode(mode);
      const int h = MakeSound(*file);
      if (file == &unready && h == -1) continue;  // nothing decodes: refused at load
      ASSERT_GT(h, 0) << mode;
      const int length = GetSoundLength(h);
      SetSoundLoopStart(length / 2, h);
      SetSoundPosition(length * 3 / 4, h);
      PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
      for (float v : Render(44100 * 2)) ASSERT_TRUE(std::isfinite(v));
      PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);  // a second voice, from the start
      for (float v : Render(44100)) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

}  // namespace

TEST_F(AudioDecode, WaveDeclaringMoreSamplesThanItHoldsPlaysWhatItHolds) {
  sound_testing::UseManualMixing(8000);
  const std::vector<int16_t> samples = {1000, -2000, 3000, -4000, 5000};
  const auto whole = Pcm16Wave(samples, 8000);  // 10 bytes of data, nothing after them
  struct Case {
    const char* name;
    uint32_t declared;
    size_t cut;  // bytes cut off the end of the file
    size_t plays;  // samples
  };
  const Case cases[] = {
      {"4 GiB", 0xFFFFFFF0u, 0, 5},
      {"4 GiB, half a sample at the end", 0xFFFFFFF0u, 1, 4},
      {"a byte more", 11, 0, 5},
      {"a kilobyte more", 1034, 4, 3},
  };
  SdlAllocationWatch watch;
  for (const Case& c : cases) {
    DeleteAllSounds(0);
    auto file = whole;
    file.resize(file.size() - c.cut);
    SetU32(file, DataLengthAt(file), c.declared);
    watch.Reset();
    const int h = MakeSound(file);
    ASSERT_GT(h, 0) << c.name;
    EXPECT_LE(watch.Largest(), 4096u) << c.name;
    PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
    const auto out = Render(7);
    for (size_t i = 0; i < c.plays; ++i) EXPECT_EQ(out[2 * i], S16(samples[i])) << c.name << " " << i;
    EXPECT_EQ(out[2 * c.plays], 0.0f) << c.name;
  }
}

TEST_F(AudioDecode, FuzzedWaveDeclaringFourGibibytesOfDataLoadsWithinItsSize) {
  sound_testing::UseManualMixing(48000);
  const auto file = ReadSound("data_length_4_gib.wav");
  ASSERT_EQ(file.size(), 135680u);
  const size_t data = DataLengthAt(file) + 4;
  SdlAllocationWatch watch;
  const int h = MakeSound(file);
  ASSERT_GT(h, 0);
  EXPECT_LE(watch.Largest(), file.size());
  EXPECT_EQ(GetSoundNativeFrequency(h), 48000);
  const int64_t frames = static_cast<int64_t>(file.size() - data) / 2;  // 16-bit mono
  EXPECT_EQ(GetSoundLength(h), frames * 1000 / 48000);
  SetSoundVolume(kBelowTheLimiter, h);
  PlaySoundHandle(h, SOUND_PLAY_ONCE, 1);
  const auto out = Render(static_cast<int>(frames) + 10);
  for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
    const int16_t s = static_cast<int16_t>(file[data + 2 * i] | (file[data + 2 * i + 1] << 8));
    ASSERT_EQ(out[2 * i], S16(s) * kBelowTheLimiterGain) << i;
  }
  EXPECT_EQ(out[2 * static_cast<size_t>(frames)], 0.0f);
}

namespace {

// --- memory ---

// A field of /proc/self/status in bytes: VmRSS, what the process holds now; VmHWM, the most it held.
int64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

// 2^21 frames of silence in Ogg Vorbis.
std::vector<uint8_t> LongSilence() {
  const auto bytes = testsupport::ReadFileBytes(testsupport::AssetsDir() / "long_sound" / "long_silence.ogg");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A long sound effect is decoded into its final buffers (two channels of float frames) without a second
// copy of them and without growing them: the process never holds much more than those buffers on top of
// what it held before. Measured in a child process of its own, where big blocks are fresh mappings.
TEST_F(AudioDecode, ALongEffectIsDecodedInLittleMoreMemoryThanItsFinalBuffer) {
  constexpr int64_t kFrames = int64_t{1} << 21;  // 16 MiB of final buffers
  std::vector<int16_t> samples(static_cast<size_t>(kFrames) * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 977) % 20000 - 10000);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"stereo 16-bit PCM WAV", Pcm16Wave(samples, 44100, 2)},
      {"Ogg Vorbis", LongSilence()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipeEnds[0]);
      mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // big blocks are fresh mappings, never memory freed earlier
      const int64_t before = StatusBytes("VmRSS");
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
      const int h = MakeSound(c.file, 5);
      int64_t report[3] = {before, StatusBytes("VmHWM"), h > 0 ? GetSoundLength(h) : -1};
      const bool sent = write(pipeEnds[1], report, sizeof report) == static_cast<ssize_t>(sizeof report);
      _exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    int64_t report[3] = {};
    const ssize_t got = read(pipeEnds[0], report, sizeof report);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof report));
    ASSERT_GT(report[2], 0) << "not decoded";
    const int64_t frames = report[2] * 44100 / 1000;
    ASSERT_GE(frames, kFrames * 99 / 100);
    const double finalBuffers = static_cast<double>(frames) * 2 * sizeof(float);
    const double growth = static_cast<double>(report[1] - report[0]);
    EXPECT_LE(growth, 1.5 * finalBuffers) << growth / finalBuffers << " times the final buffers";
  }
}

}  // namespace

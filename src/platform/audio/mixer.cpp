// The mixer: sound handles with their voices, rendered on SDL's audio thread behind one lock. The extra
// source (the MIDI synthesizer) is added outside that lock, under a lock of its own, so that a slow source
// never holds up the calls that change the sounds.
//
// Each voice reads its sound through a window of source frames that a feeder fills on demand (copied
// from the decoded samples, or decoded from the stream), with looping unrolled into one growing time
// line; the resampler walks that time line at frequency / output rate frames per output frame. The
// window keeps the two channels apart so that the filter runs over contiguous samples.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/sjis.h"
#include "platform/audio/audio_internal.h"
#include "platform/files.h"
#include "platform/sound.h"

using audio::kChannels;
using audio::kHalfWidth;
using audio::kMaxHalfWidth;

namespace {

constexpr int kDefaultRate = 44100;
constexpr int kMinFrequency = 100;
constexpr int kMaxFrequency = 200000;
// Output is made in slices of this many frames; a volume change ramps over one slice.
constexpr int kSlice = 256;
// Frames a streaming voice decodes at a time.
constexpr int kDecodeChunk = 2048;
// Window frames that may pile up before the consumed front is dropped.
constexpr int64_t kCompactFrames = 8192;

// The output stage: a safety net for a sum that comes near or passes full scale (loud sounds at once);
// the music at full volume stays well below it on its own. A peak limiter without look-ahead: its gain
// follows the louder channel's peak above kLimiterThreshold down within about a millisecond and comes
// back up over about a quarter of a second; what passes the threshold while the gain comes down is bent
// by a soft knee that approaches full scale without reaching it. Below the threshold, once the gain is
// back at 1, the sum passes as it is.
constexpr float kLimiterThreshold = 0.9f;  // -0.9 dB of full scale
constexpr double kLimiterAttackSeconds = 0.0005;
constexpr double kLimiterReleaseSeconds = 0.25;
// The largest float below 1: the knee's ceiling for sums so far over full scale that it rounds to 1.
constexpr float kBelowFullScale = 1.0f - 1.0f / 16777216.0f;

struct SoundData {
  int rate = 0;
  int64_t frames = 0;
  std::vector<float> left, right;                       // decoded sounds
  std::shared_ptr<const std::vector<uint8_t>> image;  // streaming sounds: the file image
};

// Where a stretch of the unrolled time line starts in the sound's own frames.
struct Segment {
  int64_t unrolled;
  int64_t source;
};

struct Voice {
  bool playing = false;
  bool loop = false;
  uint64_t serial = 0;
  std::unique_ptr<audio::StreamDecoder> decoder;
  // Source frames on the unrolled time line, one list per channel; element 0 is frame `windowStart`.
  std::vector<float> left, right;
  int64_t windowStart = 0;
  std::vector<float> decoded;  // a streaming voice's decoder output, interleaved
  // The next frame the feeder reads, in the sound's own frames.
  int64_t feedSource = 0;
  bool ended = false;         // a voice played once reached the end of its sound at endUnrolled
  int64_t endUnrolled = 0;
  bool wrappedEmpty = false;  // the last loop wrap produced no frame yet
  std::vector<Segment> segments;
  // The play head on the unrolled time line: a whole frame and a 32-bit fraction of one.
  int64_t head = 0;
  uint32_t fraction = 0;
  float gain = -1.0f;  // the gain the last slice ended with; below 0 when the voice just started

  int64_t WindowFrames() const { return static_cast<int64_t>(left.size()); }
  int64_t WindowEnd() const { return windowStart + WindowFrames(); }
  size_t Index(int64_t unrolled) const { return static_cast<size_t>(unrolled - windowStart); }
};

// The resampling filter tabulated for one step: kPhases + 1 rows of `taps` coefficients for the
// fractions 0, 1 / kPhases, ..., 1 (rows are interpolated linearly), each row normalised to a sum of
// 1. Tap i weighs frame head - halfWidth + 1 + i.
constexpr int kPhases = 128;  // the top seven bits of a 32-bit fraction pick the row
struct FilterBank {
  double scale = 0.0;
  int halfWidth = 0;
  int taps = 0;  // 2 x halfWidth, a multiple of 8
  std::vector<float> rows;
};

void BuildFilterBank(double scale, FilterBank* bank) {
  int halfWidth = std::min(kMaxHalfWidth, static_cast<int>(std::ceil(kHalfWidth * scale)));
  halfWidth = (halfWidth + 3) / 4 * 4;
  const int taps = 2 * halfWidth;
  bank->scale = scale;
  bank->halfWidth = halfWidth;
  bank->taps = taps;
  bank->rows.assign(static_cast<size_t>(kPhases + 1) * taps, 0.0f);
  const float* table = audio::KernelTable();
  for (int p = 0; p <= kPhases; ++p) {
    const double fraction = static_cast<double>(p) / kPhases;
    float* row = &bank->rows[static_cast<size_t>(p) * taps];
    double sum = 0.0;
    for (int i = 0; i < taps; ++i) {
      const double k = i - halfWidth + 1;
      row[i] = audio::KernelAt(table, static_cast<float>((k - fraction) / scale));
      sum += row[i];
    }
    if (sum > 1e-9) {
      for (int i = 0; i < taps; ++i) row[i] = static_cast<float>(row[i] / sum);
    }
  }
}

const FilterBank& UnitFilterBank() {
  static const FilterBank bank = [] {
    FilterBank b;
    BuildFilterBank(1.0, &b);
    return b;
  }();
  return bank;
}

struct Sound {
  std::shared_ptr<const SoundData> data;
  std::vector<Voice> voices;
  int volume = 255;
  int frequency = 0;
  int64_t position = 0;   // frames: where the next play without fromTop starts
  int64_t loopStart = 0;  // frames
  FilterBank bank;        // for steps above 1
};

// The output stage's state: the envelope it follows, its coefficients for the rate they were made for,
// and what tests read (the most the sum reached before the stage, and the frames it changed).
struct OutputStage {
  int rate = 0;
  float attack = 0.0f;   // the share of the way to a higher peak the envelope goes in one frame
  float release = 0.0f;  // the share of the way to a lower one it keeps in one frame
  float envelope = 0.0f;
  float peak = 0.0f;
  int64_t limitedFrames = 0;
};

struct Mixer {
  std::mutex lock;
  // Held while a mix calls the extra source, and to change it: taken before `lock`.
  std::mutex sourceLock;
  std::map<int, std::unique_ptr<Sound>> sounds;
  int nextHandle = 1;
  uint64_t nextSerial = 1;
  int loadMode = 0;
  int rate = kDefaultRate;
  SoundOutputSource source = nullptr;  // guarded by sourceLock
  void* sourceContext = nullptr;
  std::vector<float> slice = std::vector<float>(kSlice * kChannels);
  OutputStage stage;
  // The device; guarded by deviceLock, not by lock.
  std::mutex deviceLock;
  SDL_AudioDeviceID device = 0;
  bool manual = false;
  bool audioStarted = false;
  bool exitHandlerSet = false;
  // Set once the device could not be opened: from then on the silent output takes its place and the
  // device is not asked for again.
  bool deviceGivenUp = false;
  int deviceProbes = 0;
  // The silent output: a thread that mixes in real time and throws the result away. Started and stopped
  // with deviceLock held; silentLock guards silentStop, which tells it to end.
  std::thread silent;
  std::mutex silentLock;
  std::condition_variable silentWake;
  bool silentStop = false;
};

// Made once and never destroyed, so that the audio thread never sees it go away.
Mixer& TheMixer() {
  static Mixer* mixer = new Mixer;
  return *mixer;
}

Sound* FindSound(Mixer& m, int handle) {
  if (handle <= 0) return nullptr;
  auto it = m.sounds.find(handle);
  return it == m.sounds.end() ? nullptr : it->second.get();
}

float GainFor(int volume) { return static_cast<float>(std::clamp(volume, 0, 255)) / 255.0f; }

int64_t MillisecondsToFrames(int64_t ms, int rate) { return ms * rate / 1000; }
int FramesToMilliseconds(int64_t frames, int rate) {
  if (rate <= 0) return 0;
  const int64_t ms = frames * 1000 / rate;
  return static_cast<int>(std::min<int64_t>(ms, INT32_MAX));
}

// --- voices ---

// The newest voice that plays, or null.
Voice* NewestPlaying(Sound& s) {
  Voice* best = nullptr;
  for (Voice& v : s.voices) {
    if (v.playing && (!best || v.serial > best->serial)) best = &v;
  }
  return best;
}

// The position of a voice's play head in the sound's own frames.
int64_t SourcePosition(const Sound& s, const Voice& v) {
  int64_t pos = 0;
  for (const Segment& seg : v.segments) {
    if (seg.unrolled > v.head) break;
    pos = seg.source + (v.head - seg.unrolled);
  }
  return std::clamp<int64_t>(pos, 0, s.data->frames);
}

bool StartVoice(Mixer& m, Sound& s, Voice& v, int64_t position, bool loop) {
  position = std::clamp<int64_t>(position, 0, s.data->frames);
  if (v.decoder && !v.decoder->Seek(position)) {
    v.playing = false;
    return false;
  }
  v.playing = true;
  v.loop = loop;
  v.serial = m.nextSerial++;
  v.left.assign(static_cast<size_t>(kMaxHalfWidth), 0.0f);
  v.right.assign(static_cast<size_t>(kMaxHalfWidth), 0.0f);
  v.windowStart = -kMaxHalfWidth;
  v.feedSource = position;
  v.ended = false;
  v.endUnrolled = 0;
  v.wrappedEmpty = false;
  v.segments.assign(1, Segment{0, position});
  v.head = 0;
  v.fraction = 0;
  v.gain = -1.0f;
  return true;
}

// Appends source frames (looping as the voice says) until the window holds the unrolled frame `last`.
void Feed(Sound& s, Voice& v, int64_t last) {
  const SoundData& d = *s.data;
  while (v.WindowEnd() <= last) {
    const int64_t want = std::max<int64_t>(last + 1 - v.WindowEnd(), v.decoder ? kDecodeChunk : 1);
    if (v.ended) {
      v.left.resize(v.left.size() + static_cast<size_t>(want), 0.0f);
      v.right.resize(v.right.size() + static_cast<size_t>(want), 0.0f);
      continue;
    }
    int64_t got = 0;
    if (v.decoder) {
      v.decoded.resize(static_cast<size_t>(want) * kChannels);
      got = std::max(0, v.decoder->Read(v.decoded.data(), static_cast<int>(want)));
      for (int64_t i = 0; i < got; ++i) {
        v.left.push_back(v.decoded[static_cast<size_t>(i) * 2]);
        v.right.push_back(v.decoded[static_cast<size_t>(i) * 2 + 1]);
      }
    } else if (v.feedSource < d.frames) {
      got = std::min(want, d.frames - v.feedSource);
      const size_t from = static_cast<size_t>(v.feedSource);
      v.left.insert(v.left.end(), d.left.begin() + from, d.left.begin() + from + got);
      v.right.insert(v.right.end(), d.right.begin() + from, d.right.begin() + from + got);
    }
    if (got > 0) {
      v.feedSource += got;
      v.wrappedEmpty = false;
      continue;
    }
    // The end of the sound.
    const int64_t endAt = v.WindowEnd();
    if (v.loop && !v.wrappedEmpty) {
      const int64_t start = s.loopStart;
      if (!v.decoder || v.decoder->Seek(start)) {
        v.feedSource = start;
        v.wrappedEmpty = true;
        v.segments.push_back(Segment{endAt, start});
        continue;
      }
    }
    v.ended = true;
    v.endUnrolled = endAt;
  }
}

// Drops window frames the filter can no longer reach.
void Compact(Voice& v) {
  const int64_t keepFrom = v.head - kMaxHalfWidth;
  const int64_t drop = keepFrom - v.windowStart;
  if (drop >= kCompactFrames) {
    v.left.erase(v.left.begin(), v.left.begin() + static_cast<ptrdiff_t>(drop));
    v.right.erase(v.right.begin(), v.right.begin() + static_cast<ptrdiff_t>(drop));
    v.windowStart += drop;
  }
  // Segments before the one the head is in are no longer needed.
  size_t first = 0;
  while (first + 1 < v.segments.size() && v.segments[first + 1].unrolled <= v.head) ++first;
  if (first > 0) v.segments.erase(v.segments.begin(), v.segments.begin() + static_cast<ptrdiff_t>(first));
}

// Four floats in one vector register (SSE on x86-64, NEON on ARM).
typedef float Float4 __attribute__((vector_size(16)));
inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Renders `frames` output frames of one voice at unit gain into out (interleaved stereo). A voice that
// reaches the end of a sound played once stops, and the rest of out is silent.
void RenderVoice(Sound& s, Voice& v, int outputRate, float* out, int frames) {
  const double step = static_cast<double>(s.frequency) / outputRate;
  constexpr uint64_t kOne = uint64_t{1} << 32;
  const uint64_t stepFixed = static_cast<uint64_t>(std::llround(step * static_cast<double>(kOne)));
  const double scale = std::max(step, 1.0);
  if (scale > 1.0 && s.bank.scale != scale) BuildFilterBank(scale, &s.bank);
  const FilterBank& bank = scale > 1.0 ? s.bank : UnitFilterBank();
  const int halfWidth = bank.halfWidth;
  const int taps = bank.taps;
  Compact(v);
  const int64_t last = v.head + static_cast<int64_t>((v.fraction + (frames - 1) * stepFixed) >> 32) + halfWidth;
  Feed(s, v, last);
  const float* rows = bank.rows.data();
  for (int j = 0; j < frames; ++j) {
    if (v.ended && v.head >= v.endUnrolled) {
      v.playing = false;
      std::fill(out + j * kChannels, out + frames * kChannels, 0.0f);
      return;
    }
    if (v.fraction == 0 && stepFixed == kOne) {
      const size_t at = v.Index(v.head);
      out[j * 2] = v.left[at];
      out[j * 2 + 1] = v.right[at];
    } else {
      // Taps head - halfWidth + 1 ... head + halfWidth around the point head + fraction: the row of the
      // fraction's top seven bits, blended with the next row by the rest.
      const int row = static_cast<int>(v.fraction >> 25);
      const float blend = static_cast<float>(v.fraction & 0x1FFFFFF) * (1.0f / 33554432.0f);
      const float* a = rows + static_cast<size_t>(row) * taps;
      const float* b = a + taps;
      const size_t first = v.Index(v.head - halfWidth + 1);
      const float* xl = &v.left[first];
      const float* xr = &v.right[first];
      Float4 sumL = {0.0f, 0.0f, 0.0f, 0.0f};
      Float4 sumR = sumL;
      for (int i = 0; i < taps; i += 4) {
        const Float4 ca = Load4(a + i);
        const Float4 c = ca + (Load4(b + i) - ca) * blend;
        sumL += Load4(xl + i) * c;
        sumR += Load4(xr + i) * c;
      }
      out[j * 2] = (sumL[0] + sumL[1]) + (sumL[2] + sumL[3]);
      out[j * 2 + 1] = (sumR[0] + sumR[1]) + (sumR[2] + sumR[3]);
    }
    const uint64_t next = v.fraction + stepFixed;
    v.head += static_cast<int64_t>(next >> 32);
    v.fraction = static_cast<uint32_t>(next);
  }
}

// A sample past the threshold, bent towards full scale: the curve leaves the straight line with its slope
// and never reaches 1.
inline float SoftKnee(float x) {
  const float magnitude = std::fabs(x);
  if (magnitude <= kLimiterThreshold) return x;
  const float over = (magnitude - kLimiterThreshold) / (1.0f - kLimiterThreshold);
  const float bent = std::min(kLimiterThreshold + (1.0f - kLimiterThreshold) * over / (1.0f + over), kBelowFullScale);
  return std::copysign(bent, x);
}

// The output stage over `frames` stereo frames of the mixed sum. A sample that is not a finite number
// comes out silent.
void LimitOutput(OutputStage& stage, int rate, float* out, int frames) {
  if (stage.rate != rate) {
    stage.rate = rate;
    stage.attack = static_cast<float>(1.0 - std::exp(-1.0 / (kLimiterAttackSeconds * rate)));
    stage.release = static_cast<float>(std::exp(-1.0 / (kLimiterReleaseSeconds * rate)));
  }
  float envelope = stage.envelope;
  float peak = stage.peak;
  int64_t limited = 0;
  for (int j = 0; j < frames; ++j) {
    float& left = out[2 * j];
    float& right = out[2 * j + 1];
    // Both sides are tested: max() would pass over a NaN on either side of it.
    float level = 0.0f;
    if (std::isfinite(left) && std::isfinite(right)) {
      level = std::max(std::fabs(left), std::fabs(right));
    } else {
      left = right = 0.0f;
    }
    peak = std::max(peak, level);
    envelope = level > envelope ? envelope + (level - envelope) * stage.attack : level + (envelope - level) * stage.release;
    if (envelope <= kLimiterThreshold && level <= kLimiterThreshold) continue;
    const float gain = envelope > kLimiterThreshold ? kLimiterThreshold / envelope : 1.0f;
    left = SoftKnee(left * gain);
    right = SoftKnee(right * gain);
    ++limited;
  }
  stage.envelope = envelope;
  stage.peak = peak;
  stage.limitedFrames += limited;
}

void MixVoicesLocked(Mixer& m, float* out, int frames) {
  std::fill(out, out + static_cast<size_t>(frames) * kChannels, 0.0f);
  float* slice = m.slice.data();
  for (int done = 0; done < frames; done += kSlice) {
    const int n = std::min(kSlice, frames - done);
    float* dest = out + static_cast<size_t>(done) * kChannels;
    for (auto& [handle, sound] : m.sounds) {
      Sound& s = *sound;
      for (Voice& v : s.voices) {
        if (!v.playing) continue;
        const float target = GainFor(s.volume);
        const float from = v.gain < 0.0f ? target : v.gain;
        RenderVoice(s, v, m.rate, slice, n);
        const float delta = (target - from) / static_cast<float>(n);
        for (int j = 0; j < n; ++j) {
          const float g = from + delta * static_cast<float>(j + 1);
          dest[j * 2] += slice[j * 2] * g;
          dest[j * 2 + 1] += slice[j * 2 + 1] * g;
        }
        v.gain = target;
      }
    }
  }
}

// Mixes `frames` frames: the voices under the mixer lock, then the extra source (in slices of kSlice
// frames) with only the source lock held, then the output stage under the mixer lock again. The rate it
// mixed at.
int Mix(Mixer& m, float* out, int frames) {
  std::lock_guard<std::mutex> source(m.sourceLock);
  int rate;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    MixVoicesLocked(m, out, frames);
    rate = m.rate;
  }
  if (m.source) {
    for (int done = 0; done < frames; done += kSlice) {
      m.source(out + static_cast<size_t>(done) * kChannels, std::min(kSlice, frames - done), m.sourceContext);
    }
  }
  std::lock_guard<std::mutex> hold(m.lock);
  LimitOutput(m.stage, rate, out, frames);
  return rate;
}

// --- the device ---

void AudioCallback(void*, Uint8* stream, int length) {
  Mixer& m = TheMixer();
  Mix(m, reinterpret_cast<float*>(stream), length / static_cast<int>(sizeof(float) * kChannels));
}

// Frames the device is asked to take at a time, and the silent output mixes at a time.
constexpr int kDeviceFrames = 1024;

// The silent output: mixes kDeviceFrames every kDeviceFrames / rate seconds, as a device would take them,
// so that sounds run their course (positions move, sounds played once end, the MIDI source runs) in real
// time. A thread left unscheduled for a while catches up by one slice at most, not by all it missed.
void RunSilentOutput(Mixer& m) {
  using Clock = std::chrono::steady_clock;
  std::vector<float> buffer(static_cast<size_t>(kDeviceFrames) * kChannels);
  Clock::time_point next = Clock::now();
  std::unique_lock<std::mutex> waiting(m.silentLock);
  while (!m.silentStop) {
    waiting.unlock();
    const int rate = Mix(m, buffer.data(), kDeviceFrames);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(int64_t{kDeviceFrames} * 1000000000 / rate));
    next = std::max(next + period, Clock::now() - period);
    waiting.lock();
    m.silentWake.wait_until(waiting, next, [&m] { return m.silentStop; });
  }
}

// Without a thread to spare the output stays closed, and the next play tries again.
void StartSilentOutputLocked(Mixer& m) {
  {
    std::lock_guard<std::mutex> hold(m.lock);
    m.rate = kDefaultRate;
  }
  {
    std::lock_guard<std::mutex> hold(m.silentLock);
    m.silentStop = false;
  }
  try {
    m.silent = std::thread(RunSilentOutput, std::ref(m));
  } catch (const std::system_error&) {
  }
}

void CloseDeviceLocked(Mixer& m) {
  if (m.silent.joinable()) {
    {
      std::lock_guard<std::mutex> hold(m.silentLock);
      m.silentStop = true;
    }
    m.silentWake.notify_all();
    m.silent.join();
  }
  if (m.device != 0) {
    SDL_CloseAudioDevice(m.device);
    m.device = 0;
  }
  if (m.audioStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m.audioStarted = false;
  }
}

void CloseAtExit() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.deviceLock);
  CloseDeviceLocked(m);
}

// Asks SDL for the device, with the driver the environment names or, without one, the first that works.
// On failure SDL's audio is shut down again and the reason is in `why`.
bool TryOpen(Mixer& m, std::string* why) {
  ++m.deviceProbes;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = SDL_GetError();
    return false;
  }
  m.audioStarted = true;
  SDL_AudioSpec want{};
  want.freq = kDefaultRate;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  want.samples = kDeviceFrames;
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  m.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (m.device == 0) {
    *why = SDL_GetError();
    CloseDeviceLocked(m);
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(m.lock);
    m.rate = have.freq > 0 ? have.freq : kDefaultRate;
  }
  return true;
}

// Said once, when the device is given up: on standard error, and in the log of a test play.
void ReportNoDevice(const std::string& why) {
  std::string reason;
  for (char c : why) reason.push_back(c == '\n' || c == '\r' ? ' ' : c);
  if (reason.empty()) reason = "no driver works";
  SayLine(Utf8ToSjis("no audio device (" + reason + "): sounds play silently"));
}

// Opens the output when it is not open: the device, or, when the device cannot be opened, the silent
// output. A device that failed once is given up for the life of the process, whatever driver the
// environment names: the failure is reported once, and no later play asks SDL again (a failing driver
// can take a tenth of a second to set up and tear down, and prints its complaints each time).
void EnsureOutput() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.deviceLock);
  if (m.manual || m.device != 0 || m.silent.joinable()) return;
  if (!m.deviceGivenUp) {
    std::string why;
    if (!TryOpen(m, &why)) {
      m.deviceGivenUp = true;
      ReportNoDevice(why);
    }
  }
  if (!m.exitHandlerSet) {
    m.exitHandlerSet = true;
    std::atexit(CloseAtExit);
  }
  if (m.deviceGivenUp) {
    StartSilentOutputLocked(m);
  } else {
    SDL_PauseAudioDevice(m.device, 0);
  }
}

// The decoded samples become the sound's own.
void TakeDecoded(audio::DecodedPcm&& pcm, SoundData* d) {
  d->rate = pcm.rate;
  d->frames = pcm.frames;
  d->left = std::move(pcm.left);
  d->right = std::move(pcm.right);
}

// Voices with their windows reserved, so that the audio thread never allocates.
std::vector<Voice> ReadyVoices(int count) {
  std::vector<Voice> voices(static_cast<size_t>(count));
  for (Voice& v : voices) {
    v.left.reserve(static_cast<size_t>(kCompactFrames * 2 + kDecodeChunk));
    v.right.reserve(static_cast<size_t>(kCompactFrames * 2 + kDecodeChunk));
  }
  return voices;
}

// Sound files decoded ahead (PrepareSound), the most recent last, each with voices ready for the next sound
// made of it (none once a sound took them, until the file is prepared again).
struct PreparedSound {
  std::vector<uint8_t> bytes;
  std::shared_ptr<const SoundData> data;
  std::vector<Voice> voices;
};
constexpr size_t kMaxPreparedSounds = 8;

std::vector<PreparedSound>& PreparedSounds() {
  static std::vector<PreparedSound> prepared;
  return prepared;
}

std::mutex& PreparedSoundsLock() {
  static std::mutex lock;
  return lock;
}

// The entry prepared for these bytes, or null; with PreparedSoundsLock held.
PreparedSound* FindPrepared(const uint8_t* data, size_t length) {
  for (PreparedSound& p : PreparedSounds()) {
    if (p.bytes.size() == length && std::memcmp(p.bytes.data(), data, length) == 0) return &p;
  }
  return nullptr;
}

std::atomic<int> wholeDecodes{0};

// The whole file decoded, as load mode 0 decodes it; null when it is no sound.
std::shared_ptr<const SoundData> DecodeWhole(const uint8_t* data, size_t length) {
  ++wholeDecodes;
  audio::DecodedPcm pcm;
  switch (audio::DetectFileKind(data, length)) {
    case audio::FileKind::Wave:
      if (!audio::DecodeWave(data, length, &pcm)) return nullptr;
      break;
    case audio::FileKind::OggVorbis:
      if (!audio::DecodeOggVorbis(data, length, &pcm)) return nullptr;
      break;
    case audio::FileKind::Unknown:
      return nullptr;
  }
  auto d = std::make_shared<SoundData>();
  TakeDecoded(std::move(pcm), d.get());
  return d;
}

// A sound decoded whole: the samples and the voices prepared ahead for the same bytes (the voices when
// there are as many), or a fresh decode and fresh voices. False when the bytes are no sound.
bool MakeDecodedSound(const uint8_t* data, size_t length, int voices, Sound& sound) {
  {
    std::lock_guard<std::mutex> hold(PreparedSoundsLock());
    if (PreparedSound* prepared = FindPrepared(data, length)) {
      sound.data = prepared->data;
      if (prepared->voices.size() == static_cast<size_t>(voices)) sound.voices = std::move(prepared->voices);
      prepared->voices.clear();
    }
  }
  if (!sound.data) sound.data = DecodeWhole(data, length);
  if (!sound.data) return false;
  if (sound.voices.empty()) sound.voices = ReadyVoices(voices);
  return true;
}

int MakeSound(const void* bytes, int64_t size, int voices) {
  if (!bytes || size <= 0) return -1;
  Mixer& m = TheMixer();
  int mode;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    mode = m.loadMode;
  }
  const auto* data = static_cast<const uint8_t*>(bytes);
  const size_t length = static_cast<size_t>(size);
  auto sound = std::make_unique<Sound>();
  voices = std::clamp(voices, 1, 255);
  switch (audio::DetectFileKind(data, length)) {
    case audio::FileKind::Wave:
      if (!MakeDecodedSound(data, length, voices, *sound)) return -1;
      break;
    case audio::FileKind::OggVorbis: {
      // A streamed sound seeks at every voice start and loop; a file with a damaged or cut page is
      // decoded at load instead, which reads it straight through.
      if (mode == 0 || !audio::OggPagesAreWhole(data, length)) {
        if (!MakeDecodedSound(data, length, voices, *sound)) return -1;
      } else {
        auto d = std::make_shared<SoundData>();
        d->image = std::make_shared<const std::vector<uint8_t>>(data, data + length);
        sound->voices = ReadyVoices(voices);
        for (Voice& v : sound->voices) {
          audio::StreamInfo info;
          v.decoder = audio::OpenOggVorbisStream(d->image, &info);
          if (!v.decoder) return -1;
          d->rate = info.rate;
          d->frames = info.frames;
        }
        sound->data = std::move(d);
      }
      break;
    }
    case audio::FileKind::Unknown:
      return -1;
  }
  sound->frequency = sound->data->rate;
  std::lock_guard<std::mutex> hold(m.lock);
  if (m.nextHandle == INT32_MAX) return -1;
  const int handle = m.nextHandle++;
  m.sounds.emplace(handle, std::move(sound));
  return handle;
}

}  // namespace

void PrepareSound(const std::string& sjisPath, int voices) {
  voices = std::clamp(voices, 1, 255);
  std::optional<std::vector<uint8_t>> bytes = ReadWholeDataFile(sjisPath);
  if (!bytes || bytes->empty()) return;
  {
    std::lock_guard<std::mutex> hold(PreparedSoundsLock());
    if (PreparedSound* prepared = FindPrepared(bytes->data(), bytes->size())) {
      if (prepared->voices.size() != static_cast<size_t>(voices)) prepared->voices = ReadyVoices(voices);
      return;
    }
  }
  std::shared_ptr<const SoundData> data = DecodeWhole(bytes->data(), bytes->size());
  if (!data) return;
  std::vector<Voice> ready = ReadyVoices(voices);
  std::lock_guard<std::mutex> hold(PreparedSoundsLock());
  std::vector<PreparedSound>& prepared = PreparedSounds();
  if (prepared.size() >= kMaxPreparedSounds) prepared.erase(prepared.begin());
  prepared.push_back({std::move(*bytes), std::move(data), std::move(ready)});
}

void SetSoundLoadMode(int mode) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  m.loadMode = mode;
}

int CreateSoundFromMemory(const void* data, int64_t size, int) { return MakeSound(data, size, 1); }

int CreateSoundFromMemoryWithBuffers(const void* data, int64_t size, int voices, int) {
  return MakeSound(data, size, voices);
}

int DeleteSound(int handle, int) {
  Mixer& m = TheMixer();
  std::unique_ptr<Sound> gone;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    if (handle <= 0) return -1;
    auto it = m.sounds.find(handle);
    if (it == m.sounds.end()) return -1;
    gone = std::move(it->second);
    m.sounds.erase(it);
  }
  return 0;
}

void DeleteAllSounds(int) {
  Mixer& m = TheMixer();
  std::map<int, std::unique_ptr<Sound>> gone;
  std::lock_guard<std::mutex> hold(m.lock);
  gone.swap(m.sounds);
  // `gone` is freed after the lock is let go (it was declared first).
}

int PlaySoundHandle(int handle, int playType, int fromTop) {
  Mixer& m = TheMixer();
  {
    std::lock_guard<std::mutex> hold(m.lock);
    if (!FindSound(m, handle)) return -1;
  }
  EnsureOutput();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  if (!s) return -1;
  int64_t position = 0;
  if (!fromTop) {
    const Voice* newest = NewestPlaying(*s);
    position = newest ? SourcePosition(*s, *newest) : s->position;
  }
  Voice* voice = nullptr;
  for (Voice& v : s->voices) {
    if (!v.playing) {
      voice = &v;
      break;
    }
  }
  if (!voice) {
    for (Voice& v : s->voices) {
      if (!voice || v.serial < voice->serial) voice = &v;
    }
  }
  return StartVoice(m, *s, *voice, position, playType == SOUND_PLAY_LOOP) ? 0 : -1;
}

int StopSoundHandle(int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  if (!s) return -1;
  if (const Voice* newest = NewestPlaying(*s)) s->position = SourcePosition(*s, *newest);
  for (Voice& v : s->voices) v.playing = false;
  return 0;
}

bool IsSoundPlaying(int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  return s && NewestPlaying(*s) != nullptr;
}

int SetSoundVolume(int volume, int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  if (!s) return -1;
  s->volume = std::clamp(volume, 0, 255);
  return 0;
}

int SetSoundFrequency(int frequency, int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  if (!s) return -1;
  s->frequency = frequency <= 0 ? s->data->rate : std::clamp(frequency, kMinFrequency, kMaxFrequency);
  return 0;
}

int GetSoundFrequency(int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  return s ? s->frequency : -1;
}

int GetSoundNativeFrequency(int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  return s ? s->data->rate : -1;
}

int SetSoundPosition(int milliseconds, int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  if (!s) return -1;
  const int64_t frames = std::clamp<int64_t>(MillisecondsToFrames(std::max(milliseconds, 0), s->data->rate), 0,
                                             s->data->frames);
  s->position = frames;
  if (Voice* newest = NewestPlaying(*s)) StartVoice(m, *s, *newest, frames, newest->loop);
  return 0;
}

int GetSoundPosition(int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  if (!s) return -1;
  const Voice* newest = NewestPlaying(*s);
  return FramesToMilliseconds(newest ? SourcePosition(*s, *newest) : s->position, s->data->rate);
}

int GetSoundLength(int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  return s ? FramesToMilliseconds(s->data->frames, s->data->rate) : -1;
}

int SetSoundLoopStart(int milliseconds, int handle) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  Sound* s = FindSound(m, handle);
  if (!s) return -1;
  const int64_t frames = MillisecondsToFrames(milliseconds, s->data->rate);
  s->loopStart = frames < 0 || frames >= s->data->frames ? 0 : frames;
  return 0;
}

int GetSoundOutputRate() {
  EnsureOutput();
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  return m.rate;
}

void CloseSoundOutput() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.deviceLock);
  CloseDeviceLocked(m);
}

void SetSoundOutputSource(SoundOutputSource source, void* context) {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.sourceLock);
  m.source = source;
  m.sourceContext = context;
}

namespace sound_testing {

void UseManualMixing(int rate) {
  Mixer& m = TheMixer();
  {
    std::lock_guard<std::mutex> hold(m.deviceLock);
    CloseDeviceLocked(m);
    m.manual = true;
  }
  std::lock_guard<std::mutex> hold(m.lock);
  m.rate = std::clamp(rate, 8000, 192000);
}

void UseDeviceOutput() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.deviceLock);
  m.manual = false;
  m.deviceGivenUp = false;
}

bool DeviceOpen() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.deviceLock);
  return m.device != 0;
}

bool SilentOutputRunning() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.deviceLock);
  return m.silent.joinable();
}

int CountDeviceProbes() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.deviceLock);
  return m.deviceProbes;
}

void MixInto(float* stereo, int frames) {
  if (!stereo || frames <= 0) return;
  Mixer& m = TheMixer();
  Mix(m, stereo, frames);
}

int CountSounds() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  return static_cast<int>(m.sounds.size());
}

int CountWholeDecodes() { return wholeDecodes; }

OutputStageWork TakeOutputStageWork() {
  Mixer& m = TheMixer();
  std::lock_guard<std::mutex> hold(m.lock);
  const OutputStageWork work{m.stage.peak, m.stage.limitedFrames};
  m.stage.peak = 0.0f;
  m.stage.limitedFrames = 0;
  return work;
}

}  // namespace sound_testing

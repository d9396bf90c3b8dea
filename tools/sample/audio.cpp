/*
 * Synthesizes the sample game's sounds from code. Each effect builds samples as doubles, fades
 * both ends with Soften and turns them into 16-bit mono PCM with ToPcm; WavFile can wrap such PCM
 * in a WAV file. BrookAmbience renders a seamless stereo loop as interleaved floats, which
 * EncodeOggVorbis compresses into an Ogg Vorbis file. VillageTune fills five MidiTrack objects
 * with events and joins their chunks after a format-1 header into a standard MIDI file.
 */
#include "sample/audio.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "sample/canvas.h"  // Hash01

namespace sample {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes the low byte first, the little-endian order that the RIFF header fields use.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Copies only the characters, without the terminating null, as the four-letter chunk tags need.
void PutText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

// Clamps each sample to -1..1 and then scales by 32000, so a sample of 0.5 becomes 16000 and
// anything beyond full scale becomes ±32000.
std::vector<int16_t> ToPcm(const std::vector<double>& samples) {
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0, 1.0) * 32000));
  return pcm;
}

// A short fade at both ends so that no effect starts or stops with a click.
void Soften(std::vector<double>& s, int rate) {
  // A fade of rate / 400 samples is 2.5 ms; a rate of 22050 gives 55 samples. Below 400 samples a
  // second the fade is zero and the loop does nothing, so there is no division by zero.
  const size_t fade = static_cast<size_t>(rate / 400);
  for (size_t i = 0; i < fade && i < s.size(); ++i) {
    // Both ends use the same ramp, so the first and last samples become exactly zero.
    s[i] *= static_cast<double>(i) / fade;
    s[s.size() - 1 - i] *= static_cast<double>(i) / fade;
  }
}

// A repeatable noise sample in -1..1.
double Noise(int64_t i, uint32_t seed) {
  // Splits the 64-bit index into its low 31 bits and the rest, so Hash01 gets two int coordinates
  // and long inputs do not repeat after 2^31 samples.
  return Hash01(static_cast<int>(i & 0x7FFFFFFF), static_cast<int>(i >> 31), seed) * 2 - 1;
}

}  // namespace

// A 44-byte canonical header followed by the samples; the RIFF size field, 36 + dataBytes, counts
// every byte after its own first 8.
std::vector<uint8_t> WavFile(const std::vector<int16_t>& samples, int sampleRate) {
  std::vector<uint8_t> out;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  PutText(out, "RIFF");
  Put32(out, 36 + dataBytes);
  PutText(out, "WAVE");
  PutText(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<uint32_t>(sampleRate));
  // Byte rate is the sample rate times one channel times two bytes per sample; the next two fields
  // are the block alignment (2 bytes) and the bits per sample.
  Put32(out, static_cast<uint32_t>(sampleRate * 2));
  Put16(out, 2);
  Put16(out, 16);
  PutText(out, "data");
  Put32(out, dataBytes);
  // The cast keeps each sample's two's-complement bit pattern, which Put16 writes low byte first.
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

std::vector<int16_t> CursorSound() {
  // 45 ms of sound.
  const int n = kEffectRate * 45 / 1000;
  std::vector<double> s(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kEffectRate;
    // A 1320 Hz square wave, taken from the sign of a sine, plus a sine an octave above; exp(-60t)
    // has fallen to about 0.07 by the last sample.
    const double square = std::sin(2 * kPi * 1320 * t) > 0 ? 1 : -1;
    s[i] = (square * 0.25 + std::sin(2 * kPi * 2640 * t) * 0.15) * std::exp(-t * 60);
  }
  Soften(s, kEffectRate);
  return ToPcm(s);
}

std::vector<int16_t> DecideSound() {
  const int n = kEffectRate * 260 / 1000;
  std::vector<double> s(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kEffectRate;
    // Two notes: 988 Hz for the first 70 ms, then 1480 Hz. Because the phase is accumulated rather
    // than computed from t, the waveform has no jump where the pitch switches.
    const double f = t < 0.07 ? 988 : 1480;
    phase += 2 * kPi * f / kEffectRate;
    // The envelope time restarts at the second note, so that note gets its own attack and a slower
    // decay.
    const double local = t < 0.07 ? t : t - 0.07;
    s[i] = (std::sin(phase) * 0.5 + std::sin(phase * 2) * 0.15) * std::exp(-local * (t < 0.07 ? 25 : 14)) * 0.8;
  }
  Soften(s, kEffectRate);
  return ToPcm(s);
}

std::vector<int16_t> CancelSound() {
  const int n = kEffectRate * 150 / 1000;
  std::vector<double> s(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kEffectRate;
    // The pitch glides down by 2200 Hz per second, from 700 Hz at the start to 370 Hz at the end
    // (t = 0.15).
    phase += 2 * kPi * (700 - t * 2200) / kEffectRate;
    // asin of a sine gives a triangle wave; the 2 / pi factor scales it to -1..1.
    const double tri = 2 / kPi * std::asin(std::sin(phase));
    s[i] = tri * 0.5 * std::exp(-t * 18);
  }
  Soften(s, kEffectRate);
  return ToPcm(s);
}

std::vector<int16_t> DoorSound() {
  const int n = kEffectRate * 700 / 1000;
  std::vector<double> s(n);
  double phase = 0, low = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kEffectRate;
    double v = 0;
    // The creak: a rough sawtooth whose pitch wavers as the hinge turns.
    if (t < 0.45) {
      // Noise(i / 40, ...) holds one value for 40 samples, so the waver is a stepped jitter rather
      // than hiss. Here phase counts cycles, not radians.
      const double f = 180 + 60 * std::sin(t * 23) + 25 * std::sin(t * 71) + Noise(i / 40, 7) * 15;
      phase += f / kEffectRate;
      // The fractional part of the cycle count, stretched to -1..1, is the sawtooth.
      const double saw = 2 * (phase - std::floor(phase)) - 1;
      // Half a sine over 0.45 s, so the creak swells and dies away to zero at the moment it stops.
      const double envelope = std::sin(std::min(t / 0.45, 1.0) * kPi);
      v += saw * 0.18 * envelope * (0.7 + 0.3 * Noise(i / 90, 8));
    }
    // The thud of the door against its frame.
    if (t >= 0.47) {
      // The thud starts 20 ms after the creak ends.
      const double u = t - 0.47;
      // A one-pole low-pass of noise gives the thud its dull rumble.
      low += (Noise(i, 9) - low) * 0.08;
      v += (std::sin(2 * kPi * 70 * u) * 0.7 + low * 1.6) * std::exp(-u * 22);
    }
    s[i] = v;
  }
  Soften(s, kEffectRate);
  return ToPcm(s);
}

std::vector<int16_t> ChimeSound() {
  const int n = kEffectRate * 1600 / 1000;
  std::vector<double> s(n, 0.0);
  // Two bell strokes; each partial of a bell decays at its own rate.
  const double partials[5][3] = {{1.0, 1.0, 3.0}, {2.0, 0.6, 4.0}, {2.76, 0.45, 5.0}, {5.4, 0.25, 7.0}, {8.9, 0.12, 9.0}};
  // Each stroke gives its start in seconds and its base frequency; the second bell sounds 0.18 s
  // after the first.
  const double strokes[2][2] = {{0.0, 1046.5}, {0.18, 1568.0}};
  for (const auto& stroke : strokes)
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kEffectRate - stroke[0];
      // Samples before a stroke starts get nothing from that stroke.
      if (t < 0) continue;
      for (const auto& p : partials)
        s[i] += std::sin(2 * kPi * stroke[1] * p[0] * t) * p[1] * std::exp(-t * p[2]) * 0.22;
    }
  Soften(s, kEffectRate);
  return ToPcm(s);
}

std::vector<float> BrookAmbience() {
  constexpr int kSeconds = 6;
  // Half a second is rendered past the loop's end, so that the filters' state and the sound near
  // the end can be crossfaded into the start.
  const int loop = kAmbienceRate * kSeconds, overlap = kAmbienceRate / 2, n = loop + overlap;
  std::vector<double> left(n, 0.0), right(n, 0.0);
  // Running water: noise through two band filters, its level rippling at rates that repeat with the loop.
  double lp1 = 0, lp2 = 0, wind = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kAmbienceRate;
    const double x = Noise(i, 11);
    // Two cascaded one-pole low-passes; subtracting part of the slower one from the faster leaves
    // a band of the noise.
    lp1 += (x - lp1) * 0.35;
    lp2 += (lp1 - lp2) * 0.35;
    double ripple = 0.55;
    // The ripple frequencies are (3k + 1) / kSeconds, so k = 1..4 give 4, 7, 10 and 13 whole
    // cycles per loop and the level pattern repeats exactly at the loop boundary.
    for (int k = 1; k <= 4; ++k) ripple += 0.12 * std::sin(2 * kPi * (k * 3 + 1) * t / kSeconds + k);
    const double water = (lp1 - lp2 * 0.6) * ripple * 0.55;
    // A much slower low-pass turns a second noise stream into a low wind rumble.
    wind += (Noise(i, 12) - wind) * 0.004;
    // The breeze swells and fades once per loop.
    const double breeze = wind * (0.6 + 0.4 * std::sin(2 * kPi * t / kSeconds)) * 1.6;
    left[i] += water * 0.9 + breeze;
    right[i] += water * 0.75 + breeze * 0.9 + (lp1 - lp2) * 0.08;
  }
  // Bubbles: short rising whistles scattered over the loop.
  for (int b = 0; b < 38; ++b) {
    // Each bubble starts inside the loop, at least a tenth of a second before its end, and lasts
    // 1/25 s, so it never runs past the buffer's n samples. The hashes keyed by bubble index make
    // every run identical.
    const int start = static_cast<int>(Hash01(b, 1, 13) * (loop - kAmbienceRate / 10));
    const double f0 = 500 + Hash01(b, 2, 13) * 900, amp = 0.04 + Hash01(b, 3, 13) * 0.06;
    const double pan = Hash01(b, 4, 13);
    double phase = 0;
    for (int i = 0; i < kAmbienceRate / 25; ++i) {
      const double u = static_cast<double>(i) / kAmbienceRate;
      // The whistle's pitch rises by the factor 1 + 40u, so by the end of its 40 ms it is 2.6
      // times where it started.
      phase += 2 * kPi * f0 * (1 + u * 40) / kAmbienceRate;
      const double v = std::sin(phase) * amp * std::exp(-u * 120);
      left[start + i] += v * (1 - pan);
      right[start + i] += v * pan;
    }
  }
  // A small bird, twice.
  const double birds[2] = {1.3, 4.1};
  for (double at : birds) {
    // Each bird makes three chirps 0.13 s apart, each 1/12 s long; the later bird's last chirp
    // ends by about 4.44 s, well inside the 6 s loop.
    const int start = static_cast<int>(at * kAmbienceRate);
    double phase = 0;
    for (int chirp = 0; chirp < 3; ++chirp) {
      const int offset = start + chirp * kAmbienceRate * 13 / 100;
      for (int i = 0; i < kAmbienceRate / 12; ++i) {
        const double u = static_cast<double>(i) / kAmbienceRate;
        // About 3200 Hz, warbling by ±900 Hz at 38 times a second and falling by 6000 Hz per
        // second.
        const double f = 3200 + 900 * std::sin(u * 2 * kPi * 38) - u * 6000;
        phase += 2 * kPi * f / kAmbienceRate;
        // The envelope is half a sine that reaches zero again at u = 1/12, the chirp's last
        // sample.
        const double v = std::sin(phase) * 0.05 * std::sin(std::min(u * 12, 1.0) * kPi);
        // The bird sits mostly to the right.
        left[offset + i] += v * 0.4;
        right[offset + i] += v;
      }
    }
  }
  // Fold the overlap back onto the start with a crossfade, so the end meets the beginning.
  std::vector<float> out(static_cast<size_t>(loop) * 2);
  for (int i = 0; i < loop; ++i) {
    double l = left[i], r = right[i];
    // Over the first half second w rises from 0 to 1, so the start blends from the rendered tail
    // into its own samples; at i = 0 the output is the sample that follows the loop's last one.
    if (i < overlap) {
      const double w = static_cast<double>(i) / overlap;
      l = l * w + left[loop + i] * (1 - w);
      r = r * w + right[loop + i] * (1 - w);
    }
    // Left and right are interleaved: left at even indices, right at odd.
    out[2 * i] = static_cast<float>(std::clamp(l, -1.0, 1.0));
    out[2 * i + 1] = static_cast<float>(std::clamp(r, -1.0, 1.0));
  }
  return out;
}

// Returns an empty vector when the encoder cannot be set up for these channels, rate and quality.
// The state objects are initialized in order (info, comment, dsp, block, stream) and cleared in
// reverse at the end.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& interleaved, int channels, int sampleRate,
                                     float quality) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, sampleRate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", "Brook");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x7A52);  // a fixed serial number keeps the file the same from run to run
  ogg_page page;
  ogg_packet packet;
  auto takePage = [&out, &page] {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  {
    ogg_packet header, headerComment, headerCode;
    // The three header packets are flushed onto their own pages before any audio, which the Ogg
    // Vorbis layout requires.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0) takePage();
  }
  // Frames are whole sample groups; a trailing partial group is not encoded.
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  size_t done = 0;
  bool finished = false;
  while (!finished) {
    // Audio is fed 1024 frames at a time. Once all frames are in, chunk becomes 0 and
    // vorbis_analysis_wrote(…, 0) marks the end of the stream.
    const size_t chunk = std::min<size_t>(1024, frames - done);
    if (chunk == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
      for (size_t i = 0; i < chunk; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(done + i) * channels + c];
      vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
      done += chunk;
    }
    // Drains every block the analysis has ready, then every packet the bitrate manager releases,
    // into pages.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          takePage();
          if (ogg_page_eos(&page)) finished = true;
        }
      }
    }
    // After the end-of-stream mark has been drained the loop ends even if no page carried the
    // end-of-stream flag; the flush below emits any partial last page.
    if (chunk == 0) finished = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) takePage();
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

namespace {

// 480 ticks per quarter note, so a 4/4 bar is 1920 ticks.
constexpr int kTicksPerQuarter = 480;
constexpr int kBar = 4 * kTicksPerQuarter;

struct MidiEvent {
  int tick;
  int order;  // at the same tick: 0 controls, 1 note off, 2 note on, 3 end of track
  std::vector<uint8_t> bytes;
};

class MidiTrack {
 public:
  // Status byte 0xB0 ORed with the channel, then the controller and its value; the channel must
  // fit in 0..15.
  void Control(int tick, int channel, int controller, int value) {
    events_.push_back({tick, 0, {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller),
                                 static_cast<uint8_t>(value)}});
  }
  void Program(int tick, int channel, int program) {
    events_.push_back({tick, 0, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)}});
  }
  // Adds a note-on at tick and a note-off at tick + length. Their order values put a note-off
  // before a note-on at the same tick, so a repeated key is released before it restarts.
  void Note(int tick, int channel, int key, int velocity, int length) {
    events_.push_back({tick, 2, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
                                 static_cast<uint8_t>(velocity)}});
    events_.push_back({tick + length, 1, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0}});
  }
  void Meta(int tick, uint8_t type, std::vector<uint8_t> data) {
    // The length is stored in a single byte, which is a valid variable-length number only for data
    // under 128 bytes.
    std::vector<uint8_t> bytes{0xFF, type, static_cast<uint8_t>(data.size())};
    bytes.insert(bytes.end(), data.begin(), data.end());
    events_.push_back({tick, 0, bytes});
  }
  // The track chunk, closed by the end-of-track event at endTick.
  std::vector<uint8_t> Chunk(int endTick) {
    events_.push_back({endTick, 3, {0xFF, 0x2F, 0x00}});
    // stable_sort keeps events with the same tick and order in the order they were added.
    std::stable_sort(events_.begin(), events_.end(), [](const MidiEvent& a, const MidiEvent& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    int last = 0;
    for (const MidiEvent& e : events_) {
      // Each event's delta time counts ticks since the previous event.
      PutVariableLength(body, static_cast<uint32_t>(e.tick - last));
      last = e.tick;
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    std::vector<uint8_t> chunk;
    PutText(chunk, "MTrk");
    // The chunk length is written big-endian.
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>((body.size() >> shift) & 0xFF));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
  }

 private:
  // Groups the value into 7-bit digits, sets the high bit on every byte but the last and writes
  // the most significant first: 480 becomes 0x83 0x60.
  static void PutVariableLength(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while (v >>= 7) bytes[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
    while (n > 0) out.push_back(bytes[--n]);
  }
  std::vector<MidiEvent> events_;
};

// Chords of the sixteen bars, two per bar (the same one twice for a whole bar): root key in the bass
// octave and the quality (0 major, 1 minor).
struct Chord {
  int root, minor;
};
// MIDI key numbers for the bass roots; G - 12 puts that bar's root at 31, below the others.
constexpr int F = 41, C = 36, D = 38, Bb = 34, A = 33, G = 43;
const Chord kChords[16][2] = {
    {{F, 0}, {F, 0}},   {{C, 0}, {C, 0}}, {{D, 1}, {D, 1}}, {{Bb, 0}, {Bb, 0}},
    {{F, 0}, {F, 0}},   {{C, 0}, {C, 0}}, {{Bb, 0}, {C, 0}}, {{F, 0}, {F, 0}},
    {{D, 1}, {D, 1}},   {{A, 1}, {A, 1}}, {{Bb, 0}, {Bb, 0}}, {{F, 0}, {F, 0}},
    {{G - 12, 1}, {G - 12, 1}}, {{C, 0}, {C, 0}}, {{Bb, 0}, {C, 0}}, {{F, 0}, {F, 0}},
};

// The melody, bar by bar: (key, length in eighths); key 0 is a rest.
struct Step {
  int key, eighths;
};
// Each bar's lengths add up to eight eighths, one full bar.
const std::vector<std::vector<Step>> kMelody = {
    {{69, 2}, {72, 2}, {77, 3}, {76, 1}},
    {{74, 2}, {72, 2}, {67, 4}},
    {{69, 2}, {74, 2}, {77, 2}, {76, 1}, {74, 1}},
    {{74, 3}, {72, 1}, {70, 4}},
    {{69, 1}, {70, 1}, {72, 2}, {77, 2}, {81, 2}},
    {{79, 2}, {77, 1}, {76, 1}, {72, 4}},
    {{74, 2}, {77, 2}, {76, 2}, {79, 2}},
    {{77, 6}, {0, 2}},
    {{74, 2}, {77, 1}, {76, 1}, {74, 2}, {69, 2}},
    {{72, 2}, {76, 1}, {74, 1}, {72, 2}, {69, 2}},
    {{70, 2}, {74, 2}, {77, 2}, {74, 2}},
    {{72, 3}, {69, 1}, {65, 4}},
    {{67, 2}, {70, 2}, {74, 2}, {79, 2}},
    {{76, 2}, {79, 1}, {77, 1}, {76, 2}, {72, 2}},
    {{74, 2}, {70, 2}, {72, 2}, {76, 2}},
    {{77, 4}, {72, 2}, {69, 2}},
};

}  // namespace

std::vector<uint8_t> VillageTune() {
  // kEnd is 16 × 1920 = 30720 ticks.
  constexpr int kBars = 16, kEnd = kBars * kBar, kEighth = kTicksPerQuarter / 2;
  MidiTrack conductor, melody, harp, bass, drums;
  conductor.Meta(0, 0x03, {'V', 'i', 'l', 'l', 'a', 'g', 'e'});
  conductor.Meta(0, 0x51, {0x09, 0x89, 0x68});  // 625000 microseconds per quarter: 96 beats a minute
  // Numerator 4, denominator 2^2, 24 MIDI clocks per click, eight 32nd notes per quarter.
  conductor.Meta(0, 0x58, {4, 2, 24, 8});        // 4/4

  // General MIDI programs are zero-based here; controller 7 is volume, 10 pan and 91 reverb depth.
  melody.Program(0, 0, 73);  // flute
  melody.Control(0, 0, 7, 127);
  melody.Control(0, 0, 91, 60);
  harp.Program(0, 1, 46);  // harp
  harp.Control(0, 1, 7, 110);
  harp.Control(0, 1, 10, 40);
  harp.Control(0, 1, 91, 70);
  bass.Program(0, 2, 32);  // acoustic bass
  bass.Control(0, 2, 7, 120);
  // Channel 9 is the General MIDI percussion channel, so it needs no program change.
  drums.Control(0, 9, 7, 90);

  for (int bar = 0; bar < kBars; ++bar) {
    const int start = bar * kBar;
    int at = start;
    for (const Step& s : kMelody[bar]) {
      // Each note is shortened by 20 ticks to leave a gap, and a note on the downbeat is 8 louder;
      // a rest only advances the position.
      if (s.key) melody.Note(at, 0, s.key, 88 + (at == start ? 8 : 0), s.eighths * kEighth - 20);
      at += s.eighths * kEighth;
    }
    for (int half = 0; half < 2; ++half) {
      const Chord& chord = kChords[bar][half];
      const int third = chord.minor ? 3 : 4;
      // Harp: the chord broken upward in eighths, two octaves above the bass.
      const int tones[4] = {chord.root + 12, chord.root + 19, chord.root + 24, chord.root + 24 + third};
      const int pattern[4] = {0, 1, 2, 3};
      for (int k = 0; k < 4; ++k) {
        const int tick = start + half * 2 * kTicksPerQuarter + k * kEighth;
        // Each harp note rings until the half bar ends: the first lasts four eighths, the last
        // one.
        harp.Note(tick, 1, tones[pattern[k]], k == 0 ? 70 : 58, kEighth * (4 - k));
      }
      // Bass: the root on the beat, the fifth on the off-beat.
      const int tick = start + half * 2 * kTicksPerQuarter;
      // The root lasts a dotted quarter less 30 ticks; the fifth comes 720 ticks after the beat.
      bass.Note(tick, 2, chord.root, 92, kTicksPerQuarter * 3 / 2 - 30);
      bass.Note(tick + kTicksPerQuarter * 3 / 2, 2, chord.root + 7, 74, kEighth - 20);
    }
    // Percussion: a shaker on every eighth, a soft kick on 1 and 3, a side stick on 4.
    for (int k = 0; k < 8; ++k) drums.Note(start + k * kEighth, 9, 70, k % 2 ? 34 : 52, 60);
    drums.Note(start, 9, 36, 72, 120);
    drums.Note(start + 2 * kTicksPerQuarter, 9, 36, 60, 120);
    drums.Note(start + 3 * kTicksPerQuarter, 9, 37, 44, 120);
  }

  std::vector<uint8_t> file;
  PutText(file, "MThd");
  // After the tag, the header length (6), format 1 and the five tracks, all as big-endian 16- and
  // 32-bit values.
  for (uint8_t b : {0, 0, 0, 6, 0, 1, 0, 5}) file.push_back(b);  // length 6, format 1, five tracks
  // The division, ticks per quarter, as a big-endian 16-bit value.
  file.push_back(static_cast<uint8_t>(kTicksPerQuarter >> 8));
  file.push_back(static_cast<uint8_t>(kTicksPerQuarter & 0xFF));
  for (MidiTrack* track : {&conductor, &melody, &harp, &bass, &drums}) {
    // Every track closes at kEnd, so all five have the same length; Chunk appends its end-of-track
    // event, so it is called once per track.
    const std::vector<uint8_t> chunk = track->Chunk(kEnd);
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  return file;
}

}  // namespace sample

// The mixer's cost: two streaming Ogg Vorbis channels (BGM and BGS), a MIDI piece through the
// synthesizer and sixteen effects, rendered without a device at 48 kHz (so the 44.1 kHz files are
// resampled). The counter "cpu_share" is the CPU time spent per second of sound: 0.05 is 5 % of one core.
// Every iteration renders one block of 1,024 frames, as the device asks for it.
//
// Beside the busy MIDI piece, crowded ones: 2,000 or 20,000 notes one tick apart at 96 ticks and 1 us a
// quarter note, which last under a millisecond (the player refuses them: the block costs what silence
// costs), the same played as they are (past that refusal), and 20,000 notes in 31 ms, which play: these
// send the synthesizer as many events as the sequencer's bound lets them, and keep every voice busy.
//
// The densest real songs of the game music packages (by events a second), each rendered three ways: as the
// player does (the synthesizer asked for frames up to the block in which the next event falls due), in
// calls of 64 frames (as it was driven before), of 256, and in whole calls of 1,024 frames with the events
// due sent before each (the cost to match; those events take effect up to a block early, so short notes
// end sooner there), with the longest and the median block of each in processor time ("longest_block_ms",
// "median_block_ms"). Pieces that open with each of the four reset messages and then choose an instrument
// on all 16 channels, and the same piece without the reset: the longest block of their start. A hostile
// piece, General MIDI resets between full chords on 15 channels, every reset stopping a synthesizer's worth
// of voices: its longest and median block. A thousand messages that would run the synthesizer's own reset,
// bends on every tick under held notes on another channel, and tunings, note-ons and bends that act on
// every voice of a full synthesizer: their longest and median block, and how late their notes come.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound.h"
#include "platform/thread_time.h"
#include "sound/midi_player.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 1024;  // frames per device callback

std::vector<uint8_t> ReadSound(const char* name) {
  std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "assets" / "sounds";
  if (const char* env = std::getenv("TARV_TEST_ASSETS")) dir = std::filesystem::path(env) / "sounds";
  std::ifstream in(dir / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A standard MIDI file of one track (`track` holds its events, end of track included).
std::vector<uint8_t> OneTrackPiece(const std::vector<uint8_t>& track, uint16_t division) {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, static_cast<uint8_t>(division >> 8),
                               static_cast<uint8_t>(division), 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(track.size() >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// A busy General MIDI piece: drums, bass, chords and a melody in eighth notes, eight bars at 140 beats
// per minute, with program changes and controllers.
std::vector<uint8_t> BusyMidiPiece() {
  std::vector<uint8_t> track;
  auto delta = [&](uint32_t v) {
    uint8_t bytes[4];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while (v >>= 7) bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n) track.push_back(bytes[--n]);
  };
  auto event = [&](uint32_t d, std::initializer_list<uint8_t> bytes) {
    delta(d);
    track.insert(track.end(), bytes);
  };
  event(0, {0xFF, 0x51, 0x03, 0x06, 0x8A, 0x1B});  // 140 bpm
  event(0, {0xC0, 48});                            // strings
  event(0, {0xC1, 33});                            // bass
  event(0, {0xC2, 0});                             // piano
  event(0, {0xB0, 91, 80});
  const uint8_t chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  for (int bar = 0; bar < 8; ++bar) {
    const auto& chord = chords[bar % 4];
    for (uint8_t n : chord) event(0, {0x90, n, 70});
    for (int eighth = 0; eighth < 8; ++eighth) {
      event(0, {0x99, static_cast<uint8_t>(eighth % 2 ? 42 : (eighth % 4 ? 38 : 36)), 100});
      event(0, {0x91, static_cast<uint8_t>(chord[0] - 24 + (eighth % 2) * 12), 90});
      event(0, {0x92, static_cast<uint8_t>(chord[eighth % 3] + 12), 85});
      event(240, {0x82, static_cast<uint8_t>(chord[eighth % 3] + 12), 0});
      event(0, {0x81, static_cast<uint8_t>(chord[0] - 24 + (eighth % 2) * 12), 0});
    }
    for (uint8_t n : chord) event(0, {0x80, n, 0});
  }
  event(0, {0xFF, 0x2F, 0x00});
  return OneTrackPiece(track, 480);
}

void StartStreams() {
  const auto music = ReadSound("complete.ogg");
  const auto ambience = ReadSound("bell.ogg");
  SetSoundLoadMode(2);
  for (const auto* file : {&music, &ambience}) {
    const int h = CreateSoundFromMemory(file->data(), static_cast<int64_t>(file->size()));
    SetSoundVolume(100, h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
  }
}

void StartEffects() {
  const auto effect = ReadSound("bell.ogg");
  SetSoundLoadMode(0);
  for (int i = 0; i < 16; ++i) {
    const int h = CreateSoundFromMemoryWithBuffers(effect.data(), static_cast<int64_t>(effect.size()), 5);
    SetSoundVolume(100, h);
    // A third play at the file's rate, the rest faster or slower.
    if (i % 3 == 1) SetSoundFrequency(44100 * 5 / 4, h);
    if (i % 3 == 2) SetSoundFrequency(44100 * 4 / 5, h);
    PlaySoundHandle(h, SOUND_PLAY_LOOP, 1);
  }
}

// The crowded song: one track, 96 ticks a quarter, `notes` notes one tick apart, each let go at once.
std::vector<uint8_t> CrowdedPiece(int notes, uint32_t microsecondsPerQuarter) {
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t>(microsecondsPerQuarter >> 16),
                                static_cast<uint8_t>(microsecondsPerQuarter >> 8), static_cast<uint8_t>(microsecondsPerQuarter)};
  for (int i = 0; i < notes; ++i) {
    const uint8_t key = static_cast<uint8_t>(36 + i % 60);
    track.insert(track.end(), {0x01, 0x90, key, 100, 0x00, 0x80, key, 0});
  }
  track.insert(track.end(), {0x01, 0xFF, 0x2F, 0x00});
  return OneTrackPiece(track, 96);
}

enum class Midi { None, Busy, Crowded2k, Crowded20k, Crowded2kAsGiven, Crowded20kAsGiven, Crowded20kIn31ms };

bool StartMidi(Midi midi) {
  if (MidiSetDevice(-1, 0) != 0) return false;
  MidiLoadSoundFont();
  if (!sound_testing::WaitForMidiSoundFont(60000)) return false;
  MidiSetMasterVolume(0);
  const bool asGiven = midi == Midi::Crowded2kAsGiven || midi == Midi::Crowded20kAsGiven;
  const auto piece = midi == Midi::Busy ? BusyMidiPiece()
                     : midi == Midi::Crowded20kIn31ms
                         ? CrowdedPiece(20000, 150)
                         : CrowdedPiece(midi == Midi::Crowded2k || midi == Midi::Crowded2kAsGiven ? 2000 : 20000, 1);
  if (asGiven) return sound_testing::PlayMidiFileAsGiven(std::make_shared<const std::vector<uint8_t>>(piece)) == 0;
  const bool refused = MidiReadList(piece.data(), static_cast<int>(piece.size()), 1, 1) == kMidiFileRefused;
  return MidiPlay(1, 1, 0) == (refused ? -1 : 0);
}

// Mixes a block of kBlock frames every iteration; the seconds of sound mixed, with the share of a
// processor they took as the counter "cpu_share".
double MixBlocks(benchmark::State& state) {
  std::vector<float> buffer(kBlock * 2);
  for (auto _ : state) {
    sound_testing::MixInto(buffer.data(), kBlock);
    benchmark::DoNotOptimize(buffer.data());
  }
  const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / kRate;
  state.counters["cpu_share"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  return audioSeconds;
}

void Run(benchmark::State& state, bool streams, bool effects, Midi midi) {
  sound_testing::UseManualMixing(kRate);
  DeleteAllSounds(0);
  if (streams) StartStreams();
  if (effects) StartEffects();
  if (midi != Midi::None && !StartMidi(midi)) {
    state.SkipWithError("the MIDI synthesizer or its sound font is missing");
    return;
  }
  sound_testing::TakeMidiWork();
  MixBlocks(state);
  if (midi != Midi::None) {
    const sound_testing::MidiWork work = sound_testing::TakeMidiWork();
    state.counters["midi_events_per_block"] =
        static_cast<double>(work.eventsSent + work.passesBegun) / static_cast<double>(state.iterations());
  }
  MidiStop();
  DeleteAllSounds(0);
}

// The densest real songs, where the game music packages are installed.
const char* const kDenseSongs[] = {
    "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid",
    "/usr/share/planetblupi/music/music009.mid",
    "/usr/share/planetblupi/music/music005.mid",
};

// Manual mixing with the synthesizer ready and `piece` read as list entry 1, at master volume 0; false
// (the benchmark skipped) when the piece, the synthesizer or its sound font is missing.
bool PrepareMidiBench(benchmark::State& state, const std::vector<uint8_t>& piece) {
  sound_testing::UseManualMixing(kRate);
  DeleteAllSounds(0);
  if (piece.empty() || MidiSetDevice(-1, 0) != 0) {
    state.SkipWithError("the piece, the MIDI synthesizer or its sound font is missing");
    return false;
  }
  MidiLoadSoundFont();
  MidiReadList(piece.data(), static_cast<int>(piece.size()), 1, 1);
  if (!sound_testing::WaitForMidiSoundFont(60000)) {
    state.SkipWithError("the sound font did not load");
    return false;
  }
  MidiSetMasterVolume(0);
  return true;
}

// Renders a real song from its top, the synthesizer asked for `callFrames` a call (0: up to the next
// event's block).
void BM_RealSong(benchmark::State& state) {
  const char* path = kDenseSongs[state.range(0)];
  const int callFrames = static_cast<int>(state.range(1));
  state.SetLabel(std::filesystem::path(path).filename().string() +
                 (callFrames == 0 ? " up to the next event" : " in calls of " + std::to_string(callFrames)));
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> song((std::istreambuf_iterator<char>(in)), {});
  if (!PrepareMidiBench(state, song)) return;
  sound_testing::SetMidiCallFrames(callFrames);
  MidiPlay(1, 1, 0);
  sound_testing::TakeMidiWork();
  const double audioSeconds = MixBlocks(state);
  state.counters["events_per_s"] = static_cast<double>(sound_testing::TakeMidiWork().eventsSent) / audioSeconds;
  MidiStop();
  sound_testing::SetMidiCallFrames(0);
}

// The processor time of this thread, which the machine's other work does not count in.
double ThreadCpuMilliseconds() { return ThreadCpuSeconds() * 1e3; }

// Plays list entry 1 from its top and mixes `blocks` blocks every iteration, timing each in processor time:
// the longest and the median block, and the longest run of three.
void TimeBlocks(benchmark::State& state, int blocks) {
  std::vector<float> buffer(kBlock * 2);
  std::vector<double> times;
  double longestThree = 0;
  for (auto _ : state) {
    MidiPlay(1, 1, 0);
    for (int block = 0; block < blocks; ++block) {
      const double begin = ThreadCpuMilliseconds();
      sound_testing::MixInto(buffer.data(), kBlock);
      times.push_back(ThreadCpuMilliseconds() - begin);
      if (block >= 2) longestThree = std::max(longestThree, std::min({times.end()[-1], times.end()[-2], times.end()[-3]}));
    }
    MidiStop();
  }
  std::sort(times.begin(), times.end());
  state.counters["longest_block_ms"] = times.empty() ? 0 : times.back();
  state.counters["median_block_ms"] = times.empty() ? 0 : times[times.size() / 2];
  // The longest that three blocks in a row each took at least (the render's bound acts on such a run).
  state.counters["longest_3_in_a_row_ms"] = longestThree;
}

// A real song's first 12 seconds, block by block, how often an event due waited for the sequencer's bound
// ("held_back"), and the longest block against the render's own bound.
void BM_RealSongBlocks(benchmark::State& state) {
  const char* path = kDenseSongs[state.range(0)];
  state.SetLabel(std::filesystem::path(path).filename().string());
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> song((std::istreambuf_iterator<char>(in)), {});
  if (!PrepareMidiBench(state, song)) return;
  sound_testing::TakeMidiWork();
  TimeBlocks(state, 12 * kRate / kBlock);
  const sound_testing::MidiWork work = sound_testing::TakeMidiWork();
  state.counters["held_back"] = static_cast<double>(work.heldBack);
  // The render's own bound, against which the longest block stands: half the time a block plays for (the
  // notes would be ended after a few blocks above it).
  state.counters["render_bound_ms"] = 500.0 * kBlock / kRate;
  state.counters["voices_ended"] = static_cast<double>(work.voicesEnded);
}

// A General MIDI reset after every chord of 1, 3 or 6 notes on 15 channels (the drums aside), 400 of them,
// one every millisecond (far more than the sequencer's bound lets through): the first 12 seconds, block by
// block.
void BM_ResetsBetweenChords(benchmark::State& state) {
  const int notes = static_cast<int>(state.range(0));
  state.SetLabel(std::to_string(notes) + (notes == 1 ? " note" : " notes") + " a channel");
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x00, 0xBB, 0x80};  // 48,000 us a quarter: 0.5 ms a tick
  for (int round = 0; round < 400; ++round) {
    uint8_t delta = round == 0 ? 0 : 1;  // a tick after the reset before
    for (uint8_t channel = 0; channel < 16; ++channel) {
      if (channel == 9) continue;
      track.insert(track.end(), {delta, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(channel * 8 + round % 8)});
      delta = 0;
      for (uint8_t note = 0; note < notes; ++note) {
        track.insert(track.end(), {0x00, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(40 + note * 7 + channel), 110});
      }
    }
    track.insert(track.end(), {0x01, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // a tick on, the reset
  }
  track.insert(track.end(), {0x01, 0xFF, 0x2F, 0x00});
  if (!PrepareMidiBench(state, OneTrackPiece(track, 96))) return;
  sound_testing::TakeMidiWork();
  TimeBlocks(state, 12 * kRate / kBlock);
  const sound_testing::MidiWork work = sound_testing::TakeMidiWork();
  state.counters["events"] = static_cast<double>(work.eventsSent) / static_cast<double>(state.iterations());
}

// A piece that opens with a reset message (none for range 0; GM, GM2, GS, XG) and chooses an instrument
// and a note on each of the 16 channels: the longest (and the median) of the first blocks of its start, over
// many starts.
void BM_ResetAtTheStart(benchmark::State& state) {
  static const std::vector<uint8_t> resets[] = {
      {},
      {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
      {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x03, 0xF7},
      {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
      {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
  };
  static const char* const names[] = {"no reset", "GM System On", "GM2 System On", "GS reset", "XG System On"};
  const std::vector<uint8_t>& reset = resets[state.range(0)];
  state.SetLabel(names[state.range(0)]);
  std::vector<uint8_t> track;
  if (!reset.empty()) {
    track.push_back(0);
    track.insert(track.end(), reset.begin(), reset.end());
  }
  for (uint8_t channel = 0; channel < 16; ++channel) {
    track.insert(track.end(), {0, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(channel * 7 + 3), 0,
                               static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(48 + channel), 100});
  }
  track.insert(track.end(), {0x87, 0x40, 0xFF, 0x2F, 0x00});  // the end 960 ticks later
  if (!PrepareMidiBench(state, OneTrackPiece(track, 480))) return;
  TimeBlocks(state, 4);
}

// System-exclusive messages that would make the synthesizer run its own reset over all of its channels, a
// thousand of them one a millisecond after a chord on 15 channels (range 0: XG All Parameter Reset; 1: the
// GS mode message with data 7F): the first 12 seconds, block by block. Set beside a tame real song's
// blocks (BM_RealSongBlocks).
void BM_SynthesizerResetMessages(benchmark::State& state) {
  static const std::vector<uint8_t> messages[] = {
      {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7F, 0x00, 0xF7},
      {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7},
  };
  state.SetLabel(state.range(0) == 0 ? "XG All Parameter Reset" : "GS mode 7F");
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x00, 0xBB, 0x80};  // 48,000 us a quarter: 0.5 ms a tick
  for (uint8_t channel = 0; channel < 16; ++channel) {
    if (channel == 9) continue;
    track.insert(track.end(), {0x00, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(channel * 8)});
    track.insert(track.end(), {0x00, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(40 + channel), 110});
  }
  const std::vector<uint8_t>& message = messages[state.range(0)];
  for (int i = 0; i < 1000; ++i) {
    track.push_back(i == 0 ? 0 : 2);
    track.insert(track.end(), message.begin(), message.end());
  }
  track.insert(track.end(), {0x01, 0xFF, 0x2F, 0x00});
  if (!PrepareMidiBench(state, OneTrackPiece(track, 96))) return;
  TimeBlocks(state, 12 * kRate / kBlock);
}

// The notes of channel 0 begun over the starts TimeBlocks made (the frames count from each start), the n-th
// due at `firstMs` + n seconds, up to the one at `lastNoteTick`: how far the latest came after its time
// ("late_ms"), how many never came ("notes_missing"), and how often an event due waited for the
// sequencer's bound ("held_back").
void CountLateNotes(benchmark::State& state, double firstMs, int64_t lastNoteTick, uint32_t ticksPerSecond) {
  double late = 0;
  int64_t previous = -1, notes = 0, shortOf = 0;
  const int64_t expected = lastNoteTick / ticksPerSecond + 1;
  for (const auto& note : sound_testing::TakeMidiNoteOns()) {
    if (note.channel != 0) continue;
    if (note.frame < previous) {
      shortOf += expected - notes;
      notes = 0;
    }
    previous = note.frame;
    late = std::max(late, note.frame * 1000.0 / kRate - firstMs - static_cast<double>(notes++) * 1000.0);
  }
  shortOf += expected - notes;
  sound_testing::RecordMidiNoteOns(false);
  state.counters["late_ms"] = late;
  state.counters["held_back"] = static_cast<double>(sound_testing::TakeMidiWork().heldBack);
  state.counters["notes_missing"] = static_cast<double>(shortOf);
}

// Pitch bends on every tick of 8 channels (7,680 a second) with a note a second on another, under 0, 32 or
// 60 string notes held on a channel of their own (60 take every voice): the first 12 seconds, block by
// block, and how far the last note comes after its time ("late_ms").
void BM_BendsUnderHeldNotes(benchmark::State& state) {
  const int held = static_cast<int>(state.range(0));
  state.SetLabel(std::to_string(held) + " notes held");
  constexpr uint32_t kTicksPerSecond = 960;  // division 480 at the default tempo
  std::vector<uint8_t> track = {0x00, 0xCB, 48};
  for (int key = 0; key < held; ++key) track.insert(track.end(), {0x00, 0x9B, static_cast<uint8_t>(36 + key), 100});
  int64_t lastNoteTick = 0;
  for (uint32_t tick = 0; tick < 12 * kTicksPerSecond; ++tick) {
    track.push_back(tick == 0 ? 0 : 1);
    for (uint8_t channel = 1; channel <= 8; ++channel) {
      if (channel > 1) track.push_back(0);
      track.insert(track.end(), {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(tick % 128), 64});
    }
    if (tick % kTicksPerSecond == 0) {
      track.insert(track.end(), {0x00, 0x90, 60, 100});
      lastNoteTick = tick;
    }
  }
  track.insert(track.end(), {0x01, 0xFF, 0x2F, 0x00});
  if (!PrepareMidiBench(state, OneTrackPiece(track, 480))) return;
  sound_testing::TakeMidiWork();
  sound_testing::RecordMidiNoteOns(true);
  TimeBlocks(state, 12 * kRate / kBlock);
  CountLateNotes(state, 0, lastNoteTick, kTicksPerSecond);
}

// Hostile pieces whose events each act on every voice that sounds: 256 string notes held on two channels,
// then every second, in one tick, (range 0) 1,000 real-time scale/octave tunings of every channel, (1) 1,000
// real-time single-note tunings of a tuning bank, or (2) a round of 100 note-ons on a third channel (which
// must take voices from the held ones) and 1,200 bends there; a piano note half a second after each round.
// The first 12 seconds, block by block, and how late the notes come ("late_ms"). Set beside the chords and
// resets (BM_ResetsBetweenChords), whose longest block is what the sequencer's bound allows.
void BM_EventsOnEveryVoice(benchmark::State& state) {
  static const char* const names[] = {"real-time octave tunings", "real-time tunings of a bank", "note-ons and bends"};
  const int kind = static_cast<int>(state.range(0));
  state.SetLabel(names[kind]);
  constexpr uint32_t kTicksPerSecond = 960;  // division 480 at the default tempo
  std::vector<uint8_t> track = {0x00, 0xC1, 48, 0x00, 0xC2, 48, 0x00, 0xC3, 48};
  for (uint8_t channel : {1, 2}) {
    for (uint8_t key = 0; key < 128; ++key) track.insert(track.end(), {0x00, static_cast<uint8_t>(0x90 | channel), key, 100});
  }
  int64_t lastNoteTick = 0;
  uint32_t at = 0;
  auto wait = [&](uint32_t tick) {
    uint32_t delta = tick - at;
    uint8_t bytes[4];
    int n = 0;
    bytes[n++] = delta & 0x7F;
    while (delta >>= 7) bytes[n++] = static_cast<uint8_t>(0x80 | (delta & 0x7F));
    while (n) track.push_back(bytes[--n]);
    at = tick;
  };
  for (uint32_t second = 0; second < 12; ++second) {
    const uint32_t round = second * kTicksPerSecond + kTicksPerSecond / 4;
    for (int i = 0; i < (kind == 2 ? 100 : 1000); ++i) {
      wait(round);
      const uint8_t step = static_cast<uint8_t>(64 + i % 5);
      if (kind < 2) {
        // The message's bytes after 0xF0, its length first.
        std::vector<uint8_t> message = {0x7F, 0x7F, 0x08};
        if (kind == 0) {
          message.insert(message.end(), {0x08, 0x03, 0x7F, 0x7F});
          message.insert(message.end(), 12, step);
        } else {
          message.insert(message.end(), {0x07, 0x00, 0x00, 0x01, 60, 60, step, 0x00});
        }
        message.push_back(0xF7);
        track.insert(track.end(), {0xF0, static_cast<uint8_t>(message.size())});
        track.insert(track.end(), message.begin(), message.end());
      } else {
        track.insert(track.end(), {0x93, static_cast<uint8_t>(i), 100});
      }
    }
    for (int i = 0; kind == 2 && i < 1200; ++i) {
      wait(round);
      track.insert(track.end(), {0xE3, static_cast<uint8_t>(i % 128), static_cast<uint8_t>(32 + i % 64)});
    }
    wait(round + kTicksPerSecond / 2);
    track.insert(track.end(), {0x90, 60, 100});
    lastNoteTick = at;
  }
  wait(12 * kTicksPerSecond);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  if (!PrepareMidiBench(state, OneTrackPiece(track, 480))) return;
  sound_testing::TakeMidiWork();
  sound_testing::RecordMidiNoteOns(true);
  TimeBlocks(state, 12 * kRate / kBlock);
  CountLateNotes(state, 750, lastNoteTick, kTicksPerSecond);
}

// Pieces whose sound-font generators, set by NRPN, would tune the notes far out of any range, against a
// control of 256 voices held with no tuning; with each General MIDI font (range 0: the default one, 1: the
// small one) at 44.1 and 48 kHz. The pieces: the coarse tune (generator 51) at +4,127 semitones (data
// 96/31) on one channel, then a piano chord of 8 notes held (107 bytes); +310 semitones (66/54) on 8
// channels of strings, a note each (as a piece of 211 bytes does); each with the low byte 0, 54 and 127,
// with the fine tune (generator 52) at its most as well, and with 15 notes. Beside them, a chord tuned as
// high as the generators' ranges let it be (the modulation envelope's pitch at its most too), which only a
// bound on the render itself keeps in time. Their first 3 seconds, block by block: the mixing thread's
// processor time for a second of music ("cpu_ms_per_s") and its longest block ("longest_block_ms"; a block
// of 1,024 frames lasts 23.2 ms at 44.1 kHz).
struct FarTuning {
  const char* name;
  bool chord;  // one channel and a chord (else a note on each of the channels)
  uint8_t msb, lsb;
  bool fineTune;
  int notes;  // 0: the control, no tuning and 256 notes held on 8 channels
  // The modulation envelope to pitch (generator 7) at its most as well, and the chord high.
  bool envelopeToPitch = false;
};
constexpr FarTuning kFarTunings[] = {
    {"control: 256 voices held, no tuning", false, 64, 0, false, 0},
    {"107 bytes: +4,127 semitones, a chord of 8", true, 96, 31, false, 8},
    {"107 bytes with low byte 0", true, 96, 0, false, 8},
    {"107 bytes with low byte 54", true, 96, 54, false, 8},
    {"107 bytes with low byte 127", true, 96, 127, false, 8},
    {"107 bytes with the fine tune", true, 96, 31, true, 8},
    {"107 bytes with 15 notes", true, 96, 31, false, 15},
    {"+310 semitones on 8 channels of strings", false, 66, 54, false, 8},
    {"+310 with low byte 0", false, 66, 0, false, 8},
    {"+310 with low byte 127", false, 66, 127, false, 8},
    {"+310 with the fine tune", false, 66, 54, true, 8},
    {"+310 on 15 channels", false, 66, 54, false, 15},
    {"within the ranges: +120 semitones, +99 cents, envelope +12,000 cents, 15 high notes", true, 127, 127, true, 15, true},
};

std::vector<uint8_t> FarTuningPiece(const FarTuning& piece) {
  std::vector<uint8_t> track;
  auto event = [&](std::initializer_list<uint8_t> bytes) {
    track.push_back(0);
    track.insert(track.end(), bytes);
  };
  auto tune = [&](uint8_t channel) {
    const uint8_t cc = static_cast<uint8_t>(0xB0 | channel);
    for (const uint8_t generator : {uint8_t{51}, uint8_t{52}, uint8_t{7}}) {
      if ((generator == 52 && !piece.fineTune) || (generator == 7 && !piece.envelopeToPitch)) continue;
      event({cc, 99, 120});
      event({cc, 98, generator});
      event({cc, 38, generator == 51 ? piece.lsb : uint8_t{127}});
      event({cc, 6, generator == 51 ? piece.msb : uint8_t{127}});
    }
  };
  std::vector<std::pair<uint8_t, uint8_t>> notes;  // channel, key
  if (piece.notes == 0) {
    for (uint8_t channel = 0; channel < 8; ++channel) {
      event({static_cast<uint8_t>(0xC0 | channel), 48});
      for (uint8_t key = 0; key < 32; ++key) notes.push_back({channel, static_cast<uint8_t>(40 + key)});
    }
  } else if (piece.chord) {
    tune(0);
    for (int i = 0; i < piece.notes; ++i) notes.push_back({0, static_cast<uint8_t>(piece.envelopeToPitch ? 100 + i : 36 + i * 4)});
  } else {
    for (uint8_t channel = 0; notes.size() < static_cast<size_t>(piece.notes); ++channel) {
      if (channel == 9) continue;
      event({static_cast<uint8_t>(0xC0 | channel), 48});
      tune(channel);
      notes.push_back({channel, static_cast<uint8_t>(48 + notes.size() * 3)});
    }
  }
  for (const auto& [channel, key] : notes) event({static_cast<uint8_t>(0x90 | channel), key, 100});
  track.insert(track.end(), {0x87, 0x68});  // the notes held for 1,000 ticks (10.4 s at 96 a quarter)
  for (size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) track.push_back(0);
    track.insert(track.end(), {static_cast<uint8_t>(0x80 | notes[i].first), notes[i].second, 0});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  return OneTrackPiece(track, 96);
}

void BM_FarTunings(benchmark::State& state) {
  static const char* const kFonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
  const char* font = kFonts[state.range(0)];
  const int rate = static_cast<int>(state.range(1));
  const FarTuning& piece = kFarTunings[state.range(2)];
  state.SetLabel(std::string(piece.name) + ", " + std::filesystem::path(font).filename().string() + " at " +
                 std::to_string(rate) + " Hz");
  // A synthesizer built again only for another font or rate.
  static std::string builtFont;
  static int builtRate = 0;
  if (builtFont != font || builtRate != rate) {
    MidiUnload();
    midi_testing::SetSoundFontCandidates({font});
    builtFont = font;
    builtRate = rate;
  }
  sound_testing::UseManualMixing(rate);
  const std::vector<uint8_t> song = FarTuningPiece(piece);
  if (MidiSetDevice(-1, 0) != 0) {
    state.SkipWithError("the MIDI synthesizer or the sound font is missing");
    return;
  }
  MidiLoadSoundFont();
  MidiReadList(song.data(), static_cast<int>(song.size()), 1, 1);
  if (!sound_testing::WaitForMidiSoundFont(120000)) {
    state.SkipWithError("the sound font did not load");
    return;
  }
  MidiSetMasterVolume(0);
  std::vector<float> buffer(kBlock * 2);
  double cpu = 0, longest = 0;
  int blocks = 0;
  for (auto _ : state) {
    MidiPlay(1, 1, 0);
    for (int frames = 0; frames < 3 * rate; frames += kBlock, ++blocks) {
      const double begin = ThreadCpuMilliseconds();
      sound_testing::MixInto(buffer.data(), kBlock);
      const double took = ThreadCpuMilliseconds() - begin;
      cpu += took;
      longest = std::max(longest, took);
    }
    MidiStop();
  }
  state.counters["cpu_ms_per_s"] = cpu / (static_cast<double>(blocks) * kBlock / rate);
  state.counters["longest_block_ms"] = longest;
}

void BM_TwoStreams(benchmark::State& state) { Run(state, true, false, Midi::None); }
void BM_SixteenEffects(benchmark::State& state) { Run(state, false, true, Midi::None); }
void BM_MidiPiece(benchmark::State& state) { Run(state, false, false, Midi::Busy); }
void BM_MidiCrowded2k(benchmark::State& state) { Run(state, false, false, Midi::Crowded2k); }
void BM_MidiCrowded20k(benchmark::State& state) { Run(state, false, false, Midi::Crowded20k); }
void BM_MidiCrowded2kAsGiven(benchmark::State& state) { Run(state, false, false, Midi::Crowded2kAsGiven); }
void BM_MidiCrowded20kAsGiven(benchmark::State& state) { Run(state, false, false, Midi::Crowded20kAsGiven); }
void BM_MidiCrowded20kIn31ms(benchmark::State& state) { Run(state, false, false, Midi::Crowded20kIn31ms); }
void BM_FullScene(benchmark::State& state) { Run(state, true, true, Midi::Busy); }

BENCHMARK(BM_TwoStreams)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_SixteenEffects)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_MidiPiece)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_MidiCrowded2k)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_MidiCrowded20k)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_MidiCrowded2kAsGiven)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_MidiCrowded20kAsGiven)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_MidiCrowded20kIn31ms)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_FullScene)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_RealSong)->ArgsProduct({{0, 1, 2}, {0, 64, 256, 1024}})->Unit(benchmark::kMicrosecond)->Iterations(2813);  // a minute of each
BENCHMARK(BM_ResetAtTheStart)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_RealSongBlocks)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResetsBetweenChords)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SynthesizerResetMessages)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BendsUnderHeldNotes)->Arg(0)->Arg(32)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EventsOnEveryVoice)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FarTunings)
    ->ArgsProduct({{0, 1}, {44100, 48000}, benchmark::CreateDenseRange(0, std::size(kFarTunings) - 1, 1)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  MidiUnload();
  return 0;
}

// MIDI: positions in hand-assembled MIDI files, and the synthesizer rendering inside the mixer (skipped
// where the synthesizer library is not installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "midi_bytes.h"
#include "platform/audio/midi_sequence.h"
#include "platform/audio_test_support.h"
#include "platform/idle_time.h"
#include "platform/midi_file.h"
#include "platform/sound.h"
#include "platform/thread_time.h"
#include "sound/midi_player.h"
#include "sound/midi_timing.h"
#include "support/child_process.h"
#include "support/frame_loop_thread.h"
#include "support/stderr_capture.h"

using namespace midi_test;

namespace {

int64_t TickAt(const Bytes& file, int64_t ms) { return MidiTickAtMilliseconds(file.data(), file.size(), ms); }

TEST(MidiTiming, MillisecondsFollowTheTempoChanges) {
  // 480 ticks a quarter: 500 ms a quarter at first, 250 ms from tick 960, 1000 ms from tick 1440.
  const Bytes file = MidiFile(1, 480,
                              {Track({Tempo(960, 250000), Tempo(480, 1000000), EndOfTrack(0)}),
                               Track({Event(0, {0x90, 60, 100}), Event(4800, {0x80, 60, 0}), EndOfTrack(0)})});
  struct Case {
    int64_t ms;
    int64_t tick;
  };
  const Case cases[] = {
      {0, 0},       {-5, 0},          {500, 480},   {1000, 960},  {1125, 1200}, {1250, 1440},
      {1750, 1680}, {5000, 3240}, {9000, 0},  // past the last event (tick 4800 = 8250 ms): the top
  };
  for (const Case& c : cases) EXPECT_EQ(TickAt(file, c.ms), c.tick) << c.ms;
}

TEST(MidiTiming, TimeCodeDivisionAndRunningStatus) {
  // 25 frames a second, 40 ticks a frame: one tick a millisecond.
  const uint16_t division = static_cast<uint16_t>((0x100 - 25) << 8 | 40);
  const Bytes file = MidiFile(0, division, {Track({Event(0, {0x90, 60, 100}), Event(5000, {60, 0}), EndOfTrack(0)})});
  EXPECT_EQ(TickAt(file, 1234), 1234);
  EXPECT_EQ(TickAt(file, 6000), 0);
}

TEST(MidiTiming, NotAMidiFileOrDamagedTracks) {
  const Bytes notMidi = {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0};
  EXPECT_EQ(TickAt(notMidi, 100), -1);
  EXPECT_EQ(TickAt(Bytes{'M', 'T', 'h', 'd'}, 100), -1);
  EXPECT_EQ(TickAt(MidiFile(0, 0, {}), 100), -1);
  // A track that claims more bytes than there are, and a meta event running past the end: read up to
  // the damage (the note at tick 960 counts, nothing after it).
  Bytes cut = MidiFile(0, 480, {Track({Event(960, {0x90, 60, 100}), Event(0, {0xFF, 0x51, 0x7F, 1})})});
  cut[19] = 0x7F;  // the track length, inflated
  EXPECT_EQ(TickAt(cut, 500), 480);
  EXPECT_EQ(TickAt(cut, 1000), 0);
  // A delta that never ends.
  const Bytes endless = MidiFile(0, 480, {Track({Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})});
  EXPECT_EQ(TickAt(endless, 100), 0);
}

// --- the playable form ---

Bytes Cut(const Bytes& file, size_t size) { return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)); }

std::optional<Bytes> Playable(const Bytes& file) { return PlayableMidiFile(file.data(), file.size()); }

TEST(MidiPlayableForm, SongsThatCannotBePlayedAreRefused) {
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      // A tempo and the end of the track at tick 0: 33 bytes, no length.
      {"33-byte song", MidiFile(0, 480, {Track({Tempo(0, 500000), EndOfTrack(0)})})},
      {"header only", MidiFile(0, 480, {})},
      {"header claiming a track", [] { Bytes b = MidiFile(0, 480, {}); b[11] = 1; return b; }()},
      {"notes all at tick 0", MidiFile(0, 480, {Track({Event(0, {0x90, 60, 100}), Event(0, {0x80, 60, 0}), EndOfTrack(0)})})},
      {"a track that breaks off at once", MidiFile(0, 480, {Track({Bytes{0x00, 0x62}})})},
      {"a time-code division", MidiFile(0, static_cast<uint16_t>((0x100 - 25) << 8 | 40),
                                        {Track({Event(0, {0x90, 60, 100}), Event(100, {0x80, 60, 0}), EndOfTrack(0)})})},
      {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0}},
      // Pieces of less than 25 ms at their own tempos, which would loop within every block rendered.
      {"2,000 notes in 0.02 ms", CrowdedSong(2000, 1)},
      {"20,000 notes in 0.2 ms", CrowdedSong(20000, 1)},
      {"a note of 24 ms", MidiFile(0, 96, {Track({Event(0, {0x90, 60, 100}), Event(96, {0x80, 60, 0}), EndOfTrack(0)}),
                                           Track({Tempo(0, 24000), EndOfTrack(0)})})},
      {"a note of 24 ms after a slower tempo", MidiFile(0, 96, {Track({Tempo(0, 1000000), Tempo(0, 12000),
                                                                         Event(0, {0x90, 60, 100}), EndOfTrack(192)})})},
  };
  EXPECT_EQ(cases[0].file.size(), 33u);
  for (const auto& c : cases) EXPECT_FALSE(Playable(c.file).has_value()) << c.name;
  // Just long enough: 25 ms, and 25 ms at the default tempo after half a millisecond at a faster one.
  EXPECT_TRUE(Playable(MidiFile(0, 96, {Track({Tempo(0, 25000), Event(0, {0x90, 60, 100}), EndOfTrack(96)})})));
  EXPECT_TRUE(Playable(MidiFile(0, 500, {Track({Tempo(0, 1000), Event(0, {0x90, 60, 100}), Tempo(250, 500000),
                                                EndOfTrack(25)})})));
}

TEST(MidiPlayableForm, TracksAreWrittenAgainAsFarAsTheyRead) {
  struct Case {
    const char* name;
    Bytes file;
    Bytes playable;
  };
  const Bytes tune = MidiFile(1, 480,
                              {Track({Tempo(0, 400000), Event(0, {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'}), EndOfTrack(1920)}),
                               Track({Event(0, {0xC0, 5}), Event(0, {0x90, 60, 100}), Event(480, {62, 100}),
                                      Event(480, {0x80, 60, 0}), EndOfTrack(0)})});
  const Case cases[] = {
      // Running status made explicit, texts left out (their time kept), the tempo and the program kept.
      {"whole", tune,
       MidiFile(1, 480, {Track({Tempo(0, 400000), EndOfTrack(1920)}),
                         Track({Event(0, {0xC0, 5}), Event(0, {0x90, 60, 100}), Event(480, {0x90, 62, 100}),
                                Event(480, {0x80, 60, 0}), EndOfTrack(0)})})},
      // Cut inside the second track's last note off: that track ends at its last whole event.
      {"cut", Cut(tune, tune.size() - 5),
       MidiFile(1, 480, {Track({Tempo(0, 400000), EndOfTrack(1920)}),
                         Track({Event(0, {0xC0, 5}), Event(0, {0x90, 60, 100}), Event(480, {0x90, 62, 100}), EndOfTrack(0)})})},
      // A track without its end ends where its chunk does; a tempo of 0 is left out.
      {"no end of track", MidiFile(0, 96, {Track({Tempo(0, 0), Event(0, {0x90, 60, 100}), Event(96, {0x80, 60, 0})})}),
       MidiFile(0, 96, {Track({Event(0, {0x90, 60, 100}), Event(96, {0x80, 60, 0}), EndOfTrack(0)})})},
      // Data bytes keep seven bits; an end of track with a length still ends the track (and is written
      // again without one).
      {"stray bits", MidiFile(0, 96, {Track({Event(0, {0x90, 0xBC, 0xE4}), Event(10, {0xFF, 0x2F, 0x01, 0x00}), EndOfTrack(5)})}),
       MidiFile(0, 96, {Track({Event(0, {0x90, 0x3C, 0x64}), EndOfTrack(10)})})},
      // A system-exclusive message is kept; an event later than 2^28 - 1 ticks ends the track.
      {"late", MidiFile(0, 96, {Track({Event(0, {0xF0, 0x03, 0x7E, 0x09, 0xF7}), Event(0x0FFFFFFF, {0x90, 60, 1}),
                                       Event(1, {0x80, 60, 0}), EndOfTrack(0)})}),
       MidiFile(0, 96, {Track({Event(0, {0xF0, 0x03, 0x7E, 0x09, 0xF7}), Event(0x0FFFFFFF, {0x90, 60, 1}), EndOfTrack(0)})})},
      // Of more than 127 tracks, the first 127 play.
      {"128 tracks", ManyTracks(128), ManyTracks(127)},
      {"300 tracks", ManyTracks(300), ManyTracks(127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Bytes> playable = Playable(c.file);
    ASSERT_TRUE(playable.has_value());
    EXPECT_EQ(*playable, c.playable);
    EXPECT_EQ(Playable(*playable), playable);  // the playable form is its own
  }
}

// --- the synthesizer ---

class MidiSynth : public ::testing::Test {
 protected:
  static constexpr int kRate = 44100;
  void SetUp() override {
    sound_testing::UseManualMixing(kRate);
    // The small General MIDI font loads fast; the large one stands in when it is missing.
    midi_testing::SetSoundFontCandidates(
        {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2"});
    MidiLoadLibrary();
    if (!midi_testing::LibraryLoaded()) GTEST_SKIP() << "the MIDI synthesizer library is not installed";
    ASSERT_EQ(MidiSetDevice(-1, 0), 0) << "no General MIDI sound font";
    MidiLoadSoundFont();
    ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000)) << "the sound font did not load";
  }
  void TearDown() override {
    MidiUnload();
    midi_testing::SetSoundFontCandidates({});
  }

  static std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    sound_testing::MixInto(out.data(), frames);
    return out;
  }
  static double Rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / x.size());
  }
  // How alike two sounds are: their correlation at the best offset within two of the synthesizer's blocks
  // (a note takes effect at the start of one), and how much louder the first is, in decibels.
  static std::pair<double, double> Alike(const std::vector<float>& a, const std::vector<float>& b) {
    double best = 0;
    for (int lag = -128; lag <= 128; ++lag) {
      double ab = 0, aa = 0, bb = 0;
      for (size_t i = 256; i + 256 < a.size() && i + 256 < b.size(); ++i) {
        const double x = a[i], y = b[i + 2 * lag];  // interleaved stereo: two values a frame
        ab += x * y;
        aa += x * x;
        bb += y * y;
      }
      if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return {best, 20 * std::log10(Rms(a) / Rms(b))};
  }
  // The first frame whose level passes `threshold`, or -1.
  static int Onset(const std::vector<float>& x, float threshold = 0.002f) {
    for (size_t i = 0; i < x.size(); ++i) {
      if (std::fabs(x[i]) > threshold) return static_cast<int>(i / 2);
    }
    return -1;
  }
};

TEST_F(MidiSynth, TinyFileRendersSound) {
  const Bytes file = ChordAt(0, 960);
  ASSERT_EQ(MidiReadList(file.data(), static_cast<int>(file.size()), 1, 1), 0);
  MidiSetMasterVolume(0);
  ASSERT_EQ(MidiPlay(1, 1, 0), 0);
  const auto out = Render(kRate / 2);
  EXPECT_GT(Rms(out), 0.005);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));

  // The master volume scales the music; -2500 silences it.
  MidiSetMasterVolume(-2500);
  Render(512);
  EXPECT_EQ(Rms(Render(2048)), 0.0);
  // Stopped, only the released notes' tail sounds for a moment, and then what is left of it until it is
  // silent; an unknown list plays nothing.
  MidiSetMasterVolume(0);
  MidiStop();
  Render(kRate * 4);
  EXPECT_EQ(Rms(Render(4096)), 0.0);
  EXPECT_EQ(MidiPlay(1, 99, 0), -1);
}

// A chord stopped while it sounds: of tubular bells with reverb (it rings for seconds), and of electric
// pianos whose release the piece made as long as a sound font's may be (about 100 s, which the reset of
// the channels at the stop does not shorten). The synthesizer renders their release for a while, ends what
// is left and stops rendering once it is silent; a piece started long after (whose first note comes at
// 1 s) begins in silence, with nothing of the chord sounding on.
TEST_F(MidiSynth, AStoppedPieceLeavesNothingToSoundOnAtTheNext) {
  const struct {
    const char* name;
    std::vector<TimedEvent> setUp;
  } cases[] = {
      {"tubular bells with reverb", {{0, {0xC0, 14}}, {0, Cc(0, 91, 127)}, {0, Cc(0, 93, 127)}}},
      {"a release of 100 s", {{0, {0xC0, 4}}, {0, Cc(0, 99, 120)}, {0, Cc(0, 98, 38)}, {0, Cc(0, 38, 127)}, {0, Cc(0, 6, 127)}}},
  };
  std::vector<TimedEvent> late = {{0, {0xC0, 0}}};
  AddNote(late, kTicksPerSecond);
  const Bytes next = PieceOf(late, 2 * kTicksPerSecond);
  ASSERT_EQ(MidiReadList(next.data(), static_cast<int>(next.size()), 1, 2), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TimedEvent> pad = c.setUp;
    for (uint8_t key : {48, 55, 60, 64, 67}) pad.push_back({0, {0x90, key, 127}});
    const Bytes chord = PieceOf(pad, 4 * kTicksPerSecond);
    ASSERT_EQ(MidiReadList(chord.data(), static_cast<int>(chord.size()), 1, 1), 0);
    ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
    MidiSetMasterVolume(0);
    ASSERT_EQ(MidiPlay(1, 1, 0), 0);
    EXPECT_GT(Rms(Render(kRate)), 0.01);
    MidiStop();
    Render(kRate * 5);
    EXPECT_EQ(Rms(Render(4096)), 0.0);
    ASSERT_EQ(MidiPlay(1, 2, 0), 0);
    float peak = 0;
    for (float v : Render(kRate / 2)) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1e-4f);
    MidiStop();
    Render(kRate * 5);
  }
}

TEST_F(MidiSynth, ASongThatCannotPlayIsRefusedWhenRegisteredAndACutOnePlaysWhatItHolds) {
  const Bytes chord = ChordAt(0, 960);
  const Bytes noLength = MidiFile(0, 480, {Track({Tempo(0, 500000), EndOfTrack(0)})});
  ASSERT_EQ(MidiReadList(chord.data(), static_cast<int>(chord.size()), 1, 1), 0);
  // The refused song takes the list number's place: it plays nothing, like a MIDI without the library.
  EXPECT_EQ(MidiReadList(noLength.data(), static_cast<int>(noLength.size()), 1, 1), kMidiFileRefused);
  MidiSetMasterVolume(0);
  EXPECT_EQ(MidiPlay(1, 1, 0), -1);
  EXPECT_LT(Rms(Render(kRate / 4)), 1e-6);
  EXPECT_EQ(PlayMidiFile(std::make_shared<const Bytes>(noLength), 0), -1);  // whoever asks
  // Cut inside its end: the chord plays.
  const Bytes cut(chord.begin(), chord.end() - 6);
  ASSERT_EQ(MidiReadList(cut.data(), static_cast<int>(cut.size()), 1, 2), 0);
  ASSERT_EQ(MidiPlay(1, 2, 0), 0);
  EXPECT_GT(Rms(Render(kRate / 2)), 0.005);
}

TEST_F(MidiSynth, MasterVolumeScalesTheAmplitudeLinearly) {
  // A held chord, played twice from the top: at 0 (volume 100) and at -1250 (volume 50), half as loud.
  const Bytes file = ChordAt(0, 960 * 8);
  ASSERT_EQ(MidiReadList(file.data(), static_cast<int>(file.size()), 1, 2), 0);
  auto levelAt = [&](int master) {
    MidiStop();
    Render(kRate * 2);  // the tails of earlier notes die away
    MidiSetMasterVolume(master);
    EXPECT_EQ(MidiPlay(1, 2, 0), 0);
    Render(kRate / 5);
    return Rms(Render(kRate / 5));
  };
  const double full = levelAt(0);
  ASSERT_GT(full, 0.001);
  EXPECT_NEAR(levelAt(-1250) / full, 0.5, 0.02);
  EXPECT_NEAR(levelAt(-625) / full, 0.75, 0.02);
}

// Fortissimo for four bars at 120 beats per minute, as loud as the loudest real songs: four channels
// (piano, strings, brass and bass) at full channel volume strike a triad at full velocity on every beat,
// over a kick, a snare and a crash.
constexpr uint8_t kLoudChannels = 4;
Bytes LoudPiece() {
  const uint8_t programs[kLoudChannels] = {0, 48, 61, 33};
  Bytes body;
  auto add = [&body](const Bytes& event) { body.insert(body.end(), event.begin(), event.end()); };
  for (uint8_t c = 0; c < kLoudChannels; ++c) {
    add(Event(0, {static_cast<uint8_t>(0xC0 | c), programs[c]}));
    add(Event(0, {static_cast<uint8_t>(0xB0 | c), 7, 127}));
    add(Event(0, {static_cast<uint8_t>(0xB0 | c), 11, 127}));
  }
  add(Event(0, {0xB9, 7, 127}));
  const uint8_t roots[4] = {48, 53, 55, 48};
  for (int beat = 0; beat < 16; ++beat) {
    const uint8_t root = roots[beat / 4];
    for (uint8_t c = 0; c < kLoudChannels; ++c) {
      const uint8_t base = static_cast<uint8_t>(root + (c % 3) * 12 - (c == 3 ? 24 : 0));
      for (uint8_t step : {0, 4, 7}) add(Event(0, {static_cast<uint8_t>(0x90 | c), static_cast<uint8_t>(base + step), 127}));
    }
    add(Event(0, {0x99, static_cast<uint8_t>(beat % 2 ? 38 : 36), 127}));
    if (beat % 4 == 0) add(Event(0, {0x99, 49, 127}));
    for (uint8_t c = 0; c < kLoudChannels; ++c) {
      const uint8_t base = static_cast<uint8_t>(root + (c % 3) * 12 - (c == 3 ? 24 : 0));
      for (uint8_t step : {0, 4, 7}) add(Event(c == 0 ? 480 : 0, {static_cast<uint8_t>(0x80 | c), static_cast<uint8_t>(base + step), 0}));
    }
  }
  add(EndOfTrack(0));
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST_F(MidiSynth, ALoudPieceAtFullVolumeStaysUnderFullScaleAndNearAWaveAt100) {
  const Bytes file = LoudPiece();
  ASSERT_EQ(MidiReadList(file.data(), static_cast<int>(file.size()), 1, 4), 0);
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));  // its instruments are loaded
  MidiSetMasterVolume(0);
  ASSERT_EQ(MidiPlay(1, 4, 0), 0);
  sound_testing::TakeOutputStageWork();
  const double music = Rms(Render(kRate * 8));
  const sound_testing::OutputStageWork stage = sound_testing::TakeOutputStageWork();
  MidiStop();
  Render(kRate * 2);
  // The music alone never reached the mixer's output stage, let alone full scale.
  EXPECT_LT(stage.peak, 0.9f);
  EXPECT_EQ(stage.limitedFrames, 0);
  // And it plays about as loud as recorded game music at volume 100: a wave whose level is that of the
  // Ogg Vorbis game music the music level benchmark measures (a median of -16.6 dB of full scale in the
  // file), a sine here. The level follows the sound font (the small one plays louder than the large one
  // the player uses), so the bound below is loose; a gain cut too far for headroom falls under it.
  const auto wave = audio_test::Pcm16Wave(audio_test::Sine(440, kRate, kRate, std::pow(10.0, -16.6 / 20) * std::sqrt(2.0)), kRate);
  const int handle = CreateSoundFromMemory(wave.data(), static_cast<int64_t>(wave.size()));
  ASSERT_GT(handle, 0);
  SetSoundVolume(100, handle);
  PlaySoundHandle(handle, SOUND_PLAY_LOOP, 1);
  const double reference = Rms(Render(kRate / 2));
  DeleteSound(handle);
  EXPECT_GT(music, reference / 2) << "more than 6 dB under the wave";
  EXPECT_LT(music, reference * 4) << "more than 12 dB over the wave";
}

TEST_F(MidiSynth, TempoDepthAndStartPositionMoveTheNotes) {
  // The chord starts at tick 960: 1000 ms in at the file's tempo.
  const Bytes file = ChordAt(960, 480);
  MidiReadList(file.data(), static_cast<int>(file.size()), 1, 3);
  MidiSetMasterVolume(0);
  struct Case {
    int depth;
    int start;
    double onsetMs;
  };
  const Case cases[] = {{0, 600, 400}, {0, 0, 1000}, {50, 0, 500}, {-100, 0, 2000}, {0, 600, 400}};
  for (const Case& c : cases) {
    MidiSetTempoDepth(c.depth);
    ASSERT_EQ(MidiPlay(1, 3, c.start), 0);
    const int onset = Onset(Render(kRate * 5 / 2));
    EXPECT_NEAR(onset * 1000.0 / kRate, c.onsetMs, 30.0) << c.depth << " " << c.start;
    MidiStop();
    // The released notes die out within the synthesizer's tail; what is left of them is ended, and once
    // silent the synthesizer stops rendering.
    const auto tail = Render(kRate * 2);
    EXPECT_LT(Rms(std::vector<float>(tail.end() - 2048, tail.end())), 1e-5);
    Render(kRate * 2);
    EXPECT_EQ(Rms(Render(2048)), 0.0);
  }
  MidiSetTempoDepth(0);
  EXPECT_DOUBLE_EQ(midi_testing::TempoMultiplier(), 1.0);
}

TEST_F(MidiSynth, TempoChangesTakeEffectWhereTheyStandInEveryPass) {
  // A chord of 100 ticks (division 480), its place in the piece and the piece's tempo changes given.
  auto chordAfter = [](std::initializer_list<Bytes> lead, uint32_t delta, uint32_t endDelta) {
    Bytes body;
    for (const Bytes& e : lead) body.insert(body.end(), e.begin(), e.end());
    for (const Bytes& e : {Event(delta, {0x90, 60, 127}), Event(0, {64, 127}), Event(100, {0x80, 60, 0}),
                           Event(0, {64, 0}), EndOfTrack(endDelta)}) {
      body.insert(body.end(), e.begin(), e.end());
    }
    return body;
  };
  auto single = [](const Bytes& body) { return OneTrackFile(480, body); };
  struct Case {
    const char* name;
    Bytes file;
    double firstMs, secondMs;  // the chord's onsets in the first two passes
  };
  const Case cases[] = {
      // 250 ms a quarter from the top: the chord at 500 ms of a piece of 1 s.
      {"faster from the top", single(chordAfter({Tempo(0, 250000)}, 960, 860)), 500, 1500},
      // 1 s a quarter, then 250 ms from tick 480: 1000 + 250 ms; the piece lasts 1500 ms.
      {"slower, then faster", single(chordAfter({Tempo(0, 1000000), Tempo(480, 250000)}, 480, 380)), 1250, 2750},
      // The same tempo map on a track of its own.
      {"a tempo track", MidiFile(1, 480, {Track({Tempo(0, 1000000), Tempo(480, 250000), EndOfTrack(0)}),
                                          Track({Event(960, {0x90, 60, 127}), Event(0, {64, 127}), Event(100, {0x80, 60, 0}),
                                                 Event(0, {64, 0}), EndOfTrack(380)})}),
       1250, 2750},
      // No tempo at the top: every pass starts at 500 ms a quarter again. 500 + 250 ms to the chord; the
      // piece lasts 1000 ms.
      {"faster after the top", single(chordAfter({Tempo(480, 250000)}, 480, 380)), 750, 1750},
  };
  MidiSetMasterVolume(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiStop();
    Render(kRate * 2);  // the tails of earlier notes die away
    ASSERT_EQ(MidiReadList(c.file.data(), static_cast<int>(c.file.size()), 1, 5), 0);
    ASSERT_EQ(MidiPlay(1, 5, 0), 0);
    const std::vector<float> out = Render(kRate * 3);
    EXPECT_NEAR(Onset(out) * 1000.0 / kRate, c.firstMs, 10.0);
    // The second onset: the first loud frame after the first chord's tail has died down.
    const size_t from = static_cast<size_t>((c.firstMs + c.secondMs) / 2 * kRate / 1000) * 2;
    const std::vector<float> later(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
    EXPECT_NEAR(from / 2 * 1000.0 / kRate + Onset(later, 0.02f) * 1000.0 / kRate, c.secondMs, 10.0);
  }
}

TEST_F(MidiSynth, APieceStartedLaterPlaysToItsEndAndThenFromTheTop) {
  // The chord comes at 1000 ms of a piece 2000 ms long. From 600 ms it comes 400 ms in; at 1400 ms the
  // piece starts over, and the chord comes again at 2400 ms.
  const Bytes file = ChordAt(960, 480);
  MidiReadList(file.data(), static_cast<int>(file.size()), 1, 4);
  MidiSetMasterVolume(0);
  ASSERT_EQ(MidiPlay(1, 4, 600), 0);
  const std::vector<float> out = Render(kRate * 3);
  EXPECT_NEAR(Onset(out) * 1000.0 / kRate, 400.0, 30.0);
  const size_t from = static_cast<size_t>(kRate) * 2 * 2200 / 1000;  // after the first chord's tail
  const std::vector<float> later(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
  EXPECT_NEAR(2200.0 + Onset(later, 0.02f) * 1000.0 / kRate, 2400.0, 30.0);
  // Started from a later tick, a piece may have less left to play than a piece must last: 5 of its 1,920
  // ticks (5 ms) here.
  EXPECT_EQ(PlayMidiFile(std::make_shared<const Bytes>(file), 1915), 0);
  EXPECT_TRUE(sound_testing::MidiPiecePlaying());
}

TEST_F(MidiSynth, LatestRegistrationOfAListNumberPlays) {
  const Bytes late = ChordAt(960, 480);
  const Bytes early = ChordAt(0, 480);
  MidiReadList(late.data(), static_cast<int>(late.size()), 1, 2);
  MidiReadList(early.data(), static_cast<int>(early.size()), 1, 2);
  MidiSetMasterVolume(0);
  MidiPlay(1, 2, 0);
  EXPECT_LT(Onset(Render(kRate / 2)), kRate / 10);
}

TEST_F(MidiSynth, AfterUnloadEveryOperationDoesNothing) {
  const Bytes file = ChordAt(0, 480);
  MidiReadList(file.data(), static_cast<int>(file.size()), 1, 1);
  MidiUnload();
  EXPECT_FALSE(midi_testing::LibraryLoaded());
  EXPECT_EQ(MidiReadList(file.data(), static_cast<int>(file.size()), 1, 1), -1);
  EXPECT_EQ(MidiPlay(1, 1, 0), -1);
  MidiSetMasterVolume(0);
  MidiSetTempoDepth(10);
  MidiStop();
  EXPECT_EQ(Rms(Render(4096)), 0.0);
}

TEST_F(MidiSynth, ASongOfMoreThan127TracksPlaysItsFirst127) {
  // The chord is on the first track; the other tracks' quiet notes on the second channel.
  const Bytes song = ManyTracks(130);
  ASSERT_EQ(MidiReadList(song.data(), static_cast<int>(song.size()), 1, 1), 0);
  MidiSetMasterVolume(0);
  ASSERT_EQ(MidiPlay(1, 1, 0), 0);
  sound_testing::TakeMidiWork();
  EXPECT_GT(Rms(Render(kRate / 2)), 0.005);
  // The program change and the chord's three notes, and the other 126 tracks' note and its end.
  EXPECT_EQ(sound_testing::TakeMidiWork().eventsSent, 4 + 126 * 2);
}

// However crowded the piece, the sequencer's work for one block is bounded, and a real piece plays and
// loops as it is written.
TEST_F(MidiSynth, TheWorkOfABlockIsBoundedWhateverThePiece) {
  // The most work one call of the extra source (256 frames, four steps) may do.
  constexpr int kBound = kMidiEventBurst + 4 * kMidiEventsPerStep;
  const struct {
    const char* name;
    Bytes song;
    bool asGiven;  // played as it is, past the playable form's refusal of pieces shorter than 25 ms
    int64_t eventsPerPass;
  } cases[] = {
      {"a chord every 750 ms", ChordAt(0, 240), false, 8},
      {"2,000 notes in 0.02 ms", CrowdedSong(2000, 1), true, 4001},
      {"20,000 notes in 0.2 ms", CrowdedSong(20000, 1), true, 40001},
      {"20,000 notes in 31 ms", CrowdedSong(20000, 150), false, 40001},
  };
  MidiSetMasterVolume(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiStop();
    if (c.asGiven) {
      ASSERT_EQ(sound_testing::PlayMidiFileAsGiven(std::make_shared<const Bytes>(c.song)), 0);
    } else {
      ASSERT_EQ(MidiReadList(c.song.data(), static_cast<int>(c.song.size()), 1, 1), 0);
      ASSERT_EQ(MidiPlay(1, 1, 0), 0);
    }
    sound_testing::TakeMidiWork();
    // Three and a half seconds, in blocks of 1,024 frames as the device asks for them.
    int64_t events = 0, passes = 0, counted = 0;
    for (int block = 0; block < kRate * 7 / 2 / 1024; ++block) {
      Render(1024);
      const sound_testing::MidiWork work = sound_testing::TakeMidiWork();
      ASSERT_LE(work.mostInOneRender, kBound) << "block " << block;
      events += work.eventsSent;
      passes += work.passesBegun;
      counted += work.counted;
    }
    if (!c.asGiven && c.eventsPerPass < kMidiEventBurst) {
      // Played as written: a pass of 750 ms every 750 ms after the first, each one sending all it holds.
      EXPECT_EQ(passes, 4);
      EXPECT_EQ(events, 5 * c.eventsPerPass);
    } else {
      // Played slower, at the rate the bound allows (the notes count more while many voices sound).
      const int64_t steps = int64_t{kRate} * 7 / 2 / 1024 * 1024 / 64;
      EXPECT_LE(counted, kMidiEventBurst + steps * kMidiEventsPerStep);
      EXPECT_GE(counted, steps * kMidiEventsPerStep);
      EXPECT_LT(events + passes, counted);
    }
  }
}

// A reset of the channels counts as many events (it does as much): a piece of nothing but resets is held
// to the same bound.
TEST_F(MidiSynth, APieceOfResetsIsHeldToTheBound) {
  Bytes body = Tempo(0, 15000);  // 200 ticks in 31 ms
  for (int i = 0; i < 5000; ++i) body.insert(body.end(), {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  const Bytes end = EndOfTrack(200);
  body.insert(body.end(), end.begin(), end.end());
  const Bytes song = OneTrackFile(96, body);
  ASSERT_EQ(MidiReadList(song.data(), static_cast<int>(song.size()), 1, 1), 0);
  ASSERT_EQ(MidiPlay(1, 1, 0), 0);
  sound_testing::TakeMidiWork();
  int64_t events = 0;
  for (int block = 0; block < kRate / 1024; ++block) {
    Render(1024);
    const sound_testing::MidiWork work = sound_testing::TakeMidiWork();
    ASSERT_LE(work.mostInOneRender, kMidiEventBurst + 4 * kMidiEventsPerStep) << "block " << block;
    events += work.eventsSent;
  }
  // Sent at the rate the bound allows for resets: at least 24 events' worth each (more with voices that
  // sound).
  EXPECT_GT(events, 0);
  EXPECT_LE(events * 24, kMidiEventBurst + int64_t{kRate} / 1024 * 1024 / 64 * kMidiEventsPerStep + 24);
}

// A render made slower than real time (every call of the synthesizer takes 15 ms more of the audio
// thread's time, where 1,024 frames play for 23 ms): after a few such blocks the notes that sound are
// ended, which is said once on standard error however often it happens, and the piece goes on with its
// next notes once the render is quick again.
TEST_F(MidiSynth, ARenderSlowerThanRealTimeEndsTheSoundingNotesAndSaysSoOnce) {
  std::vector<TimedEvent> events = {{0, {0xC0, 48}}};
  for (uint8_t key : {48, 55, 60, 64}) events.push_back({0, {0x90, key, 100}});
  events.push_back({3 * kTicksPerSecond, {0xC0, 0}});
  AddNote(events, 3 * kTicksPerSecond);
  const Bytes piece = PieceOf(events, 5 * kTicksPerSecond);
  ASSERT_EQ(MidiReadList(piece.data(), static_cast<int>(piece.size()), 1, 1), 0);
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  MidiSetMasterVolume(0);
  ASSERT_EQ(MidiPlay(1, 1, 0), 0);
  EXPECT_GT(Rms(Render(kRate / 2)), 0.01);
  EXPECT_EQ(sound_testing::TakeMidiWork().voicesEnded, 0);

  sound_testing::SetMidiRenderHook([] {
    for (const double until = ThreadCpuSeconds() + 0.015; ThreadCpuSeconds() < until;) {
    }
  });
  std::string said;
  {
    testsupport::StderrCapture capture;
    for (int block = 0; block < 12; ++block) Render(1024);
    said = capture.Take();
  }
  sound_testing::SetMidiRenderHook(nullptr);
  EXPECT_GE(sound_testing::TakeMidiWork().voicesEnded, 2);
  const std::string line =
      "tarv-player: the MIDI music takes too long to render (more than half the time it plays): its sounding notes "
      "were ended\n";
  EXPECT_EQ(said, line);

  // The chord is gone (what is left dies out within a moment), and the note at 3 s sounds.
  Render(kRate / 4);
  EXPECT_LT(Rms(Render(kRate)), 1e-4);
  Render(kRate * 5 / 4 - 12 * 1024);
  EXPECT_GT(Rms(Render(kRate / 4)), 0.001);
  EXPECT_EQ(sound_testing::TakeMidiWork().voicesEnded, 0);
}

// While the audio thread is inside a render, the game's music and sound calls return without waiting
// for it; what they ask for takes effect at the next block.
TEST_F(MidiSynth, TheGamesCallsNeverWaitForABlockBeingRendered) {
  const Bytes first = ChordAt(0, 960);
  std::vector<TimedEvent> other = {{0, {0xC0, 0}}};
  AddNote(other, 0, 0, 72);
  const Bytes second = PieceOf(other, kTicksPerSecond);
  ASSERT_EQ(MidiReadList(first.data(), static_cast<int>(first.size()), 1, 1), 0);
  ASSERT_EQ(MidiReadList(second.data(), static_cast<int>(second.size()), 1, 2), 0);
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  std::vector<int16_t> samples(kRate / 10);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(8000 * std::sin(0.06 * static_cast<double>(i)));
  const std::vector<uint8_t> wave = audio_test::Pcm16Wave(samples, kRate);
  const int sound = CreateSoundFromMemory(wave.data(), static_cast<int64_t>(wave.size()));
  ASSERT_GT(sound, 0);
  MidiSetMasterVolume(0);
  ASSERT_EQ(MidiPlay(1, 1, 0), 0);
  Render(4096);

  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, released = false, timedOut = false;
  sound_testing::SetMidiRenderHook([&] {
    std::unique_lock<std::mutex> hold(lock);
    inside = true;
    changed.notify_all();
    timedOut = !changed.wait_for(hold, std::chrono::seconds(20), [&] { return released; });
  });
  sound_testing::RecordMidiNoteOns(true);
  std::thread audio([] { Render(1024); });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return inside; });
  }
  // The render is held inside the synthesizer until every call has returned.
  MidiSetMasterVolume(-1000);
  MidiSetTempoDepth(10);
  EXPECT_EQ(MidiPlay(1, 2, 0), 0);
  EXPECT_TRUE(MidiSynthReady());
  EXPECT_EQ(SetSoundVolume(200, sound), 0);
  EXPECT_EQ(PlaySoundHandle(sound, SOUND_PLAY_ONCE, 1), 0);
  {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
  }
  changed.notify_all();
  audio.join();
  sound_testing::SetMidiRenderHook(nullptr);
  EXPECT_FALSE(timedOut) << "a call waited for the render";

  // The second piece started at the mixer's next slice of that block.
  const std::vector<sound_testing::MidiNoteOn> notes = sound_testing::TakeMidiNoteOns();
  sound_testing::RecordMidiNoteOns(false);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].frame, 0);
  EXPECT_EQ(notes[0].key, 72);
  DeleteSound(sound);
}

// Bends on a channel whose notes took their voices from the others (every voice was taken) count by the
// voices it then has: in the call that sends the note-ons and the bends after them, fewer bends go out
// than in the call that sends the same bends after the same note-ons came a moment before (where the
// note-ons spent none of the work allowed). The count by channel, out of date once a note-on takes voices
// from channels it cannot tell, is taken again before the first bend; priced by the count before the
// note-ons, the bends would go out as if their channel had no voice.
TEST_F(MidiSynth, BendsAfterNoteOnsThatTookEveryVoiceCountTheVoicesTheyTook) {
  constexpr uint32_t kRound = kTicksPerSecond;  // the bends, a second in
  auto piece = [&](uint32_t noteOns) {
    std::vector<TimedEvent> events = {{0, {0xC1, 48}}, {0, {0xC2, 48}}, {0, {0xC3, 48}}};
    for (uint8_t channel : {1, 2}) {
      for (uint8_t key = 0; key < 128; ++key) events.push_back({0, {static_cast<uint8_t>(0x90 | channel), key, 100}});
    }
    for (uint8_t key = 0; key < 100; ++key) events.push_back({noteOns, {0x93, key, 100}});
    for (int i = 0; i < 1200; ++i) events.push_back({kRound, {0xE3, static_cast<uint8_t>(i % 128), static_cast<uint8_t>(32 + i % 64)}});
    return PieceOf(events, 2 * kTicksPerSecond);
  };
  // The events sent by the call in which the bends fell due.
  auto sentWithTheBends = [&](const Bytes& song) -> int64_t {
    EXPECT_EQ(MidiReadList(song.data(), static_cast<int>(song.size()), 1, 1), 0);
    EXPECT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
    EXPECT_EQ(MidiPlay(1, 1, 0), 0);
    Render(kRate * 97 / 100);  // past the note-ons that come before the bends, and up to those
    sound_testing::TakeMidiWork();
    for (int frames = 0; frames < kRate / 2; frames += 64) {
      Render(64);
      const sound_testing::MidiWork work = sound_testing::TakeMidiWork();
      if (work.eventsSent > 0) return work.eventsSent;
    }
    return 0;
  };
  MidiSetMasterVolume(0);
  const int64_t before = sentWithTheBends(piece(kRound - kTicksPerSecond / 20));  // 50 ms before them
  MidiStop();
  Render(kRate * 3);
  const int64_t together = sentWithTheBends(piece(kRound)) - 100;
  MidiStop();
  ASSERT_GT(before, 0);
  EXPECT_GT(together, 0);
  EXPECT_LT(together, before);
}

// --- the sequencer's timing and state, seen through the notes it begins ---

// The name of a value of MidiChannelStates, for failure messages.
std::string StateName(size_t i) {
  const size_t at = i % sound_testing::kMidiChannelStateSize;
  static const char* const kNamed[] = {"bank", "program", "bend", "bend range", "instrument's bank"};
  const std::string what = at < 128                               ? "controller " + std::to_string(at)
                           : at < 133                             ? std::string(kNamed[at - 128])
                           : at < sound_testing::kMidiStateDrums  ? "generator " + std::to_string(at - 133)
                           : at == sound_testing::kMidiStateDrums ? std::string("drums")
                           : at == sound_testing::kMidiStatePitch ? std::string("middle C's pitch")
                                                                  : std::string("middle C's glide");
  return "channel " + std::to_string(i / sound_testing::kMidiChannelStateSize) + " " + what;
}

// Two channel states alike, value by value.
void ExpectSameChannels(const std::vector<int>& got, const std::vector<int>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << StateName(i);
}

struct NoteOnset {
  double ms;
  int channel;
  int key;
};

class MidiSequencer : public MidiSynth {
 protected:
  // Registers a piece under a list number, with its instruments loaded.
  static void Register(const Bytes& piece, int list) {
    ASSERT_EQ(MidiReadList(piece.data(), static_cast<int>(piece.size()), 1, list), 0);
    ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  }
  // Plays a list number from `startMs` for `seconds`, in blocks of 1,024 frames; the notes begun, in
  // milliseconds of the piece's output.
  static std::vector<NoteOnset> Play(int list, int startMs, double seconds) {
    sound_testing::RecordMidiNoteOns(true);
    EXPECT_EQ(MidiPlay(1, list, startMs), 0);
    for (int64_t frames = 0; frames < static_cast<int64_t>(seconds * kRate); frames += 1024) Render(1024);
    std::vector<NoteOnset> out;
    for (const auto& note : sound_testing::TakeMidiNoteOns()) out.push_back({note.frame * 1000.0 / kRate, note.channel, note.key});
    sound_testing::RecordMidiNoteOns(false);
    return out;
  }
  static std::vector<double> Times(const std::vector<NoteOnset>& onsets) {
    std::vector<double> out;
    for (const NoteOnset& o : onsets) out.push_back(o.ms);
    return out;
  }
  // Every time within 25 ms of the one expected, and as many.
  static void ExpectNear(const std::vector<double>& got, const std::vector<double>& expected) {
    ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 25.0) << "onset " << i;
  }
  // The channels' state once the piece has played `seconds` from `startMs` (`probe`: whether each
  // channel plays drums and its tuning too).
  static std::vector<int> StateAfter(int list, int startMs, double seconds, bool probe = false) {
    EXPECT_EQ(MidiPlay(1, list, startMs), 0);
    for (int64_t frames = 0; frames < static_cast<int64_t>(seconds * kRate); frames += 1024) Render(1024);
    return sound_testing::MidiChannelStates(probe);
  }
  // What a piece sounds like from its top for `seconds`; then it is stopped and its sound dies out.
  static std::vector<float> Sound(int list, double seconds) {
    EXPECT_EQ(MidiPlay(1, list, 0), 0);
    std::vector<float> out = Render(static_cast<int>(seconds * kRate));
    MidiStop();
    Render(kRate * 3);
    return out;
  }
};

// Thousands of controllers, bends and pressure events before the start position: the first note comes
// when it would from the top, and the channels are as the piece from the top leaves them there.
TEST_F(MidiSequencer, AStartAfterThousandsOfControllersSoundsItsFirstNoteOnTimeOnTheSameChannels) {
  struct Case {
    const char* name;
    Bytes piece;
    int startMs;
    double noteMs;  // the first note after the start, from the top
  };
  std::vector<Case> cases;
  {
    // 6,000 pan changes every 4 ticks, then a note at tick 30,000 (31,250 ms), started there.
    std::vector<TimedEvent> events;
    for (uint32_t i = 0; i < 6000; ++i) events.push_back({i * 4, {0xB0, 10, static_cast<uint8_t>(i % 128)}});
    AddNote(events, 30000);
    cases.push_back({"6,000 pan changes", PieceOf(events, 31000), 31250, 31250});
  }
  {
    // Bends and channel pressure on every tick of the 16 channels for 4 s, then a note at 6,250 ms.
    std::vector<TimedEvent> events;
    for (uint32_t tick = 0; tick < 4 * kTicksPerSecond; ++tick) {
      const uint8_t channel = static_cast<uint8_t>(tick % 16);
      events.push_back({tick, {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(tick % 128), static_cast<uint8_t>(tick / 128 % 128)}});
      events.push_back({tick, {static_cast<uint8_t>(0xD0 | channel), static_cast<uint8_t>(tick % 100)}});
    }
    AddNote(events, 6000, 3);
    cases.push_back({"bends and pressure", PieceOf(events, 7000), 5000, 6250});
  }
  {
    // Every controller of every channel changed again and again, programs under banks, a controller reset
    // part-way, pitch-bend ranges through RPN 0 and an NRPN whose parameter takes two LSBs (the
    // synthesizer adds them up), a system-exclusive message; a note at 5 s, started at 4 s.
    std::vector<TimedEvent> events;
    uint32_t tick = 0;
    for (int round = 0; round < 3; ++round) {
      for (uint8_t channel = 0; channel < 16; ++channel) {
        const uint8_t cc = static_cast<uint8_t>(0xB0 | channel);
        for (uint8_t number : {1, 7, 10, 11, 64, 71, 74, 91, 93}) {
          events.push_back({tick++, {cc, number, static_cast<uint8_t>((number * 7 + channel * 3 + round * 11) % 128)}});
        }
        events.push_back({tick++, {cc, 0, 0}});
        events.push_back({tick++, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>((channel * 5 + round) % 8)}});
        events.push_back({tick++, {cc, 101, 0}});
        events.push_back({tick++, {cc, 100, 0}});
        events.push_back({tick++, {cc, 6, static_cast<uint8_t>(2 + (channel + round) % 10)}});
        events.push_back({tick++, {cc, 99, 120}});
        events.push_back({tick++, {cc, 98, 100}});
        events.push_back({tick++, {cc, 98, 8}});
        events.push_back({tick++, {cc, 6, static_cast<uint8_t>(64 + round)}});
        if (round == 1 && channel % 4 == 0) events.push_back({tick++, {cc, 121, 0}});
        if (round == 2 && channel % 5 == 0) events.push_back({tick++, {cc, 32, 1}});  // a bank select without a program
      }
      events.push_back({tick++, {0xF0, 0x05, 0x7E, 0x7F, 0x0A, 0x01, 0xF7}});
    }
    EXPECT_LT(tick, 4 * kTicksPerSecond - 100);
    AddNote(events, 5 * kTicksPerSecond, 5);
    cases.push_back({"every controller, programs and parameters", PieceOf(events, 6 * kTicksPerSecond), 4000, 5000});
  }
  MidiSetMasterVolume(0);
  int list = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Register(c.piece, ++list);
    const std::vector<NoteOnset> later = Play(list, c.startMs, 1.5);
    ASSERT_FALSE(later.empty());
    EXPECT_NEAR(later[0].ms, c.noteMs - c.startMs, 25.0);
    // The state: from the top up to shortly before the start, and started there.
    const std::vector<int> fromTop = StateAfter(list, 0, (c.startMs - 30) / 1000.0);
    const std::vector<int> started = StateAfter(list, c.startMs, 0.02);
    ExpectSameChannels(started, fromTop);
    MidiStop();
  }
}

// The synthesizer's channels at a later start (the pass's set-up sent on reset channels) against the same
// piece's events before it sent as they come: parameters selected in either order of their bytes, with
// low bytes between, an entry after a controllers' reset, a selection still in force, tunings and
// generators, a drum part.
TEST_F(MidiSequencer, TheChannelsAtALaterStartAreThoseOfThePiecePlayedThrough) {
  for (const NamedPiece& piece : ChannelStatePieces()) {
    SCOPED_TRACE(piece.name);
    const auto file = std::make_shared<const Bytes>(piece.file);
    const std::vector<int> playedThrough = sound_testing::MidiChannelStatesAt(file, 15, true);
    ASSERT_FALSE(playedThrough.empty());
    ExpectSameChannels(sound_testing::MidiChannelStatesAt(file, 15, false), playedThrough);
  }
}

// Every generator a piece can name, set on a channel of its own by data entries past its range and
// within it (data 0, 64, 66, 96 and 127 with the low bytes 0, 54 and 127, sent before the entry): the
// synthesizer holds what MidiChannels says the entry sets (within the range the SoundFont standard gives
// the generator; nothing for those a piece may not set), and the data entry and its low byte read back as
// the piece sent them. The coarse tune at 96/31 (+4,127 semitones) is +120.
TEST_F(MidiSequencer, EveryGeneratorIsSetWithinItsRangeAsTheChannelsAreFollowed) {
  struct Entry {
    uint8_t high, low;
  };
  std::vector<Entry> entries = {{96, 31}};
  for (const uint8_t high : {0, 64, 66, 96, 127}) {
    for (const uint8_t low : {0, 54, 127}) entries.push_back({high, low});
  }
  MidiSetMasterVolume(0);
  int list = 200;
  for (const Entry& entry : entries) {
    for (int first = 0; first < sound_testing::kMidiGenerators; first += 16) {
      SCOPED_TRACE(::testing::Message() << "generators from " << first << " at " << int(entry.high) << "/" << int(entry.low));
      std::vector<TimedEvent> events;
      for (int channel = 0; channel < 16 && first + channel < sound_testing::kMidiGenerators; ++channel) {
        const auto c = static_cast<uint8_t>(channel);
        for (const Bytes& e : {Cc(c, 99, 120), Cc(c, 98, static_cast<uint8_t>(first + channel)), Cc(c, 38, entry.low), Cc(c, 6, entry.high)}) {
          events.push_back({1, e});
        }
      }
      AddNote(events, 20);
      const Bytes piece = PieceOf(events, 280);
      Register(piece, ++list);
      const std::vector<int> states = StateAfter(list, 0, 0.05);
      ASSERT_FALSE(states.empty());
      int64_t length = 0;
      const auto playable = PlayableMidiFile(piece.data(), piece.size(), &length);
      ASSERT_TRUE(playable);
      const audio::MidiSequenceRef sequence = audio::SequenceMidiFile(*playable, length);
      ASSERT_TRUE(sequence);
      audio::MidiChannels followed;
      for (const auto& e : sequence->events) followed.Apply(*sequence, e);
      for (int channel = 0; channel < 16 && first + channel < sound_testing::kMidiGenerators; ++channel) {
        const int generator = first + channel;
        const int* at = states.data() + static_cast<size_t>(channel) * sound_testing::kMidiChannelStateSize;
        const auto set = followed[channel].parameters.find(1000 + generator);
        const std::optional<audio::GeneratorRange> range = audio::RangeOfGenerator(generator);
        ASSERT_EQ(set != followed[channel].parameters.end(), range.has_value()) << generator;
        const int expected = range ? (set->second - 8192) * range->unit : 0;
        EXPECT_EQ(at[133 + generator], expected * 1000) << "generator " << generator;
        if (range) {
          EXPECT_GE(expected, range->lowest) << generator;
          EXPECT_LE(expected, range->highest) << generator;
        }
        if (generator == 51 && entry.high == 96 && entry.low == 31) {
          EXPECT_EQ(expected, 120);
        }
        EXPECT_EQ(at[6], entry.high) << generator;
        EXPECT_EQ(at[38], entry.low) << generator;
      }
      MidiStop();
    }
  }
}

// The channels as MidiChannels follows them, in the layout of MidiChannelStates: the controllers, the
// program, the bend and the bend range (what the synthesizer tells of them).
std::vector<int> FollowedStates(const audio::MidiChannels& channels, const std::vector<int>& synthesizer) {
  std::vector<int> out = synthesizer;
  for (int c = 0; c < 16; ++c) {
    int* at = out.data() + static_cast<size_t>(c) * sound_testing::kMidiChannelStateSize;
    std::copy(std::begin(channels[c].controllers), std::end(channels[c].controllers), at);
    at[129] = channels[c].program;
    at[130] = channels[c].bend;
    at[131] = channels[c].bendRange;
  }
  return out;
}

// Real songs started at several places (five of them select parameters low byte first): the channels
// there (every controller, bank, program, bend, bend range, instrument and generator) are those the song
// played through leaves, and as MidiChannels follows them.
TEST_F(MidiSequencer, RealSongsStartedAnywhereFindTheChannelsAsPlayedThrough) {
  const char* const songs[] = {
      "/usr/share/games/openttd/baseset/openmsx/coconut_run2.mid",  "/usr/share/games/openttd/baseset/openmsx/harp_harmony.mid",
      "/usr/share/games/openttd/baseset/openmsx/run_for_your_life.mid", "/usr/share/games/openttd/baseset/openmsx/ultimate_run.mid",
      "/usr/share/games/openttd/baseset/openmsx/wood_whistles.mid", "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid",
      "/usr/share/planetblupi/music/music001.mid",
  };
  constexpr int kPlaces = 6;
  int list = 70;
  for (const char* path : songs) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << "the game music packages are not installed (scripts/setup installs them)";
    const auto song = std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Register(*song, ++list);
    int64_t length = 0;
    const auto playable = PlayableMidiFile(song->data(), song->size(), &length);
    ASSERT_TRUE(playable);
    const audio::MidiSequenceRef sequence = audio::SequenceMidiFile(*playable, length);
    ASSERT_TRUE(sequence);
    for (int place = 1; place <= kPlaces; ++place) {
      const int64_t tick = length * place / (kPlaces + 1);
      SCOPED_TRACE(tick);
      const std::vector<int> playedThrough = sound_testing::MidiChannelStatesAt(song, tick, true);
      ASSERT_FALSE(playedThrough.empty());
      ExpectSameChannels(sound_testing::MidiChannelStatesAt(song, tick, false), playedThrough);
      audio::MidiChannels followed;
      const size_t first = audio::ChannelStateAt(*sequence, tick).first;
      for (size_t i = 0; i < first; ++i) followed.Apply(*sequence, sequence->events[i]);
      ExpectSameChannels(FollowedStates(followed, playedThrough), playedThrough);
    }
  }
}

// A flood of generator low bytes would take the synthesizer's count of them past its range (it then
// writes a generator far outside the channel): the piece plays through without harm, and its entry sets
// no generator.
TEST_F(MidiSequencer, AFloodOfGeneratorLowBytesPlaysThroughWithoutHarm) {
  Bytes body = Event(0, {0xB0, 99, 120});
  for (int i = 0; i < 214749; ++i) body.insert(body.end(), {0x00, 98, 102});  // 10,000 each
  for (const Bytes& e : {Event(0, {98, 99}), Event(0, {98, 99}), Event(0, {6, 100}), EndOfTrack(96)}) {
    body.insert(body.end(), e.begin(), e.end());
  }
  const auto file = std::make_shared<const Bytes>(OneTrackFile(96, body));
  const std::vector<int> states = sound_testing::MidiChannelStatesAt(file, 90, true);
  ASSERT_FALSE(states.empty());
  for (int generator = 0; generator < sound_testing::kMidiGenerators; ++generator) EXPECT_EQ(states[133 + generator], 0) << generator;
}

// The flood comes before the high byte that makes the synthesizer count it, which the pass sends last:
// the first pass counts nothing, and every pass from the top after it goes on with the high byte the pass
// before left selected. Three passes play through (the count would pass 2^31 early in the second) and no
// generator is set. Played in a child, which a crash inside the synthesizer ends.
TEST_F(MidiSequencer, AFloodOfLowBytesBeforeItsHighByteLivesThroughThreePasses) {
  Bytes body = Event(0, {0xB0, 98, 102});
  for (int i = 1; i < 215000; ++i) body.insert(body.end(), {0x00, 98, 102});  // running status: 10,000 each
  for (const Bytes& e : {Event(0, {98, 1}), Event(0, {6, 64}), Event(0, {99, 120}), EndOfTrack(96)}) {
    body.insert(body.end(), e.begin(), e.end());
  }
  const Bytes piece = OneTrackFile(96, body);
  Register(piece, 90);
  MidiSetMasterVolume(0);
  testsupport::ChildProcess child([](testsupport::ChildProcess&) -> int {
    if (MidiPlay(1, 90, 0) != 0) return 2;
    sound_testing::TakeMidiWork();
    int64_t passes = 0;
    for (int block = 0; block < 3000 && passes < 3; ++block) {
      Render(1024);
      passes += sound_testing::TakeMidiWork().passesBegun;
    }
    if (passes < 3) return 3;
    const std::vector<int> states = sound_testing::MidiChannelStates();
    for (int generator = 0; generator < sound_testing::kMidiGenerators; ++generator) {
      if (states[133 + generator] != 0) return 4;
    }
    return 0;
  });
  EXPECT_EQ(child.AwaitExit(std::chrono::seconds(300)), 0);
}

// Every sound-font generator a piece can set (by NRPN), at the data entries 0, 64, 66, 96 and 127 each with
// the low bytes 0, 54 and 127 (the coarse tune's 96 with 54 is +4,150 semitones, 66 with 54 is +310), while
// every drum key and a string chord sound, and on the notes struck again after it, with the default General
// MIDI font and the small one: every piece plays through (at half the usual rate, which halves the work of
// so many voices), and every entry's part of it renders in less time than it lasts, in the processor time
// of the thread that renders it. Under the sanitizers a part takes up to a sixth of its time (up to a
// third on a machine busy on every core), and the one the generators' ranges let be slowest, a pitch
// swinging ten octaves either way, a third (a half); the coarse tune past its range took 1.2 to 300 times
// its time. So does the piece that crashed the synthesizer, a drum note and a negative coarse loop-end
// offset on its channel at once, at the usual rates. The pieces play in a child, which a crash inside the
// synthesizer ends.
TEST_F(MidiSequencer, NoGeneratorAPieceSetsCrashesTheSynthesizerOrSlowsItsRender) {
  constexpr uint8_t kHigh[] = {0, 64, 66, 96, 127};
  constexpr uint8_t kLow[] = {0, 54, 127};
  constexpr size_t kEntries = std::size(kHigh) * std::size(kLow);
  constexpr uint32_t kStep = kTicksPerSecond / 10;
  constexpr double kSlowest = 1.0;  // of the time rendered
  auto entry = [&](size_t i) { return std::pair{kHigh[i / std::size(kLow)], kLow[i % std::size(kLow)]}; };
  auto sweep = [&](uint8_t generator) {
    std::vector<TimedEvent> events = {{0, {0xC0, 48}}};
    auto notes = [&](uint32_t tick, bool on) {
      for (uint8_t key = 35; key <= 81; ++key) events.push_back({tick, {static_cast<uint8_t>(on ? 0x99 : 0x89), key, 100}});
      for (uint8_t key : {48, 55, 60, 64, 67}) events.push_back({tick, {static_cast<uint8_t>(on ? 0x90 : 0x80), key, 100}});
    };
    for (size_t i = 0; i < kEntries; ++i) {
      const uint32_t at = 1 + static_cast<uint32_t>(i) * kStep;
      notes(at, true);
      for (uint8_t channel : {9, 0}) {
        for (const Bytes& e : {Cc(channel, 99, 120), Cc(channel, 98, generator), Cc(channel, 38, entry(i).second),
                               Cc(channel, 6, entry(i).first)}) {
          events.push_back({at, e});
        }
      }
      notes(at + kStep / 5, false);
      notes(at + kStep / 5, true);
      // Every voice ended and the generators back to none before the next.
      for (uint8_t channel : {9, 0}) {
        events.push_back({at + kStep - 2, Cc(channel, 120, 0)});
        events.push_back({at + kStep - 2, Cc(channel, 121, 0)});
      }
    }
    return PieceOf(events, static_cast<uint32_t>(kEntries) * kStep + 10);
  };
  // The piece that crashed it: the drum key whose sample the loop end moves off (81 with the default font,
  // 51 with the small one), the NRPN, and a data entry of 0.
  auto crashed = [](uint8_t key) {
    return PieceOf({{0, {0x99, key, 0x72}}, {0, Cc(9, 99, 120)}, {0, Cc(9, 98, 50)}, {0, Cc(9, 6, 0)}, {1920, {0x89, key, 0}}}, 1930);
  };
  struct Played {
    Bytes piece;
    std::string name;
    size_t parts;  // rendered and timed in so many parts of equal length
  };
  // What the child tells besides the piece it begins (its index + 1): a part that rendered too slowly.
  constexpr char kSlowPart = 100;
  for (const int rate : {kRate / 2, kRate, 48000}) {
    std::vector<Played> pieces = {{crashed(81), "the piece that crashed, key 81", 1}, {crashed(51), "the piece that crashed, key 51", 1}};
    if (rate == kRate / 2) {
      for (uint8_t generator = 0; generator < sound_testing::kMidiGenerators; ++generator) {
        pieces.push_back({sweep(generator), "generator " + std::to_string(generator), kEntries});
      }
    }
    const double seconds = rate == kRate / 2 ? kEntries * static_cast<double>(kStep) / kTicksPerSecond : 2.1;
    MidiUnload();
    sound_testing::UseManualMixing(rate);
    for (const char* font : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}) {
      SCOPED_TRACE(::testing::Message() << font << " at " << rate << " Hz");
      MidiUnload();
      midi_testing::SetSoundFontCandidates({font});
      ASSERT_EQ(MidiSetDevice(-1, 0), 0);
      MidiLoadSoundFont();
      MidiSetMasterVolume(0);
      for (size_t i = 0; i < pieces.size(); ++i) Register(pieces[i].piece, static_cast<int>(100 + i));
      // A child plays the pieces in turn from `first`, telling each as it begins and each part that
      // rendered too slowly; one that dies is followed by another from the next piece.
      for (size_t first = 0; first < pieces.size();) {
        testsupport::ChildProcess child([&](testsupport::ChildProcess& self) -> int {
          // The parts of a piece that render slower than they last. The child's first touch of a page it
          // shares with the parent copies it, which is counted in: a piece with a slow part plays again,
          // and a part is slow when it is slow both times.
          auto slowParts = [&](size_t i) {
            std::vector<bool> slow(pieces[i].parts);
            if (MidiPlay(1, static_cast<int>(100 + i), 0) != 0) _exit(2);
            const int frames = static_cast<int>(seconds * rate / static_cast<double>(pieces[i].parts));
            for (size_t part = 0; part < pieces[i].parts; ++part) {
              const double begin = ThreadCpuSeconds();
              Render(frames);
              slow[part] = ThreadCpuSeconds() - begin > kSlowest * frames / rate;
            }
            MidiStop();
            return slow;
          };
          for (size_t i = first; i < pieces.size(); ++i) {
            self.Signal(static_cast<char>(i + 1));
            std::vector<bool> slow = slowParts(i);
            if (std::find(slow.begin(), slow.end(), true) == slow.end()) continue;
            const std::vector<bool> again = slowParts(i);
            for (size_t part = 0; part < slow.size(); ++part) {
              if (slow[part] && again[part]) self.Signal(static_cast<char>(kSlowPart + part));
            }
          }
          return 0;
        });
        size_t last = first;
        while (const char got = child.AwaitSignal(std::chrono::seconds(60))) {
          if (got < kSlowPart) {
            last = static_cast<size_t>(got - 1);
          } else if (pieces[last].parts == 1) {
            ADD_FAILURE() << pieces[last].name << " rendered in more time than it lasts";
          } else {
            const auto [high, low] = entry(static_cast<size_t>(got - kSlowPart));
            ADD_FAILURE() << pieces[last].name << " at " << int(high) << "/" << int(low) << " rendered in more time than it lasts";
          }
        }
        if (child.AwaitExit(std::chrono::seconds(60)) == 0 && last + 1 == pieces.size()) break;
        ADD_FAILURE() << pieces[last].name << " did not play through";
        first = last + 1;
      }
    }
  }
}

// The pitch of a sound (interleaved stereo) at `seconds`, in cents from `key`: the period that the left side
// over 4,096 frames is most like itself after (the first within a tenth of the best, so that an octave
// above the note is not taken for it).
double PitchCents(const std::vector<float>& sound, double seconds, int key, int rate) {
  constexpr size_t kWindow = 4096;
  constexpr int kShortest = 20, kLongest = 2000;
  const size_t from = static_cast<size_t>(seconds * rate);
  if ((from + kWindow + kLongest + 1) * 2 > sound.size()) return NAN;
  std::vector<double> alike(kLongest + 2, 0.0);
  for (int lag = kShortest; lag <= kLongest + 1; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < from + kWindow; ++i) {
      const double a = sound[2 * i], b = sound[2 * (i + lag)];
      ab += a * b;
      aa += a * a;
      bb += b * b;
    }
    alike[lag] = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
  }
  const double best = *std::max_element(alike.begin(), alike.end());
  for (int lag = kShortest + 1; lag <= kLongest; ++lag) {
    if (alike[lag] > 0.9 * best && alike[lag] >= alike[lag - 1] && alike[lag] >= alike[lag + 1]) {
      const double hz = static_cast<double>(rate) / lag;
      return 1200 * std::log2(hz / (440.0 * std::pow(2.0, (key - 69) / 12.0)));
    }
  }
  return NAN;
}

// A flute note held when the music stops, or when a pass ends before its loop mark, two octaves and a half
// below the next piece's first note, C5, which has portamento on: that note sounds as in the piece alone
// (the same pitch from 0.3 s on), whether the piece starts from its top or part-way, and in the pass from
// the mark that follows the held note. The synthesizer remembers a channel's last note until its note-off,
// and the note after glides from it.
TEST_F(MidiSequencer, ANoteHeldAtAStopLeavesNothingForTheNextToGlideFrom) {
  constexpr uint32_t s = kTicksPerSecond;
  constexpr int kC5 = 72, kHeld = 42;
  const std::vector<TimedEvent> portamento = {{0, {0xC0, 73}}, {0, Cc(0, 65, 127)}, {0, Cc(0, 5, 40)}};
  auto with = [&](std::vector<TimedEvent> events, uint32_t end) {
    events.insert(events.begin(), portamento.begin(), portamento.end());
    return PieceOf(events, end);
  };
  const Bytes held = PieceOf({{0, {0xC0, 73}}, {10, {0x90, kHeld, 100}}}, s);
  // The next piece from its top (C5 at 10 ms), and started at 0.5 s (C5 at 1 s); a piece whose pass ends
  // with the note held, and whose mark is just before C5.
  const Bytes next = with({{10, {0x90, kC5, 100}}, {2 * s, {0x80, kC5, 0}}}, 2 * s + 10);
  const Bytes later = with({{s, {0x90, kC5, 100}}, {3 * s, {0x80, kC5, 0}}}, 3 * s);
  const Bytes looped = with({{s, Cc(0, 111, 0)}, {s + 10, {0x90, kC5, 100}}, {2 * s, {0x80, kC5, 0}},
                             {2 * s + s / 4, {0x90, kHeld, 100}}},
                            3 * s);
  MidiSetMasterVolume(0);
  Register(held, 1);
  Register(next, 2);
  Register(later, 3);
  Register(looped, 4);
  auto play = [](int list, int startMs, double seconds) {
    EXPECT_EQ(MidiPlay(1, list, startMs), 0);
    return Render(static_cast<int>(seconds * kRate));
  };
  auto afterTheHeldNote = [&](int list, int startMs, double seconds) {
    play(1, 0, 0.5);
    return play(list, startMs, seconds);
  };
  struct Case {
    const char* name;
    std::vector<float> alone, after;
    double onset;  // of C5 in both, in seconds
  };
  std::vector<Case> cases;
  {
    std::vector<float> alone = play(2, 0, 1.5);
    cases.push_back({"a change of music", alone, afterTheHeldNote(2, 0, 1.5), 0.01});
  }
  {
    std::vector<float> alone = play(3, 500, 1.5);
    cases.push_back({"a later start", alone, afterTheHeldNote(3, 500, 1.5), 0.5});
  }
  {
    // The first pass's C5 at 1.01 s, the second's at 3.01 s, after the held note.
    const std::vector<float> passes = play(4, 0, 4.5);
    cases.push_back({"a pass from the loop mark", std::vector<float>(passes.begin(), passes.begin() + 2 * kRate * 2),
                     std::vector<float>(passes.begin() + 2 * kRate * 2, passes.end()), 1.01});
  }
  MidiStop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const double at : {0.3, 0.6}) {
      const double alone = PitchCents(c.alone, c.onset + at, kC5, kRate);
      ASSERT_NEAR(alone, 0.0, 50.0) << at;
      EXPECT_NEAR(PitchCents(c.after, c.onset + at, kC5, kRate), alone, 50.0) << at;
    }
  }
}

// A piece in mono mode on four channels, then a piece with a note on channel 6 and drums: the second
// sounds as it does on a fresh synthesizer (a mode message acts as all notes off and nothing else).
TEST_F(MidiSequencer, APieceAfterOneInMonoModeSoundsAsOnAFreshSynthesizer) {
  std::vector<TimedEvent> mono = {{0, Cc(0, 126, 4)}};
  AddNote(mono, 10, 0);
  AddNote(mono, 10, 1, 64);
  std::vector<TimedEvent> second = {{0, {0xC5, 73}}};
  AddNote(second, 10, 5, 72);
  AddNote(second, 10, 9, 38);
  MidiSetMasterVolume(0);
  Register(PieceOf(mono, kTicksPerSecond), 80);
  Register(PieceOf(second, kTicksPerSecond), 81);
  auto level = [](int list) { return 20 * std::log10(Rms(Sound(list, 0.5))); };
  const double fresh = level(81);
  EXPECT_GT(fresh, -50.0);
  level(80);
  EXPECT_NEAR(level(81), fresh, 0.5);
}

// Real songs started part-way line up with the same songs played from the top.
TEST_F(MidiSequencer, RealSongsStartedPartWayLineUpWithThemPlayedFromTheTop) {
  const char* const songs[] = {
      "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid",        // the most controllers a second
      "/usr/share/games/openttd/baseset/openmsx/keep_on_rolling.mid",
      "/usr/share/planetblupi/music/music001.mid",                  // thousands of controllers
  };
  const int starts[] = {4300, 11800, 23100};
  constexpr double kWindowSeconds = 6.0;
  MidiSetMasterVolume(0);
  int list = 20;
  for (const char* path : songs) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << "the game music packages are not installed (scripts/setup installs them)";
    const Bytes song((std::istreambuf_iterator<char>(in)), {});
    Register(song, ++list);
    const std::vector<NoteOnset> whole = Play(list, 0, starts[2] / 1000.0 + kWindowSeconds);
    for (int start : starts) {
      SCOPED_TRACE(start);
      std::vector<NoteOnset> later = Play(list, start, kWindowSeconds);
      for (NoteOnset& o : later) o.ms += start;
      // Each note inside the window, of either, has its match within 25 ms in the other.
      auto matched = [](const NoteOnset& note, const std::vector<NoteOnset>& in) {
        return std::any_of(in.begin(), in.end(), [&](const NoteOnset& o) {
          return o.channel == note.channel && o.key == note.key && std::fabs(o.ms - note.ms) <= 25.0;
        });
      };
      const double from = start + 30.0, to = start + kWindowSeconds * 1000 - 100;
      int compared = 0;
      using Notes = const std::vector<NoteOnset>*;
      for (const auto& [notes, others] : {std::pair<Notes, Notes>{&whole, &later}, std::pair<Notes, Notes>{&later, &whole}}) {
        for (const NoteOnset& note : *notes) {
          if (note.ms < from || note.ms > to) continue;
          ++compared;
          EXPECT_TRUE(matched(note, *others)) << "a note at " << note.ms << " ms, channel " << note.channel << " key " << note.key;
        }
      }
      EXPECT_GT(compared, 20);
    }
    MidiStop();
  }
}

// Pitch bends on every tick of 8 channels (7,680 events a second) with a note every second, alone and under
// 32 and 60 string notes held on another channel (60 take every voice there is): every note on its second.
// The bends act on no voice of those notes and are priced so.
TEST_F(MidiSequencer, BendsOnEveryTickOfEightChannelsKeepTheNotesOnTime) {
  for (const int held : {0, 32, 60}) {
    SCOPED_TRACE(::testing::Message() << held << " notes held");
    std::vector<TimedEvent> events = {{0, {0xCB, 48}}};
    for (int key = 0; key < held; ++key) {
      events.push_back({1, {0x9B, static_cast<uint8_t>(36 + key), 100}});
      events.push_back({12 * kTicksPerSecond - 1, {0x8B, static_cast<uint8_t>(36 + key), 0}});
    }
    for (uint32_t tick = 0; tick < 12 * kTicksPerSecond; ++tick) {
      for (uint8_t channel = 1; channel <= 8; ++channel) {
        events.push_back({tick, {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(tick % 128), 64}});
      }
    }
    std::vector<double> expected;
    for (uint32_t second = 0; second < 12; ++second) {
      AddNote(events, second * kTicksPerSecond);
      expected.push_back(second * 1000.0);
    }
    const Bytes piece = PieceOf(events, 12 * kTicksPerSecond);
    MidiSetMasterVolume(0);
    Register(piece, 30 + held);
    std::vector<NoteOnset> onsets = Play(30 + held, 0, 11.9);
    std::erase_if(onsets, [](const NoteOnset& o) { return o.channel != 0; });
    ExpectNear(Times(onsets), expected);
    MidiStop();
  }
}

// A piece that plays while the synthesizer is built again (for a piece with an instrument not held yet)
// goes on on the new one where it was, with the channels as it had set them and the note held there
// sounding on.
TEST_F(MidiSequencer, APieceMovedToARebuiltSynthesizerGoesOnWhereItWas) {
  std::vector<TimedEvent> events = {{0, {0xC0, 5}}, {0, {0xB0, 7, 77}}, {0, {0xB0, 10, 30}}, {100, {0xE0, 0, 90}}};
  for (uint32_t half = 0; half < 16; ++half) AddNote(events, half * kTicksPerSecond / 2);
  MidiSetMasterVolume(0);
  Register(PieceOf(events, 8 * kTicksPerSecond), 60);
  sound_testing::RecordMidiNoteOns(true);
  ASSERT_EQ(MidiPlay(1, 60, 0), 0);
  for (int frames = 0; frames < kRate * 2 + kRate / 5; frames += 1024) Render(1024);  // 2.2 s
  const std::vector<int> before = sound_testing::MidiChannelStates();
  const int64_t notesBefore = static_cast<int64_t>(sound_testing::TakeMidiNoteOns().size());
  // A trumpet, which nothing held.
  const Bytes fanfare = MidiFile(0, 480, {Track({Event(0, {0xC0, 56}), Event(0, {0x90, 67, 127}), Event(960, {0x80, 67, 0}), EndOfTrack(480)})});
  Register(fanfare, 61);
  for (int frames = 0; frames < kRate * 2; frames += 1024) Render(1024);
  EXPECT_EQ(sound_testing::MidiChannelStates(), before);
  // The note of 2 s to 2.25 s sounds on from the move at 2.2 s, and the notes go on every half second: the
  // next at 2.5 s, 0.3 s after the move.
  std::vector<double> after;
  for (const auto& note : sound_testing::TakeMidiNoteOns()) after.push_back(note.frame * 1000.0 / kRate);
  sound_testing::RecordMidiNoteOns(false);
  EXPECT_EQ(notesBefore, 5);
  ASSERT_EQ(after.size(), 5u);
  EXPECT_NEAR(after[0], 0.0, 25.0);
  for (size_t i = 1; i < after.size(); ++i) EXPECT_NEAR(after[i], 2500 - 2200 + 500.0 * (i - 1), 25.0) << i;
}

// A looping piece goes back to its loop mark, controller 111 on any channel; every pass after the first
// starts there.
TEST_F(MidiSequencer, ALoopingPieceGoesBackToItsMark) {
  auto piece = [](std::vector<TimedEvent> marks, std::vector<uint32_t> notes, uint32_t end) {
    std::vector<TimedEvent> events = std::move(marks);
    for (uint32_t tick : notes) AddNote(events, tick);
    return PieceOf(events, end);
  };
  auto mark = [](uint32_t tick, uint8_t channel) { return TimedEvent{tick, {static_cast<uint8_t>(0xB0 | channel), 111, 0}}; };
  constexpr uint32_t s = kTicksPerSecond;
  struct Case {
    const char* name;
    Bytes piece;
    int startMs;
    std::vector<double> onsets;  // in the first 10.8 s
  };
  const Case cases[] = {
      // An intro to 1 s, the mark at 1 s, the end at 4 s.
      {"a mark on channel 1", piece({mark(s, 0)}, {0, s}, 4 * s), 0, {0, 1000, 4000, 7000, 10000}},
      {"a mark on channel 4", piece({mark(s, 3)}, {0, s}, 4 * s), 0, {0, 1000, 4000, 7000, 10000}},
      {"two marks: the last counts", piece({mark(s / 2, 0), mark(s, 2)}, {0, s}, 4 * s), 0, {0, 1000, 4000, 7000, 10000}},
      // A jingle with its mark at its end (or after its last note) sounds once.
      {"a mark at the end", piece({mark(4 * s, 0)}, {0, s}, 4 * s), 0, {0, 1000}},
      {"a mark after the last note", piece({mark(3 * s, 0)}, {0, s}, 4 * s), 0, {0, 1000}},
      {"no mark", piece({}, {0, s}, 4 * s), 0, {0, 1000, 4000, 5000, 8000, 9000}},
      // From 2 s, past the mark at 1 s: 2.5 s comes at 0.5 s, the end at 2 s, then the loop from 1 s.
      {"a start past the mark", piece({mark(s, 0)}, {0, s, s * 5 / 2}, 4 * s), 2000, {500, 2000, 3500, 5000, 6500, 8000, 9500}},
  };
  MidiSetMasterVolume(0);
  int list = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Register(c.piece, ++list);
    sound_testing::TakeMidiWork();
    ExpectNear(Times(Play(list, c.startMs, 10.8)), c.onsets);
    // A piece silent after its first pass still plays, and does not start pass after pass.
    EXPECT_TRUE(sound_testing::MidiPiecePlaying());
    EXPECT_LE(sound_testing::TakeMidiWork().passesBegun, 5);
    MidiStop();
  }
}

// At the wrap to the mark the channels are as the piece leaves them at the mark, whatever the passes
// changed after it; a reset message resets the piece's channels as at the start.
TEST_F(MidiSequencer, TheChannelsAtTheWrapAreThoseAtTheMarkAndAResetGoesBackToTheStart) {
  constexpr uint32_t s = kTicksPerSecond;
  std::vector<TimedEvent> events = {
      {0, {0xC0, 5}}, {0, {0xB0, 7, 90}}, {0, {0xB2, 10, 20}}, {s / 2, {0xE1, 0, 80}}, {s, {0xB3, 111, 0}},
      // After the mark: other values, which the next pass must not keep.
      {2 * s, {0xC0, 6}}, {2 * s, {0xB0, 7, 30}}, {2 * s, {0xB4, 1, 100}}, {2 * s, {0xE1, 0, 20}},
  };
  AddNote(events, s + s / 4);
  MidiSetMasterVolume(0);
  Register(PieceOf(events, 3 * s), 50);
  const std::vector<int> fresh = sound_testing::MidiChannelStates(true);
  const std::vector<int> atMark = StateAfter(50, 0, 1.1, true);
  const std::vector<int> afterWrap = StateAfter(50, 0, 3.1, true);  // 0.1 s into the second pass
  ExpectSameChannels(afterWrap, atMark);

  // The resets, anywhere in a piece, leave the channels as a fresh synthesizer has them (and as a piece
  // finds them at its start): the messages the synthesizer would answer with a reset of its own, and they
  // count as much as a reset does. Sent to a device it does not answer as, or in a form it refuses (a GS
  // reset with a wrong sum or with two data bytes, an XG System On with a byte more), the same messages
  // leave the channels as they were, as the synthesizer leaves them, and count as one event.
  MidiStop();
  const struct {
    Bytes message;
    bool resets;
  } resets[] = {
      {{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true},
      {{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x03, 0xF7}, true},
      {{0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, true},
      {{0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7}, true},
      {{0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, true},
      {{0xF0, 0x08, 0x43, 0x7F, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, true},
      {{0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7F, 0x00, 0xF7}, true},
      {{0xF0, 0x05, 0x7E, 0x05, 0x09, 0x01, 0xF7}, false},
      {{0xF0, 0x05, 0x7E, 0x11, 0x09, 0x03, 0xF7}, false},
      {{0xF0, 0x0A, 0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, false},
      {{0xF0, 0x0A, 0x41, 0x05, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7}, false},
      {{0xF0, 0x0A, 0x41, 0x1F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, false},
      {{0xF0, 0x08, 0x43, 0x11, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, false},
      {{0xF0, 0x08, 0x43, 0x1F, 0x4C, 0x00, 0x00, 0x7F, 0x00, 0xF7}, false},
      {{0xF0, 0x08, 0x43, 0x05, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, false},
      {{0xF0, 0x06, 0x7E, 0x7F, 0x09, 0x01, 0x00, 0xF7}, true},
      {{0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x40, 0xF7}, false},
      {{0xF0, 0x0A, 0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x43, 0xF7}, false},
      {{0xF0, 0x0B, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x00, 0x41, 0xF7}, false},
      {{0xF0, 0x09, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x00, 0xF7}, false},
      {{0xF0, 0x09, 0x43, 0x7F, 0x4C, 0x00, 0x00, 0x7F, 0x00, 0x00, 0xF7}, false},
  };
  int list = 50;
  for (const auto& [message, resetsChannels] : resets) {
    SCOPED_TRACE(::testing::PrintToString(message));
    std::vector<TimedEvent> piece(events.begin(), events.begin() + 4);
    piece.push_back({s, message});
    AddNote(piece, s + s / 2);
    Register(PieceOf(piece, 2 * s), ++list);
    const std::vector<int> before = StateAfter(list, 0, 0.9, true);
    EXPECT_NE(before, fresh);
    sound_testing::TakeMidiWork();
    ExpectSameChannels(StateAfter(list, 0, 1.2, true), resetsChannels ? fresh : before);
    // Four events, the pass and the message (a reset alone counts 24).
    EXPECT_EQ(sound_testing::TakeMidiWork().counted >= 24, resetsChannels);
    MidiStop();
  }
}

// Pieces that leave on the channels what only a reset of the whole channel takes back: a bank selected
// before the channel became a drum part, the tenth channel as an instrument part on another bank, every
// channel tuned by MIDI Tuning Standard, a tuning program selected on every channel, a tuning bank, the
// mode controllers set, notes held. After each, the synthesizer's channels are as a fresh synthesizer has
// them (every controller, bank, instrument, program, generator, whether they play drums, their tuning, the
// note a next note would glide from), and a later
// piece sounds as it does on a fresh synthesizer; it tunes one note of the first tuning and selects that
// tuning itself, which finds the tunings the synthesizer keeps beside the channels.
TEST_F(MidiSequencer, APieceLeavesTheChannelsAsFreshForTheNext) {
  std::vector<TimedEvent> tuningProgram = {{0, OctaveTuning(0, -50)}};
  for (uint8_t channel = 0; channel < 16; ++channel) {
    for (const auto& [number, value] : {std::pair<uint8_t, uint8_t>{101, 0}, {100, 3}, {6, 0}}) {
      tuningProgram.push_back({1, Cc(channel, number, value)});
    }
  }
  const struct {
    const char* name;
    std::vector<TimedEvent> events;
  } cases[] = {
      {"a bank under a drum part", {{0, Cc(10, 0, 8)}, {1, RhythmPart(10, true)}, {2, {0xCA, 25}}}},
      {"the tenth channel an instrument part", {{0, RhythmPart(9, false)}, {1, Cc(9, 0, 8)}, {2, {0xC9, 48}}}},
      {"every channel tuned by MIDI Tuning Standard", {{0, OctaveTuning(0xFFFF, 40)}}},
      {"a tuning program on every channel", tuningProgram},
      {"a tuning bank and program",
       {{0, Cc(0, 101, 0)}, {0, Cc(0, 100, 4)}, {0, Cc(0, 6, 1)}, {0, Cc(0, 100, 3)}, {0, Cc(0, 6, 0)}}},
      {"the mode controllers", {{0, Cc(5, 120, 5)}, {0, Cc(5, 122, 127)}, {0, Cc(5, 123, 9)}}},
      {"notes held, in legato on one channel", {{0, Cc(3, 68, 127)}, {100, {0x93, 50, 100}}, {110, {0x93, 53, 100}}}},
      {"in legato, a key struck again while it sounds and let go once",
       {{0, Cc(3, 68, 127)}, {100, {0x93, 50, 100}}, {105, {0x93, 53, 100}}, {110, {0x93, 50, 100}}, {115, {0x83, 50, 0}},
        {120, {0x83, 53, 0}}}},
  };
  // The later piece: a flute on channel 1 (the C above middle C 30 cents up in the first tuning, which the
  // channel selects), a piano on channel 11 and a snare on the tenth.
  std::vector<TimedEvent> later = {{0, {0xC0, 73}},
                                   {0, {0xCA, 0}},
                                   {0, {0xF0, 0x0B, 0x7F, 0x10, 0x08, 0x02, 0x00, 0x01, 72, 72, 38, 51, 0xF7}},
                                   {0, Cc(0, 101, 0)},
                                   {0, Cc(0, 100, 3)},
                                   {0, Cc(0, 6, 0)}};
  AddNote(later, 10, 0, 60);
  AddNote(later, 10, 0, 72);
  AddNote(later, 10, 10, 55);
  AddNote(later, 10, 9, 38);
  MidiSetMasterVolume(0);
  Register(PieceOf(later, kTicksPerSecond / 2), 1);
  int list = 1;
  for (const auto& c : cases) {
    std::vector<TimedEvent> events = c.events;
    AddNote(events, 5, 0, 72);
    Register(PieceOf(events, kTicksPerSecond / 2), ++list);
  }
  const std::vector<int> fresh = sound_testing::MidiChannelStates(true);
  const std::vector<float> alone = Sound(1, 0.5);
  list = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(StateAfter(++list, 0, 0.25, true), fresh);
    MidiStop();
    // Played again and stopped unread: reading the channels tries a note on each, which would hide the
    // last note they keep.
    StateAfter(list, 0, 0.25);
    MidiStop();
    ExpectSameChannels(sound_testing::MidiChannelStates(true), fresh);
    Render(kRate);
    const auto [correlation, louder] = Alike(Sound(1, 0.5), alone);
    EXPECT_GT(correlation, 0.99);
    EXPECT_NEAR(louder, 0.0, 0.5);
  }
}

// A channel set to drums, given a bank, set to instruments, to drums and to instruments again (the same
// message as before), then program 80: started part-way, and in every pass from its loop mark, the
// channels are those of the piece played through (the bank select made while the channel played drums
// did not take) and its note sounds the same.
TEST_F(MidiSequencer, ARhythmPartMessageAgainKeepsItsPlaceAtALaterStartAndALoop) {
  constexpr uint32_t s = kTicksPerSecond;
  std::vector<TimedEvent> events = {{1, RhythmPart(10, true)}, {2, Cc(10, 0, 8)}, {3, RhythmPart(10, false)},
                                    {4, RhythmPart(10, true)}, {5, RhythmPart(10, false)}, {6, {0xCA, 80}},
                                    {s / 4, Cc(0, 111, 0)}};
  AddNote(events, s * 3 / 4, 10, 60);
  const Bytes piece = PieceOf(events, s);
  const auto file = std::make_shared<const Bytes>(piece);
  for (const uint32_t tick : {s / 4, s / 2}) {
    SCOPED_TRACE(tick);
    const std::vector<int> playedThrough = sound_testing::MidiChannelStatesAt(file, tick, true);
    ASSERT_FALSE(playedThrough.empty());
    EXPECT_EQ(playedThrough[10 * sound_testing::kMidiChannelStateSize + 128], 0);  // the bank
    ExpectSameChannels(sound_testing::MidiChannelStatesAt(file, tick, false), playedThrough);
  }
  MidiSetMasterVolume(0);
  Register(piece, 40);
  // The note from the top (at 0.75 s), started at 0.5 s (at 0.25 s), and in the second pass (at 1.5 s).
  EXPECT_EQ(MidiPlay(1, 40, 0), 0);
  const std::vector<float> passes = Render(kRate * 2);
  MidiStop();
  Render(kRate * 2);
  EXPECT_EQ(MidiPlay(1, 40, 500), 0);
  const std::vector<float> started = Render(kRate / 2);
  MidiStop();
  auto note = [](const std::vector<float>& sound, double fromSeconds) {
    const auto from = sound.begin() + static_cast<std::ptrdiff_t>(fromSeconds * kRate) * 2;
    return std::vector<float>(from, from + kRate / 4 * 2);
  };
  const std::vector<float> first = note(passes, 0.75);
  ASSERT_GT(Rms(first), 0.001);
  for (const auto& [name, other] : {std::pair{"started at 0.5 s", note(started, 0.25)}, {"the second pass", note(passes, 1.5)}}) {
    SCOPED_TRACE(name);
    const auto [correlation, louder] = Alike(other, first);
    EXPECT_GT(correlation, 0.99);
    EXPECT_NEAR(louder, 0.0, 0.5);
  }
}

// A string chord held from 0 to 10 s with a melody over it, started at 3 s, and the same chord held across
// a loop mark at 3 s: the chord sounds from the start and from the mark, and the second after each is as
// loud as the piece played through there (without the chord, 16 dB quieter).
TEST_F(MidiSequencer, NotesHeldAcrossALaterStartOrALoopMarkSoundFromIt) {
  constexpr uint32_t s = kTicksPerSecond;
  auto piece = [](bool loop) {
    const uint32_t end = loop ? 8 * s : 11 * s, held = loop ? 7 * s : 10 * s;
    std::vector<TimedEvent> events = {{0, {0xC0, 48}}, {0, {0xC1, 73}}};
    for (const uint8_t key : {48, 55, 60, 64}) {
      events.push_back({0, {0x90, key, 100}});
      events.push_back({held, {0x80, key, 0}});
    }
    for (uint32_t i = 0; i < 2 * end / s; ++i) AddNote(events, i * s / 2 + 1, 1, static_cast<uint8_t>(72 + i % 4 * 2));
    if (loop) events.push_back({3 * s, Cc(0, 111, 0)});
    return PieceOf(events, end);
  };
  MidiSetMasterVolume(0);
  Register(piece(false), 30);
  Register(piece(true), 31);
  auto play = [](int list, int startMs, double seconds) {
    EXPECT_EQ(MidiPlay(1, list, startMs), 0);
    std::vector<float> out = Render(static_cast<int>(seconds * kRate));
    MidiStop();
    Render(kRate * 3);
    return out;
  };
  // The second from `from` seconds on.
  auto second = [](const std::vector<float>& sound, double from) {
    const auto at = sound.begin() + static_cast<std::ptrdiff_t>(from * kRate) * 2;
    return std::vector<float>(at, at + kRate * 2);
  };
  const std::vector<float> through = play(30, 0, 4.3), started = play(30, 3000, 1.3), passes = play(31, 0, 9.3);
  const std::vector<float> expected = second(through, 3.2);
  ASSERT_GT(Rms(expected), 0.01);
  EXPECT_NEAR(Alike(second(started, 0.2), expected).second, 0.0, 3.0);
  EXPECT_NEAR(Alike(second(passes, 8.2), second(passes, 3.2)).second, 0.0, 3.0);
}

// Every key of fifteen instrument channels held across a later start (and of the drum channel, which is not
// struck again but for a silent note of the key it remembers): the set-up strikes the 1,920 notes priced as
// notes (one more unit for every 64 voices that sound, and the synthesizer's 256 are soon all taken), so it
// goes out over a third of a second, and no block does more than the bound allows.
TEST_F(MidiSequencer, ASetUpThatStrikesThousandsOfHeldNotesIsHeldToTheBound) {
  std::vector<TimedEvent> piece;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    piece.push_back({0, {static_cast<uint8_t>(0xC0 | channel), 48}});
    for (int key = 0; key < 128; ++key) {
      piece.push_back({1, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 100}});
      piece.push_back({3 * kTicksPerSecond, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0}});
    }
  }
  MidiSetMasterVolume(0);
  Register(PieceOf(piece, 4 * kTicksPerSecond), 32);
  sound_testing::RecordMidiNoteOns(true);
  ASSERT_EQ(MidiPlay(1, 32, 1000), 0);
  sound_testing::TakeMidiWork();
  int64_t sent = 0, counted = 0, heldBack = 0;
  for (int block = 0; block < kRate / 1024; ++block) {
    Render(1024);
    const sound_testing::MidiWork work = sound_testing::TakeMidiWork();
    ASSERT_LE(work.mostInOneRender, kMidiEventBurst + 4 * kMidiEventsPerStep) << "block " << block;
    sent += work.eventsSent;
    counted += work.counted;
    heldBack += work.heldBack;
  }
  const std::vector<sound_testing::MidiNoteOn> notes = sound_testing::TakeMidiNoteOns();
  sound_testing::RecordMidiNoteOns(false);
  MidiStop();
  // On the drum channel only the key it remembers, at velocity 1.
  ASSERT_EQ(notes.size(), 15u * 128u + 1);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const auto& note) { return note.channel == 9 && note.key == 127; }),
            1);
  EXPECT_GE(sent, 15 * 128);
  EXPECT_GT(heldBack, 0);
  EXPECT_GE(counted, 5 * (15 * 128 - 256));
  EXPECT_GT(notes.back().frame, kRate / 3);
}

// The sound font is read on a worker thread; until it is loaded a piece waits, and the mixer goes on.
class MidiSoundFontLoad : public MidiSynth {
 protected:
  void SetUp() override {
    sound_testing::UseManualMixing(kRate);
    midi_testing::SetSoundFontCandidates({"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"});
    MidiLoadLibrary();
    if (!midi_testing::LibraryLoaded()) GTEST_SKIP() << "the MIDI synthesizer library is not installed";
    ASSERT_EQ(MidiSetDevice(-1, 0), 0) << "no General MIDI sound font";
  }
  void TearDown() override {
    MidiSynth::TearDown();
    sound_testing::SetSoundFontReadHook({});
    platform_testing::SetFrameIdleHoldLimit(std::chrono::milliseconds(0));
  }
};

TEST_F(MidiSoundFontLoad, InstrumentsAreLoadedBeforeAPiecePlaysNeverWhileItRenders) {
  // Reads of the sound font, by the thread that makes them: the worker's are expected, the mixer's
  // (this thread renders) never.
  const std::thread::id mixerThread = std::this_thread::get_id();
  std::atomic<int> workerReads{0}, mixerReads{0};
  sound_testing::SetSoundFontReadHook([&] { ++(std::this_thread::get_id() == mixerThread ? mixerReads : workerReads); });
  // Strings, a flute, then the drums: each selected while the piece plays.
  const Bytes tune = MidiFile(0, 480, {Track({Event(0, {0xC0, 48}), Event(0, {0x90, 60, 127}), Event(240, {0x80, 60, 0}),
                                              Event(0, {0xC0, 73}), Event(0, {0x90, 72, 127}), Event(240, {0x80, 72, 0}),
                                              Event(0, {0xC9, 0}), Event(0, {0x99, 38, 127}), Event(240, {0x89, 38, 0}),
                                              EndOfTrack(480)})});
  ASSERT_EQ(MidiReadList(tune.data(), static_cast<int>(tune.size()), 1, 1), 0);
  MidiSetMasterVolume(0);
  MidiLoadSoundFont();
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  EXPECT_GT(workerReads.load(), 0);
  ASSERT_EQ(MidiPlay(1, 1, 0), 0);
  EXPECT_TRUE(sound_testing::MidiPiecePlaying());
  EXPECT_GT(Rms(Render(kRate * 2)), 0.001);

  // A piece registered later with an instrument nobody used yet (a trumpet) waits while the synthesizer
  // is built again in the background, then plays; what played before goes on meanwhile.
  const Bytes fanfare = MidiFile(0, 480, {Track({Event(0, {0xC0, 56}), Event(0, {0x90, 67, 127}),
                                                 Event(960, {0x80, 67, 0}), EndOfTrack(480)})});
  const int readsBefore = workerReads.load();
  MidiReadList(fanfare.data(), static_cast<int>(fanfare.size()), 1, 2);
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  EXPECT_GT(workerReads.load(), readsBefore);
  EXPECT_TRUE(sound_testing::MidiPiecePlaying());  // the first tune, moved to the new synthesizer
  ASSERT_EQ(MidiPlay(1, 2, 0), 0);
  EXPECT_TRUE(sound_testing::MidiPiecePlaying());
  EXPECT_GT(Rms(Render(kRate)), 0.001);
  // Registering the same bytes again (every title start does) builds nothing.
  MidiReadList(fanfare.data(), static_cast<int>(fanfare.size()), 1, 2);
  EXPECT_TRUE(sound_testing::WaitForMidiSoundFont(0));
  EXPECT_EQ(mixerReads.load(), 0);
}

TEST_F(MidiSoundFontLoad, APieceAskedBeforeTheFontIsLoadedStartsFromItsBeginningOnceItIs) {
  const Bytes file = ChordAt(0, 960);
  ASSERT_EQ(MidiReadList(file.data(), static_cast<int>(file.size()), 1, 1), 0);
  MidiSetMasterVolume(0);
  // Nothing is read before the load is started: the piece waits, and the mixer renders silence.
  EXPECT_EQ(MidiPlay(1, 1, 0), 0);
  EXPECT_TRUE(sound_testing::MidiPiecePending());
  EXPECT_FALSE(MidiSynthReady());
  EXPECT_EQ(Rms(Render(4096)), 0.0);

  MidiLoadSoundFont();
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  EXPECT_FALSE(sound_testing::MidiPiecePending());
  EXPECT_TRUE(sound_testing::MidiPiecePlaying());
  // The chord at tick 0 sounds at once: the piece starts from its beginning, not where it would be now.
  const auto out = Render(kRate / 2);
  EXPECT_GE(Onset(out), 0);
  EXPECT_LT(Onset(out), kRate / 10);
}

TEST_F(MidiSoundFontLoad, AStopOrAnotherPieceReplacesTheWaitingOne) {
  const Bytes late = ChordAt(960, 480);
  const Bytes early = ChordAt(0, 480);
  MidiReadList(late.data(), static_cast<int>(late.size()), 1, 1);
  MidiReadList(early.data(), static_cast<int>(early.size()), 1, 2);
  MidiSetMasterVolume(0);
  MidiPlay(1, 1, 0);
  MidiStop();
  EXPECT_FALSE(sound_testing::MidiPiecePending());
  // The latest request wins, with its start position (600 ms into the late chord: 400 ms before it).
  MidiPlay(1, 2, 0);
  MidiPlay(1, 1, 600);
  MidiLoadSoundFont();
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  EXPECT_NEAR(Onset(Render(kRate)) * 1000.0 / kRate, 400.0, 30.0);
  // Stopped after the load, the worker leaves nothing behind to start.
  MidiStop();
  EXPECT_FALSE(sound_testing::MidiPiecePlaying());
}

TEST_F(MidiSoundFontLoad, TheMixerAndThePlayerGoOnWhileTheWorkerReadsAndAStopEndsTheLoad) {
  // The worker is held inside its first read until the player asks the load to end.
  std::atomic<bool> reading{false};
  sound_testing::SetSoundFontReadHook([&reading] {
    reading = true;
    while (!sound_testing::MidiLoadCancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  MidiLoadSoundFont();
  while (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Meanwhile the audio side takes the mixer lock freely, and requests are taken.
  const Bytes file = ChordAt(0, 480);
  MidiReadList(file.data(), static_cast<int>(file.size()), 1, 1);
  EXPECT_EQ(MidiPlay(1, 1, 0), 0);
  MidiSetMasterVolume(0);
  MidiSetTempoDepth(0);
  EXPECT_EQ(Rms(Render(4096)), 0.0);
  EXPECT_FALSE(MidiSynthReady());
  // Shutting down ends the load at its next read; afterwards nothing plays and nothing waits.
  MidiUnload();
  EXPECT_FALSE(MidiSynthReady());
  EXPECT_FALSE(sound_testing::MidiPiecePending());
  EXPECT_FALSE(sound_testing::MidiPiecePlaying());
  EXPECT_EQ(Rms(Render(4096)), 0.0);
}

TEST_F(MidiSoundFontLoad, TheWorkerReadsWhileTheFrameLoopSleepsAndALoopThatNeverSleepsCannotStopIt) {
  std::atomic<int> reads{0};
  sound_testing::SetSoundFontReadHook([&reads] { ++reads; });
  const Bytes file = ChordAt(0, 480);
  MidiReadList(file.data(), static_cast<int>(file.size()), 1, 1);
  {
    // A loop that runs frames without sleeping holds the load: nothing is read.
    platform_testing::SetFrameIdleHoldLimit(std::chrono::hours(1));
    testsupport::FrameLoopThread loop;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    MidiLoadSoundFont();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(reads.load(), 0);
    EXPECT_FALSE(MidiSynthReady());
    // Once it sleeps between its frames, the font loads.
    loop.SetSleeping(true);
    ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
    EXPECT_GT(reads.load(), 0);
  }
  {
    // A piece with an instrument not held yet builds the synthesizer again, while the loop never sleeps:
    // after the hold limit the worker goes on regardless.
    platform_testing::SetFrameIdleHoldLimit(std::chrono::milliseconds(50));
    testsupport::FrameLoopThread loop;
    const int readsBefore = reads.load();
    const Bytes fanfare = MidiFile(0, 480, {Track({Event(0, {0xC0, 56}), Event(0, {0x90, 67, 127}),
                                                   Event(960, {0x80, 67, 0}), EndOfTrack(480)})});
    MidiReadList(fanfare.data(), static_cast<int>(fanfare.size()), 1, 2);
    ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
    EXPECT_GT(reads.load(), readsBefore);
    EXPECT_EQ(MidiPlay(1, 2, 0), 0);
    EXPECT_TRUE(sound_testing::MidiPiecePlaying());
  }
}

// Pieces that open with a reset message and then select an instrument on each of the 16 channels (on
// channel 4 under bank 8): the reset is done on the piece's channels, and nothing is read on the mixing
// thread (the synthesizer's own reset would drop the instruments held and read them again there, and
// change for good how it reads bank selects). Among them the messages the synthesizer would answer so.
TEST_F(MidiSoundFontLoad, ResetMessagesReadNothingOnTheMixingThread) {
  const std::thread::id mixerThread = std::this_thread::get_id();
  std::atomic<int> workerReads{0}, mixerReads{0};
  sound_testing::SetSoundFontReadHook([&] { ++(std::this_thread::get_id() == mixerThread ? mixerReads : workerReads); });
  const struct {
    const char* name;
    Bytes reset;
  } cases[] = {
      {"GM System On", {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {"GM2 System On", {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x03, 0xF7}},
      {"GS reset", {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
      {"XG System On", {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
      {"XG System On to all devices", {0xF0, 0x08, 0x43, 0x7F, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
      {"XG All Parameter Reset", {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7F, 0x00, 0xF7}},
      {"XG All Parameter Reset to all devices", {0xF0, 0x08, 0x43, 0x7F, 0x4C, 0x00, 0x00, 0x7F, 0x00, 0xF7}},
      {"GS mode 7F", {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7}},
      {"GS mode 7F to all devices", {0xF0, 0x0A, 0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7}},
  };
  auto piece = [](const Bytes& reset) {
    Bytes track = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
    auto add = [&](const Bytes& e) { track.insert(track.end(), e.begin(), e.end()); };
    add(Bytes{0x00});
    add(reset);
    for (uint8_t channel = 0; channel < 16; ++channel) {
      if (channel == 3) add(Event(0, {0xB3, 0, 8}));
      add(Event(0, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(channel * 7 + 3)}));
      add(Event(0, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(48 + channel), 100}));
    }
    add(EndOfTrack(960));
    const uint32_t length = static_cast<uint32_t>(track.size() - 8);
    for (int i = 0; i < 4; ++i) track[4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    Bytes out = MidiFile(0, 480, {});
    out[11] = 1;
    out.insert(out.end(), track.begin(), track.end());
    return out;
  };
  int list = 0;
  for (const auto& c : cases) {
    const Bytes file = piece(c.reset);
    ASSERT_EQ(MidiReadList(file.data(), static_cast<int>(file.size()), 1, ++list), 0) << c.name;
  }
  MidiSetMasterVolume(0);
  MidiLoadSoundFont();
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  EXPECT_GT(workerReads.load(), 0);
  list = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(MidiPlay(1, ++list, 0), 0);
    EXPECT_GT(Rms(Render(kRate)), 0.001);
    // The programs the piece chose after the reset are in place, and the bank as a fresh synthesizer takes
    // it.
    const std::vector<int> states = sound_testing::MidiChannelStates();
    for (int channel = 0; channel < 16; ++channel) {
      EXPECT_EQ(states[static_cast<size_t>(channel) * sound_testing::kMidiChannelStateSize + 129], channel * 7 + 3) << channel;
    }
    EXPECT_EQ(states[3 * sound_testing::kMidiChannelStateSize + 128], 8);
  }
  EXPECT_EQ(mixerReads.load(), 0);
}

// A GS "use for rhythm part" message for channel 11, to the device number GS files use: the kit the
// channel then selects was loaded before the piece played, and plays as it does on the drum channel.
TEST_F(MidiSoundFontLoad, AGsRhythmPartMessageMakesChannel11ADrumChannel) {
  const std::thread::id mixerThread = std::this_thread::get_id();
  std::atomic<int> mixerReads{0};
  sound_testing::SetSoundFontReadHook([&] { mixerReads += std::this_thread::get_id() == mixerThread; });
  // A snare on a channel after program 25 (a drum kit, or a guitar).
  auto snare = [](uint8_t channel, bool rhythmPart) {
    std::vector<TimedEvent> events;
    if (rhythmPart) events.push_back({0, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x01, 0x10, 0xF7}});
    events.push_back({1, {static_cast<uint8_t>(0xC0 | channel), 25}});
    AddNote(events, kTicksPerSecond / 4, channel, 38);
    return PieceOf(events, kTicksPerSecond);
  };
  // The drum channel's kit is made known only after channel 11 has played.
  const Bytes pieces[] = {snare(10, true), snare(10, false), snare(9, false)};
  auto readList = [&](int list) {
    const Bytes& piece = pieces[list - 1];
    ASSERT_EQ(MidiReadList(piece.data(), static_cast<int>(piece.size()), 1, list), 0);
  };
  readList(1);
  readList(2);
  MidiSetMasterVolume(0);
  MidiLoadSoundFont();
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  struct Played {
    std::vector<float> sound;
    int kitBank;  // the bank of what channel 11 plays
  };
  auto play = [](int list) {
    EXPECT_EQ(MidiPlay(1, list, 0), 0);
    Played out{Render(kRate / 2), sound_testing::MidiChannelStates()[10 * sound_testing::kMidiChannelStateSize + 132]};
    MidiStop();
    Render(kRate * 2);  // the release and the reverb die out
    return out;
  };
  const Played channel11 = play(1), withoutTheMessage = play(2);
  EXPECT_EQ(mixerReads.load(), 0);
  readList(3);
  ASSERT_TRUE(sound_testing::WaitForMidiSoundFont(60000));
  const Played drums = play(3);
  auto alike = [](const Played& a, const Played& b) { return Alike(a.sound, b.sound).first; };
  EXPECT_EQ(channel11.kitBank, 128);
  EXPECT_GT(alike(channel11, drums), 0.98);
  EXPECT_NE(withoutTheMessage.kitBank, 128);
  EXPECT_LT(alike(withoutTheMessage, drums), 0.5);
}

// A piece of no length (the sequencer never gets one, but were it to) starts again a bounded number of
// times per block rendered: the renderer, which holds the mixer lock, always returns.
TEST(MidiRendering, APieceOfNoLengthNeverHoldsTheRendererForGood) {
  MidiLoadLibrary();
  if (!midi_testing::LibraryLoaded()) GTEST_SKIP() << "the MIDI synthesizer library is not installed";
  const Bytes noLength = MidiFile(0, 480, {Track({Tempo(0, 500000), EndOfTrack(0)})});
  for (const Bytes& file : {noLength, MidiFile(0, 480, {})}) {
    testsupport::ChildProcess child([&](testsupport::ChildProcess& self) -> int {
      sound_testing::UseManualMixing(44100);
      midi_testing::SetSoundFontCandidates({"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"});
      MidiSetDevice(-1, 0);
      MidiLoadSoundFont();
      if (!sound_testing::WaitForMidiSoundFont(600000)) {
        self.Signal('n');
        return 0;
      }
      if (sound_testing::PlayMidiFileAsGiven(std::make_shared<const Bytes>(file)) != 0) return 2;
      self.Signal('p');
      std::vector<float> out(2 * 44100);
      sound_testing::MixInto(out.data(), 44100);
      return 0;
    });
    const char got = child.AwaitSignal(std::chrono::seconds(600));
    if (got == 'n') GTEST_SKIP() << "no General MIDI sound font loads";
    ASSERT_EQ(got, 'p');
    EXPECT_EQ(child.AwaitExit(std::chrono::seconds(30)), 0) << "rendering a second never returned";
  }
}

TEST(MidiMissing, ABrokenSoundFontLeavesMidiSilent) {
  sound_testing::UseManualMixing(44100);
  MidiLoadLibrary();
  if (!midi_testing::LibraryLoaded()) GTEST_SKIP() << "the MIDI synthesizer library is not installed";
  // A file that is there but is no sound font: found at start-up, refused by the worker.
  const std::string path = ::testing::TempDir() + "not_a_font.sf2";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF....this is not a sound font", f);
    std::fclose(f);
  }
  midi_testing::SetSoundFontCandidates({path});
  ASSERT_EQ(MidiSetDevice(-1, 0), 0);
  const Bytes file = ChordAt(0, 480);
  MidiReadList(file.data(), static_cast<int>(file.size()), 1, 1);
  EXPECT_EQ(MidiPlay(1, 1, 0), 0);  // waits for the font
  testsupport::StderrCapture printed;
  MidiLoadSoundFont();
  EXPECT_FALSE(sound_testing::WaitForMidiSoundFont(60000));
  EXPECT_EQ(printed.Take(), "");  // the library's own complaints are not printed
  EXPECT_EQ(MidiPlay(1, 1, 0), -1);
  std::vector<float> out(8192);
  sound_testing::MixInto(out.data(), 4096);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  MidiUnload();
  midi_testing::SetSoundFontCandidates({});
  std::remove(path.c_str());
}

TEST(MidiMissing, SoundFontMissingFailsTheDevice) {
  sound_testing::UseManualMixing(44100);
  MidiLoadLibrary();
  if (!midi_testing::LibraryLoaded()) GTEST_SKIP() << "the MIDI synthesizer library is not installed";
  midi_testing::SetSoundFontCandidates({"/nonexistent/font.sf2"});
  EXPECT_EQ(MidiSetDevice(-1, 0), -1);
  EXPECT_EQ(MidiPlay(1, 1, 0), -1);
  MidiUnload();
  midi_testing::SetSoundFontCandidates({});
}

}  // namespace


#pragma once
// Standard MIDI files assembled by hand for the tests: "MThd", length 6, format, track count, division,
// then "MTrk" chunks of delta-timed events.
#include <cstdint>
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace midi_test {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline Bytes VarLength(uint32_t v) {
  Bytes out;
  out.push_back(static_cast<uint8_t>(v & 0x7F));
  while (v >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return out;
}

// One event: the delta time, then its bytes.
inline Bytes Event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  Bytes out = VarLength(delta);
  out.insert(out.end(), bytes);
  return out;
}

inline Bytes Tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
  return Event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsecondsPerQuarter >> 16),
                       static_cast<uint8_t>(microsecondsPerQuarter >> 8), static_cast<uint8_t>(microsecondsPerQuarter)});
}

inline Bytes EndOfTrack(uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }

inline Bytes Track(std::initializer_list<Bytes> events) {
  Bytes body;
  for (const Bytes& e : events) body.insert(body.end(), e.begin(), e.end());
  Bytes out = {'M', 'T', 'r', 'k'};
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes MidiFile(uint16_t format, uint16_t division, std::initializer_list<Bytes> tracks) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format),
               0, static_cast<uint8_t>(tracks.size()), static_cast<uint8_t>(division >> 8),
               static_cast<uint8_t>(division)};
  for (const Bytes& t : tracks) out.insert(out.end(), t.begin(), t.end());
  return out;
}

// A format-0 file of one track whose events (end of track included) are `body`.
inline Bytes OneTrackFile(uint16_t division, const Bytes& body) {
  Bytes out = MidiFile(0, division, {});
  out[11] = 1;
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A loud piano chord at tick `at`, held for `length` ticks, on channel 0 (division 480: a quarter note
// is 500 ms at the default tempo).
inline Bytes ChordAt(uint32_t at, uint32_t length) {
  return MidiFile(0, 480,
                  {Track({Event(0, {0xC0, 0x00}), Event(0, {0xB0, 0x07, 127}), Event(at, {0x90, 60, 127}),
                          Event(0, {64, 127}), Event(0, {67, 127}), Event(length, {0x80, 60, 0}), Event(0, {64, 0}),
                          Event(0, {67, 0}), EndOfTrack(480)})});
}

// The crowded song: one track, 96 ticks a quarter at `microsecondsPerQuarter`, `notes` notes one tick
// apart, each let go at once (eight bytes a note).
inline Bytes CrowdedSong(int notes, uint32_t microsecondsPerQuarter) {
  Bytes body = Tempo(0, microsecondsPerQuarter);
  for (int i = 0; i < notes; ++i) {
    const uint8_t key = static_cast<uint8_t>(36 + i % 60);
    body.insert(body.end(), {0x01, 0x90, key, 100, 0x00, 0x80, key, 0});
  }
  const Bytes end = EndOfTrack(1);
  body.insert(body.end(), end.begin(), end.end());
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A format-1 song of `count` tracks at 480 ticks a quarter, one second long; track i holds a note of key
// i % 128 and the first a loud piano chord.
inline Bytes ManyTracks(int count) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count), 0x01, 0xE0};
  for (int i = 0; i < count; ++i) {
    const uint8_t key = static_cast<uint8_t>(i % 128);
    const Bytes track = i == 0 ? Track({Event(0, {0xC0, 0}), Event(0, {0x90, 60, 127}), Event(0, {0x90, 64, 127}),
                                        Event(0, {0x90, 67, 127}), Event(960, {0x80, 60, 0}), Event(0, {0x80, 64, 0}),
                                        Event(0, {0x80, 67, 0}), EndOfTrack(0)})
                               : Track({Event(0, {0x91, key, 1}), Event(10, {0x81, key, 0}), EndOfTrack(950)});
    out.insert(out.end(), track.begin(), track.end());
  }
  return out;
}

// An event of a piece at its tick.
struct TimedEvent {
  uint32_t tick;
  Bytes bytes;
};

// A one-track piece of division 480 (a second is 960 ticks at the default tempo) from events at their
// ticks (in any order; at one tick in the order given), ending at `endTick`.
inline Bytes PieceOf(std::vector<TimedEvent> events, uint32_t endTick) {
  std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
  Bytes body;
  uint32_t at = 0;
  for (const TimedEvent& e : events) {
    const Bytes delta = VarLength(e.tick - at);
    body.insert(body.end(), delta.begin(), delta.end());
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    at = e.tick;
  }
  const Bytes end = EndOfTrack(endTick - at);
  body.insert(body.end(), end.begin(), end.end());
  return OneTrackFile(480, body);
}

inline constexpr uint32_t kTicksPerSecond = 960;

// A note of a quarter second on a channel at a tick.
inline void AddNote(std::vector<TimedEvent>& events, uint32_t tick, int channel = 0, uint8_t key = 60) {
  events.push_back({tick, {static_cast<uint8_t>(0x90 | channel), key, 100}});
  events.push_back({tick + kTicksPerSecond / 4, {static_cast<uint8_t>(0x80 | channel), key, 0}});
}

inline Bytes Cc(uint8_t channel, uint8_t number, uint8_t value) { return {static_cast<uint8_t>(0xB0 | channel), number, value}; }

// A GS "use for rhythm part" message for a channel (0-based): drums or instruments.
inline Bytes RhythmPart(int channel, bool drums) {
  const uint8_t part = static_cast<uint8_t>(0x10 | (channel == 9 ? 0 : channel < 9 ? channel + 1 : channel));
  const uint8_t data = drums ? 1 : 0;
  const uint8_t sum = static_cast<uint8_t>((0x80 - ((0x40 + part + 0x15 + data) & 0x7F)) & 0x7F);
  return {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, part, 0x15, data, sum, 0xF7};
}

// A MIDI Tuning Standard scale/octave tuning (one byte a note, 64 meaning in tune): every C to B of the
// channels in `channels` (a bit each) `cents` off.
inline Bytes OctaveTuning(uint16_t channels, int cents) {
  Bytes m = {0xF0, 0x14, 0x7F, 0x10, 0x08, 0x08, static_cast<uint8_t>(channels >> 14 & 0x03),
             static_cast<uint8_t>(channels >> 7 & 0x7F), static_cast<uint8_t>(channels & 0x7F)};
  m.insert(m.end(), 12, static_cast<uint8_t>(64 + cents));
  m.push_back(0xF7);
  return m;
}

// Pieces of division 480 whose events matter at a later start, mostly before tick 20 (a note there, the
// end at 280): the parameters data entries set, selected in any order of their bytes, the controllers'
// reset, programs under banks, drum parts, resets, channel modes, tunings, notes held (by their key, the
// sustain pedal, in legato) and the keys a channel remembers.
struct NamedPiece {
  const char* name;
  Bytes file;
};
inline std::vector<NamedPiece> ChannelStatePieces() {
  const Bytes rhythm11 = {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x01, 0x10, 0xF7};
  const Bytes gmOn = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  const struct {
    const char* name;
    std::vector<TimedEvent> events;
  } pieces[] = {
      {"an RPN selected low byte first", {{1, Cc(0, 100, 0)}, {2, Cc(0, 101, 0)}, {3, Cc(0, 6, 12)}}},
      {"an RPN high byte alone after an NRPN", {{1, Cc(1, 99, 5)}, {2, Cc(1, 98, 7)}, {3, Cc(1, 101, 0)}}},
      {"five low bytes between a high byte and its entry",
       {{1, Cc(2, 101, 0)}, {2, Cc(2, 100, 5)}, {3, Cc(2, 100, 3)}, {4, Cc(2, 100, 1)}, {5, Cc(2, 100, 2)},
        {6, Cc(2, 100, 0)}, {7, Cc(2, 6, 12)}}},
      {"an entry after a controllers' reset",
       {{1, Cc(3, 101, 0)}, {2, Cc(3, 100, 0)}, {3, Cc(3, 6, 12)}, {4, Cc(3, 121, 0)}, {5, Cc(3, 6, 5)}}},
      {"a selection in force at the start", {{1, Cc(4, 101, 0)}, {2, Cc(4, 100, 0)}, {19, Cc(4, 6, 7)}}},
      {"generators named by the sum of low bytes; entries start the sum again",
       {{1, Cc(5, 99, 120)}, {2, Cc(5, 98, 5)}, {3, Cc(5, 98, 3)}, {4, Cc(5, 38, 10)}, {5, Cc(5, 6, 80)},
        {6, Cc(5, 6, 70)}, {7, Cc(5, 98, 100)}, {8, Cc(5, 98, 30)}, {9, Cc(5, 6, 60)}, {10, Cc(5, 98, 110)},
        {11, Cc(5, 98, 2)}}},
      {"tunings with their low byte; the controllers' reset takes them back but not the bend range",
       {{1, Cc(6, 101, 0)}, {2, Cc(6, 100, 1)}, {3, Cc(6, 38, 100)}, {4, Cc(6, 6, 70)}, {5, Cc(6, 38, 5)},
        {6, Cc(6, 100, 2)}, {7, Cc(6, 6, 66)}, {8, Cc(6, 100, 0)}, {9, Cc(6, 6, 24)}, {10, Cc(6, 121, 0)},
        {11, Cc(6, 101, 0)}, {12, Cc(6, 100, 1)}, {13, Cc(6, 6, 60)}}},
      {"a data entry that sets nothing leaves its value and the selection as they were",
       {{1, Cc(7, 101, 0)}, {2, Cc(7, 100, 0)}, {3, Cc(7, 6, 9)}, {4, Cc(7, 99, 1)}, {5, Cc(7, 98, 1)}, {6, Cc(7, 6, 44)}}},
      {"programs under banks, the bank changed after",
       {{1, Cc(8, 0, 8)}, {2, Cc(8, 32, 3)}, {3, {0xC8, 5}}, {4, Cc(8, 0, 1)}, {5, {0xC8, 6}}, {6, Cc(8, 32, 0)}}},
      {"a drum part on channel 11 with its kit", {{1, rhythm11}, {2, {0xCA, 25}}, {3, Cc(10, 7, 90)}}},
      {"a reset part-way forgets what came before it, the tuning program too",
       {{1, Cc(11, 7, 30)}, {2, {0xEB, 0, 90}}, {3, Cc(11, 101, 0)}, {4, Cc(11, 100, 0)}, {5, Cc(11, 6, 7)},
        {6, Cc(11, 100, 3)}, {7, Cc(11, 6, 5)}, {8, gmOn}, {9, Cc(11, 10, 20)}, {10, {0xDB, 50}}}},
      {"controllers, bend, pressure and a loop mark",
       {{1, Cc(12, 1, 90)}, {2, Cc(12, 64, 127)}, {3, {0xEC, 5, 70}}, {4, {0xDC, 33}}, {5, Cc(12, 111, 0)},
        {6, Cc(12, 64, 0)}}},
      {"channel-mode messages", {{1, Cc(13, 126, 4)}, {2, Cc(13, 127, 0)}, {3, Cc(13, 124, 0)}, {4, Cc(13, 7, 50)}}},
      {"a rhythm-part message again around a bank select made while the channel plays drums",
       {{1, RhythmPart(10, true)}, {2, Cc(10, 0, 8)}, {3, RhythmPart(10, false)}, {4, RhythmPart(10, true)},
        {5, RhythmPart(10, false)}, {6, {0xCA, 80}}}},
      {"the tenth channel as an instrument part, on the drum bank until a bank select",
       {{1, RhythmPart(9, false)}, {2, {0xC9, 48}}, {3, Cc(9, 0, 8)}, {4, Cc(9, 32, 2)}, {5, RhythmPart(9, true)},
        {6, Cc(9, 0, 3)}}},
      {"a tuning by MIDI Tuning Standard, then selected as a tuning program",
       {{1, OctaveTuning(1 << 14, 40)}, {2, OctaveTuning(0, -50)}, {3, Cc(15, 101, 0)}, {4, Cc(15, 100, 4)},
        {5, Cc(15, 6, 0)}, {6, Cc(15, 100, 3)}, {7, Cc(15, 6, 0)}}},
      {"entries for generators that move where a sample is read set nothing; the others do",
       {{1, Cc(3, 99, 120)}, {2, Cc(3, 98, 50)}, {3, Cc(3, 6, 0)}, {4, Cc(3, 98, 1)}, {5, Cc(3, 38, 9)},
        {6, Cc(3, 6, 30)}, {7, Cc(3, 98, 8)}, {8, Cc(3, 6, 70)}, {9, Cc(4, 99, 120)}, {10, Cc(4, 98, 45)},
        {11, Cc(4, 6, 127)}}},
      {"generators set past their ranges stop at their ends; the data entry and its low byte keep their values",
       {{1, Cc(2, 99, 120)}, {2, Cc(2, 98, 51)}, {3, Cc(2, 38, 31)}, {4, Cc(2, 6, 96)}, {5, Cc(2, 98, 52)},
        {6, Cc(2, 6, 127)}, {7, Cc(2, 101, 0)}, {8, Cc(2, 100, 1)}, {9, Cc(2, 6, 70)}, {10, Cc(2, 99, 120)},
        {11, Cc(2, 98, 7)}, {12, Cc(2, 38, 0)}, {13, Cc(2, 6, 0)}}},
      {"a portamento control a note has used, and one no note has",
       {{1, Cc(0, 84, 40)}, {2, {0x90, 50, 100}}, {3, {0x80, 50, 0}}, {4, Cc(1, 84, 30)}}},
      {"a tuning program selected under a tuning bank changed after",
       {{1, OctaveTuning(0, 40)}, {2, Cc(2, 101, 0)}, {3, Cc(2, 100, 4)}, {4, Cc(2, 6, 43)}, {5, Cc(2, 100, 3)},
        {6, Cc(2, 6, 0)}, {7, Cc(2, 100, 4)}, {8, Cc(2, 6, 127)}}},
      {"a chord held, a note over it struck and let go",
       {{1, {0x91, 48, 90}}, {1, {0x91, 52, 80}}, {1, {0x91, 55, 70}}, {5, {0x91, 72, 100}}, {8, {0x81, 72, 0}},
        {25, {0x81, 48, 0}}, {25, {0x81, 52, 0}}, {25, {0x81, 55, 0}}}},
      {"notes the sustain pedal holds, one of them struck again",
       {{1, Cc(2, 64, 127)}, {2, {0x92, 50, 100}}, {3, {0x82, 50, 0}}, {4, {0x92, 53, 60}}, {5, {0x82, 53, 0}},
        {6, {0x92, 53, 70}}, {25, Cc(2, 64, 0)}}},
      {"in legato, the keys held in order and one let go",
       {{1, Cc(3, 68, 127)}, {2, {0x93, 40, 100}}, {3, {0x93, 44, 100}}, {4, {0x93, 47, 100}}, {5, {0x83, 44, 0}}}},
      {"legato turned off by the controllers' reset, which keeps the keys",
       {{1, Cc(4, 68, 127)}, {2, {0x94, 40, 100}}, {3, {0x94, 45, 100}}, {4, Cc(4, 121, 0)}}},
      {"a drum note held across", {{2, {0x99, 38, 100}}, {30, {0x89, 38, 0}}}},
      {"all notes off leaves the key remembered", {{1, {0x95, 50, 100}}, {2, Cc(5, 123, 0)}}},
      {"all notes off under the sustain pedal, which holds the note",
       {{1, Cc(6, 64, 127)}, {2, {0x96, 50, 100}}, {3, Cc(6, 123, 0)}, {25, Cc(6, 64, 0)}}},
      {"resets the synthesizer would make its own, then a bank select",
       {{1, Cc(1, 0, 8)}, {2, {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7F, 0x00, 0xF7}}, {3, Cc(2, 0, 8)},
        {4, {0xF0, 0x0A, 0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7}}, {5, Cc(3, 0, 8)}, {6, {0xC3, 48}}}},
  };
  std::vector<NamedPiece> out;
  for (const auto& piece : pieces) {
    std::vector<TimedEvent> events = piece.events;
    AddNote(events, 20);
    out.push_back({piece.name, PieceOf(events, 280)});
  }
  return out;
}

}  // namespace midi_test

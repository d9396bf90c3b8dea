#pragma once
// Standard MIDI files assembled by hand for the tests: "MThd", length 6, format, track count, division,
// then "MTrk" chunks of delta-timed events.
#include <cstdint>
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

}  // namespace midi_test

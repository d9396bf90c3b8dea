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

// A loud piano chord at tick `at`, held for `length` ticks, on channel 0 (division 480: a quarter note
// is 500 ms at the default tempo).
inline Bytes ChordAt(uint32_t at, uint32_t length) {
  return MidiFile(0, 480,
                  {Track({Event(0, {0xC0, 0x00}), Event(0, {0xB0, 0x07, 127}), Event(at, {0x90, 60, 127}),
                          Event(0, {64, 127}), Event(0, {67, 127}), Event(length, {0x80, 60, 0}), Event(0, {64, 0}),
                          Event(0, {67, 0}), EndOfTrack(480)})});
}

}  // namespace midi_test

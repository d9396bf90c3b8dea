/*
 * Converts a position in milliseconds into a tick of a standard MIDI file. It reads the division,
 * collects the tempo events of every track and the highest event tick, and then takes one of two
 * paths. A time-code division is scaled linearly; a ticks-per-quarter division walks the sorted
 * tempo changes, summing the time of each span.
 */
#include "sound/midi_timing.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/midi_file.h"

namespace {

struct TempoChange {
  int64_t tick;
  int64_t microsecondsPerQuarter;
};

}  // namespace

int64_t MidiTickAtMilliseconds(const uint8_t* bytes, size_t size, int64_t milliseconds) {
  const int division = ReadMidiDivision(bytes, size);
  if (division < 0) return -1;

  // The tempo changes of every track and the tick of the last event.
  std::vector<TempoChange> tempos;
  int64_t lastTick = 0;
  ForEachMidiEvent(bytes, size, [&](int, const MidiEvent& event) {
    if (const auto tempo = MidiTempoOf(event)) tempos.push_back(TempoChange{event.tick, *tempo});
    lastTick = std::max(lastTick, event.tick);
  });
  if (milliseconds <= 0) return 0;
  milliseconds = std::min<int64_t>(milliseconds, INT32_MAX);

  int64_t tick;
  // With the high bit set, the upper byte holds the negated frames per second and the lower byte
  // holds the ticks per frame.
  if (division & 0x8000) {
    // Frames per second (29 stands for 29.97) times ticks per frame.
    const int fps = -static_cast<int8_t>(division >> 8);
    const int perFrame = division & 0xFF;
    if (fps <= 0 || perFrame == 0) return -1;
    const int64_t milliFps = fps == 29 ? 29970 : int64_t{fps} * 1000;
    // For example, 25 fps, 40 ticks per frame and 1000 ms give 1000 × 25000 × 40 / 1000000 = 1000
    // ticks.
    tick = milliseconds * milliFps * perFrame / 1000000;
  } else {
    const int64_t ppq = division;
    // The sort is stable, so changes on the same tick keep their file order; the last of them sets
    // the tempo, because a change on atTick only updates tempo.
    std::stable_sort(tempos.begin(), tempos.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    const int64_t target = milliseconds * 1000;  // microseconds
    int64_t atTick = 0, atTime = 0, tempo = 500000;
    tick = -1;
    for (const TempoChange& change : tempos) {
      if (change.tick > atTick) {
        // For example, ppq 480 at 500000 µs per quarter: a span of 960 ticks lasts 960 × 500000 /
        // 480 = 1000000 µs, which is one second.
        const int64_t span = (change.tick - atTick) * tempo / ppq;
        if (atTime + span >= target) {
          tick = atTick + (target - atTime) * ppq / tempo;
          break;
        }
        atTime += span;
        atTick = change.tick;
      }
      tempo = change.microsecondsPerQuarter;
    }
    // A target past the last tempo change runs on at the last tempo.
    if (tick < 0) tick = atTick + (target - atTime) * ppq / tempo;
  }
  // With no events, lastTick stays 0 and every position gives 0.
  return tick >= lastTick ? 0 : tick;
}

#include "sound/midi_timing.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct TempoChange {
  int64_t tick;
  int64_t microsecondsPerQuarter;
};

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads a variable-length quantity (at most four bytes); false past the end.
bool ReadVarLength(const uint8_t* p, size_t end, size_t* at, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (*at >= end) return false;
    const uint8_t b = p[(*at)++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = v;
      return true;
    }
  }
  return false;
}

// Collects the tempo changes of one track and the tick of its last event.
void ReadTrack(const uint8_t* p, size_t begin, size_t end, std::vector<TempoChange>* tempos, int64_t* lastTick) {
  size_t at = begin;
  int64_t tick = 0;
  uint8_t running = 0;
  while (at < end) {
    uint32_t delta;
    if (!ReadVarLength(p, end, &at, &delta)) return;
    tick += delta;
    if (tick > INT32_MAX || at >= end) return;  // the player counts ticks in an int
    uint8_t status = p[at];
    if (status >= 0x80) {
      ++at;
    } else if (running) {
      status = running;
    } else {
      return;
    }
    if (status == 0xFF) {
      if (at >= end) return;
      const uint8_t type = p[at++];
      uint32_t length;
      if (!ReadVarLength(p, end, &at, &length) || length > end - at) return;
      if (type == 0x51 && length == 3) {
        const int64_t tempo = (int64_t{p[at]} << 16) | (int64_t{p[at + 1]} << 8) | p[at + 2];
        if (tempo > 0) tempos->push_back(TempoChange{tick, tempo});
      }
      at += length;
      running = 0;
      if (type == 0x2F) break;
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t length;
      if (!ReadVarLength(p, end, &at, &length) || length > end - at) return;
      at += length;
      running = 0;
    } else if (status >= 0xF0) {
      return;
    } else {
      const size_t dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (dataBytes > end - at) return;
      at += dataBytes;
      running = status;
    }
    *lastTick = std::max(*lastTick, tick);
  }
}

}  // namespace

int64_t MidiTickAtMilliseconds(const uint8_t* bytes, size_t size, int64_t milliseconds) {
  if (!bytes || size < 14 || bytes[0] != 'M' || bytes[1] != 'T' || bytes[2] != 'h' || bytes[3] != 'd') return -1;
  const uint32_t headerLength = BigEndian32(bytes + 4);
  if (headerLength < 6 || headerLength > size - 8) return -1;
  const int division = (bytes[12] << 8) | bytes[13];
  if (division == 0) return -1;

  std::vector<TempoChange> tempos;
  int64_t lastTick = 0;
  size_t at = 8 + headerLength;
  while (size - at >= 8) {
    const uint32_t length = BigEndian32(bytes + at + 4);
    const size_t begin = at + 8;
    const size_t end = length > size - begin ? size : begin + length;
    if (bytes[at] == 'M' && bytes[at + 1] == 'T' && bytes[at + 2] == 'r' && bytes[at + 3] == 'k') {
      ReadTrack(bytes, begin, end, &tempos, &lastTick);
    }
    at = end;
  }
  if (milliseconds <= 0) return 0;
  milliseconds = std::min<int64_t>(milliseconds, INT32_MAX);

  int64_t tick;
  if (division & 0x8000) {
    // Frames per second (29 stands for 29.97) times ticks per frame.
    const int fps = -static_cast<int8_t>(division >> 8);
    const int perFrame = division & 0xFF;
    if (fps <= 0 || perFrame == 0) return -1;
    const int64_t milliFps = fps == 29 ? 29970 : int64_t{fps} * 1000;
    tick = milliseconds * milliFps * perFrame / 1000000;
  } else {
    const int64_t ppq = division;
    std::stable_sort(tempos.begin(), tempos.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    const int64_t target = milliseconds * 1000;  // microseconds
    int64_t atTick = 0, atTime = 0, tempo = 500000;
    tick = -1;
    for (const TempoChange& change : tempos) {
      if (change.tick > atTick) {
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
    if (tick < 0) tick = atTick + (target - atTime) * ppq / tempo;
  }
  return tick >= lastTick ? 0 : tick;
}

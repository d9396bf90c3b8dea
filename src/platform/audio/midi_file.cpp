#include "platform/midi_file.h"

#include <climits>
#include <cstring>

namespace {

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

void VisitTrack(const uint8_t* p, size_t at, size_t end, int track,
                const std::function<void(int, const MidiEvent&)>& visit) {
  int64_t tick = 0;
  uint8_t running = 0;
  while (at < end) {
    uint32_t delta;
    if (!ReadVarLength(p, end, &at, &delta)) return;
    tick += delta;
    if (tick > INT32_MAX || at >= end) return;  // players count ticks in an int
    uint8_t status = p[at];
    if (status >= 0x80) {
      ++at;
    } else if (running) {
      status = running;
    } else {
      return;
    }
    MidiEvent event{tick, status, 0, nullptr, 0};
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      if (status == 0xFF) {
        if (at >= end) return;
        event.metaType = p[at++];
      }
      uint32_t length;
      if (!ReadVarLength(p, end, &at, &length) || length > end - at) return;
      event.data = p + at;
      event.length = length;
      at += length;
      running = 0;
      if (status == 0xFF && event.metaType == 0x2F) return;
    } else if (status >= 0xF0) {
      return;
    } else {
      const size_t dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (dataBytes > end - at) return;
      event.data = p + at;
      event.length = dataBytes;
      at += dataBytes;
      running = status;
    }
    visit(track, event);
  }
}

}  // namespace

int ReadMidiDivision(const uint8_t* bytes, size_t size) {
  if (!bytes || size < 14 || std::memcmp(bytes, "MThd", 4) != 0) return -1;
  const uint32_t headerLength = BigEndian32(bytes + 4);
  if (headerLength < 6 || headerLength > size - 8) return -1;
  const int division = (bytes[12] << 8) | bytes[13];
  return division == 0 ? -1 : division;
}

void ForEachMidiEvent(const uint8_t* bytes, size_t size, const std::function<void(int track, const MidiEvent&)>& visit) {
  if (!bytes || size < 14 || std::memcmp(bytes, "MThd", 4) != 0) return;
  const uint32_t headerLength = BigEndian32(bytes + 4);
  if (headerLength < 6 || headerLength > size - 8) return;
  size_t at = 8 + headerLength;
  int track = 0;
  while (size - at >= 8) {
    const uint32_t length = BigEndian32(bytes + at + 4);
    const size_t begin = at + 8;
    const size_t end = length > size - begin ? size : begin + length;
    if (std::memcmp(bytes + at, "MTrk", 4) == 0) VisitTrack(bytes, begin, end, track++, visit);
    at = end;
  }
}

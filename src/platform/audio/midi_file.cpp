#include "platform/midi_file.h"

#include <algorithm>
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

// Where a track ends: the tick of its end-of-track event, or, for a track cut short or damaged, the tick
// of its last whole event.
struct TrackEnd {
  int64_t tick = 0;
  bool endOfTrack = false;
};

// Visits the events of one track up to its end-of-track event, to damage, or to an event past `maxTick`.
TrackEnd VisitTrack(const uint8_t* p, size_t at, size_t end, int track, int64_t maxTick,
                    const std::function<void(int, const MidiEvent&)>& visit) {
  TrackEnd result;
  uint8_t running = 0;
  while (at < end) {
    uint32_t delta;
    if (!ReadVarLength(p, end, &at, &delta)) return result;
    const int64_t tick = result.tick + delta;
    if (tick > maxTick || at >= end) return result;
    uint8_t status = p[at];
    if (status >= 0x80) {
      ++at;
    } else if (running) {
      status = running;
    } else {
      return result;
    }
    MidiEvent event{tick, status, 0, nullptr, 0};
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      if (status == 0xFF) {
        if (at >= end) return result;
        event.metaType = p[at++];
      }
      uint32_t length;
      if (!ReadVarLength(p, end, &at, &length) || length > end - at) return result;
      event.data = p + at;
      event.length = length;
      at += length;
      running = 0;
      if (status == 0xFF && event.metaType == 0x2F) {
        result.tick = tick;
        result.endOfTrack = true;
        return result;
      }
    } else if (status >= 0xF0) {
      return result;
    } else {
      const size_t dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (dataBytes > end - at) return result;
      event.data = p + at;
      event.length = dataBytes;
      at += dataBytes;
      running = status;
    }
    result.tick = tick;
    visit(track, event);
  }
  return result;
}

// The header's length, when the bytes start with a MIDI header; 0 otherwise.
uint32_t HeaderLength(const uint8_t* bytes, size_t size) {
  if (!bytes || size < 14 || std::memcmp(bytes, "MThd", 4) != 0) return 0;
  const uint32_t headerLength = BigEndian32(bytes + 4);
  return headerLength < 6 || headerLength > size - 8 ? 0 : headerLength;
}

// Calls `track` with the bounds of every "MTrk" chunk, in order. A chunk that claims more bytes than there
// are ends at the end of the bytes.
template <typename Visit>
void ForEachTrackChunk(const uint8_t* bytes, size_t size, uint32_t headerLength, Visit track) {
  size_t at = 8 + size_t{headerLength};
  while (size - at >= 8) {
    const uint32_t length = BigEndian32(bytes + at + 4);
    const size_t begin = at + 8;
    const size_t end = length > size - begin ? size : begin + length;
    if (std::memcmp(bytes + at, "MTrk", 4) == 0) track(begin, end);
    at = end;
  }
}

// --- the playable form ---

using Bytes = std::vector<uint8_t>;

void PutBigEndian(Bytes& out, uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutVarLength(Bytes& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

// Whether an event is kept in the playable form: channel messages, system-exclusive messages and tempo
// changes to a tempo above 0. Every other meta event (texts, signatures, markers, ...) is left out, with
// system-exclusive continuations: they change nothing that sounds, and the synthesizer's reader refuses
// a whole file for one of them whose length it does not expect.
bool KeptForPlaying(const MidiEvent& event) {
  if (event.status == 0xFF) return MidiTempoOf(event).has_value();
  if (event.status == 0xF0) return event.length > 0;
  return event.status < 0xF0;
}

// The time a piece of `length` ticks lasts at its tempo changes (in the order of their ticks; at one tick
// the last one counts) and at 500,000 microseconds a quarter note before the first, or `enough` as soon as
// it lasts that long.
struct TempoChange {
  int64_t tick;
  uint32_t microsecondsPerQuarter;
};
int64_t PieceMicroseconds(std::vector<TempoChange> tempos, int64_t length, int division, int64_t enough) {
  std::stable_sort(tempos.begin(), tempos.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  double microseconds = 0;
  int64_t tick = 0;
  uint32_t tempo = kDefaultMidiTempo;
  for (const TempoChange& change : tempos) {
    if (change.tick >= length) break;
    microseconds += static_cast<double>(change.tick - tick) * tempo / division;
    if (microseconds >= static_cast<double>(enough)) return enough;
    tick = change.tick;
    tempo = change.microsecondsPerQuarter;
  }
  microseconds += static_cast<double>(length - tick) * tempo / division;
  return microseconds >= static_cast<double>(enough) ? enough : static_cast<int64_t>(microseconds);
}

}  // namespace

std::optional<uint32_t> MidiTempoOf(const MidiEvent& event) {
  if (event.status != 0xFF || event.metaType != 0x51 || event.length != 3) return std::nullopt;
  const uint32_t tempo = uint32_t{event.data[0]} << 16 | uint32_t{event.data[1]} << 8 | event.data[2];
  if (tempo == 0) return std::nullopt;
  return tempo;
}

int ReadMidiDivision(const uint8_t* bytes, size_t size) {
  if (HeaderLength(bytes, size) == 0) return -1;
  const int division = (bytes[12] << 8) | bytes[13];
  return division == 0 ? -1 : division;
}

void ForEachMidiEvent(const uint8_t* bytes, size_t size, const std::function<void(int track, const MidiEvent&)>& visit) {
  const uint32_t headerLength = HeaderLength(bytes, size);
  if (headerLength == 0) return;
  int track = 0;
  ForEachTrackChunk(bytes, size, headerLength, [&](size_t begin, size_t end) {
    VisitTrack(bytes, begin, end, track++, INT32_MAX, visit);
  });
}

std::optional<std::vector<uint8_t>> PlayableMidiFile(const uint8_t* bytes, size_t size, int64_t* pieceLength,
                                                     MidiRefusal* refusal) {
  MidiRefusal ignored;
  MidiRefusal& why = refusal ? *refusal : ignored;
  why = MidiRefusal::None;
  const uint32_t headerLength = HeaderLength(bytes, size);
  const int division = headerLength == 0 ? 0 : (bytes[12] << 8) | bytes[13];
  if (division == 0) {
    why = MidiRefusal::NotAMidiFile;
    return std::nullopt;
  }
  if (division & 0x8000) {
    why = MidiRefusal::TimeCodeDivision;
    return std::nullopt;
  }

  Bytes tracks;
  int trackCount = 0;
  int64_t length = 0;
  std::vector<TempoChange> tempos;
  ForEachTrackChunk(bytes, size, headerLength, [&](size_t begin, size_t end) {
    if (trackCount == kMaxPlayableMidiTracks) return;
    ++trackCount;
    Bytes body;
    int64_t written = 0;  // the tick of the last event written
    const TrackEnd trackEnd = VisitTrack(bytes, begin, end, trackCount - 1, kMaxPlayableMidiTick,
                                         [&](int, const MidiEvent& event) {
      if (!KeptForPlaying(event)) return;
      const int64_t tick = event.tick;
      if (const auto tempo = MidiTempoOf(event)) tempos.push_back({tick, *tempo});
      PutVarLength(body, static_cast<uint32_t>(tick - written));
      written = tick;
      body.push_back(event.status);
      if (event.status == 0xFF) {
        body.push_back(event.metaType);
        PutVarLength(body, static_cast<uint32_t>(event.length));
        body.insert(body.end(), event.data, event.data + event.length);
      } else if (event.status == 0xF0) {
        PutVarLength(body, static_cast<uint32_t>(event.length));
        body.insert(body.end(), event.data, event.data + event.length);
      } else {
        for (size_t i = 0; i < event.length; ++i) body.push_back(event.data[i] & 0x7F);
      }
    });
    const int64_t trackLength = trackEnd.tick;
    PutVarLength(body, static_cast<uint32_t>(trackLength - written));
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    tracks.insert(tracks.end(), {'M', 'T', 'r', 'k'});
    PutBigEndian(tracks, static_cast<uint32_t>(body.size()), 4);
    tracks.insert(tracks.end(), body.begin(), body.end());
    length = std::max(length, trackLength);
  });
  if (trackCount == 0 || length == 0) {
    why = trackCount == 0 ? MidiRefusal::NoTrack : MidiRefusal::NoLength;
    return std::nullopt;
  }
  if (PieceMicroseconds(std::move(tempos), length, division, kMinPlayableMidiMicroseconds) < kMinPlayableMidiMicroseconds) {
    why = MidiRefusal::TooShort;
    return std::nullopt;
  }

  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  PutBigEndian(out, trackCount == 1 ? 0 : 1, 2);
  PutBigEndian(out, static_cast<uint32_t>(trackCount), 2);
  PutBigEndian(out, static_cast<uint32_t>(division), 2);
  out.insert(out.end(), tracks.begin(), tracks.end());
  if (pieceLength) *pieceLength = length;
  return out;
}

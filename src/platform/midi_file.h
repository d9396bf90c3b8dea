#pragma once
// Reading standard MIDI files: the header and the events of every track, for code that looks into a
// piece (its timing, its instruments) without playing it.
#include <cstddef>
#include <cstdint>
#include <functional>

// One event of a track, with running status resolved. For a meta event (status 0xFF) `metaType` is its
// type; `data` and `length` are the payload of a meta or system-exclusive event, or the one or two data
// bytes of a channel message.
struct MidiEvent {
  int64_t tick;  // from the start of its track
  uint8_t status;
  uint8_t metaType;
  const uint8_t* data;
  size_t length;
};

// The tick division of the header ("MThd" with at least six bytes); -1 when the bytes are not a MIDI
// file, or when the division is 0.
int ReadMidiDivision(const uint8_t* bytes, size_t size);

// Calls `visit` for every event of every "MTrk" chunk, track by track and in order within a track. A
// track ends at its end-of-track event (not visited), at a tick past 2^31 - 1, or at damage (a truncated
// or malformed event); chunks that claim more bytes than there are end at the end of the bytes.
void ForEachMidiEvent(const uint8_t* bytes, size_t size, const std::function<void(int track, const MidiEvent&)>& visit);

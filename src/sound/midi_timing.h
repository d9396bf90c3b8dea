#pragma once
// Time in a standard MIDI file: where a position in milliseconds falls in the file's ticks.
#include <cstddef>
#include <cstdint>

// The tick that plays `milliseconds` after the start, following the file's tempo changes (120 beats per
// minute until the first one). A position at or past the last event of the file gives 0 (the top). -1
// when the bytes are not a MIDI file (no "MThd" header of at least six bytes, or a zero tick division).
// Damaged tracks are read up to the damage.
int64_t MidiTickAtMilliseconds(const uint8_t* bytes, size_t size, int64_t milliseconds);

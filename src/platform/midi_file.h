#pragma once
// Reading standard MIDI files: the header and the events of every track, for code that looks into a
// piece (its timing, its instruments) without playing it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

// The microseconds a quarter note that a tempo change sets (a meta event 0x51 of three bytes, not 0);
// nothing for any other event.
std::optional<uint32_t> MidiTempoOf(const MidiEvent& event);

// The tick division of the header ("MThd" with at least six bytes); -1 when the bytes are not a MIDI
// file, or when the division is 0.
int ReadMidiDivision(const uint8_t* bytes, size_t size);

// Calls `visit` for every event of every "MTrk" chunk, track by track and in order within a track. A
// track ends at its end-of-track event (not visited), at a tick past 2^31 - 1, or at damage (a truncated
// or malformed event); chunks that claim more bytes than there are end at the end of the bytes.
void ForEachMidiEvent(const uint8_t* bytes, size_t size, const std::function<void(int track, const MidiEvent&)>& visit);

// The most tracks and the latest tick of a piece the synthesizer is given: the tracks after the first
// kMaxPlayableMidiTracks are left out, and a tick within 28 bits keeps every delta time within the four
// bytes a reader takes.
inline constexpr int kMaxPlayableMidiTracks = 127;
inline constexpr int64_t kMaxPlayableMidiTick = 0x0FFFFFFF;
// The tempo of a piece before its first tempo change: 120 quarter notes a minute.
inline constexpr uint32_t kDefaultMidiTempo = 500000;
// The shortest piece the synthesizer plays, at its own tempos: about one block of the mixer's output. A
// looped piece that lasts less is no music, and the synthesizer would play it over and over within
// every block it renders.
inline constexpr int64_t kMinPlayableMidiMicroseconds = 25000;

// Why PlayableMidiFile gives nothing.
enum class MidiRefusal { None, NotAMidiFile, TimeCodeDivision, NoTrack, NoLength, TooShort };

// A standard MIDI file in the form the synthesizer is given: the tracks as far as they read (a track cut
// short or damaged ends at its last whole event, one without its end-of-track event where its chunk ends,
// and no event later than kMaxPlayableMidiTick counts), each written again with explicit status bytes
// and an end-of-track event, holding the channel messages, the system-exclusive messages and the tempo
// changes (other meta events are left out); format 0 for one track, 1 for more; of more than
// kMaxPlayableMidiTracks tracks, the first ones. The piece's length is the latest end of its tracks.
// Nothing when there is no piece to play: not a MIDI file, a time-code division (which the synthesizer
// cannot time), no track, a length of 0 ticks (a looped piece of no length would never advance), or a
// piece shorter than kMinPlayableMidiMicroseconds.
//
// With `length` given, it receives the playable form's length in ticks (the latest end of its tracks);
// with `refusal` given, why there is nothing (MidiRefusal::None when there is a piece).
std::optional<std::vector<uint8_t>> PlayableMidiFile(const uint8_t* bytes, size_t size, int64_t* length = nullptr,
                                                     MidiRefusal* refusal = nullptr);

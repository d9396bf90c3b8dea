#pragma once
// Inside the sound layer: a standard MIDI file as the sequencer plays it, and what its events leave on the
// channels. Plain data, worked out on the thread that asks for a piece; no synthesizer is needed for any
// of it.
//
// The channels are followed as the synthesizer (FluidSynth) keeps them, as far as MIDI messages reach
// them: the controllers' values, the bank and program, the bend, the pressure, the parameters that data
// entries set, the parameter a data entry goes to, and which channels play drums. A pass of a piece that
// starts inside it (a later start, a loop from its mark, the piece moved to a rebuilt synthesizer) starts
// on reset channels with a few events a channel that leave them as the events before it did
// (ChannelStateAt).
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/midi_file.h"

namespace audio {

// The channels a piece plays on.
inline constexpr int kMidiChannels = 16;
// The controller that marks where a looping piece goes back to.
inline constexpr uint8_t kLoopMarkController = 111;

// A piece as the sequencer plays it: the events of every track in the order they are due (by tick; at one
// tick, track by track), the bytes of its system-exclusive messages beside them.
struct MidiSequence {
  struct Event {
    uint32_t tick;
    uint8_t status;
    // A channel message's data bytes; for a system-exclusive message, `first` is 1 when it resets the
    // channels (IsResetMessage).
    uint8_t first, second;
    // A tempo change: microseconds a quarter note. A system-exclusive message: where its bytes start in
    // `sysex` (without the leading 0xF0 and the closing 0xF7), and how many there are.
    uint32_t value, length;
  };
  // Where a pass of the piece starts: the tick, the first event at or after it, the tempo there and what
  // the events before it leave on the channels, collapsed (ChannelStateAt). A pass that starts inside the
  // piece starts on channels reset to their initial state; a pass from the top after the first plays on
  // the channels as the pass before left them.
  struct PassStart {
    int64_t tick = 0;
    size_t first = 0;
    uint32_t tempo = kDefaultMidiTempo;
    std::vector<Event> setup;
  };
  std::vector<Event> events;
  std::vector<uint8_t> sysex;
  // Where `sysex` holds the rhythm-part messages a set-up sends (RhythmPartMessage): one for every channel
  // and kind, kRhythmPartLength bytes each, after the piece's own messages.
  uint32_t rhythmParts = 0;
  int64_t length = 0;  // in ticks: a pass is over once it has sent its events and played this long
  int division = 0;
  // Where every pass after the first starts: the last loop mark (controller 111), or the top.
  PassStart loop;
  // The looped part sounds nothing (no note from the mark on, or it lasts less than
  // kMinPlayableMidiMicroseconds): the piece falls silent after its first pass.
  bool silentAfterFirstPass = false;
};
using MidiSequenceRef = std::shared_ptr<const MidiSequence>;

// The bytes of a system-exclusive event that the sequence keeps: its data without the closing 0xF7.
inline size_t SysexLength(const MidiEvent& event) {
  return event.length > 0 && event.data[event.length - 1] == 0xF7 ? event.length - 1 : event.length;
}

// The device number the synthesizer answers system-exclusive messages as (the one GS files address), and
// the number that addresses every device. A message to any other device does nothing there.
inline constexpr uint8_t kSysexDevice = 0x10;
inline constexpr uint8_t kAllDevices = 0x7F;

// The messages that reset the channels, as the sequence holds them (without 0xF0 and 0xF7): General MIDI
// System On (and its second level; bytes after them change nothing), the GS reset and the GS mode message
// with data 7F (nine bytes, the last the sum that makes the address and data add up to a multiple of 128),
// the XG System On and the XG All Parameter Reset (seven bytes), each for a device the synthesizer answers
// as. These are exactly the messages the synthesizer would answer with a reset of its own (it refuses a GS
// message with a wrong sum or another length, and an XG message of another length, and leaves the channels
// as they are: such a message is sent to it as any other), which would reset every one of its channels (those
// that hold the instruments too) and change the way it reads bank selects for good: the sequencer does its
// own reset of the piece's channels instead. Sent to another device they are left to the synthesizer, which
// ignores them.
bool IsResetMessage(const uint8_t* m, size_t n);

// A GS "use for rhythm part" message (without 0xF0 and 0xF7) for a device the synthesizer answers as (0x10,
// or all devices): the channel it sets, and whether it plays drums from then on.
struct RhythmPart {
  int channel;
  bool drums;
};
std::optional<RhythmPart> GsRhythmPart(const uint8_t* m, size_t n);
// The GS message that sets `channel` to play drums or instruments (for the device the synthesizer answers
// as), in the form GsRhythmPart reads.
inline constexpr size_t kRhythmPartLength = 9;
std::array<uint8_t, kRhythmPartLength> RhythmPartMessage(int channel, bool drums);

// The sequence of a standard MIDI file (in its playable form) of `length` ticks; nothing without a division
// in ticks. The channel-mode messages (controllers 124 to 127) go to the synthesizer as what every one of
// them also is, all notes off: the synthesizer reads a mode message as a change of its basic channels that
// silences every channel after the group (mono on channel 1 silences the drums), which no General MIDI
// piece means, and which would outlive the piece.
MidiSequenceRef SequenceMidiFile(const std::vector<uint8_t>& file, int64_t length);

// The pass that starts at `tick` (inside the piece): its set-up is what the events before it leave on the
// channels, as few events as do the same. Per channel the last value of every controller (the portamento
// control only where no note-on has used it since), the bend and the pressure, the last data entry of each
// parameter with the selection it was made under (a tuning program's under the tuning bank it was
// selected with), and the selection in force; the system-exclusive messages (each distinct one at its last
// place; nothing of the channels from before the last reset) and the tempo. They keep their order, so that
// a controller reset or a system-exclusive message acts on what came before it as it did. The instruments
// (whether a channel plays drums, its bank, controller 0, its program and the bank the program came from)
// are made anew at the end with the fewest bank selects, program changes and rhythm-part messages that
// leave them so, since their order matters among themselves (a bank select does not take while the
// channel plays drums; a rhythm-part message selects program 0). Then the notes: those held at the start
// (by their key, or after their note-off by the sustain pedal) sound from it, struck again with their
// velocity in the order they were struck, on the channels that play instruments (the pedal's let go again
// under it, which keeps them sounding); a drum channel's are not struck again, nor any at the piece's end
// (a pass there lets them go at once). A note struck anew sounds from its attack where the piece played
// through has it further on: for a sustained instrument (strings, pads, organs) that is as it sounds, for
// a decaying one (a piano) louder for a while. Each channel's remembered keys (the next note's portamento
// and legato; MidiChannelState::lastNotes) are then made as the piece left them: the last key struck is
// one of those it holds, or, at velocity 1 (which sounds nothing), a key struck and let go empties them or
// a key struck and left stands for one no note holds; in legato every key, in order. The portamento
// control goes last, for the first note of the pass. Key pressure is left out. The set-up is bounded by
// the channels, not by the file (the system-exclusive messages beyond kMaxCollapsedSysex keep their latest
// ones).
inline constexpr size_t kMaxCollapsedSysex = 128;
MidiSequence::PassStart ChannelStateAt(const MidiSequence& sequence, int64_t tick);

// How long the piece plays from `from` to `to` ticks, starting at `tempo` with the event `first`, in
// microseconds.
double MicrosecondsBetween(const MidiSequence& sequence, size_t first, int64_t from, int64_t to, uint32_t tempo);

// --- the channels as the synthesizer keeps them ---

// The parameter a data entry (controller 6) goes to, as the synthesizer selects it: the RPN bytes
// (controllers 101 and 100), the NRPN bytes (99 and 98), and which kind was selected last (every one of
// the four bytes selects its kind). An NRPN whose high byte is 120 names a sound-font generator by the sum
// of the low bytes sent since the high byte or the last entry (100, 101 and 102 count 100, 1000 and 10000,
// the others below 100 their value); a data entry sets that generator and starts the sum again.
struct MidiSelection {
  uint8_t rpnMsb = 127, rpnLsb = 127, nrpnMsb = 127, nrpnLsb = 127;
  bool nrpn = false;
  // The sum, kept as the synthesizer counts it (the sequence keeps it from overflowing there), and compared
  // as what it selects: every sum from kNoGenerator on selects nothing.
  int64_t nrpnSum = 0;
  int64_t Selects() const;
  bool operator==(const MidiSelection& o) const;
  // What controller `number` set to `value` on the channel does to the selection: the four selection
  // bytes, a data entry (which starts a generator's sum again) and the controllers' reset.
  void Follow(uint8_t number, uint8_t value);
  // The generator a data entry would set under this selection, as the synthesizer reads it, whether or
  // not it is left out (LeftOutGenerator).
  std::optional<int> Generator() const;
  // A data entry would set a generator that is left out: the sender sends it so that it sets nothing.
  bool SelectsLeftOutGenerator() const;
  // The parameter a data entry sets under this selection (MidiChannels::EntryTarget), and whether it is
  // the tuning program or the tuning bank.
  std::optional<int> Target() const;
  bool SelectsTuning() const;
};
// The RPNs that select a channel's tuning: the tuning program (which switches the tuning it names, in the
// tuning bank in force, on) and the tuning bank.
inline constexpr uint8_t kTuningProgramRpn = 3, kTuningBankRpn = 4;
// The high byte of the NRPNs that set sound-font generators, and the first sum that names none (the
// synthesizer has fewer).
inline constexpr uint8_t kGeneratorNrpn = 120;
inline constexpr int64_t kNoGenerator = 64;

// What a data entry may set a generator to. The synthesizer sets it to the entry's 14 bits (controller 6
// the high seven, the low seven the value controller 38 holds then; the data increments count nothing)
// less 8,192, times the generator's unit (1, 2 or 4), and bounds none of it: a coarse tune of thousands of
// semitones takes it seconds to render one second. A piece may set each generator within the range the
// SoundFont standard gives it (the coarse tune -120 to 120 semitones, the fine tune -99 to 99 cents ...;
// the filter's cutoff, whose range is that of a frequency, 1,500 to 13,500 cents, may be moved by its
// width either way); an entry past an end sets that end, which every range's ends are multiples of the
// unit to allow.
struct GeneratorRange {
  int unit;
  int lowest, highest;
};
std::optional<GeneratorRange> RangeOfGenerator(int generator);
// The entry (14 bits) that sets `generator` as `entry` does, within its range.
uint16_t EntryWithinRange(int generator, uint16_t entry);

// The generators a piece may not set: those without a range, which the synthesizer ignores or which are
// its own and not the standard's, and those that move where a voice reads its sample (the start, end and
// loop offsets, fine and coarse). Moved past the sample, the synthesizer reads memory outside it and may
// crash; no music needs them. A data entry that would set one sets nothing, and is sent as one under a sum
// of low bytes that names no generator, which leaves everything else as the entry would (its value, the
// low byte, the sum started again).
bool LeftOutGenerator(int generator);

// The synthesizer counts a generator's low bytes in a 32-bit integer and acts on a sum that has
// overflowed as on a generator, writing far outside the channel. The sender of the events keeps the count
// in range, whatever the channel went through before (a pass from the top carries the selection on): it
// follows each channel's selection as sent, and before a low byte that would take the count past
// kMostNrpnCount it sends kNrpnCountRestart first (the high byte again and a low byte of 102), which brings
// the count back to 10,000 and selects no generator either, as the overflowing count would not.
inline constexpr int64_t kMostNrpnCount = int64_t{1} << 29;
inline constexpr std::array<std::pair<uint8_t, uint8_t>, 2> kNrpnCountRestart = {{{99, kGeneratorNrpn}, {98, 102}}};
bool RestartsNrpnCount(const MidiSelection& selection, uint8_t number, uint8_t value);

// The bank a drum channel's programs come from; also the bank the tenth channel starts with.
inline constexpr uint8_t kDrumBank = 128;

// One channel as the synthesizer keeps it. Its bank is set by a bank select (controller 0; controller 32
// is only kept as a value) while the channel plays instruments, and left alone while it plays drums; a
// program change takes the bank (a drum channel, the drum bank), and so does a rhythm-part message, which
// selects program 0. The tenth channel starts on the drum bank, which it keeps when it turns to
// instruments until a bank select. The portamento control (controller 84) holds for the next note only:
// every note-on takes it back to no note.
inline constexpr size_t kRememberedNotes = 10;
struct MidiChannelState {
  uint8_t controllers[128];
  uint8_t program = 0;
  uint8_t bank = 0;
  uint8_t programBank = 0;  // the bank the program was taken from
  bool drums = false;
  uint16_t bend = 8192;
  uint8_t pressure = 0;
  uint8_t bendRange = 2;
  // What data entries set, by parameter (MidiChannels::EntryTarget): the 14 bits of the entry.
  std::map<int, uint16_t> parameters;
  MidiSelection selection;
  // The keys the channel remembers for the next note's portamento (it glides from the last) and legato,
  // oldest first, kRememberedNotes at most. A note-on makes them that one key, or in legato (controller 68
  // at 64 or more) adds it (again if it is there; the oldest goes when they are full); a note-off takes the
  // key's oldest place out in legato, and out of legato empties them when it is the last key. Controller 68
  // turning legato off keeps the last key alone, the controllers' reset turns it off and keeps them all;
  // nothing else but a reset changes them. Compared by the last key alone, which is what the set-up of a
  // pass can always make (ChannelStateAt).
  std::vector<uint8_t> lastNotes;
  bool operator==(const MidiChannelState& o) const;
};

// The sixteen channels of a piece, moved on by the events of a sequence as the synthesizer moves them.
class MidiChannels {
 public:
  // Channels as the sequencer's reset leaves them (the state a piece starts in).
  MidiChannels();
  // An event of `sequence`: a channel message (of the notes, only what they do to the remembered keys and
  // a note-on's use of the portamento control is followed; key pressure changes nothing here), a reset
  // message, a rhythm-part message; other system-exclusive messages and tempo changes are not followed.
  void Apply(const MidiSequence& sequence, const MidiSequence::Event& event);
  void Apply(uint8_t status, uint8_t first, uint8_t second);
  // What the sequencer's reset of the channels does (also every reset message).
  void Reset();
  const MidiChannelState& operator[](int channel) const { return channels_[channel]; }
  bool operator==(const MidiChannels& o) const { return channels_ == o.channels_; }

  // The parameter a data entry on `channel` would set now (a number per parameter: the RPNs by their low
  // byte, the generators by 1000 + their number), or nothing when it would set none.
  std::optional<int> EntryTarget(int channel) const;
  // The events that select `selection` on `channel` from where it stands, nothing when it is selected.
  // (What a generator's data entry leaves, the sum started again under a low byte that counts, is made by
  // a data entry too: one that sets no generator and leaves the data entry's value as it is.)
  std::vector<MidiSequence::Event> SelectionEvents(int channel, const MidiSelection& selection, uint32_t tick) const;

 private:
  std::array<MidiChannelState, kMidiChannels> channels_;
};

}  // namespace audio

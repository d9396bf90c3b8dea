// A standard MIDI file as the sequencer plays it (midi_sequence.h): the system-exclusive messages it
// recognises, the sequence of a piece's events, and the set-up of a pass that starts inside it. The
// channels' model it follows them with is in midi_channels.cpp.
#include "platform/audio/midi_sequence.h"
#include "platform/audio/midi_sequence_internal.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

namespace audio {

using namespace midi_detail;

namespace {

// A GS data set of nine bytes (41 dev 42 12, three address bytes, one data byte, the sum) for a device the
// synthesizer answers as, whose sum makes the address and data add up to a multiple of 128: the only form
// in which the synthesizer takes one.
bool IsGsDataSet(const uint8_t* m, size_t n) {
  return n == 9 && m[0] == 0x41 && (m[1] == kSysexDevice || m[1] == kAllDevices) && m[2] == 0x42 && m[3] == 0x12 &&
         m[8] < 0x80 && m[8] == 0x80 - ((m[4] + m[5] + m[6] + m[7]) & 0x7F);
}

}  // namespace

bool IsResetMessage(const uint8_t* m, size_t n) {
  if (n < 2 || (m[1] != kSysexDevice && m[1] != kAllDevices)) return false;
  // General MIDI System On and its second level, whatever bytes follow.
  if (n >= 4 && m[0] == 0x7E && m[2] == 0x09 && (m[3] == 0x01 || m[3] == 0x03)) return true;
  if (IsGsDataSet(m, n) && m[4] == 0x40 && m[5] == 0x00 && m[6] == 0x7F && (m[7] == 0x00 || m[7] == 0x7F)) return true;
  // XG System On and All Parameter Reset: seven bytes exactly.
  return n == 7 && m[0] == 0x43 && m[2] == 0x4C && m[3] == 0x00 && m[4] == 0x00 && (m[5] == 0x7E || m[5] == 0x7F) &&
         m[6] == 0x00;
}

std::optional<RhythmPart> GsRhythmPart(const uint8_t* m, size_t n) {
  // F0 41 dev 42 12 40 1p 15 vv sum F7: part p (0 is the tenth channel, then 1 to 9, then 11 to 16); vv 0 is
  // an instrument part, 1 and 2 drum sets.
  if (!IsGsDataSet(m, n) || m[4] != 0x40 || (m[5] & 0xF0) != 0x10 || m[6] != 0x15 || m[7] > 2) return std::nullopt;
  const int part = m[5] & 0x0F;
  return RhythmPart{part == 0 ? kDrumChannel : part <= 9 ? part - 1 : part, m[7] != 0};
}

std::array<uint8_t, kRhythmPartLength> RhythmPartMessage(int channel, bool drums) {
  const uint8_t part = static_cast<uint8_t>(0x10 | (channel == kDrumChannel ? 0 : channel < kDrumChannel ? channel + 1 : channel));
  const uint8_t data = drums ? 1 : 0;
  const uint8_t sum = static_cast<uint8_t>((0x80 - ((0x40 + part + 0x15 + data) & 0x7F)) & 0x7F);
  return {0x41, 0x10, 0x42, 0x12, 0x40, part, 0x15, data, sum};
}

// --- the sequence ---

namespace {

// What the bank selects, program changes and rhythm-part messages leave on a channel: whether it plays
// drums, its bank, the value of controller 0 (which a drum channel keeps without taking it as its bank),
// its program and the bank the program came from.
struct Instruments {
  bool drums;
  uint8_t bank, bankSelect, program, programBank;
  uint64_t Key() const {
    return uint64_t{drums} << 32 | uint64_t{bank} << 24 | uint64_t{bankSelect} << 16 | uint64_t{program} << 8 | programBank;
  }
};

Instruments InstrumentsOf(const MidiChannelState& ch) {
  return {ch.drums, ch.bank, ch.controllers[kBankMsb], ch.program, ch.programBank};
}

// A step towards them: a bank select, a program change, or a rhythm-part message (1 drums, 0 instruments).
struct InstrumentStep {
  enum Kind : uint8_t { BankSelect, Program, RhythmPart } kind;
  uint8_t value;
};

Instruments Take(Instruments at, InstrumentStep step) {
  switch (step.kind) {
    case InstrumentStep::BankSelect:
      at.bankSelect = step.value;
      if (!at.drums) at.bank = step.value;
      break;
    case InstrumentStep::Program:
      at.program = step.value;
      at.programBank = at.drums ? kDrumBank : at.bank;
      break;
    case InstrumentStep::RhythmPart:
      at.drums = step.value != 0;
      at.program = 0;
      at.programBank = at.drums ? kDrumBank : at.bank;
      break;
  }
  return at;
}

// The fewest events that take a channel's instruments from `from` to `to`. Each state is reached with
// the values `to` holds, so the search is over a few hundred states at most; where the messages the piece
// was sequenced with are missing, nothing.
std::vector<Event> InstrumentEvents(const MidiSequence& sequence, int channel, const MidiChannelState& fromChannel,
                                    const MidiChannelState& toChannel, uint32_t tick) {
  const Instruments from = InstrumentsOf(fromChannel), to = InstrumentsOf(toChannel);
  std::vector<Event> out;
  if (from.Key() == to.Key() ||
      sequence.sysex.size() < sequence.rhythmParts + size_t{2} * kMidiChannels * kRhythmPartLength) {
    return out;
  }
  std::vector<InstrumentStep> steps = {{InstrumentStep::RhythmPart, 0}, {InstrumentStep::RhythmPart, 1},
                                       {InstrumentStep::Program, to.program}};
  for (const uint8_t bank : {to.bankSelect, to.bank, to.programBank}) {
    if (bank < kDrumBank) steps.push_back({InstrumentStep::BankSelect, bank});
  }
  struct Reached {
    uint64_t before;
    InstrumentStep step;
  };
  std::map<uint64_t, Reached> reached = {{from.Key(), {from.Key(), {}}}};
  std::vector<Instruments> frontier = {from};
  bool found = false;
  while (!frontier.empty() && !found) {
    std::vector<Instruments> next;
    for (const Instruments& at : frontier) {
      for (const InstrumentStep& step : steps) {
        const Instruments after = Take(at, step);
        if (!reached.emplace(after.Key(), Reached{at.Key(), step}).second) continue;
        next.push_back(after);
        found |= after.Key() == to.Key();
      }
    }
    frontier = std::move(next);
  }
  if (!found) return out;
  for (uint64_t key = to.Key(); key != from.Key(); key = reached[key].before) {
    const InstrumentStep step = reached[key].step;
    switch (step.kind) {
      case InstrumentStep::BankSelect:
        out.push_back(ControllerEvent(tick, channel, kBankMsb, step.value));
        break;
      case InstrumentStep::Program:
        out.push_back(Event{tick, static_cast<uint8_t>(0xC0 | channel), step.value, 0, 0, 0});
        break;
      case InstrumentStep::RhythmPart:
        out.push_back(Event{tick, 0xF0, 0, 0,
                            static_cast<uint32_t>(sequence.rhythmParts + (channel * 2 + step.value) * kRhythmPartLength),
                            static_cast<uint32_t>(kRhythmPartLength)});
        break;
    }
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// The notes that sound on a channel as the synthesizer holds them: the keys held down, and the keys the
// sustain pedal holds after their note-off (until it is let up, the controllers' reset or all sound off);
// all notes off lets the keys held down go, to the pedal where it is down. Of each key, the velocity and
// the place of its last note-on.
struct HeldNotes {
  std::bitset<128> down, pedal;
  std::array<uint8_t, 128> velocity{};
  std::array<size_t, 128> place{};

  // A channel message at `at`, on a channel whose controllers stand at `controllers` before it.
  void Follow(const Event& e, size_t at, const uint8_t* controllers) {
    const bool pedalDown = controllers[kSustain] >= 64;
    const uint8_t key = e.first;
    switch (e.status & 0xF0) {
      case 0x90:
        if (e.second > 0) {
          down.set(key);
          pedal.reset(key);
          velocity[key] = e.second;
          place[key] = at;
          return;
        }
        [[fallthrough]];
      case 0x80:
        if (down.test(key)) {
          down.reset(key);
          if (pedalDown) pedal.set(key);
        }
        return;
      case 0xB0:
        if (e.first == kSustain && e.second < 64) pedal.reset();
        if (e.first == kResetControllers) pedal.reset();
        if (e.first == kAllSoundOff) down.reset(), pedal.reset();
        if (e.first == kAllNotesOff) {
          if (pedalDown) pedal |= down;
          down.reset();
        }
        return;
      default:
        return;
    }
  }
};

// The notes of a pass's set-up on one channel, sent with `send` after the rest of it (ChannelStateAt):
// with `strike`, the notes `held` there struck again, and the keys the channel remembers made as `target`
// has them, from those of `replay` (where the set-up has brought the channel). Legato is off while the
// notes are struck, so that each plays as a note of its own.
template <typename Send>
void StrikeHeldNotes(int channel, const HeldNotes& held, bool strike, const MidiChannelState& target,
                     const MidiChannels& replay, uint32_t at, Send send) {
  const std::vector<uint8_t>& keys = target.lastNotes;
  std::vector<uint8_t> struck;
  if (strike) {
    for (int key = 0; key < 128; ++key) {
      if (held.down.test(key) || held.pedal.test(key)) struck.push_back(static_cast<uint8_t>(key));
    }
    std::sort(struck.begin(), struck.end(), [&](uint8_t a, uint8_t b) { return held.place[a] < held.place[b]; });
  }
  if (struck.empty() && keys.empty()) return;
  auto note = [&](uint8_t key, uint8_t velocity) {
    send(Event{at, static_cast<uint8_t>((velocity > 0 ? 0x90 : 0x80) | channel), key, velocity, 0, 0});
  };
  const uint8_t legato = target.controllers[kLegato];
  // Out of legato only the last of the remembered keys can be made (legato turns on after the rest of
  // them); in legato every one, in order.
  const size_t firstKey = legato >= 64 || keys.empty() ? 0 : keys.size() - 1;
  auto remembered = [&](uint8_t key) { return std::find(keys.begin() + firstKey, keys.end(), key) != keys.end(); };
  if (legato >= 64) send(ControllerEvent(at, channel, kLegato, 0));
  // Those the pedal holds first (their note-off goes to it; one struck again under it sounds on beside the
  // new note), then those held down; the remembered keys last, in their order.
  for (const uint8_t key : struck) {
    if (held.pedal.test(key)) {
      note(key, held.velocity[key]);
      note(key, 0);
    }
  }
  for (const uint8_t key : struck) {
    if (held.down.test(key) && !remembered(key)) note(key, held.velocity[key]);
  }
  if (keys.empty()) {
    // Struck, they are remembered: a key that sounds nothing at velocity 1, struck and let go, empties them.
    int free = 127;
    while (free >= 0 && (held.down.test(free) || held.pedal.test(free))) --free;
    if (!replay[channel].lastNotes.empty() && free >= 0) {
      note(static_cast<uint8_t>(free), 1);
      note(static_cast<uint8_t>(free), 0);
    }
  } else {
    // One that no note holds down plays no part, at velocity 1.
    std::bitset<128> done;
    for (size_t n = firstKey; n < keys.size(); ++n) {
      const uint8_t key = keys[n];
      if (n == 1 && firstKey == 0) send(ControllerEvent(at, channel, kLegato, 127));
      note(key, strike && held.down.test(key) && !done.test(key) ? held.velocity[key] : 1);
      done.set(key);
    }
  }
  if (legato >= 64 && replay[channel].controllers[kLegato] != legato) send(ControllerEvent(at, channel, kLegato, legato));
}

}  // namespace

MidiSequence::PassStart ChannelStateAt(const MidiSequence& sequence, int64_t tick) {
  MidiSequence::PassStart start;
  start.tick = tick;
  const std::vector<Event>& events = sequence.events;
  start.first = static_cast<size_t>(
      std::lower_bound(events.begin(), events.end(), tick, [](const Event& e, int64_t t) { return e.tick < t; }) -
      events.begin());
  MidiChannels channels;
  // The last place of each kind of event (a controller, the bend ...), by channel. The bank selects, the
  // program changes and the rhythm-part messages are made anew at the end (InstrumentEvents).
  constexpr int kBendSlot = 128, kPressureSlot = 129, kSlots = 130;
  std::vector<size_t> last(static_cast<size_t>(kMidiChannels) * kSlots, SIZE_MAX);
  // Each parameter's last data entry: its place, the selection it was made under, the data entry's low
  // byte it took and the tuning bank then (which a tuning program is taken from).
  struct Entry {
    size_t place;
    MidiSelection selection;
    uint8_t lowByte;
    std::optional<uint16_t> tuningBank;
  };
  std::map<int, Entry> entries[kMidiChannels];
  std::map<std::string_view, size_t> sysex;  // bytes -> last place
  size_t lastReset = SIZE_MAX;
  std::array<HeldNotes, kMidiChannels> held;
  for (size_t i = 0; i < start.first; ++i) {
    const Event& e = events[i];
    if (e.status == 0xFF) {
      start.tempo = e.value;
      continue;
    }
    if (e.status == 0xF0) {
      if (e.first) {
        // What a reset puts back needs nothing from before it.
        lastReset = i;
        std::fill(last.begin(), last.end(), SIZE_MAX);
        for (auto& channelEntries : entries) channelEntries.clear();
        held.fill(HeldNotes{});
      } else if (!GsRhythmPart(sequence.sysex.data() + e.value, e.length)) {
        sysex[std::string_view(reinterpret_cast<const char*>(sequence.sysex.data() + e.value), e.length)] = i;
      }
      channels.Apply(sequence, e);
      continue;
    }
    const int channel = e.status & 0x0F;
    size_t* slots = &last[static_cast<size_t>(channel) * kSlots];
    const MidiChannelState& ch = channels[channel];
    held[channel].Follow(e, i, ch.controllers);
    switch (e.status & 0xF0) {
      case 0xD0:
        slots[kPressureSlot] = i;
        break;
      case 0xE0:
        slots[kBendSlot] = i;
        break;
      case 0xB0:
        if (e.first >= kNrpnLsb && e.first <= kRpnMsb) break;  // the selection goes out where it is needed
        if (e.first == kBankMsb) break;
        if (e.first == kDataEntry) {
          if (const std::optional<int> target = channels.EntryTarget(channel)) {
            entries[channel][*target] = Entry{i, ch.selection, ch.controllers[kDataEntryLsb], TuningBank(ch)};
          }
        }
        // The portamento control goes out at the end, where no note uses it up.
        if (e.first != kPortamentoControl) slots[e.first] = i;
        break;
      default:
        break;  // the notes, and key pressure
    }
    channels.Apply(sequence, e);
  }

  // The places kept, in order, and how each goes out.
  enum class Out { Plain, Entry };
  struct Kept {
    size_t place;
    Out how;
    const Entry* entry;
    bool operator<(const Kept& o) const { return place < o.place; }
  };
  std::vector<Kept> kept;
  for (int channel = 0; channel < kMidiChannels; ++channel) {
    const size_t* slots = &last[static_cast<size_t>(channel) * kSlots];
    // The last data entry of all goes out once: as the entry it is, when it set a parameter.
    bool lastEntryKept = false;
    for (const auto& [target, entry] : entries[channel]) {
      kept.push_back({entry.place, Out::Entry, &entry});
      lastEntryKept |= entry.place == slots[kDataEntry];
    }
    for (int slot = 0; slot < kSlots; ++slot) {
      if (slots[slot] == SIZE_MAX || (slot == kDataEntry && lastEntryKept)) continue;
      kept.push_back({slots[slot], Out::Plain, nullptr});
    }
  }
  {
    std::vector<size_t> places;
    for (const auto& [bytes, i] : sysex) places.push_back(i);
    std::sort(places.begin(), places.end());
    const size_t from = places.size() > kMaxCollapsedSysex ? places.size() - kMaxCollapsedSysex : 0;
    for (size_t k = from; k < places.size(); ++k) kept.push_back({places[k], Out::Plain, nullptr});
  }
  if (lastReset != SIZE_MAX) kept.push_back({lastReset, Out::Plain, nullptr});
  std::sort(kept.begin(), kept.end());

  // The set-up, followed on channels of its own from the reset a pass starts with.
  const uint32_t at = static_cast<uint32_t>(tick);
  MidiChannels replay;
  auto send = [&](Event e) {
    e.tick = at;
    start.setup.push_back(e);
    replay.Apply(sequence, e);
  };
  auto select = [&](int channel, const MidiSelection& selection) {
    for (const Event& e : replay.SelectionEvents(channel, selection, at)) send(e);
  };
  for (const Kept& k : kept) {
    const Event& e = events[k.place];
    const int channel = e.status & 0x0F;
    if (k.how == Out::Entry) {
      // A tuning program is taken from the tuning bank in force: the one it was selected under goes first.
      if (k.entry->selection.Target() == kTuningProgramRpn && k.entry->tuningBank &&
          TuningBank(replay[channel]) != k.entry->tuningBank) {
        MidiSelection bank = replay[channel].selection;
        bank.rpnMsb = 0;
        bank.rpnLsb = kTuningBankRpn;
        bank.nrpn = false;
        select(channel, bank);
        const uint8_t lowByte = static_cast<uint8_t>(*k.entry->tuningBank & 0x7F);
        if (replay[channel].controllers[kDataEntryLsb] != lowByte) send(ControllerEvent(at, channel, kDataEntryLsb, lowByte));
        send(ControllerEvent(at, channel, kDataEntry, static_cast<uint8_t>(*k.entry->tuningBank >> 7)));
      }
      select(channel, k.entry->selection);
      if (replay[channel].controllers[kDataEntryLsb] != k.entry->lowByte) {
        send(ControllerEvent(at, channel, kDataEntryLsb, k.entry->lowByte));
      }
    } else if ((e.status & 0xF0) == 0xB0 && e.first == kDataEntry && replay.EntryTarget(channel)) {
      select(channel, MidiSelection{});  // a data entry that set nothing: its value alone
    }
    send(e);
  }
  // The instruments, and the selection in force for the data entries still to come.
  for (int channel = 0; channel < kMidiChannels; ++channel) {
    for (const Event& e : InstrumentEvents(sequence, channel, replay[channel], channels[channel], at)) send(e);
    select(channel, channels[channel].selection);
  }
  // The notes, on the channels that play instruments (a pass that starts at the piece's end lets them go
  // at once), and the portamento control that no note has used since it was set.
  for (int channel = 0; channel < kMidiChannels; ++channel) {
    const bool strike = !channels[channel].drums && tick < sequence.length;
    StrikeHeldNotes(channel, held[channel], strike, channels[channel], replay, at, send);
    const uint8_t portamento = channels[channel].controllers[kPortamentoControl];
    if (portamento <= 127) send(ControllerEvent(at, channel, kPortamentoControl, portamento));
  }
  return start;
}

double MicrosecondsBetween(const MidiSequence& sequence, size_t first, int64_t from, int64_t to, uint32_t tempo) {
  double microseconds = 0;
  int64_t tick = from;
  for (size_t i = first; i < sequence.events.size() && sequence.events[i].tick < to; ++i) {
    const Event& e = sequence.events[i];
    if (e.status != 0xFF) continue;
    microseconds += static_cast<double>(e.tick - tick) * tempo / sequence.division;
    tick = e.tick;
    tempo = e.value;
  }
  return microseconds + static_cast<double>(to - tick) * tempo / sequence.division;
}

MidiSequenceRef SequenceMidiFile(const std::vector<uint8_t>& file, int64_t length) {
  const int division = ReadMidiDivision(file.data(), file.size());
  if (division <= 0 || (division & 0x8000)) return nullptr;
  auto sequence = std::make_shared<MidiSequence>();
  sequence->division = division;
  sequence->length = length;
  std::vector<Event> events;
  ForEachMidiEvent(file.data(), file.size(), [&](int, const MidiEvent& event) {
    Event out{static_cast<uint32_t>(event.tick), event.status, 0, 0, 0, 0};
    if (event.status == 0xFF) {
      const auto tempo = MidiTempoOf(event);
      if (!tempo) return;
      out.value = *tempo;
    } else if (event.status == 0xF0) {
      const size_t bytes = SysexLength(event);
      // A message with a byte past 7 bits is damaged; the synthesizer would read such bytes as negative.
      if (bytes == 0 || bytes > INT32_MAX || std::any_of(event.data, event.data + bytes, [](uint8_t b) { return b >= 0x80; })) {
        return;
      }
      out.first = IsResetMessage(event.data, bytes) ? 1 : 0;
      out.value = static_cast<uint32_t>(sequence->sysex.size());
      out.length = static_cast<uint32_t>(bytes);
      sequence->sysex.insert(sequence->sysex.end(), event.data, event.data + bytes);
    } else if (event.status < 0xF0) {
      out.first = event.data[0] & 0x7F;
      out.second = event.length > 1 ? event.data[1] & 0x7F : 0;
      if ((out.status & 0xF0) == 0xB0 && out.first >= kFirstModeMessage) {
        out.first = kAllNotesOff;
        out.second = 0;
      }
    } else {
      return;
    }
    events.push_back(out);
  });
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
  sequence->events = std::move(events);
  // The rhythm-part messages a set-up may send.
  sequence->rhythmParts = static_cast<uint32_t>(sequence->sysex.size());
  for (int channel = 0; channel < kMidiChannels; ++channel) {
    for (const bool drums : {false, true}) {
      const auto message = RhythmPartMessage(channel, drums);
      sequence->sysex.insert(sequence->sysex.end(), message.begin(), message.end());
    }
  }
  // The loop: from the last mark, when there is one inside the piece.
  int64_t mark = 0;
  for (const Event& e : sequence->events) {
    if ((e.status & 0xF0) == 0xB0 && e.first == kLoopMarkController) mark = e.tick;
  }
  mark = std::min(mark, length);
  if (mark > 0) {
    sequence->loop = ChannelStateAt(*sequence, mark);
    const auto& all = sequence->events;
    const bool notes = std::any_of(all.begin() + static_cast<std::ptrdiff_t>(sequence->loop.first), all.end(),
                                   [](const Event& e) { return (e.status & 0xF0) == 0x90 && e.second > 0; });
    sequence->silentAfterFirstPass =
        !notes || MicrosecondsBetween(*sequence, sequence->loop.first, mark, length, sequence->loop.tempo) <
                      static_cast<double>(kMinPlayableMidiMicroseconds);
  }
  return sequence;
}

}  // namespace audio

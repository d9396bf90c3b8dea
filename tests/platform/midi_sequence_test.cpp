// The sequence of a MIDI piece and what its events leave on the channels, without a synthesizer: a pass
// that starts inside a piece sets its channels up, from the reset it starts with, as the events before it
// left them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/midi_sequence.h"
#include "platform/midi_file.h"
#include "sound/midi_bytes.h"

using namespace midi_test;
using audio::MidiChannels;
using audio::MidiSelection;
using audio::MidiSequence;

namespace {

audio::MidiSequenceRef Sequenced(const Bytes& file) {
  int64_t length = 0;
  const auto playable = PlayableMidiFile(file.data(), file.size(), &length);
  return playable ? audio::SequenceMidiFile(*playable, length) : nullptr;
}

MidiChannels PlayedThrough(const MidiSequence& sequence, size_t first) {
  MidiChannels channels;
  for (size_t i = 0; i < first; ++i) channels.Apply(sequence, sequence.events[i]);
  return channels;
}

MidiChannels AfterSetUp(const MidiSequence& sequence, const MidiSequence::PassStart& start) {
  MidiChannels channels;
  for (const MidiSequence::Event& e : start.setup) channels.Apply(sequence, e);
  return channels;
}

// What differs between two channel states, for a failure message.
std::string Differences(const MidiChannels& got, const MidiChannels& expected) {
  std::string out;
  for (int c = 0; c < audio::kMidiChannels; ++c) {
    const audio::MidiChannelState &a = got[c], &b = expected[c];
    auto note = [&](const std::string& what, int64_t x, int64_t y) {
      if (x != y) out += " channel " + std::to_string(c) + " " + what + ": " + std::to_string(x) + " not " + std::to_string(y) + ";";
    };
    for (int n = 0; n < 128; ++n) note("controller " + std::to_string(n), a.controllers[n], b.controllers[n]);
    note("program", a.program, b.program);
    note("bank", a.bank, b.bank);
    note("program's bank", a.programBank, b.programBank);
    note("drums", a.drums, b.drums);
    note("bend", a.bend, b.bend);
    note("pressure", a.pressure, b.pressure);
    note("bend range", a.bendRange, b.bendRange);
    note("parameters set", static_cast<int64_t>(a.parameters.size()), static_cast<int64_t>(b.parameters.size()));
    for (const auto& [target, data] : b.parameters) {
      note("parameter " + std::to_string(target), a.parameters.count(target) ? a.parameters.at(target) : -1, data);
    }
    note("NRPN selected", a.selection.nrpn, b.selection.nrpn);
    note("generator selected", a.selection.Selects(), b.selection.Selects());
    const auto last = [](const std::vector<uint8_t>& keys) { return keys.empty() ? -1 : keys.back(); };
    note("last key remembered", last(a.lastNotes), last(b.lastNotes));
  }
  return out;
}

// Every tick of a piece as a later start: the set-up leaves the channels as the events before it.
void ExpectEveryStartAsPlayedThrough(const Bytes& file) {
  const audio::MidiSequenceRef sequence = Sequenced(file);
  ASSERT_TRUE(sequence);
  for (int64_t tick = 1; tick < sequence->length; ++tick) {
    const MidiSequence::PassStart start = audio::ChannelStateAt(*sequence, tick);
    const MidiChannels expected = PlayedThrough(*sequence, start.first);
    const MidiChannels got = AfterSetUp(*sequence, start);
    ASSERT_TRUE(got == expected) << "a start at tick " << tick << ":" << Differences(got, expected);
  }
}

// Every later start of pieces whose events matter there (ChannelStatePieces).
TEST(MidiSequence, EveryLaterStartFindsTheChannelsAsThePiecePlayedThroughLeavesThem) {
  for (const NamedPiece& piece : ChannelStatePieces()) {
    SCOPED_TRACE(piece.name);
    ExpectEveryStartAsPlayedThrough(piece.file);
  }
}

// The notes held at a later start sound from it: the set-up strikes them again with their velocity in the
// order they were struck, after everything else, on the channels that play instruments; those the sustain
// pedal holds are let go again under it. The keys the channel remembers are made as the piece left them: a
// key that plays nothing at velocity 1 empties them, or stands for one no note holds down (beside the note
// the pedal holds, or on a drum channel); in legato (off while the notes are struck) every one of them, in
// order. The portamento control comes after the notes.
TEST(MidiSequence, TheNotesHeldAtALaterStartAreStruckAgainAfterTheSetUp) {
  using Notes = std::vector<std::vector<int>>;  // status, key or controller, velocity or value
  const struct {
    const char* name;
    std::vector<TimedEvent> events;
    Notes setUp;  // the note events of the set-up at tick 10 (and controllers 68 and 84), in order
  } cases[] = {
      {"a chord held, the last note struck let go",
       {{0, {0x90, 48, 90}}, {0, {0x90, 52, 80}}, {1, {0x90, 55, 70}}, {2, {0x90, 72, 100}}, {4, {0x80, 72, 0}}},
       {{0x90, 48, 90}, {0x90, 52, 80}, {0x90, 55, 70}, {0x90, 127, 1}, {0x80, 127, 0}}},
      {"a chord held, struck in another order", {{0, {0x91, 55, 70}}, {1, {0x91, 48, 90}}, {2, {0x91, 52, 80}}},
       {{0x91, 55, 70}, {0x91, 48, 90}, {0x91, 52, 80}}},
      {"the pedal holds one, another is held down",
       {{0, Cc(2, 64, 127)}, {1, {0x92, 50, 100}}, {2, {0x82, 50, 0}}, {3, {0x92, 53, 60}}},
       {{0x92, 50, 100}, {0x82, 50, 0}, {0x92, 53, 60}}},
      {"the pedal let up, all notes off, all sound off, a reset",
       {{0, Cc(2, 64, 127)}, {1, {0x92, 50, 100}}, {2, {0x82, 50, 0}}, {3, Cc(2, 64, 0)}, {4, {0x93, 51, 100}},
        {4, Cc(3, 123, 0)}, {4, {0x94, 52, 100}}, {4, {0x94, 53, 100}}, {5, Cc(4, 120, 0)}, {5, {0x95, 54, 100}},
        {6, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}},
       {}},
      {"all notes off under the pedal: it holds them, and its key is remembered",
       {{0, Cc(6, 64, 127)}, {1, {0x96, 50, 100}}, {2, Cc(6, 123, 0)}},
       {{0x96, 50, 100}, {0x86, 50, 0}, {0x96, 50, 1}}},
      {"all notes off: the key stays remembered", {{1, {0x97, 50, 100}}, {2, Cc(7, 123, 0)}}, {{0x97, 50, 1}}},
      {"a drum note: not struck again, but remembered", {{1, {0x99, 38, 100}}, {2, {0x99, 42, 100}}, {3, {0x89, 38, 0}}},
       {{0x99, 42, 1}}},
      {"in legato, the keys held in order and one let go",
       {{0, Cc(3, 68, 100)}, {1, {0x93, 40, 90}}, {2, {0x93, 44, 80}}, {3, {0x93, 47, 70}}, {4, {0x83, 44, 0}}},
       {{0xB3, 68, 100}, {0xB3, 68, 0}, {0x93, 40, 90}, {0xB3, 68, 127}, {0x93, 47, 70}, {0xB3, 68, 100}}},
      {"legato turned off by the controllers' reset: the last key remembered",
       {{0, Cc(4, 68, 127)}, {1, {0x94, 40, 90}}, {2, {0x94, 45, 80}}, {3, Cc(4, 121, 0)}},
       {{0xB4, 68, 127}, {0x94, 40, 90}, {0x94, 45, 80}}},
      {"a portamento control after the notes",
       {{0, Cc(5, 84, 30)}, {1, {0x95, 40, 90}}, {2, Cc(5, 84, 33)}}, {{0x95, 40, 90}, {0xB5, 84, 33}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TimedEvent> events = c.events;
    AddNote(events, 20);
    const audio::MidiSequenceRef sequence = Sequenced(PieceOf(events, 40));
    ASSERT_TRUE(sequence);
    const MidiSequence::PassStart start = audio::ChannelStateAt(*sequence, 10);
    Notes got;
    for (const MidiSequence::Event& e : start.setup) {
      const int kind = e.status & 0xF0;
      if (kind == 0x80 || kind == 0x90 || (kind == 0xB0 && (e.first == 68 || e.first == 84))) {
        got.push_back({e.status, e.first, e.second});
      }
    }
    EXPECT_EQ(got, c.setUp);
    const MidiChannels expected = PlayedThrough(*sequence, start.first), setUp = AfterSetUp(*sequence, start);
    EXPECT_TRUE(setUp == expected) << Differences(setUp, expected);
  }
  // A pass that starts at the piece's end strikes nothing (it is let go at once): the key held is only
  // remembered.
  const audio::MidiSequenceRef held = Sequenced(PieceOf({{0, {0x90, 48, 90}}}, 40));
  ASSERT_TRUE(held);
  Notes got;
  for (const MidiSequence::Event& e : audio::ChannelStateAt(*held, held->length).setup) {
    got.push_back({e.status, e.first, e.second});
  }
  EXPECT_EQ(got, (Notes{{0x90, 48, 1}}));
}

// The events that select a parameter make every selection from every other, in the fewest bytes they can.
TEST(MidiSequence, SelectionEventsMakeEverySelectionFromAnyOther) {
  // The selections that up to three of these events make from the start.
  const Bytes alphabet[] = {Cc(0, 99, 120), Cc(0, 99, 5),  Cc(0, 98, 0),   Cc(0, 98, 3),   Cc(0, 98, 60),
                            Cc(0, 98, 99),  Cc(0, 98, 100), Cc(0, 98, 102), Cc(0, 98, 110), Cc(0, 100, 0),
                            Cc(0, 100, 1),  Cc(0, 101, 0),  Cc(0, 101, 127), Cc(0, 6, 64),  Cc(0, 121, 0)};
  std::vector<MidiChannels> states(1);
  auto add = [&](const MidiChannels& s) {
    for (const MidiChannels& known : states) {
      if (known[0].selection == s[0].selection && known[0].controllers[6] == s[0].controllers[6]) return;
    }
    states.push_back(s);
  };
  for (size_t made = 0, from = 0; made < 3; ++made) {
    const size_t to = states.size();
    for (size_t i = from; i < to; ++i) {
      for (const Bytes& e : alphabet) {
        MidiChannels next = states[i];
        next.Apply(e[0], e[1], e[2]);
        add(next);
      }
    }
    from = to;
  }
  EXPECT_GT(states.size(), 100u);
  MidiSequence none;
  for (const MidiChannels& from : states) {
    for (const MidiChannels& to : states) {
      MidiChannels made = from;
      for (const MidiSequence::Event& e : from.SelectionEvents(0, to[0].selection, 0)) made.Apply(none, e);
      ASSERT_TRUE(made[0].selection == to[0].selection);
      // Only selection bytes (and, for what a generator's entry leaves, one entry that sets nothing).
      EXPECT_EQ(made[0].parameters, from[0].parameters);
      EXPECT_EQ(made[0].controllers[6], from[0].controllers[6]);
    }
  }
}

// A flood of generator low bytes would overflow the synthesizer's count of them into a generator far
// outside the channel. The sender keeps the count in range in every pass, also where the flood comes
// before the high byte that makes it count (a pass from the top goes on with the selection the pass
// before left), and acts the same as the events as written: no generator is set on the way, and a
// selection made afterwards sets its generator.
TEST(MidiSequence, TheSenderKeepsTheGeneratorCountInRangeInEveryPass) {
  std::vector<std::pair<uint8_t, uint8_t>> pass(215000, {98, 102});  // 10,000 each
  for (const auto& c : {std::pair<uint8_t, uint8_t>{98, 1}, {6, 64}, {99, 120}}) pass.push_back(c);
  MidiChannels sent, asWritten;
  int64_t most = 0;
  int restarts = 0;
  auto send = [&](uint8_t number, uint8_t value) {
    if (audio::RestartsNrpnCount(sent[0].selection, number, value)) {
      ++restarts;
      for (const auto& [n, v] : audio::kNrpnCountRestart) sent.Apply(0xB0, n, v);
    }
    sent.Apply(0xB0, number, value);
    asWritten.Apply(0xB0, number, value);
    most = std::max(most, sent[0].selection.nrpnSum);
  };
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    for (const auto& [n, v] : pass) send(n, v);
    EXPECT_TRUE(sent == asWritten) << Differences(sent, asWritten);
  }
  EXPECT_LE(most, audio::kMostNrpnCount);
  EXPECT_GT(restarts, 0);
  EXPECT_TRUE(sent[0].parameters.empty());
  for (const auto& [n, v] : {std::pair<uint8_t, uint8_t>{99, 120}, {98, 8}, {6, 90}}) send(n, v);
  EXPECT_TRUE(sent == asWritten) << Differences(sent, asWritten);
  EXPECT_EQ(sent[0].parameters.count(1008), 1u);
}

// Channel-mode messages reach the synthesizer as all notes off; nothing else of them.
TEST(MidiSequence, ChannelModeMessagesAreAllNotesOff) {
  const audio::MidiSequenceRef sequence =
      Sequenced(PieceOf({{0, Cc(0, 126, 4)}, {1, Cc(3, 127, 0)}, {2, Cc(5, 124, 0)}, {3, Cc(9, 125, 0)}, {4, {0x90, 60, 100}}}, 30));
  ASSERT_TRUE(sequence);
  int notesOff = 0;
  for (const MidiSequence::Event& e : sequence->events) {
    if ((e.status & 0xF0) != 0xB0) continue;
    EXPECT_EQ(e.first, 123);
    EXPECT_EQ(e.second, 0);
    ++notesOff;
  }
  EXPECT_EQ(notesOff, 4);
}

// A system-exclusive message with a byte past seven bits is damaged (the synthesizer would read such a
// byte as a negative number): it is left out, and the whole messages around it are kept.
TEST(MidiSequence, SystemExclusiveMessagesWithBytesPastSevenBitsAreLeftOut) {
  const audio::MidiSequenceRef sequence = Sequenced(PieceOf({{0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x81, 0xF7}},
                                                            {1, RhythmPart(10, true)},
                                                            {2, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x81, 0x10, 0xF7}},
                                                            {3, OctaveTuning(3, 70)},  // 64 + 70: past seven bits
                                                            {4, {0x90, 60, 100}}},
                                                           30));
  ASSERT_TRUE(sequence);
  std::vector<uint32_t> kept;
  for (const MidiSequence::Event& e : sequence->events) {
    if (e.status == 0xF0) kept.push_back(e.tick);
  }
  EXPECT_EQ(kept, (std::vector<uint32_t>{1}));
}

// GS "use for rhythm part": the part's channel and what it plays, for GS's own device and all devices.
TEST(MidiSequence, RhythmPartMessages) {
  struct Case {
    Bytes message;  // without F0 and F7
    std::optional<std::pair<int, bool>> part;
  };
  const Case cases[] = {
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x01, 0x10}, std::pair{10, true}},   // part 11: channel 11
      {{0x41, 0x7F, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x02, 0x0F}, std::pair{10, true}},   // all devices, set 2
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x10, 0x15, 0x00, 0x1B}, std::pair{9, false}},   // part 10 (0) to instruments
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x19}, std::pair{0, true}},    // part 1: channel 1
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x1F, 0x15, 0x01, 0x0B}, std::pair{15, true}},   // part 16
      {{0x41, 0x11, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x01, 0x10}, std::nullopt},          // another device
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x01, 0x11}, std::nullopt},          // a wrong sum
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x03, 0x0E}, std::nullopt},          // no such set
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x16, 0x01, 0x0F}, std::nullopt},          // another parameter
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x01}, std::nullopt},                // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.message));
    const auto part = audio::GsRhythmPart(c.message.data(), c.message.size());
    ASSERT_EQ(part.has_value(), c.part.has_value());
    if (part) {
      EXPECT_EQ(std::pair(part->channel, part->drums), *c.part);
    }
  }
}

// The messages that reset the channels: General MIDI, GS and XG resets for the device the synthesizer
// answers as and for all devices, in the forms it takes; for any other device, or in a form it refuses (a
// GS message with a wrong sum or of another length, an XG message of another length), none.
TEST(MidiSequence, ResetMessagesAreThoseTheSynthesizerTakes) {
  struct Case {
    Bytes message;  // without F0 and F7
    bool reset;
  };
  const Case cases[] = {
      {{0x7E, 0x7F, 0x09, 0x01}, true},                                // GM System On, all devices
      {{0x7E, 0x10, 0x09, 0x03}, true},                                // GM2 System On
      {{0x7E, 0x7F, 0x09, 0x02}, false},                               // GM System Off
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}, true},  // GS reset
      {{0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42}, true},  // GS mode 7F, all devices
      {{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}, true},              // XG System On
      {{0x43, 0x7F, 0x4C, 0x00, 0x00, 0x7F, 0x00}, true},              // XG All Parameter Reset, all devices
      {{0x7E, 0x05, 0x09, 0x01}, false},
      {{0x7E, 0x11, 0x09, 0x03}, false},
      {{0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}, false},
      {{0x41, 0x1F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42}, false},
      {{0x43, 0x11, 0x4C, 0x00, 0x00, 0x7E, 0x00}, false},
      {{0x43, 0x1F, 0x4C, 0x00, 0x00, 0x7F, 0x00}, false},
      {{0x43, 0x05, 0x4C, 0x00, 0x00, 0x7E, 0x00}, false},
      {{0x7E}, false},
      {{0x7E, 0x7F, 0x09, 0x01, 0x00, 0x00}, true},                    // GM System On, bytes after it
      {{0x7E, 0x7F, 0x09}, false},
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x40}, false},  // GS reset, a wrong sum
      {{0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x41}, false},
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00}, false},        // no sum
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x00, 0x41}, false},  // two data bytes
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0x00}, false},  // a byte after the sum
      {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x01, 0x40}, false},  // GS mode 01
      {{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x00}, false},        // XG System On, a byte more
      {{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E}, false},
      {{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7F, 0x01}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(audio::IsResetMessage(c.message.data(), c.message.size()), c.reset) << ::testing::PrintToString(c.message);
  }
}

// A data entry for a generator that moves where a sample is read (its start, end and loop offsets, fine
// and coarse) sets nothing; one for any other generator sets it.
// A data entry sets a generator within the range the SoundFont standard gives it, with the low byte
// controller 38 holds (14 bits, 8,192 for none, in the synthesizer's unit of the generator); those without
// a range, and those that move where a sample is read, it does not set. The data entry keeps its value.
TEST(MidiSequence, GeneratorsAreSetWithinTheirRangesOrNotAtAll) {
  const std::set<int> leftOut = {0, 1, 2, 3, 4, 12, 14, 18, 19, 20, 41, 42, 43, 44, 45, 46, 49, 50, 53, 54, 55, 57, 58, 59, 60, 61, 62};
  for (uint8_t generator = 0; generator < 63; ++generator) {
    MidiChannels channels;
    for (const Bytes& e : {Cc(0, 99, 120), Cc(0, 98, generator), Cc(0, 6, 64)}) channels.Apply(e[0], e[1], e[2]);
    EXPECT_EQ(channels[0].parameters.count(1000 + generator), leftOut.count(generator) ? 0u : 1u) << int(generator);
    EXPECT_EQ(channels[0].controllers[6], 64);
  }
  const struct {
    uint8_t generator, high, low;
    uint16_t set;
  } cases[] = {
      {51, 96, 31, 8192 + 120},  // the coarse tune, +4,127 semitones: +120
      {51, 66, 54, 8192 + 120},  // +310
      {51, 0, 0, 8192 - 120},
      {51, 64, 120, 8192 + 120},  // at the end of its range
      {51, 63, 9, 8192 - 119},
      {52, 127, 127, 8192 + 99},  // the fine tune, in cents
      {52, 63, 28, 8192 - 100 + 1},
      {7, 127, 127, 8192 + 6000},  // the modulation envelope to pitch: 12,000 cents in units of 2
      {7, 0, 0, 8192 - 6000},
      {8, 0, 0, 8192 - 6000},      // the filter's cutoff, by its range's width either way
      {22, 127, 127, 8192 + 1125},  // an LFO's frequency, 4,500 cents in units of 4
      {22, 0, 0, 8192 - 4000},
      {38, 127, 127, 8192 + 4000},  // the volume envelope's release, up to 8,000 time cents
      {38, 0, 0, 8192 - 6000},
      {17, 127, 127, 8192 + 500},  // pan
      {48, 0, 0, 8192},            // the attenuation, from 0 on
      {48, 80, 0, 8192 + 1440},
      {56, 127, 127, 8192 + 1200},  // the scale tuning
      {17, 66, 1, 8192 + 257},      // within the range: as given
  };
  for (const auto& c : cases) {
    MidiChannels channels;
    for (const Bytes& e : {Cc(0, 99, 120), Cc(0, 98, c.generator), Cc(0, 38, c.low), Cc(0, 6, c.high)}) channels.Apply(e[0], e[1], e[2]);
    EXPECT_EQ(channels[0].parameters.at(1000 + c.generator), c.set) << int(c.generator) << " at " << int(c.high) << "/" << int(c.low);
    EXPECT_EQ(channels[0].controllers[6], c.high);
    EXPECT_EQ(channels[0].controllers[38], c.low);
  }
}

// A reset message leaves the channels as a piece starts on them.
TEST(MidiSequence, AResetMessageLeavesTheChannelsAsAtTheStart) {
  const Bytes resets[] = {{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                          {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
                          {0xF0, 0x0A, 0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7},
                          {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
                          {0xF0, 0x08, 0x43, 0x7F, 0x4C, 0x00, 0x00, 0x7F, 0x00, 0xF7}};
  for (const Bytes& reset : resets) {
    std::vector<TimedEvent> events;
    for (uint8_t n = 0; n < 120; ++n) events.push_back({1, Cc(n % 16, n, static_cast<uint8_t>(n * 3 % 128))});
    events.push_back({2, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x01, 0x10, 0xF7}});
    for (uint8_t c = 0; c < 16; ++c) events.push_back({3, {static_cast<uint8_t>(0xC0 | c), 9}});
    events.push_back({4, {0xE3, 1, 2}});
    events.push_back({5, reset});
    AddNote(events, 10);
    const audio::MidiSequenceRef sequence = Sequenced(PieceOf(events, 20));
    ASSERT_TRUE(sequence);
    const MidiChannels after = PlayedThrough(*sequence, sequence->events.size());
    EXPECT_TRUE(after == MidiChannels()) << Differences(after, MidiChannels());
  }
}

}  // namespace

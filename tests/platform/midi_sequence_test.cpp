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
// answers as and for all devices; for any other device, none (the synthesizer ignores them).
TEST(MidiSequence, ResetMessagesAreThoseForTheSynthesizersDevice) {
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

// The sender's model of the library's channels: what the events the sequencer sends go through on their way
// to the synthesizer (the count of a generator's low bytes kept in range, the generators a piece may not
// set left out and the others kept within their ranges, the tunings and the notes each channel may
// remember followed), and the reset of the piece's channels, which is ours and never the synthesizer's
// own. MidiSelection and MidiChannels (midi_sequence.h) follow the same channels in the sequence.
#include "platform/audio/midi_synth_state.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>

namespace audio::synth {

// Sends a controller of one of the piece's channels, keeping the synthesizer's count of a generator's low
// bytes in range whatever the channel went through before (audio::RestartsNrpnCount).
void ControllerLocked(SynthState& s, int channel, uint8_t number, uint8_t value) {
  audio::MidiSelection& selection = s.selections[channel];
  if (audio::RestartsNrpnCount(selection, number, value)) {
    for (const auto& [n, v] : audio::kNrpnCountRestart) {
      s.api.synthCc(s.synth, channel, n, v);
      selection.Follow(n, v);
    }
  }
  s.api.synthCc(s.synth, channel, number, value);
  selection.Follow(number, value);
}

namespace {

// The tunings a piece left: every tuning that tuning messages defined in the synthesizer's tables made
// equal temperament again, note by note, which is what the synthesizer makes of a tuning selected that it
// does not have. They are known from the messages sent: the library's own walk through its tables keeps a
// block for every thread that walks it, which is never given back.
void ForgetTuningsLocked(SynthState& s) {
  const FluidApi& api = s.api;
  static const auto kKeys = [] {
    std::array<int, 128> keys{};
    for (int key = 0; key < 128; ++key) keys[static_cast<size_t>(key)] = key;
    return keys;
  }();
  static const auto kEqual = [] {
    std::array<double, 128> cents{};
    for (int key = 0; key < 128; ++key) cents[static_cast<size_t>(key)] = key * 100.0;
    return cents;
  }();
  for (size_t tuning = 0; tuning < s.tuningsDefined.size(); ++tuning) {
    if (!s.tuningsDefined[tuning]) continue;
    api.synthTuneNotes(s.synth, static_cast<int>(tuning / 128), static_cast<int>(tuning % 128), 128, kKeys.data(),
                       kEqual.data(), 0);
  }
  s.tuningsDefined.reset();
}

constexpr int kLegato = 68;

bool InLegatoLocked(const SynthState& s, int channel) {
  int value = 0;
  return s.api.synthGetCc(s.synth, channel, kLegato, &value) == kFluidOk && value >= 64;
}

}  // namespace

// The keys that the piece's channels may remember as their last note, in all.
int RememberedKeysLocked(const SynthState& s) {
  int keys = 0;
  for (const std::bitset<128>& channel : s.remembered) keys += static_cast<int>(channel.count());
  return keys;
}

// Makes a channel forget its notes: out of legato, which keeps only the last of them, a note-off of every
// key that may be that one. Legato is put back as it was.
void ForgetNotesLocked(SynthState& s, int channel) {
  std::bitset<128>& keys = s.remembered[channel];
  if (keys.none()) return;
  int legato = 0;
  s.api.synthGetCc(s.synth, channel, kLegato, &legato);
  if (legato >= 64) s.api.synthCc(s.synth, channel, kLegato, 0);
  for (size_t key = 0; key < keys.size(); ++key) {
    if (keys.test(key)) s.api.synthNoteOff(s.synth, channel, static_cast<int>(key));
  }
  keys.reset();
  if (legato >= 64) s.api.synthCc(s.synth, channel, kLegato, legato);
}

// The piece's channels as a piece finds them at its start and as a fresh synthesizer has them, which the
// reset messages also leave: every note let go and none remembered for the next one to glide from, every
// controller at its initial value (the controllers' reset centres the bend and takes the pressure away),
// the tenth channel drums and the others instruments, each on its first bank (the drum bank on the tenth,
// whatever the channel played before) and its first program, the initial bend range, no tuning and the
// first tuning bank (MidiChannels::Reset follows it). Direct calls on instruments the synthesizer holds:
// nothing is read. Only the calls that change something are made: each goes over every voice.
void ResetChannelsLocked(SynthState& s) {
  const FluidApi& api = s.api;
  for (int channel = 0; channel < kPieceChannels; ++channel) {
    api.synthAllNotesOff(s.synth, channel);
    ControllerLocked(s, channel, 121, 0);
    ForgetNotesLocked(s, channel);
    if (s.tuned[channel]) {
      // The tuning bank back to 0 (a data entry for that parameter), the tuning off, no parameter selected.
      for (const auto& [number, value] : {std::pair<uint8_t, uint8_t>{101, 0}, {100, 4}, {6, 0}}) {
        ControllerLocked(s, channel, number, value);
      }
      api.synthDeactivateTuning(s.synth, channel, 0);
      ControllerLocked(s, channel, 101, 127);
      ControllerLocked(s, channel, 100, 127);
      s.tuned[channel] = false;
    }
    s.activeTuning[channel] = 0;
    s.tuningBank[channel] = 0;
    // The controllers the reset leaves alone (bank, volume, pan, effects ...) and the values the channel
    // messages left behind, where they differ. One whose initial value is none a message can set (the
    // synthesizer keeps a note past 127 for the portamento control) is left to the reset.
    for (int number = 0; number <= 123; ++number) {
      const int initial = s.initialControllers[number];
      int value = 0;
      if (initial <= 127 && api.synthGetCc(s.synth, channel, number, &value) == kFluidOk && value != initial) {
        ControllerLocked(s, channel, static_cast<uint8_t>(number), static_cast<uint8_t>(initial));
      }
    }
    // The bank is set directly: a bank select does nothing on a drum channel, and the tenth channel's is
    // the drum bank, which no bank select can give.
    api.synthSetChannelType(s.synth, channel, channel == 9 ? kDrumChannel : kMelodicChannel);
    api.synthBankSelect(s.synth, channel, channel == 9 ? audio::kDrumBank : 0);
    api.synthProgramChange(s.synth, channel, 0);
    int range = 0;
    if (api.synthGetPitchWheelSens(s.synth, channel, &range) != kFluidOk || range != s.initialBendRange) {
      api.synthPitchWheelSens(s.synth, channel, s.initialBendRange);
    }
  }
  if (s.tuningsDefined.any()) ForgetTuningsLocked(s);
}

TuningMessage TuningOfMessage(const uint8_t* m, size_t n) {
  TuningMessage out;
  if (n < 4 || (m[0] != 0x7E && m[0] != 0x7F) || (m[1] != audio::kSysexDevice && m[1] != audio::kAllDevices) ||
      m[2] != 0x08) {
    return out;
  }
  out.realTime = m[0] == 0x7F;
  switch (m[3]) {
    case 0x02:  // a change of single notes
      if (n >= 5) out.tuning = m[4];
      break;
    case 0x07:  // the same, with a bank
      if (n >= 6) out.tuning = m[4] * 128 + m[5];
      break;
    case 0x08:  // scale/octave tunings, which the synthesizer keeps as the first tuning
    case 0x09:
      out.tuning = 0;
      if (n >= 7) out.channels = static_cast<uint16_t>((m[4] & 0x03) << 14 | (m[5] & 0x7F) << 7 | (m[6] & 0x7F));
      break;
    default:
      break;
  }
  return out;
}

namespace {

// Whether a channel has an instrument to play (a note-on without one does nothing); where the library
// cannot tell, it has.
bool PlaysLocked(const SynthState& s, int channel) {
  return !s.api.synthGetChannelPreset || s.api.synthGetChannelPreset(s.synth, channel) != nullptr;
}

// A note-off of the piece. Out of legato, the note-off of the one note the channel remembers empties its
// list.
void NoteOffLocked(SynthState& s, int channel, uint8_t key) {
  std::bitset<128>& keys = s.remembered[channel];
  if (keys.count() == 1 && keys.test(key) && !InLegatoLocked(s, channel) && PlaysLocked(s, channel)) keys.reset();
  s.api.synthNoteOff(s.synth, channel, key);
}

}  // namespace

// Sends one event of the sequence to the synthesizer.
void SendLocked(SynthState& s, const Sequence& sequence, const Sequence::Event& event) {
  const FluidApi& api = s.api;
  const int channel = event.status & 0x0F;
  switch (event.status & 0xF0) {
    case 0x80:
      NoteOffLocked(s, channel, event.first);
      break;
    case 0x90:
      if (event.second == 0) {
        NoteOffLocked(s, channel, event.first);
      } else {
        if (!InLegatoLocked(s, channel) && PlaysLocked(s, channel)) s.remembered[channel].reset();
        s.remembered[channel].set(event.first);
        api.synthNoteOn(s.synth, channel, event.first, event.second);
        // The voices it started count on its channel until the next count; with every voice taken, it took
        // voices from channels that only a count can tell.
        const int voices = VoicesLocked(s);
        s.channelVoices[channel] = std::min(kMostVoices, s.channelVoices[channel] + std::max(0, voices - s.voices));
        s.channelVoicesStale |= voices >= kMostVoices;
        s.voices = voices;
        if (s.recordNotes) s.notes.push_back({s.framesRendered, channel, event.first});
      }
      break;
    case 0xA0:
      if (api.synthKeyPressure) api.synthKeyPressure(s.synth, channel, event.first, event.second);
      break;
    case 0xB0:
      if (event.first == 6) {
        const audio::MidiSelection& selection = s.selections[channel];
        // A tuning program or bank selected: the reset switches it off again.
        if (selection.SelectsTuning()) s.tuned[channel] = true;
        if (selection.Target() == audio::kTuningBankRpn) s.tuningBank[channel] = event.second;
        if (selection.Target() == audio::kTuningProgramRpn) s.activeTuning[channel] = s.tuningBank[channel] * 128 + event.second + 1;
        // An entry for a generator a piece may not set goes out under a sum that names none (the low bytes
        // 99 and its own again), which it starts again as it would. One past its generator's range sets the
        // end of the range first (with the low byte that takes, then the low byte given back), and goes out
        // the same way.
        const std::optional<int> generator = selection.Generator();
        bool setsNothing = selection.SelectsLeftOutGenerator();
        if (generator && !setsNothing) {
          int entryLow = 0;
          api.synthGetCc(s.synth, channel, 38, &entryLow);
          const auto entry = static_cast<uint16_t>(event.second << 7 | (entryLow & 0x7F));
          const uint16_t within = audio::EntryWithinRange(*generator, entry);
          if (within != entry) {
            ControllerLocked(s, channel, 38, static_cast<uint8_t>(within & 0x7F));
            ControllerLocked(s, channel, 6, static_cast<uint8_t>(within >> 7));
            ControllerLocked(s, channel, 38, static_cast<uint8_t>(entryLow & 0x7F));
            setsNothing = true;
          }
        }
        if (setsNothing) {
          const uint8_t lowByte = selection.nrpnLsb;
          ControllerLocked(s, channel, 98, 99);
          ControllerLocked(s, channel, 98, lowByte);
        }
      }
      ControllerLocked(s, channel, event.first, event.second);
      break;
    case 0xC0:
      api.synthProgramChange(s.synth, channel, event.first);
      break;
    case 0xD0:
      api.synthChannelPressure(s.synth, channel, event.first);
      break;
    case 0xE0:
      api.synthPitchBend(s.synth, channel, event.second << 7 | event.first);
      break;
    default:
      if (event.status == 0xF0) {
        // The resets are ours: the synthesizer's own would reset its every channel, those that hold the
        // instruments too, and load them again here.
        if (event.first) {
          ResetChannelsLocked(s);
        } else {
          const TuningMessage tuning = TuningOfMessage(sequence.sysex.data() + event.value, event.length);
          if (tuning.tuning >= 0) {
            std::fill(std::begin(s.tuned), std::end(s.tuned), true);
            s.tuningsDefined.set(static_cast<size_t>(tuning.tuning));
            for (int c = 0; c < kPieceChannels; ++c) {
              if (tuning.channels >> c & 1) s.activeTuning[c] = tuning.tuning + 1;
            }
          }
          api.synthSysex(s.synth, reinterpret_cast<const char*>(sequence.sysex.data() + event.value),
                         static_cast<int>(event.length), nullptr, nullptr, nullptr, 0);
        }
      } else {
        // A tempo change at a tick the sequencer has passed: the time since then counts at the new tempo.
        const double since = (s.position - static_cast<double>(event.tick)) * s.microsecondsPerTick;
        s.microsecondsPerTick = static_cast<double>(event.value) / sequence.division;
        s.position = static_cast<double>(event.tick) + since / s.microsecondsPerTick;
      }
  }
}

}  // namespace audio::synth

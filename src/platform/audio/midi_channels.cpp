// The channels as the synthesizer keeps them, as far as MIDI messages reach them (MidiSelection,
// MidiChannels, midi_sequence.h): what each message leaves on a channel, the parameter a data entry sets and
// the range it is kept in, and the events that take a channel's parameter selection from one to another.
#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdint>
#include <iterator>
#include <utility>

#include "platform/audio/midi_sequence.h"
#include "platform/audio/midi_sequence_internal.h"

namespace audio {

using namespace midi_detail;

int64_t MidiSelection::Selects() const {
  return nrpnMsb == kGeneratorNrpn ? std::min(nrpnSum, kNoGenerator) : 0;
}

void MidiSelection::Follow(uint8_t number, uint8_t value) {
  switch (number) {
    case kDataEntry:
      if (nrpn && nrpnMsb == kGeneratorNrpn && nrpnLsb < 100) nrpnSum = 0;
      break;
    case kNrpnMsb:
      nrpnMsb = value;
      nrpnLsb = 0;
      nrpnSum = 0;
      nrpn = true;
      break;
    case kNrpnLsb:
      if (nrpnMsb == kGeneratorNrpn) nrpnSum += LowByteCount(value);
      nrpnLsb = value;
      nrpn = true;
      break;
    case kRpnMsb:
      rpnMsb = value;
      nrpn = false;
      break;
    case kRpnLsb:
      rpnLsb = value;
      nrpn = false;
      break;
    case kResetControllers:
      // Both kinds of parameter at their null value: which was selected last no longer matters.
      *this = MidiSelection{};
      break;
    default:
      break;
  }
}

bool RestartsNrpnCount(const MidiSelection& s, uint8_t number, uint8_t value) {
  return number == kNrpnLsb && s.nrpnMsb == kGeneratorNrpn && s.nrpnSum + LowByteCount(value) > kMostNrpnCount;
}

bool MidiSelection::operator==(const MidiSelection& o) const {
  return rpnMsb == o.rpnMsb && rpnLsb == o.rpnLsb && nrpnMsb == o.nrpnMsb && nrpnLsb == o.nrpnLsb && nrpn == o.nrpn &&
         Selects() == o.Selects();
}

bool MidiChannelState::operator==(const MidiChannelState& o) const {
  const auto last = [](const std::vector<uint8_t>& keys) { return keys.empty() ? -1 : keys.back(); };
  return std::equal(std::begin(controllers), std::end(controllers), std::begin(o.controllers)) &&
         program == o.program && bank == o.bank && programBank == o.programBank && drums == o.drums && bend == o.bend && pressure == o.pressure && bendRange == o.bendRange &&
         parameters == o.parameters && selection == o.selection && last(lastNotes) == last(o.lastNotes);
}

MidiChannels::MidiChannels() {
  for (int c = 0; c < kMidiChannels; ++c) {
    MidiChannelState& ch = channels_[c];
    std::copy(kInitialControllers.begin(), kInitialControllers.end(), ch.controllers);
    ch.drums = c == kDrumChannel;
    ch.bank = ch.programBank = ch.drums ? kDrumBank : 0;
  }
}

void MidiChannels::Apply(const MidiSequence& sequence, const Event& event) {
  if (event.status == 0xF0) {
    if (event.first) {
      Reset();
    } else if (auto part = GsRhythmPart(sequence.sysex.data() + event.value, event.length)) {
      MidiChannelState& ch = channels_[part->channel];
      ch.drums = part->drums;
      ch.program = 0;
      ch.programBank = ch.drums ? kDrumBank : ch.bank;
    }
    return;
  }
  if (event.status < 0xF0) Apply(event.status, event.first, event.second);
}

std::optional<GeneratorRange> RangeOfGenerator(int generator) {
  // Time cents (the envelopes' and the LFOs' delays and times), cents and centibels, in the synthesizer's
  // units of an entry.
  constexpr GeneratorRange kPitch{2, -12000, 12000}, kDelay{2, -12000, 5000}, kTime{2, -12000, 8000};
  constexpr GeneratorRange kFrequency{4, -16000, 4500}, kKeyToTime{1, -1200, 1200};
  switch (generator) {
    case 5:   // modulation LFO to pitch
    case 6:   // vibrato LFO to pitch
    case 7:   // modulation envelope to pitch
    case 10:  // modulation LFO to the filter's cutoff
    case 11:  // modulation envelope to the filter's cutoff
    case 8:   // the filter's cutoff (1,500 to 13,500 cents: its width either way)
      return kPitch;
    case 9: return GeneratorRange{1, 0, 960};         // the filter's resonance
    case 13: return GeneratorRange{1, -960, 960};     // modulation LFO to volume
    case 15:                                          // chorus send
    case 16: return GeneratorRange{1, 0, 1000};       // reverb send
    case 17: return GeneratorRange{1, -500, 500};     // pan
    case 21:                                          // modulation LFO delay
    case 23:                                          // vibrato LFO delay
    case 25:                                          // the envelopes' delays and holds
    case 27:
    case 33:
    case 35:
      return kDelay;
    case 22:  // the LFOs' frequencies
    case 24:
      return kFrequency;
    case 26:  // the envelopes' attacks, decays and releases
    case 28:
    case 30:
    case 34:
    case 36:
    case 38:
      return kTime;
    case 29: return GeneratorRange{1, 0, 1000};  // modulation envelope sustain
    case 31:                                     // key number to the envelopes' holds and decays
    case 32:
    case 39:
    case 40:
      return kKeyToTime;
    case 37: return GeneratorRange{1, 0, 1440};   // volume envelope sustain
    case 47: return GeneratorRange{1, 0, 127};    // velocity
    case 48: return GeneratorRange{1, 0, 1440};   // attenuation
    case 51: return GeneratorRange{1, -120, 120}; // coarse tune
    case 52: return GeneratorRange{1, -99, 99};   // fine tune
    case 56: return GeneratorRange{1, 0, 1200};   // scale tuning
    default:
      // The sample offsets (0 to 4, 12, 45, 50), those the synthesizer ignores, and its own (61, 62).
      return std::nullopt;
  }
}

uint16_t EntryWithinRange(int generator, uint16_t entry) {
  const std::optional<GeneratorRange> range = RangeOfGenerator(generator);
  if (!range) return entry;
  constexpr int kCentre = 8192;
  const int value = (entry - kCentre) * range->unit;
  return static_cast<uint16_t>(std::clamp(value, range->lowest, range->highest) / range->unit + kCentre);
}

bool LeftOutGenerator(int generator) { return !RangeOfGenerator(generator); }

std::optional<int> MidiSelection::Generator() const {
  if (nrpn && nrpnMsb == kGeneratorNrpn && nrpnLsb < 100 && Selects() < kNoGenerator) return static_cast<int>(Selects());
  return std::nullopt;
}

bool MidiSelection::SelectsLeftOutGenerator() const {
  const std::optional<int> generator = Generator();
  return generator && LeftOutGenerator(*generator);
}

std::optional<int> MidiSelection::Target() const {
  if (nrpn) {
    const std::optional<int> generator = Generator();
    if (generator && !LeftOutGenerator(*generator)) return kGeneratorTarget + *generator;
    return std::nullopt;
  }
  if (rpnMsb == 0 && rpnLsb <= kLastRpn) return rpnLsb;
  return std::nullopt;
}

bool MidiSelection::SelectsTuning() const {
  const std::optional<int> target = Target();
  return target == kTuningProgramRpn || target == kTuningBankRpn;
}

std::optional<int> MidiChannels::EntryTarget(int channel) const { return channels_[channel].selection.Target(); }

void MidiChannels::Apply(uint8_t status, uint8_t first, uint8_t second) {
  const int channel = status & 0x0F;
  MidiChannelState& ch = channels_[channel];
  MidiSelection& s = ch.selection;
  switch (status & 0xF0) {
    case 0xB0:
      break;
    case 0xC0:
      ch.program = first;
      ch.programBank = ch.drums ? kDrumBank : ch.bank;
      return;
    case 0xD0:
      ch.pressure = first;
      return;
    case 0xE0:
      ch.bend = static_cast<uint16_t>(second << 7 | first);
      return;
    case 0x90:
    case 0x80: {
      std::vector<uint8_t>& keys = ch.lastNotes;
      const bool legato = ch.controllers[kLegato] >= 64;
      if ((status & 0xF0) == 0x90 && second > 0) {
        // A note-on uses the portamento control up.
        ch.controllers[kPortamentoControl] = kInitialControllers[kPortamentoControl];
        if (!legato) keys.clear();
        if (keys.size() == kRememberedNotes) keys.erase(keys.begin());
        keys.push_back(first);
      } else if (legato) {
        const auto it = std::find(keys.begin(), keys.end(), first);
        if (it != keys.end()) keys.erase(it);
      } else if (!keys.empty() && keys.back() == first) {
        keys.clear();
      }
      return;
    }
    default:
      return;  // key pressure
  }
  const std::optional<int> target = first == kDataEntry ? EntryTarget(channel) : std::nullopt;
  // Legato turned off keeps the last key alone.
  if (first == kLegato && ch.controllers[kLegato] >= 64 && second < 64 && ch.lastNotes.size() > 1) {
    ch.lastNotes.erase(ch.lastNotes.begin(), ch.lastNotes.end() - 1);
  }
  ch.controllers[first] = second;
  s.Follow(first, second);
  switch (first) {
    case kDataEntry:
      if (target == kBendRangeRpn) {
        ch.bendRange = second;
      } else if (target) {
        const auto entry = static_cast<uint16_t>(second << 7 | ch.controllers[kDataEntryLsb]);
        ch.parameters[*target] = *target >= kGeneratorTarget ? EntryWithinRange(*target - kGeneratorTarget, entry) : entry;
      }
      break;
    case kBankMsb:
      if (!ch.drums) ch.bank = second;
      break;
    case kNrpnMsb:
      ch.controllers[kNrpnLsb] = 0;
      break;
    case kResetControllers:
      for (int n = 0; n < kAllSoundOff; ++n) {
        if (!KeptByControllerReset(n)) ch.controllers[n] = 0;
      }
      for (int n = kNrpnLsb; n <= kRpnMsb; ++n) ch.controllers[n] = 127;
      ch.controllers[11] = ch.controllers[43] = 127;
      ch.controllers[kPortamentoControl] = kInitialControllers[kPortamentoControl];
      ch.bend = 8192;
      ch.pressure = 0;
      // The generators the channel offsets (the tunings among them) start again; the bend range and the
      // tuning program and bank stay.
      for (auto it = ch.parameters.begin(); it != ch.parameters.end();) {
        it = it->first == kFineTuningRpn || it->first == kCoarseTuningRpn || it->first >= kGeneratorTarget
                 ? ch.parameters.erase(it)
                 : std::next(it);
      }
      break;
    default:
      break;
  }
}

void MidiChannels::Reset() {
  for (int c = 0; c < kMidiChannels; ++c) {
    MidiChannelState& ch = channels_[c];
    Apply(static_cast<uint8_t>(0xB0 | c), kResetControllers, 0);
    for (int n = 0; n <= kAllNotesOff; ++n) {
      if (kInitialControllers[n] <= 127) ch.controllers[n] = kInitialControllers[n];
    }
    ch.drums = c == kDrumChannel;
    ch.program = 0;
    ch.bank = ch.programBank = ch.drums ? kDrumBank : 0;
    ch.bendRange = 2;
    // The tunings are switched off, and the tuning bank and program start again.
    ch.parameters.clear();
    ch.lastNotes.clear();
  }
}

std::vector<Event> MidiChannels::SelectionEvents(int channel, const MidiSelection& to, uint32_t tick) const {
  const MidiSelection& from = channels_[channel].selection;
  std::vector<Event> out;
  if (from == to) return out;
  auto controller = [&](uint8_t number, uint8_t value) { out.push_back(ControllerEvent(tick, channel, number, value)); };
  // The high byte sets the low byte to 0 and starts the sum again; the low bytes then make the sum up.
  auto nrpnBytes = [&] {
    controller(kNrpnMsb, to.nrpnMsb);
    int64_t before = 0;
    if (to.nrpnMsb == kGeneratorNrpn) {
      const int64_t own = LowByteCount(to.nrpnLsb);
      if (to.Selects() == kNoGenerator) {
        before = std::max<int64_t>(0, kNoGenerator - own);
      } else if (to.Selects() >= own) {
        before = to.Selects() - own;
      } else {
        // A sum of 0 under a low byte that counts: what a generator's entry leaves. Made the same way, by
        // an entry that sets no generator (a sum of 100 and more) and gives the data entry the value it has.
        controller(kNrpnLsb, 99);
        controller(kNrpnLsb, to.nrpnLsb);
        controller(kDataEntry, channels_[channel].controllers[kDataEntry]);
        return;
      }
    }
    if (before > 0) controller(kNrpnLsb, static_cast<uint8_t>(before));  // below 100: counts its value
    if (before > 0 || to.nrpnLsb != 0) controller(kNrpnLsb, to.nrpnLsb);
  };
  auto rpnBytes = [&] {
    controller(kRpnMsb, to.rpnMsb);
    controller(kRpnLsb, to.rpnLsb);
  };
  MidiSelection nrpnPart = from;
  nrpnPart.rpnMsb = to.rpnMsb;
  nrpnPart.rpnLsb = to.rpnLsb;
  nrpnPart.nrpn = to.nrpn;
  const bool sameNrpn = nrpnPart == to;
  const bool sameRpn = from.rpnMsb == to.rpnMsb && from.rpnLsb == to.rpnLsb;
  // The kind selected last is sent last.
  if (to.nrpn) {
    if (!sameRpn) rpnBytes();
    if (!sameNrpn || !sameRpn || !from.nrpn) nrpnBytes();
  } else {
    if (!sameNrpn) nrpnBytes();
    if (!sameRpn || !sameNrpn || from.nrpn) rpnBytes();
  }
  return out;
}

}  // namespace audio

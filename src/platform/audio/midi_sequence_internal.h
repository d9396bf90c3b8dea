#pragma once
// Inside the sound layer: what the sequence (midi_sequence.cpp) and the channels' model (midi_channels.cpp)
// both use: the controller numbers with a meaning of their own, a channel's controllers as the synthesizer
// starts it, and the parameters the data entries set.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/audio/midi_sequence.h"

namespace audio::midi_detail {

using Event = MidiSequence::Event;

// Controller numbers with a meaning of their own here.
constexpr uint8_t kBankMsb = 0, kDataEntry = 6, kDataEntryLsb = 38;
constexpr uint8_t kNrpnLsb = 98, kNrpnMsb = 99, kRpnLsb = 100, kRpnMsb = 101;
constexpr uint8_t kAllSoundOff = 120, kResetControllers = 121, kAllNotesOff = 123;
constexpr uint8_t kFirstModeMessage = 124;  // omni off, omni on, mono, poly
constexpr uint8_t kPortamentoControl = 84;
constexpr uint8_t kSustain = 64, kLegato = 68;
constexpr int kDrumChannel = 9;

// A channel's controllers as the synthesizer starts it. The portamento control holds a value past 127
// (no note), which no message can set.
constexpr std::array<uint8_t, 128> InitialControllers() {
  std::array<uint8_t, 128> c{};
  c[7] = 100;   // volume
  c[8] = 64;    // balance
  c[10] = 64;   // pan
  c[11] = 127;  // expression
  c[43] = 127;
  for (int n = 70; n <= 79; ++n) c[n] = 64;  // sound controllers
  c[kPortamentoControl] = 255;
  for (int n = kNrpnLsb; n <= kRpnMsb; ++n) c[n] = 127;
  return c;
}
constexpr std::array<uint8_t, 128> kInitialControllers = InitialControllers();

// What the controllers' reset (controller 121) leaves alone below controller 120: bank, volume, balance,
// pan (both bytes), the sound controllers and the effect depths.
inline bool KeptByControllerReset(int n) {
  return n == 0 || n == 32 || n == 7 || n == 39 || n == 8 || n == 40 || n == 10 || n == 42 || (n >= 70 && n <= 79) ||
         (n >= 91 && n <= 95);
}

// The RPNs (high byte 0) the synthesizer acts on, by their low byte: bend range, fine tuning, coarse
// tuning, tuning program, tuning bank.
constexpr uint8_t kBendRangeRpn = 0, kLastRpn = 4;
constexpr uint8_t kFineTuningRpn = 1, kCoarseTuningRpn = 2;
// The parameter numbers of the generators (above those of the RPNs).
constexpr int kGeneratorTarget = 1000;

// What a low byte of a generator's NRPN adds to the sum.
inline int64_t LowByteCount(uint8_t value) {
  if (value < 100) return value;
  if (value == 100) return 100;
  if (value == 101) return 1000;
  if (value == 102) return 10000;
  return 0;
}

// The tuning bank a channel's data entries have set, if any.
inline std::optional<uint16_t> TuningBank(const MidiChannelState& ch) {
  const auto it = ch.parameters.find(kTuningBankRpn);
  return it == ch.parameters.end() ? std::nullopt : std::optional<uint16_t>(it->second);
}

inline Event ControllerEvent(uint32_t tick, int channel, uint8_t number, uint8_t value) {
  return Event{tick, static_cast<uint8_t>(0xB0 | channel), number, value, 0, 0};
}

}  // namespace audio::midi_detail

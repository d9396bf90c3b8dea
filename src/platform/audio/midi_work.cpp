// The price of each event the sequencer sends against the bound on the audio thread's work (kWorkBurst at
// once, kWorkPerStep more for every 64 frames rendered): the events that go over the voices they act on
// count more the more voices there are, counted by channel from the synthesizer's own list of them.
#include "platform/audio/midi_synth_state.h"

#include <algorithm>
#include <bit>

namespace audio::synth {

namespace {

// What the events cost, in units of about 3 us of the synthesizer's time (measured with the General MIDI
// font; bench/sound_bench, BM_ResetsBetweenChords, BM_BendsUnderHeldNotes, BM_EventsOnEveryVoice):
// - a controller, bend or pressure change takes each voice of its own channel again (16-22 us with 200 to
//   256 voices there) and passes over the others at little cost;
// - a note-on looks through all the voices for a free one (with every voice taken, for the one to end:
//   10-13 us), and priced by all of them it keeps a piece of chords and resets within the block time it had;
// - a reset of the channels makes a few such calls on every channel (64 us with nothing sounding, and about
//   1 us more for every voice), and a note-off for every key a channel may remember (up to 2 us each);
// - a tuning message the synthesizer acts on makes a tuning (a real-time one 8 us, and about 0.5 us for
//   each channel it switches the tuning on for) and, in real time, tunes every voice of those channels and
//   of the channels that play in the tuning again (31 us for all 16 channels with 256 voices, as a call
//   alone; about twice that in a block that renders those voices, which is what is priced).
// The voices are counted by channel from the synthesizer's own list; counting them again costs a unit.
constexpr int kResetWork = 24;
constexpr int kResetVoicesPerWork = 2;
constexpr int kKeysPerWork = 2;
constexpr int kChannelVoicesPerWork = 32;
constexpr int kVoicesPerNoteOnWork = 64;
constexpr int kRealTimeTuningWork = 3;
constexpr int kTunedChannelsPerWork = 4;
constexpr int kRetunedVoicesPerWork = 24;
constexpr int kRecountWork = 1;
static_assert(kResetWork + kMostVoices / kResetVoicesPerWork <= kWorkBurst, "a reset fits in the burst");

}  // namespace

// The voices that sound now (all of them where the library cannot tell).
int VoicesLocked(const SynthState& s) {
  const int voices = s.api.synthGetActiveVoiceCount ? s.api.synthGetActiveVoiceCount(s.synth) : kMostVoices;
  return std::clamp(voices, 0, kMostVoices);
}

// The voices that sound (the releasing ones among them), from the synthesizer's list of them; the library
// must offer the list.
std::span<void* const> ListVoicesLocked(SynthState& s) {
  std::fill(s.voiceList.begin(), s.voiceList.end(), nullptr);
  s.api.synthGetVoicelist(s.synth, s.voiceList.data(), static_cast<int>(s.voiceList.size()), -1);
  const auto end = std::find(s.voiceList.begin(), s.voiceList.end(), nullptr);
  return {s.voiceList.data(), static_cast<size_t>(end - s.voiceList.begin())};
}

// Counts the voices that sound, in all and by channel; where the library cannot tell which channel a
// voice is on, every channel counts all.
void CountVoicesLocked(SynthState& s) {
  s.voices = VoicesLocked(s);
  if (!s.api.synthGetVoicelist || !s.api.voiceGetChannel) {
    std::fill(std::begin(s.channelVoices), std::end(s.channelVoices), s.voices);
    return;
  }
  std::fill(std::begin(s.channelVoices), std::end(s.channelVoices), 0);
  for (void* voice : ListVoicesLocked(s)) {
    const int channel = s.api.voiceGetChannel(voice);
    if (channel >= 0 && channel < kPieceChannels) ++s.channelVoices[channel];
  }
}

namespace {

// The voices that a real-time tuning message tunes again: those of the channels it switches the tuning on
// for and of the channels that play in the tuning it changes.
int VoicesRetunedLocked(const SynthState& s, const TuningMessage& tuning) {
  int voices = 0;
  for (int channel = 0; channel < kPieceChannels; ++channel) {
    if ((tuning.channels >> channel & 1) || s.activeTuning[channel] == tuning.tuning + 1) voices += s.channelVoices[channel];
  }
  return voices;
}

}  // namespace

// What the sequencer's next step counts as against the bound now: a reset of the channels, an event, or
// (neither) the start of the next pass. An event is priced by the voices it acts on: a controller, bend or
// pressure change by those of its channel, a note-on by all of them, a real-time tuning message by those it
// tunes again; a reset also by the keys it lets go. Nothing counts more than the bound allows at once.
int WorkOfLocked(const SynthState& s, const Sequence& sequence, bool reset, const Sequence::Event* event) {
  if (reset) {
    return std::min(kWorkBurst, kResetWork + s.voices / kResetVoicesPerWork + RememberedKeysLocked(s) / kKeysPerWork);
  }
  const int kind = event ? event->status & 0xF0 : 0;
  if (kind == 0x90) return 1 + s.voices / kVoicesPerNoteOnWork;
  if (kind == 0xB0 || kind == 0xD0 || kind == 0xE0) return 1 + s.channelVoices[event->status & 0x0F] / kChannelVoicesPerWork;
  if (event && event->status == 0xF0) {
    const TuningMessage tuning = TuningOfMessage(sequence.sysex.data() + event->value, event->length);
    if (tuning.tuning >= 0 && tuning.realTime) {
      return kRealTimeTuningWork + std::popcount(tuning.channels) / kTunedChannelsPerWork +
             VoicesRetunedLocked(s, tuning) / kRetunedVoicesPerWork;
    }
  }
  return 1;
}

// A note-on that found every voice taken left the count by channel out of date: the events priced by a
// channel's voices (or a tuning's) count again first, and pay for it.
int RecountLocked(SynthState& s, const Sequence::Event* event, bool reset) {
  const int kind = event ? event->status & 0xF0 : 0;
  if (!s.channelVoicesStale || !event || kind == 0x80 || kind == 0x90 || reset) return 0;
  CountVoicesLocked(s);
  s.channelVoicesStale = false;
  return kRecountWork;
}

}  // namespace audio::synth

// Feeds arbitrary bytes to the standard MIDI file readers: the event walker (every event it hands out
// lies inside the bytes), the position-to-tick conversion and the playable form (which reads back as
// itself). Of the piece's sequence, a pass that starts inside it (at places taken from the input, and at
// its loop mark) must set the channels up as the events before it leave them, as the sequence follows
// them. Where the synthesizer library and a sound font are installed, the same holds of the synthesizer's
// own channels (every controller, bank, program, instrument, bend, bend range, generator, whether a channel
// plays drums, its tuning and the note its next note would glide from); the input then plays as music from
// its top (so that a note and the messages after it meet inside what plays) and from a place taken from the
// input, each long enough to reach the end of the piece and loop (up to a bound), and must return without
// rendering slower than real time for long enough that the render's bound ends the notes, and once it is
// stopped the synthesizer's channels are as they were before anything played.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/midi_sequence.h"
#include "platform/midi_file.h"
#include "platform/sound.h"
#include "sound/midi_player.h"
#include "sound/midi_timing.h"
#include "support/fuzz_setup.h"

namespace {

// Half the usual rate, so that each second of music renders in half the frames. The events sent and the
// channels are the same at any rate. So is what a note tuned far up costs for a second of music (the
// synthesizer steps through its looped sample as many times, in half the frames), which is what makes a
// render slower than real time; the cost of many voices halves, and stays far below the bound at either.
constexpr int kRate = 22050;
constexpr int kBlock = 4096;
// The most music one input plays.
constexpr int64_t kMostMilliseconds = 2500;

// The synthesizer with the small General MIDI font loaded; false where there is none.
bool SynthesizerReady() {
  static const bool ready = [] {
    sound_testing::UseManualMixing(kRate);
    midi_testing::SetSoundFontCandidates(
        {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2"});
    if (MidiSetDevice(-1, 0) != 0) return false;
    sound_testing::PlayMidiWithoutPreparing(true);
    MidiLoadSoundFont();
    return sound_testing::WaitForMidiSoundFont(600000);
  }();
  return ready;
}

// The channels of the synthesizer as it was before anything played.
const std::vector<int>& FreshChannels() {
  static const std::vector<int> fresh = SynthesizerReady() ? sound_testing::MidiChannelStates(true) : std::vector<int>();
  return fresh;
}

// A number from the input's last bytes, for the places it starts at.
uint32_t Tail(const uint8_t* data, size_t size, size_t from) {
  uint32_t v = 0;
  for (size_t i = from; i < from + 2 && i < size; ++i) v = v << 8 | data[size - 1 - i];
  return v;
}

// The set-up of a pass that starts at `tick` leaves the channels as the events before it: as the sequence
// follows them, and in the synthesizer.
void CheckLaterStart(const std::shared_ptr<const std::vector<uint8_t>>& file, const audio::MidiSequence& sequence,
                     const audio::MidiSequence::PassStart& start) {
  audio::MidiChannels playedThrough, setUp;
  for (size_t i = 0; i < start.first; ++i) playedThrough.Apply(sequence, sequence.events[i]);
  for (const audio::MidiSequence::Event& e : start.setup) setUp.Apply(sequence, e);
  if (!(playedThrough == setUp)) std::abort();
  if (!SynthesizerReady() || FreshChannels().empty()) return;
  if (sound_testing::MidiChannelStatesAt(file, start.tick, true) != sound_testing::MidiChannelStatesAt(file, start.tick, false)) {
    std::abort();
  }
}

// The playable form and its sequence, checked; the piece's first pass in milliseconds (0 without one).
int64_t CheckPlayableForm(const uint8_t* data, size_t size) {
  int64_t length = 0;
  const std::optional<std::vector<uint8_t>> playable = PlayableMidiFile(data, size, &length);
  if (!playable) return 0;
  const std::optional<std::vector<uint8_t>> again = PlayableMidiFile(playable->data(), playable->size());
  if (!again || *again != *playable) std::abort();
  const audio::MidiSequenceRef sequence = audio::SequenceMidiFile(*playable, length);
  if (!sequence) return 0;
  const auto file = std::make_shared<const std::vector<uint8_t>>(*playable);
  // Places with the same events before them start alike: each is checked once, and one with no event
  // before it not at all.
  std::vector<size_t> checked = {0};
  auto check = [&](const audio::MidiSequence::PassStart& start) {
    if (std::find(checked.begin(), checked.end(), start.first) != checked.end()) return;
    checked.push_back(start.first);
    CheckLaterStart(file, *sequence, start);
  };
  if (sequence->loop.tick > 0) check(sequence->loop);
  for (const int64_t tick : {int64_t{Tail(data, size, 0)} % length, int64_t{Tail(data, size, 2)} % length, length / 2}) {
    if (tick > 0) check(audio::ChannelStateAt(*sequence, tick));
  }
  return static_cast<int64_t>(audio::MicrosecondsBetween(*sequence, 0, 0, length, kDefaultMidiTempo) / 1000);
}

void Play(const uint8_t* data, size_t size, int64_t pieceMs) {
  if (size == 0 || size > static_cast<size_t>(INT32_MAX) || !SynthesizerReady() || FreshChannels().empty()) return;
  const int read = MidiReadList(data, static_cast<int>(size), 1, 1);
  if ((read == kMidiFileRefused) != !PlayableMidiFile(data, size).has_value()) std::abort();
  MidiSetMasterVolume(0);
  // Twice as fast for half the inputs.
  const bool faster = size % 2;
  MidiSetTempoDepth(faster ? 50 : 0);
  // From the top, so that a note and the messages after it meet inside what plays, and from a place taken
  // from the input.
  for (const int64_t startMs : {int64_t{0}, pieceMs > 0 ? Tail(data, size, 4) % pieceMs : 0}) {
    MidiPlay(1, 1, static_cast<int>(startMs));
    // To the end of the pass and into the next, at most kMostMilliseconds.
    const int64_t ms = std::min((pieceMs - startMs) / (faster ? 2 : 1) + 100, kMostMilliseconds);
    static std::vector<float> out(2 * kBlock);
    sound_testing::TakeMidiWork();
    for (int64_t frames = 0; frames < ms * kRate / 1000; frames += kBlock) sound_testing::MixInto(out.data(), kBlock);
    // No piece takes the synthesizer long enough to render that the render's bound ends its notes.
    if (sound_testing::TakeMidiWork().voicesEnded > 0) std::abort();
    MidiStop();
    if (sound_testing::MidiChannelStates(true) != FreshChannels()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  int64_t lastTick = -1;
  int lastTrack = -1;
  ForEachMidiEvent(data, size, [&](int track, const MidiEvent& event) {
    if (event.length > 0 && (event.data < data || event.data + event.length > data + size)) std::abort();
    if (track < lastTrack || (track == lastTrack && event.tick < lastTick)) std::abort();
    lastTrack = track;
    lastTick = event.tick;
  });
  for (int64_t ms : {int64_t{0}, int64_t{1}, int64_t{1500}, int64_t{1} << 40}) {
    if (MidiTickAtMilliseconds(data, size, ms) < -1) std::abort();
  }
  Play(data, size, CheckPlayableForm(data, size));
  return 0;
}

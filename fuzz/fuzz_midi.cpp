// Feeds arbitrary bytes to the standard MIDI file readers: the event walker (every event it hands out
// lies inside the bytes), the position-to-tick conversion and the playable form (which reads back as
// itself); and, where the synthesizer library and a sound font are installed, plays the input as music for
// a bounded number of frames, which must return.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/midi_file.h"
#include "platform/sound.h"
#include "sound/midi_player.h"
#include "sound/midi_timing.h"
#include "support/fuzz_setup.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 4096;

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

void CheckPlayableForm(const uint8_t* data, size_t size) {
  const std::optional<std::vector<uint8_t>> playable = PlayableMidiFile(data, size);
  if (!playable) return;
  const std::optional<std::vector<uint8_t>> again = PlayableMidiFile(playable->data(), playable->size());
  if (!again || *again != *playable) std::abort();
}

void Play(const uint8_t* data, size_t size) {
  if (size == 0 || size > static_cast<size_t>(INT32_MAX) || !SynthesizerReady()) return;
  const int read = MidiReadList(data, static_cast<int>(size), 1, 1);
  if ((read == kMidiFileRefused) != !PlayableMidiFile(data, size).has_value()) std::abort();
  MidiSetMasterVolume(0);
  MidiSetTempoDepth(size % 2 ? 50 : 0);
  MidiPlay(1, 1, size % 3 ? 0 : 1500);
  static std::vector<float> out(2 * kFrames);
  sound_testing::MixInto(out.data(), kFrames);
  MidiStop();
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
  CheckPlayableForm(data, size);
  Play(data, size);
  return 0;
}

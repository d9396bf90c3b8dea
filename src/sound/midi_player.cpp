// MIDI music: the pieces registered under list numbers, played one at a time by the synthesizer of the
// sound layer.
#include "sound/midi_player.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "platform/midi_file.h"
#include "platform/sound.h"
#include "sound/midi_timing.h"

namespace {

// lists maps a list number to its playable bytes. The shared_ptr lets the same bytes go to
// PrepareMidiFile and PlayMidiFile while a later registration replaces the map entry. tempo keeps
// its multiplier across pieces, and MidiSetDevice sends it again.
struct MidiState {
  std::map<int, std::shared_ptr<const std::vector<uint8_t>>> lists;
  double tempo = 1.0;
};

// A function-local static, built on its first call and reset by MidiUnload.
MidiState& State() {
  static MidiState state;
  return state;
}

// The level of a master volume, on the sound layer's linear curve: volume 100 + value / 25 of 255.
float GainForMasterVolume(int value) {
  // For example, value 0 gives 100 / 255 ≈ 0.39 and -2500 gives 0 / 255 = 0; values above 0 are
  // clamped to 0.
  const double volume = 100.0 + std::clamp(value, -2500, 0) / 25.0;
  return static_cast<float>(volume / 255.0);
}

double TempoForDepth(int depth) {
  // For example, depth -100 gives 50 % (0.5) and depth 50 gives 200 % (2.0). Depth -200 gives 0 %,
  // which is clamped up to 0.01.
  const double percent = depth < 0 ? 100.0 + depth / 2.0 : 100.0 + 2.0 * depth;
  return std::clamp(percent / 100.0, 0.01, 100.0);
}

}  // namespace

void MidiLoadLibrary() { LoadMidiSynthLibrary(); }

int MidiSetDevice(int, int) {
  if (OpenMidiSynth() != 0) return -1;
  SetMidiGain(GainForMasterVolume(0));
  SetMidiTempo(State().tempo);
  return 0;
}

void MidiLoadSoundFont() { StartMidiSoundFontLoad(); }

int MidiReadList(const void* bytes, int size, int, int listNumber) {
  if (!sound_testing::MidiLibraryLoaded() || !bytes || size <= 0) return -1;
  std::optional<std::vector<uint8_t>> playable = PlayableMidiFile(static_cast<const uint8_t*>(bytes), size_t(size));
  if (!playable) {
    // Refused bytes also remove an earlier registration, so the number then plays nothing.
    State().lists.erase(listNumber);
    return kMidiFileRefused;
  }
  auto file = std::make_shared<const std::vector<uint8_t>>(std::move(*playable));
  State().lists[listNumber] = file;
  PrepareMidiFile(std::move(file));
  return 0;
}

int MidiPlay(int, int listNumber, int start) {
  MidiState& s = State();
  auto it = s.lists.find(listNumber);
  if (it == s.lists.end()) {
    StopMidiFile();
    return -1;
  }
  const std::vector<uint8_t>& file = *it->second;
  // A start below 1 plays from tick 0. MidiTickAtMilliseconds gives 0 for a position at or past
  // the last event and -1 for bytes that are not a MIDI file.
  const int64_t tick = start >= 1 ? MidiTickAtMilliseconds(file.data(), file.size(), start) : 0;
  if (tick < 0) {  // not a MIDI file
    StopMidiFile();
    return -1;
  }
  return PlayMidiFile(it->second, tick);
}

void MidiStop() { StopMidiFile(); }

void MidiSetMasterVolume(int value) {
  if (sound_testing::MidiLibraryLoaded()) SetMidiGain(GainForMasterVolume(value));
}

void MidiSetTempoDepth(int value) {
  if (!sound_testing::MidiLibraryLoaded()) return;
  State().tempo = TempoForDepth(value);
  SetMidiTempo(State().tempo);
}

void MidiUnload() {
  if (!sound_testing::MidiLibraryLoaded()) return;
  CloseMidiSynth();
  // Clears every registered piece and sets the tempo back to 1.0.
  State() = MidiState{};
}

namespace midi_testing {

void SetSoundFontCandidates(std::vector<std::string> paths) { sound_testing::SetMidiSoundFonts(std::move(paths)); }

bool LibraryLoaded() { return sound_testing::MidiLibraryLoaded(); }

double TempoMultiplier() { return State().tempo; }

}  // namespace midi_testing

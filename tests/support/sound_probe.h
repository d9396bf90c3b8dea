#pragma once
// The game's sound manager as tests see it: a recording sound layer in place of the real one, and sound
// records of the system database (types 1 BGM, 2 BGS and 3 SE) whose files exist in the data folder, named "c<channel>n<number>.wav", so that every number the manager is handed loads a sound of
// its own and can be told apart afterwards.
#include <filesystem>
#include <string>
#include <vector>

#include "support/recording_sound_backend.h"

namespace testsupport {

class SoundProbe {
 public:
  // Writes the files into the data folder (DataFolder) below `gameRoot` (the root the test gave
  // SetGameRoot), gives types 1 to 3 `count` records each (SystemDb's type list grows when it is shorter),
  // installs the recording layer and a fresh sound manager with no music.
  explicit SoundProbe(const std::filesystem::path& gameRoot, int count = 8);
  // The real sound layer and a fresh manager back.
  ~SoundProbe();
  SoundProbe(const SoundProbe&) = delete;
  SoundProbe& operator=(const SoundProbe&) = delete;

  // What the manager holds, in this order: the BGM and the BGS that play ("bgm c0n3.wav fade 30 start
  // 1500": the fade in ticks, the start position in ms from the last position the layer was given) or
  // fade out ("bgm stop fade 20"), the queued sound effects ("se c2n1.wav delay 4", "se stop delay 0") and
  // the sounds each channel's cache holds ("cached 2 1"). Forgets the layer's calls.
  std::vector<std::string> Heard();
  // The sound effects queued since the last call, as their record numbers (-1 for a request to stop every
  // effect); the queue is emptied.
  std::vector<int> TakeEffects();

  sound_test::RecordingBackend backend;

 private:
  std::string FileOf(int handle) const;
};

}  // namespace testsupport

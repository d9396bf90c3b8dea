/*
 * Every sound record's file contains its own name, so the bytes the manager hands the recording
 * layer tell which record a handle came from. Heard and TakeEffects read the manager's public
 * state (BGM and BGS handles and fades, the effect queue, the per-channel caches) and map handles
 * back to file names or record numbers. The constructor and the destructor both reset the global
 * manager and the current music.
 */
#include "support/sound_probe.h"

#include <algorithm>
#include <cstdio>

#include "core/current_music.h"
#include "core/globals.h"
#include "data/database.h"
#include "sound/sound_backend.h"
#include "sound/sound_manager.h"
#include "support/test_data.h"
#include "writers/database_writer.h"

namespace testsupport {

namespace {

// Must equal the value the constructor gives backend.nextHandle: FileOf turns handle 103 into
// createdFrom index 2.
constexpr int kFirstHandle = 101;

// FileName(2, 1) is "c2n1.wav"; the same text serves as the record's string, the file's name on
// disk and the file's contents.
std::string FileName(int channel, int number) {
  return "c" + std::to_string(channel) + "n" + std::to_string(number) + ".wav";
}

template <typename... Args>
std::string Printed(const char* format, Args... args) {
  // snprintf cuts longer output to fit the 160 bytes and always ends it with a terminator.
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

SoundProbe::SoundProbe(const std::filesystem::path& gameRoot, int count) {
  std::string dataFolder = DataFolder;
  // Backslashes become '/' so each part of DataFolder is a separate folder in the path built
  // below.
  std::replace(dataFolder.begin(), dataFolder.end(), '\\', '/');
  if (SystemDb.types.size() < 4) SystemDb.types.resize(4);
  for (int channel = 0; channel < 3; ++channel) {
    // Channels 0, 1 and 2 fill types 1, 2 and 3.
    DbTypeData& type = SystemDb.types[static_cast<size_t>(channel + 1)];
    type.contentCodes = {2000, 1000, 1001, 1002};
    std::vector<DbRow> rows;
    for (int number = 0; number < count; ++number) {
      rows.push_back({{0, 0, 0}, {FileName(channel, number)}});
      const std::filesystem::path file = gameRoot / dataFolder / FileName(channel, number);
      std::filesystem::create_directories(file.parent_path());
      // A file that cannot be opened is left out without an error.
      if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fputs(FileName(channel, number).c_str(), out);
        std::fclose(out);
      }
    }
    SetDbRows(type, rows);
  }
  backend.nextHandle = kFirstHandle;
  SetSoundBackend(&backend);
  // The manager is replaced only after the recording layer is installed.
  Sounds = SoundManager();
  CurrentMusic = MusicNumbers();
}

SoundProbe::~SoundProbe() {
  Sounds = SoundManager();
  CurrentMusic = MusicNumbers();
  // The layer is a member of the probe and dies with it, so the pointer is cleared here.
  SetSoundBackend(nullptr);
}

std::string SoundProbe::FileOf(int handle) const {
  const size_t index = static_cast<size_t>(handle - kFirstHandle);
  // The range check runs first, so a handle below 101 never indexes the list; an unknown handle
  // gives "?".
  return handle >= kFirstHandle && index < backend.createdFrom.size() ? backend.createdFrom[index] : "?";
}

std::vector<std::string> SoundProbe::Heard() {
  int start = 0;
  for (const std::string& call : backend.Take()) {
    // Only the last position among the taken calls counts: "SetSoundPosition(1500,h102)" gives
    // 1500, since the 17 characters of the prefix are skipped and stoi stops at the comma. The
    // same value is printed for both BGM and BGS.
    if (call.rfind("SetSoundPosition(", 0) == 0) start = std::stoi(call.substr(17));
  }
  const SoundManager& s = Sounds;
  std::vector<std::string> heard;
  // A fade total of 31 prints as "fade 30".
  if (s.bgmHandle > 0) heard.push_back(Printed("bgm %s fade %d start %d", FileOf(s.bgmHandle).c_str(), s.bgmFadeTotal - 1, start));
  // A running fade counter with no handle is reported as a fade-out.
  if (s.bgmHandle == 0 && s.bgmFadeCounter >= 0) heard.push_back(Printed("bgm stop fade %d", s.bgmFadeTotal - 1));
  if (s.bgsHandle > 0) heard.push_back(Printed("bgs %s fade %d start %d", FileOf(s.bgsHandle).c_str(), s.bgsFadeTotal - 1, start));
  if (s.bgsHandle == 0 && s.bgsFadeCounter >= 0) heard.push_back(Printed("bgs stop fade %d", s.bgsFadeTotal - 1));
  for (size_t k = 0; k < s.seQueueHandles.size(); ++k) {
    heard.push_back(s.seQueueStopFlags[k] ? Printed("se stop delay %d", s.seQueueDelays[k])
                                          : Printed("se %s delay %d", FileOf(s.seQueueHandles[k]).c_str(), s.seQueueDelays[k]));
  }
  for (int channel = 0; channel < 3; ++channel) {
    for (const auto& entry : s.handleCache[channel]) heard.push_back(Printed("cached %d %d", channel, entry.first));
  }
  return heard;
}

std::vector<int> SoundProbe::TakeEffects() {
  std::vector<int> numbers;
  SoundManager& s = Sounds;
  for (size_t k = 0; k < s.seQueueHandles.size(); ++k) {
    int number = -1;
    if (!s.seQueueStopFlags[k]) {
      // Only channel 2's cache is searched. A handle filed under several numbers yields the last
      // one, and a handle missing from the cache stays -1, the same as a stop request.
      for (const auto& [n, handle] : s.handleCache[2]) {
        if (handle == s.seQueueHandles[k]) number = n;
      }
    }
    numbers.push_back(number);
  }
  // All four parallel queue lists are emptied together, so they keep the same length.
  s.seQueueHandles.clear();
  s.seQueueDelays.clear();
  s.seQueueReleaseFlags.clear();
  s.seQueueStopFlags.clear();
  return numbers;
}

}  // namespace testsupport

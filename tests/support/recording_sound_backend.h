/*
 * Every overridden call becomes one text line appended to `calls`, while two sets model the
 * handles: `alive` holds handles created and not yet deleted, and `playing` holds those started
 * and not yet stopped or finished. `playing` never holds a handle outside `alive`, since
 * PlaySoundHandle refuses unknown handles and every removal from `alive` also removes it from
 * `playing`. DeleteSound, PlaySoundHandle, StopSoundHandle and the native-frequency query answer
 * -1 for a handle that is not alive; the other setters answer 0 whatever the handle. Tests read
 * the log with Take and the bytes of each created sound through createdFrom.
 */
#pragma once
// A stand-in for the sound layer and the MIDI player that records every call the sound manager makes, as
// text ("SetSoundVolume(40,h101)"), and plays nothing. Handles count up from 101; a handle plays from
// PlaySoundHandle until StopSoundHandle, DeleteSound or Finish. Queries (IsSoundPlaying, the native
// frequency) are answered but not recorded.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sound/sound_backend.h"

namespace sound_test {

class RecordingBackend : public SoundBackend {
 public:
  // One entry per recorded call, in call order, until Take empties it.
  std::vector<std::string> calls;
  std::set<int> playing;
  // Handles returned by CreateSound* and not yet deleted; DeleteAllSounds empties it along with
  // `playing`.
  std::set<int> alive;
  // Each CreateSound* takes this value and then increments it, so one object never hands out the
  // same handle twice.
  int nextHandle = 101;
  // What GetSoundNativeFrequency answers for any alive handle.
  int nativeFrequency = 44100;
  // What MidiReadList answers, by list number (0 for the others).
  std::map<int, int> midiReadResults;
  // Bytes handed to CreateSound*, by handle.
  std::vector<std::string> createdFrom;

  // The calls since the last Take.
  std::vector<std::string> Take() {
    // Swapping hands back the log and leaves `calls` empty in one step, so a second Take right
    // after returns nothing.
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  // Ends a sound as if it had played out: it leaves `playing` but stays alive, and nothing is
  // logged.
  void Finish(int handle) { playing.erase(handle); }

  // Handle 101 prints as "h101".
  static std::string H(int handle) { return "h" + std::to_string(handle); }

  void SetSoundLoadMode(int mode) override { Record("SetSoundLoadMode(" + std::to_string(mode) + ")"); }
  void PrepareSound(const std::string& sjisPath, int voices) override {
    Record("PrepareSound(" + sjisPath + "," + std::to_string(voices) + ")");
  }
  int CreateSoundFromMemory(const void* data, int64_t size, int reserved) override {
    const int h = nextHandle++;
    alive.insert(h);
    // The bytes are copied here, so the caller's buffer may go away after the call.
    createdFrom.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
    // Only the size and the reserved value are logged, not the bytes.
    Record("CreateSoundFromMemory(" + std::to_string(size) + "," + std::to_string(reserved) + ")=" + H(h));
    return h;
  }
  int CreateSoundFromMemoryWithBuffers(const void* data, int64_t size, int voices, int reserved) override {
    const int h = nextHandle++;
    alive.insert(h);
    createdFrom.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
    Record("CreateSoundFromMemoryWithBuffers(" + std::to_string(size) + "," + std::to_string(voices) + "," +
           std::to_string(reserved) + ")=" + H(h));
    return h;
  }
  int DeleteSound(int handle, int unused) override {
    // Logged even for a handle that was never created or is already deleted.
    Record("DeleteSound(" + H(handle) + "," + std::to_string(unused) + ")");
    playing.erase(handle);
    // 0 when the handle was alive, -1 otherwise.
    return alive.erase(handle) ? 0 : -1;
  }
  void DeleteAllSounds(int unused) override {
    Record("DeleteAllSounds(" + std::to_string(unused) + ")");
    playing.clear();
    alive.clear();
  }
  int PlaySoundHandle(int handle, int playType, int fromTop) override {
    // The call is logged before the handle is checked, so a refused play still shows in the log.
    Record("PlaySoundHandle(" + H(handle) + "," + std::to_string(playType) + "," + std::to_string(fromTop) + ")");
    if (!alive.count(handle)) return -1;
    playing.insert(handle);
    return 0;
  }
  int StopSoundHandle(int handle) override {
    Record("StopSoundHandle(" + H(handle) + ")");
    playing.erase(handle);
    // Stopping a handle that is not playing still answers 0 as long as it is alive.
    return alive.count(handle) ? 0 : -1;
  }
  bool IsSoundPlaying(int handle) override { return playing.count(handle) > 0; }
  int SetSoundVolume(int volume, int handle) override {
    Record("SetSoundVolume(" + std::to_string(volume) + "," + H(handle) + ")");
    return 0;
  }
  int SetSoundFrequency(int frequency, int handle) override {
    Record("SetSoundFrequency(" + std::to_string(frequency) + "," + H(handle) + ")");
    return 0;
  }
  int GetSoundNativeFrequency(int handle) override { return alive.count(handle) ? nativeFrequency : -1; }
  int SetSoundPosition(int milliseconds, int handle) override {
    Record("SetSoundPosition(" + std::to_string(milliseconds) + "," + H(handle) + ")");
    return 0;
  }
  int SetSoundLoopStart(int milliseconds, int handle) override {
    Record("SetSoundLoopStart(" + std::to_string(milliseconds) + "," + H(handle) + ")");
    return 0;
  }
  int MidiReadList(const void* bytes, int size, int option, int listNumber) override {
    // Unlike the sound calls, the MIDI list's bytes themselves go into the log line, read as text.
    Record("MidiReadList(" + std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) + "," +
           std::to_string(option) + "," + std::to_string(listNumber) + ")");
    auto it = midiReadResults.find(listNumber);
    // 0 for any list number the test did not put into midiReadResults.
    return it == midiReadResults.end() ? 0 : it->second;
  }
  int MidiPlay(int option, int listNumber, int start) override {
    Record("MidiPlay(" + std::to_string(option) + "," + std::to_string(listNumber) + "," + std::to_string(start) + ")");
    return 0;
  }
  void MidiStop() override { Record("MidiStop()"); }
  void MidiSetMasterVolume(int value) override { Record("MidiSetMasterVolume(" + std::to_string(value) + ")"); }
  void MidiSetTempoDepth(int value) override { Record("MidiSetTempoDepth(" + std::to_string(value) + ")"); }

 private:
  void Record(std::string call) { calls.push_back(std::move(call)); }
};

}  // namespace sound_test

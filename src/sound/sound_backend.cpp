/*
 * Each virtual member of SoundBackend forwards to the global function of the same name in the
 * sound layer or the MIDI player. CurrentSoundBackend returns the installed backend.
 * SetSoundBackend replaces it, and nullptr restores the file-static real instance. A caller that
 * fetches the backend on every call, as the sound manager's Backend() does, follows a replacement
 * at once.
 */
#include "sound/sound_backend.h"

#include "platform/sound.h"
#include "sound/midi_player.h"

// The :: prefix names the global function; without it the call would resolve to this member and
// recurse.
void SoundBackend::SetSoundLoadMode(int mode) { ::SetSoundLoadMode(mode); }
void SoundBackend::PrepareSound(const std::string& sjisPath, int voices) { ::PrepareSound(sjisPath, voices); }
int SoundBackend::CreateSoundFromMemory(const void* data, int64_t size, int reserved) {
  return ::CreateSoundFromMemory(data, size, reserved);
}
int SoundBackend::CreateSoundFromMemoryWithBuffers(const void* data, int64_t size, int voices, int reserved) {
  return ::CreateSoundFromMemoryWithBuffers(data, size, voices, reserved);
}
int SoundBackend::DeleteSound(int handle, int unused) { return ::DeleteSound(handle, unused); }
void SoundBackend::DeleteAllSounds(int unused) { ::DeleteAllSounds(unused); }
int SoundBackend::PlaySoundHandle(int handle, int playType, int fromTop) {
  return ::PlaySoundHandle(handle, playType, fromTop);
}
int SoundBackend::StopSoundHandle(int handle) { return ::StopSoundHandle(handle); }
bool SoundBackend::IsSoundPlaying(int handle) { return ::IsSoundPlaying(handle); }
int SoundBackend::SetSoundVolume(int volume, int handle) { return ::SetSoundVolume(volume, handle); }
int SoundBackend::SetSoundFrequency(int frequency, int handle) { return ::SetSoundFrequency(frequency, handle); }
int SoundBackend::GetSoundNativeFrequency(int handle) { return ::GetSoundNativeFrequency(handle); }
int SoundBackend::SetSoundPosition(int milliseconds, int handle) { return ::SetSoundPosition(milliseconds, handle); }
int SoundBackend::SetSoundLoopStart(int milliseconds, int handle) { return ::SetSoundLoopStart(milliseconds, handle); }

int SoundBackend::MidiReadList(const void* bytes, int size, int option, int listNumber) {
  return ::MidiReadList(bytes, size, option, listNumber);
}
int SoundBackend::MidiPlay(int option, int listNumber, int start) { return ::MidiPlay(option, listNumber, start); }
void SoundBackend::MidiStop() { ::MidiStop(); }
void SoundBackend::MidiSetMasterVolume(int value) { ::MidiSetMasterVolume(value); }
void SoundBackend::MidiSetTempoDepth(int value) { ::MidiSetTempoDepth(value); }

namespace {
// realBackend lives for the whole program, so currentBackend always has an object to point back
// to.
SoundBackend realBackend;
SoundBackend* currentBackend = &realBackend;
}  // namespace

SoundBackend& CurrentSoundBackend() { return *currentBackend; }
// A backend installed by a test must outlive its installation, since only the pointer is kept.
void SetSoundBackend(SoundBackend* backend) { currentBackend = backend ? backend : &realBackend; }

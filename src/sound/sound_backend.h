#pragma once
// What the sound manager asks of the sound layer and of the MIDI player. The game runs on the real
// operations (this class's own members forward to them); tests put a recording stand-in in its place.
#include <cstdint>
#include <string>

class SoundBackend {
 public:
  virtual ~SoundBackend() = default;

  virtual void SetSoundLoadMode(int mode);
  virtual void PrepareSound(const std::string& sjisPath, int voices);
  virtual int CreateSoundFromMemory(const void* data, int64_t size, int reserved);
  virtual int CreateSoundFromMemoryWithBuffers(const void* data, int64_t size, int voices, int reserved);
  virtual int DeleteSound(int handle, int unused);
  virtual void DeleteAllSounds(int unused);
  virtual int PlaySoundHandle(int handle, int playType, int fromTop);
  virtual int StopSoundHandle(int handle);
  virtual bool IsSoundPlaying(int handle);
  virtual int SetSoundVolume(int volume, int handle);
  virtual int SetSoundFrequency(int frequency, int handle);
  virtual int GetSoundNativeFrequency(int handle);
  virtual int SetSoundPosition(int milliseconds, int handle);
  virtual int SetSoundLoopStart(int milliseconds, int handle);

  virtual int MidiReadList(const void* bytes, int size, int option, int listNumber);
  virtual int MidiPlay(int option, int listNumber, int start);
  virtual void MidiStop();
  virtual void MidiSetMasterVolume(int value);
  virtual void MidiSetTempoDepth(int value);
};

// The backend in use: the real one unless a test installed another.
SoundBackend& CurrentSoundBackend();
// nullptr goes back to the real operations.
void SetSoundBackend(SoundBackend* backend);

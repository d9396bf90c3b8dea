#pragma once
// Sounds: handles made from file images in memory, mixed on SDL's audio thread.
//
// A sound handle is a positive integer that is never reused. Every operation on 0, -1 or a deleted handle
// does nothing (getters answer -1, IsSoundPlaying false). Ogg Vorbis and RIFF WAVE files are understood
// (WAV in any encoding SDL reads: PCM, IEEE float, MS and IMA ADPCM, A-law, mu-law); anything else is
// refused with -1.
//
// Volume: 0 to 255, 255 being full. The gain is (volume / 255) squared, that is 40 * log10(volume / 255)
// dB: 255 plays at 0 dB, 128 at -12 dB, 100 at -16.3 dB, 0 is silent. The curve rises monotonically.
// Changes of volume while a sound plays are spread over a few milliseconds so that fades do not click.
//
// Frequency: the rate in Hz at which the sound's frames are played; the sound is resampled to the
// output rate with a windowed-sinc filter, so a higher frequency plays faster and higher.
//
// Positions, lengths and loop starts are in milliseconds of the sound's own time line.
#include <cstdint>

// How the next sounds are made: 0 decodes the whole file at once (short effects); any other mode keeps
// the file image and decodes it while playing. WAV files are always decoded at once.
void SetSoundLoadMode(int mode);
// A sound with one voice. The last argument is accepted for compatibility (pass -1). The new handle, or
// -1 when the bytes are not a sound this layer can play.
int CreateSoundFromMemory(const void* data, int64_t size, int reserved = -1);
// A sound with `voices` voices (at least 1), so that it can overlap itself: each play takes a free voice,
// or, when all play, the one that started first.
int CreateSoundFromMemoryWithBuffers(const void* data, int64_t size, int voices, int reserved = -1);
// The second argument is accepted for compatibility. 0, or -1 for a handle that is not a sound.
int DeleteSound(int handle, int unused = 0);
// Deletes every sound. The argument is accepted for compatibility.
void DeleteAllSounds(int unused = 0);

// Play types.
enum SoundPlayType { SOUND_PLAY_ONCE = 1, SOUND_PLAY_LOOP = 3 };
// Starts a voice of the sound: once (1) or looped (3; the loop goes back to the loop start). With
// fromTop set it starts at the beginning, otherwise at the sound's position (where it was stopped, or
// what SetSoundPosition set). 0, or -1 for a bad handle.
int PlaySoundHandle(int handle, int playType, int fromTop);
// Stops every voice of the sound; its position stays where the newest voice was.
int StopSoundHandle(int handle);
bool IsSoundPlaying(int handle);

// 0 to 255 (clamped); applies to the voices that play and to later plays.
int SetSoundVolume(int volume, int handle);
// Hz, 100 to 200000 (clamped); -1 or any value of 0 or below goes back to the file's own rate.
int SetSoundFrequency(int frequency, int handle);
// The frequency in use, and the file's own rate.
int GetSoundFrequency(int handle);
int GetSoundNativeFrequency(int handle);

// Moves the position (clamped to the sound's length). A voice that plays moves there at once.
int SetSoundPosition(int milliseconds, int handle);
int GetSoundPosition(int handle);
int GetSoundLength(int handle);
// Where a looped voice goes on after the end. A loop start below 0 or at or after the end loops from
// the top.
int SetSoundLoopStart(int milliseconds, int handle);

// --- the output ---

// The rate the mixer renders at. Opens the output first when it is not open yet.
int GetSoundOutputRate();
// Closes the audio device (at shutdown, after every sound was deleted). A later play opens it again.
void CloseSoundOutput();

// An extra source the mixer adds to its output (the MIDI synthesizer). It runs on the audio thread with
// the mixer lock held and adds `frames` stereo frames (interleaved float) into `stereo`. Pass nullptr to
// remove it.
using SoundOutputSource = void (*)(float* stereo, int frames, void* context);
void SetSoundOutputSource(SoundOutputSource source, void* context);
// Holds the mixer lock for its lifetime, for code that changes what the extra source reads.
class SoundOutputLock {
 public:
  SoundOutputLock();
  ~SoundOutputLock();
  SoundOutputLock(const SoundOutputLock&) = delete;
  SoundOutputLock& operator=(const SoundOutputLock&) = delete;
};

namespace sound_testing {
// From now on no audio device is opened (one that is open is closed) and output is rendered only by
// MixInto, at `rate` Hz.
void UseManualMixing(int rate);
// Back to the audio device, opened at the next play.
void UseDeviceOutput();
// True while the audio device is open.
bool DeviceOpen();
// Renders `frames` stereo frames (interleaved float, -1 to 1) of the mix, as the device would get them.
void MixInto(float* stereo, int frames);
// The number of sounds that exist.
int CountSounds();
}  // namespace sound_testing

#pragma once
// Sounds: handles made from file images in memory, mixed on SDL's audio thread.
//
// A sound handle is a positive integer that is never reused. Every operation on 0, -1 or a deleted handle
// does nothing (getters answer -1, IsSoundPlaying false). Ogg Vorbis and RIFF WAVE files are understood
// (WAV in any encoding SDL reads: PCM, IEEE float, MS and IMA ADPCM, A-law, mu-law); anything else is
// refused with -1.
//
// Volume: 0 to 255, 255 being full. The gain is the linear amplitude volume / 255, that is
// 20 * log10(volume / 255) dB: 255 plays at 0 dB, 128 at -6 dB, 100 at -8.1 dB, 0 is silent.
// Changes of volume while a sound plays are spread over a few milliseconds so that fades do not click.
//
// Frequency: the rate in Hz at which the sound's frames are played; the sound is resampled to the
// output rate with a windowed-sinc filter, so a higher frequency plays faster and higher.
//
// Positions, lengths and loop starts are in milliseconds of the sound's own time line.
//
// The output is the sum of the voices and the music. It passes as it is while it stays below -0.9 dB of
// full scale; a louder sum is brought back under full scale by a limiter, smoothly and never clipped.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// How the next sounds are made: 0 decodes the whole file at once (short effects); any other mode keeps
// the file image and decodes it while playing. WAV files are always decoded at once.
void SetSoundLoadMode(int mode);
// A sound with one voice. The last argument is accepted for compatibility (pass -1). The new handle, or
// -1 when the bytes are not a sound this layer can play.
int CreateSoundFromMemory(const void* data, int64_t size, int reserved = -1);
// A sound with `voices` voices (at least 1), so that it can overlap itself: each play takes a free voice,
// or, when all play, the one that started first.
int CreateSoundFromMemoryWithBuffers(const void* data, int64_t size, int voices, int reserved = -1);
// Decodes a sound file ahead of its CreateSoundFromMemory or CreateSoundFromMemoryWithBuffers, which then
// take its samples without decoding while they are handed the same bytes and decode the whole file (load
// mode 0, or a WAV file); the next of them with `voices` voices also takes voices made ready ahead. Keeps
// the last few files prepared; a missing or damaged file changes nothing.
void PrepareSound(const std::string& sjisPath, int voices = 1);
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

// The output opens at the first play: the audio device SDL picks (or the driver SDL_AUDIODRIVER names).
// When the device cannot be opened, it is given up for the life of the process: one line on standard
// error (and in the log) says so, and a silent output takes its place, which mixes in real time and
// discards the result, so that sounds still run their course (positions move, sounds played once end) as
// on SDL's dummy driver. The device is not asked for again.

// The rate the mixer renders at. Opens the output first when it is not open yet.
int GetSoundOutputRate();
// Closes the audio device or the silent output (at shutdown, after every sound was deleted). A later play
// opens it again (the silent output again when the device was given up).
void CloseSoundOutput();

// An extra source the mixer adds to its output (the MIDI synthesizer). It runs on the audio thread and
// adds `frames` stereo frames (interleaved float) into `stereo`, without the lock that the sound calls
// above take (so that it never makes them wait): what it reads it guards itself. Pass nullptr to remove
// it; once that returns, the source removed is not running.
using SoundOutputSource = void (*)(float* stereo, int frames, void* context);
void SetSoundOutputSource(SoundOutputSource source, void* context);

// --- MIDI music ---
// A General MIDI software synthesizer (FluidSynth, loaded at run time: where it is missing there is no MIDI
// music and nothing else changes) plays one standard MIDI file at a time, looped, as an extra source of
// the mixer. Its sound font is read on a worker thread, in the time the frame loop leaves (idle_time.h),
// and of it only the instruments that the pieces made known (PrepareMidiFile, PlayMidiFile) select; the
// audio thread never reads the disk and never waits for a load. The synthesizer is only ever given the
// playable form of a piece (PlayableMidiFile, midi_file.h), and it prints nothing. What the audio thread
// does for the music in one block is bounded whatever the piece: a piece too crowded to send in time
// plays slower, and where rendering itself takes more than half the time of what it renders for several
// blocks of 1,024 frames running, the notes then sounding are ended (said once for the piece on standard
// error) and the piece goes on with its next notes. The calls below never wait for a render: what they
// change takes effect at the start of the next block the audio thread renders.
//
// A piece loops from its loop mark, the last controller 111 (on any channel) in it, or from its top when it
// has none. A pass that starts inside the piece (a later start, a loop from a mark) starts on channels reset
// as at the start with what the events before it leave on them (bank and program, controllers, bend,
// pressure, parameters, system-exclusive messages, the tempo), sent at once; the notes sounding at the wrap
// are let go, and the notes the piece holds there (by their key or the sustain pedal) are struck again with
// their velocity on the channels that play instruments, not on the drum channels (a decaying note sounds from
// its attack again). A piece whose looped part holds no note (a jingle with its mark at its end) falls silent
// after its first pass and still plays. The reset messages (General MIDI System On, GM2, the GS reset, XG
// System On, in the forms the synthesizer takes) reset the piece's sixteen channels as at the start. Every
// piece starts on channels as a fresh synthesizer has them: a channel-mode message (controllers 124 to 127)
// acts as all notes off and nothing else. The synthesizer answers the system-exclusive messages of GS files
// (device 0x10) and those for all devices.

// The bound on the audio thread's work for the music: the events (a note, a controller, a tempo change
// ...) sent to the synthesizer at once, and the ones it may send more for every 64 frames rendered. Each
// counts as one, and those that go over many voices as about what they cost: a note-on as one more for
// every 64 voices that sound, a controller, bend or pressure change for every 32 voices of its channel, a
// real-time tuning message as 3, and one more for every 4 channels it switches the tuning on for and every
// 24 voices it tunes again, and a reset of the channels as 24, one more for every two voices that sound
// and for every two keys the channels may remember (a reset always fits in the burst). Of 41 real game
// songs (two packages of game music) the densest sends 416 events in its busiest second, and the most any
// sends within one block of 1,024 frames is 245 (a set-up at its start): the bound is 32 a step (22,050 a
// second at 44.1 kHz, 53 times that second, and 2.9 times bends on every tick of eight channels) after a
// burst of 1,024 (4 times that block). A piece that asks for more plays late, and slower.
inline constexpr int kMidiEventBurst = 1024;
inline constexpr int kMidiEventsPerStep = 32;

// Loads the synthesizer library; false when it is missing.
bool LoadMidiSynthLibrary();
// Loads the library and looks for an installed General MIDI sound font, without reading it. 0 when both
// are there, -1 otherwise.
int OpenMidiSynth();
// Starts reading the sound font on a worker thread (once; nothing unless OpenMidiSynth succeeded). Opens
// the sound output when it is not open yet.
void StartMidiSoundFontLoad();
// True once a synthesizer with the sound font is in use.
bool MidiSynthReady();
// Makes a piece known, so that its instruments are loaded before it plays: with the first load, or, once
// a synthesizer is in use that lacks them, by building it again in the background. A piece that cannot be
// played is ignored.
void PrepareMidiFile(std::shared_ptr<const std::vector<uint8_t>> file);
// Plays a standard MIDI file image in a loop from `startTick` (from there to its end once, then looped
// from its loop mark or its top), in place of the piece that played. Asked
// before a synthesizer with its instruments is ready, the piece is kept and starts from that tick as soon
// as one is (a later play or stop replaces it). 0, or -1 when nothing can play: no synthesizer, a sound
// font that failed to load, or bytes that hold no piece to play (PlayableMidiFile).
int PlayMidiFile(std::shared_ptr<const std::vector<uint8_t>> file, int64_t startTick);
// Stops the piece (or forgets the one waiting for the sound font).
void StopMidiFile();
// The level of the music, a linear amplitude factor (the mixer's volume curve gives it for a volume).
void SetMidiGain(float gain);
// The tempo factor, 1 for the file's own tempo; for the piece that plays and for later ones.
void SetMidiTempo(double factor);
// Ends a sound-font load that runs (it gives up between two reads), stops the music, forgets the sound
// font and unloads the library. Every MIDI operation then does nothing until OpenMidiSynth runs again.
// It waits for the load to end for a few milliseconds at most: a load that is inside the library longer
// ends on its own later and leaves nothing behind.
void CloseMidiSynth();

namespace sound_testing {
// From now on no audio device is opened (one that is open is closed) and output is rendered only by
// MixInto, at `rate` Hz.
void UseManualMixing(int rate);
// Back to the audio device, opened at the next play that finds no output open; tried again even when it
// was given up.
void UseDeviceOutput();
// True while the audio device is open.
bool DeviceOpen();
// True while the silent output takes the device's place.
bool SilentOutputRunning();
// The number of times the device was asked for (SDL's audio started and the device opened, or tried).
int CountDeviceProbes();
// Renders `frames` stereo frames (interleaved float, -1 to 1) of the mix, as the device would get them.
void MixInto(float* stereo, int frames);
// The mixer's output stage since the last call: the largest magnitude the mixed sum reached before it (the
// louder channel of a frame), and the frames it changed because the sum came near or past full scale.
struct OutputStageWork {
  float peak = 0.0f;
  int64_t limitedFrames = 0;
};
OutputStageWork TakeOutputStageWork();
// The number of sounds that exist.
int CountSounds();
// The number of whole sound files decoded so far (at load or ahead of it).
int CountWholeDecodes();
// The sound fonts OpenMidiSynth looks for, in order (an empty list restores the installed ones).
void SetMidiSoundFonts(std::vector<std::string> paths);
bool MidiLibraryLoaded();
// Waits up to `timeoutMs` until the worker has nothing left to load; true when a synthesizer is in use.
bool WaitForMidiSoundFont(int timeoutMs);
// Called before every piece of the sound font that is read, on the worker or on any thread that reads
// it (empty: none); set it before the load starts: a worker keeps the hook it started with.
// MidiLoadCancelRequested tells a hook on the worker that a close asked the load to end.
void SetSoundFontReadHook(std::function<void()> hook);
bool MidiLoadCancelRequested();
// Waits up to `timeoutMs` until every sound-font worker has ended, also those a close left to end on
// their own, and the last one started has been joined; true when none runs. Call it on the thread that
// asks for pieces.
bool WaitForMidiLoadWorkers(int timeoutMs);
// With `on`, a piece plays at once on the synthesizer in use, which loads the instruments it selects as it
// renders, and is not remembered for later synthesizers (the MIDI fuzz target plays every input this way).
void PlayMidiWithoutPreparing(bool on);
// Plays bytes on the synthesizer in use as they are, not in their playable form, for tests of what
// rendering does with a piece that is refused to everyone else (one of no length, or shorter than
// kMinPlayableMidiMicroseconds). 0, or -1 without a synthesizer or a division in ticks.
int PlayMidiFileAsGiven(std::shared_ptr<const std::vector<uint8_t>> file);
// A piece waits for the sound font / a piece plays.
bool MidiPiecePending();
bool MidiPiecePlaying();
// The work the MIDI sequencer did on the audio thread since the last call: the events it sent to the
// synthesizer, the passes of a piece it began (its start from the top, and every loop), what all of it
// counted as against the bound (kMidiEventBurst), the most of that in one call of the mixer's extra
// source (at most 256 frames), how often an event due waited for the bound to allow it, and how often the
// render took too long and ended the voices that sounded.
struct MidiWork {
  int64_t eventsSent = 0;
  int64_t passesBegun = 0;
  int mostInOneRender = 0;
  int64_t counted = 0;
  int64_t heldBack = 0;
  int64_t voicesEnded = 0;
};
MidiWork TakeMidiWork();
// Called on the audio thread inside every call of the synthesizer's render, with the synthesizer held and
// counted in the render's time (empty: none): a test makes the render slow with it, or holds it.
void SetMidiRenderHook(std::function<void()> hook);
// The notes the sequencer begins, recorded while `on` (the list is emptied): the frame of the piece (from
// its start, as the synthesizer renders it) at which each is sent, its channel and its key. A note takes
// effect at the synthesizer's next block of 64 frames.
struct MidiNoteOn {
  int64_t frame;
  int channel;
  int key;
};
void RecordMidiNoteOns(bool on);
// Benchmarks: the synthesizer is asked for `frames` frames a call (at most 1,024), with the events due
// sent before each (64 is how it was driven before it rendered up to the next event); 0 goes back to
// calls up to the synthesizer's block in which the next event falls due.
void SetMidiCallFrames(int frames);
// The state of the piece's sixteen channels in the synthesizer in use, channel by channel, each
// kMidiChannelStateSize values: the 128 controllers, then the bank, the program, the bend, the bend range
// and the bank of the instrument the channel plays (128 for drums), then what the channel adds to each of
// the sound font's generators (in thousandths; tunings, and what NRPNs set), then whether the channel plays
// drums (1 or 0), the pitch of its middle C in cents (its tuning, -1 without a voice there) and what middle
// C struck with portamento on sounds like, which tells the note it would glide from (its zero crossings
// over a few thousand frames alone, -1 silent). Empty without one. Those last three are found by trying the
// channel, which sounds a note for a moment: only with `probe`, else -1.
inline constexpr int kMidiGenerators = 63;
inline constexpr int kMidiStateDrums = 128 + 5 + kMidiGenerators, kMidiStatePitch = kMidiStateDrums + 1;
inline constexpr int kMidiStateGlide = kMidiStatePitch + 1;
inline constexpr int kMidiChannelStateSize = kMidiStateGlide + 1;
std::vector<int> MidiChannelStates(bool probe = false);
// The same after the events of a piece before `tick`, on reset channels of the synthesizer in use with no
// piece playing: sent as they come (`playedThrough`; key pressure and tempo changes left out, and the voices
// of the notes ended as they begin, which leaves the keys the channels remember as they were), or as the
// set-up of a pass of the piece that starts at `tick`; probed on the channels those events reach (on all
// after a system-exclusive message). The channels are reset again afterwards (and any piece that played is
// stopped). Empty without a synthesizer or a piece to play.
std::vector<int> MidiChannelStatesAt(std::shared_ptr<const std::vector<uint8_t>> file, int64_t tick, bool playedThrough);
std::vector<MidiNoteOn> TakeMidiNoteOns();
}  // namespace sound_testing

#pragma once
// The three sound channels of the game: 0 BGM (looped; a wave file, or a MIDI file played by the MIDI
// player), 1 BGS (looped) and 2 SE (played once, possibly after a delay). Channel c plays data record n
// of system-database type c + 1: content 0 the file name below the data folder, content 1 the volume in
// percent (0 means 100), content 2 the speed in percent (0 means the file's own rate), content 3 the loop
// start in milliseconds (BGM, BGS) or the release-after-playing flag (SE).
//
// Sounds are loaded on first use into a per-channel cache of sound handles. A change of BGM or BGS
// cross-fades over a number of 1/60-second ticks, stepped by TicksPerFrame each frame. The Game.ini
// setting SEandBGM gates what plays. The numbers of the current BGM and BGS live in CurrentMusic
// (core/current_music.h), so that they are saved with the game.
//
// Volumes handed to the sound layer are the percentages themselves on its 0-255 scale, so 100 % plays
// somewhat below the layer's maximum.
#include <cstdint>
#include <map>
#include <vector>

// The fade of a volume set through SetVolume, in ticks.
inline constexpr int32_t kVolumeFadeTicks = 3;

class SoundManager {
 public:
  // Per channel: data number -> sound handle; -1 when the file was refused (MP3). A number that is not
  // in the map is not loaded.
  std::map<int32_t, int32_t> handleCache[3];
  int32_t oldBgmHandle = 0;
  int32_t bgmHandle = 0;
  int32_t oldBgsHandle = 0;
  int32_t bgsHandle = 0;
  // Ticks left in the cross-fade, -1 when none runs; and its length.
  int32_t bgmFadeCounter = -1;
  int32_t bgsFadeCounter = -1;
  int32_t bgmFadeTotal = 0;
  int32_t bgsFadeTotal = 0;
  int32_t bgmVolume = 100;
  int32_t bgsVolume = 100;
  int32_t bgmSpeed = 100;
  int32_t bgsSpeed = 100;
  int32_t oldBgmVolume = 0;
  int32_t oldBgsVolume = 0;
  // The level in percent the current BGM / BGS rises or falls from over its fade to its volume: 0 when it
  // has just started, the level it had when a new volume was set.
  double bgmFadeStart = 0;
  double bgsFadeStart = 0;
  // The SE queue, four parallel lists: the handle, the ticks until it plays (0 due, -1 played), the
  // release flag, and whether the entry is a request to stop every SE (such an entry has handle -1).
  std::vector<int32_t> seQueueHandles;
  std::vector<int32_t> seQueueDelays;
  std::vector<int32_t> seQueueReleaseFlags;
  std::vector<uint8_t> seQueueStopFlags;
  // 1 for each BGM data number whose file is a MIDI file.
  std::vector<int32_t> midiFlags;
  uint8_t bgmIsMidi = 0;
  uint8_t oldBgmIsMidi = 0;
  int32_t seLoadCount = 0;
  uint8_t midiListBuilt = 0;
  // Frames until the MIDI tempo is sent again; -1 none.
  int32_t midiTempoCountdown = -1;

  // Plays data record `number` on a channel; -1 (or 65535) stops it, and a number below -1 changes
  // nothing. BGM and BGS: `fade` is the cross-fade in ticks and `start` the start position in ms (below 1:
  // from the top). SE: `fade` is the delay in ticks before it plays; `start` is not used; -1 stops every
  // effect once it comes due.
  void PlayChannel(int channel, int number, int fade, int start);
  // Loads one record into the channel's cache (reports a missing file).
  void SoundControl(int channel, int number);
  // Releases a cached sound unless it is the current BGM or BGS; true when one was released.
  bool ReleaseSlot(int channel, int number);
  // Releases the cache entry that holds `handle` (never the current BGM or BGS handle).
  void ReleaseHandle(int channel, int handle);
  // Releases cached sounds that no longer play (and, for SE, are not queued); `forced` releases all of
  // them and then deletes every sound.
  void ReleaseIdleSounds(bool forced);
  // Once per frame: the fades and the SE queue.
  void Update();
  // The handle cached for a data number of a channel (0 when none is loaded).
  int32_t CachedHandle(int channel, int number) const;
  // The volume of the BGM (channel 0) or the BGS (1) in percent. A new one is reached over a short fade
  // (kVolumeFadeTicks) from the level the sound has at that moment, also in the middle of another fade; a
  // sound still fading out under it goes on fading out from where it is. Other channels read 0 and ignore
  // writes.
  int32_t Volume(int channel) const;
  void SetVolume(int channel, int32_t percent);
  // The speed of the BGM or the BGS in percent. A new one applies to the sound playing: a MIDI BGM through
  // the tempo depth, a wave sound through its frequency (SoundSpeedFrequency).
  int32_t Speed(int channel) const;
  void SetSpeed(int channel, int32_t percent);
  // The loaded (or refused) sounds over the three channels.
  int CountLoadedSounds() const;
  // Marks the BGM records whose file is a MIDI file and hands those files to the MIDI player.
  void BuildMidiList();
};

// The game's sound manager, replaced by a fresh one at every title start. Destroying a manager deletes
// no sound: the title/reset loop and shutdown call DeleteAllSounds themselves.
extern SoundManager Sounds;

// SoundControl on Sounds.
void SoundControl(int channel, int number);

// Stops a MIDI piece that still plays (the title/reset loop, after the channels have stopped).
void StopMidi();

// Decodes the files of the first sound effects of the system database ahead (PrepareSound), so that the
// first play of each does not decode it inside a frame. Called at every title start; nothing while sound
// effects are off.
void PrepareSoundEffects();

// The frequency that plays a sound at `percent` of its own rate. It is computed from the sound's own rate,
// not from the rate it plays at now, so writing the same speed twice gives the same rate; the result is at
// least 1, so no speed makes it 0 or negative.
int32_t SoundSpeedFrequency(int32_t ownRate, int32_t percent);

// The MIDI tempo depth for a speed in percent: 2p - 200 below 100, else (p - 100) / 2 (cut toward zero).
int32_t MidiTempoDepthForSpeed(int32_t percent);

#pragma once
// System variables (IDs 9000000 + n, integers) and system strings (9900000 + n): numbered settings and
// status values of the running system that event commands read and write like variables. The variable
// store reaches them through its four system hooks (VariableStore::SetSystemVariable and friends); most
// are fields of the SystemState the store points at, the rest are live values of the input state, the
// sound manager, the download job, the map-transfer request, the clock and the settings.
//
// The live sources of other subsystems (the sound manager, the download job, the hero and followers) are
// reached through SystemValueLink, so that tests can put recorders in. By default it reaches Sounds, Hero
// and its followers; the download job is a stand-in (an idle download) until it exists.
#include <cstdint>
#include <string>

// The highest system variable index; higher ones read -1 and ignore writes.
inline constexpr int32_t kLastSystemVariable = 98;

// Download values, in the order of system variables 43-48.
enum DownloadValue : int32_t {
  DownloadReceived = 0,
  DownloadTotal = 1,
  DownloadRate = 2,
  DownloadElapsed = 3,
  DownloadRemaining = 4,
  DownloadState = 5,  // -1 idle or aborted, -2 size query failed, 0 running, 1 finished
};

struct SystemValueSources {
  // Channel 0 BGM, 1 BGS; percentages.
  int32_t (*getSoundVolume)(int32_t channel);
  // Keeps the old volume as the fade start, stores the new one and fades to it over 3 ticks.
  void (*setSoundVolume)(int32_t channel, int32_t percent);
  int32_t (*getSoundSpeed)(int32_t channel);
  // Stores the speed and applies it to the sound playing: a MIDI BGM through the tempo depth, a wave
  // sound through its frequency (SoundSpeedFrequency).
  void (*setSoundSpeed)(int32_t channel, int32_t percent);
  int32_t (*getDownloadValue)(DownloadValue which);
  // 0 the hero, 1-5 followers 1-5.
  std::string (*getPartyGraphic)(int32_t member);
  void (*setPartyGraphic)(int32_t member, const std::string& fileName);
};

extern SystemValueSources SystemValueLink;
// The live sources: Sounds, Hero and its followers, an idle download.
SystemValueSources LiveSystemValueSources();

// The frequency that plays a sound at `percent` of its own rate. It is computed from the sound's own rate,
// not from the rate it plays at now, so writing the same speed twice gives the same rate; the result is at
// least 1, so no speed makes it 0 or negative.
int32_t SoundSpeedFrequency(int32_t ownRate, int32_t percent);

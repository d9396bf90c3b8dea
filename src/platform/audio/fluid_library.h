#pragma once
// Inside the sound layer: the synthesizer library (FluidSynth), reached with dlopen so that its absence
// only costs the music. Its types stay opaque; the functions the synthesizer calls are bound by name into
// one table, those that older libraries lack left empty.

namespace audio::synth {

// The library's types, opaque to us.
struct fluid_settings_t;
struct fluid_synth_t;
struct fluid_sfloader_t;

constexpr int kFluidOk = 0;
constexpr int kFluidFailed = -1;
constexpr int kLogLevels = 5;  // panic, error, warning, information, debugging
constexpr int kMelodicChannel = 0, kDrumChannel = 1;

using SfOpen = void* (*)(const char*);
using SfRead = int (*)(void*, long long, void*);
using SfSeek = int (*)(void*, long long, int);
using SfClose = int (*)(void*);
using SfTell = long long (*)(void*);

struct FluidApi {
  fluid_settings_t* (*newSettings)();
  void (*deleteSettings)(fluid_settings_t*);
  int (*settingsSetNum)(fluid_settings_t*, const char*, double);
  int (*settingsSetInt)(fluid_settings_t*, const char*, int);
  int (*settingsSetStr)(fluid_settings_t*, const char*, const char*);
  fluid_synth_t* (*newSynth)(fluid_settings_t*);
  void (*deleteSynth)(fluid_synth_t*);
  int (*synthSfload)(fluid_synth_t*, const char*, int);
  int (*synthWriteFloat)(fluid_synth_t*, int, void*, int, int, void*, int, int);
  int (*synthNoteOn)(fluid_synth_t*, int, int, int);
  int (*synthNoteOff)(fluid_synth_t*, int, int);
  int (*synthCc)(fluid_synth_t*, int, int, int);
  int (*synthProgramChange)(fluid_synth_t*, int, int);
  int (*synthChannelPressure)(fluid_synth_t*, int, int);
  int (*synthPitchBend)(fluid_synth_t*, int, int);
  int (*synthSysex)(fluid_synth_t*, const char*, int, char*, int*, int*, int);
  int (*synthAllNotesOff)(fluid_synth_t*, int);
  int (*synthSetChannelType)(fluid_synth_t*, int, int);
  int (*synthGetCc)(fluid_synth_t*, int, int, int*);
  int (*synthPitchWheelSens)(fluid_synth_t*, int, int);
  int (*synthGetPitchWheelSens)(fluid_synth_t*, int, int*);
  int (*synthGetProgram)(fluid_synth_t*, int, int*, int*, int*);
  int (*synthGetPitchBend)(fluid_synth_t*, int, int*);
  int (*synthBankSelect)(fluid_synth_t*, int, int);
  int (*synthDeactivateTuning)(fluid_synth_t*, int, int);
  int (*synthTuneNotes)(fluid_synth_t*, int, int, int, const int*, const double*, int);
  // Optional: older libraries lack key pressure, the voice count, the log switch or file callbacks of this
  // shape; the tests read presets and generators where the library offers them.
  int (*synthKeyPressure)(fluid_synth_t*, int, int, int);
  int (*synthGetActiveVoiceCount)(fluid_synth_t*);
  void (*synthGetVoicelist)(fluid_synth_t*, void**, int, int);
  int (*voiceGetChannel)(const void*);
  int (*voiceGetKey)(const void*);
  float (*voiceGenGet)(void*, int);
  int (*synthAllSoundsOff)(fluid_synth_t*, int);
  int (*synthReverbOn)(fluid_synth_t*, int, int);
  int (*synthChorusOn)(fluid_synth_t*, int, int);
  void* (*synthGetChannelPreset)(fluid_synth_t*, int);
  int (*presetGetBanknum)(void*);
  float (*synthGetGen)(fluid_synth_t*, int, int);
  void* (*setLogFunction)(int, void*, void*);
  fluid_sfloader_t* (*newDefaultLoader)(fluid_settings_t*);
  int (*loaderSetCallbacks)(fluid_sfloader_t*, SfOpen, SfRead, SfSeek, SfTell, SfClose);
  void (*synthAddLoader)(fluid_synth_t*, fluid_sfloader_t*);
};

// Opens the first library found and binds its functions into `api`, with its messages silenced (the
// synthesizer prints nothing). The library's handle (kept mapped once closed), or nullptr where none is
// installed; `fileCallbacks` tells whether our file callbacks can read the sound font through it.
void* BindFluidLibrary(FluidApi* api, bool* fileCallbacks);

}  // namespace audio::synth

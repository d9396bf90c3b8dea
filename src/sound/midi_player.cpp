// MIDI playback through FluidSynth, reached with dlopen so that its absence only costs the music.
// The synthesizer is an extra source of the sound mixer: it renders on the audio thread, driven by the
// mixer's callback, and the file player follows the samples rendered (no timer thread of its own).
#include "sound/midi_player.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/sound.h"
#include "sound/midi_timing.h"

namespace {

// The library's types, opaque to us.
struct fluid_settings_t;
struct fluid_synth_t;
struct fluid_player_t;

constexpr int kFluidOk = 0;
constexpr int kTempoInternal = 0;  // the file's own tempo, times a factor
constexpr int kLogWarn = 2, kLogInfo = 3, kLogDebug = 4;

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
  int (*synthSystemReset)(fluid_synth_t*);
  fluid_player_t* (*newPlayer)(fluid_synth_t*);
  void (*deletePlayer)(fluid_player_t*);
  int (*playerAddMem)(fluid_player_t*, const void*, size_t);
  int (*playerPlay)(fluid_player_t*);
  int (*playerStop)(fluid_player_t*);
  int (*playerSetLoop)(fluid_player_t*, int);
  int (*playerSeek)(fluid_player_t*, int);
  // Optional: older libraries lack a tempo factor or the log switch.
  int (*playerSetTempo)(fluid_player_t*, int, double);
  void* (*setLogFunction)(int, void*, void*);
};

const char* const kLibraryNames[] = {"libfluidsynth.so.3", "libfluidsynth.so.2", "libfluidsynth.so"};

const std::vector<std::string> kDefaultSoundFonts = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// How loud the synthesizer is made before the master volume applies: FluidSynth's own gain.
constexpr double kSynthGain = 1.0;
constexpr int kScratchFrames = 1024;

struct MidiState {
  void* library = nullptr;
  FluidApi api{};
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;  // the piece that plays; guarded by the mixer lock
  std::map<int, std::vector<uint8_t>> lists;
  std::vector<std::string> soundFonts = kDefaultSoundFonts;
  // Guarded by the mixer lock.
  float gain = 0.0f;
  float renderedGain = -1.0f;
  double tempo = 1.0;
  int rate = 0;
  int tailFrames = 0;  // frames still rendered after a stop
  std::vector<float> scratch = std::vector<float>(kScratchFrames * 2);
};

MidiState& State() {
  static MidiState* state = new MidiState;  // never destroyed: the audio thread may still render at exit
  return *state;
}

template <typename T>
bool Bind(void* library, const char* name, T* out) {
  *out = reinterpret_cast<T>(dlsym(library, name));
  return *out != nullptr;
}

bool BindAll(void* lib, FluidApi* a) {
  bool ok = Bind(lib, "new_fluid_settings", &a->newSettings) && Bind(lib, "delete_fluid_settings", &a->deleteSettings) &&
            Bind(lib, "fluid_settings_setnum", &a->settingsSetNum) &&
            Bind(lib, "fluid_settings_setint", &a->settingsSetInt) &&
            Bind(lib, "fluid_settings_setstr", &a->settingsSetStr) && Bind(lib, "new_fluid_synth", &a->newSynth) &&
            Bind(lib, "delete_fluid_synth", &a->deleteSynth) && Bind(lib, "fluid_synth_sfload", &a->synthSfload) &&
            Bind(lib, "fluid_synth_write_float", &a->synthWriteFloat) &&
            Bind(lib, "fluid_synth_system_reset", &a->synthSystemReset) &&
            Bind(lib, "new_fluid_player", &a->newPlayer) && Bind(lib, "delete_fluid_player", &a->deletePlayer) &&
            Bind(lib, "fluid_player_add_mem", &a->playerAddMem) && Bind(lib, "fluid_player_play", &a->playerPlay) &&
            Bind(lib, "fluid_player_stop", &a->playerStop) && Bind(lib, "fluid_player_set_loop", &a->playerSetLoop) &&
            Bind(lib, "fluid_player_seek", &a->playerSeek);
  Bind(lib, "fluid_player_set_tempo", &a->playerSetTempo);
  Bind(lib, "fluid_set_log_function", &a->setLogFunction);
  return ok;
}

// The level of a master volume, on the sound layer's curve: volume 100 + value / 25 of 255, squared.
float GainForMasterVolume(int value) {
  const double volume = 100.0 + std::clamp(value, -2500, 0) / 25.0;
  const double v = volume / 255.0;
  return static_cast<float>(v * v);
}

double TempoForDepth(int depth) {
  const double percent = depth < 0 ? 100.0 + depth / 2.0 : 100.0 + 2.0 * depth;
  return std::clamp(percent / 100.0, 0.01, 100.0);
}

// The mixer's extra source; runs on the audio thread with the mixer lock held.
void Render(float* stereo, int frames, void*) {
  MidiState& s = State();
  if (!s.synth || (!s.player && s.tailFrames <= 0)) return;
  if (!s.player) s.tailFrames -= frames;
  float from = s.renderedGain < 0.0f ? s.gain : s.renderedGain;
  const float to = s.gain;
  for (int done = 0; done < frames;) {
    const int n = std::min(kScratchFrames, frames - done);
    float* buffer = s.scratch.data();
    s.api.synthWriteFloat(s.synth, n, buffer, 0, 2, buffer, 1, 2);
    const float delta = (to - from) / static_cast<float>(frames);
    float* dest = stereo + static_cast<size_t>(done) * 2;
    for (int j = 0; j < n; ++j) {
      const float g = from + delta * static_cast<float>(done + j + 1);
      dest[2 * j] += buffer[2 * j] * g;
      dest[2 * j + 1] += buffer[2 * j + 1] * g;
    }
    done += n;
  }
  s.renderedGain = to;
}

// With the mixer lock held.
void StopLocked(MidiState& s) {
  if (s.player) {
    s.api.playerStop(s.player);
    s.api.deletePlayer(s.player);
    s.player = nullptr;
  }
  // Every voice is let go; the synthesizer goes on rendering for a moment so that their releases and the
  // reverb die out instead of sounding again at the next piece.
  if (s.synth) {
    s.api.synthSystemReset(s.synth);
    s.tailFrames = s.rate * 2;
  }
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void MidiLoadLibrary() {
  MidiState& s = State();
  if (s.library) return;
  for (const char* name : kLibraryNames) {
    // Kept mapped after dlclose: the library registers types with GLib, which cannot be unloaded and loaded
    // again in one process.
    void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) continue;
    FluidApi api{};
    if (BindAll(lib, &api)) {
      s.library = lib;
      s.api = api;
      if (api.setLogFunction) {
        for (int level : {kLogWarn, kLogInfo, kLogDebug}) api.setLogFunction(level, nullptr, nullptr);
      }
      return;
    }
    dlclose(lib);
  }
}

int MidiSetDevice(int, int) {
  MidiLoadLibrary();
  MidiState& s = State();
  if (!s.library) return -1;
  if (s.synth) return 0;
  const int rate = GetSoundOutputRate();
  fluid_settings_t* settings = s.api.newSettings();
  if (!settings) return -1;
  s.api.settingsSetNum(settings, "synth.sample-rate", rate);
  s.api.settingsSetNum(settings, "synth.gain", kSynthGain);
  s.api.settingsSetInt(settings, "synth.threadsafe-api", 0);  // the mixer lock serialises every call
  s.api.settingsSetInt(settings, "synth.cpu-cores", 1);
  s.api.settingsSetStr(settings, "player.timing-source", "sample");
  fluid_synth_t* synth = s.api.newSynth(settings);
  bool fontLoaded = false;
  if (synth) {
    for (const std::string& font : s.soundFonts) {
      if (FileExists(font) && s.api.synthSfload(synth, font.c_str(), 1) >= 0) {
        fontLoaded = true;
        break;
      }
    }
  }
  if (!fontLoaded) {
    if (synth) s.api.deleteSynth(synth);
    s.api.deleteSettings(settings);
    return -1;
  }
  {
    SoundOutputLock hold;
    s.settings = settings;
    s.synth = synth;
    s.rate = rate;
    s.tailFrames = 0;
    s.renderedGain = -1.0f;
    s.gain = GainForMasterVolume(0);
  }
  SetSoundOutputSource(&Render, nullptr);
  return 0;
}

int MidiReadList(const void* bytes, int size, int, int listNumber) {
  MidiState& s = State();
  if (!s.library || !bytes || size <= 0) return -1;
  const auto* p = static_cast<const uint8_t*>(bytes);
  s.lists[listNumber] = std::vector<uint8_t>(p, p + size);
  return 0;
}

int MidiPlay(int, int listNumber, int start) {
  MidiState& s = State();
  if (!s.synth) return -1;
  auto it = s.lists.find(listNumber);
  SoundOutputLock hold;
  StopLocked(s);
  if (it == s.lists.end()) return -1;
  const std::vector<uint8_t>& file = it->second;
  const int64_t tick = start >= 1 ? MidiTickAtMilliseconds(file.data(), file.size(), start) : 0;
  if (tick < 0) return -1;  // not a MIDI file
  fluid_player_t* player = s.api.newPlayer(s.synth);
  if (!player) return -1;
  if (s.api.playerAddMem(player, file.data(), file.size()) != kFluidOk) {
    s.api.deletePlayer(player);
    return -1;
  }
  s.api.playerSetLoop(player, -1);
  if (s.api.playerSetTempo) s.api.playerSetTempo(player, kTempoInternal, s.tempo);
  if (tick > 0) s.api.playerSeek(player, static_cast<int>(tick));
  if (s.api.playerPlay(player) != kFluidOk) {
    s.api.deletePlayer(player);
    return -1;
  }
  s.player = player;
  s.renderedGain = -1.0f;
  return 0;
}

void MidiStop() {
  MidiState& s = State();
  if (!s.synth) return;
  SoundOutputLock hold;
  StopLocked(s);
}

void MidiSetMasterVolume(int value) {
  MidiState& s = State();
  if (!s.library) return;
  SoundOutputLock hold;
  s.gain = GainForMasterVolume(value);
}

void MidiSetTempoDepth(int value) {
  MidiState& s = State();
  if (!s.library) return;
  SoundOutputLock hold;
  s.tempo = TempoForDepth(value);
  if (s.player && s.api.playerSetTempo) s.api.playerSetTempo(s.player, kTempoInternal, s.tempo);
}

void MidiUnload() {
  MidiState& s = State();
  if (!s.library) return;
  SetSoundOutputSource(nullptr, nullptr);
  {
    SoundOutputLock hold;
    StopLocked(s);
  }
  if (s.synth) s.api.deleteSynth(s.synth);
  if (s.settings) s.api.deleteSettings(s.settings);
  dlclose(s.library);
  s.library = nullptr;
  s.api = FluidApi{};
  s.settings = nullptr;
  s.synth = nullptr;
  s.lists.clear();
  s.tempo = 1.0;
  s.gain = 0.0f;
}

namespace midi_testing {

void SetSoundFontCandidates(std::vector<std::string> paths) {
  State().soundFonts = paths.empty() ? kDefaultSoundFonts : std::move(paths);
}

bool LibraryLoaded() { return State().library != nullptr; }

double TempoMultiplier() { return State().tempo; }

}  // namespace midi_testing

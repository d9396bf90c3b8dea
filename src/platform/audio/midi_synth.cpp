// The General MIDI synthesizer: FluidSynth, reached with dlopen so that its absence only costs the music.
// The synthesizer is an extra source of the mixer: it renders on the audio thread, driven by the mixer's
// callback, and the file player follows the samples rendered (no timer thread of its own).
//
// The sound font is read on a worker thread into a synthesizer that nothing else sees yet; the finished
// synthesizer is handed to the mixer under the mixer lock in one short step. The audio thread therefore
// never reads the disk and never waits while the font loads. The worker reads the file through our own
// callbacks, which give up as soon as a close asks them to, so that shutting down during a load is quick.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound.h"

namespace {

// The library's types, opaque to us.
struct fluid_settings_t;
struct fluid_synth_t;
struct fluid_player_t;
struct fluid_sfloader_t;

constexpr int kFluidOk = 0;
constexpr int kFluidFailed = -1;
constexpr int kTempoInternal = 0;  // the file's own tempo, times a factor
constexpr int kLogWarn = 2, kLogInfo = 3, kLogDebug = 4;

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
  int (*synthSystemReset)(fluid_synth_t*);
  fluid_player_t* (*newPlayer)(fluid_synth_t*);
  void (*deletePlayer)(fluid_player_t*);
  int (*playerAddMem)(fluid_player_t*, const void*, size_t);
  int (*playerPlay)(fluid_player_t*);
  int (*playerStop)(fluid_player_t*);
  int (*playerSetLoop)(fluid_player_t*, int);
  int (*playerSeek)(fluid_player_t*, int);
  // Optional: older libraries lack a tempo factor, the log switch or file callbacks of this shape.
  int (*playerSetTempo)(fluid_player_t*, int, double);
  void* (*setLogFunction)(int, void*, void*);
  fluid_sfloader_t* (*newDefaultLoader)(fluid_settings_t*);
  int (*loaderSetCallbacks)(fluid_sfloader_t*, SfOpen, SfRead, SfSeek, SfTell, SfClose);
  void (*synthAddLoader)(fluid_synth_t*, fluid_sfloader_t*);
};

struct LibraryName {
  const char* name;
  bool wideFileCallbacks;  // its file callbacks take 64-bit counts and offsets
};
const LibraryName kLibraryNames[] = {
    {"libfluidsynth.so.3", true}, {"libfluidsynth.so.2", false}, {"libfluidsynth.so", false}};

const std::vector<std::string> kDefaultSoundFonts = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// How loud the synthesizer is made before the gain applies: FluidSynth's own gain.
constexpr double kSynthGain = 1.0;
constexpr int kScratchFrames = 1024;
// The worker reads the sound font in pieces of this size, looking for a close between them.
constexpr size_t kReadPiece = size_t{1} << 20;

enum class LoadState { Idle, Loading, Ready, Failed };

struct PendingPiece {
  std::shared_ptr<const std::vector<uint8_t>> file;
  int64_t startTick = 0;
};

struct SynthState {
  // Set on the main thread while no worker runs.
  void* library = nullptr;
  FluidApi api{};
  bool fileCallbacks = false;
  std::vector<std::string> soundFonts = kDefaultSoundFonts;
  std::string soundFont;  // the one found by OpenMidiSynth
  bool opened = false;

  // The worker.
  std::thread worker;
  std::atomic<bool> cancel{false};
  std::function<void()> readHook;  // tests: called before every piece the worker reads
  std::atomic<LoadState> loadState{LoadState::Idle};
  std::mutex loadLock;  // for the waiters on loadChanged only; never taken by the audio thread
  std::condition_variable loadChanged;

  // Guarded by the mixer lock.
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;  // the piece that plays
  std::shared_ptr<const std::vector<uint8_t>> playing;  // its file, kept alive while the player reads it
  PendingPiece pending;  // asked for before the synthesizer was ready
  float gain = 0.0f;
  float renderedGain = -1.0f;
  double tempo = 1.0;
  int rate = 0;
  int tailFrames = 0;  // frames still rendered after a stop
  std::vector<float> scratch = std::vector<float>(kScratchFrames * 2);
};

SynthState& State() {
  static SynthState* state = new SynthState;  // never destroyed: the audio thread may still render at exit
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
  Bind(lib, "new_fluid_defsfloader", &a->newDefaultLoader);
  Bind(lib, "fluid_sfloader_set_callbacks", &a->loaderSetCallbacks);
  Bind(lib, "fluid_synth_add_sfloader", &a->synthAddLoader);
  return ok;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// --- reading the sound font, ready to give up ---

void* FontOpen(const char* path) { return std::fopen(path, "rb"); }

int FontRead(void* buffer, long long count, void* handle) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    SynthState& s = State();
    if (s.readHook) s.readHook();
    if (s.cancel.load()) return kFluidFailed;
    const size_t piece = static_cast<size_t>(std::min<long long>(count, static_cast<long long>(kReadPiece)));
    if (std::fread(out, 1, piece, static_cast<FILE*>(handle)) != piece) return kFluidFailed;
    out += piece;
    count -= static_cast<long long>(piece);
  }
  return kFluidOk;
}

int FontSeek(void* handle, long long offset, int origin) {
  return fseeko(static_cast<FILE*>(handle), static_cast<off_t>(offset), origin) == 0 ? kFluidOk : kFluidFailed;
}

long long FontTell(void* handle) { return ftello(static_cast<FILE*>(handle)); }

int FontClose(void* handle) { return std::fclose(static_cast<FILE*>(handle)) == 0 ? kFluidOk : kFluidFailed; }

// --- the audio thread ---

// The mixer's extra source; runs on the audio thread with the mixer lock held.
void Render(float* stereo, int frames, void*) {
  SynthState& s = State();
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

// --- with the mixer lock held ---

void StopLocked(SynthState& s) {
  if (s.player) {
    s.api.playerStop(s.player);
    s.api.deletePlayer(s.player);
    s.player = nullptr;
  }
  s.playing.reset();
  // Every voice is let go; the synthesizer goes on rendering for a moment so that their releases and the
  // reverb die out instead of sounding again at the next piece.
  if (s.synth) {
    s.api.synthSystemReset(s.synth);
    s.tailFrames = s.rate * 2;
  }
}

int StartPieceLocked(SynthState& s, std::shared_ptr<const std::vector<uint8_t>> file, int64_t startTick) {
  StopLocked(s);
  fluid_player_t* player = s.api.newPlayer(s.synth);
  if (!player) return -1;
  if (s.api.playerAddMem(player, file->data(), file->size()) != kFluidOk) {
    s.api.deletePlayer(player);
    return -1;
  }
  s.api.playerSetLoop(player, -1);
  if (s.api.playerSetTempo) s.api.playerSetTempo(player, kTempoInternal, s.tempo);
  if (startTick > 0) s.api.playerSeek(player, static_cast<int>(std::min<int64_t>(startTick, INT32_MAX)));
  if (s.api.playerPlay(player) != kFluidOk) {
    s.api.deletePlayer(player);
    return -1;
  }
  s.player = player;
  s.playing = std::move(file);
  s.renderedGain = -1.0f;
  return 0;
}

// --- the worker ---

void SetLoadState(SynthState& s, LoadState state) {
  {
    std::lock_guard<std::mutex> hold(s.loadLock);
    s.loadState = state;
  }
  s.loadChanged.notify_all();
}

void LoadSoundFont(int rate) {
  SynthState& s = State();
  const FluidApi& api = s.api;
  fluid_settings_t* settings = api.newSettings();
  fluid_synth_t* synth = nullptr;
  bool loaded = false;
  if (settings) {
    api.settingsSetNum(settings, "synth.sample-rate", rate);
    api.settingsSetNum(settings, "synth.gain", kSynthGain);
    api.settingsSetInt(settings, "synth.threadsafe-api", 0);  // the mixer lock serialises every call
    api.settingsSetInt(settings, "synth.cpu-cores", 1);
    api.settingsSetStr(settings, "player.timing-source", "sample");
    synth = api.newSynth(settings);
  }
  if (synth && !s.cancel.load()) {
    if (s.fileCallbacks) {
      // Our loader is tried before the built-in one; it reads the same formats through our callbacks.
      if (fluid_sfloader_t* loader = api.newDefaultLoader(settings)) {
        api.loaderSetCallbacks(loader, &FontOpen, &FontRead, &FontSeek, &FontTell, &FontClose);
        api.synthAddLoader(synth, loader);
      }
    }
    loaded = api.synthSfload(synth, s.soundFont.c_str(), 1) >= 0 && !s.cancel.load();
  }
  if (!loaded) {
    if (synth) api.deleteSynth(synth);
    if (settings) api.deleteSettings(settings);
    {
      SoundOutputLock hold;
      s.pending = PendingPiece{};  // it will never play
    }
    SetLoadState(s, LoadState::Failed);
    return;
  }
  {
    SoundOutputLock hold;
    s.settings = settings;
    s.synth = synth;
    s.rate = rate;
    s.tailFrames = 0;
    s.renderedGain = -1.0f;
    if (s.pending.file) StartPieceLocked(s, std::move(s.pending.file), s.pending.startTick);
    s.pending = PendingPiece{};
  }
  SetLoadState(s, LoadState::Ready);
}

void JoinWorker(SynthState& s) {
  if (s.worker.joinable()) s.worker.join();
}

}  // namespace

bool LoadMidiSynthLibrary() {
  SynthState& s = State();
  if (s.library) return true;
  for (const LibraryName& candidate : kLibraryNames) {
    // Kept mapped after dlclose: the library registers types with GLib, which cannot be unloaded and loaded
    // again in one process.
    void* lib = dlopen(candidate.name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) continue;
    FluidApi api{};
    if (BindAll(lib, &api)) {
      s.library = lib;
      s.api = api;
      s.fileCallbacks = candidate.wideFileCallbacks && api.newDefaultLoader && api.loaderSetCallbacks &&
                        api.synthAddLoader;
      if (api.setLogFunction) {
        for (int level : {kLogWarn, kLogInfo, kLogDebug}) api.setLogFunction(level, nullptr, nullptr);
      }
      return true;
    }
    dlclose(lib);
  }
  return false;
}

int OpenMidiSynth() {
  SynthState& s = State();
  if (!LoadMidiSynthLibrary()) return -1;
  if (s.opened) return 0;
  auto found = std::find_if(s.soundFonts.begin(), s.soundFonts.end(), FileExists);
  if (found == s.soundFonts.end()) return -1;
  s.soundFont = *found;
  s.opened = true;
  SetSoundOutputSource(&Render, nullptr);
  return 0;
}

void StartMidiSoundFontLoad() {
  SynthState& s = State();
  if (!s.opened || s.worker.joinable()) return;
  const int rate = GetSoundOutputRate();
  s.cancel = false;
  SetLoadState(s, LoadState::Loading);
  s.worker = std::thread(LoadSoundFont, rate);
}

bool MidiSynthReady() { return State().loadState == LoadState::Ready; }

int PlayMidiFile(std::shared_ptr<const std::vector<uint8_t>> file, int64_t startTick) {
  SynthState& s = State();
  if (!s.opened || !file || file->empty()) return -1;
  SoundOutputLock hold;
  if (s.synth) return StartPieceLocked(s, std::move(file), startTick);
  if (s.loadState == LoadState::Failed) return -1;
  s.pending = PendingPiece{std::move(file), startTick};
  return 0;
}

void StopMidiFile() {
  SynthState& s = State();
  SoundOutputLock hold;
  s.pending = PendingPiece{};
  if (s.synth) StopLocked(s);
}

void SetMidiGain(float gain) {
  SynthState& s = State();
  SoundOutputLock hold;
  s.gain = gain;
}

void SetMidiTempo(double factor) {
  SynthState& s = State();
  SoundOutputLock hold;
  s.tempo = factor;
  if (s.player && s.api.playerSetTempo) s.api.playerSetTempo(s.player, kTempoInternal, s.tempo);
}

void CloseMidiSynth() {
  SynthState& s = State();
  s.cancel = true;
  JoinWorker(s);
  if (!s.library) return;
  SetSoundOutputSource(nullptr, nullptr);
  fluid_synth_t* synth;
  fluid_settings_t* settings;
  {
    SoundOutputLock hold;
    StopLocked(s);
    s.pending = PendingPiece{};
    synth = s.synth;
    settings = s.settings;
    s.synth = nullptr;
    s.settings = nullptr;
    s.tempo = 1.0;
    s.gain = 0.0f;
  }
  if (synth) s.api.deleteSynth(synth);
  if (settings) s.api.deleteSettings(settings);
  dlclose(s.library);
  s.library = nullptr;
  s.api = FluidApi{};
  s.opened = false;
  s.soundFont.clear();
  s.cancel = false;
  SetLoadState(s, LoadState::Idle);
}

namespace sound_testing {

void SetMidiSoundFonts(std::vector<std::string> paths) {
  State().soundFonts = paths.empty() ? kDefaultSoundFonts : std::move(paths);
}

bool MidiLibraryLoaded() { return State().library != nullptr; }

bool WaitForMidiSoundFont(int timeoutMs) {
  SynthState& s = State();
  std::unique_lock<std::mutex> hold(s.loadLock);
  s.loadChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                         [&s] { return s.loadState.load() != LoadState::Loading; });
  return s.loadState == LoadState::Ready;
}

void SetSoundFontReadHook(std::function<void()> hook) { State().readHook = std::move(hook); }

bool MidiLoadCancelRequested() { return State().cancel.load(); }

bool MidiPiecePending() {
  SoundOutputLock hold;
  return State().pending.file != nullptr;
}

bool MidiPiecePlaying() {
  SoundOutputLock hold;
  return State().player != nullptr;
}

}  // namespace sound_testing

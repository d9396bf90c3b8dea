// Binding the synthesizer library: which library files are tried, and the functions taken from them.
#include "platform/audio/fluid_library.h"

#include <dlfcn.h>

namespace audio::synth {

namespace {

// Each candidate name is paired with the shape of its file callbacks, which decides whether the
// caller may install its own file reader.
struct LibraryName {
  const char* name;
  bool wideFileCallbacks;  // its file callbacks take 64-bit counts and offsets
};
// Tried in this order, and the first one that opens and binds every required function wins; the
// unversioned name is treated as having the narrow callbacks.
const LibraryName kLibraryNames[] = {
    {"libfluidsynth.so.3", true}, {"libfluidsynth.so.2", false}, {"libfluidsynth.so", false}};


// The library's own messages (a font that failed to read after a close, a file it refused) are ours to
// report or not; it prints none.
void QuietLog(int, const char*, void*) {}

template <typename T>
bool Bind(void* library, const char* name, T* out) {
  *out = reinterpret_cast<T>(dlsym(library, name));
  // A symbol that fails to resolve leaves its entry null, and the optional entries rely on that.
  return *out != nullptr;
}

bool BindAll(void* lib, FluidApi* a) {
  // The required functions are chained with &&, so the first missing one stops the chain and
  // leaves the later entries null; the candidate is then rejected as a whole.
  bool ok = Bind(lib, "new_fluid_settings", &a->newSettings) && Bind(lib, "delete_fluid_settings", &a->deleteSettings) &&
            Bind(lib, "fluid_settings_setnum", &a->settingsSetNum) &&
            Bind(lib, "fluid_settings_setint", &a->settingsSetInt) &&
            Bind(lib, "fluid_settings_setstr", &a->settingsSetStr) && Bind(lib, "new_fluid_synth", &a->newSynth) &&
            Bind(lib, "delete_fluid_synth", &a->deleteSynth) && Bind(lib, "fluid_synth_sfload", &a->synthSfload) &&
            Bind(lib, "fluid_synth_write_float", &a->synthWriteFloat) &&
            Bind(lib, "fluid_synth_noteon", &a->synthNoteOn) && Bind(lib, "fluid_synth_noteoff", &a->synthNoteOff) &&
            Bind(lib, "fluid_synth_cc", &a->synthCc) && Bind(lib, "fluid_synth_program_change", &a->synthProgramChange) &&
            Bind(lib, "fluid_synth_channel_pressure", &a->synthChannelPressure) &&
            Bind(lib, "fluid_synth_pitch_bend", &a->synthPitchBend) && Bind(lib, "fluid_synth_sysex", &a->synthSysex) &&
            Bind(lib, "fluid_synth_all_notes_off", &a->synthAllNotesOff) &&
            Bind(lib, "fluid_synth_set_channel_type", &a->synthSetChannelType) &&
            Bind(lib, "fluid_synth_get_cc", &a->synthGetCc) &&
            Bind(lib, "fluid_synth_pitch_wheel_sens", &a->synthPitchWheelSens) &&
            Bind(lib, "fluid_synth_get_pitch_wheel_sens", &a->synthGetPitchWheelSens) &&
            Bind(lib, "fluid_synth_get_program", &a->synthGetProgram) &&
            Bind(lib, "fluid_synth_get_pitch_bend", &a->synthGetPitchBend) &&
            Bind(lib, "fluid_synth_bank_select", &a->synthBankSelect) &&
            Bind(lib, "fluid_synth_deactivate_tuning", &a->synthDeactivateTuning) &&
            Bind(lib, "fluid_synth_tune_notes", &a->synthTuneNotes);
  // The optional functions are bound whether or not the required ones succeeded and do not affect
  // `ok`. A missing one stays null, so callers must test an entry before calling it.
  Bind(lib, "fluid_synth_key_pressure", &a->synthKeyPressure);
  Bind(lib, "fluid_synth_get_active_voice_count", &a->synthGetActiveVoiceCount);
  Bind(lib, "fluid_synth_get_voicelist", &a->synthGetVoicelist);
  Bind(lib, "fluid_voice_get_channel", &a->voiceGetChannel);
  Bind(lib, "fluid_voice_get_key", &a->voiceGetKey);
  Bind(lib, "fluid_voice_gen_get", &a->voiceGenGet);
  Bind(lib, "fluid_synth_all_sounds_off", &a->synthAllSoundsOff);
  Bind(lib, "fluid_synth_reverb_on", &a->synthReverbOn);
  Bind(lib, "fluid_synth_chorus_on", &a->synthChorusOn);
  Bind(lib, "fluid_synth_get_channel_preset", &a->synthGetChannelPreset);
  Bind(lib, "fluid_preset_get_banknum", &a->presetGetBanknum);
  Bind(lib, "fluid_synth_get_gen", &a->synthGetGen);
  Bind(lib, "fluid_set_log_function", &a->setLogFunction);
  Bind(lib, "new_fluid_defsfloader", &a->newDefaultLoader);
  Bind(lib, "fluid_sfloader_set_callbacks", &a->loaderSetCallbacks);
  Bind(lib, "fluid_synth_add_sfloader", &a->synthAddLoader);
  return ok;
}

}  // namespace

void* BindFluidLibrary(FluidApi* api, bool* fileCallbacks) {
  for (const LibraryName& candidate : kLibraryNames) {
    // Kept mapped after dlclose: the library registers types with GLib, which cannot be unloaded and loaded
    // again in one process.
    void* lib = dlopen(candidate.name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) continue;
    // A fresh zeroed table per candidate keeps a rejected library's partial bindings out of `api`,
    // which is written only on success.
    FluidApi bound{};
    // `fileCallbacks` is true only when the candidate's callbacks are wide and all three loader
    // functions bound. For example, "libfluidsynth.so.2" always yields false.
    if (BindAll(lib, &bound)) {
      *api = bound;
      *fileCallbacks = candidate.wideFileCallbacks && bound.newDefaultLoader && bound.loaderSetCallbacks &&
                       bound.synthAddLoader;
      if (bound.setLogFunction) {
        // Installs the empty handler on every level from 0 to kLogLevels - 1, so the library
        // prints nothing at any level.
        for (int level = 0; level < kLogLevels; ++level) {
          bound.setLogFunction(level, reinterpret_cast<void*>(&QuietLog), nullptr);
        }
      }
      return lib;
    }
    // RTLD_NODELETE keeps the rejected library mapped even after this close; the loop then moves
    // to the next name.
    dlclose(lib);
  }
  // When no name both opens and binds, neither `api` nor `fileCallbacks` is written.
  return nullptr;
}

}  // namespace audio::synth

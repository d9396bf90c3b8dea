#include "shell/subsystem_links.h"

#include "core/frame_link.h"
#include "download/download_job.h"
#include "graphics/screen_effects.h"
#include "interpreter/save_link.h"
#include "interpreter/system_variables.h"
#include "map/map_frame_link.h"
#include "platform/text_entry.h"
#include "save/save_slots.h"
#include "shell/function_keys.h"
#include "sound/midi_player.h"
#include "sound/sound_backend.h"
#include "sound/sound_manager.h"

void ConnectGameSubsystems() {
  ConnectMapAndHero();
  ConnectPicturesAndScreenEffects();
  FrameSubsystems& f = FrameLink;
  f.playChannel = [](int channel, int number, int fade, int start) {
    Sounds.PlayChannel(channel, number, fade, start);
  };
  f.stopMidi = [] { CurrentSoundBackend().MidiStop(); };
  f.replaceSoundManager = [] { Sounds = SoundManager(); };
  f.updateSounds = [] { Sounds.Update(); };
  f.releaseIdleSounds = [](int forced) { Sounds.ReleaseIdleSounds(forced != 0); };
  f.setTextEntryColors = [](const std::array<int32_t, 12>& colors) { SetTextEntryColors(colors); };
  f.drawTextEntry = [](int x, int y, int handle) { DrawTextEntry(x, y, handle); };
  f.stepDownload = [] { CurrentDownload.Step(); };
  SystemValueLink.getDownloadValue = [](DownloadValue which) { return CurrentDownload.Value(which); };
  f.replaceSaveSlots = [] { SaveSlots = SaveSlotManager(); };
  f.applyPendingLoad = [] { return SaveSlots.ApplyPendingLoad(); };
  SaveLink = SaveSlotOperations();
  f.updateStatusDisplay = UpdateStatusDisplay;
}

void DisconnectGameSubsystems() {
  DisconnectMapAndHero();
  DisconnectPicturesAndScreenEffects();
  const FrameSubsystems standIns = StandInFrameSubsystems();
  FrameSubsystems& f = FrameLink;
  f.playChannel = standIns.playChannel;
  f.stopMidi = standIns.stopMidi;
  f.replaceSoundManager = standIns.replaceSoundManager;
  f.updateSounds = standIns.updateSounds;
  f.releaseIdleSounds = standIns.releaseIdleSounds;
  f.setTextEntryColors = standIns.setTextEntryColors;
  f.drawTextEntry = standIns.drawTextEntry;
  f.stepDownload = standIns.stepDownload;
  SystemValueLink.getDownloadValue = LiveSystemValueSources().getDownloadValue;
  f.replaceSaveSlots = standIns.replaceSaveSlots;
  f.applyPendingLoad = standIns.applyPendingLoad;
  SaveLink = NoSaveOperations();
  SaveSlots = SaveSlotManager(SaveSlotManager::BeforeKitStart{});
  f.updateStatusDisplay = standIns.updateStatusDisplay;
}

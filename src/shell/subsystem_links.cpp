/*
 * Plugs the game's subsystems into the shared links that the frame driver, interpreter and save
 * code call through, and takes them out again. Connect installs the map, picture and graphics
 * wiring and the download and scenario module commands. It then sets frame-link entries that reach
 * text entry, the current download and the save slots, and the status display. Disconnect undoes
 * each step in the same order, taking frame-link entries back from StandInFrameSubsystems.
 */
#include "shell/subsystem_links.h"

#include "core/frame_link.h"
#include "download/download_job.h"
#include "graphics/graphics_commands.h"
#include "graphics/screen_effects.h"
#include "interpreter/command_links.h"
#include "interpreter/save_link.h"
#include "interpreter/system_variables.h"
#include "map/map_frame_link.h"
#include "platform/text_entry.h"
#include "save/save_slots.h"
#include "scenario/scenario_module.h"
#include "shell/function_keys.h"

void ConnectGameSubsystems() {
  ConnectMapAndHero();
  ConnectPicturesAndScreenEffects();
  ConnectGraphicsCommands();
  SetModuleCommand(CommandCode::Download, DownloadCommand);
  SetModuleCommand(CommandCode::ScenarioScript, ScenarioCommand);
  FrameSubsystems& f = FrameLink;
  f.setTextEntryColors = [](const std::array<int32_t, 12>& colors) { SetTextEntryColors(colors); };
  f.drawTextEntry = [](int x, int y, int handle) { DrawTextEntry(x, y, handle); };
  f.stepDownload = [] { CurrentDownload.Step(); };
  SystemValueLink.getDownloadValue = [](DownloadValue which) { return CurrentDownload.Value(which); };
  // Each request replaces SaveSlots with a newly built manager.
  f.replaceSaveSlots = [] { SaveSlots = SaveSlotManager(); };
  f.applyPendingLoad = [] { return SaveSlots.ApplyPendingLoad(); };
  SaveLink = SaveSlotOperations();
  f.updateStatusDisplay = UpdateStatusDisplay;
}

void DisconnectGameSubsystems() {
  DisconnectMapAndHero();
  DisconnectPicturesAndScreenEffects();
  DisconnectGraphicsCommands();
  SetModuleCommand(CommandCode::Download, nullptr);
  SetModuleCommand(CommandCode::ScenarioScript, nullptr);
  const FrameSubsystems standIns = StandInFrameSubsystems();
  FrameSubsystems& f = FrameLink;
  f.setTextEntryColors = standIns.setTextEntryColors;
  f.drawTextEntry = standIns.drawTextEntry;
  f.stepDownload = standIns.stepDownload;
  // The download value goes back to the getter from LiveSystemValueSources, not the frame link's
  // set.
  SystemValueLink.getDownloadValue = LiveSystemValueSources().getDownloadValue;
  f.replaceSaveSlots = standIns.replaceSaveSlots;
  f.applyPendingLoad = standIns.applyPendingLoad;
  SaveLink = NoSaveOperations();
  // SaveSlots is rebuilt with the BeforeKitStart constructor.
  SaveSlots = SaveSlotManager(SaveSlotManager::BeforeKitStart{});
  f.updateStatusDisplay = standIns.updateStatusDisplay;
}

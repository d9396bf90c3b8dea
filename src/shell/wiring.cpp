/*
 * Fills the link tables once at start-up and empties them again. ConnectGameSubsystems runs four
 * connectors, which assign lambdas or functions to FrameLink, MapLink, ModuleValueLink and
 * InputLink, and install the module commands in the interpreter's dispatch table. The frame
 * entries for the map view and the windows capture the scene object by reference, so it must
 * outlive the connection; each one checks its part before using it. DisconnectGameSubsystems
 * assigns a default-constructed value to every table and installs nullptr for every code that
 * ModuleCommandCodes lists.
 */
#include "shell/wiring.h"

#include "core/globals.h"
#include "data/game_settings.h"
#include "download/download_job.h"
#include "graphics/graphic_cache.h"
#include "graphics/graphics_commands.h"
#include "graphics/pictures.h"
#include "graphics/text_resources.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/key_config.h"
#include "interpreter/system_state.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/text_entry.h"
#include "save/replay_log.h"
#include "save/save_commands.h"
#include "save/save_slots.h"
#include "scenario/scenario_module.h"
#include "shell/function_keys.h"
#include "shell/scene_object.h"

namespace {

// The entries that use a global (CurrentMap, Hero, Pictures, GameState, MainInterpreter,
// SaveSlots) read it when they are called. The replace entries can therefore assign a fresh object
// without any other entry being set again.
void ConnectFrameDriver(SceneObject& scene) {
  FrameSubsystems& f = FrameLink;
  // Text.
  f.setupFonts = [] { TextResources.SetupFonts(); };
  // The map.
  f.replaceMap = [] { CurrentMap = MapState(); };
  f.currentMapId = [] { return CurrentMap.mapId; };
  f.setCurrentMapId = [](int32_t id) { CurrentMap.mapId = id; };
  f.loadMap = [](int32_t id) { CurrentMap.Load(id); };
  f.playMapSounds = [] { CurrentMap.PlayMapSounds(); };
  f.requestPageRefresh = [] { CurrentMap.refreshPages = 1; };
  f.updateMap = [] { CurrentMap.Update(); };
  f.updateEventCharacters = [] { CurrentMap.UpdateEvents(); };
  f.cameraPosition = [] { return std::array<int32_t, 2>{CurrentMap.cameraX, CurrentMap.cameraY}; };
  // The hero.
  f.replaceHero = [] {
    // The fresh hero gets its graphic file from the game settings straight after it replaces the
    // old one, so every title pass starts with the settings' hero graphic.
    Hero = HeroCharacter();
    Hero.graphicFile = GameSettings.heroGraphic();
  };
  f.applyHeroMovementSettings = [] { Hero.ApplyMovementSettings(); };
  f.updateHero = [] { Hero.Update(); };
  // Placing the hero centres the camera on it first, then stops its animation and sets shadowShown
  // to -1.
  f.placeHero = [](int32_t x, int32_t y) {
    Hero.PlaceAndCenterCamera(x, y);
    Hero.StopAnimation();
    Hero.shadowShown = -1;
  };
  f.gatherFollowers = [] { Hero.GatherFollowers(); };
  // The pictures and the save slots.
  f.replacePictures = [] {
    // Clear(true) runs on the old list before the fresh one is assigned; the assignment alone
    // would not call Clear on what the old list holds.
    Pictures.Clear(true);
    Pictures = PictureList();
  };
  f.updatePictures = [] { Pictures.Update(); };
  f.drawPictures = [](int pass) { Pictures.DrawPass(pass); };
  f.replaceSaveSlots = [] { SaveSlots = SaveSlotManager(); };
  f.applyPendingLoad = [] { return SaveSlots.ApplyPendingLoad(); };
  // The scene object's map view and windows, and the graphic cache. Before Init and after Destroy the
  // parts are missing, and their entries do nothing.
  f.freeAllGraphics = [] { FreeAllGraphics(); };
  // The scene is captured by reference here, so the scene must outlive the connection. The null
  // checks only cover parts that are not built yet or are already destroyed.
  f.rebuildMapView = [&scene] {
    if (scene.mapView) scene.mapView->Rebuild();
  };
  f.buildTilePasses = [&scene] {
    if (scene.mapView) scene.mapView->renderer.BuildTilePasses();
  };
  f.setMapScroll = [&scene](int32_t x, int32_t y) {
    if (scene.mapView) scene.mapView->renderer.SetOrigin(x, y);
  };
  f.drawMapView = [&scene] {
    if (scene.mapView) scene.mapView->Draw();
  };
  f.loadChoiceGraphics = [&scene] {
    if (scene.choiceWindow) scene.choiceWindow->LoadGraphics();
  };
  f.resetMessageWindow = [&scene] {
    if (scene.messageWindow) scene.messageWindow->Reset();
  };
  f.updateChoiceWindow = [&scene] {
    if (scene.choiceWindow) scene.choiceWindow->Update();
  };
  f.updateMessageWindow = [&scene] {
    if (scene.messageWindow) scene.messageWindow->Update();
  };
  f.drawMessageWindow = [&scene] {
    if (scene.messageWindow) scene.messageWindow->Draw();
  };
  f.drawChoiceWindow = [&scene] {
    if (scene.choiceWindow) scene.choiceWindow->Draw();
  };
  // The screen effects.
  f.countDownTransition = [] { GameState.CountDownTransition(); };
  // Tone and flash belong to the main interpreter's system state, while the transition and the
  // captured screen belong to the game state record.
  f.updateScreenEffects = [] { MainInterpreter.UpdateScreenEffects(); };
  f.drawScreenTone = [](int part, int restore) { MainInterpreter.DrawScreenTone(part, restore); };
  f.drawCapturedScreen = [] { GameState.DrawCapturedScreen(); };
  f.drawScreenFlash = [] { MainInterpreter.DrawScreenFlash(); };
  f.drawTransition = [] { GameState.DrawTransition(); };
  // The text entry, the download and the status line.
  f.setTextEntryColors = [](const std::array<int32_t, 12>& colors) { SetTextEntryColors(colors); };
  f.drawTextEntry = [](int x, int y, int handle) { DrawTextEntry(x, y, handle); };
  f.stepDownload = [] { CurrentDownload.Step(); };
  f.updateStatusDisplay = UpdateStatusDisplay;
}

// DisconnectGameSubsystems puts a default MapQueries back in place of this MapStateQueries.
void ConnectInterpreterToMap() { MapLink = MapStateQueries(); }

void ConnectInterpreterToModules() {
  // Eight commands are installed here; DisconnectGameSubsystems uninstalls every code that
  // ModuleCommandCodes lists.
  InstallModuleCommand(CommandCode::Picture, PictureCommand);
  InstallModuleCommand(CommandCode::ScreenColor, ScreenColorCommand);
  InstallModuleCommand(CommandCode::TransitionSettings, TransitionSettingsCommand);
  InstallModuleCommand(CommandCode::SaveLoad, SaveLoadCommand);
  InstallModuleCommand(CommandCode::ReadSavedVariable, ReadSavedVariableCommand);
  InstallModuleCommand(CommandCode::WriteSavedVariable, WriteSavedVariableCommand);
  InstallModuleCommand(CommandCode::Download, DownloadCommand);
  InstallModuleCommand(CommandCode::ScenarioScript, ScenarioCommand);
  // Both value entries read CurrentDownload and Pictures at the time of the call.
  ModuleValues& v = ModuleValueLink;
  v.downloadValue = [](DownloadValue which) { return CurrentDownload.Value(which); };
  v.pictureProperty = [](int32_t number, int32_t property) { return Pictures.GetProperty(number, property); };
}

void ConnectInputToGame() {
  InputSources& in = InputLink;
  in.keyBindings = MainKeyBindings;
  in.recordFrame = RecordReplayFrame;
  in.recordHeldKeys = RecordReplayHeldKeys;
  in.playFrame = PlayReplayFrame;
}

}  // namespace

// Each of the four connectors writes its own table, so the order of the calls does not change the
// result.
void ConnectGameSubsystems(SceneObject& scene) {
  ConnectFrameDriver(scene);
  ConnectInterpreterToMap();
  ConnectInterpreterToModules();
  ConnectInputToGame();
}

void DisconnectGameSubsystems() {
  // Each table goes back to its default-constructed value, the state it had before
  // ConnectGameSubsystems.
  FrameLink = FrameSubsystems();
  MapLink = MapQueries();
  ModuleValueLink = ModuleValues();
  InputLink = InputSources();
  for (CommandCode code : ModuleCommandCodes()) InstallModuleCommand(code, nullptr);
}

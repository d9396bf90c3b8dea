#include "shell/title_loop.h"

#include "shell/frame_link.h"
#include "core/current_music.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/database.h"
#include "graphics/screen_effects.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/frame_skip.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/draw.h"
#include "platform/sound.h"
#include "platform/text_entry.h"
#include "platform/window.h"
#include "save/replay_log.h"
#include "scenario/scenario_module.h"
#include "shell/scene_object.h"
#include "sound/sound_manager.h"

namespace {

// The start position: system database type 7, data 0, contents 0 (map), 1 (x) and 2 (y).
constexpr int32_t kStartPositionType = 7;
// The changeable database, reloaded from its files at every title start.
constexpr char kVariableDbStem[] = "BasicData\\CDataBase";

}  // namespace

void BeginTitlePass(bool reloadDatabases) {
  FrameSubsystems& f = FrameLink;
  // Sound: BGM, BGS and every SE stop; every sound handle goes; a fresh sound manager.
  for (int channel = 0; channel < 3; ++channel) Sounds.PlayChannel(channel, -1, 0, 0);
  DeleteAllSounds(0);
  StopMidi();
  Sounds = SoundManager();
  Sounds.Update();
  GameLoadedFlag = 0;
  // A replay draws the same random numbers as the recorded game; otherwise recording starts afresh.
  if (ReplayPlaying) {
    if (!CurrentReplay.values.empty()) NextRandom(2, static_cast<uint32_t>(CurrentReplay.values.front()));
  } else {
    CurrentReplay = ReplayLog();
  }
  if (reloadDatabases) LoadAllDatabases();
  PrepareTransitionGraphics();
  PrepareSoundEffects();
  f.setupFonts();
  // A fresh game state, with the status line shown in a test play. The old record's screen buffers and
  // transition graphic go first: nothing else knows their handles.
  GameState.DeleteImages();
  GameState = GameStateRecord();
  if (TestPlayFlag) GameState.statusMode = 1;
  // A text entry left open by the game before goes with it, and the keyboard's text input with the entry:
  // keys must not go on typing into an entry that nothing draws or reads.
  if (MainInterpreter.textEntryHandle != 0) DeleteTextEntry(MainInterpreter.textEntryHandle);
  // Fresh variables, system state, hero, map and pictures.
  Variables = VariableStore();
  MainInterpreter = SystemState();
  CurrentMusic = MusicNumbers();
  f.replaceHero();
  f.replaceMap();
  f.replacePictures();
  Input.Reset();
  // The main interpreter starts empty and the variables read its system state.
  MainInterpreter.interpreter.Init(0, 1);
  Variables.systemState = &MainInterpreter;
  f.applyHeroMovementSettings();
  SetDrawTarget(kBackScreen);
  // The frame-skip level from Game.ini.
  MainInterpreter.frameSkipLevel = FrameSkipSetting;
  SetFrameSkipLevel(MainInterpreter.frameSkipLevel);
  f.replaceSaveSlots();
  // No map loaded: the first frame loads the start map.
  GameState.RunState = 1;
  f.setCurrentMapId(-1);
  // A transfer to the start position in the system database.
  GameState.transferRequested = 1;
  GameState.transferMapId = SystemDb.GetInt(kStartPositionType, 0, 0);
  GameState.transferX = SystemDb.GetInt(kStartPositionType, 0, 1);
  GameState.transferY = SystemDb.GetInt(kStartPositionType, 0, 2);
  // Every title start begins with the changeable database as stored in the game's files; while it
  // loads, the current-map system value reads the start map.
  VariableDb = Database();
  VariableDb.Load(kVariableDbStem);
  // The scenario scripts' name tables follow the database they name.
  ScenarioModule::RebuildNameTables();
  // The transfer stays requested only while the changeable database loads.
  GameState.transferRequested = 0;
}

void RunTitleResetLoop(SceneObject& scene) {
  bool firstPass = true;
  for (;;) {
    BeginTitlePass(!firstPass);
    firstPass = false;
    for (;;) {
      if (ProcessMessage() != 0) return;
      scene.DispatchFrame();
      if (GameState.RunState == 0) {
        GameState.reloadGraphics = 1;
        break;
      }
      if (GameState.RunState == -1) return;
    }
  }
}

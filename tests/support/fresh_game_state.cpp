/*
 * Builds the fresh game that the header describes. An anonymous helper reassigns every global game
 * object in one place, and both the constructor and the destructor call it. They differ only in
 * whether the record gets screen buffers and in the settings the constructor applies afterwards.
 */
#include "support/fresh_game_state.h"

#include "core/current_music.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/game_settings.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/window_testing.h"
#include "sound/sound_manager.h"

namespace testsupport {

namespace {

// Replaces the game's objects; the new record's screen buffers are made when `kitRunning`.
void ReplaceGame(bool kitRunning) {
  Sounds = SoundManager();
  CurrentMusic = MusicNumbers();
  GameLoadedFlag = 0;
  ReplayPlaying = 0;
  ReplayEndRequest = 0;
  // The current record's images are deleted before the assignment below replaces the record that
  // holds them.
  GameState.DeleteImages();
  GameState = kitRunning ? GameStateRecord() : GameStateRecord(GameStateRecord::BeforeKitStart{});
  Variables = VariableStore();
  MainInterpreter = SystemState();
  Hero = HeroCharacter();
  Hero.graphicFile = GameSettings.heroGraphic();
  CurrentMap = MapState();
  Input = InputState();
}

}  // namespace

FreshGameState::FreshGameState() {
  ReplaceGame(platform_testing::KitRunning());
  if (TestPlayFlag) GameState.statusMode = 1;
  GameState.RunState = 1;
  MainInterpreter.interpreter.Init(0, 1);
  // This is linked after MainInterpreter was reassigned in ReplaceGame, so the pointer refers to
  // the new system state.
  Variables.systemState = &MainInterpreter;
  Hero.ApplyMovementSettings();
}

// Passing false makes the record as it is before start-up, with no screen buffers.
FreshGameState::~FreshGameState() { ReplaceGame(false); }

}  // namespace testsupport

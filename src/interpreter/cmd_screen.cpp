// Commands 161 (prepare a transition: capture the screen and stop drawing) and 162 (run the transition
// from the captured screen to the live one). The tone, flash and transition settings commands belong to
// the graphics module (graphics/graphics_commands.h).
#include "core/globals.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"

bool EventInterpreter::PrepareTransition() {
  if (GameState.windowOpen || GameState.transitionRunning) return false;
  GameState.noDraw = 1;
  CaptureScreenToImage(0, 0, 20 * TileSize * DrawScale, 15 * TileSize * DrawScale, GameState.transitionScreen, 1);
  return true;
}

bool EventInterpreter::ExecuteTransition() {
  // Without a capture held, the screen is captured now (a window still open leaves the last capture).
  if (!GameState.noDraw) PrepareTransition();
  if (GameState.transitionRunning) return false;
  GameState.noDraw = 0;
  GameState.transitionRunning = 1;
  GameState.transitionRemaining = GameState.transitionTotal;
  return true;
}

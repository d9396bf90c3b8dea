// Commands 151 (screen tone or flash), 160 (transition settings), 161 (prepare a transition: capture the
// screen and stop drawing) and 162 (run the transition from the captured screen to the live one).
#include "core/globals.h"
#include "graphics/screen_effects.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"

bool EventInterpreter::ScreenColor() {
  const int32_t colour = Arg(1);
  const int32_t r = ColourPercentToComponent(colour & 0xFF);
  const int32_t g = ColourPercentToComponent((colour >> 8) & 0xFF);
  const int32_t b = ColourPercentToComponent((colour >> 16) & 0xFF);
  if ((colour >> 24) & 1)
    MainInterpreter.SetScreenFlash(r, g, b, Arg(2));
  else
    MainInterpreter.SetScreenTone(r, g, b, Arg(2));
  return true;
}

bool EventInterpreter::TransitionSettings() {
  const int32_t number = Arg(1);
  const int32_t frames = Arg(2) & 0xFFFF;
  const uint8_t wait = static_cast<uint8_t>((Arg(2) >> 16) & 1);
  MainInterpreter.transitionImage = number;
  MainInterpreter.transitionFrames = frames;
  MainInterpreter.transitionWait = wait;
  GameState.SetTransition(number, frames, wait);
  return true;
}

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

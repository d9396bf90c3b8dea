// Commands that change how the map behaves while events run: movement during events on and off, tile
// flag changes and their restore, the screen shake and the screen scroll with the camera lock.
#include <cstdint>

#include "common/checked_math.h"
#include "core/globals.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "map/hero_character.h"
#include "map/map_state.h"

namespace {

// Operand 1 of the tile-flag command that restores every flag.
constexpr int32_t kRestoreAllFlags = -1000000;

// Shake kinds (bits 8-11).
constexpr int32_t kShakeVertical = 0;
constexpr int32_t kShakeHorizontal = 1;
constexpr int32_t kShakeStop = 2;

// Scroll operations (bits 0-3) and flags.
constexpr int32_t kScrollByDistance = 0;
constexpr int32_t kScrollToHero = 1;
constexpr int32_t kLockCamera = 2;
constexpr int32_t kUnlockCamera = 3;
constexpr int32_t kScrollWaits = 0x100;
constexpr int32_t kScrollInPixels = 0x200;

// A camera coordinate clamped to 0 ... limit, 0 winning when the limit is negative.
int64_t ClampCamera(int64_t value, int64_t limit) {
  if (value > limit) value = limit;
  return value < 0 ? 0 : value;
}

}  // namespace

bool EventInterpreter::MovementDuringEventOn() {
  MainInterpreter.moveDuringEvents = 1;
  return true;
}

bool EventInterpreter::MovementDuringEventOff() {
  MainInterpreter.moveDuringEvents = 0;
  return true;
}

bool EventInterpreter::ChangeTileFlags() {
  MapState& map = CurrentMap;
  if (Arg(1) == kRestoreAllFlags) {
    map.tileFlags = map.loadedTileFlags;
    GameState.tilePassesDirty = 1;
    return true;
  }
  const int32_t id = GetValue(Arg(1));
  if (id >= 0 && static_cast<size_t>(id) < map.tileFlags.size()) {
    map.tileFlags[static_cast<size_t>(id)] = Arg(2);
    GameState.tilePassesDirty = 1;
  }
  return true;
}

bool EventInterpreter::ScreenShake() {
  const int32_t settings = Arg(1);
  const int32_t power = settings & 0xF;
  const int32_t speed = (settings >> 4) & 0xF;
  const int32_t kind = (settings >> 8) & 0xF;
  if (kind == kShakeVertical || kind == kShakeHorizontal) {
    CurrentMap.StartShake(power, speed, kind, GetValue(Arg(2)));
  } else if (kind == kShakeStop) {
    CurrentMap.StopShake();
  }
  return true;
}

bool EventInterpreter::ScreenScroll() {
  const int32_t settings = Arg(1);
  const int32_t operation = settings & 0xF;
  const int32_t speed = (settings >> 4) & 0xF;
  MapState& map = CurrentMap;
  // Quarter pixels: a half tile is 2T of them, a tile 4T.
  const int64_t t = TileSize;

  switch (operation) {
    case kScrollByDistance: {
      const int64_t divisor = (settings & kScrollInPixels) ? t : 1;
      const int64_t dx = CheckedDiv64(int64_t{GetValue(Arg(2))} * 2 * t, divisor) * 2;
      const int64_t dy = CheckedDiv64(int64_t{GetValue(Arg(3))} * 2 * t, divisor) * 2;
      map.StartScroll(SaturateToInt(dx), SaturateToInt(dy), speed);
      break;
    }
    case kScrollToHero: {
      int64_t x = int64_t{Hero.x} * 2 * t - 38 * t;
      int64_t y = int64_t{Hero.y} * 2 * t - 28 * t;
      if (!map.loopX) x = ClampCamera(x, (int64_t{map.Width()} - 20) * 4 * t);
      if (!map.loopY) y = ClampCamera(y, (int64_t{map.Height()} - 15) * 4 * t);
      map.StartScroll(SaturateToInt(x - map.cameraX), SaturateToInt(y - map.cameraY), speed);
      break;
    }
    case kLockCamera:
      MainInterpreter.cameraLocked = 1;
      return true;
    case kUnlockCamera:
      MainInterpreter.cameraLocked = 0;
      return true;
    default:
      return true;
  }
  GameState.scrollWait = (settings & kScrollWaits) ? 1 : 0;
  return true;
}

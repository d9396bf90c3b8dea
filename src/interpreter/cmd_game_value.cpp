// The game value operation command: reads one value of the running game (a character's position or facing,
// what lies at a map position, a system value such as the current map, the music position or the mouse,
// or a picture's property) and combines it into an integer variable with an assignment kind.
#include <cstdint>

#include "common/checked_math.h"
#include "core/current_music.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "interpreter/module_links.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/id_range.h"
#include "interpreter/system_state.h"
#include "interpreter/value_clamps.h"
#include "map/character.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/sound.h"
#include "sound/sound_manager.h"

namespace {

// Option word bits.
constexpr int32_t kSixDigits = 0x1;
constexpr int32_t kIndirectTarget = 0x10;
constexpr int32_t kHalfTileUnits = 0x20;

// Sources (bits 12-15).
constexpr int32_t kSourceCharacter = 1;
constexpr int32_t kSourceMapPosition = 2;
constexpr int32_t kSourceSystem = 3;
constexpr int32_t kSourcePicture = 4;


// One item of a character; a character that is not there gives 0 for every item.
int32_t CharacterItem(const Character* c, int32_t item) {
  if (!c) return 0;
  switch (item) {
    case 0: return c->x / 2;
    case 1: return c->y / 2;
    case 2: return c->x;
    case 3: return c->y;
    case 4: return c->heightOffset;
    case 5: return c->facing;
    case 6: return c->ScreenX(false);
    case 7: return c->ScreenBaseY(false);
    case 8: return c->options.empty() ? 0 : c->options[0];
    case 9: return c->TileTag();
    default: return 0;
  }
}

// What lies at a map position. x and y are given in half tiles (halfTiles) or in tiles.
int32_t MapPositionValue(int32_t kind, int32_t x, int32_t y, bool halfTiles) {
  const MapState& map = CurrentMap;
  if (kind == 1) {
    // The first event standing there, compared in the unit given.
    for (const EventCharacter& e : map.events) {
      const int32_t ex = halfTiles ? int32_t{e.x} : e.x / 2;
      const int32_t ey = halfTiles ? int32_t{e.y} : e.y / 2;
      if (ex == x && ey == y) return e.id;
    }
    return -1;
  }
  const int32_t hx = halfTiles ? x : SaturateToInt(int64_t{x} * 2);
  const int32_t hy = halfTiles ? y : SaturateToInt(int64_t{y} * 2);
  switch (kind) {
    case 0: return map.TileTagAt(hx, hy) & 0xFF;
    case 2: return map.IsPassable(hx, hy, 0, -1, 1) ? 0 : 1;
    case 3: return Hero.QueryPassable(hx, hy, 0) ? 0 : 1;
    case 4: {
      int32_t id = map.TileAt(hx, hy, 2);
      if (id == 0) id = map.TileAt(hx, hy, 1);
      if (id == 0) id = map.TileAt(hx, hy, 0);
      return id;
    }
    default: return 0;
  }
}

// The play position or the length of the current BGM or BGS in ms, as the sound layer answers for the
// cached handle: a sound that is not loaded, was refused or has been released reads as -1.
int32_t SoundTime(int32_t channel, bool length) {
  const int32_t number = channel == 0 ? CurrentMusic.bgmNumber : CurrentMusic.bgsNumber;
  const int32_t handle = Sounds.CachedHandle(channel, number);
  return length ? GetSoundLength(handle) : GetSoundPosition(handle);
}

int32_t MouseButton(uint8_t clicked, uint8_t held) {
  if (clicked) return 2;
  return held ? 1 : 0;
}

// The smallest id among the map events under the mouse cursor, -1 when none. A map without cells (width or
// height 0) has no event under the cursor.
int32_t EventUnderMouse() {
  const MapState& map = CurrentMap;
  const int64_t t = TileSize;
  const int64_t spanX = int64_t{map.Width()} * t;
  const int64_t spanY = int64_t{map.Height()} * t;
  if (spanX <= 0 || spanY <= 0) return -1;
  const int64_t mx = int64_t{map.cameraX} / 4 + Input.mouseX;
  const int64_t my = int64_t{map.cameraY} / 4 + Input.mouseY;
  int32_t best = -1;
  for (const EventCharacter& e : map.events) {
    const int64_t dx = CheckedMod64(mx + spanX, spanX) - int64_t{e.pixelX} / 4;
    if (!(dx > 0 && dx < t)) continue;
    const int64_t off = e.tallCollision ? t / 2 : 0;
    const int64_t dy = CheckedMod64(my + spanY, spanY) - int64_t{e.pixelY} / 4;
    if (dy < t / 2 - off || dy > t) continue;
    if (best == -1 || e.id < best) best = e.id;
  }
  return best;
}

int32_t SystemValue(int32_t index, int32_t runningEventId) {
  switch (index) {
    case 0: return GameState.transferRequested ? GameState.transferMapId : CurrentMap.mapId;
    case 1: return CurrentMusic.bgmNumber;
    case 2: return CurrentMusic.bgsNumber;
    case 3: return MidiEnabled ? -1 : SoundTime(0, false);
    case 4: return SoundTime(1, false);
    case 5: return MidiEnabled ? -1 : SoundTime(0, true);
    case 6: return SoundTime(1, true);
    case 7: return MouseButton(Input.mouseLeftClicked, Input.mouseLeftHeld);
    case 8: return MouseButton(Input.mouseRightClicked, Input.mouseRightHeld);
    case 9: return MouseButton(Input.mouseMiddleClicked, Input.mouseMiddleHeld);
    case 10: return Input.wheel;
    case 11: return Input.mouseDx;
    case 12: return Input.mouseDy;
    case 13: return EventUnderMouse();
    case 14: return runningEventId;
    default: return 0;
  }
}

}  // namespace

bool EventInterpreter::GameValueOperation() {
  const int32_t target = Arg(1);
  const int32_t options = Arg(2);

  int32_t current = GetValue(target);
  int32_t receiver = target;
  if (options & kIndirectTarget) {
    receiver = current < IdRange::MapEventSelf ? current + IdRange::NormalVariable : current;
    current = GetValue(receiver);
  }

  int32_t value = 0;
  switch ((options >> 12) & 0xF) {
    case kSourceCharacter:
      value = CharacterItem(ResolveCharacter(Arg(3)), Arg(4));
      break;
    case kSourceMapPosition: {
      const int32_t x = GetValue(Arg(3));
      const int32_t y = GetValue(Arg(4));
      value = MapPositionValue((options >> 16) & 0xF, x, y, (options & kHalfTileUnits) != 0);
      break;
    }
    case kSourceSystem:
      value = SystemValue(Arg(3), eventId);
      break;
    case kSourcePicture:
      value = ModuleValueLink.pictureProperty(GetValue(Arg(3)), Arg(4));
      break;
    default:
      break;
  }

  CurrentMap.refreshPages = 1;

  int32_t stored = 0;
  if (IntegerAssignment((options >> 8) & 0xF, current, value, &stored))
    SetVariable(receiver, ClampSixDigits((options & kSixDigits) != 0, stored));
  return true;
}

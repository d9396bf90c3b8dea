// The transfer command (the party to a map position, or a map event to a tile of the current map) and the
// sound command (play, preload or release a BGM, BGS or SE).
#include "core/globals.h"
#include "data/database.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/map_queries.h"
#include "sound/sound_manager.h"

namespace {

constexpr int32_t kPartyToPosition = -1;
constexpr int32_t kPartyToStoredPosition = -10001;
constexpr int32_t kRunningEvent = -2;
constexpr int32_t kCurrentMap = -1;
// System database type of the stored positions; contents 0-2 hold map, x and y.
constexpr int32_t kStoredPositionType = 7;

enum SoundOperation : int32_t { kPlay = 0, kPreload = 1, kRelease = 2 };
constexpr int32_t kChannelCount = 3;
// The number that stops a channel, and the one that does nothing.
constexpr int32_t kStop = -1;
constexpr int32_t kNoSound = -2;

}  // namespace

bool EventInterpreter::Transfer() {
  const int32_t who = Arg(1);
  if (who == kPartyToPosition || who == kPartyToStoredPosition) {
    if (GameState.transferRequested || GameState.windowOpen || GameState.transitionRunning) return false;
    GameState.transferRequested = 1;
    if (who == kPartyToPosition) {
      GameState.transferMapId = Arg(4) == kCurrentMap ? MapLink.currentMapId() : GetValue(Arg(4));
      GameState.transferX = GetValue(Arg(2));
      GameState.transferY = GetValue(Arg(3));
    } else {
      const int32_t data = Arg(2);
      GameState.transferMapId = GetValue(SystemDb.GetInt(kStoredPositionType, data, 0));
      GameState.transferX = GetValue(SystemDb.GetInt(kStoredPositionType, data, 1));
      GameState.transferY = GetValue(SystemDb.GetInt(kStoredPositionType, data, 2));
    }
    waitFrames = 1;
    return true;
  }
  // An event of the current map; an id the map does not have places nothing.
  const int32_t id = who == kRunningEvent ? eventId : who;
  const int32_t x = GetValue(Arg(2));
  const int32_t y = GetValue(Arg(3));
  const int32_t index = MapLink.findEventIndex(id);
  if (index >= 0 && index < MapLink.eventCount()) MapLink.placeEventAt(index, x, y);
  waitFrames = 1;
  return true;
}

bool EventInterpreter::Sound() {
  const int32_t options = Arg(1);
  const int32_t operation = options & 0xF;
  const int32_t channel = (options >> 4) & 0xF;
  const int32_t numberSource = (options >> 24) & 0xF;
  int32_t number = -1;
  if (numberSource == 0) {
    number = (options >> 8) & 0xFFFF;
  } else if (numberSource == 1) {
    number = GetValue(Arg(3));
    if (operation == kRelease && number == kStop) return true;
  }
  const int32_t start = ArgCount() >= 5 ? GetValue(Arg(4)) : 0;
  // Every number goes to the sound manager, which reports the records the database lacks.
  if (channel >= kChannelCount) return true;
  switch (operation) {
    case kPlay:
      if (number != kNoSound) Sounds.PlayChannel(channel, number, GetValue(Arg(2)), start);
      break;
    case kPreload:
      if (number != kNoSound) Sounds.SoundControl(channel, number);
      break;
    case kRelease:
      Sounds.ReleaseSlot(channel, number);
      break;
    default:
      break;
  }
  return true;
}

// The move-route executor: works through a character's route from its route index, one move or turn per
// call, with any number of setting commands in between.
#include "common/checked_math.h"
#include "common/error_report.h"
#include "data/database.h"
#include "interpreter/id_range.h"
#include "interpreter/variable_store.h"
#include "map/character.h"
#include "map/map_messages.h"
#include "map/map_state.h"
#include "sound/sound_manager.h"

namespace {

// Codes 0x00–0x07 and 0x10–0x15 are moves: each ends the call after one attempt, and only a move
// can leave the route index unchanged.
bool IsMoveCode(uint8_t code) { return code <= 0x07 || (code >= 0x10 && code <= 0x15); }
// Codes 0x08–0x0F and 0x16–0x1B are turns: each advances the route index and ends the call.
bool IsTurnCode(uint8_t code) { return (code >= 0x08 && code <= 0x0F) || (code >= 0x16 && code <= 0x1B); }
// The moves that go through the event variants of the steps when a map event runs its page route.
bool UsesEventSteps(uint8_t code) { return code <= 0x07 || code == 0x10 || code == 0x11 || code == 0x13; }

// Route arguments for jumps, graphics, opacity, sounds, waits and targets are variable ids, and
// the command uses that variable's integer.
int32_t ValueOf(int32_t id) { return Variables.GetInt(id); }

}  // namespace

// Runs setting commands one after another until a move or turn has been tried, a wait is pending,
// or the route ends. While a step or jump is under way it does nothing. `eventSteps` picks the
// event step variants for the moves that UsesEventSteps accepts.
void Character::RunRoute(bool eventSteps) {
  if (IsJumping() || IsMoving()) return;
  for (;;) {
    const int32_t count = static_cast<int32_t>(route.commands.size());
    // An index outside the list (beyond its end, or negative from a damaged save) leaves the route idle.
    if (routeIndex < 0 || routeIndex > count) return;
    // A wait set by code 0x2F stops the walk before the next command runs.
    if (waitTicks > 0) return;
    if (routeIndex == count) {
      // Flag 0x01 repeats the route. The index wraps to 0 but the call still returns, so the first
      // command runs on the next call.
      if (route.routeFlags & 0x01) {
        routeIndex = 0;
      } else {
        // A finished forced route puts back the route and index saved before it, so the character
        // goes on with its own route from where it stopped.
        if (routeRunning) {
          routeRunning = 0;
          route = savedRoute;
          routeIndex = savedRouteIndex;
          savedRoute.commands.clear();
        }
        idleTicks = 0;
      }
      return;
    }

    const MoveCommand& command = route.commands[static_cast<size_t>(routeIndex)];
    const uint8_t code = command.code;
    // The arguments, with this character's self variables rebased; common-event self variables have no
    // meaning here and read as 0.
    int32_t args[2] = {0, 0};
    // Only the first two arguments are kept, but every argument is rebased or reported. For event
    // id 5, an argument whose last digit is 3 becomes MapEventSelf + 53.
    for (size_t i = 0; i < command.args.size(); ++i) {
      int32_t value = command.args[i];
      if (value >= IdRange::ThisEventSelf && value < 1200000) {
        value = VariableIdFrom64(int64_t{IdRange::MapEventSelf} + int64_t{id} * 10 + value % 10);
      } else if (value >= IdRange::ThisCommonSelf && value < 1700000) {
        ReportError(kRouteCommonSelf, FormatErrorLocation(), std::string());
        value = 0;
      }
      if (i < 2) args[i] = value;
    }

    if (IsMoveCode(code)) {
      // The flag is set only around the step call and cleared right after it, so steps made from
      // elsewhere never see it.
      eventSteps_ = eventSteps && UsesEventSteps(code);
      switch (code) {
        case 0x00: StepDown(true); break;
        case 0x01: StepLeft(true); break;
        case 0x02: StepRight(true); break;
        case 0x03: StepUp(true); break;
        case 0x04: StepDownLeft(true); break;
        case 0x05: StepDownRight(true); break;
        case 0x06: StepUpLeft(true); break;
        case 0x07: StepUpRight(true); break;
        case 0x10: StepRandom(); break;
        case 0x11: StepTowardHero(); break;
        case 0x12: StepAwayFromHero(); break;
        case 0x13: StepForward(); break;
        case 0x14: StepBackward(); break;
        case 0x15: Jump(ValueOf(args[0]), ValueOf(args[1])); break;
        default: break;
      }
      eventSteps_ = false;
      // Flag 0x02 skips a move that could not start. Without it, the index stays and the same move
      // is tried again on the next call.
      if ((route.routeFlags & 0x02) || IsMoving() || IsJumping()) ++routeIndex;
      return;
    }
    if (IsTurnCode(code)) {
      switch (code) {
        case 0x08: FaceDown(); break;
        case 0x09: FaceLeft(); break;
        case 0x0A: FaceRight(); break;
        case 0x0B: FaceUp(); break;
        case 0x0C: FaceDownLeft(); break;
        case 0x0D: FaceDownRight(); break;
        case 0x0E: FaceUpLeft(); break;
        case 0x0F: FaceUpRight(); break;
        case 0x16: TurnClockwise(); break;
        case 0x17: TurnCounterClockwise(); break;
        case 0x18: TurnRandom(); break;
        case 0x19: FaceRandom(); break;
        case 0x1A: FaceHero(); break;
        case 0x1B: FaceAwayFromHero(); break;
        default: break;
      }
      ++routeIndex;
      return;
    }

    switch (code) {
      case 0x1C:
        // The target id is args[0] itself, not a variable read. Setting refreshPages makes the
        // next MapState::Update re-check the event pages.
        Variables.SetInt(args[0], ValueOf(args[1]));
        CurrentMap.refreshPages = 1;
        break;
      case 0x1D: speed = static_cast<int16_t>(args[0]); break;
      case 0x1E: frequency = static_cast<int16_t>(args[0]); break;
      case 0x1F: animSpeed = static_cast<int16_t>(args[0]); break;
      case 0x20: stepAnim = 1; break;
      case 0x21: stepAnim = 0; break;
      case 0x22: walkAnim = 1; break;
      case 0x23: walkAnim = 0; break;
      case 0x24: dirFix = 1; break;
      case 0x25: dirFix = 0; break;
      case 0x26: passThrough = 1; break;
      case 0x27: passThrough = 0; break;
      case 0x28: alwaysOnTop = 1; break;
      case 0x29: alwaysOnTop = 0; break;
      case 0x2C: graphicFile = SystemDb.GetString(8, ValueOf(args[0]), 0); break;
      case 0x2D: opacity = static_cast<int16_t>(ValueOf(args[0])); break;
      case 0x2E: Sounds.PlayChannel(2, ValueOf(args[0]), 1, 0); break;
      // The wait is twice the variable's value in ticks, so 30 gives 60, and a huge value
      // saturates instead of overflowing.
      case 0x2F: waitTicks = SaturateToInt(int64_t{2} * ValueOf(args[0])); break;
      case 0x30: stepSize = 1; break;
      case 0x31: stepSize = 2; break;
      case 0x32: pattern = 0; break;
      case 0x33: pattern = 1; break;
      case 0x34: pattern = 2; break;
      case 0x35: StepTowardEvent(ValueOf(args[0])); break;
      case 0x36: StepTowardTile(ValueOf(args[0]), ValueOf(args[1])); break;
      case 0x37:
        // Adds variable args[1] to variable args[0], wrapping on overflow.
        Variables.SetInt(args[0], WrapAdd(ValueOf(args[0]), ValueOf(args[1])));
        CurrentMap.refreshPages = 1;
        break;
      default: break;
    }
    // Setting commands and unknown codes advance the index, and the loop goes on to the next
    // command within the same call.
    ++routeIndex;
  }
}

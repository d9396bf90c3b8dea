// The event commands of the graphics module. Command 150: show, move, erase numbered pictures or cancel
// their delayed operations, over one picture number or a range of them. Command 151: the screen tone or
// flash; command 160: the transition settings.
#include "graphics/graphics_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/globals.h"
#include "graphics/pictures.h"
#include "graphics/screen_effects.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "interpreter/text_expansion.h"

namespace {

// Operations (option bits 0-3) and show kinds (bits 4-7).
constexpr int32_t kShowOp = 0;
constexpr int32_t kMoveOp = 1;
constexpr int32_t kEraseOp = 2;
constexpr int32_t kCancelOp = 3;
constexpr int32_t kFileByName = 0;
constexpr int32_t kFileByStringVariable = 1;
constexpr int32_t kStringPicture = 2;
constexpr int32_t kWindowPicture = 3;

}  // namespace

bool PictureCommand(EventInterpreter& in) {
  const int32_t option = in.Arg(1);
  const int32_t operation = option & 0xF;
  const int32_t showKind = (option >> 4) & 0xF;
  if (operation > kCancelOp) return true;
  if (operation == kShowOp && showKind > kWindowPicture) return true;
  const int32_t blend = (option >> 8) & 0xF;
  const int32_t anchor = (option >> 12) & 0xF;
  const bool relative = ((option >> 16) & 0xF) == 1;
  const int32_t zoomMode = (option >> 20) & 0xF;
  const bool numberRange = ((option >> 24) & 1) != 0;
  const size_t count = in.ArgCount();

  // The optional operands, by how many the line has.
  int32_t colour = kPictureNeutralColour;
  int32_t delay = 0;
  size_t rangeEndOperand = 0;  // 0: the line has none
  if (operation == kShowOp || operation == kMoveOp) {
    if (count >= 14) colour = in.Arg(13);
    if (count >= 15) delay = in.GetValue(in.Arg(14));
    if (count >= 16) rangeEndOperand = 15;
  } else if (operation == kEraseOp) {
    if (count >= 5) delay = in.GetValue(in.Arg(4));
    if (count >= 6) colour = in.Arg(5);
    if (count >= 7) rangeEndOperand = 6;
  } else if (count >= 4) {
    rangeEndOperand = 3;
  }

  const int32_t number = in.GetValue(in.Arg(2));
  int64_t first = number;
  int64_t last = number;
  if (numberRange && rangeEndOperand != 0) {
    const int32_t end = in.GetValue(in.Arg(rangeEndOperand));
    first = std::min(number, end);
    last = std::max(number, end);
  }

  // A range wider than one draw pass: a show covers only its first kMaxPictureRange numbers (a wider one
  // would make millions of pictures); the other operations act on the pictures that exist in it (numbers
  // without a picture would change nothing).
  constexpr int64_t kMaxPictureRange = kPicturePassOneStart;
  const bool wide = last - first + 1 > kMaxPictureRange;
  if (wide && operation == kShowOp) last = first + kMaxPictureRange - 1;

  std::string fileName;
  if (operation == kShowOp && showKind == kFileByStringVariable) fileName = RevertControlCodes(in.GetString(in.Arg(12)));
  if (operation == kShowOp && (showKind == kFileByName || showKind == kWindowPicture)) fileName = in.StringArg(0);

  // Operands 6 to 11, shared by a show and a move, read in this order (a random-range operand draws in
  // it): pattern, opacity, position, zoom and angle.
  const auto readPlacement = [&](PictureArgs& a) {
    a.pattern = in.GetValue(in.Arg(6));
    a.opacity = in.GetValue(in.Arg(7));
    a.x = in.GetValue(in.Arg(8));
    a.y = in.GetValue(in.Arg(9));
    const int32_t zoom = in.GetValue(in.Arg(10));
    a.angle = in.GetValue(in.Arg(11));
    a.SetZoom(zoom, zoomMode);
  };

  const auto apply = [&](int32_t n) {
    PictureArgs a;
    a.blend = blend;
    a.anchor = anchor;
    a.relative = relative;
    a.colour = colour;
    a.delay = delay;
    switch (operation) {
      case kShowOp: {
        a.duration = in.GetValue(in.Arg(3));
        // A string picture has no split: its operands 4 and 5 are not read (so that a random-range operand
        // there draws nothing).
        if (showKind != kStringPicture) {
          a.splitX = in.GetValue(in.Arg(4));
          a.splitY = in.GetValue(in.Arg(5));
        }
        readPlacement(a);
        if (showKind == kStringPicture) {
          Pictures.ShowText(n, ExpandMessageText(in.StringArg(0), in.eventId, in.commonEventId, in.originMapId, false), a);
        } else {
          Pictures.Show(n, fileName, a, showKind == kWindowPicture);
        }
        break;
      }
      case kMoveOp: {
        a.duration = in.GetValue(in.Arg(3));
        readPlacement(a);
        Pictures.Move(n, a);
        break;
      }
      case kEraseOp:
        Pictures.Erase(n, in.GetValue(in.Arg(3)), delay, colour);
        break;
      default:
        Pictures.CancelDelayed(n);
        break;
    }
  };

  if (wide && operation != kShowOp) {
    std::vector<int32_t> present;
    for (const PictureSlot& slot : Pictures.slots)
      if (slot.number >= first && slot.number <= last) present.push_back(slot.number);
    for (int32_t n : present) apply(n);
    return true;
  }
  for (int64_t n = first; n <= last; ++n) apply(static_cast<int32_t>(n));
  return true;
}

bool ScreenColorCommand(EventInterpreter& in) {
  const int32_t colour = in.Arg(1);
  const int32_t r = ColourPercentToComponent(colour & 0xFF);
  const int32_t g = ColourPercentToComponent((colour >> 8) & 0xFF);
  const int32_t b = ColourPercentToComponent((colour >> 16) & 0xFF);
  if ((colour >> 24) & 1)
    MainInterpreter.SetScreenFlash(r, g, b, in.Arg(2));
  else
    MainInterpreter.SetScreenTone(r, g, b, in.Arg(2));
  return true;
}

bool TransitionSettingsCommand(EventInterpreter& in) {
  const int32_t number = in.Arg(1);
  const int32_t frames = in.Arg(2) & 0xFFFF;
  const uint8_t wait = static_cast<uint8_t>((in.Arg(2) >> 16) & 1);
  MainInterpreter.transitionImage = number;
  MainInterpreter.transitionFrames = frames;
  MainInterpreter.transitionWait = wait;
  GameState.SetTransition(number, frames, wait);
  return true;
}

// Command 150: show, move, erase numbered pictures or cancel their delayed operations, over one picture
// number or a range of them.
#include <algorithm>
#include <string>
#include <vector>

#include "graphics/pictures.h"
#include "interpreter/event_interpreter.h"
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

bool EventInterpreter::Picture() {
  const int32_t option = Arg(1);
  const int32_t operation = option & 0xF;
  const int32_t showKind = (option >> 4) & 0xF;
  if (operation > kCancelOp) return true;
  if (operation == kShowOp && showKind > kWindowPicture) return true;
  const int32_t blend = (option >> 8) & 0xF;
  const int32_t anchor = (option >> 12) & 0xF;
  const bool relative = ((option >> 16) & 0xF) == 1;
  const int32_t zoomMode = (option >> 20) & 0xF;
  const bool numberRange = ((option >> 24) & 1) != 0;
  const size_t count = ArgCount();

  // The optional operands, by how many the line has.
  int32_t colour = kPictureNeutralColour;
  int32_t delay = 0;
  size_t rangeEndOperand = 0;  // 0: the line has none
  if (operation == kShowOp || operation == kMoveOp) {
    if (count >= 14) colour = Arg(13);
    if (count >= 15) delay = GetValue(Arg(14));
    if (count >= 16) rangeEndOperand = 15;
  } else if (operation == kEraseOp) {
    if (count >= 5) delay = GetValue(Arg(4));
    if (count >= 6) colour = Arg(5);
    if (count >= 7) rangeEndOperand = 6;
  } else if (count >= 4) {
    rangeEndOperand = 3;
  }

  const int32_t number = GetValue(Arg(2));
  int64_t first = number;
  int64_t last = number;
  if (numberRange && rangeEndOperand != 0) {
    const int32_t end = GetValue(Arg(rangeEndOperand));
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
  if (operation == kShowOp && showKind == kFileByStringVariable) fileName = RevertControlCodes(GetString(Arg(12)));
  if (operation == kShowOp && (showKind == kFileByName || showKind == kWindowPicture)) fileName = StringArg(0);

  const auto apply = [&](int32_t n) {
    PictureArgs a;
    a.blend = blend;
    a.anchor = anchor;
    a.relative = relative;
    a.colour = colour;
    a.delay = delay;
    switch (operation) {
      case kShowOp: {
        a.duration = GetValue(Arg(3));
        // A string picture has no split: its operands 4 and 5 are not read (so that a random-range operand
        // there draws nothing).
        if (showKind != kStringPicture) {
          a.splitX = GetValue(Arg(4));
          a.splitY = GetValue(Arg(5));
        }
        a.pattern = GetValue(Arg(6));
        a.opacity = GetValue(Arg(7));
        a.x = GetValue(Arg(8));
        a.y = GetValue(Arg(9));
        const int32_t zoom = GetValue(Arg(10));
        a.angle = GetValue(Arg(11));
        a.SetZoom(zoom, zoomMode);
        if (showKind == kStringPicture) {
          Pictures.ShowText(n, ExpandMessageText(StringArg(0), eventId, commonEventId, originMapId, false), a);
        } else {
          Pictures.Show(n, fileName, a, showKind == kWindowPicture);
        }
        break;
      }
      case kMoveOp: {
        a.duration = GetValue(Arg(3));
        a.pattern = GetValue(Arg(6));
        a.opacity = GetValue(Arg(7));
        a.x = GetValue(Arg(8));
        a.y = GetValue(Arg(9));
        const int32_t zoom = GetValue(Arg(10));
        a.angle = GetValue(Arg(11));
        a.SetZoom(zoom, zoomMode);
        Pictures.Move(n, a);
        break;
      }
      case kEraseOp:
        Pictures.Erase(n, GetValue(Arg(3)), delay, colour);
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

// The key input command: stores a code for the key the player presses (a play key, any keyboard key or any
// pad button), sampled once or waited for.
#include "core/input_state.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"

namespace {

constexpr int32_t kFourDirections = 1;
constexpr int32_t kEightDirections = 2;
constexpr int32_t kConfirm = 0x10;
constexpr int32_t kCancel = 0x20;
constexpr int32_t kSub = 0x40;
constexpr int32_t kWait = 0x80;

enum Device : int32_t { kPlayKeys = 0, kKeyboard = 1, kPad = 2 };

// Codes stored for the play keys.
constexpr int32_t kConfirmCode = 10;
constexpr int32_t kCancelCode = 11;
constexpr int32_t kSubCode = 12;

int32_t DeviceOf(int32_t options) { return (options >> 8) & 0xF; }

}  // namespace

bool EventInterpreter::KeyInput() {
  const int32_t options = Arg(2);
  if (!(options & kWait)) {
    PollKeyInput();
    return true;
  }
  keyInputWait = 1;
  // A key or button already held when the wait starts is not reported until it has been released.
  if (DeviceOf(options) == kKeyboard) ScanKeyboardKey(1);
  if (DeviceOf(options) == kPad) ScanPadButton(1);
  return true;
}

void EventInterpreter::PollKeyInput() {
  if (GameLoadedFlag) return;
  const bool waiting = keyInputWait != 0;
  // While waiting, the line index already points past the command.
  const int32_t index = waiting ? line - 1 : line;
  if (index < 0 || static_cast<size_t>(index) >= commands.size()) {
    keyInputWait = 0;
    return;
  }
  const CommandOperands& operands = commands[static_cast<size_t>(index)].operands;
  const int32_t target = operands.size() > 1 ? operands[1] : 0;
  const int32_t options = operands.size() > 2 ? operands[2] : 0;

  int32_t code = 0;
  switch (DeviceOf(options)) {
    case kKeyboard:
      code = ScanKeyboardKey(0);
      break;
    case kPad:
      code = ScanPadButton(0);
      break;
    case kPlayKeys: {
      const SystemState& system = MainInterpreter;
      if (options & kConfirm) {
        const bool hit = waiting ? (Input.confirmPressed || (system.keyInputConfirmRepeat == 1 && Input.confirmRepeat))
                                 : Input.confirm != 0;
        if (hit) code = kConfirmCode;
      }
      if (code == 0 && (options & kCancel)) {
        const bool hit = waiting ? (Input.cancelPressed || (system.keyInputCancelRepeat == 1 && Input.cancelRepeat))
                                 : Input.cancel != 0;
        if (hit) code = kCancelCode;
      }
      if (code == 0 && (options & kSub)) {
        if (waiting ? Input.subPressed != 0 : Input.sub != 0) code = kSubCode;
      }
      if (code == 0 && (options & 0xF) == kFourDirections) code = waiting ? Input.dir4Repeat : Input.dir4;
      if (code == 0 && (options & 0xF) == kEightDirections) code = waiting ? Input.dir8Repeat : Input.dir8;
      break;
    }
    default:
      break;
  }

  if (!waiting) {
    SetVariable(target, code);
  } else if (code != 0) {
    SetVariable(target, code);
    keyInputWait = 0;
  }
}

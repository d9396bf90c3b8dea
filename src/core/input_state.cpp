#include "core/input_state.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/checked_math.h"
#include "core/globals.h"
#include "data/game_settings.h"
#include "platform/input.h"
#include "platform/text_entry.h"
#include "platform/window.h"

namespace {

constexpr int kRightCtrl = 157;
constexpr int kLeftCtrl = 29;
constexpr int kLeftShift = 42;
constexpr int kRightShift = 54;
constexpr int kPrintScreen = 183;
constexpr int kKeyW = 17, kKeyS = 31, kKeyA = 30, kKeyD = 32;
constexpr int kF4 = 62, kF5 = 63, kF8 = 66, kF9 = 67, kF12 = 88;

// The devices as a wait for any key left them (see HoldKeysAfterWait).
struct HeldDevices {
  std::array<uint8_t, 256> keys{};
  uint32_t pad = 0;          // pad 1 alone
  uint32_t combinedPad = 0;  // pad 1 with the keyboard
  int mouseButtons = 0;
  bool active = false;
};

// The previous states of the edge detectors, the direction hold counter and the scan memories: values of
// the process, outside the record, so that a title start (which resets the record) keeps them.
struct EdgeMemory {
  uint8_t up = 0, down = 0, left = 0, right = 0;
  uint8_t confirm = 0, cancel = 0, sub = 0, fourth = 0;
  uint8_t liveConfirm = 0, liveCancel = 0, liveSub = 0, liveFourth = 0;
  uint8_t ctrl = 0, shift = 0, printScreen = 0;
  uint8_t f4 = 0, f5 = 0, f8 = 0, f9 = 0, f12 = 0;
  int32_t dir8 = 0;
  int32_t directionHoldCount = 0;
  int32_t keyboardScanMemory = 0;
  int32_t padScanMemory = 0;
  // What the last wait for any key left held, for the next poll.
  std::optional<HeldDevices> heldAfterWait;
  // The keys and pad-1 buttons that a wait left held and that have not been let go since.
  std::array<uint8_t, 256> keysFromWait{};
  uint32_t padFromWait = 0;
};
EdgeMemory memory;

uint8_t Edge(uint8_t held, uint8_t& previous) {
  const uint8_t pressed = held && !previous ? 1 : 0;
  previous = held;
  return pressed;
}

// The key state at a stored keyboard value (100 + key code); values outside 100-255 match no key.
bool ConfiguredKeyDown(const std::array<uint8_t, 256>& keys, int32_t value) {
  if (!IsKeyConfigKeyboardValue(value)) return false;
  return keys[static_cast<size_t>(value - 100)] != 0;
}

// A stored pad mask matches only when it names one of the fifteen buttons.
bool ConfiguredButtonDown(uint32_t padBits, int32_t mask) {
  if (PadButtonOfMask(mask) == 0) return false;
  return (padBits & static_cast<uint32_t>(mask)) != 0;
}

template <size_t N>
bool AnyDown(const std::array<uint8_t, 256>& keys, const int (&codes)[N]) {
  for (int code : codes) {
    if (keys[static_cast<size_t>(code)]) return true;
  }
  return false;
}

struct LiveKeys {
  uint8_t confirm = 0, cancel = 0, sub = 0, fourth = 0;
};

// The live keys from pad 1 alone and the keyboard state.
LiveKeys ReadLiveKeys(const std::array<uint8_t, 256>& keys, uint32_t pad, const KeyBindings& config,
                      bool replayCancelKey) {
  LiveKeys live;
  live.confirm = ConfiguredButtonDown(pad, config.confirmPadMask) || ConfiguredKeyDown(keys, config.confirmKeyCode) ||
                 AnyDown(keys, fixed_keys::kConfirm);
  live.cancel = ConfiguredButtonDown(pad, config.cancelPadMask) || ConfiguredKeyDown(keys, config.cancelKeyCode) ||
                AnyDown(keys, fixed_keys::kCancel) || (replayCancelKey && keys[fixed_keys::kReplayCancel]);
  live.sub = ConfiguredButtonDown(pad, config.subPadMask) || ConfiguredKeyDown(keys, config.subKeyCode) ||
             AnyDown(keys, fixed_keys::kSub);
  live.fourth = (pad & fixed_keys::kFourthPadBit) != 0;
  return live;
}

// The live keys of this poll. The keys and buttons that a wait left held are forgotten once let go; while a
// replay plays, those still held are left out, so that the key that ended the wait has done its one job
// and is not also the replay's fast forward or stop until it is pressed again. Another key of the same
// kind pressed meanwhile counts. While a replay plays and a text entry is open, the keyboard is the
// entry's: the letters, Backspace and the rest typed into it neither stop nor fast-forward the replay.
LiveKeys ReadLiveKeysAfterWaits(const std::array<uint8_t, 256>& keys, uint32_t pad, const KeyBindings& config,
                                bool replay) {
  for (size_t i = 0; i < keys.size(); ++i) memory.keysFromWait[i] &= keys[i];
  memory.padFromWait &= pad;
  if (!replay) return ReadLiveKeys(keys, pad, config, false);
  std::array<uint8_t, 256> fresh{};
  if (!IsTextEntryActive()) {
    for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = memory.keysFromWait[i] ? 0 : keys[i];
  }
  return ReadLiveKeys(fresh, pad & ~memory.padFromWait, config, true);
}

struct Directions {
  uint8_t up = 0, down = 0, left = 0, right = 0;
};

// The direction play keys from the combined pad-and-keyboard state, or W, S, A, D. Up wins over down and
// left over right, so opposite keys never show together.
Directions ReadDirections(const std::array<uint8_t, 256>& keys, uint32_t combinedPad) {
  Directions d;
  d.up = (combinedPad & PAD_UP) || keys[kKeyW];
  if (!d.up) d.down = (combinedPad & PAD_DOWN) || keys[kKeyS];
  d.left = (combinedPad & PAD_LEFT) || keys[kKeyA];
  if (!d.left) d.right = (combinedPad & PAD_RIGHT) || keys[kKeyD];
  return d;
}

// The held direction with diagonals (numpad 1-9) and without (2, 4, 6, 8), 0 for none or opposite keys only.
void HeldDirection(int up, int down, int left, int right, int32_t& dir4, int32_t& dir8) {
  dir4 = dir8 = 0;
  if (up && !down) {
    dir4 = 8;
    dir8 = left && !right ? 7 : (right && !left ? 9 : 8);
  } else if (down && !up) {
    dir4 = 2;
    dir8 = left && !right ? 1 : (right && !left ? 3 : 2);
  } else if (left && !right) {
    dir4 = dir8 = 4;
  } else if (right && !left) {
    dir4 = dir8 = 6;
  }
}

// The first key the keyboard scan reports (codes 2-124 without the fixed confirm, cancel and sub keys), or 0.
int FirstScannedKey(const std::array<uint8_t, 256>& keys) {
  for (int code = 2; code <= 124; ++code) {
    if (code == 28 || code == 1 || code == kLeftShift || code == kRightShift || code == 14 || code == 57) continue;
    if (keys[static_cast<size_t>(code)]) return code;
  }
  return 0;
}

// The first pad button held as 301-315, or 0.
int32_t FirstPadButton(uint32_t pad) {
  for (int32_t code = kFirstPadCode; code <= kLastPadCode; ++code) {
    if (pad & (static_cast<uint32_t>(kFirstPadMask) << (code - kFirstPadCode))) return code;
  }
  return 0;
}

// The play keys of a key state count as held in the last poll: their edge detectors, the 8-way direction
// they hold and the hold counts take them as held since then. The recorder and the player call this at the
// same point of the same poll, so that a replay computes the same presses.
void HoldPlayKeys(int32_t state, InputState& input) {
  if (state == 0) return;
  auto hold = [state](uint8_t& previous, int bit) {
    if (state & bit) previous = 1;
  };
  hold(memory.up, 1);
  hold(memory.down, 2);
  hold(memory.left, 4);
  hold(memory.right, 8);
  hold(memory.confirm, 16);
  hold(memory.cancel, 32);
  hold(memory.sub, 64);
  hold(memory.fourth, 128);
  if ((state & 16) && input.confirmHoldCount == 0) input.confirmHoldCount = 1;
  if ((state & 32) && input.cancelHoldCount == 0) input.cancelHoldCount = 1;
  if (state & 15) {
    int32_t dir4 = 0, dir8 = 0;
    HeldDirection(state & 1, state & 2, state & 4, state & 8, dir4, dir8);
    if (dir8 != memory.dir8) memory.directionHoldCount = dir8 != 0 ? 1 : 0;
    memory.dir8 = dir8;
  }
}

// The keys outside the play keys that a wait left held count as held in the last poll.
void HoldOtherKeys(const HeldDevices& held, const LiveKeys& live, InputState& input) {
  memory.liveConfirm |= live.confirm;
  memory.liveCancel |= live.cancel;
  memory.liveSub |= live.sub;
  memory.liveFourth |= live.fourth;
  const auto& k = held.keys;
  for (size_t i = 0; i < k.size(); ++i) memory.keysFromWait[i] |= k[i];
  memory.padFromWait |= held.pad;
  memory.f4 |= k[kF4];
  memory.f5 |= k[kF5];
  memory.f8 |= k[kF8];
  memory.f9 |= k[kF9];
  memory.f12 |= k[kF12];
  if (const int code = FirstScannedKey(k)) memory.keyboardScanMemory = code;
  if (const int32_t code = FirstPadButton(held.pad)) memory.padScanMemory = code;
  if (!held.active) return;
  memory.ctrl |= k[kRightCtrl] || k[kLeftCtrl];
  memory.shift |= k[kLeftShift] || k[kRightShift];
  memory.printScreen |= k[kPrintScreen];
  for (size_t i = 0; i < 3; ++i) {
    if (held.mouseButtons & (1 << i)) input.previousMouseButtons[i] = 1;
  }
}

struct KeyName {
  int code;
  const char* name;
};
// Shift-JIS display names of the named key codes.
constexpr KeyName kKeyNames[] = {
    {1, "ESC"},
    {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"},
    {11, "0"}, {12, "-"}, {14, "BS"}, {15, "TAB"},
    {16, "Q"}, {17, "W"}, {18, "E"}, {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"},
    {26, "["}, {27, "]"}, {28, "Enter"},
    {29, "\x8D\xB6" "Ctrl"},  // 左Ctrl
    {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"}, {38, "L"},
    {39, "\x81G"},  // ；
    {42, "\x8D\xB6Shift"},  // 左Shift
    {43, "\\"},
    {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"},
    {51, "\x81" "C"},  // ，
    {52, "."}, {53, "/"},
    {54, "\x89" "EShift"},  // 右Shift
    {56, "\x8D\xB6" "Alt"},  // 左Alt
    {57, "SPACE"}, {58, "Caps"},
    {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"},
    {68, "F10"}, {70, "Scroll"}, {87, "F11"}, {88, "F12"},
    {125, "\\"}, {144, "^"}, {145, "@"},
    {146, "\x81" "F"},  // ：
    {157, "\x89" "ECtrl"},  // 右Ctrl
    {184, "\x89" "EAlt"},  // 右Alt
    {197, "Pause"}, {199, "HOME"},
    {200, "\x81\xAA"},  // ↑
    {201, "PageUp"},
    {203, "\x81\xA9"},  // ←
    {205, "\x81\xA8"},  // →
    {207, "END"},
    {208, "\x81\xAB"},  // ↓
    {209, "PageDown"}, {211, "DEL"},
};

}  // namespace

InputSources InputLink;
uint8_t ReplayPlaying = 0;
uint8_t ReplayEndRequest = 0;

int32_t PadButtonOfMask(int32_t mask) {
  for (int32_t n = 1; n <= kLastPadCode - kFirstPadCode + 1; ++n) {
    if (mask == (kFirstPadMask << (n - 1))) return n;
  }
  return 0;
}

bool IsRepeatPulse(int32_t holdCount, int32_t delayTicks, int32_t intervalTicks, int32_t ticksPerFrame) {
  const int32_t first = std::max(CheckedDiv(delayTicks, ticksPerFrame), 1);
  const int32_t every = std::max(CheckedDiv(intervalTicks, ticksPerFrame), 1);
  if (holdCount == first) return true;
  return holdCount > first && (holdCount - first) % every == 0;
}

void InputState::Reset() {
  wheel = 0;
  mouseDx = 0;
  mouseDy = 0;
  previousMouseX = 0;
  previousMouseY = 0;
  confirmRepeat = 0;
  cancelRepeat = 0;
  confirmHoldCount = 0;
  cancelHoldCount = 0;
  keys.fill(0);
  printScreenHeld = 0;
  printScreenPressed = 0;
}

void InputState::Poll() {
  // A replay whose end was asked for reads nothing more.
  if (ReplayPlaying && ReplayEndRequest) return;

  // Nothing is held until this frame's keys are read.
  up = down = left = right = 0;
  ctrlHeld = shiftHeld = 0;
  const bool active = IsWindowActive();
  const KeyBindings config = InputLink.keyBindings();
  GetAllKeyStates(keys.data());
  dir8 = 0;
  dir4 = 0;

  // What a wait for any key left held since the last poll. A text entry that its key ended since then
  // leaves that key down the same way.
  if (TakeTextEntryEnd()) HoldKeysAfterWait();
  const std::optional<HeldDevices> held = std::exchange(memory.heldAfterWait, std::nullopt);

  if (!ReplayPlaying) {
    // The play keys the wait left held go to the recorder before this frame, and count as held.
    if (held) {
      const LiveKeys live = held->active ? ReadLiveKeys(held->keys, held->pad, config, false) : LiveKeys{};
      const Directions d = held->active ? ReadDirections(held->keys, held->combinedPad) : Directions{};
      HoldOtherKeys(*held, live, *this);
      const int32_t state =
          PlayKeyState(d.up, d.down, d.left, d.right, live.confirm, live.cancel, live.sub, live.fourth);
      if (state != 0) InputLink.recordHeldKeys(state);
      HoldPlayKeys(state, *this);
    }
    // Directions, only while the window is active.
    if (active) {
      const Directions d = ReadDirections(keys, GetPadState(kKeyboardAndPadOne));
      up = d.up;
      down = d.down;
      left = d.left;
      right = d.right;
    }
    // The mouse position, in the game's own pixels.
    mouseLeftHeld = mouseRightHeld = mouseMiddleHeld = 0;
    mouseLeftClicked = mouseRightClicked = mouseMiddleClicked = 0;
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    x = std::clamp(x, 0, 640);
    y = std::clamp(y, -10, 480);
    if (GameSettings.tileSize() == 16 && DrawScale == 2) {
      x /= 2;
      y /= 2;
    }
    mouseX = x;
    mouseY = y;
    mouseDx = x - previousMouseX;
    mouseDy = y - previousMouseY;
    previousMouseX = x;
    previousMouseY = y;
    // Buttons and wheel, only while the window is active.
    if (active) {
      const int buttons = GetMouseButtons();
      uint8_t* held[3] = {&mouseLeftHeld, &mouseRightHeld, &mouseMiddleHeld};
      uint8_t* clicked[3] = {&mouseLeftClicked, &mouseRightClicked, &mouseMiddleClicked};
      for (int i = 0; i < 3; ++i) {
        *held[i] = (buttons & (1 << i)) ? 1 : 0;
        *clicked[i] = *held[i] && !previousMouseButtons[static_cast<size_t>(i)] ? 1 : 0;
        previousMouseButtons[static_cast<size_t>(i)] = *held[i];
      }
      wheel = GetMouseWheelDelta();
    } else {
      wheel = 0;
    }
    // Ctrl, Shift, PrintScreen.
    ctrlHeld = active && (keys[kRightCtrl] || keys[kLeftCtrl]);
    shiftHeld = active && (keys[kLeftShift] || keys[kRightShift]);
    printScreenHeld = active && keys[kPrintScreen];
    ctrlPressed = Edge(ctrlHeld, memory.ctrl);
    shiftPressed = Edge(shiftHeld, memory.shift);
    printScreenPressed = Edge(printScreenHeld, memory.printScreen);
    // The live keys, only while the window is active.
    const LiveKeys live = active ? ReadLiveKeysAfterWaits(keys, GetPadState(kPadOne), config, false) : LiveKeys{};
    liveConfirmHeld = live.confirm;
    liveCancelHeld = live.cancel;
    liveSubHeld = live.sub;
    liveFourthHeld = live.fourth;
    liveConfirmPressed = Edge(liveConfirmHeld, memory.liveConfirm);
    liveCancelPressed = Edge(liveCancelHeld, memory.liveCancel);
    liveSubPressed = Edge(liveSubHeld, memory.liveSub);
    liveFourthPressed = Edge(liveFourthHeld, memory.liveFourth);
    // The play keys are the live ones; the recorder takes the frame.
    confirm = liveConfirmHeld;
    cancel = liveCancelHeld;
    sub = liveSubHeld;
    fourth = liveFourthHeld;
    InputLink.recordFrame(up, down, left, right, confirm, cancel, sub, fourth);
  } else {
    // A replay: the live keys (whatever the window's state) serve its fast forward and stop; the play
    // keys come from the log. The mouse, wheel, Ctrl, Shift and PrintScreen are not read.
    // The play keys that the recording's wait left held come back with the frame after it.
    if (held) HoldOtherKeys(*held, ReadLiveKeys(held->keys, held->pad, config, true), *this);
    const LiveKeys live = ReadLiveKeysAfterWaits(keys, GetPadState(kPadOne), config, true);
    liveConfirmHeld = live.confirm;
    liveCancelHeld = live.cancel;
    liveSubHeld = live.sub;
    liveConfirmPressed = Edge(liveConfirmHeld, memory.liveConfirm);
    liveCancelPressed = Edge(liveCancelHeld, memory.liveCancel);
    liveSubPressed = Edge(liveSubHeld, memory.liveSub);
    uint8_t heldBefore = 0;
    InputLink.playFrame(up, down, left, right, confirm, cancel, sub, fourth, heldBefore);
    HoldPlayKeys(heldBefore, *this);
  }

  // Play keys pressed this frame; hold counts.
  confirmPressed = Edge(confirm, memory.confirm);
  cancelPressed = Edge(cancel, memory.cancel);
  subPressed = Edge(sub, memory.sub);
  fourthPressed = Edge(fourth, memory.fourth);
  confirmHoldCount = confirm ? confirmHoldCount + 1 : 0;
  cancelHoldCount = cancel ? cancelHoldCount + 1 : 0;

  // Directions.
  memory.directionHoldCount += 1;
  HeldDirection(up, down, left, right, dir4, dir8);
  if (dir8 == 0) memory.directionHoldCount = 0;

  // Directions pressed this frame and changes of the 8-way direction.
  upPressed = Edge(up, memory.up);
  downPressed = Edge(down, memory.down);
  leftPressed = Edge(left, memory.left);
  rightPressed = Edge(right, memory.right);
  dirPressed = 0;
  if (upPressed) dirPressed = 8;
  if (downPressed) dirPressed = 2;
  if (leftPressed) dirPressed = 4;
  if (rightPressed) dirPressed = 6;
  dir8Changed = dir8 != memory.dir8 ? dir8 : 0;
  memory.dir8 = dir8;
  dir4Repeat = dirPressed;
  dir8Repeat = dir8Changed;

  // Auto repeat.
  const int32_t delay = config.keyRepeatDelay;
  const int32_t interval = config.keyRepeatInterval;
  confirmRepeat = IsRepeatPulse(confirmHoldCount, delay, interval, TicksPerFrame) ? 1 : 0;
  cancelRepeat = IsRepeatPulse(cancelHoldCount, delay, interval, TicksPerFrame) ? 1 : 0;
  if (IsRepeatPulse(memory.directionHoldCount, delay, interval, TicksPerFrame)) {
    dir4Repeat = dir4;
    dir8Repeat = dir8;
  }

  // Function keys, in both modes.
  f4Held = keys[kF4];
  f5Held = keys[kF5];
  f8Held = keys[kF8];
  f9Held = keys[kF9];
  f12Held = keys[kF12];
  f4Pressed = Edge(f4Held, memory.f4);
  f5Pressed = Edge(f5Held, memory.f5);
  f8Pressed = Edge(f8Held, memory.f8);
  f9Pressed = Edge(f9Held, memory.f9);
  f12Pressed = Edge(f12Held, memory.f12);
}

void HoldKeysAfterWait() {
  HeldDevices held;
  GetAllKeyStates(held.keys.data());
  held.pad = GetPadState(kPadOne);
  held.combinedPad = GetPadState(kKeyboardAndPadOne);
  held.mouseButtons = GetMouseButtons();
  held.active = IsWindowActive();
  memory.heldAfterWait = held;
}

int32_t ScanKeyboardKey(int rememberFlag) {
  if (rememberFlag) memory.keyboardScanMemory = 0;
  if (const int code = FirstScannedKey(Input.keys)) {
    if (code == memory.keyboardScanMemory) return 0;
    memory.keyboardScanMemory = rememberFlag ? code : 0;
    return 100 + code;
  }
  if (Input.keys[kRightCtrl]) return kRightCtrl;
  memory.keyboardScanMemory = 0;
  return 0;
}

int32_t ScanPadButton(int rememberFlag) {
  if (const int32_t code = FirstPadButton(GetPadState(kPadOne))) {
    if (code == memory.padScanMemory) return 0;
    memory.padScanMemory = rememberFlag ? code : 0;
    return code;
  }
  memory.padScanMemory = 0;
  return 0;
}

std::string GetKeyName(int32_t code) {
  for (const KeyName& entry : kKeyNames) {
    if (entry.code == code) return entry.name;
  }
  return std::string();
}

namespace input_testing {
void ForgetEdgeMemory() { memory = EdgeMemory{}; }
}  // namespace input_testing

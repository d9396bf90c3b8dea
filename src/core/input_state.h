#pragma once
// The player's input as the game sees it during one frame: the eight play keys (four directions, confirm,
// cancel, sub and a fourth button) held, pressed this frame and auto-repeating; the direction in 4-way and
// 8-way form; Ctrl and Shift; the mouse and its wheel; the function keys the shell handles. The global
// Input is polled at the start of every frame and again after every map transfer.
//
// The play keys are what a replay records and plays back: while recording each poll hands them to the
// replay log; while a replay plays they come from it instead of the devices. The live confirm, cancel and
// sub keys are read from the devices in both cases (they drive the replay's fast forward and stop).
//
// Also here: the key scans of the key-input command and the key names.
#include <array>
#include <cstdint>
#include <string>
#include <tuple>

#include "core/link_entry.h"

// The configured confirm, cancel and sub keys (keyboard: 100 + key code; pad: the button's bit mask) and
// the auto-repeat delay and interval in ticks.
struct KeyBindings {
  int32_t confirmKeyCode = 0, cancelKeyCode = 0, subKeyCode = 0;
  int32_t confirmPadMask = 0, cancelPadMask = 0, subPadMask = 0;
  int32_t keyRepeatDelay = 0, keyRepeatInterval = 0;
};

// What the poll reads from the modules above it, filled by the wiring: the key configuration of the running
// game (the interpreter keeps it with the game's state) and the replay log (the save module).
struct InputSources {
  LinkEntry<KeyBindings()> keyBindings{"InputLink.keyBindings"};
  // Takes the play keys of one recorded frame; each argument 0 or 1.
  LinkEntry<void(int up, int down, int left, int right, int confirm, int cancel, int sub, int fourth)> recordFrame{
      "InputLink.recordFrame"};
  // Takes the play keys that count as held since the last recorded frame (a key state, see
  // PlayKeyState), before the frame that follows a wait for any key; called only with a state other than 0.
  LinkEntry<void(int32_t state)> recordHeldKeys{"InputLink.recordHeldKeys"};
  // Supplies the play keys of one played frame, and the play keys that the recording took as held since
  // the frame before it (a key state; 0 unless the recording waited for a key there).
  LinkEntry<void(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& confirm, uint8_t& cancel,
                 uint8_t& sub, uint8_t& fourth, uint8_t& heldBefore)>
      playFrame{"InputLink.playFrame"};
};

inline auto LinkEntries(InputSources& s) {
  return std::tie(s.keyBindings, s.recordFrame, s.recordHeldKeys, s.playFrame);
}
static_assert(ListsEveryLinkEntry<InputSources>());

extern InputSources InputLink;

// Set while a replay plays; the end request makes the input poll stop and the frame loop end the replay.
extern uint8_t ReplayPlaying;
extern uint8_t ReplayEndRequest;

struct InputState {
  // Bytes are 0 or 1.
  std::array<uint8_t, 3> previousMouseButtons{};  // left, right, middle held in the last poll
  uint8_t up = 0, down = 0, left = 0, right = 0;  // direction play keys held
  uint8_t ctrlHeld = 0, shiftHeld = 0;            // either Ctrl key, either Shift key
  uint8_t ctrlPressed = 0, shiftPressed = 0;
  uint8_t upPressed = 0, downPressed = 0, leftPressed = 0, rightPressed = 0;
  uint8_t mouseLeftHeld = 0, mouseRightHeld = 0, mouseMiddleHeld = 0;
  uint8_t mouseLeftClicked = 0, mouseRightClicked = 0, mouseMiddleClicked = 0;
  int32_t mouseX = 0, mouseY = 0;  // logical screen pixels (the game's own pixels in 16-pixel games)
  int32_t dir8 = 0;         // held direction with diagonals (numpad 1-9), 0 none
  int32_t dir4 = 0;         // held direction without diagonals (2, 4, 6, 8), 0 none
  int32_t dirPressed = 0;   // direction whose key was pressed this frame, 0 none
  int32_t dir4Repeat = 0;   // dirPressed, or dir4 on an auto-repeat pulse
  int32_t dir8Changed = 0;  // dir8 when it differs from the last poll's, else 0
  int32_t dir8Repeat = 0;   // dir8Changed, or dir8 on an auto-repeat pulse
  int32_t wheel = 0;        // notches since the last poll, away from the player positive
  int32_t mouseDx = 0, mouseDy = 0;
  // Read from the devices in every poll, also during a replay. While a replay plays, a key still held from
  // the end of a wait for any key or of a text entry is not held here until it has been let go, so that the
  // key that ended the wait does not also stop or fast-forward the replay; nor is any key of the keyboard
  // while a text entry is open, whose text the player types again.
  uint8_t liveConfirmHeld = 0, liveCancelHeld = 0, liveSubHeld = 0, liveFourthHeld = 0;
  uint8_t liveConfirmPressed = 0, liveCancelPressed = 0, liveSubPressed = 0, liveFourthPressed = 0;
  // The play keys: the live ones, or the replay's.
  uint8_t confirm = 0, cancel = 0, sub = 0, fourth = 0;
  uint8_t confirmPressed = 0, cancelPressed = 0, subPressed = 0, fourthPressed = 0;
  uint8_t f4Held = 0, f4Pressed = 0;
  uint8_t f5Held = 0, f5Pressed = 0;
  uint8_t f9Held = 0, f9Pressed = 0;
  uint8_t f8Held = 0, f8Pressed = 0;
  uint8_t f12Held = 0, f12Pressed = 0;
  uint8_t printScreenHeld = 0, printScreenPressed = 0;
  int32_t previousMouseX = 0, previousMouseY = 0;
  std::array<uint8_t, 256> keys{};  // one byte per key code, 1 = down
  int32_t confirmRepeat = 0, cancelRepeat = 0;        // 1 on an auto-repeat pulse of the held key
  int32_t confirmHoldCount = 0, cancelHoldCount = 0;  // frames the play key has been held

  InputState() { Reset(); }

  // Clears the wheel, the mouse movement and previous position, the repeat pulses and hold counts, the
  // keyboard state and the PrintScreen pair. The edge detectors (kept outside the record) survive, so a
  // key held across a title start is not reported as pressed again.
  void Reset();
  // Reads the devices (or the replay) into the record.
  void Poll();
};

extern InputState Input;

// The eight play keys as one key state: bit 0 up, 1 down, 2 left, 3 right, 4 confirm, 5 cancel, 6 sub, 7
// the fourth key (the replay log's form).
constexpr int32_t PlayKeyState(int up, int down, int left, int right, int confirm, int cancel, int sub, int fourth) {
  return (up ? 1 : 0) | (down ? 2 : 0) | (left ? 4 : 0) | (right ? 8 : 0) | (confirm ? 16 : 0) | (cancel ? 32 : 0) |
         (sub ? 64 : 0) | (fourth ? 128 : 0);
}

// Called when a wait for any key has ended (an error report, the variable viewer, the screenshot notice):
// every key, pad button and mouse button held now counts as held in the last poll, so that the one that
// ended the wait is not seen as pressed in the frames after it. It stays held until released and is
// pressed again only when pressed again, as the wait itself treats a key held when it starts; the key scans
// of the key-input command remember it the same way. The next poll applies it. While recording, the play
// keys it holds go into the replay log before that poll's frame, and the replay's player hands them back
// at the same poll, so a replay sees what the recorded game saw. A text entry finished or cancelled by its
// key (Enter, Esc) is taken the same way by the poll that follows its end.
void HoldKeysAfterWait();

// The fixed keys that act besides the configured ones.
namespace fixed_keys {
constexpr int kConfirm[] = {28, 57};           // Enter, Space
constexpr int kCancel[] = {1, 14, 82, 210};    // Esc, Backspace, numpad 0, Insert
constexpr int kSub[] = {42, 54};               // left and right Shift
constexpr uint32_t kFourthPadBit = 0x4000;
constexpr int kReplayCancel = 148;             // also stops a replay
}  // namespace fixed_keys

// Key configuration entries.
enum KeyConfigEntry : int { KeyConfigConfirm = 0, KeyConfigCancel = 1, KeyConfigSub = 2 };
// The stored pad values 301-315 name buttons 1-15, kept as the masks 0x10 << (button - 1).
inline constexpr int32_t kFirstPadCode = 301;
inline constexpr int32_t kLastPadCode = 315;
inline constexpr int32_t kFirstPadMask = 0x10;

// Key scanning for the key-input command, over the keyboard state of the last poll and pad 1.
// The first held key (codes 2-124, skipping the fixed confirm, cancel and sub keys) as 100 + code, 157 for
// right Ctrl alone, or 0. A key remembered by a scan with the remember flag is not reported again until
// it has been released.
int32_t ScanKeyboardKey(int rememberFlag);
// The first held pad-1 button as 301-315, or 0; remembered the same way.
int32_t ScanPadButton(int rememberFlag);

// The display name of a key code ("" for codes without a name), Shift-JIS.
std::string GetKeyName(int32_t code);

// True when a stored keyboard value names a key of the key state (100-255).
constexpr bool IsKeyConfigKeyboardValue(int32_t value) { return value >= 100 && value <= 255; }
// The pad button number 1-15 of a stored mask, or 0 when it names no single button.
int32_t PadButtonOfMask(int32_t mask);

// The auto-repeat rule: a hold count gives a pulse at the first-repeat count and then every interval.
// Both are ticks turned into frames (at least 1).
bool IsRepeatPulse(int32_t holdCount, int32_t delayTicks, int32_t intervalTicks, int32_t ticksPerFrame);

namespace input_testing {
// Forgets the edge detectors, the direction hold counter and the scan memories (process-wide values that
// a title start keeps).
void ForgetEdgeMemory();
}  // namespace input_testing

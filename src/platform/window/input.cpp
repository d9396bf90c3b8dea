// Keyboard, pad and mouse: the state kept from SDL's events, the pad read from SDL's game controller or
// joystick, and the injected states of the tests.
#include "platform/input.h"

#include <SDL.h>

#include <array>
#include <cstring>
#include <optional>

#include "platform/testing.h"
#include "platform/window/kit_internal.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// A stick counts as pushed past half of its travel.
constexpr int kStickThreshold = 16384;

// A key code reads as down while its count is above zero; these counts and the per-scancode table
// are the only keyboard state, and ReleaseAllInput clears both together.
struct KeyboardState {
  // How many held SDL keys report each key code (two positions can share one code).
  std::array<uint8_t, 256> downCount{};
  // The key code each held SDL key reported when it went down, so that its release clears the same one.
  std::array<uint8_t, SDL_NUM_SCANCODES> codeOfScancode{};
};

// The wheel adds up until GetMouseWheelDelta takes it; the warp fields remember where
// SetMousePosition sent the pointer, so that the motion event SDL reports for it can be
// recognised.
struct MouseState {
  int x = 0, y = 0;  // logical screen pixels
  int buttons = 0;
  int wheel = 0;
  bool warpPending = false;
  int warpWindowX = 0, warpWindowY = 0;
};

// At most one of controller and joystick is open at a time; instance names it in removal events,
// and scanNeeded is set by device events so the next pad read looks again.
struct PadDevice {
  bool subsystemStarted = false;
  bool scanNeeded = true;
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;  // a device SDL has no controller mapping for
  SDL_JoystickID instance = -1;
};

struct InjectedMouse {
  int x = 0, y = 0, buttons = 0, wheel = 0;
};

// Each part, once set by the testing hooks, replaces the matching real state in the getters until
// ClearInjectedInput.
struct Injected {
  std::optional<std::array<uint8_t, 256>> keys;
  std::optional<uint32_t> pad;
  std::optional<InjectedMouse> mouse;
};

KeyboardState keyboard;
MouseState mouse;
PadDevice pad;
Injected injected;
bool cursorVisible = true;

// Rounds toward negative infinity, where C++ division truncates toward zero: for a = -1, b = 2 the
// quotient 0 becomes -1, so a pointer just left of or above the screen gets a negative logical
// coordinate rather than 0.
int FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int>(q);
}

// The screen's place in the window, in window coordinates.
SDL_Rect ScreenRectInWindow() {
  int w = 0, h = 0;
  if (SDL_Window* window = windowkit::Window()) SDL_GetWindowSize(window, &w, &h);
  return windowkit::ScreenRectIn(w, h);
}

// Scales the offset from the screen's corner to 640 x 480; with a 1280-wide screen rect at x 0,
// window x 641 gives 641 * 640 / 1280 = 320.5, floored to 320.
void WindowToLogical(int wx, int wy, int* lx, int* ly) {
  SDL_Rect r = ScreenRectInWindow();
  *lx = FloorDiv(static_cast<int64_t>(wx - r.x) * kScreenWidth, r.w);
  *ly = FloorDiv(static_cast<int64_t>(wy - r.y) * kScreenHeight, r.h);
}

void MouseMovedTo(int wx, int wy) {
  if (mouse.warpPending && wx == mouse.warpWindowX && wy == mouse.warpWindowY) {
    // The echo of our own warp: keep the logical position that was asked for, which a reduced window
    // cannot express exactly.
    mouse.warpPending = false;
    return;
  }
  // Any other position clears the pending warp, so a later move that happens to land on the same
  // point is not swallowed.
  mouse.warpPending = false;
  WindowToLogical(wx, wy, &mouse.x, &mouse.y);
}

// Only left, right and middle have bits (1, 2, 4); any other button gives 0 and so changes
// nothing.
int MouseButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

void KeyDown(SDL_Scancode scancode, SDL_Keycode symbol) {
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return;
  // Each physical press is counted once; repeats arrive while the scancode still has its code
  // recorded.
  if (keyboard.codeOfScancode[scancode] != 0) return;  // auto-repeat of a held key
  int code = windowkit::KeyCodeFor(scancode, symbol);
  // Codes outside 1 to 255 are dropped, since downCount has 256 entries and 0 marks a scancode as
  // not held.
  if (code <= 0 || code > 255) return;
  keyboard.codeOfScancode[scancode] = static_cast<uint8_t>(code);
  ++keyboard.downCount[code];
}

void KeyUp(SDL_Scancode scancode) {
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return;
  uint8_t code = keyboard.codeOfScancode[scancode];
  // A release whose press was never recorded (a key held across ReleaseAllInput) does nothing, and
  // the count never drops below zero.
  if (code == 0) return;
  keyboard.codeOfScancode[scancode] = 0;
  if (keyboard.downCount[code] > 0) --keyboard.downCount[code];
}

void ClosePad() {
  if (pad.controller) SDL_GameControllerClose(pad.controller);
  if (pad.joystick) SDL_JoystickClose(pad.joystick);
  pad.controller = nullptr;
  pad.joystick = nullptr;
  // Resetting instance to -1 keeps later removal events from matching a closed device.
  pad.instance = -1;
}

// Opens the first pad that is plugged in, once the pad is first asked for and again after a device
// comes or goes.
void OpenPadIfNeeded() {
  if (pad.controller || pad.joystick) return;
  if (!pad.subsystemStarted) {
    // On failure subsystemStarted stays false, so the next pad read tries again.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    pad.subsystemStarted = true;
    pad.scanNeeded = true;
  }
  if (!pad.scanNeeded) return;
  // Cleared before the scan, so when nothing opens, the next scan waits for a device event.
  pad.scanNeeded = false;
  int count = SDL_NumJoysticks();
  // Takes the first index that opens; a game controller that fails to open is not tried as a plain
  // joystick.
  for (int i = 0; i < count; ++i) {
    if (SDL_IsGameController(i)) {
      pad.controller = SDL_GameControllerOpen(i);
      if (pad.controller) {
        pad.instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.controller));
        return;
      }
    } else {
      pad.joystick = SDL_JoystickOpen(i);
      if (pad.joystick) {
        pad.instance = SDL_JoystickInstanceID(pad.joystick);
        return;
      }
    }
  }
}

uint32_t ControllerBits(SDL_GameController* c) {
  auto held = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
  int ax = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  int ay = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
  uint32_t bits = 0;
  if (held(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || ay > kStickThreshold) bits |= PAD_DOWN;
  if (held(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || ax < -kStickThreshold) bits |= PAD_LEFT;
  if (held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || ax > kStickThreshold) bits |= PAD_RIGHT;
  if (held(SDL_CONTROLLER_BUTTON_DPAD_UP) || ay < -kStickThreshold) bits |= PAD_UP;
  // Buttons 1 to 14, in the order of the usual pad button numbers.
  static constexpr SDL_GameControllerButton kButtons[] = {
      SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK,
  };
  // The ten buttons in the table take bits 0 to 9 in order (Start is index 7, PAD_BUTTON_1 << 7);
  // triggers past the threshold take 10 and 11, Guide 12 and Misc1 13.
  int n = 0;
  for (SDL_GameControllerButton b : kButtons) {
    if (held(b)) bits |= PAD_BUTTON_1 << n;
    ++n;
  }
  if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kStickThreshold) bits |= PAD_BUTTON_1 << 10;
  if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kStickThreshold) bits |= PAD_BUTTON_1 << 11;
  if (held(SDL_CONTROLLER_BUTTON_GUIDE)) bits |= PAD_BUTTON_1 << 12;
  if (held(SDL_CONTROLLER_BUTTON_MISC1)) bits |= PAD_BUTTON_1 << 13;
  return bits;
}

uint32_t JoystickBits(SDL_Joystick* j) {
  uint32_t bits = 0;
  // Axes 0 and 1 act as the stick and the first hat as the directional pad; buttons map in order
  // to bits from PAD_BUTTON_1, at most 28 of them.
  int ax = SDL_JoystickNumAxes(j) > 0 ? SDL_JoystickGetAxis(j, 0) : 0;
  int ay = SDL_JoystickNumAxes(j) > 1 ? SDL_JoystickGetAxis(j, 1) : 0;
  Uint8 hat = SDL_JoystickNumHats(j) > 0 ? SDL_JoystickGetHat(j, 0) : SDL_HAT_CENTERED;
  if ((hat & SDL_HAT_DOWN) || ay > kStickThreshold) bits |= PAD_DOWN;
  if ((hat & SDL_HAT_LEFT) || ax < -kStickThreshold) bits |= PAD_LEFT;
  if ((hat & SDL_HAT_RIGHT) || ax > kStickThreshold) bits |= PAD_RIGHT;
  if ((hat & SDL_HAT_UP) || ay < -kStickThreshold) bits |= PAD_UP;
  int buttons = SDL_JoystickNumButtons(j);
  for (int i = 0; i < buttons && i < 28; ++i) {
    if (SDL_JoystickGetButton(j, i)) bits |= PAD_BUTTON_1 << i;
  }
  return bits;
}

uint32_t PadOneBits() {
  // An injected pad state wins even before InitializeKit; otherwise the pad reads 0 until the kit
  // runs, and the device is opened on first use.
  if (injected.pad) return *injected.pad;
  if (!windowkit::IsRunning()) return 0;
  OpenPadIfNeeded();
  if (pad.controller) return ControllerBits(pad.controller);
  if (pad.joystick) return JoystickBits(pad.joystick);
  return 0;
}

// The keyboard's share of the combined pad state.
uint32_t KeyboardPadBits() {
  uint8_t k[256];
  // Read through GetAllKeyStates, so injected keys count here too; the ten keys below give buttons
  // 1 to 10 in order (Esc is index 8, PAD_BUTTON_1 << 8).
  GetAllKeyStates(k);
  uint32_t bits = 0;
  if (k[KEY_DOWN] || k[KEY_NUMPAD2]) bits |= PAD_DOWN;
  if (k[KEY_LEFT] || k[KEY_NUMPAD4]) bits |= PAD_LEFT;
  if (k[KEY_RIGHT] || k[KEY_NUMPAD6]) bits |= PAD_RIGHT;
  if (k[KEY_UP] || k[KEY_NUMPAD8]) bits |= PAD_UP;
  static constexpr int kButtonKeys[] = {KEY_Z, KEY_X, KEY_C, KEY_A, KEY_S, KEY_D, KEY_Q, KEY_W, KEY_ESCAPE, KEY_SPACE};
  int n = 0;
  for (int key : kButtonKeys) {
    if (k[key]) bits |= PAD_BUTTON_1 << n;
    ++n;
  }
  return bits;
}

}  // namespace

namespace windowkit {

void HandleInputEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      KeyDown(event.key.keysym.scancode, event.key.keysym.sym);
      break;
    case SDL_KEYUP:
      KeyUp(event.key.keysym.scancode);
      break;
    case SDL_MOUSEMOTION:
      MouseMovedTo(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Button events carry a position, which is applied first so a click counts where it
      // happened.
      MouseMovedTo(event.button.x, event.button.y);
      mouse.buttons |= MouseButtonBit(event.button.button);
      break;
    case SDL_MOUSEBUTTONUP:
      MouseMovedTo(event.button.x, event.button.y);
      mouse.buttons &= ~MouseButtonBit(event.button.button);
      break;
    case SDL_MOUSEWHEEL: {
      int y = event.wheel.y;
      // A flipped wheel is negated so that a positive delta always means the same physical
      // direction.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      mouse.wheel += y;
      break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_CONTROLLERDEVICEADDED:
      // Device events only mark a rescan; opening happens on the next pad read.
      pad.scanNeeded = true;
      break;
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMOVED:
      if (event.jdevice.which == pad.instance) ClosePad();
      pad.scanNeeded = true;
      break;
    default:
      break;
  }
}

void ReleaseAllInput() {
  // Position and wheel are kept; because the scancode table is cleared, the key releases SDL sends
  // afterwards find no code and change nothing.
  keyboard = KeyboardState{};
  mouse.buttons = 0;
}

void ShutDownInput() {
  ClosePad();
  // The subsystem is quit only when this code started it; the reset state makes the next pad read
  // start it again.
  if (pad.subsystemStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  pad = PadDevice{};
  keyboard = KeyboardState{};
  mouse = MouseState{};
}

}  // namespace windowkit

int GetAllKeyStates(uint8_t states[256]) {
  if (injected.keys) {
    std::memcpy(states, injected.keys->data(), 256);
    return 0;
  }
  // The states are filled even when the kit is not running; only the return value shows that.
  for (int i = 0; i < 256; ++i) states[i] = keyboard.downCount[i] ? 1 : 0;
  return windowkit::IsRunning() ? 0 : -1;
}

uint32_t GetPadState(int input) {
  uint32_t bits = 0;
  // The low 12 bits select pad one and bit 0x1000 adds the keyboard's share; with both set the two
  // are combined with OR.
  if ((input & 0xFFF) == kPadOne) bits |= PadOneBits();
  if (input & 0x1000) bits |= KeyboardPadBits();
  return bits;
}

int GetMousePosition(int* x, int* y) {
  int mx = mouse.x, my = mouse.y;
  if (injected.mouse) {
    mx = injected.mouse->x;
    my = injected.mouse->y;
  }
  if (x) *x = mx;
  if (y) *y = my;
  // An injected mouse counts as success even without a window.
  return (injected.mouse || windowkit::IsRunning()) ? 0 : -1;
}

int SetMousePosition(int x, int y) {
  if (injected.mouse) {
    injected.mouse->x = x;
    injected.mouse->y = y;
    return 0;
  }
  if (!windowkit::IsRunning()) return -1;
  // The asked logical position is stored as it is; the echo check in MouseMovedTo keeps it instead
  // of the rounded one converted back from the window.
  mouse.x = x;
  mouse.y = y;
  SDL_Rect r = ScreenRectInWindow();
  // The inverse of WindowToLogical: with a 1280-wide screen rect at x 0, logical x 320 becomes
  // window x 640.
  mouse.warpWindowX = r.x + FloorDiv(static_cast<int64_t>(x) * r.w, kScreenWidth);
  mouse.warpWindowY = r.y + FloorDiv(static_cast<int64_t>(y) * r.h, kScreenHeight);
  mouse.warpPending = true;
  SDL_WarpMouseInWindow(windowkit::Window(), mouse.warpWindowX, mouse.warpWindowY);
  return 0;
}

int GetMouseButtons() {
  if (injected.mouse) return injected.mouse->buttons;
  return mouse.buttons;
}

// Reads and resets, so each wheel movement is reported once.
int GetMouseWheelDelta() {
  int delta = 0;
  if (injected.mouse) {
    delta = injected.mouse->wheel;
    injected.mouse->wheel = 0;
    return delta;
  }
  delta = mouse.wheel;
  mouse.wheel = 0;
  return delta;
}

int SetCursorVisible(bool visible) {
  cursorVisible = visible;
  // The setting is always stored, but passed to SDL only while the kit runs.
  if (windowkit::IsRunning()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  return 0;
}

bool IsCursorVisible() { return cursorVisible; }

namespace platform_testing {

void InjectKeyStates(const uint8_t states[256]) {
  std::array<uint8_t, 256> copy;
  // Normalised to 0 and 1 and copied, so the caller's buffer may change afterwards.
  for (int i = 0; i < 256; ++i) copy[i] = states[i] ? 1 : 0;
  injected.keys = copy;
}

void InjectPadState(uint32_t padBits) { injected.pad = padBits; }

void InjectMouse(int x, int y, int buttons, int wheelDelta) {
  injected.mouse = InjectedMouse{x, y, buttons, wheelDelta};
}

// Drops all three overrides at once; the real state is read again from then on.
void ClearInjectedInput() { injected = Injected{}; }

}  // namespace platform_testing

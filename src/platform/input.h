#pragma once
// Keyboard, pad and mouse.
#include <cstdint>

// Key codes (the 256-entry key state is indexed by these).
enum KeyCode : int {
  KEY_ESCAPE = 0x01, KEY_1 = 0x02, KEY_2 = 0x03, KEY_3 = 0x04, KEY_4 = 0x05, KEY_5 = 0x06, KEY_6 = 0x07,
  KEY_7 = 0x08, KEY_8 = 0x09, KEY_9 = 0x0A, KEY_0 = 0x0B, KEY_MINUS = 0x0C, KEY_EQUALS = 0x0D, KEY_BACK = 0x0E,
  KEY_TAB = 0x0F, KEY_Q = 0x10, KEY_W = 0x11, KEY_E = 0x12, KEY_R = 0x13, KEY_T = 0x14, KEY_Y = 0x15,
  KEY_U = 0x16, KEY_I = 0x17, KEY_O = 0x18, KEY_P = 0x19, KEY_LBRACKET = 0x1A, KEY_RBRACKET = 0x1B,
  KEY_RETURN = 0x1C, KEY_LCONTROL = 0x1D, KEY_A = 0x1E, KEY_S = 0x1F, KEY_D = 0x20, KEY_F = 0x21,
  KEY_G = 0x22, KEY_H = 0x23, KEY_J = 0x24, KEY_K = 0x25, KEY_L = 0x26, KEY_SEMICOLON = 0x27,
  KEY_APOSTROPHE = 0x28, KEY_GRAVE = 0x29, KEY_LSHIFT = 0x2A, KEY_BACKSLASH = 0x2B, KEY_Z = 0x2C,
  KEY_X = 0x2D, KEY_C = 0x2E, KEY_V = 0x2F, KEY_B = 0x30, KEY_N = 0x31, KEY_M = 0x32, KEY_COMMA = 0x33,
  KEY_PERIOD = 0x34, KEY_SLASH = 0x35, KEY_RSHIFT = 0x36, KEY_MULTIPLY = 0x37, KEY_LMENU = 0x38,
  KEY_SPACE = 0x39, KEY_CAPITAL = 0x3A, KEY_F1 = 0x3B, KEY_F2 = 0x3C, KEY_F3 = 0x3D, KEY_F4 = 0x3E,
  KEY_F5 = 0x3F, KEY_F6 = 0x40, KEY_F7 = 0x41, KEY_F8 = 0x42, KEY_F9 = 0x43, KEY_F10 = 0x44,
  KEY_NUMLOCK = 0x45, KEY_SCROLL = 0x46, KEY_NUMPAD7 = 0x47, KEY_NUMPAD8 = 0x48, KEY_NUMPAD9 = 0x49,
  KEY_SUBTRACT = 0x4A, KEY_NUMPAD4 = 0x4B, KEY_NUMPAD5 = 0x4C, KEY_NUMPAD6 = 0x4D, KEY_ADD = 0x4E,
  KEY_NUMPAD1 = 0x4F, KEY_NUMPAD2 = 0x50, KEY_NUMPAD3 = 0x51, KEY_NUMPAD0 = 0x52, KEY_DECIMAL = 0x53,
  KEY_F11 = 0x57, KEY_F12 = 0x58, KEY_KANA = 0x70, KEY_CONVERT = 0x79, KEY_NOCONVERT = 0x7B, KEY_YEN = 0x7D,
  KEY_PREVTRACK = 0x90, KEY_AT = 0x91, KEY_COLON = 0x92, KEY_UNDERLINE = 0x93, KEY_KANJI = 0x94,
  KEY_NUMPADENTER = 0x9C, KEY_RCONTROL = 0x9D, KEY_DIVIDE = 0xB5, KEY_SYSRQ = 0xB7, KEY_RMENU = 0xB8,
  KEY_PAUSE = 0xC5, KEY_HOME = 0xC7, KEY_UP = 0xC8, KEY_PGUP = 0xC9, KEY_LEFT = 0xCB, KEY_RIGHT = 0xCD,
  KEY_END = 0xCF, KEY_DOWN = 0xD0, KEY_PGDN = 0xD1, KEY_INSERT = 0xD2, KEY_DELETE = 0xD3, KEY_LWIN = 0xDB,
  KEY_RWIN = 0xDC, KEY_APPS = 0xDD,
};

// Pad bits.
enum PadBit : uint32_t {
  PAD_DOWN = 0x0001, PAD_LEFT = 0x0002, PAD_RIGHT = 0x0004, PAD_UP = 0x0008,
  PAD_BUTTON_1 = 0x0010,  // buttons 1..28 follow, one bit each
};
// GetPadState inputs: pad 1 alone, or pad 1 together with the keyboard.
constexpr int kPadOne = 1;
constexpr int kKeyboardAndPadOne = 0x1001;

// Fills 256 bytes, 1 for each held key. 0, or -1 before InitializeKit (all keys up). Keys are mapped by
// their position on the keyboard; the Japanese keys have their own codes (yen, kana, convert, no-convert,
// hankaku/zenkaku as KEY_KANJI, ro as KEY_UNDERLINE, and "^", "@", ":" as KEY_PREVTRACK, KEY_AT,
// KEY_COLON on a Japanese layout).
int GetAllKeyStates(uint8_t states[256]);
// The pad bits of `input`:
//   pad 1 (opened on first use; 0 without a pad): the d-pad or the left stick past half way give the
//   direction bits; a game controller's buttons are 1 A, 2 B, 3 X, 4 Y, 5 left shoulder, 6 right
//   shoulder, 7 back, 8 start, 9 left stick, 10 right stick, 11 left trigger, 12 right trigger, 13 guide,
//   14 misc; another joystick's buttons keep their own numbers.
//   the keyboard (kKeyboardAndPadOne): arrows and numpad 2, 4, 6, 8 give the direction bits; Z, X, C, A,
//   S, D, Q, W, Esc and Space give buttons 1 to 10.
// Button n is bit PAD_BUTTON_1 << (n - 1). 0 before InitializeKit.
uint32_t GetPadState(int input);
// Logical 640 x 480 pixels whatever the window scale (outside the screen: beyond 0..639 / 0..479).
// 0, or -1 before InitializeKit.
int GetMousePosition(int* x, int* y);
int SetMousePosition(int x, int y);
// Bits 1 left, 2 right, 4 middle.
int GetMouseButtons();
// Wheel notches turned since the last call (away from the user is positive).
int GetMouseWheelDelta();
int SetCursorVisible(bool visible);
bool IsCursorVisible();

// Keys, pad and mouse from synthetic SDL events and from injected states, headless.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "platform/input.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window/kit_internal.h"
#include "platform/window_test_support.h"

namespace {

using windowtest::KitTest;
using windowtest::PushKey;

// Adds up all 256 bytes. The reads give 1 for each held key, so the sum is the number of keys
// held.
int HeldCount(const uint8_t keys[256]) { return std::accumulate(keys, keys + 256, 0); }

// One key event and the key code it must set. The same scancode can appear with different symbols
// when the layout differs.
struct KeyCase {
  SDL_Scancode scancode;
  SDL_Keycode symbol;
  int code;
};

// Positions of a US and a Japanese keyboard; the symbol is what the layout puts on the key.
const KeyCase kKeyCases[] = {
    {SDL_SCANCODE_A, SDLK_a, KEY_A},
    {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KEY_ESCAPE},
    {SDL_SCANCODE_RETURN, SDLK_RETURN, KEY_RETURN},
    {SDL_SCANCODE_SPACE, SDLK_SPACE, KEY_SPACE},
    {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KEY_BACK},
    {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KEY_LSHIFT},
    {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KEY_RCONTROL},
    {SDL_SCANCODE_LEFT, SDLK_LEFT, KEY_LEFT},
    {SDL_SCANCODE_DOWN, SDLK_DOWN, KEY_DOWN},
    {SDL_SCANCODE_KP_8, SDLK_KP_8, KEY_NUMPAD8},
    {SDL_SCANCODE_KP_0, SDLK_KP_0, KEY_NUMPAD0},
    {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KEY_NUMPADENTER},
    {SDL_SCANCODE_INSERT, SDLK_INSERT, KEY_INSERT},
    {SDL_SCANCODE_F4, SDLK_F4, KEY_F4},
    {SDL_SCANCODE_F12, SDLK_F12, KEY_F12},
    {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KEY_SYSRQ},
    {SDL_SCANCODE_EQUALS, SDLK_EQUALS, KEY_EQUALS},
    {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KEY_LBRACKET},
    {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KEY_APOSTROPHE},
    {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KEY_SEMICOLON},
    {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KEY_GRAVE},
    // Japanese keys.
    {SDL_SCANCODE_INTERNATIONAL3, SDLK_UNKNOWN, KEY_YEN},
    {SDL_SCANCODE_INTERNATIONAL2, SDLK_UNKNOWN, KEY_KANA},
    {SDL_SCANCODE_INTERNATIONAL4, SDLK_UNKNOWN, KEY_CONVERT},
    {SDL_SCANCODE_INTERNATIONAL5, SDLK_UNKNOWN, KEY_NOCONVERT},
    {SDL_SCANCODE_INTERNATIONAL1, SDLK_BACKSLASH, KEY_UNDERLINE},
    {SDL_SCANCODE_LANG5, SDLK_UNKNOWN, KEY_KANJI},
    {SDL_SCANCODE_EQUALS, SDLK_CARET, KEY_PREVTRACK},
    {SDL_SCANCODE_LEFTBRACKET, SDLK_AT, KEY_AT},
    {SDL_SCANCODE_APOSTROPHE, SDLK_COLON, KEY_COLON},
    {SDL_SCANCODE_RIGHTBRACKET, SDLK_LEFTBRACKET, KEY_LBRACKET},
    {SDL_SCANCODE_NONUSHASH, SDLK_RIGHTBRACKET, KEY_RBRACKET},
};

// Each press must set its own code and no other, and its release must leave nothing held. The code
// depends on the symbol as well as the position: SDL_SCANCODE_EQUALS gives KEY_EQUALS with
// SDLK_EQUALS but KEY_PREVTRACK with SDLK_CARET.
TEST_F(KitTest, KeyEventsSetAndClearTheKeyState) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(testing::Message() << "scancode " << c.scancode << " symbol " << c.symbol);
    PushKey(true, c.scancode, c.symbol);
    ASSERT_EQ(ProcessMessage(), 0);
    uint8_t keys[256];
    ASSERT_EQ(GetAllKeyStates(keys), 0);
    EXPECT_EQ(keys[c.code], 1);
    EXPECT_EQ(HeldCount(keys), 1);
    PushKey(false, c.scancode, c.symbol);
    ASSERT_EQ(ProcessMessage(), 0);
    GetAllKeyStates(keys);
    EXPECT_EQ(HeldCount(keys), 0);
  }
}

TEST_F(KitTest, KeyReleaseClearsTheCodeItsPressSet) {
  // Pressed as "@" and released after the layout changed: still released.
  PushKey(true, SDL_SCANCODE_LEFTBRACKET, SDLK_AT);
  // The release carries a different symbol from the press. The count still falls to zero, so a
  // release clears the code set by its own press and does not work it out again.
  PushKey(false, SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET);
  ASSERT_EQ(ProcessMessage(), 0);
  uint8_t keys[256];
  GetAllKeyStates(keys);
  EXPECT_EQ(HeldCount(keys), 0);
}

// Both scancodes carry SDLK_BACKSLASH and so share KEY_BACKSLASH. Letting one go leaves the code
// held until the second is up too.
TEST_F(KitTest, TwoKeysSharingACodeHoldItUntilBothAreUp) {
  PushKey(true, SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH);
  PushKey(true, SDL_SCANCODE_NONUSHASH, SDLK_BACKSLASH);
  PushKey(false, SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH);
  ASSERT_EQ(ProcessMessage(), 0);
  uint8_t keys[256];
  GetAllKeyStates(keys);
  EXPECT_EQ(keys[KEY_BACKSLASH], 1);
  PushKey(false, SDL_SCANCODE_NONUSHASH, SDLK_BACKSLASH);
  ASSERT_EQ(ProcessMessage(), 0);
  GetAllKeyStates(keys);
  EXPECT_EQ(keys[KEY_BACKSLASH], 0);
}

// F20 and SDL_SCANCODE_UNKNOWN have no code, so nothing is held after them.
TEST_F(KitTest, UnknownKeysAreIgnored) {
  PushKey(true, SDL_SCANCODE_F20, SDLK_F20);
  PushKey(true, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN);
  ASSERT_EQ(ProcessMessage(), 0);
  uint8_t keys[256];
  GetAllKeyStates(keys);
  EXPECT_EQ(HeldCount(keys), 0);
}

// With the pad injected as 0, only the keyboard feeds the combined state. Each single held key
// must give exactly its listed bits there, and pad one alone must stay 0. Return and numpad 5 give
// none.
TEST_F(KitTest, KeyboardShareOfTheCombinedPadState) {
  platform_testing::InjectPadState(0);  // no pad device in the picture
  struct Case {
    int key;
    uint32_t bits;
  };
  const Case cases[] = {
      {KEY_DOWN, PAD_DOWN},      {KEY_NUMPAD2, PAD_DOWN},    {KEY_LEFT, PAD_LEFT},   {KEY_NUMPAD4, PAD_LEFT},
      {KEY_RIGHT, PAD_RIGHT},    {KEY_NUMPAD6, PAD_RIGHT},   {KEY_UP, PAD_UP},       {KEY_NUMPAD8, PAD_UP},
      {KEY_Z, 0x10},             {KEY_X, 0x20},              {KEY_C, 0x40},          {KEY_A, 0x80},
      {KEY_S, 0x100},            {KEY_D, 0x200},             {KEY_Q, 0x400},         {KEY_W, 0x800},
      {KEY_ESCAPE, 0x1000},      {KEY_SPACE, 0x2000},        {KEY_RETURN, 0},        {KEY_NUMPAD5, 0},
  };
  for (const Case& c : cases) {
    uint8_t keys[256] = {};
    keys[c.key] = 1;
    platform_testing::InjectKeyStates(keys);
    EXPECT_EQ(GetPadState(kKeyboardAndPadOne), c.bits) << "key " << c.key;
    EXPECT_EQ(GetPadState(kPadOne), 0u) << "key " << c.key;
  }
}

// Keys from real events reach the combined state too: Up and X together give PAD_UP | 0x20.
TEST_F(KitTest, CombinedPadStateFollowsRealKeyEvents) {
  platform_testing::InjectPadState(0);
  PushKey(true, SDL_SCANCODE_UP, SDLK_UP);
  PushKey(true, SDL_SCANCODE_X, SDLK_x);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(GetPadState(kKeyboardAndPadOne), PAD_UP | 0x20u);
}

// The injected pad is read as pad one unchanged, and the combined state ORs in Z's 0x10. Pad 2
// reads 0.
TEST_F(KitTest, InjectedPadReplacesPadOneAndJoinsTheKeyboard) {
  platform_testing::InjectPadState(PAD_LEFT | 0x4000);
  uint8_t keys[256] = {};
  keys[KEY_Z] = 1;
  platform_testing::InjectKeyStates(keys);
  EXPECT_EQ(GetPadState(kPadOne), PAD_LEFT | 0x4000u);
  EXPECT_EQ(GetPadState(kKeyboardAndPadOne), PAD_LEFT | 0x4000u | 0x10u);
  EXPECT_EQ(GetPadState(2), 0u);  // only pad 1 exists
}

// Only the low four bits are checked: with no device, reading pad one must set none of them.
TEST_F(KitTest, PadWithoutDeviceReadsNothing) {
  // No pad is plugged in on a test machine; opening the pad lazily must be harmless.
  EXPECT_EQ(GetPadState(kPadOne) & 0xFu, 0u);
}

// Pushes a motion event in window pixels for the test window. The ASSERT only returns from this
// helper when it fails.
void PushMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = windowtest::WindowId();
  e.motion.x = x;
  e.motion.y = y;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The pushed button always reports position 0,0, so only the button bits matter.
void PushButton(bool down, Uint8 button) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = windowtest::WindowId();
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = 0;
  e.button.y = 0;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The direction field lets one turn be marked as flipped.
void PushWheel(int y, bool flipped) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = windowtest::WindowId();
  e.wheel.y = y;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Logical position is the window position divided by the scale, rounded down. At scale 2, 1279 and
// 959 give 639 and 479; at scale 0.5, 319 and 239 give 638 and 478.
TEST_F(KitTest, MousePositionIsInLogicalPixelsWhateverTheScale) {
  struct Case {
    double scale;
    int windowX, windowY;
    int x, y;
  };
  const Case cases[] = {
      {1.0, 123, 456, 123, 456},
      {2.0, 200, 100, 100, 50},
      {2.0, 1279, 959, 639, 479},
      {0.5, 100, 60, 200, 120},
      {0.5, 319, 239, 638, 478},
  };
  for (const Case& c : cases) {
    SetWindowScale(c.scale);
    PushMotion(c.windowX, c.windowY);
    ASSERT_EQ(ProcessMessage(), 0);
    int x = -1, y = -1;
    EXPECT_EQ(GetMousePosition(&x, &y), 0);
    EXPECT_EQ(x, c.x) << "scale " << c.scale;
    EXPECT_EQ(y, c.y) << "scale " << c.scale;
  }
}

// The move is asked in logical pixels at each scale. Any motion event it triggers is processed
// before the read, and must not shift the result from 101,51.
TEST_F(KitTest, SetMousePositionKeepsTheLogicalPositionAsked) {
  for (double scale : {1.0, 2.0, 0.5}) {
    SetWindowScale(scale);
    EXPECT_EQ(SetMousePosition(101, 51), 0);
    ASSERT_EQ(ProcessMessage(), 0);  // the move may come back as an event
    int x = -1, y = -1;
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, 101) << "scale " << scale;
    EXPECT_EQ(y, 51) << "scale " << scale;
  }
}

// Buttons read as bits. Left and right give 3, so left is 1 and right is 2. Adding middle and
// dropping left gives 6, so middle is 4.
TEST_F(KitTest, MouseButtonsAndWheel) {
  PushButton(true, SDL_BUTTON_LEFT);
  PushButton(true, SDL_BUTTON_RIGHT);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(GetMouseButtons(), 3);
  PushButton(true, SDL_BUTTON_MIDDLE);
  PushButton(false, SDL_BUTTON_LEFT);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(GetMouseButtons(), 6);

  PushWheel(1, false);
  PushWheel(2, false);
  // Wheel turns add up: 1 + 2 - 1 (the flipped one) = 2.
  PushWheel(1, true);  // a flipped wheel turned "forward" is a turn towards the user
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(GetMouseWheelDelta(), 2);
  EXPECT_EQ(GetMouseWheelDelta(), 0);  // counted since the last call
  PushWheel(-1, false);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(GetMouseWheelDelta(), -1);
}

// The cursor starts visible. SetCursorVisible must also change SDL's own cursor state, as
// SDL_ShowCursor(SDL_QUERY) reports it.
TEST_F(KitTest, CursorVisibility) {
  EXPECT_TRUE(IsCursorVisible());
  EXPECT_EQ(SetCursorVisible(false), 0);
  EXPECT_FALSE(IsCursorVisible());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(SetCursorVisible(true), 0);
  EXPECT_TRUE(IsCursorVisible());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// This runs without the KitTest window, so injected input answers with no window open. F5's 3
// reads back as 1, making 2 held. The buttons 1|4 read as 5, the wheel gives 3 once and then 0,
// and a negative position comes back as given.
TEST(WindowInjectedInput, UsedInsteadOfTheDevicesEvenBeforeStart) {
  platform_testing::ClearInjectedInput();
  uint8_t keys[256] = {};
  keys[KEY_RETURN] = 1;
  keys[KEY_F5] = 3;  // any non-zero byte counts as held
  platform_testing::InjectKeyStates(keys);
  platform_testing::InjectPadState(PAD_DOWN | 0x10);
  platform_testing::InjectMouse(320, -5, 1 | 4, 3);

  uint8_t read[256];
  EXPECT_EQ(GetAllKeyStates(read), 0);
  EXPECT_EQ(read[KEY_RETURN], 1);
  EXPECT_EQ(read[KEY_F5], 1);
  EXPECT_EQ(HeldCount(read), 2);
  EXPECT_EQ(GetPadState(kPadOne), PAD_DOWN | 0x10u);
  int x = 0, y = 0;
  EXPECT_EQ(GetMousePosition(&x, &y), 0);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, -5);
  EXPECT_EQ(GetMouseButtons(), 5);
  EXPECT_EQ(GetMouseWheelDelta(), 3);
  EXPECT_EQ(GetMouseWheelDelta(), 0);
  EXPECT_EQ(SetMousePosition(7, 8), 0);  // moves the injected mouse
  GetMousePosition(&x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);

  // Once cleared with no window, GetAllKeyStates returns -1 but still writes zeros. The pad and
  // buttons read 0.
  platform_testing::ClearInjectedInput();
  EXPECT_EQ(GetAllKeyStates(read), -1);
  EXPECT_EQ(HeldCount(read), 0);
  EXPECT_EQ(GetPadState(kPadOne), 0u);
  EXPECT_EQ(GetMouseButtons(), 0);
}

// An all-zero injected array hides the Q held by a real event. Q shows again after clearing, so
// the real state is kept while injection is on.
TEST_F(KitTest, InjectedKeysHideRealOnesUntilCleared) {
  PushKey(true, SDL_SCANCODE_Q, SDLK_q);
  ASSERT_EQ(ProcessMessage(), 0);
  uint8_t none[256] = {};
  platform_testing::InjectKeyStates(none);
  uint8_t keys[256];
  GetAllKeyStates(keys);
  EXPECT_EQ(HeldCount(keys), 0);
  platform_testing::ClearInjectedInput();
  GetAllKeyStates(keys);
  EXPECT_EQ(keys[KEY_Q], 1);
}

}  // namespace

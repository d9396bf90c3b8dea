#pragma once
// Shared by the window, input and clock tests: a started kit and synthetic SDL events.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window/kit_internal.h"

namespace windowtest {

// Starts the kit headless for each test and stops it afterwards, with the real clock and no injected
// input.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_testing::SetClock({}, {});
    platform_testing::ClearInjectedInput();
    ASSERT_EQ(InitializeKit(), 0);
  }
  void TearDown() override {
    ShutDownKit();
    SetWindowScale(1.0);
    platform_testing::SetClock({}, {});
    platform_testing::ClearInjectedInput();
  }
};

inline Uint32 WindowId() { return SDL_GetWindowID(windowkit::Window()); }

// A key going down or up; `repeat` marks a key-down as the keyboard's repeat of a held key.
inline void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode symbol, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = WindowId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = symbol;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

inline void PushWindowEvent(Uint8 kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = WindowId();
  e.window.event = kind;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

}  // namespace windowtest

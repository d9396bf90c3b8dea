// Starting and stopping the kit, the message pump and the window settings, all headless.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/input.h"
#include "platform/render/surface.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window/kit_internal.h"
#include "platform/window_test_support.h"

namespace {

using windowtest::KitTest;
using windowtest::PushKey;
using windowtest::PushWindowEvent;

// Before InitializeKit, every query returns its failure or neutral value and every setter and wait
// returns without a window to act on; the two later tests show that the title and scale set here
// are kept for the next start.
TEST(WindowKitLifetime, CallsBeforeInitializeAreHarmless) {
  platform_testing::ClearInjectedInput();
  EXPECT_EQ(ProcessMessage(), -1);
  EXPECT_TRUE(PumpWindowEvents());  // no window asked to close: a wait goes on
  EXPECT_FALSE(IsWindowActive());
  EXPECT_EQ(PresentFrame(), -1);
  EXPECT_EQ(CopyBackBufferToWindow(), -1);
  // keys[5] is set to 7 so that the all-zero check below shows GetAllKeyStates clears the whole
  // buffer even when it returns -1.
  uint8_t keys[256];
  keys[5] = 7;
  EXPECT_EQ(GetAllKeyStates(keys), -1);
  for (uint8_t k : keys) EXPECT_EQ(k, 0);
  EXPECT_EQ(GetPadState(kPadOne), 0u);
  EXPECT_EQ(GetPadState(kKeyboardAndPadOne), 0u);
  int x = -1, y = -1;
  EXPECT_EQ(GetMousePosition(&x, &y), -1);
  EXPECT_EQ(SetMousePosition(10, 10), -1);
  EXPECT_EQ(GetMouseButtons(), 0);
  EXPECT_EQ(GetMouseWheelDelta(), 0);
  SetWindowTitle("\x8B\x4E\x93\xAE\x92\x86");
  SetWindowIcon(101);
  SetWindowScale(1.0);
  ChangeWindowMode(true);
  EnableBackgroundRunning(true);
  EnableHardware3D(true);
  EnableHardwareAcceleration(false);
  EnableDirectDraw(false);
  SetUnusedOption(1);
  SetDeviceRestoreCallback(nullptr);
  ReloadFileImages();
  EXPECT_EQ(SetCursorVisible(true), 0);
  WaitMilliseconds(0);
  WaitForAnyKey();
  // Stopping a kit that never started, twice over, must do nothing, and the pump still reports no
  // window afterwards.
  ShutDownKit();
  ShutDownKit();
  EXPECT_EQ(ProcessMessage(), -1);
}

TEST(WindowKitLifetime, StartsAndStopsRepeatedly) {
  // Three rounds show that a stop leaves nothing behind that would make the next start fail or
  // start half closed.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(InitializeKit(), 0) << "round " << round;
    EXPECT_TRUE(IsHeadless());
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_TRUE(IsWindowActive());
    EXPECT_EQ(PresentFrame(), 0);
    EXPECT_EQ(CopyBackBufferToWindow(), 0);
    ShutDownKit();
    ShutDownKit();  // a second stop does nothing
    EXPECT_EQ(ProcessMessage(), -1);
    EXPECT_FALSE(IsWindowActive());
  }
}

TEST(WindowKitLifetime, FailsWithoutAUsableVideoDriver) {
  // The value is copied into a std::string because a later setenv may overwrite the buffer that
  // getenv returned.
  const char* saved = SDL_getenv("SDL_VIDEODRIVER");
  std::string previous = saved ? saved : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  EXPECT_EQ(InitializeKit(), -1);
  // The driver asked for needs no display: it says for itself why it did not start.
  const std::string why = KitStartFailure();
  // rfind with position 0 only matches at the start, so this checks that the failure text begins
  // with this prefix; whatever SDL adds after it is not compared.
  EXPECT_EQ(why.rfind("could not open the window: the video driver \"no-such-driver\" did not start: ", 0), 0u)
      << why;
  EXPECT_EQ(ProcessMessage(), -1);
  ShutDownKit();
  if (saved) {
    setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
  // With the old driver setting back, a successful start must also clear the failure text from the
  // start that failed.
  ASSERT_EQ(InitializeKit(), 0);
  EXPECT_EQ(KitStartFailure(), "");
  ShutDownKit();
}

TEST_F(KitTest, QuitEventEndsTheMessagePump) {
  EXPECT_EQ(ProcessMessage(), 0);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_EQ(ProcessMessage(), -1);
  EXPECT_EQ(ProcessMessage(), -1);  // stays closed
  // TearDown calls ShutDownKit again after this restart, which is harmless since a second stop
  // does nothing.
  ShutDownKit();
  ASSERT_EQ(InitializeKit(), 0);  // a new start has a live window again
  EXPECT_EQ(ProcessMessage(), 0);
}

// PumpWindowEvents and ProcessMessage share the closed state: once the pump has seen the close,
// the message pump also returns -1.
TEST_F(KitTest, PumpingDuringAWaitTakesTheEventsAndSeesACloseRequest) {
  PushKey(true, SDL_SCANCODE_Z, SDLK_z);
  EXPECT_TRUE(PumpWindowEvents());
  uint8_t keys[256];
  GetAllKeyStates(keys);
  EXPECT_EQ(keys[KEY_Z], 1);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_FALSE(PumpWindowEvents());
  EXPECT_FALSE(PumpWindowEvents());  // stays closed
  EXPECT_EQ(ProcessMessage(), -1);
}

TEST_F(KitTest, WindowCloseEventEndsTheMessagePump) {
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(ProcessMessage(), -1);
}

// The quit event is queued before the wait starts, so a 60-second wait must return at once; the
// 30-second bound leaves room for a slow machine.
TEST_F(KitTest, WaitEndsEarlyWhenTheWindowCloses) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  int64_t before = GetClockMilliseconds();
  WaitMilliseconds(60000);
  EXPECT_LT(GetClockMilliseconds() - before, 30000);
  EXPECT_EQ(ProcessMessage(), -1);
}

// Losing focus clears held keys so that none stays down with no key-up to follow, but a headless
// window still counts as active.
TEST_F(KitTest, LosingFocusReleasesHeldKeysButHeadlessStaysActive) {
  PushKey(true, SDL_SCANCODE_Z, SDLK_z);
  ASSERT_EQ(ProcessMessage(), 0);
  uint8_t keys[256];
  GetAllKeyStates(keys);
  EXPECT_EQ(keys[KEY_Z], 1);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_EQ(ProcessMessage(), 0);
  GetAllKeyStates(keys);
  EXPECT_EQ(keys[KEY_Z], 0);
  EXPECT_TRUE(IsWindowActive());
}

// Only the size is checked: any depth and rate pass at 640x480, and every other size returns -1.
TEST_F(KitTest, ScreenModeAccepts640x480AtAnyDepthAndRate) {
  EXPECT_EQ(SetScreenMode(640, 480, 16, 60), 0);
  EXPECT_EQ(SetScreenMode(640, 480, 32, 0), 0);
  EXPECT_EQ(SetScreenMode(640, 480, 24, 75), 0);
  EXPECT_EQ(SetScreenMode(800, 600, 16, 60), -1);
  EXPECT_EQ(SetScreenMode(320, 240, 16, 60), -1);
}

// The window is the 640x480 frame times the scale, so 2.0 gives 1280x960 and 0.5 gives 320x240;
// the last case is 1.0 so that the size after the ignored scales is 640x480.
TEST_F(KitTest, WindowScaleSetsTheWindowSize) {
  struct Case {
    double scale;
    int w, h;
  };
  for (Case c : {Case{2.0, 1280, 960}, Case{0.5, 320, 240}, Case{1.0, 640, 480}}) {
    SetWindowScale(c.scale);
    int w = 0, h = 0;
    SDL_GetWindowSize(windowkit::Window(), &w, &h);
    EXPECT_EQ(w, c.w) << c.scale;
    EXPECT_EQ(h, c.h) << c.scale;
  }
  // A scale of zero or below leaves the window at its last valid scale.
  SetWindowScale(0.0);  // ignored
  SetWindowScale(-2.0);
  int w = 0, h = 0;
  SDL_GetWindowSize(windowkit::Window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

// Without the KitTest fixture nothing resets the scale, so the test sets it back to 1.0 itself at
// the end.
TEST(WindowKitLifetime, ScaleChosenBeforeStartSizesTheNewWindow) {
  SetWindowScale(2.0);
  ASSERT_EQ(InitializeKit(), 0);
  int w = 0, h = 0;
  SDL_GetWindowSize(windowkit::Window(), &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  ShutDownKit();
  SetWindowScale(1.0);
}

TEST_F(KitTest, TitleArrivesAsShiftJisAndIsShownAsUtf8) {
  SetWindowTitle("\x8B\x4E\x93\xAE\x92\x86\x82\xC5\x82\xB7");
  EXPECT_STREQ(SDL_GetWindowTitle(windowkit::Window()), "起動中です");
  SetWindowTitle("Plain title");
  EXPECT_STREQ(SDL_GetWindowTitle(windowkit::Window()), "Plain title");
}

TEST(WindowKitLifetime, TitleSetBeforeStartIsUsedByTheWindow) {
  SetWindowTitle("\x8B\x4E\x93\xAE\x92\x86");
  ASSERT_EQ(InitializeKit(), 0);
  EXPECT_STREQ(SDL_GetWindowTitle(windowkit::Window()), "起動中");
  ShutDownKit();
}

// Leaving full screen must bring the window back to its windowed size, here 640x480 at scale 1.
TEST_F(KitTest, FullScreenAndBackToAWindow) {
  ChangeWindowMode(false);
  EXPECT_NE(SDL_GetWindowFlags(windowkit::Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  ChangeWindowMode(true);
  EXPECT_EQ(SDL_GetWindowFlags(windowkit::Window()) & SDL_WINDOW_FULLSCREEN, 0u);
  int w = 0, h = 0;
  SDL_GetWindowSize(windowkit::Window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST_F(KitTest, PresentedFrameIsScaledIntoTheWindow) {
  SetWindowScale(2.0);
  render::Surface& back = render::BackBuffer();
  ASSERT_NE(back.pixels, nullptr);
  for (int y = 0; y < back.height; ++y) {
    // pitch counts pixels, not bytes, since it indexes the pixel array directly.
    for (int x = 0; x < back.width; ++x) back.pixels[y * back.pitch + x] = 0xFF000000;
  }
  back.pixels[10 * back.pitch + 20] = 0xFF12AB34;
  ASSERT_EQ(PresentFrame(), 0);
  // The software renderer draws into the window's surface.
  SDL_Surface* surface = SDL_GetWindowSurface(windowkit::Window());
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->w, 1280);
  // Reads BytesPerPixel bytes at (x, y) and turns them into 0xRRGGBB through the surface's own
  // format, so the check holds whatever pixel layout the surface has.
  auto pixel = [surface](int x, int y) {
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    Uint32 raw = 0;
    std::memcpy(&raw, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(raw, surface->format, &r, &g, &b);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
  };
  // At scale 2 the back-buffer pixel (20, 10) covers the 2x2 block starting at (40, 20); (42, 20)
  // comes from the black pixel (21, 10).
  EXPECT_EQ(pixel(40, 20), 0x12AB34u);
  EXPECT_EQ(pixel(41, 21), 0x12AB34u);
  EXPECT_EQ(pixel(42, 20), 0u);
  // The back buffer keeps its pixels after presenting.
  EXPECT_EQ(back.pixels[10 * back.pitch + 20], 0xFF12AB34u);
  back.pixels[10 * back.pitch + 20] = 0xFF000000;
}

TEST_F(KitTest, HardwareSwitchesAndRestoreCallbackChangeNothing) {
  // The counter is static so that a lambda with no captures can still reach it and still convert
  // to a plain function pointer.
  static int restored = 0;
  SetDeviceRestoreCallback([] { ++restored; });
  EnableHardware3D(false);
  EnableHardwareAcceleration(false);
  EnableDirectDraw(false);
  SetUnusedOption(1);
  ReloadFileImages();
  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(restored, 0);  // a software frame buffer is never lost
  // The callback is cleared so that it is not kept for later tests.
  SetDeviceRestoreCallback(nullptr);
}

TEST_F(KitTest, WithoutBackgroundRunningAHeadlessRunStillGoesOn) {
  EnableBackgroundRunning(false);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(ProcessMessage(), 0);
  // The fixture does not reset this switch, so the test puts it back for the tests after it.
  EnableBackgroundRunning(true);
}

// With the fake clock installed, a wait that moved time forward would change clock.now; it must
// still read 0, and SetClock({}, {}) restores the real clock.
TEST_F(KitTest, WaitForAnyKeyReturnsAtOnceHeadless) {
  platform_testing::FakeClock clock;
  clock.Install();
  WaitForAnyKey();
  EXPECT_EQ(clock.now, 0);
  platform_testing::SetClock({}, {});
}

}  // namespace

// The millisecond clock, waiting with the window kept responsive, and the replaceable clock of the
// tests.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/input.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window/kit_internal.h"

namespace {

std::function<int64_t()> fakeNow;
std::function<void(int)> fakeSleep;

// Counted from the first use, so that the value stays small enough for the 32-bit time stamps the game
// keeps.
int64_t RealClock() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void SleepReal(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool AnyInputDown() {
  uint8_t keys[256];
  GetAllKeyStates(keys);
  for (uint8_t k : keys) {
    if (k) return true;
  }
  return GetPadState(kPadOne) != 0 || GetMouseButtons() != 0;
}

}  // namespace

int64_t GetClockMilliseconds(int) {
  if (fakeNow) return fakeNow();
  return RealClock();
}

void WaitMilliseconds(int milliseconds) {
  if (fakeSleep) {
    windowkit::PumpEvents();
    fakeSleep(std::max(milliseconds, 0));
    return;
  }
  // Sleep in short slices and pump the window's events between them; a closed window ends the wait.
  const int64_t deadline = RealClock() + std::max(milliseconds, 0);
  for (;;) {
    windowkit::PumpEvents();
    if (windowkit::IsClosed()) return;
    int64_t remaining = deadline - RealClock();
    if (remaining <= 0) return;
    SleepReal(std::min<int64_t>(remaining, windowkit::IsRunning() ? 4 : remaining));
  }
}

void WaitForAnyKey() {
  // Nothing to wait for without a screen: headless runs go straight on.
  if (!windowkit::IsRunning() || windowkit::IsHeadlessDriver()) return;
  // First until everything is let go, then until something is pressed.
  bool released = false;
  for (;;) {
    windowkit::PumpEvents();
    if (windowkit::IsClosed()) return;
    bool down = AnyInputDown();
    if (!released) {
      released = !down;
    } else if (down) {
      return;
    }
    SleepReal(10);
  }
}

namespace platform_testing {

void SetClock(std::function<int64_t()> now, std::function<void(int)> sleep) {
  fakeNow = std::move(now);
  fakeSleep = std::move(sleep);
}

void FakeClock::Install() {
  SetClock([this] { return now; }, [this](int ms) { now += ms; });
}

}  // namespace platform_testing

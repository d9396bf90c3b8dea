// The millisecond clock, waiting with the window kept responsive, and the replaceable clock of the
// tests.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/idle_time.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window/kit_internal.h"

namespace {

std::function<int64_t()> fakeNow;
std::function<void(int)> fakeSleep;
std::function<void()> anyKeyWaitHook;

using SteadyClock = std::chrono::steady_clock;

// Counted from the first use, so that the value stays small enough for the 32-bit time stamps the game
// keeps.
SteadyClock::time_point ClockOrigin() {
  static const SteadyClock::time_point start = SteadyClock::now();
  return start;
}

int64_t RealClockMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - ClockOrigin()).count();
}

int64_t RealClock() { return RealClockMicroseconds() / 1000; }

void SleepReal(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits with the window's events kept flowing: asleep, in slices short enough for the window to stay
// responsive, the last one ending at the deadline. A sleeping thread is woken by its timer on time even
// when every core is busy, where one that spun with yields would wait behind the busy processes for its
// turn.
constexpr int64_t kSleepSliceMicroseconds = 4000;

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
  // The frame loop waits here: work beside it takes its steps while it really sleeps (not on the test
  // clock, whose sleeps take no time).
  NoteFramePacing();
  if (fakeSleep) {
    windowkit::PumpEvents();
    fakeSleep(std::max(milliseconds, 0));
    return;
  }
  // The wait ends when the millisecond clock reaches the deadline; a closed window ends it early.
  const int64_t deadline = (RealClock() + std::max(milliseconds, 0)) * 1000;
  const bool running = windowkit::IsRunning();
  bool asleep = false;
  for (;;) {
    windowkit::PumpEvents();
    if (windowkit::IsClosed()) break;
    const int64_t remaining = deadline - RealClockMicroseconds();
    if (remaining <= 0) break;
    const int64_t nap = running ? std::min(remaining, kSleepSliceMicroseconds) : remaining;
    if (!asleep) BeginFrameSleep();
    asleep = true;
    std::this_thread::sleep_for(std::chrono::microseconds(nap));
  }
  if (asleep) EndFrameSleep();
}

void WaitForAnyKey() {
  if (!windowkit::IsRunning()) return;
  // Nothing to wait for without a screen: headless runs go straight on, with what a test's hook pressed.
  if (windowkit::IsHeadlessDriver()) {
    if (anyKeyWaitHook) {
      anyKeyWaitHook();
      windowkit::PumpEvents();
    }
    return;
  }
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

namespace windowkit {

void Pause(int milliseconds) {
  if (fakeSleep) {
    fakeSleep(std::max(milliseconds, 0));
  } else {
    SleepReal(milliseconds);
  }
}

}  // namespace windowkit

namespace platform_testing {

void SetClock(std::function<int64_t()> now, std::function<void(int)> sleep) {
  fakeNow = std::move(now);
  fakeSleep = std::move(sleep);
}

void SetAnyKeyWaitHook(std::function<void()> hook) { anyKeyWaitHook = std::move(hook); }

void FakeClock::Install() {
  SetClock([this] { return now; }, [this](int ms) { now += ms; });
}

}  // namespace platform_testing

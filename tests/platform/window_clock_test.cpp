// The millisecond clock, waiting and the replaceable clock.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/input.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window_test_support.h"

namespace {

using windowtest::KitTest;

// Empty functions put the real clock back. A thousand reads in a row must each be no smaller than
// the one before, and the first must not be negative.
TEST(WindowClock, RealClockNeverGoesBack) {
  platform_testing::SetClock({}, {});
  int64_t last = GetClockMilliseconds(0);
  EXPECT_GE(last, 0);
  for (int i = 0; i < 1000; ++i) {
    int64_t now = GetClockMilliseconds();
    EXPECT_GE(now, last);
    last = now;
  }
}

// The fake clock starts at 1000 and holds still between reads. Advance(17) gives 1017, and
// WaitMilliseconds(12) moves it on to 1029 through the fake sleep. Waits of 0 and -5 leave it
// there.
TEST(WindowClock, FakeClockAdvancesOnlyWhenToldOrSleptOn) {
  platform_testing::FakeClock clock;
  clock.now = 1000;
  clock.Install();
  EXPECT_EQ(GetClockMilliseconds(0), 1000);
  EXPECT_EQ(GetClockMilliseconds(0), 1000);
  clock.Advance(17);
  EXPECT_EQ(GetClockMilliseconds(0), 1017);
  WaitMilliseconds(12);
  EXPECT_EQ(GetClockMilliseconds(0), 1029);
  WaitMilliseconds(0);
  WaitMilliseconds(-5);  // a negative wait is no wait
  EXPECT_EQ(clock.now, 1029);
  platform_testing::SetClock({}, {});
}

// Each wait hands its milliseconds unchanged to the replacement sleep. The clock reads whatever
// the replacement function returns, here 50.
TEST(WindowClock, ReplacementSleepIsCalledWithTheWait) {
  std::vector<int> sleeps;
  int64_t now = 50;
  platform_testing::SetClock([&now] { return now; }, [&sleeps](int ms) { sleeps.push_back(ms); });
  WaitMilliseconds(12);
  WaitMilliseconds(33);
  EXPECT_EQ(sleeps, (std::vector<int>{12, 33}));
  EXPECT_EQ(GetClockMilliseconds(), 50);
  platform_testing::SetClock({}, {});
}

// Only the wait runs after the key-down, so a held Space shows that waiting drains the window's
// events. The fake clock ends at exactly the 16 waited.
TEST_F(KitTest, WaitingKeepsTakingTheWindowsEvents) {
  platform_testing::FakeClock clock;
  clock.Install();
  windowtest::PushKey(true, SDL_SCANCODE_SPACE, SDLK_SPACE);
  WaitMilliseconds(16);  // no ProcessMessage in between
  uint8_t keys[256];
  GetAllKeyStates(keys);
  EXPECT_EQ(keys[KEY_SPACE], 1);
  EXPECT_EQ(clock.now, 16);
  platform_testing::SetClock({}, {});
}

// The same holds with the real sleep, even for a wait of 1 millisecond.
TEST_F(KitTest, RealWaitPumpsEventsToo) {
  windowtest::PushKey(true, SDL_SCANCODE_X, SDLK_x);
  WaitMilliseconds(1);
  uint8_t keys[256];
  GetAllKeyStates(keys);
  EXPECT_EQ(keys[KEY_X], 1);
}

}  // namespace

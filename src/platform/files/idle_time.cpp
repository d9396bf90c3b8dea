// The time the frame loop leaves, for work beside it: the loop's waits mark when it sleeps, and background
// work waits for those stretches.
#include "platform/idle_time.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {

using SteadyClock = std::chrono::steady_clock;
using Nanoseconds = std::chrono::nanoseconds;

// How long a loop that paces but does not sleep holds background work back.
constexpr Nanoseconds kHoldLimit = std::chrono::seconds(1);
// A loop that has not waited for this long is not pacing frames (none runs, or a frame takes this long).
constexpr Nanoseconds kPacingGone = std::chrono::milliseconds(250);

struct IdleState {
  // Times on the steady clock in nanoseconds; INT64_MIN for never.
  std::atomic<int64_t> lastPacing{INT64_MIN};
  std::atomic<int64_t> lastSleepEnd{INT64_MIN};
  std::atomic<bool> sleeping{false};
  std::atomic<int> waiters{0};
  std::atomic<int64_t> holdLimit{kHoldLimit.count()};
  std::atomic<int64_t> pacingGone{kPacingGone.count()};
  std::mutex lock;  // for the waiters only
  std::condition_variable changed;
};

IdleState& Idle() {
  static IdleState* state = new IdleState;  // never destroyed: background threads may outlive statics
  return *state;
}

int64_t Now() { return std::chrono::duration_cast<Nanoseconds>(SteadyClock::now().time_since_epoch()).count(); }

// A waiter counts itself, under the lock, before it reads what it waits for; so a change made before
// this call is either seen by the waiter or counted here.
void WakeWaiters(IdleState& idle) {
  if (idle.waiters.load() == 0) return;
  { std::lock_guard<std::mutex> hold(idle.lock); }
  idle.changed.notify_all();
}

// When the loop stops holding work that began at `workBegan` (nanoseconds), or 0 when it does not hold it
// now.
int64_t HeldUntil(const IdleState& idle, int64_t workBegan) {
  if (idle.sleeping.load()) return 0;
  const int64_t now = Now();
  const int64_t pacing = idle.lastPacing.load();
  const int64_t pacingGone = idle.pacingGone.load();
  if (pacing == INT64_MIN || now - pacing >= pacingGone) return 0;
  const int64_t until = std::max(idle.lastSleepEnd.load(), workBegan) + idle.holdLimit.load();
  if (now >= until) return 0;
  return std::min(until, pacing + pacingGone);
}

}  // namespace

void NoteFramePacing() { Idle().lastPacing = Now(); }

void BeginFrameSleep() {
  IdleState& idle = Idle();
  idle.lastPacing = Now();
  idle.sleeping = true;
  WakeWaiters(idle);
}

void EndFrameSleep() {
  IdleState& idle = Idle();
  const int64_t now = Now();
  idle.lastSleepEnd = now;
  idle.lastPacing = now;
  idle.sleeping = false;
}

void AwaitFrameIdle(std::chrono::steady_clock::time_point workBegan, const std::atomic<bool>& stop) {
  IdleState& idle = Idle();
  const int64_t began = std::chrono::duration_cast<Nanoseconds>(workBegan.time_since_epoch()).count();
  if (HeldUntil(idle, began) == 0) return;
  std::unique_lock<std::mutex> hold(idle.lock);
  ++idle.waiters;
  for (int64_t until; !stop.load() && (until = HeldUntil(idle, began)) != 0;) {
    idle.changed.wait_until(hold, SteadyClock::time_point(Nanoseconds(until)));
  }
  --idle.waiters;
}

void WakeFrameIdleWaiters() { WakeWaiters(Idle()); }

namespace platform_testing {

void SetFrameIdleHoldLimit(std::chrono::milliseconds limit) {
  Idle().holdLimit = limit.count() > 0 ? std::chrono::duration_cast<Nanoseconds>(limit).count() : kHoldLimit.count();
}

void SetFramePacingGone(std::chrono::milliseconds limit) {
  Idle().pacingGone =
      limit.count() > 0 ? std::chrono::duration_cast<Nanoseconds>(limit).count() : kPacingGone.count();
}

}  // namespace platform_testing

// Work beside the frame loop waits for the loop to sleep; a loop that never sleeps cannot hold it for good.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/idle_time.h"
#include "support/frame_loop_thread.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FrameLoopThread;

// A step of background work that began at `began`: AwaitFrameIdle on a thread of its own, stopped at
// the latest when the step is dropped (so that a failing test ends).
class Work {
 public:
  explicit Work(std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now())
      : result_(std::async(std::launch::async, [this, began] { AwaitFrameIdle(began, stop_); })) {}
  ~Work() { Stop(); }
  void Stop() {
    stop_ = true;
    WakeFrameIdleWaiters();
  }
  bool GoesOnWithin(std::chrono::milliseconds within) { return result_.wait_for(within) == std::future_status::ready; }

 private:
  std::atomic<bool> stop_{false};
  std::future<void> result_;
};

class FrameIdle : public ::testing::Test {
 protected:
  void TearDown() override {
    platform_testing::SetFrameIdleHoldLimit(0ms);
    platform_testing::SetFramePacingGone(0ms);
  }
};

TEST_F(FrameIdle, WithoutAFrameLoopWorkGoesOnAtOnce) {
  // No loop has paced frames for a while (the last one may have run in another test).
  std::this_thread::sleep_for(300ms);
  Work work;
  EXPECT_TRUE(work.GoesOnWithin(10s));
}

TEST_F(FrameIdle, WorkWaitsWhileTheLoopRunsFramesUntilItSleepsOrTheWorkIsStopped) {
  platform_testing::SetFrameIdleHoldLimit(std::chrono::hours(1));
  // The loop holds the work however long a busy machine leaves its thread unscheduled.
  platform_testing::SetFramePacingGone(std::chrono::hours(1));
  FrameLoopThread loop;
  loop.AwaitFirstFrame();
  Work work, stopped;
  EXPECT_FALSE(work.GoesOnWithin(100ms));
  EXPECT_FALSE(stopped.GoesOnWithin(0ms));
  stopped.Stop();
  EXPECT_TRUE(stopped.GoesOnWithin(10s));
  EXPECT_FALSE(work.GoesOnWithin(0ms));
  loop.SetSleeping(true);
  EXPECT_TRUE(work.GoesOnWithin(10s));
  // While the loop sleeps between its frames, work does not wait at all.
  Work more;
  EXPECT_TRUE(more.GoesOnWithin(10s));
}

TEST_F(FrameIdle, ALoopThatNeverSleepsHoldsWorkOnlyForTheHoldLimit) {
  platform_testing::SetFrameIdleHoldLimit(50ms);
  FrameLoopThread loop;
  std::this_thread::sleep_for(10ms);
  const auto began = std::chrono::steady_clock::now();
  Work work(began);
  EXPECT_TRUE(work.GoesOnWithin(10s));
  // Once the loop has gone the limit without sleeping, the later steps of that work no longer wait.
  Work more(began);
  EXPECT_TRUE(more.GoesOnWithin(10s));
}

}  // namespace

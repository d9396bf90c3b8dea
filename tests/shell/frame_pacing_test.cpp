// The paced frame loop on a replaced clock: which frames may draw and how long each drawn frame waits.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "core/globals.h"
#include "core/input_state.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "save/replay_log.h"
#include "shell/scene_object.h"

namespace {

// A clock that moves only when a frame "takes" time or the loop waits; waits are recorded.
class ScriptedClock {
 public:
  explicit ScriptedClock(int64_t start) : now_(start) {
    platform_testing::SetClock([this] { return now_; }, [this](int ms) {
      waits_.push_back(ms);
      now_ += ms;
    });
  }
  ~ScriptedClock() { platform_testing::SetClock({}, {}); }
  void Advance(int64_t ms) { now_ += ms; }
  std::vector<int> TakeWaits() {
    std::vector<int> out;
    out.swap(waits_);
    return out;
  }

 private:
  int64_t now_;
  std::vector<int> waits_;
};

struct FrameResult {
  bool drew;  // the frame was allowed to draw
  int wait;   // the wait after it, -1 for none
};

class FramePacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TicksPerFrame = 1;
    ReplayPlaying = 0;
    ReplayEndRequest = 0;
    Input = InputState{};
    scene.Init();
  }
  void TearDown() override {
    scene.Destroy();
    TicksPerFrame = 1;
    ReplayPlaying = 0;
    ReplayEndRequest = 0;
    Input = InputState{};
  }

  // Enters the loop at `start` ms and runs frames of the given durations.
  std::vector<FrameResult> Run(const std::vector<int>& durations, int64_t start = 1000) {
    ScriptedClock clock(start);
    SceneObject::PacingLocals locals;
    scene.BeginPacing(locals);
    std::vector<FrameResult> results;
    for (int ms : durations) {
      const bool drew = scene.drawFlag == 1;
      clock.Advance(ms);
      scene.PaceFrame(locals);
      std::vector<int> waits = clock.TakeWaits();
      EXPECT_LE(waits.size(), 1u);
      results.push_back({drew, waits.empty() ? -1 : waits[0]});
    }
    lateSum = locals.lateSum;
    return results;
  }

  SceneObject scene;
  int32_t lateSum = 0;
};

TEST_F(FramePacingTest, TargetsFollowTicksPerFrame) {
  struct Case {
    int ticks;
    int32_t target;
    int32_t budget;
  };
  for (Case c : {Case{1, 17, 50}, Case{2, 33, 100}}) {
    TicksPerFrame = c.ticks;
    ScriptedClock clock(0);
    SceneObject::PacingLocals locals;
    scene.BeginPacing(locals);
    EXPECT_EQ(scene.normalTarget, c.target);
    EXPECT_EQ(scene.frameTarget, c.target);
    EXPECT_EQ(scene.threeFrameBudget, c.budget);
    EXPECT_EQ(scene.recentDurations, (std::array<int32_t, 3>{c.target, c.target, c.target}));
  }
}

TEST_F(FramePacingTest, FiveMillisecondFramesAt60WaitSoThreeFramesTake50) {
  auto results = Run({5, 5, 5, 5, 5, 5});
  const int expectedWaits[] = {11, 12, 12, 11, 12, 12};
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_TRUE(results[i].drew) << i;
    EXPECT_EQ(results[i].wait, expectedWaits[i]) << i;
  }
  // Every three frames, waits included, take 50 ms.
  EXPECT_EQ(scene.recentDurations[0] + scene.recentDurations[1] + scene.recentDurations[2], 50);
}

TEST_F(FramePacingTest, FiveMillisecondFramesAt30WaitSoThreeFramesTake100) {
  TicksPerFrame = 2;
  auto results = Run({5, 5, 5, 5});
  // Starting from 33, 33, 33: 100 - (5 + 33 + 33) = 29, then 100 - (5 + 34 + 33) = 28, ...
  const int expectedWaits[] = {29, 28, 28, 29};
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_TRUE(results[i].drew) << i;
    EXPECT_EQ(results[i].wait, expectedWaits[i]) << i;
  }
  EXPECT_EQ(scene.recentDurations[0] + scene.recentDurations[1] + scene.recentDurations[2], 100);
}

TEST_F(FramePacingTest, ThirtyMillisecondFramesAt60SkipEightThenDraw) {
  auto results = Run(std::vector<int>(12, 30));
  // The first frame draws and runs late; the next eight are updated without drawing and without waits;
  // then drawing starts again, and runs late again.
  EXPECT_TRUE(results[0].drew);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_FALSE(results[i].drew) << i;
    EXPECT_EQ(results[i].wait, -1) << i;
  }
  EXPECT_TRUE(results[9].drew);
  EXPECT_FALSE(results[10].drew);
  EXPECT_FALSE(results[11].drew);
  for (const FrameResult& r : results) EXPECT_EQ(r.wait, -1);
}

TEST_F(FramePacingTest, ThirtyMillisecondFramesAt30AreOnTime) {
  TicksPerFrame = 2;
  auto results = Run({30, 30, 30, 30});
  // 30 ms is inside the 33-ms target; three frames of 30 leave 10 of the 100-ms budget.
  // Each wait is counted into its frame's duration: 100 - (30 + 33 + 33) = 4, then 3, 3, 4.
  const int expectedWaits[] = {4, 3, 3, 4};
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_TRUE(results[i].drew) << i;
    EXPECT_EQ(results[i].wait, expectedWaits[i]) << i;
  }
}

TEST_F(FramePacingTest, OneLateFrameAt60IsPaidBackByAnUndrawnFrame) {
  auto results = Run({40, 5, 5, 5});
  // 40 ms: over = 23, late, no wait; the next frame is not drawn.
  EXPECT_TRUE(results[0].drew);
  EXPECT_EQ(results[0].wait, -1);
  // The undrawn 5-ms frame: over = -12, lateSum = -12: on time, drawing resumes without a wait.
  EXPECT_FALSE(results[1].drew);
  EXPECT_EQ(results[1].wait, -1);
  // Drawn again: 50 - (5 + 5 + 40) = 0, then 50 - (5 + 5 + 5) = 35.
  EXPECT_TRUE(results[2].drew);
  EXPECT_EQ(results[2].wait, 0);
  EXPECT_TRUE(results[3].drew);
  EXPECT_EQ(results[3].wait, 35);
  EXPECT_EQ(lateSum, -12);
}

TEST_F(FramePacingTest, OneLateFrameAt30) {
  TicksPerFrame = 2;
  auto results = Run({40, 5, 5, 5});
  // 40 ms against a 33-ms target: over = 7, late; the undrawn 5-ms frame pays back to -28.
  EXPECT_TRUE(results[0].drew);
  EXPECT_EQ(results[0].wait, -1);
  EXPECT_FALSE(results[1].drew);
  EXPECT_EQ(results[1].wait, -1);
  EXPECT_TRUE(results[2].drew);
  EXPECT_EQ(results[2].wait, 100 - (5 + 5 + 40));
  // That wait made the frame 55 ms long: 100 - (5 + 55 + 5).
  EXPECT_TRUE(results[3].drew);
  EXPECT_EQ(results[3].wait, 35);
  EXPECT_EQ(lateSum, -28);
}

TEST_F(FramePacingTest, OversleptWaitsDoNotCostFrames) {
  // Every wait oversleeps by 1 to 3 ms (a busy machine); frames take 5 ms of work. Each oversleep is paid
  // back by the next wait, so 600 frames still take 10 s, every frame draws, and the clock never drifts
  // more than one oversleep from the ideal schedule. Also at 30 frames per second, and across the wrap.
  struct Case {
    int ticks;
    int64_t start;
    int64_t budget;  // ms per three frames
  };
  for (Case c : {Case{1, 1000, 50}, Case{2, 1000, 100}, Case{1, int64_t{UINT32_MAX} - 5000, 50}}) {
    TicksPerFrame = c.ticks;
    scene.drawFlag = 1;
    int64_t now = c.start;
    int oversleepIndex = 0;
    platform_testing::SetClock([&now] { return now; }, [&now, &oversleepIndex](int ms) {
      now += ms + 1 + (oversleepIndex++ * 7) % 3;  // 1, 2, 3, 2, 3, 1, ...
    });
    SceneObject::PacingLocals locals;
    scene.BeginPacing(locals);
    int drawn = 0;
    for (int frame = 1; frame <= 600; ++frame) {
      drawn += scene.drawFlag == 1;
      now += 5;
      scene.PaceFrame(locals);
      const int64_t ideal = frame / 3 * c.budget;
      ASSERT_LE(now - c.start, ideal + c.budget + 3) << c.ticks << " frame " << frame;
    }
    platform_testing::SetClock({}, {});
    EXPECT_EQ(drawn, 600) << c.ticks;
    EXPECT_LE(now - c.start, 200 * c.budget + 3) << c.ticks;
    EXPECT_GE(now - c.start, 200 * c.budget) << c.ticks;
    EXPECT_LE(lateSum, 0);
  }
}

TEST_F(FramePacingTest, ALongStallInAWaitIsPaidBackWithoutSkippingADraw) {
  // A wait that ends 40 ms late: the frame after it is not late (its own work took 5 ms) and draws; the
  // stall counts in the three-frame budget, so the next two frames do not wait, and then the rhythm of
  // three frames in 50 ms resumes.
  int64_t now = 1000;
  bool stall = false;
  std::vector<int> waits;
  platform_testing::SetClock([&now] { return now; }, [&](int ms) {
    waits.push_back(ms);
    now += ms + (stall ? 40 : 0);
  });
  SceneObject::PacingLocals locals;
  scene.BeginPacing(locals);
  std::vector<bool> drew;
  for (int frame = 0; frame < 7; ++frame) {
    stall = frame == 2;
    drew.push_back(scene.drawFlag == 1);
    now += 5;
    scene.PaceFrame(locals);
  }
  platform_testing::SetClock({}, {});
  EXPECT_EQ(drew, std::vector<bool>(7, true));
  // 11, 12, 12 (stalled), then 50 - (45 + 17 + 16) < 0, 50 - (5 + 45 + 17) < 0, 50 - (5 + 5 + 45) < 0,
  // then 50 - (5 + 5 + 5).
  EXPECT_EQ(waits, (std::vector<int>{11, 12, 12, 0, 0, 0, 35}));
  EXPECT_LE(lateSum, 0);
}

TEST_F(FramePacingTest, ClockWrapIsMeasuredByDifferences) {
  // Entering the loop just before the 32-bit clock wraps gives the same pacing as anywhere else.
  const int64_t nearWrap = int64_t{UINT32_MAX} - 7;
  auto wrapped = Run({5, 5, 5, 40, 5}, nearWrap);
  scene.Destroy();
  scene.Init();
  auto plain = Run({5, 5, 5, 40, 5}, 1000);
  ASSERT_EQ(wrapped.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(wrapped[i].drew, plain[i].drew) << i;
    EXPECT_EQ(wrapped[i].wait, plain[i].wait) << i;
  }
  // The same across the signed 32-bit limit.
  scene.Destroy();
  scene.Init();
  auto signedWrap = Run({5, 5, 5, 40, 5}, int64_t{INT32_MAX} - 3);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(signedWrap[i].wait, plain[i].wait) << i;
}

TEST_F(FramePacingTest, ReplayFastForwardTargets) {
  struct Case {
    int replay, confirm, sub, ticks;
    int32_t target;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 17}, {0, 1, 1, 1, 17},  // not in a replay: the keys do nothing
      {1, 0, 0, 1, 17}, {1, 0, 1, 1, 17},  // the sub key alone does nothing
      {1, 1, 0, 1, 5},  {1, 1, 1, 1, 1},   // confirm: 5 ms; confirm and sub: 1 ms
      {1, 1, 0, 2, 5},  {1, 0, 0, 2, 33},
  };
  for (const Case& c : cases) {
    TicksPerFrame = c.ticks;
    ReplayPlaying = c.replay;
    Input.liveConfirmHeld = static_cast<uint8_t>(c.confirm);
    Input.liveSubHeld = static_cast<uint8_t>(c.sub);
    Run({0});
    EXPECT_EQ(scene.frameTarget, c.target) << c.replay << c.confirm << c.sub << c.ticks;
  }
}

TEST_F(FramePacingTest, ReplayFastForwardSkipsDrawingAndWaits) {
  ReplayPlaying = 1;
  Input.liveConfirmHeld = 1;
  Input.liveSubHeld = 1;
  // 3-ms frames overrun the 1-ms target: eight undrawn frames without waits, then one drawn frame.
  auto results = Run(std::vector<int>(10, 3));
  EXPECT_TRUE(results[0].drew);
  for (int i = 1; i <= 8; ++i) EXPECT_FALSE(results[i].drew) << i;
  EXPECT_TRUE(results[9].drew);
  for (const FrameResult& r : results) EXPECT_EQ(r.wait, -1);
  // With confirm alone (5 ms) the same frames are on time and paced as usual.
  Input.liveSubHeld = 0;
  scene.drawFlag = 1;
  auto paced = Run({3, 3, 3});
  for (const FrameResult& r : paced) EXPECT_TRUE(r.drew);
  EXPECT_EQ(paced[0].wait, 50 - (3 + 17 + 17));
}

TEST_F(FramePacingTest, CancelInAReplayRequestsItsEnd) {
  Input.liveCancelHeld = 1;
  Run({5});
  EXPECT_EQ(ReplayEndRequest, 0);  // not in a replay
  ReplayPlaying = 1;
  Run({5});
  EXPECT_EQ(ReplayEndRequest, 1);
}

TEST_F(FramePacingTest, RequestedReplayEndLeavesTheLoopForTheTitle) {
  ASSERT_EQ(InitializeKit(), 0);
  ScriptedClock clock(0);
  GameState.RunState = 1;
  ReplayPlaying = 1;
  ReplayEndRequest = 1;
  EXPECT_EQ(scene.RunFrameLoop(), 0);
  EXPECT_EQ(GameState.RunState, 0);
  EXPECT_EQ(ReplayPlaying, 0);
  EXPECT_EQ(ReplayEndRequest, 0);
  EXPECT_TRUE(clock.TakeWaits().empty());  // no frame ran
  ShutDownKit();
  GameState.RunState = 0;
}

TEST_F(FramePacingTest, DispatchSelectsTheHandlerByRunState) {
  // Run state 0 is idle and run states outside the table do nothing: the pacing values stay as marked.
  // Run state 1 enters the frame loop, whose first act is to set up the pacing (from TicksPerFrame 2)
  // before the message pump reports no window and it returns.
  TicksPerFrame = 2;
  for (int state : {0, -1, 2, 1}) {
    scene.normalTarget = 999;
    scene.recentDurations = {7, 8, 9};
    GameState.RunState = state;
    scene.DispatchFrame();
    EXPECT_EQ(GameState.RunState, state);
    const bool ranTheLoop = state == 1;
    EXPECT_EQ(scene.normalTarget, ranTheLoop ? 33 : 999) << state;
    EXPECT_EQ(scene.recentDurations, ranTheLoop ? (std::array<int32_t, 3>{33, 33, 33})
                                                : (std::array<int32_t, 3>{7, 8, 9}))
        << state;
  }
  EXPECT_EQ(scene.RunFrameLoop(), -1);
  GameState.RunState = 0;
}

}  // namespace

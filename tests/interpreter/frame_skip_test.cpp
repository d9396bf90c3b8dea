// Frame-skip levels and the frame-rate meter with its play-time count.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/globals.h"
#include "interpreter/frame_skip.h"
#include "interpreter/system_state.h"

namespace {

class FrameSkipTest : public ::testing::Test {
 protected:
  void TearDown() override {
    MainInterpreter = SystemState();
    FrameSkipSetting = 0;
  }
};

TEST_F(FrameSkipTest, LevelsAndTheirDrawRates) {
  struct Case {
    int level, stored;
    float rate;
  };
  const Case cases[] = {{0, 0, 1.0f},  {1, 1, 0.834f}, {2, 2, 0.67f},      {3, 3, 0.5f},
                        {4, 4, 0.34f}, {5, 5, 0.25f},  {-3, 0, 1.0f},      {6, 5, 0.25f},
                        {INT32_MIN, 0, 1.0f},          {INT32_MAX, 5, 0.25f}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetFrameSkipLevel(c.level), c.stored) << c.level;
    EXPECT_EQ(MainInterpreter.frameSkipLevel, c.stored) << c.level;
    EXPECT_EQ(FrameSkipSetting, c.stored) << c.level;
    EXPECT_FLOAT_EQ(MainInterpreter.drawRate, c.rate) << c.level;
  }
}

TEST_F(FrameSkipTest, FrameRateOverHalfSeconds) {
  FrameRateMeter meter;
  SystemState state;
  // 60 frames per second: frames 17 ms apart; the rate is counted over each 500 ms and doubled.
  int64_t now = 1000;
  for (int i = 0; i < 30; ++i, now += 17) EXPECT_EQ(meter.Measure(1, state, now), 0) << i;
  EXPECT_EQ(now, 1510);
  EXPECT_EQ(meter.Measure(1, state, now), 62);  // 31 frames counted by 1510
  EXPECT_EQ(state.framesPerSecond, 62);
  // Reading does not count.
  EXPECT_EQ(meter.Measure(0, state, now + 600), 62);
  EXPECT_EQ(meter.Measure(1, state, now + 500), 2);  // one frame since the last half-second point
}

TEST_F(FrameSkipTest, PlayTimeAddsOneSecondPerCallAfterAPause) {
  FrameRateMeter meter;
  SystemState state;
  meter.Measure(1, state, 0);
  meter.Measure(1, state, 999);
  EXPECT_EQ(state.playSeconds, 0);
  EXPECT_EQ(state.millisecondsInSecond, 999);
  meter.Measure(1, state, 1000);
  EXPECT_EQ(state.playSeconds, 1);
  EXPECT_EQ(state.millisecondsInSecond, 0);
  // A pause of 2.5 s: the missed seconds come one per frame.
  meter.Measure(1, state, 3500);
  EXPECT_EQ(state.playSeconds, 2);
  EXPECT_EQ(state.millisecondsInSecond, 1500);
  meter.Measure(1, state, 3510);
  EXPECT_EQ(state.playSeconds, 3);
  EXPECT_EQ(state.millisecondsInSecond, 510);
  meter.Measure(1, state, 3520);
  EXPECT_EQ(state.playSeconds, 3);
  EXPECT_EQ(state.millisecondsInSecond, 520);
  // Reading leaves the play time alone.
  meter.Measure(0, state, 9000);
  EXPECT_EQ(state.playSeconds, 3);
  // A play time written by the game at the top of the range wraps without fault.
  state.playSeconds = INT32_MAX;
  meter.Measure(1, state, 4600);
  EXPECT_EQ(state.playSeconds, INT32_MIN);
}

}  // namespace

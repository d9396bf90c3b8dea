#pragma once
// Frame-skip levels with their draw rates, and the frame-rate meter that also counts the play time.
#include <array>
#include <cstdint>

struct SystemState;

// Frames drawn per game frame at levels 0-5.
inline constexpr std::array<float, 6> kFrameSkipRates = {1.0f, 0.834f, 0.67f, 0.5f, 0.34f, 0.25f};

// Clamps the level to 0-5, sets the draw rate and the level of MainInterpreter and FrameSkipSetting (the
// Game.ini value written at shutdown) to it, and returns it.
int SetFrameSkipLevel(int level);

// Counts frames and play time. Measure(1, ...) counts a frame: every 500 ms the frame rate becomes twice
// the frames counted; whenever 1000 ms have passed since the last whole second, that point advances by
// exactly 1000 ms and the play time by one second (after a pause the missed seconds come one per call).
// Measure(0, ...) only reads. Both return the measured rate.
class FrameRateMeter {
 public:
  int Measure(int count, SystemState& target, int64_t now);

 private:
  bool started_ = false;
  int32_t frames_ = 0;
  int64_t halfSecondPoint_ = 0;
  int64_t wholeSecondPoint_ = 0;
};

// The meter of the frame loop, on the kit's clock and MainInterpreter.
int MeasureFrameRate(int count);

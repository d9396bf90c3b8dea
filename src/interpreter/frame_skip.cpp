/*
 * Applies a frame-skip level to MainInterpreter and the saved setting, and drives the frame-rate
 * meter. MeasureFrameRate feeds one static meter with the platform clock in milliseconds: its
 * first call fixes both measuring points, and each later counted frame updates the rate, the play
 * seconds and the milliseconds into the current second.
 */
#include "interpreter/frame_skip.h"

#include <algorithm>
#include <cstdint>

#include "common/checked_math.h"
#include "core/globals.h"
#include "interpreter/system_state.h"
#include "platform/window.h"

int SetFrameSkipLevel(int level) {
  level = std::clamp(level, 0, 5);
  MainInterpreter.drawRate = kFrameSkipRates[static_cast<size_t>(level)];
  MainInterpreter.frameSkipLevel = level;
  FrameSkipSetting = level;
  return level;
}

int FrameRateMeter::Measure(int count, SystemState& target, int64_t now) {
  if (!started_) {
    started_ = true;
    halfSecondPoint_ = now;
    wholeSecondPoint_ = now;
  }
  if (count == 1) {
    frames_ += 1;
    if (now - halfSecondPoint_ >= 500) {
      target.framesPerSecond = frames_ * 2;
      frames_ = 0;
      halfSecondPoint_ = now;
    }
    if (now - wholeSecondPoint_ >= 1000) {
      wholeSecondPoint_ += 1000;
      // A value written by the game may sit at the top of the range: the count wraps as 32-bit time does.
      target.playSeconds = WrapAdd(target.playSeconds, 1);
    }
    // This is measured from the advanced point, so after a pause it can exceed 999 until the
    // missed seconds have been counted.
    target.millisecondsInSecond = SaturateToInt(now - wholeSecondPoint_);
  }
  return target.framesPerSecond;
}

int MeasureFrameRate(int count) {
  static FrameRateMeter meter;
  return meter.Measure(count, MainInterpreter, GetClockMilliseconds());
}

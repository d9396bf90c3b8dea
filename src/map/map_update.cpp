// Camera moves, the screen scroll, the screen shake and the map's per-frame update.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/checked_math.h"
#include "core/globals.h"
#include "data/game_settings.h"
#include "interpreter/system_state.h"
#include "map/map_state.h"

namespace {

bool CameraLocked() { return MainInterpreter.cameraLocked == 1; }

// 2^exponent for the shake: negative exponents give 0; exponents are capped so that the products of the
// step stay far inside 64 bits.
int32_t ShakePower(int32_t exponent) {
  if (exponent < 0) return 0;
  if (exponent > 20) exponent = 20;
  return 1 << exponent;
}

int Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// One axis's share of a scroll step of f quarter pixels along a line of length d: truncated, at least 1.
int32_t ScrollStep(int64_t distance, double f, double d) {
  const double step = std::trunc(static_cast<double>(distance) * f / d);
  if (!(step >= 1)) return 1;
  if (step >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(step);
}

}  // namespace

// --- camera ---

void MapState::ScrollDown(int32_t distance) {
  if (CameraLocked()) return;
  const int64_t moved = int64_t{cameraY} + distance;
  if (loopY) {
    cameraY = SaturateToInt(moved);
  } else {
    const int64_t limit = int64_t{4} * TileSize * Height() - int64_t{60} * TileSize;
    cameraY = SaturateToInt(moved < limit ? moved : limit);
  }
}

void MapState::ScrollUp(int32_t distance) {
  if (CameraLocked()) return;
  const int64_t moved = int64_t{cameraY} - distance;
  cameraY = SaturateToInt(loopY || moved > 0 ? moved : 0);
}

void MapState::ScrollRight(int32_t distance) {
  if (CameraLocked()) return;
  const int64_t moved = int64_t{cameraX} + distance;
  if (loopX) {
    cameraX = SaturateToInt(moved);
  } else {
    const int64_t limit = int64_t{4} * TileSize * Width() - int64_t{80} * TileSize;
    cameraX = SaturateToInt(moved < limit ? moved : limit);
  }
}

void MapState::ScrollLeft(int32_t distance) {
  if (CameraLocked()) return;
  const int64_t moved = int64_t{cameraX} - distance;
  cameraX = SaturateToInt(loopX || moved > 0 ? moved : 0);
}

// --- screen scroll ---

void MapState::StartScroll(int32_t dx, int32_t dy, int32_t speed) {
  // A scroll by nothing (back to a hero the camera already centres) ends a running scroll.
  if (dx == 0 && dy == 0) {
    scrollLeftX = 0;
    scrollLeftY = 0;
    return;
  }
  const int64_t ax = SaturateToInt(dx < 0 ? -int64_t{dx} : int64_t{dx});
  const int64_t ay = SaturateToInt(dy < 0 ? -int64_t{dy} : int64_t{dy});
  scrollDirX = dx > 0 ? 6 : 4;
  scrollDirY = dy > 0 ? 2 : 8;
  scrollLeftX = static_cast<int32_t>(ax);
  scrollLeftY = static_cast<int32_t>(ay);
  const double d = std::sqrt(static_cast<double>(ax) * static_cast<double>(ax) +
                             static_cast<double>(ay) * static_cast<double>(ay));
  // 2^(speed + 1) quarter pixels per frame along the line (a step below 1 becomes 1); speed 8 arrives at
  // once.
  const int exponent = static_cast<int>(std::clamp<int64_t>(int64_t{speed} + 1, -2000, 2000));
  const double f = speed == 8 ? 100000000.0 : std::ldexp(1.0, exponent);
  scrollStepX = ScrollStep(ax, f, d);
  scrollStepY = ScrollStep(ay, f, d);
}

// --- shake ---

void ShakeAxis::Start(int32_t powerExponent, int32_t speedExponent, int32_t frames) {
  power = ShakePower(powerExponent);
  speed = ShakePower(speedExponent);
  framesLeft = SaturateToInt(int64_t{frames} + 1);
  sign = 1;
}

void ShakeAxis::Step() {
  if (framesLeft <= 0 && value == 0) return;
  const int64_t e = CheckedDiv64(int64_t{power} * speed * sign * 64, TicksPerFrame) / 10;
  const int64_t next = e + value;
  // After the duration the oscillation stops as soon as it would cross 0.
  if (framesLeft > 1 || Sign(next) * Sign(value) > 0) {
    value = SaturateToInt(next);
  } else {
    value = 0;
  }
  const int64_t swing = int64_t{power} * 128;
  if (value > swing) sign = -1;
  if (value < -swing) sign = 1;
  if (framesLeft > 0) --framesLeft;
}

void MapState::StartShake(int32_t power, int32_t speed, int32_t axis, int32_t frames) {
  if (axis == 1) {
    shakeAxisX.Start(power, speed, frames);
  } else if (axis == 0) {
    shakeAxisY.Start(power, speed, frames);
  }
}

void MapState::StopShake() {
  shakeAxisX.framesLeft = 0;
  shakeAxisY.framesLeft = 0;
}

void MapState::StepShake() {
  shakeAxisX.Step();
  shakeAxisY.Step();
  const int64_t s = GameSettings.tileSize();
  shakeX = SaturateToInt(s * shakeAxisX.value / 2048);
  shakeY = SaturateToInt(s * shakeAxisY.value / 2048);
}

// --- per frame ---

void MapState::Update() {
  if (refreshPages) RefreshEventPages();

  if (scrollLeftX > 0) {
    const int32_t move = scrollStepX < scrollLeftX ? scrollStepX : scrollLeftX;
    if (scrollDirX == 4) ScrollLeft(move); else ScrollRight(move);
    scrollLeftX = scrollLeftX > scrollStepX ? scrollLeftX - scrollStepX : 0;
  }
  if (scrollLeftY > 0) {
    const int32_t move = scrollStepY < scrollLeftY ? scrollStepY : scrollLeftY;
    if (scrollDirY == 8) ScrollUp(move); else ScrollDown(move);
    scrollLeftY = scrollLeftY > scrollStepY ? scrollLeftY - scrollStepY : 0;
  }

  StepShake();
  UpdateEvents();
  StepRunners();
  frameCounter = (frameCounter + 1) % 2400000;
}

void MapState::UpdateEvents() {
  // A list replaced during an update (a load run by a parallel page) is not walked any further.
  const uint64_t generation = generation_;
  for (size_t i = 0; i < events.size() && generation_ == generation; ++i) events[i].Update();
}

void MapState::StepRunners() {
  const uint64_t generation = generation_;
  for (size_t i = 0; i < runners.size() && generation_ == generation; ++i) {
    map_interpreter_guard::RunScope scope;
    runners[i].Step();
  }
}

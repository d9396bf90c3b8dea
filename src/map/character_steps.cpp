// Steps, turns and jumps: the operations that change a character's grid position or facing by one unit.
#include <cmath>
#include <cstdlib>

#include "common/checked_math.h"
#include "data/game_settings.h"
#include "interpreter/variable_store.h"
#include "map/character.h"
#include "map/hero_character.h"
#include "map/map_state.h"

namespace {

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// The whole part of the square root of a non-negative value.
int64_t IntegerSqrt(int64_t v) {
  // A double square root can land one off for large values; the two loops correct r either way.
  // For v = 15, sqrt gives 3.87, r = 3, and neither loop changes it.
  if (v <= 0) return 0;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// A difference of half-tile columns taken the short way around an axis of n half tiles.
int64_t ShortWay(int64_t d, bool loops, int64_t n) {
  // On a looping axis the difference is moved by one axis length when that shortens it. With n =
  // 40 and d = 35, |35 - 40| = 5 < 35 gives -5, and the second test, |35| < 5, keeps it. A tie (d
  // = 20) keeps d.
  if (!loops) return d;
  if (Abs64(d - n) < Abs64(d)) d -= n;
  if (Abs64(d + n) < Abs64(d)) d += n;
  return d;
}

int32_t Clamp32(int64_t v) { return SaturateToInt(v); }

}  // namespace

// --- single steps ---

void Character::StepDown(bool turn) { StraightStep(2, turn); }
void Character::StepLeft(bool turn) { StraightStep(4, turn); }
void Character::StepRight(bool turn) { StraightStep(6, turn); }
void Character::StepUp(bool turn) { StraightStep(8, turn); }
void Character::StepDownLeft(bool turn) { DiagonalStep(1, turn); }
void Character::StepDownRight(bool turn) { DiagonalStep(3, turn); }
void Character::StepUpLeft(bool turn) { DiagonalStep(7, turn); }
void Character::StepUpRight(bool turn) { DiagonalStep(9, turn); }

// Codes 0, 5 and anything above 9 fall to the default and do nothing.
void Character::StepToward(int32_t direction, bool turn) {
  switch (direction) {
    case 2: case 4: case 6: case 8: StraightStep(direction, turn); break;
    case 1: case 3: case 7: case 9: DiagonalStep(direction, turn); break;
    default: break;
  }
}

// The optional turn comes before the step test, so a refused step still turns; the step itself
// faces the direction again only once it is allowed. Both coordinates are summed in 64 bits before
// narrowing, and each write to x or y goes through Watched, so the index of cells learns of the
// move. Only a step that moved resets idleTicks and reaches AfterStep.
void Character::StraightStep(int32_t direction, bool turn) {
  if (eventSteps_) BeforeEventStep(direction);
  if (turn) FaceToward(direction);
  if (!CanStep(x, y, direction)) return;
  FaceToward(direction);
  const auto [dx, dy] = StepVector(direction, stepSize);
  x = Clamp32(int64_t{x} + dx);
  y = Clamp32(int64_t{y} + dy);
  ResetStepTimer();
  AfterStep(direction);
}

void Character::DiagonalStep(int32_t direction, bool turn) {
  if (eventSteps_) BeforeEventStep(direction);
  // The diagonal splits into its two straight parts. Direction 1 gives vertical 2, horizontal 4,
  // sx = -stepSize and sy = +stepSize; direction 9 gives 8, 6, +stepSize and -stepSize.
  const int32_t vertical = direction <= 3 ? 2 : 8;
  const int32_t horizontal = (direction == 1 || direction == 7) ? 4 : 6;
  const int32_t sx = horizontal == 4 ? -stepSize : stepSize;
  const int32_t sy = vertical == 8 ? -stepSize : stepSize;
  if (turn) FaceToward(direction);
  const bool slides = slideDiagonal || detourDiagonal;
  // The step test only reads, so each straight step from here is tested at most once (a crowd makes the
  // slides ask again what the diagonal asked).
  int tested[2] = {-1, -1};
  auto canStraight = [&](int k, int32_t straight) {
    if (tested[k] < 0) tested[k] = CanStep(x, y, straight) ? 1 : 0;
    return tested[k] == 1;
  };
  int32_t recorded;
  // The diagonal is open when either L-shaped path through a straight neighbour is open: vertical
  // then horizontal from the cell above or below, or horizontal then vertical. When the first path
  // passes, the second test is never made.
  if ((canStraight(0, vertical) && CanStep(x, Clamp32(int64_t{y} + sy), horizontal)) ||
      (canStraight(1, horizontal) && CanStep(Clamp32(int64_t{x} + sx), y, vertical))) {
    FaceToward(direction);
    x = Clamp32(int64_t{x} + sx);
    y = Clamp32(int64_t{y} + sy);
    recorded = direction;
  } else if (slides && canStraight(0, vertical)) {
    FaceToward(direction);
    y = Clamp32(int64_t{y} + sy);
    recorded = vertical;
  } else if (slides && canStraight(1, horizontal)) {
    FaceToward(direction);
    x = Clamp32(int64_t{x} + sx);
    recorded = horizontal;
  } else {
    // A refused step returns before the step timer and AfterStep; only the optional turn above
    // stays.
    return;
  }
  ResetStepTimer();
  AfterStep(recorded);
}

// --- movers ---

void Character::StepRandom() {
  const int directions = GameSettings.movementDirections();
  if (directions == 8) {
    static constexpr int32_t kSteps[8] = {2, 4, 6, 8, 1, 3, 7, 9};
    // The low bits of NextRandom(0) pick the entry. Settings other than 4 or 8 directions make no
    // step.
    StepToward(kSteps[NextRandom(0) & 7], false);
  } else if (directions == 4) {
    static constexpr int32_t kSteps[4] = {2, 4, 6, 8};
    StepToward(kSteps[NextRandom(0) & 3], false);
  }
}

std::array<int32_t, 2> Character::VectorFromHero() const {
  const MapState& map = CurrentMap;
  // The vector runs from the hero to this character; map sizes in tiles are doubled into half
  // tiles.
  const int64_t dx = ShortWay(int64_t{x} - Hero.x, map.loopX, int64_t{2} * map.Width());
  const int64_t dy = ShortWay(int64_t{y} - Hero.y, map.loopY, int64_t{2} * map.Height());
  return {Clamp32(dx), Clamp32(dy)};
}

// dx and dy point from the target to this character, so a non-positive dx steps right. For example
// dx = -3, dy = 2 steps up-right in 8-direction mode.
void Character::StepTowardVector(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  const int directions = GameSettings.movementDirections();
  if (directions == 8) {
    // detourDiagonal lets a blocked diagonal slide along one axis; the flag stays set after this
    // call.
    detourDiagonal = 1;
    if (dx != 0 && dy != 0) {
      if (dx <= 0 && dy <= 0) {
        StepDownRight(true);
      } else if (dx <= 0) {
        StepUpRight(true);
      } else if (dy <= 0) {
        StepDownLeft(true);
      } else {
        StepUpLeft(true);
      }
    } else if (dx != 0) {
      if (dx <= 0) StepRight(true); else StepLeft(true);
    } else {
      if (dy <= 0) StepDown(true); else StepUp(true);
    }
  } else if (directions == 4) {
    int64_t ax = Abs64(dx);
    int64_t ay = Abs64(dy);
    // A tie is broken at random by enlarging one axis. Example: dx = 3, dy = -3 steps either left
    // or down first.
    if (ax == ay) {
      if ((NextRandom(0) & 1) == 0) ++ax; else ++ay;
    }
    auto horizontal = [&] { if (dx <= 0) StepRight(true); else StepLeft(true); };
    auto vertical = [&] { if (dy <= 0) StepDown(true); else StepUp(true); };
    if (ay < ax) {
      horizontal();
      // The other axis is tried only when IsMoving reports no movement after the first attempt,
      // and only if that axis is nonzero.
      if (!IsMoving() && dy != 0) vertical();
    } else {
      vertical();
      if (!IsMoving() && dx != 0) horizontal();
    }
  }
}

void Character::StepTowardHero() {
  const auto v = VectorFromHero();
  StepTowardVector(v[0], v[1]);
}

void Character::StepTowardEvent(int32_t eventId) {
  const MapState& map = CurrentMap;
  // With no events, or an id that FindEventIndex does not find (negative), nothing happens.
  if (map.events.empty()) return;
  const int32_t index = map.FindEventIndex(eventId);
  if (index < 0) return;
  const Character& target = map.events[static_cast<size_t>(index)];
  const int64_t dx = ShortWay(int64_t{x} - target.x, map.loopX, int64_t{2} * map.Width());
  const int64_t dy = ShortWay(int64_t{y} - target.y, map.loopY, int64_t{2} * map.Height());
  StepTowardVector(Clamp32(dx), Clamp32(dy));
}

void Character::StepTowardTile(int32_t tileX, int32_t tileY) {
  const MapState& map = CurrentMap;
  // Tile coordinates are doubled into half tiles: tile 5 is half-tile column 10.
  const int64_t dx = ShortWay(int64_t{x} - int64_t{2} * tileX, map.loopX, int64_t{2} * map.Width());
  const int64_t dy = ShortWay(int64_t{y} - int64_t{2} * tileY, map.loopY, int64_t{2} * map.Height());
  StepTowardVector(Clamp32(dx), Clamp32(dy));
}

// This uses the four-direction choice of StepTowardVector whatever the movement setting, with
// every step reversed: a non-positive dx means the hero stands right, so the step goes left.
void Character::StepAwayFromHero() {
  const auto v = VectorFromHero();
  const int32_t dx = v[0];
  const int32_t dy = v[1];
  if (dx == 0 && dy == 0) return;
  int64_t ax = Abs64(dx);
  int64_t ay = Abs64(dy);
  if (ax == ay) {
    if ((NextRandom(0) & 1) == 0) ++ax; else ++ay;
  }
  auto horizontal = [&] { if (dx <= 0) StepLeft(true); else StepRight(true); };
  auto vertical = [&] { if (dy <= 0) StepUp(true); else StepDown(true); };
  if (ay < ax) {
    horizontal();
    if (!IsMoving() && dy != 0) vertical();
  } else {
    vertical();
    if (!IsMoving() && dx != 0) horizontal();
  }
}

void Character::StepForward() {
  // Facings 0 and 5 name no direction.
  if (facing == 5 || facing == 0) return;
  StepToward(facing, false);
}

void Character::StepBackward() {
  // 10 - facing is the opposite numpad code (2↔8, 4↔6, 1↔9, 3↔7). dirFix is held on during the
  // step so every Face call inside it keeps the current facing, then the old value is restored.
  const uint8_t fixed = dirFix;
  dirFix = 1;
  StepToward(10 - facing, false);
  dirFix = fixed;
}

void Character::Jump(int32_t dx, int32_t dy) {
  const int64_t ax = Abs64(dx);
  const int64_t ay = Abs64(dy);
  // The jump faces its larger axis, with ties going vertical. Direction 0 asks CanStep about the
  // landing cell itself. A (0, 0) jump skips both the turn and the test and jumps in place.
  if (dx != 0 || dy != 0) {
    if (ay < ax) {
      if (dx < 0) FaceLeft(); else FaceRight();
    } else {
      if (dy < 0) FaceUp(); else FaceDown();
    }
    if (!CanStep(Clamp32(int64_t{x} + dx), Clamp32(int64_t{y} + dy), 0)) return;
  }
  StopAnimation();
  x = Clamp32(int64_t{x} + dx);
  y = Clamp32(int64_t{y} + dy);
  // Example: dx = 3, dy = 4, speed 4 gives sqrt(25) = 5, then 5 - 4 + 15 = 16. jumpPeak becomes 16
  // and jumpTicks becomes 32.
  const int64_t length = IntegerSqrt(ax * ax + ay * ay) - speed + 15;
  jumpPeak = Clamp32(length);
  jumpTicks = Clamp32(length * 2);
  idleTicks = 0;
}

// --- turns ---

namespace {

void Face(Character& c, int32_t direction) {
  // While dirFix is set the facing stays put and idleTicks is not reset.
  if (c.dirFix) return;
  c.facing = static_cast<int16_t>(direction);
  c.idleTicks = 0;
}

}  // namespace

void Character::FaceDown() { Face(*this, 2); }
void Character::FaceLeft() { Face(*this, 4); }
void Character::FaceRight() { Face(*this, 6); }
void Character::FaceUp() { Face(*this, 8); }
// Without eight-direction graphics a diagonal falls to one straight facing. For down-left, facing
// 6 becomes 4 and any other facing becomes 2.
void Character::FaceDownLeft() { Face(*this, eightDirGraphics ? 1 : (facing == 6 ? 4 : 2)); }
void Character::FaceDownRight() { Face(*this, eightDirGraphics ? 3 : (facing == 4 ? 6 : 2)); }
void Character::FaceUpLeft() { Face(*this, eightDirGraphics ? 7 : (facing == 6 ? 4 : 8)); }
void Character::FaceUpRight() { Face(*this, eightDirGraphics ? 9 : (facing == 4 ? 6 : 8)); }

void Character::FaceToward(int32_t direction) {
  switch (direction) {
    case 2: FaceDown(); break;
    case 4: FaceLeft(); break;
    case 6: FaceRight(); break;
    case 8: FaceUp(); break;
    case 1: FaceDownLeft(); break;
    case 3: FaceDownRight(); break;
    case 7: FaceUpLeft(); break;
    case 9: FaceUpRight(); break;
    default: break;
  }
}

namespace {

// The facings in clockwise order, from down.
constexpr int32_t kClockwiseEight[] = {2, 1, 4, 7, 8, 9, 6, 3};
constexpr int32_t kClockwiseFour[] = {2, 4, 8, 6};

// The facing `steps` places further clockwise (negative: counter-clockwise), or 0 when `facing` is not one
// of the character's facings.
int32_t RotatedFacing(int32_t facing, bool eightDirections, int steps) {
  const int32_t* order = eightDirections ? kClockwiseEight : kClockwiseFour;
  const int count = eightDirections ? 8 : 4;
  for (int i = 0; i < count; ++i)
    if (order[i] == facing) return order[((i + steps) % count + count) % count];
  // A facing absent from the order, such as a diagonal with four-direction graphics, gives 0, and
  // FaceToward(0) does nothing.
  return 0;
}

}  // namespace

void Character::TurnClockwise() { FaceToward(RotatedFacing(facing, eightDirGraphics, 1)); }

void Character::TurnCounterClockwise() { FaceToward(RotatedFacing(facing, eightDirGraphics, -1)); }

void Character::TurnRandom() {
  if (NextRandom(0) & 1) {
    TurnCounterClockwise();
  } else {
    TurnClockwise();
  }
}

void Character::FaceRandom() {
  const int directions = GameSettings.movementDirections();
  if (directions == 8) {
    static constexpr int32_t kFaces[8] = {8, 6, 4, 2, 1, 3, 7, 9};
    FaceToward(kFaces[NextRandom(0) & 7]);
  } else if (directions == 4) {
    static constexpr int32_t kFaces[4] = {8, 6, 4, 2};
    FaceToward(kFaces[NextRandom(0) & 3]);
  }
}

void Character::FaceHero() {
  const auto v = VectorFromHero();
  const int64_t dx = v[0];
  const int64_t dy = v[1];
  if (dx == 0 && dy == 0) return;
  const int64_t ax = Abs64(dx);
  const int64_t ay = Abs64(dy);
  // The diagonal is taken when neither axis is more than three times the other. dx = -4, dy = -2
  // faces down-right, while dx = -7, dy = -2 fails 7 ≤ 6 and faces right.
  if (dx != 0 && dy != 0 && ax <= 3 * ay && ay <= 3 * ax) {
    if (dx <= 0 && dy <= 0) {
      FaceDownRight();
    } else if (dx <= 0) {
      FaceUpRight();
    } else if (dy <= 0) {
      FaceDownLeft();
    } else {
      FaceUpLeft();
    }
  } else if (ax > ay) {
    if (dx <= 0) FaceRight(); else FaceLeft();
  } else {
    if (dy <= 0) FaceDown(); else FaceUp();
  }
}

void Character::FaceAwayFromHero() {
  const auto v = VectorFromHero();
  const int64_t dx = v[0];
  const int64_t dy = v[1];
  if (dx == 0 && dy == 0) return;
  // Only the four straight facings are used here, and a tie between the axes goes vertical.
  if (Abs64(dx) > Abs64(dy)) {
    if (dx <= 0) FaceLeft(); else FaceRight();
  } else {
    if (dy <= 0) FaceUp(); else FaceDown();
  }
}

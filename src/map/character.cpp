// The character record: defaults, the per-frame step, the step test, placement, screen positions and the
// save layout.
#include "map/character.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/byte_cursor.h"
#include "data/game_settings.h"
#include "map/event_cells.h"
#include "map/hero_character.h"
#include "map/map_messages.h"
#include "map/map_paths.h"
#include "map/map_state.h"

namespace {

// Animation periods indexed by animSpeed 0-6. animationTable is a working copy that Update scales
// once for five-pattern sheets, which gives {0,3,5,8,12,40,63}.
constexpr std::array<int32_t, 7> kAnimationTableStart{0, 6, 10, 16, 24, 60, 84};
std::array<int32_t, 7> animationTable = kAnimationTableStart;
bool animationTableChecked = false;

// The drawn position of a grid coordinate.
int64_t GridToPixel(int32_t grid) { return int64_t{2} * TileSize * grid; }

// One axis of the slide: moves value toward target by step without passing it.
int32_t SlideToward(int32_t value, int64_t target, int64_t step, bool increase) {
  // Computed in 64 bits so that value plus step cannot overflow; the result stops at target
  // instead of overshooting.
  const int64_t v = value;
  if (increase) return SaturateToInt(v + step > target ? target : v + step);
  return SaturateToInt(v - step < target ? target : v - step);
}

// 2^exponent as a whole number of quarter pixels (0 for negative exponents, capped for huge ones).
int64_t PowerOfTwo(int32_t exponent) {
  // A negative speed gives a step of 0, so the character never slides. The cap of 40 keeps both
  // the shift and the later multiply by ticks inside int64.
  if (exponent < 0) return 0;
  if (exponent > 40) exponent = 40;
  return int64_t{1} << exponent;
}

}  // namespace

int32_t AnimationPeriod(int32_t animSpeed) {
  // Speeds outside the table take its nearest end.
  if (animSpeed < 0) animSpeed = 0;
  if (animSpeed > 6) animSpeed = 6;
  return animationTable[static_cast<size_t>(animSpeed)];
}

namespace character_testing {
void ResetAnimationTable() {
  animationTable = kAnimationTableStart;
  animationTableChecked = false;
}
}  // namespace character_testing

// Positive modulo: v = -1 with n = 20 gives 19, and v = 45 gives 5. When n is 0 or below, v is
// only clamped to int32.
int32_t WrapCoordinateOutside(int64_t v, int64_t n) {
  if (n <= 0) return SaturateToInt(v);
  return static_cast<int32_t>(((v % n) + n) % n);
}

// Output longer than 511 bytes is truncated by vsnprintf.
std::string FormatMapText(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// --- construction ---

Character::Character() {
  eightDirGraphics = GameSettings.characterDirections() == 8 ? 1 : 0;
  ApplyMovementSettings();
}

// Builds without reading GameSettings, leaving the movement fields at their declared values.
Character::Character(BeforeSettings) {}

void Character::ApplyMovementSettings() {
  tallCollision = GameSettings.tallCollision() == 1 ? 1 : 0;
  // Whole-tile movement steps 2 grid units, one tile, because PlaceAt stores tiles doubled;
  // otherwise a step is 1 unit.
  stepSize = GameSettings.wholeTileMovement() == 1 ? 2 : 1;
  const int patterns = GameSettings.animationPatterns();
  // Pattern counts other than 3 and 5 leave standPattern and cycleBase as they were.
  if (patterns == 3) {
    standPattern = 1;
    cycleBase = 1;
  } else if (patterns == 5) {
    standPattern = 2;
    cycleBase = 2;
  }
}

// --- per frame ---

bool Character::IsMoving() {
  const bool moving = pixelX != GridToPixel(x) || pixelY != GridToPixel(y);
  movedThisFrame = moving ? 1 : 0;
  return moving;
}

bool Character::WasMoving() {
  // Relies on IsMoving having run earlier in the same frame. It is true if this frame or the last
  // one moved, so a one-frame stop still counts as moving; it then shifts the flag.
  const bool was = movedThisFrame || movedLastFrame;
  movedLastFrame = movedThisFrame;
  return was;
}

void Character::StopAnimation() {
  // Only walking or stepping characters snap back to the standing pattern. savedFacing 0 means
  // UnlockFacing has nothing to restore.
  if (walkAnim || stepAnim) pattern = standPattern;
  animAccumulator = 0.0;
  savedFacing = 0;
}

void Character::Update() {
  const int32_t m = TicksPerFrame;
  const int patterns = GameSettings.animationPatterns();
  // The scaling happens once per process, until ResetAnimationTable runs; a later change to the
  // pattern setting does not rescale the table.
  if (!animationTableChecked) {
    animationTableChecked = true;
    if (patterns == 5) {
      for (size_t i = 1; i <= 4; ++i) animationTable[i] /= 2;
      animationTable[5] = animationTable[5] * 2 / 3;
      animationTable[6] = animationTable[6] * 3 / 4;
    }
  }

  // Movement.
  if (IsJumping()) {
    jumpTicks -= m;
    if (jumpTicks <= 0) {
      // The last tick of the arc; at frame rates whose ticks do not divide the jump the count may pass 0.
      jumpTicks = 0;
      pixelX = SaturateToInt(GridToPixel(x));
      pixelY = SaturateToInt(GridToPixel(y));
    } else {
      // Each tick covers the remaining distance divided by the ticks left plus one. For example,
      // pixelX 0, target 128 and 3 ticks left give 32.
      const int64_t t = jumpTicks;
      pixelX = SaturateToInt((int64_t{pixelX} * t + GridToPixel(x)) / (t + 1));
      pixelY = SaturateToInt((int64_t{pixelY} * t + GridToPixel(y)) / (t + 1));
    }
  } else if (IsMoving()) {
    // The step is 2^speed quarter pixels per tick; speed 3 at 2 ticks per frame moves 16 units.
    const int64_t s = PowerOfTwo(speed) * m;
    const int64_t tx = GridToPixel(x);
    const int64_t ty = GridToPixel(y);
    // Moves down along Y first, then along X in either direction, then up along Y; each call stops
    // exactly at the target.
    if (pixelY < ty) pixelY = SlideToward(pixelY, ty, s, true);
    if (pixelX > tx) pixelX = SlideToward(pixelX, tx, s, false);
    if (pixelX < tx) pixelX = SlideToward(pixelX, tx, s, true);
    if (pixelY > ty) pixelY = SlideToward(pixelY, ty, s, false);
    if (pixelX > tx && pixelY == ty) detourDiagonal = 0;
    if (walkAnim) {
      // walkAnim advances the pattern clock at full rate while moving; stepAnim advances it at
      // three quarters.
      animAccumulator += m;
    } else if (stepAnim) {
      animAccumulator += 0.75 * m;
    }
  } else {
    if (stepAnim) {
      animAccumulator += 0.75 * m;
    } else if (pattern != standPattern) {
      animAccumulator += m;
    }
    // Idle ticks build up only while standing still and saturate instead of wrapping.
    idleTicks = SaturateToInt(int64_t{idleTicks} + m);
  }

  // Pattern animation.
  if (AnimationPeriod(animSpeed) < animAccumulator) {
    if (!stepAnim && idleTicks > 0) {
      pattern = standPattern;
      animCounter = 0;
    } else if (patterns == 3) {
      // With cycleBase 1, the counter values 1, 2, 3, 0 give patterns 2, 1, 0, 1.
      animCounter = static_cast<int16_t>((animCounter + 1) % 4);
      pattern = static_cast<int16_t>(animCounter < 2 ? cycleBase + animCounter : cycleBase - (animCounter - 2));
    } else if (patterns == 5) {
      // With cycleBase 2, the counter values 0-7 give patterns 2, 3, 4, 3, 2, 1, 0, 1.
      animCounter = static_cast<int16_t>((animCounter + 1) % 8);
      pattern = static_cast<int16_t>(animCounter < 5 ? cycleBase + 2 - std::abs(2 - animCounter)
                                                      : cycleBase + std::abs(6 - animCounter) - 2);
    }
    animAccumulator = 0.0;
  }

  // Wait and forced route.
  if (waitTicks > 0) {
    // The frame that brings the wait to 0 or below does not run the route; the next one does.
    waitTicks -= m;
  } else if (routeRunning) {
    RunMoveRoute();
  }
}

// --- routes ---

void Character::StartForcedRoute(const MoveRoute& forced) {
  // The route saved before the first forced route is kept, so a second forced route replaces only
  // the current route.
  if (savedRoute.commands.empty()) {
    savedRoute = route;
    savedRouteIndex = routeIndex;
  }
  route = forced;
  routeIndex = 0;
  routeRunning = 1;
  savedFacing = 0;
  waitTicks = 0;
  // The first commands of the forced route run in this same call.
  RunMoveRoute();
}

void Character::RunMoveRoute() { RunRoute(false); }

// --- the step test ---

std::array<int32_t, 2> Character::StepVector(int32_t direction, int32_t size) {
  // Keypad layout: 6 and 4 change x by size and -size, 2 and 8 change y by size and -size, and 1,
  // 3, 7 and 9 change both; 5 or any other value gives (0, 0).
  int32_t dx = 0;
  int32_t dy = 0;
  if (direction == 3 || direction == 6 || direction == 9) dx = size;
  if (direction == 1 || direction == 4 || direction == 7) dx = -size;
  if (direction == 1 || direction == 2 || direction == 3) dy = size;
  if (direction == 7 || direction == 8 || direction == 9) dy = -size;
  return {dx, dy};
}

namespace {

// The cells of a step target that another character blocks: its column is the target's or one half tile
// to either side (around the map's width), its row is the target's, or the row below for a character with
// tall collision.
struct TargetCells {
  int64_t column;
  int64_t right;
  int64_t left;
  int64_t row;
  int64_t rowBelow;

  // The side columns wrap with the doubled width: tx 0 with w2 40 gives left 39 and right 1.
  TargetCells(int32_t tx, int32_t ty, int64_t w2, int64_t h2)
      : column(tx),
        right(CheckedMod64(int64_t{tx} + 1, w2)),
        left(CheckedMod64(int64_t{tx} + w2 - 1, w2)),
        row(ty),
        rowBelow(CheckedMod64(int64_t{ty} + 1, h2)) {}

  bool OccupiedBy(const Character& c) const {
    const int64_t cy = c.y;
    // A tall character also blocks when it stands one row below the target row.
    if (cy != row && !(c.tallCollision && cy == rowBelow)) return false;
    const int64_t cx = c.x;
    if (cx != column && cx != right && cx != left) return false;
    return !c.passThrough;
  }
};

}  // namespace

bool Character::CanStep(int32_t fromX, int32_t fromY, int32_t direction) {
  MapState& map = CurrentMap;
  const auto [dx, dy] = StepVector(direction, stepSize);
  const int64_t w2 = int64_t{2} * map.Width();
  const int64_t h2 = int64_t{2} * map.Height();
  // Half-tile steps with tall collision test two rows: pass 1 moves both the source y and the
  // target y up by one.
  const bool tallSteps = stepSize == 1 && tallCollision;
  const int passes = tallSteps ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int32_t sx = fromX;
    const int32_t sy = SaturateToInt(int64_t{fromY} - pass);
    int32_t tx = SaturateToInt(int64_t{fromX} + dx);
    int32_t ty = SaturateToInt(int64_t{fromY} + dy - pass);
    // The bounds test uses the target before wrapping (one row lower for tall steps), so even on a
    // looping map InBounds decides whether an edge step is allowed.
    if (!map.InBounds(tx, SaturateToInt(int64_t{ty} + (tallSteps ? 1 : 0)))) return false;
    if (map.loopX) tx = WrapCoordinate(tx, w2);
    if (map.loopY) ty = WrapCoordinate(ty, h2);
    // passThrough skips everything but the first pass's bounds test.
    if (passThrough) return true;
    // The map must let the character leave and enter, and no other character may stand in the way. Each
    // test only reads, so the cheaper tests of the characters go first.
    const TargetCells target(tx, ty, w2, h2);
    const int64_t columns[3] = {target.column, target.right, target.left};
    if (event_cells::AnyInTheWay(map, target.row, target.rowBelow, columns, id, isHero)) return false;
    if (!isHero && target.OccupiedBy(Hero) && HasGraphic()) return false;
    if (!map.IsPassable(sx, sy, direction, id, stepSize)) return false;
    // 10 - direction is the opposite direction (2 and 8, 4 and 6, 1 and 9, 3 and 7), so the target
    // cell must admit entry from the side the character comes from.
    if (!map.IsPassable(tx, ty, 10 - direction, -1, stepSize)) return false;
  }
  return true;
}

bool Character::QueryPassable(int32_t fromX, int32_t fromY, int32_t direction) {
  if (ignoresPassability) return true;
  const auto [dx, dy] = StepVector(direction, stepSize);
  if (!CurrentMap.InBounds(SaturateToInt(int64_t{fromX} + dx), SaturateToInt(int64_t{fromY} + dy))) return false;
  // While the left mouse button is held, only the bounds test applies.
  if (Input.mouseLeftHeld) return true;
  return CanStep(fromX, fromY, direction);
}

void Character::FaceHeroAndLock() {
  // A second lock does not overwrite the facing saved by the first.
  if (facingLocked) return;
  savedFacing = facing;
  FaceHero();
  facingLocked = 1;
}

void Character::UnlockFacing() {
  if (!facingLocked) return;
  facingLocked = 0;
  // dirFix keeps the current facing; a savedFacing of 0 means there is nothing to restore.
  if (!dirFix && savedFacing != 0) facing = static_cast<int16_t>(savedFacing);
}

void Character::PlaceAt(int32_t tileX, int32_t tileY) {
  const MapState& map = CurrentMap;
  const int32_t w = map.Width();
  const int32_t h = map.Height();
  // Only coordinates at or past the map size are reported and clamped: tileX 25 on a 20-wide map
  // becomes 19, so x becomes 38. Negative values go straight to CheckedMod.
  if (tileX >= w || tileY >= h) {
    ReportError(FormatMapText(kPlaceOutsideMap, tileX, tileY, map.mapId),
                FormatMapText(kPlaceOutsideMapClamp, w - 1, h - 1), std::string());
    if (tileX >= w) tileX = w - 1;
    if (tileY >= h) tileY = h - 1;
  }
  x = SaturateToInt(int64_t{CheckedMod(tileX, w)} * 2);
  y = SaturateToInt(int64_t{CheckedMod(tileY, h)} * 2);
  // The drawn position snaps to the new grid cell, so the character does not slide there.
  pixelX = SaturateToInt(GridToPixel(x));
  pixelY = SaturateToInt(GridToPixel(y));
  savedFacing = 0;
}

int32_t Character::TileTag() const { return CurrentMap.TileTagAt(x, y); }

// --- screen positions ---

namespace {

int32_t RaiseOnLoop(int64_t value, bool loops, int64_t size) {
  // Adds the smallest multiple of size that makes value non-negative: -5 with size 640 becomes
  // 635. Non-negative values are unchanged.
  if (loops && value < 0 && size > 0) value += ((-value + size - 1) / size) * size;
  return SaturateToInt(value);
}

}  // namespace

int32_t Character::ScreenX(bool wrap) const {
  const MapState& map = CurrentMap;
  // Turns quarter pixels into pixels relative to the camera, then adds half a tile.
  const int64_t v = (int64_t{pixelX} - map.cameraX) / 4 + TileSize / 2;
  return RaiseOnLoop(v, wrap && map.loopX, int64_t{map.Width()} * TileSize);
}

int32_t Character::ScreenY(bool wrap) const {
  const MapState& map = CurrentMap;
  const int64_t peak = jumpPeak;
  const int64_t offset = int64_t{jumpTicks} - peak;
  // A parabola that peaks when jumpTicks equals jumpPeak. With TileSize 32 the divisor is 5, so a
  // peak of 10 lifts 20 pixels at the top and 0 at jumpTicks 0 or 20.
  const int64_t arc = CheckedDiv64(peak * peak - offset * offset, 160 / (TileSize > 0 ? TileSize : 32));
  const int64_t v = (int64_t{pixelY} - map.cameraY) / 4 + TileSize - heightOffset - arc;
  return RaiseOnLoop(v, wrap && map.loopY, int64_t{map.Height()} * TileSize);
}

int32_t Character::ScreenBaseY(bool wrap) const {
  const MapState& map = CurrentMap;
  // Ignores the height offset and the jump arc, unlike ScreenY.
  const int64_t v = (int64_t{pixelY} - map.cameraY) / 4 + TileSize;
  return RaiseOnLoop(v, wrap && map.loopY, int64_t{map.Height()} * TileSize);
}

// --- save ---

namespace {

// The longest name the 16-bit length of the save layout can carry (the length counts a NUL).
constexpr size_t kMaxSavedName = 65534;

}  // namespace

bool Character::WriteState() const {
  ByteCursor& c = SaveCursor;
  c.WriteI32(id);
  c.WriteI32(x);
  c.WriteI32(y);
  c.WriteI32(heightOffset);
  c.WriteU8(erased);
  c.WriteI32(graphicNumber);
  // Cut at the first NUL and at kMaxSavedName; when there is no NUL, std::min picks the limit over
  // npos.
  const std::string name = graphicFile.substr(0, std::min(graphicFile.find('\0'), kMaxSavedName));
  c.WriteU16(static_cast<uint16_t>(name.size() + 1));
  c.WriteText(name);
  c.WriteI16(opacity);
  c.WriteI16(blend);
  c.WriteI16(facing);
  c.WriteI16(pattern);
  c.WriteU8(routeRunning);
  c.WriteU8(passThrough);
  // The second route is written even if the first fails, so the layout keeps its length.
  bool ok = route.Write(true);
  ok = savedRoute.Write(true) && ok;
  c.WriteI16(moveType);
  c.WriteI16(speed);
  c.WriteI16(frequency);
  c.WriteI16(animSpeed);
  c.WriteI16(routeIndex);
  c.WriteI16(savedRouteIndex);
  c.WriteU8(dirFix);
  c.WriteU8(alwaysOnTop);
  c.WriteU8(facingLocked);
  c.WriteU32(static_cast<uint32_t>(savedList.size()));
  for (int32_t v : savedList) c.WriteI32(v);
  return ok && !c.Overrun();
}

bool Character::ReadState() {
  ByteCursor& c = SaveCursor;
  // Read into a copy, so that a short or damaged section leaves the character as it was.
  Character r = *this;
  uint16_t nameLength = 0;
  int32_t listCount = 0;
  int32_t gridX = r.x;
  int32_t gridY = r.y;
  // Single reads are not checked; the overrun test after each block catches a short section.
  c.ReadI32(r.id);
  c.ReadI32(gridX);
  c.ReadI32(gridY);
  r.x = gridX;
  r.y = gridY;
  c.ReadI32(r.heightOffset);
  c.ReadU8(r.erased);
  c.ReadI32(r.graphicNumber);
  c.ReadU16(nameLength);
  c.ReadText(nameLength, r.graphicFile);
  c.ReadI16(r.opacity);
  c.ReadI16(r.blend);
  c.ReadI16(r.facing);
  c.ReadI16(r.pattern);
  c.ReadU8(r.routeRunning);
  c.ReadU8(r.passThrough);
  // Fail marks the cursor when a route read fails without the cursor having overrun, so callers
  // still see the failure.
  if (c.Overrun() || !r.route.Read(true) || !r.savedRoute.Read(true)) {
    c.Fail();
    return false;
  }
  c.ReadI16(r.moveType);
  c.ReadI16(r.speed);
  c.ReadI16(r.frequency);
  c.ReadI16(r.animSpeed);
  c.ReadI16(r.routeIndex);
  c.ReadI16(r.savedRouteIndex);
  c.ReadU8(r.dirFix);
  c.ReadU8(r.alwaysOnTop);
  c.ReadU8(r.facingLocked);
  // Each list entry needs 4 bytes, so a count larger than the bytes left fails before assign.
  if (!c.ReadCount(listCount, 4)) return false;
  r.savedList.assign(static_cast<size_t>(listCount), 0);
  for (int32_t& v : r.savedList) c.ReadI32(v);
  if (c.Overrun()) return false;
  // A sheet named outside the game folder is not taken over.
  if (!StaysInsideGameFolder(r.graphicFile)) r.graphicFile.clear();
  // Drawn positions restart on the grid, so a loaded character is never caught mid-slide.
  r.pixelX = SaturateToInt(GridToPixel(r.x));
  r.pixelY = SaturateToInt(GridToPixel(r.y));
  // Only the fields of the layout change; the rest (and the object's own kind) stay as they were.
  id = r.id;
  x = r.x;
  y = r.y;
  heightOffset = r.heightOffset;
  erased = r.erased;
  graphicNumber = r.graphicNumber;
  graphicFile = std::move(r.graphicFile);
  opacity = r.opacity;
  blend = r.blend;
  facing = r.facing;
  pattern = r.pattern;
  routeRunning = r.routeRunning;
  passThrough = r.passThrough;
  route = std::move(r.route);
  savedRoute = std::move(r.savedRoute);
  moveType = r.moveType;
  speed = r.speed;
  frequency = r.frequency;
  animSpeed = r.animSpeed;
  routeIndex = r.routeIndex;
  savedRouteIndex = r.savedRouteIndex;
  dirFix = r.dirFix;
  alwaysOnTop = r.alwaysOnTop;
  facingLocked = r.facingLocked;
  savedList = std::move(r.savedList);
  pixelX = r.pixelX;
  pixelY = r.pixelY;
  return true;
}

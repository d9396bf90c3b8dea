#pragma once
// A character on the map: the hero, a follower or a map event. Grid positions count half tiles; drawn
// positions and the camera count quarter pixels (one half tile is 2 x TileSize of them); directions are
// numpad codes; timers count 1/60-second ticks and advance by TicksPerFrame each frame.
//
// The map functions reach the current map, its events and the hero through the globals CurrentMap and
// Hero (map_state.h, hero_character.h).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"

// Built for a global object, before Game.dat is read: the movement settings are not applied.
struct BeforeSettings {};

// Where the map events stand is kept in an index of cells (map/event_cells.h), so that a step test looks
// only at the events near its target. The index learns of every change of a character's grid position and
// of its tall collision through watched values: a write that changes such a value, and every construction
// of a character (which may take the place of an event the index knows), tells the index the value's
// address; the index takes note when the address lies among the current map's events.
namespace event_cells {
namespace watch {
// The bytes of the event list the index follows; empty while it follows none.
inline uintptr_t begin = 0;
inline uintptr_t end = 0;
// Notes that the event holding this address may stand elsewhere, or be tall or not, now.
void Moved(uintptr_t address);
}  // namespace watch
}  // namespace event_cells

// A value of a character that the index of cells watches; reads and writes as a T.
template <typename T>
class Watched {
 public:
  Watched() noexcept { Touch(); }
  Watched(T value) noexcept : value_(value) { Touch(); }  // NOLINT: reads and writes as a T
  Watched(const Watched& other) noexcept : value_(other.value_) { Touch(); }
  Watched& operator=(const Watched& other) noexcept { return *this = other.value_; }
  Watched& operator=(T value) noexcept {
    if (value != value_) {
      value_ = value;
      Touch();
    }
    return *this;
  }
  Watched& operator+=(T delta) noexcept { return *this = static_cast<T>(value_ + delta); }
  Watched& operator-=(T delta) noexcept { return *this = static_cast<T>(value_ - delta); }
  operator T() const noexcept { return value_; }  // NOLINT: reads as a T

 private:
  void Touch() const noexcept {
    const uintptr_t address = reinterpret_cast<uintptr_t>(this);
    if (address - event_cells::watch::begin < event_cells::watch::end - event_cells::watch::begin)
      event_cells::watch::Moved(address);
  }
  T value_ = 0;
};

// A character's grid coordinate in half tiles.
using GridCoordinate = Watched<int32_t>;

class Character {
 public:
  // --- the record ---
  // Its fields stand in two groups: first those that a frame reads only now and then (the route, which a
  // step reads, shares the object's first cache line with its type), then, from a cache line of their
  // own, those that every update reads; an event's own per-frame fields follow (event_character.h). A
  // frame's walk through a crowded map so reads two cache lines of most events instead of six.
  MoveRoute route;
  std::vector<uint8_t> options{0};        // page option bytes; byte 0 is the shadow number (255: none)
  std::string graphicFile;
  MoveRoute savedRoute;
  std::vector<int32_t> trail;             // the hero's recent step directions, newest first
  std::vector<int32_t> savedList;
  int16_t opacity = 255;
  int16_t blend = 0;                      // 0 normal, 1 add, 2 subtract, 3 multiply
  int16_t pageFacing = 2;
  int16_t savedRouteIndex = 0;
  int16_t shadowShown = -1;
  uint8_t alwaysOnTop = 0;
  uint8_t trailPending = 0;
  uint8_t spare1 = 0;
  uint8_t spare2 = 0;
  uint8_t spare3 = 0;

  alignas(64) int32_t id = -2;            // map event id; -2 for the hero and the followers
  GridCoordinate x = 0;                   // grid position in half tiles
  GridCoordinate y = 0;
  uint8_t passThrough = 0;
  Watched<uint8_t> tallCollision = 0;     // blocks and is blocked two half tiles high
  uint8_t routeRunning = 0;               // a forced move route runs
  uint8_t isHero = 0;
  int32_t pixelX = 0;                     // drawn position in quarter pixels
  int32_t pixelY = 0;
  int32_t graphicNumber = -1;             // -1: the sheet graphicFile; 0 and up: a tile of the tile set
  int16_t facing = 2;
  int16_t pattern = 1;
  int16_t standPattern = 1;
  int16_t moveType = 0;                   // 0 none, 1 custom route, 2 random, 3 approach
  int16_t speed = 4;                      // 2^speed quarter pixels per tick
  int16_t animSpeed = 2;                  // index into the animation table
  int16_t frequency = 6;
  int16_t animCounter = 0;
  int16_t cycleBase = 1;
  int16_t routeIndex = 0;
  int32_t idleTicks = 0;
  int32_t jumpTicks = 0;
  int32_t waitTicks = 0;
  int32_t savedFacing = 0;
  int32_t stepSize = 1;                   // 1: half-tile steps, 2: whole-tile steps
  uint8_t walkAnim = 1;
  uint8_t stepAnim = 0;
  uint8_t dirFix = 0;
  uint8_t facingLocked = 0;
  uint8_t slideDiagonal = 0;
  uint8_t detourDiagonal = 0;
  uint8_t erased = 0;
  uint8_t ignoresPassability = 0;
  uint8_t movedThisFrame = 0;
  uint8_t movedLastFrame = 0;
  uint8_t eightDirGraphics = 0;
  double animAccumulator = 0.0;
  int32_t jumpPeak = 0;
  int32_t heightOffset = 0;               // pixels the sprite is raised

  // The defaults, then the movement settings of Game.dat.
  Character();
  explicit Character(BeforeSettings);
  Character(const Character&) = default;
  Character(Character&&) = default;
  Character& operator=(const Character&) = default;
  Character& operator=(Character&&) = default;
  virtual ~Character() = default;

  // Tall collision, step size and the stand pattern from Game.dat.
  void ApplyMovementSettings();

  // --- per frame ---
  void Update();
  bool IsMoving();
  bool WasMoving();
  bool IsJumping() const { return jumpTicks > 0; }
  bool IsFacingLocked() const { return facingLocked != 0; }
  bool HasGraphic() const { return graphicNumber != -1 || !graphicFile.empty(); }
  void StopAnimation();
  void ResetStepTimer() { idleTicks = 0; }

  // --- routes ---
  void StartForcedRoute(const MoveRoute& forced);
  // Runs `route` from `routeIndex` (forced routes and the hero's custom route).
  void RunMoveRoute();

  // --- the map ---
  bool CanStep(int32_t fromX, int32_t fromY, int32_t direction);
  // The passability answer of the game-value command.
  bool QueryPassable(int32_t fromX, int32_t fromY, int32_t direction);
  void FaceHeroAndLock();
  void UnlockFacing();
  void PlaceAt(int32_t tileX, int32_t tileY);
  int32_t TileTag() const;

  // --- screen positions in pixels before the drawing scale ---
  int32_t ScreenX(bool wrap) const;
  int32_t ScreenY(bool wrap) const;
  int32_t ScreenBaseY(bool wrap) const;
  int32_t DrawPriority() const { return alwaysOnTop ? 999 : 0; }

  // --- steps (turn: face the direction first, so that a refused step still turns) ---
  void StepDown(bool turn);
  void StepLeft(bool turn);
  void StepRight(bool turn);
  void StepUp(bool turn);
  void StepDownLeft(bool turn);
  void StepDownRight(bool turn);
  void StepUpLeft(bool turn);
  void StepUpRight(bool turn);
  // The single step of a numpad direction (1-4, 6-9); others do nothing.
  void StepToward(int32_t direction, bool turn);
  void StepRandom();
  void StepTowardHero();
  void StepTowardEvent(int32_t eventId);
  void StepTowardTile(int32_t tileX, int32_t tileY);
  void StepAwayFromHero();
  void StepForward();
  void StepBackward();
  void Jump(int32_t dx, int32_t dy);

  // --- turns (nothing while dirFix; otherwise idleTicks = 0) ---
  void FaceDown();
  void FaceLeft();
  void FaceRight();
  void FaceUp();
  void FaceDownLeft();
  void FaceDownRight();
  void FaceUpLeft();
  void FaceUpRight();
  // The face operation of a numpad direction (1-4, 6-9); others do nothing.
  void FaceToward(int32_t direction);
  void TurnClockwise();
  void TurnCounterClockwise();
  void TurnRandom();
  void FaceRandom();
  void FaceHero();
  void FaceAwayFromHero();

  // The vector from the hero to this character in half tiles, the short way around a looping map.
  std::array<int32_t, 2> VectorFromHero() const;

  // --- save ---
  bool WriteState() const;
  bool ReadState();

  // The step vector of a direction for a step size.
  static std::array<int32_t, 2> StepVector(int32_t direction, int32_t size);

 protected:
  // Called before every single step while eventSteps_ is set (the event variants of the steps).
  virtual void BeforeEventStep(int32_t direction) {}
  // Called after every step that moved this character.
  virtual void AfterStep(int32_t direction) {}
  // Runs the route; eventSteps: the moves go through the event variants.
  void RunRoute(bool eventSteps);

  // Set while the event variants of the steps are in use.
  bool eventSteps_ = false;

 private:
  void StraightStep(int32_t direction, bool turn);
  void DiagonalStep(int32_t direction, bool turn);
  void StepTowardVector(int32_t dx, int32_t dy);
};

// The animation table by animation speed; a game with five patterns changes it at the first update.
int32_t AnimationPeriod(int32_t animSpeed);

// (v mod n + n) mod n: a coordinate brought into 0 .. n - 1 on a looping axis; v itself when n is not
// positive.
int32_t WrapCoordinateOutside(int64_t v, int64_t n);
inline int32_t WrapCoordinate(int64_t v, int64_t n) {
  // Most coordinates lie inside already: no division for them.
  if (v >= 0 && v < n) return static_cast<int32_t>(v);
  return WrapCoordinateOutside(v, n);
}

namespace character_testing {
// Puts the animation table back to its start values (it changes once per run in five-pattern games).
void ResetAnimationTable();
}  // namespace character_testing

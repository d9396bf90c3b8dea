// The hero: input steps, custom route, followers and their trail, camera follow, looping wrap, and the
// checks that start events by touch and by the confirm key.
#include "map/hero_character.h"

#include <algorithm>

#include "common/checked_math.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/byte_cursor.h"
#include "data/game_settings.h"
#include "interpreter/system_state.h"
#include "map/map_state.h"

namespace {

// Masks indexed by trigger kind: touch kinds are 3 and 4, confirm on the hero's cell is kind 0,
// and confirm in front is kinds 0 to 2.
constexpr TriggerMask kTouchKinds{0, 0, 0, 1, 1};
constexpr TriggerMask kConfirmHereKinds{1, 0, 0, 0, 0};
constexpr TriggerMask kConfirmFrontKinds{1, 1, 1, 0, 0};

bool MainHasCommands() { return MainInterpreter.interpreter.HasCommands(); }

// Whether event e covers row r with its reach.
bool CoversRow(const EventCharacter& e, int64_t r, int64_t ry) {
  const int64_t ey = e.y;
  // A tall event also covers the row just below its reach. Example: r = 10 and ry = 0 match ey =
  // 10, or ey = 11 for a tall event.
  return (ey >= r - ry && ey <= r + ry) || (e.tallCollision && ey == r + ry + 1);
}

bool KindEnabled(const TriggerMask& mask, int32_t kind) {
  // Kinds outside the mask's size count as disabled.
  return kind >= 0 && kind < static_cast<int32_t>(mask.size()) && mask[static_cast<size_t>(kind)] != 0;
}

}  // namespace

HeroCharacter::HeroCharacter() {
  SetUpHero();
  options[0] = static_cast<uint8_t>(MainInterpreter.partyOptionValue);
  // Followers are moved along the trail whatever lies in the way.
  followers.assign(FollowerCount, Character());
  for (Character& f : followers) {
    f.passThrough = 1;
    f.ignoresPassability = 1;
  }
}

HeroCharacter::HeroCharacter(BeforeSettings) : Character(BeforeSettings{}) {
  SetUpHero();
  followers.assign(FollowerCount, Character(BeforeSettings{}));
  for (Character& f : followers) {
    f.passThrough = 1;
    f.ignoresPassability = 1;
  }
}

void HeroCharacter::SetUpHero() {
  isHero = 1;
  slideDiagonal = 1;
  shadowShown = -1;
  trail.clear();
  trailPending = 0;
  route.commands.clear();
}

// --- trail and followers ---

void HeroCharacter::RecordTrail(int32_t direction) {
  // In direct follow only the last step is kept. Otherwise the newest step goes to the front of
  // the trail, and UpdateFollowers drops the oldest from the back.
  if (directFollow) {
    lastStep = direction;
  } else {
    trail.insert(trail.begin(), direction);
  }
  trailPending = 1;
}

void HeroCharacter::SetDirectFollow(bool on) {
  directFollow = on ? 1 : 0;
  lastStep = 0;
}

void HeroCharacter::GatherFollowers() {
  for (Character& f : followers) {
    f.x = x;
    f.y = y;
    f.pixelX = pixelX;
    f.pixelY = pixelY;
  }
  // A trail of zeros gives no step, so the gathered followers stay on the hero until he has walked
  // far enough.
  trail.assign(TrailLength, 0);
}

namespace {

void WrapOnLoop(Character& c, const MapState& map) {
  const int64_t w2 = int64_t{2} * map.Width();
  const int64_t h2 = int64_t{2} * map.Height();
  if (map.loopX && (c.x < 0 || c.x >= w2) && c.pixelX == int64_t{2} * TileSize * c.x) {
    c.x = WrapCoordinate(c.x, w2);
    c.pixelX = SaturateToInt(int64_t{2} * TileSize * c.x);
  }
  if (map.loopY && (c.y < 0 || c.y >= h2) && c.pixelY == int64_t{2} * TileSize * c.y) {
    c.y = WrapCoordinate(c.y, h2);
    c.pixelY = SaturateToInt(int64_t{2} * TileSize * c.y);
  }
}

}  // namespace

void HeroCharacter::UpdateFollowers() {
  const SystemState& system = MainInterpreter;
  // Follower i takes the step recorded spacing × (i + 1) steps back. Example: spacing 2 gives
  // follower 0 trail[2] and follower 1 trail[4]. A spacing below 1 counts as 1.
  const int32_t spacing = system.followerSpacing < 1 ? 1 : system.followerSpacing;
  for (size_t i = 0; i < followers.size(); ++i) {
    Character& f = followers[i];
    f.speed = speed;
    const int32_t option = i < system.followerOptionValues.size() ? system.followerOptionValues[i] : -1;
    if (f.options.empty()) f.options.assign(1, 0);
    // -1 follows the party's option value, anything lower becomes 255, and other values are used
    // as given.
    if (option == -1) {
      f.options[0] = static_cast<uint8_t>(system.partyOptionValue);
    } else if (option < -1) {
      f.options[0] = 255;
    } else {
      f.options[0] = static_cast<uint8_t>(option);
    }
    if (trailPending) {
      int32_t d = 0;
      if (directFollow) {
        d = lastStep;
      } else {
        // A trail shorter than the spacing asks for (a large spacing, or a short trail from a save) has
        // no step for this follower.
        const int64_t index = int64_t{spacing} * static_cast<int64_t>(i + 1);
        if (index < static_cast<int64_t>(trail.size())) d = trail[static_cast<size_t>(index)];
      }
      // Only the eight directions around 5 make a step; 0, 5 and values out of range make none.
      if (d >= 1 && d <= 9 && d != 5) f.StepToward(d, true);
    }
    f.Update();
    WrapOnLoop(f, CurrentMap);
  }
  // Trimming happens only on frames that recorded a step, so the trail keeps a steady length.
  if (trailPending && !directFollow && !trail.empty()) trail.pop_back();
  trailPending = 0;
}

// --- camera ---

void HeroCharacter::CenterCamera(int32_t tileX, int32_t tileY) {
  MapState& map = CurrentMap;
  const int64_t t = TileSize;
  // The camera counts 4 × TileSize per tile, so 38t and 28t put the hero's tile 9.5 tiles from the
  // left and 7 from the top. Without looping, the camera is clamped so a 20 × 15 tile view stays
  // on the map; a map no wider than 20 tiles stays at x = 0.
  int64_t cx = 4 * t * tileX - 38 * t;
  int64_t cy = 4 * t * tileY - 28 * t;
  if (!map.loopX) {
    cx = std::min<int64_t>(cx, 4 * t * map.Width() - 80 * t);
    cx = std::max<int64_t>(cx, 0);
  }
  if (!map.loopY) {
    cy = std::min<int64_t>(cy, 4 * t * map.Height() - 60 * t);
    cy = std::max<int64_t>(cy, 0);
  }
  map.cameraX = SaturateToInt(cx);
  map.cameraY = SaturateToInt(cy);
}

void HeroCharacter::PlaceAndCenterCamera(int32_t tileX, int32_t tileY) {
  PlaceAt(tileX, tileY);
  CenterCamera(tileX, tileY);
}

// --- event checks ---

bool HeroCharacter::CheckEventsHere(const TriggerMask& mask) {
  if (MainHasCommands()) return false;
  bool any = false;
  // Reacts to events that are below or passable at the hero's cell. Event-touch events (kind 4)
  // reach one more column on each side. Every match is started.
  for (EventCharacter& e : CurrentMap.events) {
    if (!KindEnabled(mask, e.triggerKind) || e.IsJumping()) continue;
    if (!e.IsBelowAndPassable()) continue;
    const int64_t rx = e.TriggerReach(false);
    const int64_t ry = e.TriggerReach(true);
    if (!CoversRow(e, y, ry)) continue;
    const int64_t wide = e.triggerKind == 4 ? 1 : 0;
    if (e.x < x - wide - rx || e.x > x + wide + rx) continue;
    e.RequestStart();
    any = true;
  }
  return any;
}

// Reacts to solid events around the front cell, within ±1 column plus reach. Only the first match
// in list order is started.
bool HeroCharacter::FrontPass(const TriggerMask& mask, int32_t fx, int32_t fy) {
  for (EventCharacter& e : CurrentMap.events) {
    if (!KindEnabled(mask, e.triggerKind) || e.IsJumping()) continue;
    if (e.IsBelowAndPassable()) continue;
    const int64_t rx = e.TriggerReach(false);
    const int64_t ry = e.TriggerReach(true);
    if (!CoversRow(e, fy, ry)) continue;
    if (e.x < fx - 1 - rx || e.x > fx + 1 + rx) continue;
    e.RequestStart();
    return true;
  }
  return false;
}

bool HeroCharacter::CheckEventsInFront(const TriggerMask& mask) {
  if (MainHasCommands()) return false;
  const MapState& map = CurrentMap;
  auto [dx, dy] = StepVector(facing, stepSize);
  // A tall hero facing up looks two rows ahead, past his own upper half.
  if (facing == 8 && tallCollision) dy = -2;
  int64_t fx = int64_t{x} + dx;
  int64_t fy = int64_t{y} + dy;
  const int64_t w2 = int64_t{2} * map.Width();
  const int64_t h2 = int64_t{2} * map.Height();
  // Brings a front cell that falls off a map edge back onto the map. The clamp at 0 keeps a result
  // that is still negative on the map.
  if (fx >= w2 - 1) fx -= w2 - 1;
  if (fy >= h2 - 1) fy -= h2 - 1;
  if (fx < 0) fx += w2;
  if (fy < 0) fy += h2;
  if (fx < 0) fx = 0;
  if (fy < 0) fy = 0;
  int32_t px = SaturateToInt(fx);
  int32_t py = SaturateToInt(fy);
  if (FrontPass(mask, px, py)) return true;
  // Across a counter the test looks one more step ahead, then one unit beyond that.
  if (!map.IsCounterAt(px, py)) return false;
  const auto across = StepVector(facing, stepSize);
  px = SaturateToInt(int64_t{px} + across[0]);
  py = SaturateToInt(int64_t{py} + across[1]);
  if (FrontPass(mask, px, py)) return true;
  const auto half = StepVector(facing, 1);
  px = SaturateToInt(int64_t{px} + half[0]);
  py = SaturateToInt(int64_t{py} + half[1]);
  return FrontPass(mask, px, py);
}

bool HeroCharacter::CheckTouchAt(int32_t tx, int32_t ty) {
  if (MainHasCommands()) return false;
  bool any = false;
  for (EventCharacter& e : CurrentMap.events) {
    if ((e.triggerKind != 3 && e.triggerKind != 4) || e.IsJumping()) continue;
    if (e.IsBelowAndPassable()) continue;
    const int64_t rx = e.TriggerReach(false);
    const int64_t ry = e.TriggerReach(true);
    if (!CoversRow(e, ty, ry)) continue;
    if (e.x < int64_t{tx} - 1 - rx || e.x > int64_t{tx} + 1 + rx) continue;
    e.RequestStart();
    any = true;
  }
  return any;
}

void HeroCharacter::InputStep(int32_t direction) {
  auto [dx, dy] = StepVector(direction, stepSize);
  // A tall hero stepping up by half tiles tests the row above his head.
  if (dy < 0 && stepSize == 1 && tallCollision) --dy;
  CheckTouchAt(SaturateToInt(int64_t{x} + dx), SaturateToInt(int64_t{y} + dy));
  StepToward(direction, true);
}

// --- per frame ---

void HeroCharacter::Update() {
  MapState& map = CurrentMap;
  const GameStateRecord& game = GameState;
  // The position and motion at the start of the frame decide below whether the hero has just
  // stopped or stepped.
  const bool movingAtStart = IsMoving();
  const int32_t x0 = x;
  const int32_t y0 = y;

  if (options.empty()) options.assign(1, 0);
  if (shadowShown != MainInterpreter.partyOptionValue) options[0] = static_cast<uint8_t>(MainInterpreter.partyOptionValue);

  // The player has the hero while nothing else holds it.
  auto controllable = [&] {
    return !MainHasCommands() && !routeRunning && !game.windowOpen && !(game.transitionRunning && game.transitionWait);
  };
  if (!IsMoving() && controllable()) {
    const int directions = GameSettings.movementDirections();
    const int32_t d = directions == 8 ? Input.dir8 : (directions == 4 ? Input.dir4 : 0);
    if (d >= 1 && d <= 9 && d != 5) InputStep(d);
  }
  // Records that an input step moved the hero, so the touch check runs even if the move ends
  // within this frame.
  if (x != x0 || y != y0) stepped = 1;
  const int32_t px0 = pixelX;
  const int32_t py0 = pixelY;

  Character::Update();

  if (MainInterpreter.moveDuringEvents || !MainHasCommands()) {
    if (idleTicks > int64_t{frequency} * frequency * 20 && moveType == 1) RunMoveRoute();
  }

  UpdateFollowers();

  const int64_t t = TileSize;
  const int32_t px = pixelX;
  const int32_t py = pixelY;
  // The camera follows the hero by as much as he moved, but only once he is past the view's middle
  // (38t across, 28t down) in the direction of motion.
  if (py > py0 && int64_t{py} - map.cameraY > 28 * t) map.ScrollDown(SaturateToInt(int64_t{py} - py0));
  if (px < px0 && int64_t{px} - map.cameraX < 38 * t) map.ScrollLeft(SaturateToInt(int64_t{px0} - px));
  if (px > px0 && int64_t{px} - map.cameraX > 38 * t) map.ScrollRight(SaturateToInt(int64_t{px} - px0));
  if (py < py0 && int64_t{py} - map.cameraY < 28 * t) map.ScrollUp(SaturateToInt(int64_t{py0} - py));

  const int64_t w2 = int64_t{2} * map.Width();
  const int64_t h2 = int64_t{2} * map.Height();
  // Wrapping the hero shifts the camera by a whole map width, 4 × TileSize × width, in the same
  // direction, so the view does not jump.
  if (map.loopX && (x < 0 || x >= w2) && pixelX == 2 * t * x) {
    const int64_t shift = 4 * t * map.Width();
    map.cameraX = SaturateToInt(x >= w2 ? int64_t{map.cameraX} - shift : int64_t{map.cameraX} + shift);
    x = WrapCoordinate(x, w2);
    pixelX = SaturateToInt(2 * t * x);
  }
  if (map.loopY && (y < 0 || y >= h2) && pixelY == 2 * t * y) {
    const int64_t shift = 4 * t * map.Height();
    map.cameraY = SaturateToInt(y >= h2 ? int64_t{map.cameraY} - shift : int64_t{map.cameraY} + shift);
    y = WrapCoordinate(y, h2);
    pixelY = SaturateToInt(2 * t * y);
  }

  const bool movingNow = IsMoving();
  // Touch events are checked once the hero stands still after a move or a step.
  if (!movingNow && (movingAtStart || stepped)) {
    stepped = 0;
    CheckEventsHere(kTouchKinds);
  }

  // The confirm key first starts events on the hero's own cell, then events in front of him.
  if (!movingNow && controllable() && Input.confirmPressed) {
    CheckEventsHere(kConfirmHereKinds);
    CheckEventsInFront(kConfirmFrontKinds);
  }
}

// --- save ---

bool HeroCharacter::WriteState() const {
  bool ok = Character::WriteState();
  ByteCursor& c = SaveCursor;
  c.WriteU32(static_cast<uint32_t>(followers.size()));
  // `ok` is placed last, so every follower is written even after a failure.
  for (const Character& f : followers) ok = f.WriteState() && ok;
  c.WriteU8(directFollow);
  c.WriteU8(trailPending);
  c.WriteU32(static_cast<uint32_t>(trail.size()));
  for (int32_t d : trail) c.WriteI32(d);
  return ok && !c.Overrun();
}

bool HeroCharacter::ReadState() {
  if (!Character::ReadState()) return false;
  ByteCursor& c = SaveCursor;
  // The smallest character layout: the fixed fields, a one-byte name and two empty routes.
  constexpr int64_t kMinCharacterBytes = 60;
  int32_t count = 0;
  // The count is read with 60 bytes as the smallest size one follower's record can take.
  if (!c.ReadCount(count, kMinCharacterBytes)) return false;
  // The list keeps FollowerCount entries: extra followers in a save are read and dropped, missing ones
  // keep their state.
  for (int32_t i = 0; i < count; ++i) {
    if (i < FollowerCount) {
      if (static_cast<size_t>(i) >= followers.size()) followers.resize(static_cast<size_t>(i) + 1);
      if (!followers[static_cast<size_t>(i)].ReadState()) return false;
    } else {
      Character dropped(BeforeSettings{});
      if (!dropped.ReadState()) return false;
    }
  }
  if (followers.size() < static_cast<size_t>(FollowerCount)) followers.resize(FollowerCount);
  uint8_t follow = 0;
  uint8_t pending = 0;
  int32_t trailCount = 0;
  c.ReadU8(follow);
  c.ReadU8(pending);
  if (c.Overrun() || !c.ReadCount(trailCount, 4)) return false;
  // The trail is read into a local first and replaces trail only after the whole read succeeded.
  // Followers already read may still have changed when a later read fails.
  std::vector<int32_t> read(static_cast<size_t>(trailCount));
  for (int32_t& d : read) c.ReadI32(d);
  if (c.Overrun()) return false;
  directFollow = follow;
  trailPending = pending;
  trail = std::move(read);
  return true;
}

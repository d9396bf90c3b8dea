// Map-event characters: construction from the map file, page conditions and page selection, the triggers
// that belong to the event itself, the erase fade, the per-frame step and autonomous movement.
#include "map/event_character.h"

#include <cstdlib>

#include "common/checked_math.h"
#include "core/globals.h"
#include "data/game_settings.h"
#include "interpreter/id_range.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"

// --- keeping interpreters alive while map interpreters run ---

namespace map_interpreter_guard {
namespace {

// Depth of nested RunScope objects; retired objects are kept while it is above zero.
int runningDepth = 0;

std::vector<std::shared_ptr<void>>& Kept() {
  static std::vector<std::shared_ptr<void>> kept;
  return kept;
}

}  // namespace

RunScope::RunScope() { ++runningDepth; }

// Only the outermost scope frees the kept objects. They are moved out before they are destroyed,
// so the list is already empty if one of their destructors runs code that calls Retire.
RunScope::~RunScope() {
  if (--runningDepth == 0 && !Kept().empty()) {
    // Freeing may run destructors that retire more; take the list first.
    std::vector<std::shared_ptr<void>> done;
    done.swap(Kept());
  }
}

bool Running() { return runningDepth > 0; }

// An empty pointer is ignored. With no scope open, nothing keeps `keep`, so the object is freed
// when this call returns. Inside a scope, the kept list holds it until the outermost scope ends.
void Retire(std::shared_ptr<void> keep) {
  if (!keep) return;
  if (runningDepth > 0) Kept().push_back(std::move(keep));
}

size_t RetiredCount() { return Kept().size(); }

}  // namespace map_interpreter_guard

// --- the parallel page's interpreter ---

ParallelInterpreter::ParallelInterpreter(const ParallelInterpreter& other)
    : interpreter_(other.interpreter_ ? std::make_unique<EventInterpreter>(*other.interpreter_) : nullptr) {}

// The copy is made before Drop. If copying throws, this object still holds its old interpreter.
ParallelInterpreter& ParallelInterpreter::operator=(const ParallelInterpreter& other) {
  if (this == &other) return *this;
  std::unique_ptr<EventInterpreter> copy =
      other.interpreter_ ? std::make_unique<EventInterpreter>(*other.interpreter_) : nullptr;
  Drop();
  interpreter_ = std::move(copy);
  return *this;
}

ParallelInterpreter& ParallelInterpreter::operator=(ParallelInterpreter&& other) noexcept {
  if (this == &other) return *this;
  Drop();
  interpreter_ = std::move(other.interpreter_);
  return *this;
}

ParallelInterpreter::~ParallelInterpreter() { Drop(); }

void ParallelInterpreter::Create() {
  Drop();
  interpreter_ = std::make_unique<EventInterpreter>();
  interpreter_->Init(0, 0);
}

// While a map interpreter runs, the interpreter is handed to the guard first, which leaves
// interpreter_ empty. Otherwise reset frees it at once. Either way interpreter_ ends up null.
void ParallelInterpreter::Drop() {
  if (!interpreter_) return;
  if (map_interpreter_guard::Running()) {
    map_interpreter_guard::Retire(std::shared_ptr<EventInterpreter>(std::move(interpreter_)));
  }
  interpreter_.reset();
}

// --- page conditions ---

namespace {

// Maps a condition id onto a slot of this event: the base plus ten slots per event id plus the
// id's last digit. Example: event 3 and an id ending in 7 give base + 37.
int32_t SelfVariable(int32_t eventId, int32_t value) {
  return VariableIdFrom64(int64_t{IdRange::MapEventSelf} + int64_t{eventId} * 10 + value % 10);
}
int32_t PositionValue(int32_t eventId, int32_t value) {
  return VariableIdFrom64(int64_t{IdRange::EventPosition} + int64_t{eventId} * 10 + value % 10);
}

}  // namespace

// Checks the page's four conditions in order. The low bit of each condition byte marks it as used;
// the first unused slot ends the check with success, so later slots are ignored. The high nibble
// picks the comparison. Ids in the event-relative ranges are first moved to this event's slots.
// Case 6 compares the bitwise AND with the raw compare value, not with the variable it may have
// been remapped to.
bool PageConditionsHold(const PageConditions& conditions, int32_t eventId) {
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t condition = conditions.conditionBytes[i];
    if ((condition & 1) == 0) return true;
    int32_t left = conditions.variableIds[i];
    if (left >= IdRange::MapEventSelf && left < 1200000) {
      left = SelfVariable(eventId, left);
    } else if (left >= IdRange::ThisEventPosition && left < 9200000) {
      left = PositionValue(eventId, left);
    }
    const int32_t stored = conditions.compareValues[i];
    int32_t right = stored;
    if (right >= IdRange::ThisEventSelf && right < 1200000) {
      right = SelfVariable(eventId, right);
    } else if (right >= IdRange::ThisEventPosition && right < 9200000) {
      right = PositionValue(eventId, right);
    }
    const int32_t l = Variables.GetInt(left);
    const int32_t r = Variables.GetInt(right);
    bool holds;
    switch (condition >> 4) {
      case 0: holds = l > r; break;
      case 1: holds = l >= r; break;
      case 2: holds = l == r; break;
      case 3: holds = l <= r; break;
      case 4: holds = l < r; break;
      case 5: holds = l != r; break;
      case 6: holds = (l & r) == stored; break;
      default: holds = false; break;
    }
    if (!holds) return false;
  }
  return true;
}

// --- construction ---

EventCharacter::EventCharacter() : mapEvent(-1) {
  passThrough = 1;
  pageIndex = -1;
}

EventCharacter::EventCharacter(int32_t owner, const MapEvent& event) : mapId(owner), mapEvent(event) {
  id = event.id;
  erased = 0;
  startRequest = 0;
  passThrough = 1;
  pageIndex = -1;
  triggerKind = 0;
  eraseLeft = -1;
  eraseTotal = -1;
  PlaceAt(event.x, event.y);
  // The page that will be shown decides whether the event stands half a tile higher.
  const std::vector<EventPage>& pages = mapEvent.pages;
  // Picks the highest-numbered page whose conditions hold, falling back to page 0 when none does.
  // This is the same search SelectPage makes, and it lets the half-tile offset be applied before
  // the page is selected.
  if (!pages.empty()) {
    size_t first = 0;
    for (size_t i = pages.size(); i-- > 0;) {
      if (PageConditionsHold(pages[i].conditions, id)) {
        first = i;
        break;
      }
    }
    if (pages[first].route.IsHalfTileUp()) {
      // Coordinates count half tiles (a cell's pixel position is 2 × TileSize × coordinate), so
      // subtracting 1 raises the event by half a tile.
      y = SaturateToInt(int64_t{y} - 1);
      pixelY = SaturateToInt(int64_t{2} * TileSize * y);
    }
  }
  SelectPage();
}

// --- pages ---

void EventCharacter::SelectPage() {
  // The highest-numbered page whose conditions hold wins. An erased event gets -1 (no page).
  int32_t n = -1;
  if (!erased) {
    const std::vector<EventPage>& pages = mapEvent.pages;
    for (size_t i = pages.size(); i-- > 0;) {
      if (PageConditionsHold(pages[i].conditions, id)) {
        n = static_cast<int32_t>(i);
        break;
      }
    }
  }
  // An unchanged page keeps its route progress, start request and interpreter, and skips
  // CheckAutoStart.
  if (n == pageIndex) return;
  pageIndex = n;
  startRequest = 0;
  triggerReach[0] = triggerReach[1] = 0;
  if (n < 0) {
    graphicNumber = -1;
    graphicFile.clear();
    moveType = 0;
    passThrough = 1;
    triggerKind = 0;
    commands.clear();
    interpreters.Drop();
  } else {
    const EventPage& page = mapEvent.pages[static_cast<size_t>(n)];
    graphicNumber = page.graphic.number;
    graphicFile = page.graphic.fileName;
    // Facing and pattern are reset only when the page's own values differ from those of the last
    // page. A turned event therefore keeps its facing across pages that share a direction.
    if (page.graphic.direction != pageFacing) {
      facing = pageFacing = page.graphic.direction;
      savedFacing = 0;
    }
    if (page.graphic.pattern != standPattern) pattern = standPattern = page.graphic.pattern;
    opacity = page.graphic.opacity;
    blend = page.graphic.blendMode;
    moveType = page.route.moveType;
    speed = page.route.moveSpeed;
    frequency = page.route.moveFrequency;
    animSpeed = page.route.animationSpeed;
    route = page.route;
    routeIndex = 0;
    routeRunning = 0;
    eraseLeft = -1;
    eraseTotal = -1;
    walkAnim = page.route.HasWalkingAnimation() ? 1 : 0;
    stepAnim = page.route.HasSteppingAnimation() ? 1 : 0;
    tallCollision = page.route.HasTallCollision() ? 1 : 0;
    dirFix = page.route.IsDirectionFixed() ? 1 : 0;
    passThrough = page.route.IsPassThrough() ? 1 : 0;
    alwaysOnTop = page.route.IsAboveCharacters() ? 1 : 0;
    triggerKind = page.conditions.triggerKind;
    commands = CommandList(page.commands);
    options = page.pageBytes;
    // The reach is read only when the page has at least three option bytes; otherwise it stays 0
    // from the reset above.
    if (page.pageBytes.size() >= 3) {
      triggerReach[0] = page.pageBytes[1];
      triggerReach[1] = page.pageBytes[2];
    }
    // With whole-tile movement a step covers two half-tile units.
    stepSize = GameSettings.wholeTileMovement() == 1 ? 2 : 1;
    interpreters.Drop();
    if (triggerKind == 2) interpreters.Create();
  }
  CheckAutoStart();
}

// --- triggers ---

void EventCharacter::RequestStart() {
  // No start is requested for a page without commands, or while the erase fade runs.
  if (!commands.empty() && eraseTotal == -1) startRequest = 1;
}

void EventCharacter::StartErase(int32_t ticks) {
  eraseLeft = ticks;
  eraseTotal = ticks;
  eraseStartOpacity = opacity;
}

// A shown, solid event is never treated as below the hero. Any other event is, when the map is
// passable at its own cell.
bool EventCharacter::IsBelowAndPassable() const {
  if (HasGraphic() && !passThrough) return false;
  return CurrentMap.IsPassable(x, y, 0, id, stepSize);
}

void EventCharacter::CheckAutoStart() {
  if (triggerKind == 1) {
    RequestStart();
  } else if (triggerKind == 4) {
    if (x == Hero.x && y == Hero.y && !IsJumping() && IsBelowAndPassable()) RequestStart();
  }
}

// An event-touch event starts when the hero is within the reach of the target cell. Rows match
// within ±ry; a tall hero also matches when the target is up to one row above him. Columns match
// within ±(1 + rx). Example: tx = 10 and rx = 0 accept a hero at columns 9 to 11.
void EventCharacter::CheckTouchHero(int32_t tx, int32_t ty) {
  if (triggerKind != 4) return;
  if (MainInterpreter.interpreter.HasCommands()) return;
  const int64_t rx = TriggerReach(false);
  const int64_t ry = TriggerReach(true);
  const int64_t hx = Hero.x;
  const int64_t hy = Hero.y;
  bool rows = hy >= ty - ry && hy <= ty + ry;
  if (!rows && Hero.tallCollision) rows = ty >= hy - 1 - ry && ty <= hy + ry;
  const bool columns = hx >= tx - 1 - rx && hx <= tx + 1 + rx;
  if (rows && columns && !IsJumping() && !IsBelowAndPassable()) RequestStart();
}

void EventCharacter::BeforeEventStep(int32_t direction) {
  // The touch check acts only for an event started by touch; the step test (which changes nothing) is
  // spared for the others.
  if (triggerKind != 4) return;
  const auto [dx, dy] = StepVector(direction, stepSize);
  // The touch test runs when the step is blocked, or when the page has a reach that could touch
  // the hero from farther away.
  if (!CanStep(x, y, direction) || TriggerReach(false) != 0 || TriggerReach(true) != 0) {
    CheckTouchHero(SaturateToInt(int64_t{x} + dx), SaturateToInt(int64_t{y} + dy));
  }
}

// --- autonomous movement ---

void EventCharacter::MoveRandomly() {
  // Out of six outcomes: four give a random step, one a forward step, and one resets idleTicks so
  // the event waits again.
  const uint32_t r = NextRandom(0) % 6;
  // eventSteps_ is set only for the steps this method makes.
  eventSteps_ = true;
  if (r <= 3) {
    StepRandom();
  } else if (r == 4) {
    StepForward();
  } else {
    idleTicks = 0;
  }
  eventSteps_ = false;
}

void EventCharacter::Approach() {
  const auto v = VectorFromHero();
  eventSteps_ = true;
  // At a combined distance of 20 units or more (ten tiles), the event wanders instead of
  // approaching.
  if (std::abs(int64_t{v[0]}) + std::abs(int64_t{v[1]}) >= 20) {
    StepRandom();
  } else {
    const uint32_t r = NextRandom(0) % 6;
    if (r <= 3) {
      StepTowardHero();
    } else if (r == 4) {
      StepRandom();
    } else {
      StepForward();
    }
  }
  eventSteps_ = false;
}

// --- per frame ---

void EventCharacter::Update() {
  const int32_t m = TicksPerFrame;
  // Each frame lowers eraseLeft by the frame's ticks and scales opacity from its starting value.
  // Example: start 255, total 30, left 15 gives 127. A zero total divides by 1. Once eraseLeft has
  // reached zero, the event is marked erased and its page becomes -1.
  if (eraseTotal != -1 && !erased) {
    if (eraseLeft <= 0) {
      erased = 1;
      SelectPage();
    }
    eraseLeft = SaturateToInt(int64_t{eraseLeft} - m);
    const int64_t total = eraseTotal == 0 ? 1 : eraseTotal;
    opacity = static_cast<int16_t>(CheckedDiv64(int64_t{eraseStartOpacity} * eraseLeft, total));
  }

  Character::Update();

  if (MainInterpreter.moveDuringEvents || !MainInterpreter.interpreter.HasCommands()) {
    // Autonomous movement waits frequency² × 20 idle ticks. Example: frequency 3 waits for more
    // than 180.
    const int64_t due = int64_t{frequency} * frequency * 20;
    if (idleTicks > due) {
      switch (moveType) {
        case 1: RunPageMoveRoute(); break;
        case 2: MoveRandomly(); break;
        case 3: Approach(); break;
        default: break;
      }
    }
  }

  const MapState& map = CurrentMap;
  const int64_t w2 = int64_t{2} * map.Width();
  const int64_t h2 = int64_t{2} * map.Height();
  // Wraps only when the pixel position sits exactly on the cell, so a step in progress is never
  // cut. The map spans twice its width in half-tile units.
  if (map.loopX && (x < 0 || x >= w2) && pixelX == int64_t{2} * TileSize * x) {
    x = WrapCoordinate(x, w2);
    pixelX = SaturateToInt(int64_t{2} * TileSize * x);
  }
  if (map.loopY && (y < 0 || y >= h2) && pixelY == int64_t{2} * TileSize * y) {
    y = WrapCoordinate(y, h2);
    pixelY = SaturateToInt(int64_t{2} * TileSize * y);
  }

  CheckAutoStart();

  if (interpreters.Exists() && eraseTotal == -1) {
    // Held by the owner, so that a map load or page change made by the running list keeps it alive; this
    // character may be gone when Run returns.
    EventInterpreter* interpreter = interpreters.Get();
    map_interpreter_guard::RunScope scope;
    // An interpreter that has finished its list starts it again, so a parallel page repeats every
    // frame until the page changes.
    if (!interpreter->HasCommands()) interpreter->Start(commands, mapEvent.id, -1);
    interpreter->Run();
  }
}

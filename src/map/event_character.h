#pragma once
// One map event of the current map while the map is loaded: a character, the event's record from the map
// file, the active page, the page's command list, its own interpreter while the page runs in parallel, the
// trigger kind, a start request and the erase fade.
#include <cstdint>
#include <memory>
#include <vector>

#include "data/map_file.h"
#include "interpreter/command_list.h"
#include "interpreter/event_interpreter.h"
#include "map/character.h"

// Owns the interpreter of a parallel page. Copies are deep (a copy gets its own interpreter). An interpreter
// let go of while map interpreters run (a load, a transfer or a page change made from inside one of them)
// is kept alive until the outermost of them has returned, so that the running code is never freed.
class ParallelInterpreter {
 public:
  ParallelInterpreter() = default;
  ParallelInterpreter(const ParallelInterpreter& other);
  ParallelInterpreter(ParallelInterpreter&& other) noexcept = default;
  ParallelInterpreter& operator=(const ParallelInterpreter& other);
  ParallelInterpreter& operator=(ParallelInterpreter&& other) noexcept;
  ~ParallelInterpreter();

  bool Exists() const { return interpreter_ != nullptr; }
  EventInterpreter* Get() const { return interpreter_.get(); }
  // A fresh interpreter at depth 0 without automatic fetching.
  void Create();
  void Drop();

 private:
  std::unique_ptr<EventInterpreter> interpreter_;
};

// True while the conditions of a page hold for the event with this id.
bool PageConditionsHold(const PageConditions& conditions, int32_t eventId);

class EventCharacter : public Character {
 public:
  // What every frame reads first, beside the character's own per-frame fields; then the rest.
  int32_t eraseTotal = -1;                // -1: not erasing
  int32_t triggerKind = 0;                // 0 confirm, 1 autorun, 2 parallel, 3 hero touch, 4 event touch
  ParallelInterpreter interpreters;       // one interpreter while the active page is parallel
  uint8_t startRequest = 0;
  uint8_t triggerReach[2] = {0, 0};       // the active page's reach across and down (page bytes 1 and 2)
  int32_t eraseLeft = -1;
  int32_t eraseStartOpacity = 0;
  int32_t mapId = -1;
  int32_t pageIndex = -1;
  CommandList commands;                   // the active page's command list
  MapEvent mapEvent;

  // An event without a record (the list grown by a save read).
  EventCharacter();
  EventCharacter(int32_t mapId, const MapEvent& event);

  void SelectPage();
  void Update();
  void RequestStart();
  void ClearStartRequest() { startRequest = 0; }
  void StartErase(int32_t ticks);
  void CheckAutoStart();
  void CheckTouchHero(int32_t tx, int32_t ty);
  bool IsBelowAndPassable() const;
  int32_t TriggerReach(bool vertical) const { return triggerReach[vertical ? 1 : 0]; }

  void RunPageMoveRoute() { RunRoute(true); }
  void MoveRandomly();
  void Approach();

 protected:
  void BeforeEventStep(int32_t direction) override;
};

namespace map_interpreter_guard {
// Counts the map interpreters (parallel pages, common-event runners) on the machine stack. While any
// runs, interpreters let go of by the map are kept; the last one to return frees them.
class RunScope {
 public:
  RunScope();
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};
bool Running();
// Keeps something until no map interpreter runs any more (frees it at once when none runs).
void Retire(std::shared_ptr<void> keep);
// The number of things kept, for tests.
size_t RetiredCount();
}  // namespace map_interpreter_guard

#pragma once
// The runner of one parallel (trigger kind 3) or conditional (kind 2) common event. The map keeps one per
// such common event, refreshes them with its event pages and steps them every frame.
#include <cstdint>
#include <vector>

#include "interpreter/command_list.h"
#include "interpreter/event_interpreter.h"

class CommonEventRunner {
 public:
  int32_t number = 0;
  // Empty while the common event is not active; otherwise one interpreter.
  std::vector<EventInterpreter> interpreters;

  // Stores the number and refreshes.
  explicit CommonEventRunner(int32_t number);

  // Low 4 bits of the common event's trigger byte (0 when there is no such common event).
  int32_t TriggerKind() const;
  bool ConditionHolds() const;
  // Active while the kind is 3, or 2 with its condition holding: keeps a running interpreter, creates one
  // when there is none; otherwise drops it, which stops a running list at once.
  void Refresh();
  // Once per frame: restarts the list when it ended, then runs the interpreter.
  void Step();
  CommandList CopyCommands() const;
};

#pragma once
// The command list an interpreter runs. Starting a list takes a snapshot of the lines; snapshots are
// immutable and shared, so that calls and restarts of the same common event do not copy every line again,
// while a list keeps running unchanged when its source (a map page, the common events) is replaced.
#include <cstddef>
#include <memory>
#include <vector>

#include "data/event_command.h"

class CommandList {
 public:
  CommandList() = default;
  // A snapshot of the given lines.
  explicit CommandList(std::vector<EventCommand> lines)
      : lines_(std::make_shared<const std::vector<EventCommand>>(std::move(lines))) {}
  explicit CommandList(std::shared_ptr<const std::vector<EventCommand>> lines) : lines_(std::move(lines)) {}

  size_t size() const { return lines_ ? lines_->size() : 0; }
  bool empty() const { return size() == 0; }
  const EventCommand& operator[](size_t index) const { return (*lines_)[index]; }
  void clear() { lines_.reset(); }
  // The shared snapshot (null while empty).
  const std::shared_ptr<const std::vector<EventCommand>>& Shared() const { return lines_; }

 private:
  std::shared_ptr<const std::vector<EventCommand>> lines_;
};

// The command list of common event `number` of CommonEvents as a shared snapshot; empty when there is no
// such common event. Snapshots are taken once and reused until the common events are reloaded
// (ForgetCommonEventSnapshots, called whenever the main interpreter is initialised).
CommandList CommonEventCommands(int32_t number);
void ForgetCommonEventSnapshots();

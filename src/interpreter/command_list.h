#pragma once
// The command list an interpreter runs. Starting a list takes a snapshot of the lines; snapshots are
// immutable and shared, so that calls and restarts of the same common event do not copy every line again,
// while a list keeps running unchanged when its source (a map page, the common events) is replaced.
#include <cstddef>
#include <memory>
#include <vector>

#include "data/event_command.h"

class LabelIndex;

class CommandList {
 public:
  CommandList() = default;
  // A snapshot of the given lines.
  explicit CommandList(std::vector<EventCommand> lines) : snapshot_(std::make_shared<const Snapshot>(std::move(lines))) {}

  size_t size() const { return snapshot_ ? snapshot_->lines.size() : 0; }
  bool empty() const { return size() == 0; }
  const EventCommand& operator[](size_t index) const { return snapshot_->lines[index]; }
  void clear() { snapshot_.reset(); }
  // The shared snapshot's lines (null while no snapshot is held).
  std::shared_ptr<const std::vector<EventCommand>> Shared() const {
    return snapshot_ ? std::shared_ptr<const std::vector<EventCommand>>(snapshot_, &snapshot_->lines) : nullptr;
  }
  // The labels and loops of the lines, worked out at the first call and kept with the snapshot. Only while
  // the list is not empty.
  const LabelIndex& Labels() const;

 private:
  struct Snapshot {
    explicit Snapshot(std::vector<EventCommand> taken);
    ~Snapshot();
    std::vector<EventCommand> lines;
    mutable std::unique_ptr<LabelIndex> labels;
  };
  std::shared_ptr<const Snapshot> snapshot_;
};

// The command list of common event `number` of CommonEvents as a shared snapshot; empty when there is no
// such common event. Snapshots are taken once and reused until the common events are reloaded
// (ForgetCommonEventSnapshots, called whenever the main interpreter is initialised).
CommandList CommonEventCommands(int32_t number);
void ForgetCommonEventSnapshots();

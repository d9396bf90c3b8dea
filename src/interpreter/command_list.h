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
  explicit CommandList(std::vector<EventCommand> lines)
      : snapshot_(std::make_shared<const Snapshot>(std::move(lines))),
        lines_(snapshot_->lines.data()),
        size_(snapshot_->lines.size()) {}
  CommandList(const CommandList&) = default;
  CommandList& operator=(const CommandList&) = default;
  CommandList(CommandList&& other) noexcept
      : snapshot_(std::move(other.snapshot_)), lines_(other.lines_), size_(other.size_) {
    other.Forget();
  }
  CommandList& operator=(CommandList&& other) noexcept {
    if (this != &other) {
      snapshot_ = std::move(other.snapshot_);
      lines_ = other.lines_;
      size_ = other.size_;
      other.Forget();
    }
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const EventCommand& operator[](size_t index) const { return lines_[index]; }
  void clear() {
    snapshot_.reset();
    Forget();
  }
  // True while a snapshot is held, even one of no lines.
  bool HasSnapshot() const { return snapshot_ != nullptr; }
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
  void Forget() {
    lines_ = nullptr;
    size_ = 0;
  }

  std::shared_ptr<const Snapshot> snapshot_;
  // The snapshot's lines, read without going through the snapshot on every line of a run.
  const EventCommand* lines_ = nullptr;
  size_t size_ = 0;
};

// The command list of common event `number` of CommonEvents as a shared snapshot; empty when there is no
// such common event. Snapshots are taken once and reused until the common events are reloaded
// (ForgetCommonEventSnapshots, called whenever the main interpreter is initialised).
CommandList CommonEventCommands(int32_t number);
void ForgetCommonEventSnapshots();

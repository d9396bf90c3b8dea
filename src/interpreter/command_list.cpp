#include "interpreter/command_list.h"

#include "data/common_event.h"
#include "interpreter/label_index.h"

CommandList::Snapshot::Snapshot(std::vector<EventCommand> taken) : lines(std::move(taken)) {}
CommandList::Snapshot::~Snapshot() = default;

const LabelIndex& CommandList::Labels() const {
  if (!snapshot_->labels) snapshot_->labels = std::make_unique<LabelIndex>(snapshot_->lines);
  return *snapshot_->labels;
}

namespace {

struct Snapshot {
  // The source list the snapshot was taken of: a list that was replaced since is taken again.
  const EventCommand* source = nullptr;
  size_t size = 0;
  CommandList list;
};

// Never destroyed: interpreters in global records may still ask for lists during static destruction.
std::vector<Snapshot>& Snapshots() {
  static auto* snapshots = new std::vector<Snapshot>;
  return *snapshots;
}

}  // namespace

CommandList CommonEventCommands(int32_t number) {
  if (number < 0 || number >= CommonEvents.Count()) return CommandList();
  const std::vector<EventCommand>& lines = CommonEvents.events[static_cast<size_t>(number)].commands;
  std::vector<Snapshot>& snapshots = Snapshots();
  if (snapshots.size() <= static_cast<size_t>(number)) snapshots.resize(static_cast<size_t>(number) + 1);
  Snapshot& snapshot = snapshots[static_cast<size_t>(number)];
  if (!snapshot.list.HasSnapshot() || snapshot.source != lines.data() || snapshot.size != lines.size())
    snapshot = Snapshot{lines.data(), lines.size(), CommandList(lines)};
  return snapshot.list;
}

void ForgetCommonEventSnapshots() { Snapshots().clear(); }

/*
 * Builds a LabelIndex in one forward pass over a command list. The pass records, for each line,
 * the innermost loop still open, along with the tree of loops and the label lines. Labels are
 * split into plain texts, which keep their first line, and texts that may expand, which keep list
 * order. FirstPlain and LoopsBefore then answer from these tables alone.
 */
#include "interpreter/label_index.h"

#include <algorithm>

#include "interpreter/command_code.h"

bool LabelIndex::MayExpand(std::string_view text) {
  if (!text.empty() && text[0] == '@') return true;
  return text.find_first_of("\\<\r") != std::string_view::npos;
}

LabelIndex::LabelIndex(const std::vector<EventCommand>& lines) {
  // On an empty list last is -1: the loop never runs and loopsBefore_ stays empty.
  const int32_t last = static_cast<int32_t>(lines.size()) - 1;
  loopsBefore_.reserve(lines.size());
  int32_t open = -1;
  for (int32_t i = 0; i <= last; ++i) {
    // Pushed before the line is handled, so a loop line's own entry does not count that loop.
    loopsBefore_.push_back(open);
    // The last line is never taken as a label, nor looked past.
    if (i == last) break;
    const EventCommand& command = lines[static_cast<size_t>(i)];
    const int32_t code = command.Code();
    if (code == ToInt(CommandCode::Loop) || code == ToInt(CommandCode::LoopCount)) {
      loops_.push_back({i, open});
      open = static_cast<int32_t>(loops_.size()) - 1;
    } else if (code == ToInt(CommandCode::LoopEnd)) {
      // A loop end with no open loop is ignored.
      if (open >= 0) open = loops_[static_cast<size_t>(open)].outer;
    } else if (code == ToInt(CommandCode::Label)) {
      const std::string_view text = command.strings.empty() ? std::string_view() : std::string_view(command.strings[0]);
      if (MayExpand(text)) {
        withEscapes_.push_back(i);
      } else {
        // try_emplace keeps the earliest line when texts repeat; the keys are views into the
        // command strings, which must outlive the index.
        firstPlain_.try_emplace(text, i);
      }
    }
  }
}

int32_t LabelIndex::FirstPlain(std::string_view name) const {
  const auto found = firstPlain_.find(name);
  return found == firstPlain_.end() ? -1 : found->second;
}

std::vector<int32_t> LabelIndex::LoopsBefore(int32_t line) const {
  std::vector<int32_t> lines;
  // Follows outer links from the innermost loop outward, then reverses to give outermost first.
  for (int32_t node = loopsBefore_[static_cast<size_t>(line)]; node >= 0; node = loops_[static_cast<size_t>(node)].outer)
    lines.push_back(loops_[static_cast<size_t>(node)].line);
  std::reverse(lines.begin(), lines.end());
  return lines;
}

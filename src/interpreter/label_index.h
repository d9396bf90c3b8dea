#pragma once
// Where the labels of a command list stand and which loops enclose each of its lines, worked out once per
// list (CommandList::Labels), so that a jump finds its label and the loops around it without walking the
// list.
//
// A jump looks for the first label, from line 0 on and before the list's last line, whose text expands to
// the jump's. A label text without escapes expands to itself, so those labels are found by their text as it
// stands; only the labels whose text holds an escape (its expansion may differ from one moment to the next)
// have to be expanded, in list order, and only those that stand before the first plain match.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/event_command.h"

class LabelIndex {
 public:
  explicit LabelIndex(const std::vector<EventCommand>& lines);

  // The first label line whose text is `name` as it stands, among the labels whose text has no escape;
  // -1 when there is none.
  int32_t FirstPlain(std::string_view name) const;
  // The label lines whose text may expand to something else, in list order.
  const std::vector<int32_t>& WithEscapes() const { return withEscapes_; }
  // The lines that opened the loops still open when a scan from line 0 reaches `line` (before it handles
  // that line), outermost first. `line` is at most the index of the list's last line.
  std::vector<int32_t> LoopsBefore(int32_t line) const;

  // Whether a label text may expand to something other than itself: it holds a backslash (value and
  // display escapes), "<" (the alignment codes) or a carriage return, or begins with "@" (a tag line).
  static bool MayExpand(std::string_view text);

 private:
  std::unordered_map<std::string_view, int32_t> firstPlain_;
  std::vector<int32_t> withEscapes_;
  // The loops open before each line, as a tree: loopsBefore_[line] is a node (-1: none), each node a loop
  // line and the node of the loops around it.
  struct Loop {
    int32_t line;
    int32_t outer;
  };
  std::vector<Loop> loops_;
  std::vector<int32_t> loopsBefore_;
};

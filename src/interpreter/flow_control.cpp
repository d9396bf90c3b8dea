// Dispatch of a command line by its code, and the commands that work on the interpreter itself: branches
// and their case lines, loops, labels and jumps, and the end of an event.
#include <algorithm>

#include "common/checked_math.h"
#include "common/sjis.h"
#include "core/globals.h"
#include "interpreter/command_links.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/text_expansion.h"

const std::array<EventInterpreter::Handler, 500>& EventInterpreter::HandlerTable() {
  static const std::array<Handler, 500> table = [] {
    std::array<Handler, 500> t{};
    auto set = [&t](CommandCode code, Handler handler) { t[static_cast<size_t>(ToInt(code))] = handler; };
    set(CommandCode::Message, &EventInterpreter::ShowMessage);
    set(CommandCode::Choice, &EventInterpreter::ShowChoices);
    set(CommandCode::CloseChoices, &EventInterpreter::CloseChoices);
    set(CommandCode::CloseMessage, &EventInterpreter::CloseMessage);
    set(CommandCode::ConditionalBranch, &EventInterpreter::ConditionalBranch);
    set(CommandCode::StringConditionalBranch, &EventInterpreter::StringConditionalBranch);
    set(CommandCode::VariableOperation, &EventInterpreter::VariableOperation);
    set(CommandCode::StringOperation, &EventInterpreter::StringOperation);
    set(CommandCode::KeyInput, &EventInterpreter::KeyInput);
    set(CommandCode::GameValueOperation, &EventInterpreter::GameValueOperation);
    set(CommandCode::Transfer, &EventInterpreter::Transfer);
    set(CommandCode::Sound, &EventInterpreter::Sound);
    set(CommandCode::PrepareTransition, &EventInterpreter::PrepareTransition);
    set(CommandCode::ExecuteTransition, &EventInterpreter::ExecuteTransition);
    set(CommandCode::Loop, &EventInterpreter::Loop);
    set(CommandCode::BreakLoop, &EventInterpreter::BreakLoop);
    set(CommandCode::EndEvent, &EventInterpreter::EndEvent);
    set(CommandCode::EraseEvent, &EventInterpreter::EraseEvent);
    set(CommandCode::ReturnToTitle, &EventInterpreter::ReturnToTitle);
    set(CommandCode::EndGame, &EventInterpreter::EndGame);
    set(CommandCode::ContinueLoop, &EventInterpreter::ContinueLoop);
    set(CommandCode::HideMap, &EventInterpreter::HideMap);
    set(CommandCode::ShowMap, &EventInterpreter::ShowMap);
    set(CommandCode::LoopCount, &EventInterpreter::LoopCount);
    set(CommandCode::Wait, &EventInterpreter::Wait);
    set(CommandCode::MoveRoute, &EventInterpreter::MoveRoute);
    set(CommandCode::WaitForMoveRoutes, &EventInterpreter::WaitForMoveRoutes);
    set(CommandCode::CallEvent, &EventInterpreter::CallEvent);
    set(CommandCode::ReserveEvent, &EventInterpreter::ReserveEvent);
    set(CommandCode::Label, &EventInterpreter::Label);
    set(CommandCode::JumpToLabel, &EventInterpreter::JumpToLabel);
    set(CommandCode::SaveLoad, &EventInterpreter::SaveLoad);
    set(CommandCode::ReadSavedVariable, &EventInterpreter::ReadSavedVariable);
    set(CommandCode::WriteSavedVariable, &EventInterpreter::WriteSavedVariable);
    set(CommandCode::MovementDuringEventOn, &EventInterpreter::MovementDuringEventOn);
    set(CommandCode::MovementDuringEventOff, &EventInterpreter::MovementDuringEventOff);
    set(CommandCode::ChangeTileFlags, &EventInterpreter::ChangeTileFlags);
    set(CommandCode::DatabaseOperation, &EventInterpreter::DatabaseOperation);
    set(CommandCode::CharacterOperation, &EventInterpreter::CharacterOperation);
    set(CommandCode::ScreenShake, &EventInterpreter::ScreenShake);
    set(CommandCode::ScreenScroll, &EventInterpreter::ScreenScroll);
    set(CommandCode::Case401, &EventInterpreter::CaseLine);
    set(CommandCode::Case402, &EventInterpreter::CaseLine);
    set(CommandCode::Case420, &EventInterpreter::CaseLine);
    set(CommandCode::Case421, &EventInterpreter::CaseLine);
    set(CommandCode::LoopEnd, &EventInterpreter::LoopEnd);
    set(CommandCode::BranchEnd, &EventInterpreter::BranchEnd);
    return t;
  }();
  return table;
}

bool EventInterpreter::Dispatch() {
  ++GameState.commandsThisFrame;
  if (!HasCurrentLine()) {
    EndOfList();
    return true;
  }
  const std::vector<int32_t>& operands = CurrentLine().operands;
  args = std::span<const int32_t>(operands.data(), operands.size());
  const int32_t code = operands.empty() ? 0 : operands[0];
  const Handler handler = code >= 0 && code < 500 ? HandlerTable()[static_cast<size_t>(code)] : nullptr;
  if (handler) return (this->*handler)();
  const ModuleCommandHandler moduleHandler = FindModuleCommand(code);
  return moduleHandler ? moduleHandler(*this) : true;
}

namespace {

// The branch-state entry of an indent, or null for indents outside 0-49.
int32_t* BranchEntry(std::array<int32_t, EventInterpreter::BranchLevels>& state, int32_t indent) {
  if (indent < 0 || indent >= EventInterpreter::BranchLevels) return nullptr;
  return &state[static_cast<size_t>(indent)];
}

bool Repeats(int32_t counter) { return counter > 0 || counter < -99999; }

int32_t CodeOf(const EventCommand& command) { return command.operands.empty() ? 0 : command.operands[0]; }

}  // namespace

bool EventInterpreter::ConditionalBranch() {
  const int32_t count = Arg(1) & 0x0F;
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    const size_t base = static_cast<size_t>(3 * i);
    const int32_t left = GetValue(Arg(2 + base));
    const int32_t flags = Arg(4 + base);
    const int32_t right = (flags & 0x10) ? Arg(3 + base) : GetValue(Arg(3 + base));
    if (ConditionOperatorHolds(flags & 0x0F, left, right)) {
      result = i + 1;
      break;
    }
  }
  if (int32_t* entry = BranchEntry(branchState, CurrentIndent())) *entry = result;
  return true;
}

bool EventInterpreter::StringConditionalBranch() {
  const int32_t count = Arg(1) & 0x0F;
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t spec = Arg(2 + static_cast<size_t>(i));
    const std::string left = GetString(spec & 0xFFFFFF);
    const std::string right = (spec & 0x0F000000) == 0 ? StringArg(static_cast<size_t>(i))
                                                        : GetString(Arg(2 + static_cast<size_t>(count + i)));
    bool holds = false;
    switch (static_cast<uint32_t>(spec) >> 28) {
      case 0: holds = left == right; break;
      case 1: holds = left != right; break;
      case 2: holds = SjisFind(left, right) != std::string::npos; break;
      default: break;
    }
    if (holds) {
      result = i + 1;
      break;
    }
  }
  if (int32_t* entry = BranchEntry(branchState, CurrentIndent())) *entry = result;
  return true;
}

bool EventInterpreter::CaseLine() {
  int32_t* entry = BranchEntry(branchState, CurrentIndent());
  if (entry && *entry == Arg(1)) {
    *entry = CaseDone;
    return true;
  }
  SkipToSameIndent();
  return true;
}

bool EventInterpreter::BranchEnd() {
  if (int32_t* entry = BranchEntry(branchState, CurrentIndent())) *entry = CaseDone;
  return true;
}

bool EventInterpreter::Loop() {
  loopIndents.push_back(CurrentIndent());
  loopCounters.push_back(EndlessLoop);
  return true;
}

bool EventInterpreter::LoopCount() {
  loopIndents.push_back(CurrentIndent());
  loopCounters.push_back(SaturateToInt(int64_t{GetValue(Arg(1))} - 1));
  if (GetValue(Arg(1)) < 1) LoopExit();
  return true;
}

int32_t EventInterpreter::FindLoopStart(int32_t indent) const {
  for (int32_t i = line - 1; i >= 0; --i) {
    if (static_cast<size_t>(i) < commands.size() && commands[static_cast<size_t>(i)].indent == indent) return i;
  }
  return -1;
}

bool EventInterpreter::LoopEnd() {
  // A loop end with no loop open does nothing.
  if (loopCounters.empty() || loopIndents.empty()) return true;
  int32_t& counter = loopCounters.back();
  if (Repeats(counter)) {
    if (counter != INT32_MIN) --counter;
    const int32_t start = FindLoopStart(CurrentIndent());
    if (start >= 0) line = start;
    return true;
  }
  loopIndents.pop_back();
  loopCounters.pop_back();
  return true;
}

void EventInterpreter::LoopBack() {
  if (loopIndents.empty() || loopCounters.empty()) return;
  const int32_t indent = loopIndents.back();
  int32_t& counter = loopCounters.back();
  if (counter != INT32_MIN) --counter;
  const int32_t start = FindLoopStart(indent);
  if (start >= 0) line = start;
}

void EventInterpreter::LoopExit() {
  if (loopIndents.empty() || loopCounters.empty()) return;
  const int32_t indent = loopIndents.back();
  const int32_t last = static_cast<int32_t>(commands.size()) - 1;
  for (int32_t i = line + 1; i < last; ++i) {
    const EventCommand& command = commands[static_cast<size_t>(i)];
    if (CodeOf(command) == ToInt(CommandCode::LoopEnd) && command.indent <= indent) {
      line = i;
      loopIndents.pop_back();
      loopCounters.pop_back();
      return;
    }
  }
}

bool EventInterpreter::BreakLoop() {
  LoopExit();
  return true;
}

bool EventInterpreter::ContinueLoop() {
  if (loopIndents.empty() || loopCounters.empty()) return true;
  if (Repeats(loopCounters.back())) {
    LoopBack();
  } else {
    LoopExit();
  }
  return true;
}

bool EventInterpreter::EndEvent() {
  EndOfList();
  return true;
}

bool EventInterpreter::Label() { return true; }

bool EventInterpreter::JumpToLabel() {
  const std::string name = ExpandMessageText(StringArg(0), eventId, commonEventId, originMapId, false);
  const int32_t jumpLine = line;
  const int32_t last = static_cast<int32_t>(commands.size()) - 1;
  // The scan keeps the loops that enclose each line it passes: the lines that opened them.
  std::vector<int32_t> openLoops;
  int32_t target = -1;
  std::vector<int32_t> loopsAroundJump;
  for (int32_t i = 0; i < last; ++i) {
    if (i == jumpLine) loopsAroundJump = openLoops;
    const EventCommand& command = commands[static_cast<size_t>(i)];
    const int32_t code = CodeOf(command);
    if (code == ToInt(CommandCode::Loop) || code == ToInt(CommandCode::LoopCount)) {
      openLoops.push_back(i);
    } else if (code == ToInt(CommandCode::LoopEnd)) {
      if (!openLoops.empty()) openLoops.pop_back();
    } else if (code == ToInt(CommandCode::Label)) {
      const std::string labelName = command.strings.empty() ? std::string() : command.strings[0];
      if (ExpandMessageText(labelName, eventId, commonEventId, originMapId, false) == name) {
        target = i;
        break;
      }
    }
  }
  if (target < 0) return true;
  if (jumpLine >= target) {
    // The jump lies after the label: the loops around it are found by going on to it.
    std::vector<int32_t> scan = openLoops;
    for (int32_t i = target; i < jumpLine && i < last; ++i) {
      const int32_t code = CodeOf(commands[static_cast<size_t>(i)]);
      if (code == ToInt(CommandCode::Loop) || code == ToInt(CommandCode::LoopCount)) {
        scan.push_back(i);
      } else if (code == ToInt(CommandCode::LoopEnd) && !scan.empty()) {
        scan.pop_back();
      }
    }
    loopsAroundJump = scan;
  }
  // The loop stacks now hold the loops around the label. A loop around both the jump and the label keeps its
  // remaining repetitions; a loop entered by the jump starts afresh (a counted loop from its count).
  const bool stacksMatch = loopsAroundJump.size() == loopIndents.size() && loopIndents.size() == loopCounters.size();
  std::vector<int32_t> indents;
  std::vector<int32_t> counters;
  for (size_t k = 0; k < openLoops.size(); ++k) {
    const EventCommand& loopLine = commands[static_cast<size_t>(openLoops[k])];
    indents.push_back(loopLine.indent);
    if (stacksMatch && k < loopsAroundJump.size() && loopsAroundJump[k] == openLoops[k]) {
      counters.push_back(loopCounters[k]);
    } else if (CodeOf(loopLine) == ToInt(CommandCode::Loop)) {
      counters.push_back(EndlessLoop);
    } else {
      const int32_t count = GetValue(loopLine.operands.size() > 1 ? loopLine.operands[1] : 0);
      counters.push_back(SaturateToInt(int64_t{count} - 1));
    }
  }
  loopIndents = std::move(indents);
  loopCounters = std::move(counters);
  line = target;
  return true;
}

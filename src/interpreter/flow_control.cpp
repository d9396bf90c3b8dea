// Dispatch of a command line by its code, and the commands that work on the interpreter itself: branches
// and their case lines, loops, labels and jumps, and the end of an event.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "common/checked_math.h"
#include "common/sjis.h"
#include "core/globals.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/label_index.h"
#include "interpreter/module_links.h"
#include "interpreter/text_expansion.h"

namespace {

using CommandHandler = bool (*)(EventInterpreter&);

// An interpreter command as an entry of the table.
template <bool (EventInterpreter::*Member)()>
bool Own(EventInterpreter& in) {
  // Adapts a member handler to the table's plain function type, so the interpreter's own commands
  // and the module commands, which are free functions, share one array.
  return (in.*Member)();
}

// The table's slots: codes 0 to 499, then the scenario command.
constexpr size_t kLowCodes = 500;
// The slot after codes 0 to 499 holds the scenario command. kNoSlot is one past the last slot, so
// it never indexes the table.
constexpr size_t kSlots = kLowCodes + 1;
constexpr size_t kNoSlot = kSlots;
// Codes 0 to 499 map to themselves and the scenario code maps to 500. Any other code maps to
// kNoSlot, which Dispatch treats as a finished line with no effect.
constexpr size_t SlotOf(int32_t code) {
  if (code >= 0 && static_cast<size_t>(code) < kLowCodes) return static_cast<size_t>(code);
  return code == ToInt(CommandCode::ScenarioScript) ? kLowCodes : kNoSlot;
}

// These are the only codes whose slots can be replaced at run time; InstallModuleCommand and
// InstalledModuleCommand ignore every other code.
constexpr CommandCode kModuleCommandCodes[] = {
    CommandCode::Picture,          CommandCode::ScreenColor,       CommandCode::TransitionSettings,
    CommandCode::SaveLoad,         CommandCode::ReadSavedVariable, CommandCode::WriteSavedVariable,
    CommandCode::Download,         CommandCode::ScenarioScript,
};

// The content of a module command's slot until the wiring fills it.
bool UnconnectedModuleCommand(EventInterpreter& in) {
  // Static, so the text outlives this call, and thread_local, so interpreters on other threads do
  // not share it. Each call overwrites it, and snprintf cuts the text to 63 characters.
  static thread_local char name[64];
  std::snprintf(name, sizeof name, "the dispatch table's command %d", in.Arg(0));
  LinkEntryFault(name);
  // Reporting counts as finishing the line, so the run moves on instead of retrying the missing
  // command every frame.
  return true;
}

// Built at compile time. Slots that no set call reaches stay null, and Dispatch treats a null slot
// as a finished line.
constexpr std::array<CommandHandler, kSlots> BuildCommandTable() {
  std::array<CommandHandler, kSlots> t{};
  auto set = [&t](CommandCode code, CommandHandler handler) { t[SlotOf(ToInt(code))] = handler; };
  set(CommandCode::Message, Own<&EventInterpreter::ShowMessage>);
  set(CommandCode::Choice, Own<&EventInterpreter::ShowChoices>);
  set(CommandCode::CloseChoices, Own<&EventInterpreter::CloseChoices>);
  set(CommandCode::CloseMessage, Own<&EventInterpreter::CloseMessage>);
  set(CommandCode::ConditionalBranch, Own<&EventInterpreter::ConditionalBranch>);
  set(CommandCode::StringConditionalBranch, Own<&EventInterpreter::StringConditionalBranch>);
  set(CommandCode::VariableOperation, Own<&EventInterpreter::VariableOperation>);
  set(CommandCode::StringOperation, Own<&EventInterpreter::StringOperation>);
  set(CommandCode::KeyInput, Own<&EventInterpreter::KeyInput>);
  set(CommandCode::GameValueOperation, Own<&EventInterpreter::GameValueOperation>);
  set(CommandCode::Transfer, Own<&EventInterpreter::Transfer>);
  set(CommandCode::Sound, Own<&EventInterpreter::Sound>);
  set(CommandCode::PrepareTransition, Own<&EventInterpreter::PrepareTransition>);
  set(CommandCode::ExecuteTransition, Own<&EventInterpreter::ExecuteTransition>);
  set(CommandCode::Loop, Own<&EventInterpreter::Loop>);
  set(CommandCode::BreakLoop, Own<&EventInterpreter::BreakLoop>);
  set(CommandCode::EndEvent, Own<&EventInterpreter::EndEvent>);
  set(CommandCode::EraseEvent, Own<&EventInterpreter::EraseEvent>);
  set(CommandCode::ReturnToTitle, Own<&EventInterpreter::ReturnToTitle>);
  set(CommandCode::EndGame, Own<&EventInterpreter::EndGame>);
  set(CommandCode::ContinueLoop, Own<&EventInterpreter::ContinueLoop>);
  set(CommandCode::HideMap, Own<&EventInterpreter::HideMap>);
  set(CommandCode::ShowMap, Own<&EventInterpreter::ShowMap>);
  set(CommandCode::LoopCount, Own<&EventInterpreter::LoopCount>);
  set(CommandCode::Wait, Own<&EventInterpreter::Wait>);
  set(CommandCode::MoveRoute, Own<&EventInterpreter::MoveRoute>);
  set(CommandCode::WaitForMoveRoutes, Own<&EventInterpreter::WaitForMoveRoutes>);
  set(CommandCode::CallEvent, Own<&EventInterpreter::CallEvent>);
  set(CommandCode::ReserveEvent, Own<&EventInterpreter::ReserveEvent>);
  set(CommandCode::Label, Own<&EventInterpreter::Label>);
  set(CommandCode::JumpToLabel, Own<&EventInterpreter::JumpToLabel>);
  set(CommandCode::MovementDuringEventOn, Own<&EventInterpreter::MovementDuringEventOn>);
  set(CommandCode::MovementDuringEventOff, Own<&EventInterpreter::MovementDuringEventOff>);
  set(CommandCode::ChangeTileFlags, Own<&EventInterpreter::ChangeTileFlags>);
  set(CommandCode::DatabaseOperation, Own<&EventInterpreter::DatabaseOperation>);
  set(CommandCode::CharacterOperation, Own<&EventInterpreter::CharacterOperation>);
  set(CommandCode::ScreenShake, Own<&EventInterpreter::ScreenShake>);
  set(CommandCode::ScreenScroll, Own<&EventInterpreter::ScreenScroll>);
  set(CommandCode::Case401, Own<&EventInterpreter::CaseLine>);
  set(CommandCode::Case402, Own<&EventInterpreter::CaseLine>);
  set(CommandCode::Case420, Own<&EventInterpreter::CaseLine>);
  set(CommandCode::Case421, Own<&EventInterpreter::CaseLine>);
  set(CommandCode::LoopEnd, Own<&EventInterpreter::LoopEnd>);
  set(CommandCode::BranchEnd, Own<&EventInterpreter::BranchEnd>);
  // Filled last, so each module slot starts with the stub even if a set above named the same code.
  for (CommandCode code : kModuleCommandCodes) set(code, UnconnectedModuleCommand);
  return t;
}

// Every command the player knows, by slot. The interpreter's own entries never change; the wiring fills
// the module commands' slots.
constinit std::array<CommandHandler, kSlots> commandTable = BuildCommandTable();

bool IsModuleCommand(CommandCode code) {
  return std::find(std::begin(kModuleCommandCodes), std::end(kModuleCommandCodes), code) !=
         std::end(kModuleCommandCodes);
}

}  // namespace

ModuleValues ModuleValueLink;

// The view refers to a static array, so it stays valid for the whole program.
std::span<const CommandCode> ModuleCommandCodes() { return kModuleCommandCodes; }

void InstallModuleCommand(CommandCode code, ModuleCommandHandler handler) {
  // Codes outside the module list are ignored, so the interpreter's own entries cannot be
  // replaced; a null handler puts the stub back.
  if (!IsModuleCommand(code)) return;
  commandTable[SlotOf(ToInt(code))] = handler ? handler : UnconnectedModuleCommand;
}

ModuleCommandHandler InstalledModuleCommand(CommandCode code) {
  // Null comes back both for codes that are not module commands and for module slots still holding
  // the stub, so callers never receive the stub itself.
  if (!IsModuleCommand(code)) return nullptr;
  const CommandHandler handler = commandTable[SlotOf(ToInt(code))];
  return handler == UnconnectedModuleCommand ? nullptr : handler;
}

bool EventInterpreter::Dispatch() {
  // Counted before any check, so lines past the end and unknown codes count too.
  ++GameState.commandsThisFrame;
  // A line index past the list, or a negative one, ends the list here rather than reading outside
  // it.
  if (!HasCurrentLine()) {
    EndOfList();
    return true;
  }
  const CommandOperands& operands = CurrentLine().operands;
  // args refers into the list's own storage instead of copying the operands.
  args = std::span<const int32_t>(operands.data(), operands.size());
  // A line with no operands dispatches as code 0.
  const size_t slot = SlotOf(operands.empty() ? 0 : operands[0]);
  if (slot == kNoSlot) return true;
  const CommandHandler handler = commandTable[slot];
  // Codes with no handler are skipped as finished lines.
  return handler ? handler(*this) : true;
}

namespace {

// The branch-state entry of an indent, or null for indents outside 0-49.
int32_t* BranchEntry(std::array<int32_t, EventInterpreter::BranchLevels>& state, int32_t indent) {
  // Indents outside 0 to 49 give null. The branch commands then record nothing, and a case line at
  // such an indent always skips its body.
  if (indent < 0 || indent >= EventInterpreter::BranchLevels) return nullptr;
  return &state[static_cast<size_t>(indent)];
}

// True while a loop has passes left: a positive count, or any endless value. For a counted loop of
// 3 the stack holds 2. Loop ends see 2 and then 1 and jump back, then see 0 and close, so the body
// runs three times.
bool Repeats(int32_t counter) { return counter > 0 || counter < -99999; }

}  // namespace

bool EventInterpreter::ConditionalBranch() {
  // The low four bits give up to 15 conditions of three operands each, starting at operand 2: the
  // left variable, the right operand and the flags. Flag bit 0x10 makes the right operand a
  // literal instead of a variable id, and the low nibble is the operator.
  const int32_t count = Arg(1) & 0x0F;
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    const size_t base = static_cast<size_t>(3 * i);
    const int32_t left = GetValue(Arg(2 + base));
    const int32_t flags = Arg(4 + base);
    const int32_t right = (flags & 0x10) ? Arg(3 + base) : GetValue(Arg(3 + base));
    if (ConditionOperatorHolds(flags & 0x0F, left, right)) {
      // The result is the 1-based number of the first condition that holds, or 0 when none does.
      // With three conditions where only the second holds, the entry becomes 2, and the case line
      // whose operand 1 is 2 is entered.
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
    // There is one spec per condition, from operand 2 on. Its low 24 bits name the left string,
    // any of bits 24 to 27 makes the right side a string variable instead of string operand i, and
    // the top four bits pick the operator.
    const int32_t spec = Arg(2 + static_cast<size_t>(i));
    const std::string left = GetString(spec & 0xFFFFFF);
    // The right-side variable ids follow all the specs: with two conditions the specs are operands
    // 2 and 3, and the right ids are operands 4 and 5.
    const std::string right = (spec & 0x0F000000) == 0 ? std::string(StringArg(static_cast<size_t>(i)))
                                                        : GetString(Arg(2 + static_cast<size_t>(count + i)));
    bool holds = false;
    switch (static_cast<uint32_t>(spec) >> 28) {
      case 0: holds = left == right; break;
      case 1: holds = left != right; break;
      // Operator 2 holds when SjisFind finds the right text inside the left; operators 3 to 15
      // never hold.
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
  // A case line is entered only when its operand 1 equals the recorded result, and operand 1 of 0
  // matches when no condition held. CaseDone then makes later case lines of the same branch skip
  // their bodies, unless their operand 1 is -100.
  if (entry && *entry == Arg(1)) {
    *entry = CaseDone;
    return true;
  }
  SkipToSameIndent();
  return true;
}

bool EventInterpreter::BranchEnd() {
  // Resets the entry so that a stale result cannot select a case of a later branch at this indent
  // before that branch's command runs.
  if (int32_t* entry = BranchEntry(branchState, CurrentIndent())) *entry = CaseDone;
  return true;
}

bool EventInterpreter::Loop() {
  // The two loop stacks are pushed and popped together, one pair per open loop, innermost last.
  loopIndents.push_back(CurrentIndent());
  loopCounters.push_back(EndlessLoop);
  return true;
}

bool EventInterpreter::LoopCount() {
  loopIndents.push_back(CurrentIndent());
  // Operand 1 names the variable holding the count. The counter stores one less because the pass
  // now starting is the first, and SaturateToInt keeps a count of INT32_MIN from wrapping.
  loopCounters.push_back(SaturateToInt(int64_t{GetValue(Arg(1))} - 1));
  // A count below 1 leaves at once through LoopExit, which also pops the pair just pushed when a
  // closing loop end is found.
  if (GetValue(Arg(1)) < 1) LoopExit();
  return true;
}

int32_t EventInterpreter::FindLoopStart(int32_t indent) const {
  // Walks back from the line above the current one to the nearest line at the given indent, taken
  // as the loop's opening line; -1 when there is none.
  for (int32_t i = line - 1; i >= 0; --i) {
    if (static_cast<size_t>(i) < commands.size() && commands[static_cast<size_t>(i)].indent == indent) return i;
  }
  return -1;
}

bool EventInterpreter::LoopEnd() {
  // A loop end with no loop open does nothing.
  if (loopCounters.empty() || loopIndents.empty()) return true;
  // The counter is the innermost loop's, while the search below uses this loop end's own indent.
  int32_t& counter = loopCounters.back();
  if (Repeats(counter)) {
    // INT32_MIN is left as it is so the decrement cannot overflow; being below -99999, it stays
    // endless. An endless counter starts at -100000 and goes down each pass until it rests there.
    if (counter != INT32_MIN) --counter;
    const int32_t start = FindLoopStart(CurrentIndent());
    // With no opening line found, the line stays put, but the repetition has still been used.
    if (start >= 0) line = start;
    return true;
  }
  loopIndents.pop_back();
  loopCounters.pop_back();
  return true;
}

// Uses up a repetition just as a loop end would, then returns to the nearest earlier line at the
// innermost loop's recorded indent.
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
  // Scans the lines after the current one, stopping before the list's last line, for the first
  // loop end at or outside the innermost loop's indent. The line moves there and the loop closes;
  // if none is found, the line and stacks stay unchanged.
  for (int32_t i = line + 1; i < last; ++i) {
    const EventCommand& command = commands[static_cast<size_t>(i)];
    if (command.Code() == ToInt(CommandCode::LoopEnd) && command.indent <= indent) {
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
  // A continue on the last pass leaves the loop instead of going back. In a counted loop of 2, a
  // continue in the first pass goes back with the counter at 0, and a continue in the second pass
  // exits.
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

// Labels only mark targets for JumpToLabel; running one does nothing.
bool EventInterpreter::Label() { return true; }

bool EventInterpreter::JumpToLabel() {
  // The name is expanded with this interpreter's event, common event and map, so it can depend on
  // variables at jump time.
  const std::string name = ExpandMessageText(StringArg(0), eventId, commonEventId, originMapId, false);
  // Saved before the line changes, to find the loops around the jump.
  const int32_t jumpLine = line;
  const int32_t last = static_cast<int32_t>(commands.size()) - 1;
  // The first label, from line 0 on, whose expanded text is the name: the first one whose text has no
  // escape and reads the name as it stands, unless a label with escapes before it expands to the name.
  const LabelIndex& labels = commands.Labels();
  // A negative value means no plain label bears the name.
  int32_t target = labels.FirstPlain(name);
  for (const int32_t i : labels.WithEscapes()) {
    // Labels with escapes that come after the plain match cannot win, so the scan stops there.
    if (target >= 0 && i > target) break;
    const EventCommand& command = commands[static_cast<size_t>(i)];
    const std::string_view labelName = command.strings.empty() ? std::string_view() : command.strings[0];
    if (ExpandMessageText(labelName, eventId, commonEventId, originMapId, false) == name) {
      target = i;
      break;
    }
  }
  // When no label matches, the jump is a finished line that changes nothing.
  if (target < 0) return true;
  // The loops open at the label, and those open at the jump (a jump past the last line counts from there),
  // by the lines that opened them.
  const std::vector<int32_t> openLoops = labels.LoopsBefore(target);
  const std::vector<int32_t> loopsAroundJump = labels.LoopsBefore(std::min(jumpLine, last));
  // The loop stacks now hold the loops around the label. A loop around both the jump and the label keeps its
  // remaining repetitions; a loop entered by the jump starts afresh (a counted loop from its count).
  const bool stacksMatch = loopsAroundJump.size() == loopIndents.size() && loopIndents.size() == loopCounters.size();
  std::vector<int32_t> indents;
  std::vector<int32_t> counters;
  for (size_t k = 0; k < openLoops.size(); ++k) {
    const EventCommand& loopLine = commands[static_cast<size_t>(openLoops[k])];
    indents.push_back(loopLine.indent);
    // Only common outer loops keep their counters: the k-th loop at the label must be the k-th
    // loop around the jump. A jump from inside loop A to a label inside a later loop B compares
    // [B] with [A], so B starts afresh.
    if (stacksMatch && k < loopsAroundJump.size() && loopsAroundJump[k] == openLoops[k]) {
      counters.push_back(loopCounters[k]);
    } else if (loopLine.Code() == ToInt(CommandCode::Loop)) {
      counters.push_back(EndlessLoop);
    } else {
      // A fresh counted loop takes its count from the variable in its operand 1, less one, as
      // LoopCount does.
      const int32_t count = GetValue(loopLine.operands.size() > 1 ? loopLine.operands[1] : 0);
      counters.push_back(SaturateToInt(int64_t{count} - 1));
    }
  }
  // The stacks are replaced as a whole, so loops around the jump that do not enclose the label are
  // closed.
  loopIndents = std::move(indents);
  loopCounters = std::move(counters);
  line = target;
  return true;
}

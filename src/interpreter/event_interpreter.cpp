#include "interpreter/event_interpreter.h"

#include <cstring>
#include <unordered_map>

#include "common/error_report.h"
#include "common/sjis.h"
#include "core/globals.h"
#include "data/database.h"
#include "interpreter/id_range.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/text_entry.h"

uint8_t GameLoadedFlag = 0;

// --- identity ---

namespace {

struct InterpreterRegistry {
  std::unordered_map<InterpreterId, EventInterpreter*> byId;
  InterpreterId nextId = 1;
};

// Never destroyed: interpreters in global records end their identities during static destruction.
InterpreterRegistry& Registry() {
  static InterpreterRegistry* registry = new InterpreterRegistry;
  return *registry;
}

}  // namespace

// Releases a chain of children one at a time, so that deep call chains do not recurse in destructors.
void EventInterpreter::ReleaseChain(std::unique_ptr<EventInterpreter> chain) {
  while (chain) {
    std::unique_ptr<EventInterpreter> next = std::move(chain->child_);
    chain.reset();
    chain = std::move(next);
  }
}

InterpreterId EventInterpreter::StableId() const {
  if (id_ == 0) {
    InterpreterRegistry& registry = Registry();
    id_ = registry.nextId++;
    registry.byId[id_] = const_cast<EventInterpreter*>(this);
  }
  return id_;
}

EventInterpreter* EventInterpreter::FindById(InterpreterId id) {
  if (id == 0) return nullptr;
  const auto& byId = Registry().byId;
  const auto found = byId.find(id);
  return found == byId.end() ? nullptr : found->second;
}

void EventInterpreter::EndIdentity() {
  if (id_ != 0) {
    Registry().byId.erase(id_);
    id_ = 0;
  }
}

// --- construction, copies and moves ---

EventInterpreter::EventInterpreter() = default;

EventInterpreter::EventInterpreter(const EventInterpreter& other) { CopyFrom(other); }

EventInterpreter::EventInterpreter(EventInterpreter&& other) noexcept { MoveFrom(other); }

EventInterpreter& EventInterpreter::operator=(const EventInterpreter& other) {
  if (this == &other) return *this;
  EventInterpreter copy(other);
  return *this = std::move(copy);
}

EventInterpreter& EventInterpreter::operator=(EventInterpreter&& other) noexcept {
  if (this == &other) return *this;
  // Keep the old chain alive until other (which may lie inside it) has been taken over.
  std::unique_ptr<EventInterpreter> oldChain = std::move(child_);
  EndIdentity();
  MoveFrom(other);
  ReleaseChain(std::move(oldChain));
  return *this;
}

EventInterpreter::~EventInterpreter() {
  EndIdentity();
  ReleaseChain(std::move(child_));
}

void EventInterpreter::CopyFrom(const EventInterpreter& other) {
  // Copies every field, then the chain of children one level at a time.
  EventInterpreter* target = this;
  const EventInterpreter* source = &other;
  for (;;) {
    target->autoFetch = source->autoFetch;
    target->depth = source->depth;
    target->line = source->line;
    target->blocked = source->blocked;
    target->waitForMoves = source->waitForMoves;
    target->keyInputWait = source->keyInputWait;
    target->originMapId = source->originMapId;
    target->eventId = source->eventId;
    target->commonEventId = source->commonEventId;
    target->waitFrames = source->waitFrames;
    target->branchState = source->branchState;
    target->commands = source->commands;
    target->args = source->args;
    target->autorunEvents = source->autorunEvents;
    target->calleeCommonEventId = source->calleeCommonEventId;
    target->loopIndents = source->loopIndents;
    target->loopCounters = source->loopCounters;
    target->autorunLists_ = source->autorunLists_;
    target->retired_ = source->retired_;
    target->nesting_ = source->nesting_;
    if (!source->childRunning_) break;
    target->child_ = std::make_unique<EventInterpreter>();
    target->childRunning_ = true;
    target = target->child_.get();
    source = source->child_.get();
  }
}

void EventInterpreter::MoveFrom(EventInterpreter& other) noexcept {
  autoFetch = other.autoFetch;
  depth = other.depth;
  line = other.line;
  blocked = other.blocked;
  waitForMoves = other.waitForMoves;
  keyInputWait = other.keyInputWait;
  originMapId = other.originMapId;
  eventId = other.eventId;
  commonEventId = other.commonEventId;
  waitFrames = other.waitFrames;
  branchState = other.branchState;
  commands = std::move(other.commands);
  args = other.args;
  other.args = {};
  autorunEvents = std::move(other.autorunEvents);
  calleeCommonEventId = other.calleeCommonEventId;
  loopIndents = std::move(other.loopIndents);
  loopCounters = std::move(other.loopCounters);
  autorunLists_ = std::move(other.autorunLists_);
  retired_ = std::move(other.retired_);
  nesting_ = other.nesting_;
  child_ = std::move(other.child_);
  childRunning_ = other.childRunning_;
  other.childRunning_ = false;
  id_ = other.id_;
  other.id_ = 0;
  if (id_ != 0) Registry().byId[id_] = this;
}

// --- children ---

EventInterpreter& EventInterpreter::StartChild(CommandList list, int32_t childEventId, int32_t childCommonEventId) {
  if (!childRunning_) {
    if (!child_) {
      child_ = std::make_unique<EventInterpreter>();
      child_->nesting_ = nesting_ + 1;
    }
    childRunning_ = true;
  }
  child_->Start(std::move(list), childEventId, childCommonEventId);
  return *child_;
}

void EventInterpreter::RemoveChild() {
  // The running chain below this interpreter is parked, one level at a time.
  for (EventInterpreter* caller = this; caller->childRunning_; caller = caller->child_.get()) {
    caller->childRunning_ = false;
    caller->child_->Park();
  }
}

void EventInterpreter::Park() {
  // Whatever pointed at the call's interpreter finds nothing now, as when it was freed.
  EndIdentity();
  commands.clear();
  retired_.clear();
  // The fields that Start keeps, as a new interpreter holds them; Start sets all others.
  autoFetch = 0;
  depth = 0;
  args = {};
  autorunEvents.clear();
  autorunLists_.clear();
}

void EventInterpreter::ClearBranchState() {
  // In blocks of plain stores: one fill of the whole array compiles to a string store, which is slow to
  // start for so few bytes, and every call starts a list.
  constexpr std::array<int32_t, 10> kZeros{};
  static_assert(BranchLevels % kZeros.size() == 0);
  for (size_t i = 0; i < branchState.size(); i += kZeros.size())
    std::memcpy(&branchState[i], kZeros.data(), sizeof kZeros);
}

// --- life cycle ---

void EventInterpreter::Init(int32_t newDepth, uint8_t newAutoFetch) {
  depth = newDepth;
  autoFetch = newAutoFetch;
  if (autoFetch) {
    // The main interpreter is initialised at every title start, after the common events were (re)loaded.
    ForgetCommonEventSnapshots();
    for (const CommonEvent& event : CommonEvents.events) {
      if ((event.trigger & 0x0F) != 1) continue;
      autorunEvents.push_back(event);
      autorunLists_.push_back(CommandList(event.commands));
    }
  }
  Reset();
}

void EventInterpreter::Reset() {
  originMapId = 0;
  eventId = -1;
  commonEventId = -1;
  blocked = 0;
  waitForMoves = 0;
  keyInputWait = 0;
  waitFrames = 0;
  if (!commands.empty()) retired_ = std::move(commands);
  commands.clear();
  RemoveChild();
  // The two loop stacks are kept in step: counters left over from an earlier list would otherwise be read
  // by the next list's loop ends.
  loopIndents.clear();
  loopCounters.clear();
  ClearBranchState();
  calleeCommonEventId = 0;
}

void EventInterpreter::Start(CommandList list, int32_t newEventId, int32_t newCommonEventId) {
  Reset();
  originMapId = MapLink.currentMapId();
  eventId = newEventId;
  commonEventId = newCommonEventId;
  commands = std::move(list);
  retired_.clear();
  line = 0;
}

void EventInterpreter::EndOfList() {
  // The list that ends may hold the operands of the handler that ends it: keep it until the next start.
  retired_ = std::move(commands);
  commands.clear();
  loopIndents.clear();
  loopCounters.clear();
  if (GameState.reloadGraphics || !autoFetch || eventId < 0) return;
  const int32_t index = MapLink.findEventIndex(eventId);
  if (index >= 0 && index < MapLink.eventCount()) MapLink.unlockFacingAt(index);
}

void EventInterpreter::SkipToSameIndent() {
  if (!HasCurrentLine()) return;
  const int8_t indent = CurrentLine().indent;
  const int32_t last = static_cast<int32_t>(commands.size()) - 1;
  while (line < last && commands[static_cast<size_t>(line) + 1].indent != indent) ++line;
}

std::string_view EventInterpreter::StringArg(size_t i) const {
  if (!HasCurrentLine()) return std::string_view();
  const CommandStrings& strings = CurrentLine().strings;
  return i < strings.size() ? strings[i] : std::string_view();
}

size_t EventInterpreter::StringArgCount() const { return HasCurrentLine() ? CurrentLine().strings.size() : 0; }

// --- the run loop ---

namespace {

// The interpreters whose calls a run went into, with the passes each made so far. Most runs go a few calls
// deep; those keep their callers on the machine stack.
class CallerStack {
 public:
  struct Frame {
    EventInterpreter* interpreter;
    int32_t passes;
  };
  bool empty() const { return size_ == 0; }
  void push(Frame frame) {
    if (size_ < near_.size()) {
      near_[size_] = frame;
    } else {
      far_.push_back(frame);
    }
    ++size_;
  }
  Frame pop() {
    --size_;
    if (size_ < near_.size()) return near_[size_];
    const Frame frame = far_.back();
    far_.pop_back();
    return frame;
  }

 private:
  std::array<Frame, 16> near_;
  std::vector<Frame> far_;
  size_t size_ = 0;
};

}  // namespace

void EventInterpreter::Run() {
  if (GameLoadedFlag) return;
  // Children run as part of their caller's pass. The chain is walked with an explicit stack, so that calls
  // nested thousands deep do not deepen the machine stack.
  CallerStack callers;
  EventInterpreter* current = this;
  int32_t passes = 0;
  bool backFromChild = false;
  for (;;) {
    if (current->RunPasses(passes, backFromChild)) {
      callers.push({current, passes});
      current = current->child_.get();
      passes = 0;
      backFromChild = false;
      if (GameLoadedFlag) return;
      continue;
    }
    if (GameLoadedFlag || callers.empty()) return;
    const CallerStack::Frame caller = callers.pop();
    current = caller.interpreter;
    passes = caller.passes;
    backFromChild = true;
  }
}

bool EventInterpreter::RunPasses(int32_t& passes, bool backFromChild) {
  if (backFromChild) {
    // The rest of the pass in which the child ran.
    if (childRunning_ && child_->commands.empty()) RemoveChild();
    if (childRunning_ || !RunPassAfterChild()) return false;
  }
  for (;;) {
    if (++passes > MaxPassesPerRun) {
      passes = 0;
      ReportTooManyPasses();
    }
    if (childRunning_) return true;
    if (!RunPassAfterChild()) return false;
  }
}

void EventInterpreter::ReportTooManyPasses() {
  ReportError(FormatInterpreterText(kTooManyPasses, eventId, commonEventId, line), std::string(), std::string());
  waitFrames = TooManyPassesWait;
}

inline bool EventInterpreter::RunPassAfterChild() {
  // Nothing to wait for and a list to run, the usual case, is one test; anything else takes the steps in
  // their order.
  const bool nothingToWaitFor =
      (MainInterpreter.textEntryHandle | blocked | waitForMoves | keyInputWait | GameState.scrollWait |
       ((GameState.transitionRunning != 0) & (GameState.transitionWait != 0)) | (waitFrames > 0) |
       (GameState.RunState == 0) | commands.empty()) == 0;
  if (!nothingToWaitFor && !WaitsPassed()) return false;
  CurrentMapEventId = eventId;
  CurrentCommonEventId = commonEventId;
  CurrentEventLine = line;
  if (!Dispatch() || GameState.RunState < 1) return false;
  if (DbReadErrorFlag) ReportDbReadError();
  // The line is done, also when it asked for a load: a load that cannot be applied leaves every
  // interpreter past the line that asked for it.
  ++line;
  return !GameLoadedFlag;
}

void EventInterpreter::ReportDbReadError() {
  ReportError(FormatInterpreterText(kDbReadAfterCommand, eventId, commonEventId, line), std::string(),
              std::string());
  DbReadErrorFlag = 0;
}

bool EventInterpreter::WaitsPassed() {
  SystemState& system = MainInterpreter;
  if (system.textEntryHandle != 0 && !TakeTextEntry()) return false;
  if (blocked) return false;
  if (GameState.transitionRunning && GameState.transitionWait) return false;
  if (waitForMoves) {
    if (MapLink.forcedMoveRouteRunning()) return false;
    waitForMoves = 0;
  }
  if (GameState.scrollWait) {
    if (MapLink.isScrolling()) return false;
    GameState.scrollWait = 0;
  }
  if (keyInputWait) {
    PollKeyInput();
    return false;
  }
  if (waitFrames > 0) {
    waitFrames -= TicksPerFrame;
    return false;
  }
  if (GameState.RunState == 0) return false;
  if (commands.empty()) {
    if (autoFetch && depth == 0) FetchNext();
    if (commands.empty()) return false;
  }
  return true;
}

// The key that ended the entry may still be down; the input poll that followed the entry's end took it as
// held, not as a new press (see HoldKeysAfterWait), so that the lines after the entry do not take it again.
bool EventInterpreter::TakeTextEntry() {
  SystemState& system = MainInterpreter;
  const int handle = system.textEntryHandle;
  const int state = GetTextEntryState(handle);
  if (state == 0) return false;
  if (state == 2) {
    system.textEntryResult = -1;
    SetString(system.textEntryVariable, system.textEntryText);
    DeleteTextEntry(handle);
  } else {
    system.textEntryResult = 0;
    const std::string typed = GetTextEntryText(handle);
    DeleteTextEntry(handle);
    // Single-byte backslashes are doubled, so that the text does not read as escapes later.
    std::string escaped;
    escaped.reserve(typed.size());
    for (size_t i = 0; i < typed.size();) {
      const size_t length = SjisCharLength(typed, i);
      if (length == 1 && typed[i] == '\\') escaped += '\\';
      escaped.append(typed, i, length);
      i += length;
    }
    system.textEntryText += escaped;
    SetString(system.textEntryVariable, system.textEntryText);
  }
  system.textEntryHandle = 0;
  return true;
}

void EventInterpreter::FetchNext() {
  if (MapLink.refreshPending()) MapLink.refreshEventPages();
  if (GameState.reservedCommonEvent >= 1) {
    const int32_t number = GameState.reservedCommonEvent;
    GameState.reservedCommonEvent = 0;
    // A reservation of a common event that does not exist is dropped.
    if (number < CommonEvents.Count()) Start(CommonEventCommands(number), eventId, number);
    return;
  }
  const int32_t count = MapLink.eventCount();
  for (int32_t i = 0; i < count; ++i) {
    if (!MapLink.startRequestedAt(i)) continue;
    if (MapLink.triggerKindAt(i) != 1) {
      MapLink.clearStartRequestAt(i);
      MapLink.faceHeroAndLockAt(i);
    }
    Start(MapLink.currentPageCommandsAt(i), MapLink.eventIdAt(i), -1);
    return;
  }
  for (size_t k = 0; k < autorunEvents.size(); ++k) {
    if (!CommonEventConditionHolds(autorunEvents[k])) continue;
    Start(k < autorunLists_.size() ? autorunLists_[k] : CommandList(autorunEvents[k].commands), 0,
          autorunEvents[k].number);
    return;
  }
}

Character* EventInterpreter::ResolveCharacter(int32_t operand) {
  const int32_t value = GetValue(operand);
  auto byEventId = [](int32_t id) -> Character* {
    if (MapLink.eventCount() <= 0) return nullptr;
    const int32_t index = MapLink.findEventIndex(id);
    if (index < 0 || index >= MapLink.eventCount()) return nullptr;
    return MapLink.eventCharacterAt(index);
  };
  if (value == -1) return byEventId(eventId);
  if (value == -2) return MapLink.hero();
  if (value >= -7 && value <= -3) return MapLink.follower(-3 - value);
  if (value >= 0) return byEventId(value);
  return nullptr;
}

// --- variables ---

int32_t EventInterpreter::RebaseId(int32_t id) const {
  if (id >= IdRange::ThisEventSelf && id < 1200000)
    return VariableIdFrom64(int64_t{IdRange::MapEventSelf} + int64_t{eventId} * 10 + id % 10);
  if (id >= IdRange::ThisCommonSelf && id < 1700000)
    return VariableIdFrom64(int64_t{IdRange::CommonSelf} + int64_t{commonEventId} * 100 + id % 100);
  if (id >= IdRange::ThisEventPosition && id < 9200000)
    return VariableIdFrom64(int64_t{IdRange::EventPosition} + int64_t{eventId} * 10 + id % 10);
  return id;
}

int32_t EventInterpreter::RebaseStringId(int32_t id) const {
  if (id >= IdRange::ThisCommonSelf && id < 1700000)
    return VariableIdFrom64(int64_t{IdRange::CommonSelf} + int64_t{commonEventId} * 100 + id % 100);
  return id;
}

int32_t EventInterpreter::GetValue(int32_t id) {
  if (id < IdRange::MapEventSelf) return id;
  if (id >= IdRange::NormalVariable && id < IdRange::SpareVariable) return Variables.NormalVariable(id - IdRange::NormalVariable);
  const int32_t rebased = RebaseId(id);
  Variables.mapOverride = originMapId;
  return Variables.GetInt(rebased);
}

void EventInterpreter::SetVariable(int32_t id, int32_t value) {
  const int32_t rebased = RebaseId(id);
  Variables.mapOverride = originMapId;
  Variables.SetInt(rebased, value);
}

std::string EventInterpreter::GetString(int32_t id) {
  const int32_t rebased = RebaseStringId(id);
  Variables.mapOverride = originMapId;
  return Variables.GetString(rebased);
}

void EventInterpreter::SetString(int32_t id, const std::string& text) {
  const int32_t rebased = RebaseStringId(id);
  Variables.mapOverride = originMapId;
  Variables.SetString(rebased, text);
}

// --- the autorun condition ---

bool ConditionOperatorHolds(int32_t op, int32_t left, int32_t right) {
  switch (op) {
    case 0: return left > right;
    case 1: return left >= right;
    case 2: return left == right;
    case 3: return left <= right;
    case 4: return left < right;
    case 5: return left != right;
    case 6: return (left & right) == right;
    default: return false;
  }
}

bool CommonEventConditionHolds(const CommonEvent& event) {
  const int32_t op = (event.trigger >> 4) & 0x0F;
  return ConditionOperatorHolds(op, Variables.GetInt(event.conditionVariable), event.compareValue);
}

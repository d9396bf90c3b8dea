#pragma once
// The event interpreter: runs one list of event command lines, a line at a time, once per frame.
//
// Several interpreters exist at once: the main interpreter (the first member of the system state), which
// fetches its own work; one per map event whose current page runs in parallel; one per running parallel or
// conditional common event; and the child of a running call, held inside its caller.
//
// Identity. Anything that must find an interpreter again later (the message and choice windows) keeps its
// StableId, never its address: interpreters live in lists that grow and in records that are replaced. A
// moved interpreter keeps its id; a copy gets a new one; an interpreter that is destroyed or assigned over
// ends its id, and FindById then gives null.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "interpreter/command_code.h"
#include "interpreter/command_list.h"

class Character;

using InterpreterId = uint64_t;  // 0: none

class EventInterpreter {
 public:
  // Entries of branchState: one per indent level.
  static constexpr int32_t BranchLevels = 50;
  // branchState entry of a branch whose case was entered or which ended.
  static constexpr int32_t CaseDone = -100;
  // loopCounters entry of an endless loop; any value below -99999 counts as endless.
  static constexpr int32_t EndlessLoop = -100000;
  // Passes of one Run call before the run is reported and made to wait.
  static constexpr int32_t MaxPassesPerRun = 50000;
  static constexpr int32_t TooManyPassesWait = 120;
  // Calls nested inside one another beyond this count are reported and skipped.
  static constexpr int32_t MaxCallNesting = 10000;

  // --- the record, in its order ---
  uint8_t autoFetch = 0;    // 1 only on the main interpreter: fetches new work when idle at depth 0
  int32_t depth = 0;        // call nesting of common-event calls
  int32_t line = 0;         // index of the current line
  uint8_t blocked = 0;      // a message or choice window waits for the player
  uint8_t waitForMoves = 0;
  uint8_t keyInputWait = 0;
  int32_t originMapId = 0;  // the map on which the list was started; self variables address it
  int32_t eventId = -1;
  int32_t commonEventId = -1;
  int32_t waitFrames = 0;   // remaining wait in ticks
  // children: see Child(), RemoveChild() (at most one: a running call)
  std::array<int32_t, BranchLevels> branchState{};
  // The integer operands of the line being dispatched (operand 0 is the code). Read them with Arg().
  std::span<const int32_t> args;
  CommandList commands;                     // the running list; empty while idle
  std::vector<CommonEvent> autorunEvents;   // main interpreter only
  int32_t calleeCommonEventId = 0;
  std::vector<int32_t> loopIndents;
  std::vector<int32_t> loopCounters;

  EventInterpreter();
  EventInterpreter(const EventInterpreter& other);
  EventInterpreter(EventInterpreter&& other) noexcept;
  EventInterpreter& operator=(const EventInterpreter& other);
  EventInterpreter& operator=(EventInterpreter&& other) noexcept;
  ~EventInterpreter();

  // --- life cycle ---
  void Init(int32_t depth, uint8_t autoFetch);
  void Reset();
  void Start(CommandList list, int32_t eventId, int32_t commonEventId);
  void Start(const std::vector<EventCommand>& list, int32_t eventId, int32_t commonEventId) {
    Start(CommandList(list), eventId, commonEventId);
  }
  bool HasCommands() const { return !commands.empty(); }
  void Run();
  void FetchNext();
  void EndOfList();
  void SkipToSameIndent();
  Character* ResolveCharacter(int32_t operand);

  // --- the running call ---
  EventInterpreter* Child() { return childRunning_ ? child_.get() : nullptr; }
  const EventInterpreter* Child() const { return childRunning_ ? child_.get() : nullptr; }
  void RemoveChild();
  // Callers above this interpreter (0 for top-level interpreters).
  int32_t NestingLevel() const { return nesting_; }

  // --- identity ---
  InterpreterId StableId() const;
  static EventInterpreter* FindById(InterpreterId id);

  // --- variables, rebased for the running event ---
  int32_t GetValue(int32_t id);
  void SetVariable(int32_t id, int32_t value);
  std::string GetString(int32_t id);
  void SetString(int32_t id, const std::string& text);
  // The rewrites of the relative ranges (the string accessors rewrite only the common-self range).
  int32_t RebaseId(int32_t id) const;
  int32_t RebaseStringId(int32_t id) const;

  // --- the current line ---
  bool HasCurrentLine() const { return line >= 0 && static_cast<size_t>(line) < commands.size(); }
  const EventCommand& CurrentLine() const { return commands[static_cast<size_t>(line)]; }
  int32_t CurrentIndent() const { return HasCurrentLine() ? CurrentLine().indent : 0; }
  // Integer operand i of the current line; 0 when the line has none.
  int32_t Arg(size_t i) const { return i < args.size() ? args[i] : 0; }
  size_t ArgCount() const { return args.size(); }
  // String operand i of the current line; "" when the line has none.
  std::string_view StringArg(size_t i) const;
  size_t StringArgCount() const;

  // --- dispatch and the handlers; true: the line is done, false: run it again next frame. The dispatch
  // table (interpreter/flow_control.cpp) holds these handlers and the slots of the commands that modules
  // above the interpreter handle (interpreter/module_links.h). ---
  bool Dispatch();

  bool ShowMessage();
  bool ShowChoices();
  bool CloseChoices();
  bool CloseMessage();
  bool ConditionalBranch();
  bool StringConditionalBranch();
  bool VariableOperation();
  bool StringOperation();
  bool KeyInput();
  bool GameValueOperation();
  bool Transfer();
  bool Sound();
  bool PrepareTransition();
  bool ExecuteTransition();
  bool Loop();
  bool BreakLoop();
  bool EndEvent();
  bool EraseEvent();
  bool ReturnToTitle();
  bool EndGame();
  bool ContinueLoop();
  bool HideMap();
  bool ShowMap();
  bool LoopCount();
  bool Wait();
  bool MoveRoute();
  bool WaitForMoveRoutes();
  bool CallEvent();
  bool ReserveEvent();
  bool Label();
  bool JumpToLabel();
  bool MovementDuringEventOn();
  bool MovementDuringEventOff();
  bool ChangeTileFlags();
  bool DatabaseOperation();
  bool CharacterOperation();
  bool ScreenShake();
  bool ScreenScroll();
  bool CaseLine();
  bool LoopEnd();
  bool BranchEnd();

  // Shared steps of the loop commands.
  void LoopBack();
  void LoopExit();

  // One step of a waiting key input (keyInputWait).
  void PollKeyInput();

  // Messages and choices.
  void OpenMessage(const std::string& text);
  void SetUpChoices(const EventCommand& choiceLine);

  // Calls a common event from a scenario script: arguments through this interpreter, the list run as a
  // child of the deepest running interpreter of MainInterpreter.
  void CallCommonEventFromScript(int32_t commonEvent, const std::vector<int32_t>& intArguments,
                                 const std::vector<std::string>& stringArguments);

 private:
  // Passes of one Run call at this level of the call chain (`passes` counts them): true when the
  // interpreter goes into its child, false when it stops for this call. `backFromChild`: the pass in which
  // the child ran goes on first.
  bool RunPasses(int32_t& passes, bool backFromChild);
  // Steps 3 to 16 of a pass; false when the run ends for this interpreter.
  bool RunPassAfterChild();
  // Steps 3 to 11 one by one: false when the pass stops before the dispatch.
  bool WaitsPassed();
  // Step 3 with a text entry open: false while it is still open.
  bool TakeTextEntry();
  void ReportTooManyPasses();
  void ReportDbReadError();
  // Parks a child whose call ended: it lets go of its lists and identity and takes back a new
  // interpreter's values for the fields that Start keeps, so that StartChild can start the next call in it
  // as in a new interpreter. Its lists keep their room.
  void Park();
  void ClearBranchState();
  // False (reported) when a call from here would nest deeper than MaxCallNesting.
  bool CanNestCall(int32_t childEventId, int32_t childCommonEventId) const;
  // Gives this interpreter its one child (a parked one, or a new one when there is none) and starts the
  // list in it.
  EventInterpreter& StartChild(CommandList list, int32_t childEventId, int32_t childCommonEventId);
  bool ClampedRelativeCommonEvent(int64_t target, int32_t* number) const;
  int32_t FindLoopStart(int32_t indent) const;
  void CopyFrom(const EventInterpreter& other);
  void MoveFrom(EventInterpreter& other) noexcept;
  void EndIdentity();
  static void ReleaseChain(std::unique_ptr<EventInterpreter> chain);

  // The child of a running call (childRunning_). When the call ends the child is parked, not freed: the
  // next call starts in it, and so on down the chain of calls.
  std::unique_ptr<EventInterpreter> child_;
  bool childRunning_ = false;
  // Snapshots of autorunEvents' command lists, started without copying.
  std::vector<CommandList> autorunLists_;
  // The list that EndOfList let go of, kept until the next start so that a handler's operands stay valid.
  CommandList retired_;
  int32_t nesting_ = 0;
  mutable InterpreterId id_ = 0;
};

// The autorun condition of a common event: the trigger byte's operator applied to the condition variable
// (read from Variables without rebasing) and the compare value.
bool CommonEventConditionHolds(const CommonEvent& event);
// A comparison of the conditions (autorun conditions and conditional branches): 0 greater, 1 greater or
// equal, 2 equal, 3 less or equal, 4 less, 5 not equal, 6 all bits of the right side set; others false.
bool ConditionOperatorHolds(int32_t op, int32_t left, int32_t right);

// Set by the load command when a save was loaded into the game; cleared at the start of each frame.
extern uint8_t GameLoadedFlag;

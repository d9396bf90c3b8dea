// Speed of the event interpreter's run loop: a common event that loops over branches, counted loops and
// calls of a second common event. Reports commands per second (one command = one dispatched line). Also the
// cost of a jump to a label that stands after many others.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "data/common_event.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/map_state.h"

namespace {

EventCommand Line(int indent, std::vector<int32_t> operands) {
  EventCommand command;
  command.operands = std::move(operands);
  command.indent = static_cast<int8_t>(indent);
  return command;
}

// Common event 1: a branch on a variable with two cases.
std::vector<EventCommand> Callee() {
  return {
      Line(0, {111, 2, 2000002, 0, 0x12, 2000002, 1, 0x12}),
      Line(0, {401, 1}),
      Line(1, {0}),
      Line(0, {401, 2}),
      Line(1, {0}),
      Line(0, {499}),
  };
}

// Common event 0: `outer` passes, each a counted loop of four whose body takes a branch, calls common
// event 1 and continues, then an endless loop left by a break.
std::vector<EventCommand> Caller(int32_t outer) {
  return {
      Line(0, {179, outer}),
      Line(1, {179, 4}),
      Line(2, {111, 1, 2000001, 5, 0x14}),
      Line(2, {401, 1}),
      Line(3, {0}),
      Line(2, {401, 0}),
      Line(3, {0}),
      Line(2, {499}),
      Line(2, {210, 500001, 0}),
      Line(2, {176}),
      Line(1, {498}),
      Line(1, {170}),
      Line(2, {171}),
      Line(1, {498}),
      Line(0, {498}),
      Line(0, {0}),
  };
}

// A fresh game whose common events 0 and 1 hold the given lines, with the map's answers and no map loaded.
void SetUpCommonEvents(std::vector<EventCommand> first, std::vector<EventCommand> second) {
  CommonEvents = CommonEventList();
  CommonEvents.events[0].commands = std::move(first);
  CommonEvents.events[1].commands = std::move(second);
  Variables = VariableStore();
  MainInterpreter = SystemState();
  MapLink = MapStateQueries();
  GameState.RunState = 1;
}

void BM_BranchesLoopsAndCalls(benchmark::State& state) {
  SetUpCommonEvents(Caller(static_cast<int32_t>(state.range(0))), Callee());
  Variables.SetInt(2000001, 3);
  Variables.SetInt(2000002, 1);
  EventInterpreter interpreter;
  const CommandList list = CommonEventCommands(0);
  int64_t commands = 0;
  for (auto _ : state) {
    GameState.commandsThisFrame = 0;
    interpreter.Start(list, 0, 0);
    interpreter.Run();
    commands += GameState.commandsThisFrame;
    if (interpreter.HasCommands()) state.SkipWithError("the list did not end within one run");
  }
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(commands);
}
// 500 passes of 60 lines each (36 of them in common event 0) stay below the 50000-pass guard of one run.
BENCHMARK(BM_BranchesLoopsAndCalls)->Arg(500);

// The cost of a common-event call against plain lines. A list of kCallLines plain lines, and a list of
// kCallLines calls of a common event that holds one such line: the difference per line of the two is what
// a call costs besides the line it runs, to be compared with the time of one plain line.
constexpr int32_t kCallLines = 1000;

// The plain line: variable 1 = variable 1 + 1.
EventCommand PlainLine() { return Line(0, {121, 2000001, 2000001, 1, 0x8}); }

// Runs common event 0 to its end once per iteration and counts its lines.
void RunCommonEventZero(benchmark::State& state, const std::vector<EventCommand>& lines) {
  SetUpCommonEvents(lines, {PlainLine()});
  EventInterpreter interpreter;
  const CommandList list = CommonEventCommands(0);
  for (auto _ : state) {
    interpreter.Start(list, 0, 0);
    interpreter.Run();
    if (interpreter.HasCommands()) state.SkipWithError("the list did not end within one run");
  }
  state.SetItemsProcessed(state.iterations() * kCallLines);
}

void BM_PlainLines(benchmark::State& state) {
  RunCommonEventZero(state, std::vector<EventCommand>(kCallLines, PlainLine()));
  state.SetLabel("items: plain lines");
}
BENCHMARK(BM_PlainLines)->Unit(benchmark::kMicrosecond);

void BM_CommonEventCall(benchmark::State& state) {
  RunCommonEventZero(state, std::vector<EventCommand>(kCallLines, Line(0, {210, 500001, 0})));
  state.SetLabel("items: calls, each running one plain line");
}
BENCHMARK(BM_CommonEventCall)->Unit(benchmark::kMicrosecond);

EventCommand TextLine(int indent, std::vector<int32_t> operands, std::string text) {
  EventCommand command = Line(indent, std::move(operands));
  command.strings = {std::move(text)};
  return command;
}

constexpr int32_t kJumps = 1000;

// `labels` labels, then a loop made of a label, a count in variable 1 and a jump back to the label while
// the count is below kJumps: every jump looks for its label past all the others.
std::vector<EventCommand> JumpLoop(int32_t labels) {
  std::vector<EventCommand> lines;
  for (int32_t i = 0; i < labels; ++i) lines.push_back(TextLine(0, {212}, "label " + std::to_string(i)));
  lines.push_back(TextLine(0, {212}, "top"));
  lines.push_back(Line(0, {121, 2000001, 2000001, 1, 0x8}));  // v1 = v1 + 1
  lines.push_back(Line(0, {111, 1, 2000001, kJumps, 0x14}));  // v1 < kJumps
  lines.push_back(Line(0, {401, 1}));
  lines.push_back(TextLine(1, {213}, "top"));
  lines.push_back(Line(0, {499}));
  lines.push_back(Line(0, {0}));
  return lines;
}

void BM_JumpOverLabels(benchmark::State& state) {
  SetUpCommonEvents(JumpLoop(static_cast<int32_t>(state.range(0))), {});
  EventInterpreter interpreter;
  const CommandList list = CommonEventCommands(0);
  int64_t jumps = 0;
  for (auto _ : state) {
    Variables.SetInt(2000001, 0);
    interpreter.Start(list, 0, 0);
    interpreter.Run();
    jumps += kJumps - 1;
    if (interpreter.HasCommands()) state.SkipWithError("the list did not end within one run");
  }
  state.SetItemsProcessed(jumps);
  state.SetLabel("items: jumps");
}
// A jump over 5,000 labels should cost no more than twice a jump over none.
BENCHMARK(BM_JumpOverLabels)->Arg(0)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

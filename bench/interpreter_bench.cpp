// Speed of the event interpreter's run loop: a common event that loops over branches, counted loops and
// calls of a second common event. Reports commands per second (one command = one dispatched line).
#include <benchmark/benchmark.h>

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

void BM_BranchesLoopsAndCalls(benchmark::State& state) {
  CommonEvents = CommonEventList();
  CommonEvents.events[0].commands = Caller(static_cast<int32_t>(state.range(0)));
  CommonEvents.events[1].commands = Callee();
  Variables = VariableStore();
  MainInterpreter = SystemState();
  MapLink = MapStateQueries();  // the map's answers, with no map loaded
  GameState.RunState = 1;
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

}  // namespace

BENCHMARK_MAIN();

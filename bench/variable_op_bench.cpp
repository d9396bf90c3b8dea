// Speed of the variable operation command inside the run loop: a common event whose counted loop runs
// variable operations of several kinds (sums, remainders, clamped products, random ranges, an indirect
// target) and a two-case branch on their result. Reports commands per second (one command = one
// dispatched line).
#include <benchmark/benchmark.h>

#include "core/globals.h"
#include "data/common_event.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/map_state.h"

namespace {

constexpr int32_t kPlainB = 0x8;
constexpr int32_t kPlain = 0xC;
constexpr int32_t kIndirectTarget = 0x10;

constexpr int32_t V(int32_t index) { return 2000000 + index; }
constexpr int32_t Options(int32_t assign, int32_t calc, int32_t flags = 0) { return flags | assign << 8 | calc << 12; }

EventCommand Line(int indent, std::vector<int32_t> operands) {
  EventCommand command;
  command.operands = std::move(operands);
  command.indent = static_cast<int8_t>(indent);
  return command;
}

// `passes` turns of a loop of 13 lines: five variable operations, a branch on variable 2 with two cases
// (each one more variable operation) and the loop's end.
std::vector<EventCommand> VariableLoop(int32_t passes) {
  return {
      Line(0, {179, passes}),
      Line(1, {121, V(1), V(1), 1, Options(0, 0, kPlainB)}),           // v1 = v1 + 1
      Line(1, {121, V(2), V(1), 3, Options(0, 4, kPlainB)}),           // v2 = v1 % 3
      Line(1, {121, V(3), 3, 0, Options(3, 0, kPlain)}),               // v3 *= 3, clamped
      Line(1, {121, V(4), 0, 99, Options(0, 6, kPlain)}),              // v4 = random 0-99
      Line(1, {121, V(8), V(1), 255, Options(0, 5, kPlainB | kIndirectTarget)}),  // v[v8] = v1 & 255
      Line(1, {111, 2, V(2), 0, 0x12, V(2), 0, 0x11}),                 // v2 == 0, else v2 >= 0
      Line(1, {401, 1}),
      Line(2, {121, V(5), 1, 0, Options(1, 0, kPlain)}),               // v5 += 1
      Line(2, {0}),
      Line(1, {401, 2}),
      Line(2, {121, V(6), V(4), 0, Options(2, 0, kPlainB)}),           // v6 -= v4
      Line(2, {0}),
      Line(1, {499}),
      Line(0, {498}),
      Line(0, {0}),
  };
}

void BM_VariableOperationsAndBranches(benchmark::State& state) {
  CommonEvents = CommonEventList();
  CommonEvents.events[0].commands = VariableLoop(static_cast<int32_t>(state.range(0)));
  Variables = VariableStore();
  MainInterpreter = SystemState();
  MapLink = MapStateQueries();  // the map's answers, with no map loaded
  GameState.RunState = 1;
  Variables.SetInt(V(3), 1);
  Variables.SetInt(V(8), 9);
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
  if (Variables.GetInt(V(5)) <= 0 || Variables.GetInt(V(9)) < 0) state.SkipWithError("the loop did not run");
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(commands);
}
// 3500 turns of about 12 dispatched lines stay below the 50000-pass guard of one run.
BENCHMARK(BM_VariableOperationsAndBranches)->Arg(3500);

}  // namespace
BENCHMARK_MAIN();

// The scenario command: the interpreter's one way into the scenario module.
#include <algorithm>
#include <cstdint>

#include "interpreter/event_interpreter.h"
#include "interpreter/text_expansion.h"
#include "interpreter/variable_store.h"
#include "scenario/scenario_ids.h"
#include "scenario/scenario_module.h"

// Argument 1 picks one scenario action and string argument 0 is its text. The result is always
// true, so the interpreter moves on whatever the action did; a mode other than 0 to 5 does
// nothing.
bool ScenarioCommand(EventInterpreter& in) {
  using namespace scenario_ids;
  const std::string text(in.StringArg(0));
  // The queue size is clamped to INT32_MAX, so a size too large for an int variable is stored as
  // the largest int rather than wrapping to a negative count.
  auto queued = [] { return static_cast<int32_t>(std::min<size_t>(Scenario.runQueue.size(), INT32_MAX)); };
  switch (in.Arg(1)) {
    case 0:
      // Empty text runs one step of the queue; any other text is expanded with the calling event's
      // IDs and started as a free event. In both cases the queue length is republished afterwards.
      if (text.empty()) Scenario.RunStep();
      else Scenario.StartFreeEvent(ExpandMessageText(text, in.eventId, in.commonEventId, in.originMapId, false));
      Variables.SetInt(QueuedStacks, queued());
      break;
    case 1:
      Scenario.LoadSet(text);
      break;
    case 2: {
      // The parse step's result is stored next to the total file count, so a script can compare
      // the two after each call.
      const int32_t parsed = Scenario.ParseStep();
      Variables.SetInt(ParsedFiles, parsed);
      Variables.SetInt(TotalFiles, Scenario.totalFiles);
      break;
    }
    case 3:
      Scenario.QueueAutoEvents();
      Variables.SetInt(QueuedStacks, queued());
      break;
    case 4:
      Scenario.PublishFreeEvents();
      break;
    case 5:
      Scenario.BuildNameMaps();
      break;
    default:
      break;
  }
  return true;
}

// Calls of common events and map-event pages as subroutines, reservations, and calls from scenario scripts.
#include <algorithm>

#include "common/error_report.h"
#include "core/globals.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/id_range.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"

namespace {

// The common-event self variable of argument slot `slot` of common event c.
int32_t ArgumentSlotId(int32_t commonEvent, int32_t slot) {
  // Integer arguments use slots 0 and up and strings use slots 5 and up; for common event 12, slot
  // 3 is CommonSelf + 1203.
  return VariableIdFrom64(int64_t{IdRange::CommonSelf} + int64_t{commonEvent % 100000} * 100 + slot);
}

void ReportInTestPlay(const char* heading, const std::string& message) {
  if (TestPlayFlag) ReportError(heading, message, std::string());
}

}  // namespace

// Targets at or above RelativeCommonEventCall are offsets from the running common event, clamped
// to 0..count-1. With 10 events, 15 becomes 9 and -3 becomes 0. Other targets are only rebased
// from CommonEventCall and may be out of range, which callers check. The result is always true.
bool EventInterpreter::ClampedRelativeCommonEvent(int64_t target, int32_t* number) const {
  if (target >= IdRange::RelativeCommonEventCall) {
    const int64_t count = CommonEvents.Count();
    const int64_t relative = int64_t{commonEventId} + target - 600100;
    *number = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(relative, count - 1)));
    return true;
  }
  *number = static_cast<int32_t>(target - IdRange::CommonEventCall);
  return true;
}

// Callers treat a refused call as a finished line, so the caller goes on past it.
bool EventInterpreter::CanNestCall(int32_t childEventId, int32_t childCommonEventId) const {
  if (nesting_ < MaxCallNesting) return true;
  ReportError(FormatInterpreterText(kCallsTooDeep, MaxCallNesting), FormatErrorLocation(),
              FormatInterpreterText(kCallsTooDeepDetail, childCommonEventId, childEventId));
  return false;
}

bool EventInterpreter::CallEvent() {
  const int32_t target = GetValue(Arg(1));
  if (target >= IdRange::CommonEventCall) {
    int32_t number = 0;
    ClampedRelativeCommonEvent(target, &number);
    // Only an unclamped target can reach this. It is reported in test play only, and the line
    // still counts as done.
    if (number >= CommonEvents.Count()) {
      ReportInTestPlay(kTestPlayOnlyError, FormatInterpreterText(kMissingCommonEventCall, target % 500000));
      return true;
    }
    if (!CanNestCall(eventId, number)) return true;
    // Each argument is read and written in turn, integers first.
    const int32_t counts = Arg(2);
    const int32_t intCount = counts & 0x0F;
    const int32_t stringCount = (counts >> 4) & 0x0F;
    for (int32_t i = 0; i < intCount; ++i)
      SetVariable(ArgumentSlotId(number, i), GetValue(Arg(3 + static_cast<size_t>(i))));
    for (int32_t j = 0; j < stringCount; ++j)
      SetString(ArgumentSlotId(number, 5 + j), GetString(Arg(3 + static_cast<size_t>(intCount + j))));
    calleeCommonEventId = number;
    EventInterpreter& child = StartChild(CommonEventCommands(number), eventId, number);
    child.depth = depth + 1;
    // With depth above 0 and autoFetch cleared, WaitsPassed never fetches queued events into the
    // child.
    child.autoFetch = 0;
    return true;
  }
  const int32_t page = GetValue(Arg(2));
  const int32_t index = MapLink.findEventIndex(target);
  // A map-event call needs an existing event id and a page from 0 to pageCount-1.
  if (index < 0 || page < 0 || page >= MapLink.pageCountAt(index)) {
    ReportInTestPlay(kTestPlayOnlyError, FormatInterpreterText(kMissingMapEventCall, target, page));
    return true;
  }
  // A common event id of -1 marks a map-page call.
  if (!CanNestCall(target, -1)) return true;
  StartChild(MapLink.pageCommandsAt(index, page), target, -1);
  return true;
}

bool EventInterpreter::ReserveEvent() {
  const int32_t target = GetValue(Arg(1));
  if (target >= IdRange::CommonEventCall) {
    int32_t number = 0;
    ClampedRelativeCommonEvent(target, &number);
    GameState.reservedCommonEvent = number;
    return true;
  }
  const int32_t index = MapLink.findEventIndex(target);
  if (index < 0 || index >= MapLink.eventCount()) return true;
  // This only requests a start; FetchNext later runs the event's current page, not the one given
  // here.
  if (GetValue(Arg(2)) < MapLink.pageCountAt(index)) MapLink.requestStartAt(index);
  return true;
}

// The child attaches at the deepest running interpreter of the main chain, not below this one.
// Integer arguments pass through GetValue; strings are stored as given.
void EventInterpreter::CallCommonEventFromScript(int32_t commonEvent, const std::vector<int32_t>& intArguments,
                                                 const std::vector<std::string>& stringArguments) {
  if (commonEvent < 0 || commonEvent >= CommonEvents.Count()) {
    ReportInTestPlay(kScriptTestPlayOnlyError, FormatInterpreterText(kMissingCommonEventCall, commonEvent));
    return;
  }
  EventInterpreter* target = &MainInterpreter.interpreter;
  while (target->Child()) target = target->Child();
  // Nesting is checked on the interpreter that will take the child.
  if (!target->CanNestCall(eventId, commonEvent)) return;
  for (size_t i = 0; i < intArguments.size(); ++i)
    SetVariable(ArgumentSlotId(commonEvent, static_cast<int32_t>(i)), GetValue(intArguments[i]));
  for (size_t j = 0; j < stringArguments.size(); ++j)
    SetString(ArgumentSlotId(commonEvent, 5 + static_cast<int32_t>(j)), stringArguments[j]);
  calleeCommonEventId = commonEvent;
  target->StartChild(CommonEventCommands(commonEvent), eventId, commonEvent);
}

/*
 * Keeps one common event's interpreter alive only while its trigger allows, and restarts its list
 * whenever the list ends. Refresh creates or drops the interpreter from the trigger kind and
 * condition. Step, once per frame, starts the shared command snapshot when the interpreter holds
 * none, then runs it.
 */
#include "interpreter/common_event_runner.h"


namespace {

const CommonEvent* FindCommonEvent(int32_t number) {
  if (number < 0 || number >= CommonEvents.Count()) return nullptr;
  return &CommonEvents.events[static_cast<size_t>(number)];
}

}  // namespace

CommonEventRunner::CommonEventRunner(int32_t commonEvent) : number(commonEvent) { Refresh(); }

int32_t CommonEventRunner::TriggerKind() const {
  const CommonEvent* event = FindCommonEvent(number);
  return event ? event->trigger & 0x0F : 0;
}

bool CommonEventRunner::ConditionHolds() const {
  const CommonEvent* event = FindCommonEvent(number);
  return event && CommonEventConditionHolds(*event);
}

void CommonEventRunner::Refresh() {
  const int32_t kind = TriggerKind();
  if (kind == 3 || (kind == 2 && ConditionHolds())) {
    // An existing interpreter is kept, so a refresh never restarts a list that is mid-run.
    if (interpreters.empty()) interpreters.emplace_back();
  } else {
    interpreters.clear();
  }
}

void CommonEventRunner::Step() {
  if (interpreters.empty()) return;
  EventInterpreter& interpreter = interpreters.front();
  if (!interpreter.HasCommands()) interpreter.Start(CopyCommands(), 0, number);
  interpreter.Run();
}

CommandList CommonEventRunner::CopyCommands() const { return CommonEventCommands(number); }

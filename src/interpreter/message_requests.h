#pragma once
// The meeting point of the message and choice commands and their windows. A command hands its text to
// the game state and blocks its interpreter; the window releases it when it closes. The waiting
// interpreters are kept by stable id: one that ceased to exist meanwhile (a map change, a runner refresh,
// a return to the title) is simply not found, and the release does nothing.
#include <cstdint>

#include "interpreter/event_interpreter.h"

extern InterpreterId MessageWaiterId;
extern InterpreterId ChoiceWaiterId;

// messageRequest = flag (1 while a message is requested, -1 none) and the waiting interpreter (or none).
void SetMessageRequest(int32_t flag, EventInterpreter* interpreter);
// choiceIndent = indent (-1 none) and the waiting interpreter (or none).
void SetChoiceRequest(int32_t indent, EventInterpreter* interpreter);
// The message window closed: the waiting interpreter runs on (only while messageRequest is 1).
void ReleaseMessageWait();
// The choice window closed with value: stored into the waiting interpreter's branch state at the choice
// line's indent, and the interpreter runs on.
void ReturnChoice(int32_t value);
// The interpreters waiting now (null when none or when they no longer exist).
EventInterpreter* MessageWaiter();
EventInterpreter* ChoiceWaiter();

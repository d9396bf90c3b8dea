// The message and choice commands, and the requests through which their windows release the interpreter.
#include "interpreter/event_interpreter.h"
#include "interpreter/message_requests.h"
#include "interpreter/text_expansion.h"
#include "shell/globals.h"

InterpreterId MessageWaiterId = 0;
InterpreterId ChoiceWaiterId = 0;

void SetMessageRequest(int32_t flag, EventInterpreter* interpreter) {
  GameState.messageRequest = flag;
  MessageWaiterId = interpreter ? interpreter->StableId() : 0;
}

void SetChoiceRequest(int32_t indent, EventInterpreter* interpreter) {
  GameState.choiceIndent = indent;
  ChoiceWaiterId = interpreter ? interpreter->StableId() : 0;
}

EventInterpreter* MessageWaiter() { return EventInterpreter::FindById(MessageWaiterId); }
EventInterpreter* ChoiceWaiter() { return EventInterpreter::FindById(ChoiceWaiterId); }

void ReleaseMessageWait() {
  if (GameState.messageRequest != 1) return;
  if (EventInterpreter* waiter = MessageWaiter()) waiter->blocked = 0;
}

void ReturnChoice(int32_t value) {
  EventInterpreter* waiter = ChoiceWaiter();
  if (!waiter) return;
  const int32_t indent = GameState.choiceIndent;
  if (indent >= 0 && indent < EventInterpreter::BranchLevels) waiter->branchState[static_cast<size_t>(indent)] = value;
  waiter->blocked = 0;
}

void EventInterpreter::OpenMessage(const std::string& text) {
  blocked = 1;
  SetMessageRequest(1, this);
  GameState.messageText = text;
}

void EventInterpreter::SetUpChoices(const EventCommand& choiceLine) {
  const int32_t settings = choiceLine.operands.size() > 1 ? choiceLine.operands[1] : 0;
  GameState.choiceCount = settings & 0x0F;
  GameState.closeChoicesRequested = 0;
  for (const std::string& choice : choiceLine.strings) {
    GameState.choiceText += ExpandMessageText(choice, eventId, commonEventId, originMapId, false);
    GameState.choiceText += '\n';
  }
  blocked = 1;
  GameState.choiceCancelCase = ((settings >> 4) & 0x0F) - 2;
  GameState.choiceFlags = (settings >> 8) & 0x0F;
  SetChoiceRequest(CurrentIndent(), this);
}

bool EventInterpreter::ShowMessage() {
  if (!GameState.messageText.empty() || !GameState.choiceText.empty()) return false;
  std::string text = StringArg(0);
  if (text.empty()) text = " ";
  OpenMessage(ExpandMessageText(text, eventId, commonEventId, originMapId, false));
  GameState.messageName.clear();
  GameState.closeMessageRequested = 0;
  const size_t next = static_cast<size_t>(line) + 1;
  if (next < commands.size() && !commands[next].operands.empty() &&
      commands[next].operands[0] == ToInt(CommandCode::Choice)) {
    line = static_cast<int32_t>(next);
    GameState.messageHasChoices = 1;
    GameState.choicesFollowMessage = 0;
    SetUpChoices(commands[next]);
  }
  return true;
}

bool EventInterpreter::ShowChoices() {
  if (!GameState.messageText.empty() || !GameState.choiceText.empty()) return false;
  GameState.messageHasChoices = 0;
  GameState.choicesFollowMessage = 0;
  SetUpChoices(CurrentLine());
  return true;
}

bool EventInterpreter::CloseChoices() {
  GameState.closeChoicesRequested = 1;
  return true;
}

bool EventInterpreter::CloseMessage() {
  GameState.closeMessageRequested = 1;
  return true;
}

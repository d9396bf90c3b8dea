// The message and choice commands, and the requests through which their windows release the interpreter.
#include "core/globals.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/message_requests.h"
#include "interpreter/text_expansion.h"

namespace {

// What the choice window hands back for a close request when the choice asks for it (flag 4).
constexpr int32_t kCloseRequestValue = 102;

}  // namespace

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
  for (const std::string_view choice : choiceLine.strings) {
    GameState.choiceText += ExpandMessageText(choice, eventId, commonEventId, originMapId, false);
    GameState.choiceText += '\n';
  }
  GameState.choiceCancelCase = ((settings >> 4) & 0x0F) - 2;
  GameState.choiceFlags = (settings >> 8) & 0x0F;
  if (choiceLine.strings.empty()) {
    // No window opens for a choice without choices, and nothing would ever release the event: it goes
    // on at once, with the cancel result where cancel is allowed (every cancel case but -1) and otherwise
    // a value no case matches.
    const int32_t indent = CurrentIndent();
    const int32_t value = GameState.choiceCancelCase != -1 ? GameState.choiceCancelCase + 2 : CaseDone;
    if (indent >= 0 && indent < BranchLevels) branchState[static_cast<size_t>(indent)] = value;
    return;
  }
  blocked = 1;
  SetChoiceRequest(CurrentIndent(), this);
}

bool EventInterpreter::ShowMessage() {
  if (!GameState.messageText.empty() || !GameState.choiceText.empty()) return false;
  std::string_view text = StringArg(0);
  if (text.empty()) text = " ";
  // A text that expands to nothing (an empty string variable, only an "@" line) is shown as a blank too:
  // the window opens only for a text, and only the window lets the event go on.
  std::string expanded = ExpandMessageText(text, eventId, commonEventId, originMapId, false);
  if (expanded.empty()) expanded.push_back(' ');
  OpenMessage(expanded);
  GameState.messageName.clear();
  GameState.closeMessageRequested = 0;
  const size_t next = static_cast<size_t>(line) + 1;
  // The choices are shown with the message only when there are some.
  if (next < commands.size() && !commands[next].operands.empty() &&
      commands[next].operands[0] == ToInt(CommandCode::Choice) && !commands[next].strings.empty()) {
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

// A close request reaches the window while it shows the text. A waiter whose text is gone has no window
// that would ever release it: the request releases it here.
bool EventInterpreter::CloseChoices() {
  GameState.closeChoicesRequested = 1;
  if (GameState.choiceText.empty() && ChoiceWaiter()) {
    ReturnChoice((GameState.choiceFlags & 4) ? kCloseRequestValue : CaseDone);
    SetChoiceRequest(-1, nullptr);
    GameState.closeChoicesRequested = 0;
  }
  return true;
}

bool EventInterpreter::CloseMessage() {
  GameState.closeMessageRequested = 1;
  if (GameState.messageText.empty() && GameState.messageRequest == 1) {
    ReleaseMessageWait();
    SetMessageRequest(-1, nullptr);
    GameState.closeMessageRequested = 0;
  }
  return true;
}

/*
 * Serializes event commands into the shared DataFileCursor, checking each against the stored-form
 * limits before any byte is written, so a command is never written in part.
 * EventCommandFitsStoredForm and the two Fits helpers hold the limits. WriteEventCommand checks
 * them and then writes the fields in order, and WriteEventCommands repeats that for a list.
 */
#include "writers/event_command_writer.h"

#include "data/byte_cursor.h"

namespace {

bool MoveCommandFits(const MoveCommand& command) {
  size_t nul = command.text.find('\0');
  // Text counts only up to the first NUL, so "ab\0cd" has length 2.
  size_t length = nul == std::string::npos ? command.text.size() : nul;
  return command.args.size() <= static_cast<size_t>(MoveCommand::MaxArgs) && length <= MoveCommand::MaxTextLength;
}

bool RouteFits(const MoveRoute& route) {
  if (route.commands.size() > static_cast<size_t>(MoveRoute::MaxCommands)) return false;
  for (const MoveCommand& command : route.commands) {
    if (!MoveCommandFits(command)) return false;
  }
  return true;
}

}  // namespace

bool EventCommandFitsStoredForm(const EventCommand& command) {
  // Each count is written as a single byte below, so every list is capped at 127, and a command
  // carries at most one route.
  if (command.operands.size() > 127 || command.strings.size() > 127 || command.route.size() > 1) return false;
  return command.route.empty() || RouteFits(command.route[0]);
}

bool WriteEventCommand(const EventCommand& command) {
  ByteCursor& cursor = DataFileCursor;
  if (!EventCommandFitsStoredForm(command)) {
    cursor.Fail();
    return false;
  }
  bool ok = cursor.WriteU8(static_cast<uint8_t>(command.operands.size()));
  // Once a write fails, ok stays false and the short circuit skips every later write.
  for (int32_t operand : command.operands) ok = ok && cursor.WriteI32(operand);
  ok = ok && cursor.WriteI8(command.indent) && cursor.WriteU8(static_cast<uint8_t>(command.strings.size()));
  for (const std::string_view text : command.strings) ok = ok && cursor.WriteString32(text);
  ok = ok && cursor.WriteU8(static_cast<uint8_t>(command.route.size()));
  if (ok && !command.route.empty()) ok = command.route[0].Write(false);
  return ok;
}

bool WriteEventCommands(const std::vector<EventCommand>& commands) {
  for (const EventCommand& command : commands) {
    // Stops at the first failure, and commands written before it stay in the cursor.
    if (!WriteEventCommand(command)) return false;
  }
  return true;
}

EventCommand MakeEventCommand(int indent, std::vector<int32_t> operands, std::vector<std::string> strings) {
  EventCommand command;
  command.operands = std::move(operands);
  // The indent is narrowed to one signed byte.
  command.indent = static_cast<int8_t>(indent);
  command.strings = std::move(strings);
  return command;
}

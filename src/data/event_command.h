#pragma once
// One line of an event command list, and the move routes that event commands, map event pages and
// characters carry.
#include <cstdint>
#include <string>
#include <vector>

#include "data/command_store.h"

// One step of a move route: a move code with its integer arguments and an optional text.
struct MoveCommand {
  uint8_t code = 0;
  std::vector<int32_t> args;
  std::string text;

  // Reads one command from SaveCursor (useSaveCursor) or DataFileCursor. False when the data ends
  // before the command does.
  bool Read(bool useSaveCursor);
  // Writes the command. The stored form holds at most MaxArgs arguments and MaxTextLength bytes of
  // text (its length byte counts the NUL); more is cut (the text at the last whole character that
  // fits) and the result is false. Lists read from files always fit.
  bool Write(bool useSaveCursor) const;

  static constexpr size_t MaxTextLength = 254;
  static constexpr int MaxArgs = 255;

  bool operator==(const MoveCommand&) const = default;
};

// A character's movement settings and its list of move commands.
struct MoveRoute : MoveRouteSettings {
  std::vector<MoveCommand> commands;

  // The largest command count a stored route may give.
  static constexpr int32_t MaxCommands = 0x10000;

  // Reads a route from SaveCursor (useSaveCursor) or DataFileCursor. False when the command count is
  // negative or above MaxCommands, or when the data ends before the route does.
  bool Read(bool useSaveCursor);
  // Writes the route; false when the cursor refused a write or something had to be cut (more than
  // MaxCommands commands, or a command that does not fit its stored form).
  bool Write(bool useSaveCursor) const;

  bool operator==(const MoveRoute&) const = default;
};

// One line of a command list: operand 0 is the command code. Its operands, texts and route lie in a
// CommandStore (command_store.h), shared with the other lines read with it.
struct EventCommand {
  CommandOperands operands = CommandOperands::Zero();
  // Nesting depth of the line.
  int8_t indent = 0;
  CommandStrings strings;
  // Empty, or the one move route of a command that moves a character.
  CommandRoutes route;

  EventCommand() = default;
  // A command about to be read: its operand list is left empty instead of holding the one operand 0.
  struct ToBeRead {};
  explicit EventCommand(ToBeRead) : operands() {}

  // Reads one command from DataFileCursor into the store of the current CommandStoreScope (a store of its
  // own outside every scope). False when a count is negative or the data ends before the command does.
  bool Read();

  // The command code (operand 0); 0 for a line without operands.
  int32_t Code() const { return operands.empty() ? 0 : operands[0]; }

  bool operator==(const EventCommand&) const = default;
};

#pragma once
// Writes event commands in their stored form (the authoring side; the player only reads them).
#include <vector>

#include "data/event_command.h"

// Writes one command to DataFileCursor: operand count (one byte), operands, indent, string count (one
// byte), strings (string32), the number of routes (0 or 1) and the route. When the command does not fit
// its stored form (more than 127 operands or strings, more than one route, or a route that MoveRoute::Write
// would have to cut) nothing is written, the cursor is marked failed and the result is false.
bool WriteEventCommand(const EventCommand& command);
// Writes every command of a list, without a count.
bool WriteEventCommands(const std::vector<EventCommand>& commands);

// True when the command can be stored without losing anything.
bool EventCommandFitsStoredForm(const EventCommand& command);

// A command line with the given operands (operand 0 is the code), indent and strings.
EventCommand MakeEventCommand(int indent, std::vector<int32_t> operands, std::vector<std::string> strings = {});

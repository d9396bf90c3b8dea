/*
 * Reads and writes move commands, move routes and event command lines through a ByteCursor,
 * checking each count against the bytes that remain before allocating for it. MoveCommand and
 * MoveRoute own their data in vectors and can use either SaveCursor or DataFileCursor.
 * EventCommand reads only from DataFileCursor and places its operands, texts and route in a
 * CommandStore, handing out aliasing shared_ptrs that keep the whole store alive. The helpers for
 * route settings, move command heads and bulk int32 reads keep the owned and stored route forms
 * reading the same bytes. Writes cut over-long lists and text to their stored limits and report
 * false when they had to cut.
 */
#include "data/event_command.h"

#include <bit>

#include "common/sjis.h"
#include "data/byte_cursor.h"

namespace {

ByteCursor& CursorFor(bool useSaveCursor) { return useSaveCursor ? SaveCursor : DataFileCursor; }

// Smallest stored sizes, used to check counts against the bytes that remain before allocating.
constexpr int64_t kMinMoveCommandBytes = 3;  // code, argument count, string8 of length 0
constexpr int64_t kMinString32Bytes = 5;     // length 1 and the NUL

// Reads count int32 values into `values` in one copy.
bool ReadInt32s(ByteCursor& cursor, int32_t* values, int64_t count) {
  // The values are copied raw, count * 4 bytes, and then byte-swapped on big-endian hosts so that
  // the stored little-endian bytes 01 00 00 00 read as 1 everywhere.
  if (!cursor.ReadBytes(values, count * 4)) return false;
  if constexpr (std::endian::native == std::endian::big) {
    for (int64_t i = 0; i < count; ++i) {
      uint32_t u = static_cast<uint32_t>(values[i]);
      values[i] = static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
    }
  }
  return true;
}

// Reads a signed count byte; a negative count is damage.
bool ReadCountByte(ByteCursor& cursor, int8_t& count, int64_t minElementBytes) {
  if (!cursor.ReadI8(count)) return false;
  // Callers cast the count to size_t for allocation, so a negative byte such as 0xFF (-1) is
  // rejected here and the cursor is marked failed, since the byte read itself succeeded.
  if (count < 0) {
    cursor.Fail();
    return false;
  }
  return cursor.CheckCount(count, minElementBytes);
}

// A route's settings and its command count, checked: a count below 0 or above MoveRoute::MaxCommands is
// damage.
bool ReadRouteSettings(ByteCursor& cursor, MoveRouteSettings& route, int32_t& count) {
  if (!cursor.ReadU8(route.animationSpeed) || !cursor.ReadU8(route.moveSpeed) ||
      !cursor.ReadU8(route.moveFrequency) || !cursor.ReadU8(route.moveType) || !cursor.ReadU8(route.optionFlags) ||
      !cursor.ReadU8(route.routeFlags) || !cursor.ReadI32(count)) {
    return false;
  }
  // A count above MaxCommands fails even when enough bytes remain; Fail is called explicitly
  // because every read before it succeeded.
  if (count < 0 || count > MoveRoute::MaxCommands || !cursor.CheckCount(count, kMinMoveCommandBytes)) {
    cursor.Fail();
    return false;
  }
  return true;
}

// A move command's code and argument count, checked.
bool ReadMoveCommandHead(ByteCursor& cursor, uint8_t& code, uint8_t& count) {
  // Each argument is a stored int32, so up to 255 arguments are checked at 4 bytes each.
  return cursor.ReadU8(code) && cursor.ReadU8(count) && cursor.CheckCount(count, 4);
}

// The longest prefix of text that fits maxBytes and ends on a character boundary.
std::string_view FitText(std::string_view text, size_t maxBytes) {
  // The text is cut at its first NUL and, when still too long, walked one character at a time so
  // that a two-byte character is never split: with maxBytes 254 and a two-byte character starting
  // at 253, next is 255, so the result stops at 253.
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.size() <= maxBytes) return text;
  size_t end = 0;
  while (end < text.size()) {
    size_t next = end + SjisCharLength(text, end);
    if (next > maxBytes) break;
    end = next;
  }
  return text.substr(0, end);
}

}  // namespace

bool MoveCommand::Read(bool useSaveCursor) {
  ByteCursor& cursor = CursorFor(useSaveCursor);
  uint8_t count = 0;
  if (!ReadMoveCommandHead(cursor, code, count)) return false;
  // The vector is sized first so that ReadInt32s copies straight into its storage; a count of 0
  // gives a zero-byte read.
  args.resize(count);
  return ReadInt32s(cursor, args.data(), count) && cursor.ReadString8(text);
}

bool MoveCommand::Write(bool useSaveCursor) const {
  ByteCursor& cursor = CursorFor(useSaveCursor);
  // The count is clamped to MaxArgs so that it fits the single count byte written below.
  size_t count = args.size() < static_cast<size_t>(MaxArgs) ? args.size() : static_cast<size_t>(MaxArgs);
  std::string_view fitted = FitText(text, MaxTextLength);
  bool ok = cursor.WriteU8(code) && cursor.WriteU8(static_cast<uint8_t>(count));
  for (size_t i = 0; ok && i < count; ++i) ok = cursor.WriteI32(args[i]);
  ok = ok && cursor.WriteString8(fitted);
  // The cut form has already been written in full; false only reports that arguments or text were
  // dropped.
  return ok && count == args.size() && fitted.size() == text.size();
}

bool MoveRoute::Read(bool useSaveCursor) {
  ByteCursor& cursor = CursorFor(useSaveCursor);
  int32_t count = 0;
  if (!ReadRouteSettings(cursor, *this, count)) return false;
  // The commands are replaced outright. The count was checked against the remaining bytes, so this
  // allocation is bounded by the data.
  commands.assign(static_cast<size_t>(count), MoveCommand{});
  for (MoveCommand& command : commands) {
    if (!command.Read(useSaveCursor)) return false;
  }
  return true;
}

bool MoveRoute::Write(bool useSaveCursor) const {
  ByteCursor& cursor = CursorFor(useSaveCursor);
  size_t count = commands.size() < static_cast<size_t>(MaxCommands) ? commands.size()
                                                                     : static_cast<size_t>(MaxCommands);
  bool ok = cursor.WriteU8(animationSpeed) && cursor.WriteU8(moveSpeed) && cursor.WriteU8(moveFrequency) &&
            cursor.WriteU8(moveType) && cursor.WriteU8(optionFlags) && cursor.WriteU8(routeFlags) &&
            cursor.WriteI32(static_cast<int32_t>(count));
  // Cutting and failing are tracked apart: a command's false return may only mean it was cut, so
  // the loop goes on, and Overrun alone decides whether writing really failed.
  bool whole = count == commands.size();
  for (size_t i = 0; ok && i < count; ++i) {
    if (!commands[i].Write(useSaveCursor)) whole = false;
    ok = !cursor.Overrun();
  }
  return ok && whole;
}

namespace {

// A move route read into a store, the same reads as MoveRoute::Read. The route counts only the commands
// read whole: one cut short, and the room the count asked for beyond it, is never handed out.
bool ReadStoredRoute(ByteCursor& cursor, CommandStore& store, StoredMoveRoute& route) {
  int32_t count = 0;
  // The route is emptied first, so a failure in its settings leaves no commands claimed.
  route.commandCount = 0;
  route.commands = nullptr;
  if (!ReadRouteSettings(cursor, route.settings, count)) return false;
  // Room for every command is taken from the store up front; entries past commandCount stay
  // unwritten.
  StoredMoveCommand* commands = store.Allocate<StoredMoveCommand>(static_cast<size_t>(count));
  route.commands = commands;
  for (int32_t i = 0; i < count; ++i) {
    StoredMoveCommand command;
    uint8_t argCount = 0;
    if (!ReadMoveCommandHead(cursor, command.code, argCount)) return false;
    int32_t* args = store.Allocate<int32_t>(argCount);
    if (!ReadInt32s(cursor, args, argCount)) return false;
    command.args = args;
    command.argCount = argCount;
    std::string_view text;
    if (!cursor.ReadString8(text)) return false;
    command.text = store.CopyText(text);
    commands[i] = command;
    // The count rises only after a command is complete: a failure in the third command's text
    // leaves commandCount at 2.
    route.commandCount = static_cast<uint32_t>(i) + 1;
  }
  return true;
}

}  // namespace

bool EventCommand::Read() {
  ByteCursor& cursor = DataFileCursor;
  const std::shared_ptr<CommandStore>* scope = CommandStoreScope::Current();
  // Inside a CommandStoreScope, every line shares the scope's store. Outside one, this line gets a
  // store of its own, which the aliases below keep alive after the function returns.
  const std::shared_ptr<CommandStore> own = scope ? nullptr : std::make_shared<CommandStore>(0, 0);
  const std::shared_ptr<CommandStore>& shared = scope ? *scope : own;
  CommandStore& store = *shared;

  int8_t operandCount = 0;
  if (!ReadCountByte(cursor, operandCount, 4)) return false;
  int32_t* values = store.Allocate<int32_t>(static_cast<size_t>(operandCount));
  if (!ReadInt32s(cursor, values, operandCount)) return false;
  // The aliasing constructor points at the values but shares ownership of the whole store. A count
  // of 0 gives a null pointer instead.
  operands = CommandOperands(operandCount > 0 ? std::shared_ptr<const int32_t>(shared, values) : nullptr,
                             static_cast<size_t>(operandCount));
  int8_t stringCount = 0;
  // The file order is operand count, operands, indent, string count, strings and route flag.
  if (!cursor.ReadI8(indent) || !ReadCountByte(cursor, stringCount, kMinString32Bytes)) return false;
  std::string_view* texts = store.Allocate<std::string_view>(static_cast<size_t>(stringCount));
  for (int8_t i = 0; i < stringCount; ++i) {
    std::string_view text;
    if (!cursor.ReadString32(text)) return false;
    texts[i] = store.CopyText(text);
  }
  strings = CommandStrings(stringCount > 0 ? std::shared_ptr<const std::string_view>(shared, texts) : nullptr,
                           static_cast<size_t>(stringCount));
  int8_t routeFlag = 0;
  if (!cursor.ReadI8(routeFlag)) return false;
  // A flag of 0 or below means the line carries no route.
  if (routeFlag < 1) {
    route.clear();
    return true;
  }
  StoredMoveRoute* stored = store.Allocate<StoredMoveRoute>(1);
  *stored = StoredMoveRoute();
  // The route is published before it is read, so a failure partway still leaves it holding only
  // the commands that ReadStoredRoute counted as whole.
  route = CommandRoutes(std::shared_ptr<const StoredMoveRoute>(shared, stored), 1);
  return ReadStoredRoute(cursor, store, *stored);
}

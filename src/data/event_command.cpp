#include "data/event_command.h"

#include <bit>

#include "common/sjis.h"
#include "data/byte_cursor.h"

namespace {

ByteCursor& CursorFor(bool useSaveCursor) { return useSaveCursor ? SaveCursor : DataFileCursor; }

// Smallest stored sizes, used to check counts against the bytes that remain before allocating.
constexpr int64_t kMinMoveCommandBytes = 3;  // code, argument count, string8 of length 0
constexpr int64_t kMinString32Bytes = 5;     // length 1 and the NUL

// Reads count int32 values into values (already count long) in one copy.
bool ReadInt32s(ByteCursor& cursor, std::vector<int32_t>& values) {
  if (!cursor.ReadBytes(values.data(), static_cast<int64_t>(values.size()) * 4)) return false;
  if constexpr (std::endian::native == std::endian::big) {
    for (int32_t& v : values) {
      uint32_t u = static_cast<uint32_t>(v);
      v = static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
    }
  }
  return true;
}

// Reads a signed count byte; a negative count is damage.
bool ReadCountByte(ByteCursor& cursor, int8_t& count, int64_t minElementBytes) {
  if (!cursor.ReadI8(count)) return false;
  if (count < 0) {
    cursor.Fail();
    return false;
  }
  return cursor.CheckCount(count, minElementBytes);
}

// The longest prefix of text that fits maxBytes and ends on a character boundary.
std::string_view FitText(std::string_view text, size_t maxBytes) {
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
  if (!cursor.ReadU8(code) || !cursor.ReadU8(count) || !cursor.CheckCount(count, 4)) return false;
  args.resize(count);
  return ReadInt32s(cursor, args) && cursor.ReadString8(text);
}

bool MoveCommand::Write(bool useSaveCursor) const {
  ByteCursor& cursor = CursorFor(useSaveCursor);
  size_t count = args.size() < static_cast<size_t>(MaxArgs) ? args.size() : static_cast<size_t>(MaxArgs);
  std::string_view fitted = FitText(text, MaxTextLength);
  bool ok = cursor.WriteU8(code) && cursor.WriteU8(static_cast<uint8_t>(count));
  for (size_t i = 0; ok && i < count; ++i) ok = cursor.WriteI32(args[i]);
  ok = ok && cursor.WriteString8(fitted);
  return ok && count == args.size() && fitted.size() == text.size();
}

bool MoveRoute::Read(bool useSaveCursor) {
  ByteCursor& cursor = CursorFor(useSaveCursor);
  int32_t count = 0;
  if (!cursor.ReadU8(animationSpeed) || !cursor.ReadU8(moveSpeed) || !cursor.ReadU8(moveFrequency) ||
      !cursor.ReadU8(moveType) || !cursor.ReadU8(optionFlags) || !cursor.ReadU8(routeFlags) ||
      !cursor.ReadI32(count)) {
    return false;
  }
  if (count < 0 || count > MaxCommands || !cursor.CheckCount(count, kMinMoveCommandBytes)) {
    cursor.Fail();
    return false;
  }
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
  bool whole = count == commands.size();
  for (size_t i = 0; ok && i < count; ++i) {
    if (!commands[i].Write(useSaveCursor)) whole = false;
    ok = !cursor.Overrun();
  }
  return ok && whole;
}

bool EventCommand::Read() {
  ByteCursor& cursor = DataFileCursor;
  int8_t operandCount = 0;
  if (!ReadCountByte(cursor, operandCount, 4)) return false;
  operands.resize(static_cast<size_t>(operandCount));
  if (!ReadInt32s(cursor, operands)) return false;
  int8_t stringCount = 0;
  if (!cursor.ReadI8(indent) || !ReadCountByte(cursor, stringCount, kMinString32Bytes)) return false;
  strings.resize(static_cast<size_t>(stringCount));
  for (std::string& text : strings) {
    if (!cursor.ReadString32(text)) return false;
  }
  int8_t routeFlag = 0;
  if (!cursor.ReadI8(routeFlag)) return false;
  if (routeFlag < 1) {
    route.clear();
    return true;
  }
  route.resize(1);
  return route[0].Read(false);
}

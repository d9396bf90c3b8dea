/*
 * Serializes a CommonEventList into a CommonEvent.dat image on the shared DataFileCursor.
 * FinishKeyedDataFile then fills in the header. BuildCommonEventFile points the cursor at a local
 * image, WriteCommonEvent writes each event in list order, and the cursor is cleared before the
 * image is returned or dropped.
 */
#include "writers/common_event_writer.h"

#include "data/byte_cursor.h"
#include "writers/event_command_writer.h"

namespace {

constexpr int kHeaderSize = 10;

// Each count is the list size written as a signed 32-bit value.
bool WriteCount(ByteCursor& cursor, size_t count) { return cursor.WriteI32(static_cast<int32_t>(count)); }

bool WriteCommonEvent(ByteCursor& cursor, const CommonEvent& event) {
  // Each write runs only while every earlier one succeeded. WriteEventCommands takes no cursor and
  // runs while DataFileCursor is pointed at the image. spareBytes must hold at least two bytes.
  bool ok = cursor.WriteU8(0) && cursor.WriteI32(event.number) && cursor.WriteU8(event.trigger) &&
            cursor.WriteI32(event.conditionVariable) && cursor.WriteI32(event.compareValue) &&
            cursor.WriteBytes(event.spareBytes.data(), 2) && cursor.WriteString32(event.name) &&
            WriteCount(cursor, event.commands.size()) && WriteEventCommands(event.commands);
  ok = ok && WriteCount(cursor, event.byteList.size()) &&
       cursor.WriteBytes(event.byteList.data(), static_cast<int64_t>(event.byteList.size()));
  // The memo is written only after a non-empty byte list.
  if (!event.byteList.empty()) ok = ok && cursor.WriteString32(event.memo);
  ok = ok && cursor.WriteU8(CommonEventFileMarker);

  ok = ok && WriteCount(cursor, event.strings.size());
  for (const std::string& text : event.strings) ok = ok && cursor.WriteString32(text);
  ok = ok && WriteCount(cursor, event.bytes.size()) &&
       cursor.WriteBytes(event.bytes.data(), static_cast<int64_t>(event.bytes.size()));
  ok = ok && WriteCount(cursor, event.stringLists.size());
  for (const auto& list : event.stringLists) {
    ok = ok && WriteCount(cursor, list.size());
    for (const std::string& text : list) ok = ok && cursor.WriteString32(text);
  }
  ok = ok && WriteCount(cursor, event.intLists.size());
  for (const auto& list : event.intLists) {
    ok = ok && WriteCount(cursor, list.size());
    for (int32_t value : list) ok = ok && cursor.WriteI32(value);
  }
  ok = ok && WriteCount(cursor, event.integers.size());
  for (int32_t value : event.integers) ok = ok && cursor.WriteI32(value);
  return ok && cursor.WriteU8(CommonEventFileMarker);
}

}  // namespace

std::optional<std::vector<uint8_t>> BuildCommonEventFile(const CommonEventList& list,
                                                         const DataFileScramble& scramble) {
  std::vector<uint8_t> image(kHeaderSize, 0);
  ByteCursor& cursor = DataFileCursor;
  cursor.SetBuffer(&image);
  // Writing starts past the ten zeroed header bytes; FinishKeyedDataFile is given their size along
  // with the image.
  bool ok = cursor.Seek(kHeaderSize) && cursor.WriteU8(CommonEventFileMarker) && WriteCount(cursor, list.events.size());
  for (const CommonEvent& event : list.events) ok = ok && WriteCommonEvent(cursor, event);
  ok = ok && cursor.WriteU8(CommonEventFileMarker) && !cursor.Overrun();
  // Cleared on success and failure alike, so the shared cursor keeps no pointer to this local
  // buffer.
  cursor.Clear();
  if (!ok) return std::nullopt;
  FinishKeyedDataFile(image, kHeaderSize, "CommonEvent.dat", scramble);
  return image;
}

bool WriteCommonEventFile(const std::filesystem::path& path, const CommonEventList& list,
                          const DataFileScramble& scramble) {
  std::optional<std::vector<uint8_t>> image = BuildCommonEventFile(list, scramble);
  // A failed build writes nothing and returns false.
  return image && WriteHostFile(path, *image);
}

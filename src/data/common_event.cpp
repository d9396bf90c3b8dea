/*
 * Loads the common events data file into a CommonEventList. Load reads the file, and LoadImage
 * hands it to UnscrambleKeyedDataFile. It then walks the records with the global DataFileCursor
 * under one CommandStoreScope, calling CommonEvent::Read for each. CommonEvent::Read reads the
 * fixed fields, the command lines, then optional sections ended by markers. VerifyKeyedDataFile
 * checks the result only when no read overran and both end markers matched.
 */
#include "data/common_event.h"

#include <algorithm>

#include <utility>

#include "data/byte_cursor.h"
#include "data/data_messages.h"
#include "data/record_messages.h"
#include "data/scramble.h"
#include "platform/files.h"
#include "platform/services.h"

namespace {

// The cursor starts past these bytes, and the same size is handed to the unscramble step.
constexpr int kHeaderSize = 10;

// Smallest stored sizes, used to check counts against the bytes that remain before allocating.
constexpr int64_t kMinCommandBytes = 4;   // operand count, indent, string count, route flag
constexpr int64_t kMinString32Bytes = 5;  // length 1 and the NUL
// Lead byte, number, trigger, variable, value, two bytes, name, command count, byte count, marker.
constexpr int64_t kMinRecordBytes = 1 + 4 + 1 + 4 + 4 + 2 + kMinString32Bytes + 4 + 4 + 1;

void ShowRecordFailed() { ShowMessageBox(kCommonEventRecordFailed, kCommonEventRecordCaption, MB_KIND_OK); }

// Reads a count and grows list to it when it is shorter.
template <typename T>
bool ReadGrowingCount(ByteCursor& cursor, std::vector<T>& list, int32_t& count, int64_t minElementBytes) {
  if (!cursor.ReadCount(count, minElementBytes)) return false;
  // Lists only grow: a longer list keeps its extra entries past count.
  if (list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
  return true;
}

}  // namespace

CommonEvent::CommonEvent() { InsertDefaultCommand(0); }

void CommonEvent::InsertDefaultCommand(int position) {
  // Out-of-range positions are clamped: -5 inserts first, 99 with 3 lines inserts last.
  size_t at = static_cast<size_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(commands.size())));
  commands.insert(commands.begin() + static_cast<std::ptrdiff_t>(at), EventCommand{});
}

bool CommonEvent::Read() {
  ByteCursor& cursor = DataFileCursor;
  int32_t count = 0;
  // The lead byte is skipped unread; the reads stop at the first failure, leaving later fields
  // unchanged.
  if (!cursor.Skip(1) || !cursor.ReadI32(number) || !cursor.ReadU8(trigger) || !cursor.ReadI32(conditionVariable) ||
      !cursor.ReadI32(compareValue) || !cursor.ReadBytes(spareBytes.data(), 2) || !cursor.ReadString32(name) ||
      !cursor.ReadCount(count, kMinCommandBytes)) {
    return false;
  }
  commands.clear();
  commands.reserve(static_cast<size_t>(count));
  // All count lines exist before any is read, so a failure partway leaves lines that were never
  // read.
  for (int32_t i = 0; i < count; ++i) commands.emplace_back(EventCommand::ToBeRead{});
  for (EventCommand& command : commands) {
    if (!command.Read()) return false;
  }

  if (!ReadGrowingCount(cursor, byteList, count, 1) || !cursor.ReadBytes(byteList.data(), count)) return false;
  // The memo is present only when the byte list has at least one byte.
  if (count >= 1 && !cursor.ReadString32(memo)) return false;

  uint8_t marker = 0;
  if (!cursor.ReadU8(marker)) return false;
  // The short-record marker ends the record here, leaving the later lists as they were.
  if (marker == CommonEventShortRecordMarker) return true;
  // Any other unexpected marker shows the message but reading goes on.
  if (marker != CommonEventFileMarker) ShowRecordFailed();

  if (!ReadGrowingCount(cursor, strings, count, kMinString32Bytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!cursor.ReadString32(strings[i])) return false;
  }
  if (!cursor.ReadCount(count, 1)) return false;
  // Unlike the growing lists, bytes is resized to exactly count.
  bytes.assign(static_cast<size_t>(count), 0);
  if (!cursor.ReadBytes(bytes.data(), count)) return false;

  // Each element is at least a 4-byte inner count.
  if (!ReadGrowingCount(cursor, stringLists, count, 4)) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::vector<std::string>& list = stringLists[i];
    int32_t length = 0;
    if (!ReadGrowingCount(cursor, list, length, kMinString32Bytes)) return false;
    for (int32_t j = 0; j < length; ++j) {
      if (!cursor.ReadString32(list[j])) return false;
    }
  }
  if (!ReadGrowingCount(cursor, intLists, count, 4)) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::vector<int32_t>& list = intLists[i];
    int32_t length = 0;
    if (!ReadGrowingCount(cursor, list, length, 4)) return false;
    for (int32_t j = 0; j < length; ++j) {
      if (!cursor.ReadI32(list[j])) return false;
    }
  }
  if (!ReadGrowingCount(cursor, integers, count, 4)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!cursor.ReadI32(integers[i])) return false;
  }

  if (!cursor.ReadU8(marker)) return false;
  if (marker != CommonEventFileMarker) ShowRecordFailed();
  return true;
}

void CommonEventList::Resize(int32_t count) {
  // A negative count gives an empty list; each event is numbered by its index.
  events.resize(static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < events.size(); ++i) events[i].number = static_cast<int32_t>(i);
}

bool CommonEventList::Load(const std::string& path) {
  std::string fullPath = "Data\\" + path;
  std::optional<std::vector<uint8_t>> file = ReadWholeDataFile(fullPath);
  if (!file) {
    ShowMessageBox(kCommonEventFileMissing, kReadErrorCaption, MB_KIND_OK);
    return false;
  }
  return LoadImage(std::move(*file), fullPath);
}

bool CommonEventList::LoadImage(std::span<const uint8_t> bytes, const std::string& name) {
  return LoadImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), name);
}

bool CommonEventList::LoadImage(std::vector<uint8_t>&& image, const std::string& name) {
  std::optional<KeyedHeader> keyed = UnscrambleKeyedDataFile(name, image, kHeaderSize);
  if (!keyed) {
    ShowRecordFailed();
    return false;
  }

  ByteCursor& cursor = DataFileCursor;
  cursor.SetImage(image);
  // The header was checked by the unscramble step, so reading starts past it.
  cursor.Seek(kHeaderSize);
  uint8_t marker = 0;
  int32_t count = 0;
  bool markersRight = false;
  // The command lines of all the common events share one store, as long as the file at most.
  CommandStoreScope commandStore(image.size());
  // A count that 30-byte records could not fill in the remaining bytes is rejected before Resize
  // allocates.
  if (cursor.ReadU8(marker) && marker == CommonEventFileMarker && cursor.ReadCount(count, kMinRecordBytes)) {
    Resize(count);
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
      ok = events[i].Read();
      // A record cut off inside keeps nothing half-read: no commands, so it runs nothing.
      if (!ok) {
        events[i] = CommonEvent();
        events[i].commands.clear();
      }
      // Renumbered after each read, so the index wins over the stored number.
      events[i].number = i;
    }
    markersRight = ok && cursor.ReadU8(marker) && marker == CommonEventFileMarker;
  }
  bool damaged = cursor.Overrun();
  int32_t end = cursor.Offset();
  // Detaches the global cursor so it holds no pointer into image once this call returns.
  cursor.Clear();
  if (damaged) {
    // The file ends inside a record, or a count cannot be right.
    ShowRecordFailed();
    return false;
  }
  // Marker mismatches with no overrun fail without a message.
  if (!markersRight) return false;
  // The offset just past the final marker is where verification stops.
  return VerifyKeyedDataFile(name, image, *keyed, end);
}

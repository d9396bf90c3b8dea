/*
 * Parses a map file image through DataFileCursor. After the keyed unscramble, it reads a version
 * and marker, the header, three tile layers stored column by column, and then the events. Each
 * event holds pages, and each page holds a graphic, conditions, a route, command lines and bytes.
 * Every count is checked against the remaining bytes before anything is allocated for it. The
 * command lines of all events share one CommandStoreScope sized to the rest of the file. The
 * events are sorted by id, and the file is verified against the offset where reading ended.
 */
#include "data/map_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <utility>

#include "data/byte_cursor.h"
#include "data/data_messages.h"
#include "data/record_messages.h"
#include "data/scramble.h"
#include "platform/files.h"
#include "platform/services.h"

namespace {

// Smallest stored sizes, used to check counts against the bytes that remain before allocating.
constexpr int64_t kMinString32Bytes = 5;
constexpr int64_t kMinCommandBytes = 4;
// Lead byte, header word, id, name, x, y, page count, byte count, trail byte.
constexpr int64_t kMinEventBytes = 1 + 4 + 4 + kMinString32Bytes + 4 + 4 + 4 + 4 + 1;
// Lead byte, graphic, conditions, route, command count, byte count, trail byte.
constexpr int64_t kMinPageBytes = 1 + (4 + kMinString32Bytes + 4) + (1 + 4 + 16 + 16) + (6 + 4) + 4 + 4 + 1;

// Reads count int32 cells into column in one copy.
bool ReadCells(ByteCursor& cursor, std::vector<int32_t>& column) {
  // The column length is set beforehand by AllocateLayers to the map height, so a column of height
  // 0 reads nothing.
  if (!cursor.ReadBytes(column.data(), static_cast<int64_t>(column.size()) * 4)) return false;
  if constexpr (std::endian::native == std::endian::big) {
    for (int32_t& cell : column) {
      uint32_t v = static_cast<uint32_t>(cell);
      cell = static_cast<int32_t>((v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24));
    }
  }
  return true;
}

// Reads a byte count and that many bytes into list, growing it when it is shorter.
bool ReadGrowingBytes(ByteCursor& cursor, std::vector<uint8_t>& list) {
  int32_t count = 0;
  if (!cursor.ReadCount(count, 1)) return false;
  // The list never shrinks: bytes past count keep their earlier values.
  if (list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
  return cursor.ReadBytes(list.data(), count);
}

}  // namespace

bool MapHeader::Read() {
  ByteCursor& cursor = DataFileCursor;
  return cursor.ReadString32(name) && cursor.ReadI32(tileSetNumber) && cursor.ReadI32(width) &&
         cursor.ReadI32(height) && cursor.ReadI32(eventCount);
}

bool PageGraphic::Read() {
  ByteCursor& cursor = DataFileCursor;
  return cursor.ReadI32(number) && cursor.ReadString32(fileName) && cursor.ReadU8(direction) &&
         cursor.ReadU8(pattern) && cursor.ReadU8(opacity) && cursor.ReadU8(blendMode);
}

bool PageConditions::Read() {
  ByteCursor& cursor = DataFileCursor;
  if (!cursor.ReadU8(triggerKind) || !cursor.ReadBytes(conditionBytes.data(), 4)) return false;
  for (int32_t& id : variableIds) {
    if (!cursor.ReadI32(id)) return false;
  }
  for (int32_t& value : compareValues) {
    if (!cursor.ReadI32(value)) return false;
  }
  return true;
}

EventPage::EventPage() { InsertDefaultCommand(0); }

void EventPage::InsertDefaultCommand(int position) {
  // The position is clamped to 0..size, so -5 inserts at the front and a position past the end
  // appends.
  size_t at = static_cast<size_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(commands.size())));
  commands.insert(commands.begin() + static_cast<std::ptrdiff_t>(at), EventCommand{});
}

bool EventPage::Read() {
  ByteCursor& cursor = DataFileCursor;
  // The first skip passes over the page's lead byte, and the route is read from DataFileCursor.
  if (!cursor.Skip(1) || !graphic.Read() || !conditions.Read() || !route.Read(false) ||
      !cursor.ReadCount(commandCount, kMinCommandBytes)) {
    return false;
  }
  // The default command that the constructor inserted is dropped. ToBeRead lines start with no
  // operands, so a line whose read fails has none.
  commands.clear();
  commands.reserve(static_cast<size_t>(commandCount));
  for (int32_t i = 0; i < commandCount; ++i) commands.emplace_back(EventCommand::ToBeRead{});
  for (EventCommand& command : commands) {
    if (!command.Read()) return false;
  }
  // The page's byte list comes next, and then its trail byte.
  return ReadGrowingBytes(cursor, pageBytes) && cursor.Skip(1);
}

bool MapEventHeader::Read() {
  ByteCursor& cursor = DataFileCursor;
  // The first skip passes over the lead byte and the header word.
  return cursor.Skip(1 + 4) && cursor.ReadI32(id) && cursor.ReadString32(name) && cursor.ReadI32(x) &&
         cursor.ReadI32(y) && cursor.ReadCount(pageCount, kMinPageBytes) && ReadGrowingBytes(cursor, eventBytes);
}

bool MapEvent::Read() {
  if (!MapEventHeader::Read()) return false;
  for (int32_t i = 0; i < pageCount; ++i) {
    // Page 0 is read into the entry that pages already holds; each later page is appended first.
    if (i > 0) pages.emplace_back();
    if (!pages[static_cast<size_t>(i)].Read()) return false;
  }
  return DataFileCursor.Skip(1);
}

MapData::MapData() { AllocateLayers(true, 0, 0); }

void MapData::Clear() { AllocateLayers(true, 0, 0); }

void MapData::AllocateLayers(bool fillAll, int keepWidth, int keepHeight) {
  // A negative width or height is treated as 0.
  size_t width = static_cast<size_t>(std::max(header.width, 0));
  size_t height = static_cast<size_t>(std::max(header.height, 0));
  layers.resize(3);
  for (MapLayer& layer : layers) {
    layer.resize(width);
    for (size_t x = 0; x < width; ++x) {
      std::vector<int32_t>& column = layer[x];
      column.resize(height, NoTileCell);
      for (size_t y = 0; y < height; ++y) {
        // With fillAll, every cell is reset. Otherwise only cells outside keepWidth × keepHeight
        // are reset: keeping 2×2 in a 3×3 layer resets 5 cells.
        if (fillAll || static_cast<int64_t>(x) >= keepWidth || static_cast<int64_t>(y) >= keepHeight) {
          column[y] = NoTileCell;
        }
      }
    }
  }
}

int MapData::FindEventIndex(int32_t id) const {
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].id == id) return static_cast<int>(i);
  }
  // With duplicate ids, the first match wins. The result is -1 when no event has the id.
  return -1;
}

// The name alone, without the folder, goes on to the messages and the keyed unscramble.
bool MapData::Load(const std::string& name) { return LoadFile(std::string(ReaderDataFolder) + name, name); }

bool MapData::LoadFile(const std::string& path, const std::string& name) {
  // The map is emptied before reading, so a missing file leaves an empty map.
  header = MapHeader{};
  layers.clear();
  events.clear();
  std::optional<std::vector<uint8_t>> file = ReadWholeDataFile(path);
  if (!file) {
    ShowMessageBox(FormatText(kMapFileMissingFormat, path.c_str()), kReadErrorCaption, MB_KIND_OK_CANCEL);
    return false;
  }
  return LoadImage(std::move(*file), name);
}

bool MapData::LoadImage(std::span<const uint8_t> bytes, const std::string& name) {
  return LoadImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), name);
}

bool MapData::LoadImage(std::vector<uint8_t>&& image, const std::string& name) {
  header = MapHeader{};
  layers.clear();
  events.clear();
  auto showDamaged = [&] {
    ShowMessageBox(FormatText(kMapFileDamagedFormat, name.c_str()), kMapTransferErrorCaption, MB_KIND_OK);
    return false;
  };
  std::optional<KeyedHeader> keyed = UnscrambleKeyedDataFile(name, image, MapFileHeaderSize);
  // The keyed header is kept for the final VerifyKeyedDataFile call.
  if (!keyed) return showDamaged();

  ByteCursor& cursor = DataFileCursor;
  cursor.SetImage(image);
  cursor.Seek(MapFileHeaderSize);
  int32_t version = 0;
  uint8_t marker = 0;
  bool ok = cursor.ReadI32(version) && cursor.ReadU8(marker) && marker == MapFileMarker && header.Read();
  if (ok) {
    // The three layers must fit the bytes that remain. Columns of height 0 take no bytes: they draw on
    // the cursor's budget for empty elements instead.
    int64_t cells = static_cast<int64_t>(header.width) * header.height;
    // A 20 × 15 map needs 300 × 12 = 3600 bytes to remain. A map of width 20 and height 0 instead
    // draws 60 empty columns from the empty-element budget.
    ok = header.width >= 0 && header.height >= 0 &&
         (header.height > 0 ? cursor.CheckCount(cells, 3 * 4) : cursor.CheckCount(3 * int64_t{header.width}, 0));
  }
  if (ok) {
    // The size has been checked by now, so allocating the layers is bounded by the data.
    AllocateLayers(true, 0, 0);
    for (MapLayer& layer : layers) {
      for (std::vector<int32_t>& column : layer) ok = ok && ReadCells(cursor, column);
    }
  }
  // Each event is checked at 31 bytes.
  ok = ok && cursor.CheckCount(header.eventCount, kMinEventBytes);
  if (ok) {
    // The events' command lines share one store, as long as what remains of the file at most.
    CommandStoreScope commandStore(static_cast<size_t>(cursor.Remaining()));
    events.reserve(static_cast<size_t>(header.eventCount));
    for (int32_t i = 0; ok && i < header.eventCount; ++i) {
      events.emplace_back(-1);
      ok = events.back().Read();
    }
    // Each event moves toward the front past the events with higher ids: equal ids keep their file order.
    std::stable_sort(events.begin(), events.end(),
                     [](const MapEvent& a, const MapEvent& b) { return a.id < b.id; });
  }
  ok = ok && cursor.Skip(1);
  // The offset after the trail byte marks the end that the keyed verification checks.
  int32_t end = cursor.Offset();
  // The cursor is cleared before any message or verification, so DataFileCursor no longer refers
  // to this image.
  cursor.Clear();
  if (!ok) return showDamaged();
  return VerifyKeyedDataFile(name, image, *keyed, end);
}

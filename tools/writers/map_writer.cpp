#include "writers/map_writer.h"

#include "data/byte_cursor.h"
#include "writers/event_command_writer.h"

namespace {

bool WriteCount(ByteCursor& cursor, size_t count) { return cursor.WriteI32(static_cast<int32_t>(count)); }

bool WriteBytesWithCount(ByteCursor& cursor, const std::vector<uint8_t>& bytes) {
  return WriteCount(cursor, bytes.size()) && cursor.WriteBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool WritePage(ByteCursor& cursor, const EventPage& page) {
  const PageGraphic& g = page.graphic;
  const PageConditions& c = page.conditions;
  bool ok = cursor.WriteU8(EventPageLeadByte) && cursor.WriteI32(g.number) && cursor.WriteString32(g.fileName) &&
            cursor.WriteU8(g.direction) && cursor.WriteU8(g.pattern) && cursor.WriteU8(g.opacity) &&
            cursor.WriteU8(g.blendMode) && cursor.WriteU8(c.triggerKind) &&
            cursor.WriteBytes(c.conditionBytes.data(), 4);
  for (int32_t id : c.variableIds) ok = ok && cursor.WriteI32(id);
  for (int32_t value : c.compareValues) ok = ok && cursor.WriteI32(value);
  ok = ok && page.route.Write(false) && WriteCount(cursor, page.commands.size()) &&
       WriteEventCommands(page.commands);
  return ok && WriteBytesWithCount(cursor, page.pageBytes) && cursor.WriteU8(EventPageTrailByte);
}

bool WriteEvent(ByteCursor& cursor, const MapEvent& event) {
  bool ok = cursor.WriteU8(MapEventLeadByte) && cursor.WriteI32(MapEventHeaderWord) && cursor.WriteI32(event.id) &&
            cursor.WriteString32(event.name) && cursor.WriteI32(event.x) && cursor.WriteI32(event.y) &&
            WriteCount(cursor, event.pages.size()) && WriteBytesWithCount(cursor, event.eventBytes);
  for (const EventPage& page : event.pages) ok = ok && WritePage(cursor, page);
  return ok && cursor.WriteU8(MapEventTrailByte);
}

}  // namespace

std::optional<std::vector<uint8_t>> BuildMapFile(const MapData& map, const DataFileScramble& scramble) {
  if (map.layers.size() != 3) return std::nullopt;
  const size_t width = map.layers[0].size();
  const size_t height = width > 0 ? map.layers[0][0].size() : 0;
  for (const MapLayer& layer : map.layers) {
    if (layer.size() != width) return std::nullopt;
    for (const std::vector<int32_t>& column : layer) {
      if (column.size() != height) return std::nullopt;
    }
  }
  if (static_cast<uint64_t>(width) * height * 12 > 0x7FFFFFFFull) return std::nullopt;

  std::vector<uint8_t> image(MapFileHeaderSize, 0);
  image.reserve(MapFileHeaderSize + 64 + width * height * 12);
  ByteCursor& cursor = DataFileCursor;
  cursor.SetBuffer(&image);
  bool ok = cursor.Seek(MapFileHeaderSize) && cursor.WriteI32(MapFileVersion) && cursor.WriteU8(MapFileMarker) &&
            cursor.WriteString32(map.header.name) && cursor.WriteI32(map.header.tileSetNumber) &&
            WriteCount(cursor, width) && WriteCount(cursor, height) && WriteCount(cursor, map.events.size());
  for (const MapLayer& layer : map.layers) {
    for (const std::vector<int32_t>& column : layer) {
      for (int32_t cell : column) ok = ok && cursor.WriteI32(cell);
    }
  }
  for (const MapEvent& event : map.events) ok = ok && WriteEvent(cursor, event);
  ok = ok && cursor.WriteU8(MapFileEndByte) && !cursor.Overrun();
  cursor.Clear();
  if (!ok) return std::nullopt;
  FinishKeyedDataFile(image, MapFileHeaderSize, map.header.name, scramble);
  return image;
}

bool WriteMapFile(const std::filesystem::path& path, const MapData& map, const DataFileScramble& scramble) {
  std::optional<std::vector<uint8_t>> image = BuildMapFile(map, scramble);
  return image && WriteHostFile(path, *image);
}

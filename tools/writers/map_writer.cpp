/*
 * Serializes a MapData into a map-file image through the shared DataFileCursor, then hands the
 * image to FinishKeyedDataFile for its header and scramble. MapImageWriter checks the layer shape,
 * writes the map header and layers, and walks the events and their pages. It calls the
 * event-command writer, which writes to that same cursor. Any failure stops the walk and keeps the
 * first reason in error_. BuildMapFile points the cursor at a fresh image and clears it
 * afterwards, and WriteMapFile saves the result.
 */
#include "writers/map_writer.h"

#include "common/format.h"
#include "data/byte_cursor.h"
#include "writers/event_command_writer.h"

namespace {

// Counts are stored as int32.
bool WriteCount(ByteCursor& cursor, size_t count) { return cursor.WriteI32(static_cast<int32_t>(count)); }

bool WriteBytesWithCount(ByteCursor& cursor, const std::vector<uint8_t>& bytes) {
  return WriteCount(cursor, bytes.size()) && cursor.WriteBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Writes the map into DataFileCursor and names the first part that does not fit its stored form. Lists
// longer than an int32 count cannot occur below the cursor's 2 GiB limit: every element takes bytes.
class MapImageWriter {
 public:
  explicit MapImageWriter(ByteCursor& cursor) : cursor_(cursor) {}

  bool Write(const MapData& map) {
    if (!Shape(map)) return false;
    // The image already holds the zeroed header, so writing starts just past it. The width and
    // height stored are the ones Shape measured, not values taken from the map header.
    bool ok = cursor_.Seek(MapFileHeaderSize) && cursor_.WriteI32(MapFileVersion) &&
              cursor_.WriteU8(MapFileMarker) && cursor_.WriteString32(map.header.name) &&
              cursor_.WriteI32(map.header.tileSetNumber) && WriteCount(cursor_, width_) &&
              WriteCount(cursor_, height_) && WriteCount(cursor_, map.events.size());
    // Each layer is written column by column, so the cell at x, y lands at x * height + y within
    // its layer.
    for (const MapLayer& layer : map.layers) {
      for (const std::vector<int32_t>& column : layer) {
        for (int32_t cell : column) ok = ok && cursor_.WriteI32(cell);
      }
    }
    // A failed write in the header or layers is reported as the size limit.
    if (!ok) return TooLarge();
    for (const MapEvent& event : map.events) {
      if (!WriteEvent(event)) return false;
    }
    return cursor_.WriteU8(MapFileEndByte) || TooLarge();
  }

  const std::string& error() const { return error_; }

 private:
  // Requires exactly three layers, each holding width columns of height cells, with both taken
  // from layer 0. Three layers of 20 columns of 15 cells give 20 x 15, and a layer 0 with no
  // columns gives 0 x 0.
  bool Shape(const MapData& map) {
    if (map.layers.size() != 3) return Refuse(FormatText("the map has %zu layers, not 3", map.layers.size()));
    width_ = map.layers[0].size();
    height_ = width_ > 0 ? map.layers[0][0].size() : 0;
    for (const MapLayer& layer : map.layers) {
      bool same = layer.size() == width_;
      for (size_t x = 0; same && x < layer.size(); ++x) same = layer[x].size() == height_;
      if (!same) return Refuse(FormatText("the three layers are not all %zu x %zu cells", width_, height_));
    }
    return true;
  }

  bool WritePage(const MapEvent& event, size_t pageIndex) {
    const EventPage& page = event.pages[pageIndex];
    const PageGraphic& g = page.graphic;
    const PageConditions& c = page.conditions;
    // The four condition bytes are written from conditionBytes.data() with no count.
    bool ok = cursor_.WriteU8(EventPageLeadByte) && cursor_.WriteI32(g.number) &&
              cursor_.WriteString32(g.fileName) && cursor_.WriteU8(g.direction) && cursor_.WriteU8(g.pattern) &&
              cursor_.WriteU8(g.opacity) && cursor_.WriteU8(g.blendMode) && cursor_.WriteU8(c.triggerKind) &&
              cursor_.WriteBytes(c.conditionBytes.data(), 4);
    // Variable ids and compare values are written with no count prefix.
    for (int32_t id : c.variableIds) ok = ok && cursor_.WriteI32(id);
    for (int32_t value : c.compareValues) ok = ok && cursor_.WriteI32(value);
    if (!ok) return TooLarge();
    // The route is checked before Write(false), so a route that would be cut is refused rather
    // than stored shortened.
    if (RouteCut(page.route)) {
      return Refuse(FormatText("event %d page %zu: the move route does not fit its stored form", event.id,
                               pageIndex));
    }
    if (!page.route.Write(false) || !WriteCount(cursor_, page.commands.size())) return TooLarge();
    for (size_t i = 0; i < page.commands.size(); ++i) {
      // Checked here, ahead of WriteEventCommand, so the refusal can name the command; a write
      // that fails after a passing check is reported as size.
      if (!EventCommandFitsStoredForm(page.commands[i])) {
        return Refuse(FormatText("event %d page %zu command %zu does not fit its stored form", event.id,
                                   pageIndex, i));
      }
      if (!WriteEventCommand(page.commands[i])) return TooLarge();
    }
    // The page ends with its counted byte list and the trail byte.
    return (WriteBytesWithCount(cursor_, page.pageBytes) && cursor_.WriteU8(EventPageTrailByte)) || TooLarge();
  }

  bool WriteEvent(const MapEvent& event) {
    // Event header: lead byte, fixed word, id, name, position, page count and the counted event
    // bytes.
    if (!(cursor_.WriteU8(MapEventLeadByte) && cursor_.WriteI32(MapEventHeaderWord) && cursor_.WriteI32(event.id) &&
          cursor_.WriteString32(event.name) && cursor_.WriteI32(event.x) && cursor_.WriteI32(event.y) &&
          WriteCount(cursor_, event.pages.size()) && WriteBytesWithCount(cursor_, event.eventBytes))) {
      return TooLarge();
    }
    for (size_t i = 0; i < event.pages.size(); ++i) {
      if (!WritePage(event, i)) return false;
    }
    return cursor_.WriteU8(MapEventTrailByte) || TooLarge();
  }

  // True when MoveRoute::Write would have to cut the route (too many commands, arguments or text).
  static bool RouteCut(const MoveRoute& route) {
    // A command with no operands or strings passes the count checks, so the probe's result depends
    // only on the route.
    EventCommand probe;
    probe.route.push_back(route);
    return !EventCommandFitsStoredForm(probe);
  }

  // Only the first reason is kept, so later failures along the return path do not replace it.
  bool Refuse(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }
  bool TooLarge() { return Refuse("the map does not fit in a file of 2 GiB"); }

  ByteCursor& cursor_;
  size_t width_ = 0;
  size_t height_ = 0;
  std::string error_;
};

}  // namespace

std::optional<std::vector<uint8_t>> BuildMapFile(const MapData& map, const DataFileScramble& scramble,
                                                 std::string* error) {
  // The header bytes start at zero here and are filled later by FinishKeyedDataFile.
  std::vector<uint8_t> image(MapFileHeaderSize, 0);
  ByteCursor& cursor = DataFileCursor;
  // WriteEventCommand writes to DataFileCursor, so the cursor must point at this image while the
  // writer runs.
  cursor.SetBuffer(&image);
  MapImageWriter writer(cursor);
  const bool ok = writer.Write(map);
  // Cleared on both paths, so the shared cursor no longer refers to the local image.
  cursor.Clear();
  if (!ok) {
    if (error) *error = "cannot write the map \"" + map.header.name + "\": " + writer.error();
    return std::nullopt;
  }
  FinishKeyedDataFile(image, MapFileHeaderSize, map.header.name, scramble);
  return image;
}

bool WriteMapFile(const std::filesystem::path& path, const MapData& map, const DataFileScramble& scramble,
                  std::string* error) {
  std::optional<std::vector<uint8_t>> image = BuildMapFile(map, scramble, error);
  if (!image) return false;
  // When the build fails, error keeps BuildMapFile's message; only a failed save gets the file
  // message.
  if (WriteHostFile(path, *image)) return true;
  if (error) *error = "cannot write the file " + path.string();
  return false;
}

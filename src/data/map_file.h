#pragma once
// A map file: the map header, three layers of tile cells and the map events with their pages.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/event_command.h"

// The data folder as a game path (the start-up's DataFolder): map and tile-set files are read below it.
inline constexpr char ReaderDataFolder[] = "Data\\";

// The cell value of a layer that holds no tile.
constexpr int32_t NoTileCell = 100000;
// The format version the map writer stores.
constexpr int32_t MapFileVersion = 100;
// Bytes before the format version: the key bytes, the check slots and filler.
constexpr int MapFileHeaderSize = 20;
constexpr uint8_t MapFileMarker = 0x65;
constexpr uint8_t MapFileEndByte = 0x66;
constexpr uint8_t MapEventLeadByte = 0x6F;
constexpr int32_t MapEventHeaderWord = 12345;
constexpr uint8_t MapEventTrailByte = 0x70;
constexpr uint8_t EventPageLeadByte = 0x79;
constexpr uint8_t EventPageTrailByte = 0x7A;

struct MapHeader {
  std::string name = "\x82\xC8\x82\xB5";  // "none"
  int32_t tileSetNumber = 0;
  int32_t width = 20;
  int32_t height = 15;
  int32_t eventCount = 0;

  bool Read();
  bool operator==(const MapHeader&) const = default;
};

struct PageGraphic {
  // -1: a character sheet named by fileName; 0 or more: a tile of the tile set.
  int32_t number = -1;
  std::string fileName;
  uint8_t direction = 2;
  uint8_t pattern = 1;
  uint8_t opacity = 255;
  uint8_t blendMode = 0;

  bool Read();
  bool operator==(const PageGraphic&) const = default;
};

struct PageConditions {
  uint8_t triggerKind = 0;
  // Bit 0 enables the condition; the high four bits select the comparison.
  std::array<uint8_t, 4> conditionBytes{0x20, 0x20, 0x20, 0x20};
  std::array<int32_t, 4> variableIds{};
  std::array<int32_t, 4> compareValues{};

  bool Read();
  bool operator==(const PageConditions&) const = default;
};

struct EventPage {
  PageGraphic graphic;
  PageConditions conditions;
  MoveRoute route;
  // The count as read; the writer stores the real length of the command list.
  int32_t commandCount = 0;
  std::vector<EventCommand> commands;
  // Option bytes of the event character: shadow number, horizontal and vertical trigger reach.
  std::vector<uint8_t> pageBytes = std::vector<uint8_t>(3);

  EventPage();
  void InsertDefaultCommand(int position);
  bool Read();
  bool operator==(const EventPage&) const = default;
};

struct MapEventHeader {
  int32_t id = -1;
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  // The count as read; the writer stores the real number of pages.
  int32_t pageCount = 1;
  std::vector<uint8_t> eventBytes;

  bool Read();
  bool operator==(const MapEventHeader&) const = default;
};

struct MapEvent : MapEventHeader {
  std::vector<EventPage> pages = std::vector<EventPage>(1);

  explicit MapEvent(int32_t eventId = -1) { id = eventId; }
  bool Read();
  bool operator==(const MapEvent&) const = default;
};

// layers[l][x][y] for l = 0, 1, 2.
using MapLayer = std::vector<std::vector<int32_t>>;

struct MapData {
  MapHeader header;
  std::vector<MapLayer> layers;
  // In rising id order; equal ids in file order.
  std::vector<MapEvent> events;

  MapData();
  // Refills every cell of the three layers with NoTileCell at the header's size.
  void Clear();
  // Makes three layers of the header's width x height and sets to NoTileCell every cell (fillAll) or
  // only the cells at x >= keepWidth or y >= keepHeight.
  void AllocateLayers(bool fillAll, int keepWidth, int keepHeight);
  // The index of the first event with this id, or -1.
  int FindEventIndex(int32_t id) const;

  // Reads ReaderDataFolder + name. False when the file is missing or not a readable map file (after a
  // message box); a wrong check byte ends the process.
  bool Load(const std::string& name);
  // Reads a map file at a game path; name is the one shown in the messages about damage.
  bool LoadFile(const std::string& path, const std::string& name);
  // The same over a file image already in memory.
  bool LoadImage(std::span<const uint8_t> image, const std::string& name);
  // The same over an image that the reader may change (it is unscrambled in place).
  bool LoadImage(std::vector<uint8_t>&& image, const std::string& name);

  bool operator==(const MapData&) const = default;
};

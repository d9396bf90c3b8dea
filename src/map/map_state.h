#pragma once
// The map object, held in the global CurrentMap: the current map's data and tile set, the working tile
// flags, the map-event characters, the runners of the parallel and conditional common events, the camera,
// the screen scroll and shake, and the looping flags.
//
// Units: grid positions count half tiles, the camera counts quarter pixels (one half tile is 2 x TileSize
// of them); W and H are the map's width and height in tiles.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/map_file.h"
#include "data/tile_set.h"
#include "interpreter/common_event_runner.h"
#include "map/event_character.h"

// Tile flag bits (one int32 per tile id).
namespace tile_flag {
constexpr int32_t Down = 0x01;     // blocked downward (quarter rule: lower-right quarter)
constexpr int32_t Left = 0x02;     // blocked to the left (quarter rule: lower-left quarter)
constexpr int32_t Right = 0x04;    // blocked to the right (quarter rule: upper-right quarter)
constexpr int32_t Up = 0x08;       // blocked upward (quarter rule: upper-left quarter)
constexpr int32_t Wall = 0x0F;
constexpr int32_t Above = 0x10;    // the layers below decide; drawn above the characters
constexpr int32_t Quarter = 0x20;  // the four low bits block quarters of the tile
constexpr int32_t Bush = 0x40;
constexpr int32_t Counter = 0x80;
constexpr int32_t Rows = 0x100;    // drawn row by row among the characters
}  // namespace tile_flag

// The tile id of a stored layer value: below 100000 an ordinary tile (v + 8), else an autotile or the empty
// cell (v / 100000 - 1).
constexpr int32_t TileIdOfCell(int32_t v) { return v < 100000 ? v + 8 : v / 100000 - 1; }

// One axis of the screen shake.
struct ShakeAxis {
  int32_t power = 0;       // 2^power of the command
  int32_t speed = 0;       // 2^speed of the command
  int32_t framesLeft = 0;
  int32_t value = 0;
  int32_t sign = 0;

  void Start(int32_t powerExponent, int32_t speedExponent, int32_t frames);
  void Step();
  bool operator==(const ShakeAxis&) const = default;
};

// A map's files read aside: the map file and the tile set its header names.
struct MapFiles {
  int32_t number = -1;
  MapData data;
  TileSet tileSet;      // empty when the tile-set file lacks the set
  bool tileSetFound = false;
};

// The members of the map object, in their order; copied and moved member by member.
struct MapStateFields {
  TileSet tileSet;
  MapData mapData;
  int32_t mapId = -1;
  int32_t cameraX = 0;
  int32_t cameraY = 0;
  int32_t scrollDirX = 0;
  int32_t scrollDirY = 0;
  int32_t scrollLeftX = 0;
  int32_t scrollLeftY = 0;
  int32_t scrollStepX = 4;
  int32_t scrollStepY = 4;
  std::string tileImageName;
  std::array<std::string, 7> autotileImageNames;
  uint8_t refreshPages = 0;
  std::vector<uint8_t> tileTags;
  std::vector<int32_t> tileFlags;
  std::vector<int32_t> loadedTileFlags;
  std::vector<EventCharacter> events;
  std::vector<CommonEventRunner> runners;
  int32_t frameCounter = 0;
  uint8_t loopX = 0;
  uint8_t loopY = 0;
  int32_t shakeX = 0;
  int32_t shakeY = 0;
  ShakeAxis shakeAxisX;
  ShakeAxis shakeAxisY;
  std::vector<int32_t> spareList;
};

class MapState : public MapStateFields {
 public:
  MapState();
  // Copies and moves keep every member. Whatever the target held is let go of safely: interpreters that
  // run at that moment are kept until they have returned.
  MapState(const MapState& other);
  MapState(MapState&& other) noexcept;
  MapState& operator=(const MapState& other);
  MapState& operator=(MapState&& other) noexcept;
  ~MapState();

  // No map: id -1, camera 0, no refresh, frame counter 0, shake 0, no events, no runners.
  void Reset();
  // Loads a map by its number in the system database (type 0). A map file that cannot be read sets the run
  // state to -1, changes nothing and gives false. A tile set that the tile-set file lacks is reported once
  // and leaves the map with an empty one.
  bool Load(int32_t number);
  // The first half of Load, which touches no live record: the map file (nothing, after the map file's
  // message box, when it cannot be read) and its tile set (a missing set reported once, as Load does).
  static std::optional<MapFiles> ReadFiles(int32_t number);
  // The second half: the files read aside become the current map.
  void Adopt(MapFiles&& files);
  // The map's BGM and BGS (system database type 0, contents 1 and 2; -2 leaves a channel as it is).
  void PlayMapSounds();
  void RefreshEventPages();

  // --- geometry ---
  int32_t Width() const { return mapData.header.width; }
  int32_t Height() const { return mapData.header.height; }
  // The tile id at a half-tile position on layer 0-2; the position wraps on every map. -1 outside.
  int32_t TileAt(int32_t x, int32_t y, int32_t layer) const;
  bool InBounds(int32_t x, int32_t y) const {
    const bool xInside = loopX || (x >= 0 && int64_t{x} <= int64_t{2} * Width() - 2);
    const bool yInside = loopY || (y >= 0 && int64_t{y} <= int64_t{2} * Height() - 1);
    return xInside && yInside;
  }
  // The map's part of a step test from (x, y) in a direction (0: the cell itself).
  bool IsPassable(int32_t x, int32_t y, int32_t direction, int32_t characterId, int32_t stepSize) const;
  bool IsBushAt(int32_t x, int32_t y) const;
  bool IsCounterAt(int32_t x, int32_t y) const;
  uint8_t TileTagAt(int32_t x, int32_t y) const;
  // The working flags of a tile id; 0 for an id outside the list.
  int32_t FlagsOf(int32_t tileId) const {
    if (tileId < 0 || static_cast<size_t>(tileId) >= tileFlags.size()) return 0;
    return tileFlags[static_cast<size_t>(tileId)];
  }
  uint8_t TagOf(int32_t tileId) const;
  // The index of the first event with this id, or -1.
  int32_t FindEventIndex(int32_t eventId) const;

  // --- camera, scroll and shake ---
  void ScrollDown(int32_t distance);
  void ScrollUp(int32_t distance);
  void ScrollLeft(int32_t distance);
  void ScrollRight(int32_t distance);
  void StartScroll(int32_t dx, int32_t dy, int32_t speed);
  bool IsScrolling() const { return scrollLeftX > 0 || scrollLeftY > 0; }
  // axis 1: horizontal, 0: vertical.
  void StartShake(int32_t power, int32_t speed, int32_t axis, int32_t frames);
  void StopShake();
  void StepShake();

  // --- per frame ---
  // Page refresh, scroll, shake, every event character, every runner, the frame counter.
  void Update();
  // EventCharacter::Update for every event, in list order (the frame driver's second pass).
  void UpdateEvents();

  // --- save ---
  bool WriteState() const;
  // Reads the section from SaveCursor; reload: load the saved map first. saveVersion steers the width of
  // the tile flags (4 bytes from 100 on, else 1 byte that replaces only the low byte).
  bool ReadState(bool reload, int32_t saveVersion);

  // Changes whenever the event list is replaced (a load, a reset, an assignment, a save read that grows it),
  // so that a loop over the events can tell that the list it walks is gone.
  uint64_t EventListGeneration() const { return generation_; }

 private:
  // The tile id of a cell of a layer, by column and row of the stored layers; -1 outside them.
  int32_t TileAtCell(int32_t layer, size_t column, size_t row) const;
  void ReleaseRunningParts();
  void StepRunners();
  uint64_t generation_ = 0;
};

// The current map.
extern MapState CurrentMap;

// The map queries of the interpreter (MapLink) answered by CurrentMap and Hero, for the wiring to install.
struct MapQueries;
MapQueries MapStateQueries();

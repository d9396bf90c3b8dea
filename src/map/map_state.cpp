// The map object: loading, the map sounds, the page refresh, geometry, tiles and passability, and its
// section of a save.
#include "map/map_state.h"

#include <algorithm>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "data/byte_cursor.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter/system_state.h"
#include "map/map_messages.h"
#include "map/map_paths.h"
#include "sound/sound_manager.h"

namespace {

// The system database type of the maps: content 0 the file name, 1 the BGM, 2 the BGS, 3 the loop kind,
// 4 the panorama.
constexpr int32_t kMapType = 0;
constexpr char kTileSetFile[] = "BasicData\\TileSetData.dat";
// The smallest save layout of one character: the fixed fields and two empty routes.
constexpr int64_t kMinCharacterBytes = 60;

uint64_t NextGeneration() {
  static uint64_t counter = 0;
  return ++counter;
}

}  // namespace

// --- construction, copies and the safe release of running parts ---

MapState::MapState() : generation_(NextGeneration()) { Reset(); }

MapState::MapState(const MapState& other) : MapStateFields(other), generation_(NextGeneration()) {}

MapState::MapState(MapState&& other) noexcept
    : MapStateFields(std::move(other)), generation_(NextGeneration()) {
  other.generation_ = NextGeneration();
}

MapState& MapState::operator=(const MapState& other) {
  if (this == &other) return *this;
  MapStateFields copy(other);
  ReleaseRunningParts();
  MapStateFields::operator=(std::move(copy));
  generation_ = NextGeneration();
  return *this;
}

MapState& MapState::operator=(MapState&& other) noexcept {
  if (this == &other) return *this;
  ReleaseRunningParts();
  MapStateFields::operator=(std::move(other));
  generation_ = NextGeneration();
  other.generation_ = NextGeneration();
  return *this;
}

MapState::~MapState() { ReleaseRunningParts(); }

void MapState::ReleaseRunningParts() {
  // While a parallel page or a common-event runner of this map runs, the lists it lives in are kept whole
  // (moving a list keeps its elements where they are) until it has returned.
  if (!map_interpreter_guard::Running()) return;
  if (!events.empty()) {
    map_interpreter_guard::Retire(std::make_shared<std::vector<EventCharacter>>(std::move(events)));
    events.clear();
  }
  if (!runners.empty()) {
    map_interpreter_guard::Retire(std::make_shared<std::vector<CommonEventRunner>>(std::move(runners)));
    runners.clear();
  }
}

void MapState::Reset() {
  ReleaseRunningParts();
  mapId = -1;
  cameraX = 0;
  cameraY = 0;
  refreshPages = 0;
  frameCounter = 0;
  shakeX = 0;
  shakeY = 0;
  shakeAxisX = ShakeAxis();
  shakeAxisY = ShakeAxis();
  events.clear();
  runners.clear();
  spareList.clear();
  generation_ = NextGeneration();
}

// --- loading ---

bool MapState::Load(int32_t number) {
  // The map file is read aside first: a map that cannot be read leaves this one as it was.
  std::optional<MapFiles> files = ReadFiles(number);
  if (!files) {
    GameState.RunState = -1;
    return false;
  }
  Adopt(std::move(*files));
  return true;
}

std::optional<MapFiles> MapState::ReadFiles(int32_t number) {
  MapFiles files;
  files.number = number;
  if (!files.data.Load(SystemDb.GetString(kMapType, number, 0))) return std::nullopt;
  TileSetList sets;
  sets.Load(kTileSetFile);
  const int32_t setNumber = files.data.header.tileSetNumber;
  // A number that names no tile set gives an empty one, reported once as the map is read.
  files.tileSetFound = setNumber >= 0 && static_cast<size_t>(setNumber) < sets.sets.size();
  if (files.tileSetFound)
    files.tileSet = std::move(sets.sets[static_cast<size_t>(setNumber)]);
  else
    ReportError(FormatMapText(kNoSuchTileSetFormat, setNumber), "", FormatMapText(kMapDetailFormat, number));
  return files;
}

void MapState::Adopt(MapFiles&& files) {
  const int32_t number = files.number;
  ReleaseRunningParts();
  mapId = number;
  mapData = std::move(files.data);
  tileSet = std::move(files.tileSet);
  tileImageName = tileSet.fileNames[0];
  for (size_t i = 0; i < autotileImageNames.size(); ++i) autotileImageNames[i] = tileSet.fileNames[i + 1];
  tileFlags = tileSet.flags;
  loadedTileFlags = tileSet.flags;
  tileTags = tileSet.tags;

  cameraX = 0;
  cameraY = 0;
  refreshPages = 0;

  events.clear();
  generation_ = NextGeneration();
  events.reserve(mapData.events.size());
  for (const MapEvent& event : mapData.events) events.emplace_back(number, event);

  runners.clear();
  for (int32_t i = 0; i < CommonEvents.Count(); ++i) {
    const int32_t kind = CommonEvents.events[static_cast<size_t>(i)].trigger & 0x0F;
    if (kind == 2 || kind == 3) runners.emplace_back(i);
  }

  scrollDirX = 0;
  scrollDirY = 0;
  scrollLeftX = 0;
  scrollLeftY = 0;
  scrollStepX = 4;
  scrollStepY = 4;

  if (SystemDb.GetContentCount(kMapType) > 4) {
    const int32_t panorama = SystemDb.GetInt(kMapType, number, 4);
    if (panorama >= -1) MainInterpreter.panoramaNumber = panorama;
  }
  const int32_t loop = SystemDb.GetInt(kMapType, number, 3);
  loopX = (loop == 1 || loop == 3) ? 1 : 0;
  loopY = (loop == 2 || loop == 3) ? 1 : 0;
}

void MapState::PlayMapSounds() {
  const int32_t bgm = SystemDb.GetInt(kMapType, mapId, 1);
  const int32_t bgs = SystemDb.GetInt(kMapType, mapId, 2);
  if (bgm != -2) Sounds.PlayChannel(0, bgm, 5, 0);
  if (bgs != -2) Sounds.PlayChannel(1, bgs, 5, 0);
}

void MapState::RefreshEventPages() {
  if (mapId >= 0) {
    const uint64_t generation = generation_;
    for (size_t i = 0; i < events.size() && generation_ == generation; ++i) events[i].SelectPage();
    for (size_t i = 0; i < runners.size() && generation_ == generation; ++i) {
      CommonEventRunner& runner = runners[i];
      const int32_t kind = runner.TriggerKind();
      const bool active = kind == 3 || (kind == 2 && runner.ConditionHolds());
      if (!active && !runner.interpreters.empty() && map_interpreter_guard::Running()) {
        // The runner may be the one running now: its interpreter is kept until it has returned.
        map_interpreter_guard::Retire(std::make_shared<std::vector<EventInterpreter>>(std::move(runner.interpreters)));
        runner.interpreters.clear();
      }
      runner.Refresh();
    }
  }
  refreshPages = 0;
}

// --- geometry and tiles ---

int32_t MapState::TileAt(int32_t x, int32_t y, int32_t layer) const {
  const int64_t w2 = int64_t{2} * Width();
  const int64_t h2 = int64_t{2} * Height();
  if (w2 <= 0 || h2 <= 0) return -1;
  const int64_t wx = WrapCoordinate(x, w2);
  const int64_t wy = WrapCoordinate(y, h2);
  return TileAtCell(layer, static_cast<size_t>(wx / 2), static_cast<size_t>(wy / 2));
}

int32_t MapState::TileAtCell(int32_t layer, size_t column, size_t row) const {
  if (static_cast<size_t>(layer) >= mapData.layers.size()) return -1;
  const MapLayer& cells = mapData.layers[static_cast<size_t>(layer)];
  if (column >= cells.size() || row >= cells[column].size()) return -1;
  return TileIdOfCell(cells[column][row]);
}

uint8_t MapState::TagOf(int32_t tileId) const {
  if (tileId < 0 || static_cast<size_t>(tileId) >= tileTags.size()) return 0;
  return tileTags[static_cast<size_t>(tileId)];
}

bool MapState::IsPassable(int32_t x, int32_t y, int32_t d, int32_t characterId, int32_t stepSize) const {
  const int32_t r = SaturateToInt(int64_t{y} + 1);
  if (!InBounds(x, r)) return false;
  // The two cells (x, r) and (x + 1, r) of every layer, found the way TileAt finds them; a map without
  // cells has none (TileAt answers -1, which refuses the step).
  const int64_t w2 = int64_t{2} * Width();
  const int64_t h2 = int64_t{2} * Height();
  if (w2 <= 0 || h2 <= 0) return false;
  const int32_t cellX[2] = {x, SaturateToInt(int64_t{x} + 1)};
  const size_t columns[2] = {static_cast<size_t>(WrapCoordinate(cellX[0], w2) / 2),
                             static_cast<size_t>(WrapCoordinate(cellX[1], w2) / 2)};
  const size_t row = static_cast<size_t>(WrapCoordinate(r, h2) / 2);
  auto tileAt = [&](int32_t layer, int32_t i) { return TileAtCell(layer, columns[i], row); };
  const bool wholeTiles = GameSettings.wholeTileMovement() == 1;
  const int32_t px = x % 2;
  const int32_t py = y % 2;
  // Per cell, the flag bits that refuse the step: `quarter` on a quarter-rule tile (the quarter the cell
  // is of the tile), `refuse` on another tile while no layer above has decided. With half-tile steps a
  // direction bit blocks only where the feet cross that edge of the tile; with whole-tile steps always.
  int32_t quarter[2] = {0, 0};
  int32_t refuse[2] = {0, 0};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t qx = cellX[i] % 2;
    const int32_t qy = r % 2;
    if (qx == 0 && qy == 1) quarter[i] = tile_flag::Left;
    if (qx == 1 && qy == 0) quarter[i] = tile_flag::Right;
    if (qx == 0 && qy == 0) quarter[i] = tile_flag::Up;
    if (qx == 1 && qy == 1) quarter[i] = tile_flag::Down;
    int32_t& bits = refuse[i];
    if (d == 6 && i == 0 && px == 1) bits |= tile_flag::Right;
    if (d == 4 && i == 1 && px == 1) bits |= tile_flag::Left;
    if (!wholeTiles) {
      if (d == 6 && i == 0 && px == 0) bits |= tile_flag::Right;
      if (d == 4 && i == 0 && px == 0) bits |= tile_flag::Left;
      if (d == 2 && py == 0) bits |= tile_flag::Down;
      if (d == 8 && py == 1) bits |= tile_flag::Up;
    } else {
      if (d == 2) bits |= tile_flag::Down;
      if (d == 8) bits |= tile_flag::Up;
      if (d == 4) bits |= tile_flag::Left;
      if (d == 6) bits |= tile_flag::Right;
    }
  }
  bool decided = false;
  for (int32_t layer = 2; layer >= 0; --layer) {
    bool deciding = false;
    for (int32_t i = 0; i < 2; ++i) {
      const int32_t id = tileAt(layer, i);
      if (id == 0 && layer != 0) continue;
      if (id == -1) return false;
      const int32_t f = FlagsOf(id);
      if (f & tile_flag::Quarter) {
        if (f & quarter[i]) return false;
        continue;
      }
      if (decided) continue;
      if (f & refuse[i]) return false;
      if ((f & tile_flag::Wall) == tile_flag::Wall) return false;
      if (!(f & tile_flag::Above)) deciding = true;
    }
    if (deciding) decided = true;
  }
  return true;
}

bool MapState::IsBushAt(int32_t x, int32_t y) const {
  if (mapId < 0) return false;
  const int32_t r = SaturateToInt(int64_t{y} + 1);
  const int32_t x1 = SaturateToInt(int64_t{x} + 1);
  for (int32_t layer = 2; layer >= 0; --layer) {
    if ((FlagsOf(TileAt(x, r, layer)) & tile_flag::Bush) && (FlagsOf(TileAt(x1, r, layer)) & tile_flag::Bush)) {
      return true;
    }
  }
  return false;
}

bool MapState::IsCounterAt(int32_t x, int32_t y) const {
  if (mapId < 0) return false;
  for (int32_t layer = 2; layer >= 0; --layer) {
    const int32_t ids[3] = {TileAt(x, y, layer), TileAt(SaturateToInt(int64_t{x} - 1), y, layer),
                            TileAt(SaturateToInt(int64_t{x} + 1), y, layer)};
    for (int32_t id : ids) {
      if (id == -1) return false;
    }
    for (int32_t id : ids) {
      if (FlagsOf(id) & tile_flag::Counter) return true;
    }
  }
  return false;
}

uint8_t MapState::TileTagAt(int32_t x, int32_t y) const {
  if (mapId < 0) return 0;
  const int32_t x1 = SaturateToInt(int64_t{x} + 1);
  const int32_t y1 = SaturateToInt(int64_t{y} + 1);
  for (int32_t layer = 2; layer >= 0; --layer) {
    const uint8_t tags[4] = {TagOf(TileAt(x, y, layer)), TagOf(TileAt(x1, y, layer)), TagOf(TileAt(x, y1, layer)),
                             TagOf(TileAt(x1, y1, layer))};
    const uint8_t largest = *std::max_element(std::begin(tags), std::end(tags));
    if (largest != 0) return largest;
  }
  return 0;
}

int32_t MapState::FindEventIndex(int32_t eventId) const {
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].id == eventId) return static_cast<int32_t>(i);
  }
  return -1;
}

// --- save ---

namespace {

void WriteName(ByteCursor& c, const std::string& name) {
  const std::string text = name.substr(0, name.find('\0'));
  c.WriteU32(static_cast<uint32_t>(text.size() + 1));
  c.WriteText(text);
}

bool ReadName(ByteCursor& c, std::string& name) {
  int32_t length = 0;
  std::string text;
  if (!c.ReadCount(length, 1) || !c.ReadText(length, text)) return false;
  // An image named outside the game folder is not taken over.
  name = StaysInsideGameFolder(text) ? text : std::string();
  return true;
}

}  // namespace

bool MapState::WriteState() const {
  ByteCursor& c = SaveCursor;
  c.WriteI32(mapId);
  c.WriteI32(cameraX);
  c.WriteI32(cameraY);
  WriteName(c, tileImageName);
  for (const std::string& name : autotileImageNames) WriteName(c, name);
  c.WriteU32(static_cast<uint32_t>(tileFlags.size()));
  for (int32_t f : tileFlags) c.WriteI32(f);
  c.WriteU32(static_cast<uint32_t>(events.size()));
  bool ok = true;
  for (const EventCharacter& e : events) ok = e.WriteState() && ok;
  c.WriteU32(static_cast<uint32_t>(spareList.size()));
  for (int32_t v : spareList) c.WriteI32(v);
  return ok && !c.Overrun();
}

bool MapState::ReadState(bool reload, int32_t saveVersion) {
  ByteCursor& c = SaveCursor;
  int32_t id = 0;
  if (!c.ReadI32(id)) return false;
  // A map that cannot be loaded ends the run (Load sets the run state); the record keeps its map.
  if (reload && !Load(id)) return false;
  mapId = id;
  if (!c.ReadI32(cameraX) || !c.ReadI32(cameraY)) return false;
  if (!ReadName(c, tileImageName)) return false;
  for (std::string& name : autotileImageNames) {
    if (!ReadName(c, name)) return false;
  }

  int32_t flagCount = 0;
  const bool wideFlags = saveVersion >= 100;
  if (!c.ReadCount(flagCount, wideFlags ? 4 : 1)) return false;
  tileFlags.resize(static_cast<size_t>(flagCount), 0);
  for (int32_t& f : tileFlags) {
    if (wideFlags) {
      c.ReadI32(f);
    } else {
      uint8_t low = 0;
      c.ReadU8(low);
      f = static_cast<int32_t>((static_cast<uint32_t>(f) & ~0xFFu) | low);
    }
  }
  if (c.Overrun()) return false;

  int32_t eventCount = 0;
  if (!c.ReadCount(eventCount, kMinCharacterBytes)) return false;
  if (static_cast<size_t>(eventCount) > events.size()) {
    std::vector<EventCharacter> grown;
    grown.reserve(static_cast<size_t>(eventCount));
    for (EventCharacter& e : events) grown.push_back(std::move(e));
    grown.resize(static_cast<size_t>(eventCount));
    // The old list's elements may still be running their update: keep them until it has returned.
    if (map_interpreter_guard::Running()) {
      map_interpreter_guard::Retire(std::make_shared<std::vector<EventCharacter>>(std::move(events)));
    }
    events = std::move(grown);
    generation_ = NextGeneration();
  }
  for (int32_t i = 0; i < eventCount; ++i) {
    if (!events[static_cast<size_t>(i)].ReadState()) return false;
  }

  int32_t spareCount = 0;
  if (!c.ReadCount(spareCount, 4)) return false;
  spareList.assign(static_cast<size_t>(spareCount), 0);
  for (int32_t& v : spareList) c.ReadI32(v);
  return !c.Overrun();
}

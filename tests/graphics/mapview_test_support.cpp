/*
 * Builds test images pixel by pixel as ARGB words, encodes them with EncodeArgbPng, and provides
 * the MapViewTest fixture that the map view tests derive from. SetUp resets the engine globals,
 * starts the kit over a scratch game folder and points the map draw recorder at the calls member.
 * TearDown stops that recording before anything else is reset. MakeMap, SetCell, AddEvent and the
 * database helpers then shape CurrentMap and SystemDb in memory. Take and TakeDraws empty the
 * recorded calls and name each drawn image by its cache entry and part.
 */
#include "graphics/mapview_test_support.h"

#include <algorithm>
#include <cmath>

#include "common/error_report.h"
#include "core/globals.h"
#include "data/game_settings.h"
#include "graphics/graphic_cache.h"
#include "interpreter/system_state.h"
#include "map/character.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "writers/database_writer.h"
#include "writers/png_writer.h"

namespace mapview_test {

namespace {

// A small hash to vary colours without patterns.
uint32_t Mix(uint32_t v) {
  // Each xor-shift folds high bits into low ones and each odd multiply spreads them upward, so
  // nearby inputs give unrelated outputs.
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

uint32_t Darker(uint32_t argb) {
  // Each colour channel is cut to two thirds with truncating integer division, so 200 becomes 133,
  // while the alpha byte passes through unchanged.
  const uint32_t r = ((argb >> 16) & 0xFF) * 2 / 3, g = ((argb >> 8) & 0xFF) * 2 / 3, b = (argb & 0xFF) * 2 / 3;
  return (argb & 0xFF000000u) | r << 16 | g << 8 | b;
}

uint32_t Blend(uint32_t a, uint32_t b, double t) {
  auto ch = [&](int shift) {
    // Linear mix per channel: t = 0 gives a, t = 1 gives b, and t = 0.5 of 70 and 190 gives 130.
    const double x = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return static_cast<uint32_t>(std::clamp(static_cast<int>(x + 0.5), 0, 255)) << shift;
  };
  // The result is always opaque, whatever the alpha bytes of a and b.
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

}  // namespace

uint32_t TileColor(int k) {
  // Every channel lies in 40..239, so no tile is black. For example, k = 1 gives (77, 131, 93).
  return Argb(255, 40 + (k * 37) % 200, 40 + (k * 91) % 200, 40 + (k * 53) % 200);
}

std::vector<uint8_t> TileSheetPng(int tile, int columns, int rows) {
  const int w = tile * columns, h = tile * rows;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Tiles are numbered row by row. With tile 32 and 8 columns, pixel (40, 70) lies in tile 2 *
      // 8 + 1 = 17.
      const int k = (y / tile) * columns + x / tile;
      const int ex = x % tile, ey = y % tile;
      const bool edge = ex == 0 || ey == 0 || ex == tile - 1 || ey == tile - 1;
      pixels[static_cast<size_t>(y) * w + x] = edge ? Darker(TileColor(k)) : TileColor(k);
    }
  return EncodeArgbPng(w, h, pixels, false);
}

uint32_t AutotileColor(int frame, int patternRow, int quarter) {
  // The channels grow linearly with frame, pattern row and quarter, and Argb does not clamp them.
  return Argb(255, 30 + frame * 50, 30 + patternRow * 40, 60 + quarter * 50);
}

std::vector<uint8_t> AutotilePng(int tile, int frames, int patternRows) {
  const int w = tile * frames, h = tile * patternRows, half = tile / 2;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Halves of the tile pick the quarter. With tile 32, x = 20 and y = 5 give 0 * 2 + 1 = 1,
      // the top-right quarter.
      const int quarter = ((y % tile) / half) * 2 + (x % tile) / half;
      pixels[static_cast<size_t>(y) * w + x] = AutotileColor(x / tile, y / tile, quarter);
    }
  return EncodeArgbPng(w, h, pixels, false);
}

uint32_t CellColor(int cell) { return Argb(255, 60 + (cell * 29) % 190, 60 + (cell * 71) % 190, 60 + (cell * 13) % 190); }

std::vector<uint8_t> CharacterSheetPng(int cellWidth, int cellHeight, int columns, int rows) {
  const int w = cellWidth * columns, h = cellHeight * rows;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int cell = (y / cellHeight) * columns + x / cellWidth;
      // cx is measured from the cell's centre column and cy from its top, both at pixel centres
      // (+0.5).
      const double cx = x % cellWidth + 0.5 - cellWidth / 2.0, cy = y % cellHeight + 0.5;
      const double headR = cellWidth * 0.22;
      const double headY = cellHeight * 0.3;
      const bool head = std::hypot(cx, cy - headY) < headR;
      // The body is a band 60% of the cell wide, from just under the head down to the row above
      // the cell's last one. Pixels in neither shape keep the value 0.
      const bool body = cy > headY + headR * 0.6 && cy < cellHeight - 1 && std::fabs(cx) < cellWidth * 0.3;
      if (head) {
        pixels[static_cast<size_t>(y) * w + x] = Argb(255, 250, 215, 180);
      } else if (body) {
        pixels[static_cast<size_t>(y) * w + x] = CellColor(cell);
      }
    }
  // The last argument is true only for the sheets that leave pixels at 0.
  return EncodeArgbPng(w, h, pixels, true);
}

std::vector<uint8_t> ShadowSheetPng(int cellWidth, int cellHeight, int columns, int rows) {
  const int w = cellWidth * columns, h = cellHeight * rows;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The coordinates are normalised so the ellipse has half the cell width across and 18% of
      // the cell height vertically, centred 80% of the way down.
      const double cx = (x % cellWidth + 0.5 - cellWidth / 2.0) / (cellWidth / 2.0);
      const double cy = (y % cellHeight + 0.5 - cellHeight * 0.8) / (cellHeight * 0.18);
      // Not pure black: black is the transparent colour.
      if (cx * cx + cy * cy < 1.0) pixels[static_cast<size_t>(y) * w + x] = Argb(120, 12, 12, 24);
    }
  return EncodeArgbPng(w, h, pixels, true);
}

std::vector<uint8_t> PanoramaPng(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double t = static_cast<double>(y) / height;
      uint32_t c = Blend(Argb(255, 70, 120, 200), Argb(255, 190, 220, 245), t);
      // The angle covers one full turn across the width, so both sines, with whole multiples of
      // it, meet at the left and right edges.
      const double a = x * 6.2831853 / width;
      // The hill line stays between 50% and 74% of the height, since the sines add at most ±0.12.
      const double hill = height * (0.62 + 0.08 * std::sin(a * 2) + 0.04 * std::sin(a * 7));
      // The +1 keeps the fraction below 1 at the bottom row.
      if (y > hill) c = Blend(Argb(255, 80, 110, 150), Argb(255, 50, 80, 110), (y - hill) / (height - hill + 1));
      pixels[static_cast<size_t>(y) * width + x] = c;
    }
  return EncodeArgbPng(width, height, pixels, false);
}

std::vector<uint8_t> FogPng(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Whole periods across the image, so that the shifted pieces meet without a seam.
      const double a = x * 6.2831853 / width, b = y * 6.2831853 / height;
      const double v = 0.5 + 0.25 * std::sin(5 * a + 2 * b) + 0.25 * std::sin(3 * b - a);
      // v lies in 0..1, so g lies in 160..250, and blue is capped at 255.
      const int g = static_cast<int>(160 + 90 * v);
      pixels[static_cast<size_t>(y) * width + x] = Argb(255, g, g, std::min(255, g + 10));
    }
  return EncodeArgbPng(width, height, pixels, false);
}

std::vector<uint8_t> LandscapeTilesPng(int tile) {
  const int columns = 8, rows = 4;
  const int w = tile * columns, h = tile * rows;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = (y / tile) * columns + x / tile;
      const int ex = x % tile, ey = y % tile;
      // The noise is 0..23 and depends only on the pixel position, so the image is the same on
      // every run.
      const uint32_t noise = Mix(static_cast<uint32_t>(x * 7919 + y * 104729)) % 24;
      uint32_t c = 0;
      switch (k) {
        case 0:  // grass
          c = Argb(255, 70, 150 + noise, 60);
          break;
        case 1:  // path
          c = Argb(255, 190 + noise, 160 + noise, 110);
          break;
        case 2: {  // flowers on grass
          c = Argb(255, 70, 150 + noise, 60);
          // Each tile is split into four squares of tile/2, each with a diamond at its centre.
          // With tile 32 that centre is 8, and pixels within Manhattan distance 2 of it are
          // coloured.
          const int fx = ex % (tile / 2), fy = ey % (tile / 2);
          if (std::abs(fx - tile / 4) + std::abs(fy - tile / 4) < tile / 12 + 1) c = Argb(255, 240, 90, 120);
          break;
        }
        case 3: {  // tree top: a round crown on a transparent ground (drawn among the characters)
          const double dx = ex + 0.5 - tile / 2.0, dy = ey + 0.5 - tile / 2.0;
          // Pixels outside the crown keep c = 0.
          if (dx * dx + dy * dy < tile * tile / 4.4) c = Argb(255, 30, 100 + noise, 40);
          break;
        }
        case 4: {  // tree trunk on grass
          c = Argb(255, 70, 150 + noise, 60);
          if (std::abs(ex + 0.5 - tile / 2.0) < tile / 7.0) c = Argb(255, 110, 70, 40);
          break;
        }
        case 5: {  // roof: red tiles (drawn above the characters)
          // A darker line is drawn every tile/4 rows, at rows 0, 8, 16 and 24 of a 32-pixel tile.
          c = (ey % (tile / 4) == 0) ? Argb(255, 120, 30, 30) : Argb(255, 180, 50 + noise, 40);
          break;
        }
        case 6: {  // wall: bricks
          // Vertical joints repeat every tile/2 columns and shift by tile/4 in each brick row.
          // With tile 32, row band 0 has joints at ex 0 and 16, and band 1 at ex 8 and 24.
          const bool mortar = ey % (tile / 4) == 0 || (ex + (ey / (tile / 4)) * (tile / 4)) % (tile / 2) == 0;
          c = mortar ? Argb(255, 200, 200, 190) : Argb(255, 150 + noise, 110, 90);
          break;
        }
        case 7: {  // tall grass (bush)
          c = Argb(255, 50, 120 + noise, 45);
          if ((ex * 3 + ey) % 7 == 0) c = Argb(255, 100, 190, 80);
          break;
        }
        default:
          // Ids 8..31 take the plain TileColor look.
          c = TileColor(k);
          break;
      }
      pixels[static_cast<size_t>(y) * w + x] = c;
    }
  return EncodeArgbPng(w, h, pixels, true);
}

std::vector<uint8_t> WaterAutotilePng(int tile) {
  const int frames = 4, patternRows = 5;
  const int w = tile * frames, h = tile * patternRows;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int frame = x / tile, ex = x % tile, ey = y % tile, pattern = y / tile;
      // The wave runs two periods across a tile. Each frame shifts it by a quarter tile, which is
      // half a period.
      const double wave = std::sin((ex + frame * tile / 4.0) * 6.2831853 / tile * 2 + ey * 0.5);
      uint32_t c = wave > 0.6 ? Argb(255, 150, 200, 250) : Argb(255, 40, 90, 190);
      // Pattern rows 1-4 have a shore on one side of each quarter.
      const bool shore = (pattern == 1 && ey < tile / 6) || (pattern == 2 && ey >= tile - tile / 6) ||
                         (pattern == 3 && ex < tile / 6) || (pattern == 4 && ex >= tile - tile / 6);
      if (shore) c = Argb(255, 200, 180, 120);
      pixels[static_cast<size_t>(y) * w + x] = c;
    }
  return EncodeArgbPng(w, h, pixels, false);
}

void MapViewTest::SetUp() {
  ASSERT_EQ(InitializeKit(), 0);
  SetGameRoot(game.path().string());
  DataFolder = "Data\\";
  FreeAllGraphics();
  GameSettings = GameSettingsRecord();
  TileSize = 32;
  DrawScale = 1;
  TicksPerFrame = 1;
  DrawTransparent = 1;
  SystemDb = Database();
  // Fourteen types are made so that indexes 9 and 13, written by SetShadowNames and
  // SetLayerEntries, exist.
  SystemDb.types.resize(14);
  SystemDb.definitions.resize(14);
  MainInterpreter = SystemState();
  CurrentMap = MapState();
  Hero = HeroCharacter(BeforeSettings{});
  error_report_testing::SetRecording(true);
  // Reports and message boxes left from earlier tests are drained so each test sees only its own.
  error_report_testing::TakeReports();
  platform_testing::TakeMessageBoxes();
  SetDrawTarget(kBackScreen);
  SetBlendMode(0, 255);
  ClearScreen();
  // Recording starts last, so the screen setup above leaves nothing in calls.
  map_draw::Record(&calls);
}

void MapViewTest::TearDown() {
  // The recorder is detached first so that nothing writes into calls while the rest is reset.
  map_draw::Record(nullptr);
  error_report_testing::SetRecording(false);
  platform_testing::TakeMessageBoxes();
  // This drops any exit handler a test installed.
  SetErrorExitHandler(nullptr);
  FreeAllGraphics();
  CurrentMap = MapState();
  Hero = HeroCharacter(BeforeSettings{});
  MainInterpreter = SystemState();
  SystemDb = Database();
  GameSettings = GameSettingsRecord();
  TileSize = 32;
  DrawScale = 1;
  ShutDownKit();
  DataFolder.clear();
}

void MapViewTest::UseTileSize(int tile) {
  TileSize = tile;
  // Only 16 gets scale 2, so 16-pixel tiles cover the same screen as 32-pixel ones.
  DrawScale = tile == 16 ? 2 : 1;
  GameSettings.tileSize() = static_cast<int8_t>(tile);
}

void MapViewTest::MakeMap(int32_t w, int32_t h, int32_t extraTiles) {
  CurrentMap = MapState();
  CurrentMap.mapId = 1;
  CurrentMap.mapData.header.width = w;
  CurrentMap.mapData.header.height = h;
  CurrentMap.mapData.AllocateLayers(true, 0, 0);
  // The list has 8 + extraTiles entries, 72 by default, all 0. The loaded copy and the tags get
  // the same length.
  CurrentMap.tileFlags.assign(static_cast<size_t>(8 + extraTiles), 0);
  CurrentMap.loadedTileFlags = CurrentMap.tileFlags;
  CurrentMap.tileTags.assign(CurrentMap.tileFlags.size(), 0);
  CurrentMap.tileImageName = "Tiles.png";
}

void MapViewTest::SetCell(int32_t layer, int32_t x, int32_t y, int32_t value) {
  // Layers are indexed by layer, then column, then row. at() throws std::out_of_range for a cell
  // outside the map.
  CurrentMap.mapData.layers.at(static_cast<size_t>(layer)).at(static_cast<size_t>(x)).at(static_cast<size_t>(y)) = value;
}

void MapViewTest::WriteImage(const std::string& relative, const std::vector<uint8_t>& png) {
  // The PNG bytes are written under Data/ in the scratch game folder.
  game.Write("Data/" + relative, std::vector<unsigned char>(png.begin(), png.end()));
}

EventCharacter& MapViewTest::AddEvent(int32_t tileX, int32_t tileY, const std::string& file) {
  CurrentMap.events.emplace_back();
  // The reference stays valid only until events grows again.
  EventCharacter& e = CurrentMap.events.back();
  e.graphicFile = file;
  e.passThrough = 0;
  Place(e, tileX, tileY);
  return e;
}

void MapViewTest::Place(Character& c, int32_t tileX, int32_t tileY) {
  // Character coordinates are in half tiles, and pixel coordinates are four times the tile pixels.
  // For example, tile 3 with TileSize 32 gives x = 6 and pixelX = 384.
  c.x = 2 * tileX;
  c.y = 2 * tileY;
  c.pixelX = c.x * 2 * TileSize;
  c.pixelY = c.y * 2 * TileSize;
}

void MapViewTest::SetShadowNames(const std::vector<std::string>& names) {
  std::vector<DbRow> rows;
  // Each name becomes a row with no integers and one string.
  for (const std::string& name : names) rows.push_back({{}, {name}});
  SystemDb.types[9] = MakeDbType({2000}, rows);
}

void MapViewTest::SetLayerEntries(const std::vector<std::string>& names,
                                  const std::vector<std::vector<int32_t>>& integers, int contentCount) {
  std::vector<int32_t> codes = {2000};
  // The codes start with 2000 and then count up from 1000. For example, contentCount 3 gives
  // {2000, 1000, 1001}.
  for (int i = 1; i < contentCount; ++i) codes.push_back(1000 + i - 1);
  std::vector<DbRow> rows;
  // integers must have at least as many entries as names; it is indexed without a check.
  for (size_t i = 0; i < names.size(); ++i) rows.push_back({integers[i], {names[i]}});
  SystemDb.types[13] = MakeDbType(std::move(codes), rows);
}

std::string MapViewTest::PartName(int handle) {
  if (handle <= 0) return "?";
  // Every cache entry's handle list is scanned, and the first match gives the name and its part
  // index.
  for (const auto& [name, index] : GraphicIndexByName.Entries()) {
    const std::vector<int>& list = GraphicHandleLists[static_cast<size_t>(index)];
    for (size_t part = 0; part < list.size(); ++part)
      if (list[part] == handle) return name + "#" + std::to_string(part);
  }
  return "?";
}

std::vector<MapDrawCall> MapViewTest::Take() {
  std::vector<MapDrawCall> out;
  // Swapping leaves calls empty but in place, so the recorder keeps appending to it.
  out.swap(calls);
  return out;
}

std::vector<std::string> MapViewTest::TakeDraws() {
  std::vector<std::string> out;
  for (const MapDrawCall& c : Take()) {
    // Only image draws are kept, named with their top-left corner (x1, y1).
    if (c.kind == MapDrawCall::Image || c.kind == MapDrawCall::Stretched)
      out.push_back(PartName(c.image) + "@" + std::to_string(c.x1) + "," + std::to_string(c.y1));
  }
  return out;
}

}  // namespace mapview_test

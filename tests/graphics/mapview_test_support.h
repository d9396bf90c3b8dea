#pragma once
// Shared by the map view tests: a started kit over a scratch game folder, a small map built in memory,
// images drawn here pixel by pixel (tiles, autotiles, character sheets, shadows, panorama, fog), and the
// recorded drawing calls named by the cache entry and part they draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "graphics/map_draw.h"
#include "map/event_character.h"
#include "support/test_data.h"

namespace mapview_test {

constexpr uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// Tile k of a tile image: a solid colour with a darker one-pixel edge.
uint32_t TileColor(int k);
std::vector<uint8_t> TileSheetPng(int tile, int columns, int rows);
// Autotile quarters: frame f, pattern row r, quarter q (0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right) is a solid colour.
uint32_t AutotileColor(int frame, int patternRow, int quarter);
std::vector<uint8_t> AutotilePng(int tile, int frames, int patternRows);
// A character sheet of columns x rows cells of w x h: a small figure per cell (the colour tells the cell)
// on a transparent ground.
uint32_t CellColor(int cell);
std::vector<uint8_t> CharacterSheetPng(int cellWidth, int cellHeight, int columns, int rows);
// A shadow sheet: a dark translucent ellipse per cell.
std::vector<uint8_t> ShadowSheetPng(int cellWidth, int cellHeight, int columns, int rows);
// A sky with hills, and a mottled fog.
std::vector<uint8_t> PanoramaPng(int width, int height);
std::vector<uint8_t> FogPng(int width, int height);
// A grass tile set of 8 x 4 tiles: grass, path, water edge, flowers, tree tops (row tiles), roof (above).
std::vector<uint8_t> LandscapeTilesPng(int tile);
// A water autotile (4 frames, 5 pattern rows) drawn as waves.
std::vector<uint8_t> WaterAutotilePng(int tile);

class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The 32-pixel game at scale 1, or the 16-pixel game at scale 2.
  void UseTileSize(int tile);
  // CurrentMap becomes a w x h map (id 1) with every cell empty, tile flags for ids 0 to 8 + extraTiles
  // all 0, the tile image "Tiles.png" and no autotile images.
  void MakeMap(int32_t w, int32_t h, int32_t extraTiles = 64);
  void SetCell(int32_t layer, int32_t x, int32_t y, int32_t value);
  void WriteImage(const std::string& relative, const std::vector<uint8_t>& png);
  // A map event (no record) standing on a tile with a sheet graphic.
  EventCharacter& AddEvent(int32_t tileX, int32_t tileY, const std::string& file);
  // Stands a character on a tile.
  static void Place(Character& c, int32_t tileX, int32_t tileY);
  // System database type 9 (shadows) or 13 (panorama and fog) with string content 0 and integer contents.
  void SetShadowNames(const std::vector<std::string>& names);
  void SetLayerEntries(const std::vector<std::string>& names, const std::vector<std::vector<int32_t>>& integers,
                       int contentCount);

  // "name#part" for a cached image handle, "?" for others.
  static std::string PartName(int handle);
  // The calls recorded since the last take.
  std::vector<MapDrawCall> Take();
  // The image draws (Image and Stretched) recorded since the last take, as "name#part@x,y".
  std::vector<std::string> TakeDraws();

  testsupport::TempDir game;
  std::vector<MapDrawCall> calls;
};

}  // namespace mapview_test

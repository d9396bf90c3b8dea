// The tile renderer: the three tile passes, ordinary tiles and autotiles with their animation, looping
// columns, the shake and the drawing scale.
#include <cstdio>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "core/globals.h"
#include "data/map_file.h"
#include "graphics/graphic_cache.h"
#include "graphics/graphic_messages.h"
#include "graphics/map_draw.h"
#include "graphics/map_view.h"
#include "map/map_state.h"
#include "platform/draw.h"
#include "platform/services.h"

namespace {

// Cell values at or above this are autotiles: value / 100000 is the tile id + 1, and the digits of
// value % 100000 pick the pattern of each of the four quarters (see DrawCell).
constexpr int32_t kAutotileUnit = 100000;
constexpr int32_t kViewRows = 15;     // view rows -1 to 15
constexpr int32_t kViewColumns = 20;  // view columns -1 to 20

// v mod n brought into 0 .. n - 1 (n > 0).
int32_t Wrap(int64_t v, int32_t n) {
  // The remainder of % takes the sign of v, so a negative remainder is moved up by n: Wrap(-1, 20)
  // gives -1 + 20 = 19.
  const int64_t r = v % n;
  return static_cast<int32_t>(r < 0 ? r + n : r);
}

std::string FormatTileError(int32_t value, int32_t layer, int32_t column, int32_t row) {
  char text[256];
  // snprintf cuts the message at 255 characters and always ends it with a terminator.
  std::snprintf(text, sizeof text, kTileNumberError, value, layer, column, row);
  return text;
}

// One image (a tile or an autotile quarter) of size `size` at (x, y), doubled at drawing scale 2.
void DrawScaled(int32_t x, int32_t y, int32_t size, int image) {
  // Handles 0 and below draw nothing, which is how DrawCell skips a quarter whose part number does
  // not fit in 32 bits.
  if (image <= 0) return;
  // At scale 2 both the position and the size are doubled, so a 16-pixel image at x = 16 covers 32
  // to 64.
  if (DrawScale == 2) {
    map_draw::Stretched(2 * x, 2 * y, 2 * x + 2 * size, 2 * y + 2 * size, image);
  } else {
    map_draw::Image(x, y, image);
  }
}

}  // namespace

// Copies the current map's layers into one flat array indexed (layer * width + x) * height + y, so
// Cell needs no bounds checks on the map data itself. A negative width or height becomes 0.
MapRenderer::MapRenderer() {
  const MapState& map = CurrentMap;
  layerWidth = map.Width() > 0 ? map.Width() : 0;
  layerHeight = map.Height() > 0 ? map.Height() : 0;
  layers.assign(static_cast<size_t>(3) * static_cast<size_t>(layerWidth) * static_cast<size_t>(layerHeight),
                NoTileCell);
  // Only the first three layers are read. Layers, columns or rows the map data lacks keep
  // NoTileCell, and data beyond the width or height is ignored.
  for (size_t l = 0; l < 3 && l < map.mapData.layers.size(); ++l) {
    const MapLayer& layer = map.mapData.layers[l];
    for (int32_t x = 0; x < layerWidth && static_cast<size_t>(x) < layer.size(); ++x) {
      const std::vector<int32_t>& column = layer[static_cast<size_t>(x)];
      for (int32_t y = 0; y < layerHeight && static_cast<size_t>(y) < column.size(); ++y) {
        layers[(l * static_cast<size_t>(layerWidth) + static_cast<size_t>(x)) * static_cast<size_t>(layerHeight) +
               static_cast<size_t>(y)] = column[static_cast<size_t>(y)];
      }
    }
  }
  BuildTilePasses();
}

// Each tile id gets the pass that draws it: flag 0x100 gives pass 1 and flag 0x10 gives pass 2.
// When both flags are set, 0x100 wins. Any other id gets pass 0.
void MapRenderer::BuildTilePasses() {
  const std::vector<int32_t>& flags = CurrentMap.tileFlags;
  tilePasses.assign(flags.size(), 0);
  for (size_t id = 0; id < flags.size(); ++id) {
    if (flags[id] & 0x100) {
      tilePasses[id] = 1;
    } else if (flags[id] & 0x10) {
      tilePasses[id] = 2;
    }
  }
}

void MapRenderer::SetOrigin(int32_t x, int32_t y) {
  originX = x;
  originY = y;
  // Lets the next pass 0 or 2 subtract the shake from the new origin exactly once.
  shakeApplied = 0;
}

int32_t MapRenderer::Cell(int32_t layer, int32_t x, int32_t y) const {
  if (layer < 0 || layer > 2 || x < 0 || y < 0 || x >= layerWidth || y >= layerHeight) return NoTileCell;
  return layers[(static_cast<size_t>(layer) * static_cast<size_t>(layerWidth) + static_cast<size_t>(x)) *
                    static_cast<size_t>(layerHeight) +
                static_cast<size_t>(y)];
}

void MapRenderer::LoadImages() {
  const MapState& map = CurrentMap;
  // Images are reloaded only when the map names different ones.
  if (tileImageName == map.tileImageName && autotileImageNames == map.autotileImageNames) return;
  tileImageName = map.tileImageName;
  autotileImageNames = map.autotileImageNames;
  const int32_t t = TileSize;
  ::LoadGraphic(tileImageName, t, t, 1);
  tileImageIndex = FindGraphic(tileImageName);
  for (size_t i = 0; i < autotileImageNames.size(); ++i) {
    const std::string& name = autotileImageNames[i];
    autotileLoaded[i] = name.empty() ? 0 : 1;
    ::LoadGraphic(name, t / 2, t / 2, 1);
    autotileImageIndexes[i] = FindGraphic(name);
    int width = 0, height = 0;
    GetImageSize(GraphicPart(autotileImageIndexes[i], 0), &width, &height);
    // A strip 96 pixels wide at tile size 32 gives 3 animation frames. DrawCell skips autotiles
    // with 0 frames.
    autotileFrames[i] = CheckedDiv(width, t);
  }
}

void MapRenderer::DrawTiles(int32_t pass, int32_t row) {
  const MapState& map = CurrentMap;
  const int32_t t = TileSize;
  if (t <= 0) return;
  LoadImages();
  // Only the first of passes 0 and 2 after a SetOrigin shifts the origin, so the shake is not
  // subtracted twice.
  if ((pass == 0 || pass == 2) && !shakeApplied) {
    originX = WrapAdd(originX, -map.shakeX);
    originY = WrapAdd(originY, -map.shakeY);
    shakeApplied = 1;
  }
  animFrame = map.frameCounter / 20;
  map_draw::SetBlend(0, 255);
  if (layerWidth <= 0 || layerHeight <= 0) return;

  // With originX = 70 and tile size 32, drawing starts at column 2 with a shift of 6, so view
  // column tx is drawn at tx * 32 - 6.
  const int32_t firstColumn = originX / t;
  const int32_t firstRow = originY / t;
  const int32_t shiftX = originX % t;
  const int32_t shiftY = originY % t;
  int32_t fromRow = -1, toRow = kViewRows;
  // Pass 1 draws a single view row, the one showing map row `row`, so that the caller can
  // interleave it with other row-by-row drawing.
  if (pass == 1) {
    fromRow = toRow = SaturateToInt(int64_t{row} - firstRow);
    if (fromRow > kViewRows) return;
  }
  for (int32_t ty = fromRow; ty <= toRow; ++ty) {
    const int64_t mapRow = int64_t{firstRow} + ty;
    const int32_t y = SaturateToInt(int64_t{ty} * t - shiftY);
    for (int32_t layer = 0; layer < 3; ++layer) {
      for (int32_t tx = -1; tx <= kViewColumns; ++tx) {
        const int64_t mapColumn = int64_t{firstColumn} + tx;
        // Columns outside the map are skipped unless the map loops horizontally. Rows are wrapped
        // into the map in every case.
        if (!map.loopX && (mapColumn < 0 || mapColumn >= layerWidth)) continue;
        const int32_t value = Cell(layer, Wrap(mapColumn, layerWidth), Wrap(mapRow, layerHeight));
        if (value < 0) {
          // A damaged map: the program ends here (the exit handler returns only in tests).
          ShowMessageBox(FormatTileError(value, layer, SaturateToInt(mapColumn), SaturateToInt(mapRow)),
                         kTileNumberErrorCaption, MB_KIND_OK);
          ExitForError(1);
          return;
        }
        DrawCell(pass, value, SaturateToInt(int64_t{tx} * t - shiftX), y);
      }
    }
  }
}

void MapRenderer::DrawCell(int32_t pass, int32_t value, int32_t x, int32_t y) {
  const int32_t t = TileSize;
  // Plain tiles look up their pass at index value + 8 and draw image part value + 1.
  if (value < kAutotileUnit) {
    const size_t id = static_cast<size_t>(value) + 8;
    if (id >= tilePasses.size() || tilePasses[id] != pass) return;
    DrawScaled(x, y, t, GraphicPart(tileImageIndex, value + 1));
    return;
  }
  const int32_t kind = value / kAutotileUnit;  // tile id + 1
  const size_t id = static_cast<size_t>(kind) - 1;
  if (id >= tilePasses.size() || tilePasses[id] != pass) return;
  // Only kinds 2 to 8 reach drawing: kind 1, and any value above 900000, draw nothing. Kind k uses
  // autotile slot k - 2.
  if (value > 9 * kAutotileUnit || kind == 1) return;
  const int32_t a = kind - 2;
  if (a < 0 || a >= 7 || !autotileLoaded[static_cast<size_t>(a)]) return;
  const int64_t n = autotileFrames[static_cast<size_t>(a)];
  if (n <= 0) return;  // missing or narrower than a tile: no frames
  const int32_t image = autotileImageIndexes[static_cast<size_t>(a)];
  const int32_t r = value % kAutotileUnit;
  const int64_t f = animFrame % n;
  const int32_t half = t / 2;
  // Each image row holds 2n half-tile parts. Top quarters use row 2 * digit and bottom quarters
  // row 2 * digit + 1, and frame f is offset by 2f. For example, n = 3, f = 1 and r = 1234 give
  // the parts 15, 28, 45 and 58.
  const int64_t parts[4] = {
      2 * f + 4 * n * (r / 1000) + 1,
      2 * f + 4 * n * ((r % 1000) / 100) + 2,
      2 * f + 2 * n * (2 * ((r % 100) / 10) + 1) + 1,
      2 * f + 2 * n * (2 * (r % 10) + 1) + 2,
  };
  const int32_t dx[4] = {0, half, 0, half};
  const int32_t dy[4] = {0, 0, half, half};
  for (int q = 0; q < 4; ++q) {
    // A part number above the 32-bit range becomes handle -1, which DrawScaled skips.
    const int handle = parts[q] > 0x7FFFFFFF ? -1 : GraphicPart(image, static_cast<int32_t>(parts[q]));
    DrawScaled(x + dx[q], y + dy[q], half, handle);
  }
}

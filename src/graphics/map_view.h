#pragma once
// The map part of the scene object: the sprites of the hero, the followers and the map events, the tile
// renderer, the panorama and fog layers and the draw order.
//
// Units: screen positions are pixels before the drawing scale (DrawScale doubles every rectangle at the
// last moment); the camera counts quarter pixels; T is TileSize; W and H are the map size in tiles. Images
// come from the graphic cache (graphic_cache.h); the view keeps only cache indexes and part numbers, and a
// part outside its image draws nothing.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Character;

// The tile renderer: the three tile passes (0 below the characters, 1 row by row among them, 2 above them)
// over a copy of the current map's layers.
class MapRenderer {
 public:
  std::vector<int32_t> layers;  // 3 x W x H stored values: layers[(layer * W + x) * H + y]
  int32_t layerWidth = 0;       // W and H of the copy
  int32_t layerHeight = 0;
  std::string tileImageName;
  std::array<std::string, 7> autotileImageNames;
  int32_t tileImageIndex = -1;
  std::array<int32_t, 7> autotileImageIndexes{-1, -1, -1, -1, -1, -1, -1};
  std::array<int32_t, 7> autotileFrames{};  // image width / T: 0 for a missing or narrow image (not drawn)
  std::vector<uint8_t> tilePasses;          // by tile id
  std::array<uint8_t, 7> autotileLoaded{};
  int32_t animFrame = 0;
  int32_t originX = 0;  // top-left of the view in screen pixels (before scale)
  int32_t originY = 0;
  uint8_t shakeApplied = 0;  // the shake is in the origin for this frame

  // Copies the current map's layers and builds the passes; no image is loaded yet.
  MapRenderer();

  // Pass by tile id from the map's working tile flags: 1 with 0x100, else 2 with 0x10, else 0.
  void BuildTilePasses();
  // The view's scroll position in pixels (the camera / 4), set once per frame before drawing; the shake
  // is added again by the first pass drawn.
  void SetOrigin(int32_t x, int32_t y);
  // Pass 0 and 2: the whole view; pass 1: the view row of map row `row`.
  void DrawTiles(int32_t pass, int32_t row);

  // The stored value at a map cell of the copy (the empty cell outside it).
  int32_t Cell(int32_t layer, int32_t x, int32_t y) const;

 private:
  void LoadImages();
  // One stored value drawn at (x, y) when its tile id belongs to the pass.
  void DrawCell(int32_t pass, int32_t value, int32_t x, int32_t y);
};

// The panorama (drawn first) or the fog (drawn last): one image, scrolling by itself and with the camera.
// Offsets and scroll accumulators count 1/8 pixel.
class ScrollingLayer {
 public:
  int32_t numberShown = -1;
  int32_t imageIndex = -1;
  std::array<int32_t, 4> unused{};
  int32_t width = 0;
  int32_t height = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t scrollX = 0;  // accumulated
  int32_t scrollY = 0;

  // Empty, and the layer's parallax divisor in MainInterpreter set to 0.
  void InitPanorama();
  void InitFog();
  // Loads the image of the number in MainInterpreter (type 13 of the system database).
  void LoadPanorama();
  void LoadFog();
  // Reloads when the number changed, scrolls and draws.
  void DrawPanorama();
  void DrawFog();

 private:
  void Reset();
  // The shared part of loading; fog selects the fog's values and message.
  void Load(bool fog);
  void Draw(bool fog);
};

// Which character a sprite shows. The sprite resolves it at every use, so it never outlives the
// character: an index that no longer names one draws nothing.
struct SpriteTarget {
  enum Kind : uint8_t { HeroKind, FollowerKind, EventKind };
  Kind kind = HeroKind;
  int32_t index = 0;
  Character* Resolve() const;
};

// One character drawn from its sheet or a tile of the tile set, with its shadow, blend, opacity and the
// translucent lower part on bush tiles.
class CharacterSprite {
 public:
  int32_t imageIndex = -1;
  int32_t cell = 0;  // part of the image (1-based)
  int32_t shadowCell = 0;
  int32_t shadowIndex = -1;
  SpriteTarget character;
  int32_t screenX = 0;  // the cell's bottom centre
  int32_t screenY = 0;
  int32_t priority = 0;
  int32_t baseY = 0;  // ground position (no height, no jump)
  int32_t opacity = 255;
  int32_t blend = 0;
  int32_t loadedNumber = -1;
  int32_t anchorX = 0;  // half the cell width, the cell height
  int32_t anchorY = 0;
  int32_t shadowAnchorX = 0;
  int32_t shadowAnchorY = 0;
  std::string loadedFile;
  uint8_t visible = 1;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  int32_t sheetKind = 0;  // -1 single image, 0 plain, 1 "T", 2 "TX"
  int32_t columns = 6;
  int32_t shadowColumns = 0;

  CharacterSprite() = default;
  // Loads the character's graphic at once and chooses its cell (nothing is drawn).
  explicit CharacterSprite(SpriteTarget target);

  // (Re)loads when the character's graphic changed, chooses the cell and draws.
  void Draw();

  // The steps of Draw, for its callers and tests: loading and the cell choice (false when the character
  // is gone), and the drawing itself.
  bool Prepare();
  void Render();

 private:
  void LoadGraphic(Character& c);
  void LoadShadow(Character& c);
  void ChooseCell(Character& c);
  void SetSpriteBlend(int32_t divisor, bool bush) const;
};

// The sheet kind of a file name (-1, 0, 1 or 2), by the endings "T.png", "TX.png" and "$.png" (either
// case of the extension) found on character boundaries.
int32_t SheetKindOf(const std::string& fileName);

// The draw order of one frame: the sprites sorted into bands of 8 screen rows in three lists (0 below,
// 1 level, 2 above), and the pass-1 tile rows interleaved with list 1.
class DrawOrder {
 public:
  std::array<std::vector<std::vector<int32_t>>, 3> bands;  // [list][row] -> codes
  std::array<std::vector<int32_t>, 3> counts;              // [list][row]

  // Codes returned by Next.
  static constexpr int32_t kEnd = -1;
  static constexpr int32_t kHero = -10;
  static constexpr int32_t kFirstFollower = -11;
  static constexpr int32_t kTileRowBase = -1000;  // -1000 - r: tile row r of pass 1

  void Build();
  // The next code; viewTop is the tile renderer's originY.
  int32_t Next(int32_t viewTop);

  int32_t bandCount = 0;  // R
  int32_t bandsPerTile = 0;  // S
  int32_t row = 0;
  int32_t item = 0;
  int32_t list = 0;

 private:
  void Enter(int32_t listIndex, int32_t band, int32_t code);
};

class MapView {
 public:
  CharacterSprite heroSprite;
  std::vector<CharacterSprite> followerSprites;
  MapRenderer renderer;
  ScrollingLayer panorama;
  ScrollingLayer fog;
  std::vector<CharacterSprite> eventSprites;
  DrawOrder drawOrder;

  MapView();
  // New sprites for the hero, the followers and every map event, a new renderer, empty panorama and fog.
  void Rebuild();
  // The map drawing of one frame: panorama, pass 0, the sprites interleaved with pass 1, pass 2, fog.
  void Draw();
};


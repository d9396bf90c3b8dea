#pragma once
// The sample game's graphics, drawn from code: the tile set, the water autotile, the character sheets
// and their shadow, the sky panorama, the title picture, the window and cursor graphics, the text icons
// and the transition rule.
#include "sample/canvas.h"

namespace sample {

inline constexpr int kTileSize = 32;
inline constexpr int kTileColumns = 8;  // tiles per row of the tile image

// Tiles of the tile image, by the number a map layer stores (tile id = number + 8).
enum Tile : int {
  kGrass = 0,
  kGrassTufts = 1,
  kPath = 2,
  kStoneFloor = 3,
  kWoodFloor = 4,
  kRoof = 5,
  kBrick = 6,
  kStoneWall = 7,
  kDoorway = 8,
  kCounter = 9,
  kBush = 10,
  kTreeTop = 11,
  kTreeTrunk = 12,
  kFlowers = 13,
  kFence = 14,
  kRock = 15,
  kCliffLip = 16,
  kCliffFace = 17,
  kCarpet = 18,
  kTable = 19,
  kBookshelf = 20,
  kWindowWall = 21,
  kPot = 22,
  kPlaster = 23,
  kSign = 24,
  kRoofEdge = 25,
  kPlasterHigh = 26,
  kTileCount = 27,
};

// The tile image: kTileColumns tiles per row, as many rows as the tiles need.
Canvas TileSetImage();
// The water autotile: four animation frames side by side, five pattern rows (see AutotileDigit).
Canvas WaterAutotile();

// Pattern rows of the autotile image. A quarter of an autotile cell takes its pixels from the row that
// its neighbours select: `side` is the neighbour beside the quarter (left of a left quarter, right of a
// right one), `vertical` the one above an upper quarter or below a lower one, `corner` the diagonal one.
enum AutotileRow : int { kAutoAlone = 0, kAutoInnerCorner = 1, kAutoColumn = 2, kAutoRow = 3, kAutoInside = 4 };
int AutotileDigit(bool side, bool vertical, bool corner);

enum class Figure { kHero, kFollower, kMerchant, kElder, kDog };
// A character sheet: two halves of three walking patterns (straight facings left, diagonal facings
// right), four rows (down, left, right, up; down-left, down-right, up-left, up-right), 32 x 48 cells.
Canvas CharacterSheet(Figure figure);
// The shadow under the characters: one soft ellipse in every cell of a six by four sheet.
Canvas ShadowSheet();

// The sky behind the floating village, 640 x 480, seamless from left to right.
Canvas SkyPanorama();
// The title picture, 640 x 480.
Canvas TitlePicture();

// Window frame (3 x 3 cells of 16 pixels), choice cursor (3 x 3 cells of 8) and the message window's
// wait cursor (kWaitCursorFrames frames stacked).
inline constexpr int kWaitCursorFrames = 4;
Canvas WindowSkin();
Canvas ChoiceCursor();
Canvas WaitCursor();

// Text icons, 24 x 24: 1 apple, 2 coin, 3 heart, 4 key.
Canvas Icon(int number);

// The rule of the opening's transition, 640 x 480 grey levels: low values vanish first.
Canvas RuleImage();

}  // namespace sample

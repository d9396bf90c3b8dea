// Character sprites: sheet kinds and layouts, the cell choice, shadows, blend and opacity, the bush.
#include <algorithm>

#include "common/checked_math.h"
#include "common/sjis.h"
#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/graphic_cache.h"
#include "graphics/map_draw.h"
#include "graphics/map_view.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/draw.h"

namespace {

// The system database type whose entry at the character's shadow byte names the shadow graphic in
// content 0.
constexpr int32_t kShadowType = 9;

// Frames per direction; every sheet's column count is derived from it.
int32_t Patterns() { return GameSettings.animationPatterns(); }

// Only the exact spellings given match, so "t.png" does not count as "T.png".
bool Contains(const std::string& text, const char* needle) { return SjisFind(text, needle) != std::string::npos; }

// A rectangle (x, y, w, h) before the scale: stretched at scale 2, or as given.
void DrawCellImage(int32_t x, int32_t y, int image) {
  if (image <= 0) return;
  // At scale 2 both corners are doubled: a 24 x 32 image at (10, 20) fills (20, 40) to (68, 104).
  if (DrawScale == 2) {
    int w = 0, h = 0;
    GetImageSize(image, &w, &h);
    map_draw::Stretched(2 * x, 2 * y, 2 * (x + w), 2 * (y + h), image);
  } else {
    map_draw::Image(x, y, image);
  }
}

void DrawSheetPart(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t w, int32_t h, int sheet) {
  // A zero height draws nothing, as for the upper bush part of a cell no taller than half a tile.
  if (sheet <= 0 || w <= 0 || h <= 0) return;
  if (DrawScale == 2) {
    map_draw::StretchedPart(2 * x, 2 * y, 2 * (x + w), 2 * (y + h), srcX, srcY, w, h, sheet);
  } else {
    map_draw::Part(x, y, srcX, srcY, w, h, sheet);
  }
}

}  // namespace

// Later tests override earlier ones, so a name holding "$.png" is kind -1 even when it also holds
// "T.png"; kind 0 is the plain sheet.
int32_t SheetKindOf(const std::string& fileName) {
  int32_t kind = 0;
  if (Contains(fileName, "T.png") || Contains(fileName, "T.PNG")) kind = 1;
  if (Contains(fileName, "TX.png") || Contains(fileName, "TX.PNG")) kind = 2;
  if (Contains(fileName, "$.png") || Contains(fileName, "$.PNG")) kind = -1;
  return kind;
}

// Looked up on every call, so an index that has left the followers or events gives null rather
// than a stale character.
Character* SpriteTarget::Resolve() const {
  switch (kind) {
    case HeroKind:
      return &Hero;
    case FollowerKind:
      if (index < 0 || static_cast<size_t>(index) >= Hero.followers.size()) return nullptr;
      return &Hero.followers[static_cast<size_t>(index)];
    case EventKind:
      if (index < 0 || static_cast<size_t>(index) >= CurrentMap.events.size()) return nullptr;
      return &CurrentMap.events[static_cast<size_t>(index)];
  }
  return nullptr;
}

CharacterSprite::CharacterSprite(SpriteTarget target) : character(target) { Prepare(); }

// Nothing is drawn once the character no longer resolves.
void CharacterSprite::Draw() {
  if (Prepare()) Render();
}

bool CharacterSprite::Prepare() {
  Character* c = character.Resolve();
  if (!c) return false;
  bool reloaded = false;
  // The sheet is reloaded only when the number or the file differs from the last load.
  if (c->graphicNumber != loadedNumber || c->graphicFile != loadedFile) {
    loadedNumber = c->graphicNumber;
    loadedFile = c->graphicFile;
    LoadGraphic(*c);
    reloaded = true;
  }
  // The first option byte selects the shadow; 255, also taken when there are no options, means
  // none.
  const int32_t shadowByte = c->options.empty() ? 255 : c->options[0];
  // After a reload the shadow is always reloaded, since its column count follows the graphic's
  // direction count.
  if (reloaded || (c->shadowShown != shadowByte && !c->graphicFile.empty())) LoadShadow(*c);
  ChooseCell(*c);
  return true;
}

void CharacterSprite::LoadGraphic(Character& c) {
  const int32_t t = TileSize;
  const int32_t patterns = Patterns();
  const bool eight = c.eightDirGraphics != 0;
  // A tile graphic: tile cell graphicNumber + 1 of the map's tile image, anchored at the middle of
  // its bottom edge.
  if (c.graphicNumber >= 0) {
    const std::string& name = CurrentMap.tileImageName;
    ::LoadGraphic(name, t, t, 1);
    imageIndex = FindGraphic(name);
    cell = c.graphicNumber + 1;
    anchorX = t / 2;
    anchorY = t;
    // The bush cuts its parts from the whole image: the tile image's own layout.
    if (imageIndex >= 0) {
      int w = 0, h = 0;
      GetImageSize(GraphicPart(imageIndex, 0), &w, &h);
      columns = GraphicSplitCounts.x[static_cast<size_t>(imageIndex)];
      cellWidth = CheckedDiv(w, columns);
      cellHeight = CheckedDiv(h, GraphicSplitCounts.y[static_cast<size_t>(imageIndex)]);
    }
    return;
  }
  // No tile and no file: the character shows nothing and has no shadow.
  if (c.graphicNumber == -1 && c.graphicFile.empty()) {
    imageIndex = -1;
    shadowIndex = -1;
    return;
  }
  sheetKind = SheetKindOf(c.graphicFile);
  // With 3 patterns: kind 0 has 3 columns (6 with eight directions), kind 1 has 4 (the extra
  // column is the one shown while still), kind 2 has 6 (a second run of patterns while moving).
  switch (sheetKind) {
    case -1: columns = 1; break;
    case 1: columns = eight ? 2 * patterns + 2 : patterns + 1; break;
    case 2: columns = eight ? 4 * patterns : 2 * patterns; break;
    default: columns = eight ? 2 * patterns : patterns; break;
  }
  const int32_t rows = sheetKind == -1 ? 1 : 4;
  ::LoadGraphic(c.graphicFile, columns, rows, 0);
  imageIndex = FindGraphic(c.graphicFile);
  int w = 0, h = 0;
  GetImageSize(GraphicPart(imageIndex, 0), &w, &h);
  cellWidth = CheckedDiv(w, columns);
  cellHeight = CheckedDiv(h, rows);
  // The anchor is the middle of the cell's bottom edge, placed on the character's screen point.
  anchorX = cellWidth / 2;
  anchorY = cellHeight;
}

void CharacterSprite::LoadShadow(Character& c) {
  const int32_t patterns = Patterns();
  const int32_t shadowByte = c.options.empty() ? 255 : c.options[0];
  // Recorded so that Prepare can tell when the option byte changes.
  c.shadowShown = static_cast<int16_t>(shadowByte);
  shadowColumns = c.eightDirGraphics ? 2 * patterns : patterns;
  shadowIndex = -1;
  if (shadowByte == 255 || GameSettings.shadows() != 1) return;
  const std::string name = SystemDb.GetString(kShadowType, shadowByte, 0);
  if (name.empty()) return;
  ::LoadGraphic(name, shadowColumns, 4, 0);
  shadowIndex = FindGraphic(name);
  int w = 0, h = 0;
  GetImageSize(GraphicPart(shadowIndex, 0), &w, &h);
  // Half a cell's width and one cell's height, since the shadow sheet has 4 rows.
  shadowAnchorX = CheckedDiv(w, shadowColumns) / 2;
  shadowAnchorY = h / 4;
}

void CharacterSprite::ChooseCell(Character& c) {
  const int32_t patterns = Patterns();
  const int32_t p = c.pattern;
  const int32_t facing = c.facing;
  const bool eight = c.eightDirGraphics != 0;
  // Facings follow the numeric keypad: 2, 4, 6, 8 map to rows 0 to 3 through (facing - 2) / 2, and
  // diagonals 1, 3, 7, 9 also to rows 0 to 3.
  const bool diagonal = eight && (facing == 1 || facing == 3 || facing == 7 || facing == 9);
  int32_t row = 0, base = 0, moveOffset = 0;
  if (diagonal) {
    row = facing < 5 ? (facing - 1) / 2 : (facing - 3) / 2;
    // Diagonal cells sit in the right half of a row: with 6 columns, facing 9 gives row 3 and base
    // 18 + 3 + 1 = 22, so pattern 1 is cell 23.
    base = row * columns + columns / 2 + 1;
    moveOffset = columns / 4;
  } else {
    row = (facing - 2) / 2;
    base = row * columns + 1;
    moveOffset = eight ? patterns : columns / 2;
  }
  if (c.graphicNumber >= 0) {
    cell = c.graphicNumber + 1;
  } else if (sheetKind == -1) {
    cell = 1;
  } else if (c.graphicNumber == -1 && !c.graphicFile.empty()) {
    const bool moving = c.WasMoving();
    switch (sheetKind) {
      case 1: cell = base + (moving ? p + 1 : 0); break;
      // With 3 patterns and 6 columns, facing 4 while moving at pattern 2 gives 7 + 2 + 3 = 12.
      case 2: cell = base + p + (moving ? moveOffset : 0); break;
      default: cell = base + p; break;
    }
  }
  // The shadow sheet uses the same row and pattern layout, with shadowColumns columns.
  shadowCell = diagonal ? row * shadowColumns + shadowColumns / 2 + p + 1 : row * shadowColumns + p + 1;
}

void CharacterSprite::SetSpriteBlend(int32_t divisor, bool bush) const {
  // On a bush the divisor is 3: opacity 255 gives 85.
  const int32_t amount = opacity / divisor;
  switch (blend) {
    case 0:
      // Only a fully opaque sprite off a bush draws with plain mode 0; blends 1 to 3 map to
      // platform modes 2 to 4.
      if (opacity == 255 && !bush) {
        map_draw::SetBlend(0, 255);
      } else {
        map_draw::SetBlend(1, amount);
      }
      break;
    case 1: map_draw::SetBlend(2, amount); break;
    case 2: map_draw::SetBlend(3, amount); break;
    case 3: map_draw::SetBlend(4, amount); break;
    default: break;
  }
}

void CharacterSprite::Render() {
  Character* c = character.Resolve();
  if (!c) return;
  const MapState& map = CurrentMap;
  const int32_t t = TileSize;
  screenX = WrapAdd(c->ScreenX(true), map.shakeX);
  screenY = WrapAdd(c->ScreenY(true), map.shakeY);
  baseY = WrapAdd(c->ScreenBaseY(true), map.shakeY);
  priority = c->DrawPriority();
  opacity = c->opacity;
  blend = c->blend;
  // The position and values are still recorded for a fully transparent sprite.
  if (opacity == 0) return;
  const bool bush = map.IsBushAt(c->x, c->y) && !c->IsJumping();
  SetSpriteBlend(bush ? 3 : 1, bush);
  // Part 0 is the whole sheet, so cells run from 1 below the part count.
  if (imageIndex == -1 || cell < 1 || cell >= GraphicPartCount(imageIndex)) return;

  const int64_t mapWidth = int64_t{map.Width()} * t;
  const int64_t mapHeight = int64_t{map.Height()} * t;
  // On a horizontally looping map, a sprite beyond 20 tiles is moved back one map width.
  if (map.loopX && screenX > 20 * t) screenX = SaturateToInt(screenX - mapWidth);
  if (map.loopY && screenY > mapHeight) {
    screenY = SaturateToInt(screenY - mapHeight);
    baseY = SaturateToInt(baseY - mapHeight);
  }
  // Sprites more than 2 tiles outside the drawn area are skipped.
  if (screenX < -2 * t || screenX > 22 * t || screenY < -2 * t || screenY > 17 * t) return;

  if (shadowIndex != -1 && GameSettings.shadows() == 1) {
    const int shadow = GraphicPart(shadowIndex, shadowCell);
    if (shadow > 0) {
      // The shadow narrows and flattens as the sprite rises above its base: with shadowAnchorX 12
      // and a rise of 40, a = 5 and b = 9.
      const int32_t h = SaturateToInt(int64_t{baseY} - screenY);
      const int32_t a = std::min(shadowAnchorX / 2, h / 8);
      const int32_t b = std::min(shadowAnchorX * 4 / 5, h / 4);
      const int32_t x1 = screenX - shadowAnchorX + b, y1 = baseY - shadowAnchorY + a;
      const int32_t x2 = screenX + shadowAnchorX - b, y2 = baseY - a;
      const int32_t scale = DrawScale == 2 ? 2 : 1;
      map_draw::Stretched(x1 * scale, y1 * scale, x2 * scale, y2 * scale, shadow);
    }
  }

  const int32_t left = screenX - anchorX;
  const int32_t top = screenY - anchorY;
  if (!bush) {
    DrawCellImage(left, top, GraphicPart(imageIndex, cell));
    return;
  }
  // On a bush: the lowest T/2 rows of the cell at a third of the opacity, then the rest at the full one,
  // both cut from the whole sheet.
  const int sheet = GraphicPart(imageIndex, 0);
  // Cell 8 in 3 columns lies at column 1, row 2 of the sheet.
  const int32_t sourceX = CheckedMod(cell - 1, columns) * cellWidth;
  const int32_t sourceY = CheckedDiv(cell - 1, columns) * cellHeight;
  // With tiles of 32 and cells 48 high, the lowest 16 rows get the bush and the upper 32 stay
  // solid.
  const int32_t lower = std::min(t / 2, cellHeight);
  const int32_t upper = cellHeight - lower;
  // The lower part starts at top + upper, directly below the upper part.
  DrawSheetPart(left, screenY + cellHeight - anchorY - lower, sourceX, sourceY + upper, cellWidth, lower, sheet);
  // Back to the full opacity for the upper part.
  SetSpriteBlend(1, true);
  DrawSheetPart(left, top, sourceX, sourceY, cellWidth, upper, sheet);
}

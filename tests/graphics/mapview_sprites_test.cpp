// Character sprites: the sheet kinds and their cells for every facing, tile graphics, anchors, shadows,
// blend and opacity, the bush, looping and the visible range, the scale, cells outside a sheet; and the
// draw order with its pass-1 tile rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/game_settings.h"
#include "graphics/graphic_cache.h"
#include "graphics/map_view.h"
#include "graphics/mapview_test_support.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/draw.h"
#include "platform/testing.h"

namespace {

using namespace mapview_test;

constexpr int kCellW = 24;
constexpr int kCellH = 32;

class SpriteTest : public MapViewTest {
 protected:
  void SetUp() override {
    MapViewTest::SetUp();
    WriteImage("Tiles.png", TileSheetPng(32, 8, 4));
    MakeMap(30, 15);
  }
  // A sheet of `columns` x 4 cells (or one cell for a single image) of 24 x 32.
  void WriteSheet(const std::string& name, int columns, int rows = 4) {
    WriteImage(name, CharacterSheetPng(kCellW, kCellH, columns, rows));
  }
  EventCharacter& Event(const std::string& file, int facing = 2, int pattern = 1, bool eight = true) {
    EventCharacter& e = AddEvent(5, 5, file);
    e.facing = static_cast<int16_t>(facing);
    e.pattern = static_cast<int16_t>(pattern);
    e.eightDirGraphics = eight ? 1 : 0;
    e.options = {255};
    return e;
  }
  CharacterSprite SpriteOfLast() {
    return CharacterSprite(SpriteTarget{SpriteTarget::EventKind, static_cast<int32_t>(CurrentMap.events.size()) - 1});
  }
};

TEST_F(SpriteTest, SheetKindsFollowTheFileName) {
  const struct {
    const char* name;
    int kind;
  } cases[] = {
      {"hero.png", 0},        {"heroT.png", 1},     {"heroT.PNG", 1},  {"heroTX.png", 2}, {"heroTX.PNG", 2},
      {"hero$.png", -1},      {"hero$.PNG", -1},    {"heroT$.png", -1}, {"heroTX$.png", -1}, {"heroT.Png", 0},
      {"T.png\\x.png", 1},    {"a$.pngT.png", -1},
      // "\x83T" is one character (a katakana): its trail byte is not the letter T.
      {"\x83T.png", 0},       {"\x83" "A" "T.png", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SheetKindOf(c.name), c.kind) << c.name;
}

TEST_F(SpriteTest, TheCellFollowsTheSheetKindFacingPatternAndMovement) {
  GameSettings.animationPatterns() = 3;
  const struct {
    const char* file;
    int columns;  // of the sheet written (cells of 24 x 32)
    bool eight;
    int facing, pattern;
    bool moving;
    int cell;
  } cases[] = {
      // Plain sheet, 8 directions: 2P = 6 columns, straight facings on the left half.
      {"Plain8.png", 6, true, 2, 0, false, 1},
      {"Plain8.png", 6, true, 2, 2, true, 3},
      {"Plain8.png", 6, true, 4, 1, false, 8},
      {"Plain8.png", 6, true, 6, 1, false, 14},
      {"Plain8.png", 6, true, 8, 0, false, 19},
      {"Plain8.png", 6, true, 1, 0, false, 4},
      {"Plain8.png", 6, true, 3, 1, false, 11},
      {"Plain8.png", 6, true, 7, 2, false, 18},
      {"Plain8.png", 6, true, 9, 0, false, 22},
      // Plain sheet, 4 directions: P = 3 columns; a diagonal facing uses the straight rows.
      {"Plain4.png", 3, false, 8, 2, false, 12},
      {"Plain4.png", 3, false, 6, 0, false, 7},
      {"Plain4.png", 3, false, 1, 1, false, 2},
      {"Plain4.png", 3, false, 9, 1, false, 11},
      // "T" sheet, 8 directions: 2P + 2 = 8 columns; standing cell, then the walking cells.
      {"HeroT.png", 8, true, 2, 1, false, 1},
      {"HeroT.png", 8, true, 2, 0, true, 2},
      {"HeroT.png", 8, true, 2, 2, true, 4},
      {"HeroT.png", 8, true, 6, 1, true, 19},
      {"HeroT.png", 8, true, 9, 1, false, 29},
      {"HeroT.png", 8, true, 3, 2, true, 16},
      // "T" sheet, 4 directions: P + 1 = 4 columns.
      {"Hero4T.png", 4, false, 4, 2, true, 8},
      {"Hero4T.png", 4, false, 4, 2, false, 5},
      // "TX" sheet, 8 directions: 4P = 12 columns; P standing cells then P walking cells per facing.
      {"HeroTX.png", 12, true, 6, 1, true, 29},
      {"HeroTX.png", 12, true, 6, 1, false, 26},
      {"HeroTX.png", 12, true, 7, 0, true, 34},
      {"HeroTX.png", 12, true, 1, 2, false, 9},
      // "TX" sheet, 4 directions: 2P = 6 columns.
      {"Hero4TX.png", 6, false, 8, 2, true, 24},
      {"Hero4TX.png", 6, false, 8, 2, false, 21},
      // A single image: one cell whatever the facing.
      {"Statue$.png", 1, true, 4, 2, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " facing " + std::to_string(c.facing) + " pattern " +
                 std::to_string(c.pattern) + (c.moving ? " moving" : ""));
    FreeAllGraphics();
    CurrentMap.events.clear();
    WriteSheet(c.file, c.columns, c.columns == 1 ? 1 : 4);
    EventCharacter& e = Event(c.file, c.facing, c.pattern, c.eight);
    e.movedThisFrame = c.moving ? 1 : 0;
    e.movedLastFrame = 0;
    CharacterSprite sprite = SpriteOfLast();
    EXPECT_EQ(sprite.columns, c.columns);
    EXPECT_EQ(sprite.cell, c.cell);
    EXPECT_EQ(sprite.cellWidth, kCellW);
    EXPECT_EQ(sprite.cellHeight, kCellH);
    EXPECT_EQ(sprite.anchorX, kCellW / 2);
    EXPECT_EQ(sprite.anchorY, kCellH);
    // Drawn with its bottom centre on the character's foot: (5 * 32 + 16, 6 * 32).
    e.movedThisFrame = c.moving ? 1 : 0;
    e.movedLastFrame = 0;
    Take();
    sprite.Draw();
    EXPECT_EQ(TakeDraws(), std::vector<std::string>{std::string(c.file) + "#" + std::to_string(c.cell) + "@164,160"});
  }
}

TEST_F(SpriteTest, ASingleImageIsOneCellAnchoredAtItsBottomCentre) {
  WriteImage("Big$.png", CharacterSheetPng(70, 90, 1, 1));
  Event("Big$.png");
  CharacterSprite sprite = SpriteOfLast();
  EXPECT_EQ(sprite.sheetKind, -1);
  EXPECT_EQ(GraphicSplitCounts.x[0], 1);
  EXPECT_EQ(GraphicSplitCounts.y[0], 1);
  EXPECT_EQ(sprite.anchorX, 35);
  EXPECT_EQ(sprite.anchorY, 90);
  Take();
  sprite.Draw();
  EXPECT_EQ(TakeDraws(), std::vector<std::string>{"Big$.png#1@141,102"});
}

TEST_F(SpriteTest, ATileGraphicDrawsThatTileOfTheTileImage) {
  EventCharacter& e = Event("");
  e.graphicNumber = 13;
  CharacterSprite sprite = SpriteOfLast();
  EXPECT_EQ(sprite.cell, 14);
  EXPECT_EQ(sprite.anchorX, 16);
  EXPECT_EQ(sprite.anchorY, 32);
  Take();
  sprite.Draw();
  EXPECT_EQ(TakeDraws(), std::vector<std::string>{"Tiles.png#14@160,160"});
  // A number beyond the tile image's parts draws nothing.
  e.graphicNumber = 32;
  sprite.Draw();
  EXPECT_TRUE(TakeDraws().empty());
  // Back to no graphic at all.
  e.graphicNumber = -1;
  sprite.Draw();
  EXPECT_EQ(sprite.imageIndex, -1);
  EXPECT_TRUE(TakeDraws().empty());
}

TEST_F(SpriteTest, TheGraphicIsLoadedAgainOnlyWhenItChanges) {
  WriteSheet("A.png", 6);
  WriteSheet("B.png", 6);
  EventCharacter& e = Event("A.png");
  CharacterSprite sprite = SpriteOfLast();
  EXPECT_EQ(sprite.loadedFile, "A.png");
  EXPECT_EQ(sprite.imageIndex, FindGraphic("A.png"));
  e.graphicFile = "B.png";
  sprite.Draw();
  EXPECT_EQ(sprite.loadedFile, "B.png");
  EXPECT_EQ(sprite.imageIndex, FindGraphic("B.png"));
  // A missing sheet: reported by the cache, nothing drawn, tried again when the graphic changes.
  e.graphicFile = "Gone.png";
  Take();
  sprite.Draw();
  EXPECT_EQ(sprite.imageIndex, -1);
  EXPECT_TRUE(TakeDraws().empty());
  EXPECT_EQ(platform_testing::TakeMessageBoxes().size(), 1u);
  sprite.Draw();
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
}

TEST_F(SpriteTest, ShadowsShrinkAsTheCharacterRises) {
  WriteSheet("Hero.png", 6);
  WriteImage("Shadow.png", ShadowSheetPng(32, 32, 6, 4));
  SetShadowNames({"Shadow.png"});
  EventCharacter& e = Event("Hero.png", 6, 1);
  e.options = {0};
  CharacterSprite sprite = SpriteOfLast();
  EXPECT_EQ(sprite.shadowColumns, 6);
  EXPECT_EQ(sprite.shadowIndex, FindGraphic("Shadow.png"));
  EXPECT_EQ(sprite.shadowAnchorX, 16);
  EXPECT_EQ(sprite.shadowAnchorY, 32);
  EXPECT_EQ(sprite.shadowCell, 2 * 6 + 1 + 1);
  EXPECT_EQ(e.shadowShown, 0);
  Take();
  sprite.Draw();
  std::vector<MapDrawCall> drawn = Take();
  ASSERT_EQ(drawn.size(), 3u);  // blend, shadow, cell
  EXPECT_EQ(drawn[1].kind, MapDrawCall::Stretched);
  EXPECT_EQ(PartName(drawn[1].image), "Shadow.png#14");
  EXPECT_EQ(drawn[1].x1, 176 - 16);
  EXPECT_EQ(drawn[1].y1, 192 - 32);
  EXPECT_EQ(drawn[1].x2, 176 + 16);
  EXPECT_EQ(drawn[1].y2, 192);

  // Raised 40 pixels: a = min(8, 5), b = min(12, 10): 10 pixels narrower on each side.
  e.heightOffset = 40;
  sprite.Draw();
  drawn = Take();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[1].x1, 176 - 16 + 10);
  EXPECT_EQ(drawn[1].y1, 192 - 32 + 5);
  EXPECT_EQ(drawn[1].x2, 176 + 16 - 10);
  EXPECT_EQ(drawn[1].y2, 192 - 5);
  EXPECT_EQ(PartName(drawn[2].image), "Hero.png#14");
  EXPECT_EQ(drawn[2].y1, 192 - 40 - 32);

  // A diagonal facing uses the right half of the shadow sheet.
  e.facing = 3;
  e.pattern = 0;
  sprite.Draw();
  EXPECT_EQ(sprite.shadowCell, 6 + 3 + 0 + 1);
  Take();

  // The option byte changed to 255: no shadow. Shadows switched off in the settings: none either.
  e.options = {255};
  sprite.Draw();
  EXPECT_EQ(sprite.shadowIndex, -1);
  EXPECT_EQ(Take().size(), 2u);
  e.options = {0};
  GameSettings.shadows() = 0;
  sprite.Draw();
  EXPECT_EQ(Take().size(), 2u);
}

TEST_F(SpriteTest, CellsOutsideTheSheetOrTheShadowSheetAreSkipped) {
  WriteSheet("Hero.png", 6);
  WriteImage("Shadow.png", ShadowSheetPng(32, 32, 6, 4));
  SetShadowNames({"Shadow.png"});
  EventCharacter& e = Event("Hero.png", 8, 5);
  e.options = {0};
  CharacterSprite sprite = SpriteOfLast();
  // Facing up, pattern 5: cell 19 + 5 = 24 (the last); shadow cell 3 * 6 + 5 + 1 = 24.
  Take();
  sprite.Draw();
  EXPECT_EQ(TakeDraws(), (std::vector<std::string>{"Shadow.png#24@160,160", "Hero.png#24@164,160"}));
  // Pattern 6: both beyond their sheets.
  e.pattern = 6;
  sprite.Draw();
  EXPECT_TRUE(TakeDraws().empty());
  // A shadow cell beyond the shadow sheet: the sprite is drawn without its shadow.
  e.pattern = 5;
  sprite.Draw();
  sprite.shadowCell = 25;
  sprite.Render();
  EXPECT_EQ(TakeDraws(), (std::vector<std::string>{"Shadow.png#24@160,160", "Hero.png#24@164,160",
                                                   "Hero.png#24@164,160"}));
}

TEST_F(SpriteTest, BlendAndOpacityChooseTheMode) {
  WriteSheet("Hero.png", 6);
  EventCharacter& e = Event("Hero.png");
  CharacterSprite sprite = SpriteOfLast();
  const struct {
    int blend, opacity, mode, parameter;
  } cases[] = {{0, 255, 0, 255}, {0, 128, 1, 128}, {1, 255, 2, 255}, {2, 200, 3, 200}, {3, 90, 4, 90}};
  for (const auto& c : cases) {
    e.blend = static_cast<int16_t>(c.blend);
    e.opacity = static_cast<int16_t>(c.opacity);
    Take();
    sprite.Draw();
    const std::vector<MapDrawCall> drawn = Take();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, MapDrawCall::Blend);
    EXPECT_EQ(drawn[0].mode, c.mode) << c.blend << " " << c.opacity;
    EXPECT_EQ(drawn[0].parameter, c.parameter);
  }
  e.opacity = 0;
  sprite.Draw();
  EXPECT_TRUE(Take().empty());
}

TEST_F(SpriteTest, OnABushTheLowerHalfTileIsDrawnAtAThirdOfTheOpacity) {
  WriteSheet("Hero.png", 6);
  CurrentMap.tileFlags[15] = 0x40;
  SetCell(0, 5, 5, 7);  // the tile under the event's feet
  EventCharacter& e = Event("Hero.png", 2, 1);
  CharacterSprite sprite = SpriteOfLast();
  Take();
  sprite.Draw();
  std::vector<MapDrawCall> drawn = Take();
  ASSERT_EQ(drawn.size(), 4u);
  // Cell 2: column 1, row 0 of the sheet.
  EXPECT_EQ(drawn[0].kind, MapDrawCall::Blend);
  EXPECT_EQ(drawn[0].mode, 1);
  EXPECT_EQ(drawn[0].parameter, 85);
  EXPECT_EQ(drawn[1].kind, MapDrawCall::Part);
  EXPECT_EQ(PartName(drawn[1].image), "Hero.png#0");
  EXPECT_EQ((std::vector<int>{drawn[1].x1, drawn[1].y1, drawn[1].srcX, drawn[1].srcY, drawn[1].width, drawn[1].height}),
            (std::vector<int>{164, 176, 24, 16, 24, 16}));
  EXPECT_EQ(drawn[2].kind, MapDrawCall::Blend);
  EXPECT_EQ(drawn[2].mode, 1);
  EXPECT_EQ(drawn[2].parameter, 255);
  EXPECT_EQ((std::vector<int>{drawn[3].x1, drawn[3].y1, drawn[3].srcX, drawn[3].srcY, drawn[3].width, drawn[3].height}),
            (std::vector<int>{164, 160, 24, 0, 24, 16}));

  // Subtractive at full opacity: both halves keep the mode.
  e.blend = 2;
  sprite.Draw();
  drawn = Take();
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].mode, 3);
  EXPECT_EQ(drawn[0].parameter, 85);
  EXPECT_EQ(drawn[2].mode, 3);
  EXPECT_EQ(drawn[2].parameter, 255);

  // Jumping over the bush: drawn whole.
  e.blend = 0;
  e.jumpTicks = 4;
  e.jumpPeak = 8;
  sprite.Draw();
  drawn = Take();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].mode, 0);
  EXPECT_EQ(drawn[1].kind, MapDrawCall::Image);

  // Only one half-tile column of the feet on the bush: not a bush.
  e.jumpTicks = 0;
  e.x += 1;
  e.pixelX = e.x * 64;
  sprite.Draw();
  drawn = Take();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].kind, MapDrawCall::Image);
}

TEST_F(SpriteTest, AtScaleTwoEveryRectangleIsDoubled) {
  UseTileSize(16);
  WriteImage("Tiles.png", TileSheetPng(16, 8, 4));
  MakeMap(30, 15);
  WriteImage("Hero.png", CharacterSheetPng(12, 16, 6, 4));
  WriteImage("Shadow.png", ShadowSheetPng(16, 16, 6, 4));
  SetShadowNames({"Shadow.png"});
  CurrentMap.tileFlags[15] = 0x40;
  SetCell(0, 5, 5, 7);
  EventCharacter& e = AddEvent(3, 3, "Hero.png");
  e.eightDirGraphics = 1;
  e.pattern = 1;
  CharacterSprite sprite = SpriteOfLast();
  // Foot at (3 * 16 + 8, 4 * 16) = (56, 64); cell 12 x 16.
  Take();
  sprite.Draw();
  std::vector<MapDrawCall> drawn = Take();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ((std::vector<int>{drawn[1].x1, drawn[1].y1, drawn[1].x2, drawn[1].y2}),
            (std::vector<int>{2 * (56 - 8), 2 * (64 - 16), 2 * (56 + 8), 2 * 64}));
  EXPECT_EQ(drawn[2].kind, MapDrawCall::Stretched);
  EXPECT_EQ((std::vector<int>{drawn[2].x1, drawn[2].y1, drawn[2].x2, drawn[2].y2}),
            (std::vector<int>{2 * 50, 2 * 48, 2 * 62, 2 * 64}));
  // On the bush the halves are cut as temporary parts and stretched.
  Place(e, 5, 5);
  const int images = CountImages();
  sprite.Draw();
  drawn = Take();
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[2].kind, MapDrawCall::StretchedPart);
  EXPECT_EQ((std::vector<int>{drawn[2].x1, drawn[2].y1, drawn[2].x2, drawn[2].y2, drawn[2].srcX, drawn[2].srcY,
                              drawn[2].width, drawn[2].height}),
            (std::vector<int>{2 * 82, 2 * 88, 2 * 94, 2 * 96, 12, 8, 12, 8}));
  EXPECT_EQ(drawn[4].kind, MapDrawCall::StretchedPart);
  EXPECT_EQ((std::vector<int>{drawn[4].x1, drawn[4].y1, drawn[4].x2, drawn[4].y2, drawn[4].srcY, drawn[4].height}),
            (std::vector<int>{2 * 82, 2 * 80, 2 * 94, 2 * 88, 0, 8}));
  EXPECT_EQ(CountImages(), images);  // no temporary part left behind
}

TEST_F(SpriteTest, LoopingMapsWrapSpritesAndOnlyTheViewIsDrawn) {
  WriteSheet("Hero.png", 6);
  const struct {
    bool loop;
    int tileX;
    bool drawn;
    int drawnX;
  } cases[] = {{false, 21, true, 21 * 32 + 16 - 12},
               {false, 22, false, 0},
               {true, 29, true, 29 * 32 + 16 - 960 - 12},
               {true, 25, false, 0}};
  for (const auto& c : cases) {
    CurrentMap.events.clear();
    CurrentMap.loopX = c.loop ? 1 : 0;
    AddEvent(c.tileX, 5, "Hero.png").eightDirGraphics = 1;
    CharacterSprite sprite = SpriteOfLast();
    Take();
    sprite.Draw();
    const std::vector<std::string> draws = TakeDraws();
    if (!c.drawn) {
      EXPECT_TRUE(draws.empty()) << c.tileX;
    } else {
      EXPECT_EQ(draws, std::vector<std::string>{"Hero.png#2@" + std::to_string(c.drawnX) + ",160"}) << c.tileX;
    }
  }
}

// --- the draw order ---

class DrawOrderTest : public MapViewTest {
 protected:
  void SetUp() override {
    MapViewTest::SetUp();
    MakeMap(20, 15);
  }
  std::vector<int32_t> Codes(DrawOrder& order, int32_t viewTop) {
    order.Build();
    std::vector<int32_t> out;
    for (int guard = 0; guard < 10000; ++guard) {
      const int32_t code = order.Next(viewTop);
      out.push_back(code);
      if (code == DrawOrder::kEnd) break;
    }
    return out;
  }
  static std::vector<int32_t> TileRows(int32_t first, int32_t last) {
    std::vector<int32_t> out;
    for (int32_t r = first; r <= last; ++r) out.push_back(-1000 - r);
    return out;
  }
};

TEST_F(DrawOrderTest, ListsBandsAndTileRowsInterleaveInTheirExactOrder) {
  auto event = [&](int tileY, bool passThrough, bool onTop) {
    EventCharacter& e = AddEvent(3, tileY, "");
    e.passThrough = passThrough ? 1 : 0;
    e.alwaysOnTop = onTop ? 1 : 0;
  };
  event(3, true, false);   // 0: list 0, band 16
  event(5, false, false);  // 1: list 1, band 24
  event(2, false, true);   // 2: list 2, band 12
  event(2, false, false);  // 3: list 1, band 12
  event(1, true, false);   // 4: list 0, band 8
  event(14, false, false); // 5: list 1, band 60
  Place(Hero, 7, 4);       // band 20
  Place(Hero.followers[0], 7, 4);
  for (int i = 1; i < 5; ++i) Place(Hero.followers[static_cast<size_t>(i)], 0, 0);  // band 4
  DrawOrder order;
  std::vector<int32_t> expected = {4, 0, -999, -12, -13, -14, -15, -1000, -1001, 3, -1002, -1003, -10, -11, -1004, 1};
  for (int32_t r : TileRows(5, 13)) expected.push_back(r);
  expected.insert(expected.end(), {5, -1014, -1015, 2, -1});
  EXPECT_EQ(Codes(order, 0), expected);
  EXPECT_EQ(order.bandCount, 15 * 4 + 8);
  EXPECT_EQ(order.bandsPerTile, 4);
}

TEST_F(DrawOrderTest, ThePhaseOfTheTileRowsFollowsTheViewTop) {
  // The tile rows of pass 1 that list 1 hands out for a view top (worked out by hand from the phase rule).
  const struct {
    int tile;
    int32_t viewTop;
    int32_t firstRow, lastRow;
  } cases[] = {
      {32, 0, -1, 15},   {32, 10, -1, 16},  {32, 20, 0, 16},  {32, 28, 0, 16},  {32, 64, 1, 17},
      {32, -20, -2, 15}, {32, -10, -1, 15}, {32, -4, -1, 15}, {16, 0, -1, 15},  {16, 5, -1, 16},
      {16, 12, 0, 16},   {16, -10, -2, 15}, {16, -3, -1, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tile) + " " + std::to_string(c.viewTop));
    UseTileSize(c.tile);
    MakeMap(20, 15);
    CurrentMap.cameraY = c.viewTop * 4;
    // The hero and the followers far above the view: their bands are raised to 0.
    Hero.pixelY = c.viewTop * 4 - 40 * c.tile * 4;
    for (Character& f : Hero.followers) f.pixelY = Hero.pixelY;
    DrawOrder order;
    const std::vector<int32_t> codes = Codes(order, c.viewTop);
    EXPECT_EQ(codes.back(), DrawOrder::kEnd);
    std::vector<int32_t> rows;
    for (int32_t code : codes)
      if (code < -19) rows.push_back(code);
    EXPECT_EQ(rows, TileRows(c.firstRow, c.lastRow));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), DrawOrder::kHero), 1);
    // The characters of band 0 come before the second tile row.
    const auto hero = std::find(codes.begin(), codes.end(), DrawOrder::kHero);
    EXPECT_LT(std::count_if(codes.begin(), hero, [](int32_t code) { return code < -19; }), 2);
  }
}

TEST_F(DrawOrderTest, CharactersOutsideTheBandsAreLeftOutButTheHeroIsAlwaysDrawn) {
  AddEvent(3, 0, "");  // 0
  AddEvent(3, 3, "");  // 1
  CurrentMap.cameraY = 4 * 32 * 2;  // the view starts at tile row 2: event 0's foot is at -32, band -4
  Place(Hero, 3, 0);
  for (Character& f : Hero.followers) Place(f, 3, 0);
  DrawOrder order;
  const std::vector<int32_t> codes = Codes(order, 64);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), DrawOrder::kHero), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), DrawOrder::kFirstFollower), 1);
  // The hero and the followers stand in band 0 (raised from -4): first in list 1, before any tile row.
  EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 6), (std::vector<int32_t>{-10, -11, -12, -13, -14, -15}));
}

}  // namespace

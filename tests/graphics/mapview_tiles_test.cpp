// The tile renderer: passes by tile flags, ordinary tiles, autotile quarters and frames, looping columns,
// shake, the 16-pixel game at scale 2, parts outside the images, and the fatal tile-number error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "graphics/graphic_cache.h"
#include "graphics/map_view.h"
#include "graphics/mapview_test_support.h"
#include "map/map_state.h"
#include "platform/testing.h"

namespace {

using namespace mapview_test;

class MapTilesTest : public MapViewTest {
 protected:
  void SetUp() override {
    MapViewTest::SetUp();
    WriteImage("Tiles.png", TileSheetPng(32, 8, 4));
    MakeMap(20, 15);
  }
  // Draws one pass with the view at (x, y) pixels and returns the draws.
  std::vector<std::string> DrawPass(MapRenderer& r, int pass, int32_t x = 0, int32_t y = 0, int32_t row = -1) {
    r.SetOrigin(x, y);
    Take();
    r.DrawTiles(pass, row);
    return TakeDraws();
  }
};

TEST_F(MapTilesTest, PassesFollowTheTileFlags) {
  const struct {
    int32_t flags;
    uint8_t pass;
  } cases[] = {{0x00, 0}, {0x0F, 0}, {0x10, 2}, {0x100, 1}, {0x110, 1}, {0x40, 0}, {0x1F0, 1}};
  for (size_t i = 0; i < std::size(cases); ++i) CurrentMap.tileFlags[8 + i] = cases[i].flags;
  MapRenderer r;
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(r.tilePasses[8 + i], cases[i].pass) << cases[i].flags;

  // Each tile is drawn in its own pass only; the passes are rebuilt after the flags change.
  SetCell(0, 3, 4, 0);  // id 8, pass 0
  SetCell(1, 3, 4, 2);  // id 10, pass 2
  SetCell(2, 3, 4, 4);  // id 12, pass 1 (0x110)
  MapRenderer view;
  EXPECT_EQ(DrawPass(view, 0), std::vector<std::string>{"Tiles.png#1@96,128"});
  EXPECT_EQ(DrawPass(view, 2), std::vector<std::string>{"Tiles.png#3@96,128"});
  EXPECT_EQ(DrawPass(view, 1, 0, 0, 4), std::vector<std::string>{"Tiles.png#5@96,128"});
  EXPECT_TRUE(DrawPass(view, 1, 0, 0, 3).empty());
  CurrentMap.tileFlags[10] = 0;
  view.BuildTilePasses();
  EXPECT_EQ(DrawPass(view, 0), (std::vector<std::string>{"Tiles.png#1@96,128", "Tiles.png#3@96,128"}));
}

TEST_F(MapTilesTest, TheViewCoversRowsAndColumnsAroundTheScreenAndRowsAlwaysWrap) {
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 15; ++y) SetCell(0, x, y, (x + y) % 8);
  MapRenderer r;
  // At (40, 70): first column 1, first row 2, shifted by 8 and 6 pixels.
  const std::vector<std::string> draws = DrawPass(r, 0, 40, 70);
  // Columns -1 .. 20 of the view that lie inside the map (1 - 1 + tx in 0..19): 20 of them, rows -1 .. 15
  // all (rows wrap): 17 rows.
  EXPECT_EQ(draws.size(), 20u * 17u);
  EXPECT_EQ(draws.front(), "Tiles.png#" + std::to_string(1 + (0 + 1) % 8) + "@-40,-38");
  // Screen row -1 is map row 1; view row 15 is map row 17, wrapped to row 2.
  EXPECT_NE(std::find(draws.begin(), draws.end(), "Tiles.png#" + std::to_string(1 + (19 + 17 - 15) % 8) + "@568,474"),
            draws.end());
}

TEST_F(MapTilesTest, ALoopingMapShowsTheLastColumnLeftOfTheFirst) {
  for (int y = 0; y < 15; ++y) {
    SetCell(0, 0, y, 1);
    SetCell(0, 19, y, 2);
  }
  MapRenderer r;
  std::vector<std::string> draws = DrawPass(r, 0);
  auto at = [&](const std::string& where) {
    std::vector<std::string> out;
    for (const std::string& d : draws)
      if (d.size() >= where.size() && d.compare(d.size() - where.size(), where.size(), where) == 0) out.push_back(d);
    return out;
  };
  EXPECT_TRUE(at("@-32,0").empty());
  EXPECT_EQ(at("@0,0"), std::vector<std::string>{"Tiles.png#2@0,0"});
  EXPECT_EQ(at("@608,0"), std::vector<std::string>{"Tiles.png#3@608,0"});
  EXPECT_TRUE(at("@640,0").empty());
  CurrentMap.loopX = 1;
  draws = DrawPass(r, 0);
  EXPECT_EQ(at("@-32,0"), std::vector<std::string>{"Tiles.png#3@-32,0"});
  EXPECT_EQ(at("@640,0"), std::vector<std::string>{"Tiles.png#2@640,0"});
  // A camera left of the map (negative origin) on a looping map: column 19 again at 8 - 32.
  draws = DrawPass(r, 0, -40, 0);
  EXPECT_EQ(at("@8,0"), std::vector<std::string>{"Tiles.png#3@8,0"});
  EXPECT_EQ(at("@40,0"), std::vector<std::string>{"Tiles.png#2@40,0"});
}

TEST_F(MapTilesTest, TheShakeMovesEveryPassOncePerFrame) {
  SetCell(0, 2, 2, 0);
  CurrentMap.tileFlags[9] = 0x10;
  SetCell(2, 2, 2, 1);
  CurrentMap.tileFlags[10] = 0x100;
  SetCell(1, 2, 3, 2);
  CurrentMap.shakeX = 5;
  CurrentMap.shakeY = -3;
  MapRenderer r;
  r.SetOrigin(0, 0);
  Take();
  r.DrawTiles(0, -1);
  r.DrawTiles(1, 3);
  r.DrawTiles(2, -1);
  EXPECT_EQ(TakeDraws(), (std::vector<std::string>{"Tiles.png#1@69,61", "Tiles.png#3@69,93", "Tiles.png#2@69,61"}));
  EXPECT_EQ(r.originX, -5);
  EXPECT_EQ(r.originY, 3);
}

TEST_F(MapTilesTest, AutotileQuartersComeFromThePatternRowsOfTheDigits) {
  WriteImage("Water.png", AutotilePng(32, 4, 10));
  CurrentMap.autotileImageNames[0] = "Water.png";
  SetCell(0, 1, 1, 2 * 100000 + 1234);
  SetCell(0, 3, 1, 2 * 100000);
  SetCell(0, 5, 1, 100000);  // the empty cell
  MapRenderer r;
  const std::vector<std::string> draws = DrawPass(r, 0);
  // n = 4 frames: top-left 4n * 1 + 1, top-right 4n * 2 + 2, bottom-left 2n * 7 + 1, bottom-right 2n * 9 + 2.
  const std::vector<std::string> expected = {
      "Water.png#17@32,32", "Water.png#34@48,32", "Water.png#57@32,48", "Water.png#74@48,48",
      "Water.png#1@96,32",  "Water.png#2@112,32", "Water.png#9@96,48",  "Water.png#10@112,48",
  };
  std::vector<std::string> row1;
  for (const std::string& d : draws)
    if (d.find(",32") != std::string::npos || d.find(",48") != std::string::npos) row1.push_back(d);
  EXPECT_EQ(row1, expected);
  EXPECT_EQ(r.autotileFrames[0], 4);
  EXPECT_EQ(r.autotileLoaded[0], 1);
  EXPECT_EQ(r.autotileLoaded[1], 0);

  // The pixels: the bottom-right quarter of frame 0, pattern row 4.
  EXPECT_EQ(platform_testing::ReadBackBufferPixel(60, 60) & 0xFFFFFF, AutotileColor(0, 4, 3) & 0xFFFFFF);
  EXPECT_EQ(platform_testing::ReadBackBufferPixel(36, 36) & 0xFFFFFF, AutotileColor(0, 1, 0) & 0xFFFFFF);
}

TEST_F(MapTilesTest, AutotilesAnimateEveryTwentyMapFramesAndRepeat) {
  WriteImage("Water.png", AutotilePng(32, 4, 1));
  CurrentMap.autotileImageNames[0] = "Water.png";
  SetCell(0, 0, 0, 2 * 100000);
  MapRenderer r;
  const struct {
    int32_t counter;
    int frame;
  } cases[] = {{0, 0}, {19, 0}, {20, 1}, {39, 1}, {40, 2}, {60, 3}, {79, 3}, {80, 0}, {2399999, 3}};
  for (const auto& c : cases) {
    CurrentMap.frameCounter = c.counter;
    const std::vector<std::string> draws = DrawPass(r, 0);
    ASSERT_GE(draws.size(), 1u);
    EXPECT_EQ(draws[0], "Water.png#" + std::to_string(2 * c.frame + 1) + "@0,0") << c.counter;
    EXPECT_EQ(r.animFrame, c.counter / 20);
  }
}

TEST_F(MapTilesTest, MissingOrNarrowAutotilesAndPartsOutsideTheImagesDrawNothing) {
  WriteImage("Narrow.png", AutotilePng(16, 1, 2));  // 16 pixels wide in a 32-pixel game: no frames
  WriteImage("Short.png", AutotilePng(32, 2, 1));   // one pattern row only
  CurrentMap.autotileImageNames = {"Narrow.png", "Gone.png", "Short.png", "", "", "", ""};
  SetCell(0, 0, 0, 2 * 100000);
  SetCell(0, 1, 0, 3 * 100000);
  SetCell(0, 2, 0, 4 * 100000 + 1000);  // top-left from pattern row 1, which the image lacks
  SetCell(0, 3, 0, 5 * 100000);         // autotile 3: no name
  SetCell(0, 4, 0, 9 * 100000);         // an eighth autotile: not in the tile set
  SetCell(0, 5, 0, 9 * 100000 + 1);
  SetCell(0, 6, 0, 31);                 // the last tile of the 8 x 4 image
  SetCell(0, 7, 0, 32);                 // beyond it
  SetCell(0, 8, 0, 5000);               // beyond the flag list too
  MapRenderer r;
  const std::vector<std::string> draws = DrawPass(r, 0);
  EXPECT_EQ(platform_testing::TakeMessageBoxes().size(), 1u);  // Gone.png
  EXPECT_EQ(r.autotileFrames[0], 0);
  EXPECT_EQ(r.autotileFrames[1], 0);
  EXPECT_EQ(r.autotileImageIndexes[1], -1);
  EXPECT_EQ(r.autotileLoaded[1], 1);
  std::vector<std::string> row0;
  for (const std::string& d : draws)
    if (d.substr(d.find(",") + 1) == "0" || d.substr(d.find(",") + 1) == "16") row0.push_back(d);
  EXPECT_EQ(row0, (std::vector<std::string>{"Short.png#2@80,0", "Short.png#5@64,16", "Short.png#6@80,16",
                                            "Tiles.png#32@192,0"}));
}

TEST_F(MapTilesTest, TheSixteenPixelGameFillsTheScreenAtScaleTwo) {
  UseTileSize(16);
  WriteImage("Tiles.png", TileSheetPng(16, 8, 4));
  MakeMap(20, 15);
  WriteImage("Water.png", AutotilePng(16, 2, 1));
  CurrentMap.autotileImageNames[0] = "Water.png";
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 15; ++y) SetCell(0, x, y, x == 19 && y == 14 ? 2 * 100000 : 5);
  MapRenderer r;
  r.SetOrigin(0, 0);
  Take();
  r.DrawTiles(0, -1);
  const std::vector<MapDrawCall> drawn = Take();
  int stretched = 0;
  for (const MapDrawCall& c : drawn) {
    if (c.kind == MapDrawCall::Image) ADD_FAILURE() << "unscaled draw";
    if (c.kind != MapDrawCall::Stretched) continue;
    ++stretched;
    EXPECT_EQ(c.x2 - c.x1, PartName(c.image).rfind("Water", 0) == 0 ? 16 : 32);
  }
  EXPECT_GT(stretched, 300);
  auto find = [&](const std::string& name, int x1, int y1, int x2, int y2) {
    return std::any_of(drawn.begin(), drawn.end(), [&](const MapDrawCall& c) {
      return c.kind == MapDrawCall::Stretched && PartName(c.image) == name && c.x1 == x1 && c.y1 == y1 && c.x2 == x2 &&
             c.y2 == y2;
    });
  };
  EXPECT_TRUE(find("Tiles.png#6", 0, 0, 32, 32));
  EXPECT_TRUE(find("Water.png#6", 624, 464, 640, 480));  // the bottom-right quarter of the last tile
  for (int x : {0, 320, 639})
    for (int y : {0, 240, 479})
      EXPECT_EQ(platform_testing::ReadBackBufferPixel(x, y) >> 24, 0xFFu) << x << "," << y;
  EXPECT_EQ(platform_testing::ReadBackBufferPixel(300, 300) & 0xFFFFFF, TileColor(5) & 0xFFFFFF);
}

TEST_F(MapTilesTest, ANegativeTileValueEndsTheProgramWithoutDrawingIt) {
  static int exitCode = 0;
  exitCode = 0;
  SetErrorExitHandler([](int code) { exitCode = code; });
  SetCell(0, 0, 0, 0);
  SetCell(0, 2, 3, -7);
  SetCell(0, 3, 3, 0);
  MapRenderer r;
  const std::vector<std::string> draws = DrawPass(r, 0, 32, 32);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(platform_testing::TakeMessageBoxes(),
            std::vector<std::string>{
                "Error!\t\x83^\x83" "C\x83\x8B\x94\xD4\x8D\x86\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7=>-7 \x88\xCA\x92u("
                "Layer0 X:2 Y:3)"});
  // Everything before the bad cell in drawing order was drawn; nothing at or after it.
  EXPECT_EQ(draws, std::vector<std::string>{"Tiles.png#1@-32,-32"});
}

}  // namespace

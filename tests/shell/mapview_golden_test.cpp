// A headless run of a generated game: Game.dat, the system and changeable databases, the tile set, a map
// with events and the images are written into a scratch game folder by the writers; the title pass and the
// frame driver then load and draw the first map through the real map state, hero and map view. The frame
// is compared with a golden screenshot.
//
// TARV_UPDATE_GOLDEN=1 writes the goldens anew; a mismatch writes the screen it got as
// tarv-<name>-got.png into the system's temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "shell/wiring.h"
#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/map_file.h"
#include "data/tile_set.h"
#include "graphics/graphic_cache.h"
#include "graphics/map_view.h"
#include "graphics/mapview_test_support.h"
#include "interpreter/system_state.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "shell/scene_object.h"
#include "shell/title_loop.h"
#include "support/fresh_game_state.h"
#include "support/golden.h"
#include "support/test_data.h"
#include "writers/database_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/map_writer.h"
#include "writers/png_writer.h"
#include "writers/tile_set_writer.h"

namespace {

using namespace mapview_test;

// Tiles of LandscapeTilesPng (stored values are the tile numbers; tile ids are 8 higher).
constexpr int32_t kGrass = 0, kPath = 1, kFlowers = 2, kCrown = 3, kTrunk = 4, kRoof = 5, kWall = 6, kTallGrass = 7;
constexpr int32_t kEmpty = 100000;
// The water autotile (autotile 0): 200000 + the pattern rows of its quarters (top-left, top-right,
// bottom-left, bottom-right); rows 1-4 carry a shore at the top, bottom, left and right.
constexpr int32_t Water(int tl, int tr, int bl, int br) { return 200000 + tl * 1000 + tr * 100 + bl * 10 + br; }

// A person: hair, face with eyes by facing, shirt in the sheet's colour, legs that step in walking cells.
std::vector<uint8_t> PersonSheetPng(int cellW, int cellH, int columns, uint32_t shirt) {
  const int w = cellW * columns, h = cellH * 4;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  auto put = [&](int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) pixels[static_cast<size_t>(y) * w + x] = c;
  };
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < columns; ++col) {
      const int ox = col * cellW, oy = row * cellH;
      const int step = col % 3;  // 0, 1, 2: left foot, standing, right foot
      for (int y = 0; y < cellH; ++y)
        for (int x = 0; x < cellW; ++x) {
          const double cx = x + 0.5 - cellW / 2.0;
          const double headY = cellH * 0.3, headR = cellW * 0.28;
          const double d = std::hypot(cx, y + 0.5 - headY);
          uint32_t c = 0;
          if (d < headR) {
            const bool hair = y < headY - headR * 0.2 || row == 3;
            c = hair ? Argb(255, 90, 55, 30) : Argb(255, 250, 215, 180);
          } else if (y >= headY + headR - 1 && y < cellH * 0.78 && std::fabs(cx) < cellW * 0.3) {
            c = shirt;
          } else if (y >= cellH * 0.78 && y < cellH - 1) {
            const int lift = (step == 0 && cx < 0) || (step == 2 && cx > 0) ? 2 : 0;
            if (std::fabs(std::fabs(cx) - cellW * 0.14) < cellW * 0.09 && y < cellH - 1 - lift)
              c = Argb(255, 50, 50, 90);
          }
          if (c) put(ox + x, oy + y, c);
        }
      // Eyes by facing: down two, left one on the left, right one on the right, up none.
      const int ey = oy + static_cast<int>(cellH * 0.33);
      const int ex = ox + cellW / 2;
      const uint32_t eye = Argb(255, 30, 30, 40);
      if (row == 0) {
        put(ex - 3, ey, eye);
        put(ex + 2, ey, eye);
      } else if (row == 1) {
        put(ex - 4, ey, eye);
      } else if (row == 2) {
        put(ex + 3, ey, eye);
      }
    }
  return EncodeArgbPng(w, h, pixels, true);
}

class MapViewGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitializeKit(), 0);
    fresh.emplace();
    SetGameRoot(game.path().string());
    DataFolder = "Data\\";
    error_report_testing::SetRecording(true);
    error_report_testing::TakeReports();
    platform_testing::TakeMessageBoxes();
  }
  void TearDown() override {
    DisconnectGameSubsystems();
    scene.mapView.reset();
    GameSettings = GameSettingsRecord();
    fresh.reset();
    FreeAllGraphics();
    SystemDb = Database();
    VariableDb = Database();
    TileSize = 32;
    DrawScale = 1;
    error_report_testing::SetRecording(false);
    platform_testing::TakeMessageBoxes();
    ShutDownKit();
    DataFolder.clear();
  }

  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    game.Write(relative, std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }

  static EventPage Page(const std::string& file, int32_t number, uint8_t direction, uint8_t options) {
    EventPage page;
    page.graphic.fileName = file;
    page.graphic.number = number;
    page.graphic.direction = direction;
    page.graphic.pattern = 1;
    page.route.optionFlags = options;
    page.route.moveType = 0;
    page.commands = {EventCommand()};
    page.commandCount = 1;
    return page;
  }

  // The game: a meadow under a sky panorama, a pond, trees whose crowns are drawn row by row, a house
  // whose roof is drawn above the characters, tall grass, three villagers, a flower sign and the hero.
  void WriteGame(int tile) {
    GameSettingsRecord settings;
    settings.title() = "Map view";
    settings.tileSize() = static_cast<int8_t>(tile);
    settings.heroGraphic() = "CharaChip\\HeroT.png";
    ASSERT_TRUE(WriteGameDat(game.path() / "Game.dat", settings));

    const int cw = tile * 3 / 4, ch = tile;
    Write("Data/MapChip/Land.png", LandscapeTilesPng(tile));
    Write("Data/MapChip/Water.png", WaterAutotilePng(tile));
    Write("Data/CharaChip/HeroT.png", PersonSheetPng(cw, ch, 8, Argb(255, 40, 90, 220)));
    Write("Data/CharaChip/Villager.png", PersonSheetPng(cw, ch, 6, Argb(255, 200, 60, 60)));
    Write("Data/CharaChip/Farmer.png", PersonSheetPng(cw, ch * 3 / 2, 6, Argb(255, 230, 200, 60)));  // tall
    Write("Data/CharaChip/Shadow.png", ShadowSheetPng(cw, ch, 6, 4));
    Write("Data/Picture/Sky.png", PanoramaPng(640 / (32 / tile), 480 / (32 / tile)));
    Write("Data/Fog/Mist.png", FogPng(640 / (32 / tile), 480 / (32 / tile)));

    TileSetList sets;
    TileSet& set = sets.sets[0];
    set.name = "Meadow";
    set.fileNames[0] = "MapChip\\Land.png";
    set.fileNames[1] = "MapChip\\Water.png";
    set.flags.assign(8 + 32, 0);
    set.tags.assign(8 + 32, 0);
    set.flags[1] = 0x0F;                // water
    set.flags[8 + kCrown] = 0x100;      // tree crowns: row by row among the characters
    set.flags[8 + kTrunk] = 0x0F;
    set.flags[8 + kRoof] = 0x10;        // roof: above the characters
    set.flags[8 + kWall] = 0x0F;
    set.flags[8 + kTallGrass] = 0x40;   // bush
    std::filesystem::create_directories(game.path() / "Data" / "BasicData");
    ASSERT_TRUE(WriteTileSetFile(game.path() / "Data" / "BasicData" / "TileSetData.dat", sets));

    MapData map;
    map.header.width = 20;
    map.header.height = 15;
    map.header.tileSetNumber = 0;
    map.AllocateLayers(true, 0, 0);
    auto set0 = [&](int l, int x, int y, int32_t v) { map.layers[l][x][y] = v; };
    for (int x = 0; x < 20; ++x)
      for (int y = 4; y < 15; ++y) set0(0, x, y, kGrass);
    for (int x = 0; x < 20; ++x) set0(0, x, 9, kPath);
    for (int y = 4; y < 15; ++y) set0(0, 10, y, kPath);
    for (int x = 2; x <= 6; ++x)
      for (int y = 11; y <= 13; ++y) {
        const bool top = y == 11, bottom = y == 13, left = x == 2, right = x == 6;
        set0(0, x, y,
             Water(top ? 1 : left ? 3 : 0, top ? 1 : right ? 4 : 0, bottom ? 2 : left ? 3 : 0,
                   bottom ? 2 : right ? 4 : 0));
      }
    for (auto [x, y] : {std::pair{1, 6}, {3, 7}, {5, 5}, {12, 13}, {17, 11}, {18, 14}}) set0(0, x, y, kFlowers);
    for (int x = 6; x <= 8; ++x)
      for (int y = 6; y <= 7; ++y) set0(0, x, y, kTallGrass);
    for (auto [x, y] : {std::pair{14, 6}, {16, 5}, {2, 5}}) {
      set0(1, x, y, kTrunk);
      set0(2, x, y - 1, kCrown);
    }
    for (int x = 13; x <= 16; ++x) {
      set0(2, x, 10, kRoof);
      set0(1, x, 11, kWall);
      set0(1, x, 12, kWall);
    }
    auto event = [&](int id, int x, int y, EventPage page) {
      MapEvent e(id);
      e.name = "e" + std::to_string(id);
      e.x = x;
      e.y = y;
      e.pages = {page};
      map.events.push_back(e);
    };
    event(0, 7, 7, Page("CharaChip\\Villager.png", -1, 2, 0x02));  // in the tall grass
    event(1, 14, 5, Page("CharaChip\\Farmer.png", -1, 4, 0x02));   // behind a tree crown (row by row): only the head shows
    event(2, 16, 4, Page("CharaChip\\Villager.png", -1, 6, 0x12)); // always on top: before a crown
    event(3, 4, 8, Page("", kFlowers, 2, 0x02 | 0x08));     // a flower sign: a tile graphic
    std::filesystem::create_directories(game.path() / "Data" / "MapData");
    ASSERT_TRUE(WriteMapFile(game.path() / "Data" / "MapData" / "Meadow.mps", map));

    Database db;
    db.types.resize(14);
    db.definitions.resize(14);
    // Maps: file, BGM, BGS, loop, panorama.
    db.types[0] = MakeDbType({2000, 1000, 1001, 1002, 1003}, {{{-2, -2, 0, 0}, {"MapData\\Meadow.mps"}}});
    // Start position: map 0 at (10, 9).
    db.types[7] = MakeDbType({1000, 1001, 1002}, {{{0, 10, 9}, {}}});
    db.types[9] = MakeDbType({2000}, {{{}, {"CharaChip\\Shadow.png"}}});
    // Panorama 0 and fog 1: file, scroll x, scroll y, parallax divisor.
    db.types[13] = MakeDbType({2000, 1000, 1001, 1002},
                              {{{0, 0, 0}, {"Picture\\Sky.png"}}, {{16, 4, 0}, {"Fog\\Mist.png"}}});
    ASSERT_TRUE(WriteDatabaseFiles(game.path() / "Data" / "BasicData", "SysDataBase", db));
    Database variables;
    ASSERT_TRUE(WriteDatabaseFiles(game.path() / "Data" / "BasicData", "CDataBase", variables));
  }

  // Start-up's part that these frames need, then the title pass, with the scene object's map view and the
  // wiring.
  void StartGame() {
    ASSERT_TRUE(GameSettings.LoadGameDat("Game.dat"));
    TileSize = GameSettings.tileSize();
    DrawScale = TileSize == 16 ? 2 : 1;
    TicksPerFrame = 1;
    SystemDb = Database();
    ASSERT_TRUE(SystemDb.Load("BasicData\\SysDataBase"));
    scene.mapView.emplace();
    ConnectGameSubsystems(scene);
    BeginTitlePass(false);
    // The fog a map-display command would set: mist drifting right, added lightly.
    MainInterpreter.fogNumber = 1;
    MainInterpreter.fogBlend = 1;
    MainInterpreter.fogOpacity = 48;
  }

  void ExpectGolden(const std::string& name) {
    testsupport::ExpectBackBufferMatchesGolden(name, 2, 0);
  }

  testsupport::TempDir game;
  // Only the map view of the scene object is built.
  SceneObject scene;
  std::optional<testsupport::FreshGameState> fresh;
};

TEST_F(MapViewGoldenTest, TheFirstMapOfAGeneratedGame) {
  WriteGame(32);
  StartGame();
  for (int frame = 0; frame < 25; ++frame) scene.UpdateAndDrawFrame();
  EXPECT_EQ(CurrentMap.mapId, 0);
  EXPECT_EQ(Hero.x, 20);
  EXPECT_EQ(Hero.y, 18);
  ASSERT_EQ(scene.mapView->eventSprites.size(), 4u);
  EXPECT_EQ(scene.mapView->renderer.tileImageName, "MapChip\\Land.png");
  EXPECT_EQ(scene.mapView->renderer.autotileFrames[0], 4);
  EXPECT_EQ(scene.mapView->renderer.animFrame, 1);
  EXPECT_EQ(scene.mapView->panorama.numberShown, 0);
  EXPECT_EQ(scene.mapView->fog.numberShown, 1);
  EXPECT_EQ(scene.mapView->heroSprite.sheetKind, 1);
  EXPECT_GE(scene.mapView->heroSprite.shadowIndex, 0);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  ExpectGolden("mapview_first_map");
}

TEST_F(MapViewGoldenTest, TheSameMapInASixteenPixelGameFillsTheScreenAtScaleTwo) {
  WriteGame(16);
  StartGame();
  for (int frame = 0; frame < 25; ++frame) scene.UpdateAndDrawFrame();
  EXPECT_EQ(DrawScale, 2);
  EXPECT_EQ(scene.mapView->eventSprites.size(), 4u);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  ExpectGolden("mapview_first_map_16");
}

}  // namespace

// The map view as a whole: the rebuild, and one frame's drawing in its exact order (panorama, pass 0, the
// three sprite lists with the pass-1 tile rows, pass 2, fog).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/graphic_cache.h"
#include "graphics/map_view.h"
#include "graphics/mapview_test_support.h"
#include "interpreter/system_state.h"
#include "map/hero_character.h"
#include "map/map_state.h"

namespace {

using namespace mapview_test;

class MapViewWholeTest : public MapViewTest {
 protected:
  void SetUp() override {
    MapViewTest::SetUp();
    WriteImage("Tiles.png", TileSheetPng(32, 8, 4));
    WriteImage("Ev.png", CharacterSheetPng(24, 32, 6, 4));
    WriteImage("HeroT.png", CharacterSheetPng(24, 32, 8, 4));
    WriteImage("Pano.png", PanoramaPng(64, 48));
    WriteImage("Fog.png", FogPng(64, 48));
    SetLayerEntries({"Pano.png", "Fog.png"}, {{0, 0, 0}, {0, 0, 0}}, 4);
    MakeMap(20, 15);
    Hero.graphicFile = "HeroT.png";
    Hero.eightDirGraphics = 1;
    Hero.options = {255};
    Place(Hero, 10, 10);
    for (Character& f : Hero.followers) Place(f, 10, 10);
  }
  EventCharacter& Event(int x, int y, bool passThrough, bool onTop) {
    EventCharacter& e = AddEvent(x, y, "Ev.png");
    e.eightDirGraphics = 1;
    e.options = {255};
    e.passThrough = passThrough ? 1 : 0;
    e.alwaysOnTop = onTop ? 1 : 0;
    return e;
  }
  // Every draw of the frame as "name@x,y" (panorama and fog pieces as "name@x,y" of their place).
  std::vector<std::string> Frame(MapView& view) {
    view.renderer.SetOrigin(CurrentMap.cameraX / 4, CurrentMap.cameraY / 4);
    Take();
    view.Draw();
    std::vector<std::string> out;
    for (const MapDrawCall& c : Take())
      if (c.kind != MapDrawCall::Blend)
        out.push_back(PartName(c.image) + "@" + std::to_string(c.x1) + "," + std::to_string(c.y1));
    return out;
  }
};

TEST_F(MapViewWholeTest, RebuildMakesASpriteForEveryCharacterAndEmptiesTheLayers) {
  Event(1, 1, false, false);
  Event(2, 2, false, false);
  MainInterpreter.panoramaDivisor = 3;
  MainInterpreter.fogDivisor = 5;
  MapView view;
  EXPECT_EQ(view.followerSprites.size(), 5u);
  EXPECT_EQ(view.eventSprites.size(), 2u);
  EXPECT_EQ(view.renderer.layerWidth, 20);
  EXPECT_EQ(view.panorama.numberShown, -1);
  EXPECT_EQ(view.fog.numberShown, -1);
  EXPECT_EQ(MainInterpreter.panoramaDivisor, 0);
  EXPECT_EQ(MainInterpreter.fogDivisor, 0);
  // The sprites loaded their sheets when they were built.
  EXPECT_GE(FindGraphic("HeroT.png"), 0);
  EXPECT_GE(FindGraphic("Ev.png"), 0);
  EXPECT_EQ(view.heroSprite.sheetKind, 1);

  // A transfer to a map with another event list and size.
  FreeAllGraphics();
  MakeMap(30, 20);
  Event(4, 4, false, false);
  view.Rebuild();
  EXPECT_EQ(view.eventSprites.size(), 1u);
  EXPECT_EQ(view.renderer.layerWidth, 30);
  EXPECT_EQ(view.renderer.layerHeight, 20);
  EXPECT_EQ(view.eventSprites[0].imageIndex, FindGraphic("Ev.png"));
}

TEST_F(MapViewWholeTest, OneFrameDrawsEverythingInItsOrder) {
  CurrentMap.tileFlags[9] = 0x100;  // tile 1: row by row
  CurrentMap.tileFlags[10] = 0x10;  // tile 2: above
  SetCell(0, 0, 0, 0);
  SetCell(2, 3, 4, 1);
  SetCell(1, 5, 5, 2);
  Event(3, 6, true, false);   // 0: pass-through, list 0
  Event(3, 4, false, false);  // 1: list 1, before tile row 4
  Event(3, 5, false, false);  // 2: list 1, after tile row 4
  Event(3, 2, false, true);   // 3: always on top, list 2
  MainInterpreter.panoramaNumber = 0;
  MainInterpreter.fogNumber = 1;
  MapView view;
  const std::vector<std::string> expected = {
      "Pano.png#0@0,0",    "Pano.png#0@64,48",   "Pano.png#0@64,0",   "Pano.png#0@0,48",   // panorama
      "Tiles.png#1@0,0",   "Tiles.png#1@0,480",                                          // pass 0
      "Ev.png#2@100,192",                                                                 // list 0
      "Ev.png#2@100,128",  "Tiles.png#2@96,128", "Ev.png#2@100,160",                      // list 1
      "HeroT.png#1@324,320",
      "Ev.png#2@100,64",                                                                  // list 2
      "Tiles.png#3@160,160",                                                              // pass 2
      "Fog.png#0@0,0",     "Fog.png#0@64,48",    "Fog.png#0@64,0",    "Fog.png#0@0,48",  // fog
  };
  EXPECT_EQ(Frame(view), expected);
}

TEST_F(MapViewWholeTest, AnEventListThatChangedWithoutARebuildIsDrawnSafely) {
  Event(3, 3, false, false);
  Event(4, 4, false, false);
  MapView view;
  // One event more than sprites: its code names no sprite.
  Event(5, 5, false, false);
  std::vector<std::string> draws = Frame(view);
  EXPECT_EQ(std::count(draws.begin(), draws.end(), "Ev.png#2@164,160"), 0);
  EXPECT_EQ(std::count(draws.begin(), draws.end(), "Ev.png#2@132,128"), 1);
  // Every event gone: their sprites draw nothing.
  CurrentMap.events.clear();
  draws = Frame(view);
  EXPECT_EQ(draws, std::vector<std::string>{"HeroT.png#1@324,320"});
  // The hero's followers gone too.
  Hero.followers.clear();
  EXPECT_EQ(Frame(view), std::vector<std::string>{"HeroT.png#1@324,320"});
}

}  // namespace

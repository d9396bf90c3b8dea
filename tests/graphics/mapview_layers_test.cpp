// Panorama and fog: loading by number, the four pieces of the shifted image, scrolling per tick and per
// frame, parallax, shake, blend and opacity, hiding, a missing image, and scale 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error_report.h"
#include "core/globals.h"
#include "graphics/graphic_cache.h"
#include "graphics/graphic_messages.h"
#include "graphics/map_view.h"
#include "graphics/mapview_test_support.h"
#include "interpreter/system_state.h"
#include "map/map_state.h"
#include "platform/draw.h"
#include "platform/testing.h"

namespace {

using namespace mapview_test;

class LayerTest : public MapViewTest {
 protected:
  void SetUp() override {
    MapViewTest::SetUp();
    MakeMap(20, 15);
    WriteImage("Pano.png", PanoramaPng(64, 48));
    WriteImage("Fog.png", FogPng(64, 48));
  }
  // The four pieces of one draw as {x, y, srcX, srcY, width, height}, after the blend call.
  struct Drawn {
    int mode = -1, parameter = -1;
    std::vector<std::vector<int>> pieces;
    std::vector<std::string> images;
  };
  Drawn TakeLayer() {
    Drawn d;
    for (const MapDrawCall& c : Take()) {
      if (c.kind == MapDrawCall::Blend) {
        d.mode = c.mode;
        d.parameter = c.parameter;
      } else {
        d.pieces.push_back({c.x1, c.y1, c.srcX, c.srcY, c.width, c.height});
        d.images.push_back(PartName(c.image));
      }
    }
    return d;
  }
  // The pieces of the 64 x 48 image shifted by (u, v).
  static std::vector<std::vector<int>> Pieces(int u, int v) {
    return {{0, 0, u, v, 64 - u, 48 - v}, {64 - u, 48 - v, 0, 0, u, v}, {64 - u, 0, 0, v, u, 48 - v},
            {0, 48 - v, u, 0, 64 - u, v}};
  }
};

TEST_F(LayerTest, ThePanoramaScrollsAnEighthPixelPerUnitAndTickInFourPieces) {
  SetLayerEntries({"Pano.png"}, {{8, 4, 0}}, 4);
  MainInterpreter.panoramaNumber = 0;
  ScrollingLayer layer;
  layer.InitPanorama();
  layer.DrawPanorama();
  EXPECT_EQ(MainInterpreter.panoramaScrollX, 8);
  EXPECT_EQ(MainInterpreter.panoramaScrollY, 4);
  EXPECT_EQ(layer.numberShown, 0);
  EXPECT_EQ(layer.width, 64);
  EXPECT_EQ(layer.height, 48);
  Drawn d = TakeLayer();
  EXPECT_EQ(d.mode, 0);
  EXPECT_EQ(d.parameter, 255);
  EXPECT_EQ(d.pieces, Pieces(1, 0));
  EXPECT_EQ(d.images, std::vector<std::string>(4, "Pano.png#0"));
  layer.DrawPanorama();
  EXPECT_EQ(TakeLayer().pieces, Pieces(2, 1));
  // 64 frames later the picture is back where it started on x (8 x 64 eighths), 32 on y.
  for (int i = 0; i < 62; ++i) layer.DrawPanorama();
  Take();
  layer.DrawPanorama();
  EXPECT_EQ(TakeLayer().pieces, Pieces(1, 32));

  // Two ticks per frame: twice as far.
  TicksPerFrame = 2;
  layer.InitPanorama();
  layer.DrawPanorama();
  EXPECT_EQ(TakeLayer().pieces, Pieces(2, 1));
}

TEST_F(LayerTest, TheFogScrollsPerFrameDividedByTheTicks) {
  SetLayerEntries({"Fog.png"}, {{8, 0, 0}}, 4);
  MainInterpreter.fogNumber = 0;
  ScrollingLayer layer;
  layer.InitFog();
  layer.DrawFog();
  EXPECT_EQ(TakeLayer().pieces, Pieces(1, 0));  // 60 frames per second: a pixel per frame
  TicksPerFrame = 2;
  layer.InitFog();
  layer.DrawFog();
  EXPECT_EQ(TakeLayer().pieces, Pieces(0, 0));  // 30 frames per second: half a pixel per frame
  layer.DrawFog();
  EXPECT_EQ(TakeLayer().pieces, Pieces(1, 0));
}

TEST_F(LayerTest, ParallaxFollowsTheCameraByTheDivisorAndTheShakeMovesAnEighth) {
  SetLayerEntries({"Pano.png", "Pano.png"}, {{0, 0, 2}, {0, 0, 0}}, 4);
  MainInterpreter.panoramaNumber = 0;
  ScrollingLayer layer;
  layer.InitPanorama();
  layer.DrawPanorama();
  EXPECT_EQ(MainInterpreter.panoramaDivisor, 2);
  EXPECT_EQ(TakeLayer().pieces, Pieces(0, 0));
  // The camera 4 pixels right and 8 down: the offset falls by 2 and 4 pixels.
  CurrentMap.cameraX = 16;
  CurrentMap.cameraY = 32;
  layer.DrawPanorama();
  EXPECT_EQ(TakeLayer().pieces, Pieces(62, 44));
  // The shake is added in eighths of a pixel.
  CurrentMap.shakeX = 16;
  layer.DrawPanorama();
  EXPECT_EQ(TakeLayer().pieces, Pieces(0, 44));
  // Divisor 0: the camera does not move the picture.
  CurrentMap.shakeX = 0;
  MainInterpreter.panoramaNumber = 1;
  layer.DrawPanorama();
  EXPECT_EQ(MainInterpreter.panoramaDivisor, 0);
  EXPECT_EQ(TakeLayer().pieces, Pieces(0, 0));
}

TEST_F(LayerTest, TheDivisorIsReadOnlyWhenTheTypeHasFourContents) {
  SetLayerEntries({"Pano.png"}, {{0, 0}}, 3);
  MainInterpreter.panoramaNumber = 0;
  ScrollingLayer layer;
  layer.InitPanorama();
  MainInterpreter.panoramaDivisor = 4;
  layer.DrawPanorama();
  EXPECT_EQ(MainInterpreter.panoramaDivisor, 4);
  // Every rebuild sets it back to 0.
  layer.InitPanorama();
  EXPECT_EQ(MainInterpreter.panoramaDivisor, 0);
  EXPECT_EQ(layer.numberShown, -1);
  EXPECT_EQ(layer.imageIndex, -1);
}

TEST_F(LayerTest, AnEmptyNameKeepsThePreviousImageAndAMissingOneIsReported) {
  SetLayerEntries({"Pano.png", "", "Gone.png"}, {{0, 0, 0}, {8, 0, 0}, {0, 0, 0}}, 4);
  MainInterpreter.panoramaNumber = 0;
  ScrollingLayer layer;
  layer.InitPanorama();
  layer.DrawPanorama();
  Take();
  MainInterpreter.panoramaNumber = 1;
  layer.DrawPanorama();
  Drawn d = TakeLayer();
  EXPECT_EQ(d.images, std::vector<std::string>(4, "Pano.png#0"));
  EXPECT_EQ(d.pieces, Pieces(1, 0));
  EXPECT_EQ(MainInterpreter.panoramaScrollX, 8);

  MainInterpreter.panoramaNumber = 2;
  layer.DrawPanorama();
  EXPECT_TRUE(TakeLayer().pieces.empty());
  EXPECT_EQ(layer.imageIndex, -1);
  EXPECT_EQ(platform_testing::TakeMessageBoxes().size(), 1u);
  const auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0],
            "\x89\x93\x8Ci\x89\xE6\x91\x9C" "2\x94\xD4\x82\xC9\x95\xCF\x8DX\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x82"
            "\xAA\x81" "A\x89\xE6\x91\x9C\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81I");
  EXPECT_EQ(reports[0][1], "Gone.png");
  EXPECT_EQ(reports[0][2], "");
  // Reported once: the number no longer changes.
  layer.DrawPanorama();
  EXPECT_TRUE(error_report_testing::TakeReports().empty());

  SetLayerEntries({"Gone.png"}, {{0, 0, 0}}, 4);
  MainInterpreter.fogNumber = 0;
  ScrollingLayer fog;
  fog.InitFog();
  fog.DrawFog();
  const auto fogReports = error_report_testing::TakeReports();
  ASSERT_EQ(fogReports.size(), 1u);
  EXPECT_EQ(fogReports[0][0], std::string("\x83t\x83H\x83O\x89\xE6\x91\x9C" "0\x94\xD4\x82\xC9\x95\xCF\x8DX\x82\xB3"
                                          "\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x82\xAA\x81" "A\x89\xE6\x91\x9C\x82\xAA\x82"
                                          "\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81I"));
}

TEST_F(LayerTest, TheFogBlendsByItsModeAndOpacityAndMinusOneHidesIt) {
  SetLayerEntries({"Fog.png"}, {{0, 0, 0}}, 4);
  MainInterpreter.fogNumber = 0;
  ScrollingLayer layer;
  layer.InitFog();
  const struct {
    int blend, opacity, mode, parameter;
  } cases[] = {{-3, 100, 1, 100}, {0, 100, 1, 100}, {1, 255, 2, 255}, {2, 300, 3, 255},
               {3, -5, 4, 0},     {9, 64, 4, 64}};
  for (const auto& c : cases) {
    MainInterpreter.fogBlend = c.blend;
    MainInterpreter.fogOpacity = c.opacity;
    layer.DrawFog();
    const Drawn d = TakeLayer();
    EXPECT_EQ(d.mode, c.mode) << c.blend;
    EXPECT_EQ(d.parameter, c.parameter) << c.opacity;
    EXPECT_EQ(d.pieces.size(), 4u);
  }
  MainInterpreter.fogNumber = -1;
  layer.DrawFog();
  EXPECT_TRUE(Take().empty());
  MainInterpreter.fogNumber = 0;
  layer.DrawFog();
  EXPECT_EQ(TakeLayer().pieces.size(), 4u);
}

TEST_F(LayerTest, AtScaleTwoThePiecesAreStretchedToTwiceTheirPlace) {
  UseTileSize(16);
  SetLayerEntries({"Pano.png"}, {{8 * 5, 8 * 3, 0}}, 4);
  MainInterpreter.panoramaNumber = 0;
  ScrollingLayer layer;
  layer.InitPanorama();
  const int images = CountImages();
  layer.DrawPanorama();
  const std::vector<MapDrawCall> calls = Take();
  ASSERT_EQ(calls.size(), 5u);
  std::vector<std::vector<int>> got;
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, MapDrawCall::StretchedPart);
    got.push_back({calls[i].x1, calls[i].y1, calls[i].x2, calls[i].y2, calls[i].srcX, calls[i].srcY, calls[i].width,
                   calls[i].height});
  }
  EXPECT_EQ(got, (std::vector<std::vector<int>>{{0, 0, 118, 90, 5, 3, 59, 45},
                                                {118, 90, 128, 96, 0, 0, 5, 3},
                                                {118, 0, 128, 90, 0, 3, 5, 45},
                                                {0, 90, 118, 96, 5, 0, 59, 3}}));
  EXPECT_EQ(CountImages(), images + 2);  // the cached image and its one cell; the pieces were deleted
  // The screen shows the picture's pixel (5, 3) at the top left, doubled.
  EXPECT_EQ(platform_testing::ReadBackBufferPixel(0, 0), platform_testing::ReadBackBufferPixel(1, 1));
}

}  // namespace

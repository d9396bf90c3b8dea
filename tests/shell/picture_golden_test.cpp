// Headless runs through the frame driver: the main interpreter runs picture and screen commands, the
// pictures and screen effects are connected to the frame driver, and a stand-in map of procedurally drawn
// tiles is drawn where the map view goes. The screen of each run is compared with a golden screenshot:
// a rotated, zoomed, tinted picture over the map; a string picture; a window picture; a tone; a flash;
// and a rule transition halfway.
//
// TARV_UPDATE_GOLDEN=1 writes the goldens anew; a mismatch writes the screen it got into the system's
// temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/globals.h"
#include "data/database.h"
#include "data/event_command.h"
#include "graphics/graphics_commands.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_test_support.h"
#include "graphics/screen_effects.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "shell/scene_object.h"
#include "shell/wiring.h"
#include "support/golden.h"
#include "writers/database_writer.h"

namespace {

using namespace picture_test;

constexpr int32_t Percent(int r, int g, int b) { return r * 65536 + g * 256 + b; }

EventCommand Line(std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  EventCommand command;
  command.operands = std::move(operands);
  command.strings = std::move(strings);
  return command;
}

// A picture show: option word, number, duration, split, pattern, opacity, position, zoom, angle, colour.
EventCommand Show(int32_t option, int32_t number, const std::string& name, int32_t x, int32_t y, int32_t zoom = 100,
                  int32_t angle = 0, int32_t opacity = 255, int32_t colour = Percent(100, 100, 100), int32_t splitX = 1,
                  int32_t splitY = 1, int32_t duration = 0) {
  return Line({150, option, number, duration, splitX, splitY, 1, opacity, x, y, zoom, angle, 0, colour}, {name});
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Grass and water tiles, 32 x 32 each, side by side.
uint32_t TilePixel(int x, int y) {
  if (x < 32) {
    const int speck = (x * 7 + y * 13) % 17;
    const int g = 120 + (speck < 3 ? 40 : 0) + (y % 8 == 0 ? -15 : 0);
    return Argb(255, 60 + speck, g, 50);
  }
  const int lx = x - 32;
  const double wave = std::sin((lx + y * 0.5) * 0.4) * 0.5 + 0.5;
  return Argb(255, 30, static_cast<int>(90 + wave * 40), static_cast<int>(170 + wave * 50));
}

// A gold shield with a dark rim and a white arrow pointing right, on a transparent ground.
uint32_t EmblemPixel(int x, int y) {
  const double cx = x - 31.5, cy = y - 23.5;
  const double d = std::pow(std::abs(cx) / 30.0, 4) + std::pow(std::abs(cy) / 22.0, 4);
  if (d > 1.0) return 0;
  if (d > 0.7) return Argb(255, 90, 50, 10);
  const bool shaft = cx > -18 && cx < 8 && std::abs(cy) < 4;
  const bool head = cx >= 8 && cx < 22 && std::abs(cy) < (22 - cx) * 0.8;
  if (shaft || head) return Argb(255, 250, 250, 250);
  const double shade = 1.0 - (cy + 22) / 60.0;
  return Argb(255, static_cast<int>(200 + 50 * shade), static_cast<int>(150 + 40 * shade), 40);
}

// A window graphic in 16-pixel cells: a light double border around translucent dark blue.
uint32_t FramePixel(int x, int y) {
  const int edge = std::min(std::min(x, y), std::min(47 - x, 47 - y));
  if (edge == 0) return 0;
  if (edge == 1 || edge == 4) return Argb(255, 230, 230, 240);
  if (edge < 4) return Argb(255, 120, 130, 170);
  return Argb(200, 20, 30, 90 + (y - 4) * 2);
}

// A rule: grey by distance from the centre, with a swirl, so that the new scene opens from the middle.
uint32_t RulePixel(int x, int y) {
  const double cx = (x - 79.5) / 80.0, cy = (y - 59.5) / 60.0;
  const double r = std::sqrt(cx * cx + cy * cy) / 1.4142;
  const double a = std::atan2(cy, cx);
  const int g = static_cast<int>(Clamp01(r * 0.75 + 0.25 * (std::sin(a * 5 + r * 6) * 0.5 + 0.5)) * 255);
  return Argb(255, g, g, g);
}

class PictureGoldenTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    SetColors({0xFFFFFF, 0xFF8080, 0xFFE060, 0x80C0FF});
    WriteImage("Tiles.png", 64, 32, TilePixel);
    WriteImage("Picture/Emblem.png", 64, 48, EmblemPixel);
    WriteImage("System/Frame.png", 48, 48, FramePixel);
    WriteImage("Rule/Swirl.png", 160, 120, RulePixel);
    SystemDb.types.resize(13);
    SystemDb.types[11] = MakeDbType({2000}, {{{}, {"Rule\\Swirl.png"}}});

    MainInterpreter.messageFontSize = 24;
    const std::vector<unsigned char> tiles = testsupport::ReadFileBytes(game.path() / "Data" / "Tiles.png");
    tileImage = CreateImageFromMemory(tiles.data(), tiles.size());

    // The whole wiring, with a map that is always loaded and drawn by the test.
    ConnectGameSubsystems(scene);
    FrameLink.currentMapId = [] { return 1; };
    FrameLink.drawMapView = [this] { DrawMap(); };
  }
  void TearDown() override {
    DisconnectGameSubsystems();
    PictureFixture::TearDown();
  }

  // The stand-in map: a field crossed by a river, drawn with whatever brightness the tone set.
  void DrawMap() {
    for (int ty = 0; ty < 15; ++ty)
      for (int tx = 0; tx < 20; ++tx) {
        const bool water = std::abs(tx - 9 - static_cast<int>(std::lround(2.5 * std::sin(ty * 0.6)))) <= 1;
        DrawImagePart(tx * 32, ty * 32, water ? 32 : 0, 0, 32, 32, tileImage, false);
      }
  }

  // Starts the lines on the main interpreter and runs frames through the frame driver.
  void Run(std::vector<EventCommand> lines, int frames) {
    MainInterpreter.interpreter.Start(lines, -1, -1);
    Frames(frames);
  }
  void Frames(int frames) {
    for (int i = 0; i < frames; ++i) scene.UpdateAndDrawFrame();
  }

  // A pixel differs when a channel is off by more than 8; a few such pixels are let through.
  void ExpectGolden(const std::string& name) { testsupport::ExpectBackBufferMatchesGolden(name, 8, 40); }

  SceneObject scene;
  int tileImage = -1;
};

// Anchor centre.
constexpr int32_t kCentre = 1 << 12;

TEST_F(PictureGoldenTest, ARotatedZoomedTintedPictureOverTheMap) {
  Run({Show(kCentre, 1, "Picture\\Emblem.png", 110, 110),
       Show(kCentre, 2, "Picture\\Emblem.png", 330, 250, 250, 300, 255, Percent(170, 100, 40)),
       Show(kCentre | 1 << 8, 3, "Picture\\Emblem.png", 540, 380, 150, -450, 160)},
      2);
  EXPECT_EQ(Pictures.slots.size(), 3u);
  ExpectGolden("picture_rotated");
}

TEST_F(PictureGoldenTest, AStringPicture) {
  // Two lines, a colour code and a value escape; zoomed 150 % and drawn above the windows.
  const std::string text = std::string("A\\c[2]") + text_test::kA + text_test::kNichi + "\\c[0]A\n" +
                           text_test::kHon + "\\c[3]" + text_test::kA;
  Run({Show(2 << 4, 100000, text, 80, 90, 150), Show(2 << 4, 4, text, 400, 300, 100, 0, 255, Percent(100, 40, 40))},
      3);
  ASSERT_NE(Pictures.Find(100000), nullptr);
  EXPECT_EQ(Pictures.Find(100000)->stringFlag, 1);
  ExpectGolden("picture_string");
}

TEST_F(PictureGoldenTest, AWindowPicture) {
  Run({Show(3 << 4, 1, "System\\Frame.png", 170, 150, 100, 0, 230, Percent(100, 100, 100), 300, 170),
       Show(3 << 4 | kCentre, 2, "System\\Frame.png", 500, 90, 100, 0, 255, Percent(100, 100, 100), 40, 24),
       Show(2 << 4, 3, std::string(text_test::kA) + "A" + text_test::kHon, 200, 180)},
      2);
  ASSERT_NE(Pictures.Find(1), nullptr);
  EXPECT_EQ(Pictures.Find(1)->windowFlag, 1);
  ExpectGolden("picture_window");
}

TEST_F(PictureGoldenTest, AToneOverTheMapLeavesThePicturesAlone) {
  // (30, 75, 140) %: red and green darken the map, blue is added over it.
  Run({Line({151, 30 | 75 << 8 | 140 << 16, 10}), Show(kCentre, 1, "Picture\\Emblem.png", 320, 240, 200)}, 14);
  EXPECT_EQ(MainInterpreter.toneFramesLeft, -1);
  ExpectGolden("screen_tone");
}

TEST_F(PictureGoldenTest, AFlash) {
  Run({Show(kCentre, 1, "Picture\\Emblem.png", 320, 240, 200), Line({151, 200 | 190 << 8 | 150 << 16 | 1 << 24, 20})},
      8);
  ExpectGolden("screen_flash");
}

TEST_F(PictureGoldenTest, ARuleTransitionHalfway) {
  // The old scene: the map in a dusky red tone with the emblem large in a corner; then the new scene
  // behind a 20-frame rule.
  Run({Line({151, 120 | 45 << 8 | 50 << 16, 0}), Show(kCentre, 1, "Picture\\Emblem.png", 520, 110, 300)}, 3);
  Run({Line({160, 0, 20}), Line({161}), Line({151, 100 | 100 << 8 | 100 << 16, 0}),
       Line({150, 2, 1, 0, 0, Percent(100, 100, 100)}),
       Show(3 << 4, 2, "System\\Frame.png", 120, 300, 100, 0, 230, Percent(100, 100, 100), 400, 140),
       Show(2 << 4, 3, std::string(text_test::kNichi) + text_test::kHon, 150, 330, 200), Line({162})},
      10);
  EXPECT_EQ(GameState.transitionRunning, 1);
  EXPECT_EQ(GameState.transitionRemaining, 10);
  ExpectGolden("screen_rule_transition");
  Frames(12);
  EXPECT_EQ(GameState.transitionRunning, 0);
}

}  // namespace

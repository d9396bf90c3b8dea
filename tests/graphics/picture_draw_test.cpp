// Drawing the pictures: placement by anchor and zoom at scale 1 and 2, the rotation rule, the pattern
// check, blend and opacity by state, the colour tint's two passes, window pictures, string pictures and
// the two passes around the windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "common/error_report.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_messages.h"
#include "graphics/picture_test_support.h"
#include "platform/draw.h"

namespace {

using namespace picture_test;
using text_test::Ink;
using text_test::Pixel;
using text_test::ReadInk;

// Three solid images serve as sources. InkAll reads the whole 640 x 480 screen, and ExpectNear
// allows a difference of 2 in each channel for blend rounding.
class PictureDrawTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    WriteSolid("Wide.png", 32, 16, 0xC8C8C8);
    WriteSolid("Square.png", 32, 32, 0xC8C8C8);
    WriteSolid("Grey.png", 16, 16, 0x646464);
  }
  static Ink InkAll() { return ReadInk(0, 0, 640, 480); }
  static void ExpectNear(uint32_t rgb, int r, int g, int b, const std::string& what) {
    EXPECT_LE(std::abs(static_cast<int>((rgb >> 16) & 0xFF) - r), 2) << what << std::hex << " " << rgb;
    EXPECT_LE(std::abs(static_cast<int>((rgb >> 8) & 0xFF) - g), 2) << what << std::hex << " " << rgb;
    EXPECT_LE(std::abs(static_cast<int>(rgb & 0xFF) - b), 2) << what << std::hex << " " << rgb;
  }
};

// Every case places the picture at (100, 100). Anchor 0 puts the top-left corner on that point, 1
// the centre, 2 the bottom-left, 3 the top-right and 4 the bottom-right. For example, anchor 1 at
// zoom 200 makes the 32 x 16 image 64 x 32 and centres it: x 68..132, y 84..116.
TEST_F(PictureDrawTest, AnchorAndZoomPlaceTheRectangleAtScaleOneAndTwo) {
  struct Case {
    const char* file;
    int32_t anchor, zoomX, zoomY;
    int x1, y1, x2, y2;  // logical, x2 and y2 exclusive
  };
  const Case cases[] = {
      {"Wide.png", 0, 100, 100, 100, 100, 132, 116}, {"Wide.png", 1, 200, 200, 68, 84, 132, 116},
      {"Wide.png", 2, 100, 100, 100, 84, 132, 100},  {"Wide.png", 3, 100, 100, 68, 100, 100, 116},
      {"Wide.png", 4, 50, 50, 84, 92, 100, 100},     {"Wide.png", 1, 150, 150, 76, 88, 124, 112},
      {"Wide.png", 1, 200, 100, 68, 92, 132, 108},   {"Square.png", 1, 200, 200, 68, 68, 132, 132},
  };
  // Tile 32 draws at scale 1 and tile 16 at scale 2, so the logical edges are multiplied by the
  // scale.
  for (int scale : {1, 2}) {
    UseTileSize(scale == 1 ? 32 : 16);
    for (const Case& c : cases) {
      Pictures.Clear(true);
      PictureArgs a = At(100, 100);
      a.anchor = c.anchor;
      a.zoomX = c.zoomX;
      a.zoomY = c.zoomY;
      Pictures.Show(1, c.file, a, false);
      Frame();
      const Ink ink = InkAll();
      const std::string what = std::string(c.file) + " anchor " + std::to_string(c.anchor) + " zoom " +
                               std::to_string(c.zoomX) + " scale " + std::to_string(scale);
      EXPECT_EQ(ink.minX, c.x1 * scale) << what;
      EXPECT_EQ(ink.minY, c.y1 * scale) << what;
      EXPECT_EQ(ink.maxX, c.x2 * scale - 1) << what;
      EXPECT_EQ(ink.maxY, c.y2 * scale - 1) << what;
    }
  }
}

// A move over 10 updates, checked after 5, is halfway. The corner goes from (100, 100) halfway to
// (68, 84), giving (84, 92), and zoom 150 makes the image 48 x 24.
TEST_F(PictureDrawTest, AMovingPictureInterpolatesItsCornerAndItsSize) {
  Pictures.Show(1, "Wide.png", At(100, 100), false);
  Pictures.Update();
  PictureArgs a = At(100, 100);
  a.anchor = 1;
  a.zoomX = a.zoomY = 200;
  a.duration = 10;
  Pictures.Show(1, "Wide.png", a, false);
  for (int i = 0; i < 5; ++i) Pictures.Update();
  DrawOnly();
  // Corner halfway between (100, 100) and (68, 84); zoom 150.
  const Ink ink = InkAll();
  EXPECT_EQ(ink.minX, 84);
  EXPECT_EQ(ink.minY, 92);
  EXPECT_EQ(ink.maxX, 84 + 48 - 1);
  EXPECT_EQ(ink.maxY, 92 + 24 - 1);
}

// Angles 0, 3600, 7200 and -3600 draw unrotated, while 3599 rotates. A move from 0 to 3600
// rotates, because the angle changes, but 3600 to 3600 does not.
TEST_F(PictureDrawTest, APictureIsRotatedUnlessItsAngleIsAWholeTurnThatDoesNotChange) {
  // Zoom 200 x 100 tells the two ways apart: stretched 64 x 16, rotated with the uniform zoom 64 x 32.
  struct Case {
    int32_t shown, movedTo;  // movedTo kPictureKeep: no move
    bool rotated;
  };
  const Case cases[] = {{0, kPictureKeep, false},  {3600, kPictureKeep, false}, {7200, kPictureKeep, false},
                        {-3600, kPictureKeep, false}, {3599, kPictureKeep, true},  {0, 3600, true},
                        {3600, 3600, false}};
  for (const Case& c : cases) {
    Pictures.Clear(true);
    PictureArgs a = At(100, 100);
    a.zoomX = 200;
    a.zoomY = 100;
    a.angle = c.shown;
    Pictures.Show(1, "Wide.png", a, false);
    if (c.movedTo != kPictureKeep) {
      a.angle = c.movedTo;
      Pictures.Move(1, a);
    }
    Frame();
    const Ink ink = InkAll();
    const int height = ink.maxY - ink.minY + 1;
    EXPECT_EQ(height > 24, c.rotated) << c.shown << " -> " << c.movedTo << ": height " << height;
  }
  // A quarter turn of the 32 x 16 piece about its centre (116, 108), at scale 1 and 2.
  for (int scale : {1, 2}) {
    UseTileSize(scale == 1 ? 32 : 16);
    Pictures.Clear(true);
    PictureArgs a = At(100, 100);
    a.angle = 900;
    Pictures.Show(1, "Wide.png", a, false);
    Frame();
    const Ink ink = InkAll();
    EXPECT_NEAR(ink.minX, 108 * scale, 1) << scale;
    EXPECT_NEAR(ink.maxX, 124 * scale - 1, 1) << scale;
    EXPECT_NEAR(ink.minY, 92 * scale, 1) << scale;
    EXPECT_NEAR(ink.maxY, 124 * scale - 1, 1) << scale;
  }
}

// The colour is packed as r * 65536 + g * 256 + b and applied to a grey of 100. A channel of 100
// leaves the grey unchanged, 200 raises it to 200 and 0 removes it. At opacity 128 the 200, 100,
// 100 tint comes out at about half: 100, 50, 50.
TEST_F(PictureDrawTest, TheColourTintDarkensInTheFirstPassAndAddsItsPositivePartInTheSecond) {
  struct Case {
    int32_t colour, opacity;
    int r, g, b;
  };
  const Case cases[] = {
      {100 * 65536 + 100 * 256 + 100, 255, 100, 100, 100},
      {200 * 65536 + 100 * 256 + 100, 255, 200, 100, 100},
      {0 * 65536 + 100 * 256 + 100, 255, 0, 100, 100},
      {150 * 65536 + 50 * 256 + 100, 255, 150, 50, 100},
      {200 * 65536 + 100 * 256 + 100, 128, 100, 50, 50},
      {100 * 65536 + 200 * 256 + 0, 255, 100, 200, 0},
  };
  for (const Case& c : cases) {
    Pictures.Clear(true);
    PictureArgs a = At(10, 10);
    a.colour = c.colour;
    a.opacity = c.opacity;
    Pictures.Show(1, "Grey.png", a, false);
    Frame();
    // (18, 18) lies inside the 16 x 16 picture drawn from (10, 10).
    ExpectNear(Pixel(18, 18), c.r, c.g, c.b, std::to_string(c.colour));
  }
}

// A fade-in over 60 updates, checked after 30, draws the 200-grey square at opacity 128, which
// gives about 100 over the black screen.
TEST_F(PictureDrawTest, OpacityFollowsTheStateAndAnEraseFadesBothPasses) {
  PictureArgs a = At(10, 10);
  a.duration = 60;
  Pictures.Show(1, "Square.png", a, false);
  for (int i = 0; i < 30; ++i) Pictures.Update();
  DrawOnly();
  ExpectNear(Pixel(20, 20), 100, 100, 100, "fading in at 128");

  // Erase from a red tint over 10 ticks: halfway both passes draw at 255 x 5 / 10.
  Pictures.Clear(true);
  a = At(10, 10);
  a.colour = 200 * 65536 + 100 * 256 + 100;
  Pictures.Show(1, "Square.png", a, false);
  Pictures.Update();
  Pictures.Erase(1, 10, 0, kPictureNeutralColour);
  for (int i = 0; i < 5; ++i) Pictures.Update();
  DrawOnly();
  // First pass 200 x 127 / 255; second pass adds 200 x (tint 127 / 255) x 127 / 255.
  ExpectNear(Pixel(20, 20), 149, 100, 100, "erasing");
  for (int i = 0; i < 5; ++i) Pictures.Update();
  // After the remaining 5 ticks of the 10-tick erase, the picture has left the list.
  EXPECT_TRUE(Pictures.slots.empty());
}

TEST_F(PictureDrawTest, BlendsBeyondTheFourKindsDrawAsMultiplicative) {
  // Each blend draws the 100-grey picture with pass 0 alone over a 200-grey background. Alpha
  // gives 100, additive gives 255 (300 clipped), subtractive gives 200 - 100 = 100, and
  // multiplicative gives about 200 * 100 / 255 = 78.
  auto drawWith = [&](int32_t blend) {
    Pictures.Clear(true);
    PictureArgs a = At(0, 0);
    a.blend = blend;
    Pictures.Show(1, "Grey.png", a, false);
    Pictures.Update();
    SetBlendMode(0, 255);
    DrawRectangle(0, 0, 640, 480, MakeColor(200, 200, 200), true);
    Pictures.DrawPass(0);
    return Pixel(8, 8);
  };
  ExpectNear(drawWith(0), 100, 100, 100, "alpha");
  ExpectNear(drawWith(1), 255, 255, 255, "additive");
  ExpectNear(drawWith(2), 100, 100, 100, "subtractive");
  ExpectNear(drawWith(3), 78, 78, 78, "multiplicative");
  for (int32_t blend : {4, 9, 14}) EXPECT_EQ(drawWith(blend), drawWith(3)) << blend;
}

// A split of 2 cuts the image into two 16 x 16 pieces, so pattern 3 is out of range. It is
// reported once over three frames and nothing is drawn.
TEST_F(PictureDrawTest, APatternBeyondThePiecesIsReportedOnceAndNotDrawn) {
  PictureArgs a = At(0, 0);
  a.splitX = 2;
  a.pattern = 3;
  Pictures.Show(1, "Wide.png", a, false);
  for (int i = 0; i < 3; ++i) Frame();
  auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  char message[200];
  std::snprintf(message, sizeof message, kPicturePatternTooLargeFormat, 3);
  EXPECT_EQ(reports[0][0], message);
  EXPECT_EQ(reports[0][1], kPicturePatternDelayHint);
  EXPECT_EQ(reports[0][2], FormatErrorLocation());
  EXPECT_TRUE(InkAll().Empty());

  // A change to another pattern out of range is reported again. Pattern 2 draws the second piece,
  // 256 pixels. Pattern 4 after a pattern that fitted is reported again, and pattern 0 draws
  // nothing and reports nothing.
  a.pattern = 4;
  Pictures.Move(1, a);
  Frame();
  Frame();
  EXPECT_EQ(error_report_testing::TakeReports().size(), 1u) << "another pattern is reported again";
  a.pattern = 2;
  Pictures.Move(1, a);
  Frame();
  EXPECT_EQ(InkAll().count, 16 * 16) << "the second piece";
  a.pattern = 4;
  Pictures.Move(1, a);
  Frame();
  EXPECT_EQ(error_report_testing::TakeReports().size(), 1u) << "reported again after it fitted";
  a.pattern = 0;
  Pictures.Move(1, a);
  Frame();
  EXPECT_TRUE(InkAll().Empty());
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
}

// 99999 is drawn by pass 0 only and 100000 by pass 1 only, each at its own x.
TEST_F(PictureDrawTest, PicturesBelow100000DrawInPassZeroAndTheOthersInPassOne) {
  Pictures.Show(99999, "Grey.png", At(0, 0), false);
  Pictures.Show(100000, "Grey.png", At(100, 0), false);
  Pictures.Update();
  ClearScreen();
  Pictures.DrawPass(0);
  EXPECT_EQ(InkAll().maxX, 15);
  ClearScreen();
  Pictures.DrawPass(1);
  EXPECT_EQ(InkAll().minX, 100);
}

// The window is 100 x 60 at (10, 10). The 16-pixel corners keep their size, and the edges and
// middle stretch to fill the rest. Each sample sits in the middle of one of the nine areas.
TEST_F(PictureDrawTest, AWindowPictureStretchesItsEdgesAndKeepsItsCorners) {
  // Nine 16-pixel cells, cell k coloured (20 + 20k, 0, 0).
  WriteImage("Frame.png", 48, 48, [](int x, int y) { return Argb(255, 20 + 20 * ((y / 16) * 3 + x / 16), 0, 0); });
  for (int scale : {1, 2}) {
    UseTileSize(scale == 1 ? 32 : 16);
    Pictures.Clear(true);
    PictureArgs a = At(10, 10);
    a.splitX = 100;
    a.splitY = 60;
    Pictures.Show(1, "Frame.png", a, true);
    Frame();
    // Column edges 10, 26, 94, 110; row edges 10, 26, 54, 70.
    const int xs[3] = {18, 60, 102}, ys[3] = {18, 40, 62};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ((Pixel(xs[c] * scale, ys[r] * scale) >> 16) & 0xFF, static_cast<uint32_t>(20 + 20 * (r * 3 + c)))
            << "piece " << r * 3 + c << " scale " << scale;
    const Ink ink = InkAll();
    EXPECT_EQ(ink.minX, 10 * scale);
    EXPECT_EQ(ink.maxX, 110 * scale - 1);
    EXPECT_EQ(ink.maxY, 70 * scale - 1);
    // x 25 is the last column of the top-left corner and x 26 the first column of the top edge.
    EXPECT_EQ(Pixel(25 * scale, 18 * scale) >> 16 & 0xFF, 20u) << "corners keep their size";
    EXPECT_EQ(Pixel(26 * scale, 18 * scale) >> 16 & 0xFF, 40u);
  }
}

// A 2 x 2 image cannot be cut into nine pieces. It is reported once, then stretched whole over the
// 100 x 60 window, inking all 6000 pixels.
TEST_F(PictureDrawTest, AWindowPictureOfAnImageTooSmallForNinePiecesFillsItsWindowWithTheWhole) {
  WriteSolid("Tiny.png", 2, 2, 0x00FF00);
  PictureArgs a = At(10, 10);
  a.splitX = 100;
  a.splitY = 60;
  Pictures.Show(1, "Tiny.png", a, true);
  EXPECT_EQ(error_report_testing::TakeReports().size(), 1u);
  Frame();
  const Ink ink = InkAll();
  EXPECT_EQ(ink.minX, 10);
  EXPECT_EQ(ink.maxX, 109);
  EXPECT_EQ(ink.minY, 10);
  EXPECT_EQ(ink.maxY, 69);
  EXPECT_EQ(ink.count, 100 * 60);
}

// Unzoomed, the 'A' is inked within 50..70 from the point given.
TEST_F(PictureDrawTest, AStringPicturePlacesItsTextAndZoomsIt) {
  Pictures.ShowText(1, text_test::kA, At(50, 60));
  Frame();
  const Ink plain = InkAll();
  ASSERT_FALSE(plain.Empty());
  EXPECT_GE(plain.minX, 50);
  EXPECT_LE(plain.maxX, 70);
  const int width = plain.maxX - plain.minX + 1;

  // Zoom 200 about the centre: the text box moves to the zoomed rectangle's corner.
  PictureArgs a = At(60, 70);
  a.anchor = 1;
  a.zoomX = a.zoomY = 200;
  Pictures.ShowText(1, text_test::kA, a);
  Frame();
  const Ink zoomed = InkAll();
  EXPECT_NEAR(zoomed.maxX - zoomed.minX + 1, 2 * width, 2);
  // With anchor 1 and zoom 200 the ink width doubles and centres near 60, and the text box's x is
  // the point minus pieceWidth.
  EXPECT_EQ(Pictures.Find(1)->textBox.x, 60 - Pictures.Find(1)->pieceWidth);
  EXPECT_NEAR((zoomed.minX + zoomed.maxX) / 2.0, 60, 2);

  // At scale 2 the text box sits at twice the logical corner.
  UseTileSize(16);
  // At tile 16 the text box is placed in screen pixels, twice the logical point (50, 60).
  Pictures.ShowText(1, text_test::kA, At(50, 60));
  Frame();
  EXPECT_EQ(Pictures.Find(1)->textBox.x, 100);
  EXPECT_EQ(Pictures.Find(1)->textBox.y, 120);
}

}  // namespace

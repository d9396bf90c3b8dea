// Stretched, mirrored, rotated, partial and rule draws, and sub-images.
#include <gtest/gtest.h>

#include <cmath>

#include "render_helpers.h"

using namespace render_test;

namespace {

constexpr uint32_t A = 0xFF100000, B = 0xFF200000, C = 0xFF300000, D = 0xFF400000;
constexpr uint32_t kBack = 0xFF000000;

class RenderGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    render::ResetRenderer();
    quad_ = MakeImage(2, 2, {A, B, C, D}, false);
    ASSERT_GT(quad_, 0);
  }
  void TearDown() override { render::ResetRenderer(); }
  // The 4 x 4 block of the screen at (x, y), row by row.
  static std::vector<uint32_t> Block(int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) out.push_back(Px(x + i, y + j));
    return out;
  }
  int quad_ = -1;
};

TEST_F(RenderGeometry, TwiceStretchedNearest) {
  SetFilterMode(0);
  DrawImageStretched(10, 10, 14, 14, quad_, false);
  const std::vector<uint32_t> expected = {A, A, B, B, A, A, B, B, C, C, D, D, C, C, D, D};
  EXPECT_EQ(Block(10, 10, 4, 4), expected);
  EXPECT_EQ(Px(14, 10), kBack);
  EXPECT_EQ(Px(10, 14), kBack);
}

TEST_F(RenderGeometry, ReversedRectanglesMirror) {
  SetFilterMode(0);
  DrawImageStretched(12, 10, 10, 12, quad_, false);  // x reversed: drawn on 10..11, left-right mirrored
  DrawImageStretched(20, 12, 22, 10, quad_, false);  // y reversed: upside down
  EXPECT_EQ(Block(10, 10, 2, 2), (std::vector<uint32_t>{B, A, D, C}));
  EXPECT_EQ(Block(20, 10, 2, 2), (std::vector<uint32_t>{C, D, A, B}));
  EXPECT_EQ(Px(12, 10), kBack);
  EXPECT_EQ(DrawImageStretched(5, 5, 5, 9, quad_, false), 0);  // empty: nothing
  EXPECT_EQ(Px(5, 5), kBack);
}

TEST_F(RenderGeometry, BilinearStretchBlendsOnlyInsideTheImage) {
  SetFilterMode(1);
  const int ramp = MakeImage(2, 1, {0xFF000000, 0xFFFFFFFF}, false);
  DrawImageStretched(0, 0, 4, 1, ramp, false);
  // Samples at -0.25 (clamped to the first pixel), 0.25, 0.75 and 1.25 (clamped to the last).
  EXPECT_EQ(Block(0, 0, 4, 1), (std::vector<uint32_t>{0xFF000000, 0xFF3F3F3F, 0xFFBFBFBF, 0xFFFFFFFF}));
  // A cell of a sheet stretched with the filter takes nothing from the next cell.
  const int sheet = MakeImage(4, 1, {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF}, false);
  const int left = CreateSubImage(0, 0, 2, 1, sheet);
  DrawImageStretched(0, 2, 8, 4, left, false);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(x, 2), 0xFFFF0000u) << x;
}

TEST_F(RenderGeometry, BilinearKeyColourLendsNoColour) {
  SetFilterMode(1);
  SetTransparentColor(254, 0, 255);
  const int sprite = MakeImage(2, 1, {0xFFFF0000, 0xFFFE00FF}, false);
  DrawImageStretched(0, 0, 8, 1, sprite, true);
  bool sawEdge = false;
  for (int x = 0; x < 8; ++x) {
    const uint32_t p = Px(x, 0);
    EXPECT_EQ(p & 0x0000FFFFu, 0u) << x;  // no green or blue from the key colour
    if ((p & 0x00FF0000u) != 0 && (p & 0x00FF0000u) != 0x00FF0000u) sawEdge = true;
  }
  EXPECT_EQ(Px(0, 0), 0xFFFF0000u);
  EXPECT_EQ(Px(7, 0), kBack);
  EXPECT_TRUE(sawEdge);  // the edge fades out through alpha
  // With another key colour the former key pixel is drawn, blended with its neighbour.
  SetTransparentColor(0, 0, 0);
  DrawImageStretched(0, 1, 8, 2, sprite, true);
  EXPECT_EQ(Px(7, 1), 0xFFFE00FFu);
  EXPECT_EQ(Px(4, 1) & 0xFFu, 0x9Fu);  // 5/8 of the way: 255 x 160 / 256
}

TEST_F(RenderGeometry, FilteredDrawsOfDrawnImages) {
  // An image with alpha drawn into, then drawn stretched with the filter: transparent parts stay clear.
  const int canvas = CreateEmptyImage(4, 1, 1);
  SetDrawTarget(canvas);
  DrawRectangle(0, 0, 2, 1, MakeColor(0, 255, 0), true);
  SetDrawTarget(kBackScreen);
  SetFilterMode(1);
  DrawImageStretched(0, 0, 16, 1, canvas, true);
  EXPECT_EQ(Px(0, 0), 0xFF00FF00u);
  EXPECT_EQ(Px(15, 0), kBack);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Px(x, 0) & 0x00FF00FFu, 0u) << x;
  // Drawn opaque, the transparent black shows as black.
  FillScreen(MakeColor(255, 255, 255));
  DrawImageStretched(0, 0, 16, 1, canvas, false);
  EXPECT_EQ(Px(15, 0), kBack);
}

TEST_F(RenderGeometry, HugeStretchedTargetsSampleCorrectly) {
  // A stretch far wider than the screen: the visible part still maps to the right source pixels.
  std::vector<uint32_t> wide(16384);
  for (int i = 0; i < 16384; ++i) wide[i] = 0xFF000000u | static_cast<uint32_t>(i);
  const int image = MakeImage(16384, 1, wide, false);
  ASSERT_GT(image, 0);
  SetFilterMode(0);
  EXPECT_EQ(DrawImageStretched(INT32_MIN, 0, INT32_MAX, 1, image, false), 0);
  // Screen x 0 is 2^31 pixels into a stretch of 2^32 - 1 over 16384: the middle source pixel.
  EXPECT_EQ(Px(0, 0), 0xFF002000u);
}

TEST_F(RenderGeometry, QuarterTurnClockwise) {
  SetFilterMode(0);
  const int bar = MakeImage(2, 1, {A, B}, false);
  // A 2 x 1 bar turned a quarter clockwise stands upright, its left end on top.
  DrawImageRotated(10.5, 10, 1.0, 3.1415926535 / 2, bar, false);
  EXPECT_EQ(Block(9, 8, 3, 4), (std::vector<uint32_t>{kBack, kBack, kBack, kBack, A, kBack, kBack, B, kBack, kBack,
                                                      kBack, kBack}));
}

TEST_F(RenderGeometry, HalfTurnZoomAndMirror) {
  SetFilterMode(0);
  DrawImageRotated(11, 11, 1.0, 3.1415926535, quad_, false);
  EXPECT_EQ(Block(10, 10, 2, 2), (std::vector<uint32_t>{D, C, B, A}));
  DrawImageRotated(31, 31, 1.0, 0, quad_, false, true);
  EXPECT_EQ(Block(30, 30, 2, 2), (std::vector<uint32_t>{B, A, D, C}));
  DrawImageRotated(52, 52, 2.0, 0, quad_, false);
  EXPECT_EQ(Block(50, 50, 4, 4), (std::vector<uint32_t>{A, A, B, B, A, A, B, B, C, C, D, D, C, C, D, D}));
  EXPECT_EQ(Px(49, 50), kBack);
  EXPECT_EQ(Px(54, 54), kBack);
  // Non-finite positions and zero size draw nothing.
  EXPECT_EQ(DrawImageRotated(NAN, 5, 1, 0, quad_, false), -1);
  EXPECT_EQ(DrawImageRotated(5, 5, 0, 0, quad_, false), 0);
  EXPECT_EQ(DrawImageRotated(5, 5, 1e-300, 1, quad_, false), 0);
  EXPECT_EQ(DrawImageRotated(5, 5, 1e300, 1, quad_, false), 0);
}

TEST_F(RenderGeometry, RotationClipsAtTheScreenEdge) {
  SetFilterMode(1);
  const int white = MakeImage(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFF), false);
  DrawImageRotated(0, 0, 1.5, 0.7, white, true);
  DrawImageRotated(639, 479, 1.5, -2.0, white, true);
  EXPECT_EQ(Px(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Px(639, 479), 0xFFFFFFFFu);
  EXPECT_EQ(Px(320, 240), kBack);
}

TEST_F(RenderGeometry, PartsAndMirroredParts) {
  std::vector<uint32_t> nine;
  for (uint32_t i = 1; i <= 9; ++i) nine.push_back(0xFF000000u | i);
  const int image = MakeImage(3, 3, nine, false);
  DrawImagePart(0, 0, 1, 1, 2, 2, image, false);
  EXPECT_EQ(Block(0, 0, 3, 3), (std::vector<uint32_t>{0xFF000005, 0xFF000006, kBack, 0xFF000008, 0xFF000009, kBack,
                                                      kBack, kBack, kBack}));
  DrawImagePart(10, 0, 0, 0, 2, 1, image, false, true);
  EXPECT_EQ(Block(10, 0, 2, 1), (std::vector<uint32_t>{0xFF000002, 0xFF000001}));
  // A part reaching past the image draws only the image's pixels, where they would be.
  DrawImagePart(20, 0, -1, 0, 2, 1, image, false);
  EXPECT_EQ(Block(20, 0, 2, 1), (std::vector<uint32_t>{kBack, 0xFF000001}));
}

TEST_F(RenderGeometry, SubImageOutlivesItsParent) {
  const int cell = CreateSubImage(1, 0, 1, 2, quad_);
  ASSERT_GT(cell, 0);
  const int inner = CreateSubImage(0, 1, 1, 1, cell);
  EXPECT_EQ(CreateSubImage(1, 0, 1, 1, cell), -1);  // outside the parent
  EXPECT_EQ(CreateSubImage(0, 0, 0, 1, cell), -1);
  EXPECT_EQ(DeleteImage(quad_), 0);
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(cell, &w, &h), 0);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 2);
  DrawImage(0, 0, cell, false);
  DrawImage(5, 0, inner, false);
  EXPECT_EQ(Px(0, 0), B);
  EXPECT_EQ(Px(0, 1), D);
  EXPECT_EQ(Px(1, 0), kBack);
  EXPECT_EQ(Px(5, 0), D);
}

TEST_F(RenderGeometry, RuleTransitionBorders) {
  // The old screen (white) over the new one (black) through a rule of grey levels 0, 100, 128, 255
  // stretched over the screen's width, with a band of 64 levels. The band's lower edge is
  // border * 319 / 255 - 64: -64 at border 0, 96 at 128, 255 at 255.
  const int oldScreen = CreateEmptyImage(640, 480, 0);
  SetDrawTarget(oldScreen);
  DrawRectangle(0, 0, 640, 480, MakeColor(255, 255, 255), true);
  SetDrawTarget(kBackScreen);
  const int rule = MakeImage(4, 1, {0xFF000000, 0xFF646464, 0xFF808080, 0xFFFFFFFF}, false);
  SetBlendMode(1, 255);
  auto grey = [](uint32_t level) { return 0xFF000000u | level << 16 | level << 8 | level; };
  struct Case {
    int border;
    uint32_t atGrey[4];  // the pixel over grey 0, 100, 128 and 255
  };
  const Case cases[] = {
      {0, {grey(255), grey(255), grey(255), grey(255)}},      // the old screen whole everywhere
      {1, {grey(251), grey(255), grey(255), grey(255)}},      // edge -63: the darkest level starts to go
      {128, {kBack, grey(15), grey(127), grey(255)}},         // 4 and 32 levels into the band
      {200, {kBack, kBack, kBack, grey(255)}},                // edge 186: grey 255 is beyond the band
      {254, {kBack, kBack, kBack, grey(7)}},                  // edge 253: 2 levels into the band
      {255, {kBack, kBack, kBack, kBack}},                    // gone everywhere
  };
  for (const Case& c : cases) {
    ClearScreen();
    EXPECT_EQ(DrawImageWithRule(0, 0, oldScreen, true, rule, c.border, 64), 0);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Px(160 * k + 80, 0), c.atGrey[k]) << c.border << " " << k;
      EXPECT_EQ(Px(160 * k + 80, 479), c.atGrey[k]) << c.border << " " << k;
    }
  }
}

}  // namespace

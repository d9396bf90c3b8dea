// Blend modes, brightness, the transparent colour, per-pixel alpha, rectangles, targets, clipping and the
// handle rules of the software renderer.
#include <gtest/gtest.h>

#include <random>

#include "platform/render/kernels.h"
#include "render_helpers.h"

using namespace render_test;

namespace {

class RenderBlend : public ::testing::Test {
 protected:
  void SetUp() override { render::ResetRenderer(); }
  void TearDown() override { render::ResetRenderer(); }
};

struct BlendCase {
  int mode;
  bool bright;
  uint32_t expected;
};

// Target (100, 150, 200), source (200, 100, 50), parameter 128 (a = 128); brightness (128, 255, 64) makes
// the source (100, 100, 13). Expected values worked out from the formulas, rounded to nearest.
TEST_F(RenderBlend, EveryModeWithAndWithoutBrightness) {
  const BlendCase cases[] = {
      {0, false, 0xFFC86432}, {1, false, 0xFF967D7D}, {2, false, 0xFFC8C8E1}, {3, false, 0xFF0064AF},
      {4, false, 0xFF596877}, {0, true, 0xFF64640D},  {1, true, 0xFF647D6A},  {2, true, 0xFF96C8CF},
      {3, true, 0xFF3264C1},  {4, true, 0xFF456869},
  };
  const int image = MakeImage(1, 1, {0xFFC86432}, false);
  ASSERT_GT(image, 0);
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " bright " << c.bright);
    FillScreen(MakeColor(100, 150, 200));
    SetBlendMode(c.mode, 128);
    if (c.bright) SetBrightness(128, 255, 64);
    EXPECT_EQ(DrawImage(10, 20, image, false), 0);
    EXPECT_EQ(Px(10, 20), c.expected);
    EXPECT_EQ(Px(11, 20), 0xFF6496C8u);  // untouched
  }
}

TEST_F(RenderBlend, ParameterZeroDrawsNothingExceptInCopyMode) {
  const int image = MakeImage(1, 1, {0xFFFFFFFF}, false);
  for (int mode = 1; mode <= 4; ++mode) {
    FillScreen(MakeColor(10, 20, 30));
    SetBlendMode(mode, 0);
    DrawImage(0, 0, image, false);
    EXPECT_EQ(Px(0, 0), 0xFF0A141Eu) << mode;
  }
  FillScreen(MakeColor(10, 20, 30));
  SetBlendMode(0, 0);
  DrawImage(0, 0, image, false);
  EXPECT_EQ(Px(0, 0), 0xFFFFFFFFu);
}

TEST_F(RenderBlend, TransparentColourIsSkippedOnlyWithTheFlag) {
  SetTransparentColor(254, 0, 255);
  const int image = MakeImage(3, 1, {0xFFFE00FF, 0xFF112233, 0xFFFE00FE}, false);
  FillScreen(MakeColor(1, 2, 3));
  DrawImage(5, 5, image, true);
  EXPECT_EQ(Px(5, 5), 0xFF010203u);
  EXPECT_EQ(Px(6, 5), 0xFF112233u);
  EXPECT_EQ(Px(7, 5), 0xFFFE00FEu);  // one off the key colour: drawn
  DrawImage(5, 6, image, false);
  EXPECT_EQ(Px(5, 6), 0xFFFE00FFu);
  // A key colour set later applies to images made before.
  SetTransparentColor(0x11, 0x22, 0x33);
  FillScreen(MakeColor(1, 2, 3));
  DrawImage(5, 5, image, true);
  EXPECT_EQ(Px(5, 5), 0xFFFE00FFu);
  EXPECT_EQ(Px(6, 5), 0xFF010203u);
}

TEST_F(RenderBlend, PerPixelAlphaHonouredOnlyWhenTransparent) {
  // Alpha 0, 128, 255 and a 50% pixel under mode 1 at parameter 128 (a = 64).
  const int image = MakeImage(3, 1, {0x00FF0000, 0x80FF0000, 0xFFFF0000}, true);
  FillScreen(MakeColor(0, 0, 200));
  DrawImage(0, 0, image, true);
  EXPECT_EQ(Px(0, 0), 0xFF0000C8u);
  // 128: red 255 x 128 / 255 = 128, blue 200 x 127 / 255 = 99.6 -> 100.
  EXPECT_EQ(Px(1, 0), 0xFF800064u);
  EXPECT_EQ(Px(2, 0), 0xFFFF0000u);
  SetBlendMode(1, 128);
  DrawImage(0, 1, image, true);
  // a = 128 x 128 / 255 = 64: red 255 x 64 / 255 = 64, blue 200 x 191 / 255 = 149.8 -> 150.
  EXPECT_EQ(Px(1, 1), 0xFF400096u);
  // Without the flag the image is opaque.
  SetBlendMode(0, 255);
  DrawImage(0, 2, image, false);
  EXPECT_EQ(Px(0, 2), 0xFFFF0000u);
  EXPECT_EQ(Px(1, 2), 0xFFFF0000u);
}

TEST_F(RenderBlend, RectanglesBlendAndClip) {
  FillScreen(MakeColor(0, 0, 0));
  SetBlendMode(1, 180);
  DrawRectangle(-10, 470, 5, 500, MakeColor(90, 0, 0), true);
  // 90 x 180 / 255 = 63.5 -> 64.
  EXPECT_EQ(Px(0, 479), 0xFF400000u);
  EXPECT_EQ(Px(4, 470), 0xFF400000u);
  EXPECT_EQ(Px(5, 470), 0xFF000000u);
  EXPECT_EQ(Px(0, 469), 0xFF000000u);
  // An outline touches each pixel once, even where edges meet.
  SetBlendMode(2, 255);
  DrawRectangle(20, 20, 23, 23, MakeColor(10, 10, 10), false);
  EXPECT_EQ(Px(20, 20), 0xFF0A0A0Au);
  EXPECT_EQ(Px(22, 22), 0xFF0A0A0Au);
  EXPECT_EQ(Px(21, 22), 0xFF0A0A0Au);
  EXPECT_EQ(Px(21, 21), 0xFF000000u);
  // A reversed rectangle is the same rectangle.
  SetBlendMode(0, 255);
  DrawRectangle(32, 32, 30, 30, MakeColor(1, 1, 1), true);
  EXPECT_EQ(Px(30, 30), 0xFF010101u);
  EXPECT_EQ(Px(31, 31), 0xFF010101u);
  EXPECT_EQ(Px(32, 32), 0xFF000000u);
}

TEST_F(RenderBlend, ImagesClipAtEveryScreenEdge) {
  std::vector<uint32_t> pixels(4 * 4);
  for (int i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
  const int image = MakeImage(4, 4, pixels, false);
  FillScreen(0);
  DrawImage(-2, -3, image, false);  // top left: shows pixel (2, 3) at (0, 0)
  EXPECT_EQ(Px(0, 0), 0xFF00000Fu);
  EXPECT_EQ(Px(1, 0), 0xFF000010u);
  EXPECT_EQ(Px(2, 0), 0xFF000000u);
  DrawImage(638, 478, image, false);  // bottom right: shows pixels (0..1, 0..1)
  EXPECT_EQ(Px(638, 478), 0xFF000001u);
  EXPECT_EQ(Px(639, 479), 0xFF000006u);
  // Far outside (including positions that would overflow) draws nothing and does not fail.
  EXPECT_EQ(DrawImage(INT32_MAX - 1, 0, image, false), 0);
  EXPECT_EQ(DrawImage(INT32_MIN + 1, INT32_MIN + 1, image, false), 0);
  EXPECT_EQ(DrawImageStretched(INT32_MIN, 0, INT32_MAX, 480, image, false), 0);
  EXPECT_EQ(DrawRectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, MakeColor(9, 9, 9), true), 0);
  EXPECT_EQ(Px(320, 240), 0xFF090909u);
}

TEST_F(RenderBlend, DrawingIntoAnImageTarget) {
  const int target = CreateEmptyImage(4, 2, 0);
  const int sprite = MakeImage(2, 1, {0xFF0000FF, 0xFFFE00FF}, false);
  SetTransparentColor(254, 0, 255);
  ASSERT_EQ(SetDrawTarget(target), 0);
  ClearScreen();
  DrawRectangle(0, 0, 4, 2, MakeColor(0, 255, 0), true);
  DrawImage(1, 1, sprite, true);
  DrawImage(3, 0, sprite, true);  // half outside the image
  SetDrawTarget(kBackScreen);
  int w = 0, h = 0;
  const std::vector<uint32_t> px = platform_testing::ReadImagePixels(target, &w, &h);
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 2);
  const std::vector<uint32_t> expected = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF0000FF,
                                          0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00};
  EXPECT_EQ(px, expected);
  // The back buffer was not touched, and the image draws like any other.
  EXPECT_EQ(Px(1, 1), 0xFF000000u);
  DrawImage(0, 0, target, false);
  EXPECT_EQ(Px(3, 0), 0xFF0000FFu);
  // Only made images are targets; a decoded one, a deleted one and 0 are refused.
  EXPECT_EQ(SetDrawTarget(sprite), -1);
  EXPECT_EQ(SetDrawTarget(0), -1);
  DeleteImage(target);
  EXPECT_EQ(SetDrawTarget(target), -1);
}

TEST_F(RenderBlend, DeletedTargetFallsBackToTheBackBuffer) {
  const int target = CreateEmptyImage(8, 8, 1);
  SetDrawTarget(target);
  DeleteImage(target);
  DrawRectangle(0, 0, 1, 1, MakeColor(5, 6, 7), true);
  EXPECT_EQ(Px(0, 0), 0xFF050607u);
}

TEST_F(RenderBlend, DrawingAnImageOntoItselfReadsTheOldPixels) {
  const int target = CreateEmptyImage(3, 1, 0);
  SetDrawTarget(target);
  DrawRectangle(0, 0, 1, 1, MakeColor(1, 0, 0), true);
  DrawRectangle(1, 0, 2, 1, MakeColor(2, 0, 0), true);
  DrawRectangle(2, 0, 3, 1, MakeColor(3, 0, 0), true);
  DrawImage(1, 0, target, false);
  int w, h;
  const std::vector<uint32_t> expected = {0xFF010000, 0xFF010000, 0xFF020000};
  EXPECT_EQ(platform_testing::ReadImagePixels(target, &w, &h), expected);
}

TEST_F(RenderBlend, CaptureCopiesTheBackBuffer) {
  FillScreen(MakeColor(0, 0, 0));
  DrawRectangle(10, 10, 12, 11, MakeColor(7, 8, 9), true);
  SetDrawTarget(CreateEmptyImage(4, 4, 0));  // capture reads the back buffer whatever the target
  const int image = CreateEmptyImage(4, 2, 0);
  EXPECT_EQ(CaptureScreenToImage(9, 10, 13, 12, image, 1), 0);
  int w, h;
  const std::vector<uint32_t> expected = {0xFF000000, 0xFF070809, 0xFF070809, 0xFF000000,
                                          0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  EXPECT_EQ(platform_testing::ReadImagePixels(image, &w, &h), expected);
  // A rectangle starting left of the screen: image column 1 takes screen column 0.
  SetDrawTarget(kBackScreen);
  DrawRectangle(0, 10, 1, 11, MakeColor(1, 1, 1), true);
  EXPECT_EQ(CaptureScreenToImage(-1, 10, 3, 11, image, 1), 0);
  EXPECT_EQ(platform_testing::ReadImagePixels(image, &w, &h)[0], 0xFF000000u);
  EXPECT_EQ(platform_testing::ReadImagePixels(image, &w, &h)[1], 0xFF010101u);
  // A decoded image cannot be captured into.
  EXPECT_EQ(CaptureScreenToImage(0, 0, 1, 1, MakeImage(1, 1, {0xFFFFFFFF}, false), 1), -1);
}

TEST_F(RenderBlend, HandleRules) {
  const int a = CreateEmptyImage(2, 2, 0);
  const int b = CreateEmptyImage(2, 2, 0);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_EQ(CountImages(), 2);
  EXPECT_EQ(DeleteImage(a), 0);
  EXPECT_EQ(DeleteImage(a), -1);
  const int c = CreateEmptyImage(2, 2, 0);
  EXPECT_NE(c, a);  // never reused
  EXPECT_GT(c, b);
  for (int bad : {0, -1, a, 999999}) {
    int w = 7, h = 7;
    EXPECT_EQ(GetImageSize(bad, &w, &h), -1);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(DrawImage(0, 0, bad, true), -1);
    EXPECT_EQ(DrawImageStretched(0, 0, 5, 5, bad, true), -1);
    EXPECT_EQ(DrawImageRotated(5, 5, 1, 0, bad, true), -1);
    EXPECT_EQ(DrawImagePart(0, 0, 0, 0, 1, 1, bad, true), -1);
    EXPECT_EQ(DrawImageWithRule(0, 0, bad, true, b, 0, 64), -1);
    EXPECT_EQ(DrawImageWithRule(0, 0, b, true, bad, 0, 64), -1);
    EXPECT_EQ(CreateSubImage(0, 0, 1, 1, bad), -1);
    EXPECT_EQ(CaptureScreenToImage(0, 0, 1, 1, bad), -1);
    EXPECT_EQ(DeleteImage(bad), -1);
  }
  EXPECT_EQ(CountImages(), 2);
  DeleteAllImages();
  EXPECT_EQ(CountImages(), 0);
  EXPECT_EQ(GetImageSize(b, nullptr, nullptr), -1);
  EXPECT_GT(CreateEmptyImage(1, 1, 0), c);
  // Sizes that are zero, negative or too large are refused.
  EXPECT_EQ(CreateEmptyImage(0, 5, 0), -1);
  EXPECT_EQ(CreateEmptyImage(5, -1, 0), -1);
  EXPECT_EQ(CreateEmptyImage(kMaxImageSide + 1, 1, 0), -1);
  EXPECT_EQ(CreateEmptyImage(kMaxImageSide, kMaxImageSide, 0), -1);  // 256 Mpixel
  // State setters refuse what they do not know.
  EXPECT_EQ(SetBlendMode(5, 255), -1);
  EXPECT_EQ(SetFilterMode(2), -1);
  EXPECT_EQ(MakeColor(300, -5, 0x12), 0x00FF0012u);
}

TEST_F(RenderBlend, CoverageMasksDrawTextLikeAlpha) {
  FillScreen(MakeColor(0, 0, 0));
  const uint8_t mask[2 * 3] = {0, 255, 128, 64, 0, 255};
  SetBrightness(255, 128, 255);
  render::BlendCoverage(-1, 0, mask, 3, 2, 3, MakeColor(200, 200, 200));
  // Column -1 is clipped; coverage 255 -> full colour with brightness, 128 -> half.
  EXPECT_EQ(Px(0, 0), 0xFFC864C8u);
  EXPECT_EQ(Px(1, 0), 0xFF643264u);
  EXPECT_EQ(Px(0, 1), 0xFF000000u);
  EXPECT_EQ(Px(1, 1), 0xFFC864C8u);
}

// Turned and scaled filtered draws give the same bytes with the eight-pixel sampler (where the processor
// has it) as with the one-pixel filter: for straight and keyed opaque pixels, per-pixel alpha, sources of
// two pixels, and lines that start and end at the source's edges and beyond the screen's.
TEST_F(RenderBlend, FilteredTurnsAreTheSameWithTheWideSampler) {
  std::mt19937 rng(4242);
  std::vector<uint32_t> pixels(37 * 29);
  for (uint32_t& p : pixels) p = rng();
  const int withAlpha = MakeImage(37, 29, pixels, true);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 7 == 3 ? 0xFFFF00FFu : (pixels[i] | 0xFF000000u);
  const int keyed = MakeImage(37, 29, pixels, false);
  const int tiny = MakeImage(2, 2, {0xFF102030, 0x80FFFFFF, 0xFF00FF00, 0x00000000}, true);
  ASSERT_GT(withAlpha, 0);
  ASSERT_GT(keyed, 0);
  ASSERT_GT(tiny, 0);
  SetFilterMode(1);
  SetTransparentColor(255, 0, 255);
  struct Pose {
    double cx, cy, scale, angle;
  };
  std::vector<Pose> poses = {{320.5, 240, 1, 0}, {100.25, 80.75, 2.5, 0.3}, {-6, 470, 3.3, 2.2},
                             {633, 5, 0.37, 4.0}, {200, 200, 11, 1.1},     {300, 300, 0.05, 0.7}};
  for (int k = 0; k < 12; ++k) {
    poses.push_back({static_cast<double>(rng() % 700) - 30 + (rng() % 100) / 100.0,
                     static_cast<double>(rng() % 540) - 30 + (rng() % 100) / 100.0, 0.2 + (rng() % 600) / 100.0,
                     (rng() % 6284) / 1000.0});
  }
  auto draw = [&](bool wide, int image, const Pose& pose, bool transparent, bool mirrored) {
    render::avx2::SetEnabled(wide);
    FillScreen(MakeColor(32, 48, 64));
    SetBlendMode(1, 200);
    DrawImageRotated(pose.cx, pose.cy, pose.scale, pose.angle, image, transparent, mirrored);
    return platform_testing::ReadBackBuffer();
  };
  for (int image : {withAlpha, keyed, tiny}) {
    for (const Pose& pose : poses) {
      for (int flags = 0; flags < 4; ++flags) {
        const bool transparent = flags & 1, mirrored = flags & 2;
        ASSERT_EQ(draw(true, image, pose, transparent, mirrored), draw(false, image, pose, transparent, mirrored))
            << "image " << image << " at " << pose.cx << ", " << pose.cy << " scale " << pose.scale << " angle "
            << pose.angle << " flags " << flags;
      }
    }
  }
  render::avx2::SetEnabled(true);
}

// The fast kernels (eight-pixel ones where the processor has them, and the four-pixel ones) give exactly
// the reference result on random pixels, for every setup and for row lengths with and without a tail.
class RenderKernels : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { render::avx2::SetEnabled(GetParam()); }
  void TearDown() override { render::avx2::SetEnabled(true); }
};

TEST_P(RenderKernels, RowKernelsMatchTheReference) {
  std::mt19937 rng(12345);
  auto pixel = [&](int kind) -> uint32_t {
    uint32_t p = rng();
    switch (kind % 5) {
      case 0: return p | 0xFF000000u;
      case 1: return p & 0x00FFFFFFu;
      case 2: return (p & 0x00FFFFFFu) | 0x80000000u;
      case 3: return 0xFFFE00FFu;
      default: return p;
    }
  };
  for (int mode = 0; mode <= 4; ++mode) {
    for (int flags = 0; flags < 8; ++flags) {
      for (int param : {0, 1, 128, 254, 255}) {
        render::BlendSetup b;
        b.mode = mode;
        b.param = param;
        b.useKey = flags & 1;
        b.useAlpha = flags & 2;
        b.useBright = flags & 4;
        if (b.useBright) b.bright[0] = 17, b.bright[1] = 255, b.bright[2] = 200;
        b.key = 0x00FE00FF;
        for (bool opaqueSource : {false, true}) {
          for (int n : {37, 32, 8, 3}) {
            std::vector<uint32_t> src(n), dst(n);
            // Runs of one kind, so that all-transparent and all-opaque groups occur.
            for (int i = 0; i < n; ++i) {
              src[i] = pixel(static_cast<int>((i / 8 + rng() % 2) % 5));
              if (opaqueSource) src[i] |= 0xFF000000u;
              dst[i] = rng() | (rng() % 2 ? 0xFF000000u : 0u);
            }
            std::vector<uint32_t> expected = dst;
            render::BlendRowReference(expected.data(), src.data(), n, b);
            std::vector<uint32_t> got = dst;
            render::SelectRowKernel(b, opaqueSource)(got.data(), src.data(), n, b);
            ASSERT_EQ(got, expected) << "mode " << mode << " flags " << flags << " param " << param << " n " << n;
          }
        }
      }
    }
  }
}

TEST_P(RenderKernels, MaskAndPremultipliedKernelsMatchTheReference) {
  std::mt19937 rng(777);
  for (int n : {1, 7, 8, 16, 29}) {
    std::vector<uint8_t> mask(n);
    std::vector<uint32_t> premultiplied(n), dst(n);
    for (int i = 0; i < n; ++i) {
      const int kind = static_cast<int>(rng() % 3);
      mask[i] = kind == 0 ? 0 : (kind == 1 ? 255 : static_cast<uint8_t>(rng()));
      const uint32_t a = kind == 0 ? 0 : (kind == 1 ? 255 : rng() % 256);
      uint32_t p = a << 24;
      for (int shift = 0; shift < 24; shift += 8) p |= ((rng() % 256) * a / 255) << shift;
      premultiplied[i] = p;
      dst[i] = rng() | 0xFF000000u;
    }
    for (int mode : {0, 1, 2}) {
      render::BlendSetup b;
      b.mode = mode;
      std::vector<uint32_t> expected = dst, got = dst;
      render::BlendMaskRowReference(expected.data(), mask.data(), 0x123456, n, b);
      render::SelectMaskKernel(b)(got.data(), mask.data(), 0x123456, n, b);
      EXPECT_EQ(got, expected) << "mask, mode " << mode << " n " << n;
    }
    // Premultiplied over: s + d x (255 - a) / 255 per channel.
    std::vector<uint32_t> expected = dst, got = dst;
    for (int i = 0; i < n; ++i) {
      const uint32_t s = premultiplied[i], d = dst[i], a = s >> 24;
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const int v = static_cast<int>((s >> shift) & 0xFF) +
                      render::Div255(static_cast<int>((d >> shift) & 0xFF) * static_cast<int>(255 - a));
        out |= static_cast<uint32_t>(std::min(v, 255)) << shift;
      }
      expected[i] = out;
    }
    render::BlendSetup b;
    render::SelectPremultipliedKernel(b)(got.data(), premultiplied.data(), n, b);
    EXPECT_EQ(got, expected) << "premultiplied n " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(WideAndBaseline, RenderKernels, ::testing::Bool());

}  // namespace

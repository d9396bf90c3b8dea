/*
 * Builds the picture tests' fixture on the text fixture. Each test starts and ends with an emptied
 * picture list, test images are written as PNG game files under Data/, and a frame is one Update
 * followed by both draw passes onto a cleared back screen.
 */
#include "graphics/picture_test_support.h"

#include "graphics/picture_cache.h"
#include "platform/draw.h"
#include "platform/testing.h"

namespace picture_test {

// Alpha goes in the top byte, matching WriteImage's check of pixel >> 24.
uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

PictureArgs At(int32_t x, int32_t y) {
  PictureArgs a;
  a.x = x;
  a.y = y;
  return a;
}

void PictureFixture::SetUp() {
  TextFixture::SetUp();
  Pictures.Clear(true);
}

void PictureFixture::TearDown() {
  Pictures.Clear(true);
  // Assigns a fresh list after clearing, so no state carries over into the next test.
  Pictures = PictureList();
  TextFixture::TearDown();
}

void PictureFixture::WriteImage(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
  bool alpha = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      pixels.push_back(pixel(x, y));
      // The PNG gets an alpha channel only when some pixel is not fully opaque.
      alpha = alpha || (pixels.back() >> 24) != 0xFF;
    }
  WriteGameFile("Data/" + name, text_test::PixelsPng(w, h, pixels, alpha));
}

void PictureFixture::WriteSolid(const std::string& name, int w, int h, uint32_t rgb) {
  WriteGameFile("Data/" + name, text_test::SolidPng(w, h, rgb));
}

void PictureFixture::Frame() {
  Pictures.Update();
  DrawOnly();
}

void PictureFixture::DrawOnly() {
  SetDrawTarget(kBackScreen);
  SetBlendMode(0, 255);
  ClearScreen();
  Pictures.DrawPass(0);
  Pictures.DrawPass(1);
}

std::vector<std::string> PictureFixture::TakeBoxes() { return platform_testing::TakeMessageBoxes(); }

}  // namespace picture_test

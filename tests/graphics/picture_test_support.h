#pragma once
// Shared by the picture and screen-effect tests: the text fixture's started kit and scratch game folder,
// with an empty picture list and picture cache, and images drawn procedurally into the data folder.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/pictures.h"
#include "graphics/text_test_support.h"

namespace picture_test {

uint32_t Argb(int a, int r, int g, int b);

// The values a show passes when a test does not care: at (x, y), opacity 255, at once.
PictureArgs At(int32_t x, int32_t y);

class PictureFixture : public text_test::TextFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes Data\<name> as a PNG of w x h pixels coloured by pixel(x, y) (0xAARRGGBB).
  void WriteImage(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& pixel);
  // A solid opaque image.
  void WriteSolid(const std::string& name, int w, int h, uint32_t rgb);

  // One frame of the pictures: the update, then both passes over a black screen.
  void Frame();
  void DrawOnly();
  // The message boxes shown since the last call.
  std::vector<std::string> TakeBoxes();
};

}  // namespace picture_test

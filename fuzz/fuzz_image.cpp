// Feeds arbitrary bytes to the image decoders (PNG, JPEG, BMP, told apart by their first bytes), alone and
// as an alpha image beside a small good one, and draws what decodes onto the back buffer: as it is, blended
// through its alpha, stretched and turned with the bilinear filter, and in parts.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/draw.h"
#include "support/fuzz_setup.h"
#include "writers/png_writer.h"

namespace {

void Draw(int image, uint8_t how) {
  SetDrawTarget(kBackScreen);
  SetFilterMode(how & 1);
  SetBlendMode((how >> 1) % 5, 128 + (how & 0x7F));
  SetBrightness(255, 200, 100);
  DrawImage(-3, 5, image, true);
  DrawImage(600, 440, image, false);
  DrawImageStretched(10, 20, 97, 61, image, true);
  DrawImageStretched(200, 100, 150, 40, image, true);  // reversed: mirrored
  DrawImageRotated(320.5, 240.25, 0.37 + (how & 7), 0.3 * how, image, true, how & 8);
  DrawImagePart(50, 50, 1, 1, 7, 9, image, true, how & 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  const uint8_t how = size ? data[size - 1] : 0;
  const int image = CreateImageFromMemory(size ? data : nullptr, size, nullptr, 0, 1, size & 1);
  if (image > 0) {
    int width = 0, height = 0;
    if (GetImageSize(image, &width, &height) != 0 || width <= 0 || height <= 0 || width > kMaxImageSide ||
        height > kMaxImageSide)
      std::abort();
    Draw(image, how);
    DeleteImage(image, 0);
  }
  static const std::vector<uint8_t> good = EncodeArgbPng(2, 2, {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFF101010u}, false);
  const int withAlpha = CreateImageFromMemory(good.data(), good.size(), size ? data : nullptr, size);
  if (withAlpha > 0) {
    Draw(withAlpha, how);
    DeleteImage(withAlpha, 0);
  }
  return 0;
}

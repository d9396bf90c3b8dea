// Feeds arbitrary bytes to the image decoders (PNG, JPEG, BMP, told apart by their first bytes), alone and
// as an alpha image beside a small good one.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/draw.h"
#include "writers/png_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int image = CreateImageFromMemory(size ? data : nullptr, size, nullptr, 0, 1, size & 1);
  if (image > 0) {
    int width = 0, height = 0;
    if (GetImageSize(image, &width, &height) != 0 || width <= 0 || height <= 0 || width > kMaxImageSide ||
        height > kMaxImageSide)
      std::abort();
    DeleteImage(image, 0);
  }
  static const std::vector<uint8_t> good = EncodeArgbPng(2, 2, {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFF101010u}, false);
  const int withAlpha = CreateImageFromMemory(good.data(), good.size(), size ? data : nullptr, size);
  if (withAlpha > 0) DeleteImage(withAlpha, 0);
  return 0;
}

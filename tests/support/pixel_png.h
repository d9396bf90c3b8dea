#pragma once
// PNG files made from pixel lists, for tests that draw their own images.
#include <cstdint>
#include <vector>

namespace testsupport {

// Encodes 0xAARRGGBB pixels, row by row, as an 8-bit PNG (RGBA, or RGB when withAlpha is false).
std::vector<uint8_t> EncodePixelsPng(int width, int height, const std::vector<uint32_t>& argb, bool withAlpha);

}  // namespace testsupport

#pragma once
// PNG files made from pixel lists, for the tests and benchmarks that draw their own images.
#include <cstdint>
#include <vector>

// Encodes 0xAARRGGBB pixels, row by row, as an 8-bit PNG (RGBA, or RGB when withAlpha is false) at the
// given zlib compression level. Empty when the sizes do not match the pixels.
std::vector<uint8_t> EncodeArgbPng(int width, int height, const std::vector<uint32_t>& argb, bool withAlpha,
                                   int compressionLevel = 6);

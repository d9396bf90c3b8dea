#pragma once
// Small helpers for the renderer tests: images made from pixel lists, screen read-back.
#include <cstdint>
#include <vector>

#include "platform/draw.h"
#include "platform/render/surface.h"
#include "platform/testing.h"
#include "writers/png_writer.h"

namespace render_test {

// Encodes 0xAARRGGBB pixels as an 8-bit PNG (RGBA, or RGB when withAlpha is false).
inline std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint32_t>& argb, bool withAlpha) {
  return EncodeArgbPng(w, h, argb, withAlpha);
}

inline int MakeImage(int w, int h, const std::vector<uint32_t>& argb, bool withAlpha) {
  const std::vector<uint8_t> bytes = EncodePng(w, h, argb, withAlpha);
  return CreateImageFromMemory(bytes.data(), bytes.size());
}

inline uint32_t Px(int x, int y) { return platform_testing::ReadBackBufferPixel(x, y); }

// Fills the whole back buffer with one colour (opaque).
inline void FillScreen(uint32_t rgb) {
  SetDrawTarget(kBackScreen);
  SetBlendMode(0, 255);
  SetBrightness(255, 255, 255);
  DrawRectangle(0, 0, 640, 480, rgb, true);
}

}  // namespace render_test

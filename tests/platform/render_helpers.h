#pragma once
// Small helpers for the renderer tests: images made from pixel lists, screen read-back.
#include <png.h>

#include <cstdint>
#include <vector>

#include "platform/draw.h"
#include "platform/render/surface.h"
#include "platform/testing.h"

namespace render_test {

// Encodes 0xAARRGGBB pixels as an 8-bit PNG (RGBA, or RGB when withAlpha is false).
inline std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint32_t>& argb, bool withAlpha) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 8, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    size_t k = 0;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y) * w + x];
      row[k++] = static_cast<uint8_t>(p >> 16);
      row[k++] = static_cast<uint8_t>(p >> 8);
      row[k++] = static_cast<uint8_t>(p);
      if (withAlpha) row[k++] = static_cast<uint8_t>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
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

/*
 * Encodes a packed pixel array as a PNG in memory with libpng. A write callback collects the
 * output by appending to a vector instead of a file. Each row is repacked from 32-bit values into
 * PNG byte order before it is written.
 */
#include "writers/png_writer.h"

#include <png.h>

std::vector<uint8_t> EncodeArgbPng(int width, int height, const std::vector<uint32_t>& argb, bool withAlpha,
                                   int compressionLevel) {
  std::vector<uint8_t> out;
  // Pixels beyond width x height are ignored, and too few pixels give an empty result.
  if (width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; the structures are freed and an empty vector is
  // returned, dropping any partial output.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // png_get_io_ptr returns the &out passed here, and no flush callback is needed for a vector.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compressionLevel);
  png_write_info(png, info);
  // Sized for four bytes per pixel; without alpha, only the first width * 3 bytes are filled and
  // written.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    size_t k = 0;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      // 0xAARRGGBB becomes R, G, B, then A, so 0x80FF2010 gives FF 20 10 80.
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

#pragma once
// Inside the renderer: the image table and the decoders behind it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/surface.h"

namespace render {

// The pixels of one decoded or created image, shared by the image and its sub-images.
struct PixelStore {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  // Made by CreateEmptyImage: can be drawn into and captured into. Decoded pixels never change.
  bool writable = false;
  // For filtered transparent draws of decoded pixels: the pixels premultiplied by their alpha, pixels of
  // the key colour fully transparent. Made on first use, again when the key colour changes.
  std::vector<uint32_t> premultiplied;
  bool premultipliedReady = false;
  uint32_t premultipliedKey = 0;
};

struct ImageRecord {
  std::shared_ptr<PixelStore> store;
  int x = 0, y = 0, width = 0, height = 0;  // the image's rectangle inside the store
  bool hasAlpha = false;                      // pixels carry alpha; otherwise every alpha byte is 255

  // What a transparent draw needs to know, found once for a fixed store and key colour.
  bool analysed = false;
  uint32_t analysedKey = 0;
  bool hasKeyPixels = true;

  Surface AsSurface() const {
    Surface s;
    s.pixels = store->pixels.data() + static_cast<size_t>(y) * store->width + x;
    s.width = width;
    s.height = height;
    s.pitch = store->width;
    s.hasAlpha = hasAlpha;
    return s;
  }
  // True when no pixel has the key colour (always false for writable stores, which may change).
  bool KeyFree(uint32_t key);
};

// The live image with this handle, or null (0, -1, deleted, never made).
ImageRecord* FindImage(int handle);

// Deletes every image (handles are still never reused).
void DeleteAllImageRecords();

// Decoded pixels before they become an image.
struct DecodedImage {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
};

// PNG, JPEG or BMP bytes; false for anything damaged, unknown or too large.
bool DecodeImage(const uint8_t* data, size_t size, DecodedImage* out);

}  // namespace render

#pragma once
// The drawing calls of the map view (tiles, sprites, panorama and fog), all with the transparency flag
// DrawTransparent. Tests can record them: every call is then also appended to the recording.
#include <cstdint>
#include <vector>

struct MapDrawCall {
  enum Kind : uint8_t {
    Blend,          // SetBlendMode(mode, parameter)
    Image,          // DrawImage at (x1, y1)
    Stretched,      // DrawImageStretched onto (x1, y1) - (x2, y2)
    Part,           // DrawImagePart: (srcX, srcY, width, height) of the image at (x1, y1)
    StretchedPart,  // the part (srcX, srcY, width, height), cut as a temporary sub-image, stretched onto
                    // (x1, y1) - (x2, y2)
  };
  Kind kind = Blend;
  int image = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int srcX = 0, srcY = 0, width = 0, height = 0;
  int mode = 0, parameter = 0;
};

namespace map_draw {

void SetBlend(int mode, int parameter);
void Image(int x, int y, int image);
void Stretched(int x1, int y1, int x2, int y2, int image);
void Part(int x, int y, int srcX, int srcY, int width, int height, int image);
void StretchedPart(int x1, int y1, int x2, int y2, int srcX, int srcY, int width, int height, int image);

// Starts appending every call to `calls` (nullptr stops). Drawing goes on as usual.
void Record(std::vector<MapDrawCall>* calls);

}  // namespace map_draw

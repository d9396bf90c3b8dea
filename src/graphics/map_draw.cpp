/*
 * Wraps the platform drawing calls of the map view so that, while a recording vector is set, each
 * call is first appended to it as a MapDrawCall holding only the fields its kind uses, and then
 * drawn as usual. Every image call passes DrawTransparent as the transparency flag. Recording goes
 * on from Record(vector) until Record(nullptr), so the vector must outlive that span; drawing
 * never depends on whether it is set.
 */
#include "graphics/map_draw.h"

#include "core/globals.h"
#include "platform/draw.h"

namespace map_draw {
namespace {

// The vector given to Record; null means calls are only drawn. It is never deleted here.
std::vector<MapDrawCall>* recording = nullptr;

void Note(const MapDrawCall& call) {
  if (recording) recording->push_back(call);
}

}  // namespace

void Record(std::vector<MapDrawCall>* calls) { recording = calls; }

void SetBlend(int mode, int parameter) {
  if (recording) {
    MapDrawCall call;
    call.kind = MapDrawCall::Blend;
    call.mode = mode;
    call.parameter = parameter;
    Note(call);
  }
  SetBlendMode(mode, parameter);
}

void Image(int x, int y, int image) {
  if (recording) {
    MapDrawCall call;
    call.kind = MapDrawCall::Image;
    call.image = image;
    call.x1 = x;
    call.y1 = y;
    Note(call);
  }
  DrawImage(x, y, image, DrawTransparent != 0);
}

void Stretched(int x1, int y1, int x2, int y2, int image) {
  if (recording) {
    MapDrawCall call;
    call.kind = MapDrawCall::Stretched;
    call.image = image;
    call.x1 = x1;
    call.y1 = y1;
    call.x2 = x2;
    call.y2 = y2;
    Note(call);
  }
  DrawImageStretched(x1, y1, x2, y2, image, DrawTransparent != 0);
}

void Part(int x, int y, int srcX, int srcY, int width, int height, int image) {
  if (recording) {
    MapDrawCall call;
    call.kind = MapDrawCall::Part;
    call.image = image;
    call.x1 = x;
    call.y1 = y;
    call.srcX = srcX;
    call.srcY = srcY;
    call.width = width;
    call.height = height;
    Note(call);
  }
  DrawImagePart(x, y, srcX, srcY, width, height, image, DrawTransparent != 0);
}

void StretchedPart(int x1, int y1, int x2, int y2, int srcX, int srcY, int width, int height, int image) {
  if (recording) {
    MapDrawCall call;
    call.kind = MapDrawCall::StretchedPart;
    call.image = image;
    call.x1 = x1;
    call.y1 = y1;
    call.x2 = x2;
    call.y2 = y2;
    call.srcX = srcX;
    call.srcY = srcY;
    call.width = width;
    call.height = height;
    Note(call);
  }
  // The call is recorded before the sub-image is cut, so a cut that fails still shows in the
  // recording. A handle of 0 or below draws nothing; a good one is a temporary image deleted right
  // after its single stretched draw.
  const int part = CreateSubImage(srcX, srcY, width, height, image);
  if (part <= 0) return;
  DrawImageStretched(x1, y1, x2, y2, part, DrawTransparent != 0);
  DeleteImage(part, 0);
}

}  // namespace map_draw

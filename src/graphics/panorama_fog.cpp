// Panorama and fog: loading by number from system database type 13, scrolling by themselves and with the
// camera, and drawing cyclically shifted in four pieces.
#include <algorithm>
#include <cstdio>

#include "common/checked_math.h"
#include "common/error_report.h"
#include "core/globals.h"
#include "data/database.h"
#include "graphics/graphic_cache.h"
#include "graphics/graphic_messages.h"
#include "graphics/map_draw.h"
#include "graphics/map_view.h"
#include "interpreter/system_state.h"
#include "map/map_state.h"
#include "platform/draw.h"

namespace {

// The system database type both layers read: the file name from column 0, the scroll speeds from
// columns 1 and 2, and the parallax divisor from column 3.
constexpr int32_t kLayerType = 13;

// v mod n brought into 0 .. n - 1 (n > 0).
int64_t Wrap(int64_t v, int64_t n) {
  // Wrap(-3, 10): -3 % 10 is -3 in C++, so 7 is returned.
  const int64_t r = v % n;
  return r < 0 ? r + n : r;
}

// The four pieces of an image of w x h drawn into (0, 0) - (w, h), cyclically shifted by (u, v).
void DrawShifted(int image, int32_t w, int32_t h, int32_t u, int32_t v) {
  struct Piece {
    int32_t srcX, srcY, width, height, x, y;
  };
  // The four pieces cover the image once. With w 100, h 50, u 30, v 10: (30,10) 70x40 goes to
  // (0,0), (0,0) 30x10 to (70,40), (0,10) 30x40 to (70,0), and (30,0) 70x10 to (0,40). Draw keeps
  // u and v within the image through Wrap.
  const Piece pieces[4] = {
      {u, v, w - u, h - v, 0, 0},
      {0, 0, u, v, w - u, h - v},
      {0, v, u, h - v, w - u, 0},
      {u, 0, w - u, v, 0, h - v},
  };
  for (const Piece& p : pieces) {
    if (DrawScale == 2) {
      map_draw::StretchedPart(2 * p.x, 2 * p.y, 2 * (p.x + p.width), 2 * (p.y + p.height), p.srcX, p.srcY, p.width,
                              p.height, image);
    } else {
      map_draw::Part(p.x, p.y, p.srcX, p.srcY, p.width, p.height, image);
    }
  }
}

}  // namespace

void ScrollingLayer::Reset() {
  numberShown = -1;
  imageIndex = -1;
  offsetX = offsetY = 0;
  scrollX = scrollY = 0;
}

void ScrollingLayer::InitPanorama() {
  Reset();
  // The divisor is cleared here and set again only by Load, and only when type 13 has at least
  // four columns.
  MainInterpreter.panoramaDivisor = 0;
}

void ScrollingLayer::InitFog() {
  Reset();
  MainInterpreter.fogDivisor = 0;
}

void ScrollingLayer::LoadPanorama() { Load(false); }
void ScrollingLayer::LoadFog() { Load(true); }
void ScrollingLayer::DrawPanorama() { Draw(false); }
void ScrollingLayer::DrawFog() { Draw(true); }

void ScrollingLayer::Load(bool fog) {
  SystemState& s = MainInterpreter;
  const int32_t number = fog ? s.fogNumber : s.panoramaNumber;
  // Number -1 loads nothing and leaves the speeds and divisor as they were, but numberShown still
  // records it, so Draw does not retry the load every frame.
  if (number != -1) {
    const std::string name = SystemDb.GetString(kLayerType, number, 0);
    // An empty name keeps the previous imageIndex; the speeds are read all the same.
    if (!name.empty()) {
      if (::LoadGraphic(name, 1, 1, 0)) {
        imageIndex = FindGraphic(name);
        int w = 0, h = 0;
        GetImageSize(GraphicPart(imageIndex, 0), &w, &h);
        width = w;
        height = h;
      } else {
        char message[256];
        std::snprintf(message, sizeof message, fog ? kFogMissing : kPanoramaMissing, number);
        ReportError(message, name, "");
        imageIndex = -1;
      }
    }
    (fog ? s.fogScrollX : s.panoramaScrollX) = SystemDb.GetInt(kLayerType, number, 1);
    (fog ? s.fogScrollY : s.panoramaScrollY) = SystemDb.GetInt(kLayerType, number, 2);
    if (SystemDb.GetContentCount(kLayerType) >= 4) {
      (fog ? s.fogDivisor : s.panoramaDivisor) = SystemDb.GetInt(kLayerType, number, 3);
    }
  }
  numberShown = number;
}

void ScrollingLayer::Draw(bool fog) {
  const SystemState& s = MainInterpreter;
  const int32_t number = fog ? s.fogNumber : s.panoramaNumber;
  // The layer reloads only when the number changes. A number loaded before is found again in the
  // graphic cache.
  if (number != numberShown) Load(fog);
  const int image = GraphicPart(imageIndex, 0);
  // A negative number, a missing image or a zero size draws nothing, and the scroll does not
  // advance either.
  if (number < 0 || image <= 0 || width <= 0 || height <= 0) return;

  if (fog) {
    const int32_t blend = s.fogBlend;
    // A fog blend of 0 or below maps to mode 1, 1 to 2, 2 to 3, and anything higher to 4. The
    // opacity is clamped to 0..255.
    const int32_t mode = blend <= 0 ? 1 : blend == 1 ? 2 : blend == 2 ? 3 : 4;
    map_draw::SetBlend(mode, std::clamp(s.fogOpacity, 0, 255));
  } else {
    map_draw::SetBlend(0, 255);
  }

  const int64_t periodX = int64_t{8} * width;
  const int64_t periodY = int64_t{8} * height;
  const int64_t ticks = TicksPerFrame;
  const int32_t speedX = fog ? s.fogScrollX : s.panoramaScrollX;
  const int32_t speedY = fog ? s.fogScrollY : s.panoramaScrollY;
  // The panorama speed is multiplied by TicksPerFrame and the fog's is divided by it. Both
  // accumulate in 1/8 pixels, wrapped over 8 * size: with width 64 the period is 512, so 500 + 20
  // wraps to 8.
  const int64_t stepX = fog ? CheckedDiv64(speedX, ticks) : int64_t{speedX} * ticks;
  const int64_t stepY = fog ? CheckedDiv64(speedY, ticks) : int64_t{speedY} * ticks;
  scrollX = static_cast<int32_t>(Wrap(scrollX + stepX, periodX));
  scrollY = static_cast<int32_t>(Wrap(scrollY + stepY, periodY));

  const MapState& map = CurrentMap;
  const int64_t divisor = fog ? s.fogDivisor : s.panoramaDivisor;
  // The camera counts quarter pixels, so -2 * camera is the same distance in eighths. Divisor 1
  // therefore moves the layer one pixel per camera pixel, and divisor 2 half as far.
  const int64_t parallaxX = CheckedDiv64(-2 * int64_t{map.cameraX}, divisor);
  const int64_t parallaxY = CheckedDiv64(-2 * int64_t{map.cameraY}, divisor);
  offsetX = static_cast<int32_t>(Wrap(scrollX + parallaxX + map.shakeX, periodX));
  offsetY = static_cast<int32_t>(Wrap(scrollY + parallaxY + map.shakeY, periodY));

  // The offsets are in eighths, so the shift is whole pixels: an offsetX of 100 shifts 12 pixels.
  DrawShifted(image, width, height, offsetX / 8, offsetY / 8);
}

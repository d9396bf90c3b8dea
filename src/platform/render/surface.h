#pragma once
// Inside the platform layer: the pixel surfaces the renderer draws on, shared with the text drawer and
// the window. Not for game code.
#include <cstdint>
#include <memory>
#include <vector>

namespace render {

// 0xAARRGGBB pixels, rows `pitch` pixels apart.
struct Surface {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  bool hasAlpha = false;
};

// The current drawing state set by SetBlendMode, SetBrightness, SetTransparentColor and SetFilterMode.
struct DrawState {
  int blendMode = 0;
  int blendParam = 255;
  int brightR = 255, brightG = 255, brightB = 255;
  uint32_t transparentColor = 0x00000000;
  int filterMode = 0;
};

// The 640 x 480 back buffer (always valid, also before InitializeKit).
Surface& BackBuffer();
// Where drawing goes now: the back buffer or the image chosen by SetDrawTarget.
Surface CurrentTarget();
const DrawState& CurrentState();

// Blends an 8-bit coverage mask (w x h, rows `maskPitch` bytes apart) in `color` (0x00RRGGBB) at (x, y)
// onto the current target with the current blend mode and brightness, clipped to the target. Coverage
// works as per-pixel alpha.
void BlendCoverage(int x, int y, const uint8_t* mask, int w, int h, int maskPitch, uint32_t color);

// Resets the renderer's state (images deleted, back buffer cleared, state to defaults).
void ResetRenderer();

}  // namespace render

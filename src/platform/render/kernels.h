#pragma once
// Row kernels of the software renderer: blend one row of source pixels onto one row of the target.
//
// Every kernel for straight (not premultiplied) pixels gives exactly the result of BlendPixel for every
// pixel; the fast ones only skip work that cannot change the result. Pixels are 0xAARRGGBB.
#include <cstdint>

namespace render {

// How a row of source pixels is blended. Built once per draw.
struct BlendSetup {
  int mode = 0;                  // 0 copy, 1 alpha, 2 add, 3 subtract, 4 multiply
  int param = 255;               // 0..255, ignored by mode 0
  int bright[3] = {255, 255, 255};  // r, g, b multipliers 0..255
  bool useBright = false;        // any multiplier below 255
  bool useKey = false;           // skip source pixels whose colour is `key`
  uint32_t key = 0;              // 0x00RRGGBB
  bool useAlpha = false;         // honour the source pixels' alpha (else they count as opaque)
};

// x / 255 rounded to nearest, for 0 <= x <= 65025.
constexpr int Div255(int x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// The reference blend of one source pixel s onto one target pixel d:
//   a = (useAlpha ? alpha of s : 255), scaled by param / 255 except in mode 0; key pixels give a = 0.
//   Source colour c = s's colour x brightness / 255. Per channel, rounded to nearest:
//   0, 1: d + (c - d) x a / 255    2: d + c x a / 255    3: d - c x a / 255
//   4: d + (d x c / 255 - d) x a / 255, clamped to 0..255.
//   The target's alpha becomes a + d_alpha x (255 - a) / 255 in modes 0 and 1, d_alpha + a (clamped) in
//   mode 2, and stays in modes 3 and 4, so an opaque target stays opaque.
uint32_t BlendPixel(uint32_t d, uint32_t s, const BlendSetup& b);

using RowKernel = void (*)(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b);
using MaskKernel = void (*)(uint32_t* dst, const uint8_t* mask, uint32_t color, int count, const BlendSetup& b);

// The reference row kernel (BlendPixel per pixel).
void BlendRowReference(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b);
// The fastest kernel for a setup. `sourceOpaque`: every source pixel's alpha is 255 (lets a copy skip
// forcing the alpha byte).
RowKernel SelectRowKernel(const BlendSetup& b, bool sourceOpaque);

// Kernel for rows of premultiplied pixels (colour already multiplied by alpha; made by filtered sampling).
// The setup's useAlpha and useKey are ignored: alpha is always honoured, there is no key.
RowKernel SelectPremultipliedKernel(const BlendSetup& b);
// Straight colour from a premultiplied pixel (the inverse of multiplying by alpha, rounded).
uint32_t Unpremultiply(uint32_t p);

// Fills `count` pixels with one colour blended by the setup (the colour's alpha byte counts when useAlpha).
void BlendSolidRow(uint32_t* dst, uint32_t color, int count, const BlendSetup& b);
// Blends one colour (0x00RRGGBB) through an 8-bit coverage row: coverage works as the colour's alpha.
// Same result as BlendPixel with the coverage as alpha and useAlpha set.
MaskKernel SelectMaskKernel(const BlendSetup& b);
void BlendMaskRowReference(uint32_t* dst, const uint8_t* mask, uint32_t color, int count, const BlendSetup& b);

// Internal: kernels that use AVX2, for processors that have it (null when the build or the processor
// lacks it).
namespace avx2 {
bool Available();
// Tests turn the AVX2 kernels off to check the SSE2 ones.
void SetEnabled(bool on);
// Null when no AVX2 kernel beats the baseline for the setup.
RowKernel SelectRowKernel(const BlendSetup& b, bool sourceOpaque);
RowKernel PremultipliedOver();
MaskKernel MaskOver();
// Filtered samples along a line through a source at least two pixels wide and high: out[i] is the
// two-by-two filter at (u + i du, v + i dv) (1/65536 pixel, pixel centres at whole numbers, positions
// outside clamped to the edge pixels), with `force` or'ed in; the same bytes as filtering one pixel at a
// time. Every position of the line must lie less than half a pixel outside the source. Fills whole groups
// of eight and returns how many pixels it filled (0 without AVX2); the caller filters the rest.
int SampleLine(uint32_t* out, const uint32_t* pixels, int pitch, int width, int height, int64_t u, int64_t v,
               int64_t du, int64_t dv, int count, uint32_t force);
}  // namespace avx2

}  // namespace render

// Drawing onto the back buffer or an image: state, plain, stretched, rotated and rule draws, rectangles,
// screen capture and screenshots. Every draw clips to its target and reads only its image's rectangle.
#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/draw.h"
#include "platform/render/image_store.h"
#include "platform/render/kernels.h"
#include "platform/render/surface.h"
#include "platform/services.h"
#include "platform/testing.h"

namespace render {
namespace {

// The back buffer's fixed size. BackStorage holds exactly kScreenWidth x kScreenHeight pixels, and
// BackBuffer uses the width as its row pitch.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Full alpha byte with zero colour bits. The back buffer starts as this, ResetRenderer refills it
// with this, and ClearScreen fills targets without alpha with it.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// All mutable draw settings plus the current target handle, where kBackScreen stands for the back
// buffer. ResetRenderer restores both by assigning a default-constructed value.
struct RendererState {
  DrawState draw;
  int target = kBackScreen;
};

// A function-local static, so it is built on first use. Every setter and every draw reaches the
// shared state through here.
RendererState& State() {
  static RendererState state;
  return state;
}

// Allocated once at 640 x 480 = 307200 pixels. BackBuffer's Surface keeps a raw pointer into this
// vector, so it must never be resized or reassigned.
std::vector<uint32_t>& BackStorage() {
  static std::vector<uint32_t> pixels(static_cast<size_t>(kScreenWidth) * kScreenHeight, kOpaqueBlack);
  return pixels;
}

// Scratch rows for sampled pixels (one target row at most).
uint32_t* ScratchRow(size_t count) {
  // The row only grows and is shared by every caller. A draw must finish with one row before
  // asking again, because a larger request can reallocate it and leave earlier pointers dangling.
  static std::vector<uint32_t> row;
  if (row.size() < count) row.resize(count);
  return row.data();
}

// Scratch tables per target column.
template <typename T>
T* ScratchTable(size_t count) {
  // There is one static vector per element type (int for nearest columns, Tap for bilinear taps).
  // Like ScratchRow it only grows, so each draw fetches it once and uses its first count entries.
  static std::vector<T> table;
  if (table.size() < count) table.resize(count);
  return table.data();
}

// A resolved destination. PrepareSource compares store against the source image's store to detect
// an image drawn onto itself.
struct Target {
  Surface surface;
  const PixelStore* store = nullptr;  // null for the back buffer
};

// Falls back to the back buffer whenever the handle no longer names a writable image, for example
// after the image is deleted. A stale target therefore never routes writes into a missing or
// read-only store.
Target ResolveTarget() {
  RendererState& st = State();
  if (st.target != kBackScreen) {
    if (ImageRecord* image = FindImage(st.target); image && image->store->writable) {
      return {image->AsSurface(), image->store.get()};
    }
  }
  return {BackBuffer(), nullptr};
}

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Translates DrawState into the kernel parameters shared by every draw. useBright is false exactly
// when all three channels are 255. The key keeps only the colour bits, because key tests compare
// colour and ignore alpha.
BlendSetup BaseSetup() {
  const DrawState& d = State().draw;
  BlendSetup b;
  b.mode = d.blendMode;
  b.param = d.blendParam;
  b.bright[0] = d.brightR;
  b.bright[1] = d.brightG;
  b.bright[2] = d.brightB;
  b.useBright = d.brightR < 255 || d.brightG < 255 || d.brightB < 255;
  b.key = d.transparentColor & 0x00FFFFFFu;
  return b;
}

// How an image's own pixels are blended (unsampled or nearest-sampled).
BlendSetup ImageSetup(ImageRecord& image, bool transparent) {
  // Alpha is blended only for transparent draws of images that have alpha. The key is tested only
  // for transparent draws, and only when KeyFree does not report the image free of the current
  // key.
  BlendSetup b = BaseSetup();
  b.useAlpha = transparent && image.hasAlpha;
  b.useKey = transparent && !image.KeyFree(b.key);
  return b;
}

// A source rectangle, copied aside when it lies in the store that is being drawn on.
struct Source {
  // The surface to read from: either the image itself, or copy when the image shares the target's
  // store.
  Surface surface;
  std::vector<uint32_t> copy;
};

// When the image lives in the target's store, the whole image rectangle is copied row by row into
// a packed buffer with pitch equal to width. A draw that overlaps its own source then reads the
// pixels as they were before it began. Otherwise the surface points at the image and nothing is
// copied.
void PrepareSource(const ImageRecord& image, const Target& target, Source* source) {
  source->surface = image.AsSurface();
  if (image.store.get() != target.store) return;
  const Surface s = source->surface;
  source->copy.resize(static_cast<size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y) {
    std::memcpy(source->copy.data() + static_cast<size_t>(y) * s.width, s.pixels + static_cast<size_t>(y) * s.pitch,
                static_cast<size_t>(s.width) * 4);
  }
  // The surface is repointed at the copy last, after it is filled, so callers see one consistent
  // pitch and pointer.
  source->surface.pixels = source->copy.data();
  source->surface.pitch = s.width;
}

// Clipped destination rectangle [x0, x1) x [y0, y1).
struct Span {
  // Half-open bounds. Empty covers both a zero-size rectangle and one lying wholly off the target.
  int x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// Bounds arrive as int64, so sums such as x + width cannot overflow int. Clamping to 0 and to the
// target size brings them back into int range. Example: left -10 and right 20 on a 640-wide target
// give x0 0 and x1 20.
Span ClipRect(int64_t left, int64_t top, int64_t right, int64_t bottom, const Surface& dst) {
  Span s;
  s.x0 = static_cast<int>(std::max<int64_t>(left, 0));
  s.y0 = static_cast<int>(std::max<int64_t>(top, 0));
  s.x1 = static_cast<int>(std::min<int64_t>(right, dst.width));
  s.y1 = static_cast<int>(std::min<int64_t>(bottom, dst.height));
  return s;
}

// Copies or blends src at (dx, dy), optionally mirrored left to right.
void Blit(const Surface& dst, const Surface& src, int64_t dx, int64_t dy, bool mirrored, const BlendSetup& b,
          bool sourceOpaque) {
  // The destination rectangle is the source size placed at (dx, dy), clipped to dst. Source rows
  // and columns follow from the clipped offsets.
  const Span span = ClipRect(dx, dy, dx + src.width, dy + src.height, dst);
  if (span.Empty()) return;
  const RowKernel kernel = SelectRowKernel(b, sourceOpaque);
  const int count = span.x1 - span.x0;
  // The source column under the first visible destination column. For example, dx = -5 clips x0 to
  // 0, so sx is 5.
  const int sx = static_cast<int>(span.x0 - dx);
  // Only mirrored draws need a row buffer, because a forward source row can go to the kernel in
  // place.
  uint32_t* scratch = mirrored ? ScratchRow(count) : nullptr;
  for (int y = span.y0; y < span.y1; ++y) {
    uint32_t* drow = dst.pixels + static_cast<size_t>(y) * dst.pitch + span.x0;
    const uint32_t* srow = src.pixels + static_cast<size_t>(y - dy) * src.pitch;
    if (!mirrored) {
      kernel(drow, srow + sx, count, b);
    } else {
      // Destination column span.x0 + i takes source column width - 1 - sx - i. These are read
      // right to left into scratch so the kernel still sees a forward row. For example, width 10
      // and sx 0 read columns 9, 8, 7 and so on.
      const uint32_t* from = srow + (src.width - 1 - sx);
      for (int i = 0; i < count; ++i) scratch[i] = from[-i];
      kernel(drow, scratch, count, b);
    }
  }
}

// ---- filtered sampling ----
//
// A filtered draw samples one of two pixel sets: for a transparent draw of an image with alpha or key
// pixels, the pixels premultiplied by alpha with key pixels fully transparent (so that no transparent
// pixel lends its colour to a neighbour); otherwise the pixels as they are, drawn opaque.

// The pixels a filtered draw reads, rows `pitch` apart.
struct Sampled {
  const uint32_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  bool premultiplied = false;  // rows come out premultiplied (else opaque)
  std::vector<uint32_t> copy;  // premultiplied pixels of a writable image, made for this draw
};

// Scales each colour channel by alpha / 255 with rounding, doing red and blue together in 16-bit
// lanes. Adding 128, then adding the high byte before shifting by 8, is rounded division by 255.
// The largest lane value, 255 x 255 + 128 + 254, still fits in 16 bits.
inline uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t g = ((p >> 8) & 0xFF) * a + 0x80;
  g = ((g + (g >> 8)) >> 8) & 0xFF;
  return (a << 24) | rb | (g << 8);
}

// Key-coloured pixels become 0, which is transparent and carries no colour. Images without alpha
// get alpha 255, so their colours pass through unscaled.
inline uint32_t PremultipliedKeyed(uint32_t p, uint32_t key, bool hasAlpha) {
  if ((p & 0x00FFFFFFu) == key) return 0;
  return hasAlpha ? Premultiply(p) : (p | 0xFF000000u);
}

// Picks where filtered rows come from. Opaque draws read src directly. Read-only images keep a
// premultiplied copy of their whole store, rebuilt only when missing or made for a different key.
// Their sub-rectangle is found at the same offset inside that copy. Any other source, such as a
// writable image or a PrepareSource copy, is premultiplied afresh into out->copy for this draw
// only.
void PrepareSampled(ImageRecord& image, const Surface& src, bool transparent, Sampled* out) {
  const uint32_t key = State().draw.transparentColor & 0x00FFFFFFu;
  out->width = src.width;
  out->height = src.height;
  out->premultiplied = transparent && (image.hasAlpha || !image.KeyFree(key));
  if (!out->premultiplied) {
    out->pixels = src.pixels;
    out->pitch = src.pitch;
    return;
  }
  PixelStore& store = *image.store;
  // The pointer range test is what allows the cached copy to be used. A src that points elsewhere,
  // such as a PrepareSource copy, falls through to the per-draw conversion.
  if (!store.writable && src.pixels >= store.pixels.data() &&
      src.pixels < store.pixels.data() + store.pixels.size()) {
    if (!store.premultipliedReady || store.premultipliedKey != key) {
      store.premultiplied.resize(store.pixels.size());
      for (size_t i = 0; i < store.pixels.size(); ++i) {
        store.premultiplied[i] = PremultipliedKeyed(store.pixels[i], key, image.hasAlpha);
      }
      store.premultipliedReady = true;
      store.premultipliedKey = key;
    }
    // The offset of src within store.pixels is reused in the cached copy. The copy has the same
    // length and layout, with store.width as its row pitch.
    out->pixels = store.premultiplied.data() + (src.pixels - store.pixels.data());
    out->pitch = store.width;
    return;
  }
  out->copy.resize(static_cast<size_t>(src.width) * src.height);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      out->copy[static_cast<size_t>(y) * src.width + x] =
          PremultipliedKeyed(src.pixels[static_cast<size_t>(y) * src.pitch + x], key, image.hasAlpha);
    }
  }
  out->pixels = out->copy.data();
  out->pitch = src.width;
}

// a + (b - a) x f / 256 on all four channels, f 0..256.
inline uint32_t Lerp2(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// One axis of a sampling position: the first of two neighbours (the second is the next pixel) and the
// weight of the second, 0..256. A source one pixel wide has weight 0 and no second neighbour.
struct Tap {
  // The first neighbour's index. The second neighbour is i0 + 1, and SampleAt skips it when the
  // source is one pixel wide or high.
  int i0;
  uint32_t f;
};

// ufp: the sampling position in 1/65536 pixel, already moved by half a pixel (pixel centres at integers).
// Positions outside the source clamp to its edge pixels.
inline Tap MakeTap(int64_t ufp, int size) {
  // Example: ufp 1.25 x 65536 = 81920 on size 4 gives i 1 and f (81920 >> 8) & 0xFF = 64, a
  // quarter of the way from pixel 1 to pixel 2. Positions at or before 0 take pixel 0 alone. i >=
  // size - 1 takes pixel size - 1 at full weight, so i0 + 1 never passes the edge.
  if (size < 2 || ufp <= 0) return {0, 0};
  const int64_t i = ufp >> 16;
  if (i >= size - 1) return {size - 2, 256};
  return {static_cast<int>(i), static_cast<uint32_t>((ufp >> 8) & 0xFF)};
}

// The filtered pixel between r0[x], r0[x + 1], r1[x], r1[x + 1]; fx, fy 0..256.
inline uint32_t Bilerp(const uint32_t* r0, const uint32_t* r1, int x, uint32_t fx, uint32_t fy) {
#if defined(__SSE2__)
  // Loads two adjacent pixels from each row and widens their bytes to 16-bit lanes. It blends the
  // rows by fy, then weights the left pixel by 256 - fx and the right by fx in one multiply. The
  // upper half is added onto the lower, and the result is shifted down and packed to bytes. This
  // is the same two-step blend as the scalar path, and it reads r0[x + 1] and r1[x + 1].
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + x)), zero);
  const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + x)), zero);
  const __m128i wy = _mm_set1_epi16(static_cast<int16_t>(fy));
  const __m128i v = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(top, _mm_sub_epi16(_mm_set1_epi16(256), wy)), _mm_mullo_epi16(bottom, wy)), 8);
  const __m128i wx = _mm_set1_epi16(static_cast<int16_t>(fx));
  const __m128i w = _mm_unpacklo_epi64(_mm_sub_epi16(_mm_set1_epi16(256), wx), wx);
  __m128i h = _mm_mullo_epi16(v, w);
  h = _mm_srli_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(h, h)));
#else
  return Lerp2(Lerp2(r0[x], r1[x], fy), Lerp2(r0[x + 1], r1[x + 1], fy), fx);
#endif
}

// One filtered pixel at taps (tx, ty) of a sampled source.
inline uint32_t SampleAt(const Sampled& s, const Tap& tx, const Tap& ty) {
  // For a one-row source, r1 aliases r0, so the vertical weight has no effect. For a one-column
  // source only column 0 is read, which matches the zero weight MakeTap gives it.
  const uint32_t* r0 = s.pixels + static_cast<size_t>(ty.i0) * s.pitch;
  const uint32_t* r1 = s.height > 1 ? r0 + s.pitch : r0;
  if (s.width < 2) return Lerp2(r0[0], r1[0], ty.f);
  return Bilerp(r0, r1, tx.i0, tx.f, ty.f);
}

// The kernel for rows of filtered pixels.
RowKernel SampledKernel(const Sampled& s, BlendSetup* b) {
  *b = BaseSetup();
  // Premultiplied rows need the kernel that treats colours as already scaled by their alpha.
  // Opaque rows use the ordinary kernel with the source marked opaque.
  if (s.premultiplied) return SelectPremultipliedKernel(*b);
  return SelectRowKernel(*b, true);
}

// Sampling position of destination pixel i of n over a source of `size` pixels, in 1/65536 pixel, for
// nearest (pixel index = position >> 16) and bilinear (centres at integers) sampling.
// (i < n < 2^33, size <= 16384: split so that no product overflows.)
inline int64_t NearestPos(int64_t i, int64_t n, int64_t size) {
  // Maps the centre of destination pixel i, at (i + 0.5) / n of the way across, to (2i + 1) x size
  // / 2n source pixels in 16.16 form. The quotient and the remainder are scaled separately so no
  // product overflows. Example: i 0, n 4, size 2 gives a 2 and b 8, so the result is 0 + 131072 /
  // 8 = 16384, a quarter of pixel 0.
  const int64_t a = (2 * i + 1) * size, b = 2 * n;
  return (a / b) * 65536 + ((a % b) * 65536) / b;
}
// Subtracting half a pixel (32768) moves pixel centres onto integers, as MakeTap expects. Source
// pixel 0's centre at 0.5 becomes 0.
inline int64_t BilinearPos(int64_t i, int64_t n, int64_t size) { return NearestPos(i, n, size) - 32768; }

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

Surface& BackBuffer() {
  // Built once, on first call. Every caller gets a reference to this one Surface over BackStorage.
  static Surface surface = [] {
    Surface s;
    s.pixels = BackStorage().data();
    s.width = kScreenWidth;
    s.height = kScreenHeight;
    s.pitch = kScreenWidth;
    s.hasAlpha = false;
    return s;
  }();
  return surface;
}

Surface CurrentTarget() { return ResolveTarget().surface; }

const DrawState& CurrentState() { return State().draw; }

// Blends a solid colour through an 8-bit coverage mask onto the current target with the current
// draw state. Mask rows are maskPitch bytes apart, and the clip offsets (row - y, span.x0 - x)
// skip mask parts that fall off the target. A null mask or a non-positive size draws nothing.
void BlendCoverage(int x, int y, const uint8_t* mask, int w, int h, int maskPitch, uint32_t color) {
  if (!mask || w <= 0 || h <= 0) return;
  const Surface dst = CurrentTarget();
  const Span span = ClipRect(x, y, static_cast<int64_t>(x) + w, static_cast<int64_t>(y) + h, dst);
  if (span.Empty()) return;
  const BlendSetup b = BaseSetup();
  const MaskKernel kernel = SelectMaskKernel(b);
  // The colour's alpha bits are dropped, because coverage comes from the mask.
  color &= 0x00FFFFFFu;
  for (int row = span.y0; row < span.y1; ++row) {
    const uint8_t* m = mask + static_cast<size_t>(row - y) * maskPitch + (span.x0 - x);
    kernel(dst.pixels + static_cast<size_t>(row) * dst.pitch + span.x0, m, color, span.x1 - span.x0, b);
  }
}

// Images are deleted first, then the state is reset so the target returns to kBackScreen, and then
// the back buffer is refilled. std::fill does not reallocate, so BackBuffer's pointer stays valid.
void ResetRenderer() {
  DeleteAllImageRecords();
  State() = RendererState();
  std::fill(BackStorage().begin(), BackStorage().end(), kOpaqueBlack);
}

}  // namespace render

using render::BlendSetup;
using render::FindImage;
using render::ImageRecord;
using render::Surface;

// Packs 0x00RRGGBB with each channel clamped and the alpha byte left zero. For example, (300, -5,
// 128) gives 0x00FF0080.
uint32_t MakeColor(int r, int g, int b) {
  return (static_cast<uint32_t>(render::Clamp255(r)) << 16) | (static_cast<uint32_t>(render::Clamp255(g)) << 8) |
         static_cast<uint32_t>(render::Clamp255(b));
}

int ClearScreen() {
  const render::Target target = render::ResolveTarget();
  const Surface& s = target.surface;
  // Targets with alpha are cleared to fully transparent 0, and all others to opaque black.
  const uint32_t fill = s.hasAlpha ? 0u : render::kOpaqueBlack;
  for (int y = 0; y < s.height; ++y) {
    uint32_t* row = s.pixels + static_cast<size_t>(y) * s.pitch;
    std::fill(row, row + s.width, fill);
  }
  return 0;
}

int SetDrawTarget(int target) {
  // An unknown or read-only image handle is refused with -1, and the previous target stays in
  // place.
  if (target != kBackScreen) {
    const ImageRecord* image = FindImage(target);
    if (!image || !image->store->writable) return -1;
  }
  render::State().target = target;
  return 0;
}

int SetBlendMode(int mode, int parameter) {
  // Only modes 0 to 4 are accepted, and an out-of-range mode leaves the state untouched. The
  // parameter is clamped to 0..255 rather than rejected.
  if (mode < 0 || mode > 4) return -1;
  render::DrawState& d = render::State().draw;
  d.blendMode = mode;
  d.blendParam = render::Clamp255(parameter);
  return 0;
}

int SetBrightness(int r, int g, int b) {
  render::DrawState& d = render::State().draw;
  d.brightR = render::Clamp255(r);
  d.brightG = render::Clamp255(g);
  d.brightB = render::Clamp255(b);
  return 0;
}

int SetTransparentColor(int r, int g, int b) {
  // Stored with alpha zero. Every reader masks it to its colour bits anyway.
  render::State().draw.transparentColor = MakeColor(r, g, b);
  return 0;
}

int SetFilterMode(int mode) {
  if (mode != 0 && mode != 1) return -1;
  render::State().draw.filterMode = mode;
  return 0;
}

int DrawImagePart(int x, int y, int srcX, int srcY, int width, int height, int image, bool transparent,
                  bool mirrored) {
  ImageRecord* record = FindImage(image);
  if (!record) return -1;
  // The part, cut to the image's own rectangle.
  const int64_t px0 = std::max<int64_t>(srcX, 0), py0 = std::max<int64_t>(srcY, 0);
  // Cuts the requested part to the image in int64, so srcX + width cannot overflow. A part lying
  // wholly outside the image draws nothing but still returns 0.
  const int64_t px1 = std::min<int64_t>(static_cast<int64_t>(srcX) + width, record->width);
  const int64_t py1 = std::min<int64_t>(static_cast<int64_t>(srcY) + height, record->height);
  if (px0 >= px1 || py0 >= py1) return 0;
  const render::Target target = render::ResolveTarget();
  render::Source source;
  render::PrepareSource(*record, target, &source);
  Surface part = source.surface;
  part.pixels += static_cast<size_t>(py0) * part.pitch + px0;
  part.width = static_cast<int>(px1 - px0);
  part.height = static_cast<int>(py1 - py0);
  // Where the cut part lands. Unmirrored, columns cut off the left shift it right by px0 - srcX.
  // Mirrored, the part is flipped, so columns cut off the right, srcX + width - px1, become the
  // left offset. Example: srcX -3, width 10, image width 5 give px0 0 and px1 5, so dx is x + 3
  // unmirrored and x + 2 mirrored.
  const int64_t dx = mirrored ? static_cast<int64_t>(x) + (static_cast<int64_t>(srcX) + width - px1)
                              : static_cast<int64_t>(x) + (px0 - srcX);
  const int64_t dy = static_cast<int64_t>(y) + (py0 - srcY);
  const BlendSetup b = render::ImageSetup(*record, transparent);
  // Images without alpha are passed as opaque, which lets SelectRowKernel choose a kernel that
  // ignores their alpha bytes.
  render::Blit(target.surface, part, dx, dy, mirrored, b, !record->hasAlpha);
  return 0;
}

int DrawImage(int x, int y, int image, bool transparent) {
  const ImageRecord* record = FindImage(image);
  if (!record) return -1;
  return DrawImagePart(x, y, 0, 0, record->width, record->height, image, transparent, false);
}

int DrawImageStretched(int x1, int y1, int x2, int y2, int image, bool transparent) {
  ImageRecord* record = FindImage(image);
  if (!record) return -1;
  // The rectangle is half-open, so equal corners on either axis cover no pixels.
  if (x1 == x2 || y1 == y2) return 0;
  // Reversed corners flip the image on that axis while the rectangle stays [left, right) x [top,
  // bottom).
  const bool flipX = x2 < x1, flipY = y2 < y1;
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int64_t w = right - left, h = bottom - top;
  // An unflipped rectangle of the image's own size takes the plain copy path, with no sampling.
  if (!flipX && !flipY && w == record->width && h == record->height) return DrawImage(x1, y1, image, transparent);
  const render::Target target = render::ResolveTarget();
  const Surface& dst = target.surface;
  const render::Span span = render::ClipRect(left, top, right, bottom, dst);
  if (span.Empty()) return 0;
  render::Source source;
  render::PrepareSource(*record, target, &source);
  const Surface& src = source.surface;
  const int count = span.x1 - span.x0;
  uint32_t* scratch = render::ScratchRow(count);
  // Maps destination column X to an index 0..w - 1 across the stretched rectangle, counted from
  // the right when flipped. Rows work the same way with h.
  auto column = [&](int X) { return flipX ? w - 1 - (X - left) : X - left; };
  auto row = [&](int Y) { return flipY ? h - 1 - (Y - top) : Y - top; };

  if (render::State().draw.filterMode == 0) {
    int* columns = render::ScratchTable<int>(count);
    for (int i = 0; i < count; ++i) {
      // Nearest source columns are computed once per draw and reused for every row.
      columns[i] = static_cast<int>(std::min<int64_t>(render::NearestPos(column(span.x0 + i), w, src.width) >> 16,
                                                      src.width - 1));
    }
    const BlendSetup b = render::ImageSetup(*record, transparent);
    const render::RowKernel kernel = render::SelectRowKernel(b, !record->hasAlpha);
    for (int Y = span.y0; Y < span.y1; ++Y) {
      const int64_t v = std::min<int64_t>(render::NearestPos(row(Y), h, src.height) >> 16, src.height - 1);
      const uint32_t* srow = src.pixels + static_cast<size_t>(v) * src.pitch;
      for (int i = 0; i < count; ++i) scratch[i] = srow[columns[i]];
      kernel(dst.pixels + static_cast<size_t>(Y) * dst.pitch + span.x0, scratch, count, b);
    }
    return 0;
  }

  render::Sampled sampled;
  render::PrepareSampled(*record, src, transparent, &sampled);
  render::Tap* taps = render::ScratchTable<render::Tap>(count);
  for (int i = 0; i < count; ++i) {
    taps[i] = render::MakeTap(render::BilinearPos(column(span.x0 + i), w, src.width), src.width);
  }
  BlendSetup b;
  const render::RowKernel kernel = render::SampledKernel(sampled, &b);
  // Opaque rows get alpha 255 after filtering, so the kernel sees fully opaque pixels.
  // Premultiplied rows keep their filtered alpha.
  const uint32_t force = sampled.premultiplied ? 0u : 0xFF000000u;
  for (int Y = span.y0; Y < span.y1; ++Y) {
    const render::Tap ty = render::MakeTap(render::BilinearPos(row(Y), h, src.height), src.height);
    const uint32_t* r0 = sampled.pixels + static_cast<size_t>(ty.i0) * sampled.pitch;
    // A one-row source blends a row with itself, so ty.f has no effect.
    const uint32_t* r1 = src.height > 1 ? r0 + sampled.pitch : r0;
    if (src.width >= 2) {
      for (int i = 0; i < count; ++i) scratch[i] = render::Bilerp(r0, r1, taps[i].i0, taps[i].f, ty.f) | force;
    } else {
      // A one-column source gives the same pixel across the whole row, so it is computed once and
      // filled.
      const uint32_t p = render::Lerp2(r0[0], r1[0], ty.f) | force;
      std::fill(scratch, scratch + count, p);
    }
    kernel(dst.pixels + static_cast<size_t>(Y) * dst.pitch + span.x0, scratch, count, b);
  }
  return 0;
}

int DrawImageRotated(double cx, double cy, double scale, double angle, int image, bool transparent,
                     bool mirrored) {
  ImageRecord* record = FindImage(image);
  if (!record) return -1;
  // Non-finite inputs are an error, unlike a tiny or non-positive scale, which only draws nothing.
  if (!render::Finite(cx) || !render::Finite(cy) || !render::Finite(scale) || !render::Finite(angle)) return -1;
  // Nothing shows of an image shrunk below a thousandth of a pixel.
  if (scale <= 0 || scale * std::max(record->width, record->height) < 1e-3) return 0;
  const render::Target target = render::ResolveTarget();
  const Surface& dst = target.surface;
  const double c = std::cos(angle), s = std::sin(angle);
  const double w = record->width, h = record->height;
  // The turned rectangle's bounds on the target.
  const double ex = (std::fabs(c) * w + std::fabs(s) * h) * scale / 2;
  const double ey = (std::fabs(s) * w + std::fabs(c) * h) * scale / 2;
  // A centre further than 1e9 from the origin draws nothing, which keeps the doubles converted to
  // int below well within int64.
  const double limit = 1e9;
  // floor and ceil widen the bounds to whole pixels so that partly covered pixels are visited.
  const double bx0 = std::max(0.0, std::floor(cx - ex)), bx1 = std::min<double>(dst.width, std::ceil(cx + ex));
  const double by0 = std::max(0.0, std::floor(cy - ey)), by1 = std::min<double>(dst.height, std::ceil(cy + ey));
  if (!(bx0 < bx1) || !(by0 < by1) || std::fabs(cx) > limit || std::fabs(cy) > limit) return 0;
  const int x0 = static_cast<int>(bx0), x1 = static_cast<int>(bx1);
  const int y0 = static_cast<int>(by0), y1 = static_cast<int>(by1);

  render::Source source;
  render::PrepareSource(*record, target, &source);
  const Surface& src = source.surface;
  // Target pixel centre (X + 0.5, Y + 0.5) maps back to source position (u, v):
  //   u = w/2 + (c dx + s dy) / scale, v = h/2 + (-s dx + c dy) / scale, dx = X + 0.5 - cx, dy = Y + 0.5 - cy;
  // mirrored images take w - u.
  const double fixed = 65536.0;
  // One step right along a target row adds 1 to dx, so u changes by c / scale (negated when
  // mirrored) and v by -s / scale. Both steps are rounded once to 16.16 and then added per pixel.
  const double dudx = (mirrored ? -c : c) / scale, dvdx = -s / scale;
  const int64_t stepU = std::llround(dudx * fixed), stepV = std::llround(dvdx * fixed);
  // Source bounds in 16.16 form. A position is inside when 0 <= position < size << 16.
  const int64_t limitU = static_cast<int64_t>(record->width) << 16;
  const int64_t limitV = static_cast<int64_t>(record->height) << 16;
  const bool bilinear = render::State().draw.filterMode == 1;
  render::Sampled sampled;
  BlendSetup b;
  render::RowKernel kernel;
  if (bilinear) {
    render::PrepareSampled(*record, src, transparent, &sampled);
    kernel = render::SampledKernel(sampled, &b);
  } else {
    b = render::ImageSetup(*record, transparent);
    kernel = render::SelectRowKernel(b, !record->hasAlpha);
  }
  const uint32_t force = sampled.premultiplied ? 0u : 0xFF000000u;
  uint32_t* scratch = render::ScratchRow(static_cast<size_t>(x1 - x0));

  for (int Y = y0; Y < y1; ++Y) {
    // Each row's start is mapped in double at the centre of column x0, then converted to 16.16
    // form.
    const double dx = x0 + 0.5 - cx, dy = Y + 0.5 - cy;
    double u = (c * dx + s * dy) / scale;
    u = mirrored ? w / 2 - u : w / 2 + u;
    const double v = h / 2 + (-s * dx + c * dy) / scale;
    // Rows whose start maps absurdly far away are skipped so that llround stays in range.
    if (std::fabs(u) > 1e12 || std::fabs(v) > 1e12) continue;
    const int64_t u0 = std::llround(u * fixed), v0 = std::llround(v * fixed);
    auto inside = [&](int k) {
      const int64_t uu = u0 + stepU * k, vv = v0 + stepV * k;
      return uu >= 0 && uu < limitU && vv >= 0 && vv < limitV;
    };
    // The inside pixels of a row form one run; find its ends from the exact bounds, then settle them on the
    // fixed-point positions the sampling uses.
    const int n = x1 - x0;
    double lo = 0, hi = n - 1;
    // For one axis, solves 0 <= start + step x k < size for real k and narrows [lo, hi] with floor
    // and ceil, so the exact run still lies inside it. A zero step keeps the whole row or empties
    // it.
    auto bound = [&](int64_t start, int64_t step, int64_t size) {
      if (step == 0) {
        if (start < 0 || start >= size) hi = -1;
        return;
      }
      double a = static_cast<double>(-start) / step, z = static_cast<double>(size - start) / step;
      if (a > z) std::swap(a, z);
      lo = std::max(lo, std::floor(a));
      hi = std::min(hi, std::ceil(z));
    };
    bound(u0, stepU, limitU);
    bound(v0, stepV, limitV);
    if (lo > hi) continue;
    // The loops first walk inward from both ends until the fixed-point test passes, then outward
    // while neighbours still pass. Rounding in the double bounds can therefore neither drop a
    // pixel nor add one outside the source.
    int k0 = static_cast<int>(lo), k1 = static_cast<int>(hi);
    while (k0 <= k1 && !inside(k0)) ++k0;
    while (k1 >= k0 && !inside(k1)) --k1;
    if (k0 > k1) continue;
    while (k0 > 0 && inside(k0 - 1)) --k0;
    while (k1 < n - 1 && inside(k1 + 1)) ++k1;
    int64_t uu = u0 + stepU * k0, vv = v0 + stepV * k0;
    const int count = k1 - k0 + 1;
    if (bilinear) {
      // The return value is taken as the number of leading pixels SampleLine filled. The scalar
      // loop below carries on from there with positions advanced by that count.
      const int wide = render::avx2::SampleLine(scratch, sampled.pixels, sampled.pitch, src.width, src.height,
                                                uu - 32768, vv - 32768, stepU, stepV, count, force);
      uu += stepU * wide;
      vv += stepV * wide;
      for (int i = wide; i < count; ++i, uu += stepU, vv += stepV) {
        // The half-pixel shift puts pixel centres on integers, matching BilinearPos in the
        // stretched draw.
        scratch[i] = render::SampleAt(sampled, render::MakeTap(uu - 32768, src.width),
                                      render::MakeTap(vv - 32768, src.height)) |
                     force;
      }
    } else {
      for (int i = 0; i < count; ++i, uu += stepU, vv += stepV) {
        // The inside test guarantees both indices fall within the source.
        scratch[i] = src.pixels[static_cast<size_t>(vv >> 16) * src.pitch + static_cast<size_t>(uu >> 16)];
      }
    }
    // Only the run k0..k1 is blended. Target pixels outside it in the bounding box stay untouched.
    kernel(dst.pixels + static_cast<size_t>(Y) * dst.pitch + x0 + k0, scratch, count, b);
  }
  return 0;
}

int DrawImageWithRule(int x, int y, int image, bool transparent, int ruleImage, int border, int range) {
  ImageRecord* record = FindImage(image);
  ImageRecord* rule = FindImage(ruleImage);
  if (!record || !rule) return -1;
  const render::Target target = render::ResolveTarget();
  const Surface& dst = target.surface;
  const render::Span span =
      render::ClipRect(x, y, static_cast<int64_t>(x) + record->width, static_cast<int64_t>(y) + record->height, dst);
  if (span.Empty()) return 0;
  render::Source source;
  render::PrepareSource(*record, target, &source);
  const Surface& src = source.surface;
  const Surface ruleSurface = rule->AsSurface();
  // Coverage of the drawn image by grey level. The band's lower edge runs from -range at border 0 to 255
  // at border 255, so the image is whole at border 0 and gone at 255: none up to the edge, rising over
  // `range` levels above it.
  if (range < 1) range = 1;
  // Border 0 gives edge -range, and border 255 gives edge 255. Example: range 64 and border 128
  // give 128 x 319 / 255 = 160, minus 64 = 96. Grey levels up to 96 get 0, and from 160 up get
  // 255.
  const int64_t edge = static_cast<int64_t>(border) * (255 + range) / 255 - range;
  uint8_t ramp[256];
  for (int g = 0; g < 256; ++g) {
    const int64_t above = static_cast<int64_t>(g) - edge;
    ramp[g] = static_cast<uint8_t>(above <= 0 ? 0 : std::min<int64_t>(255, above * 255 / range));
  }
  // The rule is stretched over the whole target.
  const int count = span.x1 - span.x0;
  // Target column X samples rule column X x ruleWidth / targetWidth, stretching the rule across
  // the whole target rather than across the image. Rows are mapped the same way.
  int* ruleColumns = render::ScratchTable<int>(count);
  for (int i = 0; i < count; ++i) {
    ruleColumns[i] = static_cast<int>(static_cast<int64_t>(span.x0 + i) * ruleSurface.width / dst.width);
  }
  const uint32_t key = render::State().draw.transparentColor & 0x00FFFFFFu;
  const bool checkKey = transparent && !record->KeyFree(key);
  const bool useAlpha = transparent && record->hasAlpha;
  BlendSetup b = render::BaseSetup();
  // Alpha blending is forced on with a non-opaque source, so the kernel blends by each scratch
  // pixel's alpha byte, which here holds the computed coverage.
  b.useAlpha = true;
  const render::RowKernel kernel = render::SelectRowKernel(b, false);
  uint32_t* scratch = render::ScratchRow(count);
  // A rule without alpha and an image drawn whole (the usual transition): the coverage is the ramp's
  // value alone (x 255 / 255), found once per grey level as an alpha byte.
  const bool rampOnly = !rule->hasAlpha && !checkKey && !useAlpha;
  uint32_t coverage[256];
  // Each table entry is the ramp value already shifted into the alpha byte, ready to OR onto a
  // colour.
  for (int g = 0; g < 256; ++g) coverage[g] = static_cast<uint32_t>(ramp[g]) << 24;
  for (int Y = span.y0; Y < span.y1; ++Y) {
    const uint32_t* srow = src.pixels + static_cast<size_t>(Y - y) * src.pitch + (span.x0 - x);
    const uint32_t* rrow =
        ruleSurface.pixels + static_cast<size_t>(static_cast<int64_t>(Y) * ruleSurface.height / dst.height) *
                                 ruleSurface.pitch;
    if (rampOnly) {
      for (int i = 0; i < count; ++i) scratch[i] = (srow[i] & 0x00FFFFFFu) | coverage[rrow[ruleColumns[i]] & 0xFF];
    } else {
      for (int i = 0; i < count; ++i) {
        const uint32_t p = srow[i];
        const uint32_t r = rrow[ruleColumns[i]];
        // The ramp value for the rule's grey (its low byte) is combined with the rule pixel's
        // alpha byte through Div255.
        int alpha = render::Div255(ramp[r & 0xFF] * static_cast<int>(r >> 24));
        // With a key in play, key-coloured image pixels get no coverage, whatever the rule says.
        if (checkKey && (p & 0x00FFFFFFu) == key) alpha = 0;
        // The image's own alpha then scales the coverage once more.
        if (useAlpha) alpha = render::Div255(alpha * static_cast<int>(p >> 24));
        scratch[i] = (p & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
      }
    }
    kernel(dst.pixels + static_cast<size_t>(Y) * dst.pitch + span.x0, scratch, count, b);
  }
  return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t color, bool filled) {
  const Surface dst = render::CurrentTarget();
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  // The rectangle is half-open, so equal corners on either axis draw nothing, filled or not.
  if (left == right || top == bottom) return 0;
  const BlendSetup b = render::BaseSetup();
  // Each band is clipped separately, so an outline partly off the target still draws its visible
  // sides.
  auto fill = [&](int64_t l, int64_t t, int64_t r, int64_t btm) {
    const render::Span span = render::ClipRect(l, t, r, btm, dst);
    if (span.Empty()) return;
    for (int Y = span.y0; Y < span.y1; ++Y) {
      render::BlendSolidRow(dst.pixels + static_cast<size_t>(Y) * dst.pitch + span.x0, color, span.x1 - span.x0, b);
    }
  };
  if (filled) {
    fill(left, top, right, bottom);
    return 0;
  }
  // The outline, each pixel once.
  fill(left, top, right, top + 1);
  // The bottom row is drawn only when it is a different row from the top. The side columns are
  // drawn only between those two rows, and the right column only when it differs from the left.
  // Example: a 2 x 2 outline draws just its two rows.
  if (bottom - top > 1) fill(left, bottom - 1, right, bottom);
  if (bottom - top > 2) {
    fill(left, top + 1, left + 1, bottom - 1);
    if (right - left > 1) fill(right - 1, top + 1, right, bottom - 1);
  }
  return 0;
}

int CaptureScreenToImage(int x1, int y1, int x2, int y2, int image, int useAlpha) {
  ImageRecord* record = FindImage(image);
  // The capture writes into the image, so read-only images are refused. The source is always the
  // back buffer, whatever the current draw target is.
  if (!record || !record->store->writable) return -1;
  const Surface& back = render::BackBuffer();
  const Surface dst = record->AsSurface();
  // Image pixel (i, j) takes screen pixel (x1 + i, y1 + j), where both exist.
  const int64_t left = std::max<int64_t>({x1, 0}), top = std::max<int64_t>({y1, 0});
  // right is exclusive and bounded three ways: by x2, by the screen width, and by the image width
  // measured from x1. bottom is bounded the same way.
  const int64_t right = std::min<int64_t>({x2, back.width, static_cast<int64_t>(x1) + dst.width});
  const int64_t bottom = std::min<int64_t>({y2, back.height, static_cast<int64_t>(y1) + dst.height});
  if (left >= right || top >= bottom) return 0;
  // Screen alpha is copied only when the image has alpha and useAlpha is nonzero. Otherwise every
  // copied pixel gets alpha 255.
  const bool forceOpaque = !record->hasAlpha || !useAlpha;
  for (int64_t Y = top; Y < bottom; ++Y) {
    const uint32_t* from = back.pixels + static_cast<size_t>(Y) * back.pitch + left;
    // Clipping on the left or top moves the write position inside the image by left - x1 and Y -
    // y1.
    uint32_t* to = dst.pixels + static_cast<size_t>(Y - y1) * dst.pitch + (left - x1);
    const size_t n = static_cast<size_t>(right - left);
    if (forceOpaque) {
      for (size_t i = 0; i < n; ++i) to[i] = from[i] | 0xFF000000u;
    } else {
      std::memcpy(to, from, n * 4);
    }
  }
  return 0;
}

namespace {

void PngWriteToVector(png_structp png, png_bytep data, size_t length) {
  // The io pointer is the byte vector handed to png_set_write_fn, so encoded output appends to it.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void PngWriteFlush(png_structp) {}
// libpng errors longjmp back to the setjmp in EncodeScreenPng, where the structs are destroyed and
// false is returned. Warnings are ignored.
void PngWriteFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWriteWarn(png_structp, png_const_charp) {}

// The output and row buffers live in this caller-owned struct rather than as locals of
// EncodeScreenPng, so an error longjmp skips none of their destructors.
struct PngWriteJob {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> row;
};

// Encodes w x h pixels of the back buffer from (x, y) as an 8-bit RGB PNG.
bool EncodeScreenPng(int x, int y, int w, int h, int compression, PngWriteJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteFail, PngWriteWarn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // setjmp returns nonzero when an error handler jumps back here. By then job->bytes may hold
  // partial output, which the caller discards.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &job->bytes, PngWriteToVector, PngWriteFlush);
  // Out-of-range compression levels are clamped to libpng's 0..9 rather than rejected.
  png_set_compression_level(png, std::clamp(compression, 0, 9));
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const Surface& back = render::BackBuffer();
  job->row.resize(static_cast<size_t>(w) * 3);
  for (int j = 0; j < h; ++j) {
    // The rectangle must lie inside the back buffer, because rows are read without bounds checks.
    // SaveScreenshotPng clips it first.
    const uint32_t* from = back.pixels + static_cast<size_t>(y + j) * back.pitch + x;
    for (int i = 0; i < w; ++i) {
      // Red, green and blue are taken from 0x00RRGGBB, and the alpha byte is dropped.
      job->row[i * 3 + 0] = static_cast<uint8_t>(from[i] >> 16);
      job->row[i * 3 + 1] = static_cast<uint8_t>(from[i] >> 8);
      job->row[i * 3 + 2] = static_cast<uint8_t>(from[i]);
    }
    png_write_row(png, job->row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int SaveScreenshotPng(int x1, int y1, int x2, int y2, const std::string& sjisPath, int compression) {
  const Surface& back = render::BackBuffer();
  // The requested rectangle is clipped to the screen with the same half-open rules as draws. A
  // rectangle wholly off screen is an error here rather than a no-op.
  const render::Span span = render::ClipRect(x1, y1, x2, y2, back);
  if (span.Empty()) return -1;
  PngWriteJob job;
  if (!EncodeScreenPng(span.x0, span.y0, span.x1 - span.x0, span.y1 - span.y0, compression, &job)) return -1;
  // The file is written only after encoding has fully succeeded. Its contents are replaced whole
  // through ReplaceFileContents, with the path passed unchanged.
  return ReplaceFileContents(sjisPath, job.bytes.data(), job.bytes.size()) ? 0 : -1;
}

namespace platform_testing {

uint32_t ReadBackBufferPixel(int x, int y) {
  const Surface& back = render::BackBuffer();
  // Coordinates off the back buffer read as 0 instead of failing.
  if (x < 0 || y < 0 || x >= back.width || y >= back.height) return 0;
  return back.pixels[static_cast<size_t>(y) * back.pitch + x];
}

// Returning the referenced vector by value gives the caller a snapshot copy, so later draws do not
// change it.
std::vector<uint32_t> ReadBackBuffer() { return render::BackStorage(); }

}  // namespace platform_testing

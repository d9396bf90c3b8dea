// Row kernels: a plain reference per pixel, and SSE2 versions that work on four pixels at a time with
// the same integer arithmetic, so every path gives the same bytes. Processors with AVX2 get the eight-pixel
// versions of kernels_avx2.cpp.
#include "platform/render/kernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
// Defined only when the compiler targets SSE2; otherwise the reference and scalar kernels are
// selected below.
#define TARV_RENDER_SSE2 1
#endif

namespace render {

// Reference arithmetic for one pixel, which the vector kernels match and fall back to for their
// leftover pixels.
uint32_t BlendPixel(uint32_t d, uint32_t s, const BlendSetup& b) {
  // A key pixel, compared on RGB only, leaves the target untouched.
  if (b.useKey && (s & 0x00FFFFFFu) == b.key) return d;
  const int sa = b.useAlpha ? static_cast<int>(s >> 24) : 255;
  // Mode 0 uses the source alpha alone; every other mode scales it by param.
  const int a = b.mode == 0 ? sa : Div255(sa * b.param);
  // Zero coverage returns the target bit for bit, with no rounding.
  if (a == 0) return d;
  int sc[3] = {static_cast<int>((s >> 16) & 0xFF), static_cast<int>((s >> 8) & 0xFF), static_cast<int>(s & 0xFF)};
  // Brightness scales only the colour channels of the source, not its alpha.
  if (b.useBright) {
    for (int i = 0; i < 3; ++i) sc[i] = Div255(sc[i] * b.bright[i]);
  }
  const int dc[3] = {static_cast<int>((d >> 16) & 0xFF), static_cast<int>((d >> 8) & 0xFF),
                     static_cast<int>(d & 0xFF)};
  const int da = static_cast<int>(d >> 24);
  int rc[3];
  // Modes 3 and above keep the target's alpha; only modes 0 to 2 change it.
  int ra = da;
  switch (b.mode) {
    case 0:
    case 1:
      for (int i = 0; i < 3; ++i) rc[i] = Div255(sc[i] * a + dc[i] * (255 - a));
      ra = Div255(255 * a + da * (255 - a));
      break;
    case 2:
      // Additive mode: the scaled source is added and clamped at 255, and the alpha grows by a,
      // also clamped.
      for (int i = 0; i < 3; ++i) rc[i] = std::min(255, dc[i] + Div255(sc[i] * a));
      ra = std::min(255, da + a);
      break;
    case 3:
      // Subtractive mode: the scaled source is taken away and clamped at 0.
      for (int i = 0; i < 3; ++i) rc[i] = std::max(0, dc[i] - Div255(sc[i] * a));
      break;
    default: {
      for (int i = 0; i < 3; ++i) {
        // Any other mode multiplies target by source, then moves the target toward that product by
        // a.
        const int m = Div255(dc[i] * sc[i]);
        rc[i] = Div255(m * a + dc[i] * (255 - a));
      }
      break;
    }
  }
  return (static_cast<uint32_t>(ra) << 24) | (static_cast<uint32_t>(rc[0]) << 16) |
         (static_cast<uint32_t>(rc[1]) << 8) | static_cast<uint32_t>(rc[2]);
}

void BlendRowReference(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  for (int i = 0; i < count; ++i) dst[i] = BlendPixel(dst[i], src[i], b);
}

void BlendMaskRowReference(uint32_t* dst, const uint8_t* mask, uint32_t color, int count, const BlendSetup& b) {
  // The mask byte becomes the source alpha; the key is turned off so a colour equal to the key is
  // still drawn.
  BlendSetup setup = b;
  setup.useAlpha = true;
  setup.useKey = false;
  const uint32_t rgb = color & 0x00FFFFFFu;
  for (int i = 0; i < count; ++i) dst[i] = BlendPixel(dst[i], rgb | (static_cast<uint32_t>(mask[i]) << 24), setup);
}

namespace {

struct Reciprocals {
  uint32_t value[256];
  Reciprocals() {
    value[0] = 0;
    // value[a] is 255 x 65536 / a rounded, so c x value[a] >> 16 is about c x 255 / a: for a =
    // 128, value is 130560, and c = 64 gives (8355840 + 32768) >> 16 = 128.
    for (uint32_t a = 1; a < 256; ++a) value[a] = (255u * 65536u + a / 2) / a;
  }
};

}  // namespace

uint32_t Unpremultiply(uint32_t p) {
  static const Reciprocals reciprocals;
  const uint32_t a = p >> 24;
  // Alpha 255 needs no change and alpha 0 has no colour to recover, so both are returned as they
  // are.
  if (a == 255 || a == 0) return p;
  const uint32_t k = reciprocals.value[a];
  // The clamp catches channels larger than their alpha, which would otherwise scale past 255.
  const uint32_t r = std::min<uint32_t>(255, (((p >> 16) & 0xFF) * k + 0x8000) >> 16);
  const uint32_t g = std::min<uint32_t>(255, (((p >> 8) & 0xFF) * k + 0x8000) >> 16);
  const uint32_t bl = std::min<uint32_t>(255, ((p & 0xFF) * k + 0x8000) >> 16);
  return (a << 24) | (r << 16) | (g << 8) | bl;
}

namespace {

// Selected when a non-zero mode has param 0, which draws nothing.
void NothingRow(uint32_t*, const uint32_t*, int, const BlendSetup&) {}

// Opaque source, plain copy.
void CopyRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup&) {
  // memmove allows source and target rows to overlap.
  std::memmove(dst, src, static_cast<size_t>(count) * 4);
}

// Copy drawn opaque: the source's alpha byte is replaced by 255.
void CopyOpaqueRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup&) {
  int i = 0;
#if TARV_RENDER_SSE2
  const __m128i ff = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, ff));
  }
#endif
  for (; i < count; ++i) dst[i] = src[i] | 0xFF000000u;
}

// Premultiplied source over the target: s + d x (255 - a) / 255 on every channel.
inline uint32_t PremultipliedOverPixel(uint32_t d, uint32_t s) {
  const int a = static_cast<int>(s >> 24);
  if (a == 0) return d;
  if (a == 255) return s;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int v = static_cast<int>((s >> shift) & 0xFF) + Div255(static_cast<int>((d >> shift) & 0xFF) * (255 - a));
    // The clamp keeps a channel that exceeds its alpha from carrying into the next byte.
    out |= static_cast<uint32_t>(std::min(v, 255)) << shift;
  }
  return out;
}

[[maybe_unused]] void PremultipliedOverReference(uint32_t* dst, const uint32_t* src, int count, const BlendSetup&) {
  for (int i = 0; i < count; ++i) dst[i] = PremultipliedOverPixel(dst[i], src[i]);
}

#if TARV_RENDER_SSE2

// x / 255 rounded, for 16-bit x up to 65025: (x + 128) x 257 >> 16.
inline __m128i Div255x16(__m128i x) {
  // Example: x = 255 x 128 = 32640 gives (32768 x 257) >> 16 = 128.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Spreads the per-pixel alpha (0..255 in each 32-bit lane) over the four 16-bit channels of each pixel:
// lo gets pixels 0 and 1, hi pixels 2 and 3.
inline void SpreadAlpha(__m128i a32, __m128i* lo, __m128i* hi) {
  // Each lane holds alpha in its low half; ORing a shifted copy puts it in both halves, and
  // duplicating lanes gives each pixel four 16-bit copies.
  const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
  *lo = _mm_unpacklo_epi32(a16, a16);
  *hi = _mm_unpackhi_epi32(a16, a16);
}

// d + (s - d) x a / 255 on 16-bit channels: (s - d) x a + 255 d wraps in 16 bits but its true value lies
// in 0..65025, so the wrapped sum is exact.
inline __m128i Lerp16(__m128i s, __m128i d, __m128i a) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, d), a), _mm_sub_epi16(_mm_slli_epi16(d, 8), d));
  return Div255x16(t);
}

// movemask is 0xFFFF only when all sixteen bytes compared equal, that is, all four lanes.
inline bool AllZero(__m128i a32) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a32, _mm_setzero_si128())) == 0xFFFF; }
inline bool AllFull(__m128i a32) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a32, _mm_set1_epi32(255))) == 0xFFFF; }

// Opaque source with the key colour: key pixels are skipped, the others copied.
void KeyRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  int i = 0;
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i key = _mm_set1_epi32(static_cast<int>(b.key));
  const __m128i ff = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Lanes whose RGB equals the key become all ones and mark the pixels to skip.
    const __m128i skip = _mm_cmpeq_epi32(_mm_and_si128(s, rgb), key);
    const int bits = _mm_movemask_epi8(skip);
    // Four key pixels leave the target as it is, and no key pixels store the source with alpha
    // 255; only mixed groups load the target and select per lane.
    if (bits == 0xFFFF) continue;
    if (bits == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, ff));
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i r = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, _mm_or_si128(s, ff)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
  }
  for (; i < count; ++i) {
    const uint32_t s = src[i];
    if ((s & 0x00FFFFFFu) != b.key) dst[i] = s | 0xFF000000u;
  }
}

// Four pixels of the alpha blend: the source with its alpha byte set to 255 moves toward the target by a.
inline __m128i LerpPixels(__m128i so, __m128i d, __m128i a32) {
  const __m128i zero = _mm_setzero_si128();
  __m128i alo, ahi;
  SpreadAlpha(a32, &alo, &ahi);
  const __m128i rlo = Lerp16(_mm_unpacklo_epi8(so, zero), _mm_unpacklo_epi8(d, zero), alo);
  // The source alpha byte is 255, so the alpha channel moves toward 255 by a, as BlendPixel's
  // result alpha does.
  const __m128i rhi = Lerp16(_mm_unpackhi_epi8(so, zero), _mm_unpackhi_epi8(d, zero), ahi);
  return _mm_packus_epi16(rlo, rhi);
}

// Source with per-pixel alpha, modes 0/1 at full parameter, no brightness (the usual sprite draw).
template <bool Key>
void OverRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  int i = 0;
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i key = _mm_set1_epi32(static_cast<int>(b.key));
  const __m128i ff = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i a = _mm_srli_epi32(s, 24);
    // Key pixels get alpha 0, so the skip tests below treat them like transparent pixels.
    if (Key) a = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(s, rgb), key), a);
    if (AllZero(a)) continue;
    const __m128i so = _mm_or_si128(s, ff);
    if (AllFull(a)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), so);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), LerpPixels(so, d, a));
  }
  // The leftover zero to three pixels go through BlendPixel.
  for (; i < count; ++i) dst[i] = BlendPixel(dst[i], src[i], b);
}

// Every mode, with or without key, per-pixel alpha, brightness and parameter.
template <int Mode, bool Key, bool Alpha, bool Bright>
void GeneralRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i key = _mm_set1_epi32(static_cast<int>(b.key));
  const __m128i ff = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i param = _mm_set1_epi32(b.param);
  // Brightness per 16-bit channel in memory order b, g, r, a (the alpha channel is kept at 255).
  const __m128i bright = _mm_setr_epi16(static_cast<int16_t>(b.bright[2]), static_cast<int16_t>(b.bright[1]),
                                        static_cast<int16_t>(b.bright[0]), 255,
                                        static_cast<int16_t>(b.bright[2]), static_cast<int16_t>(b.bright[1]),
                                        static_cast<int16_t>(b.bright[0]), 255);
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Template flags are fixed at compile time; without per-pixel alpha every pixel starts at 255.
    __m128i a = Alpha ? _mm_srli_epi32(s, 24) : _mm_set1_epi32(255);
    // Mode 0 ignores param, as BlendPixel does; with a and param in 0..255 the product fits the
    // low 16-bit half of each lane and the high half stays zero.
    if (Mode != 0) a = Div255x16(_mm_mullo_epi16(a, param));
    if (Key) a = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(s, rgb), key), a);
    if (AllZero(a)) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i so = _mm_or_si128(s, ff);
    __m128i slo = _mm_unpacklo_epi8(so, zero);
    __m128i shi = _mm_unpackhi_epi8(so, zero);
    if (Bright) {
      slo = Div255x16(_mm_mullo_epi16(slo, bright));
      shi = Div255x16(_mm_mullo_epi16(shi, bright));
    }
    const __m128i dlo = _mm_unpacklo_epi8(d, zero);
    const __m128i dhi = _mm_unpackhi_epi8(d, zero);
    __m128i alo, ahi;
    SpreadAlpha(a, &alo, &ahi);
    __m128i rlo, rhi;
    if (Mode == 0 || Mode == 1) {
      rlo = Lerp16(slo, dlo, alo);
      rhi = Lerp16(shi, dhi, ahi);
    } else if (Mode == 2) {
      // packus later saturates sums above 255, matching the scalar clamp, including the alpha
      // channel's min(255, da + a).
      rlo = _mm_add_epi16(dlo, Div255x16(_mm_mullo_epi16(slo, alo)));
      rhi = _mm_add_epi16(dhi, Div255x16(_mm_mullo_epi16(shi, ahi)));
    } else if (Mode == 3) {
      // The unsigned saturating subtract clamps at 0 as the scalar version does.
      rlo = _mm_subs_epu16(dlo, Div255x16(_mm_mullo_epi16(slo, alo)));
      rhi = _mm_subs_epu16(dhi, Div255x16(_mm_mullo_epi16(shi, ahi)));
    } else {
      rlo = Lerp16(Div255x16(_mm_mullo_epi16(dlo, slo)), dlo, alo);
      rhi = Lerp16(Div255x16(_mm_mullo_epi16(dhi, shi)), dhi, ahi);
    }
    __m128i r = _mm_packus_epi16(rlo, rhi);
    // Modes 3 and 4 must keep the target's alpha, as BlendPixel does, so the computed alpha byte
    // is replaced by the target's.
    if (Mode == 3 || Mode == 4) r = _mm_or_si128(_mm_and_si128(r, rgb), _mm_andnot_si128(rgb, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
  }
  for (; i < count; ++i) dst[i] = BlendPixel(dst[i], src[i], b);
}

template <int Mode>
RowKernel SelectGeneral(const BlendSetup& b) {
  // Flag bits are key 4, alpha 2 and brightness 1; a keyed draw with alpha and no brightness gives
  // 6.
  const int k = (b.useKey ? 4 : 0) | (b.useAlpha ? 2 : 0) | (b.useBright ? 1 : 0);
  switch (k) {
    case 0: return GeneralRow<Mode, false, false, false>;
    case 1: return GeneralRow<Mode, false, false, true>;
    case 2: return GeneralRow<Mode, false, true, false>;
    case 3: return GeneralRow<Mode, false, true, true>;
    case 4: return GeneralRow<Mode, true, false, false>;
    case 5: return GeneralRow<Mode, true, false, true>;
    case 6: return GeneralRow<Mode, true, true, false>;
    default: return GeneralRow<Mode, true, true, true>;
  }
}

void PremultipliedOverRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup&) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255);
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i a = _mm_srli_epi32(s, 24);
    if (AllZero(a)) continue;
    if (AllFull(a)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i alo, ahi;
    SpreadAlpha(a, &alo, &ahi);
    const __m128i rlo = Div255x16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, alo)));
    const __m128i rhi = Div255x16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, ahi)));
    // The saturating byte add matches the scalar clamp at 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s, _mm_packus_epi16(rlo, rhi)));
  }
  for (; i < count; ++i) dst[i] = PremultipliedOverPixel(dst[i], src[i]);
}

// One pixel of the coverage blend: d + (so - d) x a / 255 on all four channels at once (each product sum
// fits its 16-bit slot, so the rounded division by 255 works on two channels at a time).
inline uint32_t LerpPixel(uint32_t d, uint32_t so, uint32_t a) {
  const uint32_t ia = 255 - a;
  uint32_t rb = (so & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
  // Adding the high byte before the shift turns the + 128 rounding into a division by 255 for red
  // and blue at once.
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((so >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
  // Alpha and green already sit at bits 8 and 24 after the sum, so they are masked in place
  // without a shift.
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// One colour through a coverage row, modes 0/1 at full parameter, no brightness (text).
void MaskOverRow(uint32_t* dst, const uint8_t* mask, uint32_t color, int count, const BlendSetup&) {
  int i = 0;
  const uint32_t solid = color | 0xFF000000u;
  const __m128i zero = _mm_setzero_si128();
  const __m128i so = _mm_set1_epi32(static_cast<int>(solid));
  for (; i + 4 <= count; i += 4) {
    uint32_t m4;
    // Four coverage bytes are read at once with memcpy, which needs no alignment, so whole groups
    // can be skipped or filled.
    std::memcpy(&m4, mask + i, 4);
    if (m4 == 0) continue;
    if (m4 == 0xFFFFFFFFu) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), so);
      continue;
    }
    // The four bytes are widened to one 32-bit lane each, the alpha layout LerpPixels expects.
    const __m128i a = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(m4)), zero), zero);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), LerpPixels(so, d, a));
  }
  for (; i < count; ++i) {
    const uint32_t a = mask[i];
    if (a == 0) continue;
    dst[i] = a == 255 ? solid : LerpPixel(dst[i], solid, a);
  }
}

#endif  // TARV_RENDER_SSE2

// Straightens premultiplied pixels, then blends them with the general kernels.
void PremultipliedGeneralRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  BlendSetup setup = b;
  // The unpremultiplied alpha carries the coverage, so alpha is forced on and the key is turned
  // off.
  setup.useAlpha = true;
  setup.useKey = false;
  const RowKernel kernel = SelectRowKernel(setup, false);
  // A fixed 256-pixel stack buffer bounds the work, so long rows are done in chunks.
  uint32_t row[256];
  for (int i = 0; i < count; i += 256) {
    const int n = std::min(256, count - i);
    for (int j = 0; j < n; ++j) row[j] = Unpremultiply(src[i + j]);
    kernel(dst + i, row, n, setup);
  }
}

// Coverage rows for every other setup: the colour with the coverage as alpha, through the row kernels.
void MaskGeneralRow(uint32_t* dst, const uint8_t* mask, uint32_t color, int count, const BlendSetup& b) {
  BlendSetup setup = b;
  setup.useAlpha = true;
  setup.useKey = false;
  const uint32_t rgb = color & 0x00FFFFFFu;
  const RowKernel kernel = SelectRowKernel(setup, false);
  uint32_t row[256];
  for (int i = 0; i < count; i += 256) {
    const int n = std::min(256, count - i);
    // The mask byte becomes the alpha of the colour, chunk by chunk, as in
    // PremultipliedGeneralRow.
    for (int j = 0; j < n; ++j) row[j] = rgb | (static_cast<uint32_t>(mask[i + j]) << 24);
    kernel(dst + i, row, n, setup);
  }
}

// Mode 0, and mode 1 at full param, without brightness reduce to the plain alpha blend that the
// fast kernels implement.
bool Plain(const BlendSetup& b) { return (b.mode == 0 || (b.mode == 1 && b.param == 255)) && !b.useBright; }

}  // namespace

RowKernel SelectRowKernel(const BlendSetup& b, bool sourceOpaque) {
  // A non-zero mode with param 0 scales every alpha to 0, so nothing is drawn.
  if (b.mode != 0 && b.param == 0) return NothingRow;
  if (Plain(b) && !b.useAlpha) {
    // CopyRow keeps the source's alpha bytes and is chosen only when the caller says the source is
    // opaque; otherwise alpha is forced to 255.
    if (!b.useKey) return sourceOpaque ? CopyRow : CopyOpaqueRow;
  }
  if (avx2::Available()) {
    // The AVX2 selector may return null, and the SSE2 or reference choice below then applies.
    if (const RowKernel k = avx2::SelectRowKernel(b, sourceOpaque)) return k;
  }
#if TARV_RENDER_SSE2
  if (Plain(b)) {
    // Plain and unkeyed non-alpha draws returned above, so this path always has the key on.
    if (!b.useAlpha) return KeyRow;
    return b.useKey ? OverRow<true> : OverRow<false>;
  }
  switch (b.mode) {
    case 0: return SelectGeneral<0>(b);
    case 1: return SelectGeneral<1>(b);
    case 2: return SelectGeneral<2>(b);
    case 3: return SelectGeneral<3>(b);
    default: return SelectGeneral<4>(b);
  }
#else
  return BlendRowReference;
#endif
}

RowKernel SelectPremultipliedKernel(const BlendSetup& b) {
  if (b.mode != 0 && b.param == 0) return NothingRow;
  // A non-plain setup is straightened and sent through SelectRowKernel, which also handles param 0
  // there.
  if (!Plain(b)) return PremultipliedGeneralRow;
  if (avx2::Available()) {
    if (const RowKernel k = avx2::PremultipliedOver()) return k;
  }
#if TARV_RENDER_SSE2
  return PremultipliedOverRow;
#else
  return PremultipliedOverReference;
#endif
}

MaskKernel SelectMaskKernel(const BlendSetup& b) {
  // There is no zero-param shortcut here; MaskGeneralRow reaches NothingRow through
  // SelectRowKernel.
  if (!Plain(b)) return MaskGeneralRow;
  if (avx2::Available()) {
    if (const MaskKernel k = avx2::MaskOver()) return k;
  }
#if TARV_RENDER_SSE2
  return MaskOverRow;
#else
  return BlendMaskRowReference;
#endif
}

void BlendSolidRow(uint32_t* dst, uint32_t color, int count, const BlendSetup& b) {
  if (count <= 0) return;
  if (Plain(b) && !b.useAlpha) {
    // The plain non-alpha fill writes the colour with alpha 255 and does not look at the key.
    std::fill(dst, dst + count, color | 0xFF000000u);
    return;
  }
  uint32_t row[256];
  // One 256-pixel row of the colour is built and reused for each chunk of the target.
  std::fill(row, row + 256, color);
  const RowKernel kernel = SelectRowKernel(b, false);
  for (int i = 0; i < count; i += 256) kernel(dst + i, row, std::min(256, count - i), b);
}

}  // namespace render

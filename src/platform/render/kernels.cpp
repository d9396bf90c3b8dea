// Row kernels: a plain reference per pixel, and SSE2 versions that work on four pixels at a time with
// the same integer arithmetic, so every path gives the same bytes.
#include "platform/render/kernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TARV_RENDER_SSE2 1
#endif

namespace render {

uint32_t BlendPixel(uint32_t d, uint32_t s, const BlendSetup& b) {
  if (b.useKey && (s & 0x00FFFFFFu) == b.key) return d;
  const int sa = b.useAlpha ? static_cast<int>(s >> 24) : 255;
  const int a = b.mode == 0 ? sa : Div255(sa * b.param);
  if (a == 0) return d;
  int sc[3] = {static_cast<int>((s >> 16) & 0xFF), static_cast<int>((s >> 8) & 0xFF), static_cast<int>(s & 0xFF)};
  if (b.useBright) {
    for (int i = 0; i < 3; ++i) sc[i] = Div255(sc[i] * b.bright[i]);
  }
  const int dc[3] = {static_cast<int>((d >> 16) & 0xFF), static_cast<int>((d >> 8) & 0xFF),
                     static_cast<int>(d & 0xFF)};
  const int da = static_cast<int>(d >> 24);
  int rc[3];
  int ra = da;
  switch (b.mode) {
    case 0:
    case 1:
      for (int i = 0; i < 3; ++i) rc[i] = Div255(sc[i] * a + dc[i] * (255 - a));
      ra = Div255(255 * a + da * (255 - a));
      break;
    case 2:
      for (int i = 0; i < 3; ++i) rc[i] = std::min(255, dc[i] + Div255(sc[i] * a));
      ra = std::min(255, da + a);
      break;
    case 3:
      for (int i = 0; i < 3; ++i) rc[i] = std::max(0, dc[i] - Div255(sc[i] * a));
      break;
    default: {
      for (int i = 0; i < 3; ++i) {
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

namespace {

// Opaque source, plain copy.
void CopyRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup&) {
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

// Opaque source with the key colour: key pixels are skipped, the others copied.
void KeyRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  int i = 0;
#if TARV_RENDER_SSE2
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i key = _mm_set1_epi32(static_cast<int>(b.key));
  const __m128i ff = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i skip = _mm_cmpeq_epi32(_mm_and_si128(s, rgb), key);
    const int bits = _mm_movemask_epi8(skip);
    if (bits == 0xFFFF) continue;
    if (bits == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, ff));
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i r = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, _mm_or_si128(s, ff)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
  }
#endif
  for (; i < count; ++i) {
    const uint32_t s = src[i];
    if ((s & 0x00FFFFFFu) != b.key) dst[i] = s | 0xFF000000u;
  }
}

#if TARV_RENDER_SSE2

inline __m128i Div255x16(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Spreads the per-pixel alpha (0..255 in each 32-bit lane) over the four 16-bit channels of each pixel:
// lo gets pixels 0 and 1, hi pixels 2 and 3.
inline void SpreadAlpha(__m128i a32, __m128i* lo, __m128i* hi) {
  const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
  *lo = _mm_unpacklo_epi32(a16, a16);
  *hi = _mm_unpackhi_epi32(a16, a16);
}

// d + (s - d) x a / 255 on 16-bit channels.
inline __m128i Lerp16(__m128i s, __m128i d, __m128i a) {
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return Div255x16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inv)));
}

// Source with per-pixel alpha, modes 0/1 at full parameter, no brightness (the usual sprite draw).
template <bool Key>
void OverRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i key = _mm_set1_epi32(static_cast<int>(b.key));
  const __m128i ff = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i a = _mm_srli_epi32(s, 24);
    if (Key) a = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(s, rgb), key), a);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) continue;
    const __m128i so = _mm_or_si128(s, ff);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_set1_epi32(255))) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), so);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i alo, ahi;
    SpreadAlpha(a, &alo, &ahi);
    const __m128i rlo = Lerp16(_mm_unpacklo_epi8(so, zero), _mm_unpacklo_epi8(d, zero), alo);
    const __m128i rhi = Lerp16(_mm_unpackhi_epi8(so, zero), _mm_unpackhi_epi8(d, zero), ahi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(rlo, rhi));
  }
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
    __m128i a = Alpha ? _mm_srli_epi32(s, 24) : _mm_set1_epi32(255);
    if (Mode != 0) a = Div255x16(_mm_mullo_epi16(a, param));
    if (Key) a = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(s, rgb), key), a);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) continue;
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
      rlo = _mm_add_epi16(dlo, Div255x16(_mm_mullo_epi16(slo, alo)));
      rhi = _mm_add_epi16(dhi, Div255x16(_mm_mullo_epi16(shi, ahi)));
    } else if (Mode == 3) {
      rlo = _mm_subs_epu16(dlo, Div255x16(_mm_mullo_epi16(slo, alo)));
      rhi = _mm_subs_epu16(dhi, Div255x16(_mm_mullo_epi16(shi, ahi)));
    } else {
      const __m128i mlo = Div255x16(_mm_mullo_epi16(dlo, slo));
      const __m128i mhi = Div255x16(_mm_mullo_epi16(dhi, shi));
      rlo = Lerp16(mlo, dlo, alo);
      rhi = Lerp16(mhi, dhi, ahi);
    }
    __m128i r = _mm_packus_epi16(rlo, rhi);
    if (Mode == 3 || Mode == 4) r = _mm_or_si128(_mm_and_si128(r, rgb), _mm_andnot_si128(rgb, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
  }
  for (; i < count; ++i) dst[i] = BlendPixel(dst[i], src[i], b);
}

template <int Mode>
RowKernel SelectGeneral(const BlendSetup& b) {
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

#endif  // TARV_RENDER_SSE2

}  // namespace

RowKernel SelectRowKernel(const BlendSetup& b, bool sourceOpaque) {
  const bool plain = (b.mode == 0 || (b.mode == 1 && b.param == 255)) && !b.useBright;
  if (b.mode != 0 && b.param == 0) {
    return [](uint32_t*, const uint32_t*, int, const BlendSetup&) {};
  }
  if (plain && !b.useAlpha) {
    if (b.useKey) return KeyRow;
    return sourceOpaque ? CopyRow : CopyOpaqueRow;
  }
#if TARV_RENDER_SSE2
  if (plain) return b.useKey ? OverRow<true> : OverRow<false>;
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

void BlendSolidRow(uint32_t* dst, uint32_t color, int count, const BlendSetup& b) {
  if (count <= 0) return;
  const bool plain = (b.mode == 0 || (b.mode == 1 && b.param == 255)) && !b.useBright && !b.useAlpha;
  if (plain) {
    std::fill(dst, dst + count, color | 0xFF000000u);
    return;
  }
  uint32_t row[256];
  std::fill(row, row + 256, color);
  const RowKernel kernel = SelectRowKernel(b, false);
  for (int i = 0; i < count; i += 256) kernel(dst + i, row, std::min(256, count - i), b);
}

void BlendMaskRow(uint32_t* dst, const uint8_t* mask, uint32_t color, int count, const BlendSetup& b) {
  BlendSetup setup = b;
  setup.useAlpha = true;
  setup.useKey = false;
  const uint32_t rgb = color & 0x00FFFFFFu;
  const RowKernel kernel = SelectRowKernel(setup, false);
  uint32_t row[256];
  for (int i = 0; i < count; i += 256) {
    const int n = std::min(256, count - i);
    for (int j = 0; j < n; ++j) row[j] = rgb | (static_cast<uint32_t>(mask[i + j]) << 24);
    kernel(dst + i, row, n, setup);
  }
}

}  // namespace render

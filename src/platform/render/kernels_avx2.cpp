// Eight-pixel versions of the hot row kernels for processors with AVX2, chosen at run time. They do the
// same integer arithmetic as the SSE2 kernels (AVX2 works on two 128-bit halves the same way), so every
// path gives the same bytes. Only the functions here carry the AVX2 target; nothing shared is compiled
// for it.
#include "platform/render/kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <cstring>

#define TARV_AVX2 __attribute__((target("avx2")))

namespace render {
namespace avx2 {
namespace {

bool g_enabled = true;

TARV_AVX2 inline __m256i Div255x16(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// Each byte of the pixels times a factor / 255, rounded, in place: the factors of blue and red in the
// 16-bit slots of `blueRed`, those of green and alpha in `greenAlpha`.
TARV_AVX2 inline __m256i MultiplyBytes(__m256i pixels, __m256i blueRed, __m256i greenAlpha) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i br = Div255x16(_mm256_mullo_epi16(_mm256_and_si256(pixels, low), blueRed));
  const __m256i ga = Div255x16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(pixels, 8), low), greenAlpha));
  return _mm256_or_si256(br, _mm256_slli_epi16(ga, 8));
}

TARV_AVX2 inline void SpreadAlpha(__m256i a32, __m256i* lo, __m256i* hi) {
  const __m256i a16 = _mm256_or_si256(a32, _mm256_slli_epi32(a32, 16));
  *lo = _mm256_unpacklo_epi32(a16, a16);
  *hi = _mm256_unpackhi_epi32(a16, a16);
}

TARV_AVX2 inline __m256i Lerp16(__m256i s, __m256i d, __m256i a) {
  const __m256i t =
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(s, d), a), _mm256_sub_epi16(_mm256_slli_epi16(d, 8), d));
  return Div255x16(t);
}

TARV_AVX2 inline __m256i LerpPixels(__m256i so, __m256i d, __m256i a32) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i alo, ahi;
  SpreadAlpha(a32, &alo, &ahi);
  const __m256i rlo = Lerp16(_mm256_unpacklo_epi8(so, zero), _mm256_unpacklo_epi8(d, zero), alo);
  const __m256i rhi = Lerp16(_mm256_unpackhi_epi8(so, zero), _mm256_unpackhi_epi8(d, zero), ahi);
  return _mm256_packus_epi16(rlo, rhi);
}

// The same for four pixels in 128-bit registers.
TARV_AVX2 inline __m128i LerpPixels4(__m128i so, __m128i d, __m128i a32) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
  const __m128i alo = _mm_unpacklo_epi32(a16, a16), ahi = _mm_unpackhi_epi32(a16, a16);
  const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
  const __m128i slo = _mm_unpacklo_epi8(so, zero), shi = _mm_unpackhi_epi8(so, zero);
  const __m128i tlo =
      _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(slo, dlo), alo), _mm_sub_epi16(_mm_slli_epi16(dlo, 8), dlo));
  const __m128i thi =
      _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(shi, dhi), ahi), _mm_sub_epi16(_mm_slli_epi16(dhi, 8), dhi));
  const __m128i k128 = _mm_set1_epi16(128), k257 = _mm_set1_epi16(257);
  return _mm_packus_epi16(_mm_mulhi_epu16(_mm_add_epi16(tlo, k128), k257), _mm_mulhi_epu16(_mm_add_epi16(thi, k128), k257));
}

TARV_AVX2 inline bool AllZero(__m256i a32) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a32, _mm256_setzero_si256())) == -1;
}
TARV_AVX2 inline bool AllFull(__m256i a32) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a32, _mm256_set1_epi32(255))) == -1;
}

// Lanes below n (1..7) set.
TARV_AVX2 inline __m256i TailMask(int n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Loads and stores of eight pixels; the tail forms touch only the lanes of `mask` (the others read as 0).
template <bool Tail>
TARV_AVX2 inline __m256i Load(const uint32_t* p, __m256i mask) {
  if (Tail) return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
template <bool Tail>
TARV_AVX2 inline void Store(uint32_t* p, __m256i mask, __m256i v) {
  if (Tail) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
}

template <bool Tail>
TARV_AVX2 inline void KeyStep(uint32_t* dst, const uint32_t* src, __m256i mask, __m256i key) {
  const __m256i s = Load<Tail>(src, mask);
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i ff = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  __m256i skip = _mm256_cmpeq_epi32(_mm256_and_si256(s, rgb), key);
  if (Tail) skip = _mm256_or_si256(skip, _mm256_xor_si256(mask, _mm256_set1_epi32(-1)));
  const int bits = _mm256_movemask_epi8(skip);
  if (bits == -1) return;
  const __m256i so = _mm256_or_si256(s, ff);
  if (bits == 0) {
    Store<Tail>(dst, mask, so);
    return;
  }
  const __m256i d = Load<Tail>(dst, mask);
  Store<Tail>(dst, mask, _mm256_blendv_epi8(so, d, skip));
}

TARV_AVX2 void KeyRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  const __m256i key = _mm256_set1_epi32(static_cast<int>(b.key));
  const __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= count; i += 8) KeyStep<false>(dst + i, src + i, all, key);
  if (i < count) KeyStep<true>(dst + i, src + i, TailMask(count - i), key);
}

template <bool Key, bool Tail>
TARV_AVX2 inline void OverStep(uint32_t* dst, const uint32_t* src, __m256i mask, __m256i key) {
  const __m256i s = Load<Tail>(src, mask);
  __m256i a = _mm256_srli_epi32(s, 24);
  if (Key) a = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)), key), a);
  const __m256i none = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
  const int noneBits = _mm256_movemask_epi8(none);
  if (noneBits == -1) return;
  const __m256i so = _mm256_or_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  const __m256i full = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255));
  const int fullBits = _mm256_movemask_epi8(full);
  if (!Tail && fullBits == -1) {
    Store<Tail>(dst, mask, so);
    return;
  }
  const __m256i d = Load<Tail>(dst, mask);
  // Pixels that are each either opaque or transparent (holes in a tile) need no arithmetic: the blend of
  // alpha 255 gives the source, of alpha 0 the target.
  if ((noneBits | fullBits) == -1) {
    Store<Tail>(dst, mask, _mm256_blendv_epi8(d, so, full));
    return;
  }
  Store<Tail>(dst, mask, LerpPixels(so, d, a));
}

template <bool Key>
TARV_AVX2 void OverRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  const __m256i key = _mm256_set1_epi32(static_cast<int>(b.key));
  const __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= count; i += 8) OverStep<Key, false>(dst + i, src + i, all, key);
  if (i < count) OverStep<Key, true>(dst + i, src + i, TailMask(count - i), key);
}

// The additive blend at full parameter without brightness or key: d + c x a / 255 per channel, clamped,
// and the alpha a + d_alpha, clamped. With the source's alpha byte set to 255, the two colour channels of
// each 16-bit half and the alpha with green are multiplied in place, so nothing is unpacked.
template <bool Alpha, bool Tail>
TARV_AVX2 inline void AddStep(uint32_t* dst, const uint32_t* src, __m256i mask) {
  const __m256i s = Load<Tail>(src, mask);
  const __m256i so = _mm256_or_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  __m256i added = so;
  if (Alpha) {
    // The alpha byte of each pixel into both 16-bit halves of its lane.
    const __m256i spread = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                                            7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    const __m256i a = _mm256_shuffle_epi8(s, spread);
    added = MultiplyBytes(so, a, a);
  }
  Store<Tail>(dst, mask, _mm256_adds_epu8(Load<Tail>(dst, mask), added));
}

template <bool Alpha>
TARV_AVX2 void AddRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup&) {
  const __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= count; i += 8) AddStep<Alpha, false>(dst + i, src + i, all);
  if (i < count) AddStep<Alpha, true>(dst + i, src + i, TailMask(count - i));
}

// Copy and alpha blends at full parameter with brightness, without key (a map drawn under a screen tone):
// the source's colour times the brightness per channel, multiplied in place like AddStep's; opaque pixels
// then need no blend, transparent ones leave the target.
template <bool Alpha, bool Tail>
TARV_AVX2 inline void BrightOverStep(uint32_t* dst, const uint32_t* src, __m256i mask, __m256i brightRB,
                                     __m256i brightGA) {
  const __m256i s = Load<Tail>(src, mask);
  __m256i a = _mm256_set1_epi32(255);
  int noneBits = 0, fullBits = -1;
  __m256i full = _mm256_set1_epi32(-1);
  if (Alpha) {
    a = _mm256_srli_epi32(s, 24);
    noneBits = _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()));
    if (noneBits == -1) return;
    full = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255));
    fullBits = _mm256_movemask_epi8(full);
  }
  const __m256i so = _mm256_or_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  const __m256i lit = MultiplyBytes(so, brightRB, brightGA);
  if (fullBits == -1) {
    Store<Tail>(dst, mask, lit);
    return;
  }
  const __m256i d = Load<Tail>(dst, mask);
  if ((noneBits | fullBits) == -1) {
    Store<Tail>(dst, mask, _mm256_blendv_epi8(d, lit, full));
    return;
  }
  Store<Tail>(dst, mask, LerpPixels(lit, d, a));
}

template <bool Alpha>
TARV_AVX2 void BrightOverRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  // Per 16-bit slot: blue and red in the first pair, green and the alpha (kept at 255) in the second.
  const __m256i brightRB = _mm256_set1_epi32(b.bright[2] | b.bright[0] << 16);
  const __m256i brightGA = _mm256_set1_epi32(b.bright[1] | 255 << 16);
  const __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= count; i += 8) BrightOverStep<Alpha, false>(dst + i, src + i, all, brightRB, brightGA);
  if (i < count) BrightOverStep<Alpha, true>(dst + i, src + i, TailMask(count - i), brightRB, brightGA);
}

struct GeneralConstants {
  __m256i key, param, bright;
};

template <int Mode, bool Key, bool Alpha, bool Bright, bool Tail>
TARV_AVX2 inline void GeneralStep(uint32_t* dst, const uint32_t* src, __m256i mask, const GeneralConstants& c) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i s = Load<Tail>(src, mask);
  __m256i a = Alpha ? _mm256_srli_epi32(s, 24) : _mm256_set1_epi32(255);
  if (Mode != 0) a = Div255x16(_mm256_mullo_epi16(a, c.param));
  if (Key) a = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(s, rgb), c.key), a);
  if (AllZero(a)) return;
  const __m256i d = Load<Tail>(dst, mask);
  const __m256i so = _mm256_or_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  __m256i slo = _mm256_unpacklo_epi8(so, zero);
  __m256i shi = _mm256_unpackhi_epi8(so, zero);
  if (Bright) {
    slo = Div255x16(_mm256_mullo_epi16(slo, c.bright));
    shi = Div255x16(_mm256_mullo_epi16(shi, c.bright));
  }
  const __m256i dlo = _mm256_unpacklo_epi8(d, zero);
  const __m256i dhi = _mm256_unpackhi_epi8(d, zero);
  __m256i alo, ahi;
  SpreadAlpha(a, &alo, &ahi);
  __m256i rlo, rhi;
  if (Mode == 0 || Mode == 1) {
    rlo = Lerp16(slo, dlo, alo);
    rhi = Lerp16(shi, dhi, ahi);
  } else if (Mode == 2) {
    rlo = _mm256_add_epi16(dlo, Div255x16(_mm256_mullo_epi16(slo, alo)));
    rhi = _mm256_add_epi16(dhi, Div255x16(_mm256_mullo_epi16(shi, ahi)));
  } else if (Mode == 3) {
    rlo = _mm256_subs_epu16(dlo, Div255x16(_mm256_mullo_epi16(slo, alo)));
    rhi = _mm256_subs_epu16(dhi, Div255x16(_mm256_mullo_epi16(shi, ahi)));
  } else {
    rlo = Lerp16(Div255x16(_mm256_mullo_epi16(dlo, slo)), dlo, alo);
    rhi = Lerp16(Div255x16(_mm256_mullo_epi16(dhi, shi)), dhi, ahi);
  }
  __m256i r = _mm256_packus_epi16(rlo, rhi);
  if (Mode == 3 || Mode == 4) r = _mm256_blendv_epi8(d, r, rgb);
  Store<Tail>(dst, mask, r);
}

template <int Mode, bool Key, bool Alpha, bool Bright>
TARV_AVX2 void GeneralRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup& b) {
  GeneralConstants c;
  c.key = _mm256_set1_epi32(static_cast<int>(b.key));
  c.param = _mm256_set1_epi32(b.param);
  const int16_t br = static_cast<int16_t>(b.bright[0]), bg = static_cast<int16_t>(b.bright[1]),
                bb = static_cast<int16_t>(b.bright[2]);
  c.bright = _mm256_setr_epi16(bb, bg, br, 255, bb, bg, br, 255, bb, bg, br, 255, bb, bg, br, 255);
  const __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= count; i += 8) GeneralStep<Mode, Key, Alpha, Bright, false>(dst + i, src + i, all, c);
  if (i < count) GeneralStep<Mode, Key, Alpha, Bright, true>(dst + i, src + i, TailMask(count - i), c);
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

template <bool Tail>
TARV_AVX2 inline void PremultipliedStep(uint32_t* dst, const uint32_t* src, __m256i mask) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i s = Load<Tail>(src, mask);
  const __m256i a = _mm256_srli_epi32(s, 24);
  if (AllZero(a)) return;
  if (!Tail && AllFull(a)) {
    Store<Tail>(dst, mask, s);
    return;
  }
  const __m256i d = Load<Tail>(dst, mask);
  __m256i alo, ahi;
  SpreadAlpha(a, &alo, &ahi);
  const __m256i rlo = Div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c255, alo)));
  const __m256i rhi = Div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c255, ahi)));
  Store<Tail>(dst, mask, _mm256_adds_epu8(s, _mm256_packus_epi16(rlo, rhi)));
}

TARV_AVX2 void PremultipliedOverRow(uint32_t* dst, const uint32_t* src, int count, const BlendSetup&) {
  const __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= count; i += 8) PremultipliedStep<false>(dst + i, src + i, all);
  if (i < count) PremultipliedStep<true>(dst + i, src + i, TailMask(count - i));
}

// One pixel of the coverage blend: d + (so - d) x a / 255 on all four channels at once (each product sum
// fits its 16-bit slot, so the rounded division by 255 works on two channels at a time).
inline uint32_t LerpPixel(uint32_t d, uint32_t so, uint32_t a) {
  const uint32_t ia = 255 - a;
  uint32_t rb = (so & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((so >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

TARV_AVX2 void MaskOverRow(uint32_t* dst, const uint8_t* coverage, uint32_t color, int count, const BlendSetup&) {
  const uint32_t solid = color | 0xFF000000u;
  const __m256i so = _mm256_set1_epi32(static_cast<int>(solid));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i m = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + i));
    const long long m8 = _mm_cvtsi128_si64(m);
    if (m8 == 0) continue;
    if (m8 == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), so);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), LerpPixels(so, d, _mm256_cvtepu8_epi32(m)));
  }
  if (i + 4 <= count) {
    // Four more in 128-bit registers.
    uint32_t m4;
    std::memcpy(&m4, coverage + i, 4);
    if (m4 != 0) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      const __m128i a = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(m4)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), LerpPixels4(_mm256_castsi256_si128(so), d, a));
    }
    i += 4;
  }
  for (; i < count; ++i) {
    const uint32_t a = coverage[i];
    if (a == 0) continue;
    dst[i] = a == 255 ? solid : LerpPixel(dst[i], solid, a);
  }
}

// One axis of four sampling positions (32-bit, 1/65536 pixel, centres at whole numbers): the first of the
// two neighbours and the weight of the second, 0..256; positions at or before the first centre take the
// first pixel alone, those at or past the last centre the last one.
TARV_AVX2 inline void Taps(__m256i position, __m256i lastFirst, __m256i* first, __m256i* weight) {
  const __m256i whole = _mm256_srai_epi32(position, 16);
  const __m256i past = _mm256_cmpgt_epi32(whole, lastFirst);
  const __m256i before = _mm256_cmpgt_epi32(_mm256_set1_epi32(1), position);
  __m256i i = _mm256_blendv_epi8(whole, lastFirst, past);
  __m256i f = _mm256_blendv_epi8(_mm256_and_si256(_mm256_srli_epi32(position, 8), _mm256_set1_epi32(0xFF)),
                                 _mm256_set1_epi32(256), past);
  *first = _mm256_andnot_si256(before, i);
  *weight = _mm256_andnot_si256(before, f);
}

// Weights of 32-bit lanes a and b spread over the 16-bit slots of the two halves (lane a in the low half,
// lane b in the high one).
TARV_AVX2 inline __m256i Spread(__m256i w32, int a, int b) {
  const __m256i picked = _mm256_permutevar8x32_epi32(w32, _mm256_setr_epi32(a, a, a, a, b, b, b, b));
  return _mm256_or_si256(picked, _mm256_slli_epi32(picked, 16));
}

// The filter of two pixels, one per half: t and d their upper and lower neighbour pairs as 16-bit channels,
// their weights in lanes a (low half) and b (high half) of fx and fy. The result sits in the low 64 bits of
// each half.
TARV_AVX2 inline __m256i FilterTwo(__m256i t, __m256i d, __m256i fx, __m256i fy, int a, int b) {
  const __m256i full = _mm256_set1_epi16(256);
  const __m256i wy = Spread(fy, a, b);
  const __m256i v = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(t, _mm256_sub_epi16(full, wy)), _mm256_mullo_epi16(d, wy)), 8);
  const __m256i wx1 = Spread(fx, a, b);
  const __m256i wx = _mm256_unpacklo_epi64(_mm256_sub_epi16(full, wx1), wx1);
  const __m256i h = _mm256_mullo_epi16(v, wx);
  return _mm256_srli_epi16(_mm256_add_epi16(h, _mm256_srli_si256(h, 8)), 8);
}

// The two-by-two filter of four pixels whose neighbour pairs are `top` and `bottom` (64 bits each, pixels
// 0 and 1 in the low half, 2 and 3 in the high one); fx, fy hold their weights in lanes base..base + 3.
TARV_AVX2 inline __m128i FilterFour(__m256i top, __m256i bottom, __m256i fx, __m256i fy, int base) {
  const __m256i zero = _mm256_setzero_si256();
  // Pixels 0 and 2 sit in the low 64 bits of each half, 1 and 3 in the high ones.
  const __m256i even = FilterTwo(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero), fx, fy,
                                 base, base + 2);
  const __m256i odd = FilterTwo(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero), fx, fy,
                                base + 1, base + 3);
  const __m256i packed = _mm256_packus_epi16(_mm256_unpacklo_epi64(even, odd), zero);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

TARV_AVX2 int SampleLineEight(uint32_t* out, const uint32_t* pixels, int pitch, int width, int height, int64_t u,
                              int64_t v, int64_t du, int64_t dv, int count, uint32_t force) {
  // The positions of a line inside the source fit 32 bits; stepping them with wrapping 32-bit adds gives
  // exactly the wide values.
  alignas(32) int32_t startU[8], startV[8];
  for (int k = 0; k < 8; ++k) {
    startU[k] = static_cast<int32_t>(static_cast<uint32_t>(u + du * k));
    startV[k] = static_cast<int32_t>(static_cast<uint32_t>(v + dv * k));
  }
  __m256i us = _mm256_load_si256(reinterpret_cast<const __m256i*>(startU));
  __m256i vs = _mm256_load_si256(reinterpret_cast<const __m256i*>(startV));
  const __m256i stepU = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(du * 8)));
  const __m256i stepV = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dv * 8)));
  const __m256i lastX = _mm256_set1_epi32(width - 2), lastY = _mm256_set1_epi32(height - 2);
  const __m256i rowPitch = _mm256_set1_epi32(pitch);
  const __m128i forced = _mm_set1_epi32(static_cast<int>(force));
  const long long* rows0 = reinterpret_cast<const long long*>(pixels);
  const long long* rows1 = reinterpret_cast<const long long*>(pixels + pitch);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i x, fx, y, fy;
    Taps(us, lastX, &x, &fx);
    Taps(vs, lastY, &y, &fy);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, rowPitch), x);
    const __m128i atLow = _mm256_castsi256_si128(at), atHigh = _mm256_extracti128_si256(at, 1);
    const __m128i low = FilterFour(_mm256_i32gather_epi64(rows0, atLow, 4), _mm256_i32gather_epi64(rows1, atLow, 4),
                                   fx, fy, 0);
    const __m128i high = FilterFour(_mm256_i32gather_epi64(rows0, atHigh, 4),
                                    _mm256_i32gather_epi64(rows1, atHigh, 4), fx, fy, 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(low, forced));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_or_si128(high, forced));
    us = _mm256_add_epi32(us, stepU);
    vs = _mm256_add_epi32(vs, stepV);
  }
  return i;
}

bool Plain(const BlendSetup& b) { return (b.mode == 0 || (b.mode == 1 && b.param == 255)) && !b.useBright; }

}  // namespace

bool Available() {
  static const bool cpu = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return cpu && g_enabled;
}

void SetEnabled(bool on) { g_enabled = on; }

RowKernel SelectRowKernel(const BlendSetup& b, bool sourceOpaque) {
  if (Plain(b)) {
    if (!b.useAlpha) return b.useKey ? KeyRow : nullptr;
    return b.useKey ? OverRow<true> : OverRow<false>;
  }
  if (b.mode == 2 && b.param == 255 && !b.useBright && !b.useKey) return b.useAlpha ? AddRow<true> : AddRow<false>;
  if ((b.mode == 0 || (b.mode == 1 && b.param == 255)) && b.useBright && !b.useKey)
    return b.useAlpha ? BrightOverRow<true> : BrightOverRow<false>;
  switch (b.mode) {
    case 0: return SelectGeneral<0>(b);
    case 1: return SelectGeneral<1>(b);
    case 2: return SelectGeneral<2>(b);
    case 3: return SelectGeneral<3>(b);
    default: return SelectGeneral<4>(b);
  }
}

RowKernel PremultipliedOver() { return PremultipliedOverRow; }
MaskKernel MaskOver() { return MaskOverRow; }

int SampleLine(uint32_t* out, const uint32_t* pixels, int pitch, int width, int height, int64_t u, int64_t v,
               int64_t du, int64_t dv, int count, uint32_t force) {
  if (!Available() || width < 2 || height < 2) return 0;
  return SampleLineEight(out, pixels, pitch, width, height, u, v, du, dv, count, force);
}

}  // namespace avx2
}  // namespace render

#else

namespace render {
namespace avx2 {
bool Available() { return false; }
void SetEnabled(bool) {}
RowKernel SelectRowKernel(const BlendSetup&, bool) { return nullptr; }
RowKernel PremultipliedOver() { return nullptr; }
MaskKernel MaskOver() { return nullptr; }
int SampleLine(uint32_t*, const uint32_t*, int, int, int, int64_t, int64_t, int64_t, int64_t, int, uint32_t) {
  return 0;
}
}  // namespace avx2
}  // namespace render

#endif

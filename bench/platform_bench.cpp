// The software renderer against pixman on the same work, in one run: a full-screen alpha blit, 1,000
// colour-keyed 32 x 32 tiles, 100 rotated and zoomed 64 x 64 sprites, 400 anti-aliased glyphs and a mixed
// scene of 3,000 blits (about 5 million pixels). Pixman gets its fastest equivalent of each: premultiplied
// sources, key pixels as alpha 0, A8 glyph masks, an x8r8g8b8 target.
//
// The anchor workloads (BM_Anchor<Workload> beside BM_Pixman<Workload>) are the ones the renderer must do at
// least as fast as pixman: a full-screen blit at 50% opacity, a full-screen additive blend, 1,000 32 x 32
// tiles whose every seventh pixel is transparent and 100 rotated and scaled 64 x 64 sprites, bilinear. Before
// timing, each draws once from the same screen with both renderers and the two pictures are compared.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/sjis.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "writers/png_writer.h"
#include "platform/render/kernels.h"
#include "platform/render/surface.h"
#include "platform/text.h"
#include "platform/text/font_store.h"

namespace {

constexpr int kW = 640, kH = 480;
// The same key colour Ours sets with SetTransparentColor(0xFE, 0x00, 0xFF); pixman knows no key,
// so PixmanImage turns these pixels into 0.
constexpr uint32_t kKey = 0x00FE00FF;

// ---- source pixels, shared by both renderers ----

uint32_t Mix(uint32_t x) {
  // Scrambles the index with xor-shifts and multiplies, giving fixed colours that both renderers
  // receive.
  x ^= x >> 16;
  x *= 0x7FEB352D;
  x ^= x >> 15;
  x *= 0x846CA68B;
  x ^= x >> 16;
  return x;
}

// Full screen, alpha rising left to right (mostly partial alpha: the hard case for both).
std::vector<uint32_t> AlphaScreenPixels() {
  std::vector<uint32_t> p(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) p[y * kW + x] = (static_cast<uint32_t>(x * 255 / (kW - 1)) << 24) | (Mix(y * kW + x) & 0xFFFFFF);
  return p;
}

// A 256 x 256 sheet of 32 x 32 tiles; each tile has a round shape on the key colour.
std::vector<uint32_t> KeyedSheetPixels() {
  std::vector<uint32_t> p(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int cx = x % 32 - 16, cy = y % 32 - 16;
      const bool inside = cx * cx + cy * cy < 15 * 15;
      uint32_t c = Mix(y * 256 + x) & 0xFFFFFF;
      // A scrambled colour equal to the key would vanish inside the shape, so it is nudged by one.
      if (c == kKey) c ^= 1;
      p[y * 256 + x] = 0xFF000000u | (inside ? c : kKey);
    }
  return p;
}

// An opaque full-screen picture (a panorama).
std::vector<uint32_t> OpaqueScreenPixels() {
  std::vector<uint32_t> p(kW * kH);
  for (int i = 0; i < kW * kH; ++i) p[i] = 0xFF000000u | (Mix(i + 5) & 0xFFFFFF);
  return p;
}

// An opaque 256 x 256 sheet (ground tiles).
std::vector<uint32_t> OpaqueSheetPixels() {
  std::vector<uint32_t> p(256 * 256);
  for (int i = 0; i < 256 * 256; ++i) p[i] = 0xFF000000u | (Mix(i + 77) & 0xFFFFFF);
  return p;
}

// A 256 x 256 sheet of opaque 32 x 32 tiles whose every seventh pixel is transparent (alpha 0).
std::vector<uint32_t> SparseHoleSheetPixels() {
  std::vector<uint32_t> p(256 * 256);
  // With a width of 256, the holes every 7 pixels fall in different columns on each row.
  for (int i = 0; i < 256 * 256; ++i) p[i] = (i % 7 == 0 ? 0u : 0xFF000000u) | (Mix(i + 31) & 0xFFFFFF);
  return p;
}

// A sprite of w x h with soft alpha edges: opaque body, fading rim, transparent corners.
std::vector<uint32_t> SpritePixels(int w, int h) {
  std::vector<uint32_t> p(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
      const double r = std::sqrt(dx * dx + dy * dy);
      // Opaque inside r = 0.8, fading linearly to r = 1: r = 0.9 gives alpha 127.
      const int a = r < 0.8 ? 255 : (r > 1.0 ? 0 : static_cast<int>((1.0 - r) / 0.2 * 255));
      p[y * w + x] = (static_cast<uint32_t>(a) << 24) | (Mix(y * w + x + 999) & 0xFFFFFF);
    }
  return p;
}

// Goes through PNG so our renderer loads the picture as it loads a game's.
int OurImage(int w, int h, const std::vector<uint32_t>& argb) {
  const std::vector<uint8_t> png = EncodeArgbPng(w, h, argb, true);
  return CreateImageFromMemory(png.data(), png.size());
}

// Premultiplied copy for pixman; key pixels become transparent.
pixman_image_t* PixmanImage(int w, int h, const std::vector<uint32_t>& argb, bool keyed,
                            std::vector<std::vector<uint32_t>>* keep) {
  std::vector<uint32_t> p(argb.size());
  for (size_t i = 0; i < argb.size(); ++i) {
    uint32_t c = argb[i];
    // Checks the colour only, ignoring alpha, so every key pixel becomes transparent black.
    if (keyed && (c & 0xFFFFFF) == kKey) c = 0;
    const uint32_t a = c >> 24;
    // Premultiplies with rounding: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    auto pm = [&](int shift) { return ((((c >> shift) & 0xFF) * a + 127) / 255) << shift; };
    p[i] = (a << 24) | pm(16) | pm(8) | pm(0);
  }
  // pixman_image_create_bits uses the given memory without copying, so the pixels live in keep;
  // moving an inner vector keeps its buffer, so earlier pointers survive keep growing.
  keep->push_back(std::move(p));
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, keep->back().data(), w * 4);
}

// ---- the two setups ----

struct Ours {
  // Image handles stay -1 until made.
  int screen = -1, background = -1, keyedSheet = -1, opaqueSheet = -1, sprite64 = -1, sprite48 = -1, small32 = -1;
  int holeSheet = -1;
  std::vector<int> keyedTiles, opaqueTiles, holeTiles;
  int font = -1;
  Ours() {
    render::ResetRenderer();
    SetTransparentColor(0xFE, 0x00, 0xFF);
    screen = OurImage(kW, kH, AlphaScreenPixels());
    background = OurImage(kW, kH, OpaqueScreenPixels());
    keyedSheet = OurImage(256, 256, KeyedSheetPixels());
    opaqueSheet = OurImage(256, 256, OpaqueSheetPixels());
    sprite64 = OurImage(64, 64, SpritePixels(64, 64));
    sprite48 = OurImage(48, 64, SpritePixels(48, 64));
    small32 = OurImage(32, 32, SpritePixels(32, 32));
    holeSheet = OurImage(256, 256, SparseHoleSheetPixels());
    // Sub-image i covers the 32 x 32 cell at column i % 8 and row i / 8 of the 8 x 8 sheet.
    for (int i = 0; i < 64; ++i) {
      keyedTiles.push_back(CreateSubImage(i % 8 * 32, i / 8 * 32, 32, 32, keyedSheet));
      opaqueTiles.push_back(CreateSubImage(i % 8 * 32, i / 8 * 32, 32, 32, opaqueSheet));
      holeTiles.push_back(CreateSubImage(i % 8 * 32, i / 8 * 32, 32, 32, holeSheet));
    }
    font = CreateFontToHandle("", 16, 6, 2);
  }
};

struct Pixman {
  // The target starts opaque black; x8r8g8b8 ignores its top byte.
  std::vector<uint32_t> target = std::vector<uint32_t>(kW * kH, 0xFF000000u);
  std::vector<std::vector<uint32_t>> keep;
  pixman_image_t* dst;
  pixman_image_t *screen, *background, *keyedSheet, *opaqueSheet, *sprite64, *sprite48, *small32, *holeSheet;
  Pixman() {
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, target.data(), kW * 4);
    screen = PixmanImage(kW, kH, AlphaScreenPixels(), false, &keep);
    background = PixmanImage(kW, kH, OpaqueScreenPixels(), false, &keep);
    keyedSheet = PixmanImage(256, 256, KeyedSheetPixels(), true, &keep);
    opaqueSheet = PixmanImage(256, 256, OpaqueSheetPixels(), false, &keep);
    sprite64 = PixmanImage(64, 64, SpritePixels(64, 64), false, &keep);
    sprite48 = PixmanImage(48, 64, SpritePixels(48, 64), false, &keep);
    small32 = PixmanImage(32, 32, SpritePixels(32, 32), false, &keep);
    holeSheet = PixmanImage(256, 256, SparseHoleSheetPixels(), false, &keep);
  }
  ~Pixman() {
    for (pixman_image_t* i : {dst, screen, background, keyedSheet, opaqueSheet, sprite64, sprite48, small32, holeSheet})
      pixman_image_unref(i);
  }
  // Draws src centred on (cx, cy), zoomed and turned clockwise, bilinear, over the target.
  void Rotated(pixman_image_t* src, int w, int h, double cx, double cy, double zoom, double angle) {
    // Target to source: translate to the centre, turn back, unzoom, move to the image centre.
    pixman_f_transform f;
    // pixman maps target pixels to source ones, so the steps run backwards: the target point (cx,
    // cy) ends at the image centre (w / 2, h / 2).
    pixman_f_transform_init_identity(&f);
    pixman_f_transform_translate(&f, nullptr, -cx, -cy);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-angle), std::sin(-angle));
    pixman_f_transform_scale(&f, nullptr, 1 / zoom, 1 / zoom);
    pixman_f_transform_translate(&f, nullptr, w / 2.0, h / 2.0);
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Half the width and height of the turned, zoomed box: angle 0, zoom 1, w = 64 gives ex = 32,
    // so pixels cx - 32 to cx + 32.
    const double ex = (std::fabs(std::cos(angle)) * w + std::fabs(std::sin(angle)) * h) * zoom / 2;
    const double ey = (std::fabs(std::sin(angle)) * w + std::fabs(std::cos(angle)) * h) * zoom / 2;
    const int x0 = static_cast<int>(std::floor(cx - ex)), y0 = static_cast<int>(std::floor(cy - ey));
    const int x1 = static_cast<int>(std::ceil(cx + ex)), y1 = static_cast<int>(std::ceil(cy + ey));
    // Source and target origins are both (x0, y0), since the transform already places the source.
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
    // The transform and filter are reset because the same images are also drawn untransformed.
    pixman_image_set_transform(src, nullptr);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
};

// Each setup is built on first use and shared by every benchmark after it.
Ours& OurSetup() {
  static Ours ours;
  return ours;
}
Pixman& PixmanSetup() {
  static Pixman pixman;
  return pixman;
}

// ---- full-screen alpha blit ----

void Ours_FullScreenAlpha(benchmark::State& state) {
  Ours& o = OurSetup();
  SetBlendMode(1, 255);
  SetBrightness(255, 255, 255);
  for (auto _ : state) {
    DrawImage(0, 0, o.screen, true);
    // ClobberMemory keeps the compiler from dropping the drawing as unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
void Pixman_FullScreenAlpha(benchmark::State& state) {
  Pixman& p = PixmanSetup();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, p.screen, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// ---- 1,000 colour-keyed 32 x 32 tiles ----

void TilePosition(int i, int* x, int* y) {
  *x = (i * 37) % (kW - 32);
  *y = (i * 53) % (kH - 32);
}

void Ours_KeyedTiles1000(benchmark::State& state) {
  Ours& o = OurSetup();
  SetBlendMode(0, 255);
  SetBrightness(255, 255, 255);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      int x, y;
      TilePosition(i, &x, &y);
      // Tiles cycle through the 64 sub-images; pixman takes the same cell by its source offset in
      // the sheet.
      DrawImage(x, y, o.keyedTiles[i % 64], true);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
void Pixman_KeyedTiles1000(benchmark::State& state) {
  Pixman& p = PixmanSetup();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      int x, y;
      TilePosition(i, &x, &y);
      const int t = i % 64;
      pixman_image_composite32(PIXMAN_OP_OVER, p.keyedSheet, nullptr, p.dst, t % 8 * 32, t / 8 * 32, 0, 0, x, y, 32,
                               32);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// ---- 100 rotated and zoomed 64 x 64 sprites ----

void SpritePose(int i, double* cx, double* cy, double* zoom, double* angle) {
  *cx = 40 + (i * 61) % 560;
  *cy = 40 + (i * 43) % 400;
  *zoom = 0.75 + (i % 5) * 0.25;
  *angle = i * 0.37;
}

void Ours_Rotated100(benchmark::State& state) {
  Ours& o = OurSetup();
  SetBlendMode(1, 255);
  // Argument 1 is bilinear filtering, 0 the other mode; filter mode 1 is restored afterwards for
  // the benchmarks that follow.
  SetFilterMode(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      double cx, cy, zoom, angle;
      SpritePose(i, &cx, &cy, &zoom, &angle);
      DrawImageRotated(cx, cy, zoom, angle, o.sprite64, true);
    }
    benchmark::ClobberMemory();
  }
  SetFilterMode(1);
  state.SetItemsProcessed(state.iterations() * 100);
}
void Pixman_Rotated100(benchmark::State& state) {
  Pixman& p = PixmanSetup();
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      double cx, cy, zoom, angle;
      SpritePose(i, &cx, &cy, &zoom, &angle);
      p.Rotated(p.sprite64, 64, 64, cx, cy, zoom, angle);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

// ---- 400 anti-aliased glyphs ----

// 20 lines of 20 characters (ASCII and two-byte Japanese).
const std::vector<std::string>& GlyphLines() {
  // Built once, on first call.
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    const std::string ascii = "The quick brown fox ";
    // "あいうえおかきくけこ" in Shift-JIS.
    const std::string kana = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1";
    for (int i = 0; i < 20; ++i) out.push_back(i % 2 ? ascii : kana + kana);
    return out;
  }();
  return lines;
}

void Ours_Glyphs400(benchmark::State& state) {
  Ours& o = OurSetup();
  if (o.font <= 0) {
    state.SkipWithError("no font");
    return;
  }
  SetBlendMode(1, 255);
  SetBrightness(255, 255, 255);
  const auto& lines = GlyphLines();
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) DrawTextWithFont(8, 8 + i * 22, lines[i], 0xFFFFFF, o.font);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 400);
}

// The same glyph masks as A8 images, placed as our text drawer places them.
struct PixmanGlyph {
  pixman_image_t* mask = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
};

void Pixman_Glyphs400(benchmark::State& state) {
  Ours& o = OurSetup();
  Pixman& p = PixmanSetup();
  // Uses our font's own glyphs, so pixman draws the same masks.
  text_internal::Font* font = text_internal::FindFont(o.font);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  std::vector<std::vector<uint8_t>> masks;
  std::vector<PixmanGlyph> glyphs;
  masks.reserve(400);
  const auto& lines = GlyphLines();
  for (int i = 0; i < 20; ++i) {
    const std::string& s = lines[i];
    int pen = 8;
    for (size_t k = 0; k < s.size();) {
      // A lead byte of 0x81 or more starts a two-byte character.
      const size_t len = (static_cast<unsigned char>(s[k]) >= 0x81) ? 2 : 1;
      size_t decoded = len;
      const char32_t cp = SjisDecodeChar(s, k, &decoded);
      const text_internal::Glyph& g = text_internal::GlyphFor(*font, cp, len);
      PixmanGlyph pg;
      // Glyphs with no body, such as spaces, only move the pen, so fewer than 400 masks may exist;
      // the glyphs counter reports how many.
      if (g.bodyW > 0 && g.bodyH > 0) {
        // pixman wants rows padded to 4 bytes.
        const int stride = (g.bodyW + 3) & ~3;
        masks.emplace_back(static_cast<size_t>(stride) * g.bodyH, 0);
        for (int r = 0; r < g.bodyH; ++r) std::memcpy(masks.back().data() + r * stride, g.body.data() + r * g.bodyW, g.bodyW);
        // The mask uses its buffer in masks without copying; reserve(400) makes room for every
        // mask up front.
        pg.mask = pixman_image_create_bits(PIXMAN_a8, g.bodyW, g.bodyH, reinterpret_cast<uint32_t*>(masks.back().data()),
                                           stride);
        // Placed at the pen plus the glyph's offset, on the line's top at 8 + i * 22.
        pg.x = pen + g.bodyX, pg.y = 8 + i * 22 + g.bodyY, pg.w = g.bodyW, pg.h = g.bodyH;
        glyphs.push_back(pg);
      }
      pen += g.advance;
      k += len;
    }
  }
  pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  // A white fill through each mask draws the text in 0xFFFFFF, as Ours_Glyphs400 does.
  pixman_image_t* solid = pixman_image_create_solid_fill(&white);
  for (auto _ : state) {
    for (const PixmanGlyph& g : glyphs) {
      pixman_image_composite32(PIXMAN_OP_OVER, solid, g.mask, p.dst, 0, 0, 0, 0, g.x, g.y, g.w, g.h);
    }
    benchmark::ClobberMemory();
  }
  for (const PixmanGlyph& g : glyphs) pixman_image_unref(g.mask);
  pixman_image_unref(solid);
  state.SetItemsProcessed(state.iterations() * 400);
  state.counters["glyphs"] = static_cast<double>(glyphs.size());
}

// ---- mixed scene: 3,000 blits, about 5 million pixels ----
//   1 full-screen opaque background, 1,500 opaque 32 x 32 ground tiles, 1,000 keyed 32 x 32 tiles,
//   400 alpha 48 x 64 sprites, 50 sprites stretched twice (32 -> 64, bilinear), 40 rotated 64 x 64 sprites,
//   8 translucent 64 x 64 pictures and one additive full-screen tone.

void Ours_MixedScene(benchmark::State& state) {
  Ours& o = OurSetup();
  SetFilterMode(1);
  SetBrightness(255, 255, 255);
  int64_t blits = 0;
  for (auto _ : state) {
    // Reset every iteration, so the counter is one frame's count: 1 + 1500 + 1000 + 400 + 50 + 40
    // + 8 + 1 = 3000.
    blits = 0;
    SetBlendMode(0, 255);
    DrawImage(0, 0, o.background, true), ++blits;
    // A 20 x 15 grid of 32-pixel tiles fills the 640 x 480 screen; 1500 tiles cover each cell five
    // times.
    for (int i = 0; i < 1500; ++i, ++blits) DrawImage((i % 20) * 32, (i / 20 % 15) * 32, o.opaqueTiles[i % 64], true);
    for (int i = 0; i < 1000; ++i, ++blits) {
      int x, y;
      TilePosition(i, &x, &y);
      DrawImage(x, y, o.keyedTiles[i % 64], true);
    }
    for (int i = 0; i < 400; ++i, ++blits) DrawImage((i * 29) % (kW - 48), (i * 31) % (kH - 64), o.sprite48, true);
    for (int i = 0; i < 50; ++i, ++blits) {
      const int x = (i * 71) % (kW - 64), y = (i * 23) % (kH - 64);
      DrawImageStretched(x, y, x + 64, y + 64, o.small32, true);
    }
    SetBlendMode(1, 255);
    for (int i = 0; i < 40; ++i, ++blits) {
      double cx, cy, zoom, angle;
      SpritePose(i, &cx, &cy, &zoom, &angle);
      DrawImageRotated(cx, cy, 1.0, angle, o.sprite64, true);
    }
    // The eight pictures draw at opacity 128.
    SetBlendMode(1, 128);
    for (int i = 0; i < 8; ++i, ++blits) DrawImage(i * 70, 200, o.sprite64, true);
    SetBlendMode(2, 255);
    // The additive full-screen rectangle is the tone.
    DrawRectangle(0, 0, kW, kH, MakeColor(20, 10, 0), true), ++blits;
    benchmark::ClobberMemory();
  }
  state.counters["blits"] = static_cast<double>(blits);
  state.SetItemsProcessed(state.iterations() * blits);
}

void Pixman_MixedScene(benchmark::State& state) {
  Pixman& p = PixmanSetup();
  // 8-bit channels become pixman's 16-bit ones by * 257 (20 gives 5140).
  pixman_color_t tone = {20 * 257, 10 * 257, 0, 0xFFFF};
  pixman_image_t* toneFill = pixman_image_create_solid_fill(&tone);
  // Mask alpha 0x8080 is 128 out of 255, the counterpart of opacity 128.
  pixman_color_t half = {0, 0, 0, 0x8080};
  pixman_image_t* halfMask = pixman_image_create_solid_fill(&half);
  int64_t blits = 0;
  for (auto _ : state) {
    blits = 0;
    pixman_image_composite32(PIXMAN_OP_SRC, p.background, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH), ++blits;
    for (int i = 0; i < 1500; ++i, ++blits) {
      const int t = i % 64;
      pixman_image_composite32(PIXMAN_OP_SRC, p.opaqueSheet, nullptr, p.dst, t % 8 * 32, t / 8 * 32, 0, 0,
                               (i % 20) * 32, (i / 20 % 15) * 32, 32, 32);
    }
    for (int i = 0; i < 1000; ++i, ++blits) {
      int x, y;
      TilePosition(i, &x, &y);
      const int t = i % 64;
      pixman_image_composite32(PIXMAN_OP_OVER, p.keyedSheet, nullptr, p.dst, t % 8 * 32, t / 8 * 32, 0, 0, x, y, 32,
                               32);
    }
    for (int i = 0; i < 400; ++i, ++blits) {
      pixman_image_composite32(PIXMAN_OP_OVER, p.sprite48, nullptr, p.dst, 0, 0, 0, 0, (i * 29) % (kW - 48),
                               (i * 31) % (kH - 64), 48, 64);
    }
    for (int i = 0; i < 50; ++i, ++blits) {
      const int x = (i * 71) % (kW - 64), y = (i * 23) % (kH - 64);
      // The doubling stretch is a zoom of 2 at angle 0 centred on the 64 x 64 box, so it filters
      // bilinearly as ours does.
      p.Rotated(p.small32, 32, 32, x + 32, y + 32, 2.0, 0);
    }
    for (int i = 0; i < 40; ++i, ++blits) {
      double cx, cy, zoom, angle;
      SpritePose(i, &cx, &cy, &zoom, &angle);
      p.Rotated(p.sprite64, 64, 64, cx, cy, 1.0, angle);
    }
    for (int i = 0; i < 8; ++i, ++blits) {
      pixman_image_composite32(PIXMAN_OP_OVER, p.sprite64, halfMask, p.dst, 0, 0, 0, 0, i * 70, 200, 64, 64);
    }
    pixman_image_composite32(PIXMAN_OP_ADD, toneFill, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH), ++blits;
    benchmark::ClobberMemory();
  }
  pixman_image_unref(toneFill);
  pixman_image_unref(halfMask);
  state.counters["blits"] = static_cast<double>(blits);
  state.SetItemsProcessed(state.iterations() * blits);
}

// ---- the anchor workloads ----

// Draws one anchor workload with either renderer onto its current target.
struct Anchor {
  // One workload per renderer, drawn onto whatever target it currently has.
  void (*ours)(Ours&);
  void (*pixman)(Pixman&);
};

void OursHalfOpacityBlit(Ours& o) {
  SetBlendMode(1, 128);
  DrawImage(0, 0, o.background, true);
}
void PixmanHalfOpacityBlit(Pixman& p) {
  // The half-opacity mask is made once, on first call.
  static pixman_image_t* half = [] {
    pixman_color_t c = {0, 0, 0, 0x8080};
    return pixman_image_create_solid_fill(&c);
  }();
  pixman_image_composite32(PIXMAN_OP_OVER, p.background, half, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
}

void OursAdditiveBlend(Ours& o) {
  SetBlendMode(2, 255);
  DrawImage(0, 0, o.screen, true);
}
void PixmanAdditiveBlend(Pixman& p) {
  pixman_image_composite32(PIXMAN_OP_ADD, p.screen, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
}

void OursSparseHoleTiles(Ours& o) {
  SetBlendMode(1, 255);
  for (int i = 0; i < 1000; ++i) {
    int x, y;
    TilePosition(i, &x, &y);
    DrawImage(x, y, o.holeTiles[i % 64], true);
  }
}
void PixmanSparseHoleTiles(Pixman& p) {
  for (int i = 0; i < 1000; ++i) {
    int x, y;
    TilePosition(i, &x, &y);
    const int t = i % 64;
    pixman_image_composite32(PIXMAN_OP_OVER, p.holeSheet, nullptr, p.dst, t % 8 * 32, t / 8 * 32, 0, 0, x, y, 32, 32);
  }
}

void OursRotatedSprites(Ours& o) {
  SetBlendMode(1, 255);
  SetFilterMode(1);
  for (int i = 0; i < 100; ++i) {
    double cx, cy, zoom, angle;
    SpritePose(i, &cx, &cy, &zoom, &angle);
    DrawImageRotated(cx, cy, zoom, angle, o.sprite64, true);
  }
}
void PixmanRotatedSprites(Pixman& p) {
  for (int i = 0; i < 100; ++i) {
    double cx, cy, zoom, angle;
    SpritePose(i, &cx, &cy, &zoom, &angle);
    p.Rotated(p.sprite64, 64, 64, cx, cy, zoom, angle);
  }
}

// Both renderers start from the opaque full-screen picture.
void ResetScreens(Ours& o, Pixman& p) {
  // Our side must draw to the back screen, the one CompareOnce reads back.
  SetDrawTarget(kBackScreen);
  SetBlendMode(0, 255);
  SetBrightness(255, 255, 255);
  DrawImage(0, 0, o.background, true);
  pixman_image_composite32(PIXMAN_OP_SRC, p.background, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
}

// A channel may differ by this much (rounding and the filters' weights), and no more than this share of
// the pixels may differ at all (the rotated sprites' outlines fall on slightly different pixels).
constexpr int kChannelTolerance = 2;
// 1 % of 640 x 480 is 3072 pixels.
constexpr double kOutlineShare = 0.01;

// Draws the workload once with both renderers and compares the colour channels; an error names the first
// difference beyond the tolerance.
std::string CompareOnce(const Anchor& anchor) {
  Ours& o = OurSetup();
  Pixman& p = PixmanSetup();
  ResetScreens(o, p);
  anchor.ours(o);
  anchor.pixman(p);
  const std::vector<uint32_t> ours = platform_testing::ReadBackBuffer();
  int differing = 0;
  std::string first;
  for (int i = 0; i < kW * kH; ++i) {
    int worst = 0;
    // Compares red, green and blue only; the alpha byte is left out, as pixman's x8r8g8b8 target
    // does not keep it.
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = static_cast<int>((ours[i] >> shift) & 0xFF), b = static_cast<int>((p.target[i] >> shift) & 0xFF);
      worst = std::max(worst, std::abs(a - b));
    }
    if (worst > kChannelTolerance) {
      // Only the first difference is put into words for the message.
      if (++differing == 1) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d): %08X against pixman's %08X", i % kW, i / kW, ours[i],
                      p.target[i]);
        first = text;
      }
    }
  }
  // Passes if at most the outline share differs; the message gives the count and the first pixel.
  if (differing > static_cast<int>(kOutlineShare * kW * kH)) return std::to_string(differing) + " pixels differ, " + first;
  return std::string();
}

void RunAnchor(benchmark::State& state, const Anchor& anchor, bool pixman) {
  // A workload whose pictures disagree is skipped without timing.
  if (const std::string error = CompareOnce(anchor); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  Ours& o = OurSetup();
  Pixman& p = PixmanSetup();
  // The comparison left its drawing on both screens, so both start again from the same picture.
  ResetScreens(o, p);
  for (auto _ : state) {
    if (pixman) {
      anchor.pixman(p);
    } else {
      anchor.ours(o);
    }
    benchmark::ClobberMemory();
  }
  // Opaque blending and filter mode 1 are restored for the benchmarks that follow.
  SetBlendMode(0, 255);
  SetFilterMode(1);
}

const Anchor kHalfOpacityBlit{OursHalfOpacityBlit, PixmanHalfOpacityBlit};
const Anchor kAdditiveBlend{OursAdditiveBlend, PixmanAdditiveBlend};
const Anchor kSparseHoleTiles{OursSparseHoleTiles, PixmanSparseHoleTiles};
const Anchor kRotatedSprites{OursRotatedSprites, PixmanRotatedSprites};

void BM_AnchorHalfOpacityBlit(benchmark::State& state) { RunAnchor(state, kHalfOpacityBlit, false); }
void BM_PixmanHalfOpacityBlit(benchmark::State& state) { RunAnchor(state, kHalfOpacityBlit, true); }
void BM_AnchorAdditiveBlend(benchmark::State& state) { RunAnchor(state, kAdditiveBlend, false); }
void BM_PixmanAdditiveBlend(benchmark::State& state) { RunAnchor(state, kAdditiveBlend, true); }
void BM_AnchorSparseHoleTiles(benchmark::State& state) { RunAnchor(state, kSparseHoleTiles, false); }
void BM_PixmanSparseHoleTiles(benchmark::State& state) { RunAnchor(state, kSparseHoleTiles, true); }
void BM_AnchorRotatedSprites(benchmark::State& state) { RunAnchor(state, kRotatedSprites, false); }
void BM_PixmanRotatedSprites(benchmark::State& state) { RunAnchor(state, kRotatedSprites, true); }

}  // namespace

BENCHMARK(BM_AnchorHalfOpacityBlit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanHalfOpacityBlit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnchorAdditiveBlend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanAdditiveBlend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnchorSparseHoleTiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanSparseHoleTiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnchorRotatedSprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanRotatedSprites)->Unit(benchmark::kMicrosecond);

BENCHMARK(Ours_FullScreenAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_FullScreenAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_KeyedTiles1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_KeyedTiles1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_Rotated100)->Arg(1)->Arg(0)->ArgName("bilinear")->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_Rotated100)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_Glyphs400)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_Glyphs400)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_MixedScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_MixedScene)->Unit(benchmark::kMicrosecond);

// TARV_BENCH_BASELINE=1 measures the four-pixel (SSE2) kernels on a processor that has AVX2.
int main(int argc, char** argv) {
  // Only the exact value "1" turns the wide kernels off.
  if (const char* baseline = std::getenv("TARV_BENCH_BASELINE"); baseline && std::strcmp(baseline, "1") == 0) {
    render::avx2::SetEnabled(false);
  }
  // Records in the report which kernels ran.
  benchmark::AddCustomContext("wide kernels", render::avx2::Available() ? "AVX2" : "SSE2");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

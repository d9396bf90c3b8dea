// Glyph rasterising and the glyph sets shared by the fonts that draw alike.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "platform/text/face_internal.h"
#include "platform/text/font_store.h"

namespace text_internal {

namespace {

// A glyph set is emptied when it grows past either limit.
constexpr size_t kMaxCachedGlyphs = 4096;
constexpr size_t kMaxCachedBytes = 16 * 1024 * 1024;

uint32_t GlyphKey(char32_t codePoint, size_t length) {
  return static_cast<uint32_t>(codePoint & 0x7FFFFFFF) | (length >= 2 ? 0x80000000u : 0u);
}

// Control characters and bytes that are no character draw nothing.
bool IsBlank(char32_t codePoint) { return codePoint < 0x20 || codePoint == 0x7F || codePoint == 0xFFFD; }

int CellAdvance(const Font& font, size_t length) { return length >= 2 ? font.size : (font.size + 1) / 2; }

// The face that has the character: the font's own, else the Japanese stand-in, else the own face's
// missing-glyph box.
FontFace* FaceFor(Font& font, char32_t codePoint, FT_UInt* index) {
  *index = 0;
  if (font.primary) {
    *index = FT_Get_Char_Index(font.primary->face, codePoint);
    if (*index) return font.primary;
  }
  if (font.fallback) {
    FT_UInt i = FT_Get_Char_Index(font.fallback->face, codePoint);
    if (i) {
      *index = i;
      return font.fallback;
    }
  }
  return font.primary;
}

// Copies a rendered bitmap into 8-bit coverage (0-255); a plain font's coverage is 0 or 255.
void CopyCoverage(FT_Library library, const FT_Bitmap& source, bool antiAliased, Glyph& g) {
  FT_Bitmap gray;
  FT_Bitmap_Init(&gray);
  if (FT_Bitmap_Convert(library, &source, &gray, 1) != 0 || gray.width == 0 || gray.rows == 0) {
    FT_Bitmap_Done(library, &gray);
    return;
  }
  int levels = gray.num_grays > 1 ? gray.num_grays - 1 : 1;
  g.bodyW = static_cast<int>(gray.width);
  g.bodyH = static_cast<int>(gray.rows);
  g.body.assign(static_cast<size_t>(g.bodyW) * g.bodyH, 0);
  const unsigned char* top = gray.buffer;
  if (gray.pitch < 0) top -= static_cast<ptrdiff_t>(gray.pitch) * (gray.rows - 1);
  for (int y = 0; y < g.bodyH; ++y) {
    const unsigned char* row = top + static_cast<ptrdiff_t>(gray.pitch) * y;
    uint8_t* out = g.body.data() + static_cast<size_t>(y) * g.bodyW;
    for (int x = 0; x < g.bodyW; ++x) {
      int v = row[x] * 255 / levels;
      if (v > 255) v = 255;
      out[x] = static_cast<uint8_t>(antiAliased ? v : (v >= 128 ? 255 : 0));
    }
  }
  FT_Bitmap_Done(library, &gray);
}

// The outline: every covered pixel spreads its coverage over a disc of radius `edge`.
void MakeEdge(Glyph& g, int edge) {
  if (g.body.empty()) return;
  g.edgeW = g.bodyW + 2 * edge;
  g.edgeH = g.bodyH + 2 * edge;
  g.edgeX = g.bodyX - edge;
  g.edgeY = g.bodyY - edge;
  g.edge.assign(static_cast<size_t>(g.edgeW) * g.edgeH, 0);
  std::vector<int> offsets;
  for (int dy = -edge; dy <= edge; ++dy)
    for (int dx = -edge; dx <= edge; ++dx)
      if (dx * dx + dy * dy <= edge * edge + edge) offsets.push_back((dy + edge) * g.edgeW + dx + edge);
  for (int y = 0; y < g.bodyH; ++y) {
    for (int x = 0; x < g.bodyW; ++x) {
      uint8_t v = g.body[static_cast<size_t>(y) * g.bodyW + x];
      if (!v) continue;
      uint8_t* base = g.edge.data() + static_cast<size_t>(y) * g.edgeW + x;
      for (int o : offsets)
        if (base[o] < v) base[o] = v;
    }
  }
}

size_t GlyphBytes(const Glyph& g) { return sizeof(Glyph) + g.body.size() + g.edge.size(); }

bool HasInk(const Glyph& g) {
  return std::any_of(g.body.begin(), g.body.end(), [](uint8_t v) { return v != 0; });
}

// Loads a glyph into the face's slot, hinted for smooth or plain rendering, and emboldens a thick font's
// outline; `bold` is the emboldening in 26.6 pixels. False when the glyph cannot be loaded.
bool LoadGlyph(const Font& font, FT_Face face, FT_UInt index, bool smooth, FT_Pos* bold) {
  *bold = 0;
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | (smooth ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO)) != 0)
    return false;
  FT_GlyphSlot slot = face->glyph;
  if (font.thickness >= 7 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    *bold = std::max<FT_Pos>(32, static_cast<FT_Pos>(font.size) * 64 / 24);
    FT_Outline_Embolden(&slot->outline, *bold);
  }
  return true;
}

// Renders the loaded glyph into `g`'s body (a bitmap glyph is taken as it is). False when it cannot be.
bool RenderGlyph(FT_GlyphSlot slot, bool smooth, Glyph& g) {
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
    return false;
  CopyCoverage(slot->library, slot->bitmap, smooth, g);
  return true;
}

void Rasterise(Font& font, char32_t codePoint, size_t length, Glyph& g) {
  g.advance = CellAdvance(font, length);
  if (IsBlank(codePoint)) return;
  FT_UInt index = 0;
  FontFace* ff = FaceFor(font, codePoint, &index);
  if (!ff) return;
  FT_Face face = ff->face;
  FT_Activate_Size(ff->size);
  const bool aa = font.AntiAliased();
  FT_Pos bold = 0;
  if (!LoadGlyph(font, face, index, aa, &bold)) return;
  FT_GlyphSlot slot = face->glyph;
  const bool drawsSomething = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0;
  if (!font.cellWidths) g.advance = static_cast<int>((slot->advance.x + bold + 32) >> 6);
  if (!RenderGlyph(slot, aa, g)) return;
  // Hinting can narrow a thin stroke to no height at all (the underscore's, the overline's at most sizes):
  // the smooth renderer then covers no pixel, where the plain renderer keeps the stroke one pixel wide. Such
  // a glyph is drawn as the plain font draws it.
  FT_Pos plainBold = 0;
  if (aa && drawsSomething && !HasInk(g) && LoadGlyph(font, face, index, false, &plainBold))
    RenderGlyph(slot, false, g);
  g.bodyX = slot->bitmap_left;
  g.bodyY = font.baseline - slot->bitmap_top;
  if (font.Edged()) MakeEdge(g, font.edgeSize);
}

Glyph& FindOrMake(Font& font, char32_t codePoint, size_t length) {
  GlyphSet& set = *font.glyphs;
  uint32_t key = GlyphKey(codePoint, length);
  auto it = set.glyphs.find(key);
  if (it != set.glyphs.end()) return it->second;
  if (set.glyphs.size() >= kMaxCachedGlyphs || set.cachedBytes >= kMaxCachedBytes) {
    set.glyphs.clear();
    set.cachedBytes = 0;
  }
  Glyph& g = set.glyphs[key];
  Rasterise(font, codePoint, length, g);
  set.cachedBytes += GlyphBytes(g);
  return g;
}

}  // namespace

int CharAdvance(Font& font, char32_t codePoint, size_t length) {
  if (font.cellWidths) return CellAdvance(font, length);
  return GlyphFor(font, codePoint, length).advance;
}

const Glyph& GlyphFor(Font& font, char32_t codePoint, size_t length) { return FindOrMake(font, codePoint, length); }

namespace {

// What a glyph is made from: the faces (open for the life of the process), the size, whether it is
// emboldened, smoothed or edged (and how wide), the cell widths and the baseline.
using Kind = std::tuple<FT_Face, FT_Face, int, bool, bool, int, bool, int>;

struct Store {
  std::map<Kind, std::unique_ptr<GlyphSet>> sets;
  GlyphSet* madeAhead = nullptr;
};

// Never destroyed: fonts held by other statics are released into it while the process ends.
Store& TheStore() {
  static auto* store = new Store;
  return *store;
}

Kind KindOf(const Font& font) {
  return Kind{font.primary ? font.primary->face : nullptr, font.fallback ? font.fallback->face : nullptr,
              font.size, font.thickness >= 7, font.AntiAliased(), font.Edged() ? font.edgeSize : 0,
              font.cellWidths, font.baseline};
}

void Erase(GlyphSet* set) {
  Store& store = TheStore();
  for (auto it = store.sets.begin(); it != store.sets.end(); ++it) {
    if (it->second.get() == set) {
      store.sets.erase(it);
      return;
    }
  }
}

// A set made ahead that no font uses keeps only the glyphs made ahead.
void KeepOnlyMadeAhead(GlyphSet& set) {
  size_t bytes = 0;
  for (auto it = set.glyphs.begin(); it != set.glyphs.end();) {
    if (it->second.madeAhead) {
      bytes += GlyphBytes(it->second);
      ++it;
    } else {
      it = set.glyphs.erase(it);
    }
  }
  set.cachedBytes = bytes;
  set.glyphs.rehash(0);
}

}  // namespace

GlyphSet* AcquireGlyphSet(const Font& font) {
  std::unique_ptr<GlyphSet>& set = TheStore().sets[KindOf(font)];
  if (!set) set = std::make_unique<GlyphSet>();
  ++set->users;
  return set.get();
}

void ReleaseGlyphSet(GlyphSet* set) {
  if (!set || --set->users > 0) return;
  if (set->madeAhead)
    KeepOnlyMadeAhead(*set);
  else
    Erase(set);
}

void KeepSetMadeAhead(Font& font) {
  Store& store = TheStore();
  GlyphSet* set = font.glyphs;
  if (!set || store.madeAhead == set) return;
  if (GlyphSet* before = store.madeAhead) {
    before->madeAhead = false;
    if (before->users == 0) Erase(before);
  }
  set->madeAhead = true;
  store.madeAhead = set;
}

const Glyph& GlyphMadeAhead(Font& font, char32_t codePoint, size_t length) {
  Glyph& g = FindOrMake(font, codePoint, length);
  g.madeAhead = true;
  return g;
}

size_t GlyphSetCount() { return TheStore().sets.size(); }

size_t GlyphStoreBytes() {
  size_t bytes = 0;
  for (const auto& [kind, set] : TheStore().sets) bytes += set->cachedBytes;
  return bytes;
}

}  // namespace text_internal

#pragma once
// Inside the text drawer: font records, the faces behind them and their glyph caches.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace text_internal {

// A glyph's coverage masks, placed relative to the top-left corner of its character cell.
struct Glyph {
  int advance = 0;
  int bodyX = 0, bodyY = 0, bodyW = 0, bodyH = 0;
  std::vector<uint8_t> body;
  // The outline of an edged font: the body dilated by the edge size (covers the body too).
  int edgeX = 0, edgeY = 0, edgeW = 0, edgeH = 0;
  std::vector<uint8_t> edge;
  bool madeAhead = false;  // kept while its set is the one made ahead (PrepareGlyphs)
};

struct FontFace;  // one face of one font file at one size

// The glyphs of the fonts that draw alike (the same faces, size, weight, smoothing and edge). A set lives
// while a font uses it: fonts made while another of their kind lives find its glyphs made, and the set goes
// with the last font that uses it. The set that glyphs were last made ahead for (PrepareGlyphs) stays
// without fonts too, holding only the glyphs made ahead, so that the fonts of its kind made later find them.
struct GlyphSet {
  std::unordered_map<uint32_t, Glyph> glyphs;
  size_t cachedBytes = 0;  // masks and records of the glyphs
  int users = 0;           // live fonts drawing with the set
  bool madeAhead = false;  // the set of the latest PrepareGlyphs
};

struct Font {
  int size = 16;
  int thickness = 6;
  int type = 0;
  int edgeSize = 1;
  bool cellWidths = true;  // fixed-pitch face: half cells for one-byte characters, whole cells for two
  int baseline = 14;       // pixels from the cell's top
  FontFace* primary = nullptr;
  FontFace* fallback = nullptr;  // a Japanese face for characters the primary lacks
  GlyphSet* glyphs = nullptr;    // shared with the fonts that draw alike; released with the font

  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();

  bool AntiAliased() const { return type == 2 || type == 3; }
  bool Edged() const { return type == 1 || type == 3; }
};

// Builds a font for a Shift-JIS face name; null when no face at all can be found.
Font* MakeFont(const std::string& sjisFace, int size, int thickness, int type, int edgeSize);
// The same from the settings as CreateFontToHandle takes them (default and clamped the same way); null
// where it answers -1.
Font* MakeFontFor(const std::string& sjisFace, int size, int thickness, int fontType, int edgeSize);

// The font of a handle, or null. Handle values come from CreateFontToHandle.
Font* FindFont(int handle);
// The default font, rebuilt after its settings changed; null when no face can be found.
Font* DefaultFont();

// The advance of one character (`length` is its byte count, 1 or 2).
int CharAdvance(Font& font, char32_t codePoint, size_t length);
// The cached glyph of one character. The reference stays valid until the next GlyphFor on a font that draws
// alike, and while the font lives.
const Glyph& GlyphFor(Font& font, char32_t codePoint, size_t length);
// The glyph set of the fonts that draw like `font` (its faces and settings made), counted as used by it
// until ReleaseGlyphSet.
GlyphSet* AcquireGlyphSet(const Font& font);
// A font no longer uses the set. Without users the set goes, or, when it is the set made ahead, keeps only
// its glyphs made ahead. Null is ignored.
void ReleaseGlyphSet(GlyphSet* set);
// The set of `font` becomes the set made ahead, which stays without fonts; the one before is let go (and
// goes when no font uses it).
void KeepSetMadeAhead(Font& font);
// GlyphFor, the glyph then kept with its set while the set is the one made ahead.
const Glyph& GlyphMadeAhead(Font& font, char32_t codePoint, size_t length);
// The glyph sets alive and the bytes their glyphs hold.
size_t GlyphSetCount();
size_t GlyphStoreBytes();

}  // namespace text_internal

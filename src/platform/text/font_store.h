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
};

struct FontFace;  // one face of one font file at one size

// The glyphs of the fonts that draw alike (the same faces, size, weight, smoothing and edge). Sets are made
// once per kind of font and kept for the life of the process, so that a font made again (a new handle, a
// title start) finds the glyphs made before, and glyphs can be made ahead (PrepareGlyphs).
struct GlyphSet {
  std::unordered_map<uint32_t, Glyph> glyphs;
  size_t cachedBytes = 0;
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
  GlyphSet* glyphs = nullptr;    // shared with the fonts that draw alike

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
// alike.
const Glyph& GlyphFor(Font& font, char32_t codePoint, size_t length);
// The glyph set of the fonts that draw like `font` (its faces and settings made).
GlyphSet* SharedGlyphSet(const Font& font);

}  // namespace text_internal

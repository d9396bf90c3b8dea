#pragma once
// A tiny TrueType font assembled byte by byte, so that font tests can rely on exact glyph shapes.
//
// Units per em 1000, ascender 880, descender -120. Glyphs: a full-width box (advance 1000, ink from
// x 100 to 900 and y 0 to 700) for あ, ア, 日 and 本, a half-width box (advance 500, ink from x 50 to 450,
// y 0 to 700) for 'A'. Nothing else is mapped.
#include <cstdint>
#include <string>
#include <vector>

namespace text_testing {

std::vector<unsigned char> BuildBoxFont(const std::string& family);

}  // namespace text_testing

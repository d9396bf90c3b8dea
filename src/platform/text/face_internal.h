#pragma once
// Inside the text drawer: a FreeType face opened at one font's pixel size.
#include <ft2build.h>
#include FT_FREETYPE_H

namespace text_internal {

struct FontFace {
  FT_Face face = nullptr;  // shared by every font of the same file; stays open
  FT_Size size = nullptr;  // this font's own size object
};

}  // namespace text_internal

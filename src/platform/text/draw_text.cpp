// Measuring and drawing Shift-JIS text.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/checked_math.h"
#include "common/format.h"
#include "common/sjis.h"
#include "platform/render/surface.h"
#include "platform/text.h"
#include "platform/text/font_store.h"

using text_internal::Font;
using text_internal::Glyph;

namespace {

constexpr char32_t kUnknown = 0xFFFFFFFF;

// Two-byte characters decode through iconv once each; the results are kept.
char32_t Decode(std::string_view text, size_t i, size_t* length) {
  if (SjisCharLength(text, i) != 2) return SjisDecodeChar(text, i, length);
  // Only characters that SjisCharLength reports as two bytes use the table. Any other character
  // goes straight to SjisDecodeChar, which sets `length` itself.
  static std::vector<char32_t> table(65536, kUnknown);
  // The lead byte is the high half and the trail byte the low half, so each byte pair has its own
  // slot of the 65536; for example, bytes 0x12 0x34 use slot 0x1234.
  size_t code = static_cast<size_t>(static_cast<unsigned char>(text[i])) << 8 | static_cast<unsigned char>(text[i + 1]);
  *length = 2;
  if (table[code] == kUnknown) table[code] = SjisDecodeChar(text, i, length);
  return table[code];
}

// Walks the text one character at a time and calls visit(codePoint, byteLength) for each. When
// visit returns false the walk stops there.
template <class Visit>
void ForEachChar(std::string_view text, Visit visit) {
  size_t i = 0;
  while (i < text.size()) {
    size_t length = 1;
    char32_t codePoint = Decode(text, i, &length);
    // A zero length would leave `i` where it is and loop forever, so every step moves at least one
    // byte.
    if (length == 0) length = 1;
    if (!visit(codePoint, length)) return;
    i += length;
  }
}

// The view ends at the first NUL within `byteCount` bytes. For example, "AB\0C" with a count of 4
// gives "AB". A null pointer or a count of zero or less gives an empty view.
std::string_view Bounded(const char* sjis, int byteCount) {
  if (!sjis || byteCount <= 0) return {};
  return std::string_view(sjis, strnlen(sjis, static_cast<size_t>(byteCount)));
}

int Measure(Font& font, std::string_view text) {
  // The sum is kept in 64 bits so that a long string cannot overflow before SaturateToInt clamps
  // it to the int range.
  int64_t width = 0;
  ForEachChar(text, [&](char32_t cp, size_t length) {
    width += text_internal::CharAdvance(font, cp, length);
    return true;
  });
  return SaturateToInt(width);
}

void BlendMask(int64_t x, int64_t y, const std::vector<uint8_t>& mask, int w, int h, uint32_t color,
               const render::Surface& target) {
  // The mask's row stride is its width `w`.
  if (mask.empty() || w <= 0 || h <= 0) return;
  // The checks are made in 64 bits, so a pen far past the int range is rejected here instead of
  // wrapping in the casts below. Masks that lie wholly outside the target are dropped.
  if (x >= target.width || y >= target.height || x + w <= 0 || y + h <= 0) return;
  render::BlendCoverage(static_cast<int>(x), static_cast<int>(y), mask.data(), w, h, w, color);
}

// Draws a mask zoomed by (zx, zy) with its top-left corner at (ox, oy), clipped to the target. Anti-aliased
// masks are filtered (bilinear, several samples per pixel when shrinking); plain ones take the nearest pixel.
void BlendMaskScaled(double ox, double oy, const std::vector<uint8_t>& mask, int w, int h, double zx, double zy,
                     bool smooth, uint32_t color, const render::Surface& target) {
  if (mask.empty() || w <= 0 || h <= 0) return;
  // The destination rectangle is the scaled mask's extent widened to whole pixels and cut to the
  // target. For example, ox = -2.5, w = 10 and zx = 0.5 give left 0 and right ceil(2.5) = 3.
  double left = std::max(0.0, std::floor(ox));
  double top = std::max(0.0, std::floor(oy));
  double right = std::min(static_cast<double>(target.width), std::ceil(ox + w * zx));
  double bottom = std::min(static_cast<double>(target.height), std::ceil(oy + h * zy));
  // The negated tests also return when a bound is NaN.
  if (!(left < right) || !(top < bottom)) return;
  int dx0 = static_cast<int>(left), dy0 = static_cast<int>(top);
  int bw = static_cast<int>(right) - dx0, bh = static_cast<int>(bottom) - dy0;
  // Coverage for the clipped rectangle only, with row stride `bw`.
  std::vector<uint8_t> out(static_cast<size_t>(bw) * bh, 0);
  auto at = [&](int sx, int sy) -> double {
    // Samples outside the source read as zero coverage, so the filtered edges fade out instead of
    // reading past the mask.
    if (sx < 0 || sy < 0 || sx >= w || sy >= h) return 0.0;
    return mask[static_cast<size_t>(sy) * w + sx];
  };
  // When shrinking, each axis takes ceil(1/zoom) samples per destination pixel, capped at 8. For
  // example, zx = 0.3 gives ceil(3.33) = 4, so 4 samples across; zooms of 1 or more give 1.
  int nx = smooth ? std::clamp(static_cast<int>(std::ceil(1.0 / zx)), 1, 8) : 1;
  int ny = smooth ? std::clamp(static_cast<int>(std::ceil(1.0 / zy)), 1, 8) : 1;
  for (int py = 0; py < bh; ++py) {
    for (int px = 0; px < bw; ++px) {
      double sum = 0;
      for (int j = 0; j < ny; ++j) {
        // Samples sit at evenly spaced points inside the destination pixel and map back to source
        // space by removing the origin and dividing by the zoom.
        double sy = (dy0 + py + (j + 0.5) / ny - oy) / zy;
        for (int i = 0; i < nx; ++i) {
          double sx = (dx0 + px + (i + 0.5) / nx - ox) / zx;
          if (!smooth) {
            // Nearest pixel: the source pixel the sample point falls in.
            sum += at(static_cast<int>(std::floor(sx)), static_cast<int>(std::floor(sy)));
            continue;
          }
          // The half-pixel shift makes integer coordinates address pixel centres. For example, sx
          // = 3.75 gives fx = 3.25, x0 = 3 and ax = 0.25, so pixels 3 and 4 weigh 0.75 and 0.25.
          double fx = sx - 0.5, fy = sy - 0.5;
          int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
          double ax = fx - x0, ay = fy - y0;
          sum += (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
                 (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
        }
      }
      // The samples are averaged, rounded to nearest and clamped to 0-255.
      int v = static_cast<int>(sum / (nx * ny) + 0.5);
      out[static_cast<size_t>(py) * bw + px] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  render::BlendCoverage(dx0, dy0, out.data(), bw, bh, bw, color);
}

// Edged fonts draw every outline first and the bodies over them, so that no outline covers a neighbour.
void DrawString(Font& font, int x, int y, std::string_view text, uint32_t color, uint32_t edgeColor) {
  render::Surface target = render::CurrentTarget();
  // Only the low 24 bits of each colour are kept; the top byte is cleared.
  color &= 0xFFFFFF;
  edgeColor &= 0xFFFFFF;
  // Pass 0 draws the outlines and runs only for edged fonts (type 1 or 3). Pass 1 draws the
  // bodies.
  for (int pass = font.Edged() ? 0 : 1; pass < 2; ++pass) {
    // The pen restarts at `x` on each pass, so outlines and bodies land at the same places.
    int64_t pen = x;
    ForEachChar(text, [&](char32_t cp, size_t length) {
      if (pen >= target.width + font.edgeSize) return false;  // advances never go back
      // The reference is used only before the next GlyphFor call, which may empty the set and
      // invalidate it.
      const Glyph& g = text_internal::GlyphFor(font, cp, length);
      if (pass == 0)
        BlendMask(pen + g.edgeX, static_cast<int64_t>(y) + g.edgeY, g.edge, g.edgeW, g.edgeH, edgeColor, target);
      else
        BlendMask(pen + g.bodyX, static_cast<int64_t>(y) + g.bodyY, g.body, g.bodyW, g.bodyH, color, target);
      pen += g.advance;
      return true;
    });
  }
}

void DrawStringScaled(Font& font, int x, int y, double zx, double zy, std::string_view text, uint32_t color,
                      uint32_t edgeColor) {
  render::Surface target = render::CurrentTarget();
  color &= 0xFFFFFF;
  edgeColor &= 0xFFFFFF;
  bool smooth = font.AntiAliased();
  for (int pass = font.Edged() ? 0 : 1; pass < 2; ++pass) {
    // The pen adds up unscaled advances, and each position is scaled afresh from it, so rounding
    // does not build up. For example, advances 8 and 8 at zoom 1.5 place glyphs at x, x+12 and
    // x+24.
    double pen = 0;
    ForEachChar(text, [&](char32_t cp, size_t length) {
      double ox = x + pen * zx;
      // The right-edge cut-off allows a margin of (edgeSize + 1) source pixels, scaled.
      if (ox >= target.width + (font.edgeSize + 1) * zx) return false;
      const Glyph& g = text_internal::GlyphFor(font, cp, length);
      if (pass == 0)
        BlendMaskScaled(ox + g.edgeX * zx, y + g.edgeY * zy, g.edge, g.edgeW, g.edgeH, zx, zy, smooth, edgeColor,
                        target);
      else
        BlendMaskScaled(ox + g.bodyX * zx, y + g.bodyY * zy, g.body, g.bodyW, g.bodyH, zx, zy, smooth, color,
                        target);
      pen += g.advance;
      return true;
    });
  }
}

}  // namespace

int GetTextWidth(const char* sjis, int byteCount, int vertical) {
  Font* font = text_internal::DefaultFont();
  // With no default font the width is 0, where the handle version below answers -1.
  if (!font) return 0;
  return Measure(*font, Bounded(sjis, byteCount));
}

int GetTextWidthWithFont(const char* sjis, int byteCount, int font, int vertical) {
  Font* f = text_internal::FindFont(font);
  if (!f) return -1;
  return Measure(*f, Bounded(sjis, byteCount));
}

int DrawTextAt(int x, int y, const std::string& sjis, uint32_t color, uint32_t edgeColor) {
  Font* font = text_internal::DefaultFont();
  if (!font) return -1;
  // The whole std::string is drawn; unlike the width functions, no NUL bound is applied.
  DrawString(*font, x, y, sjis, color, edgeColor);
  return 0;
}

int DrawTextWithFont(int x, int y, const std::string& sjis, uint32_t color, int font, uint32_t edgeColor,
                     int vertical) {
  Font* f = text_internal::FindFont(font);
  if (!f) return -1;
  DrawString(*f, x, y, sjis, color, edgeColor);
  return 0;
}

int DrawTextFormatted(int x, int y, uint32_t color, const char* sjisFormat, ...) {
  if (!sjisFormat) return -1;
  va_list args;
  va_start(args, sjisFormat);
  // The Shift-JIS format is expanded with FormatTextV and drawn with the default font.
  const std::string text = FormatTextV(sjisFormat, args);
  va_end(args);
  return DrawTextAt(x, y, text, color);
}

int DrawTextScaled(int x, int y, double zoomX, double zoomY, const std::string& sjis, uint32_t color, int font,
                   uint32_t edgeColor, int vertical) {
  Font* f = text_internal::FindFont(font);
  if (!f) return -1;
  // A zoom that is zero, negative, NaN or infinite draws nothing but still reports success.
  if (!(zoomX > 0) || !(zoomY > 0) || !std::isfinite(zoomX) || !std::isfinite(zoomY)) return 0;
  // An exact 1.0 on both axes takes the unscaled path, which blends the cached masks without
  // resampling.
  if (zoomX == 1.0 && zoomY == 1.0)
    DrawString(*f, x, y, sjis, color, edgeColor);
  else
    DrawStringScaled(*f, x, y, zoomX, zoomY, sjis, color, edgeColor);
  return 0;
}

void PrepareGlyphs(const std::string& sjisFace, int size, int thickness, int fontType, std::string_view sjisText) {
  // A font type of -1 takes the default font's type, and an edge size of -1 becomes 1 in
  // MakeFontFor. This font is temporary and goes at the end of the call.
  const std::unique_ptr<Font> font(text_internal::MakeFontFor(sjisFace, size, thickness, fontType, -1));
  if (!font) return;
  // This must come before the glyphs are made and before the font goes. Once its last user
  // releases the set, the set then keeps the glyphs made ahead instead of being erased.
  text_internal::KeepSetMadeAhead(*font);
  ForEachChar(sjisText, [&](char32_t cp, size_t length) {
    text_internal::GlyphMadeAhead(*font, cp, length);
    return true;
  });
}

// The masks and records held by every live glyph set, summed.
size_t GlyphMemoryBytes() { return text_internal::GlyphStoreBytes(); }

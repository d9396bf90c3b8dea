// Fonts and text drawing: widths, pixels, edges, face fallback, handles and game font files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "platform/text/font_store.h"
#include "support/box_font.h"
#include "platform/window.h"
#include "support/test_data.h"

namespace {

// ReadInk checks the back buffer against kW * kH and indexes it kW pixels per row, so the screen
// must be exactly this size.
constexpr int kW = 640, kH = 480;
// Colours are plain 0xRRGGBB with no alpha byte, because ReadInk masks alpha off before any
// comparison.
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlue = 0x0000FF;

// "ＭＳ ゴシック", "ＭＳ 明朝"
const std::string kMsGothic = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const std::string kMsMincho = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";
const std::string kNichi = "\x93\xFA";     // 日
const std::string kKan = "\x8A\xBF";       // 漢
// The trail byte 0x5C is also the ASCII backslash, so a scan that stepped one byte at a time would
// find a backslash inside these two characters.
const std::string kSo = "\x83\x5C";        // ソ (trail byte 0x5C)
const std::string kHyou = "\x95\x5C";      // 表 (trail byte 0x5C)

// What was drawn: every pixel that is not black, with its bounding box.
struct Ink {
  // Holds every screen pixel, kW per row, with alpha cleared; count and the bounds cover only the
  // pixels that are not black.
  std::vector<uint32_t> rgb;
  // The bounds start inverted so the first inked pixel sets all four. With count 0 they stay
  // inverted, which is why Width and Height test count first.
  int count = 0, minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  // There is no bounds check, so x must lie in 0..kW-1 and y in 0..kH-1.
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * kW + x]; }
  // The bounds are inclusive, so one pixel gives width 1. For example, ink from x 102 to 117 gives
  // 16.
  int Width() const { return count ? maxX - minX + 1 : 0; }
  int Height() const { return count ? maxY - minY + 1 : 0; }
};

// Reads the whole back buffer once and turns it into an Ink. A pixel whose RGB is 0 counts as no
// ink whatever its alpha.
Ink ReadInk() {
  Ink ink;
  std::vector<uint32_t> pixels = platform_testing::ReadBackBuffer();
  // The loops below read kW * kH entries, so the buffer must be exactly the screen's size.
  EXPECT_EQ(pixels.size(), static_cast<size_t>(kW * kH));
  ink.rgb.resize(pixels.size());
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Alpha is dropped so that drawn pixels compare as RGB against kRed, kWhite and kBlue.
      uint32_t p = pixels[static_cast<size_t>(y) * kW + x] & 0xFFFFFF;
      ink.rgb[static_cast<size_t>(y) * kW + x] = p;
      if (!p) continue;
      ++ink.count;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
    }
  }
  return ink;
}

// The kit starts once per suite. Each test then begins with fonts reset, default font settings
// restored, and a cleared back screen drawn with blend mode 1.
class TextTest : public ::testing::Test {
 protected:
  // An ASSERT here fails the suite's setup if the kit does not start.
  static void SetUpTestSuite() { ASSERT_EQ(InitializeKit(), 0); }
  static void TearDownTestSuite() { ShutDownKit(); }
  // Default settings are set again for each test because ReinitializeFonts keeps them
  // (DefaultFontUsesItsSettings shows this), so a change made by one test would otherwise reach
  // the next.
  void SetUp() override {
    ReinitializeFonts();
    SetDefaultFontSize(16);
    SetDefaultFontFace("");
    SetDefaultFontType(0);
    SetDefaultFontThickness(6);
    SetDrawTarget(kBackScreen);
    SetBrightness(255, 255, 255);
    // Blend mode 1 holds only during a test; TearDown sets mode 0 back.
    SetBlendMode(1, 255);
    ClearScreen();
  }
  // Fonts are reset so that handles and glyphs made by one test do not carry into the next. The
  // GlyphMemoryBytes checks compare against what is left after this reset.
  void TearDown() override {
    SetBlendMode(0, 255);
    ReinitializeFonts();
  }

  // Draws with a fresh font on a cleared screen and returns what was drawn.
  Ink DrawWith(const std::string& face, int size, int type, const std::string& text, uint32_t color = kWhite,
               uint32_t edge = 0, int thickness = 5, int edgeSize = -1) {
    // Clearing first means ReadInk sees only this one draw. The font is deleted before the read,
    // so the pixels must not depend on the handle still living.
    ClearScreen();
    // Arguments go in as face, size, thickness and type. Thickness defaults to 5 and edgeSize to
    // -1 unless a test passes them.
    int font = CreateFontToHandle(face, size, thickness, type, -1, edgeSize);
    EXPECT_GT(font, 0) << face;
    // Text is anchored at (100, 100), and the tests check each cell from that corner.
    EXPECT_EQ(DrawTextWithFont(100, 100, text, color, font, edge), 0);
    DeleteFontHandle(font);
    return ReadInk();
  }
};

// Adds up per-character widths so a test can write its expected total as a list of them.
int Sum(std::initializer_list<int> v) {
  int s = 0;
  for (int x : v) s += x;
  return s;
}

// --- widths ---------------------------------------------------------------------------------------------

TEST_F(TextTest, WidthsFollowHalfAndFullCells) {
  // halves and fulls count half-cell and full-cell characters. The expected width is halves *
  // ((size + 1) / 2) + fulls * size.
  struct Case {
    std::string text;
    int halves, fulls;
  } cases[] = {
      {"ABC", 3, 0},
      {"\xB1\xB2\xB3", 3, 0},                // ｱｲｳ, half-width kana
      {"\x93\xFA\x96\x7B\x8C\xEA", 0, 3},    // 日本語
      {"A\x93\xFA\xB1", 2, 1},               // A日ｱ
      {" .!~", 4, 0},
      {"", 0, 0},
  };
  for (int size : {16, 25}) {
    SetDefaultFontSize(size);
    // A half cell rounds up: size 16 gives 8 and size 25 gives 13. So "A日ｱ" at size 25 is 2 * 13 +
    // 25 = 51.
    int half = (size + 1) / 2;
    // The default font and a handle of the same size are both checked against the same expected
    // width.
    int font = CreateFontToHandle("", size, 5, 2);
    ASSERT_GT(font, 0);
    for (const Case& c : cases) {
      // Worked examples at size 16: "ABC" is 3 * 8 = 24, the three-kanji case is 3 * 16 = 48, and
      // the empty string gives 0.
      int expected = c.halves * half + c.fulls * size;
      EXPECT_EQ(GetTextWidth(c.text.data(), static_cast<int>(c.text.size())), expected) << c.text << " " << size;
      EXPECT_EQ(GetTextWidthWithFont(c.text.data(), static_cast<int>(c.text.size()), font), expected);
    }
  }
}

TEST_F(TextTest, WidthOfAStringIsTheSumOfItsCharacters) {
  int font = CreateFontToHandle("", 24, 5, 2);
  std::string mixed = "Ab\x93\xFA\xB1" + kSo + "!";
  int sum = 0;
  for (size_t i = 0; i < mixed.size();) {
    // Bytes 0x81 to 0x9F start two-byte characters here. The half-width kana byte 0xB1 lies
    // outside that range and is taken as one character.
    size_t n = (static_cast<unsigned char>(mixed[i]) >= 0x81 && static_cast<unsigned char>(mixed[i]) <= 0x9F) ? 2 : 1;
    sum += GetTextWidthWithFont(mixed.data() + i, static_cast<int>(n), font);
    i += n;
  }
  EXPECT_EQ(GetTextWidthWithFont(mixed.data(), static_cast<int>(mixed.size()), font), sum);
  // At size 24 a half cell is 12. A, b, ｱ and ! take 12 each and the two double-byte characters
  // take 24 each, for 96 in all.
  EXPECT_EQ(sum, Sum({12, 12, 24, 12, 24, 12}));
}

TEST_F(TextTest, ProportionalFacesUseEachGlyphsOwnWidth) {
  const std::string msPGothic = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ Ｐゴシック
  for (const std::string& face : {std::string("IPAPGothic"), msPGothic}) {
    int font = CreateFontToHandle(face, 24, 5, 2);
    ASSERT_GT(font, 0);
    // In a proportional face single glyphs differ in width, and the pair must measure exactly the
    // sum of its two glyphs.
    int i = GetTextWidthWithFont("i", 1, font), w = GetTextWidthWithFont("W", 1, font);
    EXPECT_GT(i, 0) << face;
    EXPECT_LT(i, w) << face;
    EXPECT_EQ(GetTextWidthWithFont("iW", 2, font), i + w);
  }
}

TEST_F(TextTest, WidthCountsOnlyTheGivenBytesAndStopsAtNul) {
  // The array holds a NUL after "ABC", and counting stops there even when the given length reaches
  // past it.
  const char text[] = "ABC\0DEF";
  // The default font is size 16, so each half-width character is 8. Two bytes give 16, and seven
  // bytes stop at the NUL after three, giving 24.
  EXPECT_EQ(GetTextWidth(text, 2), 16);
  EXPECT_EQ(GetTextWidth(text, 7), 24);
  EXPECT_EQ(GetTextWidth(text, 0), 0);
  // A negative length and a null pointer both give 0, not -1.
  EXPECT_EQ(GetTextWidth(text, -5), 0);
  EXPECT_EQ(GetTextWidth(nullptr, 5), 0);
  // A lead byte cut off at the end still counts as one character.
  EXPECT_EQ(GetTextWidth("\x93\xFA", 1), 8);
}

// Four bytes measuring 32 means two full cells of 16. Had the 0x5C trail bytes been taken as
// characters of their own, the width would differ.
TEST_F(TextTest, TrailByte5CBelongsToItsCharacter) {
  std::string both = kSo + kHyou;
  EXPECT_EQ(GetTextWidth(both.data(), 4), 32);
  EXPECT_EQ(GetTextWidth(kSo.data(), 2), 16);
  EXPECT_EQ(GetTextWidth(kHyou.data(), 2), 16);

  Ink hyou = DrawWith("", 24, 0, kHyou);
  ASSERT_GT(hyou.count, 0);
  EXPECT_GE(hyou.minX, 100);
  // The cell spans x 100 to 123 at size 24, so a backslash drawn after the glyph would reach 124
  // or beyond.
  EXPECT_LT(hyou.maxX, 124);  // one cell, no backslash after it
  Ink backslash = DrawWith("", 24, 0, "\\");
  // The backslash drawn alone must not match these pixels, so the character is not drawn as a
  // backslash.
  EXPECT_NE(hyou.rgb, backslash.rgb);
  Ink so = DrawWith("", 24, 0, kSo);
  ASSERT_GT(so.count, 0);
  EXPECT_LT(so.maxX, 124);
}

// --- pixels ---------------------------------------------------------------------------------------------

TEST_F(TextTest, PlainGlyphDrawsOnlyTheGivenColourInsideItsCell) {
  // Type 0 must draw one colour only, with no blended shades; type 2 below is the contrast.
  Ink ink = DrawWith("", 24, 0, kNichi, kRed);
  ASSERT_GT(ink.count, 20);
  // Every pixel is either black or exactly kRed.
  for (uint32_t p : ink.rgb) EXPECT_TRUE(p == 0 || p == kRed) << std::hex << p;
  // The glyph stays inside the 24 x 24 cell whose corner is (100, 100).
  EXPECT_GE(ink.minX, 100);
  EXPECT_LT(ink.maxX, 124);
  EXPECT_GE(ink.minY, 100);
  EXPECT_LT(ink.maxY, 124);
}

TEST_F(TextTest, AntiAliasedGlyphHasPartialCoverage) {
  // Type 2 blends glyph edges into the black background. The red channel then takes values between
  // 0 and 0xFF, while green and blue stay 0.
  Ink ink = DrawWith("", 24, 2, kKan, kRed);
  ASSERT_GT(ink.count, 20);
  int full = 0, partial = 0;
  for (uint32_t p : ink.rgb) {
    if (!p) continue;
    EXPECT_EQ(p & 0x00FFFF, 0u);  // only the red channel
    (p == kRed ? full : partial)++;
  }
  EXPECT_GT(full, 0);
  EXPECT_GT(partial, 0);
}

// Hinting narrows the underscore (and the full-width overline) to no height at most sizes; every font
// type still draws it as a line of body colour below the baseline.
TEST_F(TextTest, UnderscoresDrawInEveryFontType) {
  const std::string kOverline = "\x81\x50";  // ￣
  for (int type : {0, 1, 2, 3}) {
    for (int size : {8, 12, 16, 20, 28, 37}) {
      for (const std::string& text : {std::string("___"), kOverline}) {
        Ink ink = DrawWith("", size, type, text, kRed, kBlue);
        int body = 0, minY = INT_MAX, maxY = INT_MIN;
        for (int y = 0; y < kH; ++y) {
          for (int x = 0; x < kW; ++x) {
            // Only body pixels are counted, found by their red channel; the kBlue edge has no red.
            if (!(ink.At(x, y) & 0xFF0000)) continue;
            ++body;
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
          }
        }
        const std::string what = "type " + std::to_string(type) + " size " + std::to_string(size) + " " + text;
        // For example, size 16 needs at least 12 body pixels.
        ASSERT_GE(body, size * 3 / 4) << what;  // three half-cell lines, or one full-cell line
        // The body must be a thin line: at size 16 its top and bottom rows may lie at most 3
        // apart.
        EXPECT_LE(maxY - minY, size / 8 + 1) << what;
        if (text == "___") {
          // At size 16 the underscore may start no higher than row 108.
          EXPECT_GE(minY, 100 + size / 2) << what;  // in the lower half of the cell
        }
      }
    }
  }
}

// Fonts that draw alike share their glyphs, so glyphs made ahead (or by an earlier font) are found by the
// fonts made later; a font that draws otherwise (weight, size) has glyphs of its own.
TEST_F(TextTest, FontsThatDrawAlikeShareTheirGlyphs) {
  // Glyphs for two characters are made ahead for face "", size 37, thickness 5 and type 2, before
  // any font with those settings exists.
  PrepareGlyphs("", 37, 5, 2, kKan + "A");
  const int first = CreateFontToHandle("", 37, 5, 2);
  const int second = CreateFontToHandle("", 37, 5, 2);
  const int bold = CreateFontToHandle("", 37, 9, 2);
  const int larger = CreateFontToHandle("", 38, 5, 2);
  text_internal::GlyphSet* shared = text_internal::FindFont(first)->glyphs;
  // The set holds exactly the two prepared glyphs, so creating the font made none.
  EXPECT_EQ(shared->glyphs.size(), 2u);  // made before the font was
  EXPECT_EQ(text_internal::FindFont(second)->glyphs, shared);
  // A different thickness, or in the next line a different size, gets a separate set even with the
  // same face and type.
  EXPECT_NE(text_internal::FindFont(bold)->glyphs, shared);
  EXPECT_NE(text_internal::FindFont(larger)->glyphs, shared);
  EXPECT_EQ(DrawTextWithFont(100, 100, kKan, kWhite, second, 0), 0);
  // Drawing through the second font finds 漢 already made, so the count stays at 2.
  EXPECT_EQ(shared->glyphs.size(), 2u);
  for (int font : {first, second, bold, larger}) DeleteFontHandle(font);
}

// `count` hiragana from あ on, in Shift-JIS.
std::string Kana(int count = 10) {
  std::string text;
  // Each character is two bytes: 0x82, then a second byte rising by 2 from 0xA0. Count 10 gives 20
  // bytes.
  for (int i = 0; i < count; ++i) text += {'\x82', static_cast<char>(0xA0 + 2 * i)};
  return text;
}

// Glyphs go with the last font that draws them: fonts of many sizes in both smooth types leave nothing
// behind once they are reset, while a font made during the life of another of its kind finds its glyphs.
TEST_F(TextTest, GlyphsGoWithTheLastFontThatDrawsThem) {
  // Baselines are taken first, so the checks below compare against whatever earlier tests left
  // behind.
  const size_t before = GlyphMemoryBytes();
  const size_t setsBefore = text_internal::GlyphSetCount();
  for (int type : {2, 3}) {
    // Sizes run 8, 20, ... 200, which is 17 sizes for each of types 2 and 3, or 34 fonts. None is
    // deleted before the reset.
    for (int size = 8; size <= 200; size += 12) {
      const int font = CreateFontToHandle("", size, 5, type);
      ASSERT_GT(font, 0);
      EXPECT_EQ(DrawTextWithFont(0, 0, Kana(), kWhite, font, kBlue), 0);
    }
  }
  const size_t drawn = GlyphMemoryBytes();
  EXPECT_GT(drawn, before + 1000000);  // 34 fonts up to 200 pixels, each as much as fits the screen

  // A second font of a kind that lives finds the glyphs; the first one's going keeps them.
  const int first = CreateFontToHandle("", 45, 5, 2);
  EXPECT_EQ(DrawTextWithFont(0, 0, Kana(), kWhite, first, 0), 0);
  const size_t withFirst = GlyphMemoryBytes();
  // No loop size equals 45 (8 + 12k never does), so this font's glyphs add memory.
  EXPECT_GT(withFirst, drawn);
  const int second = CreateFontToHandle("", 45, 5, 2);
  EXPECT_EQ(DrawTextWithFont(0, 0, Kana(), kWhite, second, 0), 0);
  // A second font with the same settings shares the first one's glyphs and adds nothing.
  EXPECT_EQ(GlyphMemoryBytes(), withFirst);
  DeleteFontHandle(first);
  // Deleting the first font while the second lives keeps the shared glyphs.
  EXPECT_EQ(GlyphMemoryBytes(), withFirst);
  DeleteFontHandle(second);
  // Deleting the last font of the kind frees its glyphs, which returns memory to the level after
  // the loop.
  EXPECT_EQ(GlyphMemoryBytes(), drawn);

  // The reset drops the loop's fonts along with their glyphs and sets, returning both counts to
  // their baselines.
  ReinitializeFonts();
  EXPECT_EQ(GlyphMemoryBytes(), before);
  EXPECT_EQ(text_internal::GlyphSetCount(), setsBefore);
}

// Glyphs made ahead outlive every font and reset, and are what later fonts of their kind find; the glyphs
// those fonts add go with them. Making glyphs ahead for other settings lets the earlier ones go.
TEST_F(TextTest, GlyphsMadeAheadStayUntilOthersAreMadeAhead) {
  PrepareGlyphs("", 1, 5, 2, "");  // a tiny set of nothing stands in for whatever earlier tests made ahead
  const size_t empty = GlyphMemoryBytes();
  // Kana for size 29, type 2 are made ahead, and memory grows.
  PrepareGlyphs("", 29, 5, 2, Kana());
  const size_t ahead = GlyphMemoryBytes();
  EXPECT_GT(ahead, empty);
  ReinitializeFonts();
  // The reset leaves glyphs made ahead in place.
  EXPECT_EQ(GlyphMemoryBytes(), ahead);

  const int font = CreateFontToHandle("", 29, 5, 2);
  EXPECT_EQ(DrawTextWithFont(0, 0, Kana(), kWhite, font, 0), 0);
  EXPECT_EQ(GlyphMemoryBytes(), ahead);  // found made
  EXPECT_EQ(DrawTextWithFont(0, 0, kKan + kNichi, kWhite, font, 0), 0);
  // Characters that were not made ahead add glyphs, and deleting the font frees only those.
  EXPECT_GT(GlyphMemoryBytes(), ahead);
  DeleteFontHandle(font);
  EXPECT_EQ(GlyphMemoryBytes(), ahead);

  // Making ahead for other settings releases the size-29 glyphs, back to the empty level.
  PrepareGlyphs("", 1, 5, 2, "");
  EXPECT_EQ(GlyphMemoryBytes(), empty);
}

TEST_F(TextTest, ThickFontsDrawBolder) {
  Ink normal = DrawWith("", 24, 0, kKan, kRed, 0, 5);
  Ink bold = DrawWith("", 24, 0, kKan, kRed, 0, 9);
  // At the same size and type, thickness 9 inks more pixels than thickness 5.
  EXPECT_GT(bold.count, normal.count);
}

TEST_F(TextTest, EdgedFontsOutlineTheBodyInTheEdgeColour) {
  for (int type : {1, 3}) {
    Ink ink = DrawWith("", 24, type, kNichi, kWhite, kBlue);
    int body = 0, edge = 0;
    // The loops skip the outermost row and column so that the 3 x 3 neighbourhood read through At
    // stays on screen.
    for (int y = 1; y < kH - 1; ++y) {
      for (int x = 1; x < kW - 1; ++x) {
        uint32_t p = ink.At(x, y);
        if (p == kWhite) ++body;
        if (p != kBlue) continue;
        ++edge;
        bool nearBody = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) nearBody = nearBody || (ink.At(x + dx, y + dy) & 0xFF0000);
        EXPECT_TRUE(nearBody) << "type " << type << " at " << x << "," << y;
      }
    }
    EXPECT_GT(body, 0) << type;
    EXPECT_GT(edge, 0) << type;
    // Left of the leftmost body pixel of the middle row lies edge colour.
    int row = (ink.minY + ink.maxY) / 2;
    int left = -1;
    for (int x = 0; x < kW && left < 0; ++x)
      if (ink.At(x, row) & 0xFF0000) left = x;
    ASSERT_GT(left, 0);
    // Some blue must lie just left of the first body pixel, whether pure edge or blended with it.
    EXPECT_NE(ink.At(left - 1, row) & 0x0000FF, 0u) << type;
  }
}

TEST_F(TextTest, EdgeSizeWidensTheOutline) {
  Ink plain = DrawWith("", 24, 0, kNichi, kWhite);
  Ink thin = DrawWith("", 24, 1, kNichi, kWhite, kBlue, 5, 1);
  Ink thick = DrawWith("", 24, 1, kNichi, kWhite, kBlue, 5, 3);
  // An edge of size n widens the plain glyph's bounds by n pixels to the left and below. Size 1
  // gives plain.minX - 1 and size 3 gives plain.minX - 3.
  EXPECT_EQ(thin.minX, plain.minX - 1);
  EXPECT_EQ(thin.maxY, plain.maxY + 1);
  EXPECT_EQ(thick.minX, plain.minX - 3);
  EXPECT_EQ(thick.maxY, plain.maxY + 3);
}

TEST_F(TextTest, DefaultFontUsesItsSettings) {
  SetDefaultFontSize(24);
  EXPECT_EQ(GetTextWidth(kNichi.data(), 2), 24);
  SetDefaultFontType(1);
  ClearScreen();
  EXPECT_EQ(DrawTextAt(100, 100, kNichi, kWhite, kBlue), 0);
  Ink ink = ReadInk();
  EXPECT_NE(std::count(ink.rgb.begin(), ink.rgb.end(), kBlue), 0);
  // Fonts are reset, the settings stay.
  ReinitializeFonts();
  EXPECT_EQ(GetTextWidth(kNichi.data(), 2), 24);
  // Type 4 is refused with -1, just as CreateFontToHandle refuses it below.
  EXPECT_EQ(SetDefaultFontType(4), -1);
}

TEST_F(TextTest, FormattedTextDrawsThePrintedString) {
  SetDefaultFontType(2);
  // The pieces are 12, ":", "ab", the two literal bytes of 表 (trail byte 0x5C) and "%02d" of 7,
  // which is "07". They must draw exactly what the direct string draws.
  EXPECT_EQ(DrawTextFormatted(100, 100, kWhite, "%d:%s" "\x95\x5C" "%02d", 12, "ab", 7), 0);
  Ink formatted = ReadInk();
  ClearScreen();
  DrawTextAt(100, 100, "12:ab" + kHyou + "07", kWhite);
  Ink direct = ReadInk();
  ASSERT_GT(direct.count, 0);
  EXPECT_EQ(formatted.rgb, direct.rgb);
}

TEST_F(TextTest, TextIsClippedAtTheScreenEdges) {
  int font = CreateFontToHandle("", 24, 5, 3);
  // These positions put the text partly off each edge or at the extremes of int. Every call must
  // still return 0.
  for (auto [x, y] : {std::pair{-12, -12}, {630, 470}, {INT_MIN, 0}, {INT_MAX - 10, 0}, {0, INT_MAX}}) {
    EXPECT_EQ(DrawTextWithFont(x, y, kNichi + kKan, kWhite, font, kBlue), 0);
    EXPECT_EQ(DrawTextScaled(x, y, 3.0, 3.0, kNichi + kKan, kWhite, font, kBlue), 0);
  }
  Ink ink = ReadInk();
  // Only the first two positions leave text on screen, and at least some of it must show.
  EXPECT_GT(ink.count, 0);
}

TEST_F(TextTest, ScaledTextGrowsWithTheZoom) {
  int font = CreateFontToHandle("", 20, 5, 0);
  DrawTextWithFont(100, 100, kNichi, kWhite, font);
  Ink natural = ReadInk();
  ClearScreen();
  EXPECT_EQ(DrawTextScaled(100, 100, 1.0, 1.0, kNichi, kWhite, font), 0);
  // Zoom 1.0 must give the same pixels as the plain draw.
  EXPECT_EQ(ReadInk().rgb, natural.rgb);

  ClearScreen();
  EXPECT_EQ(DrawTextScaled(100, 100, 2.0, 2.0, kNichi, kWhite, font), 0);
  Ink twice = ReadInk();
  // At zoom 2 the width, the height and the offset from the anchor all double, within one pixel.
  // For example, ink that starts 3 pixels right of 100 moves to 6 ± 1.
  EXPECT_NEAR(twice.Width(), 2 * natural.Width(), 1);
  EXPECT_NEAR(twice.Height(), 2 * natural.Height(), 1);
  EXPECT_NEAR(twice.minX - 100, 2 * (natural.minX - 100), 1);
  EXPECT_NEAR(twice.minY - 100, 2 * (natural.minY - 100), 1);

  ClearScreen();
  DrawTextScaled(100, 100, 2.0, 1.0, kNichi, kWhite, font);
  Ink wide = ReadInk();
  EXPECT_NEAR(wide.Width(), 2 * natural.Width(), 1);
  // Only the x zoom is 2, so the height must match exactly.
  EXPECT_EQ(wide.Height(), natural.Height());

  ClearScreen();
  // A zero or negative zoom returns 0 but draws nothing.
  EXPECT_EQ(DrawTextScaled(100, 100, 0.0, 1.0, kNichi, kWhite, font), 0);
  EXPECT_EQ(DrawTextScaled(100, 100, -1.0, 1.0, kNichi, kWhite, font), 0);
  EXPECT_EQ(ReadInk().count, 0);
}

// --- faces ----------------------------------------------------------------------------------------------

TEST_F(TextTest, MissingFacesFallBackToAJapaneseFont) {
  // Two byte-string names, a name found nowhere, and the empty default must each draw a glyph from
  // some Japanese face.
  for (const std::string& face : {kMsGothic, kMsMincho, std::string("NoSuchFaceAnywhere"), std::string()}) {
    Ink ink = DrawWith(face, 24, 2, kKan);
    EXPECT_GT(ink.count, 20) << face;
  }
}

TEST_F(TextTest, MinchoNamesPreferAMinchoFace) {
  std::string text = kNichi + kKan;
  Ink gothic = DrawWith("IPAGothic", 24, 2, text);
  Ink mincho = DrawWith("IPAMincho", 24, 2, text);
  ASSERT_NE(gothic.rgb, mincho.rgb);
  // The Mincho byte name draws as IPAMincho, while the Gothic byte name and the empty default draw
  // as IPAGothic.
  EXPECT_EQ(DrawWith(kMsMincho, 24, 2, text).rgb, mincho.rgb);
  EXPECT_EQ(DrawWith(kMsGothic, 24, 2, text).rgb, gothic.rgb);
  EXPECT_EQ(DrawWith("", 24, 2, text).rgb, gothic.rgb);
}

TEST_F(TextTest, InstalledJapaneseFontsAreListedSorted) {
  // Called with no vector, the function returns only the count of the list chosen by last argument
  // 1.
  int n = ListInstalledFonts(nullptr, 0, 1);
  ASSERT_GT(n, 0);
  std::vector<std::string> names;
  EXPECT_EQ(ListInstalledFonts(&names, n, 1), n);
  ASSERT_EQ(static_cast<int>(names.size()), n);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_NE(std::find(names.begin(), names.end(), "IPAGothic"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "IPA\x83\x53\x83\x56\x83\x62\x83\x4E"), names.end());  // IPAゴシック

  std::vector<std::string> some;
  // The full count comes back even when the limit of 2 caps the vector.
  EXPECT_EQ(ListInstalledFonts(&some, 2, 1), n);
  EXPECT_EQ(some.size(), std::min<size_t>(2, n));

  std::vector<std::string> all;
  // With 0 the list is wider and holds every name from the narrower list. DejaVu Sans, when
  // present, appears only in the wider one.
  int total = ListInstalledFonts(&all, 100000, 0);
  EXPECT_GE(total, n);
  for (const std::string& name : names) EXPECT_NE(std::find(all.begin(), all.end(), name), all.end());
  if (std::find(all.begin(), all.end(), "DejaVu Sans") != all.end()) {
    EXPECT_EQ(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
  }
}

TEST_F(TextTest, GameFontFilesAreUsableForThisProcessOnly) {
  testsupport::TempDir dir;
  // This builds a font file with the given family name. The second file holds five bytes of text
  // and is not a font.
  std::vector<unsigned char> bytes = text_testing::BuildBoxFont("Tarv Box Face");
  dir.Write("box.ttf", bytes);
  dir.Write("notafont.ttf", std::string("hello"));
  std::string path = (dir.path() / "box.ttf").string();
  auto listed = [] {
    std::vector<std::string> names;
    ListInstalledFonts(&names, 100000, 1);
    return std::find(names.begin(), names.end(), "Tarv Box Face") != names.end();
  };

  EXPECT_FALSE(listed());
  // A missing file and a file that is not a font both return -1, and nothing is listed.
  EXPECT_EQ(AddFontFile((dir.path() / "missing.ttf").string()), -1);
  EXPECT_EQ(AddFontFile((dir.path() / "notafont.ttf").string()), -1);
  ASSERT_EQ(AddFontFile(path), 0);
  EXPECT_TRUE(listed());

  // The box glyph: ink from 0.1 to 0.9 em across, rising 0.7 em from a baseline 0.88 em below the top.
  int font = CreateFontToHandle("Tarv Box Face", 20, 5, 0);
  ASSERT_GT(font, 0);
  // With this face too, "A" takes a half cell of 10 and the double-byte character a full cell of
  // 20, giving 30.
  EXPECT_EQ(GetTextWidthWithFont("A\x93\xFA", 3, font), 30);
  DrawTextWithFont(100, 100, kNichi, kRed, font);
  Ink box = ReadInk();
  // At 20 pixels the ink runs across from 2 to 17, that is x 102 to 117 (16 columns). The baseline
  // sits at 17.6, so 14 rows rise to y 104..117, and all 16 * 14 pixels are red.
  EXPECT_EQ(box.minX, 102);
  EXPECT_EQ(box.maxX, 117);
  EXPECT_EQ(box.minY, 104);
  EXPECT_EQ(box.maxY, 117);
  EXPECT_EQ(box.count, 16 * 14);
  EXPECT_EQ(box.At(110, 110), kRed);

  // A character the face lacks comes from a Japanese face: not a box.
  ClearScreen();
  DrawTextWithFont(100, 100, kKan, kRed, font);
  Ink kan = ReadInk();
  EXPECT_GT(kan.count, 20);
  EXPECT_NE(kan.rgb, box.rgb);

  // Removed: no longer listed or found by name; the font made from it keeps working.
  EXPECT_EQ(RemoveFontFile(path), 0);
  // Removing the same path a second time returns -1.
  EXPECT_EQ(RemoveFontFile(path), -1);
  EXPECT_FALSE(listed());
  ClearScreen();
  DrawTextWithFont(100, 100, kNichi, kRed, font);
  // The handle made before removal still draws the box.
  EXPECT_EQ(ReadInk().rgb, box.rgb);
  Ink after = DrawWith("Tarv Box Face", 20, 0, kNichi, kRed);
  // A new font made by that name no longer finds the face and draws something else.
  EXPECT_NE(after.rgb, box.rgb);

  // Added twice, removed twice.
  ASSERT_EQ(AddFontFile(path), 0);
  ASSERT_EQ(AddFontFile(path), 0);
  EXPECT_EQ(RemoveFontFile(path), 0);
  // Adds are counted: after two adds, one removal keeps the face listed and the second removes it.
  EXPECT_TRUE(listed());
  EXPECT_EQ(RemoveFontFile(path), 0);
  EXPECT_FALSE(listed());
}

TEST_F(TextTest, GameFontsAreOpenedInsideTheGameFolderOnly) {
  testsupport::TempDir dir;
  dir.Write("game/Data/box.ttf", text_testing::BuildBoxFont("Tarv Game Box"));
  dir.Write("outside/out.ttf", text_testing::BuildBoxFont("Tarv Outside Box"));
  // This symbolic link sits inside the game folder but points outside it.
  std::filesystem::create_symlink("../../outside/out.ttf", dir.path() / "game/Data/out.ttf");
  const std::string savedRoot = GetGameRoot();
  SetGameRoot((dir.path() / "game").string());
  auto listed = [](const char* family) {
    std::vector<std::string> names;
    ListInstalledFonts(&names, 100000, 1);
    return std::find(names.begin(), names.end(), family) != names.end();
  };
  // The path resolves outside the root, so no font is added.
  EXPECT_FALSE(AddGameFontFile("Data\\out.ttf").has_value());
  EXPECT_FALSE(listed("Tarv Outside Box"));
  // A name that differs in case, with backslashes, still finds Data/box.ttf. The returned path is
  // what RemoveFontFile takes.
  auto added = AddGameFontFile("data\\BOX.TTF");
  ASSERT_TRUE(added.has_value());
  EXPECT_TRUE(listed("Tarv Game Box"));
  int font = CreateFontToHandle("Tarv Game Box", 20, 5, 0);
  ASSERT_GT(font, 0);
  EXPECT_EQ(GetTextWidthWithFont("A\x93\xFA", 3, font), 30);
  EXPECT_EQ(RemoveFontFile(*added), 0);
  EXPECT_FALSE(listed("Tarv Game Box"));
  DeleteFontHandle(font);
  // The root is put back so that later tests see the one they started with.
  SetGameRoot(savedRoot);
}

// --- handles --------------------------------------------------------------------------------------------

TEST_F(TextTest, HandlesArePositiveNeverReusedAndDeadOnesDoNothing) {
  int a = CreateFontToHandle("", 16, 5, 0);
  int b = CreateFontToHandle("", 16, 5, 0);
  ASSERT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_EQ(DeleteFontHandle(a), 0);
  EXPECT_EQ(DeleteFontHandle(a), -1);
  int c = CreateFontToHandle("", 16, 5, 0);
  // Handles keep rising: c is greater than b even though a was freed.
  EXPECT_GT(c, b);

  // A deleted handle, 0, -1 and a handle never made all give -1 from every call and draw nothing.
  for (int dead : {a, 0, -1, 987654}) {
    EXPECT_EQ(DrawTextWithFont(100, 100, kNichi, kWhite, dead), -1);
    EXPECT_EQ(DrawTextScaled(100, 100, 2.0, 2.0, kNichi, kWhite, dead), -1);
    EXPECT_EQ(GetTextWidthWithFont(kNichi.data(), 2, dead), -1);
    EXPECT_EQ(DeleteFontHandle(dead), -1);
  }
  EXPECT_EQ(ReadInk().count, 0);

  // After a reset the old handles are dead too, and new handles keep counting past c.
  EXPECT_EQ(ReinitializeFonts(), 0);
  EXPECT_EQ(DrawTextWithFont(100, 100, kNichi, kWhite, b), -1);
  EXPECT_EQ(DrawTextWithFont(100, 100, kNichi, kWhite, c), -1);
  EXPECT_GT(CreateFontToHandle("", 16, 5, 0), c);
  // Types outside 0 to 3 are refused.
  EXPECT_EQ(CreateFontToHandle("", 16, 5, 4), -1);
  EXPECT_EQ(CreateFontToHandle("", 16, 5, -2), -1);
}

TEST_F(TextTest, OutOfRangeSizesStaySafe) {
  // Zero, negative, tiny and huge sizes still yield a handle, a width of at least 0 and a draw
  // that returns 0.
  for (int size : {0, -5, 1, 2, 100000}) {
    int font = CreateFontToHandle("", size, 5, 3);
    ASSERT_GT(font, 0) << size;
    EXPECT_GE(GetTextWidthWithFont(kNichi.data(), 2, font), 0);
    EXPECT_EQ(DrawTextWithFont(0, 0, kNichi, kWhite, font), 0);
  }
}

}  // namespace

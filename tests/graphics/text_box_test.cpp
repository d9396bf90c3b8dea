// The text box: font-size limits, advances, line tops, alignment, reveal, stops, ruby, icons and colours,
// measured and drawn with the box font (fixed metrics: a two-byte character advances the font size, a
// one-byte character half of it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "data/game_settings.h"
#include "graphics/text_box.h"
#include "graphics/text_resources.h"
#include "graphics/text_test_support.h"
#include "interpreter/system_state.h"
#include "interpreter/text_expansion.h"
#include "platform/draw.h"

namespace {

using namespace text_test;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;

std::string Times(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

class TextBoxTest : public TextFixture {
 protected:
  // A text box holding `text`, measured.
  TextBox Measured(const std::string& text, int x = 100, int y = 100) {
    TextBox box(x, y);
    box.sourceText = text;
    box.Measure(&width, &height);
    return box;
  }
  // Measured, then drawn whole.
  TextBox Drawn(const std::string& text, int x = 100, int y = 100) {
    TextBox box(x, y);
    box.instantFlag = 1;
    box.sourceText = text;
    box.Measure(&width, &height);
    ClearScreen();
    box.Render(1, 1.0, 1.0);
    return box;
  }

  int32_t width = 0;
  int32_t height = 0;
};

// --- font sizes -------------------------------------------------------------------------------------

TEST_F(TextBoxTest, FontSizesAreClampedByTileSize) {
  struct Case {
    int tile, platformId, size, expected;
  };
  const Case cases[] = {
      {32, 2, 0, 7},    {32, 2, 6, 7},    {32, 2, 7, 7},    {32, 2, 22, 22},  {32, 2, 129, 129}, {32, 2, 130, 129},
      {32, 2, 500, 129}, {32, 2, -5, 7},  {16, 2, 1, 2},    {16, 2, 2, 2},    {16, 2, 12, 12},   {16, 2, 80, 80},
      {16, 2, 81, 80},  {16, 2, 200, 80},
      // Older systems draw some sizes badly; they move to a neighbour.
      {32, 1, 8, 7},    {32, 1, 10, 9},   {32, 1, 11, 9},   {32, 1, 13, 12},  {32, 1, 18, 17},  {32, 1, 22, 21},
      {32, 1, 26, 25},  {32, 1, 5, 7},    {32, 1, 24, 24},  {16, 1, 4, 3},    {16, 1, 5, 6},    {16, 1, 9, 8},
      {16, 1, 11, 10},  {16, 1, 13, 12},  {16, 1, 1, 2},    {16, 1, 12, 12},
  };
  for (const Case& c : cases) {
    UseTileSize(c.tile);
    GameState.osVersion.platformId = c.platformId;
    EXPECT_EQ(TextBox::ClampFontSize(c.size), c.expected)
        << "tile " << c.tile << " platform " << c.platformId << " size " << c.size;
  }
}

// --- advances and letter spacing ---------------------------------------------------------------------

TEST_F(TextBoxTest, AdvancesFollowTheFontAndBothLetterSpacings) {
  struct Case {
    int tile;
    int cell10;  // the game's letter spacing L: (bytes x L x S) / 2 off each character
    std::string text;
    int width;   // logical pixels
    int screenWidth;
  };
  const std::string text = std::string(kA) + "A";  // 20 + 10 at size 20
  const Case cases[] = {
      {32, 0, text, 30, 30},
      {32, 4, text, 24, 24},                                  // 20 - 4, 10 - 2
      {32, -3, text, 34, 34},                                 // 20 + 3, 10 - (-3 / 2 = -1)
      {32, 0, CodeRaw(7, 3) + text, 24, 24},                  // the text's reduction r: 17 + 7
      {32, 4, CodeRaw(7, 3) + text, 18, 18},                  // 13 + 5
      {32, 0, CodeRaw(7, 255) + text, 30, 30},                // 255 means none
      {32, 0, CodeRaw(7, 40) + text, 0, 0},                   // never below 0
      {32, 0, Code1(3, 30) + text, 45, 45},                   // size 30: 30 + 15
      {16, 0, text, 30, 60},                                  // fonts made at twice the size
      {16, 4, text, 24, 48},                                  // 40 - 8, 20 - 4
      {16, 0, CodeRaw(7, 3) + text, 24, 48},                  // r x S: 34 + 14
  };
  for (const Case& c : cases) {
    UseTileSize(c.tile);
    GameSettings.cells[10] = static_cast<int8_t>(c.cell10);
    TextBox box = Measured(c.text);
    EXPECT_EQ(width, c.width) << "tile " << c.tile << " L " << c.cell10;
    EXPECT_EQ(box.widestScreenLine, c.screenWidth) << "tile " << c.tile << " L " << c.cell10;
    EXPECT_EQ(box.lineWidths.empty() ? 0 : box.lineWidths[0], c.width);
  }
}

// --- line tops and heights ----------------------------------------------------------------------------

TEST_F(TextBoxTest, LineTopsFollowHeightsSpacingAndOverrides) {
  const std::string a = kA;
  struct Case {
    const char* name;
    int tile;
    bool listMode;
    std::string text;
    std::vector<int32_t> tops;
    std::vector<int32_t> heights;
    int32_t measuredHeight;
  };
  const Case cases[] = {
      // Font 20, message spacing (cell 11) 6 x 32 / 32.
      {"plain", 32, false, a + "\n" + a + "\n" + a, {0, 26, 52}, {20, 20, 20}, 72},
      {"bigger font", 32, false, a + "\n" + Code1(3, 30) + a + "\n" + a, {0, 26, 62}, {20, 30, 30}, 92},
      {"line height", 32, false, a + Code1(4, 40) + "\n" + a, {0, 46}, {20, 20}, 66},  // recorded before the code
      {"spacing override", 32, false, Code2(0x12, 32000 + 10) + a + "\n" + a, {0, 30}, {20, 20}, 50},
      {"negative override", 32, false, Code2(0x12, 32000 - 5) + a + "\n" + a, {0, 15}, {20, 20}, 35},
      {"empty line", 32, false, a + "\n\n" + a, {0, 0, 52}, {20, 20, 20}, 72},  // an empty line records no top
      {"carriage return", 32, false, a + "\r\n" + a, {0, 26}, {20, 20}, 46},
      // Choices: spacing from cell 12 (2), empty rows have height 0 and add no spacing.
      {"list", 32, true, "A\nA\n", {0, 22}, {20, 20, 0}, 42},  // heights padded to the count
      {"list empty row", 32, true, "A\n\nA\n", {0, 0, 22}, {20, 0, 20}, 42},
      // Sixteen-pixel tiles at scale 2: fonts of 40 pixels, spacing (6 x 16 / 32) x 2, records / 2.
      {"scale 2", 16, false, a + "\n" + a, {0, 23}, {20, 20}, 43},
      {"scale 2 override", 16, false, Code2(0x12, 32000 + 10) + a + "\n" + a, {0, 25}, {20, 20}, 45},
      // An empty line is as high as the font at either scale.
      {"scale 2 empty line", 16, false, a + "\n\n" + a, {0, 0, 46}, {20, 20, 20}, 66},
      {"scale 2 trailing empty line", 16, false, a + "\n", {0}, {20, 20}, 20},
      {"scale 1 trailing empty line", 32, false, a + "\n", {0}, {20, 20}, 20},
  };
  for (const Case& c : cases) {
    UseTileSize(c.tile);
    GameSettings.cells[11] = 6;
    GameSettings.cells[12] = 2;
    GameState.choiceCount = 3;
    TextBox box(0, 0);
    box.listMode = c.listMode;
    box.sourceText = c.text;
    box.Measure(&width, &height);
    EXPECT_EQ(box.lineTops, c.tops) << c.name;
    EXPECT_EQ(box.lineHeights, c.heights) << c.name;
    EXPECT_EQ(height, c.measuredHeight) << c.name;
  }
}

// --- alignment --------------------------------------------------------------------------------------

TEST_F(TextBoxTest, CentreAndRightAlignmentOffsetLinesAgainstTheWidest) {
  const std::string a = kA;
  Drawn(Times(a, 4) + "\n" + Code(0x14) + a + a + "\n" + Code(0x15) + a + "\n" + Code(0x13) + a);
  // Box glyphs at size 20: ink from x + 2 to x + 17, from y + 4 to y + 17. Lines 26 apart.
  const Ink first = ReadInk(0, 100, 640, 120);
  EXPECT_EQ(first.minX, 102);
  EXPECT_EQ(first.maxX, 177);
  const Ink centred = ReadInk(0, 126, 640, 146);
  EXPECT_EQ(centred.minX, 100 + 20 + 2);  // (80 - 40) / 2
  EXPECT_EQ(centred.maxX, 100 + 20 + 37);
  EXPECT_EQ(centred.minY, 130);
  const Ink right = ReadInk(0, 152, 640, 172);
  EXPECT_EQ(right.minX, 100 + 60 + 2);  // (80 - 20) x 2 / 2
  const Ink left = ReadInk(0, 178, 640, 198);
  EXPECT_EQ(left.minX, 102);
}

TEST_F(TextBoxTest, AlignmentWithoutAMeasureAndAWidestLineHaveNoOffset) {
  const std::string a = kA;
  Drawn(Code(0x14) + Times(a, 3) + "\n" + a);
  EXPECT_EQ(ReadInk(0, 100, 640, 120).minX, 102);  // as wide as the widest line

  TextBox box(100, 100);
  box.instantFlag = 1;
  box.sourceText = Code(0x15) + a;
  ClearScreen();
  box.Render(1, 1.0, 1.0);  // never measured: no widths known
  EXPECT_EQ(ReadInk(0, 100, 640, 120).minX, 102);
}

// --- reveal ---------------------------------------------------------------------------------------------

TEST_F(TextBoxTest, RevealGainsSpeedTimesTicksPerFrameOverThirtyBytes) {
  struct Case {
    int ticksPerFrame;
    double speed;
    int frames;
    double progress;
    int32_t penX;  // what the drawing pass covered: whole two-byte characters only
  };
  const Case cases[] = {
      {1, 240.0, 1, 8.0, 80},   // 4 characters per frame at 60 frames per second
      {1, 240.0, 3, 24.0, 240},
      {2, 240.0, 1, 16.0, 160}, // 30 frames per second: twice the ticks
      {1, 210.0, 1, 7.0, 60},   // the seventh byte is a lead byte: its character waits for the eighth
      {1, 120.0, 1, 4.0, 40},
  };
  for (const Case& c : cases) {
    TicksPerFrame = c.ticksPerFrame;
    TextBox box(100, 100);
    box.sourceText = Times(kA, 40);
    box.speed = c.speed;
    box.Measure(&width, &height);
    for (int i = 0; i < c.frames; ++i) box.Advance();
    box.Render(1, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(box.progress, c.progress) << c.ticksPerFrame << " " << c.speed;
    EXPECT_EQ(box.penX, c.penX) << c.ticksPerFrame << " " << c.speed;
    EXPECT_FALSE(box.IsComplete());
  }
}

TEST_F(TextBoxTest, ProgressIsCappedAndCompletesAtTheTextLength) {
  TextBox box(0, 0);
  box.sourceText = "ABC";
  box.Render(0, 1.0, 1.0);
  box.speed = 1e12;
  box.Advance();
  EXPECT_DOUBLE_EQ(box.progress, TextBox::kMaxProgress);
  EXPECT_TRUE(box.IsComplete());

  TextBox slow(0, 0);
  slow.sourceText = "ABC";
  slow.Render(0, 1.0, 1.0);
  slow.speed = 60.0;  // 2 bytes per frame
  slow.Advance();
  EXPECT_FALSE(slow.IsComplete());
  slow.Advance();
  EXPECT_TRUE(slow.IsComplete());
}

TEST_F(TextBoxTest, AnOwnSpeedOfZeroOrBelowRevealsAtThePictureTextSpeed) {
  const struct Case {
    double speed;
    int32_t pictureSpeed;
    double firstStep;  // progress after one frame; 0 stands for the whole text at once
  } cases[] = {
      {0.0, 90, 3.0},    {-5.0, 90, 3.0}, {60.0, 90, 2.0},  // a speed of its own is kept
      {0.0, 0, 0.0},     {-5.0, -5, 0.0},  // neither speed moves: the whole text shows at once
      {60.0, -5, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + " " + std::to_string(c.pictureSpeed));
    MainInterpreter.pictureTextSpeed = c.pictureSpeed;
    TextBox box(0, 0);
    box.sourceText = Times("A", 40);
    box.Render(0, 1.0, 1.0);
    box.speed = c.speed;
    box.Advance();
    if (c.firstStep == 0.0) {
      EXPECT_TRUE(box.IsComplete());
      continue;
    }
    EXPECT_DOUBLE_EQ(box.progress, c.firstStep);
    box.Advance();
    EXPECT_DOUBLE_EQ(box.progress, 2 * c.firstStep);
    EXPECT_DOUBLE_EQ(box.speed, c.speed);  // the box keeps its own speed
  }
}

TEST_F(TextBoxTest, ASpeedCodeAtTheStartComparesWithTheSpeedTheRevealGoesAt) {
  // Own speed 0 reveals at the picture text speed; a speed code slower than that restarts the reveal.
  MainInterpreter.pictureTextSpeed = 300;
  TextBox box(100, 100);
  box.sourceText = Code2(0x0C, 60) + Times(kA, 10);
  box.Render(0, 1.0, 1.0);
  box.speed = 0.0;
  box.Advance();  // 10 bytes at the picture text speed
  box.Render(1, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(box.progress, 2.0);
  EXPECT_DOUBLE_EQ(box.speed, 60.0);
  // With the picture text speed 0 as well, the speed code 0 leaves a speed that does not move: the rest
  // of the text still shows.
  MainInterpreter.pictureTextSpeed = 0;
  TextBox still(100, 100);
  still.sourceText = Code2(0x0C, 65535) + Times(kA, 10);
  still.Render(0, 1.0, 1.0);
  still.Advance();
  still.Render(1, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(still.speed, 0.0);
  still.Advance();
  EXPECT_TRUE(still.IsComplete());
}

TEST_F(TextBoxTest, ASlowerSpeedCodeAtTheStartRestartsTheReveal) {
  MainInterpreter.pictureTextSpeed = 90;
  TextBox box(100, 100);
  box.sourceText = Code2(0x0C, 60) + Times(kA, 10);
  box.Measure(&width, &height);
  box.Advance();  // 8 bytes at the default speed
  box.Render(1, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(box.progress, 2.0);  // 60 x 1 / 30: the new speed's first step
  EXPECT_DOUBLE_EQ(box.speed, 60.0);
  EXPECT_EQ(box.penX, 0);
  box.Advance();
  box.Render(1, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(box.progress, 4.0);  // not restarted again
  box.Advance();
  box.Render(1, 1.0, 1.0);
  EXPECT_EQ(box.penX, 20);

  // 0 (stored as 65535) means the picture text speed; a faster speed keeps the progress.
  TextBox other(100, 100);
  other.sourceText = Code2(0x0C, 65535) + Times(kA, 10);
  other.Render(0, 1.0, 1.0);
  other.Advance();
  other.Render(1, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(other.speed, 90.0);
  EXPECT_DOUBLE_EQ(other.progress, 3.0);
  TextBox fast(100, 100);
  fast.sourceText = Code2(0x0C, 600) + Times(kA, 10);
  fast.Render(0, 1.0, 1.0);
  fast.Advance();
  fast.Render(1, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(fast.speed, 600.0);
  EXPECT_DOUBLE_EQ(fast.progress, 8.0);
}

TEST_F(TextBoxTest, InstantModeRevealsUpToItsEnd) {
  TextBox box(100, 100);
  box.sourceText = Code(0x0A) + Times(kA, 3) + Code(0x0B) + Times(kA, 3);
  box.Measure(&width, &height);
  box.Advance();  // the code itself must be revealed
  box.Render(1, 1.0, 1.0);
  EXPECT_EQ(box.penX, 60);
  EXPECT_DOUBLE_EQ(box.progress, 9.0);  // through the instant-off code's first byte
}

// --- stops, pauses and auto-close ------------------------------------------------------------------------

TEST_F(TextBoxTest, AnInputStopHoldsTheRevealUntilReleased) {
  const std::string a = kA;
  TextBox box(100, 100);
  box.sourceText = a + Code(0x0F) + "A" + a + a;
  box.speed = 3000.0;
  box.Measure(&width, &height);
  box.Advance();
  box.Render(1, 1.0, 1.0);
  EXPECT_EQ(box.inputStopWaiting, 1);
  EXPECT_EQ(box.stopPosition, 5);
  EXPECT_EQ(box.penX, 30);  // the one-byte character right after the code is still drawn
  const double held = box.progress;
  box.Advance();
  EXPECT_DOUBLE_EQ(box.progress, held);
  box.Render(1, 1.0, 1.0);
  EXPECT_EQ(box.penX, 30);

  box.inputStopWaiting = 0;  // the owner releases it
  box.Render(1, 1.0, 1.0);
  EXPECT_EQ(box.inputStopWaiting, 0);  // a later pass does not arm it again
  EXPECT_EQ(box.penX, 70);
}

TEST_F(TextBoxTest, AnInputStopBeforeALineFeedStillEndsTheLine) {
  TextBox box(100, 100);
  box.sourceText = std::string(kA) + Code(0x0F) + "\n" + kA;
  box.speed = 3000.0;
  box.Measure(&width, &height);
  box.Advance();
  box.Render(1, 1.0, 1.0);
  EXPECT_EQ(box.inputStopWaiting, 1);
  EXPECT_EQ(box.lineIndex, 1);
  EXPECT_EQ(box.penX, 0);
}

TEST_F(TextBoxTest, ListModeHasNoInputStops) {
  GameState.choiceCount = 1;
  TextBox box(100, 100);
  box.listMode = 1;
  box.sourceText = std::string(kA) + Code(0x0F) + kA;
  box.speed = 3000.0;
  box.Render(0, 1.0, 1.0);
  box.Advance();
  box.Render(1, 1.0, 1.0);
  EXPECT_EQ(box.inputStopWaiting, 0);
  EXPECT_EQ(box.penX, 40);
}

TEST_F(TextBoxTest, AShortPauseHoldsSixteenTicks) {
  for (int ticks : {1, 2}) {
    TicksPerFrame = ticks;
    TextBox box(100, 100);
    box.sourceText = std::string(kA) + Code(0x0E) + kA;
    box.speed = 3000.0;
    box.Render(0, 1.0, 1.0);
    box.Advance();
    box.Render(1, 1.0, 1.0);
    EXPECT_EQ(box.pauseCounter, 16);
    EXPECT_EQ(box.penX, 20);
    int frames = 0;
    while (box.pauseCounter > 0) {
      const double before = box.progress;
      box.Advance();
      EXPECT_DOUBLE_EQ(box.progress, before);
      ++frames;
    }
    EXPECT_EQ(frames, 16 / ticks);
    box.Render(1, 1.0, 1.0);
    EXPECT_EQ(box.penX, 40);
    EXPECT_EQ(box.pauseCounter, 0);  // not armed again
  }
}

TEST_F(TextBoxTest, AutoCloseIsSetByTheDrawingPassOnly) {
  TextBox box(100, 100);
  box.sourceText = std::string(kA) + Code(0x10);
  box.Measure(&width, &height);
  EXPECT_EQ(box.autoClose, 0);
  box.Advance();
  box.Render(1, 1.0, 1.0);
  EXPECT_EQ(box.autoClose, 1);
  EXPECT_TRUE(box.IsComplete());
  box.sourceText = "B";
  box.Render(0, 1.0, 1.0);  // a new text restarts: the flag is gone
  EXPECT_EQ(box.autoClose, 0);
}

TEST_F(TextBoxTest, AnEmptySourceDrawsAndMeasuresNothing) {
  TextBox box(100, 100);
  box.sourceText = "AB";
  box.Measure(&width, &height);
  const auto widths = box.lineWidths;
  box.sourceText.clear();
  int32_t w = -1, h = -1;
  box.Measure(&w, &h);
  EXPECT_EQ(box.lineWidths, widths);
  EXPECT_EQ(w, 20);
  box.Render(1, 1.0, 1.0);
  EXPECT_TRUE(ReadInk(0, 0, 640, 480).Empty());
}

// --- colours ---------------------------------------------------------------------------------------

TEST_F(TextBoxTest, ColourCodesPickFromTheSystemDatabaseTable) {
  SetColors({kWhite, kRed, kGreen});
  const std::string a = kA;
  Drawn(a + Code1(2, 1) + a + Code1(2, 9) + a + Code1(2, 255) + a + Code1(2, 1) + a + Code1(2, 0) + a);
  EXPECT_EQ(Pixel(110, 110), kWhite);
  EXPECT_EQ(Pixel(130, 110), kRed);
  EXPECT_EQ(Pixel(150, 110), kGreen);  // beyond the table: its last colour
  EXPECT_EQ(Pixel(170, 110), kWhite);  // 255 means colour 0
  EXPECT_EQ(Pixel(190, 110), kRed);
  EXPECT_EQ(Pixel(210, 110), kWhite);
}

TEST_F(TextBoxTest, ColoursAreBuiltOnceWithNegativeContentsAsZero) {
  SystemDb.types[12] = MakeDbType({1000, 1001, 1002}, {{{-5, 300, 7}, {}}});
  Drawn(kA);
  ASSERT_EQ(TextColors.colors.size(), 1u);
  EXPECT_EQ(TextColors.colors[0], MakeColor(0, 300, 7));
  SetColors({kRed});
  TextColors.built = true;  // as after the first render of a run: a reloaded database changes nothing
  TextColors.colors = {MakeColor(1, 2, 3)};
  Drawn(kA);
  EXPECT_EQ(TextColors.colors[0], MakeColor(1, 2, 3));
}

TEST_F(TextBoxTest, ADatabaseWithoutColoursDrawsWhite) {
  SystemDb.types[12] = MakeDbType({1000, 1001, 1002}, {});
  Drawn(std::string(kA) + Code1(2, 5) + kA);
  EXPECT_EQ(TextColors.colors.size(), 1u);
  EXPECT_EQ(Pixel(110, 110), kWhite);
  EXPECT_EQ(Pixel(130, 110), kWhite);
}

TEST_F(TextBoxTest, TextShadowDrawsBlackOnePixelDownRight) {
  MainInterpreter.textShadow = 1;
  DrawRectangle(0, 0, 640, 480, kBlue, true);
  TextBox box(100, 100);
  box.instantFlag = 1;
  box.sourceText = kA;
  box.Render(1, 1.0, 1.0);
  EXPECT_EQ(Pixel(102, 104), kWhite);
  EXPECT_EQ(Pixel(118, 118), 0u);  // the shadow's last corner
  EXPECT_EQ(Pixel(118, 105), 0u);
}

// --- ruby --------------------------------------------------------------------------------------------

TEST_F(TextBoxTest, RubyIsSpreadOverAWiderBase) {
  std::vector<uint32_t> colors(14, kWhite);
  colors[13] = kRed;
  SetColors(colors);
  TextBox box = Drawn(Code(9) + kNichi + kHon + "," + kA + "]" + kA);
  // Base at 100..140; the ruby (size 10, width 10) centred over it: 100 + (40 - 10) / 2.
  const Ink base = ReadInk(0, 100, 640, 125);
  EXPECT_EQ(base.minX, 102);
  EXPECT_EQ(base.maxX, 157);  // the character after the ruby follows the base
  const Ink ruby = ReadInk(0, 80, 640, 100);
  EXPECT_EQ(ruby.minX, 116);
  EXPECT_EQ(ruby.maxX, 123);
  EXPECT_EQ(ruby.minY, 92);  // 100 + 20 - 20 - 10, ink from 0.2 em
  EXPECT_EQ(ruby.rgb, kRed);
  EXPECT_EQ(Pixel(110, 110), kWhite);  // colour restored
  EXPECT_EQ(width, 60);  // the ruby records the width before its base; the character after it, the rest
}

TEST_F(TextBoxTest, RubyWiderThanItsBaseIsCentredAsOneString) {
  TextBox box = Drawn(Code(9) + std::string(kA) + "," + Times(kA, 4) + "]");
  const Ink ruby = ReadInk(0, 80, 640, 100);
  EXPECT_EQ(ruby.minX, 100 + (20 / 2 - 40 / 2) + 1);
  EXPECT_EQ(ruby.maxX, 100 + 30 - 2);
}

TEST_F(TextBoxTest, RubyRevealsWholeOnceItsStartIsRevealed) {
  TextBox box(100, 100);
  box.sourceText = Code(9) + kNichi + kHon + "," + kA + "]" + kA;
  box.Measure(&width, &height);
  box.speed = 30.0;  // one byte per frame
  box.Advance();
  box.Render(1, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(box.progress, 10.0);  // past the "]"
  EXPECT_EQ(box.penX, 40);
}

TEST_F(TextBoxTest, RubyCutOffByTheEndOfTheTextEndsThere) {
  for (const std::string& text : {Code(9) + kNichi + kHon, Code(9) + kNichi + "," + kA, Code(9),
                                  Code(9) + kNichi + Code1(2, 30) + "," + kA + "]"}) {
    TextBox box = Drawn(text);
    EXPECT_GE(box.penX, 0);
    EXPECT_TRUE(box.IsComplete());
  }
}

// --- icons -------------------------------------------------------------------------------------------

TEST_F(TextBoxTest, IconsSitOnTheLineBottomAndAdvanceThePen) {
  struct Case {
    int tile;
    int iconW, iconH;
    // The icon's drawn rectangle and the following character's ink corner.
    int left, top, right, bottom;
    int nextX, nextY;
    int32_t lineHeight;
    int32_t width;
  };
  const Case cases[] = {
      // Font 20 at (100, 100): "あ" then a 16 x 24 icon (the line grows to 24) then "あ".
      {32, 16, 24, 120, 100, 136, 124, 136 + 2, 100 + 4 + 4, 24, 56},
      // Sixteen-pixel tiles: everything twice as big, the icon stretched to 2 x its size below the top.
      // The next character's cell starts 12 - 10 below the text top.
      {16, 8, 12, 120, 100, 136, 124, 136 + 2, 102 + 4, 12, 28},
  };
  for (const Case& c : cases) {
    UseTileSize(c.tile);
    MainInterpreter.messageFontSize = c.tile == 32 ? 20 : 10;
    TextResources.iconHandles = {0, 0, MakeSolidImage(c.iconW, c.iconH, kGreen)};
    TextResources.iconWidths.assign(1000, 0);
    TextResources.iconHeights.assign(1000, 0);
    TextResources.iconWidths[2] = c.iconW;
    TextResources.iconHeights[2] = c.iconH;
    TextBox box = Drawn(std::string(kA) + Code2(0x16, 2) + kA);
    EXPECT_EQ(Pixel(c.left, c.top), kGreen) << c.tile;
    EXPECT_EQ(Pixel(c.right - 1, c.bottom - 1), kGreen) << c.tile;
    EXPECT_NE(Pixel(c.right, c.bottom - 1), kGreen) << c.tile;
    EXPECT_NE(Pixel(c.left, c.bottom), kGreen) << c.tile;
    const Ink next = ReadInk(c.right, 0, 640, 480);
    EXPECT_EQ(next.minX, c.nextX) << c.tile;
    EXPECT_EQ(next.minY, c.nextY) << c.tile;
    ASSERT_FALSE(box.lineHeights.empty());
    EXPECT_EQ(box.lineHeights[0], c.lineHeight) << c.tile;
    EXPECT_EQ(width, c.width) << c.tile;
  }
}

TEST_F(TextBoxTest, MissingIconsDrawNothingAndDoNotMoveThePen) {
  TextResources.iconHandles = {0, -1};
  TextResources.iconWidths.assign(1000, 16);
  TextResources.iconHeights.assign(1000, 16);
  for (int number : {0, 1, 5, 999, 2000}) {
    TextBox box = Drawn(Code2(0x16, number) + kA);
    EXPECT_EQ(box.penX, 20) << number;
    EXPECT_EQ(ReadInk(0, 0, 640, 480).minX, 102) << number;
  }
}

TEST_F(TextBoxTest, AnIconOnlyLineIsAlignedWithoutAScreenWidth) {
  TextResources.iconHandles = {0, MakeSolidImage(20, 20, kGreen)};
  TextResources.iconWidths.assign(1000, 0);
  TextResources.iconHeights.assign(1000, 0);
  TextResources.iconWidths[1] = 20;
  TextResources.iconHeights[1] = 20;
  TextBox box = Drawn(Times(kA, 4) + "\n" + Code(0x14) + Code2(0x16, 1));
  // The icon line records no screen width: it reads as 0 and the line is offset by half the widest.
  EXPECT_EQ(box.lineScreenWidths.size(), 1u);
  EXPECT_EQ(Pixel(140, 126), kGreen);
  EXPECT_NE(Pixel(139, 126), kGreen);
}

// --- zoomed drawing ------------------------------------------------------------------------------------

TEST_F(TextBoxTest, ZoomedDrawingScalesPositionsFromTheTextCorner) {
  TextBox box(100, 100);
  box.instantFlag = 1;
  box.sourceText = std::string(kA) + "\n" + kA;
  box.Measure(&width, &height);
  box.Render(1, 2.0, 0.5);
  // Line 1 starts at 26 x 0.5 = 13 below; each cell 40 x 10.
  const Ink first = ReadInk(0, 100, 640, 113);
  EXPECT_GE(first.minX, 103);
  EXPECT_LE(first.maxX, 136);
  EXPECT_GE(first.minY, 101);
  const Ink second = ReadInk(0, 113, 640, 130);
  EXPECT_GE(second.minY, 114);
  EXPECT_LE(second.maxY, 123);
}

// --- the byte form shared with the expansion ------------------------------------------------------

// Parameter bytes the expansion wrapped (values whose byte is 0, 10 or 13) decode as the value written.
TEST_F(TextBoxTest, WrappedParameterBytesSurviveExpansionAndDecode) {
  const std::string a = kA;
  const std::string lead = "\x81\x40";  // a full-width blank, so the codes do not start the text

  // \-[10] stores the raw byte 10 (a line feed) and \-[256] stores 0: reductions 10 and 0.
  {
    const std::string expanded = ExpandMessageText("\\-[10]" + a, -1, -1, 0, false);
    ASSERT_EQ(expanded, CodeRaw(7, 10) + a);
    Measured(expanded);
    EXPECT_EQ(width, 10);
  }
  {
    const std::string expanded = ExpandMessageText("\\-[256]" + a, -1, -1, 0, false);
    ASSERT_EQ(expanded, CodeRaw(7, 0) + a);
    TextBox box = Measured(expanded);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(box.lineTops.size(), 1u);
  }
  // \font[10] stores a line feed, \font[13] a carriage return, \font[0] a NUL: no line ends, and faces
  // above 3 use face 3.
  for (const char* escape : {"\\font[10]", "\\font[13]", "\\font[0]", "\\font[200]"}) {
    const std::string expanded = ExpandMessageText(std::string(escape) + a, -1, -1, 0, false);
    TextBox box = Measured(expanded);
    EXPECT_EQ(box.lineTops.size(), 1u) << escape;
    EXPECT_EQ(width, 20) << escape;
  }
  EXPECT_NE(TextResources.fontTables[3][0][20], 0);
  // \space[242] stores a two-byte value whose low byte is 0: the spacing override is 242.
  {
    const std::string expanded = ExpandMessageText("\\space[242]" + a + "\n" + a, -1, -1, 0, false);
    ASSERT_EQ(expanded.substr(0, 4), std::string("\x01\x12\x8B\x00", 4));
    TextBox box = Measured(expanded);
    ASSERT_EQ(box.lineTops.size(), 2u);
    EXPECT_EQ(box.lineTops[1], 20 + 242);
  }
  // \sp[0] stores 65535 (two bytes 13): the picture text speed.
  {
    MainInterpreter.pictureTextSpeed = 45;
    const std::string expanded = ExpandMessageText("\\sp[0]" + a, -1, -1, 0, false);
    ASSERT_EQ(expanded.substr(0, 4), std::string("\x01\x0C\x0D\x0D", 4));
    TextBox box(0, 0);
    box.sourceText = expanded;
    box.Render(0, 1.0, 1.0);
    box.Advance();
    box.Render(1, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(box.speed, 45.0);
  }
  // \i[252] and \i[255] store low bytes 10 and 13.
  TextResources.iconHandles.assign(256, 0);
  TextResources.iconWidths.assign(1000, 0);
  TextResources.iconHeights.assign(1000, 0);
  for (int n : {252, 255, 242}) {
    TextResources.iconHandles[n] = MakeSolidImage(8, 8, kGreen);
    TextResources.iconWidths[n] = 8 + n % 3;
    TextResources.iconHeights[n] = 8;
    const std::string expanded = ExpandMessageText(lead + "\\i[" + std::to_string(n) + "]" + a, -1, -1, 0, false);
    TextBox box = Measured(expanded);
    EXPECT_EQ(box.lineTops.size(), 1u) << n;
    EXPECT_EQ(width, 20 + 8 + n % 3 + 20) << n;
  }
}

// Codes, parameters and characters cut off by the end of the text never read past it.
TEST_F(TextBoxTest, CutOffCodesAndCharactersEndTheText) {
  const std::string a = kA;
  struct Case {
    std::string text;
    int32_t width;
  };
  const Case cases[] = {
      {a + "\x01", 20},
      {a + Code(0x0C) + "\x10", 20},
      {a + Code(0x16), 20},
      {a + Code(0x02), 20},
      {a + "\x82", 30},  // a lone lead byte is a one-byte character
      {a + Code(0x08), 30},  // a code outside the table is drawn as a character
      {a + Code(0x0D) + a, 40},
      {a + Code(0x01) + a, 50},  // the escaped backslash
  };
  for (const Case& c : cases) {
    TextBox box = Drawn(c.text);
    EXPECT_EQ(width, c.width) << testing::PrintToString(c.text);
    EXPECT_TRUE(box.IsComplete());
  }
}

}  // namespace

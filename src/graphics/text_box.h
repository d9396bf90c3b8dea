#pragma once
// The text box: lays out and draws one expanded Shift-JIS text (plain characters, line feeds and control
// codes: the byte 0x01, a code byte and its parameter bytes). One routine, Render, serves both purposes:
// with the draw flag 0 it only measures (line widths, tops and heights, for window sizes and alignment);
// with the draw flag 1 it draws the part of the text revealed so far. The reveal advances every frame
// (Advance) at the reveal speed in bytes per 30 ticks and holds at the pauses and input stops the text
// sets.
//
// Units: x and y are screen pixels. Layout is in layout pixels: fonts are made at the font size times
// DrawScale (S), so pen positions and line tops include the scale; the line records divided by S are in
// logical pixels. The zooms of Render multiply layout pixels (string pictures).
#include <cstdint>
#include <string>
#include <vector>

// The text colours: one per data record of the system database's type 12 (contents 0-2 as red, green and
// blue, negative values as 0), built once per run at the first render. Colour 13 is the ruby colour.
struct TextColorTable {
  std::vector<uint32_t> colors;
  bool built = false;

  // Reads the table from SystemDb. A database without colours gives one white entry, so that the table
  // can always be indexed.
  void Build();
  int32_t LastIndex() const { return static_cast<int32_t>(colors.size()) - 1; }
  // The colour at index, clamped into the table.
  uint32_t At(int32_t index) const;
};

extern TextColorTable TextColors;

class TextBox {
 public:
  static constexpr double kDefaultSpeed = 240.0;
  static constexpr double kMaxProgress = 50000000.0;
  static constexpr double kInstantProgress = 1000000.0;
  // A speed that reveals the whole of any text in one tick.
  static constexpr double kWholeTextSpeed = kMaxProgress * 30.0;
  // Ticks a short pause holds the reveal.
  static constexpr int32_t kShortPauseTicks = 16;

  // Empty texts and lists, font size 24, speed 240. Also sets the platform's default font to anti-aliased
  // and thickness 0 (the default font serves the error report and the debug display).
  explicit TextBox(int32_t x = 0, int32_t y = 0);

  // draw 0 measures, 1 draws what is revealed; zooms of 1.0 draw at natural size.
  void Render(int draw, double zoomX, double zoomY);
  // Measures; width = the widest line, height = the lowest line bottom (logical pixels).
  void Measure(int32_t* width, int32_t* height);
  // Starts the source text over: emptied line records (the screen widths stay until a measure overwrites
  // them), no progress (or all of it when instantFlag is set), no pause, stop or auto-close.
  void Restart();
  // The whole text is revealed.
  bool IsComplete() const;
  // One frame of reveal.
  void Advance();
  // The speed the reveal goes at: the box's own speed, or, when that is 0 or below, the picture text speed
  // of the system state; when that is 0 or below as well, the whole text shows at once instead of never.
  double RevealSpeed() const;

  // The font size limits of the tile size (and the sizes old systems draw badly moved to a neighbour).
  static int32_t ClampFontSize(int32_t size);
  static int32_t FontThickness() { return 5; }

  // --- the record ---
  std::string shownText;   // the text being rendered
  std::string sourceText;  // the text the owner sets
  std::string lastSource;  // the source at the last restart
  int32_t x = 0;           // screen position of the text's top-left corner
  int32_t y = 0;
  int32_t penX = 0;        // layout cursor of the last pass (layout pixels)
  int32_t lineTop = 0;
  int32_t lineIndex = 0;
  int32_t position = 0;    // byte position in the shown text during a pass
  int32_t colorIndex = 0;
  int32_t fontSize = 24;   // before scaling
  int32_t edgeFlag = 0;
  double speed = kDefaultSpeed;
  double progress = 0.0;   // bytes revealed
  double previousProgress = 0.0;
  uint8_t instantFlag = 0;  // a restart reveals everything at once
  std::vector<int32_t> lineWidths;        // per line: pen x after its last character / S
  std::vector<int32_t> lineTops;          // per line: line top / S
  std::vector<int32_t> lineHeights;       // per line: its height (logical pixels)
  std::vector<int32_t> lineScreenWidths;  // per line: pen x after its last character (layout pixels)
  int32_t face = 0;
  uint8_t listMode = 0;          // choices: no input stops, choice line spacing, empty lines collapse
  uint8_t inputStopWaiting = 0;  // an input stop holds the reveal
  uint8_t autoClose = 0;         // the text asked its window to close when complete
  int32_t pausePosition = 0;
  int32_t pauseCounter = 0;      // ticks left of a short pause
  int32_t stopPosition = 0;
  int32_t widestLine = 0;        // logical pixels
  int32_t widestScreenLine = 0;  // layout pixels, for alignment

 private:
  struct Pass;
  void EndLine(Pass& pass);
  void ApplyControl(Pass& pass);
  void DrawCharacter(Pass& pass, const std::string& character);
  void DrawIcon(Pass& pass, int32_t number);
  void DrawRuby(Pass& pass);
  void Record(Pass& pass, bool withScreenWidth);
  void DrawGlyph(Pass& pass, int64_t x, int64_t y, const std::string& text, int font);
  int32_t AlignOffset(const Pass& pass) const;
};

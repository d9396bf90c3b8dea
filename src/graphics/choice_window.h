#pragma once
// The choice window: shows the choices of a choice command, one row each, lets the player pick one with the
// direction keys, confirm, cancel, the two forced keys or the mouse, plays the choice sounds, and hands
// the picked row back to the waiting event interpreter. The frame (a 3 x 3 window graphic) and the cursor
// graphic come from the system database.
//
// x, y, width and height are logical pixels; everything drawn is multiplied by DrawScale.
#include <cstdint>
#include <vector>

#include "graphics/text_box.h"

class ChoiceWindow {
 public:
  // Rows handed back for the forced keys and the close request (the interpreter gets the row + 2).
  static constexpr int32_t kForcedLeftRow = 98;
  static constexpr int32_t kForcedRightRow = 99;
  static constexpr int32_t kCloseRequestRow = 100;
  static constexpr int32_t kOpenDelay = 4;
  static constexpr int32_t kCursorFrameTime = 5;

  // The text box in list mode at (0, 0); then LoadGraphics.
  ChoiceWindow();
  // Deletes the window and cursor graphics (when loaded).
  ~ChoiceWindow();
  ChoiceWindow(const ChoiceWindow&) = delete;
  ChoiceWindow& operator=(const ChoiceWindow&) = delete;

  // (Re)loads the frame and cursor graphics; also after a device loss and a loaded save.
  void LoadGraphics();
  // Once per frame, before the message window's update.
  void Update();
  // Once per frame, after the message window's draw.
  void Draw();
  // Closes the window and hands the selected row back.
  void Close();
  // Steps of opening.
  void Layout();
  void Place();

  // Row i's top and height (logical pixels, from the text box's line records; 0 beyond them).
  int32_t RowTop(int32_t row) const;
  int32_t RowHeight(int32_t row) const;

  // --- the record ---
  TextBox textBox;
  int32_t mode = 0;              // 0: no frame, centred at 7.5 tiles; 1: a fading frame, centred at 170
  uint8_t open = 0;              // a choice is being taken
  std::vector<int> windowParts;  // the whole window graphic, then its 3 x 3 cells
  std::vector<int> cursorParts;  // the whole cursor graphic, then its cells
  int32_t windowPartWidth = 0;
  int32_t cursorPartWidth = 0;
  int32_t windowPartHeight = 0;
  int32_t cursorPartHeight = 0;
  int32_t cursorFrameCount = 1;  // 1: a 3 x 3 cursor frame; N > 1: N frames stacked vertically
  int32_t cursorCounter = 0;
  int cursorImage = -1;
  int32_t fade = 0;              // opacity of the frame, 0-255
  int32_t highlightPhase = 0;    // 0-139
  int32_t highlightAlpha = 0;    // 185-255
  int32_t selectedRow = 0;       // also kForcedLeftRow, kForcedRightRow, kCloseRequestRow
  int32_t shown = 0;             // placed on screen
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t openDelay = 0;         // frames before input and text
  uint8_t windowLoaded = 0;
  uint8_t cursorLoaded = 0;

 private:
  // Moves the selection one row by `step` (-1 up, +1 down), passing over rows of height 0.
  void MoveSelection(int32_t step);
  // The nine cells of a 3 x 3 graphic stretched over a rectangle (logical pixels).
  void DrawNineCells(const std::vector<int>& parts, int32_t partWidth, int32_t partHeight, int32_t left,
                     int32_t top, int32_t right, int32_t bottom) const;
};

/*
 * Runs the choice window frame by frame. Update opens it when the game state holds choice text:
 * Layout measures the rows by rendering the text box, and Place positions the window from the
 * interpreter's settings. While the window is open, Update reads keys and the mouse to move
 * selectedRow or to close. Close hands the row back and clears the shared choice state. Draw
 * paints the faded nine-cell frame, then the cursor (either a pulsing 3 x 3 frame or an animated
 * strip), then the text. LoadGraphicSP fills windowParts and cursorParts with the whole image
 * first and then its cells, which is why cell indices start at 1.
 */
#include "graphics/choice_window.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/checked_math.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/graphic_cache.h"
#include "interpreter/message_requests.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "sound/sound_manager.h"

namespace {

// The game settings' tile size (the rules that tell 16- and 32-pixel games apart read it).
int32_t SettingsTile() { return GameSettings.cells.empty() ? TileSize : GameSettings.cells[0]; }

// An index past the end yields -1, the same value a failed load gives, so callers never read
// outside the vector.
int PartAt(const std::vector<int>& parts, size_t i) { return i < parts.size() ? parts[i] : -1; }

}  // namespace

ChoiceWindow::ChoiceWindow() : textBox(0, 0) {
  textBox.listMode = 1;
  LoadGraphics();
}

ChoiceWindow::~ChoiceWindow() {
  // Index 0 of windowParts is the whole window image that LoadGraphicSP put first; the cursor's
  // whole image is held separately in cursorImage.
  if (windowLoaded) DeleteImage(PartAt(windowParts, 0), 0);
  if (cursorLoaded) DeleteImage(cursorImage, 0);
}

void ChoiceWindow::LoadGraphics() {
  // Handles from any earlier load are deleted and the lists emptied first, so a failed reload
  // leaves empty lists and PartAt returns -1 instead of stale handles.
  for (int handle : windowParts) DeleteImage(handle, 0);
  for (int handle : cursorParts) DeleteImage(handle, 0);
  windowParts.clear();
  cursorParts.clear();
  const std::string windowName = SystemDb.GetString(10, 1, 0);
  const std::string cursorName = SystemDb.GetString(10, 2, 0);
  const int32_t frames = SystemDb.GetInt(10, 2, 1);
  // A stored count of 0 or less becomes 1, so the modulo in Update and the frame-or-strip choice
  // never see 0.
  cursorFrameCount = frames > 0 ? frames : 1;

  // Split 3 x 3, so windowParts[1..9] are the cells row by row; DrawNineCells relies on 1 being
  // top-left, 5 the centre and 9 bottom-right.
  const int window = LoadGraphicSP(windowName, 3, 3, &windowParts, 0);
  windowLoaded = window != -1;
  windowPartWidth = windowPartHeight = 0;
  if (windowLoaded) {
    int w = 0, h = 0;
    GetImageSize(window, &w, &h);
    // Each cell is a third of the whole; for example, a 48 x 48 graphic gives 16 x 16 cells.
    windowPartWidth = w / 3;
    windowPartHeight = h / 3;
  }

  // With one frame the cursor is a 3 x 3 frame like the window; with N frames it is 1 column by N
  // rows, so parts 1..N are the animation frames. cursorPartWidth and cursorPartHeight are still a
  // third of the image, and only the 3 x 3 path uses them.
  cursorImage = cursorFrameCount == 1 ? LoadGraphicSP(cursorName, 3, 3, &cursorParts, 0)
                                      : LoadGraphicSP(cursorName, 1, cursorFrameCount, &cursorParts, 0);
  cursorLoaded = cursorImage != -1;
  cursorPartWidth = cursorPartHeight = 0;
  if (cursorLoaded) {
    int w = 0, h = 0;
    GetImageSize(cursorImage, &w, &h);
    cursorPartWidth = w / 3;
    cursorPartHeight = h / 3;
  }
}

int32_t ChoiceWindow::RowTop(int32_t row) const {
  return row >= 0 && static_cast<size_t>(row) < textBox.lineTops.size() ? textBox.lineTops[static_cast<size_t>(row)] : 0;
}

int32_t ChoiceWindow::RowHeight(int32_t row) const {
  return row >= 0 && static_cast<size_t>(row) < textBox.lineHeights.size()
             ? textBox.lineHeights[static_cast<size_t>(row)]
             : 0;
}

// If the first remainder is negative, adding count and taking the remainder again wraps it; for
// example, row 0 with step -1 and 3 rows gives -1, then 2, the last row.
void ChoiceWindow::MoveSelection(int32_t step) {
  const int32_t count = GameState.choiceCount;
  if (count <= 0) return;
  selectedRow = CheckedMod(CheckedMod(selectedRow + step, count) + count, count);
  // Rows the text box gave no height are skipped; tries stops the loop after count steps even if
  // every row has height 0.
  for (int32_t tries = 0; tries < count && RowHeight(selectedRow) == 0; ++tries)
    selectedRow = CheckedMod(selectedRow + step + count, count);
}

void ChoiceWindow::Update() {
  GameStateRecord& game = GameState;
  const SystemState& system = MainInterpreter;
  // The phase steps by 3 through 0..139, and the alpha is a triangle wave between 185 and 255 that
  // the 3 x 3 cursor pulses with.
  highlightPhase = (highlightPhase + 3) % 140;
  highlightAlpha = std::abs(highlightPhase - 70) + 185;
  // The counter cycles through kCursorFrameTime times the frame count; Draw divides it by
  // kCursorFrameTime, so with 4 frames the counter runs 0..19 and each strip frame shows for 5
  // frames.
  cursorCounter = CheckedMod(cursorCounter + 1, kCursorFrameTime * cursorFrameCount);

  // While the message's choices are not yet answered, nothing fades and no input is read, and the
  // result stays -1.
  if (game.messageHasChoices != game.messageAnswered) {
    game.choiceResult = -1;
    return;
  }
  // In mode 1 the frame fades in by 44 per frame, from 0 to 255 in 6 frames (220, then clamped);
  // otherwise it fades out by 60, reaching 0 in 5 frames.
  if (shown && mode == 1)
    fade = std::min(fade + 44, 255);
  else
    fade = std::max(fade - 60, 0);
  if (openDelay > 0) {
    // Once fully faded in, the delay drops by 3 per frame; in mode 0 the fade stays 0, so all 4
    // frames pass one at a time. Draw also holds back the text until the delay ends.
    openDelay -= fade == 255 ? 3 : 1;
    return;
  }
  textBox.Advance();

  if (open) {
    // No input is taken until the text box has finished its text.
    if (!textBox.IsComplete()) return;
    if (game.closeChoicesRequested == 1) {
      // Bit 4 of the flags makes a close request hand back kCloseRequestRow; otherwise the current
      // row goes back.
      if (game.choiceFlags & 4) selectedRow = kCloseRequestRow;
      Close();
      return;
    }
    const InputState& input = Input;
    if (input.dir4Repeat == 8 && game.choiceCount > 0) {
      MoveSelection(-1);
      Sounds.PlayChannel(2, system.choiceCursorSe, 0, 0);
    }
    if (input.dir4Repeat == 2 && game.choiceCount > 0) {
      MoveSelection(1);
      Sounds.PlayChannel(2, system.choiceCursorSe, 0, 0);
    }
    // The checks below still run after a Close in the same frame, so a later one sets its own row
    // and calls Close again.
    if (input.confirmPressed) {
      Close();
      Sounds.PlayChannel(2, system.choiceConfirmSe, 0, 0);
    }
    // Only a cancel row of -1 forbids cancel. The stored setting 0 gives -2, which hands back 0: a case
    // line of value 0 takes cancel as a branch of its own.
    const bool cancelAllowed = game.choiceCancelCase != -1;
    if (input.cancelPressed && cancelAllowed) {
      selectedRow = game.choiceCancelCase;
      Close();
      Sounds.PlayChannel(2, system.choiceCancelSe, 0, 0);
    }
    // Flag bits 1 and 2 let the left and right keys close with the fixed rows 98 and 99.
    if ((game.choiceFlags & 1) && input.leftPressed) {
      selectedRow = kForcedLeftRow;
      Close();
      Sounds.PlayChannel(2, system.choiceCancelSe, 0, 0);
    }
    if ((game.choiceFlags & 2) && input.rightPressed) {
      selectedRow = kForcedRightRow;
      Close();
      Sounds.PlayChannel(2, system.choiceCancelSe, 0, 0);
    }
    // Hovering selects the row whose rectangle holds the pointer. With TileSize 16, k is 6, so a
    // row spans x + 3 to x + width - 15 when the settings tile is 16. The left edge uses TileSize,
    // but the right-edge offset uses the settings tile.
    if (system.clickAdvancesMessages == 1) {
      const int32_t t = TileSize;
      const int32_t k = t * 4 / 10;
      const int32_t mx = input.mouseX, my = input.mouseY;
      for (int32_t row = 0; row < game.choiceCount; ++row) {
        const int32_t top = RowTop(row), h = RowHeight(row);
        if (mx > x + k - 3 && my > y + top + k + 1 && mx < x + width - k + (SettingsTile() == 16 ? -9 : 14) &&
            my < y + top + h + k + 1) {
          selectedRow = row;
          break;
        }
      }
      // A left click confirms whatever row is selected, whether or not the pointer is over a row.
      if (input.mouseLeftClicked) {
        Close();
        Sounds.PlayChannel(2, system.choiceConfirmSe, 0, 0);
      }
      if (input.mouseRightClicked && cancelAllowed) {
        selectedRow = game.choiceCancelCase;
        Close();
        Sounds.PlayChannel(2, system.choiceCancelSe, 0, 0);
      }
    }
    // Every open frame publishes the row, including a row just set by Close in this frame.
    game.choiceResult = selectedRow;
    return;
  }

  // Layout must run before Place, because Place centres on the width and height that Layout
  // measures.
  if (!game.choiceText.empty()) {
    open = 1;
    game.windowOpen = 1;
    shown = 1;
    openDelay = kOpenDelay;
    Layout();
    Place();
  } else {
    game.choiceResult = -1;
    // With no choice text, the window is hidden and windowOpen cleared only once, on the first
    // such frame after being shown.
    if (shown == 1) {
      shown = 0;
      game.windowOpen = 0;
    }
  }
}

void ChoiceWindow::Layout() {
  const int32_t count = GameState.choiceCount;
  // The initial cursor is consumed and reset to 0 so it applies to one choice only. It is then
  // clamped to 0..count-1; with no choices, min gives -1 and max gives 0.
  selectedRow = MainInterpreter.choiceInitialCursor;
  MainInterpreter.choiceInitialCursor = 0;
  selectedRow = std::max(std::min(selectedRow, count - 1), 0);
  if (!GameState.choiceText.empty()) {
    textBox.lastSource.clear();
    textBox.sourceText = GameState.choiceText;
  }
  const uint8_t instant = textBox.instantFlag;
  // The render runs with instantFlag forced to 1, and the caller's value is restored afterwards,
  // before the line records are read.
  textBox.instantFlag = 1;
  textBox.Render(0, 1.0, 1.0);
  textBox.instantFlag = instant;
  for (int32_t tries = 0; tries < count && RowHeight(selectedRow) == 0; ++tries)
    selectedRow = CheckedMod(selectedRow + 1, count);
  // For example, a widest line of 120 with the last row at top 40 and height 20 gives a window of
  // 146 x 86. With no lines, last is -1 and the height is 26.
  width = textBox.widestLine + 26;
  const int32_t last = static_cast<int32_t>(textBox.lineTops.size()) - 1;
  height = RowTop(last) + RowHeight(last) + 26;
}

void ChoiceWindow::Place() {
  const SystemState& system = MainInterpreter;
  const int32_t t = TileSize;
  // Any choiceMode other than 0 or 1 keeps the previous mode.
  if (system.choiceMode == 0) mode = 0;
  if (system.choiceMode == 1) mode = 1;
  // The window is centred horizontally on choiceX, or on 10 tiles when choiceX is -1; for example,
  // tile 16 and width 146 give x = 87. A set choiceY is used as the top, not as a centre.
  x = system.choiceX == -1 ? t * 10 - width / 2 : system.choiceX - width / 2;
  if (system.choiceY != -1)
    y = system.choiceY;
  else
    y = mode == 0 ? static_cast<int32_t>(t * 7.5) - height / 2 : 170 - height / 2;
  // The text sits 40% of a tile plus 2 inside the frame (8 for tile 16) and is converted to device
  // pixels.
  textBox.x = (x + t * 4 / 10 + 2) * DrawScale;
  textBox.y = (y + t * 4 / 10 + 2) * DrawScale;
  shown = 1;
}

void ChoiceWindow::DrawNineCells(const std::vector<int>& parts, int32_t pw, int32_t ph, int32_t left, int32_t top,
                                 int32_t right, int32_t bottom) const {
  const int32_t s = DrawScale;
  auto cell = [&](size_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    DrawImageStretched(x1 * s, y1 * s, x2 * s, y2 * s, PartAt(parts, index), true);
  };
  // The corners keep their cell size, the edges stretch in one direction and the centre in both;
  // index 0 is skipped because it is the whole image.
  cell(1, left, top, left + pw, top + ph);
  cell(3, right - pw, top, right, top + ph);
  cell(2, left + pw, top, right - pw, top + ph);
  cell(4, left, top + ph, left + pw, bottom - ph);
  cell(6, right - pw, top + ph, right, bottom - ph);
  cell(5, left + pw, top + ph, right - pw, bottom - ph);
  cell(7, left, bottom - ph, left + pw, bottom);
  cell(9, right - pw, bottom - ph, right, bottom);
  cell(8, left + pw, bottom - ph, right - pw, bottom);
}

void ChoiceWindow::Draw() {
  if (!shown) return;
  const int32_t t = SettingsTile();
  const bool big = t == 32;
  const int32_t s = DrawScale;
  // The frame is drawn only for settings tiles of 16 or 32, and each size nudges the edges
  // differently: 32 extends 3 right and 2 down, while 16 starts 1 left and pulls in 8 on the right
  // and 10 at the bottom.
  if (fade != 0 && windowLoaded && (t == 16 || t == 32)) {
    if (fade == 255)
      SetBlendMode(0, 255);
    else
      SetBlendMode(1, fade);
    const int32_t left = x - (big ? 0 : 1);
    const int32_t right = x + width + (big ? 3 : -8);
    const int32_t bottom = y + height + (big ? 2 : -10);
    DrawNineCells(windowParts, windowPartWidth, windowPartHeight, left, y, right, bottom);
  }
  // In mode 1 the cursor waits for the frame to be fully faded in.
  if ((mode == 0 || fade == 255) && selectedRow >= 0 && cursorLoaded) {
    const int32_t tile = TileSize;
    const int32_t k = tile * 4 / 10;
    const int32_t top = RowTop(selectedRow), h = RowHeight(selectedRow);
    if (cursorFrameCount == 1) {
      SetBlendMode(MainInterpreter.choiceBlend + 1, highlightAlpha);
      const int32_t left = x + tile * 2 / 10 + k - 3 - (big ? 5 : 0);
      const int32_t cursorTop = y + top + k + (big ? 0 : 1);
      const int32_t right = x + width + (big ? 3 : -9) - k;
      const int32_t bottom = y + top + h + k + 3;
      DrawNineCells(cursorParts, cursorPartWidth, cursorPartHeight, left, cursorTop, right, bottom);
    } else {
      SetBlendMode(MainInterpreter.choiceBlend + 1, 255);
      const int32_t x1 = x + k - 3;
      const int32_t y1 = y + top + k + 1 - (big ? 2 : 0);
      const int32_t x2 = x + width + (t == 16 ? -9 : 14) - k;
      const int32_t y2 = y + top + h + k + 2 + (t == 16 ? 1 : 0);
      // The frame index is counter / kCursorFrameTime + 1, because part 0 is the whole strip.
      DrawImageStretched(x1 * s, y1 * s, x2 * s, y2 * s,
                         PartAt(cursorParts, static_cast<size_t>(cursorCounter / kCursorFrameTime + 1)), true);
    }
  }
  // The blend is reset so the text and later drawing are not tinted.
  SetBlendMode(0, 255);
  if (openDelay <= 0) textBox.Render(1, 1.0, 1.0);
}

void ChoiceWindow::Close() {
  textBox.sourceText.clear();
  open = 0;
  shown = 0;
  // ReturnChoice runs before choiceText is cleared; a choiceIndent of -1 hands nothing back.
  if (GameState.choiceIndent != -1) ReturnChoice(selectedRow + 2);
  GameState.choiceText.clear();
  SetChoiceRequest(-1, nullptr);
  GameState.windowOpen = 0;
  GameState.closeChoicesRequested = 0;
  GameState.closeMessageRequested = 0;
  GameState.choicesFollowMessage = GameState.messageHasChoices;
}

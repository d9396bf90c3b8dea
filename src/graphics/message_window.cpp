/*
 * Drives the message window one frame at a time. Update picks the pending text up from
 * GameState.messageText, opens and places the text box, and then watches input until Close clears
 * the shared game-state flags and releases the waiting interpreter. Draw shows the animated wait
 * cursor and the text. The cursor is an uncached image the window owns: it is loaded in Reset and
 * deleted at the next Reset. Update both reads and writes GameState and MainInterpreter every
 * frame.
 */
#include "graphics/message_window.h"

#include <algorithm>
#include <string>

#include "common/checked_math.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/database.h"
#include "graphics/graphic_cache.h"
#include "interpreter/message_requests.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"

MessageWindow::MessageWindow() : textBox(0, 0), spareTextBox(0, 0) { Reset(); }

void MessageWindow::Reset() {
  // The old cursor is deleted before reloading, so repeated Resets, such as after a device loss,
  // keep only one cursor image.
  if (cursorImage > 0) DeleteImage(cursorImage, 0);
  open = 0;
  cursorVisible = 0;
  placed = 0;
  initialDelay = 0;
  const std::string name = SystemDb.GetString(10, 0, 0);
  const int32_t frames = SystemDb.GetInt(10, 0, 1);
  // A frame count below 1 becomes 1, so the modulus in Update and the division in Draw never use
  // zero.
  cursorFrameCount = frames >= 1 ? frames : 1;
  // A string cell that is missing reads as "<<ERROR>>", which names no file.
  cursorImage = LoadGraphicSP(name, 1, 1, nullptr, 0);
  cursorLoaded = cursorImage != -1;
  cursorWidth = 0;
  cursorHeight = 0;
  if (cursorLoaded) GetImageSize(cursorImage, &cursorWidth, &cursorHeight);
  cursorCounter = 0;
}

void MessageWindow::Update() {
  GameState.messageShown = open ? 1 : 0;
  GameState.messageAnswered = 0;
  // The counter cycles over kCursorFrameTime * frames updates. With 3 frames it runs 0 to 14, and
  // Draw shows frame counter / 5, so each frame stays for 5 updates.
  cursorCounter = CheckedMod(cursorCounter + 1, kCursorFrameTime * cursorFrameCount);
  // While the open delay runs, no input is checked. On the update where it reaches zero the text
  // box is placed again.
  if (initialDelay > 0) {
    if (--initialDelay == 0) Place();
    return;
  }
  textBox.Advance();
  const InputState& input = Input;
  const bool click = MainInterpreter.clickAdvancesMessages == 1 && input.mouseLeftClicked;
  const bool answer = input.confirmPressed || input.cancelPressed || click;
  if (open) {
    // A close requested from outside is honoured only when the message has no choices.
    if (GameState.messageHasChoices == 0 && GameState.closeMessageRequested == 1) {
      Close();
      return;
    }
    // A wait inside the text shows the cursor and keeps the window open. Any answer (confirm,
    // cancel or, when enabled, a left click) resumes the reveal.
    if (textBox.inputStopWaiting) {
      cursorVisible = 1;
      if (answer) textBox.inputStopWaiting = 0;
      return;
    }
    if (!textBox.IsComplete()) return;
    GameState.messageAnswered = 1;
    cursorVisible = 1;
    // With no choices the window closes on an answer, or by itself when the text box auto-closes.
    // With choices the cursor hides and, when the choices follow the message, the window closes at
    // once.
    if (GameState.messageHasChoices == 0) {
      if (answer) Close();
      if (textBox.autoClose) Close();
    }
    if (GameState.messageHasChoices == 1) {
      cursorVisible = 0;
      if (GameState.choicesFollowMessage == 1) Close();
    }
    return;
  }
  if (!GameState.messageText.empty()) {
    open = 1;
    GameState.windowOpen = 1;
    Open();
    Place();
    placed = 1;
  } else if (placed == 1) {
    placed = 0;
    GameState.windowOpen = 0;
  }
}

void MessageWindow::Open() {
  textBox.speed = MainInterpreter.messageSpeed;
  // New text is taken only when some is pending; otherwise the text box keeps its current source.
  if (!GameState.messageText.empty()) {
    textBox.lastSource.clear();
    textBox.sourceText = GameState.messageText;
  }
  initialDelay = MainInterpreter.messageOpenDelay;
  textBox.Render(0, 1.0, 1.0);
}

void MessageWindow::Place() {
  const SystemState& system = MainInterpreter;
  // A position of -1 uses the default: x is half a tile and y is 9.5 tiles, both scaled. With
  // TileSize 32 and DrawScale 2 that gives x 32 and y 304 * 2 = 608. Set positions are multiplied
  // by DrawScale.
  const int32_t x = system.messageX == -1 ? TileSize * DrawScale / 2 : system.messageX * DrawScale;
  const int32_t y = system.messageY == -1 ? static_cast<int32_t>(TileSize * 9.5) * DrawScale : system.messageY * DrawScale;
  textBox.x = x;
  textBox.y = y;
  textY = y;
}

void MessageWindow::Draw() {
  if (cursorLoaded && cursorVisible && cursorImage != -1) {
    SetBlendMode(0, 255);
    // Frames are stacked vertically, each cursorHeight / frames tall. With height 48 and 3 frames,
    // frame 2 reads rows 32 to 47.
    const int32_t frame = cursorCounter / kCursorFrameTime;
    const int32_t frameHeight = CheckedDiv(cursorHeight, cursorFrameCount);
    const int32_t cx = MainInterpreter.messageCursorX - cursorWidth / 2;
    // At the default message position the cursor top is 14.2 tiles down. At scale 2 the frame is
    // cut as a sub-image, stretched to double size and then deleted.
    if (MainInterpreter.messageY == -1) {
      const int32_t top = static_cast<int32_t>(TileSize * 14.2);
      if (DrawScale != 2) {
        DrawImagePart(cx, top, 0, frame * frameHeight, cursorWidth, frameHeight, cursorImage, true, false);
      } else {
        const int part = CreateSubImage(0, frame * frameHeight, cursorWidth, frameHeight, cursorImage);
        DrawImageStretched(2 * cx, static_cast<int32_t>(2 * TileSize * 14.2), 2 * (cx + cursorWidth),
                           2 * (top + frameHeight), part, true);
        DeleteImage(part, 0);
      }
    } else {
      // With a set message position the cursor top is messageY plus the cursor offset, capped at
      // 14.5 tiles and raised to 0 when negative.
      int32_t top = std::min(static_cast<int32_t>(TileSize * 14.5),
                             MainInterpreter.messageCursorYOffset + MainInterpreter.messageY);
      if (top < 0) top = 0;
      if (DrawScale != 2) {
        DrawImagePart(cx, top, 0, frame * frameHeight, cursorWidth, frameHeight, cursorImage, true, false);
      } else {
        const int part = CreateSubImage(0, frame * frameHeight, cursorWidth, frameHeight, cursorImage);
        DrawImageStretched(2 * cx, 2 * top, 2 * cx + 2 * cursorWidth,
                           2 * top + CheckedDiv(2 * cursorHeight, cursorFrameCount), part, true);
        DeleteImage(part, 0);
      }
    }
  }
  // The text is drawn only after the open delay has run out.
  if (initialDelay < 1) {
    SetBlendMode(0, 255);
    textBox.Render(1, 1.0, 1.0);
  }
}

void MessageWindow::Close() {
  cursorVisible = 0;
  textBox.sourceText.clear();
  open = 0;
  // The interpreter is released only while a request is pending. The request is then cleared and
  // the choice flags reset, so the next message starts from a clean state.
  if (GameState.messageRequest != -1) ReleaseMessageWait();
  GameState.closeMessageRequested = 0;
  GameState.messageText.clear();
  SetMessageRequest(-1, nullptr);
  GameState.windowOpen = 0;
  GameState.messageHasChoices = 0;
  GameState.choicesFollowMessage = 0;
}

#pragma once
// The message window: picks the pending message text up from the game state, reveals it with its text box,
// shows an animated wait cursor while the text waits for the player, and closes on a key, by itself or on
// request, which releases the event interpreter that waits for it. It has no frame or background of its
// own: only the text and the wait cursor are drawn.
#include <cstdint>

#include "graphics/text_box.h"

class MessageWindow {
 public:
  // Frames each cursor frame stays on screen.
  static constexpr int32_t kCursorFrameTime = 5;

  // Both text boxes at (0, 0), then Reset.
  MessageWindow();
  // The cursor image is left to the platform.
  ~MessageWindow() = default;
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Reloads the wait cursor and forgets the open state; the text box keeps its text, so an open message
  // opens again on the next update and starts its reveal over. Also after a device loss and a loaded save.
  void Reset();
  // Once per frame: the choice window's update runs first.
  void Update();
  // Once per frame, after the pictures below the windows.
  void Draw();
  // Closes the window and releases the waiting interpreter.
  void Close();
  // Steps of opening.
  void Open();
  void Place();

  // --- the record ---
  TextBox textBox;
  TextBox spareTextBox;        // built and destroyed with the window; nothing else touches it
  uint8_t open = 0;            // from picking up a message until Close
  uint8_t cursorVisible = 0;
  int cursorImage = -1;        // the wait-cursor graphic, -1 when missing (none before the first Reset)
  int32_t placed = 0;          // opened and placed; cleared on the first idle frame after a close
  int32_t textY = 0;
  int32_t initialDelay = 0;    // frames left before the text starts
  int32_t cursorCounter = 0;
  int32_t cursorFrameCount = 1;  // frames stacked vertically in the cursor graphic
  int32_t cursorWidth = 0;
  int32_t cursorHeight = 0;
  uint8_t cursorLoaded = 0;
};

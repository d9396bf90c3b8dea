// The message window: opening and placing, the initial delay, the reveal, input stops, closing by key,
// by auto-close, by request and with its choices, the wait cursor and the release of the waiting
// interpreter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input_state.h"
#include "graphics/message_window.h"
#include "graphics/text_test_support.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/message_requests.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/testing.h"

namespace {

using namespace text_test;

// Four opaque colours that WriteCursor gives the cursor frames, frame f taking kCursorColors[f %
// 4], so one pixel read from the screen tells which cursor frame was drawn.
constexpr uint32_t kCursorColors[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// The fixture owns the interpreter that opened the current message, so a test can read its blocked
// flag or destroy it while the window still shows the message.
class MessageWindowTest : public TextFixture {
 protected:
  // One frame as the frame driver runs it (the choice window is not involved here); presses last one frame.
  void Frame(MessageWindow& window) {
    // The order is Update, clear, Draw, so after Frame the screen holds only this frame's drawing.
    // Input is reset after the draw, so a press set before Frame is seen by exactly one Update.
    window.Update();
    ClearScreen();
    window.Draw();
    Input = InputState();
  }
  void Show(const std::string& text) {
    // Assigning a new unique_ptr destroys the previous interpreter, so each Show leaves exactly
    // one live waiter.
    waiter = std::make_unique<EventInterpreter>();
    waiter->OpenMessage(text);
  }
  // A cursor graphic of `frames` frames, 8 x 4 each, stacked vertically in the colours above.
  void WriteCursor(const std::string& name, int frames) {
    // Pixels go row by row, 8 x 4 per frame, with the frames stacked downward, so the image is 8
    // wide and 4 * frames tall.
    std::vector<uint32_t> pixels;
    for (int f = 0; f < frames; ++f)
      for (int i = 0; i < 8 * 4; ++i) pixels.push_back(0xFF000000u | kCursorColors[f % 4]);
    // The name keeps the backslashes it is given to SetWindowGraphics with; only the file written
    // under Data/ uses forward slashes.
    std::string path = "Data/" + name;
    for (char& c : path)
      if (c == '\\') c = '/';
    WriteGameFile(path, PixelsPng(8, 4 * frames, pixels, false));
  }

  std::unique_ptr<EventInterpreter> waiter;
};

// With no delay the first Update opens and places the window at once: x 16 is half of a 32-pixel
// tile and y 304 is 9.5 tiles.
TEST_F(MessageWindowTest, ADelayOfZeroPlacesAndDrawsWhenItOpens) {
  MainInterpreter.messageOpenDelay = 0;
  MessageWindow window;
  Show("AB");
  window.Update();
  EXPECT_EQ(window.open, 1);
  EXPECT_EQ(window.placed, 1);
  EXPECT_EQ(GameState.windowOpen, 1);
  EXPECT_EQ(window.textBox.x, 16);   // half a tile
  EXPECT_EQ(window.textBox.y, 304);  // 9.5 tiles
  EXPECT_EQ(window.textY, 304);
  EXPECT_EQ(window.textBox.shownText, "AB");  // measured on opening
  // Drawing once by hand without an Update shows whether anything is drawn before the reveal
  // starts; the input is cleared as Frame would clear it.
  ClearScreen();
  window.Draw();
  Input = InputState();
  Frame(window);  // the reveal starts with the next update
  // Only the band 300..330 is read, so the 'A' is found near the text's top at y 304.
  const Ink ink = ReadInk(0, 300, 640, 330);
  EXPECT_EQ(ink.minX, 17);  // 'A': ink from 0.05 em
  EXPECT_NEAR(ink.minY, 308, 1);
}

// The delay counts down once per Frame, 2, 1, 0. The screen stays empty while it runs, and the
// placement is read again when it reaches 0, so the later messageX of 60 wins over 50.
TEST_F(MessageWindowTest, TheInitialDelayHoldsTextAndRevealAndThenPlacesAgain) {
  MainInterpreter.messageOpenDelay = 2;
  MainInterpreter.messageX = 50;
  MessageWindow window;
  Show("AB");
  Frame(window);
  EXPECT_EQ(window.initialDelay, 2);
  EXPECT_EQ(window.textBox.x, 50);
  MainInterpreter.messageX = 60;  // placement is read again when the delay ends
  Frame(window);
  EXPECT_EQ(window.initialDelay, 1);
  // While the delay is above zero nothing is drawn at all.
  EXPECT_TRUE(ReadInk(0, 0, 640, 480).Empty());
  Frame(window);
  EXPECT_EQ(window.initialDelay, 0);
  EXPECT_EQ(window.textBox.x, 60);
  EXPECT_DOUBLE_EQ(window.textBox.progress, 0.0);
  Frame(window);
  EXPECT_FALSE(ReadInk(0, 0, 640, 480).Empty());
}

// Each case is tile size, messageX, messageY and the expected place. The -1 defaults give 16, 304
// at both tile sizes, while given coordinates are doubled at tile 16: 40, 100 become 80, 200.
TEST_F(MessageWindowTest, PlacementFollowsTheSystemStateAndTheScale) {
  struct Case {
    int tile, mx, my, x, y;
  };
  const Case cases[] = {{32, -1, -1, 16, 304}, {32, 40, 100, 40, 100}, {16, -1, -1, 16, 304}, {16, 40, 100, 80, 200}};
  for (const Case& c : cases) {
    UseTileSize(c.tile);
    MainInterpreter.messageX = c.mx;
    MainInterpreter.messageY = c.my;
    MessageWindow window;
    Show("A");
    window.Update();
    EXPECT_EQ(window.textBox.x, c.x) << c.tile << " " << c.mx;
    EXPECT_EQ(window.textBox.y, c.y) << c.tile << " " << c.my;
    // The message is closed so the next case opens on a fresh window and a fresh Show.
    window.Close();
  }
}

// "ABC" takes three frames at one byte per frame. The two confirm presses come while bytes are
// still hidden and are ignored; the third frame completes the text.
TEST_F(MessageWindowTest, ConfirmWhileRevealingDoesNothingAndClosesOnceComplete) {
  MainInterpreter.messageOpenDelay = 0;
  MainInterpreter.messageSpeed = 30;  // one byte per frame
  MessageWindow window;
  Show("ABC");
  Frame(window);
  for (int i = 0; i < 2; ++i) {
    Input.confirmPressed = 1;
    Frame(window);
    EXPECT_EQ(window.open, 1);
    EXPECT_EQ(GameState.messageAnswered, 0);
  }
  Frame(window);  // complete: answered, cursor shown
  EXPECT_EQ(GameState.messageAnswered, 1);
  EXPECT_EQ(GameState.messageShown, 1);
  EXPECT_EQ(window.cursorVisible, 1);
  // The interpreter stays blocked after the answer until a key closes the window.
  EXPECT_EQ(waiter->blocked, 1);
  // Cancel closes the window just as confirm does.
  Input.cancelPressed = 1;
  Frame(window);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(waiter->blocked, 0);
  // Closing clears the text, sets the request to -1, drops the waiter and clears windowOpen, all
  // in the same update.
  EXPECT_EQ(GameState.messageText, "");
  EXPECT_EQ(GameState.messageRequest, -1);
  EXPECT_EQ(MessageWaiter(), nullptr);
  EXPECT_EQ(GameState.windowOpen, 0);
  Frame(window);  // the first idle frame after the close
  // placed and messageShown are not cleared at the close itself but on the first update after it.
  EXPECT_EQ(window.placed, 0);
  EXPECT_EQ(GameState.messageShown, 0);
}

// The first click is ignored while clickAdvancesMessages is 0. Once it is set, one click closes
// the window and releases the waiter.
TEST_F(MessageWindowTest, ALeftClickAnswersOnlyWhenClicksAdvanceMessages) {
  MainInterpreter.messageOpenDelay = 0;
  MessageWindow window;
  Show("A");
  Frame(window);
  Frame(window);
  Input.mouseLeftClicked = 1;
  Frame(window);
  EXPECT_EQ(window.open, 1);
  MainInterpreter.clickAdvancesMessages = 1;
  Input.mouseLeftClicked = 1;
  Frame(window);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(waiter->blocked, 0);
}

// Code(0x0F) puts an input stop after 'A'. The second frame reaches the stop, and the third shows
// the cursor without answering. The confirm press releases only the stop, and the next frame
// reveals the rest and answers.
TEST_F(MessageWindowTest, AnInputStopWaitsForAKeyWithTheCursorShown) {
  MainInterpreter.messageOpenDelay = 0;
  MessageWindow window;
  Show("A" + Code(0x0F) + "BC");
  Frame(window);
  Frame(window);
  EXPECT_EQ(window.textBox.inputStopWaiting, 1);
  Frame(window);
  EXPECT_EQ(window.cursorVisible, 1);
  EXPECT_EQ(GameState.messageAnswered, 0);
  Input.confirmPressed = 1;
  Frame(window);
  EXPECT_EQ(window.textBox.inputStopWaiting, 0);
  EXPECT_EQ(window.open, 1);  // the key released the stop only
  Frame(window);
  EXPECT_EQ(GameState.messageAnswered, 1);
}

// The auto-close code takes effect only when a drawing has reached it, so the window closes in the
// frame after the one that revealed the whole text, with no key pressed.
TEST_F(MessageWindowTest, AutoCloseClosesOnceTheDrawingReachedItsCodeWithoutAKey) {
  MainInterpreter.messageOpenDelay = 0;
  MessageWindow window;
  Show("AB" + Code(0x10));
  Frame(window);
  EXPECT_EQ(window.open, 1);
  Frame(window);  // revealed whole in this update; the drawing that follows reaches the code
  EXPECT_EQ(window.open, 1);
  EXPECT_EQ(window.textBox.autoClose, 1);
  Frame(window);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(waiter->blocked, 0);
  EXPECT_EQ(GameState.messageAnswered, 1);
}

// A close request closes even a 16-letter text that is still revealing, and it clears its flag.
// When the message has choices, the same request leaves the window open over two frames.
TEST_F(MessageWindowTest, ACloseRequestClosesAtOnceUnlessChoicesBelongToTheMessage) {
  MainInterpreter.messageOpenDelay = 0;
  MessageWindow window;
  Show("ABCDEFGHIJKLMNOP");
  Frame(window);
  GameState.closeMessageRequested = 1;
  Frame(window);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(waiter->blocked, 0);
  EXPECT_EQ(GameState.closeMessageRequested, 0);

  Show("AB");
  GameState.messageHasChoices = 1;
  Frame(window);
  GameState.closeMessageRequested = 1;
  Frame(window);
  Frame(window);
  EXPECT_EQ(window.open, 1);
}

// With choices the message is answered without the wait cursor, and confirm does not close it. It
// closes only once choicesFollowMessage is set, and both choice flags are then cleared.
TEST_F(MessageWindowTest, AMessageWithChoicesClosesWhenTheChoicesClose) {
  MainInterpreter.messageOpenDelay = 0;
  MessageWindow window;
  Show("AB");
  GameState.messageHasChoices = 1;
  Frame(window);
  Frame(window);
  EXPECT_EQ(GameState.messageAnswered, 1);
  EXPECT_EQ(window.cursorVisible, 0);  // the choice window takes the input
  Input.confirmPressed = 1;
  Frame(window);
  EXPECT_EQ(window.open, 1);
  GameState.choicesFollowMessage = 1;  // the choice window closed
  Frame(window);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(waiter->blocked, 0);
  EXPECT_EQ(GameState.messageHasChoices, 0);
  EXPECT_EQ(GameState.choicesFollowMessage, 0);
}

// The waiter is destroyed before the closing key. The window still closes and resets the request
// to -1.
TEST_F(MessageWindowTest, AWaiterThatNoLongerExistsIsNotReleased) {
  MainInterpreter.messageOpenDelay = 0;
  MessageWindow window;
  Show("A");
  Frame(window);
  Frame(window);
  waiter.reset();
  Input.confirmPressed = 1;
  Frame(window);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(GameState.messageRequest, -1);
}

TEST_F(MessageWindowTest, AMissingCursorGraphicIsReportedAndNothingElseChanges) {
  SetWindowGraphics("SystemFile\\NoCursor.png", 1, "", "", 1);
  MessageWindow window;
  EXPECT_EQ(window.cursorLoaded, 0);
  EXPECT_EQ(window.cursorImage, -1);
  const auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("LoadGraphicSP error:"), std::string::npos);
  EXPECT_NE(boxes[0].find("Data\\SystemFile\\NoCursor.png"), std::string::npos);
  MainInterpreter.messageOpenDelay = 0;
  Show("A");
  Frame(window);
  Frame(window);
  Input.confirmPressed = 1;
  Frame(window);
  EXPECT_EQ(window.open, 0);
}

// An image made before the window survives both the construction and the Reset. Reset frees the
// first cursor handle and loads one with a larger handle.
TEST_F(MessageWindowTest, TheFirstResetDeletesNoImageAndLaterOnesDeleteTheOldCursor) {
  const int other = MakeSolidImage(4, 4, 0x123456);
  WriteCursor("SystemFile\\Cursor.png", 1);
  SetWindowGraphics("SystemFile\\Cursor.png", 1, "", "", 1);
  MessageWindow window;
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(other, &w, &h), 0);
  const int first = window.cursorImage;
  EXPECT_GT(first, 0);
  EXPECT_EQ(window.cursorWidth, 8);
  EXPECT_EQ(window.cursorHeight, 4);
  window.Reset();
  EXPECT_EQ(GetImageSize(first, &w, &h), -1);
  EXPECT_EQ(GetImageSize(other, &w, &h), 0);
  EXPECT_GT(window.cursorImage, first);
}

// Both tile sizes run with a fresh SystemState and cursor file. The cursor is 8 x 4 per frame, so
// at tile 16, where DrawScale is 2, it spans 312..327 across and 454..461 down.
TEST_F(MessageWindowTest, AFourFrameCursorShowsEachFrameForFiveFrames) {
  for (int tile : {32, 16}) {
    UseTileSize(tile);
    MainInterpreter = SystemState();
    MainInterpreter.messageFontSize = 20;
    MainInterpreter.messageOpenDelay = 0;
    WriteCursor("SystemFile\\Cursor4.png", 4);
    SetWindowGraphics("SystemFile\\Cursor4.png", 4, "", "", 1);
    MessageWindow window;
    ASSERT_EQ(window.cursorLoaded, 1);
    Show("A");
    Frame(window);
    Frame(window);
    ASSERT_EQ(window.cursorVisible, 1);
    // The cursor's centre x is messageCursorX (10 tiles); its top 14.2 tiles (both doubled at scale 2).
    const int x = (tile * 10 - 4) * DrawScale + 1;
    const int y = 454;
    std::vector<uint32_t> seen;
    // The expected frame index is ((i + 3) % 20) / 5. Draws 0 and 1 show frame 0, draws 2 to 6
    // show frame 1, and so on, until draws 17 to 19 wrap back to frame 0.
    for (int i = 0; i < 20; ++i) {
      Frame(window);
      seen.push_back(Pixel(x, y + 1));
    }
    // The counter was 2 when the first of these frames was drawn (it counts from the window's first update).
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(seen[static_cast<size_t>(i)], kCursorColors[((i + 3) % 20) / 5]) << "tile " << tile << " frame " << i;
    // The bounding box shows the cursor is drawn at its full size times DrawScale, with no
    // stretching.
    const Ink cursor = ReadInk(0, 440, 640, 480);
    EXPECT_EQ(cursor.minX, (tile * 10 - 4) * DrawScale);
    EXPECT_EQ(cursor.maxX, (tile * 10 + 4) * DrawScale - 1);
    EXPECT_EQ(cursor.minY, 454);
    EXPECT_EQ(cursor.maxY, 454 + 4 * DrawScale - 1);
    window.Close();
  }
}

// The cursor's top is messageY plus the offset, kept on the screen. 100 + 137 gives 237. 400 + 137
// = 537 would pass the bottom edge and is pulled up to 464. 10 - 50 = -40 is pulled down to 0.
TEST_F(MessageWindowTest, ThePlacedCursorFollowsTheMessageYWithinTheScreen) {
  WriteCursor("SystemFile\\Cursor.png", 1);
  SetWindowGraphics("SystemFile\\Cursor.png", 1, "", "", 1);
  MainInterpreter.messageOpenDelay = 0;
  struct Case {
    int messageY, offset, top;
  };
  const Case cases[] = {{100, 137, 237}, {400, 137, 464}, {10, -50, 0}};
  for (const Case& c : cases) {
    MainInterpreter.messageY = c.messageY;
    MainInterpreter.messageCursorYOffset = static_cast<int16_t>(c.offset);
    MessageWindow window;
    Show("A");
    Frame(window);
    Frame(window);
    const Ink cursor = ReadInk(300, 0, 340, 480);
    EXPECT_EQ(cursor.minY, c.top) << c.messageY;
    // 316 is the 320 centre minus half of the 8-pixel cursor.
    EXPECT_EQ(cursor.minX, 316) << c.messageY;
    window.Close();
  }
}

}  // namespace

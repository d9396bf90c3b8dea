// The choice window: size and position, the start row, row movement with wrap and empty rows, the values
// handed back (row, cancel, forced left and right, forced close), the mouse, the sounds, the frame fade
// and the cursor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input_state.h"
#include "graphics/choice_window.h"
#include "graphics/message_window.h"
#include "graphics/text_resources.h"
#include "graphics/text_test_support.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/message_requests.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "sound/sound_manager.h"

namespace {

using namespace text_test;

constexpr uint32_t kFrameColor = 0x0000C0;
constexpr uint32_t kCursorColor = 0xC00000;
constexpr int32_t kConfirmSe = 11, kCursorSe = 12, kCancelSe = 13;
constexpr int32_t kIndent = 3;

class ChoiceWindowTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    MainInterpreter.choiceConfirmSe = kConfirmSe;
    MainInterpreter.choiceCursorSe = kCursorSe;
    MainInterpreter.choiceCancelSe = kCancelSe;
  }

  // One frame as the frame driver runs it: updates, then draws; presses last one frame.
  void Frame(ChoiceWindow& window) {
    window.Update();
    ClearScreen();
    window.Draw();
    Input = InputState();
  }
  // A pending choice as the choice command leaves it, with its waiting interpreter.
  void Ask(const std::vector<std::string>& rows, int count, int cancelCase = -1, int flags = 0) {
    waiter = std::make_unique<EventInterpreter>();
    GameState.choiceText.clear();
    for (const std::string& row : rows) GameState.choiceText += row + "\n";
    GameState.choiceCount = count;
    GameState.choiceCancelCase = cancelCase;
    GameState.choiceFlags = flags;
    GameState.closeChoicesRequested = 0;
    waiter->blocked = 1;
    waiter->branchState[kIndent] = -50;  // no value a close hands back (cancel may hand back 0)
    SetChoiceRequest(kIndent, waiter.get());
  }
  // Frames until the window takes input (the open delay has passed and the rows are shown).
  void OpenAndWait(ChoiceWindow& window) {
    for (int i = 0; i < 6; ++i) Frame(window);
    ASSERT_EQ(window.open, 1);
    ASSERT_LE(window.openDelay, 0);
  }
  int32_t Returned() const { return waiter->branchState[kIndent]; }
  // Window and cursor graphics: solid 3 x 3 graphics of 8-pixel cells.
  void UseGraphics(int cursorFrames) {
    WriteGameFile("Data/SystemFile/Window.png", SolidPng(24, 24, kFrameColor));
    if (cursorFrames == 1)
      WriteGameFile("Data/SystemFile/Cursor.png", SolidPng(24, 24, kCursorColor));
    else
      WriteGameFile("Data/SystemFile/Cursor.png", SolidPng(24, 8 * cursorFrames, kCursorColor));
    SetWindowGraphics("", 1, "SystemFile\\Window.png", "SystemFile\\Cursor.png", cursorFrames);
  }

  std::unique_ptr<EventInterpreter> waiter;
};

const std::string kA1 = kA;
// The highlighted cursor is blended: red where it is drawn, never white (the text) or blue (the frame).
bool CursorAt(int x, int y) {
  const uint32_t p = Pixel(x, y);
  return (p >> 16) > 0x40 && ((p >> 8) & 0xFF) < 0x40;
}
const std::string kA2 = std::string(kA) + kA;

// --- size and position ----------------------------------------------------------------------------------

TEST_F(ChoiceWindowTest, SizeAndPositionFollowTheRowsTheModeAndTheSystemState) {
  struct Case {
    const char* name;
    int tile, choiceMode, choiceX, choiceY;
    int x, y, width, height, textX, textY;
  };
  // Rows of 20, 40 and 10 pixels at font 20; choice line spacing 6 (x tile / 32).
  const Case cases[] = {
      {"mode 1", 32, 1, -1, -1, 320 - 33, 170 - 49, 66, 98, 287 + 12 + 2, 121 + 14},
      {"mode 0", 32, 0, -1, -1, 287, 240 - 49, 66, 98, 301, 191 + 14},
      {"set", 32, 1, 100, 50, 100 - 33, 50, 66, 98, (67 + 14), 64},
      {"mode 2 keeps", 32, 2, -1, -1, 287, 170 - 49, 66, 98, 301, 135},
      // Sixteen-pixel tiles at scale 2: rows 23 apart, the text position doubled.
      {"16 mode 1", 16, 1, -1, -1, 160 - 33, 170 - 46, 66, 92, (127 + 6 + 2) * 2, (124 + 8) * 2},
      {"16 mode 0", 16, 0, -1, -1, 127, 120 - 46, 66, 92, 270, (74 + 8) * 2},
  };
  for (const Case& c : cases) {
    UseTileSize(c.tile);
    MainInterpreter.choiceMode = static_cast<uint8_t>(c.choiceMode);
    MainInterpreter.choiceX = c.choiceX;
    MainInterpreter.choiceY = c.choiceY;
    ChoiceWindow window;
    window.mode = 1;
    Ask({kA1, kA2, "A"}, 3);
    Frame(window);
    EXPECT_EQ(window.x, c.x) << c.name;
    EXPECT_EQ(window.y, c.y) << c.name;
    EXPECT_EQ(window.width, c.width) << c.name;
    EXPECT_EQ(window.height, c.height) << c.name;
    EXPECT_EQ(window.textBox.x, c.textX) << c.name;
    EXPECT_EQ(window.textBox.y, c.textY) << c.name;
    EXPECT_EQ(window.mode, c.choiceMode == 0 ? 0 : 1) << c.name;
    EXPECT_EQ(GameState.windowOpen, 1);
    window.Close();
  }
}

TEST_F(ChoiceWindowTest, TheOpenDelayIsFourFramesAndTheTextWaitsForIt) {
  MainInterpreter.choiceMode = 0;
  ChoiceWindow window;
  Ask({kA1, kA1}, 2);
  Frame(window);
  EXPECT_EQ(window.openDelay, 4);
  EXPECT_TRUE(ReadInk(0, 0, 640, 480).Empty());
  for (int i = 0; i < 3; ++i) Frame(window);
  EXPECT_EQ(window.openDelay, 1);
  Input.confirmPressed = 1;
  Frame(window);  // the last delay frame takes no input
  EXPECT_EQ(window.open, 1);
  EXPECT_FALSE(ReadInk(0, 0, 640, 480).Empty());
  Input.confirmPressed = 1;
  Frame(window);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(Returned(), 2);
}

// --- the start row and row movement ------------------------------------------------------------------

TEST_F(ChoiceWindowTest, TheStartRowIsClampedAndUsedOnce) {
  MainInterpreter.choiceInitialCursor = 5;
  ChoiceWindow window;
  Ask({kA1, kA1, kA1}, 3);
  Frame(window);
  EXPECT_EQ(window.selectedRow, 2);
  EXPECT_EQ(MainInterpreter.choiceInitialCursor, 0);
  window.Close();
  MainInterpreter.choiceInitialCursor = -4;
  Ask({kA1, kA1, kA1}, 3);
  for (int i = 0; i < 6 && !window.open; ++i) Frame(window);  // the open delay of the first runs out first
  EXPECT_EQ(window.selectedRow, 0);
}

TEST_F(ChoiceWindowTest, AnEmptyStartRowMovesOnToTheNextRowWithText) {
  MainInterpreter.choiceInitialCursor = 1;
  ChoiceWindow window;
  Ask({kA1, "", kA1}, 3);
  Frame(window);
  EXPECT_EQ(window.selectedRow, 2);
  window.Close();
  MainInterpreter.choiceInitialCursor = 2;
  Ask({kA1, kA1, ""}, 3);
  for (int i = 0; i < 6 && !window.open; ++i) Frame(window);
  EXPECT_EQ(window.selectedRow, 0);  // wraps
}

TEST_F(ChoiceWindowTest, RowsMoveWithWrapPassOverEmptyRowsAndSoundTheCursor) {
  struct Case {
    std::vector<std::string> rows;
    int count;
    std::vector<int> keys;     // 8 up, 2 down
    std::vector<int> rowsSeen; // the row after each key
  };
  const Case cases[] = {
      {{kA1, kA1, kA1}, 3, {8, 2, 2, 2, 2}, {2, 0, 1, 2, 0}},
      {{kA1, "", kA1}, 3, {2, 2, 8, 8}, {2, 0, 2, 0}},
      {{kA1, kA1, "", ""}, 4, {8, 2}, {1, 0}},
      // An empty trailing choice and a count larger than the rows: those rows are empty.
      {{kA1, kA1, ""}, 5, {8, 2, 2}, {1, 0, 1}},
      // Only the first `count` rows can be chosen.
      {{kA1, kA1, kA1, kA1}, 2, {2, 2, 8}, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    ChoiceWindow window;
    Ask(c.rows, c.count);
    OpenAndWait(window);
    PlayedSounds();
    for (size_t i = 0; i < c.keys.size(); ++i) {
      Input.dir4Repeat = c.keys[i];
      Frame(window);
      EXPECT_EQ(window.selectedRow, c.rowsSeen[i]) << "key " << i;
      EXPECT_EQ(GameState.choiceResult, c.rowsSeen[i]);
    }
    EXPECT_EQ(PlayedSounds(), std::vector<int32_t>(c.keys.size(), kCursorSe));
    window.Close();
  }
}

TEST_F(ChoiceWindowTest, AllRowsEmptyLeavesTheCursorOneRowOn) {
  ChoiceWindow window;
  Ask({"", "", ""}, 3);
  OpenAndWait(window);
  EXPECT_EQ(window.selectedRow, 0);
  Input.dir4Repeat = 2;
  Frame(window);
  EXPECT_EQ(window.selectedRow, 1);
}

TEST_F(ChoiceWindowTest, ACountOfZeroTakesNoDirectionsAndConfirmsRowZero) {
  ChoiceWindow window;
  Ask({kA1, kA1}, 0);
  OpenAndWait(window);
  for (int key : {8, 2}) {
    Input.dir4Repeat = key;
    Frame(window);
  }
  EXPECT_EQ(window.selectedRow, 0);
  EXPECT_TRUE(PlayedSounds().empty());
  Input.confirmPressed = 1;
  Frame(window);
  EXPECT_EQ(Returned(), 2);
}

// --- the values handed back ------------------------------------------------------------------------------

TEST_F(ChoiceWindowTest, TheClosingActionsHandBackTheirValuesWithTheirSounds) {
  enum Action { Confirm, Cancel, Left, Right, CloseRequest, RightClick, LeftClick };
  struct Case {
    const char* name;
    Action action;
    int cancelCase, flags;
    int returned;  // kStaysOpen: the window stays open
    int32_t sound;
  };
  constexpr int kStaysOpen = -1;
  const Case cases[] = {
      {"confirm row 1", Confirm, -1, 0, 3, kConfirmSe},
      {"cancel", Cancel, 2, 0, 4, kCancelSe},
      {"cancel to row 0", Cancel, 0, 0, 2, kCancelSe},
      {"cancel not allowed", Cancel, -1, 0, kStaysOpen, -1},
      {"cancel setting 0", Cancel, -2, 0, 0, kCancelSe},
      {"left forced", Left, -1, 1, 100, kCancelSe},
      {"left not asked for", Left, -1, 2, kStaysOpen, -1},
      {"right forced", Right, -1, 2, 101, kCancelSe},
      {"right not asked for", Right, -1, 1, kStaysOpen, -1},
      {"close request with flag", CloseRequest, -1, 4, 102, -1},
      {"close request", CloseRequest, -1, 0, 3, -1},
      {"right click", RightClick, 1, 0, 3, kCancelSe},
      {"right click not allowed", RightClick, -1, 0, kStaysOpen, -1},
      {"right click setting 0", RightClick, -2, 0, 0, kCancelSe},
      {"left click", LeftClick, -1, 0, 3, kConfirmSe},
  };
  for (const Case& c : cases) {
    MainInterpreter.clickAdvancesMessages = (c.action == RightClick || c.action == LeftClick) ? 1 : 0;
    ChoiceWindow window;
    Ask({kA1, kA1, kA1}, 3, c.cancelCase, c.flags);
    OpenAndWait(window);
    Input.dir4Repeat = 2;
    Frame(window);
    ASSERT_EQ(window.selectedRow, 1);
    PlayedSounds();
    Input.mouseX = -100;  // nowhere near a row
    switch (c.action) {
      case Confirm: Input.confirmPressed = 1; break;
      case Cancel: Input.cancelPressed = 1; break;
      case Left: Input.leftPressed = 1; break;
      case Right: Input.rightPressed = 1; break;
      case CloseRequest: GameState.closeChoicesRequested = 1; break;
      case RightClick: Input.mouseRightClicked = 1; break;
      case LeftClick: Input.mouseLeftClicked = 1; break;
    }
    Frame(window);
    if (c.returned == kStaysOpen) {
      EXPECT_EQ(window.open, 1) << c.name;
      EXPECT_EQ(waiter->blocked, 1) << c.name;
      EXPECT_TRUE(PlayedSounds().empty()) << c.name;
      window.Close();
      continue;
    }
    EXPECT_EQ(window.open, 0) << c.name;
    EXPECT_EQ(Returned(), c.returned) << c.name;
    EXPECT_EQ(waiter->blocked, 0) << c.name;
    EXPECT_EQ(PlayedSounds(), c.sound < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.sound}) << c.name;
    EXPECT_EQ(GameState.choiceText, "") << c.name;
    EXPECT_EQ(GameState.choiceIndent, -1) << c.name;
    EXPECT_EQ(ChoiceWaiter(), nullptr) << c.name;
    EXPECT_EQ(GameState.windowOpen, 0) << c.name;
    EXPECT_EQ(GameState.closeChoicesRequested, 0) << c.name;
    Frame(window);
    EXPECT_EQ(GameState.choiceResult, -1) << c.name;
  }
}

// The cursor, confirm and cancel sounds set to -2, which games use for "no sound", play nothing and stop
// nothing: an effect that plays goes on. -1 stays the request to stop every effect.
TEST_F(ChoiceWindowTest, ASoundNumberBelowMinusOneLeavesThePlayingEffectAlone) {
  enum Action { CursorMove, Confirm, Cancel };
  struct Case {
    const char* name;
    Action action;
    int32_t sound;
    bool effectGoesOn;
  };
  const Case cases[] = {
      {"cursor -2", CursorMove, -2, true}, {"confirm -2", Confirm, -2, true}, {"cancel -2", Cancel, -2, true},
      {"cursor -5", CursorMove, -5, true}, {"cursor -1", CursorMove, -1, false}, {"confirm -1", Confirm, -1, false},
  };
  constexpr int32_t kPlayingSe = 4;
  for (const Case& c : cases) {
    MainInterpreter.choiceCursorSe = c.action == CursorMove ? c.sound : kCursorSe;
    MainInterpreter.choiceConfirmSe = c.action == Confirm ? c.sound : kConfirmSe;
    MainInterpreter.choiceCancelSe = c.action == Cancel ? c.sound : kCancelSe;
    ChoiceWindow window;
    Ask({kA1, kA1}, 2, 1);
    OpenAndWait(window);
    Sounds.PlayChannel(2, kPlayingSe, 0, 0);
    Sounds.Update();
    const int32_t effect = Sounds.CachedHandle(2, kPlayingSe);
    ASSERT_TRUE(sounds->backend.IsSoundPlaying(effect)) << c.name;
    switch (c.action) {
      case CursorMove: Input.dir4Repeat = 2; break;
      case Confirm: Input.confirmPressed = 1; break;
      case Cancel: Input.cancelPressed = 1; break;
    }
    Frame(window);
    for (int i = 0; i < 3; ++i) Sounds.Update();
    EXPECT_EQ(sounds->backend.IsSoundPlaying(effect), c.effectGoesOn) << c.name;
    if (window.open) window.Close();
    PlayedSounds();
  }
}

TEST_F(ChoiceWindowTest, OnlyTheFirstOfSeveralClosingActionsInAFrameHandsBack) {
  MainInterpreter.clickAdvancesMessages = 1;
  ChoiceWindow window;
  Ask({kA1, kA1}, 2, 1);
  OpenAndWait(window);
  Input.confirmPressed = 1;
  Input.cancelPressed = 1;
  Frame(window);
  EXPECT_EQ(Returned(), 2);
  EXPECT_EQ(PlayedSounds(), (std::vector<int32_t>{kConfirmSe, kCancelSe}));
}

TEST_F(ChoiceWindowTest, ClosingSetsWhetherTheChoicesFollowedTheirMessage) {
  ChoiceWindow window;
  Ask({kA1}, 1);
  GameState.messageHasChoices = 1;
  GameState.messageAnswered = 1;
  GameState.closeMessageRequested = 1;
  OpenAndWait(window);
  Input.confirmPressed = 1;
  Frame(window);
  EXPECT_EQ(GameState.choicesFollowMessage, 1);
  EXPECT_EQ(GameState.closeMessageRequested, 0);
}

TEST_F(ChoiceWindowTest, ChoicesWithTheirMessageWaitUntilTheMessageIsShown) {
  MainInterpreter.messageOpenDelay = 0;
  MainInterpreter.messageSpeed = 30;  // a byte per frame
  MessageWindow message;
  ChoiceWindow window;
  EventInterpreter messageWaiter;
  messageWaiter.OpenMessage("ABCDEFGHIJ");
  Ask({kA1, kA1}, 2);
  GameState.messageHasChoices = 1;
  int frames = 0;
  while (!window.open && frames < 100) {
    window.Update();
    message.Update();
    ++frames;
    EXPECT_EQ(GameState.choiceResult, -1);
  }
  EXPECT_EQ(frames, 12);  // the message opens, reveals 10 bytes and answers; then the choices open
  for (int i = 0; i < 6; ++i) {
    window.Update();
    message.Update();
  }
  Input.confirmPressed = 1;
  window.Update();
  message.Update();
  EXPECT_EQ(Returned(), 2);
  EXPECT_EQ(message.open, 0);  // closed together with its choices
  EXPECT_EQ(messageWaiter.blocked, 0);
}

// --- the mouse -------------------------------------------------------------------------------------------

TEST_F(ChoiceWindowTest, TheMouseSelectsTheRowItIsOver) {
  MainInterpreter.clickAdvancesMessages = 1;
  MainInterpreter.choiceMode = 1;
  ChoiceWindow window;
  Ask({kA1, kA2, "A"}, 3);
  OpenAndWait(window);
  // Window at (287, 121), 66 x 98; rows at 0, 26, 52, 20 high; k = 12.
  struct Case {
    int mx, my, row;
  };
  // Row r's box, exclusive: x from 296 to 355, y from 121 + top + 13 to 121 + top + 33.
  const Case cases[] = {
      {300, 135, 0}, {300, 161, 1}, {300, 187, 2},
      {296, 170, 2},  // on the left edge: not inside, the row stays
      {297, 170, 1},
      {354, 195, 2},
      {355, 170, 2},  // on the right edge
      {300, 134, 2},  // on row 0's top edge
      {300, 180, 2},  // on row 1's bottom edge (row 2's box starts below 187)
      {300, 179, 1},
  };
  for (const Case& c : cases) {
    Input.mouseX = c.mx;
    Input.mouseY = c.my;
    Frame(window);
    EXPECT_EQ(GameState.choiceResult, c.row) << c.mx << "," << c.my;
  }
  Input.mouseX = 300;
  Input.mouseY = 190;
  Input.mouseLeftClicked = 1;
  Frame(window);
  EXPECT_EQ(Returned(), 4);
}

TEST_F(ChoiceWindowTest, TheMouseIsIgnoredUnlessClicksAdvanceMessages) {
  ChoiceWindow window;
  Ask({kA1, kA2, "A"}, 3);
  OpenAndWait(window);
  Input.mouseX = 300;
  Input.mouseY = 121 + 52 + 13;
  Input.mouseLeftClicked = 1;
  Frame(window);
  EXPECT_EQ(window.open, 1);
  EXPECT_EQ(GameState.choiceResult, 0);
}

// --- drawing -------------------------------------------------------------------------------------------

TEST_F(ChoiceWindowTest, ModeOneFadesTheFrameInAndShowsTheCursorOnlyWhenOpaque) {
  UseGraphics(1);
  MainInterpreter.choiceMode = 1;
  ChoiceWindow window;
  ASSERT_EQ(window.windowLoaded, 1);
  ASSERT_EQ(window.cursorLoaded, 1);
  EXPECT_EQ(window.windowParts.size(), 10u);
  EXPECT_EQ(window.windowPartWidth, 8);
  Ask({kA1, kA2, "A"}, 3);
  std::vector<int> fades;
  for (int i = 0; i < 7; ++i) {
    Frame(window);
    fades.push_back(window.fade);
    const bool cursorShown = CursorAt(287 + 20, 121 + 14);
    EXPECT_EQ(cursorShown, window.fade == 255) << "frame " << i;
  }
  EXPECT_EQ(fades, (std::vector<int>{0, 44, 88, 132, 176, 220, 255}));
  // The frame: from (x, y) to (x + width + 3, y + height + 2), exclusive.
  EXPECT_EQ(Pixel(287, 121), kFrameColor);
  EXPECT_EQ(Pixel(287 + 66 + 2, 121 + 98 + 1), kFrameColor);
  EXPECT_EQ(Pixel(287 + 66 + 3, 121 + 50), 0u);
  EXPECT_EQ(Pixel(286, 121 + 50), 0u);
  EXPECT_EQ(Pixel(287 + 30, 121 + 98 + 2), 0u);
}

TEST_F(ChoiceWindowTest, TheThreeByThreeCursorCoversTheSelectedRow) {
  UseGraphics(1);
  MainInterpreter.choiceMode = 0;
  ChoiceWindow window;
  Ask({kA1, kA2, "A"}, 3);
  Frame(window);
  // Mode 0: no frame, the cursor from the first frame.
  EXPECT_EQ(window.fade, 0);
  // Row 0 at y = 191; k = 12: the cursor from (x + 6 + 12 - 3 - 5, y + 12) to
  // (x + 66 + 3 - 12, y + 20 + 12 + 3), exclusive.
  const Ink cursor = ReadInk(0, 0, 640, 480, 0);
  EXPECT_TRUE(CursorAt(287 + 10, 191 + 12));
  EXPECT_TRUE(CursorAt(287 + 57 - 1, 191 + 35 - 1));
  EXPECT_FALSE(CursorAt(287 + 9, 191 + 20));
  EXPECT_FALSE(CursorAt(287 + 57, 191 + 20));
  EXPECT_FALSE(CursorAt(287 + 30, 191 + 11));
  EXPECT_FALSE(CursorAt(287 + 30, 191 + 35));
  EXPECT_GT(cursor.count, 0);
  for (int i = 0; i < 5; ++i) Frame(window);
  Input.dir4Repeat = 2;
  Frame(window);
  EXPECT_TRUE(CursorAt(287 + 10, 191 + 26 + 12));
  EXPECT_FALSE(CursorAt(287 + 10, 191 + 12));
}

TEST_F(ChoiceWindowTest, AStackedCursorShowsItsFramesInTurn) {
  // Two frames of 24 x 8; the cursor's rectangle in a 32-pixel game:
  // (x + k - 3, y + t + k - 1) to (x + width + 14 - k, y + t + h + k + 2).
  WriteGameFile("Data/SystemFile/Window.png", SolidPng(24, 24, kFrameColor));
  std::vector<uint32_t> pixels;
  for (int i = 0; i < 24 * 8; ++i) pixels.push_back(0xFF000000u | 0x00C000);
  for (int i = 0; i < 24 * 8; ++i) pixels.push_back(0xFF000000u | kCursorColor);
  WriteGameFile("Data/SystemFile/Cursor.png", PixelsPng(24, 16, pixels, false));
  SetWindowGraphics("", 1, "SystemFile\\Window.png", "SystemFile\\Cursor.png", 2);
  MainInterpreter.choiceMode = 0;
  ChoiceWindow window;
  EXPECT_EQ(window.cursorParts.size(), 3u);
  Ask({kA1, kA2, "A"}, 3);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 10; ++i) {
    Frame(window);
    seen.push_back(Pixel(287 + 10, 191 + 12));
  }
  // The counter runs 1, 2, ... from the window's first update: frame 0 while below 5.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(seen[static_cast<size_t>(i)], ((i + 1) % 10) / 5 == 0 ? 0x00C000u : kCursorColor) << i;
  const Ink cursor = ReadInk(250, 180, 400, 230, 0);  // above the second row's text
  EXPECT_EQ(cursor.minX, 287 + 9);
  EXPECT_EQ(cursor.minY, 191 + 11);
  EXPECT_EQ(cursor.maxX, 287 + 66 + 14 - 12 - 1);
  EXPECT_EQ(cursor.maxY, 191 + 20 + 12 + 2 - 1);
}

TEST_F(ChoiceWindowTest, MissingGraphicsAreNotDrawnAndChoosingWorks) {
  SetWindowGraphics("", 1, "SystemFile\\None.png", "SystemFile\\NoCursor.png", 1);
  ChoiceWindow window;
  EXPECT_EQ(window.windowLoaded, 0);
  EXPECT_EQ(window.cursorLoaded, 0);
  EXPECT_EQ(platform_testing::TakeMessageBoxes().size(), 2u);
  Ask({kA1, kA1}, 2);
  OpenAndWait(window);
  Input.dir4Repeat = 2;
  Frame(window);
  Input.confirmPressed = 1;
  Frame(window);
  EXPECT_EQ(Returned(), 3);
}

TEST_F(ChoiceWindowTest, ReloadingTheGraphicsReplacesEveryPart) {
  UseGraphics(1);
  ChoiceWindow window;
  const std::vector<int> before = window.windowParts;
  window.LoadGraphics();
  int w = 0, h = 0;
  for (int handle : before) EXPECT_EQ(GetImageSize(handle, &w, &h), -1);
  EXPECT_EQ(window.windowParts.size(), 10u);
  EXPECT_EQ(GetImageSize(window.windowParts[5], &w, &h), 0);
}

}  // namespace

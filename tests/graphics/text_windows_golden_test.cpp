// A headless run of a generated game: Game.dat, the system database (window graphics, text colours) and
// the graphics are written by the writers into a scratch game folder and loaded the way the player loads
// them; an event list shows a message with Japanese text, colour codes and an icon, then a choice, with
// the keys fed through the input seam. The screen of each is compared with a golden screenshot.
//
// TARV_UPDATE_GOLDEN=1 writes the goldens anew; a mismatch writes the screen it got beside the test's
// scratch folder name in the system's temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input_state.h"
#include "data/database.h"
#include "data/event_command.h"
#include "data/game_settings.h"
#include "graphics/choice_window.h"
#include "graphics/message_window.h"
#include "graphics/text_box.h"
#include "graphics/text_resources.h"
#include "graphics/text_test_support.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/message_requests.h"
#include "interpreter/system_state.h"
#include "interpreter/text_expansion.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "support/golden.h"
#include "writers/database_writer.h"
#include "writers/game_dat_writer.h"

namespace {

using namespace text_test;

// "村長「ようこそ、テストの村へ！" / "　この[coin]コインを集めると" / "　宝物と交換できますよ。」", the
// speaker and the treasure coloured.
const std::string kMessage =
    "\\c[2]\x91\xBA\x92\xB7\\c[0]\x81u\x82\xE6\x82\xA4\x82\xB1\x82\xBB\x81" "A\x83" "e\x83X\x83g\x82\xCC\x91\xBA"
    "\x82\xD6\x81I\n"
    "\x81@\x82\xB1\x82\xCC\\i[1]\x83R\x83" "C\x83\x93\x82\xF0\x8FW\x82\xDF\x82\xE9\x82\xC6\n"
    "\x81@\\c[3]\x95\xF3\x95\xA8\\c[0]\x82\xC6\x8C\xF0\x8A\xB7\x82\xC5\x82\xAB\x82\xDC\x82\xB7\x82\xE6\x81" "B\x81v";
const std::string kYes = "\x82\xCD\x82\xA2";              // はい
const std::string kNo = "\x82\xA2\x82\xA2\x82\xA6";        // いいえ
const std::string kQuit = "\x82\xE2\x82\xDF\x82\xE9";      // やめる
const std::string kPickedNo = kNo + "\x82\xF0\x91I\x82\xD1\x82\xDC\x82\xB5\x82\xBD\x81" "B";  // いいえを選びました。

EventCommand Line(int indent, std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  EventCommand command;
  command.operands = std::move(operands);
  command.indent = static_cast<int8_t>(indent);
  command.strings = std::move(strings);
  return command;
}

uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// A gold coin with a darker rim on a transparent ground.
std::vector<uint8_t> CoinPng() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const double d = std::hypot(x - 11.5, y - 11.5);
      if (d > 10.5)
        pixels.push_back(0);
      else if (d > 8.5)
        pixels.push_back(Argb(255, 176, 120, 16));
      else
        pixels.push_back(Argb(255, 250, 210, 60) - (x + y < 14 ? 0 : 0x000A0A00));
    }
  return PixelsPng(24, 24, pixels, true);
}

// The wait cursor: a small arrow pointing down, two frames (the second one pixel lower).
std::vector<uint8_t> WaitCursorPng() {
  std::vector<uint32_t> pixels(16 * 20, 0);
  for (int frame = 0; frame < 2; ++frame)
    for (int row = 0; row < 7; ++row)
      for (int x = row; x < 15 - row; ++x) pixels[static_cast<size_t>((frame * 10 + row + 1 + frame) * 16 + x)] = Argb(255, 255, 255, 255);
  return PixelsPng(16, 20, pixels, true);
}

// The window graphic: a light double border around a dark translucent blue, in 16-pixel cells.
std::vector<uint8_t> WindowPng() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const int edge = std::min(std::min(x, y), std::min(47 - x, 47 - y));
      if (edge == 1 || edge == 3)
        pixels.push_back(Argb(255, 230, 230, 240));
      else if (edge == 0)
        pixels.push_back(0);
      else
        pixels.push_back(Argb(210, 20, 30, 90));
    }
  return PixelsPng(48, 48, pixels, true);
}

// The choice cursor: a pale rounded band.
std::vector<uint8_t> ChoiceCursorPng() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const int edge = std::min(std::min(x, y), std::min(23 - x, 23 - y));
      pixels.push_back(edge == 0 ? Argb(200, 255, 255, 255) : Argb(90, 160, 200, 255));
    }
  return PixelsPng(24, 24, pixels, true);
}

class TextWindowsGoldenTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    WriteGame();
    ASSERT_TRUE(GameSettings.LoadGameDat("Game.dat"));
    TileSize = GameSettings.tileSize();
    DrawScale = 1;
    TicksPerFrame = 1;
    MainInterpreter = SystemState();
    GameState.RunState = 1;  // running: the interpreters run
    ASSERT_TRUE(SystemDb.Load("BasicData\\SysDataBase"));
    TextColors = TextColorTable();
    TextResources.SetupFonts();
    TextResources.LoadIcons();
    platform_testing::ClearInjectedInput();
  }
  void TearDown() override {
    platform_testing::ClearInjectedInput();
    TextFixture::TearDown();
  }

  void WriteGame() {
    GameSettingsRecord settings;
    settings.title() = "Text windows";
    ASSERT_TRUE(WriteGameDat(game.path() / "Game.dat", settings));

    Database db;
    db.types.resize(13);
    db.types[10] = MakeDbType({2000, 1000}, {{{2}, {"SystemFile\\WaitCursor.png"}},
                                             {{0}, {"SystemFile\\Window.png"}},
                                             {{1}, {"SystemFile\\ChoiceCursor.png"}}});
    const uint32_t colors[14] = {0xFFFFFF, 0xFF8080, 0x80D0FF, 0xFFD040, 0x80FF80, 0xC0C0C0, 0x404040,
                                 0xFF80FF, 0xFFFF80, 0x80FFFF, 0xFFFFFF, 0xE0E0E0, 0x202020, 0xFFE0A0};
    std::vector<DbRow> colorRecords;
    for (uint32_t c : colors)
      colorRecords.push_back({{static_cast<int32_t>(c >> 16), static_cast<int32_t>((c >> 8) & 0xFF),
                               static_cast<int32_t>(c & 0xFF)},
                              {}});
    db.types[12] = MakeDbType({1000, 1001, 1002}, colorRecords);
    db.definitions.resize(13);
    std::filesystem::create_directories(game.path() / "Data" / "BasicData");
    ASSERT_TRUE(WriteDatabaseFiles(game.path() / "Data" / "BasicData", "SysDataBase", db));

    WriteGameFile("Data/BasicData/icon001.png", CoinPng());
    WriteGameFile("Data/SystemFile/WaitCursor.png", WaitCursorPng());
    WriteGameFile("Data/SystemFile/Window.png", WindowPng());
    WriteGameFile("Data/SystemFile/ChoiceCursor.png", ChoiceCursorPng());
  }

  // A stand-in for the map: a night sky over a field, and a dark band where the message shows.
  void DrawScene() {
    SetBlendMode(0, 255);
    for (int band = 0; band < 16; ++band)
      DrawRectangle(0, band * 20, 640, band * 20 + 20, MakeColor(20 + band * 4, 30 + band * 5, 70 + band * 6), true);
    DrawRectangle(0, 320, 640, 480, MakeColor(40, 90, 50), true);
    SetBlendMode(1, 170);
    DrawRectangle(8, 296, 632, 472, MakeColor(0, 0, 20), true);
    SetBlendMode(0, 255);
  }

  // One frame in the frame driver's order, keys held as given.
  void Frame(std::initializer_list<int> keys = {}) {
    uint8_t states[256] = {};
    for (int key : keys) states[key] = 1;
    platform_testing::InjectKeyStates(states);
    Input.Poll();
    events.Run();
    choice->Update();
    message->Update();
    ClearScreen();
    DrawScene();
    message->Draw();
    choice->Draw();
  }

  // Compares the back buffer with a golden PNG; a pixel differs when a channel is off by more than 48,
  // and a few such pixels (glyph edges of another FreeType build) are let through.
  void ExpectGolden(const std::string& name) {
    testsupport::ExpectBackBufferMatchesGolden(name, 48, 150);
  }

  EventInterpreter events;
  std::unique_ptr<MessageWindow> message;
  std::unique_ptr<ChoiceWindow> choice;
};

TEST_F(TextWindowsGoldenTest, AMessageWithColourAndIconThenAChoice) {
  ASSERT_EQ(TextResources.IconWidth(1), 24);
  message = std::make_unique<MessageWindow>();
  choice = std::make_unique<ChoiceWindow>();
  ASSERT_EQ(message->cursorLoaded, 1);
  ASSERT_EQ(choice->windowLoaded, 1);
  ASSERT_EQ(choice->cursorLoaded, 1);

  // Cancel picks row 2; the rows' cases follow the choice line at its indent.
  events.Start(std::vector<EventCommand>{
                   Line(0, {101}, {kMessage}),
                   Line(0, {212}, {"after message"}),
                   Line(0, {102, 3 | (4 << 4)}, {kYes, kNo, kQuit}),
                   Line(0, {401, 2}),
                   Line(1, {101}, {kYes}),
                   Line(0, {401, 3}),
                   Line(1, {101}, {kPickedNo}),
                   Line(0, {401, 4}),
                   Line(1, {101}, {kQuit}),
                   Line(0, {499}),
               },
               1, -1);

  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(message->open, 1);
  EXPECT_TRUE(message->textBox.IsComplete());
  EXPECT_EQ(message->cursorVisible, 1);
  EXPECT_EQ(events.blocked, 1);
  ExpectGolden("text_message");

  Frame({KEY_RETURN});
  EXPECT_EQ(message->open, 0);
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_EQ(choice->open, 1);
  EXPECT_EQ(choice->fade, 255);
  Frame({KEY_DOWN});
  Frame();
  EXPECT_EQ(GameState.choiceResult, 1);
  for (int i = 0; i < 6; ++i) Frame();
  ExpectGolden("text_choice");

  Frame({KEY_RETURN});
  EXPECT_EQ(choice->open, 0);
  EXPECT_EQ(events.blocked, 0);
  Frame();
  EXPECT_EQ(GameState.messageText, kPickedNo);
  EXPECT_EQ(message->open, 1);
}

}  // namespace

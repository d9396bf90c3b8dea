// The key that ends a wait for any key, or a text entry, is not pressed again for the game. The whole player
// runs, in-process and headless, on a clock that moves only when the frame loop waits; the player's keys
// arrive as the window's key events. A common event waits for the confirm or the cancel key right after
// the player closed something with one of them: an error report of its own line before, the variable
// viewer of a test play opened meanwhile, or a text entry of its own, finished with Enter or cancelled with
// Esc. The player holds that key for a few frames, lets it go and presses the other one: the key input
// receives the other one, and nothing before it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/testing.h"
#include "shell/startup.h"
#include "support/minimal_game.h"
#include "support/test_data.h"
#include "writers/database_writer.h"
#include "writers/event_command_writer.h"
#include "writers/game_dat_writer.h"

namespace {

constexpr int32_t kStep = 2000000;    // 1: the test starts the event; 2: the key input has received a key
constexpr int32_t kKey = 2000001;     // what the key input received
constexpr int32_t kTarget = 2000002;  // where the database read would go
constexpr int32_t kEntered = 3000000;  // what a text entry took
constexpr int32_t kConfirmCode = 10;
constexpr int32_t kCancelCode = 11;

EventCommand Line(std::vector<int32_t> operands) { return MakeEventCommand(0, std::move(operands), {}); }

// An autorun common event while the step is 1: `before`, then a wait for the confirm or the cancel key into
// kKey, then the step 2.
void WriteGame(const std::filesystem::path& root, std::vector<EventCommand> before) {
  GameSettingsRecord settings;
  settings.title() = "KeyAfterWait";
  settings.framesPerSecond() = 60;
  ASSERT_TRUE(WriteGameDat(root / "Game.dat", settings));
  Database system = MinimalSystemDatabase();
  SetDbRows(system.types[7], {{{0, 5, 5}, {}}});
  // The text colours, which a text entry is drawn in (data 10 to 12).
  system.types.resize(13);
  system.types[12] = MakeDbType({1000, 1001, 1002}, std::vector<DbRow>(13, {{255, 255, 255}, {}}));
  AddBlankDefinitions(system);
  CommonEventList events;
  CommonEvent& event = events.events[0];
  event.trigger = 0x21;  // autorun while the variable equals the value
  event.conditionVariable = kStep;
  event.compareValue = 1;
  event.commands = std::move(before);
  event.commands.push_back(Line({123, kKey, 0x80 | 0x10 | 0x20}));
  event.commands.push_back(Line({121, kStep, 2, 0, 0}));
  testsupport::WriteMinimalDataFolder(root, system, Database(), events);
  std::ofstream(root / "Game.ini") << "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nFrameSkip=0\r\n";
}

void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode symbol) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = symbol;
  SDL_PushEvent(&e);
}
void Enter(bool down) { PushKey(down, SDL_SCANCODE_RETURN, SDLK_RETURN); }
void Escape(bool down) { PushKey(down, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }
void F9(bool down) { PushKey(down, SDL_SCANCODE_F9, SDLK_F9); }
// Text typed into the active text entry, as the window's text event.
void TypeText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

using KeyEvent = void (*)(bool down);

struct Outcome {
  int waits = 0;              // waits for any key, each ended with the confirm key
  int32_t key = -1;           // what the key input received
  int framesToKey = -1;       // frames from the closing key's press to the key input's end
  std::string entered;        // the text entry's variable when the key input ended
  int32_t entryResult = -2;   // and the entry's result (0 finished, -1 cancelled)
  std::vector<std::array<std::string, 3>> reports;
  int exitCode = -2;
};

// Plays the game: the step goes to 1, and from then on `close` runs after every frame until it tells that
// the closing key went down (it may press it itself, or leave it to a wait for any key, which every wait
// ends with the confirm key pressed and the key that opened it let go). The closing key stays down for 6
// frames, then `next` is pressed from the 10th frame on.
Outcome Play(const std::string& commandLine, const std::filesystem::path& game,
             const std::function<bool(int frame, const Outcome&)>& close, KeyEvent closing, KeyEvent next) {
  Outcome run;
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  platform_testing::ClearInjectedInput();
  platform_testing::SetAnyKeyWaitHook([&] {
    F9(false);
    if (run.waits > 0) Enter(false);  // a second page or report: let go first, as the wait asks
    Enter(true);
    ++run.waits;
  });
  int64_t now = 100000;
  int frames = 0, framesAfterClosing = 0;
  bool closed = false;
  platform_testing::SetClock([&] { return now; }, [&](int ms) {
    now += ms;
    if (++frames > 600) GameState.RunState = -1;
    if (GameState.RunState != 1) return;
    if (Variables.GetInt(kStep) == 0) {
      Variables.SetInt(kStep, 1);
      return;
    }
    if (!closed) {
      closed = close(frames, run);
      return;
    }
    ++framesAfterClosing;
    if (Variables.GetInt(kStep) == 2) {
      run.key = Variables.GetInt(kKey);
      run.framesToKey = framesAfterClosing;
      run.entered = Variables.GetString(kEntered);
      run.entryResult = MainInterpreter.textEntryResult;
      GameState.RunState = -1;
      return;
    }
    if (framesAfterClosing == 6) closing(false);
    if (framesAfterClosing == 10) next(true);
  });
  run.exitCode = WinMain(commandLine, game.string());
  platform_testing::SetClock({}, {});
  platform_testing::SetAnyKeyWaitHook({});
  run.reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
  platform_testing::TakeMessageBoxes();
  return run;
}

// The closing key is the confirm key of a wait for any key, which `open` brings about at frame `opening`.
auto AWaitAt(int opening, std::function<void()> open) {
  return [opening, open = std::move(open)](int frame, const Outcome& run) {
    if (frame == opening) open();
    return run.waits > 0;
  };
}

TEST(KeyAfterAWaitForAnyKey, AnErrorReportDismissedByConfirm) {
  testsupport::TempDir game;
  // A read from a type the user database does not have: reported, and the event goes on.
  WriteGame(game.path(), {Line({250, 50, 0, 0, 2 << 8 | 1 << 12, kTarget})});
  const Outcome run = Play("", game.path(), AWaitAt(0, [] {}), Enter, Escape);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_FALSE(run.reports.empty()) << "the read was not reported";
  EXPECT_EQ(run.waits, static_cast<int>(run.reports.size()));
  EXPECT_EQ(run.key, kCancelCode) << "10 is the confirm key that ended the report";
  EXPECT_GE(run.framesToKey, 10) << "the key input ended before cancel was pressed";
}

TEST(KeyAfterAWaitForAnyKey, TheVariableViewerDismissedByConfirm) {
  testsupport::TempDir game;
  WriteGame(game.path(), {});
  // F9 while the key input waits: in a test play the viewer opens, and the confirm key closes it.
  const Outcome run = Play("Test_Of_Main", game.path(), AWaitAt(5, [] { F9(true); }), Enter, Escape);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(run.waits, 1) << "the viewer did not open";
  EXPECT_TRUE(run.reports.empty());
  EXPECT_EQ(run.key, kCancelCode) << "10 is the confirm key that closed the viewer";
  EXPECT_GE(run.framesToKey, 10) << "the key input ended before cancel was pressed";
}

// A text entry (which lets Esc cancel it) opened by the event before its key input: the player types abc
// once it shows, and then closes it with Enter or Esc; the key input is to receive only the other key.
TEST(KeyAfterAWaitForAnyKey, ATextEntryClosedByItsKey) {
  struct Case {
    const char* name;
    KeyEvent closing, next;
    int32_t key;
    const char* entered;
    int32_t result;
  };
  const Case cases[] = {
      {"finished with Enter", Enter, Escape, kCancelCode, "abc", 0},
      {"cancelled with Esc", Escape, Enter, kConfirmCode, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir game;
    WriteGame(game.path(), {MakeEventCommand(0, {122, kEntered, 3 | 0x1000, 20}, {""})});
    const Outcome run = Play("", game.path(),
                             [&c, typed = false](int, const Outcome&) mutable {
                               if (MainInterpreter.textEntryHandle == 0) return false;
                               if (!typed) {
                                 TypeText("abc");
                                 typed = true;
                                 return false;
                               }
                               c.closing(true);
                               return true;
                             },
                             c.closing, c.next);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.waits, 0);
    EXPECT_TRUE(run.reports.empty());
    EXPECT_EQ(run.entered, c.entered);
    EXPECT_EQ(run.entryResult, c.result);
    EXPECT_EQ(run.key, c.key) << "the key input took the key that closed the entry";
    EXPECT_GE(run.framesToKey, 10) << "the key input ended before the other key was pressed";
  }
}

}  // namespace

// The key that ends a wait for any key is not pressed again for the game. The whole player runs, in-process
// and headless, on a clock that moves only when the frame loop waits; the player's keys arrive as the
// window's key events. A common event waits for the confirm or the cancel key right after a wait for any
// key: an error report of its own line before, or the variable viewer of a test play opened meanwhile. The
// player ends that wait with the confirm key, holds it for a few frames, lets it go and presses cancel:
// the key input receives cancel, and nothing before it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdint>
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

struct Outcome {
  int waits = 0;              // waits for any key, each ended with the confirm key
  int32_t key = -1;           // what the key input received
  int framesToKey = -1;       // frames from the first wait's end to the key input's end
  std::vector<std::array<std::string, 3>> reports;
  int exitCode = -2;
};

// Plays the game: the step goes to 1, and after `opening` frames `open` acts; every wait for any key ends
// with the confirm key pressed (and the key that opened it let go). The confirm key stays down for 6 frames
// after the first wait, then cancel is pressed from the 10th frame on.
Outcome Play(const std::string& commandLine, const std::filesystem::path& game, int opening,
         const std::function<void()>& open) {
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
  int frames = 0, framesAfterWait = 0;
  platform_testing::SetClock([&] { return now; }, [&](int ms) {
    now += ms;
    if (++frames > 600) GameState.RunState = -1;
    if (GameState.RunState != 1) return;
    if (Variables.GetInt(kStep) == 0) {
      Variables.SetInt(kStep, 1);
      return;
    }
    if (frames == opening) open();
    if (run.waits == 0) return;
    ++framesAfterWait;
    if (Variables.GetInt(kStep) == 2) {
      run.key = Variables.GetInt(kKey);
      run.framesToKey = framesAfterWait;
      GameState.RunState = -1;
      return;
    }
    if (framesAfterWait == 6) Enter(false);
    if (framesAfterWait == 10) Escape(true);
  });
  run.exitCode = WinMain(commandLine, game.string());
  platform_testing::SetClock({}, {});
  platform_testing::SetAnyKeyWaitHook({});
  run.reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
  platform_testing::TakeMessageBoxes();
  return run;
}

TEST(KeyAfterAWaitForAnyKey, AnErrorReportDismissedByConfirm) {
  testsupport::TempDir game;
  // A read from a type the user database does not have: reported, and the event goes on.
  WriteGame(game.path(), {Line({250, 50, 0, 0, 2 << 8 | 1 << 12, kTarget})});
  const Outcome run = Play("", game.path(), 0, [] {});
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
  const Outcome run = Play("Test_Of_Main", game.path(), 5, [] { F9(true); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(run.waits, 1) << "the viewer did not open";
  EXPECT_TRUE(run.reports.empty());
  EXPECT_EQ(run.key, kCancelCode) << "10 is the confirm key that closed the viewer";
  EXPECT_GE(run.framesToKey, 10) << "the key input ended before cancel was pressed";
}

}  // namespace

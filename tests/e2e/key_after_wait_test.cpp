// The key that ends a wait for any key, or a text entry, is not pressed again for the game. The whole player
// runs, in-process and headless, on a clock that moves only when the frame loop waits; the player's keys
// arrive as the window's key events. A common event waits for the confirm or the cancel key right after
// the player closed something with one of them: an error report of its own line before, the variable
// viewer of a test play opened meanwhile, or a text entry of its own, finished with Enter or cancelled with
// Esc. The player holds that key for a few frames, lets it go and presses the other one: the key input
// receives the other one, and nothing before it. A play that crosses a report dismissed with the cancel
// key plays back with the report dismissed the same way: the key does not also stop the replay; nor do
// the keys typed again into a text entry while a replay plays.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "save/replay_log.h"
#include "save/save_messages.h"
#include "save/save_slots.h"
#include "platform/testing.h"
#include "shell/startup.h"
#include "support/minimal_game.h"
#include "support/test_data.h"
#include "writers/event_command_writer.h"

namespace {

constexpr int32_t kStep = 2000000;    // 1: the test starts the event; 2: the key input has received a key
constexpr int32_t kKey = 2000001;     // what the key input received
constexpr int32_t kTarget = 2000002;  // where the database read would go
constexpr int32_t kEntered = 3000000;  // what a text entry took
constexpr int32_t kResult = 3000001;   // the text the event writes into result.txt
constexpr int32_t kConfirmCode = 10;
constexpr int32_t kCancelCode = 11;

EventCommand Line(std::vector<int32_t> operands) { return MakeEventCommand(0, std::move(operands), {}); }
// A read from a type the user database does not have: reported, and the event goes on.
EventCommand ReportedLine() { return Line({250, 50, 0, 0, 2 << 8 | 1 << 12, kTarget}); }

// An autorun common event while the step is `startingStep` (which the test sets to 1, unless it is 0 and the
// event starts with the game): `before`, then a wait for the confirm or the cancel key into kKey, `after`,
// then the step 2.
void WriteGame(const std::filesystem::path& root, std::vector<EventCommand> before,
               const std::vector<EventCommand>& after = {}, int32_t startingStep = 1) {
  before.push_back(Line({123, kKey, 0x80 | 0x10 | 0x20}));
  before.insert(before.end(), after.begin(), after.end());
  before.push_back(Line({121, kStep, 2, 0, 0}));
  testsupport::WriteAutorunGame(root, "KeyAfterWait", kStep, startingStep, std::move(before));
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
void KeyX(bool down) { PushKey(down, SDL_SCANCODE_X, SDLK_x); }  // the configured cancel key
void KeyZ(bool down) { PushKey(down, SDL_SCANCODE_Z, SDLK_z); }  // the configured confirm key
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
  WriteGame(game.path(), {ReportedLine()});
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

// A play recorded from the title, saved and played back: its course, followed after every frame.
struct PlayAndReplay {
  bool saved = false, replayStarted = false, replayEnded = false;
  int32_t recordedFrames = 0, playedFrames = -1;

  // False once the replay has ended, which ends the run.
  bool Follow() {
    if (replayStarted && !ReplayPlaying) {
      replayEnded = true;
      GameState.RunState = -1;
      return false;
    }
    if (ReplayPlaying) playedFrames = CurrentReplay.frameCounter;
    return true;
  }
  // Saves the play into the slot and starts its replay.
  void SaveAndStartReplay(int32_t slot) {
    saved = SaveSlots.Save(slot, true, kDefaultSaveBaseName);
    for (uint8_t code : CurrentReplay.codes)
      if (code >= 1 && code <= ReplayLog::kMaxRun) recordedFrames += code;
    replayStarted = SaveSlots.Load(slot, false, true, kDefaultSaveBaseName);
    if (!replayStarted) GameState.RunState = -1;
  }
};

// A play that crosses an error report is recorded from the title and played back. The event starts with the
// game: its line is reported, it waits for the confirm or the cancel key and writes the code it received
// into result.txt. In the play the player dismisses the report with the cancel key, holds it for a few
// frames and then presses confirm; in the replay the report comes again and the player dismisses it with
// the same cancel key, held as long. That key has done its job: the replay goes on to the end of its log
// and the event writes its result again.
TEST(KeyAfterAWaitForAnyKey, AReportInAReplayDismissedByCancel) {
  testsupport::TempDir game;
  const std::filesystem::path resultFile = game.path() / "result.txt";
  WriteGame(game.path(), {ReportedLine()},
            {MakeEventCommand(0, {122, kResult, 0, 0}, {"\\v[1]"}),          // the code received, as text
             MakeEventCommand(0, {122, kResult, 6 << 8, 0}, {"result.txt"})},  // written into the file
            0);
  constexpr int32_t kSlot = 1;
  constexpr int kHeld = 8;  // frames the cancel key stays down after each report

  struct : PlayAndReplay {
    int waits = 0, framesAfterWait = -1, frames = 0;
    bool cancelDown = false;
    std::string recordedResult, replayedResult;
  } run;
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  platform_testing::ClearInjectedInput();
  input_testing::ForgetEdgeMemory();
  // Every report is dismissed with the cancel key.
  platform_testing::SetAnyKeyWaitHook([&] {
    if (run.cancelDown) KeyX(false);
    KeyX(true);
    run.cancelDown = true;
    ++run.waits;
    run.framesAfterWait = 0;
  });
  auto readResult = [&] {
    if (!std::filesystem::exists(resultFile)) return std::string("(no file)");
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(resultFile);
    return std::string(bytes.begin(), bytes.end());
  };
  int64_t now = 100000;
  platform_testing::SetClock([&] { return now; }, [&](int ms) {
    now += ms;
    if (++run.frames > 1200) GameState.RunState = -1;
    if (GameState.RunState != 1 || !run.Follow()) return;
    if (run.framesAfterWait >= 0 && ++run.framesAfterWait == kHeld) {
      KeyX(false);
      run.cancelDown = false;
    }
    if (ReplayPlaying || run.waits == 0) return;
    // The play: confirm pressed and let go after the cancel key, then the play is saved a few frames
    // after the result was written, and its replay started.
    if (run.framesAfterWait == kHeld + 4) KeyZ(true);
    if (run.framesAfterWait == kHeld + 6) KeyZ(false);
    if (Variables.GetInt(kStep) != 2 || run.framesAfterWait < kHeld + 12) return;
    run.recordedResult = readResult();
    std::filesystem::remove(resultFile);
    run.SaveAndStartReplay(kSlot);
  });
  const int exitCode = WinMain("", game.path().string());
  platform_testing::SetClock({}, {});
  platform_testing::SetAnyKeyWaitHook({});
  const auto reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
  run.replayedResult = readResult();

  EXPECT_EQ(exitCode, 0);
  ASSERT_TRUE(run.saved);
  ASSERT_TRUE(run.replayStarted);
  EXPECT_TRUE(run.replayEnded);
  EXPECT_EQ(run.recordedResult, "10");
  EXPECT_EQ(run.replayedResult, "10") << "the replay did not reach the event's end";
  EXPECT_EQ(run.playedFrames, run.recordedFrames) << "the replay did not play its log to the end";
  // The reports of the play, the same again in the replay, then the end of the log (and those of the event
  // started again at the title after it, before the test ended the run); each one dismissed.
  const auto end = std::find_if(reports.begin(), reports.end(), [](const auto& r) { return r[0] == kReplayEnded; });
  ASSERT_NE(end, reports.end()) << "the end of the log was not reported";
  using Reports = std::vector<std::array<std::string, 3>>;
  const auto half = reports.begin() + (end - reports.begin()) / 2;
  const Reports inPlay(reports.begin(), half), inReplay(half, end);
  ASSERT_FALSE(inPlay.empty());
  EXPECT_EQ(inReplay, inPlay);
  EXPECT_EQ(run.waits, static_cast<int>(reports.size()));
}

// A play that crosses a text entry is recorded from the title and played back. The event starts with the
// game, takes a name and ends. The replay log holds only the play keys, so the player types the name again
// in the replay, as in the play: "axe", with a w taken back by a Backspace, each key held for some frames
// (x is the configured cancel key, Backspace a fixed one), then Enter. The typed keys do not stop the
// replay: the name reaches the entry and the replay plays on to the end of its log. Once the entry is
// closed, the cancel key stops the replay again.
TEST(TextEntryInAReplay, TheKeysTypedIntoItDoNotStopTheReplay) {
  struct Stroke {
    int frame;  // after the entry opened
    SDL_Scancode scancode;
    SDL_Keycode symbol;
    const char* text;
    int held;  // frames
  };
  const Stroke typing[] = {
      {3, SDL_SCANCODE_A, SDLK_a, "a", 5},
      {10, SDL_SCANCODE_X, SDLK_x, "x", 7},
      {19, SDL_SCANCODE_W, SDLK_w, "w", 2},
      {23, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, nullptr, 8},
      {33, SDL_SCANCODE_E, SDLK_e, "e", 2},
      {37, SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr, 2},
  };
  constexpr int kStopAt = 4;  // frames after the entry's end in the replay when the cancel key goes down
  for (const bool stopAfterTheEntry : {false, true}) {
    SCOPED_TRACE(stopAfterTheEntry ? "the cancel key pressed after the entry" : "no key after the entry");
    testsupport::TempDir game;
    testsupport::WriteAutorunGame(game.path(), "EntryInAReplay", kStep, 0,
                                  {MakeEventCommand(0, {122, kEntered, 3, 20}, {""}), Line({121, kStep, 2, 0, 0})});
    constexpr int32_t kSlot = 1;
    struct : PlayAndReplay {
      int frames = 0, framesInEntry = 0, framesAfterEntry = -1;
      int32_t lastEntry = 0;
      std::string recordedName, replayedName;
    } run;
    error_report_testing::SetRecording(true);
    error_report_testing::TakeReports();
    platform_testing::ClearInjectedInput();
    input_testing::ForgetEdgeMemory();
    int64_t now = 100000;
    platform_testing::SetClock([&] { return now; }, [&](int ms) {
      now += ms;
      if (++run.frames > 1200) GameState.RunState = -1;
      if (GameState.RunState != 1 || !run.Follow()) return;
      // The name is typed into each entry the same way, in the play and in the replay.
      if (const int32_t entry = MainInterpreter.textEntryHandle; entry != 0 && entry != run.lastEntry) {
        run.lastEntry = entry;
        run.framesInEntry = 0;
        run.framesAfterEntry = -1;
      }
      if (run.lastEntry == 0) return;
      ++run.framesInEntry;
      for (const Stroke& key : typing) {
        if (run.framesInEntry == key.frame) {
          PushKey(true, key.scancode, key.symbol);
          if (key.text) TypeText(key.text);
        }
        if (run.framesInEntry == key.frame + key.held) PushKey(false, key.scancode, key.symbol);
      }
      if (Variables.GetInt(kStep) != 2) return;
      ++run.framesAfterEntry;
      if (ReplayPlaying) {
        if (run.framesAfterEntry == 0) run.replayedName = Variables.GetString(kEntered);
        if (stopAfterTheEntry && run.framesAfterEntry == kStopAt) KeyX(true);
        return;
      }
      // The play is saved some frames after the entry's end, and its replay started.
      if (run.saved || run.framesAfterEntry < 30) return;
      run.recordedName = Variables.GetString(kEntered);
      run.SaveAndStartReplay(kSlot);
    });
    const int exitCode = WinMain("", game.path().string());
    platform_testing::SetClock({}, {});
    platform_testing::ClearInjectedInput();
    const auto reports = error_report_testing::TakeReports();
    error_report_testing::SetRecording(false);

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(run.saved);
    ASSERT_TRUE(run.replayStarted);
    EXPECT_TRUE(run.replayEnded);
    EXPECT_EQ(run.recordedName, "axe");
    EXPECT_EQ(run.replayedName, "axe") << "the replay ended before the entry did";
    if (stopAfterTheEntry) {
      EXPECT_LT(run.playedFrames, run.recordedFrames) << "the cancel key did not stop the replay";
      EXPECT_TRUE(reports.empty());
    } else {
      EXPECT_EQ(run.playedFrames, run.recordedFrames) << "the replay did not play its log to the end";
      EXPECT_EQ(reports, (std::vector<std::array<std::string, 3>>{{kReplayEnded, "", ""}}));
    }
  }
}

}  // namespace

// A key held from before a text entry opened types nothing into it. The whole player runs, in-process and
// headless, on a clock that moves only when the frame loop waits; the player's keys arrive as the window's
// events, the way SDL sends them: a key-down, then its text while text input is on (only while an entry is
// open), and every frame a repeat of the held key with its text. An autorun common event opens an entry of
// 20 characters after a message, a choice, a wait or a first entry; the player holds a key through that,
// lets it go once the entry has been open for a few frames, types "Bob" and presses Enter.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "common/error_report.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/testing.h"
#include "shell/startup.h"
#include "support/minimal_game.h"
#include "support/test_data.h"
#include "support/text_colors_scope.h"
#include "writers/event_command_writer.h"

namespace {

constexpr int32_t kStep = 2000000;   // 1: the test starts the event; 2: the event reached its end
constexpr int32_t kName = 3000000;   // what the entry took
constexpr int32_t kFirst = 3000001;  // what a first entry took
constexpr int kRepeatsInEntry = 8;   // frames the held key repeats while the entry is open

EventCommand Line(std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  return MakeEventCommand(0, std::move(operands), std::move(strings));
}
EventCommand TextEntry(int32_t variable) { return Line({122, variable, 3, 20}, {""}); }

// An autorun common event while the step is 1: `before`, an entry into kName, then the step 2.
void WriteGame(const std::filesystem::path& root, std::vector<EventCommand> before) {
  before.push_back(TextEntry(kName));
  before.push_back(Line({121, kStep, 2, 0, 0}));
  testsupport::WriteAutorunGame(root, "HeldKey", kStep, 1, std::move(before));
}

void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode symbol, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = symbol;
  SDL_PushEvent(&e);
}
// A key-down and, as SDL sends it while text input is on, its text.
void PushKeyWithText(SDL_Scancode scancode, SDL_Keycode symbol, const char* utf8, bool repeat = false) {
  PushKey(true, scancode, symbol, repeat);
  if (!SDL_IsTextInputActive()) return;
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

// When the held key goes down.
enum class Press {
  kAtTheMessage,             // to close the message, once its text is shown
  kAtTheChoice,              // to pick the choice's first row
  kAtOnce,                   // as the event starts
  kWithTheFirstEntrysEnter,  // in the same moment as the Enter that ends a first entry
  kInTheEntry,               // once the entry is open
};

struct Case {
  const char* name;
  std::vector<EventCommand> before;
  int entries;  // the entries the event opens, the last one into kName
  Press press;
  SDL_Scancode scancode;
  SDL_Keycode symbol;
  const char* text;
  std::string entered;
};

struct Outcome {
  std::string entered;
  int exitCode = -2;
  std::vector<std::array<std::string, 3>> reports;
};

Outcome Play(const std::filesystem::path& game, const Case& c) {
  Outcome run;
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  platform_testing::ClearInjectedInput();
  enum { kWaiting, kHeld, kTyped } phase = kWaiting;
  int frames = 0, opened = 0, lastEntry = 0, framesInEntry = 0;
  int64_t now = 100000;
  platform_testing::SetClock([&] { return now; }, [&](int ms) {
    now += ms;
    if (++frames > 600) GameState.RunState = -1;
    if (GameState.RunState != 1) return;
    if (Variables.GetInt(kStep) == 0) {
      Variables.SetInt(kStep, 1);
      return;
    }
    if (Variables.GetInt(kStep) == 2) {
      run.entered = Variables.GetString(kName);
      GameState.RunState = -1;
      return;
    }
    const int entry = MainInterpreter.textEntryHandle;
    if (entry != 0 && entry != lastEntry) ++opened;
    if (entry != 0) lastEntry = entry;
    const bool lastEntryOpen = entry != 0 && opened == c.entries;
    switch (phase) {
      case kWaiting: {
        bool pressing = false;
        switch (c.press) {
          case Press::kAtTheMessage:
            pressing = GameState.messageAnswered == 1 && GameState.messageHasChoices == 0;
            break;
          case Press::kAtTheChoice:
            pressing = GameState.choiceResult >= 0;
            break;
          case Press::kAtOnce:
            pressing = true;
            break;
          case Press::kWithTheFirstEntrysEnter:
            pressing = entry != 0;
            if (pressing) PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
            break;
          case Press::kInTheEntry:
            pressing = lastEntryOpen;
            break;
        }
        if (!pressing) return;
        PushKeyWithText(c.scancode, c.symbol, c.text);
        if (c.press == Press::kWithTheFirstEntrysEnter) PushKey(false, SDL_SCANCODE_RETURN, SDLK_RETURN);
        phase = kHeld;
        return;
      }
      case kHeld:
        if (lastEntryOpen && ++framesInEntry > kRepeatsInEntry) {
          PushKey(false, c.scancode, c.symbol);
          for (const auto& [scancode, symbol, text] : {std::tuple{SDL_SCANCODE_B, SDLK_b, "B"},
                                                       std::tuple{SDL_SCANCODE_O, SDLK_o, "o"},
                                                       std::tuple{SDL_SCANCODE_B, SDLK_b, "b"}}) {
            PushKeyWithText(scancode, symbol, text);
            PushKey(false, scancode, symbol);
          }
          PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
          PushKey(false, SDL_SCANCODE_RETURN, SDLK_RETURN);
          phase = kTyped;
          return;
        }
        PushKeyWithText(c.scancode, c.symbol, c.text, true);
        return;
      case kTyped:
        return;
    }
  });
  testsupport::TextColorsScope colors;
  run.exitCode = WinMain("", game.string());
  platform_testing::SetClock({}, {});
  run.reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
  platform_testing::TakeMessageBoxes();
  return run;
}

TEST(KeyHeldIntoATextEntry, TypesNothingUntilLetGo) {
  const Case cases[] = {
      {"Z closing a message", {Line({101}, {"Hello"})}, 1, Press::kAtTheMessage, SDL_SCANCODE_Z, SDLK_z, "z", "Bob"},
      {"Space picking a choice", {Line({102, 2}, {"Yes", "No"})}, 1, Press::kAtTheChoice, SDL_SCANCODE_SPACE,
       SDLK_SPACE, " ", "Bob"},
      {"D held across a wait", {Line({180, 20})}, 1, Press::kAtOnce, SDL_SCANCODE_D, SDLK_d, "d", "Bob"},
      {"a letter pressed with the Enter that ends a first entry", {TextEntry(kFirst)}, 2,
       Press::kWithTheFirstEntrysEnter, SDL_SCANCODE_A, SDLK_a, "a", "Bob"},
      // The key and its repeats all type.
      {"a letter pressed in the entry", {Line({180, 20})}, 1, Press::kInTheEntry, SDL_SCANCODE_X, SDLK_x, "x",
       std::string(1 + kRepeatsInEntry, 'x') + "Bob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir game;
    WriteGame(game.path(), c.before);
    const Outcome run = Play(game.path(), c);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.reports.empty());
    EXPECT_EQ(run.entered, c.entered);
  }
}

}  // namespace

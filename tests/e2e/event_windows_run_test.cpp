// Messages and choices played through the whole player, in-process and headless, the way a player meets
// them: an autorun common event shows a message whose text expands to nothing, a message at a message
// speed of 0, and a choice whose cancel setting is 0 with a case line for the value 0. The test presses
// one key whenever a window waits for one: confirm for a message, cancel for a choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/testing.h"
#include "shell/startup.h"
#include "support/minimal_game.h"
#include "support/test_data.h"
#include "support/text_colors_scope.h"
#include "writers/database_writer.h"
#include "writers/event_command_writer.h"
#include "writers/game_dat_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKeyEnter = 28;
constexpr int kKeyEscape = 1;
constexpr int32_t kDone = 2000000;    // 1 once the event reached its end
constexpr int32_t kBranch = 2000001;  // the case line the choice entered

EventCommand Line(int indent, std::vector<int32_t> operands, std::vector<std::string> strings = {}) {
  return MakeEventCommand(indent, std::move(operands), std::move(strings));
}
EventCommand Set(int indent, int32_t id, int32_t value) { return Line(indent, {121, id, value, 0, 0}); }

void WriteGame(const fs::path& root) {
  GameSettingsRecord settings;
  settings.title() = "Windows";
  settings.framesPerSecond() = 60;
  ASSERT_TRUE(WriteGameDat(root / "Game.dat", settings));
  // Not a first start (which says so in a message box).
  std::ofstream(root / "Game.ini", std::ios::binary) << "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nFrameSkip=0\r\n";

  CommonEventList events;
  CommonEvent& event = events.events[0];
  event.trigger = 0x21;  // autorun while the variable equals the value
  event.conditionVariable = kDone;
  event.compareValue = 0;
  event.commands = {
      Line(0, {101}, {"\\s[1]"}),   // string variable 1 is empty
      Set(0, 9000009, 0),           // message speed 0
      Line(0, {101}, {"AB"}),
      Set(0, kBranch, -1),                            // the choice is not shown with the message
      Line(0, {102, 2 | (0 << 4)}, {"Yes", "No"}),  // cancel setting 0
      Line(0, {401, 2}), Set(1, kBranch, 2),
      Line(0, {401, 3}), Set(1, kBranch, 3),
      Line(0, {401, 0}), Set(1, kBranch, 100),
      Line(0, {499}),
      Set(0, kDone, 1),
  };
  testsupport::WriteMinimalDataFolder(root, MinimalSystemDatabase(), Database(), events);
}

void Hold(int key) {
  uint8_t states[256] = {};
  if (key) states[key] = 1;
  platform_testing::InjectKeyStates(states);
}

TEST(EventWindowsRun, EachMessageAndTheChoiceGoOnAfterOneKey) {
  testsupport::TempDir game;
  WriteGame(game.path());
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  platform_testing::TakeMessageBoxes();
  platform_testing::ClearInjectedInput();

  std::vector<std::string> presses;
  std::vector<std::string> messages;
  bool held = false;
  int frame = 0, framesDone = 0;
  int64_t now = 100000;
  platform_testing::SetClock([&] { return now; }, [&](int ms) {
    now += ms;
    if (GameState.RunState != 1) return;
    if (++frame > 600) GameState.RunState = -1;
    if (held) {  // a key is held for one frame only
      Hold(0);
      held = false;
      return;
    }
    if (Variables.GetInt(kDone) == 1) {
      if (++framesDone >= 5) GameState.RunState = -1;
      return;
    }
    if (GameState.messageAnswered == 1 && GameState.messageHasChoices == 0) {
      messages.push_back(GameState.messageText);
      presses.push_back("confirm");
      Hold(kKeyEnter);
      held = true;
    } else if (GameState.choiceResult >= 0) {
      presses.push_back("cancel");
      Hold(kKeyEscape);
      held = true;
    }
  });
  testsupport::TextColorsScope colors;
  const int exitCode = WinMain("", game.path().string());
  platform_testing::SetClock({}, {});
  platform_testing::ClearInjectedInput();
  const auto reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
  const auto boxes = platform_testing::TakeMessageBoxes();
  const int32_t done = Variables.GetInt(kDone);
  const int32_t branch = Variables.GetInt(kBranch);
  CurrentMap = MapState();
  Hero = HeroCharacter();

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(presses, (std::vector<std::string>{"confirm", "confirm", "cancel"}));
  EXPECT_EQ(messages, (std::vector<std::string>{" ", "AB"}));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(branch, 100);
  for (const auto& r : reports) ADD_FAILURE() << "reported: " << r[0];
  for (const auto& b : boxes) ADD_FAILURE() << "box: " << b;
}

}  // namespace

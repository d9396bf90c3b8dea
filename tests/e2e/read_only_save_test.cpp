// A game installed for every user of the machine: its folder and its save folder belong to another user,
// and the player may read them but not write to them. The whole player runs, headless, in a child process
// that leaves root's rights behind when it has them (root writes anywhere). An autorun common event saves
// into a numbered slot and into a named file, both of which hold an earlier save, and then goes on. Each
// save must be reported once, with its file; the settings file that cannot be rewritten is said once on
// standard error and in no dialog; the event goes on past the saves; and nothing on disk changes. The
// sample game, installed the same way, goes on after one confirm that dismisses the elder's failed save.
// A screenshot taken there is said once on the screen, outside a test play too.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "common/sjis.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "sample/sample_game.h"
#include "sample_walk/sample_walk.h"
#include "save/save_messages.h"
#include "shell/shell_messages.h"
#include "shell/startup.h"
#include "support/child_process.h"
#include "support/minimal_game.h"
#include "support/stderr_capture.h"
#include "support/test_data.h"
#include "writers/database_writer.h"
#include "writers/event_command_writer.h"
#include "writers/game_dat_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kStep = 2000000;      // 1: the test asks for the saves; 2: the line after them ran
constexpr int32_t kNameString = 3000001;  // the named file's base name
constexpr char kNamed[] = "Save\\Quick.dat";
constexpr int kCannotDropRights = 77;

EventCommand Line(std::vector<int32_t> operands) { return MakeEventCommand(0, std::move(operands), {}); }

void WriteGame(const fs::path& root) {
  GameSettingsRecord settings;
  settings.title() = "Installed";
  settings.framesPerSecond() = 60;
  ASSERT_TRUE(WriteGameDat(root / "Game.dat", settings));
  Database system = MinimalSystemDatabase();
  SetDbRows(system.types[7], {{{0, 5, 5}, {}}});
  Database variables;
  variables.types.push_back(MakeDbType({1000}, {{{3}, {}}}));
  AddBlankDefinitions(variables);
  CommonEventList events;
  CommonEvent& save = events.events[0];
  save.trigger = 0x21;  // autorun while the variable equals the value
  save.conditionVariable = kStep;
  save.compareValue = 1;
  save.commands = {Line({220, 0, 3}), Line({220, 0, kNameString}), Line({121, kStep, 2, 0, 0})};
  testsupport::WriteMinimalDataFolder(root, system, variables, events);
}

// Plays as a player who may read the game folder and its save folder but not write to them: `play` runs in
// a child process that leaves root's rights behind when it has them. Its exit code comes back, or
// kCannotDropRights when it could not leave them.
int PlayInstalled(const fs::path& root, const std::function<int()>& play) {
  const fs::path saveFolder = root / "Save";
  fs::create_directories(saveFolder);
  // Readable by everyone, writable by the owner only; without root's rights the owner's write bit goes too.
  const bool asRoot = geteuid() == 0;
  const mode_t folders = asRoot ? 0755 : 0555;
  EXPECT_EQ(chmod(root.c_str(), folders), 0);
  EXPECT_EQ(chmod(saveFolder.c_str(), folders), 0);
  testsupport::ChildProcess player([&](testsupport::ChildProcess&) -> int {
    if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0)) return kCannotDropRights;
    return play();
  });
  const int code = player.AwaitExit(std::chrono::seconds(300));
  chmod(saveFolder.c_str(), 0755);
  chmod(root.c_str(), 0755);
  return code;
}

// Every file below a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> Contents(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = testsupport::ReadFileBytes(entry.path());
  }
  return files;
}

TEST(ReadOnlySaveFolder, EachSaveIsReportedOnceAndTheGameGoesOn) {
  testsupport::TempDir game;
  WriteGame(game.path());
  game.Write("Game.ini", "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nFrameSkip=0\r\n");
  game.Write("Save/SaveData03.sav", "an earlier save in slot 3");
  game.Write("Save/Quick.dat", "an earlier save in the named file");
  const auto before = Contents(game.path());

  const int code = PlayInstalled(game.path(), [&] {
    error_report_testing::SetRecording(true);
    platform_testing::TakeMessageBoxes();
    int64_t now = 100000;
    int frames = 0, framesAfter = 0;
    platform_testing::SetClock([&] { return now; }, [&](int ms) {
      now += ms;
      if (++frames > 600) GameState.RunState = -1;
      if (GameState.RunState != 1) return;
      if (Variables.GetInt(kStep) == 0) {
        Variables.SetString(kNameString, kNamed);
        Variables.SetInt(kStep, 1);
      } else if (Variables.GetInt(kStep) == 2 && ++framesAfter == 10) {
        GameState.RunState = -1;
      }
    });
    testsupport::StderrCapture errors;
    const int exitCode = WinMain("", game.path().string());
    const std::string printed = errors.Take();
    std::fputs(printed.c_str(), stderr);
    int failures = 0;
    if (exitCode != 0) failures |= 1;
    if (Variables.GetInt(kStep) != 2) failures |= 2;
    const std::vector<std::array<std::string, 3>> told = {{kSaveNotWritten, "Save\\SaveData03.sav", kPreviousSaveKept},
                                                          {kSaveNotWritten, kNamed, kPreviousSaveKept}};
    if (error_report_testing::TakeReports() != told) failures |= 4;
    if (!platform_testing::TakeMessageBoxes().empty()) failures |= 8;
    if (testsupport::CountOf(printed, SjisToUtf8(kGameIniNotWritten)) != 1) failures |= 16;
    return failures;
  });
  if (code == kCannotDropRights) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(code, 0) << "bits: 1 the player failed, 2 the event did not go on past the saves, 4 the saves were not "
                        "each reported once, 8 a dialog was shown, 16 the settings file was not said once";
  EXPECT_TRUE(Contents(game.path()) == before) << "a file was written, changed or left behind";
}

// The sample game installed the same way, with a save folder the player may not write to. The elder's save
// is reported once, with word that nothing was saved; the confirm key that dismisses the report, held for a
// few frames as a player holds it, does not start his talk again, and the game goes on.
TEST(ReadOnlySaveFolder, TheSampleGameGoesOnAfterOneConfirm) {
  testsupport::TempDir game;
  std::string error;
  ASSERT_TRUE(sample::WriteSampleGame(game.path(), &error)) << error;
  game.Write("Game.ini", "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nFrameSkip=0\r\n");

  const int code = PlayInstalled(game.path(), [&] {
    sample_walk::Playthrough run;
    int waits = 0;
    bool talkedAgain = false;
    // The player presses confirm while the report shows.
    platform_testing::SetAnyKeyWaitHook([&] {
      ++waits;
      uint8_t keys[256] = {};
      keys[KEY_Z] = 1;
      platform_testing::InjectKeyStates(keys);
    });
    run.steps = sample_walk::WalkToTheHouse(run);
    for (const sample_walk::Step& step : sample_walk::TalkToTheElder()) run.steps.push_back(step);
    auto frames = [](int count) { return [left = count]() mutable { return --left < 0; }; };
    run.steps.push_back({"the report", [&] { return waits > 0; }, {}, "", sample_walk::kStepFrameLimit, true});
    run.steps.push_back({"confirm held on", frames(8), {KEY_Z}, ""});
    run.steps.push_back({"the game goes on", [&, left = 60]() mutable {
                           talkedAgain = talkedAgain || MainInterpreter.interpreter.HasCommands();
                           return --left < 0;
                         },
                         {}, ""});
    sample_walk::Play(game.path().string(), run);
    platform_testing::SetAnyKeyWaitHook({});
    int failures = 0;
    if (run.exitCode != 0 || !run.stoppedAt.empty()) failures |= 1;
    const std::vector<std::array<std::string, 3>> told = {{kSaveNotWritten, "Save\\SaveData01.sav", kNothingSaved}};
    if (run.reports != told) failures |= 2;
    if (waits != 1) failures |= 4;
    if (talkedAgain) failures |= 8;
    return failures;
  });
  if (code == kCannotDropRights) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(code, 0) << "bits: 1 the walk did not reach its end, 2 the save was not reported once as nothing "
                        "saved, 4 not one report was shown, 8 the elder talked again";
  EXPECT_TRUE(fs::is_empty(game.path() / "Save"));
}

// PrintScreen, outside a test play, in the installed game: the screenshot cannot be written, which the
// player is told once on the screen (one line with the file's name, on the message's line of the band)
// and standard error once; the notice is dismissed by the key still held, and nothing is written.
TEST(ReadOnlySaveFolder, AScreenshotThatCannotBeWrittenIsSaidOnce) {
  testsupport::TempDir game;
  WriteGame(game.path());
  game.Write("Game.ini", "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nFrameSkip=0\r\n");
  const auto before = Contents(game.path());

  const int code = PlayInstalled(game.path(), [&] {
    error_report_testing::SetRecording(true);
    int waits = 0;
    int messageLine = 0, locationLine = 0;  // white pixels on the band's first two lines
    platform_testing::SetAnyKeyWaitHook([&] {
      if (++waits > 1) return;
      for (int y = 224; y < 268; ++y)
        for (int x = 0; x < 640; ++x)
          if ((platform_testing::ReadBackBufferPixel(x, y) & 0xFFFFFF) == 0xFFFFFF) ++(y < 246 ? messageLine : locationLine);
    });
    int64_t now = 100000;
    int frames = 0;
    platform_testing::SetClock([&] { return now; }, [&](int ms) {
      now += ms;
      uint8_t keys[256] = {};
      keys[KEY_SYSRQ] = frames >= 5 && frames < 12;  // held for a few frames, as a player holds it
      platform_testing::InjectKeyStates(keys);
      if (++frames > 40) GameState.RunState = -1;
    });
    testsupport::StderrCapture errors;
    const int exitCode = WinMain("", game.path().string());
    const std::string printed = errors.Take();
    std::fputs(printed.c_str(), stderr);
    platform_testing::SetAnyKeyWaitHook({});
    int failures = 0;
    if (exitCode != 0) failures |= 1;
    if (waits != 1) failures |= 2;
    if (messageLine < 100 || locationLine != 0) failures |= 4;
    if (testsupport::CountOf(printed, SjisToUtf8(kScreenshotFailed) + " | ScreenShot_") != 1) failures |= 8;
    if (!error_report_testing::TakeReports().empty()) failures |= 16;
    return failures;
  });
  if (code == kCannotDropRights) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(code, 0) << "bits: 1 the player failed, 2 not one notice was shown, 4 the notice was not one line, 8 "
                        "standard error did not say it once, 16 an error report was shown";
  EXPECT_TRUE(Contents(game.path()) == before) << "a file was written, changed or left behind";
}

}  // namespace

// Start-up and shutdown of the player, headless, on a minimal game folder: exit codes, Game.ini through a
// whole run, the first-start message, the crash guard, the log of a test play, one player per game, and a
// start where no window can open.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/error_report.h"
#include "common/sjis.h"
#include "shell/wiring.h"
#include "core/globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/map_file.h"
#include "data/tile_set.h"
#include "interpreter/system_state.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/testing.h"
#include "platform/window_testing.h"
#include "shell/instance_lock.h"
#include "shell/shell_messages.h"
#include "shell/startup.h"
#include "support/child_process.h"
#include "support/fresh_game_state.h"
#include "support/minimal_game.h"
#include "support/stderr_capture.h"
#include "support/test_data.h"
#include "writers/common_event_writer.h"
#include "writers/database_writer.h"
#include "writers/map_writer.h"
#include "writers/tile_set_writer.h"

namespace {

void Put32(std::string& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// Game.dat assembled by hand from its layout: a 10-byte header whose key bytes are all 0 (stored plain),
// the cells, the strings, the end-marker position E, an empty archive key (k = 0), one 16-bit value, the
// two (empty) table positions and the end marker 0xC2 at E.
std::string GameDat(int tileSize, int framesPerSecond, const std::string& title) {
  std::string b(10, '\0');
  const int cells[15] = {tileSize, 8, 8, 0, framesPerSecond, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0};
  Put32(b, 15);
  for (int c : cells) b.push_back(static_cast<char>(c));
  const std::string strings[8] = {title, "0000-0000", "", "", "", "", "", ""};
  Put32(b, 8);
  for (const std::string& s : strings) {
    Put32(b, static_cast<int32_t>(s.size() + 1));
    b += s;
    b.push_back('\0');
  }
  const int32_t end = static_cast<int32_t>(b.size()) + 22;
  Put32(b, end);  // E
  Put32(b, 0);    // k
  Put32(b, 1);    // c
  b.push_back('\0');
  b.push_back('\0');
  Put32(b, end);  // A
  Put32(b, end);  // B
  b.push_back('\xC2');
  return b;
}

// What a game needs to run without a message: a system database with one map (no music, no panorama), the
// start position on it and window graphics that name no file; empty user and changeable databases and
// common events; a tile set and a small map of plain ground.
void WriteDataFolder(const testsupport::TempDir& game) {
  testsupport::WriteMinimalDataFolder(game.path(), MinimalSystemDatabase());
}

const std::string kSoundComment =
    "  # 0:SE\xA5" "BGM\x82\xC8\x82\xB5 1:SE\x82\xCC\x82\xDD 2:BGM\x82\xCC\x82\xDD 3:SE+BGM\x82\xA0\x82\xE8";

std::string IniBytes(int start, int soft, int skip) {
  return "Start=" + std::to_string(start) + "\r\nSoftModeFlag=" + std::to_string(soft) +
         "\r\nWindowModeFlag=1\r\nSEandBGM=3" + kSoundComment + "\r\nFrameSkip=" + std::to_string(skip) +
         "\r\nProxy=\r\nProxyPort=\r\nScreenShotFlag=1";
}

// "『Test』 初回起動メッセージ" and its text, as the recorded box "caption\ttext".
const std::string kFirstStartBox =
    "\x81wTest\x81x \x8F\x89\x89\xF1\x8BN\x93\xAE\x83\x81\x83" "b\x83Z\x81[\x83W\t"
    "\x82\xB1\x82\xEA\x82\xE6\x82\xE8\x8D\x82\x91\xAC\x82\xC8\x81u3D\x83\x82\x81[\x83h\x81v\x82\xC5\x83Q\x81[\x83\x80"
    "\x82\xCC\x8BN\x93\xAE\x82\xF0\x8Ds\x82\xA2\x82\xDC\x82\xB7\x81" "B\n\x82\xE0\x82\xB5\x8BN\x93\xAE\x82\xB5\x82\xC8"
    "\x82\xA9\x82\xC1\x82\xBD\x8F\xEA\x8D\x87\x82\xCD\x81" "A\x8D\xC4\x93x\x8BN\x93\xAE\x82\xB5\x82\xC4\x82\xAD\x82\xBE"
    "\x82\xB3\x82\xA2\x81" "B\n\x8E\x9F\x89\xF1\x8E\xC0\x8Ds\x8E\x9E\x82\xA9\x82\xE7\x81" "A\x88\xC0\x92\xE8\x82\xB5"
    "\x82\xC4\x82\xA2\x82\xE9\x81u\x83\\\x83t\x83g\x83" "E\x83" "F\x83" "A\x83\x82\x81[\x83h\x81v\x82\xC5\x8BN\x93\xAE"
    "\x82\xB5\x82\xDC\x82\xB7\x81" "B";
// "エラー" / "起動に失敗しました".
const std::string kKitFailedBox = "\x83G\x83\x89\x81[\t\x8BN\x93\xAE\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

// "エラー: 起動に失敗しました", as the box's line says it.
const std::string kKitFailedLine = "\x83G\x83\x89\x81[: \x8BN\x93\xAE\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

// An X display name that nothing serves: the first display number from 7354 on at whose sockets (the
// abstract one and the file) nobody listens.
std::string UnservedXDisplay() {
  for (int number = 7354;; ++number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    bool served = false;
    for (size_t nul : {1, 0}) {  // a leading NUL names the abstract socket
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + nul, path.data(), path.size());
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + nul + path.size());
      served = served || connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
      close(fd);
    }
    if (!served) return ":" + std::to_string(number);
  }
}

// The process-wide values and the records start-up fills, back to how the process starts.
void ResetProcess() {
  TestPlayFlag = 0;
  TileSize = 32;
  DrawScale = 1;
  TicksPerFrame = 1;
  MidiEnabled = 0;
  SoftModeSetting = 0;
  WindowModeSetting = 1;
  SEandBGMSetting = 3;
  FrameSkipSetting = 0;
  ScreenShotSetting = 1;
  GameFolder.clear();
  DataFolder.clear();
  ProxySetting.clear();
  ProxyPortSetting.clear();
  GameSettings = GameSettingsRecord();
  // What a run leaves of its game goes, the map and the hero too: a fresh game made and dropped leaves every
  // object as the process has it before start-up.
  { testsupport::FreshGameState leftBehind; }
}

class StartupShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteDataFolder(game);
    ResetProcess();
    platform_testing::TakeMessageBoxes();
    // The frame loop runs on a clock that moves only by its waits; after a few waits the game ends.
    platform_testing::SetClock([this] { return now; }, [this](int ms) {
      now += ms;
      if (++waits == waitsBeforeEnd) onEnd();
    });
  }
  void TearDown() override {
    platform_testing::SetClock({}, {});
    ResetProcess();
  }

  int Run(const std::string& commandLine = "") { return WinMain(commandLine, game.path().string()); }
  // A test play's start, in the words of the tests of a start without a display: its result, and how long
  // it took on the test clock: the frame loop's waits of a start that ran, or the time a failed start took.
  std::string StartAndSay(int* status = nullptr) {
    ResetProcess();
    waits = 0;
    const int64_t before = now;
    const int result = Run("Test_Of_Main");
    if (status) *status = result;
    std::string said = "start " + std::to_string(result);
    if (result == 0) return said + " after " + std::to_string(waits) + " waits\n";
    const int64_t took = now - before;
    if (took == 0) return said + " at once\n";
    return said + (took <= 1000 ? " within a second\n" : " after " + std::to_string(took) + " ms\n");
  }
  std::string File(const char* name) {
    auto bytes = testsupport::ReadFileBytes(game.path() / name);
    return std::string(bytes.begin(), bytes.end());
  }
  bool Exists(const char* name) { return std::filesystem::exists(game.path() / name); }

  testsupport::TempDir game;
  int64_t now = 5000;
  int waits = 0;
  int waitsBeforeEnd = 3;
  std::function<void()> onEnd = [] { GameState.RunState = -1; };
};

TEST_F(StartupShutdownTest, GameDatUnreadableEndsWithZero) {
  EXPECT_EQ(Run("Test_Of_Main"), 0);
  // The reader's message ("読み込みエラー"), and nothing of the kit or the settings.
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].substr(0, boxes[0].find('\t')), "\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83G\x83\x89\x81[");
  EXPECT_FALSE(Exists("Game.ini"));
  EXPECT_EQ(File("Log.txt"),
            "Main \x8F\x89\x8A\xFA\x89\xBB\x8AJ\x8En\n"
            "\x83t\x83H\x83\x93\x83g\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x8A\xAE\x97\xB9\n");
}

TEST_F(StartupShutdownTest, FirstStartWritesTheDefaultFile) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  EXPECT_EQ(Run(), 0);
  EXPECT_GE(waits, 3);
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], kFirstStartBox);
  EXPECT_EQ(File("Game.ini"), IniBytes(0, 0, 0));
  EXPECT_FALSE(Exists("Log.txt"));
  EXPECT_EQ(TileSize, 32);
  EXPECT_EQ(DrawScale, 1);
  EXPECT_EQ(TicksPerFrame, 1);
  EXPECT_EQ(TestPlayFlag, 0);
  // A second run finds the file and shows no message.
  ResetProcess();
  waits = 0;
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  EXPECT_EQ(File("Game.ini"), IniBytes(0, 0, 0));
}

TEST_F(StartupShutdownTest, TheRunLoadsTheStartMapAndReportsNothing) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  game.Write("Game.ini", IniBytes(0, 0, 0));
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  EXPECT_EQ(Run(), 0);
  const auto reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
  EXPECT_GE(waits, 3);
  EXPECT_TRUE(reports.empty()) << reports.front()[0];
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  // The first frame loaded the start position of the system database: map 0, tile (2, 2).
  EXPECT_EQ(CurrentMap.mapId, 0);
  EXPECT_EQ(Hero.x, 4);
  EXPECT_EQ(Hero.y, 4);
  // Shutdown left every link table empty, as before start-up.
  ForEachLinkTable([](auto& table) {
    ForEachLinkEntry(table, [](const auto& entry) { EXPECT_FALSE(entry) << entry.name(); });
  });
  for (CommandCode code : ModuleCommandCodes()) EXPECT_EQ(InstalledModuleCommand(code), nullptr) << ToInt(code);
}

TEST_F(StartupShutdownTest, BackToTheTitleBuildsTheGameAgain) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  game.Write("Game.ini", IniBytes(0, 0, 0));
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  int passes = 0;
  int32_t mapBeforeTitle = -2;
  onEnd = [&] {
    if (++passes == 1) {
      // The first pass has loaded the start map; the hero is moved away, and the game goes back to the
      // title.
      mapBeforeTitle = CurrentMap.mapId;
      Hero.x = 12;
      GameState.RunState = 0;
      waitsBeforeEnd += 3;
    } else {
      GameState.RunState = -1;
    }
  };
  EXPECT_EQ(Run(), 0);
  const auto reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(mapBeforeTitle, 0);
  EXPECT_TRUE(reports.empty()) << reports.front()[0];
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  // The second pass made a fresh hero and loaded the start map again.
  EXPECT_EQ(CurrentMap.mapId, 0);
  EXPECT_EQ(Hero.x, 4);
  EXPECT_EQ(Hero.y, 4);
}

TEST_F(StartupShutdownTest, KitFailureEndsWithMinusOneAndLeavesTheCrashGuard) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  const char* saved = std::getenv("SDL_VIDEODRIVER");
  const std::string driver = saved ? saved : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  const int code = Run();
  if (saved) setenv("SDL_VIDEODRIVER", driver.c_str(), 1); else unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(code, -1);
  auto boxes = platform_testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], kFirstStartBox);
  EXPECT_EQ(boxes[1], kKitFailedBox);
  EXPECT_EQ(File("Game.ini"), IniBytes(1, 0, 0));
  // The next run takes the crash guard: software drawing, from then on.
  ResetProcess();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(SoftModeSetting, 1);
  EXPECT_EQ(File("Game.ini"), IniBytes(0, 1, 0));
}

TEST_F(StartupShutdownTest, StartOneSelectsSoftwareDrawing) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  game.Write("Game.ini", "Start=1");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  EXPECT_EQ(SoftModeSetting, 1);
  EXPECT_EQ(File("Game.ini"), IniBytes(0, 1, 0));
}

TEST_F(StartupShutdownTest, FrameSkipLevelSurvivesTheRun) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  game.Write("Game.ini", IniBytes(0, 0, 3));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(File("Game.ini"), IniBytes(0, 0, 3));
}

TEST_F(StartupShutdownTest, TestPlayWritesTheLog) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  EXPECT_EQ(Run("Test_Of_Main"), 0);
  EXPECT_EQ(TestPlayFlag, 1);
  ASSERT_TRUE(Exists("Log.txt"));
  // Main 初期化開始 / フォント読み込み完了 / ゲーム基本情報ファイル読み込み完了 / 第二次初期化　開始 / タイトル処理開始
  const std::string expected =
      "Main \x8F\x89\x8A\xFA\x89\xBB\x8AJ\x8En\n"
      "\x83t\x83H\x83\x93\x83g\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x8A\xAE\x97\xB9\n"
      "\x83Q\x81[\x83\x80\x8A\xEE\x96{\x8F\xEE\x95\xF1\x83t\x83@\x83" "C\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x8A\xAE\x97\xB9\n"
      "\x91\xE6\x93\xF1\x8E\x9F\x8F\x89\x8A\xFA\x89\xBB\x81@\x8AJ\x8En\n"
      "\x83^\x83" "C\x83g\x83\x8B\x8F\x88\x97\x9D\x8AJ\x8En\n";
  EXPECT_EQ(File("Log.txt"), expected);
}

TEST_F(StartupShutdownTest, NotATestPlay) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  for (const char* line : {"Test_Of_Main ", "test_of_main", "Test_Of_Main x"}) {
    ResetProcess();
    waits = 0;
    EXPECT_EQ(Run(line), 0) << line;
    EXPECT_EQ(TestPlayFlag, 0) << line;
    EXPECT_FALSE(Exists("Log.txt")) << line;
  }
}

TEST_F(StartupShutdownTest, TileSizeAndFrameRate) {
  struct Case {
    int tile, rate;
    int tileSize, drawScale, ticks;
  };
  const Case cases[] = {
      {32, 60, 32, 1, 1}, {16, 60, 16, 2, 1}, {16, 30, 16, 2, 2},
      {24, 30, 32, 1, 2},  // neither 16 nor 32: no change
      {32, 45, 32, 1, 1}, {32, 0, 32, 1, 1}, {32, 120, 32, 1, 1},  // rates that do not divide 60
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tile << " " << c.rate);
    ResetProcess();
    waits = 0;
    game.Write("Game.dat", GameDat(c.tile, c.rate, "Test"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(TileSize, c.tileSize);
    EXPECT_EQ(DrawScale, c.drawScale);
    EXPECT_EQ(TicksPerFrame, c.ticks);
    EXPECT_EQ(MainInterpreter.messageFontSize, c.tileSize == 32 ? 22 : 12);
  }
}

TEST_F(StartupShutdownTest, ClosingTheWindowShutsDown) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  onEnd = [] {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(waits, 3);  // the wait that saw the window close was the last
  EXPECT_EQ(File("Game.ini"), IniBytes(0, 0, 0));
}

// A Game.ini that cannot be rewritten (a full disk) keeps what it held; the failure is said on standard
// error and in a test play's log, once however many rewrites fail, and never in a dialog or on screen.
TEST_F(StartupShutdownTest, AGameIniThatCannotBeWrittenIsSaidOnceAndKeptAsItWas) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  const std::string said = "tarv-player: error: " + SjisToUtf8(kGameIniNotWritten) + "\n";
  const std::string logged = std::string(kGameIniNotWritten) + "\n";
  const std::string held = "Start=0\r\nFrameSkip=2";
  struct Case {
    const char* what;
    const char* commandLine;
    bool onlyAtQuit;
    std::string after;  // Game.ini after the run
  };
  const Case cases[] = {
      {"every rewrite fails, in a test play", "Test_Of_Main", false, held},
      {"every rewrite fails", "", false, held},
      // The rewrites at start went through; the one at quit would have kept the frame-skip level 2.
      {"the rewrite at quit fails, in a test play", "Test_Of_Main", true, IniBytes(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProcess();
    waits = 0;
    std::filesystem::remove(game.path() / "Log.txt");
    game.Write("Game.ini", held);
    error_report_testing::SetRecording(true);
    error_report_testing::TakeReports();
    if (c.onlyAtQuit) {
      onEnd = [] {
        GameState.RunState = -1;
        platform_testing::InjectFileFault(platform_testing::FileFault::Write, 1);
      };
    } else {
      platform_testing::InjectFileFault(platform_testing::FileFault::Write, 3);
    }
    testsupport::StderrCapture errors;
    EXPECT_EQ(Run(c.commandLine), 0);
    const std::string printed = errors.Take();
    platform_testing::InjectFileFault(platform_testing::FileFault::None);
    onEnd = [] { GameState.RunState = -1; };
    EXPECT_EQ(File("Game.ini"), c.after);
    const size_t at = printed.find(said);
    EXPECT_NE(at, std::string::npos) << printed;
    EXPECT_TRUE(at == std::string::npos || printed.find(said, at + 1) == std::string::npos) << printed;
    EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
    EXPECT_TRUE(error_report_testing::TakeReports().empty());
    error_report_testing::SetRecording(false);
    if (c.commandLine[0] == '\0') {
      EXPECT_FALSE(Exists("Log.txt"));
      continue;
    }
    // In the log where it happened: at the first rewrite, after the second start-up step, or at quit.
    const std::string startUp = std::string(kLogStartInit) + kLogFontsLoaded + kLogGameDatLoaded + kLogSecondInit;
    EXPECT_EQ(File("Log.txt"), c.onlyAtQuit ? startUp + kLogTitleStart + logged : startUp + logged + kLogTitleStart);
  }
}

// Where no window can open, start-up ends at once: one line on standard error and in a test play's log says
// why, and the instance lock goes with the failed start, so a second start says the same rather than
// "already running". Only a run that asks for SDL's dummy or offscreen driver runs without a display. Each
// case starts the player twice in a child process of its own, since SDL's video side is the process's.
TEST_F(StartupShutdownTest, WithoutADisplayTheStartSaysWhyAndEnds) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  testsupport::TempDir runtime;  // no Wayland display can be found there
  const std::string x11 = UnservedXDisplay();
  struct Case {
    const char* what;
    const char* driver;   // SDL_VIDEODRIVER; nullptr: unset
    const char* x11;      // DISPLAY, the same
    const char* wayland;  // WAYLAND_DISPLAY, the same
    std::string reason;   // empty: the game runs headless
  };
  const Case cases[] = {
      {"no display named", nullptr, nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY names a display"},
      {"an empty display name", nullptr, "", nullptr, "neither DISPLAY nor WAYLAND_DISPLAY names a display"},
      {"an X display nothing serves", nullptr, x11.c_str(), nullptr,
       "the X display \"" + x11 + "\" could not be reached"},
      {"a Wayland display nothing serves", nullptr, nullptr, "tarv-nothing",
       "the Wayland display \"tarv-nothing\" could not be reached"},
      {"both", nullptr, x11.c_str(), "tarv-nothing",
       "neither the X display \"" + x11 + "\" nor the Wayland display \"tarv-nothing\" could be reached"},
      {"the X driver asked for", "x11", x11.c_str(), nullptr, "the X display \"" + x11 + "\" could not be reached"},
      {"the dummy driver asked for", "dummy", x11.c_str(), nullptr, ""},
      {"the offscreen driver asked for", "offscreen", nullptr, nullptr, ""},
  };
  const std::string startUp = std::string(kLogStartInit) + kLogFontsLoaded + kLogGameDatLoaded + kLogSecondInit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.Write("Game.ini", IniBytes(0, 0, 0));
    std::filesystem::remove(game.path() / "Log.txt");
    const bool fails = !c.reason.empty();
    const std::filesystem::path results = game.path() / "results.txt";
    testsupport::ChildProcess child([&](testsupport::ChildProcess&) -> int {
      const std::pair<const char*, const char*> environment[] = {
          {"SDL_VIDEODRIVER", c.driver}, {"DISPLAY", c.x11}, {"WAYLAND_DISPLAY", c.wayland}};
      for (const auto& [name, value] : environment) {
        if (value) setenv(name, value, 1); else unsetenv(name);
      }
      setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::ofstream out(results, std::ios::binary);
      testsupport::StderrCapture errors;
      for (int start = 0; start < (fails ? 2 : 1); ++start) out << StartAndSay();
      out << errors.Take();
      return 0;
    });
    ASSERT_EQ(child.AwaitExit(std::chrono::seconds(120)), 0);
    std::ifstream in(results, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!fails) {
      // The frame loop ran until the game ended it, and nothing was said.
      EXPECT_EQ(got, "start 0 after 3 waits\n");
      EXPECT_EQ(File("Log.txt"), startUp + kLogTitleStart);
      continue;
    }
    // A display that is named is tried again for about a second; none named fails at once.
    const bool named = (c.x11 && *c.x11) || c.wayland;
    const std::string said = kKitFailedLine + " (could not open the window: " + c.reason + ")";
    const std::string start = named ? "start -1 within a second\n" : "start -1 at once\n";
    EXPECT_EQ(got, start + start + ("tarv-player: message: " + SjisToUtf8(said) + "\n") +
                       ("tarv-player: message: " + SjisToUtf8(said) + "\n"));
    EXPECT_EQ(File("Log.txt"), startUp + said + "\n" + startUp + said + "\n");
  }
}

// A display that is busy for a moment may refuse a connection: a start whose video start fails once goes on
// and runs the game; one whose video start never succeeds says so in one line within about a second and
// ends with status 255. The display named is one that nothing serves, and the run asks for the X driver and
// then the offscreen one, so that the start that succeeds runs headless.
TEST_F(StartupShutdownTest, ADisplayThatRefusesAConnectionIsTriedAgain) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  testsupport::TempDir runtime;
  const std::string x11 = UnservedXDisplay();
  struct Case {
    const char* what;
    int failures;  // of the video start before it works as SDL's does
    int status;
    std::string results;
  };
  const std::string said = kKitFailedLine + " (could not open the window: the X display \"" + x11 +
                           "\" could not be reached)";
  const Case cases[] = {
      {"refused once", 1, 0, "start 0 after 3 waits\n"},
      {"never answers", 1000, 255, "start -1 within a second\ntarv-player: message: " + SjisToUtf8(said) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.Write("Game.ini", IniBytes(0, 0, 0));
    const std::filesystem::path results = game.path() / "results.txt";
    testsupport::ChildProcess child([&](testsupport::ChildProcess&) -> int {
      setenv("SDL_VIDEODRIVER", "x11,offscreen", 1);
      setenv("DISPLAY", x11.c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      int tries = 0;
      platform_testing::SetVideoStart([&] {
        if (++tries <= c.failures) return SDL_SetError("the display refused the connection");
        return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      });
      std::ofstream out(results, std::ios::binary);
      testsupport::StderrCapture errors;
      int status = 0;
      out << StartAndSay(&status) << errors.Take();
      if (tries < 2) out << "tried once\n";
      return status;
    });
    EXPECT_EQ(child.AwaitExit(std::chrono::seconds(120)), c.status);
    std::ifstream in(results, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, c.results);
  }
}

TEST_F(StartupShutdownTest, SecondPlayerOfTheSameGameIsRefusedBeforeGameIni) {
  game.Write("Game.dat", GameDat(32, 60, "Test"));
  InstanceLock running;
  ASSERT_TRUE(running.Acquire(game.path().string()));
  EXPECT_EQ(Run(), -1);
  EXPECT_FALSE(Exists("Game.ini"));
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  running.Release();
  ResetProcess();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Exists("Game.ini"));
}

}  // namespace

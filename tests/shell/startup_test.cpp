// Pieces of start-up: the frame rate, the command line and the one-player-per-game lock.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/globals.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "shell/instance_lock.h"
#include "shell/startup.h"
#include "support/box_font.h"
#include "support/test_data.h"

namespace {

// Each case pairs a frame rate with the ticks one frame lasts: a rate that divides 60 gives 60 /
// rate, so 20 frames per second gives 3 ticks and 1 gives 60.
TEST(TicksPerFrame, FromTheFrameRate) {
  struct Case {
    int rate, ticks;
  };
  const Case cases[] = {{60, 1}, {30, 2}, {20, 3}, {15, 4}, {1, 60},
                        // Rates that do not divide 60 count as 60 frames per second.
                        {0, 1}, {45, 1}, {120, 1}, {61, 1}, {-30, 1}, {-128, 1}, {127, 1}, {7, 1}};
  // Streaming the rate names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(TicksPerFrameForRate(c.rate), c.ticks) << c.rate;
}

// The arguments after the program name are joined with one space, so an empty third argument still
// leaves a trailing space, and a space inside an argument is kept as it is.
TEST(CommandLine, TextAfterTheProgramName) {
  const char* none[] = {"tarv-player"};
  const char* test[] = {"tarv-player", "Test_Of_Main"};
  const char* two[] = {"tarv-player", "Test_Of_Main", ""};
  const char* spaced[] = {"tarv-player", "Test_Of_Main "};
  EXPECT_EQ(CommandLineText(1, none), "");
  EXPECT_EQ(CommandLineText(2, test), "Test_Of_Main");
  EXPECT_EQ(CommandLineText(3, two), "Test_Of_Main ");
  EXPECT_EQ(CommandLineText(2, spaced), "Test_Of_Main ");
}

// Fonts are picked up from the game root first and then from the data folder. Within each folder
// the .ttf files come before the .ttc files, as the expected order shows.
TEST(GameFonts, BothFoldersInOrderAndRemovedAgain) {
  testsupport::TempDir game;
  for (const char* name : {"b.ttf", "A.TTF", "c.ttc", "notes.txt", "Data/d.ttc", "Data/e.ttf"}) {
    game.Write(name, text_testing::BuildBoxFont(std::string("Tarv Startup ") + name));
  }
  // A folder whose name ends in .ttf has to be skipped rather than opened as a font.
  game.Write("Data/sub.ttf/x", "a folder named like a font");
  game.Write("Data/f.ttf", "not really a font");
  SetGameRoot(game.path().string());
  // DataFolder is a global with a backslash separator; it is cleared at the end so other tests do
  // not inherit it.
  DataFolder = "Data\\";
  GameFonts fonts;
  fonts.AddAll();
  // Each font is registered through the descriptor it was opened with; a file that is no font is left out.
  const auto& p = game.path();
  const std::vector<std::string> expected = {(p / "A.TTF").string(), (p / "b.ttf").string(), (p / "c.ttc").string(),
                                             (p / "Data" / "e.ttf").string(), (p / "Data" / "d.ttc").string()};
  std::vector<std::string> opened;
  // Each name Added() returns is a link, and read_symlink gives back the file that was opened.
  for (const std::string& name : fonts.Added()) opened.push_back(std::filesystem::read_symlink(name).string());
  EXPECT_EQ(opened, expected);
  fonts.RemoveAll();
  EXPECT_TRUE(fonts.Added().empty());
  DataFolder.clear();
}

// The first TakeMessageBoxes empties any boxes left by earlier tests, so the later counts only see
// this test's boxes.
TEST(DesktopDepth, TwentyFourBitsForceFullScreen) {
  platform_testing::TakeMessageBoxes();
  WindowModeSetting = 1;
  AdjustWindowModeForDesktop(32);
  EXPECT_EQ(WindowModeSetting, 1);
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  AdjustWindowModeForDesktop(24);
  EXPECT_EQ(WindowModeSetting, 0);
  auto boxes = platform_testing::TakeMessageBoxes();
  // A box appears as its title, a tab, then its text; only the part before the first CRLF is
  // compared.
  ASSERT_EQ(boxes.size(), 1u);
  // "画面モード調整" and the text's first line "24ビットカラーの画面モードでは、".
  EXPECT_EQ(boxes[0].substr(0, boxes[0].find("\r\n")),
            "\x89\xE6\x96\xCA\x83\x82\x81[\x83h\x92\xB2\x90\xAE\t24\x83r\x83" "b\x83g\x83J\x83\x89\x81[\x82\xCC"
            "\x89\xE6\x96\xCA\x83\x82\x81[\x83h\x82\xC5\x82\xCD\x81" "A");
  // Full screen already: nothing to say.
  AdjustWindowModeForDesktop(24);
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  // WindowModeSetting is a global and is restored for later tests.
  WindowModeSetting = 1;
}

// Two InstanceLock objects in one process still exclude each other, so the lock is not per
// process.
TEST(InstanceLock, OneHolderPerGameFolder) {
  testsupport::TempDir game, other;
  InstanceLock first;
  ASSERT_TRUE(first.Acquire(game.path().string()));
  EXPECT_TRUE(first.Held());
  InstanceLock second;
  EXPECT_FALSE(second.Acquire(game.path().string()));
  // The same folder named another way is the same game.
  EXPECT_FALSE(second.Acquire((game.path() / "." ).string()));
  InstanceLock elsewhere;
  EXPECT_TRUE(elsewhere.Acquire(other.path().string()));
  // Releasing the first lock is what lets the second Acquire succeed.
  first.Release();
  EXPECT_TRUE(second.Acquire(game.path().string()));
}

// toParent carries the child's result; toChild is only ever closed by the parent, which the child
// sees as end of file.
TEST(InstanceLock, ReleasedWhenTheHolderDies) {
  testsupport::TempDir game;
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The unused ends are closed, so the child's read returns once the parent closes toChild[1].
    close(toChild[1]);
    close(toParent[0]);
    InstanceLock lock;
    char held = lock.Acquire(game.path().string()) ? 'y' : 'n';
    (void)!write(toParent[1], &held, 1);
    char go;
    (void)!read(toChild[0], &go, 1);  // until the parent has looked
    _exit(0);                          // no release: the process just ends
  }
  close(toChild[0]);
  close(toParent[1]);
  char held = 0;
  ASSERT_EQ(read(toParent[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  InstanceLock mine;
  // While the child is alive its lock still holds, even against a new lock in the parent.
  EXPECT_FALSE(mine.Acquire(game.path().string()));
  // Closing the write end ends the child's blocking read, and the child then exits.
  close(toChild[1]);
  int status = 0;
  // Waiting for the child means the second Acquire runs only after the process holding the lock is
  // gone.
  waitpid(child, &status, 0);
  EXPECT_TRUE(mine.Acquire(game.path().string()));
  close(toParent[0]);
}

}  // namespace

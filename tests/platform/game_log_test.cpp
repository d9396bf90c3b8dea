// "Log.txt" in the game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/test_data.h"

namespace {

class GameLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own temporary folder as the game root, so Log.txt lands in dir_; the old
    // root is kept for TearDown.
    savedRoot_ = GetGameRoot();
    SetGameRoot(dir_.path().string());
  }
  void TearDown() override {
    // The log is switched off before the old root comes back, so a test that leaves it on does not
    // carry that into the next test.
    EnableLog(false);
    SetGameRoot(savedRoot_);
  }
  std::filesystem::path LogFile() const { return dir_.path() / "Log.txt"; }
  std::string LogText() const {
    // Read as raw bytes so that the Shift-JIS line compares byte for byte, with no text
    // conversion.
    auto bytes = testsupport::ReadFileBytes(LogFile());
    return std::string(bytes.begin(), bytes.end());
  }

  testsupport::TempDir dir_;
  std::string savedRoot_;
};

TEST_F(GameLog, WrittenOnlyWhileTheLogIsOn) {
  WriteLog("before\n");
  // While the log is off, the file is not even created.
  EXPECT_FALSE(std::filesystem::exists(LogFile()));

  EnableLog(true);
  WriteLog("Main \x83\x8D\x83\x4F\x8A\x4A\x8E\x6E\n");  // Shift-JIS bytes go out as they are
  WriteLog("second line\n");
  EnableLog(false);
  WriteLog("after\n");

  EXPECT_EQ(LogText(), "Main \x83\x8D\x83\x4F\x8A\x4A\x8E\x6E\nsecond line\n");
}

TEST_F(GameLog, AppendsToALogLeftByAnEarlierRun) {
  dir_.Write("Log.txt", std::string("old\n"));
  EnableLog(true);
  WriteLog("new\n");
  EXPECT_EQ(LogText(), "old\nnew\n");
}

TEST_F(GameLog, FollowsTheGameFolderWithoutChangingDirectory) {
  auto cwd = std::filesystem::current_path();
  EnableLog(true);
  WriteLog("x");
  // The log follows the game root by path; the working directory stays where it was.
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  EXPECT_EQ(LogText(), "x");
}

}  // namespace

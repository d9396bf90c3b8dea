// Saves cut short: a process killed in the middle of repeated saves never leaves the slot unreadable.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "save/save_test_support.h"

namespace {

class SaveInterruptTest : public savetest::TinyGameTest {};

TEST_F(SaveInterruptTest, AKilledSaverNeverLeavesTheSlotUnreadable) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(1, true, kDefaultSaveBaseName));
  for (int round = 0; round < 8; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The saver: saves slot 1 again and again, each time with another value, until it is killed.
      for (int32_t value = 1;; ++value) {
        Variables.SetInt(2000000, value);
        CurrentReplay.codes.resize(1);
        CurrentReplay.values.resize(1);
        if (!SaveSlots.Save(1, true, kDefaultSaveBaseName)) _exit(3);
      }
    }
    usleep(static_cast<useconds_t>(3000 + round * 7000));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << status;

    SaveSlotManager reader;
    ASSERT_TRUE(reader.Load(1, false, false, kDefaultSaveBaseName)) << "round " << round;
    EXPECT_GE(reader.ReadSlotVariable(1, 2000000, ""), 1) << "round " << round;
    EXPECT_TRUE(error_report_testing::TakeReports().empty()) << "round " << round;
  }
}

}  // namespace

// The replay log: run-length recording with seed entries, and playing the runs back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "interpreter/variable_store.h"
#include "save/replay_log.h"

namespace {

struct Entry {
  int code;
  int32_t value;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> Entries(const ReplayLog& log) {
  std::vector<Entry> out;
  for (size_t i = 0; i < log.codes.size(); ++i) out.push_back({log.codes[i], log.values[i]});
  return out;
}

void Record(ReplayLog& log, int state, int frames) {
  for (int i = 0; i < frames; ++i) {
    log.RecordFrame(state & 1, (state >> 1) & 1, (state >> 2) & 1, (state >> 3) & 1, (state >> 4) & 1,
                    (state >> 5) & 1, (state >> 6) & 1, (state >> 7) & 1);
  }
}

int Play(ReplayLog& log) {
  uint8_t k[8];
  log.PlayFrame(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]);
  int state = 0;
  for (int i = 0; i < 8; ++i) state |= (k[i] ? 1 : 0) << i;
  return state;
}

class ReplayLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    error_report_testing::SetRecording(true);
    error_report_testing::TakeReports();
    ReplayEndRequest = 0;
    NextRandom(2, 12345);
  }
  void TearDown() override {
    error_report_testing::TakeReports();
    error_report_testing::SetRecording(false);
    ReplayEndRequest = 0;
  }
};

TEST_F(ReplayLogTest, ANewLogStartsWithTheInitialSeed) {
  ReplayLog log;
  EXPECT_EQ(Entries(log), (std::vector<Entry>{{250, 12345}}));
  EXPECT_EQ(log.lastState, 0);
  EXPECT_EQ(log.runCount, 0);
  EXPECT_EQ(log.readPosition, 0u);
  EXPECT_EQ(log.frameCounter, 0);
  ReplayLog early{ReplayLog::BeforeKitStart{}};
  EXPECT_TRUE(early.codes.empty());
}

TEST_F(ReplayLogTest, SixHundredIdleFramesThenASave) {
  ReplayLog log;
  Record(log, 0, 600);
  NextRandom(2, 777);
  log.PushComparisonSeed(NextRandom(1));
  EXPECT_EQ(Entries(log), (std::vector<Entry>{{250, 12345}, {240, 0}, {240, 0}, {120, 0}, {251, 777}}));
  EXPECT_EQ(log.runCount, 0);
}

TEST_F(ReplayLogTest, RunsChangeWithTheKeyState) {
  ReplayLog log;
  Record(log, 0, 3);
  Record(log, 16 | 1, 2);  // confirm and up
  Record(log, 255, 240);
  Record(log, 255, 1);
  Record(log, 0x80, 1);
  log.FlushRun();
  EXPECT_EQ(Entries(log),
            (std::vector<Entry>{{250, 12345}, {3, 0}, {2, 17}, {240, 255}, {1, 255}, {1, 128}}));
  // Flushing twice appends nothing more.
  log.FlushRun();
  EXPECT_EQ(log.codes.size(), 6u);
  // A seed entry ends the pending run first.
  Record(log, 2, 4);
  log.PushInitialSeed(9);
  EXPECT_EQ(Entries(log).back(), (Entry{250, 9}));
  EXPECT_EQ(Entries(log)[6], (Entry{4, 2}));
}

TEST_F(ReplayLogTest, PlaysRunsAndReportsTheEnd) {
  ReplayLog log;
  log.codes = {250, 2, 3};
  log.values = {1, 16, 1 | 8};
  EXPECT_EQ(Play(log), 16);
  EXPECT_EQ(Play(log), 16);
  EXPECT_EQ(Play(log), 9);
  EXPECT_EQ(Play(log), 9);
  EXPECT_EQ(Play(log), 9);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
  EXPECT_EQ(ReplayEndRequest, 0);
  // The fourth call after the last run of 3 finds the end.
  EXPECT_EQ(Play(log), 0);
  EXPECT_EQ(ReplayEndRequest, 1);
  const auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  // リプレイデータが終了しました
  EXPECT_EQ(reports[0][0], "\x83\x8A\x83v\x83\x8C\x83" "C\x83" "f\x81[\x83^\x82\xAA\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
  EXPECT_EQ(reports[0][1], "");
  EXPECT_EQ(reports[0][2], "");
  EXPECT_EQ(log.frameCounter, 6);
  // Every run the player passed holds code 0.
  EXPECT_EQ(log.codes, (std::vector<uint8_t>{250, 0, 0}));
  EXPECT_EQ(log.readPosition, 3u);
}

// Keys held since the frame before: the pending run is closed before them, and the player hands them back
// with the frame after them; without a held key nothing is written, so such logs stay as they were.
TEST_F(ReplayLogTest, KeysHeldBeforeAFrameGoBetweenItsRuns) {
  ReplayLog log;
  Record(log, 0, 2);
  log.RecordHeldKeys(0);
  Record(log, 0, 1);
  log.RecordHeldKeys(16 | 1);
  Record(log, 16 | 1, 2);
  log.FlushRun();
  EXPECT_EQ(Entries(log), (std::vector<Entry>{{250, 12345}, {3, 0}, {252, 17}, {2, 17}}));
  std::vector<int> held;
  for (int i = 0; i < 5; ++i) {
    uint8_t k[8];
    uint8_t heldBefore = 99;
    log.PlayFrame(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], &heldBefore);
    held.push_back(heldBefore);
  }
  EXPECT_EQ(held, (std::vector<int>{0, 0, 0, 17, 0}));
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
}

TEST_F(ReplayLogTest, ComparisonSeedsFromEntryTen) {
  // Seeds at entries 9 and 10, both different from the current state: only the one at 10 is compared.
  ReplayLog log;
  log.codes = {250, 1, 1, 1, 1, 1, 1, 1, 1, 251, 251, 1};
  log.values = {0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 4};
  NextRandom(2, 7);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Play(log), 0);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
  EXPECT_EQ(Play(log), 4);  // passes both seeds, then plays the run
  const auto reports = error_report_testing::TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  // 乱数シードが違います 保存=6 現在=7
  EXPECT_EQ(reports[0][0], "\x97\x90\x90\x94\x83V\x81[\x83h\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7 \x95\xDB\x91\xB6=6 \x8C\xBB\x8D\xDD=7");
  EXPECT_EQ(ReplayEndRequest, 0);
  // A matching seed is passed over silently.
  ReplayLog same;
  same.codes = {250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 251, 1};
  same.values = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 2};
  EXPECT_EQ(Play(same), 2);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
}

}  // namespace

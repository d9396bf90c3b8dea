// The whole player, headless, on a generated game that plays a scenario set: the common events that show
// speaker lines and choices log what they are given, in order, and the free events are published in the
// variable database.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/error_report.h"
#include "common/sjis.h"
#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/testing.h"
#include "scenario/scenario_module.h"
#include "shell/startup.h"
#include "support/test_data.h"
#include "writers/scenario_game.h"

namespace {

std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8); }

TEST(ScenarioGameTest, ThePlayerRunsTheSet) {
  testsupport::TempDir game;
  ASSERT_TRUE(WriteScenarioGame(game.path()));
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  platform_testing::TakeMessageBoxes();
  Scenario = ScenarioModule();
  // The frame loop's clock moves only by its waits; the run ends once the driver is done (normal variable
  // 0 set), or after 600 frames.
  int64_t now = 5000;
  int waits = 0;
  platform_testing::SetClock([&] { return now; }, [&](int ms) {
    now += ms;
    if (++waits >= 600 || Variables.GetInt(2000000) == 1) GameState.RunState = -1;
  });
  const int code = WinMain("", game.path().string());
  platform_testing::SetClock({}, {});
  const auto reports = error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
  EXPECT_EQ(code, 0);
  EXPECT_LT(waits, 600);
  EXPECT_TRUE(reports.empty()) << SjisToUtf8(reports.front()[0]) << " / " << SjisToUtf8(reports.front()[1]);

  // One message box per data file, in kind order.
  const std::vector<std::string> boxes = {
      "CharaName\t" + Sjis("太郎"), "CharaName\t" + Sjis("学園"), "CharaName\t" + Sjis("部活"),
      "CharaName\t" + Sjis("自宅"), "EvPosition\t" + Sjis("校庭"), "Training\t" + Sjis("走り込み")};
  EXPECT_EQ(platform_testing::TakeMessageBoxes(), boxes);

  // Speaker lines (character, face, text) and choices, in order: the first automatic event takes the
  // second choice and the true branch; the second runs; the third's period never holds; then the free
  // event.
  const std::string expected = Sjis(
      "45:1:0:おはよう\r\n"
      "45:2:1:遅刻よ\r\nまったく\r\n"
      "46:clear\r\n"
      "46:add:0:走る:\r\n"
      "46:add:1:歩く:\r\n"
      "46:show\r\n"
      "45:1:0:歩いた\r\n"
      "45:1:0:強い\r\n"
      "45:0:0:二番目\r\n"
      "45:1:0:散歩中\r\n");
  const auto bytes = testsupport::ReadFileBytes(game.path() / kScenarioLogFile);
  EXPECT_EQ(SjisToUtf8(std::string(bytes.begin(), bytes.end())), SjisToUtf8(expected));

  // Published free events: type 20, data = the place's number; the count, the name list, then name and
  // path of each.
  EXPECT_EQ(VariableDb.GetInt(20, 0, 0), 1);
  EXPECT_EQ(VariableDb.GetString(20, 0, 1), "\n" + Sjis("散歩"));
  EXPECT_EQ(VariableDb.GetString(20, 0, 2), Sjis("散歩"));
  EXPECT_EQ(VariableDb.GetString(20, 0, 3), "DataOfficial\\Event_Free\\f1.txt");
  EXPECT_EQ(VariableDb.GetInt(20, 1, 0), 1);
  EXPECT_EQ(VariableDb.GetString(20, 1, 2), Sjis("昼寝"));
  EXPECT_EQ(VariableDb.GetString(20, 1, 3), "DataOfficial\\Event_Free\\f2.txt");
  // Every event that ran has its occurrence record.
  EXPECT_EQ(VariableDb.GetString(17, 0, 0), Sjis("始まり"));
  EXPECT_EQ(VariableDb.GetString(17, 1, 0), Sjis("二番"));
  EXPECT_EQ(VariableDb.GetString(17, 2, 0), "DataOfficial\\Event_Free\\f1.txt");
  EXPECT_EQ(VariableDb.GetDataCount(17), 3);
  Scenario = ScenarioModule();
}

}  // namespace

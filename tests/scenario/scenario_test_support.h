#pragma once
// The scenario tests' fixture: fresh global records, a variable database with the types the scenario
// scripts read and write, the name tables built from it, and the common events 45 and 46 present.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "scenario/scenario_module.h"
#include "support/fresh_game_state.h"

namespace scenario_test {

// Shift-JIS bytes of a UTF-8 literal (fixtures are written readable; expectations of the system's own
// texts are written in hex).
inline std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

// Lines joined with "\r\n", as the files are written.
std::string Lines(const std::vector<std::string>& lines);

// One call of common event 45 or 46 made by a scenario step.
struct Call {
  int32_t commonEvent;
  std::vector<int32_t> ints;
  std::vector<std::string> texts;
  bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Call& call);

using Report = std::array<std::string, 3>;

// Variable database (by type):
//   0  characters: "first record" (found as 主人公), 太郎, 花子, なし
//   2  parameters: contents 0-5 integers, four records
//   11, 12, 13, 18: one named record each
//   17 event records: name, count, last day; no records
//   19 places: 校庭, 教室, 校庭
//   20 published events: content 0 integer, 1-99 texts; three records
class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::vector<Report> TakeReports();
  // The calls made by one step of the module.
  std::vector<Call> Step();
  // Steps until the queue is empty (at most `limit` steps); every call in order.
  std::vector<Call> RunAll(int limit = 1000);
  // An event compiled from lines.
  ScenarioEvent Compile(const std::vector<std::string>& lines, const std::string& path = "Set\\Event_Auto\\a.txt");
  int32_t CellId(int32_t type, int32_t data, int32_t content) const {
    return 1100000000 + type * 1000000 + data * 100 + content;
  }

  std::optional<testsupport::FreshGameState> game;
};

}  // namespace scenario_test

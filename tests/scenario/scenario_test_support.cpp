/*
 * Sets up a fixture for the scenario tests in which the scenario module runs against a small
 * variable database and reports its calls to common events 45 and 46. SetUp turns on error
 * recording, clears the recorded reports and message boxes, and resets the map link and common
 * events. It then installs the database and a fresh game state, rebuilds the name tables from that
 * database, and finally installs the scenario command. TearDown undoes the same state in reverse.
 * Step runs one module step and reads the arguments each callee keeps in its self variables.
 * RunAll repeats Step and collects the calls.
 */
#include "scenario_test_support.h"

#include <ostream>

#include "common/error_report.h"
#include "core/globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "interpreter/map_queries.h"
#include "interpreter/module_links.h"
#include "interpreter/map_queries.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "platform/testing.h"

namespace scenario_test {

namespace {

// Each content gets an empty name and a default of 0, sized to the code list, before the record
// count is set.
void AddType(Database& db, int32_t type, std::vector<int32_t> codes, int32_t records) {
  db.types[static_cast<size_t>(type)].contentCodes = codes;
  DbTypeDefinition& definition = db.definitions[static_cast<size_t>(type)];
  definition.contentNames.assign(codes.size(), std::string());
  definition.defaultValues.assign(codes.size(), 0);
  db.SetDataCount(type, records);
}

// The record count follows the name list, and each name goes into content 0 as Shift-JIS.
void Name(Database& db, int32_t type, const std::vector<const char*>& names) {
  db.SetDataCount(type, static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) db.SetString(type, static_cast<int32_t>(i), 0, S(names[i]));
}

Database ScenarioDatabase() {
  Database db;
  // There are 21 slots, so type 20 is the highest index this database can hold.
  db.types.resize(21);
  db.definitions.resize(21);
  // These types start with one text content and no records; Name gives them their counts
  // afterwards.
  for (int32_t type : {0, 11, 12, 13, 18, 19}) AddType(db, type, {2000}, 0);
  AddType(db, 2, {1000, 1001, 1002, 1003, 1004, 1005}, 4);
  AddType(db, 17, {2000, 1000, 1001}, 0);
  std::vector<int32_t> published = {1000};
  // The list becomes 1000 followed by 2000 through 2098, which is 100 contents: one integer and
  // then 99 texts.
  for (int32_t i = 0; i < 99; ++i) published.push_back(2000 + i);
  AddType(db, 20, published, 3);
  Name(db, 0, {"最初", "太郎", "花子", "なし"});
  Name(db, 11, {"学園"});
  Name(db, 12, {"部活"});
  Name(db, 13, {"自宅"});
  Name(db, 18, {"旗"});
  Name(db, 19, {"校庭", "教室", "校庭"});
  return db;
}

}  // namespace

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  // Every line, including the last, ends in "\r\n", so {"a","b"} gives "a\r\nb\r\n".
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << "CE" << call.commonEvent << " [";
  for (int32_t v : call.ints) out << v << ' ';
  out << "] [";
  // Texts are stored as Shift-JIS and converted here so that a failed comparison prints readable
  // text.
  for (const std::string& t : call.texts) out << SjisToUtf8(t) << '|';
  return out << ']';
}

void ScenarioTest::SetUp() {
  error_report_testing::SetRecording(true);
  error_report_testing::TakeReports();
  platform_testing::TakeMessageBoxes();
  MapLink = NoMapQueries();
  CommonEvents = CommonEventList();
  CommonEvents.Resize(50);
  VariableDb = ScenarioDatabase();
  TestPlayFlag = 0;
  game.emplace();
  Scenario = ScenarioModule();
  // This runs after VariableDb is replaced, because the tables are built from that database.
  ScenarioModule::RebuildNameTables();
  InstallModuleCommand(CommandCode::ScenarioScript, ScenarioCommand);
}

void ScenarioTest::TearDown() {
  InstallModuleCommand(CommandCode::ScenarioScript, nullptr);
  MapLink = MapQueries();
  Scenario = ScenarioModule();
  game.reset();
  platform_testing::TakeMessageBoxes();
  error_report_testing::TakeReports();
  error_report_testing::SetRecording(false);
}

std::vector<Report> ScenarioTest::TakeReports() { return error_report_testing::TakeReports(); }

std::vector<Call> ScenarioTest::Step() {
  // The arguments a call leaves in the callee's self variables show which call was made; the child the
  // call started is dropped so that every step calls below the main interpreter itself.
  Variables.commonSelfInts.clear();
  Variables.commonSelfStrings.clear();
  MainInterpreter = SystemState();
  Scenario.RunStep();
  std::vector<Call> calls;
  // If no child was started, no call was made this step, so whatever remains in the self variables
  // is ignored.
  if (!MainInterpreter.interpreter.Child()) return calls;
  for (int32_t ce : {45, 46}) {
    const size_t index = static_cast<size_t>(ce);
    // A common event whose self integers are absent or empty was not called this step.
    if (index >= Variables.commonSelfInts.size() || Variables.commonSelfInts[index].empty()) continue;
    Call call{ce, Variables.commonSelfInts[index], {}};
    if (index < Variables.commonSelfStrings.size()) call.texts = Variables.commonSelfStrings[index];
    calls.push_back(call);
  }
  return calls;
}

std::vector<Call> ScenarioTest::RunAll(int limit) {
  std::vector<Call> all;
  // The loop stops after `limit` steps even if the queue still holds events.
  for (int i = 0; i < limit && !Scenario.runQueue.empty(); ++i) {
    auto calls = Step();
    all.insert(all.end(), calls.begin(), calls.end());
  }
  return all;
}

ScenarioEvent ScenarioTest::Compile(const std::vector<std::string>& lines, const std::string& path) {
  ScenarioEvent event(path, 0);
  event.ParseText(Lines(lines));
  return event;
}

}  // namespace scenario_test

// Start conditions, the run queue, published free events and running events a step at a time.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "data/database.h"
#include "interpreter/variable_store.h"
#include "scenario_test_support.h"

namespace scenario_test {
namespace {

// "以下のラベルが存在しません"
const std::string kNoSuchLabel =
    "\x88\xC8\x89\xBA\x82\xCC\x83\x89\x83\x78\x83\x8B\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1";
// "コードリストがありません"
const std::string kNoCodeList = "\x83\x52\x81\x5B\x83\x68\x83\x8A\x83\x58\x83\x67\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "条件分岐：文字列の大小比較をしようとしました"
const std::string kTextOrdering =
    "\x8F\xF0\x8C\x8F\x95\xAA\x8A\xF2\x81\x46\x95\xB6\x8E\x9A\x97\xF1\x82\xCC\x91\xE5\x8F\xAC\x94\xE4\x8A\x72"
    "\x82\xF0\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// "起動条件：期間の比較が不明確です"
const std::string kPeriodForm =
    "\x8B\x4E\x93\xAE\x8F\xF0\x8C\x8F\x81\x46\x8A\xFA\x8A\xD4\x82\xCC\x94\xE4\x8A\x72\x82\xAA\x95\x73\x96\xBE"
    "\x8A\x6D\x82\xC5\x82\xB7";
// "以下の自由行動イベントの箇所が存在しません。"
const std::string kNoSuchPlace =
    "\x88\xC8\x89\xBA\x82\xCC\x8E\xA9\x97\x52\x8D\x73\x93\xAE\x83\x43\x83\x78\x83\x93\x83\x67\x82\xCC\x89\xD3\x8F"
    "\x8A\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81\x42";

// Builds events from body lines and runs them through the queue with the ScenarioTest helpers.
class RunTest : public ScenarioTest {
 protected:
  // Queues one event compiled from body lines.
  void Queue(const std::vector<std::string>& body, const std::string& name = "E") {
    // The body follows a name line and 条件終了. Each queue entry is a vector holding this one
    // compiled event.
    std::vector<std::string> lines = {S("イベント名,") + name, S("条件終了")};
    lines.insert(lines.end(), body.begin(), body.end());
    Scenario.runQueue.push_back({Compile(lines)});
  }
  // The call expected for a speaker line: common event 45, the character and face numbers, and the
  // text.
  Call Speaker(int32_t chara, int32_t face, const char* text) { return Call{45, {chara, face}, {S(text)}}; }
  // Argument order matters: first goes to 2100005, second to 2100002, third to 2100003. The period
  // cases below depend on this order.
  void SetDate(int32_t first, int32_t second, int32_t third) {
    Variables.SetInt(2100005, first);
    Variables.SetInt(2100002, second);
    Variables.SetInt(2100003, third);
  }
};

// One step starts the event, one step runs each command, and one step finishes it. The event stays
// queued until that finishing step, and RunStep returns false once the queue is empty.
TEST_F(RunTest, ThreeCommandsTakeFiveSteps) {
  Queue({S("＠,太郎,一"), S("＠,花子＠あきれ,二"), S("＠,主人公,三")});
  EXPECT_TRUE(Step().empty());  // the start
  EXPECT_EQ(Step(), (std::vector<Call>{Speaker(1, 0, "一")}));
  EXPECT_EQ(Step(), (std::vector<Call>{Speaker(2, 1, "二")}));
  EXPECT_EQ(Step(), (std::vector<Call>{Speaker(0, 0, "三")}));
  EXPECT_EQ(Scenario.runQueue.size(), 1u);
  EXPECT_TRUE(Step().empty());  // the finish
  EXPECT_TRUE(Scenario.runQueue.empty());
  EXPECT_FALSE(Scenario.RunStep());
}

// With no commands there is only a start and a finish. RunStep returns true for both.
TEST_F(RunTest, EventWithoutCommandsFinishesOnItsSecondStep) {
  Queue({});
  EXPECT_TRUE(Scenario.RunStep());
  EXPECT_EQ(Scenario.runQueue.size(), 1u);
  EXPECT_TRUE(Scenario.RunStep());
  EXPECT_TRUE(Scenario.runQueue.empty());
}

TEST_F(RunTest, ChoiceCommandsCallCommonEvent46) {
  Variables.SetInt(2100006, 0);
  Queue({S("選択肢初期化"), S("選択肢追加,行く,A,ロック,別"), S("選択肢実行")});
  const std::vector<Call> calls = RunAll();
  // The add line gives ints {0, 1} and keeps the texts 行く and 別, while the init line and the run
  // line each call 46 with -1 and -2.
  EXPECT_EQ(calls, (std::vector<Call>{{46, {-1}, {}}, {46, {0, 1}, {S("行く"), S("別")}}, {46, {-2}, {}}}));
}

// 太郎's 筋力 is 7 in every case, so 以上 against 5 holds and against 9 fails.
TEST_F(RunTest, BranchesLabelsAndJumps) {
  Variables.SetInt(CellId(2, 1, 0), 7);  // 太郎's 筋力
  struct Case {
    const char* name;
    std::vector<std::string> body;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"true branch skips the else part",
       {"条件分岐,${太郎:筋力},5,以上", "＠,太郎,a", "条件以外", "＠,太郎,b", "条件終了", "＠,太郎,c"},
       {"a", "c"}},
      {"false branch runs the else part",
       {"条件分岐,${太郎:筋力},9,以上", "＠,太郎,a", "条件以外", "＠,太郎,b", "条件終了", "＠,太郎,c"},
       {"b", "c"}},
      {"a false branch goes on at the next branch line",
       {"条件分岐,${太郎:筋力},9,以上", "＠,太郎,a", "条件分岐,${太郎:筋力},7", "＠,太郎,b", "条件以外", "＠,太郎,c",
        "条件終了", "＠,太郎,d"},
       {"b", "d"}},
      {"a false branch without a later branch line ends the event",
       {"条件分岐,${太郎:筋力},9,以上", "＠,太郎,a"},
       {}},
      {"the branch value may name a parameter",
       {"条件分岐,${花子:筋力},${太郎:筋力}", "＠,太郎,a", "条件以外", "＠,太郎,b", "条件終了"},
       {"b"}},
      {"jump continues after the label",
       {"ジャンプ,L", "＠,太郎,skipped", "ラベル,L", "＠,太郎,after"},
       {"after"}},
      {"a jump leaves the branch",
       {"ラベル,top", "＠,太郎,x", "条件分岐,${太郎:筋力},7", "ジャンプ,out", "条件終了", "ラベル,out", "＠,太郎,y"},
       {"x", "y"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> body;
    // Each line goes through S like the rest of the event text.
    for (const std::string& line : c.body) body.push_back(S(line.c_str()));
    // The queue is cleared so each case runs alone.
    Scenario.runQueue.clear();
    Queue(body);
    std::vector<Call> expected;
    for (const std::string& text : c.said) expected.push_back(Speaker(1, 0, text.c_str()));
    EXPECT_EQ(RunAll(), expected) << c.name;
    EXPECT_TRUE(TakeReports().empty()) << c.name;
  }
}

TEST_F(RunTest, LabelAndSkippedElseTakeAStepAndCallNothing) {
  Variables.SetInt(CellId(2, 1, 0), 7);
  Queue({S("ラベル,L"), S("条件分岐,${太郎:筋力},7"), S("条件以外"), S("条件終了")});
  std::vector<size_t> callsPerStep;
  while (!Scenario.runQueue.empty()) callsPerStep.push_back(Step().size());
  // start, label, branch, else (skips to the end), end, finish
  EXPECT_EQ(callsPerStep, (std::vector<size_t>{0, 0, 0, 0, 0, 0}));
}

// The chosen index in 2800003 picks the label of the added choice: 0 goes to LA, 1 goes to LB. The
// values 2 and -1 match no choice, so the event goes on after the run line.
TEST_F(RunTest, ChoiceResultJumpsToTheChoicesLabel) {
  struct Case {
    int32_t chosen;
    std::vector<std::string> said;
  };
  const Case cases[] = {{0, {"A", "B"}}, {1, {"B"}}, {2, {"after", "A", "B"}}, {-1, {"after", "A", "B"}}};
  for (const Case& c : cases) {
    Scenario.runQueue.clear();
    Queue({S("選択肢初期化"), S("選択肢追加,a,LA"), S("選択肢追加,b,LB"), S("選択肢実行"), S("＠,太郎,after"),
           S("ラベル,LA"), S("＠,太郎,A"), S("ラベル,LB"), S("＠,太郎,B")});
    Variables.SetInt(2800003, c.chosen);
    std::vector<Call> expected;
    for (const std::string& text : c.said) expected.push_back(Speaker(1, 0, text.c_str()));
    std::vector<Call> said;
    // Only speaker calls are compared; the choice lines also call 46.
    for (const Call& call : RunAll())
      if (call.commonEvent == 45) said.push_back(call);
    EXPECT_EQ(said, expected) << c.chosen;
  }
}

// The jump ends the event, so b is never said. The one report carries the label name as its second
// text.
TEST_F(RunTest, JumpToAMissingLabelEndsTheEventWithOneReport) {
  Queue({S("＠,太郎,a"), S("ジャンプ,nowhere"), S("＠,太郎,b")});
  EXPECT_EQ(RunAll(), (std::vector<Call>{Speaker(1, 0, "a")}));
  auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], kNoSuchLabel);
  EXPECT_EQ(reports[0][1], "nowhere");
  // A choice whose label was never defined ends the same way.
  Queue({S("選択肢追加,a,gone"), S("選択肢実行"), S("＠,太郎,b")});
  Variables.SetInt(2800003, 0);
  RunAll();
  EXPECT_EQ(TakeReports().size(), 1u);
}

// The background line compiles with no operands. Running it gives one report and the event goes on
// to the next line.
TEST_F(RunTest, CommandWithoutOperandsIsReportedAndSkipped) {
  Queue({S("背景変更,bg.png"), S("＠,太郎,a")});
  EXPECT_EQ(RunAll(), (std::vector<Call>{Speaker(1, 0, "a")}));
  auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], kNoCodeList);
}

// Each start is written to table 17: field 0 the name, field 1 the start count, field 2 the day
// taken from 2100000. A second start updates the same record, and a new name gets the next data
// number.
TEST_F(RunTest, StartsAreRecordedInTheEventRecords) {
  Variables.SetInt(2100000, 40);
  Queue({}, S("朝の会"));
  RunAll();
  int32_t index = -1;
  ASSERT_TRUE(FindScenarioName(EventNameMap, S("朝の会"), &index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(VariableDb.GetString(17, 0, 0), S("朝の会"));
  EXPECT_EQ(VariableDb.GetInt(17, 0, 1), 1);
  EXPECT_EQ(VariableDb.GetInt(17, 0, 2), 40);
  Variables.SetInt(2100000, 42);
  Queue({}, S("朝の会"));
  Queue({}, S("昼の会"));
  RunAll();
  EXPECT_EQ(VariableDb.GetInt(17, 0, 1), 2);
  EXPECT_EQ(VariableDb.GetInt(17, 0, 2), 42);
  ASSERT_TRUE(FindScenarioName(EventNameMap, S("昼の会"), &index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(VariableDb.GetDataCount(17), 2);
}

// The layout is {30, 1, cell, form} plus {joiner, cell, form} for each further condition, with one
// text per condition. With the cell at 5: form 0 is equal, -5 is not equal, form 1 against 6 fails
// and form -1 against 6 holds. Joiner 100 needs both sides, and joiner 200 needs either.
TEST_F(RunTest, EvaluateBranchReadsConditionsLeftToRight) {
  Variables.SetInt(CellId(2, 1, 0), 5);
  const int32_t id = CellId(2, 1, 0);
  ScenarioEvent e("x", 0);
  struct Case {
    std::vector<int32_t> ints;
    std::vector<std::string> texts;
    bool result;
  };
  const Case cases[] = {
      {{30, 1, id, 0}, {"5"}, true},
      {{30, 1, id, -5}, {"5"}, false},
      {{30, 1, id, 1}, {"6"}, false},
      {{30, 1, id, -1}, {"6"}, true},
      {{30, 1, id, 0, 100, id, 0}, {"5", "4"}, false},
      {{30, 1, id, 0, 200, id, 0}, {"4", "5"}, true},
      // The first failing "and" settles the result whatever follows.
      {{30, 1, id, 0, 100, id, 0, 200, id, 0}, {"4", "5", "5"}, false},
      // A joiner without a following condition: the condition's own result.
      {{30, 1, id, 0, 100}, {"5"}, true},
      // No condition at all.
      {{30, 1}, {}, false},
      // A missing comparison reads as equality.
      {{30, 1, id}, {"5"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(e.EvaluateBranch(c.ints, c.texts), c.result) << ::testing::PrintToString(c.ints);
}

// A cell that holds a text is compared with the value as written: equal or not, and an ordering is reported
// and does not hold. A header comparison on such a cell keeps the value text.
TEST_F(RunTest, TextCellComparisons) {
  // 魅力 (content 5) of the parameter records holds a text here.
  VariableDb.types[2].contentCodes[5] = 2000;
  // Four records, so 太郎 (data 1) has a record.
  VariableDb.SetDataCount(2, 4);
  const int32_t charm1 = CellId(2, 1, 5);
  Variables.SetString(charm1, S("やさしい"));
  ScenarioEvent header = Compile({S("変数比較,${太郎:魅力},やさしい,以外"), S("変数比較,${太郎:魅力},${花子:魅力}"),
                                  S("条件終了")});
  // In the header both conditions point at 太郎's cell. The second keeps ${花子:魅力} unexpanded, with
  // value 1.
  EXPECT_EQ(header.conditionCodes, (std::vector<int32_t>{charm1, charm1}));
  EXPECT_EQ(header.conditionValues, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(header.conditionForms, (std::vector<int32_t>{-5, 0}));
  EXPECT_EQ(header.conditionTexts, (std::vector<std::string>{S("やさしい"), S("${花子:魅力}")}));
  struct Case {
    const char* line;
    bool holds;
    bool reported;
  };
  const Case cases[] = {
      {"条件分岐,${太郎:魅力},やさしい", true, false},       {"条件分岐,${太郎:魅力},こわい", false, false},
      {"条件分岐,${太郎:魅力},やさしい,以外", false, false}, {"条件分岐,${太郎:魅力},こわい,以外", true, false},
      {"条件分岐,${太郎:魅力},やさしい,以上", false, true},  {"条件分岐,${太郎:魅力},やさしい,以下", false, true},
      // The value is compared as written, not read as a reference.
      {"条件分岐,${太郎:魅力},${太郎:魅力}", false, false},
  };
  for (const Case& c : cases) {
    ScenarioEvent e = Compile({S("条件終了"), S(c.line)});
    ASSERT_EQ(e.commandInts.size(), 1u) << c.line;
    // The expected report carries e.LocationText(), read at this same command index.
    e.commandIndex = 0;
    EXPECT_EQ(e.EvaluateBranch(e.commandInts[0], e.commandTexts[0]), c.holds) << c.line;
    const std::vector<Report> expected =
        c.reported ? std::vector<Report>{{kTextOrdering, e.LocationText(), ""}} : std::vector<Report>{};
    EXPECT_EQ(TakeReports(), expected) << c.line;
  }
}

// An unknown content name (体重) or an unknown character expands to nothing with one report. Text
// outside a reference is kept as written.
TEST_F(RunTest, ParameterValues) {
  Variables.SetInt(CellId(2, 1, 0), 12);
  Variables.SetInt(CellId(2, 2, 5), 34);
  ScenarioEvent e("x", 0);
  struct Case {
    const char* text;
    const char* value;
    size_t reports;
  };
  const Case cases[] = {
      {"${太郎:筋力}", "12", 0},   {"a${太郎:筋力}b${花子:魅力}c", "a12b34c", 0},
      {"${太郎:体重}", "", 1},     {"${なし:筋力}", "", 1},
      {"x${太郎:筋力", "x", 0},    // an unclosed reference ends the text
      {"plain", "plain", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e.ParameterValue(S(c.text)), S(c.value)) << c.text;
    EXPECT_EQ(TakeReports().size(), c.reports) << c.text;
  }
}

// "期間,3" compares only the first number. "/4/15" leaves the first number out and compares the
// other two, so 4/15 holds and 4/16 fails. An event with no period line holds.
TEST_F(RunTest, PeriodConditions) {
  struct Case {
    std::vector<const char*> header;
    int32_t first, second, third;
    bool holds;
  };
  const Case cases[] = {
      {{"期間,3"}, 3, 9, 9, true},
      {{"期間,3"}, 4, 9, 9, false},
      {{"期間,/4/15"}, 7, 4, 15, true},
      {{"期間,/4/15"}, 7, 4, 16, false},
      {{"期間,1/0/0,2/0/0"}, 1, 5, 5, true},
      {{"期間,1/0/0,2/0/0"}, 2, 5, 5, true},
      {{"期間,1/0/0,2/0/0"}, 3, 5, 5, false},
      // Each number is compared on its own: 1/20 to 2/10 fails on 1/25.
      {{"期間,1/20/0,2/10/0"}, 1, 25, 0, false},
      {{}, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (const char* line : c.header) lines.push_back(S(line));
    lines.push_back(S("条件終了"));
    ScenarioEvent e = Compile(lines);
    SetDate(c.first, c.second, c.third);
    EXPECT_EQ(e.ConditionsHold(), c.holds) << (c.header.empty() ? "" : c.header[0]) << " " << c.first;
  }
}

TEST_F(RunTest, APeriodLineOfAnotherFormIsReportedAndFails) {
  ScenarioEvent e = Compile({S("期間,3"), S("条件終了")});
  // Form 2 is not one that a 期間 line compiles to.
  e.conditionForms[0] = 2;
  SetDate(3, 1, 1);
  EXPECT_FALSE(e.ConditionsHold());
  // The report's location is the path Compile gives when none is passed.
  EXPECT_EQ(TakeReports(), (std::vector<Report>{{kPeriodForm, "Set\\Event_Auto\\a.txt", ""}}));
}

// The only start is on day 10. 日以前 2 holds up to day 12. 日後 2 holds on day 12 only. 回 needs
// exactly the start count, so 1 holds and both 0 and 2 fail.
TEST_F(RunTest, OccurrenceConditionsByDaysAndByCount) {
  Variables.SetInt(2100000, 10);
  Queue({}, S("朝の会"));
  RunAll();  // started once, on day 10
  struct Case {
    const char* line;
    int32_t today;
    bool holds;
  };
  const Case cases[] = {
      {"イベント,朝の会,2,日以前", 12, true}, {"イベント,朝の会,2,日以前", 13, false},
      {"イベント,朝の会,2,日後", 11, false},  {"イベント,朝の会,2,日後", 12, true},
      {"イベント,朝の会,2,日後", 13, false},  {"イベント,朝の会,1,回", 10, true},
      {"イベント,朝の会,2,回", 10, false},    {"イベント,朝の会,0,回", 10, false},
      // An event that never started: the day forms fail, its count is 0.
      {"イベント,夕の会,2,日以前", 10, false}, {"イベント,夕の会,2,日後", 12, false},
      {"イベント,夕の会,0,回", 10, true},
  };
  for (const Case& c : cases) {
    ScenarioEvent e = Compile({S(c.line), S("条件終了")});
    Variables.SetInt(2100000, c.today);
    EXPECT_EQ(e.ConditionsHold(), c.holds) << c.line << " on day " << c.today;
  }
}

// Data numbers above 9999 have no variable IDs: nothing is written there and nothing is read from there.
TEST_F(RunTest, RecordsPastData9999AreNeitherWrittenNorRead) {
  // Table 17 is full up to data 9999, so the start of 新しい会 runs the event but writes no record and
  // maps no name.
  VariableDb.SetDataCount(17, 10000);  // the next event record would be data 10000
  Queue({S("＠,太郎,a")}, S("新しい会"));
  EXPECT_EQ(RunAll(), (std::vector<Call>{Speaker(1, 0, "a")}));
  int32_t index = -1;
  EXPECT_FALSE(FindScenarioName(EventNameMap, S("新しい会"), &index));
  EXPECT_EQ(VariableDb.GetDataCount(17), 10000);
  CharaNameMap.Set(S("遠く"), 10000);
  ScenarioEvent e("x", 0);
  // A character at data 10000 gives cell ID 0, and its reference expands to nothing without a
  // report.
  EXPECT_EQ(e.ParameterId(S("${遠く:筋力}")), 0);
  EXPECT_EQ(e.ParameterValue(S("[${遠く:筋力}]")), "[]");
  EXPECT_TRUE(TakeReports().empty());
  PositionNameMap.Set(S("遠く"), 10000);
  // A place at data 10000 cannot be written, so the event is reported as if its place did not
  // exist.
  Scenario.PublishFreeEvent("n", S("遠く"), "p");
  EXPECT_EQ(TakeReports(), (std::vector<Report>{{kNoSuchPlace, S("遠く"), "p"}}));
}

// 発生回数,1 lets the event start only while its own name has started fewer than one time. 日以後 3 after
// a start on day 10 fails on day 12 and holds on day 13. Before any start it fails.
TEST_F(RunTest, OccurrenceConditions) {
  ScenarioEvent never = Compile({S("イベント,朝の会,1,回以上"), S("条件終了")});
  ScenarioEvent notYet = Compile({S("イベント,朝の会,0,回以下"), S("条件終了")});
  ScenarioEvent threeDays = Compile({S("イベント,朝の会,3,日以後"), S("条件終了")});
  ScenarioEvent once = Compile({S("イベント名,朝の会"), S("発生回数,1"), S("条件終了")});
  EXPECT_FALSE(never.ConditionsHold());
  EXPECT_TRUE(notYet.ConditionsHold());
  EXPECT_FALSE(threeDays.ConditionsHold());
  EXPECT_TRUE(once.ConditionsHold());
  Variables.SetInt(2100000, 10);
  Queue({}, S("朝の会"));
  RunAll();
  EXPECT_TRUE(never.ConditionsHold());
  EXPECT_FALSE(notYet.ConditionsHold());
  EXPECT_FALSE(once.ConditionsHold());
  Variables.SetInt(2100000, 12);
  EXPECT_FALSE(threeDays.ConditionsHold());
  Variables.SetInt(2100000, 13);
  EXPECT_TRUE(threeDays.ConditionsHold());
}

TEST_F(RunTest, VariableComparisonConditions) {
  Variables.SetInt(CellId(2, 1, 0), 5);
  ScenarioEvent atLeast = Compile({S("変数比較,${太郎:筋力},5,以上"), S("条件終了")});
  ScenarioEvent other = Compile({S("変数比較,${太郎:筋力},5,以外"), S("条件終了")});
  // A 変数比較 line without a reference is reported when compiled, and then counts as holding.
  ScenarioEvent empty = Compile({S("変数比較,no-reference"), S("条件終了")});  // reported; its line holds
  EXPECT_TRUE(atLeast.ConditionsHold());
  EXPECT_FALSE(other.ConditionsHold());
  EXPECT_TRUE(empty.ConditionsHold());
}

// QueueAutoEvents appends, so two calls queue a and c twice. The official list comes first within
// each call, and b fails its period.
TEST_F(RunTest, QueueAutoEventsAppendsEveryEventWhoseConditionsHold) {
  SetDate(1, 1, 1);
  Scenario.autoOfficialEvents.push_back(Compile({S("期間,1"), S("条件終了")}, "O\\a"));
  Scenario.autoOfficialEvents.push_back(Compile({S("期間,2"), S("条件終了")}, "O\\b"));
  Scenario.autoOtherEvents.push_back(ScenarioEvent("X\\c", 0));  // registered, not parsed: holds
  Scenario.QueueAutoEvents();
  Scenario.QueueAutoEvents();
  ASSERT_EQ(Scenario.runQueue.size(), 4u);
  EXPECT_EQ(Scenario.runQueue[0][0].path, "O\\a");
  EXPECT_EQ(Scenario.runQueue[1][0].path, "X\\c");
  EXPECT_EQ(Scenario.runQueue[2][0].path, "O\\a");
}

TEST_F(RunTest, PublishedFreeEventsGoToTheirPlace) {
  ScenarioEvent a = Compile({S("出現名,散歩"), S("出現位置,校庭"), S("条件終了")}, "S\\Event_Free\\a.txt");
  ScenarioEvent b = Compile({S("出現名,昼寝"), S("出現位置,校庭"), S("条件終了")}, "S\\Event_Free\\b.txt");
  ScenarioEvent nowhere = Compile({S("条件終了")}, "S\\Event_Free\\c.txt");
  Scenario.freeOfficialEvents = {a, nowhere};
  Scenario.freeOtherEvents = {b};
  Scenario.PublishFreeEvents();
  // Two places are named 校庭: the lower data number (0) holds them.
  EXPECT_EQ(VariableDb.GetInt(20, 0, 0), 2);
  // Field 1 joins the names, each one preceded by a newline. The name and path pairs follow in
  // fields 2 and 3, then 4 and 5.
  EXPECT_EQ(VariableDb.GetString(20, 0, 1), "\n" + S("散歩") + "\n" + S("昼寝"));
  EXPECT_EQ(VariableDb.GetString(20, 0, 2), S("散歩"));
  EXPECT_EQ(VariableDb.GetString(20, 0, 3), "S\\Event_Free\\a.txt");
  EXPECT_EQ(VariableDb.GetString(20, 0, 4), S("昼寝"));
  EXPECT_EQ(VariableDb.GetString(20, 0, 5), "S\\Event_Free\\b.txt");
  EXPECT_EQ(VariableDb.GetInt(20, 2, 0), 0);
  auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  // An event with no place line is reported with "<<NOTHING>>" in place of a name.
  EXPECT_EQ(reports[0], (Report{kNoSuchPlace, "<<NOTHING>>", "S\\Event_Free\\c.txt"}));
}

// Pairs start at field 2, so the 49th event (index 48) takes fields 2 + 2 × 48 = 98 and 99. The
// other 11 of the 60 are each reported once.
TEST_F(RunTest, APlaceHoldsFortyNineEvents) {
  for (int i = 0; i < 60; ++i) Scenario.PublishFreeEvent("n" + std::to_string(i), S("教室"), "p" + std::to_string(i));
  EXPECT_EQ(VariableDb.GetInt(20, 1, 0), 49);
  EXPECT_EQ(VariableDb.GetString(20, 1, 98), "n48");
  EXPECT_EQ(VariableDb.GetString(20, 1, 99), "p48");
  // The next place's record is untouched.
  EXPECT_EQ(VariableDb.GetInt(20, 2, 0), 0);
  EXPECT_EQ(VariableDb.GetString(20, 2, 1), "");
  EXPECT_EQ(TakeReports().size(), 11u);
}

// StartFreeEvent replaces the whole queue, so "old" is dropped. A path written with "/" matches
// the stored "\\" form, and every match in both lists is queued.
TEST_F(RunTest, StartFreeEventQueuesEveryMatchingPath) {
  Scenario.freeOfficialEvents = {ScenarioEvent("S\\Event_Free\\a.txt", 1), ScenarioEvent("S\\Event_Free\\b.txt", 1)};
  Scenario.freeOtherEvents = {ScenarioEvent("S\\Event_Free\\a.txt", 1)};
  Scenario.runQueue.push_back({ScenarioEvent("old", 0)});
  Scenario.StartFreeEvent("S/Event_Free/a.txt");
  ASSERT_EQ(Scenario.runQueue.size(), 2u);
  EXPECT_EQ(Scenario.runQueue[0][0].path, "S\\Event_Free\\a.txt");
  EXPECT_EQ(Scenario.runQueue[1][0].path, "S\\Event_Free\\a.txt");
  Scenario.StartFreeEvent("S\\Event_Free\\none.txt");
  // With no match the queue is left empty.
  EXPECT_TRUE(Scenario.runQueue.empty());
}

// Running the queued copy leaves the registered event's commandIndex at NotStarted.
TEST_F(RunTest, QueuedCopiesRunOnTheirOwn) {
  Scenario.freeOfficialEvents = {Compile({S("条件終了"), S("＠,太郎,a")}, "S\\f.txt")};
  Scenario.StartFreeEvent("S\\f.txt");
  RunAll();
  EXPECT_EQ(Scenario.freeOfficialEvents[0].commandIndex, ScenarioEvent::NotStarted);
}

}  // namespace
}  // namespace scenario_test

// The event-file grammar: header lines compiled into condition lines, body lines into commands.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "interpreter/variable_store.h"
#include "scenario_test_support.h"

namespace scenario_test {
namespace {

// "以下の条件文は存在しません"
const std::string kNoSuchCondition =
    "\x88\xC8\x89\xBA\x82\xCC\x8F\xF0\x8C\x8F\x95\xB6\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1";
// "指定された顔グラフィックが存在しません。"
const std::string kNoSuchFace =
    "\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xBD\x8A\xE7\x83\x4F\x83\x89\x83\x74\x83\x42\x83\x62\x83\x4E\x82\xAA\x91"
    "\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81\x42";
// "以下の比較方法は存在しません。「と同じ」で比較します"
const std::string kNoSuchComparison =
    "\x88\xC8\x89\xBA\x82\xCC\x94\xE4\x8A\x72\x95\xFB\x96\x40\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82"
    "\xF1\x81\x42\x81\x75\x82\xC6\x93\xAF\x82\xB6\x81\x76\x82\xC5\x94\xE4\x8A\x72\x82\xB5\x82\xDC\x82\xB7";
// "【エラー】変数比較の2つめの値は" (the start of the report of a comparison without "$")
const std::string kCompareNeedsReferenceStart =
    "\x81\x79\x83\x47\x83\x89\x81\x5B\x81\x7A\x95\xCF\x90\x94\x94\xE4\x8A\x72\x82\xCC\x32\x82\xC2\x82\xDF\x82\xCC"
    "\x92\x6C\x82\xCD";

// One row of the event's parallel condition arrays; the defaulted == compares all four fields, so
// a test can match whole rows.
struct ConditionLine {
  int32_t code, value, form;
  std::string text;
  bool operator==(const ConditionLine&) const = default;
};

// Walks by index up to the size of conditionCodes and reads the other three arrays at the same
// index, so it relies on them being at least that long.
std::vector<ConditionLine> Conditions(const ScenarioEvent& e) {
  std::vector<ConditionLine> lines;
  for (size_t i = 0; i < e.conditionCodes.size(); ++i)
    lines.push_back({e.conditionCodes[i], e.conditionValues[i], e.conditionForms[i], e.conditionTexts[i]});
  return lines;
}

// gtest finds this by argument-dependent lookup and uses it to print mismatched rows, with the
// text converted so that it can be read.
void PrintTo(const ConditionLine& c, std::ostream* out) {
  *out << "(" << c.code << ", " << c.value << ", " << c.form << ", " << SjisToUtf8(c.text) << ")";
}

using EventGrammarTest = ScenarioTest;

TEST_F(EventGrammarTest, HeaderNamesAndDefaults) {
  ScenarioEvent plain = Compile({S("条件終了")});
  EXPECT_EQ(plain.name, "Set\\Event_Auto\\a.txt");
  EXPECT_EQ(plain.appearanceName, "\x81H\x81H\x81H\x81H\x81H");  // ？？？？？
  EXPECT_EQ(plain.appearancePlace, "<<NOTHING>>");
  EXPECT_EQ(plain.lastCondition, -1);
  EXPECT_EQ(plain.commandIndex, ScenarioEvent::NotStarted);

  // lineNumber ends at 6, the count of lines read, with the comment line and the blank line
  // included.
  ScenarioEvent named = Compile({S("イベント名,朝の会"), S("出現名,朝"), S("出現位置,教室"), ",comment",
                                 "", S("条件終了")});
  EXPECT_EQ(named.name, S("朝の会"));
  EXPECT_EQ(named.appearanceName, S("朝"));
  EXPECT_EQ(named.appearancePlace, S("教室"));
  EXPECT_EQ(named.lineNumber, 6);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(EventGrammarTest, ConditionLines) {
  struct Case {
    const char* line;
    std::vector<ConditionLine> lines;
  };
  const int32_t strength1 = CellId(2, 1, 0);  // 太郎 is data 1
  const int32_t charm2 = CellId(2, 2, 5);
  // 期間 packs a/b/c as a*10000+b*100+c: 3/4/15 gives 30415 and /4/15 gives 415. Two dates become
  // two rows, with form -1 and 1. イベント defaults to count 1 and form 21, the same form as 回以上.
  // Comparison words map 以上→1, 以下→-1, 以外→-5 and と同じ→0, and a second reference stores its id as the
  // value.
  const Case cases[] = {
      {"期間,3/4/15", {{100, 30415, 0, ""}}},
      {"期間,/4/15", {{100, 415, 0, ""}}},
      {"期間,3//15", {{100, 31500, 0, ""}}},  // an empty middle number moves the third forward
      {"期間,3", {{100, 30000, 0, ""}}},
      {"期間,1/0/0,2/0/0", {{100, 10000, -1, ""}, {100, 20000, 1, ""}}},
      {"期間", {{100, 0, 0, ""}}},
      {"イベント,朝の会", {{101, 1, 21, S("朝の会")}}},
      {"イベント,朝の会,3,日以後", {{101, 3, 11, S("朝の会")}}},
      {"イベント,朝の会,2,日以前", {{101, 2, 9, S("朝の会")}}},
      {"イベント,朝の会,2,日後", {{101, 2, 10, S("朝の会")}}},
      {"イベント,朝の会,2,回以上", {{101, 2, 21, S("朝の会")}}},
      {"イベント,朝の会,2,回", {{101, 2, 20, S("朝の会")}}},
      {"イベント,朝の会,2,回以下", {{101, 2, 19, S("朝の会")}}},
      {"イベント,朝の会,2,週", {{101, 2, 10, S("朝の会")}}},
      {"イベント,朝の会,,", {{101, 1, 21, S("朝の会")}}},  // empty fields read as missing
      {"発生回数,1", {{102, 1, -1, ""}}},
      {"変数比較,${太郎:筋力},5,以上", {{strength1, 5, 1, ""}}},
      {"変数比較,${太郎:筋力},5,以下", {{strength1, 5, -1, ""}}},
      {"変数比較,${太郎:筋力},5,以外", {{strength1, 5, -5, ""}}},
      {"変数比較,${太郎:筋力},5,と同じ", {{strength1, 5, 0, ""}}},
      {"変数比較,${太郎:筋力},5,,x", {{strength1, 5, 0, ""}}},  // an empty field: equality
      {"変数比較,${太郎:筋力},${花子:魅力}", {{strength1, charm2, 0, ""}}},
      {"変数比較,${太郎:体重},5", {{0, 5, 0, ""}}},  // no such parameter: 0
      {"変数比較,${太郎:筋力,5", {{0, 5, 0, ""}}},   // an unclosed reference names nothing
  };
  for (const Case& c : cases) {
    // The end line is appended so that the case line is read as a header line; lastCondition is
    // then one less than the row count.
    ScenarioEvent e = Compile({S(c.line), S("条件終了")});
    EXPECT_EQ(Conditions(e), c.lines) << c.line;
    EXPECT_EQ(e.lastCondition, static_cast<int32_t>(c.lines.size()) - 1) << c.line;
    EXPECT_TRUE(TakeReports().empty()) << c.line;
  }
}

// A comparison word outside the four is reported once, where it is compiled, and compares for equality
// like a missing word, in a header comparison and in every condition of a branch.
TEST_F(EventGrammarTest, UnknownComparisonWordsAreReportedAndCompareForEquality) {
  const int32_t s1 = CellId(2, 1, 0);
  // くらい in the header and 同じ and 多い in the branches are all unknown words; the empty fourth field
  // in the last line is a missing word, which is not reported.
  ScenarioEvent e = Compile({S("変数比較,${太郎:筋力},5,くらい"), S("条件終了"),
                             S("条件分岐,${太郎:筋力},99,同じ,かつ,${太郎:筋力},99"),
                             S("条件分岐,${太郎:筋力},1,,または,${太郎:筋力},2,多い,または,${太郎:筋力},3,以下")});
  EXPECT_EQ(Conditions(e), (std::vector<ConditionLine>{{s1, 5, 0, ""}}));
  ASSERT_EQ(e.commandInts.size(), 2u);
  // The joiner after the first condition is stored as 100 for かつ and 200 for または, each followed by
  // id and form. Each unknown word gives form 0, and the compared values go to commandTexts.
  EXPECT_EQ(e.commandInts[0], (std::vector<int32_t>{30, 1, s1, 0, 100, s1, 0}));
  EXPECT_EQ(e.commandInts[1], (std::vector<int32_t>{30, 1, s1, 0, 200, s1, 0, 200, s1, -1}));
  const std::string file = "\x83t\x83@\x83" "C\x83\x8B Data\\Set\\Event_Auto\\a.txt [";
  EXPECT_EQ(TakeReports(), (std::vector<Report>{{file + "1\x8Ds\x96\xDA]", kNoSuchComparison, S("くらい")},
                                                {file + "3\x8Ds\x96\xDA]", kNoSuchComparison, S("同じ")},
                                                {file + "4\x8Ds\x96\xDA]", kNoSuchComparison, S("多い")}}));
  // At run time the misspelt "and" holds only where both conditions do, and nothing more is reported.
  Variables.SetInt(s1, 7);
  // Both conditions of the first branch compare with 99, so 7 fails and 99 passes; ConditionsHold
  // tests the header row, where the value is 5.
  EXPECT_FALSE(e.EvaluateBranch(e.commandInts[0], e.commandTexts[0]));
  Variables.SetInt(s1, 99);
  EXPECT_TRUE(e.EvaluateBranch(e.commandInts[0], e.commandTexts[0]));
  Variables.SetInt(s1, 7);
  EXPECT_FALSE(e.ConditionsHold());
  Variables.SetInt(s1, 5);
  EXPECT_TRUE(e.ConditionsHold());
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(EventGrammarTest, ComparisonWithoutReferenceIsReportedAndLeavesAnEmptyLine) {
  // Without "$" the row is all zeros; the report's first field starts with the fixed text and its
  // second field holds the token that was rejected.
  ScenarioEvent e = Compile({S("変数比較,太郎,5,以上"), S("条件終了")});
  EXPECT_EQ(Conditions(e), (std::vector<ConditionLine>{{0, 0, 0, ""}}));
  auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0].substr(0, kCompareNeedsReferenceStart.size()), kCompareNeedsReferenceStart);
  EXPECT_EQ(reports[0][1], S("太郎"));
}

TEST_F(EventGrammarTest, UnknownHeaderKeywordIsReportedAndAddsNothing) {
  // The header report carries the plain path, not the located form, and adds no row; the body
  // after the end line still compiles to one command.
  ScenarioEvent e = Compile({S("天気,晴れ"), S("条件終了"), S("＠,太郎,やあ")});
  EXPECT_TRUE(e.conditionCodes.empty());
  EXPECT_EQ(e.commandInts.size(), 1u);
  auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (Report{"Data\\Set\\Event_Auto\\a.txt", kNoSuchCondition, S("天気")}));
}

TEST_F(EventGrammarTest, HeaderWithoutEndKeepsEveryLineInTheHeader) {
  // Without the end line both lines stay header lines, so no command is compiled and each line is
  // reported as an unknown condition.
  ScenarioEvent e = Compile({S("＠,太郎,やあ"), S("選択肢実行")});
  EXPECT_TRUE(e.commandInts.empty());
  EXPECT_EQ(TakeReports().size(), 2u);
}

TEST_F(EventGrammarTest, SpeakerLines) {
  // This name checks that splitting the speaker at "@" skips the trail byte of a two-byte
  // character instead of cutting there.
  CharaNameMap.Set("\x83\x40", 7);  // ァ: its trail byte is "@"
  struct Case {
    const char* speaker;
    std::vector<int32_t> ints;
  };
  // Operands are {1, speaker, face}: 主人公 is 0, なし is -1 and 中央 is -2. Full-width and ASCII "@"
  // both split off a face word, and only あきれ gives face 1.
  const Case cases[] = {
      {"太郎", {1, 1, 0}},       {"太郎＠あきれ", {1, 1, 1}}, {"太郎@あきれ", {1, 1, 1}},
      {"花子＠笑い", {1, 2, 0}},  // a face word other than あきれ: face 0
      {"主人公", {1, 0, 0}},     {"なし", {1, -1, 0}},       {"中央＠あきれ", {1, -2, 1}},
      {"ァ", {1, 7, 0}},         {"ァ@あきれ", {1, 7, 1}},
  };
  for (const Case& c : cases) {
    ScenarioEvent e = Compile({S("条件終了"), S("＠,") + S(c.speaker) + S(",こんにちは")});
    ASSERT_EQ(e.commandInts.size(), 1u) << c.speaker;
    EXPECT_EQ(e.commandInts[0], c.ints) << c.speaker;
    EXPECT_EQ(e.commandTexts[0], (std::vector<std::string>{S("こんにちは")})) << c.speaker;
    EXPECT_TRUE(TakeReports().empty()) << c.speaker;
  }
}

// An empty field reads as "<>"; where a text is expected it is an empty text, so that a trailing comma
// never puts "<>" on the screen.
TEST_F(EventGrammarTest, EmptyFieldsAreEmptyTexts) {
  // This variable picks which alternative field of a choice line is used; here 0 picks the first,
  // which is empty in both choice lines.
  Variables.SetInt(2100006, 0);
  const std::vector<std::string> lines = {S("条件終了"), S("＠,太郎,,x"), S("＠,太郎"), S("選択肢追加,行く,L1,,,"),
                                          S("選択肢追加,帰る,L2,,,別")};
  ScenarioEvent e = Compile(lines);
  ASSERT_EQ(e.commandTexts.size(), 4u);
  EXPECT_EQ(e.commandTexts[0], (std::vector<std::string>{""}));
  EXPECT_EQ(e.commandTexts[1], (std::vector<std::string>{""}));
  EXPECT_EQ(e.commandTexts[2], (std::vector<std::string>{S("行く"), ""}));
  EXPECT_EQ(e.commandTexts[3], (std::vector<std::string>{S("帰る"), ""}));
  Variables.SetInt(2100006, 1);  // the second alternative
  e = Compile(lines);
  EXPECT_EQ(e.commandTexts[3], (std::vector<std::string>{S("帰る"), S("別")}));
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(EventGrammarTest, SpeakerMessageLineBreaks) {
  struct Case {
    std::string message;
    std::string text;
  };
  const Case cases[] = {
      {"a\\nb", "a\nb"},
      {"\\n\\n", "\n\n"},
      {"\x83\x5Cn", "\x83\x5Cn"},            // ソ followed by n: its trail byte 5C is no backslash
      {"\x83\x5C\\n", "\x83\x5C\n"},
      {"a\\", "a\\"},
  };
  for (const Case& c : cases) {
    ScenarioEvent e = Compile({S("条件終了"), S("＠,太郎,") + c.message});
    ASSERT_EQ(e.commandTexts.size(), 1u);
    EXPECT_EQ(e.commandTexts[0][0], c.text) << c.message;
  }
}

TEST_F(EventGrammarTest, UnknownSpeakerIsReportedAndStillHasEveryOperand) {
  ScenarioEvent e = Compile({S("条件終了"), ",", S("＠,誰か,こんにちは")});
  ASSERT_EQ(e.commandInts.size(), 1u);
  EXPECT_EQ(e.commandInts[0], (std::vector<int32_t>{1, -1, 0}));
  EXPECT_EQ(e.commandTexts[0], (std::vector<std::string>{""}));
  auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], "\x83t\x83@\x83" "C\x83\x8B Data\\Set\\Event_Auto\\a.txt [3\x8Ds\x96\xDA]");
  EXPECT_EQ(reports[0][1], kNoSuchFace);
}

TEST_F(EventGrammarTest, BodyCommands) {
  Variables.SetInt(2100006, 1);  // the second alternative text
  ScenarioEvent e = Compile({
      S("条件終了"),
      S("選択肢初期化"),
      S("選択肢追加,行く,L1,ロック,別0,別1"),
      S("選択肢追加,帰る,L2,ロック解除"),
      S("選択肢追加,待つ,L3,WILL"),
      S("選択肢追加,寝る,L4,何か"),
      S("選択肢実行"),
      S("ラベル,L1"),
      S("ジャンプ,L2"),
      S("条件以外"),
      S("条件終了"),
      S("背景変更,bg.png"),
      ",",
      S("BGM,song.mid"),
  });
  // 選択肢追加 stores its lock word as ロック→1, ロック解除→2, WILL→4 and an unknown word→0. 選択肢実行 compiles to
  // two commands, 12 and 13. 背景変更 and BGM give empty operand lists, and the lone comma line gives
  // no command.
  const std::vector<std::vector<int32_t>> ints = {{10},    {11, 1}, {11, 2}, {11, 4}, {11, 0}, {12}, {13},
                                                   {90},    {91},    {31},    {32},    {},      {}};
  EXPECT_EQ(e.commandInts, ints);
  ASSERT_EQ(e.commandTexts.size(), ints.size());
  EXPECT_EQ(e.commandTexts[1], (std::vector<std::string>{S("行く"), S("別1")}));
  EXPECT_EQ(e.commandTexts[2], (std::vector<std::string>{S("帰る"), ""}));
  // The jump target is kept as text, to be looked up among the labels by name.
  EXPECT_EQ(e.commandTexts[8], (std::vector<std::string>{"L2"}));
  EXPECT_EQ(e.choiceLabels, (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
  // The choice run is two commands, so the label after it has index 7.
  int32_t label = 0;
  ASSERT_TRUE(FindScenarioName(e.labels, "L1", &label));
  EXPECT_EQ(label, 7);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(EventGrammarTest, AlternativeChoiceTextIsBounded) {
  struct Case {
    int32_t n;
    std::string text;
  };
  // Fields A0 to A10 are the eleven alternatives after the empty lock field; any index outside
  // 0..10, negative or far too large, gives an empty text instead of a read past the end.
  const Case cases[] = {{0, "A0"}, {3, "A3"}, {10, "A10"}, {11, ""}, {-1, ""}, {1000000, ""}};
  for (const Case& c : cases) {
    Variables.SetInt(2100006, c.n);
    ScenarioEvent e = Compile({S("条件終了"), S("選択肢追加,x,L,,A0,A1,A2,A3,A4,A5,A6,A7,A8,A9,A10")});
    ASSERT_EQ(e.commandTexts.size(), 1u);
    EXPECT_EQ(e.commandTexts[0][1], c.text) << c.n;
  }
}

TEST_F(EventGrammarTest, ChoiceClearEmptiesTheChoiceLabels) {
  // 選択肢初期化 drops the labels gathered so far, so only the label added after it remains.
  ScenarioEvent e = Compile({S("条件終了"), S("選択肢追加,a,L1"), S("選択肢初期化"), S("選択肢追加,b,L2")});
  EXPECT_EQ(e.choiceLabels, (std::vector<std::string>{"L2"}));
}

TEST_F(EventGrammarTest, LaterLabelOfTheSameNameWins) {
  // Each label maps to the index of its own command; the second L, at index 1, replaces the first.
  ScenarioEvent e = Compile({S("条件終了"), S("ラベル,L"), S("ラベル,L")});
  int32_t label = -1;
  ASSERT_TRUE(FindScenarioName(e.labels, "L", &label));
  EXPECT_EQ(label, 1);
}

TEST_F(EventGrammarTest, BranchLines) {
  const int32_t s1 = CellId(2, 1, 0), a2 = CellId(2, 2, 1), v1 = CellId(2, 1, 2);
  struct Case {
    const char* line;
    std::vector<int32_t> ints;
    std::vector<std::string> texts;
  };
  // For each condition the texts hold its compared value in order. The form follows the comparison
  // word, so the empty word after 3 gives 0 and 以外 gives -5.
  const Case cases[] = {
      {"条件分岐,${太郎:筋力},5,以上", {30, 1, s1, 1}, {"5"}},
      {"条件分岐,${太郎:筋力},5", {30, 1, s1, 0}, {"5"}},
      {"条件分岐,${太郎:筋力},5,以上,かつ,${花子:敏捷},3,,または,${太郎:生命},1,以外",
       {30, 1, s1, 1, 100, a2, 0, 200, v1, -5},
       {"5", "3", "1"}},
      // A joiner after the third condition finds no tokens for a fourth.
      {"条件分岐,${太郎:筋力},1,,かつ,${太郎:筋力},2,,かつ,${太郎:筋力},3,,かつ,${太郎:筋力},4",
       {30, 1, s1, 0, 100, s1, 0, 100, s1, 0, 100, s1, 0},
       {"1", "2", "3", "4"}},
  };
  for (const Case& c : cases) {
    ScenarioEvent e = Compile({S("条件終了"), S(c.line)});
    ASSERT_EQ(e.commandInts.size(), 1u) << c.line;
    EXPECT_EQ(e.commandInts[0], c.ints) << c.line;
    EXPECT_EQ(e.commandTexts[0], c.texts) << c.line;
  }
}

TEST_F(EventGrammarTest, ParameterIds) {
  struct Case {
    const char* reference;
    int32_t id;
    size_t reports;
  };
  // Each id is 1102000000 plus 100 times the character's data index plus the parameter's index, so
  // 花子 (2) with 魅力 (5) gives 1102000205. A reference without "$" gives -1 with a report, an
  // unknown character gives 0 with a report, and an unknown parameter gives 0 silently.
  const Case cases[] = {
      {"${太郎:筋力}", 1102000100, 0}, {"${花子:魅力}", 1102000205, 0}, {"${主人公:知力}", 1102000003, 0},
      {"${太郎:体重}", 0, 0},          {"太郎:筋力", -1, 1},            {"${なし:筋力}", 0, 1},
      {"${太郎:筋力", 0, 0},            // an unclosed reference runs to the end and names nothing
  };
  for (const Case& c : cases) {
    ScenarioEvent e("x", 0);
    EXPECT_EQ(e.ParameterId(S(c.reference)), c.id) << c.reference;
    EXPECT_EQ(TakeReports().size(), c.reports) << c.reference;
  }
  // A name without an entry counts as the character 0 and is entered so.
  ScenarioEvent e("x", 0);
  // The unknown name both resolves as character 0 and is entered in CharaNameMap with index 0, so
  // later lookups find it.
  EXPECT_EQ(e.ParameterId(S("${新顔:筋力}")), 1102000000);
  int32_t index = -1;
  EXPECT_TRUE(FindScenarioName(CharaNameMap, S("新顔"), &index));
  EXPECT_EQ(index, 0);
}

TEST_F(EventGrammarTest, LocationText) {
  ScenarioEvent e("Set\\Event_Auto\\a.txt", 0);
  // The location text shows commandIndex as it is set here, together with the event's name.
  e.commandIndex = 4;
  // ファイル「Set\Event_Auto\a.txt」  イベントコマンド 4個目
  EXPECT_EQ(e.LocationText(), "\x83t\x83@\x83" "C\x83\x8B\x81uSet\\Event_Auto\\a.txt\x81v  \x83" "C\x83x\x83\x93\x83g"
                              "\x83R\x83}\x83\x93\x83h 4\x8C\xC2\x96\xDA");
}

TEST_F(EventGrammarTest, VeryLongLinesAndBinaryNoiseCompile) {
  // A 1,200-byte message continues as two further lines, whose first words are no keywords.
  ScenarioEvent e = Compile({S("条件終了"), S("＠,太郎,") + std::string(1200, 'a'), S("条件以外")});
  // The message and its two continuation lines take three commands, so the else line becomes the
  // fourth.
  EXPECT_EQ(e.commandInts.size(), 4u);
  EXPECT_EQ(e.commandInts[3], (std::vector<int32_t>{31}));
  // Binary noise (every byte value, line ends and lead bytes among them) in the header or in the body: the
  // lines after it are still read as written, and their command indexes still count every command.
  std::string noise;
  // 131 is odd, so (i*131)&0xFF runs through all 256 byte values in every 256 steps, which puts
  // line ends and lead bytes anywhere in the noise.
  for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 131) & 0xFF));
  const std::string end = Lines({S("条件終了")});
  const std::string tail = Lines({S("＠,太郎,end"), S("ラベル,L")});
  // The first text puts the noise in the header, before the end line, and the second puts it in
  // the body, after the end line.
  for (const std::string& text : {noise + "\r\n" + end + tail, end + noise + "\r\n" + tail}) {
    ScenarioEvent n("x", 0);
    n.ParseText(text);
    // The noise makes an unpredictable number of reports, so they are taken only to empty the
    // queue.
    TakeReports();
    const size_t count = n.commandInts.size();
    // The noise may add any number of commands, so only the last two are checked; the label's
    // index must equal the last command's index.
    ASSERT_GE(count, 2u);
    EXPECT_EQ(n.commandInts[count - 2], (std::vector<int32_t>{1, 1, 0}));
    EXPECT_EQ(n.commandTexts[count - 2], (std::vector<std::string>{"end"}));
    EXPECT_EQ(n.commandInts[count - 1], (std::vector<int32_t>{90}));
    int32_t label = -1;
    ASSERT_TRUE(FindScenarioName(n.labels, "L", &label));
    EXPECT_EQ(label, static_cast<int32_t>(count) - 1);
    EXPECT_EQ(n.commandIndex, ScenarioEvent::NotStarted);
  }
}

}  // namespace
}  // namespace scenario_test

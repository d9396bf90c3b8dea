// The data-file grammar: each kind's block line shows its name in a message box; other lines are reported.
#include <gtest/gtest.h>

#include "platform/testing.h"
#include "scenario_test_support.h"

namespace scenario_test {
namespace {

// "キャラデータは、以下の指定でなく最初に「キャラ名」を指定してください"
const std::string kCharaFirst =
    "\x83\x4C\x83\x83\x83\x89\x83\x66\x81\x5B\x83\x5E\x82\xCD\x81\x41\x88\xC8\x89\xBA\x82\xCC\x8E\x77\x92\xE8\x82\xC5\x82\xC8\x82\xAD\x8D\xC5\x8F\x89\x82\xC9\x81\x75\x83\x4C\x83\x83\x83\x89\x96\xBC\x81\x76"
    "\x82\xF0\x8E\x77\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
// "以下のキャラデータ指定方法は存在しません。"
const std::string kCharaNoSuch =
    "\x88\xC8\x89\xBA\x82\xCC\x83\x4C\x83\x83\x83\x89\x83\x66\x81\x5B\x83\x5E\x8E\x77\x92\xE8\x95\xFB\x96\x40\x82"
    "\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81\x42";
// "キャラ名", "位置名" and "コマンド名" as written in the files.
const std::string kCharaKeyword = "\x83\x4C\x83\x83\x83\x89\x96\xBC";
// Each kind expects its own block keyword: kinds 0 and 1 use the chara keyword, kind 4 the
// position keyword and kind 5 the command keyword, while kinds 2 and 3 use words built inline with
// S in the table below.
const std::string kPositionKeyword = "\x88\xCA\x92\x75\x96\xBC";
const std::string kCommandKeyword = "\x83\x52\x83\x7D\x83\x93\x83\x68\x96\xBC";
// "ここに指定名！"
const std::string kPlaceholder = "\x82\xB1\x82\xB1\x82\xC9\x8E\x77\x92\xE8\x96\xBC\x81\x49";

using DataFileTest = ScenarioTest;

// Holds what one parse produced: the message-box texts in the order they were shown and the
// reports in the order they were made.
struct Outcome {
  std::vector<std::string> boxes;
  std::vector<Report> reports;
};

class DataFileRun : public DataFileTest {
 protected:
  // Uses a fixed path so that report tests can match the first field exactly, copies the parsed
  // file out only when asked, and takes both queues afterwards so that each call starts with
  // nothing left over from the last.
  Outcome Read(int32_t kind, const std::vector<std::string>& lines, ScenarioDataFile* out = nullptr) {
    ScenarioDataFile file("S\\Folder\\d.txt", kind);
    file.ParseText(Lines(lines));
    if (out) *out = file;
    return {platform_testing::TakeMessageBoxes(), TakeReports()};
  }
};

TEST_F(DataFileRun, BlockLinesShowTheirNames) {
  ScenarioDataFile file("", 0);
  // The blank line between the two blocks is skipped; each block line shows its caption, a tab and
  // then its name, and parsing leaves blockState at 1.
  Outcome o = Read(0, {kCharaKeyword + "," + S("太郎"), "", kCharaKeyword + "," + S("花子")}, &file);
  EXPECT_EQ(o.boxes, (std::vector<std::string>{"CharaName\t" + S("太郎"), "CharaName\t" + S("花子")}));
  EXPECT_TRUE(o.reports.empty());
  EXPECT_EQ(file.blockState, 1);
  EXPECT_EQ(file.dbType, 0);
}

TEST_F(DataFileRun, EachKindHasItsKeywordCaptionAndType) {
  struct Case {
    int32_t kind;
    std::string keyword;
    std::string caption;
    int32_t dbType;
  };
  // Kinds 0 and 1 share keyword and caption and differ only in dbType (0 and 11), so the type is
  // the only check that tells them apart.
  const Case cases[] = {
      {0, kCharaKeyword, "CharaName", 0},      {1, kCharaKeyword, "CharaName", 11},
      {2, S("サークル名"), "CharaName", 12},     {3, S("ホーム名"), "CharaName", 13},
      {4, kPositionKeyword, "EvPosition", 19}, {5, kCommandKeyword, "Training", 8},
  };
  for (const Case& c : cases) {
    ScenarioDataFile file("", 0);
    Outcome o = Read(c.kind, {c.keyword + ",X"}, &file);
    EXPECT_EQ(o.boxes, (std::vector<std::string>{c.caption + "\tX"})) << c.kind;
    EXPECT_TRUE(o.reports.empty()) << c.kind;
    EXPECT_EQ(file.dbType, c.dbType) << c.kind;
  }
}

TEST_F(DataFileRun, LinesBeforeTheFirstBlockAreReportedTwice) {
  // A line before any block gets two reports, and the same kind of line inside a block gets one;
  // the report's third field is the line's first field. The placeholder stops reading, so block B
  // is never shown.
  Outcome o = Read(1, {S("名前,太郎"), kCharaKeyword + ",A", S("年齢,3"), kPlaceholder, kCharaKeyword + ",B"});
  EXPECT_EQ(o.boxes, (std::vector<std::string>{"CharaName\tA"}));
  ASSERT_EQ(o.reports.size(), 3u);
  EXPECT_EQ(o.reports[0], (Report{"S\\Folder\\d.txt", kCharaFirst, S("名前")}));
  EXPECT_EQ(o.reports[1], (Report{"S\\Folder\\d.txt", kCharaNoSuch, S("名前")}));
  EXPECT_EQ(o.reports[2], (Report{"S\\Folder\\d.txt", kCharaNoSuch, S("年齢")}));
}

TEST_F(DataFileRun, PlaceholderFirstIsReportedAndEndsTheFile) {
  // As the very first line, the placeholder still gets the chara-first report, and the later block
  // line is never reached.
  Outcome o = Read(0, {kPlaceholder, kCharaKeyword + ",A"});
  EXPECT_TRUE(o.boxes.empty());
  ASSERT_EQ(o.reports.size(), 1u);
  EXPECT_EQ(o.reports[0][1], kCharaFirst);
}

TEST_F(DataFileRun, EmptyFilesAndCommentsShowNothing) {
  // Covers no lines, only blank lines, and a lone comma line next to a lone space: none of these
  // shows or reports anything.
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{}, std::vector<std::string>{"", "", ""}, std::vector<std::string>{",note", " "}}) {
    Outcome o = Read(2, lines);
    EXPECT_TRUE(o.boxes.empty());
    EXPECT_TRUE(o.reports.empty());
  }
}

}  // namespace
}  // namespace scenario_test

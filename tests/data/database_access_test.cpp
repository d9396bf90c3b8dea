#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database.h"
#include "data_test_support.h"
#include "writers/database_writer.h"

namespace {

using datatest::ErrorRecorder;
using datatest::kTestLocation;

const char kNoData[] = "\x81~NoData";
const char kErrorText[] = "<<ERROR>>";

// Type 0: codes 1000, 2000, 1001 (integers 0 and 1, string 0); defaults 5, 0, 7; two records.
// Type 1: one string code, no records.
// Type 2: codes 2000, 1005 (an integer slot beyond what the records hold).
Database MakeDb() {
  Database db;
  db.types.resize(3);
  db.definitions.resize(3);
  DbTypeData& t0 = db.types[0];
  t0.contentCodes = {1000, 2000, 1001};
  SetDbRows(t0, {{{10, 11}, {"zero"}}, {{20, 21}, {"one"}}});
  db.definitions[0].typeName = "T0";
  db.definitions[0].contentNames = {"A", "B", "C"};
  db.definitions[0].dataNames = {"d0", "d1"};
  db.definitions[0].defaultValues = {5, 0, 7};
  db.types[1].ResizeRecords(0);
  db.definitions[1].typeName = "T1";
  DbTypeData& t2 = db.types[2];
  t2.contentCodes = {2000, 1005};
  SetDbRows(t2, {{{1}, {"s"}}});
  return db;
}

TEST(DatabaseAccess, GetIntValuesAndNeutralResults) {
  ErrorRecorder errors;
  Database db = MakeDb();
  struct Case {
    int32_t type, data, content, expected;
  };
  const Case cases[] = {
      {0, 0, 0, 10}, {0, 1, 2, 21}, {0, 0, 1, 0},  // string content read as an integer: 0
      {0, 0, 5, -1},                               // content past the codes: -1
      {0, -1, 0, -1}, {0, 0, -1, -1}, {-1, 0, 0, -1},
      {2, 0, 1, 0},                                // slot 5 outside the record: 0, never read
  };
  for (const Case& k : cases) {
    EXPECT_EQ(db.GetInt(k.type, k.data, k.content), k.expected) << k.type << " " << k.data << " " << k.content;
  }
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_EQ(DbReadErrorFlag, 0);
}

TEST(DatabaseAccess, GetIntReportsAbsentTypeAndData) {
  ErrorRecorder errors;
  Database db = MakeDb();
  DbReadErrorFlag = 0;
  EXPECT_EQ(db.GetInt(3, 0, 0), 0);
  EXPECT_EQ(DbReadErrorFlag, 1);
  DbReadErrorFlag = 0;
  EXPECT_EQ(db.GetInt(0, 2, 2), 7);  // the content's default value
  EXPECT_EQ(db.GetInt(1, 0, 0), 0);  // a type without records; no default value for it
  EXPECT_EQ(db.GetInt(0, 9, 8), 0);  // no default value for content 8
  EXPECT_EQ(DbReadErrorFlag, 1);
  DbReadErrorFlag = 0;
  ASSERT_EQ(errors.reports.size(), 4u);
  // エラー：存在しないタイプ番号 3 を読みに行っています
  EXPECT_EQ(errors.reports[0].message,
            "\x83G\x83\x89\x81[\x81\x46\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\x83^\x83\x43\x83v\x94\xD4\x8D\x86 3 "
            "\x82\xF0\x93\xC7\x82\xDD\x82\xC9\x8Ds\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7");
  EXPECT_EQ(errors.reports[0].location, kTestLocation);
  EXPECT_EQ(errors.reports[0].detail, "");
  // エラー：タイプ 0 に存在しないデータ番号 2 を読みに行っています
  EXPECT_EQ(errors.reports[1].message,
            "\x83G\x83\x89\x81[\x81\x46\x83^\x83\x43\x83v 0 \x82\xC9\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\x83\x66\x81["
            "\x83^\x94\xD4\x8D\x86 2 \x82\xF0\x93\xC7\x82\xDD\x82\xC9\x8Ds\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7");
  EXPECT_EQ(errors.reports[1].location, "");
  EXPECT_EQ(errors.reports[1].detail, "");
}

TEST(DatabaseAccess, GetStringValuesAndReports) {
  ErrorRecorder errors;
  Database db = MakeDb();
  std::string out;
  EXPECT_EQ(db.GetString(0, 1, 1, &out), "one");
  EXPECT_EQ(out, "one");
  EXPECT_EQ(db.GetString(0, 0, 0), kErrorText);   // integer content: no report
  EXPECT_EQ(db.GetString(0, -1, 1), kErrorText);  // negative data: no report
  EXPECT_EQ(db.GetString(-2, 0, 0), kErrorText);  // negative type: no report
  EXPECT_TRUE(errors.reports.empty());

  DbReadErrorFlag = 0;
  EXPECT_EQ(db.GetString(7, 0, 0), kErrorText);
  EXPECT_EQ(db.GetString(0, 5, 0), kErrorText);
  EXPECT_EQ(db.GetString(0, 1, 5), kErrorText);
  EXPECT_EQ(DbReadErrorFlag, 1);
  DbReadErrorFlag = 0;
  ASSERT_EQ(errors.reports.size(), 3u);
  // エラー：存在しないタイプ番号を読みに行っています, two empty lines
  EXPECT_EQ(errors.reports[0].message,
            "\x83G\x83\x89\x81[\x81\x46\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\x83^\x83\x43\x83v\x94\xD4\x8D\x86\x82\xF0"
            "\x93\xC7\x82\xDD\x82\xC9\x8Ds\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7");
  EXPECT_EQ(errors.reports[0].location, "");
  EXPECT_EQ(errors.reports[0].detail, "");
  // エラー：存在しないデータ番号を読みに行っています, location, empty
  EXPECT_EQ(errors.reports[1].message,
            "\x83G\x83\x89\x81[\x81\x46\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\x83\x66\x81[\x83^\x94\xD4\x8D\x86\x82\xF0"
            "\x93\xC7\x82\xDD\x82\xC9\x8Ds\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7");
  EXPECT_EQ(errors.reports[1].location, kTestLocation);
  EXPECT_EQ(errors.reports[1].detail, "");
  // エラー：存在しない内容番号を読みに行っています, "Type0 ﾃﾞｰﾀ番号1 内容5(Max3)", location
  EXPECT_EQ(errors.reports[2].message,
            "\x83G\x83\x89\x81[\x81\x46\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\x93\xE0\x97\x65\x94\xD4\x8D\x86\x82\xF0"
            "\x93\xC7\x82\xDD\x82\xC9\x8Ds\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7");
  EXPECT_EQ(errors.reports[2].location, "Type0 \xC3\xDE\xB0\xC0\x94\xD4\x8D\x86\x31 \x93\xE0\x97\x65\x35(Max3)");
  EXPECT_EQ(errors.reports[2].detail, kTestLocation);
}

TEST(DatabaseAccess, ContentFiveOfThreeCodes) {
  ErrorRecorder errors;
  Database db = MakeDb();
  EXPECT_EQ(db.GetInt(0, 0, 5), -1);
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_EQ(db.GetString(0, 0, 5), kErrorText);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_NE(errors.reports[0].location.find("(Max3)"), std::string::npos);
  DbReadErrorFlag = 0;
}

TEST(DatabaseAccess, SetIntAndSetStringCheckKindAndPlace) {
  Database db = MakeDb();
  EXPECT_TRUE(db.SetInt(0, 1, 2, 99));
  EXPECT_EQ(db.types[0].Record(1).integers[1], 99);
  EXPECT_FALSE(db.SetInt(0, 1, 1, 5));     // a string content
  EXPECT_FALSE(db.SetString(0, 1, 0, "x"));  // an integer content
  EXPECT_TRUE(db.SetString(0, 0, 1, "new"));
  EXPECT_EQ(db.types[0].Record(0).strings[0], "new");
  const struct {
    int32_t type, data, content;
  } outside[] = {{-1, 0, 0}, {3, 0, 0}, {0, -1, 0}, {0, 2, 0}, {0, 0, -1}, {0, 0, 3}, {2, 0, 1}};
  for (const auto& k : outside) {
    EXPECT_FALSE(db.SetInt(k.type, k.data, k.content, 1));
    EXPECT_FALSE(db.SetString(k.type, k.data, k.content, "x"));
  }
  EXPECT_EQ(DbRows(db.types[2]), (std::vector<DbRow>{{{1}, {"s"}}}));
}

TEST(DatabaseAccess, CountsKindsAndNames) {
  Database db = MakeDb();
  EXPECT_EQ(db.GetDataCount(0), 2);
  EXPECT_EQ(db.GetDataCount(1), -1);  // no records
  EXPECT_EQ(db.GetDataCount(3), -1);
  EXPECT_EQ(db.GetDataCount(-1), -1);
  EXPECT_EQ(db.GetContentCount(0), 3);
  EXPECT_EQ(db.GetContentCount(9), -1);
  EXPECT_EQ(db.GetContentKind(0, 0), 1);
  EXPECT_EQ(db.GetContentKind(0, 1), 2);
  EXPECT_EQ(db.GetContentKind(0, 3), -1);
  EXPECT_EQ(db.GetContentKind(5, 0), -1);
  EXPECT_EQ(db.GetContentKind(1, 0), 2);
  EXPECT_EQ(db.GetTypeName(1), "T1");
  EXPECT_EQ(db.GetTypeName(3), kNoData);
  EXPECT_EQ(db.GetTypeName(-1), kNoData);
  EXPECT_EQ(db.GetContentName(0, 2), "C");
  EXPECT_EQ(db.GetContentName(0, 3), kNoData);
  EXPECT_EQ(db.GetContentName(0, -1), kNoData);
}

TEST(DatabaseAccess, NamingModes) {
  Database db;
  db.types.resize(7);
  db.definitions.resize(7);
  for (int t = 0; t < 7; ++t) db.definitions[t].dataNames = {"t" + std::to_string(t) + "d0", "t" + std::to_string(t) + "d1"};
  db.definitions[0].dataNames.push_back("t0d2");
  db.types[0].namingMode = 0;
  db.types[1].namingMode = 2;
  db.types[2].namingMode = 2;
  db.types[3].namingMode = 2;
  db.types[4].namingMode = 1;
  db.types[4].contentCodes = {2000, 2001};
  SetDbRows(db.types[4], {{{}, {"first string", "second"}}, {}});
  db.types[5].namingMode = 7;
  db.types[6] = MakeDbType({1000}, {{{1}, {}}, {{2}, {}}});
  db.types[6].namingMode = 1;

  EXPECT_EQ(db.GetDataName(0, 1), "t0d1");
  EXPECT_EQ(db.GetDataName(0, 2), "t0d2");
  EXPECT_EQ(db.GetDataName(0, 3), kNoData);
  EXPECT_EQ(db.GetDataName(3, 1), "t0d1");  // modes 0, 2, 2, 2: the name of type 0
  EXPECT_EQ(db.GetDataName(4, 0), "first string");
  EXPECT_EQ(db.GetDataName(4, 1), "");   // an empty first string
  EXPECT_EQ(db.GetDataName(6, 1), "");   // no strings in the records
  EXPECT_EQ(db.GetDataName(5, 0), "");   // any other mode
  EXPECT_EQ(db.GetDataName(7, 0), kNoData);
  EXPECT_EQ(db.GetDataName(2, -1), kNoData);

  // Mode 2 on type 0: no earlier type.
  db.types[0].namingMode = 2;
  EXPECT_EQ(db.GetDataName(0, 0), kNoData);
  EXPECT_EQ(db.GetDataName(3, 0), kNoData);

  // Naming through a link: empty links name nothing; a set link names by its type (mode % 10000).
  db.types[0].namingMode = 10001;
  EXPECT_EQ(db.GetDataName(0, 0), kNoData);
  Database other;
  other.definitions.resize(2);
  other.definitions[1].dataNames = {"linked"};
  db.links[0] = &other;
  EXPECT_EQ(db.GetDataName(0, 0), "linked");
  EXPECT_EQ(db.GetDataName(0, 1), kNoData);
  db.types[0].namingMode = 20001;
  EXPECT_EQ(db.GetDataName(0, 0), kNoData);
  db.types[0].namingMode = 40000;
  EXPECT_EQ(db.GetDataName(0, 0), "");

  // A data-name count larger than the record count: mode 1 names the missing records "".
  db.types[4].ResizeRecords(1);
  EXPECT_EQ(db.GetDataName(4, 1), "");
}

TEST(DatabaseAccess, SetDataCountGrowsWithDefaultsAndNames) {
  Database db = MakeDb();
  db.definitions[0].defaultValues = {0, 0, 7};  // integer content 2 (slot 1) defaults to 7
  db.definitions[0].dataNames = {"only one"};
  ASSERT_TRUE(db.SetDataCount(0, 5));
  const DbRow added{{0, 7}, {""}};
  EXPECT_EQ(DbRows(db.types[0]),
            (std::vector<DbRow>{{{10, 11}, {"zero"}}, {{20, 21}, {"one"}}, added, added, added}));
  EXPECT_EQ(db.definitions[0].dataNames, (std::vector<std::string>{"only one", "", "", ""}));

  ASSERT_TRUE(db.SetDataCount(0, 1));
  EXPECT_EQ(DbRows(db.types[0]), (std::vector<DbRow>{{{10, 11}, {"zero"}}}));
  EXPECT_EQ(db.definitions[0].dataNames.size(), 1u);

  ASSERT_TRUE(db.SetDataCount(0, 0));
  EXPECT_EQ(db.GetDataCount(0), -1);

  // Without the keep-names flag the names stay.
  db.keepNames = 0;
  ASSERT_TRUE(db.SetDataCount(0, 3));
  EXPECT_EQ(db.definitions[0].dataNames.size(), 0u);
}

// Codes changed after the records were made: the records keep their old cells until the data count is set,
// which gives every record the new counts and keeps the cells that still fit.
TEST(DatabaseAccess, SetDataCountReshapesRecordsToChangedCodes) {
  Database db = MakeDb();
  db.types[0].contentCodes = {1000, 2000, 2001, 2002};
  EXPECT_EQ(db.GetInt(0, 1, 0), 20);
  EXPECT_EQ(db.GetString(0, 1, 2), kErrorText);  // string slot 1: not in the records yet
  ASSERT_TRUE(db.SetDataCount(0, 3));
  EXPECT_EQ(DbRows(db.types[0]), (std::vector<DbRow>{{{10}, {"zero", "", ""}}, {{20}, {"one", "", ""}}, {{5}, {"", "", ""}}}));
  EXPECT_EQ(db.GetString(0, 1, 2), "");
}

TEST(DatabaseAccess, SetDataCountRefusals) {
  ErrorRecorder errors;
  Database db = MakeDb();
  EXPECT_FALSE(db.SetDataCount(0, -1));
  EXPECT_EQ(db.types[0].RecordCount(), 2);
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_FALSE(db.SetDataCount(4, 2));
  EXPECT_FALSE(db.SetDataCount(-1, 2));
  ASSERT_EQ(errors.reports.size(), 2u);
  // このDBにタイプ4は存在しません、対象DBを間違えていないかご確認下さい
  EXPECT_EQ(errors.reports[0].message,
            "\x82\xB1\x82\xCC\x44\x42\x82\xC9\x83^\x83\x43\x83v\x34\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82"
            "\xF1\x81\x41\x91\xCE\x8F\xDB\x44\x42\x82\xF0\x8A\xD4\x88\xE1\x82\xA6\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x82"
            "\xA9\x82\xB2\x8Am\x94\x46\x89\xBA\x82\xB3\x82\xA2");
  EXPECT_EQ(errors.reports[0].location, kTestLocation);
  EXPECT_EQ(errors.reports[0].detail, "");
  // A type without a definition grows without names.
  db.definitions.resize(1);
  EXPECT_TRUE(db.SetDataCount(2, 3));
  EXPECT_EQ(DbRows(db.types[2]), (std::vector<DbRow>{{{1}, {"s"}}, {{0}, {""}}, {{0}, {""}}}));
}

TEST(DatabaseAccess, ResetData) {
  ErrorRecorder errors;
  Database db = MakeDb();
  db.ResetData(0, 1);
  EXPECT_EQ(DbRows(db.types[0]), (std::vector<DbRow>{{{10, 11}, {"zero"}}, {{5, 7}, {""}}}));
  db.ResetData(0, 2);  // outside the records: nothing, no message
  db.ResetData(0, -1);
  EXPECT_TRUE(errors.reports.empty());
  db.ResetData(9, 0);
  ASSERT_EQ(errors.reports.size(), 1u);
  // DB初期化:初期化しようとしたタイプ番号9がありません
  EXPECT_EQ(errors.reports[0].message,
            "DB\x8F\x89\x8A\xFA\x89\xBB:\x8F\x89\x8A\xFA\x89\xBB\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xBD\x83^\x83"
            "\x43\x83v\x94\xD4\x8D\x86\x39\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
  EXPECT_EQ(errors.reports[0].location, "");
  EXPECT_EQ(errors.reports[0].detail, "");
  // Without default values the integers are 0.
  db.definitions[0].defaultValues.clear();
  db.ResetData(0, 0);
  EXPECT_EQ(DbRows(db.types[0])[0], (DbRow{{0, 0}, {""}}));
}

TEST(DatabaseAccess, CellHandleDoesNotDangle) {
  Database db = MakeDb();
  DbIntCell cell;
  EXPECT_EQ(db.GetInt(0, 1, 2, &cell), 21);
  ASSERT_TRUE(cell.Valid());
  EXPECT_TRUE(cell.Set(50));
  EXPECT_EQ(db.GetInt(0, 1, 2), 50);
  db.SetDataCount(0, 1000);  // the record storage moves
  EXPECT_EQ(cell.Get(), 50);
  EXPECT_TRUE(cell.Set(51));
  EXPECT_EQ(db.GetInt(0, 1, 2), 51);
  db.SetDataCount(0, 1);  // the record is gone
  EXPECT_FALSE(cell.Valid());
  EXPECT_EQ(cell.Get(), 0);
  EXPECT_FALSE(cell.Set(1));
  // A read that does not reach an integer leaves the handle alone.
  DbIntCell untouched;
  db.GetInt(0, 0, 1, &untouched);
  EXPECT_EQ(untouched.database, nullptr);
}

TEST(DatabaseAccess, CopyIsIndependent) {
  Database a = MakeDb();
  Database b;
  b = a;
  b.SetInt(0, 0, 0, 123);
  EXPECT_EQ(a.GetInt(0, 0, 0), 10);
  EXPECT_EQ(b.GetInt(0, 0, 0), 123);
}

}  // namespace

// The database operation command: writes with every assignment and operand kind, resets, reads from the
// three databases, count queries, and every error with its message.
#include <gtest/gtest.h>

#include <climits>

#include "interpreter/cmd_test_support.h"
#include "interpreter/command_messages.h"

namespace interp_test {
namespace {

constexpr int32_t V(int32_t index) { return 2000000 + index; }
constexpr int32_t S(int32_t index) { return 3000000 + index; }

// Option word: operand-5 kind, assignment, database of a read, direction.
constexpr int32_t Write(int32_t kind, int32_t assign) { return kind | assign << 4; }
constexpr int32_t Read(int32_t kind, int32_t assign, int32_t which) {
  return kind | assign << 4 | which << 8 | 1 << 12;
}

EventCommand DbOp(int32_t type, int32_t data, int32_t content, int32_t options, int32_t operand5,
                  std::string text = std::string()) {
  return Line(0, {250, type, data, content, options, operand5}, {std::move(text)});
}

// The messages, byte for byte.
const std::string kWrite1 = "DB\x8F\x91\x8D\x9E ERROR1\x81" "F\x95\xCF\x90\x94\x82\xF0\x8Ai\x94[\x82\xB7\x82\xD7\x82\xAB\x8F\xEA"
                            "\x8F\x8A\x82\xC9\x95\xB6\x8E\x9A\x97\xF1\x82\xF0\x91\xE3\x93\xFC\x82\xB5\x82\xE6\x82\xA4\x82\xC6"
                            "\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
const std::string kWrite2 = "DB\x8F\x91\x8D\x9E ERROR2\x81" "F\x95\xB6\x8E\x9A\x97\xF1\x82\xF0\x8Ai\x94[\x82\xB7\x82\xD7\x82\xAB"
                            "\x8F\xEA\x8F\x8A\x82\xC9\x95\xCF\x90\x94\x82\xF0\x91\xE3\x93\xFC\x82\xB5\x82\xE6\x82\xA4\x82\xC6"
                            "\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
const std::string kWrite3 = "DB\x8F\x91\x8D\x9E ERROR3" + kWrite1.substr(13);
const std::string kWrite4 = "DB\x8F\x91\x8D\x9E ERROR4" + kWrite2.substr(13);
const std::string kWrite5 = "DB\x8F\x91\x8D\x9E ERROR5" + kWrite1.substr(13);
const std::string kRead3 = "DB\x93\xC7\x8D\x9E ERROR3" + kWrite1.substr(13);
const std::string kRead4 = "DB\x93\xC7\x8D\x9E ERROR4" + kWrite2.substr(13);
const std::string kTypeNegative = "DB\x91\x80\x8D\xEC\x81" "F\x83^\x83" "C\x83v\x94\xD4\x8D\x86\x82\xAA\x83}\x83" "C\x83i\x83X"
                                  "\x82\xC5\x82\xB7\x81I";
const std::string kDataNegative = "DB\x91\x80\x8D\xEC\x81" "F\x83" "f\x81[\x83^\x94\xD4\x8D\x86\x82\xAA\x83}\x83" "C\x83i\x83X"
                                  "\x82\xC5\x82\xB7\x81I";
const std::string kContentNegative = "DB\x91\x80\x8D\xEC\x81" "F\x93\xE0\x97" "e\x94\xD4\x8D\x86\x82\xAA\x83}\x83" "C\x83i\x83X"
                                     "\x82\xC5\x82\xB7\x81I";

class DatabaseOperationTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Three types of contents: integer 0, integer 1, string 2; three records each. Type 2 has no records.
    VariableDb = MakeDatabase(3, {1000, 1001, 2000}, 3);
    VariableDb.definitions[0].defaultValues = {7, 8, 0};
    VariableDb.types[2].ResizeRecords(0);
    SystemDb = MakeDatabase(2, {1000, 2000}, 2);
    UserDb = MakeDatabase(2, {1000, 2000}, 2);
  }
  // The first lines of the reports since the last call.
  std::vector<std::string> Messages() {
    std::vector<std::string> lines;
    for (const Report& r : TakeReports()) lines.push_back(r[0]);
    return lines;
  }
};

struct AssignCase {
  int32_t assign;
  int32_t old;
  int32_t value;
  int32_t expected;
};

TEST_F(DatabaseOperationTest, WritesAnIntegerCellWithEachAssignment) {
  const AssignCase cases[] = {
      {0, 10, 5, 5},        {1, 10, 5, 15},          {2, 10, 5, 5},           {3, 10, 5, 50},
      {4, 10, 3, 3},        {4, 10, 0, 10},          {5, 10, 3, 1},           {5, 10, 0, 0},
      {6, 10, 5, 10},       {6, 10, 50, 50},         {7, 10, 5, 5},           {7, 10, 50, 10},
      {8, 10, 5, 10},       {15, 10, 5, 10},
      // Sums, differences and products wrap around in 32 bits.
      {1, INT_MAX, 1, INT_MIN}, {2, INT_MIN, 1, INT_MAX}, {3, 100000, 100000, 1410065408}, {3, INT_MIN, 2, 0},
      {3, -65536, 65537, -65536}, {1, INT_MIN, INT_MIN, 0}, {2, 0, INT_MIN, INT_MIN},
  };
  for (const AssignCase& c : cases) {
    VariableDb.SetInt(1, 2, 1, c.old);
    SetVar(3, c.value);
    Run({DbOp(1, 2, 1, Write(0, c.assign), V(3))});
    EXPECT_EQ(VariableDb.GetInt(1, 2, 1), c.expected) << c.assign << " " << c.old << " " << c.value;
  }
  // INT_MIN / -1 and INT_MIN % -1.
  VariableDb.SetInt(1, 2, 1, INT_MIN);
  VariableDb.SetInt(1, 2, 0, INT_MIN);
  SetVar(3, -1);
  Run({DbOp(1, 2, 1, Write(0, 4), V(3)), DbOp(1, 2, 0, Write(0, 5), V(3))});
  EXPECT_EQ(VariableDb.GetInt(1, 2, 1), INT_MAX);
  EXPECT_EQ(VariableDb.GetInt(1, 2, 0), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DatabaseOperationTest, NumbersAreResolvedAndOperandKindsPickTheSource) {
  SetVar(1, 1);
  SetVar(2, 2);
  SetVar(3, 123);
  SetVar(4, V(3));
  Run({DbOp(V(1), V(2), V(1), Write(0, 0), 42)});
  EXPECT_EQ(VariableDb.GetInt(1, 2, 1), 42);
  // Indirect: variable 4 holds the ID of variable 3.
  Run({DbOp(1, 2, 1, Write(1, 0), V(4))});
  EXPECT_EQ(VariableDb.GetInt(1, 2, 1), 123);
  // Kinds 3-15 do nothing; directions other than 0 and 1 do nothing.
  Run({DbOp(1, 2, 1, Write(3, 0), 5), DbOp(1, 2, 1, Write(0, 0) | 2 << 12, 5)});
  EXPECT_EQ(VariableDb.GetInt(1, 2, 1), 123);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DatabaseOperationTest, WritesAStringCell) {
  SetStr(1, "abc");
  SetVar(5, S(1));
  Run({DbOp(0, 1, 2, Write(0, 0), S(1))});
  EXPECT_EQ(VariableDb.GetString(0, 1, 2), "abc");
  Run({DbOp(0, 1, 2, Write(1, 1), V(5))});
  EXPECT_EQ(VariableDb.GetString(0, 1, 2), "abcabc");
  // The command's own text, expanded.
  SetVar(1, 9);
  Run({DbOp(0, 1, 2, Write(2, 0), 0, "\x95\x5C\\v[1]")});
  EXPECT_EQ(VariableDb.GetString(0, 1, 2), "\x95\x5C" "9");
  // Assignments other than = and += change nothing and report nothing.
  Run({DbOp(0, 1, 2, Write(0, 2), S(1)), DbOp(0, 1, 2, Write(2, 3), 0, "x")});
  EXPECT_EQ(VariableDb.GetString(0, 1, 2), "\x95\x5C" "9");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DatabaseOperationTest, KindMismatchesOnWritesAreReportedAndChangeNothing) {
  VariableDb.SetInt(0, 1, 0, 10);
  VariableDb.SetString(0, 1, 2, "keep");
  SetStr(1, "abc");
  SetVar(5, S(1));
  SetVar(6, 44);
  SetVar(7, V(6));
  Run({
      DbOp(0, 1, 0, Write(0, 0), S(1)),      // a string into an integer cell
      DbOp(0, 1, 0, Write(1, 0), V(5)),      // the same, indirect
      DbOp(0, 1, 0, Write(2, 0), 0, "txt"),  // the command's text into an integer cell
      DbOp(0, 1, 2, Write(0, 0), V(6)),      // a number into a string cell
      DbOp(0, 1, 2, Write(1, 0), V(7)),      // the same, indirect
  });
  EXPECT_EQ(Messages(), (std::vector<std::string>{kWrite1, kWrite3, kWrite5, kWrite2, kWrite4}));
  EXPECT_EQ(VariableDb.GetInt(0, 1, 0), 10);
  EXPECT_EQ(VariableDb.GetString(0, 1, 2), "keep");
}

TEST_F(DatabaseOperationTest, ResetsEveryRecordOrOne) {
  for (int32_t d = 0; d < 3; ++d) VariableDb.SetInt(0, d, 0, 100 + d);
  SetVar(1, 1);
  Run({DbOp(0, 2, -2, Write(0, 0), 0)});
  EXPECT_EQ(VariableDb.GetInt(0, 2, 0), 7);
  EXPECT_EQ(VariableDb.GetInt(0, 1, 0), 101);
  Run({DbOp(0, -2, 0, Write(0, 0), 0)});
  for (int32_t d = 0; d < 3; ++d) {
    EXPECT_EQ(VariableDb.GetInt(0, d, 0), 7);
    EXPECT_EQ(VariableDb.GetInt(0, d, 1), 8);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DatabaseOperationTest, AMinusTwoOnlyAfterResolvingIsNotAReset) {
  VariableDb.SetInt(0, 1, 0, 55);
  SetVar(1, -2);
  Run({DbOp(0, V(1), 0, Write(0, 0), 3)});
  EXPECT_EQ(Messages(), (std::vector<std::string>{kDataNegative}));
  EXPECT_EQ(VariableDb.GetInt(0, 1, 0), 55);
}

TEST_F(DatabaseOperationTest, EveryNegativeNumberIsReported) {
  Run({DbOp(-1, -1, -1, Write(0, 0), 3)});
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0][0], kTypeNegative);
  EXPECT_EQ(reports[1][0], kDataNegative);
  EXPECT_EQ(reports[2][0], kContentNegative);
  for (const Report& r : reports) {
    EXPECT_FALSE(r[1].empty());  // the error location line
    EXPECT_EQ(r[1], reports[0][1]);
    EXPECT_EQ(r[2], "");
  }
  // In a read a stored -1 asks for a count; one that comes from a variable is a negative number.
  SetVar(9, -1);
  Run({DbOp(0, 0, V(9), Read(0, 0, 1), V(1))});
  EXPECT_EQ(Messages(), (std::vector<std::string>{kContentNegative}));
}

TEST_F(DatabaseOperationTest, NumbersTooLargeForTheirFieldNeverSpillIntoAnotherRecord) {
  VariableDb.SetInt(0, 2, 0, 31);
  VariableDb.SetInt(1, 0, 0, 32);
  // Content 100 of data 1 would be content 0 of data 2; data 10000 of type 0 would be type 1.
  Run({DbOp(0, 1, 100, Write(0, 0), 9), DbOp(0, 10000, 0, Write(0, 0), 9), DbOp(100, 0, 0, Write(0, 0), 9)});
  EXPECT_EQ(Messages(), (std::vector<std::string>{kDbContentTooLarge, kDbDataTooLarge, kDbTypeTooLarge}));
  EXPECT_EQ(VariableDb.GetInt(0, 2, 0), 31);
  EXPECT_EQ(VariableDb.GetInt(1, 0, 0), 32);
  EXPECT_EQ(VariableDb.GetDataCount(0), 3);  // the record list did not grow to 10001
  SetVar(1, 5);
  Run({DbOp(0, 1, 100, Read(0, 0, 0), V(1)), DbOp(0, 99999, 0, Read(0, 0, 1), V(1))});
  EXPECT_EQ(Messages(), (std::vector<std::string>{kDbContentTooLarge, kDbDataTooLarge}));
  EXPECT_EQ(Var(1), 5);
}

TEST_F(DatabaseOperationTest, ReadsCellsOfTheThreeDatabases) {
  VariableDb.SetInt(1, 2, 1, 11);
  SystemDb.SetInt(1, 1, 0, 22);
  UserDb.SetInt(0, 1, 0, 33);
  SetVar(1, 4);
  Run({DbOp(1, 2, 1, Read(0, 0, 0), V(1))});
  EXPECT_EQ(Var(1), 11);
  Run({DbOp(1, 1, 0, Read(0, 1, 1), V(1))});
  EXPECT_EQ(Var(1), 33);
  Run({DbOp(0, 1, 0, Read(0, 2, 2), V(1))});
  EXPECT_EQ(Var(1), 0);
  // Indirect target: variable 2 holds the ID of variable 3.
  SetVar(2, V(3));
  Run({DbOp(0, 1, 0, Read(1, 0, 2), V(2))});
  EXPECT_EQ(Var(3), 33);
  // Without a base the numbers make an ordinary variable's ID: type 2, content 5 is normal variable 5.
  SetVar(5, 66);
  Run({DbOp(2, 0, 5, Read(0, 0, 3), V(6))});
  EXPECT_EQ(Var(6), 66);
  // Division by 0 divides by 1.
  VariableDb.SetInt(1, 2, 1, 0);
  Run({DbOp(1, 2, 1, Read(0, 4, 0), V(6))});
  EXPECT_EQ(Var(6), 66);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DatabaseOperationTest, ReadsStringCells) {
  SystemDb.SetString(1, 0, 1, "\x83\x5C" "def");
  SetStr(1, "abc");
  Run({DbOp(1, 0, 1, Read(0, 1, 1), S(1))});
  EXPECT_EQ(Str(1), "abc\x83\x5C" "def");
  Run({DbOp(1, 0, 1, Read(0, 0, 1), S(1))});
  EXPECT_EQ(Str(1), "\x83\x5C" "def");
  Run({DbOp(1, 0, 1, Read(0, 2, 1), S(1))});
  EXPECT_EQ(Str(1), "\x83\x5C" "def");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DatabaseOperationTest, KindMismatchesOnReadsAreReported) {
  SystemDb.SetString(1, 0, 1, "text");
  SetVar(1, 5);
  SetStr(1, "keep");
  Run({DbOp(1, 0, 1, Read(0, 0, 1), V(1)), DbOp(1, 0, 0, Read(0, 0, 1), S(1))});
  EXPECT_EQ(Messages(), (std::vector<std::string>{kRead4, kRead3}));
  EXPECT_EQ(Var(1), 5);
  EXPECT_EQ(Str(1), "keep");
}

TEST_F(DatabaseOperationTest, CountQueries) {
  struct CountCase {
    int32_t type, data, content, which, expected;
  };
  const CountCase cases[] = {
      {0, -1, 0, 0, 3},    // records of the variable database's type 0
      {2, -1, 0, 0, -1},   // a type without records
      {9, -1, 0, 0, -1},   // a type that does not exist
      {0, 0, -1, 0, 3},    // contents
      {0, -1, -1, 1, 2},   // both: the content count wins
      {1, -1, 0, 2, 2},    // the user database
      {0, -1, 0, 5, -1},   // no such database
  };
  for (const CountCase& c : cases) {
    SetVar(1, 1000);
    Run({DbOp(c.type, c.data, c.content, Read(0, 0, c.which), V(1))});
    EXPECT_EQ(Var(1), c.expected) << c.type << " " << c.data << " " << c.content << " " << c.which;
  }
  // Counts take the assignment too.
  SetVar(1, 10);
  Run({DbOp(0, -1, 0, Read(0, 1, 0), V(1))});
  EXPECT_EQ(Var(1), 13);
}

}  // namespace
}  // namespace interp_test

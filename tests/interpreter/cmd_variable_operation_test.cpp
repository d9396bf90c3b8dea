// The variable operation command: calculations, assignments, clamps, random ranges, indirect targets and
// operands, runs of targets, the database-cell form, real mode and the string path.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "interpreter/cmd_test_support.h"
#include "interpreter/command_messages.h"

namespace interp_test {
namespace {

// Flag bits in the low part of the options operand. Bit 0 clamps results to ±999999, and bit 1
// selects real mode. Bits 2 and 3 take A and B as literal numbers instead of resolving them. Bit 4
// uses the target's value as the real target ID. Bits 5 and 6 read the variable that the resolved
// A or B numbers. Bit 16 repeats the operation over consecutive targets, with the turn count in
// the operand after options.
constexpr int32_t kSixDigits = 0x1;
constexpr int32_t kReal = 0x2;
constexpr int32_t kPlainA = 0x4;
constexpr int32_t kPlainB = 0x8;
constexpr int32_t kPlain = kPlainA | kPlainB;
constexpr int32_t kIndirectTarget = 0x10;
constexpr int32_t kIndirectA = 0x20;
constexpr int32_t kIndirectB = 0x40;
constexpr int32_t kRun = 0x10000;

// The IDs these tests use: 2000000 + n names normal variable n and 3000000 + n names string
// variable n.
constexpr int32_t V(int32_t index) { return 2000000 + index; }
constexpr int32_t S(int32_t index) { return 3000000 + index; }
// The assignment kind goes in bits 8-11 and the calculation kind in bits 12-15, above the flags.
// For example, Options(1, 0, kPlain) is 0x100 | 0xC = 0x10C.
constexpr int32_t Options(int32_t assign, int32_t calc, int32_t flags = 0) { return flags | assign << 8 | calc << 12; }

// Builds a code-121 line from target, A, B and options. The extra operands are the run count in
// the run form, or type, data and content in the database-cell form.
EventCommand Op(int32_t target, int32_t a, int32_t b, int32_t options, std::vector<int32_t> more = {}) {
  std::vector<int32_t> operands{121, target, a, b, options};
  operands.insert(operands.end(), more.begin(), more.end());
  return Line(0, operands);
}

class VariableOperationTest : public CommandTest {};

// One table row: a readable name, the assignment and calculation kinds, extra flags, the literal A
// and B, the target's value before the line runs, and the value it must hold afterwards. Both the
// integer and the real tables use it.
struct IntegerCase {
  const char* name;
  int32_t assign;
  int32_t calc;
  int32_t flags;
  int32_t a;
  int32_t b;
  int32_t current;
  int32_t expected;
};

// A and B are plain numbers (bits 2 and 3), so that values of any size can be given.
const IntegerCase kIntegerCases[] = {
    {"add", 0, 0, 0, 3, 4, 99, 7},
    {"add clamps high", 0, 0, 0, 2000000000, 1, 0, 2000000000},
    {"sub clamps low", 0, 1, 0, -2000000000, 5, 0, -2000000000},
    {"add of two int extremes", 0, 0, 0, INT_MAX, INT_MAX, 0, 2000000000},
    {"mul", 0, 2, 0, -6, 7, 0, -42},
    {"mul clamps", 0, 2, 0, 100000, 100000, 0, 2000000000},
    {"mul of int extremes clamps", 0, 2, 0, INT_MIN, INT_MAX, 0, -2000000000},
    {"div truncates", 0, 3, 0, -7, 2, 0, -3},
    {"div by zero divides by one", 0, 3, 0, 7, 0, 0, 7},
    {"INT_MIN / -1 does not trap", 0, 3, 0, INT_MIN, -1, 0, INT_MAX},
    {"mod keeps the sign of A", 0, 4, 0, -7, 2, 0, -1},
    {"mod by zero", 0, 4, 0, 7, 0, 5, 0},
    {"INT_MIN % -1 does not trap", 0, 4, 0, INT_MIN, -1, 5, 0},
    {"and", 0, 5, 0, 12, 10, 0, 8},
    {"calc kinds 7-15 give 0", 0, 9, 0, 12, 10, 5, 0},
    {"six digits high", 0, 0, kSixDigits, 999999, 1, 0, 999999},
    {"six digits low", 0, 1, kSixDigits, -999999, 1, 0, -999999},
    {"six digits leaves small values", 0, 0, kSixDigits, 1, 2, 0, 3},
    {"+=", 1, 0, 0, 5, 0, 10, 15},
    {"+= clamps", 1, 0, 0, 5, 0, 2000000000, 2000000000},
    {"+= on an int extreme", 1, 0, 0, INT_MAX, 0, INT_MAX, 2000000000},
    {"-=", 2, 0, 0, 5, 0, 10, 5},
    {"-= clamps", 2, 0, 0, 2000000000, 0, -2000000000, -2000000000},
    {"*=", 3, 0, 0, 3, 0, -10, -30},
    {"*= clamps in 64 bits", 3, 0, 0, 2000000000, 0, 2000000000, 2000000000},
    {"/=", 4, 0, 0, 3, 0, 10, 3},
    {"/= 0 leaves the value", 4, 0, 0, 0, 0, 7, 7},
    {"/= -1 of INT_MIN", 4, 5, 0, -1, -1, INT_MIN, INT_MAX},
    {"%=", 5, 0, 0, 3, 0, 10, 1},
    {"%= 0", 5, 0, 0, 0, 0, 7, 0},
    {"lower bound raises", 6, 0, 0, 5, 0, 3, 5},
    {"lower bound keeps", 6, 0, 0, 5, 0, 8, 8},
    {"upper bound lowers", 7, 0, 0, 5, 0, 8, 5},
    {"upper bound keeps", 7, 0, 0, 5, 0, 3, 3},
    {"abs", 8, 1, 0, 0, 5, 9, 5},
    {"abs of INT_MIN saturates", 8, 5, 0, INT_MIN, -1, 0, INT_MAX},
    {"assign kinds 9-15 store nothing", 9, 0, 0, 1, 2, 42, 42},
    {"+= then six digits", 1, 0, kSixDigits, 1, 0, 999999, 999999},
};

// A test name made of a case's text.
std::string CaseName(const ::testing::TestParamInfo<IntegerCase>& info) {
  // Parameter names may hold only letters, digits and underscores, so operator signs are spelled
  // out and every other character becomes '_'. For example, "+= clamps" becomes "pluseq_clamps".
  // The table names must stay distinct after this mapping.
  std::string name;
  for (const char* p = info.param.name; *p; ++p) {
    switch (*p) {
      case '+': name += "plus"; break;
      case '-': name += "minus"; break;
      case '*': name += "times"; break;
      case '/': name += "over"; break;
      case '%': name += "mod"; break;
      case '=': name += "eq"; break;
      // The cast to unsigned char keeps isalnum defined for bytes above 127.
      default: name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
  }
  return name;
}

class IntegerTable : public VariableOperationTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerTable, Stores) {
  const IntegerCase& c = GetParam();
  SetVar(1, c.current);
  // kPlain is always added so A and B reach the calculation as given. For example, "mul clamps"
  // computes 100000 * 100000 = 10000000000, which is stored as 2000000000.
  Run({Op(V(1), c.a, c.b, Options(c.assign, c.calc, c.flags | kPlain))});
  EXPECT_EQ(Var(1), c.expected);
  // No integer row, including the ones at int extremes, may raise a report.
  EXPECT_TRUE(TakeReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerTable, ::testing::ValuesIn(kIntegerCases),
                         CaseName);

// Real mode keeps the fraction of A calc B and truncates toward zero when storing. For example,
// "*= 5/2" gives 3 * 2.5 = 7.5, stored as 7, and "-= 5/2" gives 1 - 2.5 = -1.5, stored as -1. By
// these rows, a result inside the 32-bit range is kept even beyond 2000000000, while one outside
// it becomes ±2000000000.
const IntegerCase kRealCases[] = {
    {"7 / 2 stores 3", 0, 3, 0, 7, 2, 0, 3},
    {"10 *= 1/4 stores 2", 3, 3, 0, 1, 4, 10, 2},
    {"%= 1/2 counts as 1", 5, 3, 0, 1, 2, 10, 0},
    {"%= 5/2 divides by 2", 5, 3, 0, 5, 2, 7, 1},
    {"+= 5/2", 1, 3, 0, 5, 2, 1, 3},
    {"-= 5/2", 2, 3, 0, 5, 2, 1, -1},
    {"*= 5/2", 3, 3, 0, 5, 2, 3, 7},
    {"*= reaching the bound is the bound", 3, 0, 0, 2, 0, 2000000000, 2000000000},
    {"/= 0 divides by 1", 4, 0, 0, 0, 0, 7, 7},
    {"/= 1/4", 4, 3, 0, 1, 4, 3, 12},
    {"lower bound", 6, 3, 0, 5, 2, 1, 2},
    {"upper bound", 7, 3, 0, 5, 2, 5, 2},
    {"abs", 8, 3, 0, -5, 2, 0, 2},
    {"product at the bound", 0, 2, 0, 100000, 100000, 0, 2000000000},
    {"mod", 0, 4, 0, 7, 0, 9, 0},
    {"and", 0, 5, 0, 12, 10, 0, 8},
    {"kinds 6 and up give 0", 0, 6, 0, 12, 10, 9, 0},
    {"sum above the int range is clamped", 0, 0, 0, 2000000000, 2000000000, 0, 2000000000},
    {"sum below the int range is clamped", 0, 0, 0, INT_MIN, INT_MIN, 0, -2000000000},
    {"a sum inside the int range is kept", 0, 0, 0, 2000000000, 100000000, 0, 2100000000},
    {"quotient beyond the int range", 4, 3, 0, 1, 4, INT_MAX, 2000000000},
    {"six digits", 0, 0, kSixDigits, 999999, 2, 0, 999999},
};

class RealTable : public VariableOperationTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(RealTable, Stores) {
  const IntegerCase& c = GetParam();
  SetVar(1, c.current);
  // The real rows check only the stored value, not the reports.
  Run({Op(V(1), c.a, c.b, Options(c.assign, c.calc, c.flags | kPlain | kReal))});
  EXPECT_EQ(Var(1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RealTable, ::testing::ValuesIn(kRealCases),
                         CaseName);

// Without plain bits, V(2) resolves to 30 and V(3) to 12, giving 42. With only kPlainA, A stays
// the number 2000002, and B = 12, being no variable ID, resolves to itself.
TEST_F(VariableOperationTest, OperandsAreResolvedUnlessPlain) {
  SetVar(2, 30);
  SetVar(3, 12);
  Run({Op(V(1), V(2), V(3), Options(0, 0)), Op(V(4), V(2), 12, Options(0, 0, kPlainA))});
  EXPECT_EQ(Var(1), 42);
  EXPECT_EQ(Var(4), V(2) + 12);
}

// Calculation kind 6 draws between A and B whichever one is larger. 400 draws with bounds 10 and 3
// must produce exactly the eight values 3 to 10.
TEST_F(VariableOperationTest, RandomStaysInsideTheBoundsInEitherOrder) {
  std::set<int32_t> seen;
  for (int i = 0; i < 400; ++i) {
    Run({Op(V(1), 10, 3, Options(0, 6, kPlain))});
    seen.insert(Var(1));
  }
  EXPECT_EQ(seen, (std::set<int32_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  // Far-apart bounds: the span does not overflow and the value stays inside.
  for (int i = 0; i < 50; ++i) {
    // The full int span has 2^32 values. Only the absence of reports is checked here, since any
    // int32 lies inside.
    Run({Op(V(1), INT_MIN, INT_MAX, Options(0, 6, kPlain))});
    Run({Op(V(2), 5, 5, Options(0, 6, kPlain))});
    EXPECT_EQ(Var(2), 5);
  }
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(VariableOperationTest, EveryIntegerStoreAsksForAPageRefresh) {
  Run({Op(V(1), 1, 2, Options(0, 0)), Op(V(1), 1, 2, Options(0, 0))});
  EXPECT_EQ(PageRefreshCount(), 2);
}

TEST_F(VariableOperationTest, IndirectTargetAndOperands) {
  // Variable 10 holds 5: the store goes to normal variable 5.
  SetVar(10, 5);
  Run({Op(V(10), 7, 0, Options(0, 0, kPlain | kIndirectTarget))});
  EXPECT_EQ(Var(5), 7);
  EXPECT_EQ(Var(10), 5);
  // += through the indirection uses the redirected variable's value.
  Run({Op(V(10), 3, 0, Options(1, 0, kPlain | kIndirectTarget))});
  EXPECT_EQ(Var(5), 10);
  // A full ID held in the variable is used as it is.
  SetVar(10, V(6));
  Run({Op(V(10), 8, 0, Options(0, 0, kPlain | kIndirectTarget))});
  EXPECT_EQ(Var(6), 8);
  // Indirect A and B: the resolved values 1 and 2 name normal variables 1 and 2.
  SetVar(1, 100);
  SetVar(2, 23);
  SetVar(20, 1);
  Run({Op(V(7), V(20), 2, Options(0, 0, kPlainB | kIndirectA | kIndirectB))});
  EXPECT_EQ(Var(7), 123);
}

// The count is the number of extra turns: a count of 2 touches V(10), V(11) and V(12), each += 1,
// and leaves V(13) at 4.
TEST_F(VariableOperationTest, RunsOfTargets) {
  SetVar(10, 1);
  SetVar(11, 2);
  SetVar(12, 3);
  SetVar(13, 4);
  Run({Op(V(10), 1, 0, Options(1, 0, kPlain | kRun), {2})});
  EXPECT_EQ(Var(10), 2);
  EXPECT_EQ(Var(11), 3);
  EXPECT_EQ(Var(12), 4);
  EXPECT_EQ(Var(13), 4);
  // A negative count counts as 0.
  Run({Op(V(10), 1, 0, Options(1, 0, kPlain | kRun), {-5})});
  // With the count taken as 0, only V(10) changes, from 2 to 3.
  EXPECT_EQ(Var(10), 3);
  EXPECT_EQ(Var(11), 3);
  // The count is read only with the run bit.
  Run({Op(V(10), 0, 0, Options(0, 0, kPlain), {3})});
  EXPECT_EQ(Var(10), 0);
  EXPECT_EQ(Var(11), 3);
  EXPECT_TRUE(TakeReports().empty());
}

// V(99998) and V(99999) are 2099998 and 2099999. The next turn, 2100000, lies past the normal
// variables, so it is reported once and the run stops despite the INT_MAX count.
TEST_F(VariableOperationTest, AHugeRunStopsAtTheEndOfItsRangeWithOneReport) {
  Run({Op(V(99998), 9, 0, Options(0, 0, kPlain | kRun), {INT_MAX})});
  EXPECT_EQ(Var(99998), 9);
  EXPECT_EQ(Var(99999), 9);
  EXPECT_EQ(Variables.GetInt(2100000), 0);  // the spare variables are not reached
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], kVarOpTargetOutOfRange);
  EXPECT_EQ(reports[0][2], FormatInterpreterText(kVarOpTargetDetail, 2100000LL));
}

TEST_F(VariableOperationTest, ARunNeverWrapsPastTheLargestId) {
  // The IDs above every range are refused by the store one by one; the run ends at the largest ID.
  Run({Op(INT_MAX - 2, 1, 0, Options(0, 0, kPlain | kRun), {100})});
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[3][0], kVarOpTargetOutOfRange);
  EXPECT_EQ(reports[3][2], FormatInterpreterText(kVarOpTargetDetail, 2147483648LL));
}

TEST_F(VariableOperationTest, ARunOverDatabaseCellsStaysInItsRecord) {
  // One hundred content codes give content numbers 0-99, so 1100000098 starts at data 0, content
  // 98 of type 0, as the GetInt checks show.
  VariableDb = MakeDatabase(1, std::vector<int32_t>(100, 0), 2);
  for (int32_t j = 0; j < 100; ++j) VariableDb.types[0].contentCodes[static_cast<size_t>(j)] = 1000 + j;
  VariableDb.SetDataCount(0, 2);
  // With a count of 10, only contents 98 and 99 are written. Content 100 gives the single report,
  // and data 1 content 0 is left untouched.
  Run({Op(1100000098, 5, 0, Options(0, 0, kPlain | kRun), {10})});
  EXPECT_EQ(VariableDb.GetInt(0, 0, 98), 5);
  EXPECT_EQ(VariableDb.GetInt(0, 0, 99), 5);
  EXPECT_EQ(VariableDb.GetInt(0, 1, 0), 0);
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], kVarOpTargetOutOfRange);
}

TEST_F(VariableOperationTest, DatabaseCellForm) {
  VariableDb = MakeDatabase(2, {1000, 1001, 2000}, 3);
  SetVar(1, 1);
  // Type 1, data given by variable 1, content 1.
  Run({Op(1100000000, 40, 2, Options(0, 0, kPlain), {1, V(1), 1})});
  EXPECT_EQ(VariableDb.GetInt(1, 1, 1), 42);
  // Assignment kind 1 adds 8 to the 42 already in the cell, giving 50.
  Run({Op(1100000000, 8, 0, Options(1, 0, kPlain), {1, 1, 1})});
  EXPECT_EQ(VariableDb.GetInt(1, 1, 1), 50);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(VariableOperationTest, TheDatabaseFormWithARunIsBoundedToo) {
  // Operand 5 is both the type (resolved: variable 1 holds 1) and the count of turns (taken literally):
  // the turns stop at the end of the record that operand 1 names.
  VariableDb = MakeDatabase(2, {1000, 1001, 2000}, 3);
  SetVar(1, 1);
  Run({Op(1100000000, 1, 0, Options(1, 0, kPlain | kRun), {V(1), 0, 0})});
  EXPECT_EQ(VariableDb.GetInt(1, 0, 0), 100);
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0][0], kVarOpTargetOutOfRange);
}

struct CellCase {
  int32_t type, data, content;
};

TEST_F(VariableOperationTest, DatabaseCellNumbersOutsideTheirFieldsAreReported) {
  VariableDb = MakeDatabase(2, {1000, 1001, 2000}, 3);
  // Each case puts exactly one field out of range: content 100, data 10000, type 100, or -1 in any
  // field. Each must give one report naming all three numbers.
  const CellCase cases[] = {{0, 0, 100}, {0, 10000, 0}, {100, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 0, -1}};
  for (const CellCase& c : cases) {
    Run({Op(1100000000, 9, 0, Options(0, 0, kPlain), {c.type, c.data, c.content})});
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u) << c.type << " " << c.data << " " << c.content;
    EXPECT_EQ(reports[0][0], kVarOpDbCellOutOfRange);
    EXPECT_EQ(reports[0][2], FormatInterpreterText(kDbCellDetail, c.type, c.data, c.content));
  }
  // None of the refused writes may reach a cell.
  for (int32_t t = 0; t < 2; ++t)
    for (int32_t d = 0; d < 3; ++d)
      for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(VariableDb.GetInt(t, d, k), 0);
}

// Assignment 0 stores A's text followed by B's, and assignment 1 appends the same text to the old
// value. Neither touches the page refresh or the reports.
TEST_F(VariableOperationTest, StringTargetConcatenates) {
  SetStr(1, "abc");
  SetStr(2, "def");
  SetStr(3, "old");
  Run({Op(S(3), S(1), S(2), Options(0, 0))});
  EXPECT_EQ(Str(3), "abcdef");
  SetStr(3, "old");
  Run({Op(S(3), S(1), S(2), Options(1, 0))});
  EXPECT_EQ(Str(3), "oldabcdef");
  // Other calculation kinds, or a B that is not a string, add nothing.
  Run({Op(S(3), S(1), S(2), Options(0, 1))});
  EXPECT_EQ(Str(3), "abc");
  Run({Op(S(3), S(1), V(1), Options(0, 0))});
  EXPECT_EQ(Str(3), "abc");
  // A of 0 starts from nothing.
  Run({Op(S(3), 0, S(2), Options(0, 0))});
  EXPECT_EQ(Str(3), "def");
  EXPECT_EQ(PageRefreshCount(), 0);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(VariableOperationTest, StringPathExpandsShiftJisTextWithEscapes) {
  SetVar(1, 57);
  SetStr(1, "\x95\x5C\\v[1]");  // 表 (its second byte is a backslash byte), then the value of variable 1
  // The two-byte character must be copied whole, and only the \v[1] after it is replaced by 57.
  Run({Op(S(4), S(1), 0, Options(0, 0))});
  EXPECT_EQ(Str(4), "\x95\x5C" "57");
}

TEST_F(VariableOperationTest, StringTargetWithANumberIsReportedAndKept) {
  SetStr(3, "keep");
  SetVar(1, 5);
  // A resolves to the number 5, which is not a string, so the target keeps its text.
  Run({Op(S(3), V(1), 0, Options(0, 0))});
  EXPECT_EQ(Str(3), "keep");
  // A plain A is refused too, even when it names a string.
  SetStr(1, "abc");
  Run({Op(S(3), S(1), 0, Options(0, 0, kPlainA))});
  EXPECT_EQ(Str(3), "keep");
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 2u);
  // Both refusals give the same fixed report with an empty third part.
  for (const Report& r : reports) {
    EXPECT_EQ(r[0], "\x83G\x83\x89\x81[\x81" "F[\x95\xCF\x90\x94\x91\x80\x8D\xEC] \x8Ai\x94[\x90\xE6\x82\xCC\x93\xE0\x97"
                    "e\x82\xAA\x95\xB6\x8E\x9A\x97\xF1\x82\xC8\x82\xCC\x82\xC9");
    EXPECT_EQ(r[1], "\x81@\x81@\x90\x94\x92l\x82\xF0\x8Ai\x94[\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
    EXPECT_EQ(r[2], "");
  }
}

TEST_F(VariableOperationTest, AnIndirectTargetHoldingAStringIdMakesAStringAssignment) {
  SetStr(1, "abc");
  SetVar(10, S(2));
  // Variable 10 holds S(2), so the store goes to string 2, while variable 10 itself keeps its
  // value.
  Run({Op(V(10), S(1), 0, Options(0, 0, kIndirectTarget))});
  EXPECT_EQ(Str(2), "abc");
  EXPECT_EQ(Var(10), S(2));
}

TEST_F(VariableOperationTest, AStringTargetEndsARun) {
  SetStr(1, "x");
  // A run bit with a count of 3 still writes only S(5), and S(6) stays empty.
  Run({Op(S(5), S(1), 0, Options(0, 0, kRun), {3})});
  EXPECT_EQ(Str(5), "x");
  EXPECT_EQ(Str(6), "");
}

}  // namespace
}  // namespace interp_test

// The variable store: every ID range for reading and writing integers and strings, with the exact error
// texts, the random generator, rebasing by an interpreter, and the store's save section.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/sjis.h"
#include "data/byte_cursor.h"
#include "interpreter/interpreter_test_support.h"
#include "platform/testing.h"

namespace interp_test {
namespace {

std::string Sj(const char* utf8) { return Utf8ToSjis(utf8); }

// Expected reports, written from the texts as the system shows them.
Report WithLocation(const std::string& message, const std::string& detail = std::string()) {
  return {message, FormatErrorLocation(), detail};
}
Report Plain(const std::string& message) { return {message, std::string(), std::string()}; }

std::string ErrorA(int id) { return Sj("格納先IDが1000000未満です => ") + std::to_string(id); }
const std::string kErrorB = Sj("格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です、格納できません");
const std::string kErrorBString = Sj("格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません");
const std::string kErrorC = Sj("整数をコモンセルフの文字列域に代入しようとしました");
const std::string kErrorD = Sj("文字列をコモンセルフの整数域に代入しようとしました");
const std::string kErrorE = Sj("可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました");
const std::string kErrorF = Sj("DBの「文字列」を格納すべき場所に「変数」を代入しようとしました");
const std::string kErrorFGiven = Sj("可変DBの「文字列」を格納すべき場所に「変数」を代入しようとしました");
std::string ErrorG(int id, int value) {
  return Sj("格納先 ") + std::to_string(id) + Sj(" 代入値 ") + std::to_string(value) +
         Sj("  変数処理:エラー、代入できません");
}
std::string ErrorH(int id, const std::string& text) {
  return Sj("格納先 ") + std::to_string(id) + Sj(" 代入値「") + text +
         Sj("」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました");
}
const std::string kErrorR = Sj("読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません");
std::string ErrorS(int id) { return Sj("「変数」呼び出し時の呼び出しIDが不適切です => ID ") + std::to_string(id); }
std::string Target(int id) { return Sj("格納先 ") + std::to_string(id); }

class VariableStoreTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    map.mapId = 3;
    FakeEvent event;
    event.id = 7;
    event.place = CharacterPlace{11, 21, 4};
    map.events.push_back(event);
    map.heroPlace = CharacterPlace{5, 9, -2};
    Variables.SetInt(2000000 + 4, 44);
    Variables.SetInt(2300000 + 8, 38);
    Variables.SetString(3000000 + 2, "two");
    Variables.SetInt(1000000 + 7 * 10 + 3, 73);
    Variables.SetInt(15000000 + 3 * 100 + 1, 31);
    Variables.SetString(15000000 + 3 * 100 + 6, "cs");
    MainInterpreter.messageTagNumber = 12;
    UserDb = MakeDatabase(2, {1000, 2000}, 3);
    UserDb.SetInt(1, 2, 0, 120);
    UserDb.SetString(1, 2, 1, "user");
    SystemDb = MakeDatabase(2, {1000, 2000}, 3);
    SystemDb.SetInt(1, 1, 0, 130);
    VariableDb = MakeDatabase(2, {1000, 2000}, 3);
    VariableDb.SetInt(1, 2, 0, 110);
    VariableDb.SetString(1, 2, 1, "var");
    TakeReports();
  }
};

struct IntReadCase {
  int32_t id;
  int32_t value;
  bool reported;  // the report itself is checked by the cases below
};

TEST_F(VariableStoreTest, ReadsIntegersFromEveryRange) {
  const IntReadCase cases[] = {
      {999999, 999999, false},            // a literal is its own value
      {-5, -5, false},                    //
      {1000000 + 73, 73, false},          // map 3, event 7, slot 3
      {1000000 + 74, 0, false},           // a slot never written
      {1000000 + 99990, 0, false},        // an event past the list
      {1100000 + 3, 0, false},            // the relative range, unrebased: read as event 0's slot 3
      {1600000 + 1, 0, false},            // this common event's self variable, unrebased
      {1700000, 0, false},                // no range
      {2000000 + 4, 44, false},           // normal variable 4
      {2000000 + 99999, 0, false},        // never written
      {2300000 + 8, 38, false},           // spare set 3
      {2900000 + 1, 0, false},            // spare set 9, never written
      {4000000, 0, false},                // no range
      {8000000, 0, false},                // random 0..0
      {9000000, 12, false},               // system variable 0
      {9100000 + 70, 5, false},           // event 7, x in tiles (half-tile 11 / 2)
      {9100000 + 71, 10, false},          // event 7, y in tiles
      {9100000 + 72, 11, false},          // event 7, x in half tiles
      {9100000 + 73, 21, false},          // y in half tiles
      {9100000 + 74, 4, false},           // height offset
      {9100000 + 75, 0, false},           // slot 5-9
      {9100000 + 80, 0, false},           // event 8 does not exist
      {9180000, 2, false},                // hero x in tiles (5 / 2)
      {9180000 + 2, 5, false},            // hero x in half tiles
      {9180000 + 4, -2, false},           // hero height
      {9180000 + 9, 0, false},            //
      {9190000 + 2, 0, false},            // this event's position, unrebased
      {9900000 + 1, 0, false},            // a system string read as an integer
      {15000000 + 301, 31, false},        // common event 3, slot 1
      {15000000 + 306, 0, false},         // a string slot read as an integer
      {15000000 + 999999, 0, false},      // never written
      {1000000000 + 1 * 1000000 + 1 * 100 + 0, 0, false},  // user db type 1 data 1 content 0
      {1000000000 + 1 * 1000000 + 2 * 100 + 0, 120, false},  // user db type 1 data 2 content 0
      {1300000000 + 1 * 1000000 + 1 * 100 + 0, 130, false},  // system db
      {1100000000 + 1 * 1000000 + 2 * 100 + 0, 110, false},  // variable db
      {1200000000, 0, false},             // no range
      {1400000000, 0, false},             // no range
  };
  for (const IntReadCase& c : cases) {
    EXPECT_EQ(Variables.GetInt(c.id), c.value) << c.id;
    EXPECT_TRUE(TakeReports().empty()) << c.id;
  }
}

TEST_F(VariableStoreTest, RefusedIntegerReadsAreReported) {
  EXPECT_EQ(Variables.GetInt(1500000), 0);
  EXPECT_EQ(TakeReports(), std::vector<Report>{WithLocation(kErrorR)});
  EXPECT_EQ(Variables.GetInt(3000000), -1);
  EXPECT_EQ(TakeReports(), std::vector<Report>{WithLocation(ErrorS(3000000))});
  EXPECT_EQ(Variables.GetInt(3000000 + 2), -1);
  EXPECT_EQ(TakeReports(), std::vector<Report>{WithLocation(ErrorS(3000002))});
}

TEST_F(VariableStoreTest, ReadsNeverGrowTheLists) {
  const size_t sets = Variables.variables.size();
  const size_t normals = Variables.variables[0].size();
  Variables.GetInt(2000000 + 50000);
  Variables.GetInt(2900000 + 5);
  Variables.GetString(3000000 + 900);
  Variables.GetInt(1000000 + 400);
  EXPECT_EQ(Variables.variables.size(), sets);
  EXPECT_EQ(Variables.variables[0].size(), normals);
  EXPECT_EQ(Variables.strings.size(), 3u);
  EXPECT_EQ(Variables.selfVariables.size(), 4u);
}

TEST_F(VariableStoreTest, WritesGrowTheListsToTheIndex) {
  VariableStore store;
  store.SetInt(2000000 + 5, 7);
  ASSERT_EQ(store.variables.size(), 1u);
  EXPECT_EQ(store.variables[0].size(), 6u);
  EXPECT_EQ(store.variables[0][5], 7);
  store.SetInt(2400000 + 2, 9);
  EXPECT_EQ(store.variables.size(), 5u);
  EXPECT_EQ(store.variables[4].size(), 3u);
  store.SetString(3000000 + 4, "s");
  EXPECT_EQ(store.strings.size(), 5u);
  store.SetInt(1000000 + 12, 1);  // current map 3, event 1, slot 2
  ASSERT_EQ(store.selfVariables.size(), 4u);
  ASSERT_EQ(store.selfVariables[3].size(), 2u);
  EXPECT_EQ(store.selfVariables[3][1].size(), 3u);
  store.SetInt(15000000 + 210, 4);
  ASSERT_EQ(store.commonSelfInts.size(), 3u);
  EXPECT_EQ(store.commonSelfInts[2].size(), 11u);
  store.SetString(15000000 + 207, "x");
  ASSERT_EQ(store.commonSelfStrings.size(), 3u);
  EXPECT_EQ(store.commonSelfStrings[2].size(), 3u);
  EXPECT_EQ(store.commonSelfStrings[2][2], "x");
}

struct IntWriteCase {
  int32_t id;
  int32_t readBack;          // -1000 when the ID cannot be read back as written
  const char* error;         // "A", "B", "C", "E", "G" or ""
};

TEST_F(VariableStoreTest, WritesIntegersToEveryRange) {
  const IntWriteCase cases[] = {
      {999999, -1000, "A"},
      {-3, -1000, "A"},
      {1000000 + 75, 77, ""},
      {1500000 + 5, -1000, "B"},
      {1600000 + 5, -1000, "G"},
      {1700000, -1000, "G"},
      {2000000 + 9, 77, ""},
      {2900000 + 9, 77, ""},
      {3000000 + 1, -1000, "G"},
      {8000000 + 5, -1000, "G"},
      {9000000, 77, ""},
      {9190000 + 1, -1000, "G"},
      {9900000 + 1, -1000, "G"},
      {15000000 + 302, 77, ""},
      {15000000 + 399, 77, ""},
      {15000000 + 305, -1000, "C"},
      {15000000 + 309, -1000, "C"},
      {1000000000 + 1000000 + 200, -1000, "G"},
      {1300000000 + 1000000 + 200, -1000, "G"},
      {1100000000 + 1000000 + 200, 77, ""},
      {1100000000 + 1000000 + 201, -1000, "E"},
      {1400000000, -1000, "G"},
  };
  for (const IntWriteCase& c : cases) {
    Variables.SetInt(c.id, 77);
    std::vector<Report> expected;
    const std::string error = c.error;
    if (error == "A") expected.push_back(WithLocation(ErrorA(c.id)));
    if (error == "B") expected.push_back(WithLocation(kErrorB));
    if (error == "C") expected.push_back(Plain(kErrorC));
    if (error == "E") expected.push_back(WithLocation(kErrorE, Target(c.id)));
    if (error == "G") expected.push_back(WithLocation(ErrorG(c.id, 77)));
    EXPECT_EQ(TakeReports(), expected) << c.id;
    if (c.readBack != -1000) {
      EXPECT_EQ(Variables.GetInt(c.id), c.readBack) << c.id;
    }
  }
}

TEST_F(VariableStoreTest, PositionWritesSetTheGridAndHeightOnly) {
  Variables.SetInt(9180000, 3);
  EXPECT_EQ(map.heroPlace.halfX, 6);
  Variables.SetInt(9180000 + 1, 4);
  EXPECT_EQ(map.heroPlace.halfY, 8);
  Variables.SetInt(9180000 + 3, 13);
  EXPECT_EQ(map.heroPlace.halfY, 13);
  Variables.SetInt(9180000 + 4, 16);
  EXPECT_EQ(map.heroPlace.heightOffset, 16);
  Variables.SetInt(9180000 + 6, 99);  // slots 5-9: nothing
  Variables.SetInt(9100000 + 72, 40);
  EXPECT_EQ(map.events[0].place.halfX, 40);
  Variables.SetInt(9100000 + 90, 40);  // event 9 does not exist: nothing
  Variables.SetInt(9180000, 2000000000);  // twice the value saturates instead of wrapping
  EXPECT_EQ(map.heroPlace.halfX, INT32_MAX);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(VariableStoreTest, ReadsStringsFromEveryRange) {
  const std::string error = "<<ERROR>>";
  const std::pair<int32_t, std::string> cases[] = {
      {5, error},
      {1000000 + 73, error},
      {2000000, error},
      {2000000 + 4, error},
      {3000000 + 2, "two"},
      {3000000 + 999999, ""},
      {8000000, error},
      {9000000, error},
      {9180000, error},
      {9900000 + 7, ""},
      {15000000 + 306, "cs"},
      {15000000 + 309, ""},
      {15000000 + 301, error},
      {1000000000 + 1000000 + 201, "user"},
      {1000000000 + 1000000 + 200, error},
      {1100000000 + 1000000 + 201, "var"},
      {1300000000 + 1000000 + 201, ""},
      {1600000 + 6, error},
      {1400000000, error},
  };
  for (const auto& [id, text] : cases) {
    EXPECT_EQ(Variables.GetString(id), text) << id;
    EXPECT_TRUE(TakeReports().empty()) << id;
  }
  EXPECT_EQ(Variables.GetString(1500000 + 9), error);
  EXPECT_EQ(TakeReports(), std::vector<Report>{WithLocation(kErrorR)});
}

TEST_F(VariableStoreTest, WritesStringsToEveryRange) {
  const std::pair<int32_t, const char*> cases[] = {
      {999999, "H"},
      {1000000 + 73, "H"},
      {1500000, "B'"},
      {1600000 + 5, "H"},
      {2000000 + 4, "H"},
      {3000000 + 8, ""},
      {8000000, "H"},
      {9000000, "H"},
      {9100000, "H"},
      {9900000 + 10, ""},  // a system string (ignored by the stand-in hooks, no report)
      {15000000 + 307, ""},
      {15000000 + 310, "D"},
      {15000000 + 300, "D"},
      {1000000000 + 1000000 + 201, "H"},
      {1300000000 + 1000000 + 201, "H"},
      {1100000000 + 1000000 + 201, ""},
      {1100000000 + 1000000 + 200, "F"},
      {1400000000, "H"},
  };
  for (const auto& [id, errorKind] : cases) {
    Variables.SetString(id, "txt");
    std::vector<Report> expected;
    const std::string error = errorKind;
    if (error == "H") expected.push_back(WithLocation(ErrorH(id, "txt")));
    if (error == "B'") expected.push_back(WithLocation(kErrorBString));
    if (error == "D") expected.push_back(WithLocation(kErrorD, Target(id)));
    if (error == "F") expected.push_back(WithLocation(kErrorF, Target(id)));
    EXPECT_EQ(TakeReports(), expected) << id;
  }
  EXPECT_EQ(Variables.GetString(3000000 + 8), "txt");
  EXPECT_EQ(Variables.GetString(15000000 + 307), "txt");
  EXPECT_EQ(Variables.GetString(1100000000 + 1000000 + 201), "txt");
}

TEST_F(VariableStoreTest, AGivenDatabaseStandsInForTheVariableDatabase) {
  Database slot = MakeDatabase(2, {1000, 2000}, 1);
  // Reads of the given database do not grow it; writes do.
  EXPECT_EQ(Variables.GetInt(1100000000 + 1000000 + 500, &slot), 0);
  EXPECT_EQ(slot.GetDataCount(1), 1);
  TakeReports();
  Variables.SetInt(1100000000 + 1000000 + 500, 8, &slot);
  EXPECT_EQ(slot.GetDataCount(1), 6);
  EXPECT_EQ(slot.GetInt(1, 5, 0), 8);
  Variables.SetString(1100000000 + 1000000 + 500, "x", &slot);
  EXPECT_EQ(TakeReports(), std::vector<Report>{WithLocation(kErrorFGiven, Target(1101000500))});
  EXPECT_EQ(VariableDb.GetDataCount(1), 3);
}

TEST_F(VariableStoreTest, ReadingAVariableDatabaseCellPastTheTypeGrowsIt) {
  EXPECT_EQ(Variables.GetInt(1100000000 + 1000000 + 700), 0);
  EXPECT_EQ(VariableDb.GetDataCount(1), 8);
  EXPECT_EQ(Variables.GetString(1100000000 + 1000000 + 901), "");
  EXPECT_EQ(VariableDb.GetDataCount(1), 10);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(VariableStoreTest, RandomRangeGivesZeroToN) {
  for (int i = 0; i < 200; ++i) {
    const int32_t value = Variables.GetInt(8000000 + 6);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 6);
    EXPECT_EQ(Variables.GetInt(8000000), 0);
  }
}

TEST_F(VariableStoreTest, SelfVariablesOfNoMapAreNeitherReadNorWritten) {
  map.mapId = -1;
  VariableStore store;
  store.SetInt(1000000 + 5, 9);
  EXPECT_TRUE(store.selfVariables.empty());
  EXPECT_EQ(store.GetInt(1000000 + 5), 0);
  // A one-shot map override addresses another map and is used up by the access.
  store.mapOverride = 2;
  store.SetInt(1000000 + 5, 9);
  EXPECT_EQ(store.mapOverride, -1);
  store.mapOverride = 2;
  EXPECT_EQ(store.GetInt(1000000 + 5), 9);
  EXPECT_TRUE(TakeReports().empty());
}

TEST(NextRandomTest, SequenceFromAKnownState) {
  NextRandom(2, 12345);
  EXPECT_EQ(NextRandom(1), 12345u);
  uint32_t state = 12345;
  for (int i = 0; i < 5; ++i) {
    state = (state * 1103515245u + 94123u) >> 4;
    EXPECT_EQ(NextRandom(0), state);
  }
  // Worked out by hand for the first step: 12345 * 1103515245 + 94123 = 13622895293148 -> mod 2^32 =
  // 3453911772... shifted right by 4.
  NextRandom(2, 12345);
  const uint64_t product = uint64_t{12345} * 1103515245u + 94123u;
  EXPECT_EQ(NextRandom(0), static_cast<uint32_t>(product & 0xFFFFFFFFu) >> 4);
  NextRandom(2, 0);
  EXPECT_EQ(NextRandom(0), 94123u >> 4);
  EXPECT_EQ(NextRandom(0), ((94123u >> 4) * 1103515245u + 94123u) >> 4);
}

TEST(NextRandomTest, TheFirstCallSeedsFromTheTickCount) {
  const uint32_t savedState = RandomState;
  const bool savedSeeded = RandomSeeded;
  platform_testing::SetTickCount([] { return 0x89ABCDEFu; });
  RandomSeeded = false;
  EXPECT_EQ(NextRandom(1), 0x89ABCDEFu);
  RandomSeeded = false;
  EXPECT_EQ(NextRandom(0), (0x89ABCDEFu * 1103515245u + 94123u) >> 4);
  // Setting the state on the first call seeds first and then sets.
  RandomSeeded = false;
  EXPECT_EQ(NextRandom(2, 5), 5u);
  EXPECT_EQ(NextRandom(1), 5u);
  platform_testing::SetTickCount({});
  RandomState = savedState;
  RandomSeeded = savedSeeded;
}

// Run in a process of its own by the test below: prints the first number the process draws.
TEST(NextRandomTest, FirstNumberOfThisProcess) {
  if (std::getenv("TARV_PRINT_FIRST_RANDOM") == nullptr) return;
  std::printf("first random: %u\n", NextRandom(0));
}

TEST(NextRandomTest, FreshProcessesDrawDifferentFirstNumbers) {
  auto firstNumber = [] {
    std::string command =
        "TARV_PRINT_FIRST_RANDOM=1 /proc/" + std::to_string(getpid()) +
        "/exe --gtest_filter=NextRandomTest.FirstNumberOfThisProcess 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (pipe != nullptr) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
      pclose(pipe);
    }
    size_t at = out.find("first random: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  const std::string first = firstNumber();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string second = firstNumber();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
}

TEST_F(VariableStoreTest, InterpretersRebaseTheRelativeRanges) {
  EventInterpreter interpreter;
  interpreter.Start(std::vector<EventCommand>{}, 7, 12);
  EXPECT_EQ(interpreter.originMapId, 3);
  interpreter.SetVariable(1600000 + 3, 5);
  EXPECT_EQ(Variables.GetInt(15000000 + 1203), 5);
  EXPECT_EQ(interpreter.GetValue(1600000 + 3), 5);
  interpreter.SetString(1600000 + 7, "self");
  EXPECT_EQ(Variables.GetString(15000000 + 1207), "self");
  EXPECT_EQ(interpreter.GetString(1600000 + 7), "self");
  EXPECT_EQ(interpreter.GetValue(1100000 + 3), 73);     // event 7's slot 3 on map 3
  EXPECT_EQ(interpreter.GetValue(9190000 + 2), 11);     // event 7's x in half tiles
  // Self variables address the map the list was started on, after a transfer too.
  map.mapId = 9;
  interpreter.SetVariable(1100000 + 2, 42);
  EXPECT_EQ(Variables.selfVariables[3][7][2], 42);
  EXPECT_EQ(interpreter.GetValue(1100000 + 2), 42);
  EXPECT_EQ(Variables.GetInt(1000000 + 72), 0);  // map 9
  // Strings rebase only the common-self range.
  EXPECT_EQ(interpreter.GetString(1100000 + 2), "<<ERROR>>");
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(VariableStoreTest, AnInterpreterWithoutAnEventRebasesIntoTheLiterals) {
  EventInterpreter idle;
  idle.Reset();
  EXPECT_EQ(idle.GetValue(1100000 + 4), 999994);
  idle.SetVariable(1100000 + 4, 1);
  EXPECT_EQ(TakeReports(), std::vector<Report>{WithLocation(ErrorA(999994))});
}

TEST_F(VariableStoreTest, RebasedIdsAreWorkedOutIn64Bits) {
  EventInterpreter interpreter;
  interpreter.Start(std::vector<EventCommand>{}, 7, 30000000);
  // 15000000 + 30000000 * 100 does not fit 32 bits: it names no place.
  EXPECT_EQ(interpreter.RebaseId(1600000 + 1), INT32_MAX);
  EXPECT_EQ(interpreter.GetValue(1600000 + 1), 0);
  interpreter.SetVariable(1600000 + 1, 5);
  EXPECT_EQ(TakeReports(), std::vector<Report>{WithLocation(ErrorG(INT32_MAX, 5))});
}

// --- the save section ---

std::vector<uint8_t> WriteSection(const VariableStore& store, int32_t* stringsCut = nullptr) {
  std::vector<uint8_t> bytes;
  SaveCursor.SetBuffer(&bytes);
  const int32_t cut = store.WriteState();
  if (stringsCut) *stringsCut = cut;
  SaveCursor.Clear();
  return bytes;
}

bool ReadSection(VariableStore& store, const std::vector<uint8_t>& bytes, bool restoreSeed) {
  SaveCursor.SetImage(bytes);
  const bool ok = store.ReadState(restoreSeed);
  return ok;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

TEST_F(VariableStoreTest, SectionLayoutAssembledByHand) {
  std::vector<uint8_t> bytes;
  Put32(bytes, 0xDEADBEEF);                // random state
  Put32(bytes, 2);                         // two maps
  Put32(bytes, 0);                         //   map 0: no events
  Put32(bytes, 1);                         //   map 1: one event
  bytes.push_back(2);                      //     two slots
  Put32(bytes, 5);
  Put32(bytes, static_cast<uint32_t>(-6));
  Put32(bytes, 1);                         // one variable set
  Put32(bytes, 3);
  Put32(bytes, 10);
  Put32(bytes, 20);
  Put32(bytes, 30);
  Put32(bytes, 2);                         // two string variables
  Put16(bytes, 1);
  bytes.push_back(0);                      //   ""
  Put16(bytes, 4);
  bytes.insert(bytes.end(), {'a', 'b', 'c', 0});
  Put32(bytes, 1);                         // common self integers of one common event
  bytes.push_back(1);
  Put32(bytes, 99);
  Put32(bytes, 1);                         // common self strings of one common event
  bytes.push_back(1);
  Put16(bytes, 3);
  bytes.insert(bytes.end(), {'h', 'i', 0});

  VariableStore store;
  NextRandom(2, 1);
  ASSERT_TRUE(ReadSection(store, bytes, false));
  EXPECT_EQ(NextRandom(1), 1u);  // the seed is kept unless asked for
  ASSERT_EQ(store.selfVariables.size(), 2u);
  EXPECT_TRUE(store.selfVariables[0].empty());
  EXPECT_EQ(store.selfVariables[1], (std::vector<std::vector<int32_t>>{{5, -6}}));
  EXPECT_EQ(store.variables, (std::vector<std::vector<int32_t>>{{10, 20, 30}}));
  EXPECT_EQ(store.strings, (std::vector<std::string>{"", "abc"}));
  EXPECT_EQ(store.commonSelfInts, (std::vector<std::vector<int32_t>>{{99}}));
  EXPECT_EQ(store.commonSelfStrings, (std::vector<std::vector<std::string>>{{"hi"}}));
  EXPECT_EQ(WriteSection(store).size(), bytes.size());
  ASSERT_TRUE(ReadSection(store, bytes, true));
  EXPECT_EQ(NextRandom(1), 0xDEADBEEFu);
  // Written back, the section is the same bytes (the random state now being the one read).
  EXPECT_EQ(WriteSection(store), bytes);
}

TEST_F(VariableStoreTest, SectionRoundTrip) {
  NextRandom(2, 777);
  const std::vector<uint8_t> bytes = WriteSection(Variables);
  VariableStore copy;
  ASSERT_TRUE(ReadSection(copy, bytes, true));
  EXPECT_EQ(copy.selfVariables, Variables.selfVariables);
  EXPECT_EQ(copy.variables, Variables.variables);
  EXPECT_EQ(copy.strings, Variables.strings);
  EXPECT_EQ(copy.commonSelfInts, Variables.commonSelfInts);
  EXPECT_EQ(copy.commonSelfStrings, Variables.commonSelfStrings);
}

TEST_F(VariableStoreTest, DamagedSectionsLeaveTheStoreAsItWas) {
  const std::vector<uint8_t> good = WriteSection(Variables);
  VariableStore before = Variables;

  // Cut short anywhere: refused, overrun flagged, nothing taken over.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> shortened(good.begin(), good.begin() + static_cast<long>(cut));
    VariableStore store = before;
    EXPECT_FALSE(ReadSection(store, shortened, true)) << cut;
    EXPECT_TRUE(SaveCursor.Overrun()) << cut;
    EXPECT_EQ(store.variables, before.variables) << cut;
    EXPECT_EQ(store.strings, before.strings) << cut;
    EXPECT_EQ(store.selfVariables, before.selfVariables) << cut;
  }

  // A huge count is refused before anything is allocated.
  std::vector<uint8_t> huge;
  Put32(huge, 1);
  Put32(huge, 0);           // no maps
  Put32(huge, 0x7FFFFFFF);  // variable sets
  VariableStore store = before;
  EXPECT_FALSE(ReadSection(store, huge, false));
  EXPECT_TRUE(SaveCursor.Overrun());
  EXPECT_EQ(store.variables, before.variables);

  // A negative count is refused without the overrun flag; the last list's count included.
  std::vector<uint8_t> negative;
  Put32(negative, 1);
  Put32(negative, 0);
  Put32(negative, 0);
  Put32(negative, 0);
  Put32(negative, 0);
  Put32(negative, static_cast<uint32_t>(-1));
  EXPECT_FALSE(ReadSection(store, negative, false));
  EXPECT_FALSE(SaveCursor.Overrun());

  // A string whose length runs past the end.
  std::vector<uint8_t> longString;
  Put32(longString, 1);
  Put32(longString, 0);
  Put32(longString, 0);
  Put32(longString, 1);
  Put16(longString, 40);
  longString.insert(longString.end(), {'a', 'b'});
  EXPECT_FALSE(ReadSection(store, longString, false));
  EXPECT_TRUE(SaveCursor.Overrun());
  EXPECT_EQ(store.strings, before.strings);
  SaveCursor.Clear();
}

TEST_F(VariableStoreTest, StringsTooLongForTheSectionAreCutAtAWholeCharacter) {
  VariableStore store;
  std::string text(MaxSavedStringLength - 1, 'a');
  text += "\x82\xA0";  // a two-byte character that would end one byte past the limit
  store.SetString(3000000, text);
  store.SetString(3000001, std::string(MaxSavedStringLength, 'b'));  // fits exactly
  store.SetString(3000002, std::string(MaxSavedStringLength + 5, 'c'));
  VariableStore copy;
  int32_t cut = 0;
  ASSERT_TRUE(ReadSection(copy, WriteSection(store, &cut), false));
  ASSERT_EQ(copy.strings.size(), 3u);
  EXPECT_EQ(copy.strings[0], std::string(MaxSavedStringLength - 1, 'a'));
  EXPECT_EQ(copy.strings[1], std::string(MaxSavedStringLength, 'b'));
  EXPECT_EQ(copy.strings[2], std::string(MaxSavedStringLength, 'c'));
  // The writer tells how many strings it had to cut.
  EXPECT_EQ(cut, 2);
}

}  // namespace
}  // namespace interp_test

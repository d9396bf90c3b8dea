// Registering sets from the data folder, parsing them in slices, and the scenario command.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "data/database.h"
#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/variable_store.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "scenario/scenario_files.h"
#include "scenario_test_support.h"
#include "support/test_data.h"

namespace scenario_test {
namespace {

// "エラー：以下の公式シナリオファイルが存在しません"
const std::string kMissingEventFile =
    "\x83\x47\x83\x89\x81\x5B\x81\x46\x88\xC8\x89\xBA\x82\xCC\x8C\xF6\x8E\xAE\x83\x56\x83\x69\x83\x8A\x83\x49\x83"
    "\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1";

// Flattens the events to their paths so that one EXPECT_EQ checks both which events were
// registered and their order.
std::vector<std::string> Paths(const std::vector<ScenarioEvent>& events) {
  std::vector<std::string> paths;
  for (const ScenarioEvent& e : events) paths.push_back(e.path);
  return paths;
}

// Appends the kind after a space, e.g. "DataOfficial\\CharaData\\x.txt 0", so one comparison
// checks the path and the kind together.
std::vector<std::string> Paths(const std::vector<ScenarioDataFile>& files) {
  std::vector<std::string> paths;
  for (const ScenarioDataFile& f : files) paths.push_back(f.path + " " + std::to_string(f.kind));
  return paths;
}

// Runs each test inside a fresh temporary game folder, and every file a test writes lands under
// its Data folder.
class ModuleTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    // The root is set before any LoadSet, so set names given to LoadSet resolve inside the
    // temporary folder.
    SetGameRoot(game.path().string());
  }
  void TearDown() override {
    // Empty clock hooks and the current directory as root keep a faked clock or this test's folder
    // from reaching the tests that follow.
    platform_testing::SetClock({}, {});
    SetGameRoot(std::filesystem::current_path().string());
    ScenarioTest::TearDown();
  }
  // A file below the data folder.
  void Put(const std::string& relative, const std::string& bytes = Lines({S("条件終了")})) {
    // By default the file is a single line, 条件終了, which is enough for an event file to be
    // registered and parsed.
    game.Write("Data/" + relative, bytes);
  }
  // Parses until every registered file is parsed; the number of parse steps.
  int ParseAll() {
    // The left operand calls ParseStep before steps is tested, so there are always at least two
    // calls. If one step parses everything, the second call returns totalFiles at once and the
    // result is 1.
    int steps = 0;
    while (Scenario.ParseStep() < Scenario.totalFiles || steps == 0) ++steps;
    return steps;
  }

  // The temporary folder used as the game root for the whole test.
  testsupport::TempDir game;
};

// Event_Auto and CharaData have a list.txt, so only the files it names are registered. Neither
// one.txt nor two.txt is ever written, yet both are registered, while three.txt after the blank
// line is not. Event_Free and Training have no list and are scanned: c.tx1 is taken and d.dat is
// not.
TEST_F(ModuleTest, OfficialSetReadsListFilesAndScansFoldersWithoutOne) {
  Put("DataOfficial/Event_Auto/list.txt", "one.txt extra words\r\ntwo.txt\r\n\r\nthree.txt\r\n");
  Put("DataOfficial/Event_Free/b.txt");
  Put("DataOfficial/Event_Free/A.txt");
  Put("DataOfficial/Event_Free/c.tx1");
  Put("DataOfficial/Event_Free/d.dat");
  Put("DataOfficial/CharaData/list.txt", "x.txt\r\n");
  Put("DataOfficial/CharaData/y.txt");
  Put("DataOfficial/Training/t.txt");
  Scenario.LoadSet("DataOfficial");
  EXPECT_EQ(Paths(Scenario.autoOfficialEvents),
            (std::vector<std::string>{"DataOfficial\\Event_Auto\\one.txt", "DataOfficial\\Event_Auto\\two.txt"}));
  // Scans are sorted by name, whatever the file system's order.
  EXPECT_EQ(Paths(Scenario.freeOfficialEvents),
            (std::vector<std::string>{"DataOfficial\\Event_Free\\A.txt", "DataOfficial\\Event_Free\\b.txt",
                                      "DataOfficial\\Event_Free\\c.tx1"}));
  // Events from an Event_Free folder carry isFree 1.
  EXPECT_EQ(Scenario.freeOfficialEvents[0].isFree, 1);
  EXPECT_EQ(Paths(Scenario.dataFiles),
            (std::vector<std::string>{"DataOfficial\\CharaData\\x.txt 0", "DataOfficial\\Training\\t.txt 5"}));
  EXPECT_EQ(Scenario.foundFlags[0], 1);
  EXPECT_EQ(Scenario.foundFlags[1], 0);
  EXPECT_EQ(Scenario.foundFlags[2], 1);
  EXPECT_EQ(Scenario.foundFlags[7], 1);
  EXPECT_EQ(Scenario.foundFlags[3], 0);
  // The first two counts match the sizes of the official auto and free lists.
  EXPECT_EQ(Scenario.registeredCounts, (std::array<int32_t, 4>{2, 3, 0, 0}));
}

// For a set other than DataOfficial a list.txt is not read as a list. It is scanned like any other
// file: it becomes an auto event, and in School it becomes a data file of kind 1.
TEST_F(ModuleTest, OtherSetsAreAlwaysScanned) {
  Put("Extra/Event_Auto/list.txt", "a.txt\r\n");
  Put("Extra/Event_Auto/a.txt");
  Put("Extra/Event_Free/f.txt");
  Put("Extra/School/list.txt", "s.txt\r\n");
  Scenario.LoadSet("Extra");
  EXPECT_EQ(Paths(Scenario.autoOtherEvents),
            (std::vector<std::string>{"Extra\\Event_Auto\\a.txt", "Extra\\Event_Auto\\list.txt"}));
  EXPECT_EQ(Paths(Scenario.freeOtherEvents), (std::vector<std::string>{"Extra\\Event_Free\\f.txt"}));
  EXPECT_EQ(Paths(Scenario.dataFiles), (std::vector<std::string>{"Extra\\School\\list.txt 1"}));
  EXPECT_TRUE(Scenario.autoOfficialEvents.empty());
}

// Game.ini sits one level above Data, so a set name or list entry that climbed out of Data could
// reach it.
TEST_F(ModuleTest, NamesThatLeaveTheDataFolderRegisterNothing) {
  game.Write("Game.ini", "secret");
  Put("Set/Event_Auto/a.txt");
  for (const char* set : {"..", "..\\Data\\Set", "Set\\..\\Set", "/tmp", "\\Set", "C:\\Set", "C:Set", "", "Set\\\\"}) {
    // A fresh module for each name, so an earlier registration cannot hide a failure.
    Scenario = ScenarioModule();
    Scenario.LoadSet(set);
    EXPECT_TRUE(Scenario.autoOtherEvents.empty()) << set;
  }
  // List entries that climb out or are absolute are dropped one by one: ok.txt is still
  // registered. The CharaData entry is dropped too, which leaves no data files.
  Put("DataOfficial/Event_Auto/list.txt", "..\\..\\Game.ini\r\n/etc/passwd\r\nok.txt\r\n");
  Put("DataOfficial/CharaData/list.txt", "..\\x.txt\r\n");
  Scenario = ScenarioModule();
  Scenario.LoadSet("DataOfficial");
  EXPECT_EQ(Paths(Scenario.autoOfficialEvents), (std::vector<std::string>{"DataOfficial\\Event_Auto\\ok.txt"}));
  EXPECT_TRUE(Scenario.dataFiles.empty());
}

// Every link in this test points outside Data, and the checks below show none of them is followed.
TEST_F(ModuleTest, LinksOutOfTheDataFolderAreNotFollowed) {
  testsupport::TempDir outside;
  outside.Write("Event_Auto/leak.txt", Lines({S("条件終了"), S("＠,太郎,secret")}));
  outside.Write("secret.txt", Lines({S("条件終了"), S("＠,太郎,secret")}));
  std::filesystem::create_directories(game.path() / "Data");
  // A whole set folder that is a link to a folder outside the game.
  std::filesystem::create_directory_symlink(outside.path(), game.path() / "Data" / "Linked");
  Scenario.LoadSet("Linked");
  EXPECT_TRUE(Scenario.autoOtherEvents.empty());
  Put("Set/Event_Auto/a.txt");
  const auto events = game.path() / "Data" / "Set" / "Event_Auto";
  // Links that lead out of the game folder, or out of the data folder, are not registered.
  std::filesystem::create_symlink(outside.path() / "secret.txt", events / "b.txt");
  game.Write("Game.ini", Lines({S("条件終了"), S("＠,太郎,secret")}));
  std::filesystem::create_symlink(game.path() / "Game.ini", events / "c.txt");
  Scenario.LoadSet("Set");
  EXPECT_EQ(Paths(Scenario.autoOtherEvents), (std::vector<std::string>{"Set\\Event_Auto\\a.txt"}));
  // Read directly, such a link reads as a missing file.
  EXPECT_FALSE(ReadScenarioFile("Set\\Event_Auto\\c.txt"));
  EXPECT_FALSE(ReadScenarioFile("Set\\Event_Auto\\b.txt"));
  EXPECT_TRUE(ReadScenarioFile("Set\\Event_Auto\\a.txt"));
}

// Five files: two official events, two events of set Other, and one Home data file.
TEST_F(ModuleTest, ParsingGoesInListOrderAndStopsWhenTheSliceIsUsed) {
  Put("DataOfficial/Event_Auto/a.txt");
  Put("DataOfficial/Event_Free/f.txt");
  Put("Other/Event_Auto/b.txt");
  Put("Other/Event_Free/g.txt");
  Put("Other/Home/h.txt", Lines({S("ホーム名,家")}));
  Scenario.LoadSet("DataOfficial");
  Scenario.LoadSet("Other");
  // Every reading of the clock moves it 7 ms: two files fit in a 20 ms slice.
  int64_t now = 0;
  platform_testing::SetClock([&] { return now += 7; }, [&](int ms) { now += ms; });
  // ParseStep returns the running count of parsed files. The official set was registered first and
  // is parsed first, so the auto event of Other is still unnamed.
  EXPECT_EQ(Scenario.ParseStep(), 2);
  EXPECT_EQ(Scenario.totalFiles, 5);
  EXPECT_NE(Scenario.autoOfficialEvents[0].name, "");
  EXPECT_EQ(Scenario.autoOtherEvents[0].name, "");  // not parsed yet
  EXPECT_EQ(Scenario.ParseStep(), 4);
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  // The data file is parsed last, and parsing it raises the one message box checked below.
  EXPECT_EQ(Scenario.ParseStep(), 5);
  EXPECT_EQ(platform_testing::TakeMessageBoxes(), (std::vector<std::string>{"CharaName\t" + S("家")}));
}

// ParseStep returns 0 when nothing is registered, and a repeated step after everything is parsed
// returns 2 again without blocking.
TEST_F(ModuleTest, ParseStepGivesTheFrameBackWhenNothingIsLeft) {
  // The clock never moves: a step that waited for its slice to pass would never return.
  platform_testing::SetClock([] { return int64_t{100}; }, [](int) {});
  EXPECT_EQ(Scenario.ParseStep(), 0);
  EXPECT_EQ(Scenario.totalFiles, 0);
  Put("S/Event_Auto/a.txt");
  Put("S/Event_Auto/b.txt");
  Scenario.LoadSet("S");
  EXPECT_EQ(Scenario.ParseStep(), 2);
  EXPECT_EQ(Scenario.ParseStep(), 2);
}

// A second set of the same kind replaces the earlier auto list and parses only its own files.
TEST_F(ModuleTest, ASecondRegistrationOfTheSameKindParsesOnlyItsOwnFiles) {
  Put("S/Event_Auto/a.txt", Lines({S("イベント名,A"), S("条件終了")}));
  Put("S/CharaData/c.txt", Lines({S("キャラ名,X")}));
  Put("T/Event_Auto/b.txt", Lines({S("イベント名,B"), S("条件終了")}));
  Scenario.LoadSet("S");
  ParseAll();
  // The one message box comes from the CharaData file of set S.
  EXPECT_EQ(platform_testing::TakeMessageBoxes().size(), 1u);
  Scenario.LoadSet("T");
  EXPECT_EQ(Paths(Scenario.autoOtherEvents), (std::vector<std::string>{"T\\Event_Auto\\b.txt"}));
  ParseAll();
  EXPECT_EQ(Scenario.autoOtherEvents[0].name, "B");
  // The data file registered before is not read again.
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  // Registering S again puts a.txt back as the only auto event. Its data file c.txt was already
  // read, so no message box appears.
  Scenario.LoadSet("S");
  ParseAll();
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  EXPECT_EQ(Scenario.autoOtherEvents.size(), 1u);
  EXPECT_EQ(Scenario.ParseStep(), Scenario.totalFiles);
}

// BuildNameMaps clears every registered list and the parse counters, then refills the name maps
// from the tables. The entry "extra", set by hand, does not survive.
TEST_F(ModuleTest, BuildNameMapsEmptiesTheListsAndReadsTheTables) {
  Put("S/Event_Auto/a.txt");
  Scenario.LoadSet("S");
  ParseAll();
  CharaNameMap.Set("extra", 5);
  Scenario.BuildNameMaps();
  EXPECT_TRUE(Scenario.autoOtherEvents.empty());
  EXPECT_TRUE(Scenario.dataFiles.empty());
  EXPECT_EQ(Scenario.ParseStep(), 0);
  EXPECT_EQ(Scenario.totalFiles, 0);
  int32_t index = 0;
  EXPECT_FALSE(FindScenarioName(CharaNameMap, "extra", &index));
  struct Case {
    NameIndexMap* table;
    const char* name;
    // When FindScenarioName finds no name it leaves the output untouched, so -100 survives.
    int32_t index;  // -100: absent
  };
  const Case cases[] = {
      {&CharaNameMap, "主人公", 0},   {&CharaNameMap, "最初", -100}, {&CharaNameMap, "太郎", 1},
      {&CharaNameMap, "なし", -1},    {&CharaNameMap, "中央", -2},   {&PositionNameMap, "校庭", 0},
      {&PositionNameMap, "教室", 1},  {&SchoolNameMap, "学園", 0},   {&CircleNameMap, "部活", 0},
      {&HomeNameMap, "自宅", 0},      {&FlagNameMap, "旗", 0},
  };
  for (const Case& c : cases) {
    int32_t found = -100;
    FindScenarioName(*c.table, S(c.name), &found);
    EXPECT_EQ(found, c.index) << c.name;
  }
  // No event records exist, so the event name map stays empty.
  EXPECT_EQ(EventNameMap.Size(), 0u);
}

// The hero's name is found whether the character table has 4 records or none, while 太郎 is not. A
// speaker line naming the hero compiles to {1, 0, 0} without a report.
TEST_F(ModuleTest, TheHeroIsNamedEvenWhenTheCharactersHaveNoContents) {
  for (int32_t records : {4, 0}) {
    VariableDb.types[0].contentCodes.clear();
    VariableDb.SetDataCount(0, records);
    ScenarioModule::RebuildNameTables();
    int32_t index = -1;
    EXPECT_TRUE(FindScenarioName(CharaNameMap, S("主人公"), &index)) << records;
    EXPECT_EQ(index, 0) << records;
    EXPECT_FALSE(FindScenarioName(CharaNameMap, S("太郎"), &index)) << records;
    ScenarioEvent e = Compile({S("条件終了"), S("＠,主人公,やあ")});
    ASSERT_EQ(e.commandInts.size(), 1u);
    EXPECT_EQ(e.commandInts[0], (std::vector<int32_t>{1, 0, 0}));
    EXPECT_TRUE(TakeReports().empty()) << records;
  }
}

// Registering the official set again replaces its two event lists and leaves the other set's alone; the
// data files read before are not read again.
TEST_F(ModuleTest, ASecondRegistrationOfTheOfficialSetReplacesItsLists) {
  Put("DataOfficial/Event_Auto/list.txt", "a.txt\r\n");
  Put("DataOfficial/Event_Auto/a.txt", Lines({S("イベント名,A"), S("条件終了")}));
  Put("DataOfficial/Event_Auto/b.txt", Lines({S("イベント名,B"), S("条件終了")}));
  Put("DataOfficial/Event_Free/f.txt");
  Put("DataOfficial/CharaData/list.txt", "c.txt\r\n");
  Put("DataOfficial/CharaData/c.txt", Lines({S("キャラ名,X")}));
  Put("Other/Event_Auto/o.txt");
  Scenario.LoadSet("Other");
  Scenario.LoadSet("DataOfficial");
  ParseAll();
  EXPECT_EQ(platform_testing::TakeMessageBoxes().size(), 1u);
  Put("DataOfficial/Event_Auto/list.txt", "b.txt\r\n");
  Scenario.LoadSet("DataOfficial");
  EXPECT_EQ(Paths(Scenario.autoOfficialEvents), (std::vector<std::string>{"DataOfficial\\Event_Auto\\b.txt"}));
  EXPECT_EQ(Paths(Scenario.freeOfficialEvents), (std::vector<std::string>{"DataOfficial\\Event_Free\\f.txt"}));
  EXPECT_EQ(Paths(Scenario.autoOtherEvents), (std::vector<std::string>{"Other\\Event_Auto\\o.txt"}));
  // In order: official auto, official free, other auto, other free.
  EXPECT_EQ(Scenario.registeredCounts, (std::array<int32_t, 4>{1, 1, 1, 0}));
  ParseAll();
  EXPECT_EQ(Scenario.autoOfficialEvents[0].name, "B");
  EXPECT_TRUE(platform_testing::TakeMessageBoxes().empty());
  EXPECT_EQ(Scenario.ParseStep(), Scenario.totalFiles);
  // The total of 4 covers b.txt, f.txt, o.txt and the data file c.txt, even though c.txt is not
  // read again.
  EXPECT_EQ(Scenario.totalFiles, 4);
}

class CommandTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // The clock stands still: a parse step parses everything registered, however slow the machine.
    platform_testing::SetClock([] { return int64_t{100}; }, [](int) {});
  }
  // Runs one event command whose operands are 10001 and the sub-operation, plus one text. The
  // runner goes to completion before Run returns.
  void Run(int32_t operation, const std::string& text = "") {
    EventCommand line;
    line.operands = {10001, operation};
    line.strings = {text};
    runner.Start(std::vector<EventCommand>{line}, 1, -1);
    runner.Run();
  }
  int32_t Var(int32_t id) { return Variables.GetInt(id); }
  EventInterpreter runner;
};

// Each sub-operation is checked only through the variables, cells and lists it changes.
TEST_F(CommandTest, SubOperations) {
  Variables.SetInt(2800002, 9);
  Run(0);
  // With nothing registered, sub-operation 0 writes 0 over the 9.
  EXPECT_EQ(Var(2800002), 0);  // empty queue: nothing runs
  Variables.SetInt(2800000, 9);
  Variables.SetInt(2800001, 9);
  Run(2);
  EXPECT_EQ(Var(2800000), 0);
  EXPECT_EQ(Var(2800001), 0);

  Put("S/Event_Free/f.txt", Lines({S("出現位置,校庭"), S("条件終了"), S("＠,太郎,hi")}));
  Put("S/Event_Auto/a.txt");
  Run(1, "S");
  Run(2);
  // After set S is registered, sub-operation 2 writes 2 into both variables.
  EXPECT_EQ(Var(2800000), 2);
  EXPECT_EQ(Var(2800001), 2);
  Run(3);
  EXPECT_EQ(Var(2800002), 1);
  Run(4);
  // Sub-operation 4 publishes the free event: the path goes to field 3 of record 0 in table 20.
  EXPECT_EQ(Variables.GetString(CellId(20, 0, 3)), "S\\Event_Free\\f.txt");
  // A text names a free event; it is expanded first (\s[3] holds the file name).
  Variables.SetString(3000003, "f.txt");
  Run(0, "S/Event_Free/\\s[3]");
  EXPECT_EQ(Var(2800002), 1);
  // A text that names no registered free event leaves 0.
  Run(0, "S/Event_Free/none.txt");
  EXPECT_EQ(Var(2800002), 0);

  Variables.SetInt(2800002, 7);
  // Sub-operation 9 on a set that is already registered leaves the variable at 7.
  Run(9, "S");
  EXPECT_EQ(Var(2800002), 7);
  Run(5);
  EXPECT_TRUE(Scenario.freeOtherEvents.empty());
  // Sub-operation 5 empties freeOtherEvents, and no step of this test raises a report.
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace scenario_test

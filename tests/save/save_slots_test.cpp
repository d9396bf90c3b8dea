// Save slots, their records and flags, variables inside saves, and the save commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/module_links.h"
#include "graphics/graphic_cache.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "common/format.h"
#include "save/save_commands.h"
#include "save/save_messages.h"
#include "save/save_test_support.h"
#include "core/game_state.h"
#include "writers/png_writer.h"

namespace {

using savetest::Live;
using savetest::SnapshotBytes;

class SaveSlotsTest : public savetest::TinyGameTest {
 protected:
  bool Exists(const std::string& relative) { return std::filesystem::exists(game.path() / relative); }
  void Remove(const std::string& relative) { std::filesystem::remove(game.path() / relative); }
};

TEST_F(SaveSlotsTest, AFreshManagerHasTwentyDefaultRecordsAndNoFlags) {
  SaveSlotManager fresh;
  ASSERT_EQ(fresh.RecordCount(), 20);
  for (int32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(fresh.Record(i).system.recordValid, 0);
    EXPECT_EQ(fresh.Record(i).variables.systemState, &fresh.Record(i).system);
    EXPECT_EQ(fresh.Record(i).replay.codes, std::vector<uint8_t>{250});
  }
  for (int32_t slot : {0, 1, 500, 999}) {
    EXPECT_FALSE(fresh.Cached(slot));
    EXPECT_FALSE(fresh.Broken(slot));
  }
}

TEST_F(SaveSlotsTest, SavingAHigherSlotGrowsTheRecordsWithDefaults) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(25, true, kDefaultSaveBaseName));
  ASSERT_EQ(SaveSlots.RecordCount(), 26);
  for (int32_t i = 20; i < 25; ++i) EXPECT_EQ(SaveSlots.Record(i).system.recordValid, 0) << i;
  EXPECT_EQ(SaveSlots.Record(25).system.recordValid, 1);
  EXPECT_EQ(SaveSlots.Record(25).variables.systemState, &SaveSlots.Record(25).system);
  EXPECT_EQ(SnapshotBytes(SaveSlots.Record(25).Parts()).size(), SnapshotBytes(Live()).size());
  EXPECT_TRUE(SaveSlots.Cached(25));
  EXPECT_TRUE(Exists("Save/SaveData25.sav"));
}

TEST_F(SaveSlotsTest, FileNamesOfSlots) {
  EXPECT_EQ(SaveFileName(3, kDefaultSaveBaseName), "Save\\SaveData03.sav");
  EXPECT_EQ(SaveFileName(123, kDefaultSaveBaseName), "Save\\SaveData123.sav");
  EXPECT_EQ(SaveFileName(0, "Save\\Quick.dat"), "Save\\Quick.dat");
  ASSERT_TRUE(SaveSlots.Save(0, true, "Save\\Quick.dat"));
  EXPECT_TRUE(Exists("Save/Quick.dat"));
  EXPECT_FALSE(Exists("Save/Quick.dat00.sav"));
  // The named slot is never kept cached.
  EXPECT_FALSE(SaveSlots.Cached(0));
}

TEST_F(SaveSlotsTest, SlotsOutsideTheTablesAreRefused) {
  TestPlayFlag = 1;
  for (int32_t slot : {-1, 1000, 2000000000}) {
    EXPECT_FALSE(SaveSlots.Save(slot, true, kDefaultSaveBaseName)) << slot;
    EXPECT_FALSE(SaveSlots.Load(slot, true, false, kDefaultSaveBaseName)) << slot;
    EXPECT_FALSE(SaveSlots.WriteSlotVariable(slot, 2000000, 1, "")) << slot;
    EXPECT_EQ(SaveSlots.ReadSlotVariable(slot, 2000000, ""), 0) << slot;
  }
  EXPECT_EQ(SaveSlots.RecordCount(), 20);
  EXPECT_FALSE(Exists("Save"));
  // Reported in a test play (a read of slot -1 is the Part's own answer, not a report).
  EXPECT_EQ(error_report_testing::TakeReports().size(), 11u);
  TestPlayFlag = 0;
  EXPECT_FALSE(SaveSlots.Save(1000, true, kDefaultSaveBaseName));
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
}

TEST_F(SaveSlotsTest, BaseNamesStayInsideTheGameFolder) {
  testsupport::TempDir outside;
  std::filesystem::create_directories(game.path() / "Save");
  std::filesystem::create_symlink(outside.path(), game.path() / "Save" / "out");
  for (const std::string name : {"..\\escape.sav", "/tmp/escape.sav", "C:\\escape.sav", "Save\\..\\..\\escape.sav",
                                 "Save\\out\\escape.sav"}) {
    EXPECT_FALSE(SaveSlots.Save(0, true, name)) << name;
    EXPECT_FALSE(SaveSlots.WriteSlotVariable(0, 2000000, 1, name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  EXPECT_FALSE(std::filesystem::exists(game.path().parent_path() / "escape.sav"));
}

TEST_F(SaveSlotsTest, SavingWhileAReplayPlaysWritesNothing) {
  ReplayPlaying = 1;
  EXPECT_TRUE(SaveSlots.Save(2, true, kDefaultSaveBaseName));
  EXPECT_FALSE(Exists("Save/SaveData02.sav"));
  EXPECT_EQ(CurrentReplay.codes, std::vector<uint8_t>{250});
  // A variable written into a slot changes the record only.
  EXPECT_TRUE(SaveSlots.WriteSlotVariable(2, 2000000, 8, ""));
  EXPECT_FALSE(Exists("Save/SaveData02.sav"));
  EXPECT_EQ(SaveSlots.Record(2).variables.GetInt(2000000, &SaveSlots.Record(2).variableDb), 8);
}

TEST_F(SaveSlotsTest, BackupGivesBackTheLiveGame) {
  FillLiveGame();
  const std::vector<uint8_t> before = SnapshotBytes(Live());
  SaveSlots.BackupLiveState(true);
  Variables.SetInt(2000000, 999);
  Pictures.slots.clear();
  CurrentMap.events.clear();
  SaveSlots.BackupLiveState(false);
  EXPECT_EQ(SnapshotBytes(Live()), before);
  EXPECT_EQ(Variables.systemState, &MainInterpreter);
}

TEST_F(SaveSlotsTest, AssignedRecordsReferToTheirOwnSystemState) {
  SaveSlotRecord a, b;
  a.system.playSeconds = 5;
  b = a;
  EXPECT_EQ(b.variables.systemState, &b.system);
  SaveSlotRecord c(a);
  EXPECT_EQ(c.variables.systemState, &c.system);
  EXPECT_EQ(c.system.playSeconds, 5);
}

TEST_F(SaveSlotsTest, StringsCutForASaveAreReportedOnceInATestPlay) {
  FillLiveGame();
  const std::string longText(MaxSavedStringLength + 10, 'x');
  Variables.SetString(3000000, longText);
  Variables.SetString(3000001, longText);
  struct Case {
    const char* what;
    bool testPlay;
    std::function<bool()> save;
    const char* count;  // the detail line of the one report; null: nothing reported
  };
  const std::vector<Case> cases = {
      {"the live game in a test play", true, [] { return SaveSlots.Save(3, true, kDefaultSaveBaseName); },
       "\x90\xD8\x82\xE8\x8Bl\x82\xDF\x82\xBD\x95\xB6\x8E\x9A\x97\xF1\x81" "F2\x8C\xC2"},  // 切り詰めた文字列：2個
      {"a variable written into a slot", true,
       [&] { return SaveSlots.WriteSlotString(4, 3000002, longText, ""); },
       "\x90\xD8\x82\xE8\x8Bl\x82\xDF\x82\xBD\x95\xB6\x8E\x9A\x97\xF1\x81" "F1\x8C\xC2"},
      {"the live game outside a test play", false, [] { return SaveSlots.Save(3, true, kDefaultSaveBaseName); },
       nullptr},
  };
  for (const Case& c : cases) {
    TestPlayFlag = c.testPlay ? 1 : 0;
    error_report_testing::TakeReports();
    EXPECT_TRUE(c.save()) << c.what;
    const auto reports = error_report_testing::TakeReports();
    if (!c.count) {
      EXPECT_TRUE(reports.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(reports.size(), 1u) << c.what;
    // 文字列変数が長すぎるため、セーブデータには先頭の32766バイトまでを保存しました
    EXPECT_EQ(reports[0][0], "\x95\xB6\x8E\x9A\x97\xF1\x95\xCF\x90\x94\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82"
                             "\xE9\x82\xBD\x82\xDF\x81" "A\x83Z\x81[\x83u\x83" "f\x81[\x83^\x82\xC9\x82\xCD\x90\xE6"
                             "\x93\xAA\x82\xCC" "32766\x83o\x83" "C\x83g\x82\xDC\x82\xC5\x82\xF0\x95\xDB\x91\xB6"
                             "\x82\xB5\x82\xDC\x82\xB5\x82\xBD")
        << c.what;
    EXPECT_EQ(reports[0][2], c.count) << c.what;
  }
  TestPlayFlag = 0;
}

// Loads applied into the live game: the kit runs, for the images a load lets go of and makes.
class AppliedLoadTest : public SaveSlotsTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitializeKit(), 0);
    SaveSlotsTest::SetUp();
  }
  void TearDown() override {
    SaveSlotsTest::TearDown();
    FreeAllGraphics();
    ShutDownKit();
  }
  bool LoadIntoGame(int32_t slot) {
    return SaveSlots.RequestLoadIntoGame(slot, kDefaultSaveBaseName) && SaveSlots.ApplyPendingLoad();
  }
};

TEST_F(AppliedLoadTest, TheRecorderDropsItsPendingRunAtALoad) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(3, true, kDefaultSaveBaseName));
  const ReplayLog saved = CurrentReplay;
  // Frames on the title before the load, the cancel key held: a run not yet written as an entry.
  for (int i = 0; i < 50; ++i) CurrentReplay.RecordFrame(0, 0, 0, 0, 0, 1, 0, 0);
  ASSERT_EQ(CurrentReplay.runCount, 50);
  ASSERT_TRUE(LoadIntoGame(3));
  EXPECT_EQ(CurrentReplay.codes, saved.codes);
  EXPECT_EQ(CurrentReplay.values, saved.values);
  EXPECT_EQ(CurrentReplay.runCount, 0);
  EXPECT_EQ(CurrentReplay.lastState, 0);
  // The loaded game's first frames make the first run after the save's entries, and only they.
  for (int i = 0; i < 3; ++i) CurrentReplay.RecordFrame(0, 0, 0, 0, 0, 1, 0, 0);
  CurrentReplay.FlushRun();
  ASSERT_EQ(CurrentReplay.codes.size(), saved.codes.size() + 1);
  EXPECT_EQ(CurrentReplay.codes.back(), 3);
  EXPECT_EQ(CurrentReplay.values.back(), 32);
}

// Everything a load must put back when it fails after its check: the records, the random state, the
// replay log and every image (the pictures', the screen buffers, the rule graphic).
struct LiveGameView {
  std::vector<uint8_t> records;
  uint32_t random = 0;
  std::vector<uint8_t> replayCodes;
  int32_t runCount = 0;
  int images = 0;
  std::vector<int> pictureImages;
  std::array<int, 3> screens{};
  uint8_t reloadGraphics = 0;
  int32_t lastLoadedSlot = 0;
  bool operator==(const LiveGameView&) const = default;
};

LiveGameView ViewLiveGame() {
  LiveGameView v;
  v.records = SnapshotBytes(Live());
  v.random = RandomState;
  v.replayCodes = CurrentReplay.codes;
  v.runCount = CurrentReplay.runCount;
  v.images = CountImages();
  for (const PictureSlot& slot : Pictures.slots) v.pictureImages.push_back(slot.image);
  v.screens = {GameState.transitionScreen, GameState.stillScreen, GameState.blendImage};
  v.reloadGraphics = GameState.reloadGraphics;
  v.lastLoadedSlot = MainInterpreter.lastLoadedSlot;
  return v;
}

TEST_F(AppliedLoadTest, AFailureAfterTheCheckPutsTheGameBackWithItsImages) {
  game.Write("Data/Picture/a.png", EncodeArgbPng(4, 4, std::vector<uint32_t>(16, 0xFF204060u), true));
  FillLiveGame();
  Pictures.slots.clear();
  Pictures.Show(5, "Picture\\a.png", PictureArgs(), false);
  ASSERT_GT(Pictures.slots.at(0).image, 0);
  GameState.blendImage = CreateEmptyImage(8, 8, 0);  // as the transition settings load a rule graphic
  ASSERT_TRUE(SaveSlots.Save(3, true, kDefaultSaveBaseName));
  // The game goes on, and then the save is loaded: checked whole, then applied from the checked image.
  Variables.SetInt(2000000, 5);
  NextRandom(0);
  CurrentReplay.RecordFrame(1, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(SaveSlots.RequestLoadIntoGame(3, kDefaultSaveBaseName));
  // The image fails only at its last section, once every other record has been read into the game.
  std::vector<uint8_t>& image = save_slots_testing::PendingImage(SaveSlots);
  image.resize(image.size() - 8);
  const LiveGameView before = ViewLiveGame();
  EXPECT_FALSE(SaveSlots.ApplyPendingLoad());
  EXPECT_TRUE(ViewLiveGame() == before);
  EXPECT_EQ(CountImages(), before.images);
  int width = 0, height = 0;
  EXPECT_EQ(GetImageSize(Pictures.slots.at(0).image, &width, &height), 0);
  EXPECT_EQ(width, 4);
  EXPECT_FALSE(SaveSlots.HasPendingLoad());
  EXPECT_TRUE(error_report_testing::TakeReports().empty());
  // The same save, whole, loads.
  ASSERT_TRUE(LoadIntoGame(3));
  EXPECT_EQ(Variables.GetInt(2000000), 123);
  EXPECT_EQ(MainInterpreter.lastLoadedSlot, 3);
}

// ---------------------------------------------------------------------------------------------------------
// Variables inside saves

TEST_F(SaveSlotsTest, AReadSlotIsCachedAndNotReadAgain) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(3, true, kDefaultSaveBaseName));
  SaveSlotManager fresh;
  EXPECT_EQ(fresh.ReadSlotVariable(3, 2000000, ""), 123);
  Remove("Save/SaveData03.sav");
  EXPECT_EQ(fresh.ReadSlotVariable(3, 2000000, ""), 123);
  EXPECT_EQ(fresh.ReadSlotString(3, 3000002, ""), "text");
  // Slots above 0 always use the default base name.
  ASSERT_TRUE(SaveSlots.Save(4, true, kDefaultSaveBaseName));
  EXPECT_EQ(fresh.ReadSlotVariable(4, 2000000, "Other\\Name"), 123);
}

TEST_F(SaveSlotsTest, WritingIntoASlotWithoutAFileCreatesIt) {
  EXPECT_TRUE(SaveSlots.WriteSlotVariable(7, 2000000, 31, ""));
  EXPECT_TRUE(Exists("Save/SaveData07.sav"));
  Remove("Save/SaveData07.sav");
  EXPECT_EQ(SaveSlots.ReadSlotVariable(7, 2000000, ""), 31);
  EXPECT_TRUE(SaveSlots.WriteSlotString(7, 3000001, "kept", ""));
  SaveSlotManager fresh;
  EXPECT_EQ(fresh.ReadSlotVariable(7, 2000000, ""), 31);
  EXPECT_EQ(fresh.ReadSlotString(7, 3000001, ""), "kept");
  // A missing slot reads as 0 and "".
  EXPECT_EQ(fresh.ReadSlotVariable(12, 2000000, ""), 0);
  EXPECT_EQ(fresh.ReadSlotString(12, 3000001, ""), "");
}

TEST_F(SaveSlotsTest, RefusedIdsAndSlots) {
  FillLiveGame();
  Variables.SetString(3000000, "zero");
  ASSERT_TRUE(SaveSlots.Save(5, true, kDefaultSaveBaseName));
  // The running event's self variables mean nothing in a save: 0 as an integer; the string read goes
  // through the store.
  EXPECT_EQ(SaveSlots.ReadSlotVariable(5, 1100000, ""), 0);
  EXPECT_EQ(SaveSlots.ReadSlotVariable(5, 1600000, ""), 0);
  EXPECT_EQ(SaveSlots.ReadSlotString(5, 1600005, ""), "");
  EXPECT_EQ(SaveSlots.ReadSlotString(-1, 3000000, ""),
            "ERROR -1\x94\xD4\x96\xDA\x88\xC8\x89\xBA\x82\xCC\x83" "f\x81[\x83^\x82\xF0\x93\xC7\x82\xDD\x82\xC9\x8Ds"
            "\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7");
  EXPECT_EQ(SaveSlots.ReadSlotVariable(-1, 2000000, ""), 0);
  const std::vector<uint8_t> file = ReadGameFile("Save/SaveData05.sav");
  EXPECT_FALSE(SaveSlots.WriteSlotVariable(5, 1100003, 1, ""));
  EXPECT_FALSE(SaveSlots.WriteSlotString(5, 1600006, "x", ""));
  EXPECT_EQ(ReadGameFile("Save/SaveData05.sav"), file);
}

TEST_F(SaveSlotsTest, AFileThatCannotBeReadIsNeverReplacedByADefaultSnapshot) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(6, true, kDefaultSaveBaseName));
  std::vector<uint8_t> broken = ReadGameFile("Save/SaveData06.sav");
  broken.resize(broken.size() - 40);
  game.Write("Save/SaveData06.sav", broken);
  SaveSlotManager fresh;
  EXPECT_FALSE(fresh.WriteSlotVariable(6, 2000000, 1, ""));
  EXPECT_EQ(ReadGameFile("Save/SaveData06.sav"), broken);
  EXPECT_TRUE(fresh.Broken(6));
  // Found broken once: reads give 0 without reading again, writes stay refused.
  EXPECT_EQ(fresh.ReadSlotVariable(6, 2000000, ""), 0);
  EXPECT_FALSE(fresh.WriteSlotVariable(6, 2000000, 1, ""));
  EXPECT_EQ(ReadGameFile("Save/SaveData06.sav"), broken);

  // Another game's save.
  ASSERT_TRUE(SaveSlots.Save(8, true, kDefaultSaveBaseName));
  const std::vector<uint8_t> foreign = ReadGameFile("Save/SaveData08.sav");
  GameSettings.strings[0] = "Other";
  EXPECT_FALSE(fresh.WriteSlotVariable(8, 2000000, 1, ""));
  EXPECT_EQ(ReadGameFile("Save/SaveData08.sav"), foreign);
}

TEST_F(SaveSlotsTest, TheNamedSlotIsReadFromItsFileEveryTime) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(0, true, "Save\\A.sav"));
  Variables.SetInt(2000000, 456);
  ASSERT_TRUE(SaveSlots.Save(0, true, "Save\\B.sav"));
  EXPECT_EQ(SaveSlots.ReadSlotVariable(0, 2000000, "Save\\A.sav"), 123);
  EXPECT_EQ(SaveSlots.ReadSlotVariable(0, 2000000, "Save\\B.sav"), 456);
  EXPECT_FALSE(SaveSlots.Cached(0));
  EXPECT_TRUE(SaveSlots.WriteSlotVariable(0, 2000000, 789, "Save\\A.sav"));
  EXPECT_EQ(SaveSlots.ReadSlotVariable(0, 2000000, "Save\\A.sav"), 789);
  // A named file that does not exist reads as 0.
  EXPECT_EQ(SaveSlots.ReadSlotVariable(0, 2000000, "Save\\None.sav"), 0);
}

// A name that names a folder holds no save and takes none; the empty name is the game folder itself. Each
// read or write is told once, as a save that cannot be written, and nothing is written anywhere.
TEST_F(SaveSlotsTest, ANamedSlotThatNamesAFolderIsToldOnceAndRefused) {
  using Reports = std::vector<std::array<std::string, 3>>;
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(2, true, kDefaultSaveBaseName));
  const std::vector<uint8_t> file = ReadGameFile("Save/SaveData02.sav");
  for (const std::string name : {"", ".", "Save"}) {
    const Reports once = {{kSaveNotWritten, name, kNothingSaved}};
    EXPECT_FALSE(SaveSlots.WriteSlotVariable(0, 2000000, 5, name)) << name;
    EXPECT_EQ(error_report_testing::TakeReports(), once) << name;
    EXPECT_FALSE(SaveSlots.WriteSlotString(0, 3000002, "new", name)) << name;
    EXPECT_EQ(error_report_testing::TakeReports(), once) << name;
    EXPECT_EQ(SaveSlots.ReadSlotVariable(0, 2000000, name), 0) << name;
    EXPECT_EQ(error_report_testing::TakeReports(), once) << name;
    EXPECT_EQ(SaveSlots.ReadSlotString(0, 3000002, name), "") << name;
    EXPECT_EQ(error_report_testing::TakeReports(), once) << name;
    EXPECT_FALSE(SaveSlots.Save(0, true, name)) << name;
    EXPECT_EQ(error_report_testing::TakeReports(), once) << name;
    EXPECT_FALSE(SaveSlots.Cached(0)) << name;
  }
  std::vector<std::string> root;
  for (const auto& entry : std::filesystem::directory_iterator(game.path())) root.push_back(entry.path().filename().string());
  std::sort(root.begin(), root.end());
  EXPECT_EQ(root, (std::vector<std::string>{"Data", "Save"}));
  std::vector<std::string> saves;
  for (const auto& entry : std::filesystem::directory_iterator(game.path() / "Save"))
    saves.push_back(entry.path().filename().string());
  EXPECT_EQ(saves, std::vector<std::string>{"SaveData02.sav"});
  EXPECT_EQ(ReadGameFile("Save/SaveData02.sav"), file);
}

TEST_F(SaveSlotsTest, ALoadIntoTheGameClearsEveryFlag) {
  ASSERT_TRUE(SaveSlots.Save(2, true, kDefaultSaveBaseName));
  game.Write("Save/SaveData03.sav", std::string(30, '\x01'));
  SaveSlots.ReadSlotVariable(3, 2000000, "");
  ASSERT_TRUE(SaveSlots.Cached(2));
  ASSERT_TRUE(SaveSlots.Broken(3));
  EXPECT_FALSE(SaveSlots.Load(9, true, false, kDefaultSaveBaseName));
  EXPECT_FALSE(SaveSlots.Cached(2));
  EXPECT_FALSE(SaveSlots.Broken(3));
}

// ---------------------------------------------------------------------------------------------------------
// The commands

EventCommand Line(std::vector<int32_t> operands) {
  EventCommand command;
  command.operands = std::move(operands);
  return command;
}

class SaveCommandTest : public SaveSlotsTest {
 protected:
  void SetUp() override {
    SaveSlotsTest::SetUp();
    InstallModuleCommand(CommandCode::SaveLoad, SaveLoadCommand);
    InstallModuleCommand(CommandCode::ReadSavedVariable, ReadSavedVariableCommand);
    InstallModuleCommand(CommandCode::WriteSavedVariable, WriteSavedVariableCommand);
  }
  void TearDown() override {
    for (CommandCode code : {CommandCode::SaveLoad, CommandCode::ReadSavedVariable, CommandCode::WriteSavedVariable})
      InstallModuleCommand(code, nullptr);
    SaveSlotsTest::TearDown();
  }
  void Run(std::vector<int32_t> operands) {
    runner.Start(std::vector<EventCommand>{Line(std::move(operands))}, 1, -1);
    runner.Run();
  }
  EventInterpreter runner;
};

TEST_F(SaveCommandTest, SaveToANumberOrToANamedFile) {
  FillLiveGame();
  Run({220, 0, 3});
  EXPECT_TRUE(Exists("Save/SaveData03.sav"));
  Variables.SetString(3000001, "Save\\Named.sav");
  Run({220, 0, 3000001});
  EXPECT_TRUE(Exists("Save/Named.sav"));
  EXPECT_FALSE(Exists("Save/SaveData00.sav"));
}

TEST_F(SaveCommandTest, ReadAndWriteVariablesInsideASave) {
  FillLiveGame();
  Run({220, 0, 3});
  Run({221, 2000010, 3, 2000000});
  EXPECT_EQ(Variables.GetInt(2000010), 123);
  Run({221, 3000005, 3, 3000002});
  EXPECT_EQ(Variables.GetString(3000005), "text");
  Run({222, 5, 3, 2000001});
  EXPECT_EQ(SaveSlotManager().ReadSlotVariable(3, 2000001, ""), 5);
  Variables.SetInt(2000010, 77);
  Run({222, 2000010, 3, 2000002});
  EXPECT_EQ(SaveSlotManager().ReadSlotVariable(3, 2000002, ""), 77);
  Variables.SetString(3000006, "words");
  Run({222, 3000006, 3, 3000003});
  EXPECT_EQ(SaveSlotManager().ReadSlotString(3, 3000003, ""), "words");
  // Operand 4 bit 0 makes the ID indirect, only on a line of five operands.
  Variables.SetInt(2000012, 2000000);
  Run({221, 2000011, 3, 2000012, 1});
  EXPECT_EQ(Variables.GetInt(2000011), 123);
  Run({221, 2000011, 3, 2000012});
  EXPECT_EQ(Variables.GetInt(2000011), 0);  // variable 12 inside the save
}

// Two named files, one of them damaged: the named slot's record serves both in turn, and what the damaged
// one left on it does not stop writes into the other, before or after a save of the other by name.
TEST_F(SaveCommandTest, ADamagedNamedSaveRefusesWritesIntoItselfOnly) {
  using Reports = std::vector<std::array<std::string, 3>>;
  const Reports damaged = {{FormatText(kBrokenFormat, 0, 0), "", ""}};
  const std::string text = "forty bytes of text that are not a save.";
  ASSERT_EQ(text.size(), 40u);
  game.Write("Save/A.sav", text);
  FillLiveGame();
  Variables.SetString(3000001, "Save\\A.sav");
  Variables.SetString(3000002, "Save\\B.sav");
  Run({220, 0, 3000002});
  ASSERT_TRUE(Exists("Save/B.sav"));

  // Writes 222 the value into B, then reads it back with 221 and from the file with a fresh manager.
  auto writeIntoB = [&](int32_t value) {
    Variables.SetInt(2000010, value);
    Run({222, 2000010, 3000002, 2000020});
    Variables.SetInt(2000011, 0);
    Run({221, 2000011, 3000002, 2000020});
    EXPECT_EQ(Variables.GetInt(2000011), value);
    EXPECT_EQ(SaveSlotManager().ReadSlotVariable(0, 2000020, "Save\\B.sav"), value);
  };
  writeIntoB(444);
  Run({221, 2000012, 3000001, 2000020});
  EXPECT_EQ(Variables.GetInt(2000012), 0);
  EXPECT_EQ(error_report_testing::TakeReports(), damaged);
  ASSERT_TRUE(SaveSlots.Broken(0));

  writeIntoB(555);
  Run({220, 0, 3000002});
  writeIntoB(666);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());

  // The damaged file itself still takes no write, and says so each time it is read for one.
  Run({222, 7, 3000001, 2000020});
  EXPECT_EQ(error_report_testing::TakeReports(), damaged);
  EXPECT_EQ(ReadGameFile("Save/A.sav"), std::vector<uint8_t>(text.begin(), text.end()));
  writeIntoB(777);
}

// Commands 221 and 222 with slot 0 as a number name the game folder itself (their default name is empty):
// each is told once, as a save that cannot be written.
TEST_F(SaveCommandTest, TheNamedSlotWithoutANameIsToldOnce) {
  using Reports = std::vector<std::array<std::string, 3>>;
  const Reports once = {{kSaveNotWritten, "", kNothingSaved}};
  FillLiveGame();
  Run({222, 5, 0, 2000000});
  EXPECT_EQ(error_report_testing::TakeReports(), once);
  Variables.SetInt(2000010, 9);
  Run({221, 2000010, 0, 2000000});
  EXPECT_EQ(Variables.GetInt(2000010), 0);
  EXPECT_EQ(error_report_testing::TakeReports(), once);
  // The save command reaches it through a string variable that holds nothing.
  Variables.SetString(3000001, "");
  Run({220, 0, 3000001});
  EXPECT_EQ(error_report_testing::TakeReports(), once);
  EXPECT_FALSE(SaveSlots.Cached(0));
}

TEST_F(SaveCommandTest, ALoadThatFailsChangesNothingAndTheLineCompletes) {
  FillLiveGame();
  const std::vector<uint8_t> before = SnapshotBytes(Live());
  Run({220, 1, 9});
  EXPECT_FALSE(runner.HasCommands() && runner.line == 0) << "the line completes";
  EXPECT_EQ(GameLoadedFlag, 0);
  EXPECT_FALSE(SaveSlots.HasPendingLoad());
  EXPECT_EQ(SnapshotBytes(Live()), before);
}

TEST_F(SaveCommandTest, ALoadIsAppliedOnlyOnceNoInterpreterRuns) {
  FillLiveGame();
  Run({220, 0, 3});
  Variables.SetInt(2000000, 1);
  Run({220, 1, 3});
  EXPECT_EQ(GameLoadedFlag, 1);
  EXPECT_TRUE(SaveSlots.HasPendingLoad());
  // Nothing of the live game changed inside the command.
  EXPECT_EQ(Variables.GetInt(2000000), 1);
  EXPECT_EQ(SaveSlots.Record(3).variables.GetInt(2000000, &SaveSlots.Record(3).variableDb), 123);
}

TEST_F(SaveCommandTest, ReplayLoadsTheLogAndGoesBackToTheTitle) {
  FillLiveGame();
  Run({220, 0, 4});
  const ReplayLog saved = CurrentReplay;
  CurrentReplay = ReplayLog();
  Run({220, 2, 4});
  EXPECT_EQ(GameLoadedFlag, 1);
  EXPECT_EQ(ReplayPlaying, 1);
  EXPECT_EQ(ReplayEndRequest, 0);
  EXPECT_EQ(GameState.RunState, 0);
  EXPECT_EQ(CurrentReplay.codes, saved.codes);
  EXPECT_EQ(CurrentReplay.values, saved.values);
  // The live game runs on until the title takes over.
  EXPECT_EQ(Variables.GetInt(2000000), 123);
}

}  // namespace

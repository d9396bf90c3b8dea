// Saves that fail part way: a write, sync or rename that fails inside the file replacement, and folders
// that cannot be written. The previous file stays byte for byte, no temporary file is left behind, the
// slot's record and flags stay as they were, and the player is told once for each save that failed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/module_links.h"
#include "save/save_commands.h"
#include "save/save_messages.h"
#include "platform/testing.h"
#include "save/save_test_support.h"

namespace {

using platform_testing::FileFault;
using savetest::SnapshotBytes;

constexpr char kNamed[] = "Save\\Quick.dat";

using Reports = std::vector<std::array<std::string, 3>>;

// The report of a save whose file (below the game folder) could not be written: the earlier file is kept,
// or, where there was none, nothing was saved.
std::array<std::string, 3> NotWritten(std::string file, bool earlier = true) {
  std::replace(file.begin(), file.end(), '/', '\\');
  return {kSaveNotWritten, file, earlier ? kPreviousSaveKept : kNothingSaved};
}

// What a failed save must leave alone in one slot.
struct SlotView {
  std::vector<uint8_t> record;
  std::vector<uint8_t> replayCodes;
  std::vector<int32_t> replayValues;
  int32_t recordValid = 0;
  bool cached = false;
  bool broken = false;
  int32_t recordCount = 0;

  bool operator==(const SlotView&) const = default;
};

SlotView ViewOf(int32_t slot) {
  SaveSlotRecord& r = SaveSlots.Record(slot);
  return {SnapshotBytes(r.Parts()), r.replay.codes, r.replay.values, r.system.recordValid,
          SaveSlots.Cached(slot), SaveSlots.Broken(slot), SaveSlots.RecordCount()};
}

class SaveFaultTest : public savetest::TinyGameTest {
 protected:
  void TearDown() override {
    platform_testing::InjectFileFault(FileFault::None);
    InstallModuleCommand(CommandCode::SaveLoad, nullptr);
    savetest::TinyGameTest::TearDown();
  }

  // The names in the save folder, sorted.
  std::vector<std::string> SaveFolder() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(game.path() / "Save"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Something different in every part of the live game.
  void ChangeLiveGame() {
    Variables.SetInt(2000000, 999);
    Variables.SetString(3000002, "changed");
    Hero.x = 1;
    CurrentMap.cameraX = 8;
    Pictures.slots.pop_back();
    VariableDb.types[0].Record(0).integers[0] = 66;
  }
};

// One way of saving into a slot, which already has a file or has none yet.
struct SaveRoute {
  const char* name;
  int32_t slot;
  const char* file;  // below the game folder
  std::function<bool()> save;
  bool earlier = true;  // the slot's file is there before the save
};

std::vector<SaveRoute> Routes() {
  return {
      {"the live game into slot 3", 3, "Save/SaveData03.sav",
       [] { return SaveSlots.Save(3, true, kDefaultSaveBaseName); }},
      {"an integer into slot 3", 3, "Save/SaveData03.sav",
       [] { return SaveSlots.WriteSlotVariable(3, 2000000, 5, ""); }},
      {"a string into slot 3", 3, "Save/SaveData03.sav",
       [] { return SaveSlots.WriteSlotString(3, 3000002, "new", ""); }},
      {"the live game into the named slot", 0, "Save/Quick.dat", [] { return SaveSlots.Save(0, true, kNamed); }},
      {"an integer into the named slot", 0, "Save/Quick.dat",
       [] { return SaveSlots.WriteSlotVariable(0, 2000000, 5, kNamed); }},
      {"the live game into slot 6, which has no file", 6, "Save/SaveData06.sav",
       [] { return SaveSlots.Save(6, true, kDefaultSaveBaseName); }, false},
      {"an integer into slot 6, which has no file", 6, "Save/SaveData06.sav",
       [] { return SaveSlots.WriteSlotVariable(6, 2000000, 5, ""); }, false},
  };
}

TEST_F(SaveFaultTest, AReplacementThatFailsAtAnyStepKeepsThePreviousSave) {
  for (const FileFault fault : {FileFault::Write, FileFault::Sync, FileFault::Rename}) {
    for (const SaveRoute& route : Routes()) {
      const std::string what = std::string(route.name) + ", fault " + std::to_string(static_cast<int>(fault));
      ResetLiveGame();
      FillLiveGame();
      std::filesystem::remove(game.path() / route.file);
      if (route.earlier) {
        const std::string base = route.slot == 0 ? kNamed : kDefaultSaveBaseName;
        ASSERT_TRUE(SaveSlots.Save(route.slot, true, base)) << what;
        // The variable commands read the named slot's file into its record every time: read it once
        // first, so that the record compared below is the one the file gives.
        SaveSlots.ReadSlotVariable(route.slot, 2000000, base);
      } else {
        SaveSlots = SaveSlotManager();
        std::filesystem::create_directories(game.path() / "Save");
      }
      const std::vector<uint8_t> file = route.earlier ? ReadGameFile(route.file) : std::vector<uint8_t>();
      std::vector<std::string> folder = SaveFolder();
      const SlotView before = ViewOf(route.slot);
      ChangeLiveGame();

      platform_testing::InjectFileFault(fault);
      EXPECT_FALSE(route.save()) << what;
      ASSERT_EQ(std::filesystem::exists(game.path() / route.file), route.earlier) << what;
      if (route.earlier) {
        EXPECT_EQ(ReadGameFile(route.file), file) << what;
      }
      EXPECT_EQ(SaveFolder(), folder) << what << ": a temporary file or a stray copy was left";
      EXPECT_TRUE(ViewOf(route.slot) == before) << what << ": the slot's record or flags changed";
      // The player is told, once, which file was not written, and whether an earlier one is kept.
      EXPECT_EQ(error_report_testing::TakeReports(), Reports{NotWritten(route.file, route.earlier)}) << what;

      // The fault was spent on that save: the same save now goes through.
      EXPECT_TRUE(route.save()) << what;
      EXPECT_NE(ReadGameFile(route.file), file) << what;
      if (!route.earlier) folder.push_back(std::filesystem::path(route.file).filename().string());
      std::sort(folder.begin(), folder.end());
      EXPECT_EQ(SaveFolder(), folder) << what;
      EXPECT_TRUE(error_report_testing::TakeReports().empty()) << what;
    }
  }
}

TEST_F(SaveFaultTest, ASlotFoundBrokenStaysBrokenWhenTheSaveFails) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(4, true, kDefaultSaveBaseName));
  std::vector<uint8_t> damaged = ReadGameFile("Save/SaveData04.sav");
  damaged.resize(damaged.size() - 30);
  game.Write("Save/SaveData04.sav", damaged);
  SaveSlots = SaveSlotManager();
  EXPECT_EQ(SaveSlots.ReadSlotVariable(4, 2000000, ""), 0);
  error_report_testing::TakeReports();
  ASSERT_TRUE(SaveSlots.Broken(4));
  const SlotView before = ViewOf(4);

  for (const FileFault fault : {FileFault::Write, FileFault::Sync, FileFault::Rename}) {
    platform_testing::InjectFileFault(fault);
    EXPECT_FALSE(SaveSlots.Save(4, true, kDefaultSaveBaseName));
    EXPECT_TRUE(ViewOf(4) == before);
    EXPECT_EQ(ReadGameFile("Save/SaveData04.sav"), damaged);
    EXPECT_EQ(SaveFolder(), std::vector<std::string>{"SaveData04.sav"});
    EXPECT_EQ(error_report_testing::TakeReports(), Reports{NotWritten("Save/SaveData04.sav")});
  }
  // A save that goes through mends the slot.
  EXPECT_TRUE(SaveSlots.Save(4, true, kDefaultSaveBaseName));
  EXPECT_FALSE(SaveSlots.Broken(4));
  EXPECT_TRUE(SaveSlots.Cached(4));
}

TEST_F(SaveFaultTest, TheSaveCommandCompletesItsLineWhenTheSaveFails) {
  InstallModuleCommand(CommandCode::SaveLoad, SaveLoadCommand);
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(3, true, kDefaultSaveBaseName));
  const std::vector<uint8_t> file = ReadGameFile("Save/SaveData03.sav");
  ChangeLiveGame();
  EventCommand save;
  save.operands = {220, 0, 3};
  EventCommand next;
  next.operands = {220, 0, 5};
  EventInterpreter runner;
  runner.Start(std::vector<EventCommand>{save, next}, 1, -1);
  platform_testing::InjectFileFault(FileFault::Rename);
  runner.Run();
  EXPECT_EQ(ReadGameFile("Save/SaveData03.sav"), file);
  // The event went on past the failed save to the next one.
  EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"SaveData03.sav", "SaveData05.sav"}));
  EXPECT_EQ(GameLoadedFlag, 0);
  EXPECT_EQ(error_report_testing::TakeReports(), Reports{NotWritten("Save/SaveData03.sav")});
}

TEST_F(SaveFaultTest, ASaveFolderThatIsAFileRefusesTheSave) {
  FillLiveGame();
  const std::string text = "not a folder";
  game.Write("Save", text);
  const SlotView before = ViewOf(3);
  EXPECT_FALSE(SaveSlots.Save(3, true, kDefaultSaveBaseName));
  EXPECT_FALSE(SaveSlots.WriteSlotVariable(5, 2000000, 1, ""));
  EXPECT_FALSE(SaveSlots.Save(0, true, kNamed));
  EXPECT_EQ(error_report_testing::TakeReports(),
            (Reports{NotWritten("Save/SaveData03.sav", false), NotWritten("Save/SaveData05.sav", false),
                     NotWritten("Save/Quick.dat", false)}));
  EXPECT_TRUE(ViewOf(3) == before);
  EXPECT_FALSE(SaveSlots.Cached(5));
  EXPECT_EQ(ReadGameFile("Save"), std::vector<uint8_t>(text.begin(), text.end()));
  std::vector<std::string> root;
  for (const auto& entry : std::filesystem::directory_iterator(game.path())) root.push_back(entry.path().filename().string());
  std::sort(root.begin(), root.end());
  EXPECT_EQ(root, (std::vector<std::string>{"Data", "Save"}));
}

// A save folder without write permission. The saver runs in a child process, which leaves root's rights
// behind when it has them (root writes anywhere).
TEST_F(SaveFaultTest, AReadOnlySaveFolderRefusesTheSaveAndKeepsTheFile) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(3, true, kDefaultSaveBaseName));
  const std::vector<uint8_t> file = ReadGameFile("Save/SaveData03.sav");
  const std::filesystem::path folder = game.path() / "Save";
  ASSERT_EQ(chmod(game.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  ChangeLiveGame();

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    const SlotView before = ViewOf(3);
    int failures = 0;
    if (SaveSlots.Save(3, true, kDefaultSaveBaseName)) failures |= 1;
    if (SaveSlots.WriteSlotVariable(3, 2000000, 5, "")) failures |= 2;
    if (SaveSlots.Save(0, true, kNamed)) failures |= 4;
    if (!(ViewOf(3) == before)) failures |= 8;
    const Reports told = {NotWritten("Save/SaveData03.sav"), NotWritten("Save/SaveData03.sav"),
                          NotWritten("Save/Quick.dat", false)};
    if (error_report_testing::TakeReports() != told) failures |= 16;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 save answered true, 2 variable write answered true, 4 named save "
                                       "answered true, 8 record or flags changed, 16 not told once per save";
  EXPECT_EQ(ReadGameFile("Save/SaveData03.sav"), file);
  EXPECT_EQ(SaveFolder(), std::vector<std::string>{"SaveData03.sav"});
}

// A save file that is there but cannot be read (no permission) is not a missing save: a variable written
// into its slot is refused, and the file is never replaced by a default snapshot with the value. The
// writer runs in a child process, which leaves root's rights behind when it has them; the save folder
// itself lets anyone write, so that only the refusal keeps the file.
TEST_F(SaveFaultTest, AWriteIntoASaveThatCannotBeReadIsRefused) {
  FillLiveGame();
  ASSERT_TRUE(SaveSlots.Save(3, true, kDefaultSaveBaseName));
  ASSERT_TRUE(SaveSlots.Save(0, true, kNamed));
  const std::vector<uint8_t> numbered = ReadGameFile("Save/SaveData03.sav");
  const std::vector<uint8_t> named = ReadGameFile("Save/Quick.dat");
  const std::filesystem::path folder = game.path() / "Save";
  ASSERT_EQ(chmod(game.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  for (const char* file : {"SaveData03.sav", "Quick.dat"}) ASSERT_EQ(chmod((folder / file).c_str(), 0), 0);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    SaveSlots = SaveSlotManager();
    int failures = 0;
    if (SaveSlots.WriteSlotVariable(3, 2000000, 5, "")) failures |= 1;
    if (SaveSlots.LastLoadResult() != SaveSlotManager::LoadResult::Unreadable) failures |= 2;
    if (SaveSlots.WriteSlotString(3, 3000002, "new", "")) failures |= 4;
    if (SaveSlots.WriteSlotVariable(0, 2000000, 5, kNamed)) failures |= 8;
    // Read, the slot is empty; it is neither cached nor found broken.
    if (SaveSlots.ReadSlotVariable(3, 2000000, "") != 0 || SaveSlots.Cached(3) || SaveSlots.Broken(3)) failures |= 16;
    if (!error_report_testing::TakeReports().empty()) failures |= 32;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  for (const char* file : {"SaveData03.sav", "Quick.dat"}) chmod((folder / file).c_str(), 0644);
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 integer write answered true, 2 not seen as unreadable, 4 string "
                                       "write answered true, 8 named write answered true, 16 the read found a "
                                       "value or marked the slot, 32 something was reported";
  EXPECT_TRUE(ReadGameFile("Save/SaveData03.sav") == numbered) << "the numbered save was replaced";
  EXPECT_TRUE(ReadGameFile("Save/Quick.dat") == named) << "the named save was replaced";
  EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"Quick.dat", "SaveData03.sav"}));
}

}  // namespace

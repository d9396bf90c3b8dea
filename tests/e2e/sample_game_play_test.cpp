// The bundled sample game played from start to end by the player itself, in-process and headless: the
// generator writes the game into a scratch folder and the scripted walk plays it (the title, the opening,
// a walk to the merchant across the counter, a choice, and a walk through the door to the house). Then: no
// error was reported, the choice reached its variable, the hero arrived in the house, the village and the
// house play their music and sounds, and a few frames match golden screenshots. The walk runs twice: on the
// game as the generator writes it, and with its Data folder packed into "Data.tarv" under a key string,
// where it must play the same and match the same goldens. On the loose game the walk goes on: the elder
// saves the game, the game returns to the title and loads the save from there, and the load must put the
// hero back where the save was made, with the variables of the save.
//
// TARV_UPDATE_GOLDEN=1 writes the goldens anew; a frame that differs is written as
// tarv-<name>-got.png into the system's temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/game_settings.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "sample/sample_game.h"
#include "sample_walk/sample_walk.h"
#include "writers/archive_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/png_writer.h"
#include "support/golden.h"
#include "support/test_data.h"

namespace {

using namespace sample::layout;
using sample_walk::Playthrough;

// Packs the game's Data folder into "Data.tarv" under a key string given through Game.dat. Only the text
// icons stay in the folder, emptied: they are found by listing the folder and read from the archive.
bool PackSampleGame(const std::filesystem::path& folder, std::string* error) {
  namespace fs = std::filesystem;
  const std::string key = "\x8C\xAE\x5C key";  // 鍵 (8C AE), a backslash and more
  const std::string savedRoot = GetGameRoot();
  SetGameRoot(folder.string());
  GameSettingsRecord settings;
  const bool loaded = settings.LoadGameDat("Game.dat");
  SetGameRoot(savedRoot);
  settings.archiveKey() = key;
  if (!loaded || !WriteGameDat(folder / "Game.dat", settings, GameDatWriteOptions{7, true})) {
    *error = "Game.dat could not be rewritten";
    return false;
  }
  if (!PackArchive(folder / "Data", folder / "Data.tarv", ArchiveWriteOptions{key}, error)) return false;
  std::vector<fs::path> icons;
  for (const auto& entry : fs::directory_iterator(folder / "Data" / "BasicData"))
    if (entry.path().filename().string().rfind("icon", 0) == 0) icons.push_back(entry.path().filename());
  fs::remove_all(folder / "Data");
  fs::create_directories(folder / "Data" / "BasicData");
  for (const fs::path& icon : icons) std::ofstream(folder / "Data" / "BasicData" / icon, std::ios::binary);
  return !icons.empty();
}

struct GameRun {
  std::unique_ptr<testsupport::TempDir> game;
  std::unique_ptr<Playthrough> run;
  std::string writeError;
};

// Writes the game (packed or not) and plays the walk through it.
std::unique_ptr<GameRun> PlayTheWalk(bool packed) {
  auto result = std::make_unique<GameRun>();
  result->game = std::make_unique<testsupport::TempDir>();
  const std::filesystem::path folder = result->game->path();
  if (!sample::WriteSampleGame(folder, &result->writeError)) return result;
  if (packed && !PackSampleGame(folder, &result->writeError)) return result;
  result->run = std::make_unique<Playthrough>();
  result->run->saveAndLoad = !packed;
  result->run->saveFile = (folder / "Save" / "SaveData01.sav").string();
  sample_walk::Play(folder.string(), *result->run);
  EnableArchives(false);
  return result;
}

// The parameter: whether the Data folder is packed.
class SampleGamePlayTest : public ::testing::TestWithParam<bool> {
 protected:
  static void TearDownTestSuite() { runs.clear(); }
  void SetUp() override {
    auto& slot = runs[GetParam()];
    if (!slot) slot = PlayTheWalk(GetParam());
    run = slot->run.get();
    ASSERT_NE(run, nullptr) << "the sample game was not written: " << slot->writeError;
    exitCode = run->exitCode;
  }

  const std::vector<uint32_t>* Frame(const std::string& name) const {
    for (const auto& [frameName, screen] : run->frames)
      if (frameName == name) return &screen;
    return nullptr;
  }

  // Compares a kept frame with its golden PNG: a pixel differs when a channel is off by more than 48, and a
  // few such pixels (glyph edges of another FreeType build) are let through.
  void ExpectGolden(const std::string& name) const {
    const std::vector<uint32_t>* screen = Frame(name);
    ASSERT_NE(screen, nullptr) << name << " was not reached";
    testsupport::ExpectFrameMatchesGolden(name, *screen, 48, 200);
  }

  static std::map<bool, std::unique_ptr<GameRun>> runs;
  Playthrough* run = nullptr;
  int exitCode = -2;
};

std::map<bool, std::unique_ptr<GameRun>> SampleGamePlayTest::runs;

TEST_P(SampleGamePlayTest, TheWalkThroughReachesItsEndWithoutErrors) {
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(run->stoppedAt, "") << "the script ran out of frames";
  EXPECT_EQ(run->step, run->steps.size());
  for (const auto& report : run->reports)
    ADD_FAILURE() << "reported: " << report[0] << " / " << report[1] << " / " << report[2];
  for (const auto& box : run->boxes) ADD_FAILURE() << "message box: " << box;
  EXPECT_EQ(run->openingDone, 1);
}

TEST_P(SampleGamePlayTest, TheChoiceReachesItsVariable) {
  EXPECT_EQ(run->choiceAfterTalk, 2);  // the second row: declined
}

TEST_P(SampleGamePlayTest, TheDoorLeadsToTheHouse) {
  EXPECT_EQ(run->arrival.map, kHouseMap);
  EXPECT_EQ(run->arrival.x, kHouseArrivalX);
  EXPECT_EQ(run->arrival.y, kHouseArrivalY);
  EXPECT_EQ(run->mapAtEnd, kHouseMap);
}

TEST_P(SampleGamePlayTest, TheTitleLoadsTheGameTheElderSaved) {
  if (!run->saveAndLoad) GTEST_SKIP() << "the save and the load are played on the loose game";
  EXPECT_TRUE(run->saveFileWritten);
  EXPECT_EQ(run->saved.map, kHouseMap);
  EXPECT_EQ(run->saved.x, kElderX);
  EXPECT_EQ(run->saved.y, kElderY + 1);
  EXPECT_EQ(run->saved.choice, 2);
  // The loaded game: the map, the hero's place and facing, and a variable of the save.
  EXPECT_EQ(run->loaded.map, run->saved.map);
  EXPECT_EQ(run->loaded.x, run->saved.x);
  EXPECT_EQ(run->loaded.y, run->saved.y);
  EXPECT_EQ(run->loaded.facing, run->saved.facing);
  EXPECT_EQ(run->loaded.choice, 2);
}

TEST_P(SampleGamePlayTest, TheVillagePlaysItsTuneAndTheBrookTheHouseOnlyTheTune) {
  EXPECT_EQ(run->village.bgm, 0);
  EXPECT_TRUE(run->village.bgmIsMidi);
  EXPECT_EQ(run->village.bgs, 0);
  EXPECT_TRUE(run->village.bgsPlaying);  // the Ogg Vorbis loop
  EXPECT_EQ(run->house.bgm, 0);          // the house keeps the tune
  EXPECT_EQ(run->house.bgs, -1);         // and the brook stops
  EXPECT_TRUE(run->house.doorLoaded);    // the door's WAV effect was played
}

TEST_P(SampleGamePlayTest, FramesMatchTheGoldens) {
  for (const char* name : {"sample_title", "sample_welcome", "sample_choice", "sample_house"}) ExpectGolden(name);
}

INSTANTIATE_TEST_SUITE_P(LooseAndPacked, SampleGamePlayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Packed" : "Loose"; });

}  // namespace

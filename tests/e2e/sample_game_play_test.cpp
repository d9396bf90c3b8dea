// The bundled sample game played from start to end by the player itself, in-process and headless: the
// generator writes the game into a scratch folder and the scripted walk plays it (the title, the opening,
// a walk to the merchant across the counter, a choice, and a walk through the door to the house). Then: no
// error was reported, the choice reached its variable, the hero stands in the house, the village and the
// house play their music and sounds, and a few frames match golden screenshots.
//
// TARV_UPDATE_GOLDEN=1 writes the goldens anew; a frame that differs is written as
// tarv-<name>-got.png into the system's temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "sample/sample_game.h"
#include "sample_walk/sample_walk.h"
#include "writers/png_writer.h"
#include "support/test_data.h"

namespace {

using namespace sample::layout;
using sample_walk::Playthrough;

class SampleGamePlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game = std::make_unique<testsupport::TempDir>();
    if (!sample::WriteSampleGame(game->path(), &writeError)) return;
    run = std::make_unique<Playthrough>();
    sample_walk::Play(game->path().string(), *run);
    exitCode = run->exitCode;
  }
  static void TearDownTestSuite() {
    run.reset();
    game.reset();
  }
  void SetUp() override { ASSERT_NE(run, nullptr) << "the sample game was not written: " << writeError; }

  static const std::vector<uint32_t>* Frame(const std::string& name) {
    for (const auto& [frameName, screen] : run->frames)
      if (frameName == name) return &screen;
    return nullptr;
  }

  // Compares a kept frame with its golden PNG: a pixel differs when a channel is off by more than 48, and a
  // few such pixels (glyph edges of another FreeType build) are let through.
  static void ExpectGolden(const std::string& name) {
    const std::vector<uint32_t>* screen = Frame(name);
    ASSERT_NE(screen, nullptr) << name << " was not reached";
    const std::filesystem::path golden = testsupport::DataDir() / "golden" / (name + ".png");
    std::vector<uint32_t> opaque(screen->size());
    for (size_t i = 0; i < screen->size(); ++i) opaque[i] = 0xFF000000u | ((*screen)[i] & 0xFFFFFF);
    const std::vector<uint8_t> png = EncodeArgbPng(640, 480, opaque, false);
    const char* update = std::getenv("TARV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
      std::filesystem::create_directories(golden.parent_path());
      std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    static_cast<std::streamsize>(png.size()));
      return;
    }
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(golden);
    ASSERT_FALSE(bytes.empty()) << golden;
    ASSERT_EQ(InitializeKit(), 0);
    const int image = CreateImageFromMemory(bytes.data(), bytes.size());
    int w = 0, h = 0;
    const std::vector<uint32_t> expected = platform_testing::ReadImagePixels(image, &w, &h);
    DeleteImage(image);
    ShutDownKit();
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    int differing = 0;
    for (size_t i = 0; i < screen->size(); ++i)
      for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>(((*screen)[i] >> shift) & 0xFF);
        const int b = static_cast<int>((expected[i] >> shift) & 0xFF);
        if (std::abs(a - b) > 48) {
          ++differing;
          break;
        }
      }
    if (differing > 200) {
      const std::filesystem::path got = std::filesystem::temp_directory_path() / ("tarv-" + name + "-got.png");
      std::ofstream(got, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                 static_cast<std::streamsize>(png.size()));
      ADD_FAILURE() << name << ": " << differing << " pixels differ from " << golden << "; got " << got;
    }
  }

  static std::unique_ptr<testsupport::TempDir> game;
  static std::unique_ptr<Playthrough> run;
  static int exitCode;
  static std::string writeError;
};

std::unique_ptr<testsupport::TempDir> SampleGamePlayTest::game;
std::unique_ptr<Playthrough> SampleGamePlayTest::run;
int SampleGamePlayTest::exitCode = -2;
std::string SampleGamePlayTest::writeError;

TEST_F(SampleGamePlayTest, TheWalkThroughReachesItsEndWithoutErrors) {
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(run->stoppedAt, "") << "the script ran out of frames";
  EXPECT_EQ(run->step, run->steps.size());
  for (const auto& report : run->reports)
    ADD_FAILURE() << "reported: " << report[0] << " / " << report[1] << " / " << report[2];
  for (const auto& box : run->boxes) ADD_FAILURE() << "message box: " << box;
  EXPECT_EQ(run->openingDone, 1);
}

TEST_F(SampleGamePlayTest, TheChoiceReachesItsVariable) {
  EXPECT_EQ(run->choiceAfterTalk, 2);  // the second row: declined
}

TEST_F(SampleGamePlayTest, TheDoorLeadsToTheHouse) {
  EXPECT_EQ(run->mapAtEnd, kHouseMap);
  EXPECT_EQ(run->heroXAtEnd, kHouseArrivalX);
  EXPECT_EQ(run->heroYAtEnd, kHouseArrivalY);
}

TEST_F(SampleGamePlayTest, TheVillagePlaysItsTuneAndTheBrookTheHouseOnlyTheTune) {
  EXPECT_EQ(run->village.bgm, 0);
  EXPECT_TRUE(run->village.bgmIsMidi);
  EXPECT_EQ(run->village.bgs, 0);
  EXPECT_TRUE(run->village.bgsPlaying);  // the Ogg Vorbis loop
  EXPECT_EQ(run->house.bgm, 0);          // the house keeps the tune
  EXPECT_EQ(run->house.bgs, -1);         // and the brook stops
  EXPECT_TRUE(run->house.doorLoaded);    // the door's WAV effect was played
}

TEST_F(SampleGamePlayTest, FramesMatchTheGoldens) {
  for (const char* name : {"sample_title", "sample_welcome", "sample_choice", "sample_house"}) ExpectGolden(name);
}

}  // namespace

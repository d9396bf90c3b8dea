// The bundled sample game played from start to end by the player itself, in-process and headless: the
// generator writes the game into a scratch folder, WinMain runs it on a clock that moves only when the
// frame loop waits, and a script feeds keys frame by frame: the title, the opening, a walk to the merchant
// across the counter, a choice, and a walk through the door to the house. Then: no error was reported,
// the choice reached its variable, the hero stands in the house, the village and the house play their
// music and sounds, and a few frames match golden screenshots.
//
// TARV_UPDATE_GOLDEN=1 writes the goldens anew; a frame that differs is written as
// tarv-<name>-got.png into the system's temporary folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "sample/sample_game.h"
#include "shell/error_reporter.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/startup.h"
#include "sound/sound_manager.h"
#include "writers/png_writer.h"
#include "support/test_data.h"

namespace {

using namespace sample::layout;

// One step of the script: while `until` is false the keys of `hold` are held; once it holds, the frame
// is kept as a golden screenshot when `golden` names one, and the next step begins.
struct Step {
  std::string name;
  std::function<bool()> until;
  std::vector<int> hold;
  std::string golden;
};

int HeroTileX() { return Hero.x / 2; }
int HeroTileY() { return Hero.y / 2; }
bool HeroStanding() { return !Hero.IsMoving(); }
bool MainIdle() { return !MainInterpreter.interpreter.HasCommands(); }
bool MessageComplete() { return !GameState.messageText.empty() && GameState.messageAnswered == 1; }

// Holds for n polls, counted from the first time it is asked.
std::function<bool()> After(int frames) {
  auto count = std::make_shared<int>(0);
  return [count, frames] { return ++*count > frames; };
}
std::function<bool()> WhenThenAfter(std::function<bool()> condition, int frames) {
  auto count = std::make_shared<int>(-1);
  return [count, condition, frames] {
    if (*count < 0 && condition()) *count = 0;
    return *count >= 0 && ++*count > frames;
  };
}
Step Press(const std::string& name, int key) { return {name, After(1), {key}, ""}; }

struct Playthrough {
  std::vector<Step> steps;
  size_t step = 0;
  int stepFrames = 0;  // frames spent on the current step
  int frame = 0;
  int64_t now = 100000;
  std::vector<std::pair<std::string, std::vector<uint32_t>>> frames;  // golden name, screen
  std::string stoppedAt;  // the step that ran out of frames, if any
  int32_t choiceAfterTalk = -1;
  // The sound of the village once the opening is over, and of the house at the end.
  struct Sound {
    int32_t bgm = -2, bgs = -2;
    bool bgmIsMidi = false, bgsPlaying = false, doorLoaded = false;
  } village, house;
  std::vector<std::array<std::string, 3>> reports;
  std::vector<std::string> boxes;
  int32_t mapAtEnd = -1, heroXAtEnd = -1, heroYAtEnd = -1, openingDone = -1;
};

// A step that takes longer than this has failed; the run stops there.
constexpr int kStepFrameLimit = 900;

void Feed(const std::vector<int>& keys) {
  uint8_t states[256] = {};
  for (int key : keys) states[key] = 1;
  platform_testing::InjectKeyStates(states);
}

// Runs after every paced frame (the frame loop's wait): advances the script and feeds the next frame's keys.
void AfterFrame(Playthrough& run) {
  ++run.frame;
  if (GameState.RunState != 1) return;
  if (run.step >= run.steps.size()) {
    GameState.RunState = -1;
    return;
  }
  if (++run.stepFrames > kStepFrameLimit) {
    run.stoppedAt = run.steps[run.step].name;
    GameState.RunState = -1;
    return;
  }
  Step& step = run.steps[run.step];
  if (!step.until()) {
    Feed(step.hold);
    return;
  }
  if (!step.golden.empty()) run.frames.push_back({step.golden, platform_testing::ReadBackBuffer()});
  Feed({});
  ++run.step;
  run.stepFrames = 0;
}

Playthrough::Sound SoundNow() {
  Playthrough::Sound sound;
  sound.bgm = MainInterpreter.bgmNumber;
  sound.bgs = MainInterpreter.bgsNumber;
  sound.bgmIsMidi = Sounds.bgmIsMidi != 0;
  sound.bgsPlaying = Sounds.bgsHandle > 0 && IsSoundPlaying(Sounds.bgsHandle);
  const auto door = Sounds.handleCache[2].find(3);
  sound.doorLoaded = door != Sounds.handleCache[2].end() && door->second > 0;
  return sound;
}

std::vector<Step> WalkThrough(Playthrough& run) {
  return {
      {"title shown", WhenThenAfter([] { return MainInterpreter.interpreter.keyInputWait == 1; }, 30), {}, "sample_title"},
      Press("start", KEY_Z),
      {"welcome message", WhenThenAfter(MessageComplete, 4), {}, "sample_welcome"},
      Press("close welcome", KEY_Z),
      {"opening over",
       [&run] {
         if (Variables.GetInt(kOpeningDoneVariable) != 1 || !MainIdle()) return false;
         run.village = SoundNow();
         return true;
       },
       {}, ""},
      {"up to the road", [] { return HeroTileY() == kStartY - 1 && HeroStanding(); }, {KEY_UP}, ""},
      {"left to the stall", [] { return HeroTileX() == kMerchantX && HeroStanding(); }, {KEY_LEFT}, ""},
      {"up to the counter", [] { return HeroTileY() == kCounterY + 1 && HeroStanding(); }, {KEY_UP}, ""},
      Press("talk", KEY_Z),
      {"offer and choice", WhenThenAfter([] { return MessageComplete() && !GameState.choiceText.empty(); }, 20), {},
       "sample_choice"},
      Press("second row", KEY_DOWN),
      {"cursor moved", After(4), {}, ""},
      Press("pick", KEY_Z),
      {"reply", WhenThenAfter(MessageComplete, 2), {}, ""},
      {"note the choice",
       [&run] {
         run.choiceAfterTalk = Variables.GetInt(kAppleChoiceVariable);
         return true;
       },
       {}, ""},
      Press("close reply", KEY_Z),
      {"talk over", MainIdle, {}, ""},
      {"down to the road", [] { return HeroTileY() == kStartY - 1 && HeroStanding(); }, {KEY_DOWN}, ""},
      {"right to the door", [] { return HeroTileX() == kDoorX && HeroStanding(); }, {KEY_RIGHT}, ""},
      {"into the door", [] { return CurrentMap.mapId == kHouseMap || HeroTileY() == kDoorY; }, {KEY_UP}, ""},
      {"in the house",
       WhenThenAfter([] { return CurrentMap.mapId == kHouseMap && MainIdle() && !GameState.transitionRunning; }, 10),
       {}, "sample_house"},
      {"note the sound",
       [&run] {
         run.house = SoundNow();
         return true;
       },
       {}, ""},
  };
}

class SampleGamePlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game = std::make_unique<testsupport::TempDir>();
    if (!sample::WriteSampleGame(game->path(), &writeError)) return;
    run = std::make_unique<Playthrough>();
    run->steps = WalkThrough(*run);
    error_report_testing::SetRecording(true);
    platform_testing::TakeMessageBoxes();
    platform_testing::ClearInjectedInput();
    input_testing::ForgetEdgeMemory();
    NextRandom(2, 20240611);  // the dog's wandering, the same in every run
    Playthrough& r = *run;
    platform_testing::SetClock([&r] { return r.now; }, [&r](int ms) {
      r.now += ms;
      AfterFrame(r);
    });
    exitCode = WinMain("", game->path().string());
    r.mapAtEnd = CurrentMap.mapId;
    r.heroXAtEnd = HeroTileX();
    r.heroYAtEnd = HeroTileY();
    r.openingDone = Variables.GetInt(kOpeningDoneVariable);
    platform_testing::SetClock({}, {});
    platform_testing::ClearInjectedInput();
    r.reports = error_report_testing::TakeReports();
    r.boxes = platform_testing::TakeMessageBoxes();
    error_report_testing::SetRecording(false);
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

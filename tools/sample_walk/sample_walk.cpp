/*
 * Plays the sample game from a script of steps while the game runs normally. Play builds the
 * default script unless the caller supplied one, installs a fake clock whose wait callback runs
 * AfterFrame, and calls WinMain on the game folder. AfterFrame polls the current step's condition
 * each paced frame, feeding that step's keys while the condition is false. Once it holds,
 * AfterFrame may copy the back buffer under the step's golden name and moves to the next step.
 * Step conditions share the Playthrough by reference to note positions, variables and sound state
 * mid-run.
 */
#include "sample_walk/sample_walk.h"

#include <filesystem>
#include <memory>

#include "common/error_report.h"
#include "core/current_music.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "map/hero_character.h"
#include "map/map_state.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/testing.h"
#include "sample/sample_game.h"
#include "shell/startup.h"
#include "sound/sound_manager.h"

namespace sample_walk {
namespace {

using namespace sample::layout;

// The hero's coordinates count two units per tile here, so x 20 and x 21 both give tile 10.
int HeroTileX() { return Hero.x / 2; }
int HeroTileY() { return Hero.y / 2; }
bool HeroStanding() { return !Hero.IsMoving(); }
bool MainIdle() { return !MainInterpreter.interpreter.HasCommands(); }
bool MessageComplete() { return !GameState.messageText.empty() && GameState.messageAnswered == 1; }

// Holds for n polls, counted from the first time it is asked.
std::function<bool()> After(int frames) {
  // The count sits in a shared_ptr so every copy of the returned function shares one counter;
  // After(4) is false on polls 1 to 4 and true from poll 5 on.
  auto count = std::make_shared<int>(0);
  return [count, frames] { return ++*count > frames; };
}
std::function<bool()> WhenThenAfter(std::function<bool()> condition, int frames) {
  // -1 means the condition has not held yet. Once it holds, it is never checked again. With frames
  // 2, the function is true on the third poll, counting the poll where the condition first held.
  auto count = std::make_shared<int>(-1);
  return [count, condition, frames] {
    if (*count < 0 && condition()) *count = 0;
    return *count >= 0 && ++*count > frames;
  };
}
// After(1) is false on the step's first poll, so the key is fed for exactly one frame, and the
// step ends on the second poll.
Step Press(const std::string& name, int key) { return {name, After(1), {key}, ""}; }

void Feed(const std::vector<int>& keys) {
  // Each call replaces the whole 256-key state, so an empty list releases every key.
  uint8_t states[256] = {};
  for (int key : keys) states[key] = 1;
  platform_testing::InjectKeyStates(states);
}

// Runs after every paced frame (the frame loop's wait): advances the script and feeds the next frame's keys.
void AfterFrame(Playthrough& run) {
  ++run.frame;
  // Steps advance only while RunState is 1; at any other value the frame is counted but the script
  // waits.
  if (GameState.RunState != 1) return;
  // Running out of steps ends the game by setting RunState to -1.
  if (run.step >= run.steps.size()) {
    GameState.RunState = -1;
    return;
  }
  // stepFrames counts the polls of the current step; going over its frameLimit stops the game and
  // names the step in stoppedAt.
  if (++run.stepFrames > run.steps[run.step].frameLimit) {
    run.stoppedAt = run.steps[run.step].name;
    GameState.RunState = -1;
    return;
  }
  Step& step = run.steps[run.step];
  if (!step.until()) {
    Feed(step.hold);
    return;
  }
  // The capture is taken on the frame the condition first holds, before the next step's keys go
  // in.
  if (!step.golden.empty() && run.keepScreens) run.frames.push_back({step.golden, platform_testing::ReadBackBuffer()});
  const bool next = run.step + 1 < run.steps.size();
  // With pressOn, the next step's keys are fed now so they are down on the very next frame;
  // otherwise every key is released.
  Feed(step.pressOn && next ? run.steps[run.step + 1].hold : std::vector<int>());
  ++run.step;
  run.stepFrames = 0;
}

Playthrough::Place PlaceNow() {
  return {CurrentMap.mapId, HeroTileX(), HeroTileY(), Variables.GetInt(kAppleChoiceVariable), Hero.facing};
}

Playthrough::Sound SoundNow() {
  Playthrough::Sound sound;
  sound.bgm = CurrentMusic.bgmNumber;
  sound.bgs = CurrentMusic.bgsNumber;
  sound.bgmIsMidi = Sounds.bgmIsMidi != 0;
  sound.bgsPlaying = Sounds.bgsHandle > 0 && IsSoundPlaying(Sounds.bgsHandle);
  // doorLoaded holds only when this cache has an entry under that key with a positive handle.
  const auto door = Sounds.handleCache[2].find(3);
  sound.doorLoaded = door != Sounds.handleCache[2].end() && door->second > 0;
  return sound;
}

// Back at the title, the cancel key loads the elder's save.
std::vector<Step> TitleLoads(Playthrough& run) {
  return {
      {"to the title",
       [] {
         // With RunState at 0, AfterFrame skips the script, so the next step is first polled only
         // after the game sets RunState back to 1.
         GameState.RunState = 0;  // as the return-to-title command does
         return true;
       },
       {}, ""},
      {"title again",
       WhenThenAfter([] {
         // The title is recognised by the opening variable being back at 0 while the interpreter
         // waits for a key; ten more polls follow.
         return Variables.GetInt(kOpeningDoneVariable) == 0 && MainInterpreter.interpreter.keyInputWait == 1;
       }, 10),
       {}, ""},
      Press("continue", KEY_X),
      {"loaded",
       WhenThenAfter([] {
         // A load counts as done when the opening variable reads 1 again, the interpreter is empty
         // and no transition is running.
         return Variables.GetInt(kOpeningDoneVariable) == 1 && MainIdle() && !GameState.transitionRunning;
       }, 10),
       {}, ""},
      {"note the loaded game",
       [&run] {
         run.loaded = PlaceNow();
         return true;
       },
       {}, ""},
  };
}

}  // namespace

// After the interpreter starts waiting for a key, thirty more polls pass before the screen is
// captured.
Step TitleShown(const std::string& golden) {
  return {"title shown", WhenThenAfter([] { return MainInterpreter.interpreter.keyInputWait == 1; }, 30), {}, golden};
}

std::vector<Step> WalkToTheHouse(Playthrough& run) {
  return {
      TitleShown("sample_title"),
      Press("start", KEY_Z),
      {"welcome message", WhenThenAfter(MessageComplete, 4), {}, "sample_welcome"},
      Press("close welcome", KEY_Z),
      {"opening over",
       [&run] {
         // Returning false keeps this step polling, so the village sound is recorded only once the
         // opening is over and the interpreter is empty.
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
         // Read right after the reply appears, before it is closed.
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
         // Taken ten polls after the house map is idle with no transition running.
         run.house = SoundNow();
         run.arrival = PlaceNow();
         return true;
       },
       {}, ""},
  };
}

std::vector<Step> TalkToTheElder() {
  return {
      {"up to the elder", [] { return HeroTileY() == kElderY + 1 && HeroStanding(); }, {KEY_UP}, ""},
      Press("talk to the elder", KEY_Z),
      {"hello", WhenThenAfter(MessageComplete, 2), {}, ""},
      Press("close hello", KEY_Z),
      {"between the words", After(4), {}, ""},
      {"goodbye", WhenThenAfter(MessageComplete, 2), {}, ""},
      Press("close goodbye", KEY_Z),
  };
}

// The elder saves the game after his last words.
std::vector<Step> ElderSaves(Playthrough& run) {
  std::vector<Step> steps = TalkToTheElder();
  steps.push_back({"saved",
                   [&run] {
                     // The step waits both for the save file to exist and for the interpreter to
                     // finish the elder's event.
                     if (!std::filesystem::exists(run.saveFile) || !MainIdle()) return false;
                     run.saveFileWritten = true;
                     run.saved = PlaceNow();
                     return true;
                   },
                   {}, ""});
  return steps;
}

void Play(const std::string& gameFolder, Playthrough& run, const std::function<void()>& afterFrame) {
  // A script supplied by the caller is used as given; only an empty one gets the default walk,
  // plus the save and load when saveAndLoad is set.
  if (run.steps.empty()) {
    run.steps = WalkToTheHouse(run);
    if (run.saveAndLoad) {
      for (std::vector<Step> more : {ElderSaves(run), TitleLoads(run)})
        run.steps.insert(run.steps.end(), more.begin(), more.end());
    }
  }
  error_report_testing::SetRecording(true);
  platform_testing::TakeMessageBoxes();
  platform_testing::ClearInjectedInput();
  input_testing::ForgetEdgeMemory();
  // A fixed seed makes the dog wander the same way in every run.
  NextRandom(2, 20240611);  // the dog's wandering, the same in every run
  // The clock reads run.now, and each wait adds its milliseconds instead of sleeping, then runs
  // the caller's hook and then AfterFrame, so each paced frame is one poll of the script.
  platform_testing::SetClock([&run] { return run.now; }, [&run, &afterFrame](int ms) {
    run.now += ms;
    if (afterFrame) afterFrame();
    AfterFrame(run);
  });
  run.exitCode = WinMain("", gameFolder);
  // The game state is read after WinMain returns and before the test clock and input are removed.
  run.mapAtEnd = CurrentMap.mapId;
  run.heroXAtEnd = HeroTileX();
  run.heroYAtEnd = HeroTileY();
  run.openingDone = Variables.GetInt(kOpeningDoneVariable);
  platform_testing::SetClock({}, {});
  platform_testing::ClearInjectedInput();
  run.reports = error_report_testing::TakeReports();
  run.boxes = platform_testing::TakeMessageBoxes();
  error_report_testing::SetRecording(false);
}

}  // namespace sample_walk

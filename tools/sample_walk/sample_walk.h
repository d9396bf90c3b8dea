#pragma once
// The sample game played by a script, in-process and headless: WinMain runs the game on a clock that moves
// only when the frame loop waits, and the script feeds keys frame by frame: the title, the opening, a walk
// to the merchant across the counter, a choice, and a walk through the door to the house. With
// saveAndLoad the walk goes on: a talk with the elder, who saves the game, a return to the title and the
// saved game loaded from there. The end-to-end test checks what the walk leaves behind; the whole-game
// benchmark times its frames.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sample_walk {

// A step that takes longer than this (unless it gives its own limit) has failed; the run stops there.
inline constexpr int kStepFrameLimit = 900;

// One step of the script: while `until` is false the keys of `hold` are held; once it holds, the frame
// is kept as a screenshot when `golden` names one, and the next step begins, with every key let go for a
// frame, or, with `pressOn`, with the next step's keys held at once (a key the player pressed outside the
// script, such as the one that ends a wait for any key, held on).
struct Step {
  std::string name;
  std::function<bool()> until;
  std::vector<int> hold;
  std::string golden;
  int frameLimit = kStepFrameLimit;
  bool pressOn = false;
};

struct Playthrough {
  std::vector<Step> steps;
  size_t step = 0;
  int stepFrames = 0;  // frames spent on the current step
  int frame = 0;
  int64_t now = 100000;
  bool keepScreens = true;  // keep the frames the steps name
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
  int exitCode = -2;
  // The save and the load after the house.
  bool saveAndLoad = false;
  std::string saveFile;  // the host path of the elder's save
  // Where the door led; the game when the elder saved it; the game right after the load from the title.
  struct Place {
    int32_t map = -1, x = -1, y = -1, choice = -1, facing = -1;
  } arrival, saved, loaded;
  bool saveFileWritten = false;
};

// The title screen shown and settled: the first step of the walk.
Step TitleShown(const std::string& golden);

// The walk from the title to the house (it fills `run`'s choice, village sound, house sound and arrival),
// and the talk with the elder, which ends once he has saved the game (it fills `run`'s saved place). The
// talk alone ends with the press that closes his last words, which starts the save.
std::vector<Step> WalkToTheHouse(Playthrough& run);
std::vector<Step> TalkToTheElder();
std::vector<Step> ElderSaves(Playthrough& run);

// Plays the game written in `gameFolder` from start-up to the end of the script (the steps already in
// `run`, or the walk above when there are none), and fills `run`.
// `afterFrame`, when given, is called after every frame, before the script looks at it.
void Play(const std::string& gameFolder, Playthrough& run, const std::function<void()>& afterFrame = {});

}  // namespace sample_walk

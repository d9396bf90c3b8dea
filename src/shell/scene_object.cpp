#include "shell/scene_object.h"

#include <algorithm>

#include "common/checked_math.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "graphics/graphic_cache.h"
#include "graphics/pictures.h"
#include "graphics/text_resources.h"
#include "interpreter/frame_skip.h"
#include "interpreter/system_state.h"
#include "platform/window.h"
#include "save/replay_log.h"
#include "shell/function_keys.h"
#include "sound/midi_player.h"

int32_t FrameClockNow() { return static_cast<int32_t>(static_cast<uint32_t>(GetClockMilliseconds())); }

int32_t WholeMilliseconds(double ms) { return static_cast<int32_t>(ms + 0.5); }

void SceneObject::Init() {
  mapView.emplace();
  messageWindow.emplace();
  choiceWindow.emplace();
  drawAccumulator = MainInterpreter.drawRate;
  frameTarget = 17;
  normalTarget = 17;
  threeFrameBudget = 50;
  recentDurations = {17, 17, 17};
  frameHandlers = {&SceneObject::Idle, &SceneObject::RunFrames};
}

void SceneObject::Destroy() {
  choiceWindow.reset();
  messageWindow.reset();
  mapView.reset();
  frameHandlers = {};
}

void SceneObject::RestoreGraphics() {
  ReloadFileImages();
  if (choiceWindow) choiceWindow->LoadGraphics();
  if (messageWindow) messageWindow->Reset();
  ReLoadGraphic();
  TextResources.LoadIcons();
  Pictures.RePictureControl();
}

void SceneObject::DispatchFrame() {
  const int32_t state = GameState.RunState;
  if (state < 0 || state > 1) return;
  if (auto handler = frameHandlers[static_cast<size_t>(state)]) (this->*handler)();
}

void SceneObject::Idle() {}

void SceneObject::RunFrames() { RunFrameLoop(); }

void SceneObject::BeginPacing(PacingLocals& locals) {
  drawAccumulator = MainInterpreter.drawRate;
  frameStart = FrameClockNow();
  if (mapView) mapView->Rebuild();
  normalTarget = WholeMilliseconds(16.6 * TicksPerFrame);
  frameTarget = normalTarget;
  recentDurations = {normalTarget, normalTarget, normalTarget};
  threeFrameBudget = WholeMilliseconds(16.6 * TicksPerFrame * 3);
  locals = PacingLocals{};
  locals.frameBegan = frameStart;
}

int SceneObject::RunFrameLoop() {
  PacingLocals locals;
  BeginPacing(locals);
  auto closeWindows = [this] {
    if (messageWindow) messageWindow->Close();
    if (choiceWindow) choiceWindow->Close();
  };
  for (;;) {
    if (int pump = ProcessMessage(); pump != 0) return pump;
    GameState.commandsThisFrame = 0;
    Input.Poll();
    if (ReplayPlaying && ReplayEndRequest) {
      ReplayPlaying = 0;
      ReplayEndRequest = 0;
      GameState.RunState = 0;
      closeWindows();
      return 0;
    }
    auto& times = GameState.frameTimes;
    std::copy_backward(times.begin(), times.end() - 1, times.end());
    times[0] = FrameClockNow();
    UpdateAndDrawFrame();
    // The MIDI sound font is read once the first frame is on the screen, off the start-up path.
    if (!firstFrameRun) {
      firstFrameRun = true;
      MidiLoadSoundFont();
    }
    HandleFunctionKeys(0);
    MeasureFrameRate(1);
    if (GameState.RunState != 1) {
      closeWindows();
      return 0;
    }
    PaceFrame(locals);
  }
}

void SceneObject::PaceFrame(PacingLocals& locals) {
  // Fast forward in a replay: the confirm key makes 5-ms frames, with the sub key 1-ms frames; frames that
  // overrun them are not drawn and not waited for. The cancel key ends the replay at the next pass.
  frameTarget = normalTarget;
  if (ReplayPlaying && Input.liveConfirmHeld) frameTarget = Input.liveSubHeld ? 1 : 5;
  if (ReplayPlaying && Input.liveCancelHeld) ReplayEndRequest = 1;

  // The frame's duration for the three-frame budget counts from the deadline the last wait aimed at; its
  // lateness counts from when it really began, so that a wait that overslept is paid back by the next wait
  // and does not make the next frame skip its drawing.
  const int32_t now = FrameClockNow();
  const int32_t elapsed = FrameClockDiff(now, frameStart);
  const int64_t over = static_cast<int64_t>(FrameClockDiff(now, locals.frameBegan)) - frameTarget;
  if (drawFlag == 1) {
    locals.lateSum = SaturateToInt(static_cast<int64_t>(locals.lateSum) + std::max<int64_t>(over, 0));
  } else {
    locals.lateSum = SaturateToInt(over);  // an undrawn frame may pay lateness back
  }
  recentDurations = {elapsed, recentDurations[0], recentDurations[1]};

  if (locals.lateSum > 0) {
    drawFlag = 0;
    locals.lateCount += 1;
    if (locals.lateCount > 8) {
      drawFlag = 1;
      locals.lateCount = 0;
      locals.lateSum = 0;
    }
    frameStart = locals.frameBegan = FrameClockNow();
    return;
  }
  if (drawFlag == 1) {
    int64_t spent = 0;
    for (int32_t d : recentDurations) spent += d;
    const int32_t wait = SaturateToInt(std::max<int64_t>(threeFrameBudget - spent, 0));
    // The wait aims at a deadline, from which the next frame's duration counts (a frame that runs late
    // counts from its real end, as the skipping rule expects).
    const int32_t deadline = static_cast<int32_t>(static_cast<uint32_t>(frameStart) + static_cast<uint32_t>(elapsed) +
                                                  static_cast<uint32_t>(wait));
    WaitMilliseconds(std::max(FrameClockDiff(deadline, FrameClockNow()), 0));
    recentDurations[0] = SaturateToInt(static_cast<int64_t>(recentDurations[0]) + wait);
    drawFlag = 1;
    locals.lateCount = 0;
    frameStart = deadline;
    locals.frameBegan = FrameClockNow();
    return;
  }
  // A frame that was not drawn and is on time starts drawing again without a wait.
  drawFlag = 1;
  locals.lateCount = 0;
  frameStart = locals.frameBegan = FrameClockNow();
}

#pragma once
// The scene object: the parts of the screen that live as long as the program (map view, message window,
// choice window), the frame-pacing state and the frame handlers selected by the run state. The handler of
// run state 1 is the paced frame loop.
#include <array>
#include <cstdint>
#include <optional>

#include "graphics/choice_window.h"
#include "graphics/map_view.h"
#include "graphics/message_window.h"

class SceneObject {
 public:
  // The pacing values that live only while the frame loop runs.
  struct PacingLocals {
    int32_t lateSum = 0;    // ms the drawn frames ran late (an undrawn frame may pay it back)
    int32_t lateCount = 0;  // frames in a row updated without drawing
    int32_t frameBegan = 0; // clock when the frame really began (after the wait before it)
  };

  SceneObject() = default;
  // Destroy, when it has not run: the frame driver never keeps a window that is gone.
  ~SceneObject() { Destroy(); }
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  // Builds the map view, the message window and the choice window, sets the pacing values and fills the
  // handler table; Destroy tears them down (choice window, message window, map view). The frame driver
  // reaches these parts through the frame link, which the wiring fills with this object's parts; the
  // scene object's own frame loop calls them directly. The windows load their graphics when they are
  // built: Init runs once the kit has started and the databases are loaded.
  void Init();
  void Destroy();

  // The device-restore callback's work, in this order: the kit's file images, the choice window's graphics
  // and the message window's reset, the graphic cache (ReLoadGraphic), the text icons, then the pictures
  // (PictureList::RePictureControl). Game paths never change the process's folder, so there is no current
  // folder to set back.
  void RestoreGraphics();

  // Runs the frame handler of the current run state (0 idle, 1 the paced frame loop; other values do
  // nothing, the title/reset loop acts on them).
  void DispatchFrame();
  void Idle();
  void RunFrames();
  // Runs frames until the window closes (returns the message pump's non-zero result), a replay ends or the
  // run state is no longer 1 (returns 0).
  int RunFrameLoop();
  // One game frame: update, then draw when due (the frame driver).
  void UpdateAndDrawFrame();
  // Carries out a requested map transfer, or the first map load of a title start (the frame driver).
  void ProcessPendingMapTransfer();

  // The pacing, in the order the frame loop uses it: BeginPacing on entering the loop, PaceFrame after
  // every frame (it may wait, and decides whether the next frame may draw).
  void BeginPacing(PacingLocals& locals);
  void PaceFrame(PacingLocals& locals);

  std::optional<MapView> mapView;
  std::optional<MessageWindow> messageWindow;
  std::optional<ChoiceWindow> choiceWindow;
  uint8_t drawFlag = 1;          // 1 = the next frame may draw
  float drawAccumulator = 1.0f;  // draw-rate accumulator of the frame driver
  int32_t frameStart = 0;        // clock (ms, 32 bits) at the start of the frame's pacing interval
  int32_t frameTarget = 17;      // allowed duration of the frame just run
  int32_t normalTarget = 17;     // 16.6 x TicksPerFrame, made whole
  int32_t threeFrameBudget = 50; // 16.6 x TicksPerFrame x 3, made whole
  std::array<int32_t, 3> recentDurations{17, 17, 17};  // the newest first, waits included
  std::array<void (SceneObject::*)(), 2> frameHandlers{};
  bool firstFrameRun = false;  // the frame loop has run a frame since the program started
};

// The kit's clock as the frame loop keeps it: 32 bits, compared by wrapping differences.
int32_t FrameClockNow();
// b - a, correct across the clock's wrap.
constexpr int32_t FrameClockDiff(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}
// A duration of `ms` x TicksPerFrame made whole (0.5 added, then cut), as the pacing computes it.
int32_t WholeMilliseconds(double ms);

#pragma once
// The time the frame loop leaves, for work beside it. The paced frame loop sleeps through most of each
// frame; a background thread that shares a processor with it (the sound-font load) takes its steps while
// the loop sleeps, so that it does not run in the middle of a frame. A loop that has not slept for a while
// no longer holds the work back, so that a loop that never sleeps cannot stop it for good.
#include <atomic>
#include <chrono>

// The frame loop's wait says that a loop paces frames (whatever the clock, every wait), and marks the
// stretches it really sleeps.
void NoteFramePacing();
void BeginFrameSleep();
void EndFrameSleep();

// Blocks the calling background thread until the frame loop leaves it time: at once when no loop paces
// frames or the loop sleeps; otherwise until it sleeps, or until it has not slept for the hold limit
// counted from its last sleep or from `workBegan`, whichever is later; or until `stop` is set (whoever
// sets it calls WakeFrameIdleWaiters).
void AwaitFrameIdle(std::chrono::steady_clock::time_point workBegan, const std::atomic<bool>& stop);
void WakeFrameIdleWaiters();

namespace platform_testing {
// Replaces the hold limit (one second); zero or less restores it.
void SetFrameIdleHoldLimit(std::chrono::milliseconds limit);
// Replaces the time after which a loop that has not waited counts as pacing no frames (250 ms), so that a
// test's loop that a busy machine leaves unscheduled for a while still counts as running; zero or less
// restores it.
void SetFramePacingGone(std::chrono::milliseconds limit);
}

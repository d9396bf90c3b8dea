#pragma once
// A stand-in for the frame loop on a thread of its own, for work that runs beside the loop: it paces
// frames as the loop's wait does, and sleeps between them only while told to (otherwise each frame is a
// millisecond of work and the next one follows at once).
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/idle_time.h"

namespace testsupport {

class FrameLoopThread {
 public:
  FrameLoopThread() : thread_([this] { Run(); }) {}
  ~FrameLoopThread() {
    done_ = true;
    thread_.join();
  }
  FrameLoopThread(const FrameLoopThread&) = delete;
  FrameLoopThread& operator=(const FrameLoopThread&) = delete;
  void SetSleeping(bool sleeping) { sleeping_ = sleeping; }
  // Returns once the loop has paced its first frame.
  void AwaitFirstFrame() const {
    while (!paced_) std::this_thread::yield();
  }

 private:
  void Run() {
    using namespace std::chrono_literals;
    while (!done_) {
      NoteFramePacing();
      paced_ = true;
      if (sleeping_) {
        BeginFrameSleep();
        std::this_thread::sleep_for(2ms);
        EndFrameSleep();
      } else {
        const auto until = std::chrono::steady_clock::now() + 1ms;
        while (std::chrono::steady_clock::now() < until) {
        }
      }
    }
  }
  std::atomic<bool> done_{false};
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> paced_{false};
  std::thread thread_;
};

}  // namespace testsupport

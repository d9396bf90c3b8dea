#pragma once
// A child process for tests of what must not hang or what the process leaves behind: the parent waits for
// it with a bound and kills it after that.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/sound.h"

namespace testsupport {

// A child process running `body` (started once every sound-font worker of this process has ended, so that
// the child has no thread but its own). The child can tell the parent that it got somewhere.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int(ChildProcess&)>& body) {
    EXPECT_TRUE(sound_testing::WaitForMidiLoadWorkers(120000));
    if (pipe(signal_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(signal_[0]);
      _exit(body(*this));
    }
    close(signal_[1]);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(signal_[0]);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // In the child: tells the parent it got to a point (a byte the parent reads).
  void Signal(char what) {
    if (write(signal_[1], &what, 1) != 1) _exit(98);
  }
  // In the parent: the next byte the child sent within `limit`, or 0 (nothing came, or the child ended).
  char AwaitSignal(std::chrono::seconds limit) {
    pollfd p{signal_[0], POLLIN, 0};
    char what = 0;
    if (poll(&p, 1, static_cast<int>(limit.count() * 1000)) != 1 || read(signal_[0], &what, 1) != 1) return 0;
    return what;
  }
  // In the parent: the child's exit code once it ends within `limit`; -1 when it died, or was still running
  // then and was killed.
  int AwaitExit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (done == 0) return -1;  // the destructor kills it
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int signal_[2] = {-1, -1};
  bool exited_ = false;
};

}  // namespace testsupport

// How long the player takes to end when asked to quit in its first seconds, while the MIDI sound font
// loads. For each delay it starts the player in a game folder, sends it SIGTERM that long after the start
// and takes the time from the signal to the player's exit; it notes whether the sound-font worker (the
// thread named "soundfont-load") was running when the signal went out. With `busy` above 0 it keeps that
// many processes of its own spinning meanwhile, so that the player shares a loaded machine. Prints every
// run, then the median and the longest of the runs that quit during the load.
//
//   quit_probe PLAYER GAME_FOLDER [runs_per_delay=3] [busy=8] [delays_ms=500,1000,1500,2000,2500,3000]
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "probe_support.h"

using probe::FontWorkerRuns;
using probe::Median;
using probe::MonotonicNanoseconds;

namespace {

std::vector<int> Delays(const char* text) {
  std::vector<int> out;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) break;
    out.push_back(static_cast<int>(v));
    p = *end == ',' ? end + 1 : end;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PLAYER GAME_FOLDER [runs_per_delay] [busy] [delays_ms]\n", argv[0]);
    return 2;
  }
  const std::string player = std::filesystem::absolute(argv[1]).string();
  const std::string folder = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const int busy = argc > 4 ? std::max(0, std::atoi(argv[4])) : 8;
  const std::vector<int> delays = Delays(argc > 5 ? argv[5] : "500,1000,1500,2000,2500,3000");

  std::vector<pid_t> spinners;
  for (int i = 0; i < busy; ++i) {
    const pid_t spinner = fork();
    if (spinner == 0) {
      volatile unsigned long n = 0;
      for (;;) n = n + 1;
    }
    if (spinner > 0) spinners.push_back(spinner);
  }

  std::vector<double> whileLoading;
  std::vector<double> all;
  for (int delay : delays) {
    for (int run = 0; run < runs; ++run) {
      const long long started = MonotonicNanoseconds();
      const pid_t child = fork();
      if (child < 0) break;
      if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        execl(player.c_str(), player.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                    std::chrono::nanoseconds(started + delay * 1000000LL - MonotonicNanoseconds()));
      const bool loading = FontWorkerRuns(child);
      const long long signalled = MonotonicNanoseconds();
      kill(child, SIGTERM);
      int status = 0;
      bool ended = false;
      while (!ended && MonotonicNanoseconds() - signalled < 20000000000LL) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      const double ms = static_cast<double>(MonotonicNanoseconds() - signalled) / 1e6;
      if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
      }
      std::printf("quit %4d ms after the start: %s, ended after %7.1f ms%s\n", delay,
                  loading ? "while the sound font loaded" : "the sound font was not loading", ms,
                  ended ? "" : " (killed: it did not end)");
      std::fflush(stdout);
      all.push_back(ms);
      if (loading) whileLoading.push_back(ms);
    }
  }
  for (pid_t spinner : spinners) kill(spinner, SIGKILL);
  for (pid_t spinner : spinners) waitpid(spinner, nullptr, 0);
  if (all.empty()) return 1;
  std::printf("%zu runs (%d busy processes beside): median %.1f ms, longest %.1f ms; %zu quit while the font "
              "loaded: median %.1f ms, longest %.1f ms\n",
              all.size(), busy, Median(all), *std::max_element(all.begin(), all.end()), whileLoading.size(),
              Median(whileLoading),
              whileLoading.empty() ? 0.0 : *std::max_element(whileLoading.begin(), whileLoading.end()));
  return 0;
}

// Start-up to the first frame and peak memory of the player as a process. For each run it starts the
// player in a game folder with the first-frame shim preloaded, takes the time from just before the fork
// to the first frame reaching the window and the peak resident size at that moment, then lets the game
// run for a while (the MIDI sound font loads after the first frame) and samples the peak again before
// asking the player to quit. It also notes when the sound-font worker (the thread named "soundfont-load")
// ends, which is when the synthesizer is ready, and from the times of the frames presented, the rate of
// frames while the font loaded. Prints every run and the medians.
//
//   startup_probe PLAYER GAME_FOLDER [runs=5] [linger_seconds=3]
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "probe_support.h"

#ifndef TARV_PROBE_SHIM
#error "TARV_PROBE_SHIM names the first-frame shim library"
#endif

using probe::FontWorkerRuns;
using probe::Median;
using probe::MonotonicNanoseconds;

namespace {

long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PLAYER GAME_FOLDER [runs] [linger_seconds]\n", argv[0]);
    return 2;
  }
  const std::string player = std::filesystem::absolute(argv[1]).string();
  const std::string folder = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const double linger = argc > 4 ? std::atof(argv[4]) : 3.0;
  const std::string out = (std::filesystem::temp_directory_path() / ("tarv-probe-" + std::to_string(getpid()))).string();

  std::vector<double> startups, firstPeaks, peaks, rates, readies, loadRates;
  for (int run = 0; run < runs; ++run) {
    std::filesystem::remove(out);
    std::filesystem::remove(out + ".frames");
    const long long started = MonotonicNanoseconds();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("LD_PRELOAD", TARV_PROBE_SHIM, 1);
      setenv("TARV_PROBE_OUT", out.c_str(), 1);
      execl(player.c_str(), player.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    long long firstFrame = -1;
    long firstPeak = -1;
    for (int waited = 0; waited < 20000 && firstFrame < 0; ++waited) {
      std::ifstream in(out);
      if (in >> firstFrame >> firstPeak) break;
      firstFrame = -1;
      if (waitpid(child, nullptr, WNOHANG) == child) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    long peak = firstPeak;
    // The worker starts after the first frame and ends with the synthesizer handed over.
    long long fontSeen = -1, fontReady = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(linger);
    for (int poll = 0; firstFrame >= 0 && std::chrono::steady_clock::now() < until; ++poll) {
      if (poll % 10 == 0) peak = std::max(peak, PeakKilobytes(child));
      if (fontReady < 0) {
        const long long now = MonotonicNanoseconds();
        const bool runs = FontWorkerRuns(child);
        if (runs && fontSeen < 0) fontSeen = now;
        if (!runs && fontSeen >= 0) fontReady = now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    peak = std::max(peak, PeakKilobytes(child));
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    if (firstFrame < 0) {
      std::fprintf(stderr, "run %d: no frame reached the window\n", run + 1);
      continue;
    }
    const double startupMs = static_cast<double>(firstFrame - started) / 1e6;
    std::vector<long long> times;
    {
      std::ifstream in(out + ".frames");
      long long count = 0, t = 0;
      in >> count;
      while (in >> t) times.push_back(t);
    }
    const double rate = times.size() > 1 && times.back() > times.front()
                            ? static_cast<double>(times.size() - 1) * 1e9 / static_cast<double>(times.back() - times.front())
                            : 0;
    // The rate of frames presented while the font loaded (from the first frame to its end, or to the end
    // of the run when it did not end).
    const long long loadEnd = fontReady >= 0 ? fontReady : (times.empty() ? 0 : times.back());
    const long long whileLoading = std::count_if(times.begin(), times.end(), [&](long long t) { return t <= loadEnd; });
    const double loadRate = whileLoading > 1 && loadEnd > times.front()
                                ? static_cast<double>(whileLoading - 1) * 1e9 / static_cast<double>(loadEnd - times.front())
                                : 0;
    const double readyMs = fontReady >= 0 ? static_cast<double>(fontReady - firstFrame) / 1e6 : -1;
    std::printf("run %d: first frame %.1f ms, peak %.1f MB at the first frame, %.1f MB after %.1f s, %.2f frames/s, "
                "sound font ready %.0f ms after the first frame, %.2f frames/s while it loaded\n",
                run + 1, startupMs, firstPeak / 1024.0, peak / 1024.0, linger, rate, readyMs, loadRate);
    if (readyMs >= 0) readies.push_back(readyMs);
    loadRates.push_back(loadRate);
    rates.push_back(rate);
    startups.push_back(startupMs);
    firstPeaks.push_back(firstPeak / 1024.0);
    peaks.push_back(peak / 1024.0);
  }
  std::filesystem::remove(out);
  std::filesystem::remove(out + ".frames");
  if (startups.empty()) return 1;
  std::printf("median of %zu: first frame %.1f ms, peak %.1f MB at the first frame, %.1f MB after %.1f s, %.2f frames/s, "
              "sound font ready after %.0f ms (%zu runs), %.2f frames/s while it loaded\n",
              startups.size(), Median(startups), Median(firstPeaks), Median(peaks), linger, Median(rates),
              Median(readies), readies.size(), Median(loadRates));
  return 0;
}

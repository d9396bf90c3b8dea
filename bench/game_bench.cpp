// The whole game, frame by frame: the sample game's scripted walk (title, opening, village, merchant,
// house) through the real start-up, frame loop, frame driver, interpreter, map, pictures, text and
// renderer, headless, on a clock that moves only when the frame loop waits (so the pacing never sleeps).
// A frame is the time between two of the frame loop's waits; the first one, which holds start-up, is
// reported apart. Counters: frames, frames per second over the walk, the slowest frame, the frames over
// 4 ms and start-up to the first frame (ms). The walk runs with the MIDI synthesizer (its sound font loads
// on a worker beside the first frames, as in the player) and without it (no sound font found).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "sample/sample_game.h"
#include "sample_walk/sample_walk.h"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path GameFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "tarv-game-bench";
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::string error;
    if (!sample::WriteSampleGame(path, &error)) std::fprintf(stderr, "sample game not written: %s\n", error.c_str());
    return path;
  }();
  return folder;
}

void BM_SampleGameWalk(benchmark::State& state) {
  const std::string folder = GameFolder().string();
  const bool midi = state.range(0) != 0;
  sound_testing::SetMidiSoundFonts(midi ? std::vector<std::string>{} : std::vector<std::string>{"/nonexistent/font.sf2"});
  double frames = 0, seconds = 0, slowest = 0, startup = 0, over4 = 0;
  long long walk = 0;
  for (auto _ : state) {
    sample_walk::Playthrough run;
    run.keepScreens = false;
    std::vector<double> durations;  // ms; the first holds start-up
    durations.reserve(4096);
    Clock::time_point last = Clock::now();
    sample_walk::Play(folder, run, [&] {
      const Clock::time_point now = Clock::now();
      durations.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    });
    if (run.exitCode != 0 || !run.stoppedAt.empty() || durations.size() < 2) {
      state.SkipWithError("the walk did not reach its end");
      return;
    }
    if (const char* list = std::getenv("TARV_BENCH_SLOW_FRAMES")) {
      // Lists every frame slower than the given number of ms (walk, frame number, ms) on stderr.
      const double limit = std::atof(list);
      for (size_t i = 1; i < durations.size(); ++i)
        if (durations[i] > limit) std::fprintf(stderr, "walk %lld frame %zu: %.2f ms\n", static_cast<long long>(walk), i, durations[i]);
    }
    ++walk;
    startup += durations.front();
    frames += static_cast<double>(durations.size() - 1);
    for (size_t i = 1; i < durations.size(); ++i) {
      seconds += durations[i] / 1000.0;
      slowest = std::max(slowest, durations[i]);
      over4 += durations[i] > 4.0;
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["frames"] = frames / runs;
  state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
  state.counters["slowest_ms"] = slowest;
  state.counters["startup_ms"] = startup / runs;
  state.counters["over_4ms"] = over4 / runs;
  sound_testing::SetMidiSoundFonts({});
}

}  // namespace

BENCHMARK(BM_SampleGameWalk)->Arg(1)->Arg(0)->ArgName("midi")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();

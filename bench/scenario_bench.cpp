// Parsing a scenario set of 1,000 event files of 200 lines each, the way the game does it: one
// registration, then parse steps of a 20 ms slice each until every file is parsed. Reported: the whole
// parse, the number of steps, and the longest step (no step may run over 25 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/error_report.h"
#include "common/sjis.h"
#include "data/database.h"
#include "interpreter/variable_store.h"
#include "platform/files.h"
#include "scenario/scenario_module.h"
#include "writers/scenario_game.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kLinesPerFile = 200;

// One event file: a header of six lines and a body of speaker lines, choices, labels and branches.
std::string EventFile(int n) {
  auto s = [](const char* utf8) { return Utf8ToSjis(utf8); };
  std::string out = s("イベント名,事件") + std::to_string(n) + "\r\n" + s("出現名,名前\r\n出現位置,校庭\r\n") +
                    s("期間,1/0/0,3/0/0\r\n発生回数,1\r\n条件終了\r\n");
  int lines = 6;
  for (int k = 0; lines < kLinesPerFile; ++k) {
    switch (k % 8) {
      case 0: out += s("＠,太郎＠あきれ,今日はいい天気ですね。\\n散歩に行きましょう。\r\n"); break;
      case 1: out += s("選択肢初期化\r\n"); break;
      case 2: out += s("選択肢追加,行く,L") + std::to_string(k) + s(",ロック,別の言い方\r\n"); break;
      case 3: out += s("選択肢実行\r\n"); break;
      case 4: out += s("ラベル,L") + std::to_string(k - 2) + "\r\n"; break;
      case 5: out += s("条件分岐,${太郎:筋力},5,以上,かつ,${花子:魅力},${太郎:知力},以下\r\n"); break;
      case 6: out += s("＠,花子,そうですね、ソファで休みましょう。\r\n"); break;
      default: out += s("条件終了\r\n"); break;
    }
    ++lines;
  }
  return out;
}

struct GeneratedSet {
  std::filesystem::path folder;
  GeneratedSet() {
    folder = std::filesystem::temp_directory_path() / ("tarv-scenario-bench-" + std::to_string(getpid()));
    const auto events = folder / "Data" / "Bench" / "Event_Auto";
    std::filesystem::create_directories(events);
    for (int n = 0; n < kFiles; ++n) {
      std::ofstream file(events / ("e" + std::to_string(n) + ".txt"), std::ios::binary);
      file << EventFile(n);
    }
  }
  ~GeneratedSet() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void BM_ParseSetOf1000EventFiles(benchmark::State& state) {
  static GeneratedSet set;
  SetGameRoot(set.folder.string());
  VariableDb = ScenarioVariableDatabase();
  Variables = VariableStore();
  error_report_testing::SetRecording(true);
  double longestMs = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    Scenario.BuildNameMaps();
    Scenario.LoadSet("Bench");
    int32_t parsed = 0;
    do {
      const auto start = std::chrono::steady_clock::now();
      parsed = Scenario.ParseStep();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      longestMs = std::max(longestMs, ms);
      ++steps;
    } while (parsed < Scenario.totalFiles);
    if (Scenario.autoOtherEvents.size() != static_cast<size_t>(kFiles)) state.SkipWithError("files missing");
  }
  if (!error_report_testing::TakeReports().empty()) state.SkipWithError("the set reported errors");
  state.counters["longest_step_ms"] = longestMs;
  state.counters["steps_per_parse"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
  state.counters["commands_per_file"] = static_cast<double>(Scenario.autoOtherEvents[0].commandInts.size());
}
BENCHMARK(BM_ParseSetOf1000EventFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

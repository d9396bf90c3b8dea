// The database part of loading a large generated game: three databases holding 50,000 records between
// them, loaded the way start-up does (Database::Load through the file layer), and the pieces of that load
// (the scramble, the .dat parser, the .project parser), plus cell reads by type, data and content.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "bench_databases.h"
#include "common/error_report.h"
#include "data/database.h"
#include "data/scramble.h"
#include "platform/files.h"
#include "writers/database_writer.h"

namespace {

// File stems of the three databases, in the same order as kShapes; the file-load benchmark loads
// each one under BasicData.
const char* const kStems[3] = {"SysDataBase", "DataBase", "CDataBase"};
// 50,000 records: 10 x 500 system, 20 x 1,000 user, 25 x 1,000 changeable.
const int kShapes[3][2] = {{10, 500}, {20, 1000}, {25, 1000}};

// The generated databases both as byte images in memory and as files under folder/Data/BasicData;
// the destructor removes the folder when the static instance is destroyed at exit, ignoring
// errors.
struct GeneratedDatabases {
  std::filesystem::path folder;
  std::vector<uint8_t> dats[3];
  std::vector<uint8_t> projects[3];
  // Sizes summed over all three databases, used as the bytes processed per iteration.
  size_t datBytes = 0;
  size_t projectBytes = 0;
  ~GeneratedDatabases() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

const GeneratedDatabases& Databases() {
  // Built once, on the first call, by an immediately invoked lambda, so every benchmark shares the
  // same images and files. A failed write aborts the program, because the file-load benchmark has
  // nothing to read without the files.
  static GeneratedDatabases g = [] {
    GeneratedDatabases out;
    out.folder = std::filesystem::temp_directory_path() / ("tarv-data-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(out.folder / "Data" / "BasicData");
    for (int i = 0; i < 3; ++i) {
      const Database db = MakeDatabase(kShapes[i][0], kShapes[i][1]);
      DatabaseWriteOptions options;
      // A distinct seed per database (11, 12, 13); the same options go to both BuildDatabaseDat
      // and WriteDatabaseFiles.
      options.seed = 11 + static_cast<uint32_t>(i);
      out.dats[i] = BuildDatabaseDat(db, options);
      out.projects[i] = BuildDatabaseProject(db);
      out.datBytes += out.dats[i].size();
      out.projectBytes += out.projects[i].size();
      if (!WriteDatabaseFiles(out.folder / "Data" / "BasicData", kStems[i], db, options)) std::abort();
    }
    return out;
  }();
  return g;
}

void BM_DatabaseLoadFromFiles50000Records(benchmark::State& state) {
  const GeneratedDatabases& g = Databases();
  // Points the file layer at the generated folder before any Load is made.
  SetGameRoot(g.folder.string());
  for (auto _ : state) {
    for (const char* stem : kStems) {
      Database db;
      if (!db.Load(std::string("BasicData\\") + stem)) std::abort();
      benchmark::DoNotOptimize(db.types.data());
    }
  }
  // Bytes per iteration count both the .dat and the .project images of all three databases.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.datBytes + g.projectBytes));
}
BENCHMARK(BM_DatabaseLoadFromFiles50000Records)->Unit(benchmark::kMillisecond);

void BM_DatabaseParseDat(benchmark::State& state) {
  const GeneratedDatabases& g = Databases();
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      // The copy is made inside the timed loop so each read starts from the scrambled bytes; its
      // cost is part of the measurement.
      std::vector<uint8_t> image = g.dats[i];  // unscrambled in place
      Database db;
      if (db.ReadDatImage(image, "bench.dat") != Database::DatResult::Ok) std::abort();
      benchmark::DoNotOptimize(db.types.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.datBytes));
}
BENCHMARK(BM_DatabaseParseDat)->Unit(benchmark::kMillisecond);

void BM_DatabaseParseProject(benchmark::State& state) {
  const GeneratedDatabases& g = Databases();
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      Database db;
      if (!db.ReadProjectImage(g.projects[i])) std::abort();
      benchmark::DoNotOptimize(db.definitions.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.projectBytes));
}
BENCHMARK(BM_DatabaseParseProject)->Unit(benchmark::kMillisecond);

// The three scramble passes over the .dat bytes alone.
void BM_ScramblePasses(benchmark::State& state) {
  const GeneratedDatabases& g = Databases();
  // A private copy, because the passes rewrite it. It is never restored, so each iteration
  // scrambles the output of the previous one.
  std::vector<uint8_t> image = g.dats[2];
  const uint8_t keys[3] = {0x31, 0x42, 0x53};
  for (auto _ : state) {
    ScrambleDataBuffer("bench", image, 10, static_cast<int64_t>(image.size()), 3, keys, kScramblePassOnly, nullptr);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ScramblePasses)->Unit(benchmark::kMillisecond);

// Cell reads by type, data and content, as the variable store makes them.
void BM_DatabaseGetInt(benchmark::State& state) {
  Database db = MakeDatabase(25, 1000);
  // A linear congruential generator (multiplier 1103515245, increment 12345, wrapping mod 2^32)
  // spreads the reads over the whole database. Different bit ranges of n pick the type (mod 25),
  // the record (mod 1000) and the integer content (mod 12), matching the twelve integer contents
  // of MakeDatabase(25, 1000).
  uint32_t n = 1;
  int64_t sum = 0;
  for (auto _ : state) {
    n = n * 1103515245u + 12345u;
    sum += db.GetInt(static_cast<int32_t>(n % 25), static_cast<int32_t>((n >> 8) % 1000),
                     static_cast<int32_t>((n >> 20) % 12));
  }
  // The sum is used after the loop so the reads cannot be optimized away.
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_DatabaseGetInt);

}  // namespace

BENCHMARK_MAIN();

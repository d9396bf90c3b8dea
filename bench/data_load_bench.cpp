// Loading the data of a large generated game from memory: 1,000 common events of 500 lines each, one
// 500 x 500 map with events, and three databases holding 50,000 records between them. Reports the time
// and the bytes per second of each reader and of the whole load, and the heap allocations a load makes per
// 100 command lines (per record for the databases alone).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench_databases.h"
#include "common/error_report.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/map_file.h"
#include "writers/common_event_writer.h"
#include "writers/database_writer.h"
#include "writers/map_writer.h"

// Every allocation of the program is counted (the benchmarks run on one thread).
namespace {
// Incremented by the replaced operator new forms below and read by AllocationCounter. It is a
// plain integer, so the count is exact only while a single thread allocates.
int64_t allocationCount = 0;
}  // namespace

void* operator new(size_t size) {
  ++allocationCount;
  // A zero-byte request becomes one byte so each call gets its own pointer, and a null malloc
  // result becomes std::bad_alloc, as operator new requires.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The array forms forward to the scalar ones, so each allocation is counted once.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, std::align_val_t align) {
  ++allocationCount;
  const size_t a = static_cast<size_t>(align);
  // std::aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded
  // up: 100 bytes at alignment 64 become 128.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
// Every delete form releases with std::free, matching the malloc and aligned_alloc above;
// deletions are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// 1,000 common events of 500 lines each, as MakeCommonEvents builds them: 500,000 lines.
constexpr int64_t kCommonEventLines = 1000 * 500;
// 200 map events of 3 pages of 30 lines each, as MakeMap builds them: 18,000 lines.
constexpr int64_t kMapLines = 200 * 3 * 30;
// The three databases as types x records: 10 x 500 system, 20 x 1,000 user, 25 x 1,000 changeable.
constexpr int kDatabaseShapes[3][2] = {{10, 500}, {20, 1000}, {25, 1000}};
// Evaluated at compile time: 10 x 500 + 20 x 1,000 + 25 x 1,000 = 50,000.
constexpr int64_t kDatabaseRecords = [] {
  int64_t n = 0;
  for (const auto& shape : kDatabaseShapes) n += static_cast<int64_t>(shape[0]) * shape[1];
  return n;
}();

// Counts the allocations of the timed loop and reports them per load and per `per` units of one load
// (100 command lines unless told otherwise).
class AllocationCounter {
 public:
  // `units` is the size of one load in the unit named by perName, and `per` scales it. With units
  // 18,000 and per 100, a load making 540 allocations reports 3 per 100 lines.
  explicit AllocationCounter(benchmark::State& state, int64_t units, const char* perName = "allocs_per_100_lines",
                             double per = 100)
      : state_(state), units_(units), perName_(perName), per_(per) {}
  // Called right before the timed loop, so allocations made earlier, such as building the
  // generated game, are left out.
  void Start() { start_ = allocationCount; }
  // Reports from the destructor, so the count runs to the end of the benchmark function and
  // includes what follows the loop there. With zero iterations both counters are 0.
  ~AllocationCounter() {
    const double loads = static_cast<double>(state_.iterations());
    const double perLoad = loads > 0 ? static_cast<double>(allocationCount - start_) / loads : 0;
    state_.counters["allocs"] = perLoad;
    state_.counters[perName_] = perLoad * per_ / static_cast<double>(units_);
  }

 private:
  benchmark::State& state_;
  int64_t units_;
  const char* perName_;
  double per_;
  int64_t start_ = 0;
};

// A command line as games have them: a few operands, some strings, now and then a move route.
EventCommand MakeLine(int event, int line) {
  EventCommand c;
  // Indent cycles through 0 to 3, and line % 5 picks one of five command shapes, so every five
  // lines repeat the same mix.
  c.indent = static_cast<int8_t>(line % 4);
  switch (line % 5) {
    case 0:
      c.operands = {101, 0, 0};
      c.strings = {"\x83\x65\x83X\x83g\x82\xCC\x83\x81\x83\x62\x83Z\x81[\x83W " + std::to_string(line)};
      break;
    case 1:
      c.operands = {121, 1000000 + event, 0, line, 0x100, 0};
      break;
    case 2:
      c.operands = {111, 2000000 + line, 0, 1, 0x10};
      break;
    case 3:
      c.operands = {150, 1, 100000 + line, 0, 0, 0, 100, 0, 0, 0, 255};
      c.strings = {"Picture\\pic" + std::to_string(line % 30) + ".png"};
      break;
    default:
      c.operands = {201, -1};
      if (line % 20 == 4) {
        MoveRoute r;
        // Six commands with codes 0 to 5 and no operands, then one code 0x2C command with two
        // operands and a string.
        for (int i = 0; i < 6; ++i) r.commands.push_back(MoveCommand{static_cast<uint8_t>(i), {}, ""});
        r.commands.push_back(MoveCommand{0x2C, {80, 100}, "SE\\step.wav"});
        c.route = {r};
      }
      break;
  }
  return c;
}

CommonEventList MakeCommonEvents() {
  CommonEventList list;
  list.Resize(1000);
  for (int e = 0; e < 1000; ++e) {
    CommonEvent& event = list.events[e];
    event.name = "\x83R\x83\x82\x83\x93" + std::to_string(e);
    event.commands.clear();
    // Cleared first so each event holds exactly the 500 generated lines, whatever Resize put
    // there.
    event.commands.reserve(500);
    for (int line = 0; line < 500; ++line) event.commands.push_back(MakeLine(e, line));
  }
  return list;
}

MapData MakeMap() {
  MapData map;
  map.header.width = 500;
  map.header.height = 500;
  map.AllocateLayers(true, 0, 0);
  for (int x = 0; x < 500; ++x) {
    for (int y = 0; y < 500; ++y) {
      // Layer 0 gets a tile pattern from 0 to 199. Layer 1 is set only where x + y is a multiple
      // of 7, to one of four values from 1,000,000 to 1,300,000.
      map.layers[0][x][y] = (x * 31 + y) % 200;
      if ((x + y) % 7 == 0) map.layers[1][x][y] = 1000000 + (x % 4) * 100000;
    }
  }
  for (int id = 0; id < 200; ++id) {
    MapEvent event(id);
    event.name = "EV" + std::to_string(id);
    // Ids 0 to 199 give x from 0 to 199 and y from 0 to 99, inside the 500 x 500 map.
    event.x = id % 500;
    event.y = id / 2;
    event.pages.resize(3);
    for (EventPage& page : event.pages) {
      page.commands.clear();
      for (int line = 0; line < 30; ++line) page.commands.push_back(MakeLine(id, line));
    }
    map.events.push_back(event);
  }
  return map;
}

struct GeneratedGame {
  std::vector<uint8_t> commonEvents;
  std::vector<uint8_t> map;
  std::vector<uint8_t> dats[3];
  std::vector<uint8_t> projects[3];
  size_t databaseBytes = 0;
};

const GeneratedGame& Game() {
  // Built once, on first use. Every benchmark calls Game() before its counter starts, so building
  // the game is never counted.
  static const GeneratedGame game = [] {
    GeneratedGame g;
    g.commonEvents = *BuildCommonEventFile(MakeCommonEvents(), DataFileScramble{false, 7});
    g.map = *BuildMapFile(MakeMap(), DataFileScramble{false, 7});
    for (int i = 0; i < 3; ++i) {
      Database db = MakeDatabase(kDatabaseShapes[i][0], kDatabaseShapes[i][1]);
      DatabaseWriteOptions options;
      options.seed = 7 + static_cast<uint32_t>(i);
      g.dats[i] = BuildDatabaseDat(db, options);
      g.projects[i] = BuildDatabaseProject(db);
      // databaseBytes counts the .dat and .project bytes together for the throughput figures.
      g.databaseBytes += g.dats[i].size() + g.projects[i].size();
    }
    return g;
  }();
  return game;
}

// An error sink that discards every report.
void Quiet(const std::string&, const std::string&, const std::string&) {}

void LoadCommonEvents(const GeneratedGame& g) {
  CommonEventList list;
  // A failed load aborts, so a broken reader cannot show up as a fast benchmark.
  if (!list.LoadImage(g.commonEvents, "CommonEvent.dat")) std::abort();
  benchmark::DoNotOptimize(list.events.data());
}

void LoadMap(const GeneratedGame& g) {
  MapData map;
  if (!map.LoadImage(g.map, "MapData\\big.mps")) std::abort();
  benchmark::DoNotOptimize(map.layers.data());
}

void LoadDatabases(const GeneratedGame& g) {
  for (int i = 0; i < 3; ++i) {
    Database db;
    std::vector<uint8_t> dat = g.dats[i];  // the reader unscrambles in place
    // Both halves of each database are read into the same Database; any failure aborts.
    if (db.ReadDatImage(dat, "db") != Database::DatResult::Ok || !db.ReadProjectImage(g.projects[i])) std::abort();
    benchmark::DoNotOptimize(db.types.data());
  }
}

void BM_LoadCommonEvents(benchmark::State& state) {
  const GeneratedGame& g = Game();
  // Installed only here, and never reset, so the silent sink stays current for the benchmarks that
  // run afterwards.
  SetErrorSink(Quiet);
  AllocationCounter counter(state, kCommonEventLines);
  counter.Start();
  for (auto _ : state) LoadCommonEvents(g);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.commonEvents.size()));
}
BENCHMARK(BM_LoadCommonEvents)->Unit(benchmark::kMillisecond);

void BM_LoadMap500x500(benchmark::State& state) {
  const GeneratedGame& g = Game();
  AllocationCounter counter(state, kMapLines);
  counter.Start();
  for (auto _ : state) LoadMap(g);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.map.size()));
}
BENCHMARK(BM_LoadMap500x500)->Unit(benchmark::kMillisecond);

void BM_LoadDatabases50000Records(benchmark::State& state) {
  const GeneratedGame& g = Game();
  // These allocations are reported per record (per = 1) rather than per 100 lines.
  AllocationCounter counter(state, kDatabaseRecords, "allocs_per_record", 1);
  counter.Start();
  for (auto _ : state) LoadDatabases(g);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.databaseBytes));
}
BENCHMARK(BM_LoadDatabases50000Records)->Unit(benchmark::kMillisecond);

// The whole load of the generated game; the target is under 150 ms on one core.
void BM_LoadWholeGame(benchmark::State& state) {
  const GeneratedGame& g = Game();
  // The per-100-lines figure divides by the common-event and map lines only, while the loop also
  // loads the databases, so database allocations are spread over those lines.
  AllocationCounter counter(state, kCommonEventLines + kMapLines);
  counter.Start();
  for (auto _ : state) {
    LoadDatabases(g);
    LoadCommonEvents(g);
    LoadMap(g);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(g.databaseBytes + g.commonEvents.size() + g.map.size()));
}
BENCHMARK(BM_LoadWholeGame)->Unit(benchmark::kMillisecond);

// The speed of merely copying the same bytes, for comparison.
void BM_CopyGameBytes(benchmark::State& state) {
  const GeneratedGame& g = Game();
  // The same byte total as the whole-game load's throughput, so the two bytes-per-second figures
  // compare directly.
  size_t total = g.databaseBytes + g.commonEvents.size() + g.map.size();
  for (auto _ : state) {
    std::vector<uint8_t> copy;
    // Reserved once per iteration so the inserts never reallocate; the reservation is part of the
    // measured copy.
    copy.reserve(total);
    copy.insert(copy.end(), g.commonEvents.begin(), g.commonEvents.end());
    copy.insert(copy.end(), g.map.begin(), g.map.end());
    for (int i = 0; i < 3; ++i) {
      copy.insert(copy.end(), g.dats[i].begin(), g.dats[i].end());
      copy.insert(copy.end(), g.projects[i].begin(), g.projects[i].end());
    }
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}
BENCHMARK(BM_CopyGameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

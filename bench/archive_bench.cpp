// Packed archives against loose files: every file of the sample game read through the data-file operations,
// loose and packed (warm cache: the files are read once before timing), and opening one file in an archive
// of 10,000 entries.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "platform/archive.h"
#include "platform/files.h"
#include "sample/sample_game.h"
#include "writers/archive_writer.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  explicit Folder(const std::string& tag) {
    path = fs::temp_directory_path() / ("tarv-archive-bench-" + tag + "-" + std::to_string(getpid()));
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The sample game twice: loose in loose/, packed in packed/ (Data.tarv only), and the game paths of its files.
struct SampleGames {
  Folder folder{"sample"};
  std::vector<std::string> paths;
  bool ok = false;
  SampleGames() {
    const fs::path loose = folder.path / "loose";
    const fs::path packed = folder.path / "packed";
    std::string error;
    if (!sample::WriteSampleGame(loose, &error)) return;
    fs::create_directories(packed);
    if (!PackArchive(loose / "Data", packed / "Data.tarv", ArchiveWriteOptions{}, &error)) return;
    for (const auto& entry : fs::recursive_directory_iterator(loose / "Data")) {
      if (!entry.is_regular_file()) continue;
      std::string path = "Data\\" + Utf8ToSjis(fs::relative(entry.path(), loose / "Data").string());
      for (char& c : path)
        if (c == '/') c = '\\';
      paths.push_back(path);
    }
    ok = !paths.empty();
  }
};

SampleGames& Games() {
  static SampleGames games;
  return games;
}

void ReadEveryFile(benchmark::State& state, bool packed) {
  SampleGames& games = Games();
  if (!games.ok) {
    state.SkipWithError("the sample game could not be written");
    return;
  }
  SetGameRoot((games.folder.path / (packed ? "packed" : "loose")).string());
  CloseAllArchives();
  EnableArchives(packed);
  SetArchiveExtension("tarv");
  SetArchiveKeyString("");
  int64_t bytes = 0;
  for (const std::string& path : games.paths) bytes += ReadWholeDataFile(path).value_or(std::vector<uint8_t>{}).size();
  for (auto _ : state) {
    for (const std::string& path : games.paths) {
      auto contents = ReadWholeDataFile(path);
      benchmark::DoNotOptimize(contents);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["files"] = static_cast<double>(games.paths.size());
  EnableArchives(false);
}

void BM_SampleGameLoose(benchmark::State& state) { ReadEveryFile(state, false); }
void BM_SampleGamePacked(benchmark::State& state) { ReadEveryFile(state, true); }
BENCHMARK(BM_SampleGameLoose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleGamePacked)->Unit(benchmark::kMicrosecond);

// 10,000 small files in one folder, opened and closed one after another (compressed, as the packer writes
// them: each open decodes its file).
void BM_OpenInLargeArchive(benchmark::State& state) {
  static Folder folder("large");
  static bool written = false;
  if (!written) {
    ArchiveNode root;
    root.folder = true;
    for (int i = 0; i < 10000; ++i) {
      ArchiveNode file;
      file.name = "file" + std::to_string(i) + ".dat";
      file.contents.assign(200, static_cast<uint8_t>(i));
      root.children.push_back(std::move(file));
    }
    const std::vector<uint8_t> image = BuildArchive(root);
    FILE* out = std::fopen((folder.path / "Data.tarv").c_str(), "wb");
    if (out) {
      std::fwrite(image.data(), 1, image.size(), out);
      std::fclose(out);
    }
    written = true;
  }
  SetGameRoot(folder.path.string());
  CloseAllArchives();
  EnableArchives(true);
  SetArchiveExtension("tarv");
  SetArchiveKeyString("");
  std::vector<std::string> paths;
  for (int k = 0; k < 1000; ++k)
    paths.push_back("Data\\FILE" + std::to_string((k * 7919) % 10000) + ".DAT");
  size_t k = 0;
  for (auto _ : state) {
    const uint32_t handle = ArchiveAwareOpen(paths[k]);
    if (handle == 0) {
      state.SkipWithError("a file was not found");
      break;
    }
    ArchiveClose(handle);
    k = (k + 1) % paths.size();
  }
  EnableArchives(false);
}
BENCHMARK(BM_OpenInLargeArchive)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

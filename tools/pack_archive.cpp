// Packs a game's folder into an archive that the player reads in its place:
//   pack_archive FOLDER [ARCHIVE] [--key TEXT] [--store]
// ARCHIVE defaults to FOLDER.tarv beside the folder. --key gives the key string as the game's Game.dat holds
// it (empty by default); --store writes every file uncompressed.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/sjis.h"
#include "writers/archive_writer.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: pack_archive FOLDER [ARCHIVE] [--key TEXT] [--store]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string folder, archive;
  ArchiveWriteOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--key") {
      if (++i >= argc) return Usage();
      bool exact = true;
      options.keyString = HostTextToSjis(argv[i], &exact);  // the key string is Shift-JIS, as Game.dat gives it
      if (!exact) {
        std::fprintf(stderr, "pack_archive: the key holds a character that Shift-JIS lacks\n");
        return 1;
      }
    } else if (arg == "--store") {
      options.compress = false;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else if (folder.empty()) {
      folder = arg;
    } else if (archive.empty()) {
      archive = arg;
    } else {
      return Usage();
    }
  }
  if (folder.empty()) return Usage();
  fs::path source(folder);
  while (source.has_relative_path() && !source.has_filename()) source = source.parent_path();  // "Data/"
  std::error_code ec;
  if (!fs::is_directory(source, ec)) {
    std::fprintf(stderr, "pack_archive: %s is not a folder\n", source.string().c_str());
    return 1;
  }
  const fs::path target = archive.empty() ? fs::path(source.string() + ".tarv") : fs::path(archive);
  std::string error;
  if (!PackArchive(source, target, options, &error)) {
    std::fprintf(stderr, "pack_archive: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

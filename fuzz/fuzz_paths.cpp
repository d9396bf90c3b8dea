// Feeds arbitrary game paths and patterns to the path splitting, the Shift-JIS conversions, the resolver
// and the wildcard listing, over a small game folder made once; nothing may be found outside it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/sjis.h"
#include "platform/files.h"
#include "platform/files/path_internal.h"
#include "platform/services.h"
#include "support/fuzz_setup.h"

namespace {

std::string MakeGameFolder() {
  namespace fs = std::filesystem;
  const fs::path root = fuzz_support::ScratchFolder("paths");
  const fs::path game = root / "game";
  fs::create_directories(game / "Data" / "MapData");
  fs::create_directories(game / "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88");  // ソフト
  fs::create_directories(root / "outside");
  for (const char* name : {"Data/MapData/Map001.mps", "Data/a.txt", "Data/A.TXT", "x.y.z", "noext",
                           "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xE8\xA1\xA8.txt"})
    std::ofstream(game / name) << "x";
  std::ofstream(root / "outside" / "secret.txt") << "secret";
  fs::create_directory_symlink("../outside", game / "out");
  return game.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  static const std::string game = [] {
    std::string folder = MakeGameFolder();
    SetGameRoot(folder);
    return folder;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  files_internal::SplitGamePath(text);
  const std::string utf8 = SjisToUtf8(text);
  Utf8ToSjis(utf8);
  files_internal::FoldCase(utf8);
  if (auto host = ResolveGamePath(text)) {
    if (host->compare(0, game.size(), game) != 0) std::abort();
  }
  if (auto bytes = ReadWholeDataFile(text)) {
    if (bytes->size() != 1) std::abort();  // every file inside holds one byte, the one outside more
  }
  ListFolder(text, (size & 1) != 0);
  ListFolder("Data\\" + text.substr(0, 64));
  GetGameEntryKind(text);
  return 0;
}

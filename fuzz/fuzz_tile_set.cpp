// Feeds arbitrary bytes to the TileSetData.dat reader; a file that reads is written back in the same
// version and must read the same again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/tile_set.h"
#include "support/fuzz_setup.h"
#include "writers/tile_set_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  std::vector<uint8_t> image(data, data + size);
  // Odd first bytes keep the key bytes; the rest are read plain, so that mutations reach the records.
  if (size >= 10 && (data[0] & 1) == 0) image[0] = image[3] = image[9] = 0;
  TileSetList list;
  if (!list.LoadImage(image, "TileSetData.dat")) return 0;
  uint8_t version = TileSetFlagWidth == 1 ? TileSetByteFlagsVersion : TileSetWordFlagsVersion;
  std::optional<std::vector<uint8_t>> written = BuildTileSetFile(list, version, DataFileScramble{false, 1});
  if (!written) std::abort();
  TileSetList back;
  if (!back.LoadImage(*written, "TileSetData.dat") || !(back == list)) std::abort();
  return 0;
}

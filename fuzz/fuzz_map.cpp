// Feeds arbitrary bytes to the map-file reader; a map that reads is written back and must read the same
// again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/map_file.h"
#include "support/fuzz_setup.h"
#include "writers/map_writer.h"

namespace {

// The writer stores the real sizes of the lists instead of the count fields: the numbers of pages and
// commands (an event read with a page count of 0 keeps a default page, with one command and a command
// count of 0), and no height for a map without columns.
void CountPages(MapData& map) {
  if (map.header.width == 0) map.header.height = 0;
  for (MapEvent& event : map.events) {
    event.pageCount = static_cast<int32_t>(event.pages.size());
    for (EventPage& page : event.pages) page.commandCount = static_cast<int32_t>(page.commands.size());
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  std::vector<uint8_t> image(data, data + size);
  // Odd first bytes keep the key bytes; the rest are read plain, so that mutations reach the records.
  if (size >= 20 && (data[0] & 1) == 0) image[0] = image[3] = image[9] = 0;
  MapData map;
  if (!map.LoadImage(image, "MapData\\fuzz.mps")) return 0;
  CountPages(map);
  std::optional<std::vector<uint8_t>> written = BuildMapFile(map, DataFileScramble{false, 1});
  if (!written) std::abort();
  MapData back;
  if (!back.LoadImage(*written, "MapData\\fuzz.mps")) std::abort();
  CountPages(back);
  if (!(back == map)) std::abort();
  return 0;
}

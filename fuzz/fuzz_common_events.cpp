// Feeds arbitrary bytes to the CommonEvent.dat reader; a file that reads is written back and must read
// the same again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/common_event.h"
#include "support/fuzz_setup.h"
#include "writers/common_event_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  std::vector<uint8_t> image(data, data + size);
  // Odd first bytes keep the key bytes; the rest are read plain, so that mutations reach the records.
  if (size >= 10 && (data[0] & 1) == 0) image[0] = image[3] = image[9] = 0;
  CommonEventList list;
  if (!list.LoadImage(image, "CommonEvent.dat")) return 0;
  std::optional<std::vector<uint8_t>> written = BuildCommonEventFile(list, DataFileScramble{false, 1});
  if (!written) std::abort();
  CommonEventList back;
  if (!back.LoadImage(*written, "CommonEvent.dat") || !(back == list)) std::abort();
  return 0;
}

// Feeds arbitrary bytes to the Game.dat reader, as stored and with the key bytes cleared (so that the
// parser sees the bytes themselves), and checks that whatever it accepts survives a write and a read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/game_settings.h"
#include "support/fuzz_setup.h"
#include "writers/game_dat_writer.h"

namespace {

void Check(std::vector<uint8_t> image) {
  GameSettingsRecord settings;
  if (settings.ReadImage(image) == GameSettingsRecord::ReadResult::Damaged) return;
  std::vector<uint8_t> written = BuildGameDat(settings, {.seed = 1, .scramble = true});
  if (written.empty()) return;  // the key bytes would lie past what the tables can reach
  GameSettingsRecord again;
  if (again.ReadImage(written) != GameSettingsRecord::ReadResult::Ok || again.cells != settings.cells ||
      again.words != settings.words || again.strings != settings.strings) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  std::vector<uint8_t> image(data, data + size);
  Check(image);
  if (image.size() >= 10) {
    image[0] = image[6] = image[8] = 0;
    Check(image);
  }
  return 0;
}
